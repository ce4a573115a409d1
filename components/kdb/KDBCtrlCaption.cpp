/*
 * Places and words a caption label next to the control it follows, and moves text between a plain
 * label and its field. Caption and control point at each other: SetFollowControl undoes the old
 * link, makes the new one in both directions, then refreshes text, visibility, position and
 * enabled state from the control. Later changes to layout, spacing or text go through
 * ResetCaptionPos again.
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
// TKDBCaption

TKDBCaption::TKDBCaption(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ResetCaptionText();
}

TKDBCaption::~TKDBCaption() {
    Detach();
}

void TKDBCaption::Detach() {
    // The control's back pointer is cleared only if it still names this caption, so a control
    // already taken over by another caption keeps its new link.
    if (auto* c = dynamic_cast<TKDBControl*>(follow_.data()))
        if (c->FollowCaption() == this) c->SetFollowCaption(nullptr);
    follow_ = nullptr;
}

void TKDBCaption::SetFollowControl(QWidget* control) {
    if (control == follow_.data()) return;
    // The old link is dropped before the new control is checked, so passing null or a control of
    // an unsupported type leaves the caption following nothing.
    Detach();
    if (!control) return;
    auto* bound = dynamic_cast<TKDBControl*>(control);
    if (!bound) {
        MessageDlg(
            B5("FollowControl型別必須為TKDBLabel, TKDBEdit, TKDBMaskEdit,TKDBCheckBox, TKDBRadioButton, "
               "TKDBComboBox, TKDBCodeComboBox 或 TKDBDateEdit 的其中之一."),
            mtError, mbOK, 0);
        return;
    }
    // A control has one caption at a time. The previous one is released first, through its own
    // Detach, before the back pointer is set to this caption.
    if (TKDBCaption* old = bound->FollowCaption(); old && old != this) old->SetFollowControl(nullptr);
    follow_ = control;
    // ResetCaptionPos uses the control's geometry, which is relative to its parent, so both must
    // share that parent. Qt hides a widget when setParent is called, hence the show.
    if (parentWidget() != control->parentWidget()) {
        setParent(control->parentWidget());
        show();
    }
    bound->SetFollowCaption(this);
    ResetCaptionText();
    ResetCaptionVisible();
    ResetCaptionPos();
    ResetCaptionEnabled();
}

std::string TKDBCaption::GetCaptionStr() const {
    auto* bound = dynamic_cast<TKDBControl*>(follow_.data());
    std::string text;
    // The field's display label comes first; if it is empty or no field is bound, the control's
    // object name with a colon is used.
    if (bound && bound->Field()) text = bound->Field()->DisplayLabel();
    if (text.empty()) {
        if (follow_)
            text = vkr::QStringToBig5(follow_->objectName()) + ":";
        else
            text = "Untitled:";
    }
    return text;
}

void TKDBCaption::ResetCaptionText() {
    setText(vkr::Big5ToQString(autoSetCaption_ ? GetCaptionStr() : caption_));
    // The label must have its new size before it is placed, because the position is worked out
    // from width() and height().
    adjustSize();
    ResetCaptionPos();
}

void TKDBCaption::ResetCaptionPos() {
    if (!follow_) return;
    const QRect c = follow_->geometry();
    QPoint p;
    // For a control at left 100, top 50, height 24 and a 40 by 16 caption with a gap of 6, the
    // left layout gives x 100-40-6=54 and y 50+12-8=54; the top layout gives x 100 and y
    // 50-16-6=28.
    if (layout_ == clCaptionLeft)
        p = QPoint(c.left() - width() - spaceWidth_, c.top() + c.height() / 2 - height() / 2);
    else
        p = QPoint(c.left(), c.top() - height() - spaceWidth_);
    if (pos() != p) move(p);
}

void TKDBCaption::ResetCaptionVisible() {
    // isHidden tells whether the control itself was hidden, so the caption gets the right state
    // even while the parent window is not yet on screen.
    setVisible(follow_ ? !follow_->isHidden() : false);
}

void TKDBCaption::ResetCaptionEnabled() {
    setEnabled(follow_ ? follow_->isEnabled() : false);
}

void TKDBCaption::SetCaptionLayout(TCaptionLayout l) {
    layout_ = l;
    ResetCaptionPos();
}

void TKDBCaption::SetSpaceWidth(int w) {
    spaceWidth_ = w;
    ResetCaptionPos();
}

void TKDBCaption::SetCaption(const std::string& c) {
    // The text is stored even while autoSetCaption_ is on, but shows only once that is turned off.
    if (c != caption_) caption_ = c;
    ResetCaptionText();
}

void TKDBCaption::SetAutoSetCaption(bool v) {
    autoSetCaption_ = v;
    ResetCaptionText();
}

// ---------------------------------------------------------------------------
// TKDBLabel

TKDBLabel::TKDBLabel(QWidget* parent) : TKDBWidget(parent) {
    SetKDBPanel(GetKDBPanelParent(parent));
}

std::string TKDBLabel::Caption() const {
    return vkr::QStringToBig5(text());
}

void TKDBLabel::SetCaption(const std::string& c) {
    setText(vkr::Big5ToQString(c));
}

void TKDBLabel::ResetData() {
    if (destroying_) return;
    const std::string value = ShownFieldText();
    SetCaption(value);
}

void TKDBLabel::RewriteData() {
    WriteFieldText(Caption());
}
