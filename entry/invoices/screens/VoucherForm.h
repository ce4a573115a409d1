#pragma once
// The frame of the voucher entry screens: a heading, one edit per column in
// tab order (Return moves to the next shown field), the panel keys (F2 add,
// F3 change, F4 delete, F7/F8 prior/next row, F12 quit), a read-only grid
// of the taxpayer's rows and a row counter. The screen's work object does the
// checks and the storing; the frame only moves texts.

#include "components/kdb/KDBCtrls.h"
#include "entry/invoices/InvoiceEntry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vkr {

// What the main window does for the entry screens; the program fills it in,
// tests may replace it.
struct EntryHost {
    // Shows a screen as a child window of the main window.
    std::function<void(QWidget*)> OpenMdi;
    // Switches the main menu on or off.
    std::function<void(bool)> MenuSwitch;
    // Brings an open screen of that class for the BAN to the front; false
    // when there is none.
    std::function<bool(const std::string& className, const std::string& ban)> BanFormExist;
    // A registered screen by class name (nullptr when there is none).
    std::function<QWidget*(const std::string& className)> CreateScreen;
};
EntryHost& TheEntryHost();

} // namespace vkr

class TVoucherForm : public QWidget {
    Q_OBJECT
public:
    explicit TVoucherForm(QWidget* parent = nullptr);

    QLineEdit* edBAN;
    QLineEdit* edLOSN;
    QLabel* lbApplyer;
    QLineEdit* edtRecordCount;
    QLabel* mmExplanation;
    QTableWidget* DBGrid1;
    QPlainTextEdit* mmHelp;   // the screen's help text, hidden at first
    QToolButton* btnHelp;     // "顯示填表說明": shows or hides it
    QLabel* lbKeys;           // the keys of the panel
    QWidget* plOther = nullptr;
    QPushButton *BtnCount = nullptr, *BiBnUpdAll = nullptr, *BiBnDelAll = nullptr;

    // The edit of a column (nullptr for none).
    QLineEdit* Edit(const std::string& field) const;
    // The texts in Big5.
    std::string Text(const std::string& field) const;
    void SetText(const std::string& field, const std::string& big5);
    void ShowField(const std::string& field, bool shown);
    // Shows a field, or hides and empties it.
    void ShowOrEmpty(const std::string& field, bool shown);
    void SetCaption(const std::string& field, const std::string& big5);
    // Focuses the control of a field, when it can take the focus.
    void FocusField(const std::string& field);
    // The values of the grid row shown (by column), empty without one.
    const std::map<std::string, std::string>& CurrentRow() const;
    int CurrentIndex() const { return current_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    // The panel's operations.
    virtual void DBAppend() = 0;
    virtual void DBUpdate() = 0;
    virtual void DBDelete() = 0;
    // Query mode (F5): the filled fields restrict the list to rows holding
    // those values; a query without rows says so and shows the whole list
    // again. F5 again leaves it.
    void DBQuery();
    bool InQuery() const { return inQuery_; }
    // Shows the row at that index of the grid.
    void ShowRow(int index);

protected:
    // Loads the help text of the help folder into the help memo; a missing or
    // unreadable file shows missingUtf8 with the file name in double quotes
    // and the screen goes on without it.
    void LoadHelp(const std::string& fileName, const char* missingUtf8);
    QLineEdit* AddEdit(const std::string& field, const char* captionUtf8, int maxLength);
    // A code field: the code's edit beside the drop-down list of the code
    // names, read from the code folder by the statement (none: a fixed list
    // set afterwards). Its edit is the field's edit.
    // mustInCodes false: a code outside the list may be typed.
    TKDBCodeComboBox* AddCodeBox(const std::string& field, const char* captionUtf8, int maxLength,
                                 const char* sql = nullptr, bool mustInCodes = true);
    // Reads a code box's list again with these parameter values (an error
    // leaves the list empty).
    static void ReloadCodes(TKDBCodeComboBox* box,
                            const std::vector<std::pair<std::string, std::string>>& params);
    // Fills a code box with entries.
    static void SetCodes(TKDBCodeComboBox* box, const std::vector<vkr::CodeEntry>& codes);
    QCheckBox* AddCheck(QCheckBox* box);
    void AddControl(QWidget* w, const char* captionUtf8, const std::string& field = {});
    // Reads the rows of the statement (parameters by name) into the grid.
    void ReloadGrid(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params,
                    const std::vector<std::pair<std::string, const char*>>& columns,
                    const std::function<void(std::map<std::string, std::string>&)>& calc = {});
    // What a save came to: the success text (true), or the refused field
    // focused (false).
    bool Saved(const vkr::SaveOutcome& out, bool update);
    // A row is shown and the user confirms its deletion.
    bool ConfirmDelete() const;
    // The serial number of the row shown.
    double CurrentSerial() const;
    // Fills the fields from the row's columns of the same names (trimmed).
    void FillFields(const std::map<std::string, std::string>& row, const std::vector<const char*>& fields);
    // Reads the list again.
    virtual void Requery() = 0;
    // Fills the fields from a stored row.
    virtual void RowShown(const std::map<std::string, std::string>& row) = 0;
    // The next shown, enabled field after w in tab order.
    void FocusNext(QWidget* w);
    // The field control that is or holds o (nullptr for none).
    QWidget* FieldControlOf(QObject* o) const;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Runs a panel key (F2 to F12); false for any other key.
    bool PanelKey(QKeyEvent* k);
    // Another entry screen is open and not closing.
    bool OtherScreenOpen() const;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // The debug-only panel plOther with the bulk tools over the rows of the
    // kind ("2" purchases, "3" sales); marks adds the check boxes' values to
    // the assignments, refresh reloads the screen.
    void AddBulkTools(const std::string& kind,
                      std::function<void(std::vector<std::pair<std::string, std::string>>&)> marks,
                      std::function<void()> refresh);
    // The taxpayer in edBAN, edLOSN and the heading.
    void ShowTaxpayer(const vkr::EntryTaxpayer& t);
    // The heading of the taxpayer; names of more than 50 bytes get a smaller font.
    void SetHeading(const std::string& ban, const std::string& name, const std::string& losn);

    QGridLayout* fields_;
    std::vector<QWidget*> order_;
    std::map<std::string, QLineEdit*> edits_;
    std::map<std::string, QWidget*> controls_;
    std::map<std::string, QLabel*> captions_;
    std::vector<std::map<std::string, std::string>> rows_;
    int current_ = -1;
    bool inQuery_ = false;
    bool queryable_ = true;
    std::vector<std::pair<std::string, std::string>> query_;
    bool closing_ = false;
    bool edited_ = false; // typed or picked since the last save or row shown
};
