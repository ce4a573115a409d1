#include "Comm/VKRU202.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const char* const F1[5] = {"31", "35", "32", "36", "33"};
const char* const F2[5] = {"", "", "", "", "34"};
const char* const F3[4] = {"21", "25", "22", "23"};
const char* const F4[4] = {"26", "", "27", "24"};
const char* const F5[4] = {"", "", "", "29"};

namespace vkr {
IReturnRuleSource* ReturnRuleSource() {
    return Services().ReturnRules;
}

} // namespace vkr

namespace {

vkr::IReturnRuleSource& Source() {
    if (!vkr::ReturnRuleSource()) throw EVkrErr(vkr::B5("申報書檢核無法讀取統計資料"));
    return *vkr::ReturnRuleSource();
}

// Element n of a vector, 0 beyond its end.
std::int64_t At(const TRtn& v, int n) {
    return n >= 0 && static_cast<size_t>(n) < v.size() ? v[static_cast<size_t>(n)] : 0;
}

// The tests' common start: both zero, or no tax declared where the rounded
// computed tax is zero.
bool ZeroShortcut(double iAmt, double iTax, double c) {
    return (iAmt == 0 && iTax == 0) || (iTax == 0 && NewRound(c) == 0);
}

// Relative tolerance of 0.5 %, then the absolute one; a zero tax rejects.
bool RelativeThenAbsolute(double iTax, double d, int inaccuracy) {
    if (iTax == 0) return false;
    if (std::fabs(d / iTax) <= 0.005) return true;
    return std::fabs(d) <= inaccuracy;
}

// Rounds to four decimals, ties to even.
double FourDecimals(double v) {
    return std::nearbyint(v * 10000.0) / 10000.0;
}

} // namespace

namespace VKRU202 {

void Initax() {
    vkr::IReturnRuleSource& src = Source();
    gTax[0] = src.GetTaxRate("1", "");
    for (int k = 1; k <= 5; ++k)
        gTax[static_cast<size_t>(k)] = src.GetTaxRate("1", std::to_string(k));
    gTax[6] = src.SetTaxRate("1", "6");
    gTax[9] = src.SetTaxRate("1", "9");
}

} // namespace VKRU202

bool Check_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    return RelativeThenAbsolute(iTax, c - iTax, inaccuracy);
}

bool Check_B_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    double d = c - iTax;
    if (d > 0) return true;
    return RelativeThenAbsolute(iTax, d, inaccuracy);
}

bool Check_S_tax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    if (ZeroShortcut(iAmt, iTax, c)) return true;
    double d = c - iTax;
    if (iTax - c > 0) return true;
    if (iTax == 0) return std::fabs(d) <= inaccuracy;
    return RelativeThenAbsolute(iTax, d, inaccuracy);
}

bool Check_SPtax(double iAmt, double iTax, double iRate, int inaccuracy) {
    double d = std::fabs(FourDecimals(iAmt * iRate - iTax));
    return d <= inaccuracy;
}

bool Check_SPtaxByRounding(double iAmt, double iTax, double iRate, int inaccuracy) {
    double c = iAmt * iRate;
    double d = std::fabs(FourDecimals(iTax - static_cast<double>(NewRound(c))));
    return d <= inaccuracy;
}

// --- GetStat -------------------------------------------------------------------

namespace {

enum StatSum { kNums = 0, kSamt, kTax, kZamt, kXamt, kReamt };

class StatReader {
public:
    StatReader(vkr::IReturnRuleSource& src, std::string list, bool total)
        : src_(src), list_(std::move(list)), total_(total) {}

    TRtn Sums(const std::string& f1, const std::string& f2 = "", const std::string& f3 = "",
              const std::string& f4 = "", const std::string& levy = "", const std::string& dedu = "",
              const std::string& sp = "", const std::string& pcts = "") {
        TRtn r = src_.OpenStat(list_, f1, f2, f3, f4, levy, dedu, sp, pcts, total_);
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
    if (!TotalPaid) return iBAN.empty() ? std::string("\"\"") : "\"" + iBAN[0] + "\"";
    std::string list;
    for (const auto& b : iBAN)
        list += "\"" + b + "\",";
    return list + "\" \"";
}

} // namespace

TRtn GetStat(int itype, const TArrayString& iBAN, bool TotalPaid) {
    vkr::IReturnRuleSource& src = Source();
    TRtn v(vkr::kReturnBoxes, 0);
    auto B = [&v](int n) -> std::int64_t& { return v[static_cast<size_t>(n)]; };
    const std::string list = StatBanList(iBAN, TotalPaid);
    StatReader st(src, list, TotalPaid);

    // Sales rows.
    for (int i = 0; i < 5; ++i) {
        TRtn r = st.Sums(F1[i], F2[i]);
        B(4 * i + 1) = r[kSamt];
        B(4 * i + 2) = r[kTax];
        B(4 * i + 3) = r[kZamt];
        B(4 * i + 4) = r[kXamt];
    }
    B(21) = B(1) + B(5) + B(9) + B(13) - B(17);
    B(22) = B(2) + B(6) + B(10) + B(14) - B(18);
    B(24) = B(4) + B(8) + B(12) + B(16) - B(20);

    // Zero-rate sales split by customs mode.
    B(7) = st.Sum(kZamt, "31", "35", "32", "36", "", "", "", "1");
    B(15) = st.Sum(kZamt, "31", "35", "32", "36", "", "", "", "2");
    B(3) = st.Sum(kZamt, "37");
    B(11) = st.Sum(kZamt, "38");
    B(19) = st.Sum(kZamt, "33", "34");
    B(23) = B(3) + B(7) + B(15) - B(19) - B(11);

    // Deductible purchases.
    for (int i = 0; i < 4; ++i) {
        TRtn pe = st.Sums(F3[i], F4[i], F5[i], "", "1", "1");
        B(28 + 4 * i) = pe[kSamt];
        B(29 + 4 * i) = pe[kTax];
        TRtn fa = st.Sums(F3[i], F4[i], F5[i], "", "1", "2");
        B(30 + 4 * i) = fa[kSamt];
        B(31 + 4 * i) = fa[kTax];
    }
    {
        TRtn pe = st.Sums("28", "", "", "", "1", "1");
        B(78) = pe[kSamt];
        B(79) = pe[kTax];
        TRtn fa = st.Sums("28", "", "", "", "1", "2");
        B(80) = fa[kSamt];
        B(81) = fa[kTax];
    }
    src.PdAddAMTByT09(v, list, TotalPaid);
    v.resize(vkr::kReturnBoxes, 0);
    B(44) = B(28) + B(32) + B(36) + B(78) - B(40);
    B(45) = B(29) + B(33) + B(37) + B(79) - B(41);
    B(46) = B(30) + B(34) + B(38) + B(80) - B(42);
    B(47) = B(31) + B(35) + B(39) + B(81) - B(43);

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
    const Sp sp[] = {{"1", 52}, {"2", 54}, {"3", 56}, {"5", 58}, {"4", 60}, {"6", 84}};
    for (const Sp& s : sp) {
        TRtn r = st.Sums("37", "", "", "", "", "", s.code);
        B(s.amt) = r[kSamt];
        B(s.amt + 1) = r[kTax];
    }
    B(62) = st.Sum(kXamt, "37", "", "", "", "", "", " ");
    {
        TRtn r = st.Sums("38");
        B(63) = amounts(r);
        B(64) = r[kTax];
    }
    B(65) = B(52) + B(54) + B(84) + B(56) + B(58) + B(60) + B(62) - B(63);
    B(66) = B(53) + B(55) + B(85) + B(57) + B(59) + B(61) - B(64);
    B(25) = B(21) + B(23) + B(24) + B(65);

    // Boxes 48 and 49: purchases including non-deductible vouchers.
    B(48) = B(44);
    B(49) = B(46);
    for (const Row& r : rows) {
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
    B(48) += withTax(st.Sums("28", "", "", "", "", "3")) - withTax(st.Sums("29", "", "", "", "", "3"));
    B(49) += withTax(st.Sums("28", "", "", "", "", "4")) - withTax(st.Sums("29", "", "", "", "", "4"));

    B(73) = st.Sum(kXamt, "28", "", "", "", "3");
    B(109) = st.Sum(kReamt, "98", "", "", "", "1");

    // Non-deductible ratio.
    {
        std::int64_t s = B(21) + B(23), n = B(24) + B(65) - B(26), t = B(25) - B(26);
        if (s < 0) {
            B(50) = n > 0 ? 100 : 0;
        } else if (t <= 0) {
            B(50) = 0;
        } else {
            double r = std::trunc(static_cast<double>(n) / static_cast<double>(t) * 100.0);
            B(50) = r <= 0 ? 0 : r >= 100 ? 100 : static_cast<std::int64_t>(r);
        }
    }
    B(51) = NewRound(static_cast<double>((B(45) + B(47)) * (100 - B(50))) / 100.0);

    // Tax computation.
    B(101) = B(22);
    B(103) = B(76);
    B(104) = B(66);
    B(106) = itype == 1 ? 0 : B(101) + B(103) + B(104) + B(105);
    B(107) = B(51);
    B(110) = B(107) + B(108) + B(109);
    const std::int64_t payable = itype == 1 ? B(101) : B(106);
    B(111) = payable > B(110) ? payable - B(110) : 0;
    B(112) = payable < B(110) ? B(110) - payable : 0;
    if (itype == 4)
        B(113) = B(112) > 0 ? NewRound(static_cast<double>(std::max<std::int64_t>(B(23), 0)) * gTax[5]) +
                                  std::max<std::int64_t>(B(47), 0)
                            : 0;
    else
        B(113) = B(111) <= 0 ? NewRound(static_cast<double>(std::max<std::int64_t>(B(23), 0)) * gTax[0]) +
                                   std::max<std::int64_t>(B(47), 0)
                             : 0;
    B(114) = std::min(B(112), B(113));
    B(115) = B(112) - B(114);
    B(0) = 0;
    return v;
}

// --- CheckTaxRtnDatas --------------------------------------------------------------

namespace {

class RuleRun {
public:
    RuleRun(const std::string& ban, int itype, TRtn& data, bool chkTaxTot, bool noDeduCredit, bool chkHead)
        : ban_(ban), itype_(itype), d_(data), taxTot_(chkTaxTot), noDedu_(noDeduCredit), head_(chkHead) {
        InitErrorArray(list_, pos_);
    }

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
            throw;
        } catch (...) {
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
    void Store(int n, std::int64_t value) {
        if (n >= 0 && static_cast<size_t>(n) < d_.size()) d_[static_cast<size_t>(n)] = value;
    }

    // Boxes 111 and 112 against the payable tax (101 or 106) and box 110.
    void PayableOrCredit(int k, int payBox) {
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
            if (v111 <= 0) Expect(v112 == credit - pay, 112);
        }
    }

    void Rule401(int k) {
        switch (k) {
        case 25:
            Expect(V(25) == V(21) + V(23), 25);
            break;
        case 51:
            if (V(51) != 0) {
                Add(51);
                Show(vkr::B5("401申報書[51欄]金額應為0！") + "\r\n" +
                     vkr::B5("審核出申報書媒體檔[51欄]金額為 ") + S(51) + vkr::B5("。") + "\r\n" +
                     vkr::B5("請修正申報書媒體檔後再行審核。"));
            }
            break;
        default:
            break;
        }
        if (!taxTot_) return;
        switch (k) {
        case 101:
            Expect(V(101) == V(22), 101);
            break;
        case 106:
            if (V(106) != 0) {
                Add(-9999);
                Show(vkr::B5("申報書[") + ban_ + vkr::B5(".TET]401申報書[106欄]金額應為零！") + "\r" +
                     vkr::B5("請釐正申報書檔，再行審核！"));
            }
            break;
        case 107:
            Expect(V(107) == V(45) + V(47), 107);
            break;
        case 110:
            Expect(V(110) == V(107) + V(108), 110);
            break;
        case 111:
        case 112:
            PayableOrCredit(k, 101);
            break;
        default:
            break;
        }
    }

    void Rule403(int k) {
        switch (k) {
        case 24:
            Expect(V(24) == V(4) + V(8) + V(12) + V(16) - V(20), 24);
            break;
        case 25:
            Expect(V(25) == V(21) + V(23) + V(24) + V(65), 25);
            break;
        case 50: {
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
                Expect(V(51) == NewRound(static_cast<double>((V(45) + V(47)) * (100 - V(50))) / 100.0), 51);
            } else if (V(45) == 0 && V(47) == 0 && V(51) != 0) {
                Add(51);
                Show(vkr::B5("403申報書[45]與[47]金額為零，[51欄]金額為零！") + "\r\n" +
                     vkr::B5("審核出申報書媒體檔[51欄]金額為 ") + S(51) + vkr::B5("，") + "\r\n" +
                     vkr::B5("[45欄]金額為 ") + S(45) + vkr::B5("，") + "\r\n" + vkr::B5("[47欄]金額為 ") +
                     S(47) + vkr::B5("。"));
            }
            break;
        case 58:
        case 59:
            Expect(V(58) + V(59) == 0, k);
            break;
        case 75:
            if (noDedu_) {
                const double amt = static_cast<double>(V(74));
                Expect(NewRound(amt * R(4)) <= V(75) && V(75) <= NewRound(amt * R(5)), 75);
            }
            break;
        case 76:
            if (noDedu_)
                Expect(std::fabs(static_cast<double>(V(75) * V(50)) / 100.0 - static_cast<double>(V(76))) <=
                           0.5,
                       76);
            break;
        default:
            break;
        }
        if (!taxTot_) return;
        switch (k) {
        case 101:
            Expect(V(101) == V(22), 101);
            break;
        case 103:
            Expect(V(103) == V(76), 103);
            break;
        case 104:
            Expect(V(104) == V(66), 104);
            break;
        case 106:
            Expect(V(106) == V(101) + V(103) + V(104) + V(105), 106);
            break;
        case 107:
            Expect(V(107) == V(51), 107);
            break;
        case 109:
            Expect(Source().Check109_SH_REF(ban_, static_cast<double>(V(109))) <= 0, 109);
            break;
        case 110:
            Expect(V(110) == V(107) + V(108) + V(109), 110);
            break;
        case 111:
        case 112:
            PayableOrCredit(k, 106);
            break;
        default:
            break;
        }
    }

    void Rule404(int k) {
        switch (k) {
        case 25:
            if (V(25) != 0 && V(25) != V(65)) {
                Add(-9998);
                Show(vkr::B5("404申報書[25欄]金額應=[65]！") + "\r\n" +
                     vkr::B5("審核出申報書媒體檔[25欄]金額為 ") + S(25) + vkr::B5("，") + "\r\n" +
                     vkr::B5("[65欄]金額為 ") + S(65) + vkr::B5("。"));
            }
            break;
        case 50:
            if (V(50) != 0 && V(50) != 100) {
                Add(-9998);
                Show(vkr::B5("404申報書[50欄]金額應=0或100！") + "\r\n" +
                     vkr::B5("審核出申報書媒體檔[50欄]為 ") + S(50) + vkr::B5("。"));
            }
            break;
        case 74:
            Expect(V(74) == V(67) + V(69) + V(71), 74);
            break;
        case 76:
            Expect(V(76) == V(68) + V(70) + V(72), 76);
            break;
        case 104:
            if (taxTot_) {
                const std::int64_t v = V(53) + V(55) + V(85) + V(57) + V(59) + V(61) - V(64);
                Store(104, v);
                if (v != 0 && v != V(66)) {
                    Add(-9998);
                    Show(vkr::B5("申報書[") + ban_ + vkr::B5(".TET]404申報書[104欄]金額應為零！") + "\r" +
                         vkr::B5("或者[104欄]金額應等於[66欄]金額。") + "\r" +
                         vkr::B5("請釐正申報書檔，再行審核！"));
                }
            }
            break;
        case 106:
            if (taxTot_) {
                const std::int64_t v = V(101) + V(103) + V(104) + V(105);
                Store(106, v);
                if (v != 0 && v != V(66)) {
                    Add(-9998);
                    Show(vkr::B5("申報書[") + ban_ + vkr::B5(".TET]404申報書[106欄]金額應為零！") + "\r" +
                         vkr::B5("或者[106欄]金額應等於[66欄]金額。") + "\r" +
                         vkr::B5("請釐正申報書檔，再行審核！"));
                }
            }
            break;
        case 111:
            Expect(V(111) == V(66) + V(76), 111);
            break;
        default:
            break;
        }
    }

    void Box113() {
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
            Expect(Check_S_tax(static_cast<double>(V(k - 1)), static_cast<double>(V(k)), R(0), 100), k);
            break;
        case 7:
        case 15:
            if (Source().check202StatZTX_AMT(ban_, k == 7 ? "1" : "2", static_cast<double>(V(k)))) {
                Add(-9998);
                Show(k == 7
                         ? vkr::B5(
                               "申報書零稅率非經海關合計值與零稅率非經海關合計值不一致，請修改後再行申報。")
                         : vkr::B5("申報書零稅率經海關合計值與零稅率經海關合計值不一致，請修改後再行申報。"));
            }
            break;
        case 10:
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
            Expect(V(21) == V(1) + V(5) + V(9) + V(13) - V(17), 21);
            break;
        case 22:
            Expect(V(22) == V(2) + V(6) + V(10) + V(14) - V(18), 22);
            break;
        case 23:
            Expect(V(23) == V(7) + V(15) - V(19), 23);
            break;
        case 44:
            Expect(V(44) == V(28) + V(32) + V(36) + V(78) - V(40), 44);
            break;
        case 45:
            Expect(V(45) == V(29) + V(33) + V(37) + V(79) - V(41), 45);
            break;
        case 46:
            Expect(V(46) == V(30) + V(34) + V(38) + V(80) - V(42), 46);
            break;
        case 47:
            Expect(V(47) == V(31) + V(35) + V(39) + V(81) - V(43), 47);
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
            if (itype_ == 3)
                Expect(V(58) == 0 && V(59) == 0, 59);
            else if (itype_ == 4)
                Expect(Check_SPtax(static_cast<double>(V(58)), static_cast<double>(V(59)), R(5), 5), 59);
            break;
        case 65:
            Expect(V(65) == V(52) + V(54) + V(84) + V(56) + V(58) + V(60) + V(62) - V(63), 65);
            break;
        case 66:
            Expect(V(66) == V(53) + V(55) + V(85) + V(57) + V(59) + V(61) - V(64), 66);
            break;
        case 68:
        case 70:
        case 72: {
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
    const int last = iField == 0 ? vkr::kReturnBoxes : iField;
    for (int k = first; k <= last; ++k)
        run.Index(k);
    return run.Result();
}
