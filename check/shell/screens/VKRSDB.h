#pragma once
// The taxpayer picker: one modal window behind SelectBAN (taxpayers or
// agents of a table) and SelectSameAgentBAN (the clients of one agent whose
// return files lie in a folder). Both return the folder chosen for the work
// that follows and the identifiers picked. The rows come from the core
// (VKRSDBList); the window only shows and collects them.

#include "check/shell/VKRSDBList.h"
#include "platform/vcl/Forms.h"

#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace chk {

class TfrmSelectDB : public TForm {
    Q_OBJECT
public:
    explicit TfrmSelectDB(QWidget* parent = nullptr);

    // Sets the window up for a list kind (the routines below then show it).
    void PrepareSelectBAN(const std::string& tbName, const std::string& fieldName, const std::string& Caption,
                          int ListTP);
    void PrepareSameAgent(const std::string& Path, const std::string& AgentBAN, const std::string& Caption);
    // What showing the window does: the remembered folder, the filter, the list.
    void FormShow();
    // What closing it does: remembers the folder.
    void FormClose();
    // Builds the list from the folder and the filter.
    void ResetDirFiles();
    // The chosen folder, ending in "/".
    std::string GetDir();
    int SelectedCount() const;
    // The rows chosen, in list order.
    std::vector<std::string> ChosenRows() const;
    // Inverts every check mark ("全選", a double click on a header).
    void InvertAll();
    // A click at x pixels from a row's left edge toggles it when x > 14.
    void ClickRow(int row, int x);

    QGroupBox* gbGroup;
    QRadioButton* rbDefaultPath;
    QRadioButton* rbSelectPath;
    QLineEdit* edDir;
    QPushButton* btnBrowseDir;
    QLabel* Label_DefaultPath;
    QWidget* Panel5;
    QRadioButton* rbAll;
    QRadioButton* rbNotFiled;
    QRadioButton* rbFiled;
    QLabel* plSelectAll;
    QLabel* lbMsg;
    QLabel* plLabelCaption;
    QListWidget* clbSelectBAN;
    QListWidget* lbxSelectBAN;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* BitBtn1;

    int iPIndex = 0;

    // "...": the folder is asked of the user; the list is built again.
    void BrowseDir();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void UpdateOk();
    void FolderChoiceChanged();

    std::string ftbName, ffieldName, fPath, fAgentBAN;
    int fListTP = 0;
    int fBANKind = 0;
    bool closed_ = false;
};

extern TfrmSelectDB* frmSelectDB;

// Shows the picker for a table list (kinds 0, 1 and 3); result becomes
// [folder, BAN, …] or empty.
void SelectBAN(const std::string& tbName, const std::string& fieldName, const std::string& Caption,
               std::vector<std::string>& result, int ListTP);
// Shows the picker for the clients of an agent (kind 2).
void SelectSameAgentBAN(const std::string& Path, const std::string& AgentBAN, const std::string& Caption,
                        std::vector<std::string>& result);

} // namespace chk
