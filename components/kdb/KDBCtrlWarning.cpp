/*
 * Shows one shared tooltip-style bubble just above a given screen point and hides it again by
 * timer. WarningWindow creates the bubble when none exists and then returns that same one, while
 * CloseWarning stops the timer and hides a bubble that exists but creates none. ShowWarning
 * restarts the timer, so a new message gets its full time even when it replaces an older one. The
 * bubble has no parent widget to delete it, so a Qt post routine does that when the application
 * object is destroyed.
 */
#include "components/kdb/KDBCtrls.h"

#include "platform/core/Big5.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using vkr::B5;

// ---------------------------------------------------------------------------
// Warning bubble

namespace {
QPointer<TWarningWindow>& WarningInstance() {
    static QPointer<TWarningWindow> w;
    return w;
}
void FreeWarningWindow() {
    delete WarningInstance().data();
}
} // namespace

TWarningWindow::TWarningWindow() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setWordWrap(true);
    setMargin(3);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setPalette(QPalette(QColor(255, 255, 225)));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(3000);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

void TWarningWindow::ShowWarning(int x, int y, const std::string& msg) {
    timer_.stop();
    setFont(vkr::MakeFont(B5("新細明體"), 11));
    // The pair CR LF is replaced before the single CR; in the other order one line end would
    // become two.
    setText(vkr::Big5ToQString(msg).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n'));
    QFontMetrics fm(font());
    QRect r = fm.boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap, text());
    r.adjust(0, 0, 2 * margin() + 2 * frameWidth(), 2 * margin() + 2 * frameWidth());
    r.moveTo(x, y - 3 - r.height());
    setGeometry(r);
    show();
    raise();
    timer_.start();
}

std::string TWarningWindow::Message() const {
    return vkr::QStringToBig5(text());
}

TWarningWindow* WarningWindow() {
    auto& w = WarningInstance();
    if (!w) {
        w = new TWarningWindow;
        static bool registered = false;
        if (!registered) {
            qAddPostRoutine(FreeWarningWindow);
            registered = true;
        }
    }
    return w;
}

void CloseWarning() {
    // The instance is read directly, because WarningWindow would create a bubble merely to hide
    // it.
    if (auto* w = WarningInstance().data()) {
        w->Timer()->stop();
        w->hide();
    }
}
