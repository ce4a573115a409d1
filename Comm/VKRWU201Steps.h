#pragma once
// The steps the record validators share: the small text tests, the guards
// that turn a failing test into its codes and a log line, and the branch
// look-ups. Only the validators' own files include it.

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

namespace vkr::valid {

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

inline IValidatorLookups& Lookups() {
    IValidatorLookups* l = vkr::ValidatorLookups();
    if (!l) throw ENoLookups(vkr::B5("記錄檢核沒有可用的代碼資料查詢"));
    return *l;
}

// --- small text tests ---------------------------------------------------------

inline bool Blank(std::string_view s) {
    return vkr::TrimControlView(s).empty();
}

// The first character; a blank for an empty text.
inline char First(std::string_view s) {
    return s.empty() ? ' ' : s[0];
}

inline bool In(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// SpaceOrZero of the two texts joined, without joining them: all blanks or
// all zeros.
inline bool SpaceOrZeroBoth(std::string_view a, std::string_view b) {
    auto only = [](std::string_view t, char ch) { return t.find_first_not_of(ch) == std::string_view::npos; };
    return (only(a, ' ') && only(b, ' ')) || (only(a, '0') && only(b, '0'));
}

// The value of an all-digit text; def otherwise.
inline std::int64_t DigitsOr(std::string_view inp, std::int64_t def) {
    if (!All_Number(inp)) return def;
    std::int64_t v = 0;
    if (inp.size() <= 18) {
        // eighteen digits always fit
        for (char c : inp)
            v = v * 10 + (c - '0');
        return v;
    }
    auto [p, ec] = std::from_chars(inp.data(), inp.data() + inp.size(), v);
    if (ec != std::errc() || p != inp.data() + inp.size()) return def;
    return v;
}

// Valid_MainTax on views of the format and levy type.
int MainTaxCode(std::string_view format, std::string_view levy, bool fromCheck, double InpAmt, double InpTax,
                double InpTaxRate);

inline bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

inline bool InBranches(const std::string& ban) {
    for (const auto& b : gBranchBan)
        if (b == ban) return true;
    return false;
}

// The two digit texts compared as numbers: a > limit.
inline bool DigitsAbove(std::string_view digits, std::int64_t limit) {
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
inline double Divide(double a, double b) {
    if (b == 0) throw EZeroDivide("Floating point division by zero");
    return a / b;
}

// The rate a purchase validator works with: the look-up's rate written as
// decimal text and read back.
inline double RateThroughText(double rate) {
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
inline bool RocDateValid(const std::string& d) {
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

inline std::string ClassName(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                             std::free);
    std::string n = (status == 0 && d) ? d.get() : t.name();
    std::size_t colon = n.rfind("::");
    if (colon != std::string::npos) n = n.substr(colon + 2);
    return n;
}

inline std::string Describe(const std::exception& e) {
    return ClassName(typeid(e)) + ":" + vkr::ExceptionMessage(e);
}

// One line for the main log. A log that cannot be written does not change
// the validator's result.
inline void LogLine(std::string_view tag, const std::string& what) {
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
inline void RefreshBranches(const std::string& MyBAN, TBanRec& aBanSet, TArrayString& BranchLosn) {
    bool same = !gBranchBan.empty() && gBranchBan[0] == MyBAN;
    if (same || aBanSet.TOHEAD_MK != "Y") return;
    TArrayString list = Lookups().GetChildBanLosn(MyBAN, BranchLosn);
    gBranchBan = std::move(list);
    if (BranchLosn.empty()) BranchLosn.resize(1);
    BranchLosn[0] = aBanSet.LOSN;
}

inline int StartPosition(const TRtn& list) {
    return static_cast<int>(list.size());
}

// The tax registration number of the record against the branch lists.
inline bool LosnFits(const std::string& ban, const std::string& losn, const TArrayString& BranchLosn) {
    return losn.size() == 9 && All_Number(losn) && ChkLosnByBan(ban, losn, gBranchBan, BranchLosn);
}

} // namespace vkr::valid
