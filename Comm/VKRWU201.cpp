#include "Comm/VKRWU201.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Strings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace vkr {

IValidatorLookups* ValidatorLookups() {
    return Services().ValidatorLookups;
}

void TRecordValues::Add(const std::string& name, const std::string& value) {
    lines_.emplace_back(name, value);
}

std::string TRecordValues::Values(const std::string& name) const {
    for (const auto& l : lines_)
        if (l.first == name) return l.second;
    return {};
}

void TRecordValues::SetValues(const std::string& name, const std::string& value) {
    for (auto& l : lines_)
        if (l.first == name) {
            l.second = value;
            return;
        }
    lines_.emplace_back(name, value);
}

} // namespace vkr

namespace {

// A float division by zero, which the average-tax tests of summaries meet
// when a count is 0.
class EZeroDivide : public Exception {
public:
    using Exception::Exception;
};

// A validator needs a look-up while the data module has installed none.
class ENoLookups : public Exception {
public:
    using Exception::Exception;
};

IValidatorLookups& Lookups() {
    IValidatorLookups* l = vkr::ValidatorLookups();
    if (!l) throw ENoLookups(vkr::B5("記錄檢核沒有可用的代碼資料查詢"));
    return *l;
}

// --- small text tests ---------------------------------------------------------

bool Blank(std::string_view s) {
    return vkr::TrimControlView(s).empty();
}

// The first character; a blank for an empty text.
char First(std::string_view s) {
    return s.empty() ? ' ' : s[0];
}

bool In(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool InBranches(const std::string& ban) {
    for (const auto& b : gBranchBan)
        if (b == ban) return true;
    return false;
}

// The two digit texts compared as numbers: a > limit.
bool DigitsAbove(std::string_view digits, std::int64_t limit) {
    std::size_t b = 0;
    while (b + 1 < digits.size() && digits[b] == '0')
        ++b;
    digits.remove_prefix(b);
    if (digits.size() > 18) return true;
    std::int64_t v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v > limit;
}

// Float division as the tax arithmetic does it; a zero divisor raises.
double Divide(double a, double b) {
    if (b == 0) throw EZeroDivide("Floating point division by zero");
    return a / b;
}

// The rate a purchase validator works with: the look-up's rate written as
// decimal text and read back.
double RateThroughText(double rate) {
    thread_local double lastIn = std::numeric_limits<double>::quiet_NaN();
    thread_local double lastOut = 0;
    if (rate == lastIn) return lastOut;
    std::string t = vkr::FloatText15(rate);
    double r = std::strtod(t.c_str(), nullptr);
    lastIn = rate;
    lastOut = r;
    return r;
}

// A ROC "yyymmdd" as a calendar date: the parts are digits 1-3, 4-5 and 6-7;
// a missing part is a conversion error.
bool RocDateValid(const std::string& d) {
    auto part = [&](std::size_t pos, std::size_t n) {
        std::string_view p = pos < d.size() ? std::string_view(d).substr(pos, n) : std::string_view();
        int v = 0;
        auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
        if (p.empty() || ec != std::errc() || ptr != p.data() + p.size())
            throw vkr::EConvertError("'" + std::string(p) + "' is not a valid integer value");
        return v;
    };
    int y = part(0, 3) + 1911;
    int m = part(3, 2);
    int dd = part(5, 2);
    return CheckACDate(y, m, dd);
}

// --- the guards ------------------------------------------------------------------------

std::string ClassName(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                             std::free);
    std::string n = (status == 0 && d) ? d.get() : t.name();
    std::size_t colon = n.rfind("::");
    if (colon != std::string::npos) n = n.substr(colon + 2);
    return n;
}

std::string Describe(const std::exception& e) {
    return ClassName(typeid(e)) + ":" + vkr::ExceptionMessage(e);
}

// One line for the main log. A log that cannot be written does not change
// the validator's result.
void LogLine(std::string_view tag, const std::string& what) {
    try {
        WriteVkrLog(gLogFile, std::string(tag) + what);
    } catch (const EVkrCancel& e) {
        throw EVkrCancel(e.Message());
    } catch (...) {
    }
}

// The error list of one call with its position counter, and the guards.
class Check {
public:
    Check(TRtn& list, int position) : list_(list), pos_(position) {}

    void Add(int code) { SetErrorArray(list_, pos_, code); }
    void Add(std::initializer_list<int> codes) {
        for (int c : codes)
            Add(c);
    }

    // A field test: an error other than a cancel appends the guard codes and
    // writes the tag line; the next test runs.
    template <class F> void Field(std::initializer_list<int> codes, std::string_view tag, F&& test) {
        try {
            test();
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            Add(codes);
            LogLine(tag, Describe(e));
        } catch (...) {
            Add(codes);
            LogLine(tag, "Exception:");
        }
    }

    // A test whose errors are ignored (no code, no log line).
    template <class F> void Quiet(F&& test) {
        try {
            test();
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (...) {
        }
    }

    // The whole run of tests: an error outside the field guards appends -9999
    // and ends the tests.
    template <class F> void Outer(F&& tests) {
        try {
            tests();
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            Add(-9999);
            LogLine("[-9999]", Describe(e));
        } catch (...) {
            Add(-9999);
            LogLine("[-9999]", "Exception:");
        }
    }

private:
    TRtn& list_;
    int pos_;
};

// A head office that reports its branches' data gets the branch
// lists of the validated taxpayer.
void RefreshBranches(const std::string& MyBAN, TBanRec& aBanSet, TArrayString& BranchLosn) {
    bool same = !gBranchBan.empty() && gBranchBan[0] == MyBAN;
    if (same || aBanSet.TOHEAD_MK != "Y") return;
    TArrayString list = Lookups().GetChildBanLosn(MyBAN, BranchLosn);
    gBranchBan = std::move(list);
    if (BranchLosn.empty()) BranchLosn.resize(1);
    BranchLosn[0] = aBanSet.LOSN;
}

int StartPosition(const TRtn& list) {
    return static_cast<int>(list.size());
}

// The tax registration number of the record against the branch lists.
bool LosnFits(const std::string& ban, const std::string& losn, const TArrayString& BranchLosn) {
    return losn.size() == 9 && All_Number(losn) && ChkLosnByBan(ban, losn, gBranchBan, BranchLosn);
}

// --- purchase records ------------------------------------------------------------------

struct Purchase {
    Check& c;
    std::string ym;
    const std::string& word;
    const std::string& format;
    const std::string& no;
    const std::string& other;
    std::int64_t amt;
    const std::string& ded;
    std::int64_t tax;
    const std::string& sumMk;
    const std::string& sum;
    std::string seller; // some steps empty it for the rest of the call
    const std::string& buyer;
    const std::string& losn;
    const std::string& levy;
    const std::string& spTax;
    const std::string& tabaco;
    TBanRec& ban;
    TArrayString& branchLosn;
    bool fromCheck;
    double rate;

    std::string Invoice() const { return word + no; }

    // period age
    bool OldFails(const std::string& fmt = {}) const { return OldYM(gDATAYM, ym, ban.APPY_MK, fmt) != 0; }
    // period of filing
    bool ThisFails() const { return !ThisYM(gDATAYM, ym, gApplyByMonth); }
    // tax registration number, no guard of its own
    void Losn() {
        if (!LosnFits(buyer, losn, branchLosn)) c.Add(-2);
    }
    // buyer BAN
    void Buyer() {
        c.Field({-25}, "[-25]", [&] {
            if (!(PassBanWithFormat(buyer, true) && InBranches(buyer))) c.Add(-25);
        });
    }
    // seller BAN
    void Seller(bool must) {
        c.Field({-7}, "[-7]", [&] {
            if (!PassBanWithFormat(seller, must)) c.Add(-7);
            if (seller == buyer) c.Add(-7);
        });
    }
    // form of an other voucher; errors in it are ignored
    void OtherForm() {
        c.Quiet([&] {
            std::string_view t = vkr::TrimControlView(other);
            std::string_view head = std::string_view(other).substr(0, std::min<std::size_t>(2, other.size()));
            if (!ChkEngNum(t)) {
                bool dbcs = false;
                for (char ch : head)
                    if (vkr::IsBig5LeadByte(static_cast<unsigned char>(ch))) dbcs = true;
                c.Add(dbcs ? -40 : -11);
            } else if (!Blank(other) && Verify_AllUpper(head)) {
                c.Add(-11);
            }
        });
    }
    // invoice; returns false when it failed, after appending its code when
    // append is set
    bool InvoiceOk(bool append = true) {
        bool w = Lookups().Verify_INVOWORD(word, ym, format);
        bool n = w && ValidInvoiceNo(no);
        if (w && n) return true;
        if (append) c.Add(w ? -10 : -9);
        return false;
    }
    // an invoice of an older period: the track known for one of the formats
    void InvoiceOld(const std::string& list) {
        if (!(Verify_AllUpper(word) && Lookups().Check5YearINVO_TRACK(word, list)))
            c.Add(-9);
        else if (!ValidInvoiceNo(no))
            c.Add(-10);
    }
    // levy type
    void Levy() {
        c.Field({-13}, "[-13]", [&] { LevyTest(); });
    }
    void LevyTest() {
        if (!In(First(levy), "123")) c.Add({-13, -14});
    }
    // deduction code
    void Deduction() {
        c.Field({-15}, "[-15]", [&] {
            char d = First(ded);
            if (!In(d, "1234"))
                c.Add(-15);
            else if (In(d, "12") && In(First(levy), "23"))
                c.Add({-13, -15});
        });
    }
    // special tax rate
    void SpecialRate() {
        c.Field({-16}, "[-16]", [&] {
            if (!Blank(spTax)) c.Add(-16);
        });
    }
    // customs-clearance mark
    void Customs() {
        c.Field({-18}, "[-18]", [&] {
            if (!Blank(tabaco)) c.Add(-18);
        });
    }
    // tax
    void TaxTest() {
        if (In(First(levy), "123")) {
            int code = Valid_MainTax(format, levy, fromCheck, static_cast<double>(amt),
                                     static_cast<double>(tax), rate);
            if (code != 0) c.Add(code);
        }
    }
    // utility carrier number
    void CarrierNo() {
        if (other.size() == 10 && other.compare(0, 2, "BB") == 0 && ChkUpperEngNum(other)) {
            if (ym > gDATAYM) c.Add(-4);
        } else {
            c.Add(-41);
        }
    }
    // The count of a summary.
    std::int64_t Count() const { return StrToInt64Def(sum, 0); }
    // The step of formats 21 and 24: no summaries.
    void NoSummary() {
        c.Field({-8}, "[-8]", [&] {
            if (Blank(sumMk) && Count() == 0) return;
            c.Add(Blank(sumMk) ? -8 : -30);
        });
    }
    // The summary test of formats 26 and 27.
    void AlwaysSummary() {
        c.Field({-8, -17}, "[-8-17]", [&] {
            if (sumMk == "A") {
                if (seller == "00000000") seller.clear();
                if (!PassBanWithFormat(seller, false)) c.Add(-7);
                if (Count() <= 1) c.Add({-8, -17});
            } else {
                c.Add(-17);
            }
        });
    }
    // The seller of a record that may be a summary, as formats 22 and 25 test it
    // with a blank mark.
    void SellerOfSingle() {
        std::string_view t = vkr::TrimControlView(seller);
        if (t.size() == 8 && !PassBanWithFormat(std::string(t), true))
            c.Add(-7);
        else if (t.size() != 8 && !t.empty())
            c.Add({-8, -17});
    }
    void Reserved(const std::string& space) {
        c.Field({-32}, "[-32]", [&] {
            if (!Blank(space)) c.Add(-32);
        });
    }
    // Average tax per voucher of a summary.
    void AverageTax() {
        if (tax != 0 && Divide(static_cast<double>(tax), static_cast<double>(StrToInt64Def(sum, 1))) > 500)
            c.Add(-23);
    }
};

// The preparation of a purchase validator (branch lists, rate, period) and
// the run of its tests.
template <class Tests>
TRtn& RunPurchase(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
                  TArrayString& BranchLosn, bool fromCheck, Tests&& tests) {
    RefreshBranches(MyBAN, aBanSet, BranchLosn);
    double rate = RateThroughText(Lookups().GetTaxRate(rec.LEVY_TP, ""));
    std::string ym = LPad(rec.DATAYM, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        Purchase p{c,
                   ym,
                   rec.INVO_TRACK,
                   rec.FORMAT_CD,
                   rec.INVO_B_NO,
                   rec.OTH_VOUCH_NO,
                   StrToInt64Def(rec.SALE_AMT, 0),
                   rec.CREDIT_DED_CD,
                   StrToInt64Def(rec.BUSI_TAX_N10, 0),
                   rec.SUMY_MK,
                   rec.SUMY_CNT,
                   rec.SELLER_BAN,
                   rec.BUYER_BAN,
                   rec.LOSN,
                   rec.LEVY_TP,
                   rec.SP_TAX_RATE,
                   rec.SALE_TABACO,
                   aBanSet,
                   BranchLosn,
                   fromCheck,
                   rate};
        tests(p);
    });
    return ArrayText;
}

const std::string kList212325 = "\"21\",\"23\",\"25\"";
const std::string kList2224 = "\"22\",\"24\"";

// --- sale records ----------------------------------------------------------------------

struct Sale {
    Check& c;
    const std::string& format;
    std::string ym;
    const std::string& buyer;
    const std::string& losn;
    const std::string& seller;
    const std::string& track;
    const std::string& no;
    const std::string& other;
    const std::string& endNo;
    std::int64_t amt;
    const std::string& levy;
    std::int64_t tax;
    const std::string& spTax;
    const std::string& sumMk;
    const std::string& tabaco;
    TArrayString& branchLosn;

    char L() const { return First(levy); }
    bool Void() const { return In(L(), "DF"); }
    bool SummaryA() const { return vkr::TrimControlView(sumMk) == "A"; }

    // tax registration number, unguarded
    void Losn() {
        if (!LosnFits(seller, losn, branchLosn)) c.Add(-2);
    }
    // period
    void Period(bool previousAllowed, bool nineOnlyWithoutOther) {
        c.Field({-4}, "[-4]", [&] {
            bool ok = previousAllowed ? LastOrThisYM(gDATAYM, ym, gApplyByMonth)
                                      : ThisYM(gDATAYM, ym, gApplyByMonth);
            if (ok) return;
            c.Add(-4);
            if (!nineOnlyWithoutOther || Blank(other)) c.Add(-9);
        });
    }
    // buyer
    void Buyer(bool with37 = true, bool skip5OnSummary = false) {
        c.Field({-5}, "[-5]", [&] {
            if (!(skip5OnSummary && SummaryA())) {
                if (!PassBanWithFormat(buyer, false) || buyer == seller || (Void() && !Blank(buyer)))
                    c.Add(-5);
            }
            if (with37) Buyer37();
        });
    }
    void Buyer37() {
        if (Blank(sumMk) && In(L(), "123") && buyer == "00000000") c.Add(-37);
    }
    // seller
    void Seller() {
        c.Field({-27}, "[-27]", [&] {
            if (!(PassBanWithFormat(seller, true) && InBranches(seller))) c.Add(-27);
        });
    }
    // The invoice test without the other-voucher test.
    void InvoiceOnly(const std::string& ymOfTrack) {
        bool w = Lookups().Verify_INVOWORD(track, ymOfTrack, format);
        bool n = w && ValidInvoiceNo(no);
        if (!(w && n)) c.Add(w ? -10 : -9);
    }
    // invoice
    void Invoice(bool otherMustBeBlank) {
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            InvoiceOnly(ym);
            if (otherMustBeBlank ? !Blank(other) : !SpaceOrZero(other)) c.Add(-11);
        });
    }
    // The end number of a summarised range.
    void EndNumber() {
        if (!(ValidInvoiceNo(endNo) && endNo > no)) c.Add(-6);
    }
    // summary
    void Summary() {
        c.Field({-17, -6}, "[-17-6]", [&] {
            if (sumMk == "A")
                EndNumber();
            else if (!Blank(sumMk))
                c.Add(-17);
            else if (!(SpaceOrZero(endNo) || endNo == no))
                c.Add(-6);
        });
    }
    // levy type
    void Levy(std::string_view set) {
        c.Field({-13}, "[-13]", [&] {
            if (!In(L(), set)) c.Add({-13, -14});
        });
    }
    // void and blank invoices carry no amount
    void VoidCheck(bool endTest = true) {
        if (!Void()) return;
        if (!(amt == 0 && tax == 0)) c.Add(-70);
        if (endTest && sumMk == "A") EndNumber();
    }
    // special rate blank
    void SpecialBlank() {
        c.Field({-16}, "[-16]", [&] {
            if (!Blank(spTax)) c.Add(-16);
        });
    }
    // customs-clearance mark
    void CustomsByLevy() {
        c.Field({-18}, "[-18]", [&] {
            char l = L();
            if (l == '2') {
                if (!In(First(tabaco), "12")) c.Add(-18);
            } else if (In(l, "13")) {
                if (!Blank(tabaco)) c.Add(-18);
            }
        });
    }
    void CustomsBlank() {
        c.Field({-18}, "[-18]", [&] {
            if (!Blank(tabaco)) c.Add(-18);
        });
    }
    double Rate() { return Lookups().GetTaxRate(std::string(vkr::TrimControlView(levy)), ""); }
    void MainTax() {
        int code = Valid_MainTax(format, std::string(1, L()), false, static_cast<double>(amt),
                                 static_cast<double>(tax), Rate());
        if (code != 0) c.Add(code);
    }
    // Summary mark must be blank (formats 33, 34, 38).
    void NoSummaryMark() {
        if (!Blank(sumMk)) c.Add(-30);
    }
    // The track of a return or allowance: known for one of the listed formats.
    void ReturnInvoice(const std::string& list) {
        if (!(Verify_AllUpper(track) && Lookups().Check5YearINVO_TRACK(track, list)))
            c.Add(-9);
        else if (!ValidInvoiceNo(no))
            c.Add(-10);
    }
    // Formats 36 to 38: an other voucher of letters and digits.
    void OtherVoucher() {
        c.Field({-9}, "[-9]", [&] {
            if (!Blank(other) && !ChkEngNum(vkr::TrimControlView(other))) c.Add(-11);
        });
    }
    // Formats 37 and 38: an invoice or an other voucher, not both.
    void InvoiceOrVoucher(const std::string& ymOfSplit) {
        c.Field({-9, -10}, "[-9-10]", [&] {
            bool inv = !SpaceOrZero(track + no);
            bool oth = !SpaceOrZero(other);
            if (inv && oth) {
                c.Add(-21);
            } else if (oth) {
                std::string t, n;
                if (ConvertOtherToInvoice(other, t, n)) {
                    if (!Lookups().Verify_INVOWORD(t, ymOfSplit, format) || !ValidInvoiceNo(n)) c.Add(-9);
                }
            } else if (inv) {
                InvoiceOnly(ym);
            }
        });
    }
    // Zero-rate or exempt records of the special tax carry no tax and no rate.
    void SpecialZeroRate() {
        c.Field({-14}, "[-12]", [&] {
            if (In(L(), "23") && tax != 0) c.Add({-13, -29});
            if (In(L(), "23") && !Blank(spTax)) c.Add({-13, -29, -16});
        });
    }
    void ZeroRateTax() {
        c.Field({-14}, "[-12]", [&] {
            if (In(L(), "23") && tax != 0) c.Add({-13, -29});
        });
    }
    void SpecialCode(char highest) {
        std::string sp = Blank(spTax) ? std::string(" ") : spTax;
        char f = First(sp);
        if (!(f == ' ' || (f >= '1' && f <= highest))) c.Add(-16);
    }
    void NoTax29() {
        c.Field({-12}, "[-12]", [&] {
            if (tax != 0) c.Add(-29);
        });
    }
};

template <class Tests>
TRtn& RunSale(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
              TArrayString& BranchLosn, Tests&& tests) {
    RefreshBranches(MyBAN, aBanSet, BranchLosn);
    std::string ym = LPad(rec.DATAYM, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        Sale s{c,
               rec.FORMAT_CD,
               ym,
               rec.BUYER_BAN,
               rec.LOSN,
               rec.SELLER_BAN,
               rec.INVO_TRACK,
               rec.INVO_B_NO,
               rec.OTH_VOUCH_NO,
               rec.INVO_E_NO,
               StrToInt64Def(rec.SALE_AMT, 0),
               rec.LEVY_TP,
               StrToInt64Def(rec.BUSI_TAX_N10, 0),
               rec.SP_TAX_RATE,
               rec.SUMY_MK,
               rec.SALE_TABACO,
               BranchLosn};
        tests(s);
    });
    return ArrayText;
}

const std::string kList313335 = "\"31\",\"33\",\"35\"";
const std::string kList3234 = "\"32\",\"34\"";

} // namespace

// --- shared rules --------------------------------------------------------------------

std::int64_t StrToInt64Def(const std::string& inp, std::int64_t def) {
    if (!All_Number(inp)) return def;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(inp.data(), inp.data() + inp.size(), v);
    if (ec != std::errc() || p != inp.data() + inp.size()) return def;
    return v;
}

bool PassBanWithFormat(const std::string& BAN, bool MustInput) {
    if (MustInput) return Verify_Ban(BAN) && BAN != "00000000";
    return Verify_Ban(BAN) || SpaceOrZero(BAN);
}

int Valid_MainTax(const std::string& InpFORMAT_CD, const std::string& InpLEVY_TP, bool fromCheck,
                  double InpAmt, double InpTax, double InpTaxRate) {
    try {
        const std::int64_t f = StrToInt64Def(InpFORMAT_CD, 0);
        const std::int64_t L = (InpLEVY_TP == "D" || InpLEVY_TP == "F") ? 4 : StrToInt64Def(InpLEVY_TP, 0);
        const double A = InpAmt, T = InpTax, R = InpTaxRate;
        const bool f28 = f == 28;
        const double C = static_cast<double>(f28 ? NewRound28(R * A) : NewRound(R * A));
        const double d = T - C;
        // The tax inside the gross total is needed by the tolerance rules only;
        // it is worked out up front when rounding it could fail, so that such a
        // failure is reported whichever rule decides.
        const double gross = R * (A + T) / (1 + R);
        double I = 0;
        bool haveI = false;
        auto inclusive = [&] {
            if (!haveI) {
                I = static_cast<double>(f28 ? NewRound28(gross) : NewRound(gross));
                haveI = true;
            }
            return I;
        };
        if (!(std::isfinite(gross) && std::fabs(gross) < 1e18)) inclusive();

        const bool groupP = f == 21 || f == 22 || f == 25 || f == 26 || f == 27;
        const bool groupS = f == 23 || f == 24 || f == 29 || (f >= 31 && f <= 38);
        const bool ruleZ = f == 23 || f == 24 || f == 31 || f == 33 || f == 34 || f == 36;

        int result = -12;
        if (groupP || groupS || f28) {
            if (L == 1) {
                if (f28) {
                    if (d == 0)
                        result = 0;
                    else if (T != 0 && std::fabs(d) <= 10)
                        result = T == inclusive() ? 0 : -39;
                    else if (T != 0 && d < -10)
                        result = std::fabs(T - inclusive()) <= 10 ? -39 : -12;
                } else if (groupS && ruleZ && A == 10 && T == 0) {
                    result = 0;
                } else if (d == 0) {
                    result = 0;
                } else if (T != 0 && std::fabs(d) == 1) {
                    result = T == inclusive() ? 0 : -35;
                } else if (T != 0 && d < -1) {
                    result = std::fabs(T - inclusive()) == 1 ? -35 : -12;
                } else if (groupS && T == 0) {
                    result = R * A > 0 ? -29 : -12;
                }
            } else if (L == 2 || L == 3 || L == 4) {
                result = T == 0 ? 0 : -29;
            }
        }
        if (groupP && fromCheck && T != 0 && d == 0) result = 0;
        return result;
    } catch (const EVkrCancel& e) {
        throw EVkrCancel(e.Message());
    }
}

bool Valid_TaxDedu(bool fromCheck, const std::string& InpLEVY_TP, double InpAmt, double InpTax,
                   double InpTaxRate) {
    return vkr::PassThrough(false, [&] {
        if (!fromCheck) return Valid_Tax(InpAmt, InpTax, InpTaxRate);
        if (InpLEVY_TP == "1")
            return InpTax != 0 && InpTax <= static_cast<double>(NewRound(InpTaxRate * InpAmt));
        return InpTax == 0;
    });
}

bool Valid_Tax(double InpAmt, double InpTax, double InpTaxRate) {
    return vkr::PassThrough(false,
                            [&] { return InpTax == static_cast<double>(NewRound(InpTaxRate * InpAmt)); });
}

TRtn RemoveSameErr(const TRtn& list) {
    TRtn out;
    int pos = 0;
    InitErrorArray(out, pos);
    out[0] = 0;
    for (std::int64_t v : list) {
        bool seen = false;
        for (std::int64_t o : out)
            if (o == v) seen = true;
        if (!seen) SetErrorArray(out, pos, static_cast<int>(v));
    }
    return out;
}

// --- purchase records --------------------------------------------------------------------

TRtn& Format21(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        c.Field({-4}, "[-4]", [&] {
            if (p.OldFails()) c.Add({-4, -9});
        });
        p.Losn();
        p.NoSummary();
        p.Buyer();
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            p.InvoiceOk();
            if (!SpaceOrZero(p.other)) c.Add(-11);
        });
        p.Seller(true);
        p.Levy();
        c.Field({-12}, "[-12]", [&] { p.TaxTest(); });
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

namespace {

// The two tax passes of format 22.
void Format22Tax(Purchase& p, bool first) {
    Check& c = p.c;
    c.Field({-12}, "[-12]", [&] {
        if (first && !p.levy.empty() && In(p.levy[0], "23") && p.tax != 0) {
            c.Add({-13, -29});
            return;
        }
        if (!first && !In(First(p.levy), "123")) return;
        if (!Blank(p.Invoice())) {
            if (p.sumMk == "A") c.Add(-17);
            if (!PassBanWithFormat(p.seller, true)) c.Add(-7);
            if (p.tax != 0) c.Add(-12);
            return;
        }
        if (first) {
            if (!Valid_TaxDedu(p.fromCheck, p.levy, static_cast<double>(p.amt), static_cast<double>(p.tax),
                               p.rate) &&
                p.tax != 0)
                c.Add(-12);
        } else {
            int code = Valid_MainTax(p.format, p.levy, p.fromCheck, static_cast<double>(p.amt),
                                     static_cast<double>(p.tax), p.rate);
            if (code != 0 && p.tax != 0) c.Add(code);
        }
        if (!PassBanWithFormat(p.seller, false)) c.Add(-7);
    });
}

} // namespace

TRtn& Format22(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        p.OtherForm();
        c.Field({-4}, "[-4]", [&] {
            if (p.OldFails()) {
                c.Add(-4);
                if (p.other.empty()) c.Add(-9);
            }
        });
        p.Losn();
        p.Buyer();
        p.Seller(false);
        c.Field({-9, -10}, "[-9,-10]", [&] {
            if (p.sumMk == "A") {
                if (Blank(p.other)) c.Add(-22);
            } else if (SpaceOrZero(p.Invoice()) == SpaceOrZero(p.other)) {
                c.Add(-21);
            } else if (Blank(p.other) && !p.InvoiceOk(false)) {
                c.Add(-9);
            }
        });
        c.Field({-17}, "[-17]", [&] {
            if (p.sumMk != "A" && !Blank(p.sumMk)) {
                c.Add(-17);
            } else if (Blank(p.sumMk)) {
                p.SellerOfSingle();
            } else {
                if (p.seller == "00000000") p.seller.clear();
                std::int64_t n = p.Count();
                if (n > 1) {
                    if (!(Blank(p.seller) || All_Number(p.seller))) c.Add(-7);
                } else {
                    c.Add({-8, -17});
                }
            }
        });
        p.Reserved(rec.SPACE);
        Format22Tax(p, true);
        Format22Tax(p, false);
        p.Levy();
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

TRtn& Format23(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        c.Field({-4}, "[-4]", [&] {
            if (!Blank(p.Invoice()) && p.ThisFails()) c.Add({-4, -9});
        });
        p.Losn();
        c.Field({-8}, "[-8]", [&] {
            if (Blank(p.sumMk) && p.Count() == 0) return;
            c.Add(Blank(p.sumMk) ? -8 : -17);
        });
        p.Buyer();
        p.Seller(true);
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            if (p.ym >= "10501") {
                if (SpaceOrZero(p.Invoice()) == SpaceOrZero(p.other))
                    c.Add(-42);
                else if (Blank(p.other))
                    p.InvoiceOld(kList212325);
                else
                    p.CarrierNo();
            } else {
                p.InvoiceOld(kList212325);
                if (!Blank(p.other)) c.Add(-11);
            }
        });
        c.Field({-12}, "[-12]", [&] { p.TaxTest(); });
        p.Levy();
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

TRtn& Format24(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        p.OtherForm();
        c.Field({-4}, "[-4]", [&] {
            if (p.ThisFails()) {
                c.Add(-4);
                if (Blank(p.other)) c.Add(-9);
            }
        });
        p.Losn();
        p.NoSummary();
        p.Buyer();
        p.Seller(true);
        c.Field({-9, -10}, "[-9,-10]", [&] {
            if (SpaceOrZero(p.Invoice()) == SpaceOrZero(p.other))
                c.Add(-21);
            else if (p.other.empty())
                p.InvoiceOld(kList2224);
        });
        p.Levy();
        c.Field({-12}, "[-12]", [&] { p.TaxTest(); });
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

TRtn& Format25(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        c.Field({-4}, "[-4]", [&] {
            if (!Blank(p.Invoice()) && p.OldFails("25")) c.Add({-4, -9});
        });
        p.Losn();
        c.Field({-8, -7}, "[-7,-8]", [&] {
            if (p.sumMk != "A" && !Blank(p.sumMk)) {
                if (p.sumMk != "B") c.Add(-17);
            } else if (Blank(p.sumMk)) {
                p.SellerOfSingle();
            } else {
                if (p.seller == "00000000") p.seller.clear();
                if (!PassBanWithFormat(p.seller, false)) c.Add(-7);
                if (p.Count() <= 1) c.Add({-8, -17});
            }
        });
        p.Reserved(rec.SPACE);
        p.Buyer();
        c.Field({-7}, "[-7]", [&] {
            if (!PassBanWithFormat(p.seller, p.sumMk != "A")) c.Add(-7);
            if (p.seller == p.buyer) c.Add(-7);
        });
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            if (p.ym >= "10501") {
                if (SpaceOrZero(p.Invoice()) == SpaceOrZero(p.other))
                    c.Add(-42);
                else if (Blank(p.other))
                    p.InvoiceOk();
                else
                    p.CarrierNo();
            } else if (p.other.compare(0, 2, "BB") == 0) {
                c.Add(-4);
            } else {
                p.InvoiceOk();
                if (!Blank(p.other)) c.Add(-11);
            }
        });
        c.Field({-12}, "[-12]", [&] {
            p.TaxTest();
            if (p.sumMk == "A") p.AverageTax();
        });
        p.Levy();
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

TRtn& Format26(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        c.Field({-4}, "[-4]", [&] {
            if (p.OldFails()) c.Add({-4, -9});
        });
        p.Losn();
        p.AlwaysSummary();
        p.Reserved(rec.SPACE);
        p.Buyer();
        p.Seller(false);
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            p.InvoiceOk();
            if (!Blank(p.other)) c.Add(-11);
        });
        c.Field({-12}, "[-12]", [&] {
            p.TaxTest();
            p.AverageTax();
        });
        p.Levy();
        p.Deduction();
        p.SpecialRate();
        p.Customs();
    });
}

TRtn& Format27(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        p.OtherForm();
        c.Field({-4}, "[-4]", [&] {
            if (p.OldFails()) {
                c.Add(-4);
                if (Blank(p.other)) c.Add(-9);
            }
        });
        p.Losn();
        p.AlwaysSummary();
        p.Reserved(rec.SPACE);
        p.Buyer();
        p.Seller(false);
        c.Field({-9, -10}, "[-9,-10]", [&] {
            if (SpaceOrZero(p.Invoice()) == SpaceOrZero(p.other))
                c.Add(-21);
            else if (Blank(p.other) && !p.InvoiceOk(false))
                c.Add(-9);
        });
        c.Field({-13}, "[-13]", [&] {
            if (Blank(p.levy))
                c.Add({-13, -14});
            else
                p.LevyTest();
        });
        p.Deduction();
        c.Field({-12}, "[-12]", [&] {
            const double R = p.rate, A = static_cast<double>(p.amt), T = static_cast<double>(p.tax);
            auto inclusive = [&] {
                return Divide(static_cast<double>(NewRound(Divide(A * R, 1 + R))),
                              static_cast<double>(StrToInt64Def(p.sum, 0)));
            };
            auto perVoucher = [&] {
                return NewRound(Divide(T, static_cast<double>(StrToInt64Def(p.sum, 1))));
            };
            if (!p.levy.empty() && In(p.levy[0], "23") && T != 0) {
                c.Add({-13, -29});
            } else if (!Blank(p.Invoice())) {
                if (T != 0)
                    c.Add(-12);
                else if (!All_Number(p.sum))
                    c.Add({-8, -23});
                else if (inclusive() > 500)
                    c.Add(-23);
            } else if (Valid_TaxDedu(p.fromCheck, p.levy, A, T, R)) {
                if (perVoucher() > 500) c.Add(-23);
            } else if (T == 0) {
                if (inclusive() > 500) c.Add(-23);
            } else {
                if (perVoucher() > 500) c.Add(-23);
                c.Add(-12);
            }
        });
        p.SpecialRate();
        p.Customs();
    });
}

namespace {

// certificate number.
void CertificateNo(Check& c, const std::string& no) {
    std::string_view t = vkr::TrimControlView(no);
    if (t.size() < 4)
        c.Add(-20);
    else if (t.find(' ') != std::string_view::npos)
        c.Add(-20);
    else if (t[2] == '1')
        c.Add(-20);
    else if (t.size() != 14)
        c.Add(-36);
    if (!ChkEngNum(t)) c.Add(-20);
}

// The count field of a certificate record.
void CertificateCount(Purchase& p) {
    p.c.Field({-8, -17}, "[-8-17]", [&] {
        if (!Blank(p.sumMk)) p.c.Add(-17);
        std::string_view n = vkr::TrimControlView(p.sum);
        if (n == "0000")
            p.c.Add(-8);
        else if (!n.empty())
            p.c.Add(-43);
    });
}

// Formats 28 and 29 carry a certificate number in place of the invoice, the
// other voucher and the seller.
template <class Tests>
TRtn& RunCertificate(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
                     TArrayString& BranchLosn, bool fromCheck, Tests&& tests) {
    TPurchaseRecord r = rec;
    r.INVO_TRACK.clear();
    r.INVO_B_NO.clear();
    r.OTH_VOUCH_NO.clear();
    r.SELLER_BAN.clear();
    return RunPurchase(ArrayText, r, MyBAN, aBanSet, BranchLosn, fromCheck,
                       [&](Purchase& p) { tests(p, rec.CS_COLL_VAT_NO); });
}

} // namespace

TRtn& Format28(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunCertificate(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck,
                          [](Purchase& p, const std::string& cert) {
                              Check& c = p.c;
                              c.Field({-4}, "[-4]", [&] {
                                  if (p.OldFails()) c.Add(-4);
                              });
                              p.Losn();
                              p.Buyer();
                              CertificateCount(p);
                              c.Field({-13}, "[-13]", [&] {
                                  p.LevyTest();
                                  if (First(p.levy) == '2') c.Add(-26);
                              });
                              c.Quiet([&] { CertificateNo(c, cert); });
                              p.Deduction();
                              c.Field({-12}, "[-12]", [&] {
                                  if (In(First(p.levy), "13")) p.TaxTest();
                              });
                              p.SpecialRate();
                              p.Customs();
                          });
}

TRtn& Format29(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunCertificate(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck,
                          [](Purchase& p, const std::string& cert) {
                              Check& c = p.c;
                              c.Field({-4}, "[-4]", [&] {
                                  if (p.ThisFails()) c.Add(-4);
                              });
                              p.Losn();
                              p.Buyer();
                              CertificateCount(p);
                              c.Field({-13}, "[-13]", [&] {
                                  p.LevyTest();
                                  if (In(First(p.levy), "23")) c.Add(-26);
                              });
                              c.Field({-20}, "[-20]", [&] { CertificateNo(c, cert); });
                              p.Deduction();
                              c.Field({-28}, "[-28]", [&] { p.TaxTest(); });
                              p.SpecialRate();
                              p.Customs();
                          });
}

// --- sale records ------------------------------------------------------------------------

TRtn& Format31(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Losn();
        s.Period(false, false);
        s.Buyer();
        s.Seller();
        s.Invoice(false);
        s.Summary();
        s.Levy("123DF");
        c.Field({-12}, "[-12]", [&] {
            if (In(s.L(), "123")) {
                if (s.SummaryA() || SpaceOrZero(s.buyer)) {
                    if (s.tax != 0) c.Add(-12);
                } else {
                    s.MainTax();
                }
            } else {
                s.VoidCheck();
            }
        });
        s.SpecialBlank();
        s.CustomsByLevy();
    });
}

TRtn& Format32(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(false, false);
        s.Losn();
        s.Seller();
        s.Buyer(false);
        s.Invoice(true);
        s.Summary();
        s.Levy("123DF");
        if (!s.Void())
            s.ZeroRateTax();
        else
            s.VoidCheck();
        c.Field({-12}, "[-12]", [&] {
            if (s.tax != 0) c.Add(-12);
        });
        s.SpecialBlank();
        s.CustomsByLevy();
    });
}

TRtn& Format33(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(true, false);
        s.Losn();
        c.Field({-30}, "[-30]", [&] { s.NoSummaryMark(); });
        s.Buyer();
        s.Seller();
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            s.ReturnInvoice(kList313335);
            if (!Blank(s.other)) c.Add(-11);
        });
        s.Levy("123");
        c.Field({-12}, "[-12]", [&] {
            if (In(s.L(), "123"))
                s.MainTax();
            else
                s.VoidCheck();
        });
        s.SpecialBlank();
        s.CustomsBlank();
    });
}

TRtn& Format34(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(true, true);
        s.Losn();
        c.Field({-30}, "[-30]", [&] { s.NoSummaryMark(); });
        s.Buyer();
        s.Seller();
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            bool inv = !SpaceOrZero(s.track + s.no);
            if (inv && !SpaceOrZero(s.other)) c.Add(-21);
            if (inv) {
                s.ReturnInvoice(kList3234);
                if (!Blank(s.other)) c.Add(-11);
            } else if (!ChkEngNum(vkr::TrimControlView(s.other))) {
                c.Add(-11);
            }
        });
        s.Levy("123");
        c.Field({-5}, "[-5]", [&] {
            if (s.buyer == s.seller) c.Add(-5);
        });
        c.Field({-12}, "[-12]", [&] {
            if (In(s.L(), "123"))
                s.MainTax();
            else
                s.VoidCheck();
        });
        s.SpecialBlank();
        s.CustomsBlank();
    });
}

TRtn& Format35(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(false, false);
        s.Losn();
        s.Seller();
        c.Field({-5}, "[-5]", [&] {
            if (!PassBanWithFormat(s.buyer, false) || (s.Void() && !Blank(s.buyer))) c.Add(-5);
            if (s.buyer == s.seller) c.Add(-5);
            s.Buyer37();
        });
        c.Field({-9, -10}, "[-9-10]", [&] { s.InvoiceOnly(s.ym); });
        if (!SpaceOrZero(s.other)) c.Add(-11);
        s.Levy("123DF");
        s.Summary();
        if (!s.Void()) {
            c.Field({-12}, "[-12]", [&] {
                if (s.tax > 0) {
                    s.MainTax();
                    if (s.SummaryA()) c.Add({-12, -17});
                    if (!PassBanWithFormat(s.buyer, true)) c.Add(-5);
                } else if (!SpaceOrZero(s.buyer) && s.L() == '1' && s.amt > 10) {
                    c.Add(-29);
                }
            });
            s.ZeroRateTax();
        } else {
            s.VoidCheck();
        }
        s.SpecialBlank();
        s.CustomsByLevy();
    });
}

TRtn& Format36(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(false, true);
        s.OtherVoucher();
        s.Losn();
        s.Buyer();
        s.Seller();
        s.Levy("123");
        c.Field({-17}, "[-17]", [&] {
            if (!Blank(s.sumMk) && s.sumMk != "A") c.Add(-17);
        });
        if (!s.Void()) {
            c.Field({-12}, "[-12]", [&] {
                std::string buyer = s.buyer == "00000000" ? std::string() : s.buyer;
                if (s.sumMk == "A") {
                    if (s.tax != 0) s.MainTax();
                } else if (Blank(buyer)) {
                    if (s.tax != 0) c.Add(-12);
                } else {
                    s.MainTax();
                }
            });
            s.ZeroRateTax();
        } else {
            s.VoidCheck(false);
        }
        s.SpecialBlank();
        s.CustomsByLevy();
    });
}

TRtn& Format37(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(false, true);
        s.Losn();
        s.Buyer(true, true);
        s.Seller();
        s.InvoiceOrVoucher(gDATAYM);
        s.OtherVoucher();
        s.Levy("13DF");
        if (!s.Void()) {
            if (!Blank(s.sumMk)) c.Add(-30);
            s.SpecialZeroRate();
        } else {
            if (!(s.amt == 0 && s.tax == 0)) c.Add(-70);
            if (!Blank(s.sumMk) && s.sumMk != "A") c.Add(-30);
            if (s.sumMk == "A") s.EndNumber();
        }
        c.Field({-16}, "[-16]", [&] {
            s.SpecialCode('6');
            if (s.L() == '1' && Blank(s.spTax)) c.Add(-16);
        });
        s.NoTax29();
        s.CustomsBlank();
    });
}

TRtn& Format38(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(true, true);
        s.Losn();
        s.NoSummaryMark();
        s.Buyer();
        s.Seller();
        s.InvoiceOrVoucher(s.ym);
        s.OtherVoucher();
        s.Levy("13");
        if (!s.Void()) {
            s.SpecialZeroRate();
            c.Field({-16}, "[-16]", [&] { s.SpecialCode('7'); });
            s.NoTax29();
        } else {
            if (s.amt != 0) c.Add({-13, -16});
            s.NoSummaryMark();
        }
        s.CustomsBlank();
    });
}

// --- used-car vouchers ---------------------------------------------------------------------

TRtn& Format39(TRtn& ArrayText, const TUsedCarRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn) {
    const std::string &HSN_CD = rec.HSN_CD, &BAN = rec.BAN, &VAT_LOSN = rec.VAT_LOSN,
                      &INVO_TRACK = rec.INVO_TRACK, &INVO_NO = rec.INVO_NO, &CAR_NO = rec.CAR_NO,
                      &INVO_DATE = rec.INVO_DATE, &SALE_AMT = rec.SALE_AMT, &S_ITEM_TAX = rec.S_ITEM_TAX,
                      &O_C_OWNER_BAN = rec.O_C_OWNER_BAN, &O_C_OWNER_NAME = rec.O_C_OWNER_NAME,
                      &BUY_DATE = rec.BUY_DATE, &BUYER_AMT = rec.BUYER_AMT, &PRS_AMT = rec.PRS_AMT,
                      &PRS_TAX = rec.PRS_TAX, &PT_CRD_PURCHS = rec.PT_CRD_PURCHS, &VOUCH_TP = rec.VOUCH_TP,
                      &OTH_VOUCH_NM = rec.OTH_VOUCH_NM, &CAR_TYPE = rec.CAR_TYPE;
    const std::string ym = LPad(rec.DATA_YYMM_X5, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        c.Field({-5}, "[-5]", [&] {
            if (!Verify_Ban(BAN)) c.Add(-5);
        });
        if (HSN_CD.size() != 1 || HSN_CD != aBanSet.HSN_CD || In(HSN_CD[0], "LRS")) c.Add(-48);
        if (!LosnFits(BAN, VAT_LOSN, BranchLosn)) c.Add(-2);
        c.Field({-4}, "[-4]", [&] {
            if (ym != gDATAYM || OldYM(gDATAYM, ym, aBanSet.APPY_MK, "") != 0) c.Add(-4);
        });
        c.Field({-9}, "[-9]", [&] {
            if (!(INVO_TRACK.size() == 2 && IsUpper(INVO_TRACK[0]) && IsUpper(INVO_TRACK[1]))) c.Add(-9);
        });
        c.Field({-10}, "[-10]", [&] {
            if (!ValidInvoiceNo(INVO_NO)) c.Add(-10);
        });
        c.Field({-37}, "[-37]", [&] {
            int r = Verify_CarNo(vkr::TrimControlView(CAR_NO));
            if (r == 1) c.Add(-37);
            if (r == 2) c.Add(-56);
        });
        // the sale date counts as unusable until its tests have passed
        bool saleDateOk = false;
        c.Field({-38}, "[-38]", [&] {
            if (!All_Number(ym) || !All_Number(INVO_DATE) ||
                !Verify_DateRange(ym, INVO_DATE, aBanSet.APPY_MK))
                c.Add(-38);
            else
                saleDateOk = true;
        });
        c.Field({-39}, "[-39]", [&] {
            if (!Verify_BANIDN(O_C_OWNER_BAN))
                c.Add(-39);
            else if (!Verify_Lower(O_C_OWNER_BAN))
                c.Add(-57);
        });
        c.Field({-40}, "[-40]", [&] {
            std::string_view n = vkr::TrimControlView(O_C_OWNER_NAME);
            if (n.empty() || n.size() > 20) c.Add(-40);
        });
        c.Field({-41}, "[-41]", [&] {
            if (!All_Number(BUY_DATE) || BUY_DATE.size() != 7)
                c.Add(-41);
            else if (!RocDateValid(BUY_DATE))
                c.Add(-41);
            else if (saleDateOk && BUY_DATE > INVO_DATE)
                c.Add(-36);
        });
        c.Field({-47}, "[-47]", [&] {
            if (VOUCH_TP.size() != 1 || VOUCH_TP[0] < '0' || VOUCH_TP[0] > '9') {
                c.Add(-46);
                return;
            }
            int kind = VOUCH_TP[0] - '0';
            if (kind > 5 || kind < 1) {
                c.Add(-46);
                return;
            }
            std::string name = DelSpace(OTH_VOUCH_NM, static_cast<int>(OTH_VOUCH_NM.size()));
            if (kind == 5 && name.empty())
                c.Add(-47);
            else if (name.size() > 20)
                c.Add(-47);
        });
        c.Field({-58}, "[-58]", [&] {
            if (CAR_TYPE.size() != 1 || CAR_TYPE[0] < '1' || CAR_TYPE[0] > '6') c.Add(-58);
        });

        bool calculation = true;
        auto amount = [&](const std::string& v, int code, const char* tag) {
            c.Field({code}, tag, [&] {
                if (v.size() > 12 || !All_Number(v)) {
                    c.Add(code);
                    calculation = false;
                }
            });
        };
        amount(SALE_AMT, -28, "[-28]");
        amount(S_ITEM_TAX, -29, "[-29]");
        amount(BUYER_AMT, -42, "[-42]");
        amount(PRS_AMT, -43, "[-43]");
        amount(PRS_TAX, -44, "[-44]");
        amount(PT_CRD_PURCHS, -45, "[-45]");
        if (!calculation) return;

        const double r = gTax[5];
        const std::int64_t sale = StrToInt64Def(SALE_AMT, 0), saleTax = StrToInt64Def(S_ITEM_TAX, 0),
                           price = StrToInt64Def(BUYER_AMT, 0), inAmt = StrToInt64Def(PRS_AMT, 0),
                           inTax = StrToInt64Def(PRS_TAX, 0), deductible = StrToInt64Def(PT_CRD_PURCHS, 0);
        auto priceWithoutTax = [&] { return NewRound(Divide(static_cast<double>(price), 1 + r)); };
        c.Field({-45}, "[-45]", [&] {
            if (deductible != std::min(saleTax, inTax)) c.Add(-45);
        });
        c.Field({-49}, "[-49]", [&] {
            if (static_cast<double>(sale) * r == static_cast<double>(saleTax)) return;
            std::int64_t total = sale + saleTax;
            if (saleTax != total - NewRound(Divide(static_cast<double>(total), 1 + r))) c.Add(-49);
        });
        c.Field({-50}, "[-50]", [&] {
            if (price - (inAmt + inTax) != 0) c.Add(-50);
        });
        c.Field({-51}, "[-51]", [&] {
            if (std::llabs(inAmt - priceWithoutTax()) > 1) c.Add(-51);
        });
        c.Field({-52}, "[-52]", [&] {
            if (std::llabs(inTax - NewRound(static_cast<double>(priceWithoutTax()) * r)) > 1) c.Add(-52);
        });
    });
    return ArrayText;
}

// --- traveller-refund records ------------------------------------------------------------

namespace {

// The refund validators mark each failing field once with a leading "*".
struct Refund {
    TRtn& list;
    vkr::TRecordValues& rec;
    int pos = 0;

    std::string V(const std::string& name) const { return rec.Values(name); }
    void SetError(const std::string& field, int code) {
        SetErrorArray(list, pos, code);
        std::string v = rec.Values(field);
        if (v.empty() || v[0] != '*') rec.SetValues(field, "*" + v);
    }

    // the period, in its own guard; 2. the county
    void Common(const std::string& yyName, const std::string& mmName, const TBanRec& ban) {
        const std::string yy = V(yyName), mm = V(mmName);
        try {
            if (yy != SubStr(gDATAYM, 1, 3)) SetError(yyName, -1);
            if (mm != SubStr(gDATAYM, 4, 2)) SetError(mmName, -2);
            if (OldYM(gDATAYM, yy + mm, ban.APPY_MK, "") != 0 || !ThisYM(gDATAYM, yy + mm, gApplyByMonth)) {
                SetError(yyName, -1);
                SetError(mmName, -2);
            }
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            SetError(yyName, -1);
            SetError(mmName, -2);
            LogLine("[-1]", Describe(e));
            LogLine("[-2]", Describe(e));
        }
        const std::string hsn = V("HSN_CD");
        if (!(hsn.size() == 1 && hsn == ban.HSN_CD)) SetError("HSN_CD", -3);
    }

    template <class F> void Guard(int code, std::string_view tag, F&& test) {
        try {
            test();
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            SetErrorArray(list, pos, code);
            LogLine(tag, Describe(e));
        }
    }

    // Steps 3 to 7 of the advance and payment lists.
    void Listed(const std::string& serial, const std::string& form, const TBanRec& ban) {
        const std::string b = V("BAN");
        if (!(PassBanWithFormat(b, true) && b == ban.BAN)) SetError("BAN", -4);
        const std::string losn = V("VAT_LOSN_X9");
        if (!(losn.size() == 9 && All_Number(losn) && losn == ban.LOSN)) SetError("VAT_LOSN_X9", -5);
        const std::string s(vkr::TrimControlView(V(serial)));
        if (!(ChkEngNum(s) && s.size() == 7)) SetError(serial, 6);
        const std::string f(vkr::TrimControlView(V(form)));
        if (!(ChkEngNum(f) && f.size() == 20)) SetError(form, 7);
        Date("REFUND_YY", "REFUND_MMDD", 8, 9);
    }
    void Date(const std::string& yy, const std::string& mmdd, int c1, int c2) {
        if (!ChkDateROC(V(yy) + V(mmdd))) {
            SetError(yy, c1);
            SetError(mmdd, c2);
        }
    }
    void Amount(const std::string& field, int code, std::int64_t limit) {
        const std::string v = V(field);
        if (!All_Number(v) || (limit >= 0 && DigitsAbove(v, limit))) SetError(field, code);
    }
};

// A text read as a currency amount in ten-thousandths; 0 when it is not a
// number.
std::int64_t CurrencyUnits(std::string_view t) {
    t = vkr::TrimControlView(t);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    std::size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot), frac = dot == std::string_view::npos ? "" : t.substr(dot + 1);
    if ((whole.empty() && frac.empty()) || frac.size() > 4 || whole.size() > 14) return 0;
    for (char ch : whole)
        if (ch < '0' || ch > '9') return 0;
    for (char ch : frac)
        if (ch < '0' || ch > '9') return 0;
    std::int64_t v = 0;
    for (char ch : whole)
        v = v * 10 + (ch - '0');
    std::string f(frac);
    f.resize(4, '0');
    for (char ch : f)
        v = v * 10 + (ch - '0');
    return neg ? -v : v;
}

} // namespace

TRtn& FormatT04(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("DATA_YY", "DATA_MM", aBanSet);

    const std::string sban = r.V("SBAN");
    if (!Verify_Ban(sban))
        r.SetError("SBAN", -4);
    else if ((aBanSet.PAID_MK == "1" || aBanSet.PAID_MK == "2") && sban != aBanSet.BAN)
        r.SetError("SBAN", -4);
    else if (aBanSet.PAID_MK == "0" && sban != r.V("BAN"))
        r.SetError("SBAN", -4);

    const std::string losn = r.V("VAT_LOSN_X9");
    if (!(losn.size() == 9 && All_Number(losn)))
        r.SetError("VAT_LOSN_X9", -5);
    else if ((aBanSet.PAID_MK == "0" || aBanSet.PAID_MK == "1" || aBanSet.PAID_MK == "2") &&
             losn != aBanSet.LOSN)
        r.SetError("VAT_LOSN_X9", -5);

    const char t = First(r.V("TOTAL_PAID_MK")), s = First(r.V("P_S_SUMY_FLG_MK"));
    bool pair = (t == '0' && In(s, "012")) || (In(t, "12") && In(s, "12"));
    if (!pair) {
        r.SetError("TOTAL_PAID_MK", -6);
        r.SetError("P_S_SUMY_FLG_MK", -7);
    }

    const std::string ban = r.V("BAN");
    if (!(PassBanWithFormat(ban, true) && InBranches(ban))) r.SetError("BAN", -8);

    // the amounts as the line holds them, before any mark
    const std::string debit = r.V("DEBIT_AMT"), paid = r.V("PAY_AMT");
    auto amountText = [&](const std::string& field, int code, const char* tag) {
        r.Guard(code, tag, [&] {
            const std::string v = r.V(field);
            if (v.size() > 10 || !All_Number(v)) r.SetError(field, code);
        });
    };
    amountText("DEBIT_AMT", -9, "[-9]");
    amountText("PAY_AMT", -10, "[-10]");
    r.Guard(-11, "[-11]", [&] {
        const std::string total = r.V("APP_TOTAL");
        if (!ChkSignedStr(total)) {
            r.SetError("APP_TOTAL", -11);
            return;
        }
        std::int64_t decoded = unSigned(total);
        std::int64_t diff = CurrencyUnits(debit) - CurrencyUnits(paid);
        if (diff % 10000 != 0 || diff / 10000 != decoded) {
            r.rec.SetValues("APP_TOTAL", std::to_string(decoded));
            r.SetError("APP_TOTAL", -11);
        }
    });
    return ArrayText;
}

TRtn& FormatT05(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("RDDATA_YY", "RDDATA_MM", aBanSet);
    r.Listed("DEBT_SERIAL_NO", "APPR_NUM", aBanSet);
    r.Amount("PROD_PR", -16, 21010);
    r.Amount("PRDO_AMT", -17, 21010);
    r.Amount("DEB_AMT", -18, 1000);
    return ArrayText;
}

TRtn& FormatT06(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("RPDATA_YY", "RPDATA_MM", aBanSet);
    r.Listed("PAY_SERIAL_NO", "RE_FORM_NUM", aBanSet);
    r.Amount("PROD_PR", -16, -1);
    r.Amount("PRDO_AMT", -17, -1);
    r.Amount("RPAY_AMT", -18, -1);
    r.Date("RPAY_YY", "RPAY_MMDD", 20, 21);
    return ArrayText;
}

// --- court-auction vouchers ----------------------------------------------------------------

TRtn& FormatAUC(TRtn& ArrayText, const TAuctionRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn) {
    const std::string &HSN_CD = rec.HSN_CD, &BL_YM = rec.BL_YM, &BAN = rec.BAN,
                      &VAT_LOSN_X9 = rec.VAT_LOSN_X9, &CB_NO_1 = rec.CB_NO_1, &CB_NO_2 = rec.CB_NO_2,
                      &CB_NO_3 = rec.CB_NO_3, &CB_NO_4 = rec.CB_NO_4, &GOODS_NAME = rec.GOODS_NAME,
                      &OWNER_BAN = rec.OWNER_BAN, &OWNER_NAME = rec.OWNER_NAME, &AUC_DATE = rec.AUC_DATE,
                      &AUC_AMT = rec.AUC_AMT, &CERT_DATE = rec.CERT_DATE, &PRS_AMT = rec.PRS_AMT,
                      &PRS_TAX = rec.PRS_TAX;
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        c.Field({-1}, "[-1]", [&] {
            if (!Verify_Ban(BAN)) c.Add(-1);
        });
        if (HSN_CD.size() != 1 || HSN_CD != aBanSet.HSN_CD || In(HSN_CD[0], "LRS")) c.Add(-2);
        if (!LosnFits(BAN, VAT_LOSN_X9, BranchLosn)) c.Add(-3);
        c.Field({-4}, "[-4]", [&] {
            if (BL_YM != gDATAYM || OldYM(gDATAYM, BL_YM, aBanSet.APPY_MK, "") != 0) c.Add(-4);
        });
        c.Field({-11}, "[-11]", [&] {
            if (Blank(CB_NO_1)) c.Add(-11);
        });
        c.Field({-12}, "[-12]", [&] {
            if (!All_Number(CB_NO_2) || CB_NO_2 == "000") c.Add(-12);
        });
        c.Field({-22}, "[-22]", [&] {
            if (Blank(CB_NO_3)) c.Add(-22);
        });
        c.Field({-13}, "[-13]", [&] {
            if (!All_Number(vkr::TrimControlView(CB_NO_4, vkr::TrimEnds::Right))) c.Add(-13);
        });
        c.Field({-23}, "[-23]", [&] {
            if (Blank(GOODS_NAME)) c.Add(-23);
        });
        c.Field({-15}, "[-15]", [&] {
            if (!Verify_Ban(OWNER_BAN)) c.Add(-15);
        });
        c.Field({-16}, "[-16]", [&] {
            if (Blank(OWNER_NAME)) c.Add(-16);
        });
        c.Field({-17}, "[-17]", [&] {
            if (!All_Number(AUC_DATE) || !RocDateValid(AUC_DATE))
                c.Add(-17);
            else if (BL_YM < AUC_DATE.substr(0, 5))
                c.Add(-19);
        });
        c.Field({-20}, "[-20]", [&] {
            if (!All_Number(CERT_DATE) || !RocDateValid(CERT_DATE)) {
                c.Add(-20);
                return;
            }
            std::string r = FnChkAUC_And_CERT_DATE(BL_YM, CERT_DATE, gApplyByMonth);
            if (r == "1" || r == "2" || r == "3") c.Add(-21);
        });
        auto digits = [&](const std::string& v, int code, const char* tag) {
            c.Field({code}, tag, [&] {
                if (!All_Number(v)) c.Add(code);
            });
        };
        digits(AUC_AMT, -40, "[-40]");
        digits(PRS_AMT, -42, "[-42]");
        digits(PRS_TAX, -46, "[-46]");
        c.Field({-47}, "[-47]", [&] {
            std::string message;
            Lookups().FnChkPRS_Tax(AUC_AMT, PRS_AMT, message, PRS_TAX);
            if (!message.empty())
                c.Add(-47);
            else if (LPad(PRS_AMT, 14, "0") != LPad(Lookups().FnCalPRS_AMT(AUC_AMT, PRS_TAX), 14, "0"))
                c.Add(-42);
        });
        c.Field({-48}, "[-48]", [&] {
            if (AUC_DATE > CERT_DATE) c.Add(-48);
        });
    });
    return ArrayText;
}
