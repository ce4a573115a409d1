/*
 * Holds two small modal dialogs. The notice is a single instance that PdShowDescription makes once
 * and Prepare lays out again for each message, so settings can carry over from one call to the
 * next. The head-office question hands its answer back as the result of exec.
 */
#include "entry/shell/main/screens/MsgForm3.h"

#include "platform/core/Big5.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmMsgForm3* frmMsgForm3 = nullptr;
TfmAskTotHead* fmAskTotHead = nullptr;

TfrmMsgForm3::TfrmMsgForm3(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("說明"));
    // The size is fixed because the labels and the button sit at absolute positions.
    setFixedSize(454, 230);
    Label1 = new QLabel(
        QString::fromUtf8(
            "一、配合國際標準組織對網路傳輸安全要求及提供您安心之　　網路傳輸環境，繳稅服務網站"
            "已於107年6月26日8時起停　　用TLS1.0及3DES加密通訊協定，改採TLS 1.1(或1.2)加密通　　訊協定。"),
        this);
    Label1->setWordWrap(true);
    Label1->setGeometry(16, 13, 422, 75);
    Label2 = new QLabel(this);
    Label2->setWordWrap(true);
    Label2->setStyleSheet("color: red");
    Label2->setGeometry(16, 88, 422, 86);
    BitBtn5 = new QPushButton(QString::fromUtf8("關閉視窗"), this);
    BitBtn5->setGeometry(180, 190, 100, 28);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmMsgForm3::Prepare(const std::string& Msg, const std::string& Caption, TBitBtnKind Kind) {
    // An empty caption keeps the title already shown.
    if (!Caption.empty()) setWindowTitle(vkr::Big5ToQString(Caption));
    if (Kind == bkOK) {
        BitBtn5->setText(QString::fromUtf8("確定"));
        // A message that carries the notice text itself takes the place of Label1, so the text
        // does not appear twice.
        if (Msg.find(vkr::B5("配合國際")) != std::string::npos) {
            Label2->move(16, 13);
            Label1->hide();
        } else {
            // Undoes the layout of an earlier message that had moved Label2 to the top.
            Label2->move(16, 88);
            Label1->show();
        }
    } else if (Kind == bkClose) {
        BitBtn5->setText(QString::fromUtf8("關閉視窗"));
    } else if (Kind == bkCancel) {
        BitBtn5->setText("Cancel");
    }
    Label2->setText(vkr::Big5ToQString(Msg));
    // Qt hides a visible window when its flags change, so this belongs before exec, which shows
    // it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void PdShowDescription(const std::string& Msg, const std::string& Caption, TBitBtnKind Kind) {
    // Has no parent, so no other window deletes it while the pointer is kept.
    if (!frmMsgForm3) frmMsgForm3 = new TfrmMsgForm3(nullptr);
    frmMsgForm3->Prepare(Msg, Caption, Kind);
    frmMsgForm3->exec();
}

TfmAskTotHead::TfmAskTotHead(QWidget* parent) : QDialog(parent) {
    setWindowTitle("fmAskTotHead");
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("總機構之"), this);
    auto* bl = new QVBoxLayout(box);
    rgTotal[0] = new QRadioButton(QString::fromUtf8("彙總報繳"), box);
    rgTotal[1] = new QRadioButton(QString::fromUtf8("各單位分別報繳"), box);
    rgTotal[0]->setChecked(true);
    bl->addWidget(rgTotal[0]);
    bl->addWidget(rgTotal[1]);
    lay->addWidget(box);
    BitBtn1 = new QPushButton(QString::fromUtf8("確認"), this);
    lay->addWidget(BitBtn1);
    // Closing the dialog in another way gives 0 from exec, which differs from both answers.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(Answer()); });
}

int TfmAskTotHead::Answer() const {
    return rgTotal[0]->isChecked() ? 6 : 7;
}
