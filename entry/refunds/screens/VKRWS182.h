#pragma once
// The print dialog of the refund lists: the zero-rate sales list (filing
// kind, copies of manual filing, range of entry dates, order) or the
// fixed-asset refund list (order) of one taxpayer.

#include "entry/refunds/RefundListPrints.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TKDBMaskEdit;

class TVKRWS182_f : public QDialog {
    Q_OBJECT
public:
    explicit TVKRWS182_f(QWidget* parent = nullptr);

    // The choices as the zero-rate print reads them.
    vkr::ZeroRatePrintChoice ZeroRateChoice() const;
    void rgPrintKindClick();
    void rgFilingClick();
    void btnRunClick();

    QLineEdit* MaskEdit1 = nullptr;
    QButtonGroup *rgPrintKind = nullptr, *rgFiling = nullptr, *rgRange = nullptr, *rgOrder = nullptr;
    QCheckBox* cbCopy[3] = {};
    TKDBMaskEdit *edFrom = nullptr, *edTo = nullptr;
    QGroupBox *gbFiling = nullptr, *gbRange = nullptr, *gbOrder = nullptr;
    QRadioButton* rbOrder[3] = {};
    QLabel* lbNote[3] = {};
    QPushButton *btnRun = nullptr, *btnExit = nullptr;

private:
    void Enable(bool on);
};

// Opens the dialog modally (main menu and flow guide).
void ShowVKRWS182(QWidget* parent = nullptr);
