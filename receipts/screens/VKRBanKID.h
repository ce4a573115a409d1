#pragma once
// The bank picker "公庫代號": a branch of the shipped bank tables by bank
// kind, county and head bank; its choice goes back to the payment-method form.

#include "receipts/PaymentMethod.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

class TfrmVKRBanKID : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVKRBanKID(QWidget* parent = nullptr);
    // Shows the branches of the chosen kind, county and head bank.
    void FillGrid();
    // Takes the current row and closes.
    void Confirm();

    QComboBox *cbKind, *cbCounty, *cbHead;
    QTableWidget* grid;
    QPushButton *btOK, *btExit;
    // The choice (after Confirm).
    std::string Kind, County, Head, Branch;

private:
    void KindChanged();
    std::vector<vkr::BranchRow> rows_;
};
