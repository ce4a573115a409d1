/*
 * Asks the card holder for the PIN in a modal Qt dialog. AskPinInDialog runs a Cpassdlg and takes
 * the PIN from it only if accept ran; accept moves the typed text out of the edit into pin_, and
 * TakePin hands that to the caller.
 */
#include "native/notarel/PassDlg.h"

#include "native/notarel/SarvPki.h"
#include "native/signing/Conversions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace notarel {

namespace {
QString Q(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

Cpassdlg::Cpassdlg(std::uint16_t language, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Cpassdlg"));
    setModal(true);
    setWindowTitle(Q(LoadLocalString(102, language)));
    label_ = new QLabel(Q(LoadLocalString(102, language)), this);
    label_->setAlignment(Qt::AlignCenter);
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(8);
    ok_ = new QPushButton(Q(LoadLocalString(101, language)), this);
    ok_->setDefault(true);
    auto* row = new QHBoxLayout(this);
    row->addWidget(label_);
    row->addWidget(edit_);
    row->addWidget(ok_);
    // accept is virtual, so the connection made through QDialog reaches the override below.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

Cpassdlg::~Cpassdlg() {
    WipeEdit();
    vsc::Wipe(pin_);
}

void Cpassdlg::WipeEdit() {
    QString t = edit_->text();
    t.fill(QChar(0));
    edit_->setText(t);
    edit_->clear();
}

void Cpassdlg::accept() {
    const QString text = edit_->text();
    std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
    pin_ = vsc::AnsiPin(wide);
    std::fill(wide.begin(), wide.end(), u'\0');
    WipeEdit();
    // Set nowhere else, so Escape or closing the window counts as a refusal, while OK on an empty
    // edit counts as an answer.
    accepted_ = true;
    QDialog::accept();
}

std::string Cpassdlg::TakePin() {
    std::string out = pin_;
    vsc::Wipe(pin_);
    return out;
}

bool AskPinInDialog(std::uint16_t language, std::string& pin) {
    // Widgets need a QApplication. Without one the caller sees the same false as for a dialog
    // closed without OK.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    Cpassdlg dialog(language, QApplication::activeWindow());
    dialog.exec();
    if (!dialog.Accepted()) return false;
    pin = dialog.TakePin();
    return true;
}

void RaiseActiveWindow() {
    // CSarvPki calls this from its constructor, so it must do nothing in a process without
    // widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (QWidget* w = QApplication::activeWindow()) w->raise();
}

} // namespace notarel
