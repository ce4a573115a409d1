/*
 * Moves values between a field and three kinds of choice: a check box, radio buttons and a combo
 * box. ResetData turns the field's text into a state or selection, RewriteData turns it back, and
 * CheckValue and QueryValue read the current choice. The check box and radio button compare the
 * text with configured state values, while the combo box uses the text itself. Radio buttons under
 * one parent with the same data field find each other and act as a group.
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
// TKDBCheckBox

TKDBCheckBox::TKDBCheckBox(QWidget* parent) : TKDBFocusWidget(parent) {
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBCheckBox::ShowState(Qt::CheckState s) {
    if (checkState() == s) return;
    // Signals are blocked so that loading a value doesn't look like a user's click; the earlier
    // blocking state is put back rather than simply switched off.
    const bool blocked = blockSignals(true);
    setCheckState(s);
    blockSignals(blocked);
}

void TKDBCheckBox::SetDefaultState(Qt::CheckState s) {
    if (s == defaultState_) return;
    defaultState_ = s;
    // A new default is shown at once and replaces the state currently on the box.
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
        // The box's own text is replaced only when the field has a display label different from
        // its raw name.
        if (field_->DisplayLabel() != field_->FieldName())
            setText(vkr::Big5ToQString(field_->DisplayLabel()));
        value = field_->AsString();
    }
    if (OnResetData) OnResetData(this, field_, value);
    // The tests run in order and the first match wins. With "Y" for checked and "N" for unchecked,
    // "Y" checks the box, "N" clears it, and "X" falls back to defaultState_ unless graying is
    // allowed and "X" is the grayed value.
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
    WriteFieldText(checkState() == Qt::Checked     ? checkedValue_
                   : checkState() == Qt::Unchecked ? uncheckedValue_
                                                   : grayedValue_);
}

bool TKDBCheckBox::CheckValue(std::string& msg) {
    // The check gets 1 for checked, 0 for unchecked and 2 for partly checked.
    const int state = checkState() == Qt::Checked ? 1 : checkState() == Qt::Unchecked ? 0 : 2;
    return CheckDataFails(state, msg);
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
    // When the grayed state is allowed, an unchecked box yields an empty query value just as a
    // grayed one does; otherwise it yields its unchecked value.
    return AllowGrayed() ? std::string() : uncheckedValue_;
}

// ---------------------------------------------------------------------------
// TKDBRadioButton

TKDBRadioButton::TKDBRadioButton(QWidget* parent) : TKDBFocusWidget(parent) {
    // The group is the buttons of one parent bound to one field.
    setAutoExclusive(false);
    SetKDBPanel(GetKDBPanelParent(parent));
}

std::vector<TKDBRadioButton*> TKDBRadioButton::Group() const {
    std::vector<TKDBRadioButton*> group;
    if (!parentWidget()) return group;
    // Only direct children of the same parent count, and this button is left out, so callers can
    // change every entry without touching themselves.
    for (QObject* o : parentWidget()->children())
        if (auto* r = qobject_cast<TKDBRadioButton*>(o))
            if (r != this && r->kdbDataField_ == kdbDataField_) group.push_back(r);
    return group;
}

void TKDBRadioButton::SetChecked(bool v) {
    // Besides saving work, this ends the calls made for the group: siblings are set to false, and
    // that branch goes no further.
    if (v == checked_) return;
    checked_ = v;
    // Only the checked button can be reached with Tab, so the group acts as one tab stop; the
    // others still take focus on a click.
    setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
    // Qt's own toggled signal is held back and sent by hand below, once the siblings are cleared,
    // so listeners don't see two checked buttons.
    const bool blocked = blockSignals(true);
    setChecked(v);
    blockSignals(blocked);
    if (v)
        for (TKDBRadioButton* r : Group())
            r->SetChecked(false);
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
    // At most one button of a group is the default, so a new default takes the flag from its
    // siblings without changing what is checked.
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
    // ResetData may change the state for the new field, so the earlier state is kept and restored,
    // with OnClick suppressed. If the button was checked, restoring it also unchecks the others in
    // its new group.
    const bool was = checked_;
    TKDBControl::SetKDBDataField(name);
    ResetData();
    suppressClick_ = true;
    SetChecked(was);
    suppressClick_ = false;
}

void TKDBRadioButton::ResetData() {
    if (destroying_) return;
    const std::string value = ShownFieldText();
    suppressClick_ = true;
    // With buttons "1", "2" and "3" and "1" as default, the value "2" leaves the default unchecked
    // because a sibling matches, while "9" matches none and checks the default.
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
    // Only the checked button writes; otherwise the unchecked ones would overwrite the group's
    // value in the field.
    if (!checked_) return;
    WriteFieldText(checkedValue_);
}

bool TKDBRadioButton::CheckValue(std::string& msg) {
    return CheckDataFails(checked_, msg);
}

// ---------------------------------------------------------------------------
// TKDBComboBox

TKDBComboBox::TKDBComboBox(QWidget* parent) : TKDBFocusWidget(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Starts with no item selected rather than the first one.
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
    // An editable box accepts text that is not in the list. A fixed list can only select an item,
    // so unknown text gives index -1 and clears the selection.
    if (isEditable())
        setEditText(vkr::Big5ToQString(big5));
    else
        setCurrentIndex(IndexOf(big5));
}

int TKDBComboBox::IndexOf(const std::string& big5) const {
    // Compares in Big5, the encoding callers pass in; of duplicate items the first is returned.
    for (int i = 0; i < count(); ++i)
        if (vkr::QStringToBig5(itemText(i)) == big5) return i;
    return -1;
}

std::string TKDBComboBox::ValueText() const {
    if (style_ == csDropDown || style_ == csSimple) return Text();
    return currentIndex() >= 0 ? vkr::QStringToBig5(itemText(currentIndex())) : std::string();
}

void TKDBComboBox::KDBClearData() {
    if (isEditable()) setEditText(QString());
    // The default index is used only if it lies within the list: with 3 items, 2 is accepted, but
    // 3 or -1 leaves nothing selected.
    setCurrentIndex(DefaultItemIndex >= 0 && DefaultItemIndex < count() ? DefaultItemIndex : -1);
    if (isEditable() && currentIndex() < 0) setEditText(QString());
}

void TKDBComboBox::ResetData() {
    if (destroying_) return;
    const std::string value = ShownFieldText();
    // Here only the edit text changes, so currentIndex may not agree with it afterwards; ValueText
    // therefore reads the text for these two styles.
    if (style_ == csDropDown || style_ == csSimple)
        setEditText(vkr::Big5ToQString(value));
    else
        setCurrentIndex(IndexOf(value));
}

void TKDBComboBox::RewriteData() {
    WriteFieldText(ValueText());
}

bool TKDBComboBox::CheckValue(std::string& msg) {
    // The emptiness test runs before the general check and only when a field is bound. Returning
    // true means the value was rejected and msg says why.
    if (CheckEmpty && field_) {
        const bool empty = style_ == csDropDown ? Text().empty() : currentIndex() < 0;
        if (empty) {
            msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
            return true;
        }
    }
    return CheckDataFails(ValueText(), msg);
}

std::string TKDBComboBox::QueryValue() {
    return ValueText();
}
