/*
 * Asks for the proxy's address and port and passes both texts in and out as Big5, while the edits
 * hold Unicode. The caller prefills through the setters, runs the dialog and takes the getters'
 * texts after OK; nothing is checked or stored here, so an empty or odd port comes back as typed.
 */
#include "tools/prexon/screens/ProxySetup.h"

#include "platform/core/Big5.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkr::prexon {

TfrmProxySetup::TfrmProxySetup(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Proxy 伺服器設定"));
    auto* top = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("為了使本系統運作更加流暢, 請您輸入 Proxy 伺服器之相關資訊,  "
                       "您可洽詢您的系統管理員或網際網路服務業者 "
                       "(如果您不鍵入任何資料, 則系統將使用Internet Explorer的Proxy設定為預設值)"));
    text->setWordWrap(true);
    top->addWidget(text);
    auto* form = new QFormLayout;
    // Made without a parent: adding the edits to the form, whose layout belongs to the dialog,
    // makes the dialog their owner, so they need no delete.
    ip_ = new QLineEdit;
    port_ = new QLineEdit;
    form->addRow(QStringLiteral("HTTP Proxy 位址"), ip_);
    form->addRow(QStringLiteral("HTTP Proxy 連接埠"), port_);
    top->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("確定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

std::string TfrmProxySetup::Address() const {
    return QStringToBig5(ip_->text());
}
std::string TfrmProxySetup::Port() const {
    return QStringToBig5(port_->text());
}
void TfrmProxySetup::SetAddress(const std::string& big5) {
    ip_->setText(Big5ToQString(big5));
}
void TfrmProxySetup::SetPort(const std::string& big5) {
    port_->setText(Big5ToQString(big5));
}

} // namespace vkr::prexon
