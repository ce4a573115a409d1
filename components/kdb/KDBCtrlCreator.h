#pragma once
// Tools that lay out an entry screen's panel: name every bound control after
// its field, give every bound control a caption, and build a screen's
// controls from a data dictionary (a folder holding the tables DDStructs and
// CompList; one DDStructs row per control of a screen).

#include "components/kdb/KDBCtrls.h"
#include "platform/vcl/Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

// The three commands of the panel editor.
class TKDBPanelEditor {
public:
    explicit TKDBPanelEditor(TKDBPanel* panel) : panel_(panel) {}
    static int GetVerbCount() { return 3; }
    // "物件自動命名", "自動建立對應TKDBCaption", "自動物件組..." (Big5).
    static std::string GetVerb(int index);
    void ExecuteVerb(int index);

    // Command 0: names the bound controls of the panel after their fields.
    void NameControls();
    // Command 1: gives every bound control without one a caption.
    void CreateCaptions();
    // Command 2: the generator form; afterwards the captions and names as
    // its check boxes say.
    void RunGenerator();

private:
    TKDBPanel* panel_;
};

namespace vkr {
// The name text for a stem: a leading digit dropped, every character other
// than 0-9, A-Z and a-z made "_".
std::string KDBNameText(const std::string& stem);
// A unique name on the form for `control` built from `text`: the text itself
// when no other control of the same class uses it, else the text followed by
// one more than the largest number already used.
std::string KDBUniqueName(QWidget* form, QWidget* control, const std::string& text);
} // namespace vkr

class TfrmKDBCodeCreator : public TForm {
    Q_OBJECT
public:
    explicit TfrmKDBCodeCreator(QWidget* parent = nullptr);
    ~TfrmKDBCodeCreator() override;

    TKDBPanel* Panel = nullptr;
    bool AutoGiveName = true;
    bool AutoCreateKDBCaption = true;

    // Opens the dictionary of a folder; false when it lacks either table.
    bool OpenDB(const std::string& folder);
    void CloseDB();
    bool Active() const { return open_; }
    void GetTableNameList();
    void GetScreenIDList();
    // Builds the controls of the chosen table and screen on the panel.
    void CreateControls();

    QLineEdit* edDataPath;
    QPushButton* btnBrowseDir;
    QPushButton* btnActive;
    QComboBox* cboTableName;
    QComboBox* cboScreenID;
    QCheckBox* cboAutoGiveName;
    QCheckBox* cboAutoCreateKDBCaption;
    QPushButton* btnCreate;
    QPushButton* btnClose;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::string folder_;
    bool open_ = false;
};
