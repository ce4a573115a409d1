/*
 * Tests fill MemoryLookups through AddWord and AddBranch, and validators query it through the
 * IValidatorLookups interface. Year-months are turned into month counts on the way in and again on
 * each query, so period checks are integer comparisons. ValidateTxtRecord goes the other way: it
 * cuts one record by column, picks a validator from the two format digits and passes on the
 * caller's result list, ban record and branch array. Its parameters include no look-up object.
 */
#pragma once
// Look-ups served from memory for the record validators, and the split of a
// .TXT purchase/sale record into the validators' arguments, shared by the
// validator tests, the fuzz target and the benchmark.

#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vkr::test {

// The sale-record validator of format code 3n (n from 1 to 8).
using SaleValidatorFn = TRtn& (*)(TRtn&, const TSaleRecord&, const std::string&, TBanRec&, TArrayString&);
// The index is not range-checked, so n must be 1 to 8; ValidateTxtRecord tests the second format
// digit before it calls this.
inline SaleValidatorFn SaleValidator(int n) {
    static const SaleValidatorFn fns[] = {Format31, Format32, Format33, Format34,
                                          Format35, Format36, Format37, Format38};
    return fns[n - 1];
}

// The code tables and taxpayers the validators look up, held in memory.
class MemoryLookups : public IValidatorLookups {
public:
    // Invoice-word rows: track, format code, year-month.
    void AddWord(const std::string& track, const std::string& format, const std::string& ym) {
        // A year-month that Months cannot read is stored as 0, not refused; the row still counts
        // for Check5YearINVO_TRACK, which looks at the format alone.
        words_[track].push_back({format, Months(ym)});
    }
    // A head office's branches with their tax registration numbers.
    void AddBranch(const std::string& head, const std::string& ban, const std::string& losn) {
        branches_[head].push_back({ban, losn});
    }

    // A blank code yields gTax[0], except for types 2 and 3, which are 0 whatever the code. For
    // type 1 the code is an index: "4" gives gTax[4], "12" is out of range and gives 0, and a text
    // without leading digits reads as 0 and so gives gTax[0]. Another type with a code gives -1.
    double GetTaxRate(const std::string& type, const std::string& code) override {
        bool hasCode = code.find_first_not_of(' ') != std::string::npos;
        if (type == "1" && hasCode) {
            int k = std::atoi(code.c_str());
            return k >= 0 && k < 10 ? gTax[static_cast<std::size_t>(k)] : 0;
        }
        if (type == "2" || type == "3") return 0;
        if (hasCode) return -1;
        return gTax[0];
    }

    // Looks for a row of the track whose month lies in a window around the two-month period of ym.
    // For "10204" (1228) the period is 1227 to 1228 and the usual window 1227 to 1230. Formats 23
    // and 24 reach back to 1180, and formats 33, 34 and 38 cover 1180 to 1228.
    bool Verify_INVOWORD(const std::string& track, const std::string& ym,
                         const std::string& format) override {
        if (track.size() != 2 || track[0] < 'A' || track[0] > 'Z' || track[1] < 'A' || track[1] > 'Z')
            return false;
        int m = Months(ym);
        if (m == 0) return false;
        // December is a multiple of 12 in the month count (10112 is 1224), so remainder 0 has to
        // be read as month 12 before the odd/even test.
        int month = m % 12 == 0 ? 12 : m % 12;
        int lo = month % 2 == 1 ? m : m - 1;
        int hi = lo + 1;
        int from = lo, to = hi + 2;
        if (format == "23" || format == "24" || format == "33" || format == "34" || format == "38")
            from = hi - 48;
        if (format == "33" || format == "34" || format == "38") to = hi;
        auto it = words_.find(track);
        if (it == words_.end()) return false;
        // An empty format matches a row of any format; the window still applies.
        for (const auto& w : it->second)
            if ((format.empty() || w.format == format) && w.months >= from && w.months <= to) return true;
        return false;
    }

    bool Check5YearINVO_TRACK(const std::string& track, const std::string& list) override {
        auto it = words_.find(track);
        if (it == words_.end()) return false;
        // The list holds format codes in double quotes. Searching with the quotes keeps a code
        // from matching part of a longer one.
        for (const auto& w : it->second)
            if (list.find("\"" + w.format + "\"") != std::string::npos) return true;
        return false;
    }

    // The returned numbers and losn are parallel arrays: index 0 is the head office and the
    // branches follow in the order they were added. The caller's losn[0] survives, anything after
    // it is dropped, and an empty losn gets an empty first entry.
    TArrayString GetChildBanLosn(const std::string& ban, TArrayString& losn) override {
        TArrayString r{ban};
        std::string first = losn.empty() ? std::string() : losn[0];
        losn.assign(1, first);
        auto it = branches_.find(ban);
        if (it != branches_.end())
            for (const auto& b : it->second) {
                r.push_back(b.first);
                losn.push_back(b.second);
            }
        return r;
    }

    // Reports through message, which is emptied when the tax agrees. For an amount of 1050 the tax
    // due is 50, so 49 to 51 pass and 52 sets the text. A tax that is not a number counts as 0.
    void FnChkPRS_Tax(const std::string& amount, const std::string&, std::string& message,
                      const std::string& tax) override {
        double t = All_Number(tax) ? std::strtod(tax.c_str(), nullptr) : 0;
        double due = static_cast<double>(CalTax(amount));
        message = std::abs(t - due) > 1
                      ? vkr::B5("輸入的[得扣抵進項稅額]有誤!\r與實際按公式計算出的金額,誤差不可大於1元!")
                      : std::string();
    }

    // The difference never goes below zero: 1050 less 50 gives "1000", while 50 less 1050 gives
    // "0". Texts that are not numbers count as 0.
    std::string FnCalPRS_AMT(const std::string& amount, const std::string& tax) override {
        long long a = All_Number(amount) ? std::atoll(amount.c_str()) : 0;
        long long t = All_Number(tax) ? std::atoll(tax.c_str()) : 0;
        return a - t < 0 ? "0" : std::to_string(a - t);
    }

private:
    // The amount includes the 5% tax, so it is first divided by 1.05: 1050 gives 1000 net and 50
    // tax.
    static std::int64_t CalTax(const std::string& amount) {
        double a = All_Number(amount) ? std::strtod(amount.c_str(), nullptr) : 0;
        return NewRound(a / 1.05 * 0.05);
    }
    // Year times 12 plus month: "10204" is 102 * 12 + 4 = 1228. The month is not range-checked, so
    // "10213" equals "10301" (1237). The length test must come first because digit reads five
    // positions; 0 marks an unreadable text.
    static int Months(const std::string& ym) {
        if (ym.size() != 5 || !All_Number(ym)) return 0;
        const auto digit = [&](int k) { return ym[static_cast<std::size_t>(k)] - '0'; };
        return (digit(0) * 100 + digit(1) * 10 + digit(2)) * 12 + digit(3) * 10 + digit(4);
    }
    struct Word {
        std::string format;
        int months;
    };
    std::unordered_map<std::string, std::vector<Word>> words_;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> branches_;
};

// The .TXT record of 81 characters cut into the records of the purchase
// and sale validators, as the media check passes them, and validated. The
// fields are cut as views of the record; the two records handed to the
// validators are kept from one call to the next (one pair a thread), so their
// texts reuse their memory.
inline void ValidateTxtRecord(std::string_view rec, TRtn& list, const std::string& myBan, TBanRec& ban,
                              TArrayString& branchLosn, bool fromCheck) {
    // Columns count from 1, as in the record layout. A record that ends early gives a shortened or
    // empty view instead of the exception substr throws for a start past the end.
    auto f = [&](std::size_t start, std::size_t width) {
        return start - 1 < rec.size() ? rec.substr(start - 1, width) : std::string_view();
    };
    // Equal widths are overwritten in place; other widths, including the empty view of a field
    // that does not apply, go through assign. Either way nothing of the previous record remains.
    auto put = [](std::string& to, std::string_view v) {
        if (to.size() == v.size()) {
            std::copy(v.begin(), v.end(), to.begin());
        } else {
            to.assign(v);
        }
    };
    auto rtrim = [](std::string_view s) { return vkr::TrimControlView(s, vkr::TrimEnds::Right); };
    auto from = [](std::string_view s, std::size_t k) { return s.substr(std::min(k, s.size())); };
    // What p1, p2 and p3 mean depends on the format: p2 may be a seller, a count with four more
    // characters, or a count with the start of a customs number. Columns 12 to 18 and 74 to 78 are
    // not read.
    const std::string_view fmt = f(1, 2), losn = f(3, 9), ym = f(19, 5), p1 = f(24, 8), p2 = f(32, 8),
                           p3 = f(40, 10), amt = f(50, 12), levy = f(62, 1), tax = f(63, 10), ded = f(73, 1),
                           sp = f(79, 1), sumy = f(80, 1), pcts = f(81, 1);
    // The length test guards the character reads after it. Numbers starting with BB are refused
    // here and so end up as other vouchers where the format allows one.
    auto isInvoice = [](std::string_view s) {
        const std::string_view t = vkr::TrimSpaces(s);
        return t.size() == 10 && t[0] >= 'A' && t[0] <= 'Z' && t[1] >= 'A' && t[1] <= 'Z' &&
               t.compare(0, 2, "BB") != 0 && ValidInvoiceNo(t.substr(2));
    };
    if (fmt.size() == 2 && fmt[0] == '2') {
        thread_local TPurchaseRecord r;
        std::string_view track, number, other, count, space, seller;
        if (fmt == "28" || fmt == "29") {
            // The number spans two fields: p2 "00011234" and p3 "5678901234" give count "0001" and
            // number "12345678901234".
            r.CS_COLL_VAT_NO.assign(from(p2, 4)).append(p3);
            count = p2.substr(0, 4);
        } else {
            r.CS_COLL_VAT_NO.clear();
            // Formats 21 and 26 are cut as invoices even when the number is malformed, which
            // leaves the verdict to the validator.
            const bool invoice = fmt == "21" || fmt == "26" || isInvoice(p3);
            const bool summary = fmt == "26" || fmt == "27" ||
                                 ((fmt == "22" || fmt == "25") && !sumy.empty() && sumy[0] == 'A');
            if (invoice) {
                track = p3.substr(0, 2);
                number = from(p3, 2);
            } else {
                other = rtrim(p3);
            }
            if (summary) {
                count = p2.substr(0, 4);
                space = from(p2, 4);
            } else {
                seller = p2;
            }
        }
        // Fields that do not apply are written as empty views, since r still holds the previous
        // record.
        put(r.INVO_TRACK, track), put(r.INVO_B_NO, number), put(r.OTH_VOUCH_NO, other);
        put(r.SUMY_CNT, count), put(r.SPACE, space), put(r.SELLER_BAN, seller);
        put(r.FORMAT_CD, fmt), put(r.DATAYM, ym), put(r.SALE_AMT, amt);
        put(r.CREDIT_DED_CD, ded), put(r.BUSI_TAX_N10, tax), put(r.SUMY_MK, sumy);
        put(r.BUYER_BAN, p1), put(r.LOSN, losn), put(r.LEVY_TP, levy);
        put(r.SP_TAX_RATE, sp), put(r.SALE_TABACO, pcts);
        using PurchaseFn =
            TRtn& (*)(TRtn&, const TPurchaseRecord&, const std::string&, TBanRec&, TArrayString&, bool);
        static const PurchaseFn fns[] = {Format21, Format22, Format23, Format24, Format25,
                                         Format26, Format27, Format28, Format29};
        // A second digit of 0 calls no validator and leaves list as it was.
        const char d = fmt[1];
        if (d >= '1' && d <= '9') fns[d - '1'](list, r, myBan, ban, branchLosn, fromCheck);
        return;
    }
    if (fmt.size() == 2 && fmt[0] == '3' && fmt[1] >= '1' && fmt[1] <= '8') {
        // On a summary record marked A, p1 is the ending invoice number and the buyer stays empty;
        // otherwise p1 is the buyer. Format 36 takes p1 as the buyer even with the mark.
        const bool a = sumy == "A" && fmt != "36";
        thread_local TSaleRecord r;
        std::string_view track, number, other;
        // These four formats may carry another voucher in p3; the remaining sale formats are split
        // into track and number without a check.
        if ((fmt == "34" || fmt == "36" || fmt == "37" || fmt == "38") &&
            (!isInvoice(p3) || p3.compare(0, 2, "BB") == 0)) {
            other = rtrim(p3);
        } else {
            track = p3.substr(0, 2);
            number = from(p3, 2);
        }
        put(r.OTH_VOUCH_NO, other), put(r.INVO_TRACK, track), put(r.INVO_B_NO, number);
        put(r.INVO_E_NO, a ? p1 : std::string_view()), put(r.BUYER_BAN, a ? std::string_view() : p1);
        const int n = fmt[1] - '0';
        put(r.FORMAT_CD, fmt), put(r.DATAYM, ym), put(r.LOSN, losn);
        put(r.SELLER_BAN, p2), put(r.SALE_AMT, amt), put(r.LEVY_TP, levy);
        put(r.BUSI_TAX_N10, tax), put(r.SP_TAX_RATE, sp), put(r.SUMY_MK, sumy);
        put(r.SALE_TABACO, pcts);
        SaleValidator(n)(list, r, myBan, ban, branchLosn);
    }
}

} // namespace vkr::test
