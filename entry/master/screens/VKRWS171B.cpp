/*
 * Builds the filing agent screen and guards what it saves. The constructor creates the controls
 * with their lengths and permitted characters, hooks the panel and data set events, and then calls
 * Start with the field captions. Before an append or an update the panel calls SaveCheck, which
 * either refuses the row or stamps its change date. Once the action has succeeded, the status
 * texts are set.
 */
#include "entry/master/screens/VKRWS171B.h"

#include "Comm/VkrCommonDates.h"
#include "entry/master/MasterData.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"

#include <QApplication>

using vkr::B5;

namespace {

// ceftNumber is a bit position, so it is shifted into a mask. Masks are joined with |, as for the
// agent number below, which takes capitals and digits.
constexpr TKDBValidTextType kDigits = 1u << ceftNumber;

} // namespace

TfrmVKRWS171B::TfrmVKRWS171B(QWidget* parent)
    : TMasterDataForm(parent, B5("[VKRWS171]代理人基本資料登錄"), "VKRDB1_AgentContact") {
    setObjectName("frmVKRWS171B");
    // One mask for both e-mail fields: letters of either case, digits and symbols.
    const TKDBValidTextType mail =
        (1u << ceftUpperCase) | (1u << ceftLowerCase) | (1u << ceftNumber) | (1u << ceftSymbol);
    AddGroup(B5("代理人基本資料"));
    // Ten characters hold either kind of key: a BAN of eight digits, or an identity number of one
    // capital letter and nine digits. That is why capitals are accepted here but not in the
    // telephone fields.
    edAgent_Ban_Idn = SetupEdit(AddControl<TKDBEdit>("Agent_Ban_Idn", B5("代理人統一編號")), 10,
                                (1u << ceftUpperCase) | kDigits, cubNo, true);
    edAgent_Ban_NM =
        SetupEdit(AddControl<TKDBEdit>("Agent_Ban_NM", B5("代理人名稱")), 60, AllTextTypes, cubOnly);
    edAgent_Ban_NM->ImeChinese = true;
    edAgent_BanTel_Area_No = SetupEdit(AddControl<TKDBEdit>("Agent_BanTel_Area_No", B5("代理人電話區域碼")),
                                       4, kDigits, cubNo, true);
    edAgent_BanTel_No =
        SetupEdit(AddControl<TKDBEdit>("Agent_BanTel_No", B5("代理人電話")), 11, kDigits, cubNo, true);
    edAgent_BanTel_Ext_No =
        SetupEdit(AddControl<TKDBEdit>("Agent_BanTel_Ext_No", B5("代理人電話分機號碼")), 5, kDigits, cubNo);
    cbAGENT_HSNCD = AddControl<TKDBCodeComboBox>("AGENT_HSNCD", B5("縣市別代號"));
    cbAGENT_HSNCD->CheckEmpty = true;
    cbAGENT_HSNCD->CheckAlways = true;
    edAgent_BanAddr =
        SetupEdit(AddControl<TKDBEdit>("Agent_BanAddr", B5("代理人地址"), 2), 100, AllTextTypes, cubOnly);
    edAgent_BanEMail = SetupEdit(AddControl<TKDBEdit>("Agent_BanEMail", B5("電子郵件信箱")), 40, mail, cubNo);
    AddGroup(B5("代理人聯絡資料"));
    edAgent_ContactName =
        SetupEdit(AddControl<TKDBEdit>("Agent_ContactName", B5("承辦聯絡人")), 20, AllTextTypes, cubOnly);
    edAgent_ContactTel_Area_No = SetupEdit(
        AddControl<TKDBEdit>("Agent_ContactTel_Area_No", B5("聯絡人電話區域碼")), 4, kDigits, cubNo, true);
    edAgent_ContactTel_No =
        SetupEdit(AddControl<TKDBEdit>("Agent_ContactTel_No", B5("聯絡人電話")), 11, kDigits, cubNo, true);
    edAgent_Contacttel_Ext_No = SetupEdit(
        AddControl<TKDBEdit>("Agent_Contacttel_Ext_No", B5("聯絡人電話分機號碼")), 5, kDigits, cubNo);
    edAgent_ContactEmail =
        SetupEdit(AddControl<TKDBEdit>("Agent_ContactEmail", B5("電子郵件信箱")), 40, mail, cubNo);
    edUpd_Date = AddControl<TKDBEdit>("Upd_Date", B5("資料異動日"));
    // The user neither sees nor types this date; SaveCheck sets it from code.
    edUpd_Date->setReadOnly(true);
    edUpd_Date->hide();
    TMasterDataForm::SetCountyCodes(cbAGENT_HSNCD);

    // Append and update share one check, so a new row and a changed one obey the same rules.
    // Setting allow to false is what refuses the save.
    KDBPanel1->BeforeAppend = [this](QObject*, bool& allow) { SaveCheck(allow); };
    KDBPanel1->BeforeUpdate = [this](QObject*, bool& allow) { SaveCheck(allow); };
    KDBPanel1->AfterAppend = [this](QObject*) { edAgent_Ban_Idn->setFocus(); };
    // Every successful action beeps and shows its state in the first status text. Only an append
    // or update also reports stored data in the second.
    KDBPanel1->OnActionSuccess = [this](TKDBPanel*, TKDBStateType s) {
        QApplication::beep();
        StateMessage(0, StateTypeStr[s]);
        if (s == csttAppend || s == csttUpdate) StateMessage(1, B5("資料已儲存"));
    };
    qry.AfterPost = [this](TDataSet&) { StateMessage(0, B5("存檔成功!!")); };
    // The county's name is calculated from the code in AGENT_HSNCD and is not stored. Six bytes
    // hold three Chinese characters in Big5.
    qry.AddCalcField("AGENT_HSN", ftString, 6);
    qry.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName("AGENT_HSN")
            ->SetAsString(GetDESCByID("CT", ds.FieldByName("AGENT_HSNCD")->AsString()));
    };
    // The grid shows the calculated AGENT_HSN, so the user reads a county name where the row holds
    // a code.
    grid->Columns = {{"Agent_Ban_Idn", ""},
                     {"Agent_Ban_NM", ""},
                     {"AGENT_HSN", ""},
                     {"Agent_BanAddr", ""},
                     {"Agent_BanTel_Area_No", ""},
                     {"Agent_BanTel_No", ""},
                     {"Agent_BanTel_Ext_No", ""},
                     {"Agent_BanEMail", ""},
                     {"Agent_ContactName", ""},
                     {"Agent_ContactTel_Area_No", ""},
                     {"Agent_ContactTel_No", ""},
                     {"Agent_Contacttel_Ext_No", ""},
                     {"Agent_ContactEmail", ""},
                     {"Upd_Date", ""}};
    // Called last, when the controls, event hooks, calculated field and grid columns are in place.
    // A field added to the screen needs its caption here too.
    Start({{"Agent_Ban_Idn", B5("代理人統一編號")},
           {"Agent_Ban_NM", B5("代理人名稱")},
           {"Agent_BanTel_Area_No", B5("代理人電話區域碼")},
           {"Agent_BanTel_No", B5("代理人電話")},
           {"Agent_BanTel_Ext_No", B5("代理人電話分機號碼")},
           {"AGENT_HSNCD", B5("縣市別代號")},
           {"Agent_BanAddr", B5("代理人地址")},
           {"Agent_BanEMail", B5("電子郵件信箱")},
           {"Agent_ContactName", B5("承辦聯絡人")},
           {"Agent_ContactTel_Area_No", B5("聯絡人電話區域碼")},
           {"Agent_ContactTel_No", B5("聯絡人電話")},
           {"Agent_Contacttel_Ext_No", B5("聯絡人電話分機號碼")},
           {"Agent_ContactEmail", B5("電子郵件信箱")},
           {"Upd_Date", B5("資料異動日")},
           {"AGENT_HSN", B5("縣市")}},
          "HELP_Agn.TXT", B5("無法載入代理人基本資料檔說明檔:\"HELP_Agn.TXT\""));
}

// Checks the agent number and the two telephone numbers together. Every error found is reported at
// its field, not just the first, and a single one is enough to refuse the row. The plain SaveError
// call does the reporting, while vkr::SaveError is the record that holds the field and message.
void TfrmVKRWS171B::SaveCheck(bool& allow) {
    std::vector<vkr::SaveError> errors = vkr::AgentSaveErrors(
        {edAgent_Ban_Idn->Text(), edAgent_BanTel_No->Text(), edAgent_ContactTel_No->Text()});
    for (const vkr::SaveError& e : errors)
        SaveError(e.Field, e.Message);
    if (!errors.empty()) {
        allow = false;
        return;
    }
    // The change date moves only with a row that is written.
    edUpd_Date->SetText(GetSysDateStr());
}

void ShowVKRWS171BModal() {
    // The form is created without a parent, and the pointer passed here is the only one kept to
    // it.
    TMasterDataForm::ShowMaximizedModal(new TfrmVKRWS171B);
}
