#pragma once
// The payment-method form "繳稅方式登錄": the taxpayers of the period with
// their recorded method, and the method to record for one or several of them.

#include "receipts/PaymentMethod.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TfrmVKRWS310 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVKRWS310(QWidget* parent = nullptr);

    // Shows the rows again (after a change of sort or an update).
    void FillGrid();
    // Chooses a payment mode (1-5) and sets the controls for it.
    void SetMode(int mode);
    int Mode() const { return iWayStatus; }
    // A mouse click on a grid row.
    void RowClicked(int row);
    // Writes the chosen method for the marked rows.
    void Update();
    bool Marked(int row) const;
    const std::vector<vkr::PaymentRow>& Rows() const { return rows_; }

    QRadioButton* rbMode[5];
    QRadioButton *rbSingle, *rbMulti, *rbSortBan, *rbSortMode;
    QLineEdit *edBan, *edDate, *edHead, *edBranch;
    QComboBox *cbKind, *cbCounty;
    QPushButton *btBank, *btAll, *btNone, *btUpdate, *btExit, *btHelp;
    QTableWidget* grid;
    QPlainTextEdit* memoLog;
    QPlainTextEdit* memoHelp;
    QGroupBox* gbNote;
    QLabel* lbNote;
    QLabel* lbHint;

    // Copies a bank picker choice into the bank fields.
    void SetBank(const std::string& kind, const std::string& county, const std::string& head,
                 const std::string& branch);

protected:
    // Enter along the entry order; a double click closes the help text.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void LoadRow(int row);
    void SelectionModeChanged();
    void KindChanged();
    void BanTyped();
    void ClearMarks();
    void MarkRow(int row, bool on);
    int iWayStatus = 1;
    std::string sPayDate;
    std::vector<vkr::PaymentRow> rows_;
};

// Opens the form modally.
void ShowVKRWS310(QWidget* parent);
