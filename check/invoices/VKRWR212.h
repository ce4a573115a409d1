#pragma once
// The purchase and sale statistics report of VKR212R: one page summing a
// taxpayer's rows of VKRDB2_STAT by voucher and invoice format, with group
// totals, the deviation flag of lines whose tax does not fit 5 % of the
// amount, the non-deductible purchases by deduction code and the used,
// blank and void sale invoices. The figures are computed first (a plain
// model the tests read), then laid out on the report kit.
//
// Errors: the database layer's errors reach the caller.

#include <memory>
#include <string>
#include <vector>

class TQuickRep;

namespace chk {

struct TStatLine {
    std::string Id;     // the code ID as listed ("221", "222" for "99", "AU")
    std::string Marker; // "-", "@", "#" or ""
    bool Sale = false;
    double Count = 0, Amount = 0, Tax = 0, ZeroCustoms = 0, ZeroOther = 0, Exempt = 0;
    std::string Flag; // "*" when the tax does not fit the amount
};

struct TStatTotals {
    double Count = 0, Amount = 0, Tax = 0, ZeroCustoms = 0, ZeroOther = 0, Exempt = 0, ReturnsZero = 0;
};

struct TStatReport {
    std::string Ban, Name, Phone;
    std::vector<TStatLine> Lines; // purchases first, then sales
    TStatTotals Purchases, Sales;
    // The non-deductible purchases: codes "3", "4", blank, then the total.
    std::vector<TStatLine> Deduction;
    double InvoUsed = 0, InvoBlank = 0, InvoVoid = 0;
};

// The taxpayers that have statistics and master data, as the window lists
// them: "<seq> | <BAN>  | <name>".
std::vector<std::string> StatTaxpayerRows();
// The message that refuses a BAN ("" when it may be printed): empty, bad
// check digit, no master data, no statistics.
std::string StatBanRefusal(const std::string& ban);
// The figures of a taxpayer's report.
TStatReport BuildStatReport(const std::string& ban);
// The report laid out on the report kit.
std::unique_ptr<TQuickRep> MakeStatReport(const TStatReport& model);
// Money as the report prints it: whole, with thousands separators, a zero
// as an empty cell.
std::string ShowStyle(double value);
// Checks the BAN and previews its report; true when the report was shown.
bool PrintStatReport(const std::string& ban);

} // namespace chk
