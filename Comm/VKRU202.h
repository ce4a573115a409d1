#pragma once
// The arithmetic of the periodic business-tax returns 401, 403 and 404: the
// box vector (one signed 64-bit amount per box number), the tolerance tests of
// a declared tax, the pre-filling of a return from the period's purchase and
// sale statistics and the consistency rules of the boxes.
//
// The rules run without a window of their own: their messages go through
// ShowMessage, and the statistics and rate look-ups they need come from the
// data module through vkr::IReturnRuleSource.

#include "Comm/VkrCommon.h"
#include "Comm/VkrSettings.h"

#include <cstdint>
#include <string>

namespace vkr {

// Number of elements of a return vector (indexes 0 to 117).
inline constexpr int kReturnBoxes = 118;

// What the return rules read from the data module.
class IReturnRuleSource {
public:
    virtual ~IReturnRuleSource() = default;
    // Six whole sums (count, taxable amount, tax, zero-rate amount, exempt
    // amount, tourist refunds) over the statistics rows of a quoted,
    // comma-separated BAN list, for up to four format codes (an empty code
    // matches nothing) and the non-empty filters.
    virtual TRtn OpenStat(const std::string& AllBAN, const std::string& pF1, const std::string& pF2,
                          const std::string& pF3, const std::string& pF4, const std::string& LEVY_TP,
                          const std::string& CREDIT_DED_CD, const std::string& SP_TAX_RATE,
                          const std::string& PCTS_MODE, bool Total) = 0;
    // Adds the court-auction purchases of each BAN of the list to boxes 36 to 39.
    virtual void PdAddAMTByT09(TRtn& vector, const std::string& BANList, bool TotalPaid) = 0;
    // True when a head office's zero-rate total of a customs mode differs from
    // its statistics.
    virtual bool check202StatZTX_AMT(const std::string& BAN, const std::string& PCTS_MODE, double amount) = 0;
    // Box 109 against the tourist-refund statistics: 0 passes.
    virtual int Check109_SH_REF(const std::string& BAN, double box109) = 0;
    // The rate of a levy type and special-rate code as the program holds it.
    virtual double GetTaxRate(const std::string& levyType, const std::string& specialRateCode) = 0;
    // The rate of a levy type and special-rate code as the code table stores it.
    virtual double SetTaxRate(const std::string& levyType, const std::string& specialRateCode) = 0;
};

// Installs the source the rules use (the data module installs its own);
// returns the one installed before. Without a source the statistics
// look-ups raise EVkrErr.
IReturnRuleSource* ReturnRuleSource();

} // namespace vkr

// Format groups of the sale rows (F1 with F2) and the purchase rows (F3 with
// F4 and F5), paired by position; an empty code matches no row.
extern const char* const F1[5];
extern const char* const F2[5];
extern const char* const F3[4];
extern const char* const F4[4];
extern const char* const F5[4];

namespace VKRU202 {
// Refreshes gTax before a return form works with it: elements 0 to 5 through
// GetTaxRate, 6 and 9 from the code table; 7 is left alone.
void Initax();
} // namespace VKRU202

// Is the declared tax iTax acceptable for the amount iAmt at the rate iRate,
// with the absolute tolerance inaccuracy (whole dollars)?
// Neutral test.
bool Check_tax(double iAmt, double iTax, double iRate, int inaccuracy);
// Input tax: declaring less than computed is never an error.
bool Check_B_tax(double iAmt, double iTax, double iRate, int inaccuracy);
// Output tax: declaring more than computed is never an error.
bool Check_S_tax(double iAmt, double iTax, double iRate, int inaccuracy);
// Difference taken to four decimals (ties to even), absolute tolerance only.
bool Check_SPtax(double iAmt, double iTax, double iRate, int inaccuracy);
// Difference between the declared tax and the rounded computed tax.
bool Check_SPtaxByRounding(double iAmt, double iTax, double iRate, int inaccuracy);

// The return vector of kind itype (1, 3, 4) from the statistics of iBAN[0]
// (TotalPaid false) or of every BAN of iBAN (a consolidated filing).
// Errors of the statistics look-ups reach the caller.
TRtn GetStat(int itype, const TArrayString& iBAN, bool TotalPaid);

// Checks box iField of iData (every index when iField is 0) and returns the
// error list: box numbers of broken rules, -9998 for a rule that showed its
// own message, -9999 for a rule that failed; {0} when nothing is wrong.
// The 404 rules of boxes 104 and 106 store their recomputed sums in iData.
TRtn CheckTaxRtnDatas(const std::string& sBan, int itype, int iField, TRtn& iData, bool ChkTaxTot,
                      bool noDeduCredit, bool ChkHead);
