/*
 * Turns button clicks into record operations on a panel, and the panel's messages back into
 * enabled states, captions and the query mark. A navigator keeps its ten button places in one
 * array, whose index serves as button kind, action type and bit number in the visible and enabled
 * masks, so these numberings must agree. It stores the handlers, masks and tab setting itself in
 * order to give them to buttons it creates later. Buttons must exist before they can receive a
 * panel or be laid out, which fixes the order of calls.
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

std::string KDBButtonCaption(TKDBBitBtnKind kind) {
    // The kind's number picks the text, so the order must match the enumeration. The twelfth entry
    // is empty, and at() throws beyond it.
    static const std::array<std::string, 12> captions = {
        B5("新增"),   B5("修改"),   B5("刪除"),     B5("清除"), B5("查詢"), B5("第一筆"),
        B5("上一筆"), B5("下一筆"), B5("最後一筆"), B5("離開"), B5("說明"), std::string(),
    };
    return captions.at(static_cast<std::size_t>(kind));
}

// ---------------------------------------------------------------------------
// TKDBBitBtn

TKDBBitBtn::TKDBBitBtn(QWidget* parent) : QPushButton(parent) {
    resize(108, sizeHint().height());
    // In a dialog an auto-default button would also react to Enter, which here could start a
    // record operation.
    setAutoDefault(false);
    panel_ = GetKDBPanelParent(parent);
    connect(this, &QPushButton::clicked, this, [this]() { Click(); });
}

TKDBBitBtn::TKDBBitBtn(TKDBBitBtnKind kind, QWidget* parent) : TKDBBitBtn(parent) {
    SetKind(kind);
}

TKDBBitBtn::~TKDBBitBtn() = default;

std::string TKDBBitBtn::Caption() const {
    return vkr::QStringToBig5(text());
}

void TKDBBitBtn::SetCaption(const std::string& c) {
    setText(vkr::Big5ToQString(c));
}

void TKDBBitBtn::SetKind(TKDBBitBtnKind k) {
    if (k == kind_) return;
    // Changing to cbkCustom keeps the caption and modal result of the previous kind; any other
    // kind overwrites both.
    if (k != cbkCustom) {
        SetCaption(KDBButtonCaption(k));
        modalResult_ = k == cbkQuit ? 3 : 0;
    }
    kind_ = k;
    update();
}

void TKDBBitBtn::ApplyEnabled() {
    // The two flags are kept apart so that neither undoes the other: a button switched off through
    // SetEnabled(false) stays off when a record move sets actionEnabled_ to true.
    setEnabled(enabled_ && actionEnabled_);
}

void TKDBBitBtn::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    ApplyEnabled();
}

void TKDBBitBtn::SetActionEnabled(bool v) {
    if (v == actionEnabled_) return;
    actionEnabled_ = v;
    ApplyEnabled();
}

void TKDBBitBtn::SetActive(bool v) {
    if (v == active_) return;
    active_ = v;
    update();
}

bool TKDBBitBtn::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) SetKDBPanel(GetKDBPanelParent(parentWidget()));
    return QPushButton::event(e);
}

void TKDBBitBtn::Click() {
    // A click that arrives while the button's own operation still runs is
    // dropped, as a disabled button would.
    if (clicking_) return;
    clicking_ = true;
    // The destructor does the closing work on every way out of Click(), the early returns and a
    // thrown exception included.
    struct Finish {
        TKDBBitBtn* b;
        QPointer<TKDBBitBtn> guard;
        ~Finish() {
            // A handler or the operation may delete the button, for instance by closing its form;
            // guard is then null and the members are left alone here.
            if (!guard) return;
            // The flag is reset before AfterClick, so that handler may start another click.
            b->clicking_ = false;
            if (b->AfterClick) b->AfterClick(b, b->kind_);
        }
    } finish{this, this};
    bool canActive = true;
    if (BeforeClick) BeforeClick(this, kind_, canActive);
    // Without a panel there is no operation to run, so OnClick stands in for it whatever the kind.
    if (!panel_) {
        if (OnClick) OnClick(this);
        return;
    }
    // A refusal in BeforeClick stops the operation, but Finish still calls AfterClick.
    if (!canActive) return;
    switch (kind_) {
    case cbkAppend:
        panel_->DBAppend();
        break;
    case cbkUpdate:
        panel_->DBUpdate();
        break;
    case cbkDelete:
        panel_->DBDelete();
        break;
    case cbkClearShow:
        // One button serves both directions: it shows the record again when the panel is cleared
        // and clears it otherwise.
        panel_->InClear() ? panel_->DBShow() : panel_->DBClear();
        break;
    case cbkQuery:
        panel_->SetInQuery(!panel_->InQuery());
        break;
    case cbkFirst:
        panel_->DBFirst();
        break;
    case cbkPrior:
        panel_->DBPrior();
        break;
    case cbkNext:
        panel_->DBNext();
        break;
    case cbkLast:
        panel_->DBLast();
        break;
    case cbkQuit:
        // OnClick is only the fallback for a button that has no parent form.
        if (TForm* f = GetParentForm(this)) {
            f->Close();
        } else if (OnClick) {
            OnClick(this);
        }
        break;
    case cbkHelp: {
        bool shown = false;
        // Walks outward from the button and shows the nearest help text, so a text set on an
        // enclosing widget serves all buttons inside it that have none of their own.
        for (QWidget* w = this; w && !shown; w = w->parentWidget())
            if (!w->whatsThis().isEmpty()) {
                MessageDlgCaption(vkr::QStringToBig5(w->whatsThis()), KDBButtonCaption(cbkHelp),
                                  mtInformation, mbOK);
                shown = true;
            }
        if (!shown && OnClick) OnClick(this);
        break;
    }
    case cbkCustom:
        if (OnClick) OnClick(this);
        break;
    }
}

// The caption names what the next click will do, so clear is true while a record is shown. The
// shortcut is added in brackets only inside a navigator, matching the captions SetButtonKDBPanel()
// builds.
void TKDBBitBtn::ClearShowCaption(bool clear) {
    std::string caption = B5(clear ? "清除" : "顯示");
    if (panel_ && qobject_cast<TKDBNavigator*>(parentWidget()) && panel_->ShortCutClearShow() != 0)
        caption += "[" + ShortCutToText(panel_->ShortCutClearShow()) + "]";
    SetCaption(caption);
}

// The moving buttons follow the record's position, the clear button shows
// its clearing caption.
void TKDBBitBtn::ShowRecordPosition() {
    // Reads panel_ unchecked; KDBMessage() has already ruled out null. When Bof() holds, the first
    // and prior buttons go off together, and Eof() does the same for next and last.
    switch (kind_) {
    case cbkFirst:
    case cbkPrior:
        SetActionEnabled(!panel_->Bof());
        break;
    case cbkNext:
    case cbkLast:
        SetActionEnabled(!panel_->Eof());
        break;
    case cbkClearShow:
        ClearShowCaption(true);
        break;
    default:
        break;
    }
}

void TKDBBitBtn::KDBMessage(TKDBMessage& msg) {
    if (!panel_) return;
    switch (msg.Msg) {
    case KDB_INQUERYCHANGE:
        if (kind_ == cbkQuery) SetActive(panel_->InQuery());
        break;
    case KDB_RESETDATA:
        ShowRecordPosition();
        break;
    case KDB_CLEARDATA:
        if (kind_ == cbkClearShow) ClearShowCaption(false);
        break;
    case KDB_RESETSTATE: {
        // A custom button has no known operation, so its state is left to its owner.
        if (kind_ == cbkCustom) break;
        TDataSet* ds = panel_->DataSet();
        // Quitting needs no data: the quit button keeps its state.
        if (kind_ != cbkQuit) SetActionEnabled(ds ? ds->Active() : false);
        // The null test is needed for the quit button, which skipped the line above and may still
        // be enabled without a dataset.
        if (!actionEnabled_ || !ds) break;
        // An active dataset is only the first condition; each kind now narrows it by what its
        // operation needs, a modifiable dataset or a record to work on.
        switch (kind_) {
        case cbkAppend:
        case cbkUpdate:
            SetActionEnabled(ds->CanModify());
            break;
        case cbkDelete:
        case cbkQuery:
            SetActionEnabled(!panel_->IsEmpty());
            break;
        default:
            ShowRecordPosition();
            break;
        }
        break;
    }
    default:
        break;
    }
}

void TKDBBitBtn::paintEvent(QPaintEvent* e) {
    QPushButton::paintEvent(e);
    if (!active_) return;
    QPainter p(this);
    p.setPen(QPen(Qt::blue, 1));
    p.setBrush(Qt::NoBrush);
    // Two one-pixel frames, one inside the other, make a two-pixel border. On a button 108 wide
    // the outer one covers columns 2 to 105, leaving two pixels free on each side.
    p.drawRect(rect().adjusted(2, 2, -3, -3));
    p.drawRect(rect().adjusted(3, 3, -4, -4));
}

// ---------------------------------------------------------------------------
// TKDBNavigator

TKDBNavigator::TKDBNavigator(QWidget* parent) : QFrame(parent) {
    resize(505, 44);
    setFocusPolicy(Qt::NoFocus);
    ResetButtons();
    // The buttons are created first because SetKDBPanel() passes the panel and the shortcut
    // captions only to those that exist.
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBNavigator::~TKDBNavigator() = default;

bool TKDBNavigator::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) SetKDBPanel(GetKDBPanelParent(parentWidget()));
    return QFrame::event(e);
}

void TKDBNavigator::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    ResizeButtons();
}

// Brings the array in line with the mask: hidden buttons are deleted, missing ones created, the
// rest kept with their state. A mask of binary 101 leaves buttons 0 and 2.
void TKDBNavigator::ResetButtons() {
    for (int i = 0; i < 10; ++i) {
        const bool visible = visible_ & (1u << i);
        if (!visible) {
            delete buttons_[i];
            buttons_[i] = nullptr;
        } else if (!buttons_[i]) {
            auto* b = new TKDBBitBtn(TKDBBitBtnKind(i), this);
            b->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
            b->BeforeClick = beforeClick_;
            b->OnClick = onClick_;
            b->AfterClick = afterClick_;
            b->SetEnabled(enabled_ & (1u << i));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            b->show();
            buttons_[i] = b;
        }
    }
    // Tab order follows the button order.
    TKDBBitBtn* prev = nullptr;
    for (TKDBBitBtn* b : buttons_)
        if (b) {
            if (prev) QWidget::setTabOrder(prev, b);
            prev = b;
        }
    // Buttons created just now have only their plain captions; this adds the shortcuts and sets
    // the panel.
    SetButtonKDBPanel();
}

void TKDBNavigator::ResizeButtons() {
    const QRect cr = contentsRect();
    auto layoutRow = [&](int from, int to, int top, int h) {
        std::vector<TKDBBitBtn*> row;
        for (int i = from; i <= to; ++i)
            if (buttons_[i]) row.push_back(buttons_[i]);
        // An empty row would otherwise divide by zero below.
        if (row.empty()) return;
        // Hidden buttons leave no gap, as the width is shared among those present. The division
        // drops the remainder: ten buttons in 505 pixels get 50 each, and 5 stay free at the
        // right.
        const int w = cr.width() / int(row.size());
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k]->setGeometry(cr.left() + int(k) * w, top, w, h);
    };
    // The split is by index, so hiding a button never moves another to the other row. The second
    // row takes the spare pixel of an odd height: 45 gives 22 and 23.
    if (twoRows_) {
        const int h1 = cr.height() / 2;
        layoutRow(0, 4, cr.top(), h1);
        layoutRow(5, 9, cr.top() + h1, cr.height() - h1);
    } else {
        layoutRow(0, 9, cr.top(), cr.height());
    }
}

// All buttons in a row are equally wide, so the widest caption sets the width for each column and
// the fuller row sets the number of columns. With all ten and a widest need of 60, one row asks
// for 600 and two rows for 300, plus margins.
QSize TKDBNavigator::minimumSizeHint() const {
    int widest = 0, tallest = 0, perRow[2] = {0, 0};
    for (int i = 0; i < 10; ++i) {
        const TKDBBitBtn* b = buttons_[i];
        if (!b) continue;
        const QFontMetrics fm(b->font());
        widest = std::max(widest, fm.horizontalAdvance(b->text()) + 16);
        tallest = std::max(tallest, fm.height() + 6);
        ++perRow[twoRows_ && i >= 5 ? 1 : 0];
    }
    const int columns = std::max(perRow[0], perRow[1]);
    const QMargins m = contentsMargins();
    return {columns * widest + m.left() + m.right(), (twoRows_ ? 2 : 1) * tallest + m.top() + m.bottom()};
}

QSize TKDBNavigator::sizeHint() const {
    return minimumSizeHint().expandedTo(QSize(505, 44));
}

void TKDBNavigator::SetButtonKDBPanel() {
    if (!panel_) return;
    for (int i = 0; i < 10; ++i) {
        TKDBBitBtn* b = buttons_[i];
        if (!b) continue;
        std::string caption = KDBButtonCaption(TKDBBitBtnKind(i));
        // Button kinds 0 to 9 and TKDBActionType, from cactAppend to cactQuit, use the same
        // numbers, so the index converts directly to either.
        const TShortCut sc = panel_->ShortCut(TKDBActionType(i));
        if (sc != 0) caption += "[" + ShortCutToText(sc) + "]";
        b->SetCaption(caption);
        b->SetKDBPanel(panel_);
    }
    updateGeometry(); // the captions set the width the buttons need
}

void TKDBNavigator::SetKDBPanel(TKDBPanel* p) {
    if (p == panel_) return;
    panel_ = p;
    SetButtonKDBPanel();
}

void TKDBNavigator::SetTwoRows(bool v) {
    if (v == twoRows_) return;
    twoRows_ = v;
    ResizeButtons();
}

void TKDBNavigator::SetVisibleBtns(TKDBNavBtns v) {
    if (v == visible_) return;
    visible_ = v;
    // A new button has no place in the row yet, and a deleted one leaves a hole, so the layout has
    // to follow.
    ResetButtons();
    ResizeButtons();
}

void TKDBNavigator::SetEnabledBtns(TKDBNavBtns v) {
    if (v == enabled_) return;
    enabled_ = v;
    // Only the owner's flag changes; a button that the record's state has disabled stays disabled.
    for (int i = 0; i < 10; ++i)
        if (buttons_[i]) buttons_[i]->SetEnabled(v & (1u << i));
}

void TKDBNavigator::SetTabStop(bool v) {
    tabStop_ = v;
    // StrongFocus takes the focus by Tab and by click, ClickFocus by click alone.
    for (TKDBBitBtn* b : buttons_)
        if (b) b->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TKDBNavigator::SetBeforeClick(TKDBBitBtnBeforeClickEvent e) {
    // The stored copy is for buttons that ResetButtons() creates later; the loop serves the
    // present ones. The two setters below work the same way.
    beforeClick_ = e;
    for (TKDBBitBtn* b : buttons_)
        if (b) b->BeforeClick = e;
}

void TKDBNavigator::SetOnClick(TNotifyEvent e) {
    onClick_ = e;
    for (TKDBBitBtn* b : buttons_)
        if (b) b->OnClick = e;
}

void TKDBNavigator::SetAfterClick(TKDBBitBtnAfterClickEvent e) {
    afterClick_ = e;
    for (TKDBBitBtn* b : buttons_)
        if (b) b->AfterClick = e;
}

void TKDBNavigator::BtnClick(int index) {
    // An index outside 0 to 9 or one of a hidden button is ignored.
    if (index >= 0 && index < 10 && buttons_[std::size_t(index)]) buttons_[std::size_t(index)]->Click();
}
