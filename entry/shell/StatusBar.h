#pragma once
// The main window's status bar as the program's units see it: three panels
// (information, lasting information, error) and the clearing of the first
// and third 6 seconds after the first message that started the timer.

#include <array>
#include <functional>
#include <string>

namespace vkr {

class StatusBarModel {
public:
    // Kind 0: first panel, starts the timer. Kind 1: third panel, starts the
    // timer, beeps and becomes the window's hint. Kind 2: second panel, no
    // timer. Any other kind: nothing. A running timer is not restarted.
    void Show(int kind, const std::string& text);
    // The timer ran out: the first and third panels are emptied.
    void TimerFired();

    const std::array<std::string, 3>& Panels() const { return panels_; }
    bool TimerRunning() const { return timer_; }
    const std::string& Hint() const { return hint_; }

    // Called when the timer is to start, on a beep and after any change.
    std::function<void()> OnStartTimer, OnBeep, OnChanged;

private:
    std::array<std::string, 3> panels_;
    std::string hint_;
    bool timer_ = false;
};

// The status bar of the running program (one per process); tests read it.
StatusBarModel& MainStatusBar();

} // namespace vkr

// Shows a text in the main window's status bar (Big5).
void StateMsg(int Kind, const std::string& Text);
