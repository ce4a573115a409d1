/*
 * Fills one shared notice box and shows it. PdShowDescription passes its arguments to
 * PrepareDescription, which makes the box while frmMsgForm2 is null and otherwise overwrites what
 * the previous notice left there. The kind stored in the box decides the look of the button now
 * and the modal result later.
 */
#include "check/shell/screens/MsgForm2.h"

#include "platform/core/Big5.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace chk {

TfrmMsgForm2* frmMsgForm2 = nullptr;

TfrmMsgForm2::TfrmMsgForm2(QWidget* parent) : TForm(parent) {
    setWindowTitle(QString::fromUtf8("說明"));
    setFixedSize(345, 195);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setFixedSize(297, 89);
    QFont f = Label1->font();
    f.setPixelSize(15);
    Label1->setFont(f);
    BitBtn5 = new QPushButton(QString::fromUtf8("關閉視窗"), this);
    lay->addWidget(Label1, 1, Qt::AlignHCenter);
    lay->addWidget(BitBtn5, 0, Qt::AlignHCenter);
    // Kind is read at the click, not at the connection, so this one connection serves each later
    // notice: bkOK ends with mrOk, another kind with mrCancel.
    connect(BitBtn5, &QPushButton::clicked, this, [this] { SetModalResult(Kind == bkOK ? mrOk : mrCancel); });
}

void PrepareDescription(const std::string& PstrMsg, const std::string& PsCaption, TBitBtnKind Value) {
    if (!frmMsgForm2) frmMsgForm2 = new TfrmMsgForm2();
    TfrmMsgForm2& f = *frmMsgForm2;
    if (!PsCaption.empty()) f.setWindowTitle(vkr::Big5ToQString(PsCaption));
    f.Kind = Value;
    // A kind other than bkOK and bkClose keeps the button text and colour of the previous notice.
    if (Value == bkOK) {
        f.BitBtn5->setText(QString::fromUtf8("確定"));
        f.Label1->setStyleSheet("color: blue;");
    } else if (Value == bkClose) {
        f.BitBtn5->setText(QString::fromUtf8("關閉視窗"));
        // The empty style sheet removes the blue that an earlier OK notice set.
        f.Label1->setStyleSheet(QString());
    }
    f.Label1->setText(vkr::Big5ToQString(PstrMsg));
    f.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void PdShowDescription(const std::string& PstrMsg, const std::string& PsCaption, TBitBtnKind Value) {
    PrepareDescription(PstrMsg, PsCaption, Value);
    frmMsgForm2->ShowModal();
}

} // namespace chk
