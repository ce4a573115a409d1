/*
 * Connects a date edit made of several inner widgets to a data set field. Focus changes of the
 * whole application are watched to tell when the user enters or leaves the group, and leaving
 * starts the exit check. The text "0000000" stands for an empty date in both checking and
 * querying.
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
// TKDBDateEdit

TKDBDateEdit::TKDBDateEdit(QWidget* parent) : TKDBWidget(parent) {
    // The exit check runs when the focus leaves all three members.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moving between the inner widgets meets neither condition, so the check waits until focus
        // goes outside or to no widget.
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now))) ExitCheck(now);
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old))) ImeToChinese(now, false);
    });
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBDateEdit::~TKDBDateEdit() {
    // Set first so that a late ResetData returns at once. The focus connection is cut here because
    // Qt would drop it only in the QObject destructor, after this class's part is gone.
    TKDBControl::destroying_ = true;
    disconnect(qApp, nullptr, this, nullptr);
}

void TKDBDateEdit::ResetData() {
    if (TKDBControl::destroying_) return;
    const std::string value = ShownFieldText();
    SetText(value);
}

void TKDBDateEdit::RewriteData() {
    WriteFieldText(GetText());
}

// Returns true when the value is refused, with the reason in msg. An empty date is not tested for
// validity.
bool TKDBDateEdit::CheckValue(std::string& msg) {
    const std::string text = GetText();
    if (CheckEmpty && field_ && text == "0000000") {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    if (field_ && text != "0000000" && !IsValidDate()) {
        msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
        return true;
    }
    return CheckDataFails(text, msg);
}

std::string TKDBDateEdit::QueryValue() {
    return GetText();
}

void TKDBDateEdit::KDBQueryData(TKDBMessage&) {
    if (!panel_ || !field_) return;
    std::string value = GetText();
    bool isKey = true;
    if (OnQueryData) OnQueryData(this, value, isKey);
    // The empty date adds an empty value.
    if (value == "0000000") value.clear();
    if (isKey) panel_->AddQueryFilter(field_, value);
}
