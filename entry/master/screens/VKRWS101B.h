#pragma once
// The taxpayer master data screen: one row of VKRDB1_APPLYER per taxpayer,
// keyed by the BAN, on the data-entry panel.

#include "entry/master/screens/MasterForm.h"

class QLineEdit;

// The screen maximized and modal, as the check program's menu shows it.
void ShowVKRWS101BModal();

class TFrmVKRWS101B : public TMasterDataForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS101B(QWidget* parent = nullptr);

    TKDBEdit *edBAN, *edBAN_NM, *edVAT_LOSN, *edRESP_NM, *edHEAD_BAN, *edBAN_ADDR, *edAGENT_NM;
    TKDBEdit *edAGENT_TEL_AREA, *edAGENT_TEL, *edAGENT_TEL_EXT, *edAGENT_BAN_IDN;
    TKDBEdit *edDECLNT, *edDECLNT_IDN, *edDECLNT_TEL_AREA, *edDECLNT_TEL, *edDECLNT_TEL_EXT, *edDECLNT_CER;
    TKDBCodeComboBox *cbVAT_FLG_MODE, *cbTOTAL_PAID_MK, *cbHSN_CD, *cbDECL_MK;
    TKDBCheckBox *chkDCRD_MK, *chkPS_TO_HEAD_MK;
    QLineEdit* edtRecordCount = nullptr;

    // The tax registration number shown when the row was loaded, and the one
    // being saved.
    std::string OldData, NewData;

private:
    // The screen is cleared for typing query criteria.
    bool QueryEntry() const;
    void PaidMkChanged(bool onChange);
    void DeclMkChanged();
    void SaveCheck(bool& allow, bool update);
    std::string savedOld_;
};
