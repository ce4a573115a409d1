#pragma once
// The data-entry control framework: a panel bound to one dataset and the
// bound controls inside it. The panel drives its controls through panel
// messages (show the record, write it back, clear, collect query values,
// check, redisplay state), runs the record operations in a fixed order of
// checks and events, and reports failing field checks.
//
// Texts are Big5 bytes; widgets convert at their edges.

#include "components/kdb/DateEdit.h"
#include "platform/bde/DBTables.h"
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TKDBPanel;
class TKDBCaption;
class TKDBNavigator;

enum TKDBStateType {
    csttAppend,
    csttUpdate,
    csttDelete,
    csttClear,
    csttShow,
    csttQuery,
    csttFirst,
    csttPrior,
    csttNext,
    csttLast,
    csttQuit,
    csttHelp,
    csttNone
};

enum TKDBActionType {
    cactAppend,
    cactUpdate,
    cactDelete,
    cactClearShow,
    cactQuery,
    cactFirst,
    cactPrior,
    cactNext,
    cactLast,
    cactQuit
};

// The status texts by panel state (Big5).
struct TStateTypeStrTable {
    const std::string& operator[](TKDBStateType t) const;
};
extern const TStateTypeStrTable StateTypeStr;

// The panel messages.
constexpr std::uint32_t KDB_RESETDATA = 0x1401;
constexpr std::uint32_t KDB_REWRITEDATA = 0x1402;
constexpr std::uint32_t KDB_CLEARDATA = 0x1403;
constexpr std::uint32_t KDB_QUERYDATA = 0x1404;
constexpr std::uint32_t KDB_CHECKDATAERR = 0x1405;
constexpr std::uint32_t KDB_INQUERYCHANGE = 0x1406;
constexpr std::uint32_t KDB_RESETSTATE = 0x1407;

struct TKDBMessage {
    std::uint32_t Msg = 0;
    TKDBPanel* Sender = nullptr;
    TField* Field = nullptr;
    long Result = 0;
};

// A value handed to a check handler: a text (Big5), a state number or a flag.
using TVariant = std::variant<std::string, int, bool>;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCheckEvent = std::function<void(QObject* Sender, bool& AllowAction)>;
using TErrorEvent = std::function<void(QObject* Sender, const std::exception& E, bool& ShowException)>;
using TCheckErrorResult = std::function<void(QObject* Sender, QWidget* Control, TField* Field,
                                             const std::string& ErrorMsg, bool& AllowAction)>;
using TInQueryChangeEvent = std::function<void(TKDBPanel* Sender, bool InQuery, bool& HasQueryData)>;
using TWarningEvent = std::function<void(QWidget* Sender, const std::string& Msg)>;
using TActionSuccessEvent = std::function<void(TKDBPanel* Sender, TKDBStateType StateType)>;
using TKDBSetData = std::function<void(QObject* Sender, TField* Field, std::string& Value)>;
using TCheckData = std::function<void(QObject* Sender, const TVariant& NowValue, TField* OldField,
                                      std::string& ErrorMsg, bool& AHasError)>;
using TQueryDataEvent = std::function<void(QObject* Sender, std::string& Value, bool& IsQueryKey)>;

// Anything that receives panel messages.
class TKDBMessageTarget {
public:
    virtual ~TKDBMessageTarget() = default;
    virtual void KDBMessage(TKDBMessage& msg) = 0;
};

// What every bound control has: the field it is bound to, its panel and its
// caption. The derived widget forwards its parent, geometry, visibility and
// enabled changes to HandleWidgetEvent.
class TKDBControl : public TKDBMessageTarget {
public:
    ~TKDBControl() override;

    const std::string& KDBDataField() const { return kdbDataField_; }
    virtual void SetKDBDataField(const std::string& name);
    TField* Field() const { return field_; }
    TKDBPanel* KDBPanel() const { return panel_; }
    TKDBCaption* FollowCaption() const { return caption_; }
    void SetFollowCaption(TKDBCaption* c) { caption_ = c; }

    TKDBSetData OnResetData;
    TKDBSetData OnRewriteData;

    virtual void SetKDBPanel(TKDBPanel* panel);
    virtual void ResetData() = 0;
    virtual void RewriteData() = 0;

    virtual QWidget* Widget() = 0;
    void KDBMessage(TKDBMessage& msg) override;

protected:
    // The message handlers; the defaults re-resolve the field and show,
    // write or redisplay it.
    virtual void KDBResetData();
    virtual void KDBRewriteData();
    virtual void KDBClearData() = 0;
    virtual void KDBResetState();
    virtual void KDBQueryData(TKDBMessage&) {}
    virtual void KDBCheckDataErr(TKDBMessage&) {}

    // Re-reads the field from the panel's dataset.
    void ResolveField();
    void HandleWidgetEvent(QEvent* e);
    void RefreshCaptionText();
    bool Destroying() const { return destroying_; }

    std::string kdbDataField_;
    TField* field_ = nullptr;
    TKDBPanel* panel_ = nullptr;
    QPointer<TKDBCaption> caption_;
    bool destroying_ = false;
};

// A bound control with a check and a query value.
class TKDBCheckedControl : public TKDBControl {
public:
    bool CheckAlways = false;
    TCheckData OnCheckData;
    TQueryDataEvent OnQueryData;

    // Runs the control's check; the message goes to the panel's LastErrorMsg.
    bool HasError();

protected:
    // The check itself: true with a message on an error.
    virtual bool CheckValue(std::string& msg) = 0;
    // The value the control adds to the query filter.
    virtual std::string QueryValue() = 0;
    void KDBQueryData(TKDBMessage& msg) override;
    void KDBCheckDataErr(TKDBMessage& msg) override;
    // The check when the focus leaves the control; anyPanel: the new focus
    // may be inside any panel, not only this one.
    void ExitCheck(QWidget* newFocus, bool anyPanel = false);
    // Runs OnCheckData; false when there is none.
    bool RunCheckData(const TVariant& now, std::string& msg, bool& err);
    // The label of the bound field for messages.
    std::string FieldLabel() const;
};

// Switches the input method on or off for a control. Input methods follow
// the focused widget here, so only the hint is set.
void ImeToChinese(QWidget* w, bool chinese);

// The widget side of a bound control on the Qt class Base: the widget's
// events reach the control, and the control counts as being destroyed from
// the start of the widget's destruction on. A derived control binds itself to
// its panel at the end of its own constructor.
template <class Base, class Control> class TKDBWidget : public Base, public Control {
public:
    explicit TKDBWidget(QWidget* parent) : Base(parent) {}
    ~TKDBWidget() override { this->Control::destroying_ = true; }
    QWidget* Widget() override { return this; }

protected:
    bool event(QEvent* e) override {
        this->HandleWidgetEvent(e);
        return Base::event(e);
    }
};

// A bound control that takes the focus: the input mode is set when it gets
// the focus, and its exit check runs when the focus leaves it.
template <class Base> class TKDBFocusWidget : public TKDBWidget<Base, TKDBCheckedControl> {
public:
    using TKDBWidget<Base, TKDBCheckedControl>::TKDBWidget;

protected:
    // Whether the input method turns to Chinese on the focus.
    virtual bool ChineseInput() const { return false; }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::FocusIn) ImeToChinese(this, ChineseInput());
        return TKDBWidget<Base, TKDBCheckedControl>::event(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        this->ExitCheck(QApplication::focusWidget());
    }
};

// ---------------------------------------------------------------------------

class TKDBExtAction : public QAction {
    Q_OBJECT
public:
    TKDBExtAction(TKDBActionType type, TKDBPanel* panel);
    TKDBActionType ActionType() const { return type_; }
    TKDBPanel* KDBPanel() const { return panel_; }
    bool Execute();

private:
    TKDBActionType type_;
    TKDBPanel* panel_;
};

// The container of an entry screen.
class TKDBPanel : public QFrame {
    Q_OBJECT
public:
    explicit TKDBPanel(QWidget* parent = nullptr);
    ~TKDBPanel() override;

    TDataSet* DataSet() const { return dataSource_->DataSet(); }
    void SetDataSet(TDataSet* ds);
    TDataSource* DataSource() const { return dataSource_.get(); }

    bool ConfirmDelete = true;
    bool GoEnter = true;
    bool QueryNull = false;
    std::string About() const { return "KDBControls"; }

    TShortCut ShortCut(TKDBActionType t) const;
    void SetShortCut(TKDBActionType t, TShortCut sc);
    TShortCut ShortCutAppend() const { return ShortCut(cactAppend); }
    TShortCut ShortCutClearShow() const { return ShortCut(cactClearShow); }

    TKDBStateType State() const { return state_; }
    bool InQuery() const { return inQuery_; }
    void SetInQuery(bool value);
    bool InClear() const { return inClear_; }
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;
    std::string LastErrorMsg;

    // Events.
    TCheckEvent BeforeScroll;
    TNotifyEvent AfterScroll;
    TCheckEvent BeforeAppend, BeforeUpdate, BeforeDelete, BeforeQuery, BeforeClear;
    TNotifyEvent AfterAppend, AfterUpdate, AfterDelete, AfterQuery, AfterClear;
    TNotifyEvent BeforeResetData, AfterResetData, BeforeRewriteData, AfterRewriteData;
    TActionSuccessEvent OnActionSuccess;
    TCheckErrorResult OnCheckErrorResult;
    TErrorEvent OnError;
    TInQueryChangeEvent InQueryChange;
    TFilterRecordEvent OnFilterRecord;
    TWarningEvent OnWarning;

    // Operations.
    void ResetData();
    void ResetState();
    void RewriteData();
    void ClearData();
    bool HasError();
    void DBAppend();
    void DBUpdate();
    void DBDelete();
    void DBShow();
    void DBClear();
    void DBClearShow();
    void DBFirst();
    void DBPrior();
    void DBNext();
    void DBLast();
    void DBQuery();
    void Warning(QWidget* control, const std::string& msg);
    void FocusNext();
    void FocusPrior();
    void BroadcastMsg(std::uint32_t msg, long param = 0);
    // Called once the screen has built its controls: clears them when there
    // is no open dataset.
    void Loaded();

    // Query mode.
    void AddQueryFilter(TField* field, const std::string& value);
    void ResetQueryFilter();
    struct FilterEntry {
        std::string Value;
        TField* Field;
    };
    const std::vector<FilterEntry>& QueryFilter() const { return filter_; }
    bool FilterCheck();
    bool FindFirst();
    bool FindPrior();
    bool FindNext();
    bool FindLast();
    bool FindRecord(bool restart, bool goForward);
    // The filter as an SQL condition with named parameters (:KDBQ0, :KDBQ1,
    // …) in place of the values; empty for an empty filter. The values come
    // from GetExtendedQueryParams, in order; BindExtendedQueryParams sets them
    // on a query whose statement holds the condition.
    std::string GetExtendedQuerySQL() const;
    std::vector<std::string> GetExtendedQueryParams() const;
    void BindExtendedQueryParams(TQuery& query) const;

    TKDBExtAction* Action(TKDBActionType t) const;
    const std::vector<TKDBExtAction*>& Actions() const { return actions_; }

    // Whether an operation of the panel is running (data-source
    // notifications are ignored meanwhile).
    bool Updating() const { return updating_; }
    bool Destroying() const { return destroying_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TKDBExtAction;
    void DataChanged();
    void StateChanged();
    void CheckedWrite(TKDBStateType state, const TCheckEvent& before, const TNotifyEvent& after,
                      const char* failText);
    void Move(TKDBStateType state);
    bool Find(bool restart, bool forward);
    void RefreshNavigators();
    void AttachActions();

    std::unique_ptr<TDataSource> dataSource_;
    std::vector<FilterEntry> filter_;
    std::vector<TKDBExtAction*> actions_;
    std::array<TShortCut, 10> shortcuts_{};
    TKDBStateType state_ = csttNone;
    bool updating_ = false;
    bool inQuery_ = false;
    bool inClear_ = false;
    bool searchBof_ = false;
    bool searchEof_ = false;
    bool destroying_ = false;
};

// ---------------------------------------------------------------------------

enum TKDBValidTextTypeMember { ceftUpperCase, ceftLowerCase, ceftNumber, ceftSpace, ceftSymbol };
using TKDBValidTextType = unsigned; // bits 1 << member
constexpr TKDBValidTextType AllTextTypes = 31;
enum TKDBUseBig5Type { cubAllow, cubOnly, cubNo };

// The error text of a field check: "[Caption]" and the reasons, Big5.
std::string GetDefaultErrorMsg(const std::string& caption, bool isEmptyError, bool isFormatError,
                               bool isKeyViolation);

namespace vkr {
// The two symbol sets of the automatic format (the first has a second hyphen).
extern const char* const KDBSymbolsA;
extern const char* const KDBSymbolsB;

struct KDBFilterSettings {
    std::string ValidSymbols = KDBSymbolsA;
    TKDBValidTextType ValidTextType = AllTextTypes;
    TKDBUseBig5Type UseBig5Type = cubAllow;
};
// The character filter of the bound edit: the text rebuilt to the allowed
// characters, and the caret (in bytes) moved after a converted character.
std::string KDBFilterText(const std::string& text, const KDBFilterSettings& s, int& caret);
// The class of a half-width character, or -1 for none.
int KDBCharType(unsigned char c, const std::string& validSymbols);
// The full-width Big5 pair of a printable ASCII character (empty for none),
// and the reverse (0 for none).
std::string KDBFullWidth(unsigned char c);
unsigned char KDBHalfWidth(const std::string& big5Char);
// Mask normalisation and check of the bound edit.
std::string KDBNormalizeMask(const std::string& mask);
bool KDBMaskMatches(const std::string& text, const std::string& mask, const std::string& validSymbols);
// Byte position <-> character position of a widget text.
int ByteToCharPos(const QString& text, int bytePos);
int CharToBytePos(const QString& text, int charPos);
} // namespace vkr

// A line edit whose length limit, caret and selection count Big5 bytes.
class TBig5LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBig5LineEdit(QWidget* parent = nullptr);
    // The text in Big5.
    std::string Text() const;
    void SetText(const std::string& big5);
    // The length limit in bytes (0: none).
    int MaxLength() const { return maxBytes_; }
    void SetMaxLength(int bytes);
    int SelStart() const;
    void SetSelStart(int bytePos);
    // The text before the change being validated.
    const QString& AcceptedText() const { return accepted_; }

private:
    int maxBytes_ = 0;
    QString accepted_;
};

class TKDBEdit : public TKDBFocusWidget<TBig5LineEdit> {
    Q_OBJECT
public:
    explicit TKDBEdit(QWidget* parent = nullptr);

    bool AutoSetFormat() const { return autoSetFormat_; }
    void SetAutoSetFormat(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    const std::string& CheckMask() const { return checkMask_; }
    void SetCheckMask(const std::string& mask);
    const std::string& ValidSymbols() const { return settings_.ValidSymbols; }
    void SetValidSymbols(const std::string& s);
    TKDBValidTextType ValidTextType() const { return settings_.ValidTextType; }
    void SetValidTextType(TKDBValidTextType t);
    TKDBUseBig5Type UseBig5Type() const { return settings_.UseBig5Type; }
    void SetUseBig5Type(TKDBUseBig5Type t);
    void SetMaxLength(int bytes);

    bool CheckEmpty = false;
    bool ImeChinese = false;
    TNotifyEvent OnChange;

    void SetKDBDataField(const std::string& name) override;
    void ResetData() override;
    void RewriteData() override;
    void ResetAlignment();
    void ResetDataFormat();
    void FilterText();

protected:
    void KDBResetData() override;
    void KDBResetState() override;
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return Text(); }
    bool ChineseInput() const override { return ImeChinese; }

private:
    void Changed();
    void ReResolve();

    bool autoSetFormat_ = true;
    TAlignment alignment_ = taLeftJustify;
    std::string checkMask_;
    vkr::KDBFilterSettings settings_;
    bool filtering_ = false;
};

class TKDBMaskEdit : public TKDBFocusWidget<QLineEdit> {
    Q_OBJECT
public:
    explicit TKDBMaskEdit(QWidget* parent = nullptr);
    bool CheckEmpty = false;
    bool ImeChinese = false;
    // The edit mask in the programs' notation ("!99/99;1;_").
    void SetEditMask(const std::string& mask);
    const std::string& EditMask() const { return editMask_; }
    std::string Text() const;

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { clear(); }
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return Text(); }
    bool ChineseInput() const override { return ImeChinese; }

private:
    std::string editMask_;
};

enum TCaptionLayout { clCaptionLeft, clCaptionTop };

class TKDBCaption : public QLabel {
    Q_OBJECT
public:
    explicit TKDBCaption(QWidget* parent = nullptr);
    ~TKDBCaption() override;

    QWidget* FollowControl() const { return follow_; }
    void SetFollowControl(QWidget* control);
    TCaptionLayout CaptionLayout() const { return layout_; }
    void SetCaptionLayout(TCaptionLayout l);
    int SpaceWidth() const { return spaceWidth_; }
    void SetSpaceWidth(int w);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c);
    bool AutoSetCaption() const { return autoSetCaption_; }
    void SetAutoSetCaption(bool v);

    std::string GetCaptionStr() const;
    void ResetCaptionText();
    void ResetCaptionPos();
    void ResetCaptionVisible();
    void ResetCaptionEnabled();
    // The followed control is going away: the caption lets go of it.
    void ForgetControl() { follow_ = nullptr; }

private:
    void Detach();
    QPointer<QWidget> follow_;
    TCaptionLayout layout_ = clCaptionLeft;
    int spaceWidth_ = 6;
    std::string caption_;
    bool autoSetCaption_ = true;
};

class TKDBLabel : public TKDBWidget<QLabel, TKDBControl> {
    Q_OBJECT
public:
    explicit TKDBLabel(QWidget* parent = nullptr);
    std::string Caption() const;
    void SetCaption(const std::string& c);
    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { SetCaption({}); }
};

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
    void KDBClearData() override { SetChecked(false); }
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return checked_ ? checkedValue_ : std::string(); }
    void nextCheckState() override;

private:
    std::vector<TKDBRadioButton*> Group() const;
    bool checked_ = false;
    bool defaultChecked_ = false;
    bool suppressClick_ = false;
    std::string checkedValue_;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TKDBComboBox : public TKDBFocusWidget<QComboBox> {
    Q_OBJECT
public:
    explicit TKDBComboBox(QWidget* parent = nullptr);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    int DefaultItemIndex = -1;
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

class TKDBDateEdit : public TKDBWidget<TCustomDateEdit, TKDBCheckedControl> {
    Q_OBJECT
public:
    explicit TKDBDateEdit(QWidget* parent = nullptr);
    ~TKDBDateEdit() override;
    bool CheckEmpty = false;

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { Clear(); }
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override;
    void KDBQueryData(TKDBMessage& msg) override;
};

// The code picker: an edit for the code and a list of the code names, both
// read from a code table.
class TKDBCodeComboBox : public TKDBWidget<QWidget, TKDBCheckedControl> {
    Q_OBJECT
public:
    explicit TKDBCodeComboBox(QWidget* parent = nullptr);
    ~TKDBCodeComboBox() override;

    bool Active() const { return active_; }
    void SetActive(bool v);
    bool CheckEmpty = false;
    bool MustInCodes = true;
    bool AutoEditWidth() const { return autoEditWidth_; }
    void SetAutoEditWidth(bool v);
    int EditWidth() const { return editWidth_; }
    void SetEditWidth(int w);
    const std::string& CodeDatabaseName() const { return query_.DatabaseName; }
    void SetCodeDatabaseName(const std::string& n) { query_.DatabaseName = n; }
    const TStrings& CodeSQL() const { return codeSQL_; }
    void SetCodeSQL(const std::string& sqlText);
    const std::string& CodeTableName() const { return codeTableName_; }
    void SetCodeTableName(const std::string& name);
    TParams& CodeParams() { return query_.Params(); }
    const std::string& CodeNameField() const { return codeNameField_; }
    void SetCodeNameField(const std::string& f) { codeNameField_ = f; }
    const std::string& CodeIDField() const { return codeIDField_; }
    void SetCodeIDField(const std::string& f);
    const std::vector<std::string>& CodeIDList() const { return codes_; }
    std::vector<std::string> CodeNameList() const;
    bool EditReadOnly() const { return edit_->isReadOnly(); }
    void SetEditReadOnly(bool v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);

    std::string CodeID() const { return edit_->Text(); }
    void SetCodeID(const std::string& code) { edit_->SetText(code); }
    std::string CodeName() const;
    void SetCodeName(const std::string& name);

    TNotifyEvent OnChange;
    TNotifyEvent BeforeGetCode, AfterGetCode;
    std::function<void(QObject* Sender, int Key)> OnKeyUp;

    void GetCode();
    // A fixed list of codes and their names in place of the statement's rows.
    void SetCodeList(const std::vector<std::string>& ids, const std::vector<std::string>& names);
    void InitControl();
    bool IDPass() const;
    void ResetCodeID();
    // Loads the lists once the control's properties are set.
    void Loaded();

    void ResetData() override;
    void RewriteData() override;
    TBig5LineEdit* CodeEdit() const { return edit_; }
    QComboBox* NameList() const { return combo_; }
    // Room for the code, and beside it for the list with its arrow and a
    // name, so a layout does not squeeze the names away.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return CodeID(); }
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void EditChanged();
    void ListChanged();
    std::string Statement() const;

    TBig5LineEdit* edit_;
    QComboBox* combo_;
    TQuery query_;
    TStrings codeSQL_;
    std::string codeTableName_, codeNameField_, codeIDField_;
    std::vector<std::string> codes_;
    bool active_ = false;
    bool autoEditWidth_ = true;
    int editWidth_ = 80;
    bool tabStop_ = true;
    bool busy_ = false;
};

// A read-only grid showing the panel's dataset.
class TKDBGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TKDBGrid(QWidget* parent = nullptr);
    ~TKDBGrid() override;
    void SetKDBPanel(TKDBPanel* panel);
    TKDBPanel* KDBPanel() const { return panel_; }
    // Reloads the rows from the dataset.
    void Refresh();
    // The columns shown, in order, each with its title ("" for the field's
    // label); none given shows every field.
    struct Column {
        std::string Field, Title;
    };
    std::vector<Column> Columns;

protected:
    bool event(QEvent* e) override;

private:
    class Link;
    std::unique_ptr<Link> link_;
    TKDBPanel* panel_ = nullptr;
};

// ---------------------------------------------------------------------------

enum TKDBBitBtnKind {
    cbkAppend,
    cbkUpdate,
    cbkDelete,
    cbkClearShow,
    cbkQuery,
    cbkFirst,
    cbkPrior,
    cbkNext,
    cbkLast,
    cbkQuit,
    cbkHelp,
    cbkCustom
};

enum TKDBNavBtn {
    cbnbAppend,
    cbnbUpdate,
    cbnbDelete,
    cbnbClearShow,
    cbnbQuery,
    cbnbFirst,
    cbnbPrior,
    cbnbNext,
    cbnbLast,
    cbnbQuit
};
using TKDBNavBtns = unsigned; // bits 1 << TKDBNavBtn
constexpr TKDBNavBtns AllNavBtns = 1023;

using TKDBBitBtnBeforeClickEvent =
    std::function<void(QObject* Sender, TKDBBitBtnKind BtnKind, bool& CanActive)>;
using TKDBBitBtnAfterClickEvent = std::function<void(QObject* Sender, TKDBBitBtnKind BtnKind)>;

// The caption of a button kind (Big5; empty for cbkCustom).
std::string KDBButtonCaption(TKDBBitBtnKind kind);

class TKDBBitBtn : public QPushButton, public TKDBMessageTarget {
    Q_OBJECT
public:
    explicit TKDBBitBtn(QWidget* parent = nullptr);
    TKDBBitBtn(TKDBBitBtnKind kind, QWidget* parent);
    ~TKDBBitBtn() override;

    TKDBBitBtnKind Kind() const { return kind_; }
    void SetKind(TKDBBitBtnKind k);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool ActionEnabled() const { return actionEnabled_; }
    void SetActionEnabled(bool v);
    bool Active() const { return active_; }
    void SetActive(bool v);
    int ModalResult() const { return modalResult_; }
    std::string Caption() const;
    void SetCaption(const std::string& c);
    TKDBPanel* KDBPanel() const { return panel_; }
    virtual void SetKDBPanel(TKDBPanel* p) { panel_ = p; }

    TKDBBitBtnBeforeClickEvent BeforeClick;
    TKDBBitBtnAfterClickEvent AfterClick;
    TNotifyEvent OnClick;

    void Click();
    void KDBMessage(TKDBMessage& msg) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ApplyEnabled();
    void ClearShowCaption(bool clear);

    TKDBBitBtnKind kind_ = cbkCustom;
    bool enabled_ = true;
    bool actionEnabled_ = true;
    bool active_ = false;
    bool clicking_ = false;
    int modalResult_ = 0;
    TKDBPanel* panel_ = nullptr;
};

class TKDBNavigator : public QFrame {
    Q_OBJECT
public:
    explicit TKDBNavigator(QWidget* parent = nullptr);
    ~TKDBNavigator() override;

    bool TwoRows() const { return twoRows_; }
    void SetTwoRows(bool v);
    TKDBNavBtns VisibleBtns() const { return visible_; }
    void SetVisibleBtns(TKDBNavBtns v);
    TKDBNavBtns EnabledBtns() const { return enabled_; }
    void SetEnabledBtns(TKDBNavBtns v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    void SetBeforeClick(TKDBBitBtnBeforeClickEvent e);
    void SetOnClick(TNotifyEvent e);
    void SetAfterClick(TKDBBitBtnAfterClickEvent e);

    TKDBPanel* KDBPanel() const { return panel_; }
    virtual void SetKDBPanel(TKDBPanel* p);
    TKDBBitBtn* Button(TKDBNavBtn b) const { return buttons_[b]; }
    void BtnClick(int index);
    void ResetButtons();
    void ResizeButtons();
    void SetButtonKDBPanel();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::array<TKDBBitBtn*, 10> buttons_{};
    bool twoRows_ = true;
    TKDBNavBtns visible_ = AllNavBtns;
    TKDBNavBtns enabled_ = AllNavBtns;
    bool tabStop_ = false;
    TKDBBitBtnBeforeClickEvent beforeClick_;
    TNotifyEvent onClick_;
    TKDBBitBtnAfterClickEvent afterClick_;
    TKDBPanel* panel_ = nullptr;
};

// ---------------------------------------------------------------------------

// The shared warning bubble: shows a message near a control and hides itself
// after 3000 ms.
class TWarningWindow : public QLabel {
    Q_OBJECT
public:
    TWarningWindow();
    void ShowWarning(int x, int y, const std::string& msg);
    QTimer* Timer() { return &timer_; }
    std::string Message() const;

private:
    QTimer timer_;
};

// The one warning bubble of the program.
TWarningWindow* WarningWindow();

TKDBPanel* GetKDBPanelParent(QWidget* control);
TField* GetKDBField(const std::string& fieldName, TKDBPanel* panel);
TField* GetKDBCompField(QWidget* control);
TKDBCaption* GetFollowKDBCaption(QWidget* control);
TKDBPanel* GetKDBCompKDBPanel(QWidget* control);
void CloseWarning();
TKDBExtAction* GetActionByType(const std::vector<TKDBExtAction*>* list, TKDBActionType type);
