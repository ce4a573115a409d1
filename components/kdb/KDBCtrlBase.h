#pragma once
// The bound-control contract of the data-entry control framework: panel
// states, messages and events, the control every bound widget is, the
// widget templates that forward to it, and the look-ups by control.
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
class TKDBExtAction;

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
    // The text of the bound field to show, as OnResetData leaves it (empty
    // without a field or for a blob); the caption's text is refreshed.
    std::string ShownFieldText();
    // Writes the control's text to the bound field (not to a blob), through
    // OnRewriteData.
    void WriteFieldText(std::string value);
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
    // Whether OnCheckData finds an error in the value; its message is kept
    // only then.
    bool CheckDataFails(const TVariant& now, std::string& msg);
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

TKDBPanel* GetKDBPanelParent(QWidget* control);
TField* GetKDBField(const std::string& fieldName, TKDBPanel* panel);
TField* GetKDBCompField(QWidget* control);
TKDBCaption* GetFollowKDBCaption(QWidget* control);
TKDBPanel* GetKDBCompKDBPanel(QWidget* control);
void CloseWarning();
TKDBExtAction* GetActionByType(const std::vector<TKDBExtAction*>* list, TKDBActionType type);
