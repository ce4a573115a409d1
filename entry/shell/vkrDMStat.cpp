/*
 * Adds up the rows of VKRDB2_STAT and VKRDB1_ADJU_TAX and compares the sums with amounts of the
 * tax return. Each routine borrows a query of the data module, refills its text, binds, opens and
 * closes it again, so no two routines may use the same query at once. Long BAN lists go through in
 * groups whose results are added. Further down are the upkeep of the adjustment rows, the
 * conversion of return files in the old layout, and an adapter that offers the statistics checks
 * to the return rules once InstallReturnRuleSource has run.
 */
#include "entry/shell/vkrDMStat.h"

#include "Comm/ServicesContext.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// BANs per statement of the statistics sums, and of the tourist-refund sum.
constexpr size_t kStatGroup = 400;
constexpr size_t kRefundGroup = 101;

std::string Trim(const std::string& s) {
    return std::string(vkr::TrimChars(s, " \t\r\n"));
}

TdmVKR& DM() {
    return vkr::CreatedDM();
}

// Closes a shared query when the routine leaves.
struct Closer {
    TQuery& q;
    // Runs on an exception as well, so a failing Open or field access does not leave the shared
    // query open for the next routine.
    ~Closer() { q.Close(); }
};

// Closes the query before its text changes. Parameters belong to the new text, so callers bind
// them after this call and before Open or ExecSQL.
void Reset(TQuery& q, const std::string& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
}

// A sum column of the current row cut toward zero; 0 when missing.
std::int64_t WholeSum(TQuery& q, const std::string& name) {
    // A SUM over no rows still returns one row holding NULL, so it is usually the null test below,
    // not Eof, that turns an empty selection into 0.
    if (q.Eof()) return 0;
    TField* f = q.FieldByName(name);
    if (!f || f->IsNull()) return 0;
    return NewRound28(f->AsFloat());
}

// Keeps the fraction that WholeSum drops; the adjustment sums and the refund comparison of boxes
// 105 and 109 work on the unrounded value.
double RealSum(TQuery& q, const std::string& name) {
    if (q.Eof()) return 0;
    TField* f = q.FieldByName(name);
    if (!f || f->IsNull()) return 0;
    return f->AsFloat();
}

// Keeps the IN list of a statement within a fixed length: 850 BANs with a size of 400 come as 400,
// 400 and 50. An empty list never calls fn, so the caller's totals keep their starting values and
// no statement with an empty IN list is built.
template <class Fn> void ForGroups(const TArrayString& bans, size_t size, Fn&& fn) {
    for (size_t i = 0; i < bans.size(); i += size) {
        TArrayString group(bans.begin() + static_cast<std::ptrdiff_t>(i),
                           bans.begin() + static_cast<std::ptrdiff_t>(std::min(bans.size(), i + size)));
        fn(group);
    }
}

// The BAN and all its branches (the BAN alone when it has none or is unknown).
TArrayString BanAndBranches(const std::string& sBan) {
    TArrayString bans = GetAllChildBan(sBan);
    if (bans.empty()) bans.push_back(sBan);
    return bans;
}

// Shortest general form of an amount in messages.
std::string Num(double v) {
    return vkr::FloatText15(v);
}

// The whole trimmed text has to be a finite number: "12.5" passes, while "12x", "inf" and a blank
// text fail. v may already be overwritten when the answer is false, so callers use it only after
// true.
bool ParseReal(const std::string& text, double& v) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(v);
}

std::string Cut(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(0, n) : s;
}

} // namespace

namespace vkr {

// Splits at every comma and takes off a pair of double quotes; single quotes stay part of the
// entry. Empty entries are kept, so a list ending in a comma yields an empty last entry, while an
// empty list yields none.
TArrayString SplitQuotedBanList(const std::string& list) {
    TArrayString out;
    if (list.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string entry =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        out.push_back(entry);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

} // namespace vkr

// --- statistics ------------------------------------------------------------------

bool hasStat(const std::string& iBAN) {
    TQuery& q = DM().qyStat2;
    Closer c{q};
    Reset(q, "SELECT COUNT(*) AS CNT FROM VKRDB2_STAT WHERE BAN = :pBAN");
    q.ParamByName("pBAN").SetAsString(iBAN);
    q.Open();
    return WholeSum(q, "CNT") > 0;
}

// The counts of the groups are added, so one row for any BAN of the list is enough. An empty list
// answers false without touching the database.
bool HaveStat(const TArrayString& iBAN) {
    std::int64_t total = 0;
    TQuery& q = DM().qyStat2;
    Closer c{q};
    ForGroups(iBAN, kStatGroup, [&](const TArrayString& group) {
        Reset(q, "SELECT COUNT(*) AS CNT FROM VKRDB2_STAT WHERE BAN IN " +
                     vkr::InListPlaceholders("b", group.size()));
        vkr::SetInListParams(q, "b", group);
        q.Open();
        total += WholeSum(q, "CNT");
        q.Close();
    });
    return total > 0;
}

// The result holds six sums in a fixed order: item count, sales amount, tax, zero-tax amount,
// exempt amount and refund total. Callers read them by index, so the order of the names array
// further down must not change. An empty BAN list gives six zeros.
TRtn OpenStat(const std::string& AllBAN, const std::string& iF1, const std::string& iF2,
              const std::string& iF3, const std::string& iF4, const std::string& iLEVY,
              const std::string& iDEDU, const std::string& iSP, const std::string& iPCTS, bool /*Total*/) {
    TRtn sums(6, 0);
    const TArrayString bans = vkr::SplitQuotedBanList(AllBAN);
    TQuery& q = DM().qrySTAT;
    Closer c{q};
    ForGroups(bans, kStatGroup, [&](const TArrayString& group) {
        std::string sql = "SELECT SUM(P_S_ITEM_NUMS) AS NUMS, SUM(TXL_S_AMT) AS SAMT, SUM(TXL_TAX) AS TAX,"
                          " SUM(ZTX_AMT) AS ZAMT, SUM(XMP_AMT) AS XAMT, SUM(REFUND_TOTAL) AS REAMT"
                          " FROM VKRDB2_STAT WHERE BAN IN " +
                          vkr::InListPlaceholders("b", group.size()) +
                          " AND FORMAT_CD IN (:pF1, :pF2, :pF3, :pF4)";
        // An empty filter drops its condition altogether, so rows of every value count. The
        // bindings below repeat the same tests, because a parameter exists only when its condition
        // was added.
        if (!iLEVY.empty()) sql += " AND LEVY_TP = :pLEVY";
        if (!iDEDU.empty()) sql += " AND CREDIT_DED_CD = :pDEDU";
        // The column may be null or padded with blanks, so it is trimmed here and the parameter is
        // trimmed below; otherwise equal codes would not meet.
        if (!iSP.empty()) sql += " AND TRIM(COALESCE(SP_TAX_RATE, '')) = :pSP";
        if (!iPCTS.empty()) sql += " AND PCTS_MODE = :pPCTS";
        Reset(q, sql);
        vkr::SetInListParams(q, "b", group);
        const std::string codes[] = {iF1, iF2, iF3, iF4};
        for (int i = 0; i < 4; ++i) {
            TParam& p = q.ParamByName("pF" + std::to_string(i + 1));
            if (codes[i].empty())
                p.Clear(); // matches no row
            else
                p.SetAsString(codes[i]);
        }
        if (!iLEVY.empty()) q.ParamByName("pLEVY").SetAsString(iLEVY);
        if (!iDEDU.empty()) q.ParamByName("pDEDU").SetAsString(iDEDU);
        if (!iSP.empty()) q.ParamByName("pSP").SetAsString(Trim(iSP));
        if (!iPCTS.empty()) q.ParamByName("pPCTS").SetAsString(iPCTS);
        q.Open();
        const char* names[] = {"NUMS", "SAMT", "TAX", "ZAMT", "XAMT", "REAMT"};
        for (size_t i = 0; i < 6; ++i)
            sums[i] += WholeSum(q, names[i]);
        q.Close();
    });
    return sums;
}

// Adds to what the vector already holds in boxes 36 to 39, so calling it twice for one list counts
// the amounts twice. An empty vector is left empty and nothing is read.
void PdAddAMTByT09(TRtn& vector, const std::string& BANList, bool /*TotalPaid*/) {
    if (vector.empty()) return;
    // The highest box written below is 39, so a shorter vector has to grow first; the added boxes
    // start at 0.
    if (vector.size() < 40) vector.resize(40, 0);
    // The quoted BANs of the list (entries longer than 9 characters), each
    // counted as often as it occurs. The return forms quote them in single
    // quotes, the return rules in double quotes; either is taken.
    std::map<std::string, int> times;
    TArrayString bans;
    size_t start = 0;
    for (;;) {
        size_t comma = BANList.find(',', start);
        std::string entry =
            BANList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An eight-character BAN in quotes is ten characters long and passes; the same BAN without
        // quotes is skipped.
        if (entry.size() > 9) {
            if ((entry.front() == '"' || entry.front() == '\'') && entry.back() == entry.front())
                entry = entry.substr(1, entry.size() - 2);
            // bans takes each BAN once, for the IN list, and times keeps how often it came. The
            // database returns a BAN's sums only once however often the list names it, so they are
            // multiplied afterwards: named twice, a sales sum of 1000 adds 2000.
            if (times[entry]++ == 0) bans.push_back(entry);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // One statement per group; every BAN's sums are cut to whole dollars on
    // their own before they are added.
    TQuery& q = DM().qrySTAT;
    Closer c{q};
    ForGroups(bans, kStatGroup, [&](const TArrayString& group) {
        Reset(q, "SELECT BAN, CREDIT_DED_CD, SUM(TXL_S_AMT) AS SAMT, SUM(TXL_TAX) AS TAX FROM VKRDB2_STAT"
                 " WHERE FORMAT_CD = 'AU' AND CREDIT_DED_CD IN ('1', '2') AND BAN IN " +
                     vkr::InListPlaceholders("b", group.size()) + " GROUP BY BAN, CREDIT_DED_CD");
        vkr::SetInListParams(q, "b", group);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // Deduction code 1 fills boxes 36 (amount) and 37 (tax), code 2 boxes 38 and 39. The
            // statement admits only these two codes, so the else branch can mean nothing but 2.
            const size_t box = q.FieldByName("CREDIT_DED_CD")->AsString() == "1" ? 36 : 38;
            const int n = times[q.FieldByName("BAN")->AsString()];
            vector[box] += n * WholeSum(q, "SAMT");
            vector[box + 1] += n * WholeSum(q, "TAX");
        }
        q.Close();
    });
}

// True reports a difference. False means either that the sums agree or that the check does not
// apply: the BAN is unknown, TOTAL_PAID_MK is not 1, or PS_TO_HEAD_MK is N.
bool check202StatZTX_AMT(const std::string& sBan, const std::string& sMode, double ZTX_AMT) {
    TTable* t = GetApplyer(sBan);
    if (!t || t->Eof()) return false;
    if (t->FieldByName("TOTAL_PAID_MK")->AsString() != "1") return false;
    if (t->FieldByName("PS_TO_HEAD_MK")->AsString() == "N") return false;
    // The branches count only while the global vbTotPaidMK is set; otherwise the BAN stands alone.
    const TArrayString bans = vbTotPaidMK ? BanAndBranches(sBan) : TArrayString{sBan};
    std::int64_t sum = 0;
    TQuery& q = DM().qrySTAT;
    Closer c{q};
    ForGroups(bans, kStatGroup, [&](const TArrayString& group) {
        // A row without a format code drops out too, since comparing NULL with 'ZT' is not true in
        // SQL. The period comes from the global gDATAYM, which has to be set before the call.
        Reset(q,
              "SELECT SUM(ZTX_AMT) AS ZAMT FROM VKRDB2_STAT WHERE DATA_YYMM_X5 = :pYM AND PCTS_MODE = :pMODE"
              " AND FORMAT_CD <> 'ZT' AND BAN IN " +
                  vkr::InListPlaceholders("b", group.size()));
        q.ParamByName("pYM").SetAsString(gDATAYM);
        q.ParamByName("pMODE").SetAsString(sMode);
        vkr::SetInListParams(q, "b", group);
        q.Open();
        sum += WholeSum(q, "ZAMT");
        q.Close();
    });
    // The sum is in whole dollars and the comparison is exact, so an amount with a fraction always
    // counts as different.
    return ZTX_AMT != static_cast<double>(sum);
}

// Answers 1 when the box is below the refunds of the BAN and its branches, 2 when there are no
// refund rows, vbTotPaidMK is off and the box is negative, and 0 otherwise. With refunds of 300
// and 200, a box of 499 gives 1 and a box of 500 gives 0.
int Check109_SH_REF(const std::string& sBan, double i109_SH_REF) {
    const TArrayString bans = BanAndBranches(sBan);
    std::int64_t sum = 0;
    bool found = false;
    TQuery& q = DM().qrRT;
    Closer c{q};
    // Every group counts: refunds of any branch make the totals exist.
    ForGroups(bans, kRefundGroup, [&](const TArrayString& group) {
        // The count tells missing rows from rows whose refunds add up to zero; the sum alone is 0
        // in both cases.
        Reset(q, "SELECT COUNT(*) AS CNT, SUM(REFUND_TOTAL) AS REAMT FROM VKRDB2_STAT"
                 " WHERE FORMAT_CD = '98' AND LEVY_TP = '1' AND BAN IN " +
                     vkr::InListPlaceholders("b", group.size()));
        vkr::SetInListParams(q, "b", group);
        q.Open();
        if (WholeSum(q, "CNT") > 0) found = true;
        sum += WholeSum(q, "REAMT");
        q.Close();
    });
    if (found && i109_SH_REF < static_cast<double>(sum)) return 1;
    if (!found && !vbTotPaidMK && i109_SH_REF < 0) return 2;
    return 0;
}

// Returns an empty text when nothing differs or the check does not apply. Every finding starts
// with a line break, so several can be joined and the text can be appended to a message already
// begun.
std::string Check109And105WithAdjuTaxAndRefundTotal(const TBanRec& aBanSet, double f105, double f109,
                                                    double fAdjuTax) {
    std::string msg;
    if (!vbTotPaidMK && aBanSet.PAID_MK != "0") return msg;
    double refund = 0;
    {
        // The inner block closes the shared query before the comparisons start; a missing sum
        // counts as 0.
        TQuery& q = DM().qrRT;
        Closer c{q};
        Reset(q, "SELECT SUM(REFUND_TOTAL) AS REAMT FROM VKRDB2_STAT"
                 " WHERE BAN = :pBAN AND FORMAT_CD = '98' AND LEVY_TP = '1'");
        q.ParamByName("pBAN").SetAsString(aBanSet.BAN);
        q.Open();
        refund = RealSum(q, "REAMT");
    }
    // Box 109 is left out only for a BAN that has no head office and whose PAID_MK is 1; every
    // other combination is compared.
    const bool test109 = !Trim(aBanSet.HEAD_BAN).empty() || aBanSet.PAID_MK != "1";
    const std::string br = "\r\n";
    // The sign of the adjustment decides the box. From zero upward it must stand in box 105, and
    // box 109 holds the refunds alone. A negative one leaves box 105 at zero and raises box 109 by
    // its absolute value: an adjustment of -300 with refunds of 200 asks for 500.
    if (fAdjuTax >= 0) {
        if (fAdjuTax != f105)
            msg += br + vkr::B5("[105欄]金額(") + Num(f105) + vkr::B5(")應與稅額調整表之調整稅額值( ") +
                   Num(fAdjuTax) + vkr::B5(" )相同！");
        if (test109 && f109 != refund)
            msg += br + vkr::B5("[109欄]金額(") + Num(std::fabs(f109)) + vkr::B5(")應與外籍旅客申報金額( ") +
                   Num(std::fabs(refund)) + vkr::B5(" )相同！");
    } else {
        if (f105 != 0) msg += br + vkr::B5("[105欄]金額應為零！");
        if (test109 && refund >= 0 && f109 != std::fabs(fAdjuTax) + refund)
            msg += br + vkr::B5("[109欄]金額(") + Num(std::fabs(f109)) + vkr::B5(")應為外籍旅客申報金額( ") +
                   Num(refund) + vkr::B5(" )與稅額調整表之調整稅額值( ") + Num(std::fabs(fAdjuTax)) +
                   vkr::B5(" )之加總！");
    }
    return msg;
}

// --- year-end adjustment ------------------------------------------------------------

namespace {

// Sums of the named columns over a BAN's adjustment rows of one table.
std::vector<double> AdjuSums(const std::string& ban, const std::string& dcrd,
                             const std::vector<const char*>& cols) {
    TQuery& q = DM().qryTemp;
    Closer c{q};
    std::string sql = "SELECT ";
    // Each sum is named by its position (S0, S1 and so on), so the results come back in the order
    // of cols. The names go into the statement as text, since a column cannot be bound as a
    // parameter. A BAN without rows gives a zero for every column.
    for (size_t i = 0; i < cols.size(); ++i)
        sql += (i ? ", SUM(" : "SUM(") + std::string(cols[i]) + ") AS S" + std::to_string(i);
    sql += " FROM VKRDB1_ADJU_TAX WHERE BAN = :pBAN AND DCRD_MK = :pDCRD";
    Reset(q, sql);
    q.ParamByName("pBAN").SetAsString(ban);
    q.ParamByName("pDCRD").SetAsString(dcrd);
    q.Open();
    std::vector<double> out;
    for (size_t i = 0; i < cols.size(); ++i)
        out.push_back(RealSum(q, "S" + std::to_string(i)));
    return out;
}

std::string Field14(double v) {
    return Cut(vkr::FloatText15(v), 14);
}

} // namespace

// Reads the rows with DCRD_MK 0. The column order ties three things together: the fields sA to sJ,
// the first four sums that give the rate, and the last six that go into the formula. Moving a
// column means changing all of them.
std::unique_ptr<TAdjuTaxA> GetAdjuTaxA(const std::string& inpBan) {
    auto s = AdjuSums(inpBan, "0",
                      {"TXL_S_AMT", "ZTX_S_AMT", "XMP_S_AMT", "SP_TAX_S_AMT", "PT_CRD_PURCHS", "MJTXL_PT_CRD",
                       "SJXMP_FAX", "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT", "BUY_SRV_PYBL_TAX"});
    auto r = std::make_unique<TAdjuTaxA>();
    std::string* f[] = {&r->sA, &r->sB, &r->sC, &r->sD, &r->sE, &r->sF, &r->sG, &r->sH, &r->sI, &r->sJ};
    for (size_t i = 0; i < 10; ++i)
        *f[i] = Field14(s[i]);
    // Three characters still hold a rate of 100. The formula reads the rate back from this text
    // but takes the amounts from the uncut sums, not from the fourteen-character fields.
    r->sNoCreditRate = Cut(std::to_string(FnGetnNoCreditRateOfYear(s[0], s[1], s[2], s[3])), 3);
    r->sAdjTax = Field14(FnGetAdjTax_A(r->sNoCreditRate, s[4], s[5], s[6], s[7], s[8], s[9]));
    return r;
}

// The counterpart for the rows with DCRD_MK 1, with eight columns: four for the rate and four for
// FnGetAdjTax_B. The same tie between column order, fields and arguments holds.
std::unique_ptr<TAdjuTaxB> GetAdjuTaxB(const std::string& inpBan) {
    auto s = AdjuSums(inpBan, "1",
                      {"TXL_S_AMT", "ZTX_S_AMT", "XMP_S_AMT", "SP_TAX_S_AMT", "RATIO_CRD_PURCHS",
                       "PT_CRD_PURCHS", "BUY_SERV_PRS_TAX", "BUY_SRV_PYBL_TAX"});
    auto r = std::make_unique<TAdjuTaxB>();
    std::string* f[] = {&r->sA, &r->sB, &r->sC, &r->sD, &r->sE, &r->sF, &r->sG, &r->sH};
    for (size_t i = 0; i < 8; ++i)
        *f[i] = Field14(s[i]);
    r->sNoCreditRate = Cut(std::to_string(FnGetnNoCreditRateOfYear(s[0], s[1], s[2], s[3])), 3);
    r->sAdjTax = Field14(FnGetAdjTax_B(r->sNoCreditRate, s[4], s[5], s[6], s[7]));
    return r;
}

// The rate is a percentage. With a rate of 30, dE 1000, dF 100, dG 500, dH 20, dI 2000 and dJ 10,
// the deductible part is 350 + 100 = 450 and the part to pay is 30 + 20 = 50, so the result is
// 1000 - 450 + 50 - 10 = 590. An unreadable rate gives 0, which callers cannot tell from a true
// zero.
double FnGetAdjTax_A(const std::string& PsNoCreditRate, double dE, double dF, double dG, double dH, double dI,
                     double dJ) {
    double r = 0;
    if (!ParseReal(PsNoCreditRate, r)) return 0;
    return static_cast<double>(NewRound(dE - ((100 - r) / 100 * dG + dF) + (r / 100 * dI * 0.05 + dH) - dJ));
}

// With a rate of 20, dE 1000, dF 900, dG 100 and dH 5 the result is 900 - 800 + 20 - 5 = 115. An
// unreadable rate gives 0 here as well.
double FnGetAdjTax_B(const std::string& PsNoCreditRate, double dE, double dF, double dG, double dH) {
    double r = 0;
    if (!ParseReal(PsNoCreditRate, r)) return 0;
    return static_cast<double>(NewRound(dF - (100 - r) / 100 * dE + r * dG / 100 - dH));
}

namespace {

// The year and the year before as three-digit texts.
std::pair<std::string, std::string> AdjuYears(const std::string& sDataYR) {
    long y = 0;
    std::string t = Trim(sDataYR);
    char* end = nullptr;
    y = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    // A blank or partly numeric year falls back to the current one in the Republic of China
    // calendar: 2024 - 1911 = 113.
    if (t.empty() || end != t.c_str() + t.size())
        y = std::strtol(vkr::TodayYYYYMMDD().substr(0, 4).c_str(), nullptr, 10) - 1911;
    auto three = [](long v) {
        // The years are compared as text in the statements, so they need a fixed width: 100 gives
        // "100" and "099".
        std::string s = std::to_string(v);
        return s.size() < 3 ? std::string(3 - s.size(), '0') + s : s;
    };
    return {three(y), three(y - 1)};
}

// The rows of the upkeep routines: BAN, table and the two years.
const char* const kAdjuRows = " FROM VKRDB1_ADJU_TAX WHERE BAN = :pBAN AND DCRD_MK = :pDCRD"
                              " AND DATA_YR IN (:pYR, :pYR1)";

// The statement must already be set and must name pBAN, pDCRD, pYR and pYR1; any further parameter
// is left to the caller.
void BindAdjuRows(TQuery& q, const std::string& ban, const std::string& dcrd, const std::string& yr) {
    auto years = AdjuYears(yr);
    q.ParamByName("pBAN").SetAsString(ban);
    q.ParamByName("pDCRD").SetAsString(dcrd);
    q.ParamByName("pYR").SetAsString(years.first);
    q.ParamByName("pYR1").SetAsString(years.second);
}

// cond is appended to the common row selection and has to begin with AND. param names the
// parameter inside it that receives value; an empty param binds nothing more.
std::int64_t CountAdjuRows(const std::string& ban, const std::string& dcrd, const std::string& yr,
                           const std::string& cond, const std::string& param, const std::string& value) {
    TQuery& q = DM().qryTemp;
    Closer c{q};
    Reset(q, std::string("SELECT COUNT(*) AS CNT") + kAdjuRows + cond);
    BindAdjuRows(q, ban, dcrd, yr);
    if (!param.empty()) q.ParamByName(param).SetAsString(value);
    q.Open();
    return WholeSum(q, "CNT");
}

// A test of the upkeep routines: false when the database fails.
template <class Fn> bool Test(Fn&& fn) {
    try {
        return fn();
    } catch (const EVkrCancel&) {
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace

bool FnIfNeedUpdateBEGIN_DATE(const std::string& sBan, const std::string& sDCRD_MK,
                              const std::string& sBeginDate, const std::string& sDataYR) {
    return Test([&] {
        // A row without a begin date counts as different. Without COALESCE the comparison with
        // NULL would not be true and the row would be missed.
        return CountAdjuRows(sBan, sDCRD_MK, sDataYR, " AND COALESCE(BEGIN_DATE, '') <> :pDATE", "pDATE",
                             sBeginDate) > 0;
    });
}

// Rewrites the date in all rows of the two years, including those that already hold it, so running
// it again changes nothing further.
void PdUpdateAllBEGIN_DATE(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataYR,
                           const std::string& sBeginDate) {
    TQuery& q = DM().qryTemp;
    Closer c{q};
    Reset(q, "UPDATE VKRDB1_ADJU_TAX SET BEGIN_DATE = :pDATE WHERE BAN = :pBAN AND DCRD_MK = :pDCRD"
             " AND DATA_YR IN (:pYR, :pYR1)");
    BindAdjuRows(q, sBan, sDCRD_MK, sDataYR);
    q.ParamByName("pDATE").SetAsString(sBeginDate);
    q.ExecSQL();
}

bool FnIfNeedDelOtherData(const std::string& sBan, const std::string& sDCRD_MK,
                          const std::string& sDataBgYR_MM, const std::string& sDataYR) {
    return Test([&] {
        // Year and month are joined and compared as text: with a start of 11305, a row of year 113
        // and month 03 becomes 11303 and lies before it. A row without a month joins to 113 and
        // counts as earlier too.
        return CountAdjuRows(sBan, sDCRD_MK, sDataYR,
                             " AND COALESCE(DATA_YR, '') || COALESCE(DATA_MM, '') < :pYM", "pYM",
                             sDataBgYR_MM) > 1;
    });
}

// Deletes by the same condition that FnIfNeedDelOtherData counts with; the two have to stay alike.
// Rows of the start month itself remain.
void PdDelOtherData(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataBgYR_MM,
                    const std::string& sDataYR) {
    TQuery& q = DM().qryTemp;
    Closer c{q};
    Reset(q,
          std::string("DELETE") + kAdjuRows + " AND COALESCE(DATA_YR, '') || COALESCE(DATA_MM, '') < :pYM");
    BindAdjuRows(q, sBan, sDCRD_MK, sDataYR);
    q.ParamByName("pYM").SetAsString(sDataBgYR_MM);
    q.ExecSQL();
}

bool FnIfNeedUpdateDataBgYRMM(const std::string& sBan, const std::string& sDCRD_MK,
                              const std::string& sDataBgYR_MM, const std::string& sDataYR) {
    return Test([&] {
        // Two dates of a row are involved: its own month must not lie before the start, and the
        // start recorded in it must differ from the new one. A missing recorded start counts as
        // different.
        return CountAdjuRows(sBan, sDCRD_MK, sDataYR,
                             " AND COALESCE(DATA_YR, '') || COALESCE(DATA_MM, '') >= :pYM"
                             " AND COALESCE(DATA_BG_YR, '') || COALESCE(DATA_BG_MM, '') <> :pYM",
                             "pYM", sDataBgYR_MM) > 1;
    });
}

// Unlike the test above it sets no lower limit on a row's own month, so earlier rows of the two
// years that are still there receive the new start as well.
void PdUpdateDataBgYRMM(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataBgYR,
                        const std::string& sDataBgMM, const std::string& sDataYR) {
    TQuery& q = DM().qryTemp;
    Closer c{q};
    Reset(q, "UPDATE VKRDB1_ADJU_TAX SET DATA_BG_YR = :pBGYR, DATA_BG_MM = :pBGMM WHERE BAN = :pBAN"
             " AND DCRD_MK = :pDCRD AND DATA_YR IN (:pYR, :pYR1)"
             " AND COALESCE(DATA_BG_YR, '') || COALESCE(DATA_BG_MM, '') <> :pYM");
    BindAdjuRows(q, sBan, sDCRD_MK, sDataYR);
    q.ParamByName("pBGYR").SetAsString(sDataBgYR);
    q.ParamByName("pBGMM").SetAsString(sDataBgMM);
    // Joined from the same two values that are written, so rows already carrying this start are
    // left alone.
    q.ParamByName("pYM").SetAsString(sDataBgYR + sDataBgMM);
    q.ExecSQL();
}

// --- return files of the old layout ------------------------------------------------------

bool FnChkMoneyFormatIn404TAX_RTN(TFileParsing* PfpTAX_RTN) {
    // True lets the caller go on: no file is open, nothing needed converting, or the conversion
    // was accepted. False comes only from a cancel, and a non-numeric amount throws. The file's
    // cursor is moved and not put back.
    if (!PfpTAX_RTN || !PfpTAX_RTN->Active()) return true;
    struct Zoned {
        const char* name;
        int width;
    };
    static const Zoned fields[] = {{"FRN_INS_RVNU_AMT", 12},     {"FRN_ELEVEN_INDUS_AMT", 12},
                                   {"FRN_OTH_AMT", 12},          {"FRN_INS_RVNU_TAX", 10},
                                   {"FRN_ELEVEN_INDUS_TAX", 10}, {"FRN_OTH_TAX", 10}};
    TFileParsing& f = *PfpTAX_RTN;
    // Every record is confirmed before the first is rewritten, so that a
    // cancel leaves the file as it was.
    std::vector<std::pair<int, std::vector<std::pair<const char*, std::string>>>> changes;
    // The component stands on its last record rather than past it, so the
    // records are counted.
    const int count = f.RecordCount();
    f.First();
    for (int recNo = 0; recNo < count; ++recNo, f.Next()) {
        std::vector<std::pair<const char*, std::string>> conv;
        for (const Zoned& z : fields) {
            std::string text = f.FieldByName(z.name)->AsString();
            // A text that unSigned_Chk accepts is left as it is; only the others are read as plain
            // numbers and converted.
            if (unSigned_Chk(text)) continue;
            std::string t = Trim(text);
            std::int64_t value = 0;
            if (!t.empty()) {
                char* end = nullptr;
                long long v = std::strtoll(t.c_str(), &end, 10);
                // One stray character ends the check with an exception. Nothing has been written
                // by then, since records are changed only in the second pass.
                if (end != t.c_str() + t.size())
                    throw ERtnIniErr(vkr::B5("檔案內數值欄位: ") + text +
                                     vkr::B5(" ，含有非數值型態字元，請修正後再執行審核作業 !!"));
                value = v;
            }
            // A blank field becomes zero. The zeros on the left fill the text up to the width
            // given for the field in the table above.
            conv.emplace_back(z.name, LPad(deSigned(value), z.width, "0"));
        }
        if (conv.empty()) continue;
        TParsingField* tp = f.FindField("DATA_TP");
        const std::string kind = tp ? tp->AsString() : std::string();
        const std::string type = kind == "1" ? "401" : kind == "3" ? "403" : kind == "4" ? "404" : "";
        const std::string msg =
            vkr::B5("申報書檔案格式自102年7月1日起變更(404申報書新增購買國外勞務等欄位)，所匯入(或審核)之") +
            type + vkr::B5("申報書仍為舊檔格式，是否由系統自動轉換為新檔案格式？") + "\r\r" +
            vkr::B5("按「Cancel」取消匯入(或審核)，將無法繼續進行後續申報作業。");
        // Asked once for each record that has something to convert, so a file with three such
        // records asks three times.
        if (MessageDlg(msg, mtConfirmation, mbYes | mbCancel, 0) != mrYes) return false;
        changes.emplace_back(recNo, std::move(conv));
    }
    if (changes.empty()) return true;
    size_t next = 0;
    f.First();
    // The changes were collected in ascending record order, so one pass with a single index finds
    // them all, and it stops after the last. Each record is posted once, after all its fields are
    // set.
    for (int recNo = 0; recNo < count && next < changes.size(); ++recNo, f.Next()) {
        if (changes[next].first != recNo) continue;
        for (const auto& [name, text] : changes[next].second)
            f.FieldByName(name)->SetAsString(text);
        f.Post();
        ++next;
    }
    return true;
}

// --- the return rules' source ----------------------------------------------------------

namespace {

// Holds no state of its own; all results depend on the data module and the globals the free
// functions read.
class DMRuleSource : public vkr::IReturnRuleSource {
public:
    TRtn OpenStat(const std::string& AllBAN, const std::string& pF1, const std::string& pF2,
                  const std::string& pF3, const std::string& pF4, const std::string& LEVY_TP,
                  const std::string& CREDIT_DED_CD, const std::string& SP_TAX_RATE,
                  const std::string& PCTS_MODE, bool Total) override {
        // The leading :: is needed: the member hides the free function of the same name, and
        // without it the call would come back to this method without end.
        return ::OpenStat(AllBAN, pF1, pF2, pF3, pF4, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, PCTS_MODE, Total);
    }
    void PdAddAMTByT09(TRtn& vector, const std::string& BANList, bool TotalPaid) override {
        ::PdAddAMTByT09(vector, BANList, TotalPaid);
    }
    bool check202StatZTX_AMT(const std::string& BAN, const std::string& mode, double amount) override {
        return ::check202StatZTX_AMT(BAN, mode, amount);
    }
    int Check109_SH_REF(const std::string& BAN, double box109) override {
        return ::Check109_SH_REF(BAN, box109);
    }
    // Answers from gTax, so Initax has to have filled it before the rules run; SetTaxRate below
    // looks up the stored rate instead.
    double GetTaxRate(const std::string& levyType, const std::string& code) override {
        return ::GetTaxRate(levyType, code);
    }
    double SetTaxRate(const std::string& levyType, const std::string& code) override {
        return ::SetTaxRate(levyType, code);
    }
};

} // namespace

namespace vkr {

IReturnRuleSource& DMReturnRuleSource() {
    // Built on the first call and kept until the program ends, so the address handed to the
    // services context stays valid.
    static DMRuleSource source;
    return source;
}

// The context receives a plain pointer and must not delete it. Calling this again stores the same
// address.
void InstallReturnRuleSource() {
    Services().ReturnRules = &DMReturnRuleSource();
}

} // namespace vkr
