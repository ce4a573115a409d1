/*
 * Puts messages into the panels of one process-wide model and tells the window through callbacks,
 * which may be left unset.
 */
#include "entry/shell/StatusBar.h"

namespace vkr {

void StatusBarModel::Show(int kind, const std::string& text) {
    switch (kind) {
    case 0:
        panels_[0] = text;
        break;
    case 1:
        panels_[2] = text;
        hint_ = text;
        if (OnBeep) OnBeep();
        break;
    case 2:
        panels_[1] = text;
        if (OnChanged) OnChanged();
        return;
    default:
        return;
    }
    if (!timer_) {
        timer_ = true;
        if (OnStartTimer) OnStartTimer();
    }
    if (OnChanged) OnChanged();
}

void StatusBarModel::TimerFired() {
    // Cleared so that the next message of kind 0 or 1 can start the timer again; hint_ keeps its
    // text.
    timer_ = false;
    panels_[0].clear();
    panels_[2].clear();
    if (OnChanged) OnChanged();
}

StatusBarModel& MainStatusBar() {
    static StatusBarModel model;
    return model;
}

} // namespace vkr

void StateMsg(int Kind, const std::string& Text) {
    vkr::MainStatusBar().Show(Kind, Text);
}
