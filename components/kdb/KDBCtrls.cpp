/*
 * Connects the widgets of an entry screen to the fields of a dataset, with the panel in the
 * middle. The panel walks its child widgets and sends them messages: reset copies fields to the
 * screen, rewrite copies the screen to the fields, and others clear, check or collect query
 * values. A write runs in a fixed order of check, Append or Edit, rewrite, Post and reset, so the
 * dataset is in an edit state before a control sets a field. While the panel works, updating_
 * makes it ignore the dataset's own notifications. Query mode collects filter entries from the
 * controls and then moves from match to match. Buttons, navigator and shortcut actions call the
 * panel's operations, and the buttons set their enabled state from its messages.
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
// Tables of the unit

const TStateTypeStrTable StateTypeStr;

// The value of the state is the index, so the texts must stay in the order of the enumeration.
// With at(), a value beyond the thirteenth text throws std::out_of_range instead of reading past
// the array.
const std::string& TStateTypeStrTable::operator[](TKDBStateType t) const {
    static const std::array<std::string, 13> texts = {
        B5("新增作業完成."),   B5("修改作業完成."),       B5("刪除作業完成."),   B5("畫面已清除完畢."),
        B5("資料已重新顯示."), B5("執行查詢作業中"),      B5("顯示第一筆資料."), B5("顯示上一筆資料."),
        B5("顯示下一筆資料."), B5("顯示最後一筆資資料."), B5("離開編輯視窗."),   B5("顯示說明視窗."),
        B5("無任何動作."),
    };
    return texts.at(static_cast<std::size_t>(t));
}

// Indexed by kind in the same way. The navigator uses one number from 0 to 9 both as button kind
// and as action type, so the first ten captions also have to match the order of the actions.
std::string KDBButtonCaption(TKDBBitBtnKind kind) {
    static const std::array<std::string, 12> captions = {
        B5("新增"),   B5("修改"),   B5("刪除"),     B5("清除"), B5("查詢"), B5("第一筆"),
        B5("上一筆"), B5("下一筆"), B5("最後一筆"), B5("離開"), B5("說明"), std::string(),
    };
    return captions.at(static_cast<std::size_t>(kind));
}

namespace {

// Upper-cases the ASCII letters of a Big5 text, leaving double-byte
// characters (whose second byte may be a letter) alone.
std::string UpperBig5(const std::string& s) {
    std::string r = s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        // Lead and trail byte are skipped together: a trail byte of 0x61 equals 'a', and turning
        // it into 0x41 would produce another character. A lead byte at the very end has no partner
        // and falls through to the letter test, which it does not meet.
        if (vkr::IsBig5LeadByte(c) && i + 1 < r.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') r[i] = char(c - 32);
    }
    return r;
}

// Whether `what` occurs in `text` starting on a character boundary.
bool ContainsBig5(const std::string& text, const std::string& what) {
    if (what.empty()) return true;
    // The search resumes one byte after a rejected hit. Looking for "A" (0x41) in a character
    // whose trail byte is 0x41 gives a hit on that trail byte, which is refused, and the search
    // goes on behind it.
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        if (!vkr::IsBig5TrailAt(text, p)) return true;
    return false;
}

// The guard's destructor sets the variable when body returns and also when it throws. It sets the
// value passed in, not the one the variable held before, so callers that pass false leave the flag
// cleared.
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
// Unit helpers

TKDBPanel* GetKDBPanelParent(QWidget* control) {
    // The walk begins with the control itself, so a panel passed in is its own result. Code that
    // wants the enclosing panel has to start from parentWidget(), as the Return filter does to
    // reach the next outer panel.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* p = qobject_cast<TKDBPanel*>(w)) return p;
    return nullptr;
}

TField* GetKDBField(const std::string& fieldName, TKDBPanel* panel) {
    if (!panel || fieldName.empty() || !panel->DataSet()) return nullptr;
    return panel->DataSet()->FindField(fieldName);
}

// The cast goes sideways from the widget to its bound-control part. A null pointer or a widget
// without that part gives null, so callers may pass whatever widget they have.
TField* GetKDBCompField(QWidget* control) {
    auto* c = dynamic_cast<TKDBControl*>(control);
    return c ? c->Field() : nullptr;
}

TKDBCaption* GetFollowKDBCaption(QWidget* control) {
    auto* c = dynamic_cast<TKDBControl*>(control);
    return c ? c->FollowCaption() : nullptr;
}

TKDBPanel* GetKDBCompKDBPanel(QWidget* control) {
    auto* c = dynamic_cast<TKDBControl*>(control);
    return c ? c->KDBPanel() : nullptr;
}

// A panel built without a parent has an empty action list, so null is an ordinary result that
// callers have to handle.
TKDBExtAction* GetActionByType(const std::vector<TKDBExtAction*>* list, TKDBActionType type) {
    if (!list) return nullptr;
    for (TKDBExtAction* a : *list)
        if (a->ActionType() == type) return a;
    return nullptr;
}

// The input method stays enabled in both cases. Latin is a preference given to it, not a
// restriction on what can be typed, and the call replaces hints set earlier on the widget.
void ImeToChinese(QWidget* w, bool chinese) {
    if (!w) return;
    w->setAttribute(Qt::WA_InputMethodEnabled, true);
    w->setInputMethodHints(chinese ? Qt::ImhNone : Qt::ImhPreferLatin);
}

// ---------------------------------------------------------------------------
// Warning bubble

namespace {
QPointer<TWarningWindow>& WarningInstance() {
    // QPointer turns null when the widget is deleted, from whatever side, so later calls see that
    // the bubble is gone instead of holding a dangling pointer.
    static QPointer<TWarningWindow> w;
    return w;
}
void FreeWarningWindow() {
    delete WarningInstance().data();
}
} // namespace

// The window has no parent and is of the tooltip kind, so it can lie over the form. The timer is
// single-shot: one ShowWarning leads to one hide.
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
    // CR LF has to be replaced before the lone CR, or each pair would give two line breaks. A lone
    // CR does occur: the panel's own error texts are joined with it.
    setText(vkr::Big5ToQString(msg).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n'));
    QFontMetrics fm(font());
    // The text is measured wrapped at 400 pixels with ample height, then the rectangle grows by
    // margin and frame on both sides. With a margin of 3 and a frame of 1 that adds 8 pixels each
    // way, without which the label would wrap differently from the measurement.
    QRect r = fm.boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap, text());
    r.adjust(0, 0, 2 * margin() + 2 * frameWidth(), 2 * margin() + 2 * frameWidth());
    // The bottom edge ends 3 pixels above y. For y = 200 and a height of 30 the top is 200 - 3 -
    // 30 = 167.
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
        // The bubble may be created more than once if it was deleted in between, but the post
        // routine is registered a single time. It deletes whatever the QPointer holds then, and
        // deleting null does nothing.
        if (!registered) {
            qAddPostRoutine(FreeWarningWindow);
            registered = true;
        }
    }
    return w;
}

void CloseWarning() {
    // Asks for the existing instance instead of calling WarningWindow, so that closing does not
    // create a bubble. Stopping the timer keeps an old timeout from arriving later.
    if (auto* w = WarningInstance().data()) {
        w->Timer()->stop();
        w->hide();
    }
}

// ---------------------------------------------------------------------------
// Bound-control contract

TKDBControl::~TKDBControl() {
    // The flag comes first: event handling and the ResetData methods test it and do nothing from
    // here on. The caption is then told to let go of the control, since it would otherwise go on
    // following a widget that no longer exists.
    destroying_ = true;
    if (caption_) caption_->ForgetControl();
}

// Looks the field up but does not show its value. Controls that need more on a change of field,
// such as the edit with its format, extend this method.
void TKDBControl::SetKDBDataField(const std::string& name) {
    kdbDataField_ = name;
    ResolveField();
}

// Shows the data of the new panel at once; a null panel resolves to no field. The controls call
// this last in their constructors, because ResetData uses the child widgets and settings made
// before it.
void TKDBControl::SetKDBPanel(TKDBPanel* panel) {
    panel_ = panel;
    ResolveField();
    ResetData();
}

// field_ points to a field the dataset owns. The reset, rewrite and state messages look it up
// again each time, so that a changed dataset or rebuilt field list is picked up by name.
void TKDBControl::ResolveField() {
    field_ = GetKDBField(kdbDataField_, panel_);
}

// Turns the panel's broadcast into one method per message, which controls can override separately.
// Messages without a case, such as KDB_INQUERYCHANGE, are of no concern to a bound control and are
// dropped.
void TKDBControl::KDBMessage(TKDBMessage& msg) {
    switch (msg.Msg) {
    case KDB_RESETDATA:
        KDBResetData();
        break;
    case KDB_REWRITEDATA:
        KDBRewriteData();
        break;
    case KDB_CLEARDATA:
        KDBClearData();
        break;
    case KDB_QUERYDATA:
        KDBQueryData(msg);
        break;
    case KDB_CHECKDATAERR:
        KDBCheckDataErr(msg);
        break;
    case KDB_RESETSTATE:
        KDBResetState();
        break;
    default:
        break;
    }
}

void TKDBControl::KDBResetData() {
    ResolveField();
    ResetData();
}

void TKDBControl::KDBRewriteData() {
    ResolveField();
    RewriteData();
}

void TKDBControl::KDBResetState() {
    ResolveField();
    ResetData();
}

void TKDBControl::RefreshCaptionText() {
    if (caption_) caption_->ResetCaptionText();
}

// Keeps two relations up to date: a new parent may lie in another panel, so the panel is searched
// from the parent upwards, and a caption that follows this control is moved, shown or enabled
// along with it.
void TKDBControl::HandleWidgetEvent(QEvent* e) {
    if (destroying_) return;
    switch (e->type()) {
    case QEvent::ParentChange: {
        TKDBPanel* p = GetKDBPanelParent(Widget()->parentWidget());
        SetKDBPanel(p);
        break;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (caption_) caption_->ResetCaptionPos();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (caption_) caption_->ResetCaptionVisible();
        break;
    case QEvent::EnabledChange:
        if (caption_) caption_->ResetCaptionEnabled();
        break;
    default:
        break;
    }
}

// True means an error. The text travels through the panel's LastErrorMsg, which is emptied when
// the value is good, so that an earlier control's message is not taken for this one's.
bool TKDBCheckedControl::HasError() {
    std::string msg;
    bool err = CheckValue(msg);
    if (panel_) panel_->LastErrorMsg = err ? msg : std::string();
    return err;
}

// The return value tells whether a handler exists; the verdict itself comes back in err. Message
// and verdict are reset first, so a handler that sets nothing accepts the value.
bool TKDBCheckedControl::RunCheckData(const TVariant& now, std::string& msg, bool& err) {
    if (!OnCheckData) return false;
    msg.clear();
    err = false;
    OnCheckData(Widget(), now, field_, msg, err);
    return true;
}

std::string TKDBCheckedControl::FieldLabel() const {
    return field_ ? field_->DisplayLabel() : std::string();
}

// The handler may change the value or take the field out of the query by clearing isKey. An empty
// value is still added: the panel decides through QueryNull whether it means "is null" or no
// condition.
void TKDBCheckedControl::KDBQueryData(TKDBMessage&) {
    if (!panel_ || !field_) return;
    std::string value = QueryValue();
    bool isKey = true;
    if (OnQueryData) OnQueryData(Widget(), value, isKey);
    if (isKey) panel_->AddQueryFilter(field_, value);
}

void TKDBCheckedControl::KDBCheckDataErr(TKDBMessage& msg) {
    // A Result of 1 is what the panel's HasError looks for. The field goes along for its
    // OnCheckErrorResult handler.
    if (HasError()) {
        msg.Field = field_;
        msg.Result = 1;
    }
}

// Checks a control as the focus leaves it and shows a bubble, without pulling the focus back. With
// anyPanel set, a move into whichever panel triggers the check; without it, the new focus must be
// in the control's own panel. Without a new focus widget, as when the program loses the focus,
// nothing is checked.
void TKDBCheckedControl::ExitCheck(QWidget* newFocus, bool anyPanel) {
    if (!CheckAlways || !panel_ || !newFocus || destroying_ || panel_->Destroying()) return;
    QWidget* self = Widget();
    // Moving between the inner parts of one compound control does not count as leaving it.
    if (self->isAncestorOf(newFocus)) return;
    TKDBPanel* target = GetKDBPanelParent(newFocus);
    if (anyPanel ? target == nullptr : target != panel_) return;
    // Leaving for one of the panel's buttons other than append and update
    // (clear, quit, moves) is not checked.
    for (QWidget* w = newFocus; w && w != target; w = w->parentWidget())
        if (auto* btn = qobject_cast<TKDBBitBtn*>(w)) {
            // Append and update fall through to the check because they are about to write the
            // value. The nearest enclosing button decides, so the loop stops there.
            if (btn->KDBPanel() == panel_ && btn->Kind() != cbkAppend && btn->Kind() != cbkUpdate) return;
            break;
        }
    if (HasError()) panel_->Warning(self, panel_->LastErrorMsg);
}

// ---------------------------------------------------------------------------
// Panel

namespace {

// Return in any control of a panel with GoEnter moves to the next field; the
// control itself never receives the key.
class KDBReturnFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        // For one key press Qt first sends ShortcutOverride and then KeyPress. Both are handled:
        // the first to claim the key, the second to act on it.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
        // Return with Ctrl or Alt is left to the program. Shift is not tested, and the Enter key
        // of the number pad carries a keypad flag that does not matter here.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) return false;
        // The innermost panel with GoEnter set takes the key.
        for (TKDBPanel* p = GetKDBPanelParent(w); p; p = GetKDBPanelParent(p->parentWidget())) {
            // Popups (an open drop-down list) keep their Return.
            if (p->window() != w->window()) break;
            // A panel with GoEnter off does not block the key; the search goes on to the panel
            // around it.
            if (!p->GoEnter) continue;
            if (e->type() == QEvent::ShortcutOverride) {
                // Keeps a Return shortcut elsewhere from taking the key.
                e->accept();
                return true;
            }
            // FocusNext starts from the widget that has the focus. Returning true ends the event
            // here, so a line edit or button does not react to Return as well.
            p->FocusNext();
            return true;
        }
        return false;
    }
};

// One filter on the application object serves all panels and is installed by the first of them.
// Being a child of qApp, it is destroyed with it.
void InstallReturnFilter() {
    static KDBReturnFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new KDBReturnFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

// The panel is the QObject parent and deletes the action. The shortcut responds while the focus is
// on the widget the action was added to or on one of that widget's children.
TKDBExtAction::TKDBExtAction(TKDBActionType type, TKDBPanel* panel)
    : QAction(panel), type_(type), panel_(panel) {
    setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(this, &QAction::triggered, this, [this]() { Execute(); });
}

// Runs the panel operation that belongs to the type. The result is true whatever the operation
// decided; a refusal by a Before event is not visible here. The query action is a toggle, and
// quitting closes the parent form or, without one, the top-level window.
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

// Both callbacks lead to methods that ignore notifications during the panel's own operations. They
// capture this, which is valid because the panel owns the data source.
TKDBPanel::TKDBPanel(QWidget* parent) : QFrame(parent), dataSource_(std::make_unique<TDataSource>()) {
    InstallReturnFilter();
    setFrameStyle(QFrame::NoFrame);
    setFont(vkr::MakeFont(B5("細明體"), 9));
    resize(400, 300);
    setFocusPolicy(Qt::NoFocus);
    dataSource_->OnDataChange = [this](TDataSource&, TField*) { DataChanged(); };
    dataSource_->OnStateChange = [this](TDataSource&) { StateChanged(); };
    // Actions are created just for a panel with a parent. In a panel without one, ShortCut returns
    // 0 and SetShortCut has no effect.
    if (parent) {
        for (int i = 0; i <= cactQuit; ++i)
            actions_.push_back(new TKDBExtAction(TKDBActionType(i), this));
        AttachActions();
    }
}

TKDBPanel::~TKDBPanel() {
    // Set before anything is torn down, so that notifications caused by the steps below are
    // ignored. The dataset is detached last, after the controls that hold pointers to its fields
    // are gone.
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

// The shortcut is kept in two places: in the action, where Qt reacts to the key, and in
// shortcuts_, from which the navigators build the key text in their captions. Both have to be
// changed together, followed by the caption refresh.
void TKDBPanel::SetShortCut(TKDBActionType t, TShortCut sc) {
    TKDBExtAction* a = Action(t);
    if (!a) return;
    shortcuts_[static_cast<std::size_t>(t)] = sc;
    a->setShortcut(vkr::ToKeySequence(sc));
    RefreshNavigators();
}

void TKDBPanel::RefreshNavigators() {
    // The child search also reaches navigators inside nested panels, so each one is asked which
    // panel it serves.
    for (TKDBNavigator* nav : findChildren<TKDBNavigator*>())
        if (nav->KDBPanel() == this) nav->SetButtonKDBPanel();
}

// The source is disabled around the exchange and enabled again for a real dataset, not for null.
// The controls then receive the new record through the single ResetData below. Setting the same
// dataset again does nothing.
void TKDBPanel::SetDataSet(TDataSet* ds) {
    if (ds == DataSet()) return;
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
    // In query mode the ends are those of the matching records, as FindRecord last noted them, not
    // those of the table. Otherwise a closed or absent dataset answers false.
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

// Walks the child widgets depth first and delivers the message to those that accept it. Windows
// and nested panels are left out with everything below them, since a nested panel serves its own
// dataset.
void TKDBPanel::BroadcastMsg(std::uint32_t msg, long) {
    TKDBMessage m;
    m.Msg = msg;
    m.Sender = this;
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        // The child list is copied and the widget watched by a QPointer, because a handler may
        // change the tree. If the widget deleted itself in response, its children are not visited.
        const QObjectList kids = parent->children();
        for (QObject* o : kids) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow()) continue;
            if (qobject_cast<TKDBPanel*>(w)) continue;
            QPointer<QWidget> guard(w);
            if (auto* t = dynamic_cast<TKDBMessageTarget*>(w)) {
                // One message object serves all receivers, so the answer of the previous one has
                // to be wiped before each call.
                m.Field = nullptr;
                m.Result = 0;
                t->KDBMessage(m);
            }
            if (guard) walk(w);
        }
    };
    walk(this);
}

// Brings the current record to the screen. Without a dataset nothing happens, not even the events.
// inClear_ is reset because the screen no longer stands cleared, which is what the clear/show
// toggle asks.
void TKDBPanel::ResetData() {
    if (!DataSet()) return;
    if (BeforeResetData) BeforeResetData(this);
    if (!destroying_) BroadcastMsg(KDB_RESETDATA);
    inClear_ = false;
    if (AfterResetData) AfterResetData(this);
}

void TKDBPanel::ResetState() {
    if (!DataSet()) return;
    BroadcastMsg(KDB_RESETSTATE);
}

void TKDBPanel::RewriteData() {
    TDataSet* ds = DataSet();
    // Controls set field values when they rewrite, and that needs a dataset in edit or insert
    // state. In other states the call is ignored.
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    if (BeforeRewriteData) BeforeRewriteData(this);
    BroadcastMsg(KDB_REWRITEDATA);
    if (AfterRewriteData) AfterRewriteData(this);
}

// Empties the screen and leaves the dataset and its position alone, so a later ResetData can bring
// the same record back.
void TKDBPanel::ClearData() {
    BroadcastMsg(KDB_CLEARDATA);
    inClear_ = true;
}

void TKDBPanel::DataChanged() {
    // Refreshing the controls can itself raise notifications, for example when a grid moves
    // through the rows. updating_ stops them from starting another refresh inside this one.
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

// Asks the controls one by one and stops at the first error that stands. Each is asked by message,
// which ends in its CheckValue; the text comes back in LastErrorMsg and the verdict in Result.
bool TKDBPanel::HasError() {
    // The windowed controls of the panel in tab order.
    std::vector<QWidget*> order;
    // The focus chain is a ring, so the walk ends when it is back at the panel. The list is
    // completed before anyone is asked, so handlers that move the focus or alter the chain do not
    // disturb the loop.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w)) order.push_back(w);
    for (QWidget* w : order) {
        auto* c = dynamic_cast<TKDBCheckedControl*>(w);
        if (!c) continue;
        if (c->KDBPanel() != this) continue;
        // Both tests ask for the control's own setting. A control on a page that is hidden or
        // disabled as a whole is still checked, because it was not itself hidden or disabled.
        if (w->isHidden() || w->testAttribute(Qt::WA_ForceDisabled)) continue;
        LastErrorMsg.clear();
        TKDBMessage m;
        m.Msg = KDB_CHECKDATAERR;
        m.Sender = this;
        c->KDBMessage(m);
        if (m.Result != 1) continue;
        // With a handler, the screen decides: allow passes over this error and goes on to the next
        // control, while a refusal ends the check without the standard dialog and without moving
        // the focus.
        if (OnCheckErrorResult && !LastErrorMsg.empty()) {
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

// Shared path of append and update. The sequence matters: the controls are checked before the
// dataset is touched, Append or Edit must precede RewriteData, which ignores a dataset that is
// merely browsing, and Post must precede ResetData, so that the screen shows the record as stored.
void TKDBPanel::CheckedWrite(TKDBStateType state, const TCheckEvent& before, const TNotifyEvent& after,
                             const char* failText) {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // The destructor clears state and flag on every way out: a failed check, a refusal, success or
    // an exception.
    struct Reset {
        TKDBPanel* p;
        ~Reset() {
            p->state_ = csttNone;
            p->updating_ = false;
        }
    } reset{this};
    updating_ = true;
    state_ = state;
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
        ResetData();
        // An append can turn an empty dataset into one with records, so the buttons that depend on
        // this, such as delete and query, have to be evaluated again.
        if (state == csttAppend) ResetState();
    } catch (const std::exception& e) {
        try {
            // Takes the dataset out of its edit state and drops the unfinished record. A failure
            // of Cancel itself is swallowed so that the first error, which explains the problem,
            // is the one reported.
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

// Deletes after the event and, where needed, a question. An empty dataset ends the call before any
// event is raised.
void TKDBPanel::DBDelete() {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty()) return;
    struct Reset {
        TKDBPanel* p;
        ~Reset() {
            p->state_ = csttNone;
            p->updating_ = false;
        }
    } reset{this};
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
        // The emptiness is tested again because the handler or the time spent in the dialog may
        // have changed the dataset.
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

// Shows the current record again and so replaces what was typed but not written. The state is set
// for the time of the events, so handlers can ask which operation is running.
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
        // Query mode has to end before the clearing: SetInQuery finishes with ResetData, which
        // would fill the controls again and reset inClear_.
        SetInQuery(false);
        ClearData();
        if (AfterClear) AfterClear(this);
        // Puts the cursor into the first control of the panel, in tab order, that accepts the Tab
        // key, is enabled and is not hidden, ready for new input.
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

// Common path of the four moves. Errors of the dataset are swallowed, and the screen is then
// refreshed from the record it stands on.
void TKDBPanel::Move(TKDBStateType state) {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds) return;
    const bool saved = updating_;
    struct Reset {
        TKDBPanel* p;
        bool saved;
        ~Reset() {
            p->state_ = csttNone;
            p->updating_ = saved;
        }
    } reset{this, saved};
    updating_ = true;
    bool allow = true;
    state_ = state;
    if (BeforeScroll) BeforeScroll(this, allow);
    if (!allow) return;
    try {
        // The dataset is moved directly outside query mode, and also in it when an InQueryChange
        // handler exists, since that handler then does the selecting. Otherwise the Find methods
        // step from one matching record to the next.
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
    // The notifications of the move were ignored because of updating_, so the refresh is done
    // here. A move made inside another operation leaves it to that operation, which is why the old
    // flag is kept and restored.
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
    // A handler replaces the bubble and the sound entirely.
    if (OnWarning) {
        OnWarning(control, msg);
        return;
    }
    // Waiting events are processed before the position is read, so a pending move or layout is
    // taken into account when the bubble is placed.
    Application.ProcessMessages();
    QPoint p = control->mapToGlobal(QPoint(0, 0));
    WarningWindow()->ShowWarning(p.x(), p.y(), msg);
    QApplication::beep();
    QApplication::beep();
}

// Starts from the widget that has the focus and goes round the chain until one accepts Tab, is
// enabled and would be visible with its window shown. Coming back to the start means there is no
// other candidate, and the focus stays. The Tab reason makes a line edit select its text, as the
// real key does.
void TKDBPanel::FocusNext() {
    if (QWidget* w = QApplication::focusWidget()) {
        QWidget* n = w->nextInFocusChain();
        while (n && n != w &&
               (!(n->focusPolicy() & Qt::TabFocus) || !n->isEnabled() || !n->isVisibleTo(window())))
            n = n->nextInFocusChain();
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
    // Entries pile up in the order in which the controls are reached by the broadcast. The
    // numbered SQL parameters rely on this order staying unchanged until they are bound.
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

// Switches query mode. Turning it on asks BeforeQuery, collects the conditions from the controls
// and then either informs InQueryChange or searches for the first match. Turning it off informs
// the handler while inQuery_ is still set, raises AfterQuery if the mode was on, and shows the
// record again. Both ways end with a message from which the query button redraws itself.
void TKDBPanel::SetInQuery(bool value) {
    if (value) {
        bool doClear = false;
        bool allow = true;
        if (BeforeQuery) BeforeQuery(this, allow);
        if (allow) {
            RestoreOnExit(updating_, false, [&] {
                updating_ = true;
                // The old conditions are dropped first; without that, every new query would be
                // narrowed by the values of the previous one.
                ResetQueryFilter();
                BroadcastMsg(KDB_QUERYDATA);
            });
            // Set before the search, so that a handler asking InQuery, Bof or Eof during it
            // already gets the answers of query mode.
            inQuery_ = true;
            if (InQueryChange) {
                bool hasData = false;
                try {
                    InQueryChange(this, true, hasData);
                    // A handler that reports no data, or that throws, ends the mode at once.
                    if (!hasData) inQuery_ = false;
                } catch (...) {
                    inQuery_ = false;
                }
            } else {
                RestoreOnExit(updating_, false, [&] {
                    updating_ = true;
                    // The query is given up when the search finds nothing and the record to which
                    // Find returned does not match either. The answer to the question is merely
                    // noted here, and the clearing waits until updating_ has been released.
                    if (!FindFirst() && !FilterCheck()) {
                        inQuery_ = false;
                        if (MessageDlg(B5("無符合條件資料! 請問您要清空畫面, 再重新輸入查詢條件嗎?"),
                                       mtInformation, mbYesNo, 0) == mrYes)
                            doClear = true;
                    }
                });
            }
        }
        // DBClear calls this method again with false. That nested call finds inQuery_ already off,
        // so AfterQuery is not raised for a query that did not start.
        if (doClear)
            DBClear();
        else
            ResetData();
        BroadcastMsg(KDB_INQUERYCHANGE);
        return;
    }
    if (InQueryChange) {
        bool hasData = false;
        try {
            InQueryChange(this, false, hasData);
        } catch (...) {
        }
    }
    if (inQuery_ && AfterQuery) AfterQuery(this);
    inQuery_ = false;
    ResetData();
    BroadcastMsg(KDB_INQUERYCHANGE);
}

bool TKDBPanel::FilterCheck() {
    TDataSet* ds = DataSet();
    // A handler takes over the decision completely; the collected entries are then not looked at.
    if (OnFilterRecord) {
        bool accept = true;
        if (ds) OnFilterRecord(*ds, accept);
        return accept;
    }
    bool ok = true;
    // All conditions must hold. A value matches when the field's text contains it, with ASCII
    // letters compared without regard to case: "ab" matches "XABY". A value that is empty after
    // trimming asks for a null field if QueryNull is set and is no condition otherwise.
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

// Moves the dataset to a matching record and notes whether it is the first or last of the matches.
// It requires a dataset; Find makes sure of that and also handles bookmark and flags. With matches
// in rows 3 and 7, a restart forward stops at 3 with searchBof_ set, the next search stops at 7
// with both flags clear, and one more finds nothing and sets searchEof_.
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
        // The mirror image: a restart from the end gives the last match, and a failed step back
        // means the record left was the first match.
        searchBof_ = !found;
        searchEof_ = restart;
    }
    return found;
}

// Runs FindRecord with the display switched off and a wait cursor. Each setting changed here is
// restored on the normal path and in the catch block, so a new one has to be added in both.
bool TKDBPanel::Find(bool restart, bool forward) {
    CloseWarning();
    TDataSet* ds = DataSet();
    if (!ds) return false;
    // Move and SetInQuery call this with updating_ already set, so the earlier value is restored
    // rather than false.
    const bool saved = updating_;
    updating_ = true;
    ds->DisableControls();
    TBookmark mark = ds->GetBookmark();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool found = false;
    try {
        found = FindRecord(restart, forward);
        // Without a match the dataset returns to the record it came from, so an unsuccessful step
        // leaves the screen on the last match.
        if (!found && mark.Valid()) ds->GotoBookmark(mark);
    } catch (...) {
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

// Builds the condition from the same entries, here comparing the whole value with "=". With NAME =
// "A", an empty TEL, CITY = "B" and QueryNull set, the result is "NAME = :KDBQ0 AND TEL IS NULL
// AND CITY = :KDBQ1". Without QueryNull the TEL part is missing.
std::string TKDBPanel::GetExtendedQuerySQL() const {
    std::string sql;
    int n = 0;
    for (const FilterEntry& en : filter_) {
        if (!en.Field) continue;
        std::string piece;
        const std::string name = UpperBig5(en.Field->FieldName());
        // The counter advances for entries with a value alone, so the numbers have no gaps.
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
    // This test must stay the same as the one that numbers the parameters in GetExtendedQuerySQL,
    // or values would be bound to the wrong names.
    for (const FilterEntry& en : filter_)
        if (en.Field && !en.Value.empty()) values.push_back(en.Value);
    return values;
}

void TKDBPanel::BindExtendedQueryParams(TQuery& query) const {
    const std::vector<std::string> values = GetExtendedQueryParams();
    for (std::size_t i = 0; i < values.size(); ++i)
        query.ParamByName("KDBQ" + std::to_string(i)).SetAsString(values[i]);
}

// ---------------------------------------------------------------------------
// Edit filter

const char* const vkr::KDBSymbolsA = "!@#$%^&*()_+~{}:\"|<>?-=`[];'\\,.-/";
const char* const vkr::KDBSymbolsB = "!@#$%^&*()_+~{}:\"|<>?-=`[];'\\,./";

namespace {

// Full-width forms of the printable ASCII characters 0x20..0x7E.
const char* const kFullWidth[95] = {
    "　", "！", "”",  "＃", "＄", "％", "＆", "’",  "（", "）", "＊", "＋", "，", "－", "。", "／",
    "０", "１", "２", "３", "４", "５", "６", "７", "８", "９", "：", "；", "＜", "＝", "＞", "？",
    "＠", "Ａ", "Ｂ", "Ｃ", "Ｄ", "Ｅ", "Ｆ", "Ｇ", "Ｈ", "Ｉ", "Ｊ", "Ｋ", "Ｌ", "Ｍ", "Ｎ", "Ｏ",
    "Ｐ", "Ｑ", "Ｒ", "Ｓ", "Ｔ", "Ｕ", "Ｖ", "Ｗ", "Ｘ", "Ｙ", "Ｚ", "〔", "＼", "〕", "︿", "＿",
    "‵",  "ａ", "ｂ", "ｃ", "ｄ", "ｅ", "ｆ", "ｇ", "ｈ", "ｉ", "ｊ", "ｋ", "ｌ", "ｍ", "ｎ", "ｏ",
    "ｐ", "ｑ", "ｒ", "ｓ", "ｔ", "ｕ", "ｖ", "ｗ", "ｘ", "ｙ", "ｚ", "｛", "｜", "｝", "～",
};

// Translates in both directions. full is indexed by the ASCII code minus 0x20, so 'A' (0x41) is
// entry 33; half goes back from the two bytes to the ASCII code. Forms that do not convert to
// exactly two bytes are left out of the reverse table.
struct WidthTables {
    std::array<std::string, 95> full;
    std::map<std::string, unsigned char> half;
    WidthTables() {
        for (int i = 0; i < 95; ++i) {
            full[i] = B5(kFullWidth[i]);
            if (full[i].size() == 2) half[full[i]] = static_cast<unsigned char>(0x20 + i);
        }
    }
};

const WidthTables& Widths() {
    // Built on the first call and then kept, so the conversions run once.
    static const WidthTables t;
    return t;
}

bool Allowed(unsigned char half, const vkr::KDBFilterSettings& s) {
    int t = vkr::KDBCharType(half, s.ValidSymbols);
    // ValidTextType holds one bit per character type. A character without a type gives -1 and is
    // refused before the shift; this also covers the 0 that KDBHalfWidth returns for "no
    // half-width form".
    return t >= 0 && (s.ValidTextType & (1u << t));
}

unsigned char CaseChar(unsigned char c, TKDBValidTextType types) {
    // Letters are converted when exactly one of the two cases is permitted. With upper case alone,
    // 'b' (98) becomes 'B' (66). With both or neither, the letter stays as it is and the type test
    // decides.
    const bool up = types & (1u << ceftUpperCase), low = types & (1u << ceftLowerCase);
    if (up && !low && c >= 'a' && c <= 'z') return c - 32;
    if (low && !up && c >= 'A' && c <= 'Z') return c + 32;
    return c;
}

// Case adjustment of a full-width character.
std::string CaseBig5(const std::string& ch, TKDBValidTextType types) {
    // Goes by way of the half-width form: convert, adjust the case, convert back. Characters
    // without such a form, Chinese ones for instance, are returned unchanged.
    unsigned char half = vkr::KDBHalfWidth(ch);
    if (!half) return ch;
    unsigned char adj = CaseChar(half, types);
    return adj == half ? ch : vkr::KDBFullWidth(adj);
}

} // namespace

// Space, digits and letters are recognised before the symbol list is consulted, so listing them
// there does not turn them into symbols. The result is -1 for a character that belongs to no type.
int vkr::KDBCharType(unsigned char c, const std::string& validSymbols) {
    if (c == ' ') return ceftSpace;
    if (c >= '0' && c <= '9') return ceftNumber;
    if (c >= 'A' && c <= 'Z') return ceftUpperCase;
    if (c >= 'a' && c <= 'z') return ceftLowerCase;
    if (c != 0 && validSymbols.find(char(c)) != std::string::npos) return ceftSymbol;
    return -1;
}

std::string vkr::KDBFullWidth(unsigned char c) {
    // Outside the printable ASCII range there is no full-width form, and the empty result makes
    // the filter drop the character.
    if (c < 0x20 || c > 0x7E) return {};
    return Widths().full[c - 0x20];
}

unsigned char vkr::KDBHalfWidth(const std::string& ch) {
    auto it = Widths().half.find(ch);
    return it == Widths().half.end() ? 0 : it->second;
}

// Rebuilds a Big5 text character by character under the edit's settings. Under cubNo, full-width
// characters become half-width and those without such a form are dropped; under cubOnly, ASCII
// becomes full-width; otherwise both kinds stay as typed. In all cases the character type must be
// permitted. caret counts bytes and is updated in place.
std::string vkr::KDBFilterText(const std::string& text, const KDBFilterSettings& s, int& caret) {
    std::string out;
    bool caretMoved = false;
    const int oldCaret = caret;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (vkr::IsBig5LeadByte(c) && i + 1 < text.size()) {
            const std::string ch = text.substr(i, 2);
            i += 2;
            if (s.UseBig5Type == cubNo) {
                unsigned char half = CaseChar(KDBHalfWidth(ch), s.ValidTextType);
                if (half && Allowed(half, s)) out += char(half);
                // Conversion changes the number of bytes, so a caret standing right behind the
                // converted character is moved to the end of what has been written. For a
                // full-width "Ａ" with the caret at 2, the output is "A" and the caret becomes 1.
                if (!caretMoved && oldCaret == int(i)) {
                    caret = int(out.size());
                    caretMoved = true;
                }
            } else {
                std::string adj = CaseBig5(ch, s.ValidTextType);
                unsigned char half = KDBHalfWidth(adj);
                // A character with no half-width form passes whatever the permitted types are. One
                // that has a form must be of a permitted type, like its ASCII counterpart.
                if (!half || Allowed(half, s)) out += adj;
            }
            continue;
        }
        ++i;
        if (s.UseBig5Type == cubOnly) {
            std::string full = KDBFullWidth(c);
            if (!full.empty()) {
                full = CaseBig5(full, s.ValidTextType);
                if (Allowed(KDBHalfWidth(full), s)) out += full;
            }
            // The opposite case: one byte becomes two. After a typed "A" the caret goes from 1 to
            // 2, and without this it would stand inside the new character.
            if (!caretMoved && oldCaret == int(i)) {
                caret = int(out.size());
                caretMoved = true;
            }
        } else {
            unsigned char adj = CaseChar(c, s.ValidTextType);
            if (Allowed(adj, s)) out += char(adj);
        }
    }
    return out;
}

// Keeps the five known mask characters, in upper case, and drops everything else. As one mask
// character stands for one byte, a C is kept in pairs. "99-cce c" is first reduced to "99CCE C"
// and then, without the single C at the end, to "99CCE ".
std::string vkr::KDBNormalizeMask(const std::string& mask) {
    std::string up;
    for (char c : mask) {
        char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        if (u == ' ' || u == '!' || u == '9' || u == 'C' || u == 'E') up += u;
    }
    std::string out;
    for (std::size_t i = 0; i < up.size(); ++i) {
        if (up[i] == 'C') {
            if (i + 1 < up.size() && up[i + 1] == 'C') {
                out += "CC";
                ++i;
            }
            continue;
        }
        out += up[i];
    }
    return out;
}

bool vkr::KDBMaskMatches(const std::string& text, const std::string& mask, const std::string& validSymbols) {
    // Both lengths are in bytes and must be equal: "E99" fits "A12" but not "A1". Later steps rely
    // on this to index the text with the mask's position.
    if (text.size() != mask.size()) return false;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const unsigned char t = static_cast<unsigned char>(text[i]);
        switch (mask[i]) {
        case ' ':
            if (t != ' ') return false;
            break;
        case '!':
            if (t == 0 || validSymbols.find(char(t)) == std::string::npos) return false;
            break;
        case '9':
            if (t < '0' || t > '9') return false;
            break;
        case 'C':
            // A pair in the mask covers one double-byte character. KDBNormalizeMask leaves no
            // single C, so skipping one further position stays inside the mask.
            if (!vkr::IsBig5LeadByte(t)) return false;
            ++i; // the second byte of the pair is not examined
            break;
        case 'E':
            if (!((t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z'))) return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// Converts a byte offset into a QString index by adding up the Big5 length of each character. An
// offset inside a double-byte character gives the position behind it: in "中A", offsets 1 and 2
// both give index 1. An offset beyond the end gives the length of the text.
int vkr::ByteToCharPos(const QString& text, int bytePos) {
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (bytes >= bytePos) return i;
        // A surrogate pair is converted as one character and counts as two positions in the
        // QString.
        int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bytes += int(QStringToBig5(text.mid(i, n)).size());
        i += n - 1;
    }
    return int(text.size());
}

int vkr::CharToBytePos(const QString& text, int charPos) {
    return int(QStringToBig5(text.left(charPos)).size());
}

std::string GetDefaultErrorMsg(const std::string& caption, bool isEmptyError, bool isFormatError,
                               bool isKeyViolation) {
    std::string reasons;
    // The reasons are joined with "且". A caption X with the empty and duplicate flags gives
    // "[X]不可為空白且已有重複, 請重新輸入！".
    auto add = [&](const char* r) {
        if (!reasons.empty()) reasons += B5("且");
        reasons += B5(r);
    };
    if (isEmptyError) add("不可為空白");
    if (isFormatError) add("格式錯誤");
    if (isKeyViolation) add("已有重複");
    return "[" + caption + "]" + reasons + B5(", 請重新輸入！");
}

// ---------------------------------------------------------------------------
// Byte-counted line edit

namespace {

// Keeps the text within the edit's limit in bytes: typed or pasted text is
// cut to the room that is left, never in the middle of a character.
class Big5LimitValidator : public QValidator {
public:
    explicit Big5LimitValidator(TBig5LineEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int& pos) const override {
        const int max = edit_->MaxLength();
        // A limit of 0 means no limit.
        if (max <= 0) return Acceptable;
        if (int(vkr::QStringToBig5(input).size()) <= max) return Acceptable;
        // This is the text before the edit, as the change signal comes after validation. Comparing
        // it with the new text from both ends isolates what was inserted. Limit 5, "ABCD" and "XY"
        // typed in the middle: two characters match at each end, one byte of room is left, and the
        // result is "ABXCD" with the cursor at 3.
        const QString old = edit_->AcceptedText();
        int pre = 0;
        while (pre < old.size() && pre < input.size() && old[pre] == input[pre])
            ++pre;
        int suf = 0;
        // The common tail may not overlap the common head. With "AA" changed to "AAA", the head
        // already takes two characters and the tail is limited to what is left of the old text.
        while (suf < old.size() - pre && suf < input.size() - pre &&
               old[old.size() - 1 - suf] == input[input.size() - 1 - suf])
            ++suf;
        const QString head = input.left(pre), tail = input.right(suf);
        const QString inserted = input.mid(pre, input.size() - pre - suf);
        const int room = max - int(vkr::QStringToBig5(head + tail).size());
        // The part that was there before is too long by itself, so cutting the insertion would not
        // help and the change is refused.
        if (room < 0) return Invalid;
        QString kept;
        int used = 0;
        for (int i = 0; i < inserted.size(); ++i) {
            int n = inserted[i].isHighSurrogate() && i + 1 < inserted.size() ? 2 : 1;
            QString ch = inserted.mid(i, n);
            int b = int(vkr::QStringToBig5(ch).size());
            // A double-byte character that needs two bytes is left out whole when one byte
            // remains, and nothing after it is taken either.
            if (used + b > room) break;
            kept += ch;
            used += b;
            i += n - 1;
        }
        // When no inserted character fits, the edit is refused outright instead of being accepted
        // with the old text.
        if (kept.isEmpty() && !inserted.isEmpty()) return Invalid;
        input = head + kept + tail;
        pos = int(head.size() + kept.size());
        return Acceptable;
    }

private:
    TBig5LineEdit* edit_;
};

} // namespace

TBig5LineEdit::TBig5LineEdit(QWidget* parent) : QLineEdit(parent) {
    // accepted_ follows each change, which gives the validator the previous text to compare with.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
    setValidator(new Big5LimitValidator(this));
}

std::string TBig5LineEdit::Text() const {
    return vkr::QStringToBig5(text());
}

void TBig5LineEdit::SetText(const std::string& big5) {
    setText(vkr::Big5ToQString(big5));
}

void TBig5LineEdit::SetMaxLength(int bytes) {
    // Negative lengths count as 0, that is, unlimited. The text already in the edit is not
    // shortened here.
    maxBytes_ = bytes < 0 ? 0 : bytes;
}

int TBig5LineEdit::SelStart() const {
    // The selection start is given in bytes, as in KDBFilterText, while Qt counts QString
    // positions; this and SetSelStart convert between the two.
    return vkr::CharToBytePos(text(), cursorPosition());
}

void TBig5LineEdit::SetSelStart(int bytePos) {
    setCursorPosition(vkr::ByteToCharPos(text(), bytePos));
}

// ---------------------------------------------------------------------------
// TKDBEdit

namespace {

Qt::Alignment QtAlign(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// A 32-bit signed integer text: optional blanks, sign and digits.
bool IsInt32(const std::string& s) {
    std::string t = vkr::TrimControlChars(s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Stopping as soon as the value exceeds 2147483648 keeps v far from overflow, however many
        // digits follow.
        if (v > 2147483648LL) return false;
    }
    // That one value is valid with a minus sign and not without: "-2147483648" passes,
    // "2147483648" does not.
    return !(v == 2147483648LL && t[0] != '-');
}

// A floating-point text with the system's decimal separator.
bool IsFloat(const std::string& s) {
    const QString sep = QLocale::system().decimalPoint();
    // If the system's separator is not a single ASCII character, the point is used instead.
    const char dp = sep.size() == 1 && sep[0].unicode() < 128 ? char(sep[0].unicode()) : '.';
    std::string t = vkr::TrimControlChars(s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, digits = true;
    if (i < t.size() && t[i] == dp) {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, digits = true;
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
    // does not.
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool exp = false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, exp = true;
        if (!exp) return false;
    }
    // Whatever is left over, such as a thousands separator or a unit, makes the text invalid.
    return i == t.size();
}

int DigitsOf(double v) {
    // The fraction is cut off before counting, and a minus sign counts as a character: 9999.5
    // gives 4 and -10 gives 3.
    return int(std::to_string(static_cast<long long>(v)).size());
}

} // namespace

TKDBEdit::TKDBEdit(QWidget* parent) : TKDBFocusWidget(parent) {
    // Connected before the panel is set, so the first value shown already goes through Changed and
    // the filter.
    connect(this, &QLineEdit::textChanged, this, [this]() { Changed(); });
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBEdit::Changed() {
    // The handler sees the text as typed first; the filter runs afterwards and reports again if it
    // changed something.
    if (OnChange) OnChange(this);
    if (!destroying_ && parentWidget()) FilterText();
}

void TKDBEdit::FilterText() {
    // SetText below raises the change signal, which comes back through Changed. The flag ends that
    // inner call, and a text the filter leaves as it is ends the method before anything is set.
    if (filtering_) return;
    int caret = SelStart();
    const std::string old = Text();
    std::string rebuilt = vkr::KDBFilterText(old, settings_, caret);
    if (rebuilt == old) return;
    filtering_ = true;
    SetText(rebuilt);
    // Setting the text moves the cursor to its end, so the position calculated by the filter has
    // to be restored afterwards.
    SetSelStart(caret);
    filtering_ = false;
    // The filtered text is reported once more.
    if (OnChange) OnChange(this);
}

// Switching the automatic format on discards a mask set by hand and takes the settings from the
// field again. Switching it off keeps the present settings.
void TKDBEdit::SetAutoSetFormat(bool v) {
    autoSetFormat_ = v;
    if (v) {
        checkMask_.clear();
        ResetDataFormat();
    }
}

void TKDBEdit::SetAlignment(TAlignment a) {
    alignment_ = a;
    setAlignment(QtAlign(a));
}

void TKDBEdit::SetCheckMask(const std::string& mask) {
    checkMask_ = vkr::KDBNormalizeMask(mask);
}

void TKDBEdit::SetValidSymbols(const std::string& s) {
    settings_.ValidSymbols = s;
    FilterText();
}

void TKDBEdit::SetValidTextType(TKDBValidTextType t) {
    settings_.ValidTextType = t;
    FilterText();
}

void TKDBEdit::SetUseBig5Type(TKDBUseBig5Type t) {
    settings_.UseBig5Type = t;
    FilterText();
}

void TKDBEdit::SetMaxLength(int bytes) {
    TBig5LineEdit::SetMaxLength(bytes);
}

void TKDBEdit::SetKDBDataField(const std::string& name) {
    TKDBControl::SetKDBDataField(name);
    ResetAlignment();
    ResetDataFormat();
}

void TKDBEdit::ReResolve() {
    TField* f = GetKDBField(kdbDataField_, panel_);
    // The format is derived again when the field has changed, not on each message. Settings made
    // by hand for the same field therefore survive a refresh of the data.
    if (f != field_) {
        field_ = f;
        ResetAlignment();
        ResetDataFormat();
    }
}

void TKDBEdit::KDBResetData() {
    ReResolve();
    ResetData();
}

void TKDBEdit::KDBResetState() {
    ReResolve();
    ResetData();
}

void TKDBEdit::KDBClearData() {
    setText(QString());
}

void TKDBEdit::ResetAlignment() {
    if (autoSetFormat_ && field_ && field_->Alignment() != alignment_) SetAlignment(field_->Alignment());
}

// Derives length limit, permitted characters and alignment from the type of the field. An edit
// without a field takes any text of any length. With the automatic format off, nothing is touched.
void TKDBEdit::ResetDataFormat() {
    if (!autoSetFormat_) return;
    vkr::KDBFilterSettings s;
    const TKDBValidTextType numeric = (1u << ceftNumber) | (1u << ceftSymbol);
    if (!field_) {
        SetMaxLength(0);
        s.ValidSymbols = vkr::KDBSymbolsB;
        s.ValidTextType = AllTextTypes;
        s.UseBig5Type = cubAllow;
        SetAlignment(taLeftJustify);
    } else {
        switch (field_->DataType()) {
        case ftSmallint:
            // A MaxValue of 9999 limits the edit to 4 bytes. Without one, the limit is the number
            // of digits of the largest 16-bit value, 32767, and for the integer case below that of
            // 2147483647.
            SetMaxLength(field_->MaxValue != 0 ? DigitsOf(field_->MaxValue) : 5);
            s = {"-", numeric, cubNo};
            break;
        case ftInteger:
            SetMaxLength(field_->MaxValue != 0 ? DigitsOf(field_->MaxValue) : 10);
            s = {"-", numeric, cubNo};
            break;
        case ftFloat:
        case ftCurrency:
            // Floats carry 15 significant digits, so one more for the sign.
            SetMaxLength(field_->MaxValue != 0 ? int(vkr::FloatToStr(field_->MaxValue).size()) : 16);
            s = {"-.", numeric, cubNo};
            break;
        case ftString:
            SetMaxLength(field_->Size());
            break;
        default:
            s = {std::string(), 0, cubAllow};
            break;
        }
        SetAlignment(field_->Alignment());
    }
    // Filtering again can change the text and call OnChange, so it is done for settings that
    // really differ.
    if (s.ValidSymbols != settings_.ValidSymbols || s.ValidTextType != settings_.ValidTextType ||
        s.UseBig5Type != settings_.UseBig5Type) {
        settings_ = s;
        FilterText();
    }
    update();
}

// Without a usable field, or with a blob, the value is empty. The handler then has the last word,
// as it gets the value by reference before it is shown. The other controls follow the same
// pattern.
void TKDBEdit::ResetData() {
    if (destroying_) return;
    if (!field_) ResolveField();
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    SetText(value);
}

void TKDBEdit::RewriteData() {
    std::string value = Text();
    // The handler may change the value on its way to the field. It is called even without a field,
    // so a screen can store the value somewhere else.
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

// Tests in the order empty, data type, mask, handler. The first failure sets the message and ends
// the check, so a handler sees values that have passed the built-in tests.
bool TKDBEdit::CheckValue(std::string& msg) {
    const std::string text = Text();
    if (CheckEmpty && text.empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    if (!text.empty() && field_) {
        bool bad = false;
        switch (field_->DataType()) {
        case ftSmallint:
        case ftInteger:
            bad = !IsInt32(text);
            break;
        case ftFloat:
        case ftCurrency:
            bad = !IsFloat(text);
            break;
        default:
            break;
        }
        if (bad) {
            msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
            return true;
        }
    }
    // The mask is applied to an empty text as well, and that cannot have the mask's length. A mask
    // therefore makes the entry compulsory even with CheckEmpty off.
    if (!checkMask_.empty() && !vkr::KDBMaskMatches(text, checkMask_, settings_.ValidSymbols)) {
        msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
        return true;
    }
    bool err = false;
    if (RunCheckData(text, msg, err)) {
        if (!err) msg.clear();
        return err;
    }
    msg.clear();
    return false;
}

// ---------------------------------------------------------------------------
// TKDBMaskEdit

namespace {

// The programs' edit masks in Qt's notation: required and optional digits
// are swapped, and letters that only Qt treats as mask characters stay
// literal.
QString ToQtMask(const std::string& mask) {
    // Splits the mask at its semicolons into body, a middle part that is not used, and the blank
    // character, which is "_" if not given. "00/99;1;_" becomes "99/00;_".
    if (mask.empty()) return {};
    std::string body = mask, blank = "_";
    std::size_t semi = mask.find(';');
    if (semi != std::string::npos) {
        body = mask.substr(0, semi);
        std::size_t semi2 = mask.find(';', semi + 1);
        if (semi2 != std::string::npos && semi2 + 1 < mask.size()) blank = mask.substr(semi2 + 1, 1);
    }
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        switch (c) {
        case '0':
            // In the programs' notation 0 is a required digit and 9 an optional one; Qt has them
            // the other way round.
            out += '9';
            break;
        case '9':
            out += '0';
            break;
        case '!':
            break;
        case '\\':
            // The backslash and the character it protects are copied together, so that character
            // escapes the translation. A backslash at the end protects nothing and is dropped.
            if (i + 1 < body.size()) {
                out += '\\';
                out += body[++i];
            }
            break;
        case 'N':
        case 'n':
        case 'X':
        case 'x':
        case 'H':
        case 'h':
        case 'B':
        case 'b':
        case 'D':
        case 'd':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    return vkr::Big5ToQString(out + ";" + blank);
}

} // namespace

TKDBMaskEdit::TKDBMaskEdit(QWidget* parent) : TKDBFocusWidget(parent) {
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBMaskEdit::SetEditMask(const std::string& mask) {
    // The mask is stored in its original notation, and Qt gets the translation.
    editMask_ = mask;
    setInputMask(ToQtMask(mask));
}

std::string TKDBMaskEdit::Text() const {
    return vkr::QStringToBig5(text());
}

void TKDBMaskEdit::ResetData() {
    if (destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        // The field's mask is set before its text, because the edit fits a text into the mask that
        // is in force when the text is set. Without a field the mask is removed.
        SetEditMask(field_->EditMask);
        value = field_->AsString();
    } else {
        SetEditMask({});
    }
    if (OnResetData) OnResetData(this, field_, value);
    setText(vkr::Big5ToQString(value));
}

void TKDBMaskEdit::RewriteData() {
    std::string value = Text();
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

bool TKDBMaskEdit::CheckValue(std::string& msg) {
    if (CheckEmpty && Text().empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    bool err = false;
    if (RunCheckData(Text(), msg, err)) {
        if (!err) msg.clear();
        return err;
    }
    msg.clear();
    return false;
}

// ---------------------------------------------------------------------------
// TKDBCaption

TKDBCaption::TKDBCaption(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ResetCaptionText();
}

TKDBCaption::~TKDBCaption() {
    Detach();
}

// Clears the control's pointer back to this caption, provided it still points here; a control that
// has meanwhile been given another caption keeps it.
void TKDBCaption::Detach() {
    if (auto* c = dynamic_cast<TKDBControl*>(follow_.data()))
        if (c->FollowCaption() == this) c->SetFollowCaption(nullptr);
    follow_ = nullptr;
}

// Links caption and control in both directions and then copies text, visibility, position and
// enabled state. A widget that is not a bound control is refused with a message, and the caption
// then follows nothing, since the old link was already released.
void TKDBCaption::SetFollowControl(QWidget* control) {
    if (control == follow_.data()) return;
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
    // A control has one caption. The previous one lets go first, which clears the control's
    // pointer before it is set anew.
    if (TKDBCaption* old = bound->FollowCaption(); old && old != this) old->SetFollowControl(nullptr);
    follow_ = control;
    // Geometry is relative to the parent, so both must have the same one for the position to be
    // right. Changing the parent hides a widget, hence the show().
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
    if (bound && bound->Field()) text = bound->Field()->DisplayLabel();
    // A field label comes first, then the control's object name with a colon, and "Untitled:" when
    // nothing is followed.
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
    // The size is adjusted before the position, because a caption on the left is placed by its own
    // width.
    adjustSize();
    ResetCaptionPos();
}

// On the left, the caption is centred on the height of the control: with the control at (100, 50)
// and 20 high, a caption of 60 by 16 and a space of 4, it goes to x = 100 - 60 - 4 = 36 and y = 50
// + 10 - 8 = 52. Above, it shares the left edge and y is 50 - 16 - 4 = 30.
void TKDBCaption::ResetCaptionPos() {
    if (!follow_) return;
    const QRect c = follow_->geometry();
    QPoint p;
    if (layout_ == clCaptionLeft)
        p = QPoint(c.left() - width() - spaceWidth_, c.top() + c.height() / 2 - height() / 2);
    else
        p = QPoint(c.left(), c.top() - height() - spaceWidth_);
    if (pos() != p) move(p);
}

void TKDBCaption::ResetCaptionVisible() {
    // isHidden asks for the control's own setting, so the caption is set correctly even before the
    // form is shown, when nothing is visible yet.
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
    // The text is stored in either case but appears when the automatic caption is off.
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
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    SetCaption(value);
}

void TKDBLabel::RewriteData() {
    // A label writes its text back like an edit, so what a handler or the program put into it
    // reaches the field on the next write.
    std::string value = Caption();
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

// ---------------------------------------------------------------------------
// TKDBCheckBox

TKDBCheckBox::TKDBCheckBox(QWidget* parent) : TKDBFocusWidget(parent) {
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBCheckBox::ShowState(Qt::CheckState s) {
    if (checkState() == s) return;
    // Signals are blocked so that showing a record does not look like a change made by the user.
    const bool blocked = blockSignals(true);
    setCheckState(s);
    blockSignals(blocked);
}

void TKDBCheckBox::SetDefaultState(Qt::CheckState s) {
    if (s == defaultState_) return;
    defaultState_ = s;
    ShowState(s);
}

void TKDBCheckBox::SetStateCheckedValue(const std::string& v) {
    if (v == checkedValue_) return;
    checkedValue_ = v;
    ResetData();
}

void TKDBCheckBox::SetStateUncheckedValue(const std::string& v) {
    if (v == uncheckedValue_) return;
    uncheckedValue_ = v;
    ResetData();
}

void TKDBCheckBox::SetStateGrayedValue(const std::string& v) {
    if (v == grayedValue_) return;
    grayedValue_ = v;
    ResetData();
}

void TKDBCheckBox::KDBClearData() {
    ShowState(defaultState_);
}

void TKDBCheckBox::ResetData() {
    if (destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        // A label equal to the field name says nothing new, so the text given to the box itself is
        // kept. Another label replaces it.
        if (field_->DisplayLabel() != field_->FieldName())
            setText(vkr::Big5ToQString(field_->DisplayLabel()));
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    // The value is compared with the checked, unchecked and, if permitted, grayed value in this
    // order. With "Y" and "N" set, an empty field matches neither and the box takes its default
    // state.
    Qt::CheckState s = defaultState_;
    if (value == checkedValue_)
        s = Qt::Checked;
    else if (value == uncheckedValue_)
        s = Qt::Unchecked;
    else if (AllowGrayed() && value == grayedValue_)
        s = Qt::PartiallyChecked;
    ShowState(s);
}

void TKDBCheckBox::RewriteData() {
    std::string value = checkState() == Qt::Checked     ? checkedValue_
                        : checkState() == Qt::Unchecked ? uncheckedValue_
                                                        : grayedValue_;
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

bool TKDBCheckBox::CheckValue(std::string& msg) {
    // The handler gets the state as a number: 1 checked, 0 unchecked, 2 grayed.
    const int state = checkState() == Qt::Checked ? 1 : checkState() == Qt::Unchecked ? 0 : 2;
    bool err = false;
    if (RunCheckData(state, msg, err) && err) return true;
    msg.clear();
    return false;
}

std::string TKDBCheckBox::QueryValue() {
    switch (checkState()) {
    case Qt::Checked:
        return checkedValue_;
    case Qt::PartiallyChecked:
        return {};
    case Qt::Unchecked:
        break;
    }
    // A box with three states uses gray for "any" and unchecked likewise gives no condition. With
    // two states, unchecked searches for its value.
    return AllowGrayed() ? std::string() : uncheckedValue_;
}

// ---------------------------------------------------------------------------
// TKDBRadioButton

TKDBRadioButton::TKDBRadioButton(QWidget* parent) : TKDBFocusWidget(parent) {
    // The group is the buttons of one parent bound to one field.
    setAutoExclusive(false);
    SetKDBPanel(GetKDBPanelParent(parent));
}

// Membership is worked out on each call from parent and field name, so no list has to be kept when
// buttons come and go. The button itself is not included.
std::vector<TKDBRadioButton*> TKDBRadioButton::Group() const {
    std::vector<TKDBRadioButton*> group;
    if (!parentWidget()) return group;
    for (QObject* o : parentWidget()->children())
        if (auto* r = qobject_cast<TKDBRadioButton*>(o))
            if (r != this && r->kdbDataField_ == kdbDataField_) group.push_back(r);
    return group;
}

// The one place where the state changes; checked_ is the value the rest of the class reads.
// Checking a button unchecks the others, whose nested calls with false do not touch the group
// again, so the recursion ends there.
void TKDBRadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    // The checked button alone takes the Tab key, which makes the group a single stop in the tab
    // order.
    setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
    const bool blocked = blockSignals(true);
    setChecked(v);
    blockSignals(blocked);
    if (v)
        for (TKDBRadioButton* r : Group())
            r->SetChecked(false);
    // Sent by hand after the rest of the group has changed, since Qt's own signal was blocked. A
    // receiver thus finds one button checked at most.
    emit toggled(v);
    if (!suppressClick_ && OnClick) OnClick(this);
}

void TKDBRadioButton::nextCheckState() {
    // A click checks the button (and unchecks the rest of its group).
    SetChecked(true);
}

void TKDBRadioButton::SetDefaultChecked(bool v) {
    if (v == defaultChecked_) return;
    defaultChecked_ = v;
    // One default per group: making this button the default takes the role from the others.
    if (v)
        for (TKDBRadioButton* r : Group())
            r->defaultChecked_ = false;
}

void TKDBRadioButton::SetStateCheckedValue(const std::string& v) {
    if (v == checkedValue_) return;
    checkedValue_ = v;
    ResetData();
}

void TKDBRadioButton::SetKDBDataField(const std::string& name) {
    // ResetData may change the state according to the new field. The earlier state is put back,
    // without a click event, so binding a field does not alter what is checked.
    const bool was = checked_;
    TKDBControl::SetKDBDataField(name);
    ResetData();
    suppressClick_ = true;
    SetChecked(was);
    suppressClick_ = false;
}

void TKDBRadioButton::ResetData() {
    if (destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    suppressClick_ = true;
    // The default button steps in when the value belongs to no button of the group. If another
    // button has the value, this one stays unchecked; if none has, it is checked.
    if (value != checkedValue_ && defaultChecked_) {
        bool other = false;
        for (TKDBRadioButton* r : Group())
            if (r->checkedValue_ == value) other = true;
        SetChecked(!other);
    } else {
        SetChecked(value == checkedValue_);
    }
    suppressClick_ = false;
}

void TKDBRadioButton::RewriteData() {
    // All buttons of the group share the field, so an unchecked one must not write, or it would
    // overwrite the value of the checked one.
    if (!checked_) return;
    std::string value = checkedValue_;
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

bool TKDBRadioButton::CheckValue(std::string& msg) {
    bool err = false;
    if (RunCheckData(checked_, msg, err) && err) return true;
    msg.clear();
    return false;
}

// ---------------------------------------------------------------------------
// TKDBComboBox

TKDBComboBox::TKDBComboBox(QWidget* parent) : TKDBFocusWidget(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setCurrentIndex(-1);
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBComboBox::SetStyle(TComboBoxStyle s) {
    style_ = s;
    setEditable(s == csDropDown || s == csSimple);
}

void TKDBComboBox::AddItem(const std::string& big5) {
    addItem(vkr::Big5ToQString(big5));
}

std::string TKDBComboBox::Text() const {
    return vkr::QStringToBig5(currentText());
}

void TKDBComboBox::SetText(const std::string& big5) {
    if (isEditable())
        setEditText(vkr::Big5ToQString(big5));
    else
        setCurrentIndex(IndexOf(big5));
}

int TKDBComboBox::IndexOf(const std::string& big5) const {
    for (int i = 0; i < count(); ++i)
        if (vkr::QStringToBig5(itemText(i)) == big5) return i;
    // No item matches. Used as the current index, -1 leaves the box without a selection, so a
    // field value missing from the list is shown as empty in the list styles.
    return -1;
}

// In the editable styles the typed text counts, whether or not it is in the list; in the others it
// is the selected item.
std::string TKDBComboBox::ValueText() const {
    if (style_ == csDropDown || style_ == csSimple) return Text();
    return currentIndex() >= 0 ? vkr::QStringToBig5(itemText(currentIndex())) : std::string();
}

void TKDBComboBox::KDBClearData() {
    // Text and selection are separate in an editable box: a selection of -1 that does not change
    // need not clear the text, so it is emptied explicitly. A default index outside the list
    // counts as none.
    if (isEditable()) setEditText(QString());
    setCurrentIndex(DefaultItemIndex >= 0 && DefaultItemIndex < count() ? DefaultItemIndex : -1);
    if (isEditable() && currentIndex() < 0) setEditText(QString());
}

void TKDBComboBox::ResetData() {
    if (destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    if (style_ == csDropDown || style_ == csSimple)
        setEditText(vkr::Big5ToQString(value));
    else
        setCurrentIndex(IndexOf(value));
}

void TKDBComboBox::RewriteData() {
    std::string value = ValueText();
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

bool TKDBComboBox::CheckValue(std::string& msg) {
    if (CheckEmpty && field_) {
        // A csDropDown box is empty when its text is; in the other styles an entry must be
        // selected.
        const bool empty = style_ == csDropDown ? Text().empty() : currentIndex() < 0;
        if (empty) {
            msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
            return true;
        }
    }
    bool err = false;
    if (RunCheckData(ValueText(), msg, err) && err) return true;
    msg.clear();
    return false;
}

std::string TKDBComboBox::QueryValue() {
    return ValueText();
}

// ---------------------------------------------------------------------------
// TKDBDateEdit

TKDBDateEdit::TKDBDateEdit(QWidget* parent) : TKDBWidget(parent) {
    // The exit check runs when the focus leaves all three members.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus moves are judged for the control as a whole. A move between its parts has both
        // widgets inside and triggers neither the check nor the input-method change.
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now))) ExitCheck(now);
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old))) ImeToChinese(now, false);
    });
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBDateEdit::~TKDBDateEdit() {
    // Deleting the parts can move the focus, and the handler above would then run on a
    // half-destroyed control. The flag and the disconnect come before the base class removes the
    // parts.
    TKDBControl::destroying_ = true;
    disconnect(qApp, nullptr, this, nullptr);
}

void TKDBDateEdit::ResetData() {
    if (TKDBControl::destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    SetText(value);
}

void TKDBDateEdit::RewriteData() {
    std::string value = GetText();
    if (OnRewriteData) OnRewriteData(this, field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
}

bool TKDBDateEdit::CheckValue(std::string& msg) {
    const std::string text = GetText();
    // Seven zeros stand for the empty date. They are an error when a value is required, and they
    // are exempt from the validity test otherwise.
    if (CheckEmpty && field_ && text == "0000000") {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    if (field_ && text != "0000000" && !IsValidDate()) {
        msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
        return true;
    }
    bool err = false;
    if (RunCheckData(text, msg, err) && err) return true;
    msg.clear();
    return false;
}

std::string TKDBDateEdit::QueryValue() {
    return GetText();
}

void TKDBDateEdit::KDBQueryData(TKDBMessage&) {
    if (!panel_ || !field_) return;
    std::string value = GetText();
    bool isKey = true;
    // The handler still sees the seven zeros and may replace them. After that an empty date
    // becomes an empty value, which the panel treats according to QueryNull.
    if (OnQueryData) OnQueryData(this, value, isKey);
    // The empty date adds an empty value.
    if (value == "0000000") value.clear();
    if (isKey) panel_->AddQueryFilter(field_, value);
}

// ---------------------------------------------------------------------------
// TKDBCodeComboBox

TKDBCodeComboBox::TKDBCodeComboBox(QWidget* parent) : TKDBWidget(parent) {
    // The control joins an edit for the code and a list for the name. The two signals below keep
    // them in step, and busy_ stops one side's update from coming back through the other.
    edit_ = new TBig5LineEdit(this);
    combo_ = new QComboBox(this);
    combo_->setEditable(false);
    QPalette pal = combo_->palette();
    pal.setColor(QPalette::Button, Qt::yellow);
    pal.setColor(QPalette::Base, Qt::yellow);
    combo_->setPalette(pal);
    resize(200, edit_->sizeHint().height() + 1);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this]() { ListChanged(); });
    connect(edit_, &QLineEdit::textChanged, this, [this]() { EditChanged(); });
    edit_->installEventFilter(this);
    combo_->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    InitControl();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now))) ExitCheck(now, true);
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old))) ImeToChinese(now, false);
    });
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBCodeComboBox::~TKDBCodeComboBox() {
    destroying_ = true;
    disconnect(qApp, nullptr, this, nullptr);
}

bool TKDBCodeComboBox::event(QEvent* e) {
    const bool r = TKDBWidget::event(e);
    // Laid out after the base class has processed the event, when the new size or font is in
    // force.
    if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) InitControl();
    return r;
}

bool TKDBCodeComboBox::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_ && e->type() == QEvent::KeyRelease && !busy_) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Up and Down in the edit hand over to the list: the selection moves by one within bounds,
        // which writes the code into the edit, and the list opens. From no selection (-1), Down
        // selects entry 0. The filter returns false, so the key also reaches its target.
        if (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) {
            combo_->setFocus();
            int i = combo_->currentIndex() + (ke->key() == Qt::Key_Up ? -1 : 1);
            if (i >= 0 && i < combo_->count()) combo_->setCurrentIndex(i);
            combo_->showPopup();
        } else if (OnKeyUp) {
            OnKeyUp(edit_, ke->key());
        }
    } else if (o == combo_ && e->type() == QEvent::KeyRelease && OnKeyUp) {
        OnKeyUp(combo_, static_cast<QKeyEvent*>(e)->key());
    }
    return false;
}

// The flag decides whether the query stays open after loading. The list is reloaded in both cases.
void TKDBCodeComboBox::SetActive(bool v) {
    active_ = v;
    GetCode();
}

void TKDBCodeComboBox::SetAutoEditWidth(bool v) {
    if (v == autoEditWidth_) return;
    autoEditWidth_ = v;
    // Automatic mode starts from 80 pixels until InitControl can measure the codes of an open
    // query.
    if (v) editWidth_ = 80;
    InitControl();
}

void TKDBCodeComboBox::SetEditWidth(int w) {
    if (w == editWidth_) return;
    // A width set by hand ends the automatic mode, which would overwrite it at the next layout.
    autoEditWidth_ = false;
    editWidth_ = w;
    updateGeometry();
    InitControl();
}

void TKDBCodeComboBox::SetCodeIDField(const std::string& f) {
    codeIDField_ = f;
    InitControl();
}

void TKDBCodeComboBox::SetEditReadOnly(bool v) {
    edit_->setReadOnly(v);
    InitControl();
}

void TKDBCodeComboBox::SetTabStop(bool v) {
    tabStop_ = v;
    InitControl();
}

std::string TKDBCodeComboBox::Statement() const {
    // An SQL text takes precedence over the table name. A quotation mark inside the name is
    // doubled, so A"B becomes "A""B" and still reads as one name.
    if (!vkr::TrimControlChars(codeSQL_.Text()).empty()) return codeSQL_.Text();
    // The table name is the control's own setting; it is quoted as one name.
    std::string name;
    for (char c : codeTableName_) {
        if (c == '"') name += '"';
        name += c;
    }
    return "SELECT * FROM \"" + name + "\"";
}

void TKDBCodeComboBox::SetCodeSQL(const std::string& sqlText) {
    if (sqlText == codeSQL_.Text()) return;
    // SQL text and table name exclude each other; setting one clears the other. The query is
    // closed before its statement is replaced.
    codeTableName_.clear();
    codeSQL_.SetText(sqlText);
    query_.Close();
    query_.SQL.SetText(sqlText);
    GetCode();
    SetActive(false);
}

void TKDBCodeComboBox::SetCodeTableName(const std::string& name) {
    if (name == codeTableName_) return;
    codeSQL_.Clear();
    codeTableName_ = name;
    query_.Close();
    query_.SQL.SetText(Statement());
    SetActive(false);
}

std::vector<std::string> TKDBCodeComboBox::CodeNameList() const {
    std::vector<std::string> names;
    for (int i = 0; i < combo_->count(); ++i)
        names.push_back(vkr::QStringToBig5(combo_->itemText(i)));
    return names;
}

std::string TKDBCodeComboBox::CodeName() const {
    int i = combo_->currentIndex();
    return i >= 0 ? vkr::QStringToBig5(combo_->itemText(i)) : std::string();
}

void TKDBCodeComboBox::SetCodeName(const std::string& name) {
    combo_->setCurrentIndex(combo_->findText(vkr::Big5ToQString(name), Qt::MatchExactly));
}

void TKDBCodeComboBox::Loaded() {
    try {
        GetCode();
    } catch (const std::exception&) {
        // Without the code table the lists stay empty.
    }
}

// Loads names and codes from the query. Entry i of the list and codes_[i] belong to the same row,
// and everything that turns a selection into a code relies on it. Without both field names and a
// source the present list is kept.
void TKDBCodeComboBox::GetCode() {
    if (BeforeGetCode) BeforeGetCode(this);
    // Runs on each way out, also after an error: the name for the code in the edit is selected
    // again, with busy_ set so that no change is reported, and AfterGetCode follows.
    struct Finish {
        TKDBCodeComboBox* c;
        ~Finish() {
            c->busy_ = true;
            c->ResetCodeID();
            c->busy_ = false;
            if (c->AfterGetCode) c->AfterGetCode(c);
        }
    } finish{this};
    busy_ = true;
    if (!codeNameField_.empty() && !codeIDField_.empty() &&
        (!codeSQL_.Text().empty() || !codeTableName_.empty())) {
        combo_->clear();
        codes_.clear();
        const std::string sql = Statement();
        try {
            if (query_.SQL.Text() != sql) {
                if (query_.Active()) query_.Close();
                query_.SQL.SetText(sql);
            }
            if (query_.Active())
                query_.Refresh();
            else
                query_.Open();
            // Called while the query is open, because the automatic width needs its code field.
            InitControl();
            busy_ = true;
            TField* name = query_.FieldByName(codeNameField_);
            TField* id = query_.FieldByName(codeIDField_);
            for (query_.First(); !query_.Eof(); query_.Next()) {
                combo_->addItem(vkr::Big5ToQString(name->AsString()));
                codes_.push_back(id->AsString());
            }
        } catch (const std::exception& e) {
            // Both lists are emptied together, so that a load broken off halfway leaves no names
            // without matching codes.
            combo_->clear();
            codes_.clear();
            busy_ = false;
            throw Exception(B5("無法取得資料表代碼資料:") + "\r" + vkr::ExceptionMessage(e));
        }
        // The lists are a copy, so the query is not needed any longer unless the control is to
        // stay active.
        if (!active_) query_.Close();
    }
    busy_ = false;
}

void TKDBCodeComboBox::SetCodeList(const std::vector<std::string>& ids,
                                   const std::vector<std::string>& names) {
    const bool wasBusy = busy_;
    busy_ = true;
    combo_->clear();
    codes_ = ids;
    // The codes determine the number of entries. A missing name is shown blank, and surplus names
    // are ignored.
    for (std::size_t i = 0; i < ids.size(); ++i)
        combo_->addItem(vkr::Big5ToQString(i < names.size() ? names[i] : std::string()));
    ResetCodeID();
    busy_ = wasBusy;
}

// Works out the width of the edit, the tab order and the positions of both parts. It runs after
// changes of size, font or settings and saves busy_, as it is also called in the middle of
// loading.
void TKDBCodeComboBox::InitControl() {
    const bool wasBusy = busy_;
    busy_ = true;
    const int before = editWidth_;
    if (!codeNameField_.empty() && query_.Active() && autoEditWidth_) {
        if (TField* f = query_.FindField(codeIDField_); f && f->Size() > 0) {
            // As wide as the widest code of the list (a code column of
            // unknown width would take the whole box and leave the names
            // no room), else as the column's width in Latin letters.
            const QFontMetrics fm(edit_->font());
            int widest = 0;
            for (const std::string& c : codes_)
                widest = std::max(widest, fm.horizontalAdvance(vkr::Big5ToQString(c)));
            // A widest code of 40 pixels gives 54. Without codes, a column of size 4 and a W of 12
            // pixels give 4 * 12 + 10 = 58, and sizes above 10 count as 10.
            editWidth_ = widest > 0 ? widest + 14 : std::min(f->Size(), 10) * fm.horizontalAdvance(QLatin1Char('W')) + 10;
        }
    }
    if (editWidth_ != before) updateGeometry();
    // The edit takes part in the tab order when it can be used: tab stop on, width above 0 and not
    // read-only. Otherwise the list comes first and receives the focus meant for the control.
    const bool editTab = tabStop_ && editWidth_ > 0 && !edit_->isReadOnly();
    edit_->setFocusPolicy(editTab ? Qt::StrongFocus : Qt::ClickFocus);
    combo_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    if (editTab) {
        setFocusProxy(edit_);
        QWidget::setTabOrder(edit_, combo_);
    } else {
        setFocusProxy(combo_);
        QWidget::setTabOrder(combo_, edit_);
    }
    const int eh = edit_->sizeHint().height();
    edit_->setGeometry(0, 0, std::max(0, editWidth_), eh);
    edit_->setVisible(editWidth_ > 0);
    // The height follows the edit. The resize leads back here through event(), and that second
    // call finds the height right and goes no further.
    if (height() != eh + 1) resize(width(), eh + 1);
    combo_->setGeometry(editWidth_ + 1, 0, std::max(0, width() - editWidth_ - 1), height());
    busy_ = wasBusy;
}

QSize TKDBCodeComboBox::sizeHint() const {
    // The preferred width leaves room for 24 average characters of the name, while the minimum
    // size below adds 8 to what the list itself needs.
    const int names = std::max(combo_->minimumSizeHint().width(), QFontMetrics(combo_->font()).averageCharWidth() * 24);
    return {std::max(0, editWidth_) + 1 + names, edit_->sizeHint().height() + 1};
}

QSize TKDBCodeComboBox::minimumSizeHint() const {
    const int names = combo_->minimumSizeHint().width() + QFontMetrics(combo_->font()).averageCharWidth() * 8;
    return {std::max(0, editWidth_) + 1 + names, edit_->sizeHint().height() + 1};
}

bool TKDBCodeComboBox::IDPass() const {
    return std::find(codes_.begin(), codes_.end(), edit_->Text()) != codes_.end();
}

void TKDBCodeComboBox::ResetCodeID() {
    // The comparison is exact, including case. An unknown code leaves the list without a
    // selection, and the edit keeps the code.
    auto it = std::find(codes_.begin(), codes_.end(), edit_->Text());
    combo_->setCurrentIndex(it == codes_.end() ? -1 : int(it - codes_.begin()));
}

// Finds the entry for the typed code without regard to ASCII case; the first match counts. If the
// list spells the code differently, that spelling replaces the typed one: "a01" becomes "A01",
// with the cursor kept in place so typing can go on.
void TKDBCodeComboBox::EditChanged() {
    if (busy_) return;
    busy_ = true;
    const std::string code = UpperBig5(edit_->Text());
    int found = -1;
    for (std::size_t i = 0; i < codes_.size(); ++i)
        if (UpperBig5(codes_[i]) == code) {
            found = int(i);
            break;
        }
    combo_->setCurrentIndex(found);
    if (found >= 0 && codes_[std::size_t(found)] != edit_->Text()) {
        const int caret = edit_->cursorPosition();
        edit_->SetText(codes_[std::size_t(found)]);
        edit_->setCursorPosition(caret);
        edit_->deselect();
    }
    if (OnChange) OnChange(edit_);
    busy_ = false;
}

void TKDBCodeComboBox::ListChanged() {
    if (busy_) return;
    busy_ = true;
    const int i = combo_->currentIndex();
    // No selection empties the edit, and the index is checked against the codes as well as the
    // list.
    edit_->SetText(i >= 0 && i < int(codes_.size()) ? codes_[std::size_t(i)] : std::string());
    if (OnChange) OnChange(combo_);
    busy_ = false;
}

void TKDBCodeComboBox::KDBClearData() {
    busy_ = true;
    combo_->setCurrentIndex(-1);
    edit_->clear();
    busy_ = false;
}

void TKDBCodeComboBox::ResetData() {
    if (destroying_) return;
    busy_ = true;
    std::string value;
    // Text and selection are set in the destructor, so they are brought in line even if the
    // handler throws, and with the value as the handler left it. The length limit is set before
    // that, so it already applies to the new code.
    struct Finish {
        TKDBCodeComboBox* c;
        std::string& v;
        ~Finish() {
            if (!c->destroying_) {
                c->edit_->SetText(v);
                c->ResetCodeID();
            }
            c->busy_ = false;
        }
    } finish{this, value};
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
        edit_->SetMaxLength(field_->DisplayWidth());
    }
    if (OnResetData) OnResetData(this, field_, value);
}

void TKDBCodeComboBox::RewriteData() {
    busy_ = true;
    std::string value = edit_->Text();
    try {
        if (OnRewriteData) OnRewriteData(this, field_, value);
        if (field_ && !field_->IsBlob()) field_->SetAsString(value);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
}

bool TKDBCodeComboBox::CheckValue(std::string& msg) {
    const std::string code = CodeID();
    // A code that is not in the list is an error when MustInCodes is set; an empty one is left to
    // the CheckEmpty test that follows.
    if (!code.empty() && MustInCodes && !IDPass() && field_) {
        msg = "[" + FieldLabel() + B5("]資料錯誤, 請重新輸入.");
        return true;
    }
    if (CheckEmpty && code.empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    bool err = false;
    if (RunCheckData(code, msg, err) && err) return true;
    msg.clear();
    return false;
}

// ---------------------------------------------------------------------------
// TKDBGrid

class TKDBGrid::Link : public TDataLink {
public:
    // Connects the grid to the data source. Each kind of notification leads to the same full
    // reread, and Refresh itself filters out calls it cannot serve.
    explicit Link(TKDBGrid* g) : grid(g) {}
    void ActiveChanged() override { grid->Refresh(); }
    void DataSetChanged() override { grid->Refresh(); }
    void LayoutChanged() override { grid->Refresh(); }
    void DataSetScrolled() override { grid->Refresh(); }
    TKDBGrid* grid;
};

TKDBGrid::TKDBGrid(QWidget* parent) : QTableWidget(parent), link_(std::make_unique<Link>(this)) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBGrid::~TKDBGrid() {
    // The link is released while the grid is still intact, so no notification can reach it during
    // destruction.
    link_->SetDataSource(nullptr);
}

bool TKDBGrid::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) SetKDBPanel(GetKDBPanelParent(parentWidget()));
    return QTableWidget::event(e);
}

void TKDBGrid::SetKDBPanel(TKDBPanel* panel) {
    if (panel == panel_) return;
    panel_ = panel;
    link_->SetDataSource(panel ? panel->DataSource() : nullptr);
    Refresh();
}

// Copies all rows of the dataset into the table and selects the current one. This moves the
// dataset, so position and end flags are noted first and restored before the notifications are
// switched on again.
void TKDBGrid::Refresh() {
    TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) {
        setRowCount(0);
        setColumnCount(0);
        return;
    }
    // A row being keyed stays where it is: reading the rows would move off it.
    if (ds->State() == dsEdit || ds->State() == dsInsert) return;
    // Reading moves through the rows, and the notifications of that would start another reading.
    // The flag is static and so shared by all grids.
    static bool reading = false;
    if (reading) return;
    reading = true;
    std::vector<TField*> fields;
    QStringList titles;
    // Without configured columns all fields are shown under their labels. With them, a column
    // whose field does not exist is left out, title included, so fields and titles stay in step.
    if (Columns.empty()) fields = ds->Fields();
    for (const Column& c : Columns)
        if (TField* f = ds->FindField(c.Field)) {
            fields.push_back(f);
            titles << vkr::Big5ToQString(c.Title.empty() ? f->DisplayLabel() : c.Title);
        }
    if (Columns.empty())
        for (TField* f : fields)
            titles << vkr::Big5ToQString(f->DisplayLabel());
    setColumnCount(int(fields.size()));
    setHorizontalHeaderLabels(titles);
    int current = -1;
    try {
        const bool wasBof = ds->Bof(), wasEof = ds->Eof();
        ds->DisableControls();
        TBookmark mark = ds->GetBookmark();
        // The rows are collected first and put into the table after the dataset is back in place,
        // which keeps the time with the notifications switched off short.
        std::vector<std::vector<std::string>> rows;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::vector<std::string> row;
            for (TField* f : fields)
                row.push_back(f->IsBlob() ? std::string() : f->AsString());
            TBookmark here = ds->GetBookmark();
            // Remembers the row of the table that corresponds to the record the dataset stood on.
            // It stays -1 if there is none, and nothing is selected.
            if (mark.Valid() && here.Row == mark.Row) current = int(rows.size());
            rows.push_back(std::move(row));
        }
        // Back to the row, with the dataset's ends as they were, which the
        // screens' delete and move checks read.
        if (wasBof)
            ds->First();
        else if (wasEof)
            ds->Last();
        else if (mark.Valid())
            ds->GotoBookmark(mark);
        ds->EnableControls();
        setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c)
                setItem(r, c, new QTableWidgetItem(vkr::Big5ToQString(rows[std::size_t(r)][std::size_t(c)])));
        if (current >= 0) selectRow(current);
    } catch (const std::exception&) {
        // The error may come before or after the notifications were switched on again, so the
        // state is asked first to keep the calls balanced.
        if (ds->ControlsDisabled()) ds->EnableControls();
    }
    reading = false;
}

// ---------------------------------------------------------------------------
// TKDBBitBtn

TKDBBitBtn::TKDBBitBtn(QWidget* parent) : QPushButton(parent) {
    resize(108, sizeHint().height());
    // An auto-default button in a dialog would be pressed by Return.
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
    // A custom button keeps the caption it has; the other kinds bring their own.
    if (k != cbkCustom) {
        SetCaption(KDBButtonCaption(k));
        modalResult_ = k == cbkQuit ? 3 : 0;
    }
    kind_ = k;
    update();
}

void TKDBBitBtn::ApplyEnabled() {
    // Two independent reasons can disable a button: the program's own setting and the state of the
    // data. Both are stored, so enabling one does not cancel the other.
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
    // The operation may close the form and delete the button, which the QPointer reveals; nothing
    // is touched then. Otherwise AfterClick follows on each way out, also when BeforeClick
    // refused.
    struct Finish {
        TKDBBitBtn* b;
        QPointer<TKDBBitBtn> guard;
        ~Finish() {
            if (!guard) return;
            b->clicking_ = false;
            if (b->AfterClick) b->AfterClick(b, b->kind_);
        }
    } finish{this, this};
    bool canActive = true;
    if (BeforeClick) BeforeClick(this, kind_, canActive);
    // Without a panel the button acts as an ordinary one and calls OnClick, whatever its kind and
    // whatever BeforeClick answered.
    if (!panel_) {
        if (OnClick) OnClick(this);
        return;
    }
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
        if (TForm* f = GetParentForm(this)) {
            f->Close();
        } else if (OnClick) {
            OnClick(this);
        }
        break;
    case cbkHelp: {
        bool shown = false;
        // Shows the nearest What's This text, looking from the button outwards through its
        // parents. OnClick is used if none has one.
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

void TKDBBitBtn::ClearShowCaption(bool clear) {
    std::string caption = B5(clear ? "清除" : "顯示");
    // The key is shown on buttons of a navigator, matching the captions that SetButtonKDBPanel
    // builds there; single buttons show the word alone.
    if (panel_ && qobject_cast<TKDBNavigator*>(parentWidget()) && panel_->ShortCutClearShow() != 0)
        caption += "[" + ShortCutToText(panel_->ShortCutClearShow()) + "]";
    SetCaption(caption);
}

// Derives caption, frame and enabled state from the panel's messages. A change of record affects
// the moves and the clear/show caption, while a change of state evaluates every kind except
// custom.
void TKDBBitBtn::KDBMessage(TKDBMessage& msg) {
    if (!panel_) return;
    switch (msg.Msg) {
    case KDB_INQUERYCHANGE:
        if (kind_ == cbkQuery) SetActive(panel_->InQuery());
        break;
    case KDB_RESETDATA:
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
        break;
    case KDB_CLEARDATA:
        if (kind_ == cbkClearShow) ClearShowCaption(false);
        break;
    case KDB_RESETSTATE: {
        if (kind_ == cbkCustom) break;
        TDataSet* ds = panel_->DataSet();
        // Quitting needs no data: the quit button keeps its state.
        if (kind_ != cbkQuit) SetActionEnabled(ds ? ds->Active() : false);
        if (!actionEnabled_ || !ds) break;
        switch (kind_) {
        case cbkAppend:
        case cbkUpdate:
            SetActionEnabled(ds->CanModify());
            break;
        case cbkDelete:
            SetActionEnabled(!panel_->IsEmpty());
            break;
        case cbkQuery:
            SetActionEnabled(!panel_->IsEmpty());
            break;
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
        break;
    }
    default:
        break;
    }
}

void TKDBBitBtn::paintEvent(QPaintEvent* e) {
    QPushButton::paintEvent(e);
    // The double blue frame marks a query button while query mode is on; it is drawn over the
    // finished button.
    if (!active_) return;
    QPainter p(this);
    p.setPen(QPen(Qt::blue, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(2, 2, -3, -3));
    p.drawRect(rect().adjusted(3, 3, -4, -4));
}

// ---------------------------------------------------------------------------
// TKDBNavigator

TKDBNavigator::TKDBNavigator(QWidget* parent) : QFrame(parent) {
    resize(505, 44);
    setFocusPolicy(Qt::NoFocus);
    // The buttons are created before the panel is known. SetKDBPanel then connects them and adds
    // the shortcuts to their captions.
    ResetButtons();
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

// Brings the buttons in line with the visible set, where bit i stands for button kind i. Hidden
// buttons are deleted rather than hidden, so a button that comes back is built from the handlers,
// tab setting and enabled bits the navigator has stored.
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
    SetButtonKDBPanel();
}

// The buttons present share the width equally, so a missing one leaves no gap. At 505 pixels, ten
// buttons get 50 each and 5 pixels stay free on the right. In two rows, kinds 0 to 4 are above 5
// to 9.
void TKDBNavigator::ResizeButtons() {
    const QRect cr = contentsRect();
    auto layoutRow = [&](int from, int to, int top, int h) {
        std::vector<TKDBBitBtn*> row;
        for (int i = from; i <= to; ++i)
            if (buttons_[i]) row.push_back(buttons_[i]);
        if (row.empty()) return;
        const int w = cr.width() / int(row.size());
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k]->setGeometry(cr.left() + int(k) * w, top, w, h);
    };
    if (twoRows_) {
        const int h1 = cr.height() / 2;
        layoutRow(0, 4, cr.top(), h1);
        // The second row takes the rest of the height, so an odd pixel is not lost: 45 is divided
        // into 22 and 23.
        layoutRow(5, 9, cr.top() + h1, cr.height() - h1);
    } else {
        layoutRow(0, 9, cr.top(), cr.height());
    }
}

// Captions are rebuilt from the basic text each time, so a changed shortcut does not add a second
// pair of brackets. The panel calls this after each SetShortCut.
void TKDBNavigator::SetButtonKDBPanel() {
    if (!panel_) return;
    for (int i = 0; i < 10; ++i) {
        TKDBBitBtn* b = buttons_[i];
        if (!b) continue;
        std::string caption = KDBButtonCaption(TKDBBitBtnKind(i));
        const TShortCut sc = panel_->ShortCut(TKDBActionType(i));
        if (sc != 0) caption += "[" + ShortCutToText(sc) + "]";
        b->SetCaption(caption);
        b->SetKDBPanel(panel_);
    }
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
    ResetButtons();
    // New buttons have no position yet, and the remaining ones have to share the width anew.
    ResizeButtons();
}

void TKDBNavigator::SetEnabledBtns(TKDBNavBtns v) {
    if (v == enabled_) return;
    enabled_ = v;
    for (int i = 0; i < 10; ++i)
        if (buttons_[i]) buttons_[i]->SetEnabled(v & (1u << i));
}

void TKDBNavigator::SetTabStop(bool v) {
    tabStop_ = v;
    for (TKDBBitBtn* b : buttons_)
        if (b) b->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TKDBNavigator::SetBeforeClick(TKDBBitBtnBeforeClickEvent e) {
    // The handler is kept as well as passed on, because buttons created later by ResetButtons take
    // it from here.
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
    // An index outside the range, or one whose button is not shown, is ignored.
    if (index >= 0 && index < 10 && buttons_[std::size_t(index)]) buttons_[std::size_t(index)]->Click();
}
