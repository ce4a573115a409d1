#pragma once
// The warning bubble of the bound controls.

#include "components/kdb/KDBCtrlBase.h"

// The shared warning bubble: shows a message near a control and hides itself
// after 3000 ms.
class TWarningWindow : public QLabel {
    Q_OBJECT
public:
    TWarningWindow();
    void ShowWarning(int x, int y, const std::string& msg);
    QTimer* Timer() { return &timer_; }
    std::string Message() const;

private:
    QTimer timer_;
};

// The one warning bubble of the program.
TWarningWindow* WarningWindow();
