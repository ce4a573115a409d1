/*
 * Binds the controls on a panel to one dataset and runs the record operations: append, update,
 * delete, clear, moves and queries. The panel reaches its controls by messages sent down its child
 * widgets; ResetData has them refilled and RewriteData has them write back to a record already in
 * edit or insert state. Dataset notifications refill the controls too, unless updating_ is set,
 * which operations do so that typed values are not overwritten halfway. In query mode without an
 * InQueryChange handler, moves go through FindRecord, which steps until FilterCheck accepts a
 * record.
 */
#include "components/kdb/KDBCtrlBig5.h"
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

using vkr::kdb::UpperBig5;

namespace {

// Whether `what` occurs in `text` starting on a character boundary.
bool ContainsBig5(const std::string& text, const std::string& what) {
    if (what.empty()) return true;
    // The second byte of a Big5 pair can equal an ASCII letter, so a hit there is passed over. In
    // the bytes A4 41 41 a search for 41 first finds position 1, the trail of the pair, then
    // position 2, which counts.
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        if (!vkr::IsBig5TrailAt(text, p)) return true;
    return false;
}

// Sets var to value when body ends, by return or by exception. The value is the one passed in, not
// the one var had before; the callers below pass false.
template <class T> void RestoreOnExit(T& var, T value, const std::function<void()>& body) {
    struct Guard {
        T& v;
        T val;
        ~Guard() { v = val; }
    } g{var, value};
    body();
}

} // namespace

// ---------------------------------------------------------------------------
// Panel

namespace {

// Return in any control of a panel with GoEnter moves to the next field; the
// control itself never receives the key.
class KDBReturnFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
        // Shift is not tested, so Shift+Return also moves to the next field.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // Qt may send a key first to the QWindow behind a widget. That is no QWidget, so the key
        // passes here and is met again at the widget itself.
        if (!w || w->isWindow()) return false;
        // The innermost panel with GoEnter set takes the key.
        for (TKDBPanel* p = GetKDBPanelParent(w); p; p = GetKDBPanelParent(p->parentWidget())) {
            // Popups (an open drop-down list) keep their Return.
            if (p->window() != w->window()) break;
            if (!p->GoEnter) continue;
            // Only the KeyPress that follows moves the focus; moving it here as well would skip a
            // field.
            if (e->type() == QEvent::ShortcutOverride) {
                // Keeps a Return shortcut elsewhere from taking the key.
                e->accept();
                return true;
            }
            p->FocusNext();
            return true;
        }
        return false;
    }
};

// One filter serves all panels. If there is no application object yet, nothing is installed and
// the next panel made tries again.
void InstallReturnFilter() {
    static KDBReturnFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new KDBReturnFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

TKDBExtAction::TKDBExtAction(TKDBActionType type, TKDBPanel* panel)
    : QAction(panel), type_(type), panel_(panel) {
    // The shortcut works while the focus is on the panel or a widget inside it, so two panels side
    // by side can use the same key.
    setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(this, &QAction::triggered, this, [this]() { Execute(); });
}

bool TKDBExtAction::Execute() {
    switch (type_) {
    case cactAppend:
        panel_->DBAppend();
        break;
    case cactUpdate:
        panel_->DBUpdate();
        break;
    case cactDelete:
        panel_->DBDelete();
        break;
    case cactClearShow:
        panel_->DBClearShow();
        break;
    case cactQuery:
        // The same action enters and leaves query mode.
        panel_->SetInQuery(!panel_->InQuery());
        break;
    case cactFirst:
        panel_->DBFirst();
        break;
    case cactPrior:
        panel_->DBPrior();
        break;
    case cactNext:
        panel_->DBNext();
        break;
    case cactLast:
        panel_->DBLast();
        break;
    case cactQuit:
        if (TForm* f = GetParentForm(panel_))
            f->Close();
        else
            panel_->window()->close();
        break;
    }
    return true;
}

TKDBPanel::TKDBPanel(QWidget* parent) : QFrame(parent), dataSource_(std::make_unique<TDataSource>()) {
    InstallReturnFilter();
    setFrameStyle(QFrame::NoFrame);
    setFont(vkr::MakeFont(B5("細明體"), 9));
    resize(400, 300);
    setFocusPolicy(Qt::NoFocus);
    dataSource_->OnDataChange = [this](TDataSource&, TField*) { DataChanged(); };
    dataSource_->OnStateChange = [this](TDataSource&) { StateChanged(); };
    // A panel made without a parent gets no actions; ShortCut and SetShortCut allow for an action
    // that is not there.
    if (parent) {
        for (int i = 0; i <= cactQuit; ++i)
            actions_.push_back(new TKDBExtAction(TKDBActionType(i), this));
        AttachActions();
    }
}

TKDBPanel::~TKDBPanel() {
    // From here on DataChanged and StateChanged return at once, so neither deleting the controls
    // nor detaching the dataset sends them messages.
    destroying_ = true;
    CloseWarning();
    // The controls go first, while the panel they talk to is still whole.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    dataSource_->SetDataSet(nullptr);
}

void TKDBPanel::AttachActions() {
    // The actions act while the focus is anywhere on the panel's window.
    for (TKDBExtAction* a : actions_)
        addAction(a);
}

TKDBExtAction* TKDBPanel::Action(TKDBActionType t) const {
    return GetActionByType(&actions_, t);
}

TShortCut TKDBPanel::ShortCut(TKDBActionType t) const {
    return Action(t) ? shortcuts_[static_cast<std::size_t>(t)] : 0;
}

void TKDBPanel::SetShortCut(TKDBActionType t, TShortCut sc) {
    TKDBExtAction* a = Action(t);
    if (!a) return;
    shortcuts_[static_cast<std::size_t>(t)] = sc;
    a->setShortcut(vkr::ToKeySequence(sc));
    RefreshNavigators();
}

void TKDBPanel::RefreshNavigators() {
    // The search also goes down into nested panels, so navigators tied to another panel are passed
    // over.
    for (TKDBNavigator* nav : findChildren<TKDBNavigator*>())
        if (nav->KDBPanel() == this) nav->SetButtonKDBPanel();
}

void TKDBPanel::SetDataSet(TDataSet* ds) {
    if (ds == DataSet()) return;
    // Notifications are held off during the swap, and ResetData then does the refill once. With a
    // null dataset the source stays disabled.
    dataSource_->Enabled = false;
    dataSource_->SetDataSet(ds);
    if (ds) dataSource_->Enabled = true;
    ResetData();
    update();
}

void TKDBPanel::Loaded() {
    if (!DataSet() || !DataSet()->Active()) ClearData();
}

bool TKDBPanel::Bof() const {
    // During a query the ends are those of the search, as FindRecord left them, not those of the
    // dataset.
    if (inQuery_) return searchBof_;
    return DataSet() && DataSet()->Active() ? DataSet()->Bof() : false;
}

bool TKDBPanel::Eof() const {
    if (inQuery_) return searchEof_;
    return DataSet() && DataSet()->Active() ? DataSet()->Eof() : false;
}

bool TKDBPanel::IsEmpty() const {
    return DataSet() ? DataSet()->IsEmpty() : true;
}

// Goes depth first, each control before its own children. A nested panel is skipped with
// everything inside it, since it broadcasts to its own controls.
void TKDBPanel::BroadcastMsg(std::uint32_t msg, long) {
    TKDBMessage m;
    m.Msg = msg;
    m.Sender = this;
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        const QObjectList kids = parent->children();
        for (QObject* o : kids) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow()) continue;
            if (qobject_cast<TKDBPanel*>(w)) continue;
            // A handler may delete its own widget; the guard is null then and the children are not
            // walked.
            QPointer<QWidget> guard(w);
            if (auto* t = dynamic_cast<TKDBMessageTarget*>(w)) {
                // One message object serves the whole walk, so the answer of the control before is
                // wiped first.
                m.Field = nullptr;
                m.Result = 0;
                t->KDBMessage(m);
            }
            if (guard) walk(w);
        }
    };
    walk(this);
}

void TKDBPanel::ResetData() {
    if (!DataSet()) return;
    if (BeforeResetData) BeforeResetData(this);
    if (!destroying_) BroadcastMsg(KDB_RESETDATA);
    // ClearData sets this flag and a refill takes it back; DBClearShow reads it to choose between
    // showing and clearing.
    inClear_ = false;
    if (AfterResetData) AfterResetData(this);
}

void TKDBPanel::ResetState() {
    if (!DataSet()) return;
    BroadcastMsg(KDB_RESETSTATE);
}

void TKDBPanel::RewriteData() {
    TDataSet* ds = DataSet();
    // Fields can only be written in these two states, so CheckedWrite calls Append or Edit first.
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    if (BeforeRewriteData) BeforeRewriteData(this);
    BroadcastMsg(KDB_REWRITEDATA);
    if (AfterRewriteData) AfterRewriteData(this);
}

void TKDBPanel::ClearData() {
    BroadcastMsg(KDB_CLEARDATA);
    inClear_ = true;
}

void TKDBPanel::DataChanged() {
    // Handlers run during a refill may touch the dataset again; updating_ stops that from starting
    // a second refill inside the first.
    if (updating_ || destroying_) return;
    RestoreOnExit(updating_, false, [&] {
        updating_ = true;
        ResetData();
    });
}

void TKDBPanel::StateChanged() {
    if (updating_ || destroying_) return;
    RestoreOnExit(updating_, false, [&] {
        updating_ = true;
        ResetState();
    });
}

bool TKDBPanel::HasError() {
    // The windowed controls of the panel in tab order.
    std::vector<QWidget*> order;
    // The focus chain covers the whole window and comes round to the panel again, which ends the
    // loop; isAncestorOf keeps only the widgets inside.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w)) order.push_back(w);
    for (QWidget* w : order) {
        auto* c = dynamic_cast<TKDBCheckedControl*>(w);
        if (!c) continue;
        // Controls of a nested panel lie inside this one too, but they are left to their own
        // panel.
        if (c->KDBPanel() != this) continue;
        // Both tests concern the control itself, not its parents: WA_ForceDisabled marks a widget
        // disabled in its own right. A control on a tab page that is not in front is therefore
        // still checked.
        if (w->isHidden() || w->testAttribute(Qt::WA_ForceDisabled)) continue;
        // Cleared so that a message left by an earlier control is not taken for this one's.
        LastErrorMsg.clear();
        TKDBMessage m;
        m.Msg = KDB_CHECKDATAERR;
        m.Sender = this;
        c->KDBMessage(m);
        if (m.Result != 1) continue;
        if (OnCheckErrorResult && !LastErrorMsg.empty()) {
            // Unless the handler sets allow to false, the error is let pass and the next control
            // is checked. With false the check fails here, and showing the message or moving the
            // focus is left to the handler.
            bool allow = true;
            OnCheckErrorResult(this, w, m.Field, LastErrorMsg, allow);
            if (allow) continue;
            return true;
        }
        if (!LastErrorMsg.empty()) MessageDlg(LastErrorMsg, mtError, mbOK, 0);
        if (w->focusPolicy() != Qt::NoFocus || w->focusProxy()) w->setFocus();
        return true;
    }
    return false;
}

// However an operation ends, the panel is left without a state and with the
// updating flag it is to have afterwards.
struct TKDBPanel::Operation {
    TKDBPanel* p;
    bool updatingAfter;
    ~Operation() {
        p->state_ = csttNone;
        p->updating_ = updatingAfter;
    }
};

void TKDBPanel::CheckedWrite(TKDBStateType state, const TCheckEvent& before, const TNotifyEvent& after,
                             const char* failText) {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // Takes effect on leaving the method, so the after handlers and OnActionSuccess still run with
    // state_ set and updating_ true.
    const Operation end{this, false};
    // Append and Edit can notify the panel. Without this flag DataChanged would refill the
    // controls from the record, and the typed values would be lost before RewriteData collects
    // them.
    updating_ = true;
    state_ = state;
    // Checked before the dataset is touched, so a rejected entry leaves nothing to cancel.
    if (HasError()) return;
    bool allow = true;
    if (before) before(this, allow);
    if (!allow) return;
    try {
        if (state == csttAppend)
            ds->Append();
        else
            ds->Edit();
        RewriteData();
        ds->Post();
        // Called directly because updating_ holds off the refill that a notification from Post
        // would bring.
        ResetData();
        if (state == csttAppend) ResetState();
    } catch (const std::exception& e) {
        // A failure in Cancel is dropped, so that the error reported is the one that stopped the
        // write.
        try {
            ds->Cancel();
        } catch (const std::exception&) {
        }
        bool show = true;
        if (OnError) OnError(this, e, show);
        if (show) throw Exception(B5(failText) + "\r" + B5("訊息內容: ") + "\r" + vkr::ExceptionMessage(e));
        // The handler took the error on itself; the record was not written,
        // so no success is reported.
        return;
    }
    if (after) after(this);
    if (OnActionSuccess) OnActionSuccess(this, state);
}

void TKDBPanel::DBAppend() {
    CheckedWrite(csttAppend, BeforeAppend, AfterAppend, "新增資料時, 產生非預期錯誤, 請洽系統管理員.");
}

void TKDBPanel::DBUpdate() {
    CheckedWrite(csttUpdate, BeforeUpdate, AfterUpdate, "修改資料時, 產生非預期錯誤, 請洽系統管理員.");
}

void TKDBPanel::DBDelete() {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty()) return;
    const Operation end{this, false};
    updating_ = true;
    bool allow = true;
    state_ = csttDelete;
    if (BeforeDelete) BeforeDelete(this, allow);
    if (!allow) return;
    // On the first or last record the screens ask their own question in
    // BeforeDelete; a panel without that handler asks itself, so a record is
    // never deleted unasked.
    if (ConfirmDelete && ((!ds->Bof() && !ds->Eof()) || !BeforeDelete)) {
        if (MessageDlg(B5("您確定要刪除資料嗎?"), mtConfirmation, mbYesNo, 0) == mrNo) return;
    }
    try {
        // BeforeDelete may itself have removed the last record, so emptiness is tested again.
        if (!ds->IsEmpty()) ds->Delete();
        ResetData();
        ResetState();
    } catch (const std::exception& e) {
        bool show = true;
        if (OnError) OnError(this, e, show);
        if (show)
            throw Exception(B5("刪除資料時, 產生非預期錯誤, 請洽系統管理員.") + "\r" + B5("訊息內容: ") +
                            "\r" + vkr::ExceptionMessage(e));
        return;
    }
    if (AfterDelete) AfterDelete(this);
    if (OnActionSuccess) OnActionSuccess(this, csttDelete);
}

void TKDBPanel::DBShow() {
    CloseWarning();
    state_ = csttShow;
    ResetData();
    if (OnActionSuccess) OnActionSuccess(this, csttShow);
    state_ = csttNone;
}

void TKDBPanel::DBClear() {
    CloseWarning();
    bool allow = true;
    state_ = csttClear;
    if (BeforeClear) BeforeClear(this, allow);
    if (allow) {
        // Has to come before ClearData: leaving the query calls ResetData, which fills the
        // controls again and resets inClear_.
        SetInQuery(false);
        ClearData();
        if (AfterClear) AfterClear(this);
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
    }
    if (OnActionSuccess) OnActionSuccess(this, csttClear);
    state_ = csttNone;
}

void TKDBPanel::DBClearShow() {
    if (inClear_)
        DBShow();
    else
        DBClear();
}

void TKDBPanel::Move(TKDBStateType state) {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds) return;
    // A move can be made from inside another operation. The flag then goes back to true, and the
    // refill below is left to the outer one.
    const bool saved = updating_;
    const Operation end{this, saved};
    updating_ = true;
    bool allow = true;
    state_ = state;
    if (BeforeScroll) BeforeScroll(this, allow);
    if (!allow) return;
    try {
        // With an InQueryChange handler the panel does no searching of its own, so plain dataset
        // moves are used. Otherwise a move during a query goes to the nearest matching record in
        // its direction.
        const bool direct = InQueryChange || !inQuery_;
        switch (state) {
        case csttFirst:
            direct ? ds->First() : void(FindFirst());
            break;
        case csttPrior:
            direct ? ds->Prior() : void(FindPrior());
            break;
        case csttNext:
            direct ? ds->Next() : void(FindNext());
            break;
        case csttLast:
            direct ? ds->Last() : void(FindLast());
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // The screen shows the record the dataset stands on.
    }
    if (!saved) ResetData();
    if (AfterScroll) AfterScroll(this);
    if (OnActionSuccess) OnActionSuccess(this, state);
}

void TKDBPanel::DBFirst() {
    Move(csttFirst);
}
void TKDBPanel::DBPrior() {
    Move(csttPrior);
}
void TKDBPanel::DBNext() {
    Move(csttNext);
}
void TKDBPanel::DBLast() {
    Move(csttLast);
}

void TKDBPanel::Warning(QWidget* control, const std::string& msg) {
    if (!control) control = this;
    if (OnWarning) {
        OnWarning(control, msg);
        return;
    }
    // Queued events are handled first, so that the position read below is the current one.
    Application.ProcessMessages();
    QPoint p = control->mapToGlobal(QPoint(0, 0));
    WarningWindow()->ShowWarning(p.x(), p.y(), msg);
    QApplication::beep();
    QApplication::beep();
}

void TKDBPanel::FocusNext() {
    // The chain is that of the whole window, so Return on the last field can lead out of the
    // panel. The walk skips what cannot be reached by Tab; if it comes back to w, the focus stays.
    if (QWidget* w = QApplication::focusWidget()) {
        QWidget* n = w->nextInFocusChain();
        while (n && n != w &&
               (!(n->focusPolicy() & Qt::TabFocus) || !n->isEnabled() || !n->isVisibleTo(window())))
            n = n->nextInFocusChain();
        // With the tab reason a line edit selects its text, as it does after the Tab key.
        if (n && n != w) n->setFocus(Qt::TabFocusReason);
    }
}

void TKDBPanel::FocusPrior() {
    if (QWidget* w = QApplication::focusWidget()) {
        QWidget* n = w->previousInFocusChain();
        while (n && n != w &&
               (!(n->focusPolicy() & Qt::TabFocus) || !n->isEnabled() || !n->isVisibleTo(window())))
            n = n->previousInFocusChain();
        if (n && n != w) n->setFocus(Qt::BacktabFocusReason);
    }
}

void TKDBPanel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
}

// ---------------------------------------------------------------------------
// Query mode

void TKDBPanel::AddQueryFilter(TField* field, const std::string& value) {
    filter_.push_back({value, field});
}

void TKDBPanel::ResetQueryFilter() {
    filter_.clear();
}

void TKDBPanel::DBQuery() {
    if (!DataSet()) return;
    SetInQuery(true);
    if (OnActionSuccess) OnActionSuccess(this, csttQuery);
}

void TKDBPanel::SetInQuery(bool value) {
    if (value) {
        bool doClear = false;
        bool allow = true;
        if (BeforeQuery) BeforeQuery(this, allow);
        if (allow) {
            RestoreOnExit(updating_, false, [&] {
                updating_ = true;
                // AddQueryFilter only appends, so the entries of the last query have to go before
                // the controls are asked for new ones.
                ResetQueryFilter();
                BroadcastMsg(KDB_QUERYDATA);
            });
            inQuery_ = true;
            if (InQueryChange) {
                // The handler has to set hasData itself: if it stays false, or the handler throws,
                // the query is given up.
                bool hasData = false;
                try {
                    InQueryChange(this, true, hasData);
                    if (!hasData) inQuery_ = false;
                } catch (...) {
                    inQuery_ = false;
                }
            } else {
                RestoreOnExit(updating_, false, [&] {
                    updating_ = true;
                    // After a failed search Find has gone back to the old record, and that one is
                    // tested too. Without OnFilterRecord, an empty dataset and no entries give
                    // false from FindFirst but true from FilterCheck, so the query stays open.
                    if (!FindFirst() && !FilterCheck()) {
                        inQuery_ = false;
                        if (MessageDlg(B5("無符合條件資料! 請問您要清空畫面, 再重新輸入查詢條件嗎?"),
                                       mtInformation, mbYesNo, 0) == mrYes)
                            doClear = true;
                    }
                });
            }
        }
        // Done after the guarded block, with updating_ false again. DBClear calls
        // SetInQuery(false), which finds inQuery_ already false and skips AfterQuery.
        if (doClear)
            DBClear();
        else
            ResetData();
        BroadcastMsg(KDB_INQUERYCHANGE);
        return;
    }
    // The handler is told that the query ends, but its hasData answer and any exception are
    // ignored, so neither can keep the query open.
    if (InQueryChange) {
        bool hasData = false;
        try {
            InQueryChange(this, false, hasData);
        } catch (...) {
        }
    }
    // DBClear also comes here with no query open; AfterQuery runs only when there was one, and
    // before inQuery_ is reset.
    if (inQuery_ && AfterQuery) AfterQuery(this);
    inQuery_ = false;
    ResetData();
    BroadcastMsg(KDB_INQUERYCHANGE);
}

bool TKDBPanel::FilterCheck() {
    TDataSet* ds = DataSet();
    // This handler replaces the test of the filter entries altogether.
    if (OnFilterRecord) {
        bool accept = true;
        if (ds) OnFilterRecord(*ds, accept);
        return accept;
    }
    bool ok = true;
    // Every entry has to hold. The value "ab" accepts a field holding "xABy", since both sides are
    // uppercased and the value may stand anywhere. An empty value asks for a null field when
    // QueryNull is set, and otherwise asks nothing.
    for (const FilterEntry& en : filter_) {
        if (!en.Field) continue;
        std::string v = vkr::TrimControlChars(en.Value);
        if (!v.empty()) {
            if (!ContainsBig5(UpperBig5(en.Field->AsString()), UpperBig5(v))) ok = false;
        } else if (QueryNull) {
            if (!en.Field->IsNull()) ok = false;
        }
    }
    return ok;
}

bool TKDBPanel::FindRecord(bool restart, bool goForward) {
    TDataSet* ds = DataSet();
    bool found = false;
    if (goForward) {
        restart ? ds->First() : ds->Next();
        while (!ds->Eof()) {
            if (FilterCheck()) {
                found = true;
                break;
            }
            ds->Next();
        }
        // These flags are what Bof and Eof report during a query. FindFirst with a hit gives Bof
        // true and Eof false, FindNext with a hit gives false for both, and FindNext without one
        // gives Eof true.
        searchBof_ = restart;
        searchEof_ = !found;
    } else {
        restart ? ds->Last() : ds->Prior();
        while (!ds->Bof()) {
            if (FilterCheck()) {
                found = true;
                break;
            }
            ds->Prior();
        }
        searchBof_ = !found;
        searchEof_ = restart;
    }
    return found;
}

bool TKDBPanel::Find(bool restart, bool forward) {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds) return false;
    // Put back as it was rather than set to false, because SetInQuery and Move call this with the
    // flag already true.
    const bool saved = updating_;
    updating_ = true;
    // Keeps attached controls from following every record the search steps over.
    ds->DisableControls();
    TBookmark mark = ds->GetBookmark();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool found = false;
    try {
        found = FindRecord(restart, forward);
        if (!found && mark.Valid()) ds->GotoBookmark(mark);
    } catch (...) {
        // The same cleanup is needed on both ways out: DisableControls and the override cursor
        // both nest, so each call has to be matched once.
        ds->FreeBookmark(mark);
        ds->EnableControls();
        updating_ = saved;
        QApplication::restoreOverrideCursor();
        throw;
    }
    ds->FreeBookmark(mark);
    ds->EnableControls();
    updating_ = saved;
    QApplication::restoreOverrideCursor();
    return found;
}

bool TKDBPanel::FindFirst() {
    return Find(true, true);
}
bool TKDBPanel::FindNext() {
    return Find(false, true);
}
bool TKDBPanel::FindPrior() {
    return Find(false, false);
}
bool TKDBPanel::FindLast() {
    return Find(true, false);
}

std::string TKDBPanel::GetExtendedQuerySQL() const {
    std::string sql;
    int n = 0;
    // Only entries with a value take a number. For fields X, Y and Z with values "1", "" and "2"
    // and QueryNull set, the result is "X = :KDBQ0 AND Y IS NULL AND Z = :KDBQ1".
    for (const FilterEntry& en : filter_) {
        if (!en.Field) continue;
        std::string piece;
        const std::string name = UpperBig5(en.Field->FieldName());
        if (!en.Value.empty())
            piece = name + " = :KDBQ" + std::to_string(n++);
        else if (QueryNull)
            piece = name + " IS NULL";
        if (piece.empty()) continue;
        if (!sql.empty()) sql += " AND ";
        sql += piece;
    }
    return sql;
}

std::vector<std::string> TKDBPanel::GetExtendedQueryParams() const {
    std::vector<std::string> values;
    // Has to pick the same entries in the same order as GetExtendedQuerySQL, or
    // BindExtendedQueryParams would put values under the wrong numbers.
    for (const FilterEntry& en : filter_)
        if (en.Field && !en.Value.empty()) values.push_back(en.Value);
    return values;
}

void TKDBPanel::BindExtendedQueryParams(TQuery& query) const {
    const std::vector<std::string> values = GetExtendedQueryParams();
    for (std::size_t i = 0; i < values.size(); ++i)
        query.ParamByName("KDBQ" + std::to_string(i)).SetAsString(values[i]);
}
