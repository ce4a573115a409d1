/*
 * Runs the entry screen over VKRDB1_APPLYER on top of the shared frame. The constructor places the
 * bound controls, attaches the field and save checks and finally calls Start, which opens the
 * query and fills the screen. The checks themselves are done by the vkr functions; the handlers
 * here pass them the screen's values and turn the answers into messages, focus moves and changed
 * controls. The tax registration number is carried through a save: AfterResetData notes it in
 * OldData, SaveCheck sets old and new value aside, and AfterUpdate hands both to the notice.
 */
#include "entry/master/screens/VKRWS101B.h"

#include "Comm/VkrPeriod.h"
#include "entry/master/MasterData.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using vkr::B5;

namespace {

// The edit takes a set of character classes with one bit for each ceft value, so classes are
// combined with |.
constexpr TKDBValidTextType kDigits = 1u << ceftNumber;
constexpr TKDBValidTextType kUpperDigits = (1u << ceftUpperCase) | (1u << ceftNumber);

} // namespace

TFrmVKRWS101B::TFrmVKRWS101B(QWidget* parent)
    : TMasterDataForm(parent, B5("[VKRWS101]營業人基本資料登錄"), "VKRDB1_APPLYER") {
    setObjectName("FrmVKRWS101B");
    const TKDBUseBig5Type anyText = cubAllow;
    // AddControl creates, places and binds the edit, and SetupEdit then sets its rule: here 8
    // digits at most, and required. The order of these calls is the order on the screen.
    edBAN = SetupEdit(AddControl<TKDBEdit>("BAN", B5("營利事業統一編號")), 8, kDigits, cubNo, true);
    edBAN_NM = SetupEdit(AddControl<TKDBEdit>("BAN_NM_X30", B5("營業人名稱")), 60, AllTextTypes, cubOnly,
                         false, true);
    edVAT_LOSN =
        SetupEdit(AddControl<TKDBEdit>("VAT_LOSN_X9", B5("營利事業稅籍編號")), 9, kDigits, cubNo, true);
    edVAT_LOSN->CheckAlways = true;
    edRESP_NM = SetupEdit(AddControl<TKDBEdit>("RESP_NM_X30", B5("負責人姓名")), 30, AllTextTypes, cubOnly);
    cbVAT_FLG_MODE = AddControl<TKDBCodeComboBox>("VAT_FLG_MODE", B5("申報種類"));
    cbTOTAL_PAID_MK = AddControl<TKDBCodeComboBox>("TOTAL_PAID_MK", B5("總繳代號"));
    chkDCRD_MK = AddControl<TKDBCheckBox>("DCRD_MK", B5("直接扣抵法"));
    chkPS_TO_HEAD_MK = AddControl<TKDBCheckBox>("PS_TO_HEAD_MK", B5("進銷資料併總公司合併申報"));
    chkPS_TO_HEAD_MK->setText(QString::fromUtf8("分支機構進銷資料併總公司申報"));
    edHEAD_BAN = SetupEdit(AddControl<TKDBEdit>("HEAD_BAN", B5("總機構統編")), 8, kDigits, cubNo);
    edHEAD_BAN->CheckAlways = true;
    cbHSN_CD = AddControl<TKDBCodeComboBox>("HSN_CD", B5("營業地址"));
    cbHSN_CD->CheckAlways = true;
    edBAN_ADDR =
        SetupEdit(AddControl<TKDBEdit>("BAN_ADDR_X100", B5("營業地址"), 2), 100, AllTextTypes, cubOnly);
    edAGENT_NM = SetupEdit(AddControl<TKDBEdit>("AGENT_NM_X30", B5("聯絡人姓名")), 30, AllTextTypes, cubOnly);
    edAGENT_TEL_AREA =
        SetupEdit(AddControl<TKDBEdit>("AGENT_TEL_AREA_NO", B5("聯絡人電話區域碼")), 4, kDigits, cubNo, true);
    edAGENT_TEL = SetupEdit(AddControl<TKDBEdit>("AGENT_TEL_NO", B5("聯絡人電話")), 11, kDigits, cubNo, true);
    edAGENT_TEL_EXT =
        SetupEdit(AddControl<TKDBEdit>("AGENT_TEL_EXT_NO", B5("聯絡人電話分機號碼")), 5, kDigits, cubNo);
    edAGENT_BAN_IDN =
        SetupEdit(AddControl<TKDBEdit>("AGENT_BAN_IDN", B5("代理人統一編號")), 10, kUpperDigits, cubNo);
    cbDECL_MK = AddControl<TKDBCodeComboBox>("DECL_MK", B5("自行或委託辦理申報註記"));
    edDECLNT = SetupEdit(AddControl<TKDBEdit>("DECLNT", B5("姓名")), 12,
                         (1u << ceftUpperCase) | (1u << ceftLowerCase) | (1u << ceftNumber), anyText, true);
    edDECLNT_IDN =
        SetupEdit(AddControl<TKDBEdit>("DECLNT_IDN", B5("身分證統一編號")), 10, kUpperDigits, cubNo);
    edDECLNT_TEL_AREA =
        SetupEdit(AddControl<TKDBEdit>("DECLNT_TEL_AREA_NO", B5("電話區碼")), 4, kDigits, cubNo, true);
    edDECLNT_TEL = SetupEdit(AddControl<TKDBEdit>("DECLNT_TEL_NO", B5("電話")), 11, kDigits, cubNo, true);
    edDECLNT_TEL_EXT =
        SetupEdit(AddControl<TKDBEdit>("DECLNT_TEL_EXT_NO", B5("電話分機")), 5, kDigits, cubNo);
    edDECLNT_CER = SetupEdit(AddControl<TKDBEdit>("DECLNT_CER", B5("證書(登錄)字號"), 2), 50, AllTextTypes,
                             anyText, false, true);
    // Shows a count and no column, so it goes through Place without a field name. The layout moves
    // it into the controls area, and it is therefore deleted with the panel.
    edtRecordCount = new QLineEdit(this);
    edtRecordCount->setReadOnly(true);
    Place(edtRecordCount, B5("查詢筆數"), 1);

    // SetupEdit handles edits only, so the combos are marked as required here.
    for (TKDBCodeComboBox* c : {cbVAT_FLG_MODE, cbTOTAL_PAID_MK, cbHSN_CD, cbDECL_MK})
        c->CheckEmpty = true;
    TMasterDataForm::SetFixedCodes(cbVAT_FLG_MODE, {{"1", B5("按期申報")}, {"2", B5("按月申報")}});
    TMasterDataForm::SetFixedCodes(
        cbTOTAL_PAID_MK,
        {{"0", B5("單一機構報繳")}, {"1", B5("總機構彙總報繳")}, {"2", B5("各單位(分支機構)分別申報")}});
    // DeclMkChanged tests for code "1", so these codes and that test must change together.
    TMasterDataForm::SetFixedCodes(cbDECL_MK, {{"1", B5("自行申報")}, {"2", B5("委託申報")}});
    TMasterDataForm::SetCountyCodes(cbHSN_CD);
    chkDCRD_MK->SetStateCheckedValue("Y");
    chkDCRD_MK->SetStateUncheckedValue("N");
    // A blank column shows as the gray third state, distinct from "N". PS_TO_HEAD_MK below gets
    // two states only.
    chkDCRD_MK->SetStateGrayedValue(" ");
    chkDCRD_MK->SetAllowGrayed(true);
    chkPS_TO_HEAD_MK->SetStateCheckedValue("Y");
    chkPS_TO_HEAD_MK->SetStateUncheckedValue("N");

    // The hints come after the controls are set up, because HintOnEnter registers just the child
    // widgets that exist when it is called.
    HintOnEnter(cbHSN_CD, B5("營業人所屬稽徵機關所在縣市"));
    HintOnEnter(edHEAD_BAN, B5("營業人總公司之統一編號"));
    HintOnEnter(cbTOTAL_PAID_MK, B5("營業人核准彙總報繳之註記"));
    HintOnEnter(cbVAT_FLG_MODE, B5("核准按月或按期申報"));
    HintOnEnter(chkDCRD_MK, B5("營業人核准使用直接扣抵法申報"));
    HintOnEnter(cbDECL_MK, B5("(代理)申報人總繳之代號"));

    // Field checks.
    edBAN->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg, bool& err) {
        // Query criteria may be incomplete, so the check is skipped and msg and err stay as they
        // were passed in. The same guard stands in the checks of the agent and declarant numbers.
        if (QueryEntry()) return;
        msg = vkr::CheckTaxpayerBan(std::get<std::string>(now));
        err = !msg.empty();
    };
    edHEAD_BAN->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg, bool& err) {
        // PaidMkChanged shows or hides this field by the payment code, so its visibility tells the
        // check whether a head-office number applies at all.
        vkr::HeadOfficeCheck r = vkr::CheckHeadBan(edHEAD_BAN->isVisibleTo(this), cbTOTAL_PAID_MK->CodeID(),
                                                   std::get<std::string>(now));
        if (r.Clear) edHEAD_BAN->SetText("");
        // Applied before the error is reported, as the answer can hold both. setCheckState does
        // not emit clicked, so copying the mark does not bring up the notice attached to that
        // signal below.
        if (r.Copy) {
            cbVAT_FLG_MODE->SetCodeID(r.Mode);
            chkDCRD_MK->setCheckState(r.Dcrd ? Qt::Checked : Qt::Unchecked);
            chkPS_TO_HEAD_MK->setCheckState(r.PsToHead ? Qt::Checked : Qt::Unchecked);
        }
        msg = r.Error;
        err = !msg.empty();
    };
    edAGENT_BAN_IDN->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg,
                                          bool& err) {
        if (QueryEntry()) return;
        msg = vkr::CheckAgentBanIdn(std::get<std::string>(now));
        err = !msg.empty();
    };
    edDECLNT_IDN->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg, bool& err) {
        if (QueryEntry()) return;
        msg = vkr::CheckDeclarantIdn(std::get<std::string>(now));
        err = !msg.empty();
    };
    edDECLNT_CER->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg, bool& err) {
        // The certificate is judged together with the filing code, so the answer depends on what
        // cbDECL_MK holds at that moment.
        msg = vkr::CheckDeclarantCertificate(cbDECL_MK->CodeID(), std::get<std::string>(now));
        err = !msg.empty();
    };
    // The check boxes ask nothing of a query while they hold "N".
    for (TKDBCheckBox* c : {chkDCRD_MK, chkPS_TO_HEAD_MK})
        c->OnQueryData = [](QObject*, std::string& value, bool& isKey) {
            // An unticked box cannot be told from one left alone, so "N" is dropped from the
            // criteria. Rows can be searched for "Y" but not for "N".
            if (value == "N") isKey = false;
        };

    edBAN_NM->OnChange = [this](QObject*) {
        // An emptied name, as on a cleared screen, leaves the last title standing.
        if (!edBAN_NM->Text().empty()) setWindowTitle(vkr::Big5ToQString(edBAN_NM->Text()));
    };
    cbHSN_CD->OnChange = [this](QObject*) {
        std::string up = vkr::UpperAscii(cbHSN_CD->CodeID());
        // Sets the code only when it differs: "a" becomes "A", and should that fire OnChange
        // again, the second pass finds them equal and stops.
        if (up != cbHSN_CD->CodeID()) cbHSN_CD->SetCodeID(up);
    };
    // The true marks a change of the code, which may empty the head-office number and show the
    // notice; AfterResetData passes false.
    cbTOTAL_PAID_MK->OnChange = [this](QObject*) { PaidMkChanged(true); };
    cbDECL_MK->OnChange = [this](QObject*) { DeclMkChanged(); };
    // clicked comes from the user's own clicks, not from values set by code, so loading a row does
    // not show the notice.
    connect(chkPS_TO_HEAD_MK, &QCheckBox::clicked, this, [this] {
        if (vkr::ConsolidatedNoticeDue(cbTOTAL_PAID_MK->CodeID(), chkPS_TO_HEAD_MK->isChecked()))
            ShowMessage(vkr::ConsolidatedNotice());
    });

    // Brings the dependent fields in line with the loaded row, then notes its registration number
    // as the old value for the next update.
    KDBPanel1->AfterResetData = [this](QObject*) {
        PaidMkChanged(false);
        DeclMkChanged();
        OldData = edVAT_LOSN->Text();
    };
    KDBPanel1->BeforeRewriteData = [this](QObject*) {
        // The date comes from gSysDate, not from a control. If the query has no such column,
        // FindField gives null and nothing is stamped.
        if (TField* f = qry.FindField("UPD_DATE")) f->SetAsString(gSysDate);
    };
    // Both saves pass the same tests; the flag makes only an update set aside the registration
    // numbers, which AfterUpdate needs.
    KDBPanel1->BeforeAppend = [this](QObject*, bool& allow) { SaveCheck(allow, false); };
    KDBPanel1->BeforeUpdate = [this](QObject*, bool& allow) { SaveCheck(allow, true); };
    // The fingerprints go, and the notice comes, only once the change is written.
    KDBPanel1->AfterUpdate = [this](QObject*) { ShowMessage(vkr::TaxpayerSavedNotice(savedOld_, NewData)); };
    // Puts the user back at the first field, ready for the next taxpayer.
    KDBPanel1->AfterAppend = [this](QObject*) { edBAN->setFocus(); };
    KDBPanel1->OnActionSuccess = [this](TKDBPanel*, TKDBStateType s) {
        QApplication::beep();
        StateMessage(0, StateTypeStr[s]);
        StateMessage(1, B5("修正此檔後,若存在已登錄完竣之進銷項與申報書資料,需再執行營業人基本資料轉換作業"));
    };
    // Start keeps this handler and calls it after setting the labels, so it must be assigned
    // before Start.
    qry.AfterOpen = [this](TDataSet& ds) { edtRecordCount->setText(QString::number(ds.RecordCount())); };
    // A saved row does not reopen the query, so the count is refreshed here as well.
    qry.AfterPost = [this](TDataSet& ds) {
        edtRecordCount->setText(QString::number(ds.RecordCount()));
        StateMessage(0, B5("存檔成功!!"));
    };
    // Exists in the query only and is filled by OnCalcFields, so it has to be added before Start
    // opens the query.
    qry.AddCalcField("L_HSN_CD", ftString, 10);
    qry.OnCalcFields = [](TDataSet& ds) {
        // "CT" is the kind that SetCountyCodes lists in the combo, so grid and combo draw on the
        // same codes.
        ds.FieldByName("L_HSN_CD")->SetAsString(GetDESCByID("CT", ds.FieldByName("HSN_CD")->AsString()));
    };
    // The county stands here by name through L_HSN_CD; the bare HSN_CD is not a column of the
    // grid.
    grid->Columns = {{"BAN", ""},
                     {"BAN_NM_X30", ""},
                     {"VAT_LOSN_X9", ""},
                     {"RESP_NM_X30", ""},
                     {"L_HSN_CD", B5("縣市")},
                     {"BAN_ADDR_X100", ""},
                     {"VAT_FLG_MODE", ""},
                     {"TOTAL_PAID_MK", ""},
                     {"DCRD_MK", ""},
                     {"HEAD_BAN", ""},
                     {"AGENT_NM_X30", ""},
                     {"AGENT_TEL_AREA_NO", ""},
                     {"AGENT_TEL_NO", ""},
                     {"AGENT_TEL_EXT_NO", ""},
                     {"PS_TO_HEAD_MK", ""},
                     {"AGENT_BAN_IDN", ""},
                     {"DECL_MK", ""},
                     {"DECLNT_IDN", ""},
                     {"DECLNT", ""},
                     {"DECLNT_TEL_AREA_NO", ""},
                     {"DECLNT_CER", ""},
                     {"DECLNT_TEL_NO", ""},
                     {"DECLNT_TEL_EXT_NO", ""}};
    // Must stay the last step: it opens the query and resets the panel's data, by which time the
    // code lists, handlers, calculated field and grid columns have to be in place.
    Start({{"BAN", B5("營利事業統一編號")},
           {"BAN_NM_X30", B5("營業人名稱")},
           {"VAT_LOSN_X9", B5("營利事業稅籍編號")},
           {"RESP_NM_X30", B5("負責人姓名")},
           {"VAT_FLG_MODE", B5("申報種類")},
           {"TOTAL_PAID_MK", B5("總繳代號")},
           {"DCRD_MK", B5("直接扣抵法")},
           {"PS_TO_HEAD_MK", B5("進銷資料併總公司合併申報")},
           {"HEAD_BAN", B5("總機構統編")},
           {"HSN_CD", B5("營業地址")},
           {"BAN_ADDR_X100", B5("營業地址")},
           {"AGENT_NM_X30", B5("聯絡人姓名")},
           {"AGENT_TEL_AREA_NO", B5("聯絡人電話區域碼")},
           {"AGENT_TEL_NO", B5("聯絡人電話")},
           {"AGENT_TEL_EXT_NO", B5("聯絡人電話分機號碼")},
           {"AGENT_BAN_IDN", B5("代理人統一編號")},
           {"DECL_MK", B5("自行或委託辦理申報註記")},
           {"DECLNT", B5("姓名")},
           {"DECLNT_IDN", B5("身分證統一編號")},
           {"DECLNT_TEL_AREA_NO", B5("電話區碼")},
           {"DECLNT_TEL_NO", B5("電話")},
           {"DECLNT_TEL_EXT_NO", B5("電話分機")},
           {"DECLNT_CER", B5("證書(登錄)字號")},
           {"UPD_DATE", B5("資料異動日期")},
           {"L_HSN_CD", B5("縣市別")}},
          "HELP_Apply.TXT", B5("無法載入營業人基本資料檔說明檔:\"HELP_Apply.TXT\""));
}

// With "1234" typed on a cleared screen as a criterion this is true and the number is not checked.
// When the same screen is saved as a new row the state is csttAppend, this is false and the checks
// run.
bool TFrmVKRWS101B::QueryEntry() const {
    // A cleared screen takes query criteria, or a new row when it is saved.
    const TKDBStateType s = KDBPanel1->State();
    return KDBPanel1->InClear() && s != csttAppend && s != csttUpdate;
}

// Without onChange only the visibility is set, so loading a row leaves its stored HEAD_BAN alone.
// The captions follow through the frame's event filter.
void TFrmVKRWS101B::PaidMkChanged(bool onChange) {
    const std::string code = cbTOTAL_PAID_MK->CodeID();
    vkr::HeadOfficeFields shown = vkr::HeadOfficeFieldsShown(code);
    chkPS_TO_HEAD_MK->setVisible(shown.Box);
    edHEAD_BAN->setVisible(shown.Number);
    if (onChange && !shown.Number) edHEAD_BAN->SetText("");
    // The click handler of the box makes the same test, so the notice comes whichever of code and
    // box is set last.
    if (onChange && vkr::ConsolidatedNoticeDue(code, chkPS_TO_HEAD_MK->isChecked()))
        ShowMessage(vkr::ConsolidatedNotice());
}

void TFrmVKRWS101B::DeclMkChanged() {
    const bool self = cbDECL_MK->CodeID() == "1";
    // Unlike the head-office number, the certificate is emptied on loading a row too, as
    // AfterResetData also calls this. A code other than "1", or none, leaves the field open.
    if (self) edDECLNT_CER->SetText("");
    edDECLNT_CER->setEnabled(!self);
}

void TFrmVKRWS101B::SaveCheck(bool& allow, bool update) {
    std::vector<vkr::SaveError> errors =
        vkr::TaxpayerSaveErrors({cbHSN_CD->CodeID(), edVAT_LOSN->Text(), edBAN->Text(), edAGENT_TEL->Text(),
                                 edDECLNT_IDN->Text(), edDECLNT_TEL->Text()});
    // Each error gets its own box in turn, and the focus ends on the field of the last one.
    for (const vkr::SaveError& e : errors)
        SaveError(e.Field, e.Message);
    if (!errors.empty()) {
        allow = false;
        return;
    }
    // AfterResetData overwrites OldData, so the old number is copied and held until AfterUpdate.
    // If 123456789 was loaded and 123456780 is saved, savedOld_ holds the first and NewData the
    // second, and the notice is the longer one.
    if (update) {
        NewData = edVAT_LOSN->Text();
        savedOld_ = OldData;
    }
    // A tick left from an earlier payment code must not be saved unseen. isHidden looks at the box
    // itself, not at its parents. Refused saves return above and leave the box as it is.
    if (chkPS_TO_HEAD_MK->isHidden()) chkPS_TO_HEAD_MK->setCheckState(Qt::Unchecked);
}

// The form is created on each call and deleted by the helper once it closes, so nothing typed
// carries over to the next opening.
void ShowVKRWS101BModal() {
    TMasterDataForm::ShowMaximizedModal(new TFrmVKRWS101B);
}
