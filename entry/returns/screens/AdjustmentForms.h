#pragma once
// The year-end adjustment tables (direct deduction: TfrmVKRWS143A, ratio
// method: TfrmVKRWS143B) and their launcher, over
// entry/returns/AdjustmentEntry.h.

#include "entry/returns/AdjustmentEntry.h"
#include "platform/vcl/Forms.h"

#include <QDialog>

#include <map>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TBig5LineEdit;

class TAdjustmentForm : public TForm {
    Q_OBJECT
public:
    TAdjustmentForm(char form, const std::string& ban, QWidget* parent);

    vkr::TAdjustmentTable Table;
    QLineEdit* edBAN = nullptr;
    QLabel* lbHead = nullptr;
    TBig5LineEdit *kdbEdt_DATA_BG_YR = nullptr, *kdbEdt_DATA_BG_MM = nullptr, *kdbEdt_DATA_ED_YR = nullptr,
                  *kdbEdt_DATA_ED_MM = nullptr, *kdbEdt_BEGIN_DATE = nullptr, *kdbEdt_DATA_YR = nullptr,
                  *kdbEdt_DATA_MM = nullptr;
    std::map<std::string, TBig5LineEdit*> Amounts; // by column
    std::map<std::string, QLineEdit*> Sums;        // "A", "B", ...
    QLineEdit* edit_NoCreditRateYR = nullptr;
    QLineEdit* Edit_AdjuTax = nullptr;
    QLineEdit* Edit_Date = nullptr;
    QTableWidget* Grid = nullptr;
    QPlainTextEdit* Help = nullptr;
    QPushButton *btnAppend = nullptr, *btnUpdate = nullptr, *btnDelete = nullptr, *btnClear = nullptr,
                *btnQuit = nullptr;

    vkr::AdjustmentRow Entered() const;
    bool Append();
    bool Update();
    bool DeleteRow();
    void Clear();
    // Shows the stored rows and the totals.
    void Refresh();
    // Puts a stored row into the edits.
    void ShowRow(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::vector<std::map<std::string, std::string>> rows_;
    int current_ = -1;
};

class TfrmVKRWS143A : public TAdjustmentForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS143A(const std::string& ban, QWidget* parent = nullptr)
        : TAdjustmentForm('A', ban, parent) {}
};

class TfrmVKRWS143B : public TAdjustmentForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS143B(const std::string& ban, QWidget* parent = nullptr)
        : TAdjustmentForm('B', ban, parent) {}
};

// Opens a table for the BAN modally after the other method's rows may go
// (asked; instruction: the entry note comes first); false when the user kept
// them and nothing opened.
bool OpenAdjustmentTable(char form, const std::string& ban, QWidget* parent, bool instruction);

// The launcher: BAN, then the table that fits the taxpayer.
class TFrmVKRWS143 : public QDialog {
    Q_OBJECT
public:
    // caller: "sb143A" (direct-deduction entry) or "sb143B" (ratio entry).
    TFrmVKRWS143(std::string caller, QWidget* parent = nullptr);
    const std::string GsCaller;
    TBig5LineEdit* MaskEdit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    // "繼續".
    void Continue();
};

// From the flow guide: arg 1 the direct-deduction entry, 2 the ratio entry.
void ShowVKRWS143(QWidget* parent, int arg);
