/*
 * Lets the user enter, check and total one taxpayer's zero-rate sales. The constructor runs the
 * prompt first, then builds the boxes, ties their events together and opens the list only when a
 * taxpayer was found. Changes of format, customs mode or period empty, hide or reload the boxes
 * that depend on them. Saving goes through SaveCheck, which gathers the typed values for the
 * shared rules; the dataset's events then number and stamp the row and refresh the totals.
 */
#include "entry/refunds/screens/VKRWS181.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using vkr::B5;

namespace {

// A bit set with one bit per character class; the amount box ORs in the symbol bit so that a minus
// sign can be typed.
constexpr TKDBValidTextType kDigits = 1u << ceftNumber;

// Fixed notation without decimals keeps large sums readable: 12345678 stays "12345678", where the
// default format would give "1.23457e+07".
QString Number(double v) {
    return QString::number(v, 'f', 0);
}

} // namespace

TVKRWS180_f::TVKRWS180_f(QWidget* parent)
    : TRefundListPrompt(
          parent, QString::fromUtf8("(VKRWS180)零稅率資料登錄作業"), [](const std::string& ban) {
              // The copy replaces the whole list, so it is offered only while the list is empty
              // and there are invoices to copy. Answering no still opens the screen, with an empty
              // list.
              if (vkr::CountZeroRateRows(ban) == 0 && vkr::CountZeroRateSales(ban) != 0 &&
                  MessageDlg(B5("是否由銷項零稅率資料帶入？"), mtConfirmation, mbYesNo, 0) == mrYes)
                  vkr::CopyZeroRateFromSales(ban);
          }) {}

TVKRWS181_f::TVKRWS181_f(QWidget* parent, std::function<bool(TVKRWS180_f&)> prompt)
    : TRefundListForm(parent, B5("(VKRWS181)零稅率銷售額清單登錄"), "VKRDB1_ZTX_S_AMT") {
    setObjectName("VKRWS181_f");
    // Runs before the boxes exist, since everything below may read taxpayer_ and ready_. After a
    // cancelled prompt the boxes are still built, but no data is opened.
    AskTaxpayer(prompt);

    cbEXPORT_MODE = AddControl<TKDBCodeComboBox>("EXPORT_MODE", B5("適用零稅率規定"));
    cbFORMAT_CD = AddControl<TKDBCodeComboBox>("FORMAT_CD", B5("格式代號"));
    edINVO_YM = AddControl<TKDBMaskEdit>("INVO_YM", B5("開立年月"));
    edINVO_YM->SetEditMask(B5("999年99月;0;_"));
    cbINVO_TRACK = AddControl<TKDBCodeComboBox>("INVO_TRACK", B5("發票字軌"));
    // A track outside the list is accepted, which RefreshTracks relies on when the list cannot be
    // read.
    cbINVO_TRACK->MustInCodes = false;
    edINVO_NO = SetupEdit(AddControl<TKDBEdit>("INVO_NO", B5("發票號碼")), 8, kDigits, cubNo);
    edBUYER_NM = SetupEdit(AddControl<TKDBEdit>("BUYER_NM", B5("買受人名稱")), 40, AllTextTypes, cubAllow);
    edBUYER_BAN = SetupEdit(AddControl<TKDBEdit>("BUYER_BAN", B5("買受人統一編號")), 8, AllTextTypes, cubNo);
    edGDSV_NM = SetupEdit(AddControl<TKDBEdit>("GDSV_NM", B5("貨物、勞務名稱")), 20, AllTextTypes, cubAllow);
    edGDSV_QTY =
        SetupEdit(AddControl<TKDBEdit>("GDSV_QTY", B5("貨物、勞務數量")), 10, AllTextTypes, cubAllow);
    cbPCTS_MODE = AddControl<TKDBCodeComboBox>("PCTS_MODE", B5("通關方式"));
    edBILL_OF_SIGHT_TP =
        SetupEdit(AddControl<TKDBEdit>("BILL_OF_SIGHT_TP", B5("報單類別")), 2, AllTextTypes, cubNo);
    edBILL_OF_SIGHT_NO = AddControl<TKDBMaskEdit>("BILL_OF_SIGHT_NO", B5("報單號碼"));
    edBILL_OF_SIGHT_NO->SetEditMask("!>LL/CC/00AAAAAAAA;0;_");
    edCERT_DOCU_NM =
        SetupEdit(AddControl<TKDBEdit>("CERT_DOCU_NM", B5("證明文件名稱")), 24, AllTextTypes, cubAllow);
    edCERT_DOCU_NO =
        SetupEdit(AddControl<TKDBEdit>("CERT_DOCU_NO", B5("證明文件號碼")), 14, AllTextTypes, cubAllow);
    edZTX_S_AMT =
        SetupEdit(AddControl<TKDBEdit>("ZTX_S_AMT", B5("金額(元)")), 12, kDigits | (1u << ceftSymbol), cubNo);
    edZTX_S_AMT->SetValidSymbols("-");
    edZTX_S_AMT->setAlignment(Qt::AlignRight);
    edFGN_EXCH_DATE = AddControl<TKDBMaskEdit>("FGN_EXCH_DATE", B5("輸出或結匯日"));
    edFGN_EXCH_DATE->SetEditMask(B5("!999年99月99日;0;_"));
    edREMARK = SetupEdit(AddControl<TKDBEdit>("REMARK", B5("備註")), 24, AllTextTypes, cubAllow);
    for (QLineEdit** e : {&edCustoms, &edNonCustoms, &edCount}) {
        *e = new QLineEdit(this);
        (*e)->setReadOnly(true);
    }
    Place(edCustoms, B5("經海關合計"), 1);
    Place(edNonCustoms, B5("非經海關合計"), 1);
    Place(edCount, B5("零稅率總筆數"), 1);
    btnClearSight = new QPushButton(QString::fromUtf8("清除報單號碼"), this);
    Place(btnClearSight, "", 1);
    connect(btnClearSight, &QPushButton::clicked, this, [this] { edBILL_OF_SIGHT_NO->clear(); });

    SetKindCodes(cbEXPORT_MODE, "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind ORDER BY ID",
                 "XP");
    // ZeroRateFormatEntry answers a position in this list, so the selected codes and their order
    // by ID and SERIAL must stay in step with it. Otherwise a row would show the wrong
    // description.
    SetKindCodes(
        cbFORMAT_CD,
        "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind AND ID IN ('31', '32', '35', '36') "
        "ORDER BY ID, SERIAL",
        "PI");
    SetKindCodes(cbPCTS_MODE, "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind ORDER BY ID DESC",
                 "TC");
    cbINVO_TRACK->SetCodeDatabaseName("VKRCODE");
    // Grouping lists a track once even when several rows of the period hold it. RefreshTracks
    // supplies the parameters.
    cbINVO_TRACK->SetCodeSQL(
        "SELECT INVO_TRACK AS ID, INVO_TRACK AS DESCRIPTION FROM VKRDB1_INVOWORD WHERE "
        "FORMAT_CD = :fmt AND INVO_TYPE IN (:t1, :t2, :t3) AND INVO_YYMM BETWEEN :lo AND :hi "
        "GROUP BY INVO_TRACK");
    cbINVO_TRACK->SetCodeIDField("ID");
    cbINVO_TRACK->SetCodeNameField("DESCRIPTION");

    // Field checks: the export mode is one digit 1 to 9, the date lies in the period.
    cbEXPORT_MODE->OnCheckData = [](QObject*, const TVariant& now, TField*, std::string& msg, bool& err) {
        const std::string v = std::get<std::string>(now);
        err = !(v.size() == 1 && v[0] >= '1' && v[0] <= '9');
        if (err) msg = B5("[適用零稅率規定]資料錯誤,請重新輸入!");
    };
    edFGN_EXCH_DATE->OnCheckData = [this](QObject*, const TVariant& now, TField*, std::string& msg,
                                          bool& err) {
        // The message is also the verdict: an empty one lets the date pass. The export mode comes
        // from its box because it decides whether a blank date is allowed.
        msg =
            vkr::CheckZeroRateExportDate(std::get<std::string>(now), cbEXPORT_MODE->CodeID(), taxpayer_.BAN);
        err = !msg.empty();
    };
    // Mode "1" keeps the certificate and empties the bill of sight; other values, blank included,
    // empty the certificate. Hiding a box does not empty it, and SaveCheck reads hidden boxes too,
    // so the values have to be cleared here.
    cbPCTS_MODE->OnChange = [this](QObject*) {
        const std::string p = cbPCTS_MODE->CodeID();
        if (p != "1") {
            edCERT_DOCU_NM->SetText("");
            edCERT_DOCU_NO->SetText("");
        } else {
            edBILL_OF_SIGHT_NO->clear();
            edBILL_OF_SIGHT_TP->SetText("");
        }
        ShowGroups(p, cbFORMAT_CD->CodeID());
    };
    // Format "36" carries no invoice, so period, track and number are emptied before they are
    // hidden. The tracks are reloaded because their query depends on the format and its
    // description.
    cbFORMAT_CD->OnChange = [this](QObject*) {
        if (cbFORMAT_CD->CodeID() == "36") {
            edINVO_YM->clear();
            cbINVO_TRACK->SetCodeID("");
            edINVO_NO->SetText("");
        }
        ShowGroups(cbPCTS_MODE->CodeID(), cbFORMAT_CD->CodeID());
        RefreshTracks();
    };
    // Except when keep is set, the preset replaces whatever certificate name was typed, even when
    // the preset is empty.
    cbEXPORT_MODE->OnChange = [this](QObject*) {
        bool keep = false;
        std::string name = vkr::ZeroRateCertificateName(cbEXPORT_MODE->CodeID(), keep);
        if (keep)
            ShowMessage(vkr::ZeroRateMode5Notice());
        else
            edCERT_DOCU_NM->SetText(name);
    };
    connect(edBILL_OF_SIGHT_TP, &QLineEdit::editingFinished, this,
            [this] { edBILL_OF_SIGHT_TP->SetText(vkr::UpperAscii(edBILL_OF_SIGHT_TP->Text())); });
    connect(edBUYER_BAN, &QLineEdit::editingFinished, this, [this] {
        if (edBUYER_BAN->Text() != "00000000") return;
        // The box is emptied before the message appears, so the zeros are gone however the message
        // is closed.
        edBUYER_BAN->SetText("");
        edBUYER_BAN->setFocus();
        MessageDlg(B5("統一編號不得為八個零"), mtError, TMsgDlgButtons{mbOK}, 0);
    });
    // Waits for the end of editing, because a half-typed period would load the tracks of gDATAYM
    // instead.
    connect(edINVO_YM, &QLineEdit::editingFinished, this, [this] { RefreshTracks(); });

    // The row's numbering, stamps and totals.
    qry.OnNewRecord = [this](TDataSet& ds) {
        lastItem_ = vkr::NextZeroRateItemNo(lastItem_);
        ds.FieldByName("ITEM_NO")->SetAsInteger(lastItem_);
    };
    // Posting covers changed rows as well as new ones, so an edited row also gets the current date
    // as its CREATE_DATE.
    qry.BeforePost = [this](TDataSet& ds) { StampRow(ds); };
    // The sums are looked up by BAN rather than taken from the boxes, so they are refreshed after
    // a post or delete has gone through, not before.
    qry.AfterOpen = [this](TDataSet&) { Totals(); };
    qry.AfterPost = [this](TDataSet&) { Totals(); };
    qry.AfterDelete = [this](TDataSet&) { Totals(); };
    // A shown row's track tells which of the format's two descriptions it has.
    cbINVO_TRACK->OnResetData = [this](QObject*, TField*, std::string& value) {
        const std::string format = qry.FieldByName("FORMAT_CD")->AsString();
        // Codes 31, 32 and 35 each stand twice in the format list, so the code alone cannot pick
        // the entry. The track's invoice type for the row's period settles it; -1 or a position
        // past the end leaves the selection alone.
        int entry = vkr::ZeroRateFormatEntry(
            format, vkr::ZeroRateTrackType(value, format, qry.FieldByName("INVO_YM")->AsString()));
        if (entry >= 0 && entry < cbFORMAT_CD->NameList()->count())
            cbFORMAT_CD->NameList()->setCurrentIndex(entry);
    };
    KDBNavigator1->SetAfterClick(
        [this](QObject*, TKDBBitBtnKind) { ShowGroups(cbPCTS_MODE->CodeID(), cbFORMAT_CD->CodeID()); });
    KeepTrackInCapitals(cbINVO_TRACK);
    // Visibility follows the row's stored values here, while the navigator handler above goes by
    // the boxes. The tracks are reloaded because another row may have another format or period.
    KDBPanel1->AfterResetData = [this](QObject*) {
        ShowGroups(qry.FieldByName("PCTS_MODE")->AsString(), qry.FieldByName("FORMAT_CD")->AsString());
        RefreshTracks();
        edCount->setText(QString::number(qry.RecordCount()));
    };
    KDBPanel1->InQueryChange = nullptr;
    KDBPanel1->BeforeAppend = [this](QObject*, bool& allow) { SaveCheck(allow, true); };
    KDBPanel1->BeforeUpdate = [this](QObject*, bool& allow) { SaveCheck(allow, false); };
    // Empties the boxes for the next entry. The format code is not among them, so consecutive rows
    // of one format need not choose it again; the focus goes there in case it differs.
    KDBPanel1->AfterAppend = [this](QObject*) {
        for (TKDBEdit* e : {edINVO_NO, edBUYER_NM, edBUYER_BAN, edGDSV_NM, edGDSV_QTY, edBILL_OF_SIGHT_TP,
                            edCERT_DOCU_NO, edCERT_DOCU_NM, edZTX_S_AMT, edREMARK})
            e->SetText("");
        for (TKDBMaskEdit* e : {edINVO_YM, edBILL_OF_SIGHT_NO, edFGN_EXCH_DATE})
            e->clear();
        for (TKDBCodeComboBox* c : {cbINVO_TRACK, cbPCTS_MODE, cbEXPORT_MODE})
            c->SetCodeID("");
        cbFORMAT_CD->setFocus();
    };
    KDBPanel1->AfterUpdate = [this](QObject*) { cbFORMAT_CD->setFocus(); };
    GuardDeleteAndClose();

    grid->Columns = {
        {"EXPORT_MODE", ""},  {"FORMAT_CD", ""},    {"INVO_YM", ""},          {"INVO_TRACK", ""},
        {"INVO_NO", ""},      {"BUYER_NM", ""},     {"BUYER_BAN", ""},        {"GDSV_NM", ""},
        {"GDSV_QTY", ""},     {"PCTS_MODE", ""},    {"BILL_OF_SIGHT_TP", ""}, {"BILL_OF_SIGHT_NO", ""},
        {"CERT_DOCU_NM", ""}, {"CERT_DOCU_NO", ""}, {"ZTX_S_AMT", ""},        {"FGN_EXCH_DATE", ""},
        {"REMARK", ""}};
    database_ = "VKRWIN";
    statement_ = "Select * from VKRDB1_ZTX_S_AMT Where BAN=:BAN";
    // The BAN is bound as a parameter and read from taxpayer_ when the binder runs, so the prompt
    // must have filled it by then.
    bindQuery_ = [this](TQuery& q) { q.ParamByName("BAN").SetAsString(taxpayer_.BAN); };
    // Without a taxpayer neither the header nor the list is set up, and the base class closes the
    // screen once it is shown.
    if (!ready_) return;
    ShowHeader();
    // BAN, ITEM_NO, VAT_LOSN_X9, BL_YM and CREATE_DATE have no entry box on this screen; the
    // numbering and StampRow fill them.
    Start({{"BAN", B5("統一編號")},
           {"ITEM_NO", B5("項  次")},
           {"VAT_LOSN_X9", B5("稅籍編號")},
           {"BL_YM", B5("申報年期")},
           {"EXPORT_MODE", B5("適用零稅率規定")},
           {"FORMAT_CD", B5("格式代號")},
           {"INVO_YM", B5("開立年月")},
           {"INVO_TRACK", B5("發票字軌")},
           {"INVO_NO", B5("發票號碼")},
           {"BUYER_NM", B5("買受人名稱")},
           {"BUYER_BAN", B5("買受人統一編號")},
           {"GDSV_NM", B5("貨物、勞務名稱")},
           {"GDSV_QTY", B5("貨物、勞務數量")},
           {"PCTS_MODE", B5("通關方式")},
           {"BILL_OF_SIGHT_TP", B5("報單類別")},
           {"BILL_OF_SIGHT_NO", B5("報單號碼")},
           {"CERT_DOCU_NM", B5("證明文件名稱")},
           {"CERT_DOCU_NO", B5("證明文件號碼")},
           {"ZTX_S_AMT", B5("金額(元)")},
           {"FGN_EXCH_DATE", B5("輸出或結匯日")},
           {"REMARK", B5("備註")},
           {"CREATE_DATE", B5("建檔日")}},
          "HELP_Ztx.txt", B5("無法載入零稅率資料檔填寫說明檔:\"HELP_Ztx.txt\""));
}

// Changes visibility only and leaves the values alone. Mode "1" with format "36" shows the
// certificate boxes and hides the bill of sight and the invoice boxes; a blank mode hides both
// document groups.
void TVKRWS181_f::ShowGroups(const std::string& pcts, const std::string& format) {
    for (QWidget* w : std::initializer_list<QWidget*>{edBILL_OF_SIGHT_TP, edBILL_OF_SIGHT_NO, btnClearSight})
        w->setVisible(pcts == "2");
    for (QWidget* w : std::initializer_list<QWidget*>{edCERT_DOCU_NM, edCERT_DOCU_NO})
        w->setVisible(pcts == "1");
    for (QWidget* w : std::initializer_list<QWidget*>{edINVO_YM, cbINVO_TRACK, edINVO_NO})
        w->setVisible(format != "36");
}

void TVKRWS181_f::RefreshTracks() {
    std::string ym;
    for (char c : edINVO_YM->Text())
        if (vkr::IsAsciiDigit(static_cast<unsigned char>(c))) ym += c;
    // Only a complete year and month of five digits counts: "113年05月" gives "11305", while "113"
    // alone falls back to gDATAYM.
    auto [lo, hi] = YMLowHigh(ym.size() == 5 ? ym : gDATAYM);
    const std::string format = cbFORMAT_CD->CodeID();
    // The description is passed along because one format code can stand for two invoice types.
    const std::string type = vkr::ZeroRateInvoiceType(format, cbFORMAT_CD->CodeName());
    TParams& p = cbINVO_TRACK->CodeParams();
    try {
        cbINVO_TRACK->Loaded();
        p.ParamByName("fmt").SetAsString(format);
        p.ParamByName("t1").SetAsString(type);
        // One type is looked for, but the statement's IN list names three parameters, so the other
        // two are bound as well.
        p.ParamByName("t2").SetAsString("");
        p.ParamByName("t3").SetAsString("");
        p.ParamByName("lo").SetAsString(lo);
        p.ParamByName("hi").SetAsString(hi);
        // Loads again after the parameters are set, so that the list matches the new format, type
        // and period.
        cbINVO_TRACK->Loaded();
    } catch (const std::exception&) {
        // Without the track list the track is typed freely.
    }
}

// The two sums come from the database, while the count is that of the open query.
void TVKRWS181_f::Totals() {
    vkr::ZeroRateTotals t = vkr::ZeroRateSums(taxpayer_.BAN);
    edCustoms->setText(Number(t.Customs));
    edNonCustoms->setText(Number(t.NonCustoms));
    edCount->setText(QString::number(qry.RecordCount()));
}

void TVKRWS181_f::SaveCheck(bool& allow, bool append) {
    // Moving the focus makes the box being edited finish first, so its handler can put letters in
    // capitals or reject a BAN of zeros before the values are read below.
    cbFORMAT_CD->setFocus();
    // Has to come before the entry is built, because the entry takes the period from this box.
    if (!append && qry.FieldByName("FORMAT_CD")->AsString() == "36") edINVO_YM->clear();
    // The values are matched by position to the fields of ZeroRateEntry, and the certificate
    // number comes before its name. All are strings, so a swapped pair would still compile and
    // would be checked under the wrong rule.
    vkr::ZeroRateEntry e{Typed(edINVO_YM->Text()), cbFORMAT_CD->CodeID(),      cbEXPORT_MODE->CodeID(),
                         cbPCTS_MODE->CodeID(),     cbINVO_TRACK->CodeID(),     edINVO_NO->Text(),
                         edBUYER_BAN->Text(),       edBILL_OF_SIGHT_TP->Text(), edBILL_OF_SIGHT_NO->Text(),
                         edCERT_DOCU_NO->Text(),    edCERT_DOCU_NM->Text(),     edFGN_EXCH_DATE->Text(),
                         edZTX_S_AMT->Text()};
    // The row is held back by a blocking message or by a warning the user declines. The append
    // flag matters because the duplicate invoice check is for new rows only.
    allow = vkr::ZeroRateSaveAllowed(vkr::ZeroRateSaveMessages(e, taxpayer_.BAN, append));
}
