/*
 * Declares the three choice controls, all built on the same focus-aware bound widget. Each
 * overrides loading, writing, clearing, checking and query text, so the base can treat them alike
 * while each keeps its own mapping between state and text.
 */
#pragma once
// The bound choices: check box, radio button and combo box.

#include "components/kdb/KDBCtrlBase.h"

class TKDBCheckBox : public TKDBFocusWidget<QCheckBox> {
    Q_OBJECT
public:
    explicit TKDBCheckBox(QWidget* parent = nullptr);
    Qt::CheckState DefaultState() const { return defaultState_; }
    void SetDefaultState(Qt::CheckState s);
    const std::string& StateCheckedValue() const { return checkedValue_; }
    void SetStateCheckedValue(const std::string& v);
    const std::string& StateUncheckedValue() const { return uncheckedValue_; }
    void SetStateUncheckedValue(const std::string& v);
    const std::string& StateGrayedValue() const { return grayedValue_; }
    void SetStateGrayedValue(const std::string& v);
    // The grayed setting lives in Qt's tristate flag and has no copy here, so changing tristate on
    // the widget directly has the same effect.
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool v) { setTristate(v); }

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override;

private:
    void ShowState(Qt::CheckState s);
    // Used when clearing and when the loaded text matches none of the state values.
    Qt::CheckState defaultState_ = Qt::Unchecked;
    std::string checkedValue_, uncheckedValue_, grayedValue_;
};

class TKDBRadioButton : public TKDBFocusWidget<QRadioButton> {
    Q_OBJECT
public:
    explicit TKDBRadioButton(QWidget* parent = nullptr);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool DefaultChecked() const { return defaultChecked_; }
    void SetDefaultChecked(bool v);
    const std::string& StateCheckedValue() const { return checkedValue_; }
    void SetStateCheckedValue(const std::string& v);
    void SetKDBDataField(const std::string& name) override;
    TNotifyEvent OnClick;

    void ResetData() override;
    void RewriteData() override;

protected:
    // Clearing unchecks the button even if it is the default; the default comes back only through
    // ResetData.
    void KDBClearData() override { SetChecked(false); }
    bool CheckValue(std::string& msg) override;
    // An unchecked button gives empty text, so only the checked one of a group adds a value to a
    // query.
    std::string QueryValue() override { return checked_ ? checkedValue_ : std::string(); }
    void nextCheckState() override;

private:
    std::vector<TKDBRadioButton*> Group() const;
    // The state that loading, writing and checking read. SetChecked keeps Qt's own checked state
    // equal to it.
    bool checked_ = false;
    bool defaultChecked_ = false;
    // Set while code rather than the user changes the state, so that OnClick stays quiet. The
    // toggled signal is still sent.
    bool suppressClick_ = false;
    std::string checkedValue_;
};

// The first two styles have an edit part and take free text; the remaining ones only allow a
// choice from the list.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TKDBComboBox : public TKDBFocusWidget<QComboBox> {
    Q_OBJECT
public:
    explicit TKDBComboBox(QWidget* parent = nullptr);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    // An index outside the list, such as -1, means that clearing selects nothing.
    int DefaultItemIndex = -1;
    // When true, an empty choice is refused by CheckValue, provided a field is bound.
    bool CheckEmpty = false;
    bool ImeChinese = false;
    void AddItem(const std::string& big5);
    std::string Text() const;
    void SetText(const std::string& big5);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int i) { setCurrentIndex(i); }

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override;
    bool ChineseInput() const override { return ImeChinese; }

private:
    std::string ValueText() const;
    int IndexOf(const std::string& big5) const;
    TComboBoxStyle style_ = csDropDown;
};
