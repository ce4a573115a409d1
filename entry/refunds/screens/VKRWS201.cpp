/*
 * Edits the fixed-asset refund rows of one taxpayer, with the prompt that picks the taxpayer
 * beforehand. The constructor asks for the taxpayer, builds and wires the fields, and starts the
 * row query only when one was chosen. Moving to a row runs ShowRow, which fills the memo and shows
 * or hides the voucher fields by format code; a changed format or date reloads the invoice tracks.
 * Saving passes through SaveCheck, then BeforePost, which copies the memo into its column. The
 * flag appending_ keeps the memo from being overwritten while a new row is saved.
 */
#include "entry/refunds/screens/VKRWS201.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using vkr::B5;

namespace {

constexpr TKDBValidTextType kDigits = 1u << ceftNumber;
constexpr std::size_t kUseBytes = 300;

} // namespace

TfrmVKRWS200::TfrmVKRWS200(QWidget* parent)
    : TRefundListPrompt(parent, QString::fromUtf8("(VKRWS200)固定資產退稅資料登錄作業"),
                        vkr::OfferFixedAssetCopies) {}

TfrmVKRWS201::TfrmVKRWS201(QWidget* parent, std::function<bool(TfrmVKRWS200&)> prompt)
    : TRefundListForm(parent, B5("(VKRWS201)固定資產退稅資料登錄"), "VKRDB1_FIXED_ASSETS_REFUND") {
    setObjectName("frmVKRWS201");
    // The taxpayer comes first because the query binding and the save check set up below read it.
    // The fields are built even when none was chosen, so the pointers that have no initialiser in
    // the class still get a value.
    AskTaxpayer(prompt);

    auto* period = new QLabel(this);
    // gDATAYM holds three digits of year and two of month: 11305 shows as 113年05月.
    period->setText(vkr::Big5ToQString(B5("所屬年度及月份：") + gDATAYM.substr(0, 3) + B5("年") +
                                       gDATAYM.substr(3, 2) + B5("月")));
    Place(period, "", 1);
    ckdbFORMAT_CD = AddControl<TKDBCodeComboBox>("FORMAT_CD", B5("格式代號"));
    edINVO_YMD = AddControl<TKDBMaskEdit>("INVO_YMD", B5("開立年月日"));
    edINVO_YMD->SetEditMask(B5("!999年99月99日;0;_"));
    cbINVO_TRACK = AddControl<TKDBCodeComboBox>("INVO_TRACK", B5("發票字軌"));
    // A track outside the list is accepted, which also keeps the field usable when RefreshTracks
    // cannot load the list.
    cbINVO_TRACK->MustInCodes = false;
    edINVO_NO = SetupEdit(AddControl<TKDBEdit>("INVO_NO", B5("發票號碼")), 8, kDigits, cubNo);
    cedtOTH_VOUCH_NO = SetupEdit(AddControl<TKDBEdit>("OTH_VOUCH_NO", B5("其他憑證")), 10,
                                 (1u << ceftLowerCase) | kDigits, cubNo);
    cedtCS_COLL_VAT_NO = SetupEdit(AddControl<TKDBEdit>("CS_COLL_VAT_NO", B5("海關代徵營業稅繳納證號碼")), 14,
                                   (1u << ceftUpperCase) | kDigits, cubNo);
    CaptionOf(cedtCS_COLL_VAT_NO)
        ->setText(vkr::Big5ToQString(B5("海關代徵營業稅繳納證號碼") + B5("(英文字母應使用大寫)")));
    edFIXED_ASSETS_NM =
        SetupEdit(AddControl<TKDBEdit>("FIXED_ASSETS_NM", B5("內容摘要名稱")), 150, AllTextTypes, cubAllow);
    auto amount = [this](const char* field, const char* label, int len) {
        TKDBEdit* e =
            SetupEdit(AddControl<TKDBEdit>(field, B5(label)), len, kDigits | (1u << ceftSymbol), cubNo);
        // The minus sign is the one symbol let through, so negative figures can be entered.
        e->SetValidSymbols("-");
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    edFIXED_ASSETS_QTY = amount("FIXED_ASSETS_QTY", "內容摘要數量", 12);
    edFIXED_ASSETS_AMT = amount("FIXED_ASSETS_AMT", "內容摘要金額", 12);
    edFIXED_ASSETS_TAX = amount("FIXED_ASSETS_TAX", "內容摘要稅額", 10);
    DBMemoFIXED_ASSETS_USE = new QPlainTextEdit(this);
    Place(DBMemoFIXED_ASSETS_USE, B5("用途"), 2);
    lbUseCount = new QLabel(vkr::Big5ToQString(vkr::FixedAssetUseCounter("")), this);
    Place(lbUseCount, "", 1);
    edCount = new QLineEdit(this);
    edCount->setReadOnly(true);
    Place(edCount, B5("固定資產總筆數"), 1);
    // The use keeps at most 300 bytes, cut between characters.
    connect(DBMemoFIXED_ASSETS_USE, &QPlainTextEdit::textChanged, this, [this] {
        const std::string use = vkr::QStringToBig5(DBMemoFIXED_ASSETS_USE->toPlainText());
        // Setting the text fires textChanged again, so this pass returns and the nested one, now
        // within the limit, updates the counter. The limit is in Big5 bytes, not characters: 151
        // Chinese characters are 302 bytes and are cut to 150, while one letter followed by 150 of
        // them is 301 bytes and ends at 299. The cursor is moved because setPlainText puts it at
        // the start.
        if (use.size() > kUseBytes) {
            DBMemoFIXED_ASSETS_USE->setPlainText(
                vkr::Big5ToQString(std::string(vkr::Big5Prefix(use, kUseBytes))));
            DBMemoFIXED_ASSETS_USE->moveCursor(QTextCursor::End);
            return;
        }
        lbUseCount->setText(vkr::Big5ToQString(vkr::FixedAssetUseCounter(use)));
    });

    SetKindCodes(ckdbFORMAT_CD,
                 "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind AND ID NOT IN ('221', '222', "
                 "'23', '24', '29') ORDER BY ID",
                 "SI");
    cbINVO_TRACK->SetCodeDatabaseName("VKRCODE");
    cbINVO_TRACK->SetCodeSQL("SELECT INVO_TRACK AS ID, INVO_TRACK AS DESCRIPTION FROM VKRDB1_INVOWORD WHERE "
                             "FORMAT_CD = :fmt AND INVO_YYMM BETWEEN :lo AND :hi GROUP BY INVO_TRACK");
    cbINVO_TRACK->SetCodeIDField("ID");
    cbINVO_TRACK->SetCodeNameField("DESCRIPTION");
    KeepTrackInCapitals(cbINVO_TRACK);
    // The tracks on offer depend on the format code, so the old track is dropped before the fields
    // are shown anew. The refresh ends by loading the tracks of the new format.
    ckdbFORMAT_CD->OnChange = [this](QObject*) {
        cbINVO_TRACK->SetCodeID("");
        PdRefreshFormatCDDisplay(ckdbFORMAT_CD->CodeID());
    };
    // The date decides which period's tracks are listed, so the list is reloaded when the user
    // leaves the field.
    connect(edINVO_YMD, &QLineEdit::editingFinished, this, [this] { RefreshTracks(); });

    qry.OnNewRecord = [this](TDataSet& ds) {
        // The counter moves on when a row is begun, not when it is posted, and the number is in
        // the row before any check of the post sees it.
        lastItem_ = vkr::NextFixedAssetItemNo(lastItem_);
        ds.FieldByName("ITEM_NO")->SetAsInteger(lastItem_);
    };
    qry.BeforePost = [this](TDataSet& ds) {
        // The memo is a plain Qt widget tied to no column, so its text reaches the row only here,
        // for new and changed rows alike.
        StampRow(ds);
        ds.FieldByName("FIXED_ASSETS_USE")
            ->SetAsString(vkr::QStringToBig5(DBMemoFIXED_ASSETS_USE->toPlainText()));
    };
    auto count = [this](TDataSet&) { edCount->setText(QString::number(qry.RecordCount())); };
    qry.AfterOpen = count;
    qry.AfterPost = count;
    qry.AfterDelete = count;
    KDBPanel1->AfterResetData = [this](QObject*) { ShowRow(); };
    KDBPanel1->InQueryChange = nullptr;
    KDBPanel1->BeforeAppend = [this](QObject*, bool& allow) {
        // The flag goes up before the check, because a reset of the fields during the append would
        // make ShowRow replace the typed use with that of the row shown. It comes down in
        // AfterAppend, or in SaveCheck when the entry is refused.
        appending_ = true;
        SaveCheck(allow);
    };
    KDBPanel1->BeforeUpdate = [this](QObject*, bool& allow) { SaveCheck(allow); };
    KDBPanel1->AfterAppend = [this](QObject*) {
        appending_ = false;
        ckdbFORMAT_CD->SetCodeID("");
        edINVO_YMD->clear();
        cbINVO_TRACK->SetCodeID("");
        for (TKDBEdit* e :
             {edINVO_NO, edFIXED_ASSETS_NM, edFIXED_ASSETS_QTY, edFIXED_ASSETS_AMT, edFIXED_ASSETS_TAX})
            e->SetText("");
        DBMemoFIXED_ASSETS_USE->clear();
        ckdbFORMAT_CD->setFocus();
    };
    KDBPanel1->AfterUpdate = [this](QObject*) { ckdbFORMAT_CD->setFocus(); };
    GuardDeleteAndClose();

    grid->Columns = {{"FORMAT_CD", ""},        {"INVO_YMD", ""},         {"INVO_TRACK", ""},
                     {"INVO_NO", ""},          {"OTH_VOUCH_NO", ""},     {"CS_COLL_VAT_NO", ""},
                     {"FIXED_ASSETS_NM", ""},  {"FIXED_ASSETS_QTY", ""}, {"FIXED_ASSETS_AMT", ""},
                     {"FIXED_ASSETS_TAX", ""}, {"FIXED_ASSETS_USE", ""}};
    database_ = "VKRWIN";
    statement_ = "Select * from VKRDB1_FIXED_ASSETS_REFUND Where BAN=:BAN";
    bindQuery_ = [this](TQuery& q) { q.ParamByName("BAN").SetAsString(taxpayer_.BAN); };
    // Without a taxpayer the form ends here, wired but with no query started; the creator has to
    // ask Ready() before showing it.
    if (!ready_) return;
    ShowHeader();
    Start({{"BAN", B5("統一編號")},
           {"ITEM_NO", B5("項次")},
           {"VAT_LOSN_X9", B5("營業人稅籍編號")},
           {"BL_YM", B5("所屬年度及月份")},
           {"HSN_CD", B5("縣市別")},
           {"INVO_YMD", B5("開立年月日")},
           {"FORMAT_CD", B5("格式代號")},
           {"INVO_TRACK", B5("發票字軌")},
           {"INVO_NO", B5("發票號碼")},
           {"OTH_VOUCH_NO", B5("其他憑證號碼")},
           {"CS_COLL_VAT_NO", B5("海關代徵營業稅繳納證號碼")},
           {"FIXED_ASSETS_NM", B5("內容摘要名稱")},
           {"FIXED_ASSETS_QTY", B5("內容摘要數量")},
           {"FIXED_ASSETS_AMT", B5("內容摘要金額")},
           {"FIXED_ASSETS_TAX", B5("內容摘要稅額")},
           {"FIXED_ASSETS_USE", B5("用途")},
           {"CREATE_DATE", B5("異動日期")}},
          "HELP_FaRD.TXT", B5("無法載入固定資產退稅資料檔填寫說明檔:\"HELP_FaRD.TXT\""));
}

void TfrmVKRWS201::PdRefreshFormatCDDisplay(const std::string& format) {
    using G = vkr::VoucherGroup;
    // The format comes in as an argument because ShowRow passes the row's column, while the
    // combo's handler passes the code just picked. The other values are read from the fields as
    // they stand now.
    const vkr::VoucherDisplay d = vkr::FixedAssetVoucherDisplay(
        format, Typed(edINVO_YMD->Text()), cbINVO_TRACK->CodeID(), edINVO_NO->Text(),
        cedtOTH_VOUCH_NO->Text(), cedtCS_COLL_VAT_NO->Text());
    auto apply = [](G g, std::initializer_list<QWidget*> ws, TKDBEdit* emptied) {
        // An unchanged group keeps its visibility and text. The date and invoice groups pass no
        // field to empty, so they keep their text while hidden; the other two groups can also lose
        // theirs, so that a hidden number is not saved.
        if (g == G::Unchanged) return;
        for (QWidget* w : ws)
            w->setVisible(g == G::Shown);
        if (g == G::HiddenEmptied && emptied) emptied->SetText("");
    };
    apply(d.Date, {edINVO_YMD}, nullptr);
    apply(d.Invoice, {cbINVO_TRACK, edINVO_NO}, nullptr);
    apply(d.Other, {cedtOTH_VOUCH_NO}, cedtOTH_VOUCH_NO);
    apply(d.Customs, {cedtCS_COLL_VAT_NO}, cedtCS_COLL_VAT_NO);
    // This has to follow the visibility changes, since RefreshTracks does nothing while the date
    // is hidden.
    RefreshTracks();
}

void TfrmVKRWS201::RefreshTracks() {
    // isVisibleTo asks whether the date would show along with the form, so the test also works
    // before the form itself is on screen.
    if (!edINVO_YMD->isVisibleTo(this)) return;
    const std::string ymd = Typed(edINVO_YMD->Text());
    // The period is taken from the first five digits of the date: 1130315 gives 11303. With fewer
    // than five digits typed, the period being filed is used instead.
    auto [lo, hi] = YMLowHigh(ymd.size() >= 5 ? ymd.substr(0, 5) : gDATAYM);
    TParams& p = cbINVO_TRACK->CodeParams();
    try {
        // The three parameters have to be set before Loaded, which runs the statement with them.
        p.ParamByName("fmt").SetAsString(ckdbFORMAT_CD->CodeID());
        p.ParamByName("lo").SetAsString(lo);
        p.ParamByName("hi").SetAsString(hi);
        cbINVO_TRACK->Loaded();
    } catch (const std::exception&) {
        // Without the track list the track is typed freely.
    }
}

void TfrmVKRWS201::ShowRow() {
    // While a new row is being saved the memo still holds the text that BeforePost has to store,
    // so it is left alone; the voucher display and the count are refreshed regardless.
    if (!appending_)
        DBMemoFIXED_ASSETS_USE->setPlainText(
            vkr::Big5ToQString(qry.FieldByName("FIXED_ASSETS_USE")->AsString()));
    PdRefreshFormatCDDisplay(qry.FieldByName("FORMAT_CD")->AsString());
    edCount->setText(QString::number(qry.RecordCount()));
}

void TfrmVKRWS201::SaveCheck(bool& allow) {
    // The values are matched to the members of FixedAssetEntry by position, so a change of order
    // there has to be repeated here.
    vkr::FixedAssetEntry e{Typed(edINVO_YMD->Text()),
                           ckdbFORMAT_CD->CodeID(),
                           cbINVO_TRACK->CodeID(),
                           edINVO_NO->Text(),
                           cedtOTH_VOUCH_NO->Text(),
                           cedtCS_COLL_VAT_NO->Text(),
                           edFIXED_ASSETS_NM->Text(),
                           edFIXED_ASSETS_QTY->Text(),
                           edFIXED_ASSETS_AMT->Text(),
                           edFIXED_ASSETS_TAX->Text(),
                           vkr::QStringToBig5(DBMemoFIXED_ASSETS_USE->toPlainText())};
    allow = vkr::FixedAssetSaveAllowed(vkr::FixedAssetSaveMessages(e, taxpayer_.BAN));
    // A refused entry never reaches AfterAppend, so the flag is lowered here; otherwise the memo
    // would stop following the rows.
    if (!allow) appending_ = false;
}
