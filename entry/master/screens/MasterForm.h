#pragma once
// The frame the taxpayer and agent screens share: the data-entry panel on a
// live query of one master table, the controls area, the read-only grid, the
// navigator, the help memo and its button, and the status bar; the status
// texts, the query over the table, the delete confirmation, the key-violation
// message and the question before closing.

#include "components/kdb/KDBCtrls.h"
#include "platform/bde/DBTables.h"
#include "platform/vcl/Forms.h"

#include <QPointer>

#include <functional>
#include <map>

#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

class TMasterDataForm : public TForm {
    Q_OBJECT
public:
    ~TMasterDataForm() override;

    // Kind 0: first panel; kind 1: a beep and the third panel; kind 2: the
    // second panel. With the form's own status bar hidden the texts go to the
    // main window's.
    void StateMessage(int kind, const std::string& text);
    std::string StateText(int panel) const;
    // The caption placed beside a control.
    QLabel* CaptionOf(QWidget* w) const;

    TKDBPanel* KDBPanel1 = nullptr;
    TQuery qry;
    TKDBGrid* grid = nullptr;
    TKDBNavigator* KDBNavigator1 = nullptr;
    QPlainTextEdit* mmhelp = nullptr;
    QToolButton* btnHelp = nullptr;
    QStatusBar* stbState = nullptr;

    // A code combo over a fixed list of codes and names, and one over the
    // county codes of the code table.
    static void SetFixedCodes(TKDBCodeComboBox* c,
                              const std::vector<std::pair<std::string, std::string>>& codes);
    static void SetCountyCodes(TKDBCodeComboBox* c);
    // A code combo over rows of VKRDB1_CODE: sql selects ID and DESCRIPTION
    // with the parameter :kind.
    static void SetKindCodes(TKDBCodeComboBox* c, const std::string& sql, const std::string& kind);
    // Sets a bound edit's input rule: its length in bytes, the character
    // classes, Big5 use, whether it is required and whether it takes Chinese input.
    static TKDBEdit* SetupEdit(TKDBEdit* e, int max, TKDBValidTextType types, TKDBUseBig5Type big5,
                               bool required = false, bool chinese = false);
    // Shows the form maximized and modally, then frees it.
    static void ShowMaximizedModal(TMasterDataForm* form);

protected:
    TMasterDataForm(QWidget* parent, const std::string& caption, std::string table);
    // Builds a labelled control in the next free place of the controls area.
    template <class C> C* AddControl(const std::string& field, const std::string& label, int span = 1) {
        auto* c = new C(area_);
        Place(c, label, span);
        c->SetKDBDataField(field);
        return c;
    }
    void Place(QWidget* w, const std::string& label, int span);
    // Starts a new group of controls under a title.
    void AddGroup(const std::string& title);
    // Opens the query and binds the panel; the column labels are set on the
    // fields; the help text is loaded (missingText shown when it cannot be).
    void Start(const std::vector<std::pair<std::string, std::string>>& labels, const std::string& helpFile,
               const std::string& missingText);
    // Shows the hint of a control in the status bar when it gets the focus.
    void HintOnEnter(QWidget* w, const std::string& hint);
    bool eventFilter(QObject* o, QEvent* e) override;
    // Puts the focus on the panel's first field unless a field of it has it.
    void FocusPanel();
    void showEvent(QShowEvent* e) override;
    // Shows a failing save check and focuses its control.
    void SaveError(const std::string& field, const std::string& message);
    QWidget* ControlOf(const std::string& field) const;

    std::string table_;
    // The database and statement of the query (all rows of the table of the
    // code database unless set), and its parameters.
    std::string database_ = "VKRCODE";
    std::string statement_;
    std::function<void(TQuery&)> bindQuery_;

private:
    QWidget* area_ = nullptr;
    QGridLayout* areaLayout_ = nullptr;
    int row_ = 0, col_ = 0;
    std::vector<QLabel*> panels_;
    std::map<QObject*, QLabel*> captions_;
    std::vector<std::pair<QObject*, std::string>> hints_;
    QPointer<QMenuBar> menuBar_;
};
