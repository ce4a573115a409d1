/*
 * Finds the numbers of an invoice booklet that have no row in VKRDB1_BUYSALE and writes rows of
 * levy type 'D' for them. CreateEmptyInvoice2 reads the rows beginning inside the booklet, lets
 * FindBlankRanges work out the gaps and stores each through InsertBlank; a booklet without any row
 * goes to InserDB as a whole. Numbers are compared as integers but stored and selected as texts of
 * eight digits. The rows are written under pBAN and pLOSN, with gSysDate as creation date and
 * gDATAYM where no data month is given, so these must be set before the call.
 */
#include "entry/invoices/VKRWS122.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <algorithm>
#include <cstdio>

namespace vkr {

namespace {

// Pads with zeros to eight digits, 123 giving "00000123"; a longer number is not cut. The table
// compares invoice numbers as text, so the padding is what keeps them in numeric order.
std::string Eight(std::int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lld", static_cast<long long>(n));
    return buf;
}

// Both ends are inclusive. Range(5, 5) gives begin "00000005" and an empty end, which InsertBlank
// stores as a single invoice; Range(5, 9) gives both texts.
BlankRange Range(std::int64_t from, std::int64_t to, const std::string& ym) {
    return {Eight(from), to > from ? Eight(to) : std::string(), ym};
}

} // namespace

// Walks the entries once, with runEnd as the highest number covered so far. For booklet 1 to 50
// with entries 3 and 10 to 20, it returns 1 to 2 before the first entry, 4 to 9 between them and
// 21 to 50 after the last. The entries must be sorted by begin number. They are taken by value
// because open ends are filled in below.
std::vector<BlankRange> FindBlankRanges(std::int64_t B, std::int64_t E, std::vector<KeyedInvoice> entries,
                                        const std::string& periodYM) {
    std::vector<BlankRange> out;
    // No entries gives no ranges, the same result as a fully used booklet; the caller tells the
    // two apart by its own flag.
    if (entries.empty()) return out;
    for (KeyedInvoice& k : entries)
        if (k.end < 0) k.end = k.begin;
    if (entries[0].begin == B && entries[0].end >= E) return out;
    if (entries[0].begin > B) out.push_back(Range(B, entries[0].begin - 1, periodYM));
    std::int64_t runEnd = entries[0].end;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const KeyedInvoice& k = entries[i];
        // The + 1 keeps adjoining entries from making a gap: after runEnd 20, an entry at 21
        // continues the run, while one at 23 leaves 21 to 22 blank.
        if (k.begin > runEnd + 1) {
            out.push_back(Range(runEnd + 1, k.begin - 1, periodYM));
            runEnd = k.end;
        } else {
            // An entry may repeat or lie inside an earlier one. After 10 to 20, an entry 12 must
            // not pull runEnd back to 12, or 13 to 20 would be reported as blank.
            runEnd = std::max(runEnd, k.end);
        }
    }
    if (runEnd < E) out.push_back(Range(runEnd + 1, E, entries.back().dataYM));
    return out;
}

} // namespace vkr

namespace {

// Returns def for text that is not a number. An empty text and digits beyond 64 bits end there
// too, because stoll throws on them.
std::int64_t IntDef(const std::string& s, std::int64_t def) {
    if (!All_Number(s)) return def;
    try {
        return std::stoll(s);
    } catch (const std::exception&) {
        return def;
    }
}

// Writes one gap as a row with zero amounts and no buyer. A gap of several numbers gets summary
// mark 'A' and its end number; a single number gets NULL for both.
void InsertBlank(const std::string& ban, const std::string& losn, const std::string& format,
                 const std::string& track, const vkr::BlankRange& r) {
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    ins.SQL.Add(
        "INSERT INTO VKRDB1_BUYSALE (FORMAT_CD, DATA_YYMM_X5, BUYER_BAN, INVO_TRACK, INVO_B_NO,"
        " OTH_VOUCH_NO, LEVY_TP, SALE_AMT_N12, BUSI_TAX_N10, SELLER_BAN, BAN, VAT_LOSN_X9, SP_TAX_RATE,"
        " PCTS_MODE, SERIAL_NO_N7, CREATE_DATE, SUMY_MK, INVO_E_NO) VALUES (:FORMAT_CD, :DATA_YYMM_X5,"
        " NULL, :INVO_TRACK, :INVO_B_NO, NULL, 'D', 0, 0, :SELLER_BAN, :BAN, :VAT_LOSN_X9, NULL, NULL,"
        " :SERIAL_NO_N7, :CREATE_DATE, :SUMY_MK, :INVO_E_NO)");
    ins.ParamByName("FORMAT_CD").SetAsString(format);
    ins.ParamByName("DATA_YYMM_X5").SetAsString(r.dataYM.empty() ? gDATAYM : r.dataYM);
    ins.ParamByName("INVO_TRACK").SetAsString(track);
    ins.ParamByName("INVO_B_NO").SetAsString(r.begin);
    ins.ParamByName("SELLER_BAN").SetAsString(ban);
    ins.ParamByName("BAN").SetAsString(ban);
    ins.ParamByName("VAT_LOSN_X9").SetAsString(losn);
    // A new serial number is asked for with each row; a result that is not a number is stored as
    // 0.
    ins.ParamByName("SERIAL_NO_N7")
        .SetAsFloat(static_cast<double>(IntDef(dmVKR->GetBuySaleNewSeqNo(ban), 0)));
    ins.ParamByName("CREATE_DATE").SetAsString(gSysDate);
    if (r.end.empty()) {
        ins.ParamByName("SUMY_MK").Clear();
        ins.ParamByName("INVO_E_NO").Clear();
    } else {
        ins.ParamByName("SUMY_MK").SetAsString("A");
        ins.ParamByName("INVO_E_NO").SetAsString(r.end);
    }
    ins.ExecSQL();
}

} // namespace

void TfrmVKRWS122::CreateEmptyInvoice2(const std::string& iBan, const std::string& iFORMAT,
                                       const std::string& iE_NO, const std::string& iB_NO,
                                       const std::string& iTRACK) {
    // A number that cannot be read counts as 0.
    const std::int64_t B = IntDef(iB_NO, 0), E = IntDef(iE_NO, 0);
    std::vector<vkr::BlankRange> ranges;
    bool keyed = false;
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        // Only the first character of the format is compared, so rows of related formats use up
        // numbers too. LEVY_TP is not restricted: blank rows from an earlier run count as entries,
        // and a second run over the same booklet finds no gap where they stand.
        q.SQL.Add("SELECT INVO_B_NO, INVO_E_NO, DATA_YYMM_X5 FROM VKRDB1_BUYSALE WHERE BAN = :BAN"
                  " AND SUBSTR(FORMAT_CD, 1, 1) = :FMT AND INVO_TRACK = :TRACK AND INVO_B_NO >= :B_NO"
                  " AND INVO_B_NO <= :E_NO ORDER BY INVO_B_NO, DATA_YYMM_X5");
        q.ParamByName("BAN").SetAsString(iBan);
        q.ParamByName("FMT").SetAsString(iFORMAT.substr(0, 1));
        q.ParamByName("TRACK").SetAsString(iTRACK);
        q.ParamByName("B_NO").SetAsString(LPad(iB_NO, 8, "0"));
        q.ParamByName("E_NO").SetAsString(LPad(iE_NO, 8, "0"));
        q.Open();
        std::vector<vkr::KeyedInvoice> entries;
        // An end number that is missing or unreadable becomes -1, which FindBlankRanges takes as a
        // single invoice.
        for (; !q.Eof(); q.Next())
            entries.push_back({IntDef(q.FieldByName("INVO_B_NO")->AsString(), 0),
                               IntDef(q.FieldByName("INVO_E_NO")->AsString(), -1),
                               q.FieldByName("DATA_YYMM_X5")->AsString()});
        q.Close();
        // Must be read before the entries are moved into the call below.
        keyed = !entries.empty();
        ranges = vkr::FindBlankRanges(B, E, std::move(entries), gDATAYM);
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(vkr::B5("產製過程有誤: in CreateEmptyInvoice2\r"));
        // Without a complete reading the gaps are unknown, so nothing is written.
        return;
    }
    if (!keyed) {
        char b[32], e[32];
        std::snprintf(b, sizeof b, "%08lld", static_cast<long long>(B));
        std::snprintf(e, sizeof e, "%08lld", static_cast<long long>(E));
        // The end number comes before the begin number in this call. The empty month makes InserDB
        // use gDATAYM.
        InserDB(iFORMAT, iTRACK, "", e, b);
        return;
    }
    // The ranges are stored one by one; a failure ends the loop, and the ranges after it are not
    // written.
    try {
        for (const vkr::BlankRange& r : ranges)
            InsertBlank(pBAN, pLOSN, iFORMAT, iTRACK, r);
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(vkr::B5("發票產製過程有誤"));
    }
}

// Stores a booklet as one row. If a blank row with the same format, track, begin and end number
// exists, it is updated, otherwise one is inserted, so repeating the call does not add a second
// row.
void TfrmVKRWS122::InserDB(const std::string& iFormat, const std::string& iTrack, const std::string& DataYM,
                           const std::string& InvoEnd, const std::string& InvoBeg) {
    try {
        const double serial = static_cast<double>(IntDef(dmVKR->GetBuySaleNewSeqNo(pBAN), 0));
        TQuery find;
        find.DatabaseName = "VKRWIN";
        // The end number is compared with =, so a row whose INVO_E_NO is NULL, as InsertBlank
        // stores a single number, is not matched.
        find.SQL.Add(
            "SELECT SERIAL_NO_N7 FROM VKRDB1_BUYSALE WHERE BAN = :BAN AND FORMAT_CD = :FMT"
            " AND INVO_TRACK = :TRACK AND LEVY_TP = 'D' AND INVO_B_NO = :B_NO AND INVO_E_NO = :E_NO");
        find.ParamByName("BAN").SetAsString(pBAN);
        find.ParamByName("FMT").SetAsString(iFormat);
        find.ParamByName("TRACK").SetAsString(iTrack);
        find.ParamByName("B_NO").SetAsString(InvoBeg);
        find.ParamByName("E_NO").SetAsString(InvoEnd);
        find.Open();
        const bool found = !find.Eof();
        // The row gets a new serial number in the update, so the old one is kept to address it in
        // the WHERE clause.
        const double oldSerial = found ? find.FieldByName("SERIAL_NO_N7")->AsFloat() : 0;
        find.Close();
        // The summary mark is set only for a booklet of more than one number;
        // a found row keeps its mark otherwise.
        const bool summary = !vkr::TrimBlanks(InvoEnd).empty() && InvoEnd != InvoBeg;
        TQuery w;
        w.DatabaseName = "VKRWIN";
        if (found) {
            w.SQL.Add(
                std::string("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = :FORMAT_CD, DATA_YYMM_X5 = :DATA_YYMM_X5,"
                            " BUYER_BAN = NULL, INVO_TRACK = :INVO_TRACK, INVO_B_NO = :INVO_B_NO,"
                            " OTH_VOUCH_NO = NULL, LEVY_TP = 'D', SALE_AMT_N12 = 0, BUSI_TAX_N10 = 0,"
                            " SELLER_BAN = :SELLER_BAN, VAT_LOSN_X9 = :VAT_LOSN_X9, SP_TAX_RATE = NULL,"
                            " PCTS_MODE = NULL, SERIAL_NO_N7 = :SERIAL_NO_N7, CREATE_DATE = :CREATE_DATE,") +
                (summary ? " SUMY_MK = 'A'," : "") +
                " INVO_E_NO = :INVO_E_NO WHERE BAN = :BAN AND SERIAL_NO_N7 = :OLD_SERIAL");
            w.ParamByName("OLD_SERIAL").SetAsFloat(oldSerial);
        } else {
            w.SQL.Add(
                std::string("INSERT INTO VKRDB1_BUYSALE (FORMAT_CD, DATA_YYMM_X5, BUYER_BAN, INVO_TRACK,"
                            " INVO_B_NO, OTH_VOUCH_NO, LEVY_TP, SALE_AMT_N12, BUSI_TAX_N10, SELLER_BAN,"
                            " BAN, VAT_LOSN_X9, SP_TAX_RATE, PCTS_MODE, SERIAL_NO_N7, CREATE_DATE,"
                            " SUMY_MK, INVO_E_NO) VALUES (:FORMAT_CD, :DATA_YYMM_X5, NULL, :INVO_TRACK,"
                            " :INVO_B_NO, NULL, 'D', 0, 0, :SELLER_BAN, :BAN, :VAT_LOSN_X9, NULL, NULL,"
                            " :SERIAL_NO_N7, :CREATE_DATE, ") +
                (summary ? "'A'" : "NULL") + ", :INVO_E_NO)");
        }
        // Both statements use the same parameter names, so they are bound together from here on;
        // only OLD_SERIAL belongs to the update alone.
        w.ParamByName("FORMAT_CD").SetAsString(iFormat);
        w.ParamByName("DATA_YYMM_X5").SetAsString(DataYM.empty() ? gDATAYM : DataYM);
        w.ParamByName("INVO_TRACK").SetAsString(iTrack);
        w.ParamByName("INVO_B_NO").SetAsString(InvoBeg);
        w.ParamByName("SELLER_BAN").SetAsString(pBAN);
        w.ParamByName("BAN").SetAsString(pBAN);
        w.ParamByName("VAT_LOSN_X9").SetAsString(pLOSN);
        w.ParamByName("SERIAL_NO_N7").SetAsFloat(serial);
        w.ParamByName("CREATE_DATE").SetAsString(gSysDate);
        // the end number is always written, also for a booklet of one number
        vkr::SetTrimmedText(w, "INVO_E_NO", InvoEnd);
        w.ExecSQL();
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(vkr::B5("發票產製過程有誤"));
    }
}
