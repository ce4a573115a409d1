#include "Comm/screens/TfmInputPIN.h"

#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "platform/core/Big5.h"
#include "platform/core/Secret.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfmInputPIN::TfmInputPIN(QWidget* parent) : TForm(parent) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    lbPIN = new QLabel(QString::fromUtf8(kPinPrompt), this);
    edPIN = new QLineEdit(this);
    edPIN->setEchoMode(QLineEdit::Password);
    btConfirm = new QPushButton(QStringLiteral("確定"), this);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btConfirm->setDefault(true);
    root->addWidget(lbPIN);
    root->addWidget(edPIN);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btConfirm);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);
    connect(btConfirm, &QPushButton::clicked, this, [this] { btConfirmClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    // The close box counts as a cancellation.
    OnCloseQuery = [this] {
        if (ModalResult() == mrNone) {
            vbUserCancel = true;
            viSARVErrCode = 0xFFFF;
        }
        return true;
    };
}

TfmInputPIN::~TfmInputPIN() {
    WipeEdit();
}

void TfmInputPIN::WipeEdit() {
    // The text shares its characters with the edit: zero them in place
    // before the edit lets them go (setText also drops its undo history).
    // Text that the edit did not allocate (a literal put in by code) is read-only
    // and holds no typed PIN.
    QString text = edPIN->text();
    if (text.data_ptr().isMutable()) {
        auto* p = const_cast<QChar*>(text.constData());
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = QChar(0);
    }
    text.clear();
    edPIN->setText(QString());
}

void TfmInputPIN::btConfirmClick() {
    vbUserCancel = false;
    vkr::Wipe(vwsPIN);
    const QString text = edPIN->text();
    vwsPIN.assign(reinterpret_cast<const char16_t*>(text.constData()), static_cast<std::size_t>(text.size()));
    WipeEdit();
    SetModalResult(mrOk);
}

void TfmInputPIN::btCancelClick() {
    vbUserCancel = true;
    viSARVErrCode = 0xFFFF;
    WipeEdit();
    vkr::Wipe(vwsPIN);
    SetModalResult(mrCancel);
}

namespace vkr {

std::optional<std::string> ScreenInteraction::Text(const TextRequest& req) {
    if (!req.Secret) return QtInteraction::Text(req);
    TfmInputPIN dialog;
    if (!req.Prompt.empty()) dialog.lbPIN->setText(Big5ToQString(req.Prompt));
    bool cancelled = dialog.ShowModal() != mrOk;
    // The form leaves the PIN in vwsPIN and the cancel in vbUserCancel.
    if (cancelled || vbUserCancel) return std::nullopt;
    // A PIN is digits: narrowed without a copy; any other text goes through a
    // conversion whose buffer is zeroed afterwards.
    std::string pin;
    if (std::all_of(vwsPIN.begin(), vwsPIN.end(), [](char16_t c) { return c < 0x80; })) {
        pin.assign(vwsPIN.begin(), vwsPIN.end());
    } else {
        QString wide = QString::fromStdU16String(vwsPIN);
        pin = QStringToBig5(wide);
        std::fill_n(const_cast<QChar*>(wide.constData()), wide.size(), QChar(0));
    }
    vkr::Wipe(vwsPIN);
    return pin;
}

} // namespace vkr
