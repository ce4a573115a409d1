#pragma once
// The court-auction purchase evidence screen of one taxpayer, opened from
// the purchase entry prompt with the taxpayer typed there.

#include "entry/master/screens/MasterForm.h"
#include "entry/refunds/AuctionEvidence.h"

class QLabel;
class QLineEdit;

class TfrmVKRWS202 : public TMasterDataForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS202(QWidget* parent = nullptr);
    // Opens the taxpayer's rows; false (with the message shown) when the BAN
    // has no master data.
    Q_INVOKABLE bool OpenTaxpayer(const QString& ban);
    const vkr::AuctionTaxpayer& Taxpayer() const { return taxpayer_; }

    QLabel *lbHeader = nullptr, *lbPeriod = nullptr;
    TKDBCodeComboBox *cbCourt, *cbCaseWord, *cbCREDIT_DED_CD;
    TKDBEdit *edCB_NO_1, *edCB_NO_2, *edCB_NO_3, *edCB_NO_4, *edGOODS_NAME, *edOWNER_BAN, *edOWNER_NAME,
        *edAUC_AMT, *edPRS_AMT, *edPRS_TAX;
    TKDBMaskEdit *edAUC_DATE, *edCERT_DATE;
    QLineEdit* edCount = nullptr;

    // The court list, and the case words of a court or office.
    void PcdSetCODE_1();
    void PcdSetCODE_3(const std::string& courtName);

private:
    void SaveCheck(bool& allow);
    vkr::AuctionTaxpayer taxpayer_;
    std::string court_; // the court or office chosen last
    bool resetting_ = false;
    int lastItem_ = 0;
};
