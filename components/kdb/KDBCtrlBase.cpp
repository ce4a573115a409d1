/*
 * Carries values between a panel's dataset and the widgets bound to it. A panel message enters
 * KDBMessage(), which picks a virtual handler; the default reset, rewrite and state handlers look
 * the field up again by name, then have the derived control show or write it, and the caller's
 * hooks may change the text on the way. Widget events take a second path: they rebind the control
 * when its parent changes and keep its caption in step. Checks leave their text in the panel's
 * LastErrorMsg, so HasError() must run before that is read.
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

// ---------------------------------------------------------------------------
// Tables of the unit

const TStateTypeStrTable StateTypeStr;

const std::string& TStateTypeStrTable::operator[](TKDBStateType t) const {
    static const std::array<std::string, 13> texts = {
        B5("新增作業完成."),   B5("修改作業完成."),       B5("刪除作業完成."),   B5("畫面已清除完畢."),
        B5("資料已重新顯示."), B5("執行查詢作業中"),      B5("顯示第一筆資料."), B5("顯示上一筆資料."),
        B5("顯示下一筆資料."), B5("顯示最後一筆資資料."), B5("離開編輯視窗."),   B5("顯示說明視窗."),
        B5("無任何動作."),
    };
    // The texts stand in the order of TKDBStateType, from csttAppend at 0 to csttNone at 12; at()
    // throws for a number outside that range.
    return texts.at(static_cast<std::size_t>(t));
}

namespace vkr::kdb {

// Upper-cases the ASCII letters of a Big5 text, leaving double-byte
// characters (whose second byte may be a letter) alone.
std::string UpperBig5(const std::string& s) {
    std::string r = s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        // Skips both bytes of a pair: A4 61 stays as it is, while a lone 61 becomes 41. A lead
        // byte that ends the text has no partner and falls through to the letter test, which it
        // fails.
        if (vkr::IsBig5LeadByte(c) && i + 1 < r.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') r[i] = char(c - 32);
    }
    return r;
}

} // namespace vkr::kdb

// ---------------------------------------------------------------------------
// Unit helpers

TKDBPanel* GetKDBPanelParent(QWidget* control) {
    // The search starts at the control itself, so a panel passed in is its own answer. Callers
    // that want the enclosing panel pass the parent.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* p = qobject_cast<TKDBPanel*>(w)) return p;
    return nullptr;
}

TField* GetKDBField(const std::string& fieldName, TKDBPanel* panel) {
    if (!panel || fieldName.empty() || !panel->DataSet()) return nullptr;
    return panel->DataSet()->FindField(fieldName);
}

TField* GetKDBCompField(QWidget* control) {
    // TKDBControl is not a QWidget but a second base beside it, so this casts across the object; a
    // null or unbound widget gives null.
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

TKDBExtAction* GetActionByType(const std::vector<TKDBExtAction*>* list, TKDBActionType type) {
    if (!list) return nullptr;
    for (TKDBExtAction* a : *list)
        if (a->ActionType() == type) return a;
    return nullptr;
}

void ImeToChinese(QWidget* w, bool chinese) {
    if (!w) return;
    w->setAttribute(Qt::WA_InputMethodEnabled, true);
    w->setInputMethodHints(chinese ? Qt::ImhNone : Qt::ImhPreferLatin);
}

// ---------------------------------------------------------------------------
// Bound-control contract

TKDBControl::~TKDBControl() {
    destroying_ = true;
    // The caption is held by a QPointer, so one that was deleted first reads as null here.
    if (caption_) caption_->ForgetControl();
}

void TKDBControl::SetKDBDataField(const std::string& name) {
    kdbDataField_ = name;
    ResolveField();
}

// ResetData() is pure virtual in this class, so a derived control may bind itself only once its
// own part is constructed.
void TKDBControl::SetKDBPanel(TKDBPanel* panel) {
    panel_ = panel;
    ResolveField();
    ResetData();
}

void TKDBControl::ResolveField() {
    // The pointer is only borrowed from the dataset and is null without a panel, a dataset or a
    // field name. The handlers below fetch it anew, so a changed dataset does not leave them with
    // an old one.
    field_ = GetKDBField(kdbDataField_, panel_);
}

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

std::string TKDBControl::ShownFieldText() {
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
    }
    // The hook runs even without a field or for a blob, with an empty value, so it can supply a
    // text of its own but must accept a null field.
    if (OnResetData) OnResetData(Widget(), field_, value);
    return value;
}

void TKDBControl::WriteFieldText(std::string value) {
    // The hook comes first because it may change the value that is then stored.
    if (OnRewriteData) OnRewriteData(Widget(), field_, value);
    if (field_ && !field_->IsBlob()) field_->SetAsString(value);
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

void TKDBControl::HandleWidgetEvent(QEvent* e) {
    // Once destruction has begun, the virtual calls below could no longer reach the derived
    // control.
    if (destroying_) return;
    switch (e->type()) {
    case QEvent::ParentChange: {
        // Starting at the parent finds the enclosing panel. Outside any panel the result is null,
        // and SetKDBPanel() then clears the field as well.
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

bool TKDBCheckedControl::HasError() {
    std::string msg;
    bool err = CheckValue(msg);
    // A passed check empties the message, so the text of an earlier error does not linger.
    if (panel_) panel_->LastErrorMsg = err ? msg : std::string();
    return err;
}

// The return value tells only whether a handler exists; whether it found an error is in err.
bool TKDBCheckedControl::RunCheckData(const TVariant& now, std::string& msg, bool& err) {
    if (!OnCheckData) return false;
    msg.clear();
    err = false;
    OnCheckData(Widget(), now, field_, msg, err);
    return true;
}

bool TKDBCheckedControl::CheckDataFails(const TVariant& now, std::string& msg) {
    bool err = false;
    if (RunCheckData(now, msg, err) && err) return true;
    msg.clear();
    return false;
}

std::string TKDBCheckedControl::FieldLabel() const {
    return field_ ? field_->DisplayLabel() : std::string();
}

void TKDBCheckedControl::KDBQueryData(TKDBMessage&) {
    if (!panel_ || !field_) return;
    std::string value = QueryValue();
    // The value counts as a query key unless the handler clears the flag, and the handler may also
    // rewrite the value before it joins the filter.
    bool isKey = true;
    if (OnQueryData) OnQueryData(Widget(), value, isKey);
    if (isKey) panel_->AddQueryFilter(field_, value);
}

void TKDBCheckedControl::KDBCheckDataErr(TKDBMessage& msg) {
    // A control that passes leaves the message untouched, so an error already recorded in it by
    // another control survives.
    if (HasError()) {
        msg.Field = field_;
        msg.Result = 1;
    }
}

void TKDBCheckedControl::ExitCheck(QWidget* newFocus, bool anyPanel) {
    // newFocus is null when no widget of the application has the focus, as after switching to
    // another program; that does not count as leaving the control.
    if (!CheckAlways || !panel_ || !newFocus || destroying_ || panel_->Destroying()) return;
    QWidget* self = Widget();
    // Focus that moves to a child, such as an inner editor, is still inside the control.
    if (self->isAncestorOf(newFocus)) return;
    TKDBPanel* target = GetKDBPanelParent(newFocus);
    if (anyPanel ? target == nullptr : target != panel_) return;
    // Leaving for one of the panel's buttons other than append and update
    // (clear, quit, moves) is not checked.
    for (QWidget* w = newFocus; w && w != target; w = w->parentWidget())
        if (auto* btn = qobject_cast<TKDBBitBtn*>(w)) {
            if (btn->KDBPanel() == panel_ && btn->Kind() != cbkAppend && btn->Kind() != cbkUpdate) return;
            // The nearest button decides; for append, update or another panel's button the check
            // below still runs.
            break;
        }
    if (HasError()) panel_->Warning(self, panel_->LastErrorMsg);
}
