#pragma once
// The year-end adjustment tables of a taxpayer: one report per year that has
// rows (ratio method or direct deduction), with the year's months, its
// totals, and, on the page of the filing year only, the annual
// non-deductible ratio and the adjustment tax computed from the totals of
// the years printed so far. No widget is used here.

#include "entry/shell/ListPrint.h"
#include "platform/report/QuickRpt.h"

#include <array>
#include <string>
#include <vector>

namespace vkr {

// The columns of the letters A to H (ratio method) or A to J (direct).
const std::vector<std::string>& AdjustmentColumns(bool direct);

// One year of the run.
struct AdjustmentYear {
    std::string Year;
    PrintRows Months;                 // the year's rows, by month
    std::array<double, 10> Sums{};    // the year's sums by letter
    std::array<double, 10> Running{}; // the sums of the years so far
    bool FilingYear = false;          // the year of the filing period
    std::string Ratio = "0";          // printed ratio ("0" on other years)
    std::string Adjustment = "0";     // printed adjustment ("0" on other years)
    int Page = 0;                     // 1, 2, … in year order
};

// Sums, running totals, ratio and adjustment for the years in order.
// `period` is the filing month (gDATAYM); its first three characters are the
// filing year.
std::vector<AdjustmentYear> PlanAdjustment(bool direct, std::vector<AdjustmentYear> years,
                                           const std::string& period);

// The name label: shorter than 27 bytes wraps at 28 in the normal size,
// else 8-point type wrapped at 32.
struct WrappedName {
    std::string Text;
    double Size = 9;
};
WrappedName AdjustmentName(const std::string& name);

class TVKRWS143_Rep_f : public TQuickRep {
public:
    TVKRWS143_Rep_f(bool direct, AdjustmentYear year, std::string name, std::string losn);

private:
    AdjustmentYear year_;
    size_t next_ = 0;
};

// Checks the BAN, then previews one report per year. `direct` chooses the
// direct-deduction table. Answers whether the dialog closes; clearBan tells
// the dialog to clear the BAN.
bool RunAdjustmentPrint(const std::string& ban, bool direct, bool& clearBan);

} // namespace vkr
