#pragma once
// The print dialog of the purchase and sale lists: a BAN, the list, the
// range of entry dates and the order; "執行" shows the list in the preview.

#include "entry/invoices/PurchaseSaleLists.h"

#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class TFrmVKRWS151 : public QDialog {
    Q_OBJECT
public:
    // initialList: 1 opens on the sale list, 0 on the purchase list.
    explicit TFrmVKRWS151(int initialList = 0, QWidget* parent = nullptr);

    // The choice as the controls hold it.
    vkr::BuySaleListChoice Choice() const;
    // Rebuilds the sort options of the chosen list.
    void ShowBANText();
    void BitBtn1Click();

    QLineEdit* mskBAN = nullptr;
    QButtonGroup* rgAskRPT = nullptr;
    QButtonGroup* rgAskDataYM = nullptr;
    QLineEdit* cdedStartDate = nullptr;
    QLineEdit* cdedEndDate = nullptr;
    QButtonGroup* rgAskSorting = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    void rgAskRPTClick();
    QGroupBox* sortBox_ = nullptr;
    QVBoxLayout* sortLayout_ = nullptr;
    std::vector<std::string> shownSorts_;
    int lastList_ = -1;
};

// Opens the dialog modally (from the menu and the filing-flow guide).
void ShowVKRWS151(QWidget* parent = nullptr, int initialList = 0);
