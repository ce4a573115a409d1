/*
 * Fills and checks the zero-rate sales rows that a taxpayer declares for the period. The rows
 * either come in bulk from the sale invoices, replacing what the taxpayer had, or are entered
 * singly and checked before saving. For a single entry, ZeroRateSaveMessages runs the checks and
 * sorts their results into blocking and warning texts, and ZeroRateSaveAllowed turns those texts
 * into dialogs and a yes or no. The lookups that return text use an empty string for "nothing
 * wrong" or "no match". The remaining functions translate between format codes, invoice types and
 * positions in the choice of formats.
 */
#include "entry/refunds/ZeroRateList.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <algorithm>

namespace vkr {

namespace {

constexpr const char* kPeriod = "VKRWIN";
// The taxpayer's zero-rate sale invoices.
constexpr const char* kZeroRateSales =
    " FROM VKRDB1_BUYSALE WHERE BAN = :ban AND LEVY_TP = '2' AND "
    "(FORMAT_CD IN ('31', '32', '35') OR (FORMAT_CD = '36' AND SUMY_MK IS NULL))";

} // namespace

// The clause is joined to the SQL as it stands, so it must be fixed program text and must contain
// the :ban parameter that is bound here.
int CountTaxpayerRows(const char* fromClause, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriod;
    q.SQL.SetText(std::string("SELECT COUNT(*)") + fromClause);
    q.ParamByName("ban").SetAsString(ban);
    q.Open();
    return static_cast<int>(q.Fields()[0]->AsInteger());
}

// Returns an empty string on success and the message to show otherwise; out is written only on
// success. The number's form is checked first, so a malformed one never reaches the query.
std::string FindZeroRateTaxpayer(const std::string& ban, ZeroRateTaxpayer& out) {
    if (!Verify_Ban(ban)) return GetError("ERR2102");
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.SetText("SELECT BAN_NM_X30, VAT_LOSN_X9 FROM VKRDB1_APPLYER WHERE BAN = :ban");
    q.ParamByName("ban").SetAsString(ban);
    q.Open();
    if (q.IsEmpty()) return B5("找不到營業人建檔資料！");
    out = {ban, q.FieldByName("BAN_NM_X30")->AsString(), q.FieldByName("VAT_LOSN_X9")->AsString()};
    return {};
}

int CountZeroRateSales(const std::string& ban) {
    return CountTaxpayerRows(kZeroRateSales, ban);
}

int CountZeroRateRows(const std::string& ban) {
    return static_cast<int>(CountBanRows("VKRDB1_ZTX_S_AMT", ban));
}

// Replaces the taxpayer's list by the sale invoices and returns the number of rows copied. The
// delete and all inserts share one transaction that is committed only after the last row, so the
// old list is not given up for a half-copied one.
int CopyZeroRateFromSales(const std::string& ban) {
    PeriodTransaction transaction;
    int copied = 0;
    DeleteBanRows("VKRDB1_ZTX_S_AMT", ban);
    TQuery sel;
    sel.DatabaseName = kPeriod;
    sel.SQL.SetText(
        std::string("SELECT FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, INVO_B_NO, BUYER_BAN, PCTS_MODE, "
                    "CS_COLL_VAT_NO, OTH_VOUCH_NO, SALE_AMT_N12") +
        kZeroRateSales + " ORDER BY SERIAL_NO_N7");
    sel.ParamByName("ban").SetAsString(ban);
    sel.Open();
    // Read once, after the delete. The first row takes this number itself and each later row one
    // more, so 41 with three invoices gives 41, 42 and 43.
    int item = CreatedDM().GetMaxItemNo("VKRDB1_ZTX_S_AMT");
    TQuery ins;
    ins.DatabaseName = kPeriod;
    ins.SQL.SetText("INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, INVO_YM, FORMAT_CD, INVO_TRACK, INVO_NO, "
                    "BUYER_BAN, PCTS_MODE, BILL_OF_SIGHT_NO, CERT_DOCU_NM, ZTX_S_AMT, CREATE_DATE, BL_YM) "
                    "VALUES (:ban, :item, :ym, :fmt, :track, :no, :buyer, :pcts, :sight, :cert, :amt, "
                    ":created, :bl)");
    // Taken once before the loop, so that a run across midnight still gives each row the same
    // creation date.
    const std::string today = SysDateROC();
    for (sel.First(); !sel.Eof(); sel.Next()) {
        auto v = [&](const char* f) { return sel.FieldByName(f)->AsString(); };
        const std::string pcts = v("PCTS_MODE");
        ins.ParamByName("ban").SetAsString(ban);
        ins.ParamByName("item").SetAsInteger(item++);
        ins.ParamByName("ym").SetAsString(v("DATA_YYMM_X5"));
        ins.ParamByName("fmt").SetAsString(v("FORMAT_CD"));
        ins.ParamByName("track").SetAsString(v("INVO_TRACK"));
        ins.ParamByName("no").SetAsString(v("INVO_B_NO"));
        ins.ParamByName("buyer").SetAsString(v("BUYER_BAN"));
        ins.ParamByName("pcts").SetAsString(pcts);
        // The mode decides which document is carried over: "2" keeps only the customs number, "1"
        // only the other voucher number, and a different mode leaves both fields empty.
        ins.ParamByName("sight").SetAsString(pcts == "2" ? v("CS_COLL_VAT_NO") : std::string());
        ins.ParamByName("cert").SetAsString(pcts == "1" ? v("OTH_VOUCH_NO") : std::string());
        ins.ParamByName("amt").SetAsFloat(sel.FieldByName("SALE_AMT_N12")->AsFloat());
        ins.ParamByName("created").SetAsString(today);
        ins.ParamByName("bl").SetAsString(gDATAYM);
        ins.ExecSQL();
        ++copied;
    }
    transaction.Commit();
    return copied;
}

int NextZeroRateItemNo(int lastGiven) {
    return NextRefundItemNo("VKRDB1_ZTX_S_AMT", lastGiven);
}

// The highest number is sought over the whole table, not for one taxpayer. lastGiven covers
// numbers handed out but not yet stored: with 12 in the table and 14 given last, the next is 15.
// MAX over an empty table is null and counts as 0, so numbering starts at 1.
int NextRefundItemNo(const char* table, int lastGiven) {
    TQuery q;
    q.DatabaseName = kPeriod;
    q.SQL.SetText(std::string("SELECT MAX(ITEM_NO) AS M FROM ") + table);
    q.Open();
    const int max = q.FieldByName("M")->IsNull() ? 0 : static_cast<int>(q.FieldByName("M")->AsInteger());
    return 1 + std::max(max, lastGiven);
}

ZeroRateTotals ZeroRateSums(const std::string& ban) {
    ZeroRateTotals t;
    TQuery q;
    q.DatabaseName = kPeriod;
    q.SQL.SetText("SELECT SUM(ZTX_S_AMT) AS S FROM VKRDB1_ZTX_S_AMT WHERE BAN = :ban AND PCTS_MODE = :mode");
    // One query serves both modes and is closed before it is bound again. Rows whose PCTS_MODE is
    // neither "1" nor "2" enter neither sum.
    for (const char* mode : {"1", "2"}) {
        q.Close();
        q.ParamByName("ban").SetAsString(ban);
        q.ParamByName("mode").SetAsString(mode);
        q.Open();
        (mode[0] == '1' ? t.NonCustoms : t.Customs) = q.FieldByName("S")->AsFloat();
    }
    return t;
}

// Keeps only the first message of each kind, so the order of the checks decides what the user
// sees.
ZeroRateMessages ZeroRateSaveMessages(const ZeroRateEntry& e, const std::string& ban, bool append) {
    ZeroRateMessages m;
    auto block = [&](const std::string& msg) {
        if (m.Blocking.empty()) m.Blocking = msg;
    };
    auto warn = [&](const std::string& msg) {
        if (m.Warning.empty()) m.Warning = msg;
    };
    // Looked up only for a new row, since a stored row being edited would find itself. The search
    // is not limited to the taxpayer, and rows of other formats, such as "36", do not count as
    // duplicates.
    if (append && !e.INVO_NO.empty()) {
        TQuery q;
        q.DatabaseName = kPeriod;
        q.SQL.SetText("SELECT COUNT(*) FROM VKRDB1_ZTX_S_AMT WHERE (FORMAT_CD IN ('31', '32', '35') OR "
                      "FORMAT_CD IS NULL OR FORMAT_CD = '') AND INVO_TRACK = :track AND INVO_NO = :no");
        q.ParamByName("track").SetAsString(e.INVO_TRACK);
        q.ParamByName("no").SetAsString(e.INVO_NO);
        q.Open();
        if (q.Fields()[0]->AsInteger() > 0) {
            block(B5("輸入資料有誤:發票號碼已有輸入!"));
            warn(B5("輸入資料有誤:發票號碼已有輸入!"));
        }
    }
    // How a failed rule counts: Block and Warn go to one side only, while NoX, Pcts and Cert are
    // decided in the switch below.
    enum Kind { Block, Warn, NoX, Pcts, Cert };
    // A field may appear twice, under a key with _X that blocks and one without that warns.
    // INVO_NO_X is given track and number joined, because it judges them together.
    const std::pair<const char*, std::pair<std::string, Kind>> rules[] = {
        {"INVO_YM_X", {e.INVO_YM, Block}},
        {"INVO_YM", {e.INVO_YM, Warn}},
        {"INVO_TRACK_X", {e.INVO_TRACK, Block}},
        {"INVO_TRACK", {e.INVO_TRACK, Warn}},
        {"INVO_NO_X", {e.INVO_TRACK + e.INVO_NO, NoX}},
        {"INVO_NO", {e.INVO_NO, Warn}},
        {"BUYER_BAN", {e.BUYER_BAN, Warn}},
        {"EXPORT_MODE", {e.EXPORT_MODE, Warn}},
        {"PCTS_MODE", {e.PCTS_MODE, Pcts}},
        {"BILL_OF_SIGHT_TP", {e.BILL_OF_SIGHT_TP, Warn}},
        {"BILL_OF_SIGHT_NO_X", {e.BILL_OF_SIGHT_NO, Block}},
        {"BILL_OF_SIGHT_NO", {e.BILL_OF_SIGHT_NO, Warn}},
        {"CERT_DOCU_NO", {e.CERT_DOCU_NO, Warn}},
        {"CERT_DOCU_NM", {e.CERT_DOCU_NM, Cert}},
        {"FGN_EXCH_DATE_X", {e.FGN_EXCH_DATE, Block}},
        {"ZTX_S_AMT_X", {e.ZTX_S_AMT, Block}},
    };
    const bool presetMode = e.EXPORT_MODE == "8" || e.EXPORT_MODE == "9";
    for (const auto& [key, rule] : rules) {
        std::string msg;
        CreatedDM().Validate(key, rule.first, e.INVO_YM, e.FORMAT_CD, e.EXPORT_MODE, e.PCTS_MODE, ban, msg);
        if (msg.empty()) continue;
        switch (rule.second) {
        case Block:
            block(msg);
            break;
        case Warn:
            warn(msg);
            break;
        case NoX:
            warn(msg);
            // The message is always a warning, and blocks as well only when its text carries this
            // error code. The code must therefore stay in the message text.
            if (msg.find("ERR2321") != std::string::npos) block(msg);
            break;
        case Pcts:
            (e.FORMAT_CD == "31" && presetMode) ? block(msg) : warn(msg);
            break;
        case Cert:
            presetMode ? block(msg) : warn(msg);
            break;
        }
    }
    return m;
}

// A blocking message ends the save without a choice, so a warning is asked about only when nothing
// blocks. Any answer but Yes refuses the save.
bool ZeroRateSaveAllowed(const ZeroRateMessages& m) {
    if (!m.Blocking.empty()) {
        MessageDlg(m.Blocking + "\r\n\n\r" + B5("請回原欄位修改"), mtError, TMsgDlgButtons{mbOK}, 0);
        return false;
    }
    if (!m.Warning.empty())
        return MessageDlg(m.Warning + "\r\n\n\r" + B5("是否強迫存檔?"), mtConfirmation, mbYesNo, 0) == mrYes;
    return true;
}

// Returns the message that rejects the date, or an empty string. Of a filled date only year and
// month are checked: "1130215" is tested as "11302". A blank date passes for modes "4", "8" and
// "9", with a notice for "8", and is rejected for the others.
std::string CheckZeroRateExportDate(const std::string& date, const std::string& exportMode,
                                    const std::string& ban) {
    const std::string outside = B5("\"輸出或結匯日\"不在所屬年月之範圍,請重新輸入!");
    if (!TrimSpaces(date).empty())
        return CreatedDM().Check_YYY_MM(date.substr(0, 5), ban) ? std::string() : outside;
    if (exportMode == "8") {
        MessageDlg(B5("\"輸出或結匯日\"未填寫!"), mtWarning, TMsgDlgButtons{mbOK}, 0);
        return {};
    }
    if (exportMode == "4" || exportMode == "9") return {};
    return outside;
}

// An empty result has two meanings, told apart by keep: it is true for mode "5" alone, and is set
// on every call.
std::string ZeroRateCertificateName(const std::string& exportMode, bool& keep) {
    keep = exportMode == "5";
    if (exportMode == "8") return B5("銷售契約及出口報單");
    if (exportMode == "9") return B5("銷售契約及進口證明文件");
    return {};
}

std::string ZeroRateMode5Notice() {
    return B5(
        "外銷方式為\"5\"者，所輸入之證明文件號碼欄不等於提單號碼，仍須檢具『載運國外\r\n客貨收入清單』或"
        "『營業人載運國外客貨收入及申報適用零稅率銷售額清單』證明\r\n文件，俾供稽徵機關審核。");
}

// Format and description must both match, as each format has two types: "31" gives "1" or "5"
// depending on the description. The table texts are converted to Big5 before comparing, so the
// description must be Big5 too.
std::string ZeroRateInvoiceType(const std::string& format, const std::string& description) {
    const struct {
        const char* format;
        const char* description;
        const char* type;
    } table[] = {
        {"31", "銷項三聯式", "1"},
        {"31", "銷項電子計算機統一發票", "5"},
        {"32", "銷項二聯式", "2"},
        {"32", "銷項二聯式收銀機統一發票", "3"},
        {"35", "銷項三聯式收銀機統一發票", "6"},
        {"35", "銷項一般稅額計算之電子發票", "7"},
    };
    for (const auto& r : table)
        if (format == r.format && description == B5(r.description)) return r.type;
    return {};
}

// The track is looked up within the range of months that YMLowHigh derives from ym; the first row
// found decides, and none gives an empty string.
std::string ZeroRateTrackType(const std::string& track, const std::string& format, const std::string& ym) {
    auto [lo, hi] = YMLowHigh(ym);
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.SetText("SELECT INVO_TYPE FROM VKRDB1_INVOWORD WHERE INVO_TRACK = :track AND FORMAT_CD = :fmt AND "
                  "INVO_YYMM BETWEEN :lo AND :hi");
    q.ParamByName("track").SetAsString(track);
    q.ParamByName("fmt").SetAsString(format);
    q.ParamByName("lo").SetAsString(lo);
    q.ParamByName("hi").SetAsString(hi);
    q.Open();
    return q.IsEmpty() ? std::string() : q.FieldByName("INVO_TYPE")->AsString();
}

// The positions 0 to 5 follow the order of the table in ZeroRateInvoiceType, so the two must
// change together. An unknown type falls back to the first entry of its format: "35" with an empty
// type gives 4. An unknown format gives -1.
int ZeroRateFormatEntry(const std::string& format, const std::string& invoiceType) {
    if (format == "31") return invoiceType == "5" ? 1 : 0;
    if (format == "32") return invoiceType == "3" ? 3 : 2;
    if (format == "35") return invoiceType == "7" ? 5 : 4;
    return -1;
}

} // namespace vkr
