/*
 * Edits the court-auction purchase evidence rows of one taxpayer. The constructor only builds and
 * wires the form; OpenTaxpayer must follow, since it looks up the taxpayer that the row query
 * binds and then starts the query. Two pickers, court and case word, belong to no column and write
 * their choice into ordinary edits, while resetting_ silences them as a row is loaded. Typing the
 * sale amount or the tax computes the figures that depend on it. Append and update both go through
 * SaveCheck, and BeforePost stamps the taxpayer and period into the row.
 */
#include "entry/refunds/screens/VKRWS202.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using vkr::B5;

namespace {

constexpr TKDBValidTextType kDigits = 1u << ceftNumber;

// A date of the masked edit as the checks read it: the digits without the
// mask's characters, a blank for each position not typed.
std::string DateText(const TKDBMaskEdit* e) {
    // Blanks hold the open positions, so year, month and day keep their places: 113年_1月05日 becomes
    // 113, a blank, then 105, and the month is still found at the fourth position.
    std::string s;
    for (char c : e->Text())
        if ((c >= '0' && c <= '9') || c == ' ' || c == '_') s += c == '_' ? ' ' : c;
    return s;
}

} // namespace

TfrmVKRWS202::TfrmVKRWS202(QWidget* parent)
    : TMasterDataForm(parent, B5("(VKRWS202)法院或行政執行機關拍定或承受貨物申報進項憑證登錄"),
                      "VKRDB1_AUC_EVIDENCE") {
    setObjectName("frmVKRWS202");
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    lbHeader = new QLabel(this);
    lbPeriod = new QLabel(this);
    lbPeriod->setText(vkr::Big5ToQString(B5("所屬年度及月份：") + gDATAYM.substr(0, 3) + B5("年") +
                                         gDATAYM.substr(3, 2) + B5("月")));
    // Both labels go in at position 0, the period first, so the taxpayer header ends up above it.
    if (box) {
        box->insertWidget(0, lbPeriod);
        box->insertWidget(0, lbHeader);
    }
    // The pickers are made directly instead of through AddControl, which takes a column name,
    // because they have no column of their own.
    cbCourt = new TKDBCodeComboBox(this);
    Place(cbCourt, B5("法院或行政執行機關"), 1);
    edCB_NO_1 = SetupEdit(AddControl<TKDBEdit>("CB_NO_1", B5("執行案號")), 30, kDigits, cubOnly, true);
    cbCaseWord = new TKDBCodeComboBox(this);
    Place(cbCaseWord, B5("字別"), 1);
    edCB_NO_3 = SetupEdit(AddControl<TKDBEdit>("CB_NO_3", B5("字")), 12, kDigits, cubOnly, true);
    edCB_NO_2 = SetupEdit(AddControl<TKDBEdit>("CB_NO_2", B5("年度")), 3, kDigits, cubNo, true);
    edCB_NO_4 = SetupEdit(AddControl<TKDBEdit>("CB_NO_4", B5("第 號")), 6, kDigits, cubAllow, true);
    edGOODS_NAME =
        SetupEdit(AddControl<TKDBEdit>("GOODS_NAME", B5("應稅貨物品名")), 150, AllTextTypes, cubAllow, true);
    edOWNER_BAN = SetupEdit(AddControl<TKDBEdit>("OWNER_BAN", B5("原物主統一編號")), 8, kDigits, cubNo, true);
    edOWNER_NAME = SetupEdit(AddControl<TKDBEdit>("OWNER_NAME", B5("原物主名稱")), 52,
                             (1u << ceftUpperCase) | (1u << ceftLowerCase) | kDigits | (1u << ceftSpace),
                             cubAllow, true);
    edAUC_DATE = AddControl<TKDBMaskEdit>("AUC_DATE", B5("拍定或承受日期"));
    edCERT_DATE = AddControl<TKDBMaskEdit>("CERT_DATE", B5("證（明）書發文日期"));
    for (TKDBMaskEdit* d : {edAUC_DATE, edCERT_DATE}) {
        d->SetEditMask(B5("!999年99月99日;0;_"));
        d->CheckAlways = true;
    }
    auto amount = [this](const char* field, const char* label, bool required) {
        TKDBEdit* e = SetupEdit(AddControl<TKDBEdit>(field, B5(label)), 14, kDigits | (1u << ceftSymbol),
                                cubNo, required);
        e->SetValidSymbols("-");
        return e;
    };
    edAUC_AMT = amount("AUC_AMT", "拍定或承受金額", true);
    edPRS_AMT = amount("PRS_AMT", "進項金額", false);
    // The input amount is worked out from the sale amount and the tax, so the user cannot type
    // over it.
    edPRS_AMT->setReadOnly(true);
    edPRS_TAX = amount("PRS_TAX", "得扣抵進項稅額", false);
    cbCREDIT_DED_CD = AddControl<TKDBCodeComboBox>("CREDIT_DED_CD", B5("扣抵代號"));
    cbCREDIT_DED_CD->CheckEmpty = true;
    cbCREDIT_DED_CD->CheckAlways = true;
    SetKindCodes(
        cbCREDIT_DED_CD,
        "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind AND ID IN ('1', '2') ORDER BY ID", "M2");
    cbCREDIT_DED_CD->SetEditWidth(30);
    edCount = new QLineEdit(this);
    edCount->setReadOnly(true);
    Place(edCount, B5("資料總筆數"), 1);

    // The two pickers belong to no column: they only fill the edits.
    for (TKDBCodeComboBox* c : {cbCourt, cbCaseWord}) {
        c->SetCodeDatabaseName("VKRCODE");
        c->MustInCodes = false;
        c->SetEditWidth(0);
    }
    // The statements go in before the fields, so that no list loads before
    // its parameter is set.
    cbCourt->SetCodeSQL(vkr::kAuctionCourtsSql);
    cbCourt->SetCodeIDField("CODE_2_NM");
    cbCourt->SetCodeNameField("CODE_2_NM");
    cbCaseWord->SetCodeSQL(vkr::kAuctionCaseWordsSql);
    cbCaseWord->CodeParams().ParamByName("CODE_2_NM").SetAsString("");
    cbCaseWord->SetCodeIDField("CODE_1");
    cbCaseWord->SetCodeNameField("CODE_1_NM");
    PcdSetCODE_1();
    cbCourt->OnChange = [this](QObject*) {
        // Loading a row clears the pickers, and without this guard that would wipe the case number
        // just shown from the row.
        if (resetting_) return;
        // The choice is remembered because the picker is cleared after each reset, while the case
        // words must go on matching this court.
        court_ = cbCourt->CodeID();
        cbCaseWord->SetCodeID("");
        // The word list is switched to the new court after the old word is cleared, since a word
        // of the former court may not be in it.
        PcdSetCODE_3(court_);
        edCB_NO_1->SetText(court_);
    };
    cbCaseWord->OnChange = [this](QObject*) {
        if (resetting_) return;
        // The column keeps the word's name, not its code, so the name is what goes into the edit;
        // an empty choice empties it.
        edCB_NO_3->SetText(cbCaseWord->CodeID().empty() ? std::string() : cbCaseWord->CodeName());
    };

    // Typing the sale amount fills the tax; the tax fills the input amount.
    connect(edAUC_AMT, &QLineEdit::textChanged, this, [this] {
        // The focus test separates typing from loading: when a row is shown, its stored tax stays
        // as it was saved. Setting the tax here fires the handler below while the sale amount
        // still has the focus, and that computes the input amount. A tax typed directly starts the
        // chain at the second step.
        if (edAUC_AMT->hasFocus()) edPRS_TAX->SetText(vkr::AuctionInputTax(edAUC_AMT->Text()));
    });
    connect(edPRS_TAX, &QLineEdit::textChanged, this, [this] {
        if (edAUC_AMT->hasFocus() || edPRS_TAX->hasFocus())
            edPRS_AMT->SetText(vkr::AuctionInputAmount(edAUC_AMT->Text(), edPRS_TAX->Text()));
    });

    qry.OnNewRecord = [this](TDataSet& ds) {
        // The item number is given when the row is begun and the counter is kept in the form, so
        // rows added one after another continue from the last number given.
        lastItem_ = vkr::NextAuctionItemNo(lastItem_);
        ds.FieldByName("ITEM_NO")->SetAsInteger(lastItem_);
    };
    qry.BeforePost = [this](TDataSet& ds) {
        // This runs for changed rows as well as new ones, so a saved row carries the period being
        // filed and today's date, whatever it held before.
        ds.FieldByName("BAN")->SetAsString(taxpayer_.BAN);
        ds.FieldByName("VAT_LOSN_X9")->SetAsString(taxpayer_.Losn);
        ds.FieldByName("HSN_CD")->SetAsString(taxpayer_.County);
        ds.FieldByName("BL_YM")->SetAsString(gDATAYM);
        ds.FieldByName("CREATE_DATE")->SetAsString(vkr::SysDateROC());
    };
    // The flag stays up from here until the end of AfterResetData, covering the loading of the
    // edits and the clearing of both pickers.
    KDBPanel1->BeforeResetData = [this](QObject*) { resetting_ = true; };
    KDBPanel1->AfterResetData = [this](QObject*) {
        // The case words stay those of the court chosen last; both pickers
        // lose their choice while the edits show the row.
        PcdSetCODE_3(court_);
        cbCourt->SetCodeID("");
        cbCaseWord->SetCodeID("");
        // The flag comes down only after both pickers are empty; any earlier and their change
        // handlers would write blanks into the edits of the row.
        resetting_ = false;
        edCount->setText(QString::number(qry.RecordCount()));
    };
    KDBPanel1->InQueryChange = nullptr;
    KDBPanel1->BeforeAppend = [this](QObject*, bool& allow) { SaveCheck(allow); };
    KDBPanel1->BeforeUpdate = [this](QObject*, bool& allow) { SaveCheck(allow); };
    KDBPanel1->AfterUpdate = [this](QObject*) { cbCourt->setFocus(); };
    KDBPanel1->BeforeDelete = [this](QObject*, bool& allow) {
        if (!qry.Bof() && !qry.Eof()) return;
        allow = MessageDlg(B5("您確定要刪除資料嗎?"), mtConfirmation, mbYesNo, 0) == mrYes;
    };

    grid->Columns = {{"CB_NO_1", ""},   {"CB_NO_2", ""},       {"CB_NO_3", ""},    {"CB_NO_4", ""},
                     {"OWNER_BAN", ""}, {"OWNER_NAME", ""},    {"GOODS_NAME", ""}, {"AUC_DATE", ""},
                     {"CERT_DATE", ""}, {"CREDIT_DED_CD", ""}, {"PRS_AMT", ""},    {"PRS_TAX", ""}};
    database_ = "VKRWIN";
    statement_ = "Select * from VKRDB1_AUC_EVIDENCE Where BAN=:BAN";
    // The BAN is read when the query is bound, not now, so the form can be built before its
    // taxpayer is known.
    bindQuery_ = [this](TQuery& q) { q.ParamByName("BAN").SetAsString(taxpayer_.BAN); };
}

bool TfrmVKRWS202::OpenTaxpayer(const QString& ban) {
    // The lookup fills taxpayer_, which the header, the row query and BeforePost all read, so it
    // has to succeed before Start is called. On failure no query is started.
    if (!vkr::FindAuctionTaxpayer(vkr::QStringToBig5(ban), taxpayer_)) {
        MessageDlg(B5("找不到營業人建檔資料"), mtError, TMsgDlgButtons{mbOK}, 0);
        return false;
    }
    lbHeader->setText(vkr::Big5ToQString(B5("統一編號：") + taxpayer_.BAN + B5("  營業人名稱：") +
                                         taxpayer_.Name + B5("  稅籍編號：") + taxpayer_.Losn));
    Start({{"ITEM_NO", B5("項次")},
           {"HSN_CD", B5("縣市別")},
           {"BL_YM", B5("所屬年月")},
           {"BAN", B5("營業人(拍定人/承受人)統一編號")},
           {"VAT_LOSN_X9", B5("稅籍編號")},
           {"CB_NO_1", B5("執行案號")},
           {"CB_NO_2", B5("年度")},
           {"CB_NO_3", B5("字")},
           {"CB_NO_4", B5("第號")},
           {"GOODS_NAME", B5("應稅貨物品名")},
           {"OWNER_BAN", B5("原物主統一編號")},
           {"OWNER_NAME", B5("原物主名稱")},
           {"AUC_DATE", B5("拍定或承受日期")},
           {"AUC_AMT", B5("拍定或承受金額")},
           {"CERT_DATE", B5("證（明）書發文日期")},
           {"PRS_AMT", B5("進項金額")},
           {"PRS_TAX", B5("得扣抵進項稅額")},
           {"CREATE_DATE", B5("建檔日期")},
           {"CREDIT_DED_CD", B5("扣抵代號")}},
          "HELP_AUC.TXT", B5("無法載入法院拍賣資料檔填寫說明檔:\"HELP_AUC.TXT\""));
    if (cbCourt->isEnabled()) cbCourt->setFocus();
    return true;
}

void TfrmVKRWS202::PcdSetCODE_1() {
    cbCourt->Loaded();
}

void TfrmVKRWS202::PcdSetCODE_3(const std::string& courtName) {
    // The parameter is set before Loaded, so the list is read for this court; the choice is reset
    // last, against the new list. It is called for a newly picked court and again after each row
    // is loaded.
    cbCaseWord->CodeParams().ParamByName("CODE_2_NM").SetAsString(courtName);
    cbCaseWord->Loaded();
    cbCaseWord->ResetCodeID();
}

void TfrmVKRWS202::SaveCheck(bool& allow) {
    // The six values are matched to AuctionEntry by position. The input amount is not among them,
    // being derived from two that are. The taxpayer's own BAN goes along for the check.
    const vkr::AuctionEntry e{edCB_NO_2->Text(),     edOWNER_BAN->Text(), DateText(edAUC_DATE),
                              DateText(edCERT_DATE), edAUC_AMT->Text(),   edPRS_TAX->Text()};
    allow = vkr::AuctionSaveAllowed(vkr::AuctionSaveMessage(e, taxpayer_.BAN));
}
