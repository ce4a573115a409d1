/*
 * Fills, displays and checks a taxpayer's fixed-asset refund list. OfferFixedAssetCopies asks
 * about each source that has rows, and both copies go through CopyRows, which turns source rows
 * into a common CopiedRow and inserts them in one transaction. For typed rows,
 * FixedAssetVoucherDisplay decides which voucher fields show, FixedAssetSaveMessages runs the
 * rules, and FixedAssetSaveAllowed makes the decision from what they gathered.
 */
#include "entry/refunds/FixedAssetList.h"

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/refunds/ZeroRateList.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <functional>

namespace vkr {

namespace {

constexpr const char* kPeriod = "VKRWIN";
constexpr const char* kTable = "VKRDB1_FIXED_ASSETS_REFUND";
// The taxpayer's deductible fixed-asset purchase vouchers.
constexpr const char* kPurchases = " FROM VKRDB1_BUYSALE WHERE BAN = :ban AND FORMAT_CD LIKE '2%' AND "
                                   "FORMAT_CD NOT IN ('23', '24', '29') AND CREDIT_DED_CD = '2'";
// Both fragments start at FROM, so the count and the copy of a source share one condition. What
// the offer counts is what the copy reads.
constexpr const char* kAuctions = " FROM VKRDB1_AUC_EVIDENCE WHERE BAN = :ban AND CREDIT_DED_CD = '2'";

// The common form of a row from either source. What a reader does not set stays empty or 0: a
// purchase brings no Name, an auction row no Track, Number or Customs.
struct CopiedRow {
    std::string Ymd, Format, Track, Number, Other, Customs, Name;
    double Amount = 0, Tax = 0;
};

// Runs the copy in one transaction: the delete when asked, then one insert
// per row the reader hands over.
int CopyRows(const std::string& ban, bool deleteFirst, const std::string& select,
             const std::function<CopiedRow(TQuery&)>& read) {
    std::unique_ptr<TBanRec> rec = GetBanRec(ban);
    // A taxpayer without master data is still copied, with an empty county.
    const std::string county = rec ? rec->HSN_CD : std::string();
    // The delete and all the inserts lie between this line and Commit. An exception on the way
    // skips the Commit.
    PeriodTransaction transaction;
    int copied = 0;
    // Deleting comes before the highest item number is read, so the rows removed no longer count
    // towards it.
    if (deleteFirst) DeleteBanRows(kTable, ban);
    TQuery sel;
    sel.DatabaseName = kPeriod;
    sel.SQL.SetText(select);
    sel.ParamByName("ban").SetAsString(ban);
    sel.Open();
    TQuery ins;
    ins.DatabaseName = kPeriod;
    ins.SQL.SetText("INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO, BL_YM, HSN_CD, INVO_YMD, "
                    "FORMAT_CD, INVO_TRACK, INVO_NO, OTH_VOUCH_NO, CS_COLL_VAT_NO, FIXED_ASSETS_NM, "
                    "FIXED_ASSETS_AMT, FIXED_ASSETS_TAX, CREATE_DATE) VALUES (:ban, :item, :bl, :hsn, "
                    ":ymd, :fmt, :track, :no, :oth, :cs, :nm, :amt, :tax, :created)");
    // Read once, so all rows of a copy carry the same date even when it runs past midnight.
    const std::string today = SysDateROC();
    // The rows copied take the numbers after the highest stored one.
    int item = CreatedDM().GetMaxItemNo(kTable);
    for (sel.First(); !sel.Eof(); sel.Next()) {
        CopiedRow r = read(sel);
        // Runs after the reader, because it needs the format code along with the amount and tax.
        PdSetValue_T08_AMTandTAX(r.Amount, r.Tax, r.Format);
        ins.ParamByName("ban").SetAsString(ban);
        // The first row takes the starting number itself and the rest follow: 8, 9, 10 when it
        // starts at 8.
        ins.ParamByName("item").SetAsInteger(item++);
        // The period being worked on, not the month of the voucher.
        ins.ParamByName("bl").SetAsString(gDATAYM);
        ins.ParamByName("hsn").SetAsString(county);
        ins.ParamByName("ymd").SetAsString(r.Ymd);
        ins.ParamByName("fmt").SetAsString(r.Format);
        ins.ParamByName("track").SetAsString(r.Track);
        ins.ParamByName("no").SetAsString(r.Number);
        ins.ParamByName("oth").SetAsString(r.Other);
        ins.ParamByName("cs").SetAsString(r.Customs);
        ins.ParamByName("nm").SetAsString(r.Name);
        ins.ParamByName("amt").SetAsFloat(r.Amount);
        ins.ParamByName("tax").SetAsFloat(r.Tax);
        ins.ParamByName("created").SetAsString(today);
        ins.ExecSQL();
        ++copied;
    }
    transaction.Commit();
    return copied;
}

} // namespace

int CountFixedAssetPurchases(const std::string& ban) {
    return CountTaxpayerRows(kPurchases, ban);
}

int CountFixedAssetAuctions(const std::string& ban) {
    return CountTaxpayerRows(kAuctions, ban);
}

int CountFixedAssetRows(const std::string& ban) {
    return static_cast<int>(CountBanRows(kTable, ban));
}

// The rows are read by serial number, and that order decides which item number each purchase gets.
int CopyFixedAssetsFromPurchases(const std::string& ban) {
    return CopyRows(ban, true,
                    std::string("SELECT FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, "
                                "CS_COLL_VAT_NO, SALE_AMT_N12, BUSI_TAX_N10") +
                        kPurchases + " ORDER BY SERIAL_NO_N7",
                    [](TQuery& q) {
                        auto v = [&](const char* f) { return q.FieldByName(f)->AsString(); };
                        // Two blanks stand for the day, so "11305" becomes "11305  " and keeps the
                        // seven positions of YYYMMDD.
                        CopiedRow r;
                        // The day of the voucher is not kept with the purchase.
                        r.Ymd = v("DATA_YYMM_X5") + "  ";
                        r.Format = v("FORMAT_CD");
                        r.Track = v("INVO_TRACK");
                        r.Number = v("INVO_B_NO");
                        r.Other = v("OTH_VOUCH_NO");
                        r.Customs = v("CS_COLL_VAT_NO");
                        r.Amount = q.FieldByName("SALE_AMT_N12")->AsFloat();
                        r.Tax = q.FieldByName("BUSI_TAX_N10")->AsFloat();
                        return r;
                    });
}

int CopyFixedAssetsFromAuctions(const std::string& ban, bool deleteFirst) {
    return CopyRows(ban, deleteFirst,
                    std::string("SELECT CERT_DATE, CB_NO_4, GOODS_NAME, PRS_AMT, PRS_TAX") + kAuctions +
                        " ORDER BY ITEM_NO",
                    [](TQuery& q) {
                        CopiedRow r;
                        r.Ymd = q.FieldByName("CERT_DATE")->AsString();
                        // Auction rows have no format code of their own. Under "22" the voucher
                        // display shows the other-voucher field, which is where CB_NO_4 goes.
                        r.Format = "22";
                        r.Other = q.FieldByName("CB_NO_4")->AsString();
                        r.Name = q.FieldByName("GOODS_NAME")->AsString();
                        r.Amount = q.FieldByName("PRS_AMT")->AsFloat();
                        r.Tax = q.FieldByName("PRS_TAX")->AsFloat();
                        return r;
                    });
}

// Purchases must come first, because their copy deletes the list while the auction copy can append
// to it. With 3 purchases and 2 auction rows both accepted, the list ends with 5. The auction copy
// deletes first only when there were no purchases at all, so it cannot remove rows just copied.
void OfferFixedAssetCopies(const std::string& ban) {
    if (CountFixedAssetRows(ban) != 0) return;
    const int purchases = CountFixedAssetPurchases(ban);
    if (purchases > 0 &&
        MessageDlg(B5("是否由進項固定資產扣抵資料帶入？"), mtConfirmation, mbYesNo, 0) == mrYes)
        CopyFixedAssetsFromPurchases(ban);
    if (CountFixedAssetAuctions(ban) > 0 &&
        MessageDlg(B5("是否由法院拍賣進項憑證明細資料帶入？"), mtConfirmation, mbYesNo, 0) == mrYes)
        CopyFixedAssetsFromAuctions(ban, purchases == 0);
}

int NextFixedAssetItemNo(int lastGiven) {
    return NextRefundItemNo(kTable, lastGiven);
}

// The result lists the date, invoice, other-voucher and customs groups in that order. A known code
// fixes all four; an unknown code that is not blank leaves them unchanged.
VoucherDisplay FixedAssetVoucherDisplay(const std::string& format, const std::string& date,
                                        const std::string& track, const std::string& number,
                                        const std::string& otherVoucher, const std::string& customsNo) {
    using G = VoucherGroup;
    auto blank = [](const std::string& s) { return TrimSpaces(s).empty(); };
    if (format == "21" || format == "25" || format == "26")
        return {G::Shown, G::Shown, G::HiddenEmptied, G::HiddenEmptied};
    if (format == "22" || format == "27") return {G::Shown, G::Shown, G::Shown, G::HiddenEmptied};
    // Format 28 only hides the invoice group and keeps its values, while the other-voucher group
    // is emptied as well.
    if (format == "28") return {G::Shown, G::Hidden, G::HiddenEmptied, G::Shown};
    if (!blank(format)) return {};
    // With a blank code, the first kind of value found decides: date or invoice, then customs
    // number, then other voucher. A row holding both of the last two shows the customs number. The
    // groups not shown are hidden but never emptied, so no stored value is lost.
    if (!blank(date) || !blank(track) || !blank(number)) return {G::Shown, G::Shown, G::Hidden, G::Hidden};
    if (!blank(customsNo)) return {G::Hidden, G::Hidden, G::Hidden, G::Shown};
    if (!blank(otherVoucher)) return {G::Hidden, G::Hidden, G::Shown, G::Hidden};
    return {};
}

std::string FixedAssetUseCounter(const std::string& use) {
    if (use.empty()) return B5("最多300個半形字");
    // In Big5 a Chinese character takes two bytes, so ten of them count as 20 of the 300.
    return B5("已輸入") + std::to_string(use.size()) + B5(" 個半形字") + "\r" + B5("(最多300個半形字)");
}

FixedAssetMessages FixedAssetSaveMessages(const FixedAssetEntry& e, const std::string& ban) {
    FixedAssetMessages m;
    // Block refuses the save, Warn lets the user decide, and Tax is only counted. INVO_TRACK is
    // checked twice, once under a blocking key and once under a warning key.
    enum Kind { Block, Warn, Tax };
    const std::pair<const char*, std::pair<std::string, Kind>> rules[] = {
        {"INVO_YMD_X", {e.INVO_YMD, Block}},
        {"INVO_TRACK_X", {e.INVO_TRACK, Block}},
        {"INVO_TRACK", {e.INVO_TRACK, Warn}},
        {"INVO_NO_X", {e.INVO_NO, Block}},
        {"CROSS_FIELD_1_X", {e.OTH_VOUCH_NO, Block}},
        {"CS_COLL_VAT_NO_X", {e.CS_COLL_VAT_NO, Block}},
        {"FIXED_ASSETS_NM_X", {e.FIXED_ASSETS_NM, Block}},
        {"FIXED_ASSETS_QTY_X", {e.FIXED_ASSETS_QTY, Block}},
        {"FIXED_ASSETS_AMT_X", {e.FIXED_ASSETS_AMT, Block}},
        {"FIXED_ASSETS_TAX_X", {e.FIXED_ASSETS_TAX, Block}},
        {"FIXED_ASSETS_USE_X", {e.FIXED_ASSETS_USE, Block}},
        {"FIXED_AMT_TAX_X", {e.FIXED_ASSETS_TAX, Tax}},
    };
    // Year and month of the voucher: "1130520" gives "11305", and an empty date gives an empty
    // text.
    const std::string ym = e.INVO_YMD.substr(0, 5);
    for (const auto& [key, rule] : rules) {
        std::string msg;
        CreatedDM().FixAssetsValidate(key, rule.first, ym, e.INVO_TRACK + e.INVO_NO, e.FORMAT_CD, ban,
                                      e.OTH_VOUCH_NO, e.CS_COLL_VAT_NO, e.FIXED_ASSETS_AMT,
                                      e.FIXED_ASSETS_TAX, msg);
        if (msg.empty()) continue;
        // All rules run even after one fails, but only the first message of each list is kept.
        std::string& list = rule.second == Warn ? m.Warning : m.Blocking;
        if (rule.second == Tax)
            ++m.TaxErrors;
        else if (list.empty())
            list = msg;
    }
    return m;
}

bool FixedAssetSaveAllowed(const FixedAssetMessages& m) {
    // The tax count decides only when there is no message of either kind; otherwise the shared
    // dialog does.
    if (m.Blocking.empty() && m.Warning.empty()) return m.TaxErrors == 0;
    return ZeroRateSaveAllowed({m.Blocking, m.Warning});
}

} // namespace vkr
