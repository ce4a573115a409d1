/*
 * Builds the box vector of a business-tax return from statistics and checks a declared one, box by
 * box. GetStat fills the boxes in dependency order, while CheckTaxRtnDatas passes each requested
 * index to a RuleRun, which applies the form's own rules, then the common ones, and collects the
 * error codes. Both sides take their sums from the BoxTotals table and their rates from the shared
 * gTax, so Initax has to run before either. Statistics and rates come from the installed rule
 * source.
 */
#include "Comm/VKRU202.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// The position decides the target: row i fills boxes 4i+1 to 4i+4 in GetStat. Row 4 ("33", "34")
// therefore lands in boxes 17 to 20, the ones BoxTotals subtracts, so the rows must not be
// reordered.
const char* const F1[5] = {"31", "35", "32", "36", "33"};
const char* const F2[5] = {"", "", "", "", "34"};
// Row i fills boxes 28+4i to 31+4i. The last row ("23", "24", "29") goes to boxes 40 to 43, which
// the totals 44 to 47 subtract.
const char* const F3[4] = {"21", "25", "22", "23"};
const char* const F4[4] = {"26", "", "27", "24"};
const char* const F5[4] = {"", "", "", "29"};

namespace vkr {
IReturnRuleSource* ReturnRuleSource() {
    return Services().ReturnRules;
}

} // namespace vkr

namespace {

// Raises when no source is installed. GetStat and Initax let that reach their caller, whereas
// inside a rule Index deals with it.
vkr::IReturnRuleSource& Source() {
    if (!vkr::ReturnRuleSource()) throw EVkrErr(vkr::B5("申報書檢核無法讀取統計資料"));
    return *vkr::ReturnRuleSource();
}

// Element n of a vector, 0 beyond its end.
std::int64_t At(const TRtn& v, int n) {
    // The sign is tested before the cast, because a negative n would turn into a huge unsigned
    // index. Reading 0 past the end lets the rules run on a vector shorter than 118.
    return n >= 0 && static_cast<size_t>(n) < v.size() ? v[static_cast<size_t>(n)] : 0;
}

// The tests' common start: both zero, or no tax declared where the rounded
// computed tax is zero.
bool ZeroShortcut(double iAmt, double iTax, double c) {
    // At a rate of 0.05 an amount of 8 gives 0.4, which rounds to 0, so a declared tax of 0 is
    // accepted.
    return (iAmt == 0 && iTax == 0) || (iTax == 0 && NewRound(c) == 0);
}

// Relative tolerance of 0.5 %, then the absolute one; a zero tax rejects.
bool RelativeThenAbsolute(double iTax, double d, int inaccuracy) {
    // This also keeps the division below from dividing by zero. A tax of 100000 that is off by 400
    // passes on the ratio (0.4 %), and a tax of 1000 that is off by 80 passes on an absolute
    // tolerance of 100.
    if (iTax == 0) return false;
    if (std::fabs(d / iTax) <= 0.005) return true;
    return std::fabs(d) <= inaccuracy;
}

// Rounds to four decimals, ties to even.
double FourDecimals(double v) {
    // Cuts off binary noise, so that a difference computed as 5.00000001 still counts as 5 against
    // a tolerance of 5. The tie rule is that of the default floating-point rounding mode.
    return std::nearbyint(v * 10000.0) / 10000.0;
}

// The boxes of the return that are sums of other boxes: the statistics
// compute them and the rules check them by the same sums.
struct BoxTotal {
    int box;
    std::vector<int> plus, minus;
};
const std::vector<BoxTotal>& BoxTotals() {
    // Some totals are parts of others: 25 adds 21, 24 and 65. Total reads the boxes as they stand,
    // so GetStat must store the inner totals first. A change here alters both the pre-filling and
    // the rules.
    static const std::vector<BoxTotal> totals = {
        {21, {1, 5, 9, 13}, {17}},
        {22, {2, 6, 10, 14}, {18}},
        {24, {4, 8, 12, 16}, {20}},
        {25, {21, 23, 24, 65}, {}},
        {44, {28, 32, 36, 78}, {40}},
        {45, {29, 33, 37, 79}, {41}},
        {46, {30, 34, 38, 80}, {42}},
        {47, {31, 35, 39, 81}, {43}},
        {65, {52, 54, 84, 56, 58, 60, 62}, {63}},
        {66, {53, 55, 85, 57, 59, 61}, {64}},
        {106, {101, 103, 104, 105}, {}},
        {110, {107, 108, 109}, {}},
    };
    return totals;
}

// The sum that makes up a total box of BoxTotals.
std::int64_t Total(const TRtn& v, int box) {
    for (const BoxTotal& t : BoxTotals()) {
        if (t.box != box) continue;
        std::int64_t sum = 0;
        for (int b : t.plus)
            sum += At(v, b);
        for (int b : t.minus)
            sum -= At(v, b);
        return sum;
    }
    // A box without an entry yields 0, so a rule that used Total for it would demand a zero box.
    return 0;
}

} // namespace

namespace VKRU202 {

void Initax() {
    // The rates are stored one by one, so a look-up that raises leaves the earlier elements
    // already refreshed. For 1 to 5 the special-rate code doubles as the index into gTax.
    vkr::IReturnRuleSource& src = Source();
    gTax[0] = src.GetTaxRate("1", "");
    for (int k = 1; k <= 5; ++k)
        gTax[static_cast<size_t>(k)] = src.GetTaxRate("1", std::to_string(k));
    gTax[6] = src.SetTaxRate("1", "6");
    gTax[9] = src.SetTaxRate("1", "9");
}

} // namespace VKRU202

bool Check_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    // An amount of 20000 at 0.05 gives 1000. With a tolerance of 100 a declared 900 passes, while
    // 899 is off by 101, fails the ratio too and is rejected.
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    return RelativeThenAbsolute(iTax, c - iTax, inaccuracy);
}

bool Check_B_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    double d = c - iTax;
    // Only a tax declared at or above the computed one gets as far as the tolerances.
    if (d > 0) return true;
    return RelativeThenAbsolute(iTax, d, inaccuracy);
}

bool Check_S_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    double d = c - iTax;
    if (iTax - c > 0) return true;
    // Has to come before the shared test, which rejects a zero tax outright. An amount of 1000 at
    // 0.05 gives 50, so declaring 0 passes here with a tolerance of 100 but fails in Check_tax.
    if (iTax == 0) return std::fabs(d) <= inaccuracy;
    return RelativeThenAbsolute(iTax, d, inaccuracy);
}

bool Check_SPtax(double iAmt, double iTax, double iRate, int inaccuracy) {
    // There is no shortcut for small amounts and no relative tolerance: at 0.05 with a tolerance
    // of 5 and a declared tax of 0, an amount of 100 passes and 101 (5.05) fails.
    double d = std::fabs(FourDecimals(iAmt * iRate - iTax));
    return d <= inaccuracy;
}

bool Check_SPtaxByRounding(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    // Rounding first can change the verdict. An amount of 1008 at 0.05 gives 50.4, rounded 50; a
    // declared 45 is off by 5 and passes a tolerance of 5, while Check_SPtax sees 5.4 and rejects
    // it.
    double d = std::fabs(FourDecimals(iTax - static_cast<double>(NewRound(c))));
    return d <= inaccuracy;
}

// --- GetStat -------------------------------------------------------------------

namespace {

// The order is that of the six sums OpenStat returns, since the values index its result directly.
enum StatSum { kNums = 0, kSamt, kTax, kZamt, kXamt, kReamt };

// Binds the source, the BAN list and the consolidation flag once, so that the look-ups of one
// GetStat call differ only in format codes and filters. It keeps a reference to the source, which
// must outlive it.
class StatReader {
public:
    StatReader(vkr::IReturnRuleSource& src, std::string list, bool total)
        : src_(src), list_(std::move(list)), total_(total) {}

    TRtn Sums(const std::string& f1, const std::string& f2 = "", const std::string& f3 = "",
              const std::string& f4 = "", const std::string& levy = "", const std::string& dedu = "",
              const std::string& sp = "", const std::string& pcts = "") {
        TRtn r = src_.OpenStat(list_, f1, f2, f3, f4, levy, dedu, sp, pcts, total_);
        // Guarantees that indexing with any StatSum value stays in range, even if the source
        // answers fewer sums.
        r.resize(6, 0);
        return r;
    }
    std::int64_t Sum(StatSum which, const std::string& f1, const std::string& f2 = "",
                     const std::string& f3 = "", const std::string& f4 = "", const std::string& levy = "",
                     const std::string& dedu = "", const std::string& sp = "", const std::string& pcts = "") {
        return Sums(f1, f2, f3, f4, levy, dedu, sp, pcts)[which];
    }

private:
    vkr::IReturnRuleSource& src_;
    std::string list_;
    bool total_;
};

// The quoted BAN list of the statistics look-ups.
std::string StatBanList(const TArrayString& iBAN, bool TotalPaid) {
    // Without TotalPaid only the first BAN counts. With it, A and B become "A","B"," ": the
    // closing blank entry takes up the last comma and keeps the list well formed when iBAN is
    // empty.
    if (!TotalPaid) return iBAN.empty() ? std::string("\"\"") : "\"" + iBAN[0] + "\"";
    std::string list;
    for (const auto& b : iBAN)
        list += "\"" + b + "\",";
    return list + "\" \"";
}

} // namespace

// The steps depend on each other: detail boxes come before their totals, the totals before the
// ratio in box 50, and the ratio before the deductible tax in 51 that the tax computation uses.
TRtn GetStat(int itype, const TArrayString& iBAN, bool TotalPaid) {
    vkr::IReturnRuleSource& src = Source();
    // Boxes that no step here fills, such as 26 and 76, stay 0 and enter the later formulas as 0.
    TRtn v(vkr::kReturnBoxes, 0);
    auto B = [&v](int n) -> std::int64_t& { return v[static_cast<size_t>(n)]; };
    const std::string list = StatBanList(iBAN, TotalPaid);
    StatReader st(src, list, TotalPaid);

    // Sales rows.
    for (int i = 0; i < 5; ++i) {
        // The zero-rate amounts stored here in boxes 3, 7, 11, 15 and 19 are provisional. The
        // customs-mode look-ups below overwrite them, so that block must stay after this loop.
        TRtn r = st.Sums(F1[i], F2[i]);
        B(4 * i + 1) = r[kSamt];
        B(4 * i + 2) = r[kTax];
        B(4 * i + 3) = r[kZamt];
        B(4 * i + 4) = r[kXamt];
    }
    // Box 25 is left out because its parts 23 and 65 are not known yet; it follows after the
    // special tax.
    for (int box : {21, 22, 24})
        B(box) = Total(v, box);

    // Zero-rate sales split by customs mode.
    B(7) = st.Sum(kZamt, "31", "35", "32", "36", "", "", "", "1");
    B(15) = st.Sum(kZamt, "31", "35", "32", "36", "", "", "", "2");
    B(3) = st.Sum(kZamt, "37");
    B(11) = st.Sum(kZamt, "38");
    B(19) = st.Sum(kZamt, "33", "34");
    B(23) = B(3) + B(7) + B(15) - B(19) - B(11);

    // Deductible purchases: amount and tax of the purchases and expenses,
    // then of the fixed assets, from the row's first box on.
    auto deductible = [&](const std::string& a, const std::string& b, const std::string& c, int box) {
        // The filters are levy type "1" with deduction code "1" for the first pair of boxes and
        // "2" for the second. For box 28 this fills 28 and 29, then 30 and 31.
        const TRtn pe = st.Sums(a, b, c, "", "1", "1");
        B(box) = pe[kSamt];
        B(box + 1) = pe[kTax];
        const TRtn fa = st.Sums(a, b, c, "", "1", "2");
        B(box + 2) = fa[kSamt];
        B(box + 3) = fa[kTax];
    };
    for (int i = 0; i < 4; ++i)
        deductible(F3[i], F4[i], F5[i], 28 + 4 * i);
    // Format "28" stands outside the loop because its boxes 78 to 81 do not follow the spacing of
    // four from box 28.
    deductible("28", "", "", 78);
    // Must run after the assignments above, which would overwrite what it adds, and before the
    // totals 44 to 47, which include boxes 36 to 39.
    src.PdAddAMTByT09(v, list, TotalPaid);
    // The source had the vector by reference. Restoring the length keeps the unchecked access
    // through B valid.
    v.resize(vkr::kReturnBoxes, 0);
    for (int box : {44, 45, 46, 47})
        B(box) = Total(v, box);

    // The purchase rows of the totals: (21, 26), (25), (22, 27) added,
    // (23, 24) subtracted.
    struct Row {
        const char* a;
        const char* b;
        int sign;
    };
    const Row rows[] = {{"21", "26", 1}, {"25", "", 1}, {"22", "27", 1}, {"23", "24", -1}};
    auto amounts = [&](const TRtn& r) { return r[kSamt] + r[kZamt] + r[kXamt]; };
    auto withTax = [&](const TRtn& r) { return r[kSamt] + r[kTax] + r[kZamt] + r[kXamt]; };

    // Box 117: every purchase, non-deductible ones included.
    auto total117 = [&](const std::string& a, const std::string& b) {
        // Tax counts as part of the purchase only under deduction codes "3" and "4", where it
        // cannot be deducted; deductible tax stays out of box 117.
        return amounts(st.Sums(a, b)) + st.Sum(kTax, a, b, "", "", "1", "3") +
               st.Sum(kTax, a, b, "", "", "1", "4");
    };
    std::int64_t t117 = 0;
    for (const Row& r : rows)
        t117 += r.sign * total117(r.a, r.b);
    t117 += total117("28", "");
    t117 -= total117("29", "");
    B(117) = t117;

    // Special tax.
    struct Sp {
        const char* code;
        int amt;
    };
    // The amount goes to the box given and the tax to the next one. Code "5" belongs to box 58 and
    // "4" to box 60, not in numeric order. Common pairs the same boxes with the same rate indexes,
    // so both places must change together.
    const Sp sp[] = {{"1", 52}, {"2", 54}, {"3", 56}, {"5", 58}, {"4", 60}, {"6", 84}};
    for (const Sp& s : sp) {
        TRtn r = st.Sums("37", "", "", "", "", "", s.code);
        B(s.amt) = r[kSamt];
        B(s.amt + 1) = r[kTax];
    }
    // Selects the rows whose special-rate code is a blank. Box 62 has no tax box beside it, so it
    // enters total 65 but not 66.
    B(62) = st.Sum(kXamt, "37", "", "", "", "", "", " ");
    {
        TRtn r = st.Sums("38");
        B(63) = amounts(r);
        B(64) = r[kTax];
    }
    // Box 65 must be stored before box 25, which adds it.
    for (int box : {65, 66})
        B(box) = Total(v, box);
    B(25) = Total(v, 25);

    // Boxes 48 and 49: purchases including non-deductible vouchers.
    B(48) = B(44);
    // The start is the deductible amount without its tax, for box 48 as for 49. The loop then adds
    // the vouchers these totals leave out.
    B(49) = B(46);
    for (const Row& r : rows) {
        // Non-deductible vouchers of levy type "1" count with their tax. Those of levy types "2"
        // and "3" count by amount alone, with deductible and non-deductible ones both included.
        std::int64_t pe = withTax(st.Sums(r.a, r.b, "", "", "1", "3"));
        std::int64_t fa = withTax(st.Sums(r.a, r.b, "", "", "1", "4"));
        for (const char* levy : {"2", "3"}) {
            pe +=
                amounts(st.Sums(r.a, r.b, "", "", levy, "1")) + amounts(st.Sums(r.a, r.b, "", "", levy, "3"));
            fa +=
                amounts(st.Sums(r.a, r.b, "", "", levy, "2")) + amounts(st.Sums(r.a, r.b, "", "", levy, "4"));
        }
        B(48) += r.sign * pe;
        B(49) += r.sign * fa;
    }
    // Formats "28" and "29" are not among the rows, so their non-deductible vouchers are added and
    // subtracted here, without a levy filter.
    B(48) += withTax(st.Sums("28", "", "", "", "", "3")) - withTax(st.Sums("29", "", "", "", "", "3"));
    B(49) += withTax(st.Sums("28", "", "", "", "", "4")) - withTax(st.Sums("29", "", "", "", "", "4"));

    B(73) = st.Sum(kXamt, "28", "", "", "", "3");
    B(109) = st.Sum(kReamt, "98", "", "", "", "1");

    // Non-deductible ratio.
    {
        // s is the net of sales boxes 21 and 23, n the exempt and special-tax part and t the
        // whole, the last two less box 26. Rule403 tests box 50 with the same three values, so the
        // formulas must stay in step.
        std::int64_t s = B(21) + B(23), n = B(24) + B(65) - B(26), t = B(25) - B(26);
        if (s < 0) {
            B(50) = n > 0 ? 100 : 0;
        } else if (t <= 0) {
            // Catches a zero or negative divisor before the division below.
            B(50) = 0;
        } else {
            // The percentage is cut, not rounded: 299 of 1000 gives 29.9 and is stored as 29. The
            // next line then holds it between 0 and 100.
            double r = std::trunc(static_cast<double>(n) / static_cast<double>(t) * 100.0);
            B(50) = r <= 0 ? 0 : r >= 100 ? 100 : static_cast<std::int64_t>(r);
        }
    }
    // With 1001 in boxes 45 and 47 together and a ratio of 29, 1001 * 71 / 100 = 710.71, stored as
    // 711.
    B(51) = NewRound(static_cast<double>((B(45) + B(47)) * (100 - B(50))) / 100.0);

    // Tax computation.
    B(101) = B(22);
    B(103) = B(76);
    B(104) = B(66);
    // The 401 form leaves box 106 empty and works from box 101, which is why payable is chosen by
    // form below.
    B(106) = itype == 1 ? 0 : Total(v, 106);
    B(107) = B(51);
    B(110) = Total(v, 110);
    const std::int64_t payable = itype == 1 ? B(101) : B(106);
    // At most one of 111 and 112 is positive. A payable tax of 500 against credits of 700 gives
    // 111 = 0 and 112 = 200; equal sums leave both at 0.
    B(111) = payable > B(110) ? payable - B(110) : 0;
    B(112) = payable < B(110) ? B(110) - payable : 0;
    // The refund limit is the rounded tax on positive zero-rate sales plus a positive box 47:
    // 10000 at 0.05 and 300 give 800. Kind 4 needs a credit in box 112, while the other kinds also
    // get a limit when nothing is payable and nothing is credited.
    if (itype == 4)
        B(113) = B(112) > 0 ? NewRound(static_cast<double>(std::max<std::int64_t>(B(23), 0)) * gTax[5]) +
                                  std::max<std::int64_t>(B(47), 0)
                            : 0;
    else
        B(113) = B(111) <= 0 ? NewRound(static_cast<double>(std::max<std::int64_t>(B(23), 0)) * gTax[0]) +
                                   std::max<std::int64_t>(B(47), 0)
                             : 0;
    // The refund is capped by the limit and the rest carries over: a credit of 1000 with a limit
    // of 800 gives 114 = 800 and 115 = 200.
    B(114) = std::min(B(112), B(113));
    B(115) = B(112) - B(114);
    B(0) = 0;
    return v;
}

// --- CheckTaxRtnDatas --------------------------------------------------------------

namespace {

// One checking run over a return. It works on the caller's vector by reference, so that vector
// must outlive it, and the findings of successive Index calls gather in one list.
class RuleRun {
public:
    RuleRun(const std::string& ban, int itype, TRtn& data, bool chkTaxTot, bool noDeduCredit, bool chkHead)
        : ban_(ban), itype_(itype), d_(data), taxTot_(chkTaxTot), noDedu_(noDeduCredit), head_(chkHead) {
        InitErrorArray(list_, pos_);
    }

    // Form rules come before the common ones, and a box can have both, as box 51 of the 403 form
    // does. If the form rule raises, the common rule of that box is skipped as well.
    void Index(int k) {
        try {
            switch (itype_) {
            case 1:
                Rule401(k);
                break;
            case 3:
                Rule403(k);
                break;
            case 4:
                Rule404(k);
                break;
            default:
                break;
            }
            Common(k);
        } catch (const EVkrCancel&) {
            // A cancel ends the whole run and the findings gathered so far do not reach the
            // caller.
            throw;
        } catch (...) {
            // Any other exception costs only this box; the run goes on with the next one.
            Add(-9999);
        }
    }

    TRtn Result() const { return list_; }

private:
    std::int64_t V(int n) const { return At(d_, n); }
    double R(int k) const { return gTax[static_cast<size_t>(k)]; }
    std::string S(int n) const { return std::to_string(V(n)); }
    void Add(int code) { SetErrorArray(list_, pos_, code); }
    void Expect(bool holds, int box) {
        if (!holds) Add(box);
    }
    void Show(const std::string& text) { ShowMessage(text); }
    // A finding that the user is told of at once.
    void Fail(int code, const std::string& text) {
        Add(code);
        Show(text);
    }
    // A tax-computation box (104 or 106 of the 404 form) that must be zero or
    // box 66; its value is kept in the data.
    void ZeroOrBox66(int box, std::int64_t value) {
        // Stored before the test, so the caller's data changes even when the rule then fails. With
        // box 66 at 300, a value of 0 or 300 passes and 250 is reported.
        Store(box, value);
        if (value != 0 && value != V(66))
            Fail(-9998, vkr::B5("申報書[") + ban_ + vkr::B5(".TET]404申報書[") + std::to_string(box) +
                            vkr::B5("欄]金額應為零！") + "\r" + vkr::B5("或者[") + std::to_string(box) +
                            vkr::B5("欄]金額應等於[66欄]金額。") + "\r" +
                            vkr::B5("請釐正申報書檔，再行審核！"));
    }
    void Store(int n, std::int64_t value) {
        // An index outside the vector is ignored, the counterpart of At reading it as 0.
        if (n >= 0 && static_cast<size_t>(n) < d_.size()) d_[static_cast<size_t>(n)] = value;
    }

    // Boxes 111 and 112 against the payable tax (101 or 106) and box 110.
    void PayableOrCredit(int k, int payBox) {
        // Box 111 less box 112 must equal the payable tax less box 110. With 700 against 500, 111
        // must be 200, or 250 if 112 holds 50. A negative 112 is the other accepted form: 112 =
        // -200 with 111 = 0.
        const std::int64_t pay = V(payBox), credit = V(110), v111 = V(111), v112 = V(112);
        if (k == 111 && pay > credit) {
            bool ok;
            if (v112 > 0)
                ok = v111 == pay - credit + v112;
            else if (v112 == 0)
                ok = v111 == pay - credit;
            else
                ok = v112 == credit - pay && v111 == 0;
            Expect(ok, 111);
        }
        if (k == 112) {
            if (credit > pay) {
                bool ok;
                if (v111 > 0)
                    ok = v112 == credit - pay + v111;
                else if (v111 == 0)
                    ok = v112 == credit - pay;
                else
                    ok = v111 == pay - credit && v112 == 0;
                Expect(ok, 112);
            }
            // Applies whichever side is larger, so a payable excess left out of 111 must appear as
            // a negative 112. After a failure above it can pass 112 to Add a second time.
            if (v111 <= 0) Expect(v112 == credit - pay, 112);
        }
    }

    // The tax-computation boxes the 401 and 403 forms check alike: the output
    // tax, and the payable or credit boxes against the payable tax box.
    void SharedTaxBoxes(int k, int payBox) {
        if (k == 101) Expect(V(101) == V(22), 101);
        if (k == 111 || k == 112) PayableOrCredit(k, payBox);
    }

    void Rule401(int k) {
        switch (k) {
        case 25:
            // The 401 form has only 21 and 23 in this sum, unlike the table entry for box 25, so
            // the rule cannot move to Common.
            Expect(V(25) == V(21) + V(23), 25);
            break;
        case 51:
            if (V(51) != 0) {
                Fail(51, vkr::B5("401申報書[51欄]金額應為0！") + "\r\n" +
                             vkr::B5("審核出申報書媒體檔[51欄]金額為 ") + S(51) + vkr::B5("。") + "\r\n" +
                             vkr::B5("請修正申報書媒體檔後再行審核。"));
            }
            break;
        default:
            break;
        }
        // The rules above this point run on every check, those below only when the tax computation
        // is to be checked. Rule403 is split the same way.
        if (!taxTot_) return;
        SharedTaxBoxes(k, 101);
        switch (k) {
        case 106:
            if (V(106) != 0) {
                Fail(-9999, vkr::B5("申報書[") + ban_ + vkr::B5(".TET]401申報書[106欄]金額應為零！") + "\r" +
                                vkr::B5("請釐正申報書檔，再行審核！"));
            }
            break;
        case 107:
            Expect(V(107) == V(45) + V(47), 107);
            break;
        case 110:
            Expect(V(110) == V(107) + V(108), 110);
            break;
        default:
            break;
        }
    }

    void Rule403(int k) {
        switch (k) {
        case 24:
            Expect(V(24) == Total(d_, 24), 24);
            break;
        case 25:
            Expect(V(25) == Total(d_, 25), 25);
            break;
        case 50: {
            // Only the edge cases are pinned to a value. Where the ratio falls between 0 and 100
            // the declared box 50 is not compared with it.
            const std::int64_t s = V(21) + V(23), n = V(24) + V(65) - V(26), t = V(25) - V(26);
            if (s < 0)
                Expect(V(50) == (n > 0 ? 100 : 0), 50);
            else if (t <= 0 || n <= 0)
                Expect(V(50) == 0, 50);
            else if (std::trunc(static_cast<double>(n) / static_cast<double>(t) * 100.0) >= 100)
                Expect(V(50) == 100, 50);
            break;
        }
        case 51:
            if (noDedu_) {
                // Recomputes from the declared ratio in box 50. Without noDedu_ the only demand is
                // that 51 is zero when both of its bases are.
                Expect(V(51) == NewRound(static_cast<double>((V(45) + V(47)) * (100 - V(50))) / 100.0), 51);
            } else if (V(45) == 0 && V(47) == 0 && V(51) != 0) {
                Fail(51, vkr::B5("403申報書[45]與[47]金額為零，[51欄]金額為零！") + "\r\n" +
                             vkr::B5("審核出申報書媒體檔[51欄]金額為 ") + S(51) + vkr::B5("，") + "\r\n" +
                             vkr::B5("[45欄]金額為 ") + S(45) + vkr::B5("，") + "\r\n" +
                             vkr::B5("[47欄]金額為 ") + S(47) + vkr::B5("。"));
            }
            break;
        case 58:
        case 59:
            // Tests the sum alone, so 5 and -5 would pass here; the common rule of box 59 requires
            // each of the two to be zero.
            Expect(V(58) + V(59) == 0, k);
            break;
        case 75:
            if (noDedu_) {
                // The purchases in box 74 may mix two rates, so the tax is only bounded by them.
                // With rates of 0.01 and 0.05, an amount of 1000 allows 10 to 50.
                const double amt = static_cast<double>(V(74));
                Expect(NewRound(amt * R(4)) <= V(75) && V(75) <= NewRound(amt * R(5)), 75);
            }
            break;
        case 76:
            // The half-dollar margin accepts rounding in either direction: 333 at 50 % is 166.5,
            // and both 166 and 167 pass.
            if (noDedu_)
                Expect(std::fabs(static_cast<double>(V(75) * V(50)) / 100.0 - static_cast<double>(V(76))) <=
                           0.5,
                       76);
            break;
        default:
            break;
        }
        if (!taxTot_) return;
        SharedTaxBoxes(k, 106);
        switch (k) {
        case 103:
            Expect(V(103) == V(76), 103);
            break;
        case 104:
            Expect(V(104) == V(66), 104);
            break;
        case 106:
            Expect(V(106) == Total(d_, 106), 106);
            break;
        case 107:
            Expect(V(107) == V(51), 107);
            break;
        case 109:
            Expect(Source().Check109_SH_REF(ban_, static_cast<double>(V(109))) <= 0, 109);
            break;
        case 110:
            Expect(V(110) == Total(d_, 110), 110);
            break;
        default:
            break;
        }
    }

    void Rule404(int k) {
        switch (k) {
        case 25:
            if (V(25) != 0 && V(25) != V(65)) {
                Fail(-9998, vkr::B5("404申報書[25欄]金額應=[65]！") + "\r\n" +
                                vkr::B5("審核出申報書媒體檔[25欄]金額為 ") + S(25) + vkr::B5("，") + "\r\n" +
                                vkr::B5("[65欄]金額為 ") + S(65) + vkr::B5("。"));
            }
            break;
        case 50:
            if (V(50) != 0 && V(50) != 100) {
                Fail(-9998, vkr::B5("404申報書[50欄]金額應=0或100！") + "\r\n" +
                                vkr::B5("審核出申報書媒體檔[50欄]為 ") + S(50) + vkr::B5("。"));
            }
            break;
        case 74:
            // The odd boxes 67, 69 and 71 hold the amounts and the even ones after them the taxes,
            // which box 76 adds up.
            Expect(V(74) == V(67) + V(69) + V(71), 74);
            break;
        case 76:
            Expect(V(76) == V(68) + V(70) + V(72), 76);
            break;
        case 104:
            // A full run visits the boxes in ascending order, so the value stored here is already
            // part of the sum for box 106. A check of box 106 alone uses box 104 as it was given.
            if (taxTot_) ZeroOrBox66(104, Total(d_, 66));
            break;
        case 106:
            if (taxTot_) ZeroOrBox66(106, Total(d_, 106));
            break;
        case 111:
            Expect(V(111) == V(66) + V(76), 111);
            break;
        default:
            break;
        }
    }

    void Box113() {
        // Compares box 113 with the refund limit. With no credit in 112 it may be zero or the
        // limit, but the last test narrows this to exactly the limit when box 111 is not positive.
        const std::int64_t v23 = V(23), v47 = V(47), v111 = V(111), v112 = V(112), v113 = V(113);
        const std::int64_t limit =
            (v23 > 0 ? NewRound(static_cast<double>(v23) * R(0)) : 0) + (v47 > 0 ? v47 : 0);
        Expect(v113 >= 0, 113);
        if (v112 == 0) {
            Expect(v113 == 0 || v113 == limit, 113);
            Expect(V(114) == 0 && V(115) == 0, 113);
        } else if (v112 > 0) {
            const double exact = static_cast<double>(std::max<std::int64_t>(v23, 0)) * R(0) +
                                 static_cast<double>(std::max<std::int64_t>(v47, 0));
            // The unrounded limit with a margin of 0.5 leaves the direction of rounding open. A
            // larger difference is judged by the sign conditions instead.
            if (std::fabs(exact - static_cast<double>(v113)) > 0.5) Expect(v111 == 0 && v113 >= 0, 113);
        } else {
            Add(113);
        }
        if (v111 <= 0) Expect(v113 == limit, 113);
    }

    void Common(int k) {
        switch (k) {
        case 2:
        case 6:
        case 14:
        case 41:
        case 43:
            // Boxes 41 and 43 are purchase tax but are subtracted in totals 45 and 47, so
            // declaring too little would raise the deduction. They therefore share the output-tax
            // test, and box 18, subtracted from the output tax, shares the input-tax test.
            Expect(Check_S_tax(static_cast<double>(V(k - 1)), static_cast<double>(V(k)), R(0), 100), k);
            break;
        case 7:
        case 15:
            // The look-up answers true for a mismatch. The modes "1" and "2" are the ones GetStat
            // uses to fill boxes 7 and 15.
            if (Source().check202StatZTX_AMT(ban_, k == 7 ? "1" : "2", static_cast<double>(V(k)))) {
                Fail(-9998,
                     k == 7
                         ? vkr::B5(
                               "申報書零稅率非經海關合計值與零稅率非經海關合計值不一致，請修改後再行申報。")
                         : vkr::B5("申報書零稅率經海關合計值與零稅率經海關合計值不一致，請修改後再行申報。"));
            }
            break;
        case 10:
            // Deviations count in both directions here and there is no relative tolerance; a
            // head-office check widens the margin from 5 to 100.
            Expect(Check_SPtax(static_cast<double>(V(9)), static_cast<double>(V(10)), R(0), head_ ? 100 : 5),
                   10);
            break;
        case 18:
        case 29:
        case 31:
        case 33:
        case 35:
        case 37:
        case 39:
        case 79:
        case 81:
            Expect(Check_B_tax(static_cast<double>(V(k - 1)), static_cast<double>(V(k)), R(0), 100), k);
            break;
        case 21:
        case 22:
        case 44:
        case 45:
        case 46:
        case 47:
        case 65:
        case 66:
            Expect(V(k) == Total(d_, k), k);
            break;
        case 23:
            Expect(V(23) == V(7) + V(15) - V(19), 23);
            break;
        case 49:
            Expect(V(49) >= V(46), 49);
            break;
        case 50:
            if (itype_ == 1) Expect(V(50) == 0, 50);
            break;
        case 51:
            if (itype_ == 3 && V(45) == 0 && V(47) == 0) Expect(V(51) == 0, 51);
            break;
        case 53:
        case 55:
        case 57:
        case 61:
        case 85: {
            const int rate = k == 53 ? 1 : k == 55 ? 2 : k == 57 ? 3 : k == 61 ? 4 : 6;
            Expect(Check_SPtax(static_cast<double>(V(k - 1)), static_cast<double>(V(k)), R(rate), 5), k);
            break;
        }
        case 59:
            // The 403 form must leave this pair empty, the 404 form has it checked at rate 5, and
            // the 401 form has no rule for it.
            if (itype_ == 3)
                Expect(V(58) == 0 && V(59) == 0, 59);
            else if (itype_ == 4)
                Expect(Check_SPtax(static_cast<double>(V(58)), static_cast<double>(V(59)), R(5), 5), 59);
            break;
        case 68:
        case 70:
        case 72: {
            // Box 70 takes element 9 of gTax, which Initax loads apart from the numbered loop.
            const int rate = k == 68 ? 4 : k == 70 ? 9 : 5;
            Expect(
                Check_SPtaxByRounding(static_cast<double>(V(k - 1)), static_cast<double>(V(k)), R(rate), 5),
                k);
            break;
        }
        case 105:
        case 108:
            if (taxTot_) Expect(V(k) >= 0, k);
            break;
        case 113:
            if (taxTot_) Box113();
            break;
        case 114:
            if (taxTot_) {
                const std::int64_t v112 = V(112), v113 = V(113), v114 = V(114);
                // A refund below the maximum is allowed: with 112 = 1000 and 113 = 800, a box 114
                // of 500 passes and 900 is reported.
                if (v112 == 0)
                    Expect(v114 == 0, 114);
                else if (v112 < v113)
                    Expect(v114 <= v112, 114);
                else if (v112 > v113)
                    Expect(v114 <= v113, 114);
            }
            break;
        case 115:
            if (taxTot_) {
                const std::int64_t v112 = V(112), v114 = V(114), v115 = V(115);
                // A credit must be split completely between 114 and 115, except that 115 may be
                // zero when tax is payable in box 111.
                if (v112 == 0)
                    Expect(v114 == 0 && v115 == 0, 115);
                else
                    Expect(v115 == v112 - v114 || (V(111) > 0 && v115 == 0), 115);
            }
            break;
        default:
            break;
        }
    }

    std::string ban_;
    int itype_;
    TRtn& d_;
    bool taxTot_, noDedu_, head_;
    TRtn list_;
    int pos_ = -1;
};

} // namespace

TRtn CheckTaxRtnDatas(const std::string& sBan, int itype, int iField, TRtn& iData, bool ChkTaxTot,
                      bool noDeduCredit, bool ChkHead) {
    RuleRun run(sBan, itype, iData, ChkTaxTot, noDeduCredit, ChkHead);
    const int first = iField == 0 ? 0 : iField;
    // A full run also visits index 118, one past the last box, which no rule handles.
    const int last = iField == 0 ? vkr::kReturnBoxes : iField;
    for (int k = first; k <= last; ++k)
        run.Index(k);
    return run.Result();
}
