/*
 * Asks for the PDF password and leaves it in aPasswd, which the caller reads after the dialog
 * closes. Typing enables the OK button, Confirm checks length and repetition, and each way out
 * sets aPasswd: Confirm to the password, reject to empty.
 */
#include "receipts/screens/AskPdfPasswd.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "receipts/screens/ScreenText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using rcpt::Q;
using rcpt::QB;

TfmAskPdfPasswd::TfmAskPdfPasswd(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q("營業稅產製PDF---密碼設定視窗"));
    auto* g = new QGridLayout(this);
    edPasswd = new QLineEdit(this);
    edConfirm = new QLineEdit(this);
    for (QLineEdit* e : {edPasswd, edConfirm}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(10);
    }
    lbConfirm = new QLabel(Q("確認密碼"), this);
    lbHint = new QLabel(Q("請再輸入相同密碼"), this);
    cbShow = new QCheckBox(Q("顯示密碼"), this);
    btOK = new QPushButton(Q("確認"), this);
    btCancel = new QPushButton(Q("取消"), this);
    g->addWidget(new QLabel(Q("密碼"), this), 0, 0);
    g->addWidget(edPasswd, 0, 1);
    g->addWidget(cbShow, 0, 2);
    g->addWidget(lbConfirm, 1, 0);
    g->addWidget(edConfirm, 1, 1);
    g->addWidget(lbHint, 1, 2);
    g->addWidget(
        new QLabel(Q("注意事項：產生的PDF檔案需要密碼開啟，請輸入8位 　　　　　以上之文數字為密碼。"), this),
        2, 0, 1, 3);
    g->addWidget(btOK, 3, 1);
    g->addWidget(btCancel, 3, 2);
    // This is a first hurdle only; Confirm still refuses fewer than 8 characters.
    connect(edPasswd, &QLineEdit::textChanged, this,
            [this](const QString& t) { btOK->setEnabled(t.size() >= 2); });
    connect(cbShow, &QCheckBox::toggled, this, [this] { ShowChanged(); });
    connect(btOK, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfmAskPdfPasswd::showEvent(QShowEvent* e) {
    edPasswd->clear();
    edConfirm->clear();
    // Clearing a field that is already empty sends no textChanged, so the button has to be
    // disabled here as well.
    btOK->setEnabled(false);
    edPasswd->setFocus();
    QDialog::showEvent(e);
}

// A visible password needs no repetition, so the second field and its labels disappear and Confirm
// skips the comparison.
void TfmAskPdfPasswd::ShowChanged() {
    const bool shown = cbShow->isChecked();
    edPasswd->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    edConfirm->setVisible(!shown);
    lbConfirm->setVisible(!shown);
    lbHint->setVisible(!shown);
    if (shown) {
        edPasswd->setFocus();
    } else {
        // Whatever was typed before is dropped, so hiding the password again demands a fresh
        // repetition.
        edConfirm->clear();
        if (!edPasswd->text().isEmpty()) edConfirm->setFocus();
    }
}

void TfmAskPdfPasswd::Confirm() {
    const QString pw = edPasswd->text();
    std::string msg;
    if (pw.size() < 8)
        msg = vkr::B5("密碼應為長度8位以上之英數字，請重新輸入！");
    else if (!cbShow->isChecked() && edConfirm->text() != pw)
        msg = vkr::B5("輸入的\"密碼\"與\"確認密碼\"不一致，請重新輸入！");
    // After a refusal both fields start empty and the dialog stays open; aPasswd is not touched.
    if (!msg.empty()) {
        MessageDlg(msg, mtWarning, mbOK, 0);
        edPasswd->clear();
        edConfirm->clear();
        edPasswd->setFocus();
        return;
    }
    aPasswd = vkr::QStringToBig5(pw);
    accept();
}

// Qt also comes here on Escape and on closing the window, so these count as a cancel too.
void TfmAskPdfPasswd::reject() {
    aPasswd.clear();
    QDialog::reject();
}
