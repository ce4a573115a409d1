#pragma once
// The filing agent master data screen: one row of VKRDB1_AgentContact per
// agent, keyed by the agent's BAN or national identity number.

#include "entry/master/screens/MasterForm.h"

// The screen maximized and modal, as the check program's menu shows it.
void ShowVKRWS171BModal();

class TfrmVKRWS171B : public TMasterDataForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS171B(QWidget* parent = nullptr);

    TKDBEdit *edAgent_Ban_Idn, *edAgent_Ban_NM, *edAgent_BanTel_Area_No, *edAgent_BanTel_No,
        *edAgent_BanTel_Ext_No, *edAgent_BanAddr, *edAgent_BanEMail, *edAgent_ContactName,
        *edAgent_ContactTel_Area_No, *edAgent_ContactTel_No, *edAgent_Contacttel_Ext_No,
        *edAgent_ContactEmail, *edUpd_Date;
    TKDBCodeComboBox* cbAGENT_HSNCD;

private:
    void SaveCheck(bool& allow);
};
