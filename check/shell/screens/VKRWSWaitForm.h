#pragma once
// The wait dialog of the check program: a modeless window with a message,
// a running strip or a progress bar, and a cancel panel. The wait routines
// drive it (it is their IWaitWindow); a click on its cancel button is only
// noted here and handled by the next wait routine, outside the event loop.

#include "check/shell/VKRWSWait.h"
#include "platform/vcl/Forms.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace chk {

class TfrmWait : public TForm, public IWaitWindow {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* parent = nullptr);

    void ShowAnimation(const std::string& msg, Clip clip) override;
    void ShowProgress(const std::string& msg, int pct, bool canStop) override;
    void ShowTransfer(const std::string& msg, bool canStop) override;
    void Hide() override;
    bool ProcessMessages() override;

    // The controls, for the program and its tests.
    QProgressBar* Animate1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QWidget* plFunc;
    QPushButton* btnCancel;
    // The clip the strip stands for.
    Clip CurrentClip() const { return clip_; }

private:
    void btnCancelClick();
    void ShowIfHidden();

    Clip clip_ = Clip::FindFile;
    bool clicked_ = false;
};

extern TfrmWait* frmWait;

} // namespace chk
