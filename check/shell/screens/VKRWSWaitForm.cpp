/*
 * Shows the progress of a long operation and passes a cancel click on to it. The three Show
 * methods switch one window between a running strip and a percentage bar, with or without the
 * cancel button. The click only sets clicked_ once a handler has been handed over; the working
 * code must call ProcessMessages regularly, both to keep the window alive and to learn of the
 * click.
 */
#include "check/shell/screens/VKRWSWaitForm.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace chk {

TfrmWait* frmWait = nullptr;

TfrmWait::TfrmWait(QWidget* parent) : TForm(parent) {
    setWindowTitle(QString::fromUtf8(vkr::kWaitCaption));
    vkr::MarkWaitWindow(this);
    setFixedSize(365 + 20, 179 + 20);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    Animate1 = new QProgressBar(this);
    Animate1->setRange(0, 0); // a running strip
    Animate1->setTextVisible(false);
    Animate1->setFixedHeight(16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont f = vkr::MakeFont(vkr::B5("標楷體"), 12);
    f.setPixelSize(16);
    Label1->setFont(f);
    plFunc = new QWidget(this);
    auto* bottom = new QHBoxLayout(plFunc);
    bottom->setContentsMargins(0, 0, 0, 0);
    btnCancel = new QPushButton(vkr::Big5ToQString(vkr::B5("取消")), plFunc);
    bottom->addStretch();
    bottom->addWidget(btnCancel);
    bottom->addStretch();
    lay->addWidget(Animate1);
    lay->addWidget(ProgressBar1);
    lay->addWidget(Label1, 1);
    lay->addWidget(plFunc);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmWait::btnCancelClick() {
    // Before any operation handed over a handler the window asks itself;
    // afterwards the click waits for the next wait routine.
    if (!HandlerHandedOver()) {
        OwnCancelQuestion();
        return;
    }
    clicked_ = true;
}

void TfrmWait::ShowIfHidden() {
    if (!isVisible()) show();
}

// Offers no cancel button, unlike the other two modes, which show it when canStop is set.
void TfrmWait::ShowAnimation(const std::string& msg, Clip clip) {
    ShowIfHidden();
    plFunc->hide();
    ProgressBar1->hide();
    clip_ = clip;
    Animate1->show();
    Label1->setText(vkr::Big5ToQString(msg));
}

void TfrmWait::ShowProgress(const std::string& msg, int pct, bool canStop) {
    ShowIfHidden();
    Animate1->hide();
    btnCancel->setEnabled(canStop);
    plFunc->setVisible(canStop);
    ProgressBar1->show();
    // Limits the value to the bar's range: -5 shows as 0 and 130 as 100.
    ProgressBar1->setValue(pct < 0 ? 0 : pct > 100 ? 100 : pct);
    Label1->setText(vkr::Big5ToQString(msg));
}

void TfrmWait::ShowTransfer(const std::string& msg, bool canStop) {
    ShowIfHidden();
    ProgressBar1->hide();
    clip_ = Clip::CopyFiles;
    Animate1->show();
    btnCancel->setEnabled(canStop);
    plFunc->setVisible(canStop);
    Label1->setText(vkr::Big5ToQString(msg));
}

// Hides the button panel as well, so it does not linger into the next use.
void TfrmWait::Hide() {
    if (isVisible()) hide();
    plFunc->hide();
}

// Reads the flag after the events have run, so a click handled in this very call is already
// reported. Clearing it reports each click once, and several clicks between two calls count as
// one.
bool TfrmWait::ProcessMessages() {
    QApplication::processEvents();
    const bool c = clicked_;
    clicked_ = false;
    return c;
}

} // namespace chk
