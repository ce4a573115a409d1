/*
 * Drives a dataset from thirteen buttons and keeps them in step with its state. Data link
 * notifications lead to DataChanged, EditingChanged or ActiveChanged, which work out whether each
 * button is wanted; the button combines that with what the program allows. Mouse clicks and the
 * space key both end in BtnClick, which asks BeforeAction, acts and then reports through OnClick.
 * Two modes outlast a click: query_, where Post and Cancel only end the query, and multi_, where
 * each posted record is followed by a new one.
 */
#include "components/kdb/DBNavigatorPlus.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QKeyEvent>

using vkr::B5;

namespace {
// A caption's position is the button's number, cast to TNavigatePlusBtn, so this table, the hints
// and the enum must keep one order.
const char* const kCaptions[13] = {"查詢", "首筆", "上筆", "下筆", "末筆", "連續新增", "新增",
                                   "刪除", "編輯", "確認", "取消", "更新", "離開"};
const char* const kHints[13] = {"按下查詢後執行查詢",
                                "移至第一筆資料",
                                "移至上一筆資料",
                                "移至下一筆資料",
                                "移至最後一筆資料",
                                "連續新增資料, 直到按[取消]鍵為止",
                                "新增一筆資料",
                                "刪除一筆資料",
                                "編輯資料",
                                "新增、修改或查詢資料的確認",
                                "新增、修改或查詢資料的取消",
                                "重新載入資料",
                                "離開本視窗作業"};
} // namespace

class TDBNavigatorPlus::Link : public TDataLink {
public:
    explicit Link(TDBNavigatorPlus* n) : nav(n) {}
    void ActiveChanged() override { nav->ActiveChanged(); }
    void DataSetChanged() override { nav->DataChanged(); }
    void DataSetScrolled() override { nav->DataChanged(); }
    void EditingChanged() override { nav->EditingChanged(); }
    TDBNavigatorPlus* nav;
};

TNavPlusButton::TNavPlusButton(TNavigatePlusBtn index, TDBNavigatorPlus* nav)
    : QToolButton(nav), index_(index) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (index == npbPrior || index == npbNext) {
        // Held down, the move repeats: first after 400 ms, then every 100 ms.
        setAutoRepeat(true);
        setAutoRepeatDelay(400);
        setAutoRepeatInterval(100);
    }
}

// A button is enabled when the program allows it and the dataset state wants it. While it is
// barred, SetWanted only records the wish: a Next button barred mid-table stays off when allowed
// again if the dataset has since reached its end.
void TNavPlusButton::SetAllowed(bool v) {
    if (v == allowed_) return;
    if (!v) wanted_ = isEnabled();
    allowed_ = v;
    setEnabled(v ? wanted_ : false);
}

void TNavPlusButton::SetWanted(bool v) {
    wanted_ = v;
    if (allowed_) setEnabled(v);
}

std::vector<std::string> TDBNavigatorPlus::BuiltInHints() {
    std::vector<std::string> h;
    for (const char* t : kHints)
        h.push_back(B5(t));
    return h;
}

TDBNavigatorPlus::TDBNavigatorPlus(QWidget* parent) : QFrame(parent), link_(std::make_unique<Link>(this)) {
    resize(600, 48);
    setFont(vkr::MakeFont(B5("細明體"), 9));
    setFocusPolicy(Qt::NoFocus);
    for (const char* c : kCaptions)
        captions_.push_back(B5(c));
    for (int i = 0; i < 13; ++i) {
        auto* b = new TNavPlusButton(TNavigatePlusBtn(i), this);
        connect(b, &QToolButton::clicked, this, [this, i]() {
            focused_ = i;
            BtnClick(TNavigatePlusBtn(i));
        });
        buttons_[std::size_t(i)] = b;
    }
    InitHints();
    ResetButtons();
    ActiveChanged();
}

TDBNavigatorPlus::~TDBNavigatorPlus() {
    // Detached first, since the link calls back into this object and its buttons.
    link_->SetDataSource(nullptr);
}

void TDBNavigatorPlus::SetDataSource(TDataSource* ds) {
    link_->SetDataSource(ds);
    ActiveChanged();
}

TDataSource* TDBNavigatorPlus::DataSource() const {
    return link_->DataSource();
}

bool TDBNavigatorPlus::LinkActive() const {
    return link_->DataSource() && link_->Active();
}

void TDBNavigatorPlus::InitHints() {
    for (int i = 0; i < 13; ++i) {
        std::string h = B5(kHints[i]);
        if (i < int(hints_.size()) && !hints_[std::size_t(i)].empty()) h = hints_[std::size_t(i)];
        buttons_[std::size_t(i)]->setToolTip(vkr::Big5ToQString(h));
    }
}

void TDBNavigatorPlus::SetHints(const std::vector<std::string>& hints) {
    if (hints == BuiltInHints())
        hints_.clear();
    else
        hints_ = hints;
    InitHints();
}

void TDBNavigatorPlus::SetButtonCaptions(const std::vector<std::string>& captions) {
    captions_ = captions;
    ResetButtons();
}

void TDBNavigatorPlus::SetShowCaption(bool v) {
    if (v == showCaption_) return;
    showCaption_ = v;
    ResetButtons();
}

void TDBNavigatorPlus::SetVisibleButtons(TNavigatePlusBtnSet v) {
    visible_ = v;
    ResetButtons();
    update();
}

void TDBNavigatorPlus::SetEnabledButtons(TNavigatePlusBtnSet v) {
    enabled_ = v;
    for (int i = 0; i < 13; ++i)
        buttons_[std::size_t(i)]->SetAllowed(v & (1u << i));
    update();
}

void TDBNavigatorPlus::ResetButtons() {
    int n = 0;
    for (int i = 0; i < 13; ++i)
        if (visible_ & (1u << i)) ++n;
    // Widths are rounded down and the last visible button takes the rest: 600 pixels for 13
    // buttons give 46 each, and 600 - 552 = 48 for the last. The test avoids dividing by zero when
    // none is visible.
    const int w = n > 0 ? width() / n : 0;
    int x = 0, seen = 0;
    for (int i = 0; i < 13; ++i) {
        TNavPlusButton* b = buttons_[std::size_t(i)];
        if (!(visible_ & (1u << i))) {
            b->setGeometry(0, 0, 0, 0);
            b->hide();
            continue;
        }
        ++seen;
        const int bw = seen == n ? width() - x : w;
        b->setGeometry(x, 0, bw, height());
        b->show();
        b->setText(showCaption_ && i < int(captions_.size()) ? vkr::Big5ToQString(captions_[std::size_t(i)])
                                                             : QString());
        x += w;
    }
}

void TDBNavigatorPlus::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    ResetButtons();
}

void TDBNavigatorPlus::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    // DataChanged reads isEnabled, and disabling clears every wanted state, so either change needs
    // a fresh pass.
    if (e->type() == QEvent::EnabledChange) ActiveChanged();
}

void TDBNavigatorPlus::Set(TNavigatePlusBtn b, bool on) {
    buttons_[b]->SetWanted(on);
}

void TDBNavigatorPlus::DataChanged() {
    TDataSet* ds = link_->DataSet();
    const bool E = isEnabled() && LinkActive();
    const bool Ed = link_->Editing();
    const bool M = ds && ds->CanModify();
    // Both true means an empty dataset: the moves, Query and Delete go off, while inserting stays
    // possible if the dataset can be modified. On the first of several records, First and Prior go
    // off but Next and Last stay on.
    const bool bof = ds && ds->Bof(), eof = ds && ds->Eof();
    Set(npbFirst, E && !bof && !Ed);
    Set(npbPrior, E && !bof && !Ed);
    Set(npbNext, E && !eof && !Ed);
    Set(npbLast, E && !eof && !Ed);
    for (TNavigatePlusBtn b : {npbMultiInsert, npbInsert, npbEdit})
        Set(b, E && !Ed && M);
    Set(npbQuery, E && !Ed && !(bof && eof));
    Set(npbDelete, E && M && !(bof && eof) && !multi_ && !Ed);
    Set(npbRefresh, E && !Ed);
    Set(npbQuit, !Ed);
    // A query does not put the dataset into editing, so query_ alone must keep these two on.
    Set(npbPost, query_ || Ed);
    Set(npbCancel, query_ || Ed);
}

// During editing eleven buttons go off, and Post and Cancel are on if the dataset can be modified.
// Otherwise the loops set only a rough state, with Post and Cancel off even in a query, so the
// closing DataChanged must come last.
void TDBNavigatorPlus::EditingChanged() {
    TDataSet* ds = link_->DataSet();
    const bool E = isEnabled() && LinkActive();
    const bool Ed = link_->Editing();
    const bool F = E && ds && ds->CanModify();
    for (TNavigatePlusBtn b : {npbQuery, npbFirst, npbPrior, npbNext, npbLast, npbQuit})
        Set(b, !Ed);
    for (TNavigatePlusBtn b : {npbMultiInsert, npbInsert, npbDelete, npbEdit, npbRefresh})
        Set(b, F && !Ed);
    Set(npbPost, F && Ed);
    Set(npbCancel, F && Ed);
    // Out of editing, the record position decides again (an empty dataset
    // keeps its moves, query and delete off).
    if (!Ed) DataChanged();
}

void TDBNavigatorPlus::ActiveChanged() {
    if (isEnabled() && LinkActive()) {
        DataChanged();
        EditingChanged();
    } else {
        for (int i = 0; i < 13; ++i)
            Set(TNavigatePlusBtn(i), false);
    }
}

void TDBNavigatorPlus::BtnClick(TNavigatePlusBtn b) {
    TDataSet* ds = link_->DataSet();
    // Without an open dataset nothing happens, not even for Quit, and neither BeforeAction nor
    // OnClick is called.
    if (!ds || !ds->Active()) return;
    bool can = true;
    // Asked before any state changes, so a refusal leaves query_ and multi_ as they were.
    if (BeforeAction) BeforeAction(this, b, can);
    if (!can) return;
    switch (b) {
    case npbQuery:
    case npbFirst:
    case npbPrior:
    case npbNext:
    case npbLast:
    case npbInsert:
    case npbDelete:
    case npbEdit:
    case npbRefresh:
        // The actions listed above end continuous insertion. Post is not among them because it
        // still needs multi_ below to decide whether to append again.
        multi_ = false;
        break;
    default:
        break;
    }
    switch (b) {
    case npbQuery:
        query_ = true;
        // The dataset is not touched here; only Post and Cancel are wanted until one of them ends
        // the mode.
        for (int i = 0; i < 13; ++i)
            Set(TNavigatePlusBtn(i), i == npbPost || i == npbCancel);
        if (OnQuery) OnQuery(this);
        break;
    case npbFirst:
        ds->First();
        break;
    case npbPrior:
        ds->Prior();
        break;
    case npbNext:
        ds->Next();
        break;
    case npbLast:
        ds->Last();
        break;
    case npbMultiInsert:
        multi_ = true;
        ds->Last();
        ds->Append();
        break;
    case npbInsert:
        ds->Last();
        ds->Append();
        break;
    case npbDelete:
        // Without ConfirmDelete no question is asked; with it, only the Cancel answer keeps the
        // record.
        if (!ConfirmDelete ||
            MessageDlg(B5("您確定要刪除這筆資料嗎?"), mtConfirmation, mbOKCancel, 0) != mrCancel)
            ds->Delete();
        break;
    case npbEdit:
        ds->Edit();
        break;
    case npbPost:
        if (query_) {
            query_ = false;
        } else {
            ds->Post();
            // Posting twice and then cancelling stores two records and drops the third, and Cancel
            // ends the mode.
            if (multi_) {
                ds->Last();
                ds->Append();
            }
        }
        // Ending a query makes no dataset call that could notify the link, so the buttons it
        // switched off are worked out again here.
        ActiveChanged();
        break;
    case npbCancel:
        if (query_) {
            query_ = false;
        } else {
            ds->Cancel();
            multi_ = false;
        }
        ActiveChanged();
        break;
    case npbRefresh:
        ds->Refresh();
        break;
    case npbQuit:
        if (TForm* f = GetParentForm(this))
            f->Close();
        else
            window()->close();
        break;
    }
    // Hands the keyboard to the program's chosen control if that is enabled and accepts focus.
    // Query and Refresh leave the focus where it is.
    if (b != npbQuery && b != npbRefresh && DefaultActive && DefaultActive->isEnabled() &&
        DefaultActive->focusPolicy() != Qt::NoFocus)
        DefaultActive->setFocus();
    if (OnClick) OnClick(this, b);
}

void TDBNavigatorPlus::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
        // BtnClick does not test the button's state, so the key has to: the arrows can also select
        // a disabled button.
        if (buttons_[std::size_t(focused_)]->isEnabled()) BtnClick(TNavigatePlusBtn(focused_));
        return;
    case Qt::Key_Left:
        // Skips hidden buttons and does not wrap: with 0, 1 and 4 visible, Left goes from 4 to 1
        // to 0 and then stays. Right works alike towards 12.
        for (int i = focused_ - 1; i >= 0; --i)
            if (visible_ & (1u << i)) {
                focused_ = i;
                break;
            }
        update();
        return;
    case Qt::Key_Right:
        for (int i = focused_ + 1; i <= 12; ++i)
            if (visible_ & (1u << i)) {
                focused_ = i;
                break;
            }
        update();
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}
