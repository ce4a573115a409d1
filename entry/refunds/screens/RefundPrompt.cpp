/*
 * Asks for a taxpayer's BAN and stays open until a valid one is entered or the user leaves. A
 * valid BAN fills Taxpayer, runs the offer callback and closes the dialog as accepted; callers
 * then read Succeeded.
 */
#include "entry/refunds/screens/RefundPrompt.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRefundListPrompt::TRefundListPrompt(QWidget* parent, const QString& caption,
                                     std::function<void(const std::string&)> offer)
    : QDialog(parent), offer_(std::move(offer)) {
    setWindowTitle(caption);
    auto* main = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("統一編號"), this));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setInputMask("99999999; ");
    row->addWidget(MaskEdit1);
    main->addLayout(row);
    auto* buttons = new QHBoxLayout;
    btnContinue = new QPushButton(QString::fromUtf8("繼續"), this);
    btnContinue->setDefault(true);
    btnExit = new QPushButton(QString::fromUtf8("離開"), this);
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnExit);
    main->addLayout(buttons);
    connect(btnContinue, &QPushButton::clicked, this, &TRefundListPrompt::ContinueClick);
    // Left is set by this button alone, so closing the dialog with Escape leaves it false.
    connect(btnExit, &QPushButton::clicked, this, [this] {
        Left = true;
        reject();
    });
}

// A refused BAN is selected for retyping and the dialog stays open, with Succeeded false.
void TRefundListPrompt::ContinueClick() {
    Succeeded = false;
    const std::string ban = vkr::QStringToBig5(MaskEdit1->text());
    std::string msg = vkr::FindZeroRateTaxpayer(ban, Taxpayer);
    if (!msg.empty()) {
        MessageDlg(msg, mtError, TMsgDlgButtons{mbOK}, 0);
        MaskEdit1->setFocus();
        MaskEdit1->selectAll();
        return;
    }
    // The offer runs before accept, so rows it copies are already there when the caller opens its
    // list.
    if (offer_) offer_(ban);
    Succeeded = true;
    accept();
}
