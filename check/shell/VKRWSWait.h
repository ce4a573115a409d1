#pragma once
// The wait routines every long operation of the check program calls while it
// works: a message with a running animation or a progress bar, and, when the
// operation can be stopped, a cancel button.
//
// Cancelling is co-operative. The operation hands over its own cancel
// handler; a click on the cancel button is only noted while the window
// processes its events, and the next call of one of the four routines runs
// the handler there, outside the event loop. The handler sets gStopProcess
// and raises EVkrCancel, which then leaves that routine call and reaches the
// operation's loop.
//
// Errors: the routines raise nothing of their own; whatever a handed-over
// handler raises (EVkrCancel) leaves the routine call that ran it.

#include <functional>
#include <string>

namespace chk {

// A cancel handler of an operation: sets gStopProcess and raises EVkrCancel.
using TCancelHandler = std::function<void()>;

// What the wait routines drive: the program's wait window, or nothing
// (without a window the routines show nothing and never see a click).
class IWaitWindow {
public:
    enum class Clip { FindFile, CopyFiles };
    virtual ~IWaitWindow() = default;
    // Animation with the clip, no progress bar, no cancel panel.
    virtual void ShowAnimation(const std::string& msg, Clip clip) = 0;
    // Progress bar at pct, no animation; the cancel panel shown when canStop.
    virtual void ShowProgress(const std::string& msg, int pct, bool canStop) = 0;
    // Copy-files animation, no progress bar; the cancel panel when canStop.
    virtual void ShowTransfer(const std::string& msg, bool canStop) = 0;
    // Closes the window and hides the cancel panel.
    virtual void Hide() = 0;
    // Processes the waiting events once; true when a click on the shown
    // cancel button was among them.
    virtual bool ProcessMessages() = 0;
};

// Installs the window the routines drive (null: none). Returns the one
// installed before.
IWaitWindow* SetWaitWindow(IWaitWindow* window);

void WaitCheck(const std::string& Msg);
void WaitCheckProg(const std::string& Msg, int ProcPcts, TCancelHandler CanStop);
void WaitTrans(const std::string& Msg, TCancelHandler CanStop);
void WaitEnd();

// The window's own cancel question, in force while no operation has handed
// over a handler: asks whether to stop, sets gStopProcess to the answer and,
// on Yes, closes the window and notes the stop in the period log.
void OwnCancelQuestion();
// True once an operation has handed over a handler (or none) through
// WaitCheckProg or WaitTrans.
bool HandlerHandedOver();

// A cancel handler that sets gStopProcess and raises EVkrCancel with msg.
TCancelHandler StopWith(const std::string& msg);

} // namespace chk
