#include "check/shell/VKRWSWait.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonExec.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

namespace chk {

namespace {

IWaitWindow* gWindow = nullptr;
TCancelHandler gHandler;
bool gHandedOver = false;

// Lets the window process its events once; a click noted there runs the
// handler of the last operation here, outside the event loop.
void Pump() {
    if (!gWindow) return;
    if (!gWindow->ProcessMessages()) return;
    if (!gHandedOver) {
        OwnCancelQuestion();
        return;
    }
    if (gHandler) {
        TCancelHandler h = gHandler; // the handler may hand over another one
        h();
    }
}

void HandOver(TCancelHandler h) {
    gHandler = std::move(h);
    gHandedOver = true;
}

} // namespace

IWaitWindow* SetWaitWindow(IWaitWindow* window) {
    IWaitWindow* old = gWindow;
    gWindow = window;
    return old;
}

void WaitCheck(const std::string& Msg) {
    if (gWindow) gWindow->ShowAnimation(Msg, IWaitWindow::Clip::FindFile);
    Pump();
}

void WaitCheckProg(const std::string& Msg, int ProcPcts, TCancelHandler CanStop) {
    const bool canStop = static_cast<bool>(CanStop);
    HandOver(std::move(CanStop));
    if (gWindow) gWindow->ShowProgress(Msg, ProcPcts, canStop);
    Pump();
}

void WaitTrans(const std::string& Msg, TCancelHandler CanStop) {
    const bool canStop = static_cast<bool>(CanStop);
    HandOver(std::move(CanStop));
    if (gWindow) gWindow->ShowTransfer(Msg, canStop);
    Pump();
}

void WaitEnd() {
    if (gWindow) gWindow->Hide();
    Pump();
}

void OwnCancelQuestion() {
    gStopProcess = MessageDlg(vkr::B5("是否中斷目前作業？"), mtConfirmation, mbYes | mbIgnore, 0) == mrYes;
    if (!gStopProcess) return;
    if (gWindow) gWindow->Hide();
    try {
        WriteVkrLog(gLogFile, vkr::B5("使用者中斷作業"));
    } catch (...) {
        // the stop holds even when the log cannot be written
    }
}

bool HandlerHandedOver() {
    return gHandedOver;
}

TCancelHandler StopWith(const std::string& msg) {
    return [msg] {
        gStopProcess = true;
        throw EVkrCancel(msg);
    };
}

} // namespace chk
