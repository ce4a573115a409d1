#pragma once
// The notice box: one message with one button, always on top, made on first
// use and kept for the run.

#include "components/kdb/GradBtn.h"
#include "platform/vcl/Forms.h"

class QLabel;
class QPushButton;

namespace chk {

class TfrmMsgForm2 : public TForm {
    Q_OBJECT
public:
    explicit TfrmMsgForm2(QWidget* parent = nullptr);
    QLabel* Label1;
    QPushButton* BitBtn5;
    TBitBtnKind Kind = bkClose;
};

extern TfrmMsgForm2* frmMsgForm2;

// Shows PstrMsg in the notice box; a non-empty PsCaption becomes its
// caption (an empty one keeps the last); kind OK gives the button "確定"
// and a blue message, kind Close "關閉視窗" and the normal colour.
void PdShowDescription(const std::string& PstrMsg, const std::string& PsCaption, TBitBtnKind Value);
// The same without showing the box modally (for tests and callers that show
// it themselves).
void PrepareDescription(const std::string& PstrMsg, const std::string& PsCaption, TBitBtnKind Value);

} // namespace chk
