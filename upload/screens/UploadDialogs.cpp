/*
 * Builds the upload program's Qt dialogs for the account password, an error text and a longer
 * read-only text. Each constructor lays out the widgets and wires the buttons to a modal result,
 * by which the caller learns the choice. FormShow or PdShowDescription fills a dialog with its
 * data. Texts arrive as Big5 and are converted for the widgets; a typed password is converted back
 * before it is checked.
 */
#include "upload/screens/UploadDialogs.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "upload/UploadCredentials.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using vkr::B5;
using vkr::Big5ToQString;

TfmAskCertPasswd::TfmAskCertPasswd(QWidget* parent) : TForm(parent) {
    setWindowTitle(QStringLiteral("營業稅上傳作業"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("帳號"), this), 0, 0);
    edtBAN = new QLineEdit(this);
    edtBAN->setReadOnly(true);
    grid->addWidget(edtBAN, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密碼"), this), 1, 0);
    edtPasswd = new QLineEdit(this);
    edtPasswd->setEchoMode(QLineEdit::Password);
    edtPasswd->setMaxLength(10);
    grid->addWidget(edtPasswd, 1, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("確認"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(edtPasswd, &QLineEdit::textChanged, this, [this] { edtPasswdChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TfmAskCertPasswd::FormShow(const std::string& ban) {
    // Shows the first eight characters only, so a ten-character identity appears shortened.
    edtBAN->setText(Big5ToQString(ban.substr(0, 8)));
    edtPasswd->clear();
    edtPasswd->setFocus();
    // Set explicitly because clear() on an already empty field sends no textChanged, and
    // edtPasswdChange would not run.
    BitBtn1->setEnabled(false);
    setWindowTitle(QStringLiteral("營業稅上傳作業"));
}

void TfmAskCertPasswd::edtPasswdChange() {
    // A first hurdle by length alone: "abc" keeps the button off, "abcd" turns it on. The
    // characters are checked on the click.
    BitBtn1->setEnabled(edtPasswd->text().size() >= 4);
}

bool TfmAskCertPasswd::ChkPasswdLen() const {
    // Works on the Big5 form, where a Chinese character takes two bytes, so the length can differ
    // from the one edtPasswdChange counts.
    return upl::ChkPasswdLen(vkr::QStringToBig5(edtPasswd->text()));
}

void TfmAskCertPasswd::BitBtn1Click() {
    std::string pw = vkr::QStringToBig5(edtPasswd->text());
    if (upl::ChkPasswdLen(pw) && upl::ChkPasswdChars(pw)) {
        aPasswd = std::move(pw);
        SetModalResult(mrOk);
        return;
    }
    // A refused password is overwritten before its string is released. The dialog stays open, and
    // clearing the field below disables the confirm button again through edtPasswdChange.
    std::fill(pw.begin(), pw.end(), '\0');
    ShowMessage(B5("密碼應為長度4~10位之英數字，請重新輸入！"));
    edtPasswd->clear();
}

void TfmAskCertPasswd::BitBtn2Click() {
    SetModalResult(mrCancel);
}

TfrmDialgForm::TfrmDialgForm(QWidget* parent) : TForm(parent) {
    setWindowTitle(QStringLiteral("異常"));
    auto* box = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    box->addWidget(Label1);
    auto* row = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    row->addWidget(btnOk);
    row->addWidget(btnHelp);
    box->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    // Help closes the dialog with mrNo and shows nothing itself; the caller has to act on that
    // result.
    connect(btnHelp, &QPushButton::clicked, this, [this] { SetModalResult(mrNo); });
}

void TfrmDialgForm::PdShowDescription(const std::string& text) {
    Label1->setText(Big5ToQString(text));
}

TfrmMsgForm::TfrmMsgForm(QWidget* parent) : TForm(parent) {
    setWindowTitle(QStringLiteral("說明"));
    auto* box = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->addWidget(Memo1);
    BitBtn5 = new QPushButton(QStringLiteral("關閉視窗"), this);
    box->addWidget(BitBtn5);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TfrmMsgForm::PdShowDescription(const std::string& text, const std::string& caption, Kind kind,
                                    bool modal) {
    // An empty caption keeps the title that is already set.
    if (!caption.empty()) setWindowTitle(Big5ToQString(caption));
    QPalette p = Memo1->palette();
    if (kind == KindOk) {
        BitBtn5->setText(QStringLiteral("確定"));
        p.setColor(QPalette::Text, Qt::blue);
        resize(width(), 150);
    } else {
        BitBtn5->setText(QStringLiteral("關閉視窗"));
        // Label, colour and height are set in both branches, so a form used before with KindOk
        // does not keep its blue text.
        p.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        resize(width(), 300);
    }
    Memo1->setPalette(p);
    Memo1->clear();
    Memo1->setPlainText(Big5ToQString(text));
    // Changing a window flag hides a visible Qt window, so this comes before showing it. Without
    // modal the form is only prepared, and the caller has to show it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (modal) ShowModal();
}
