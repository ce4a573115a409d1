#pragma once
// Statistics and year-end adjustment figures of the data module: whether the
// purchase/sale statistics of a taxpayer exist, sums over them for the return
// forms and rules, the head office's zero-rate and tourist-refund
// cross-checks, the year-end adjustment sums and adjusted tax, and the upkeep
// of the adjustment table's period-begin fields.
//
// Every value reaches the database as a statement parameter; a BAN list
// becomes one parameter per BAN, queried in groups. Texts are Big5.

#include "Comm/VKRU202.h"
#include "Comm/VKRWU201.h"
#include "Comm/VkrCommonErrors.h"

#include <memory>
#include <string>

// True when the statistics hold at least one row of the BAN.
bool hasStat(const std::string& iBAN);
// True when the statistics hold a row of any BAN of the list; false for an
// empty list.
bool HaveStat(const TArrayString& iBAN);

// Six whole sums [NUMS, SAMT, TAX, ZAMT, XAMT, REAMT] over the statistics rows
// of AllBAN (BANs in double quotes, separated by commas) whose format code is
// one of iF1 to iF4 (an empty code matches nothing) and that match each
// non-empty filter (iSP trimmed; a blank iSP selects rows without a special
// rate). Total does not change the result. Database errors reach the caller.
TRtn OpenStat(const std::string& AllBAN, const std::string& iF1, const std::string& iF2,
              const std::string& iF3, const std::string& iF4, const std::string& iLEVY,
              const std::string& iDEDU, const std::string& iSP, const std::string& iPCTS, bool Total);
// Adds each quoted BAN's (single or double quotes) court-auction purchases to boxes 36/37 (deductible
// purchases) and 38/39 (deductible fixed assets); nothing for an empty vector.
void PdAddAMTByT09(TRtn& vector, const std::string& BANList, bool TotalPaid);

// True only for a head office that files its branches' data when ZTX_AMT
// differs from the zero-rate statistics of customs mode sMode (over all its
// branches while a consolidated return is checked).
bool check202StatZTX_AMT(const std::string& sBan, const std::string& sMode, double ZTX_AMT);
// Box 109 against the tourist-refund totals of the BAN and its branches:
// 1 when such totals exist and box 109 is smaller; 2 when there are none, the
// return is not a consolidated one and box 109 is negative; else 0.
int Check109_SH_REF(const std::string& sBan, double i109_SH_REF);
// The messages about boxes 105 and 109 against the adjusted tax and the
// tourist refunds, each preceded by CR LF; "" when both agree.
std::string Check109And105WithAdjuTaxAndRefundTotal(const TBanRec& aBanSet, double f105, double f109,
                                                    double fAdjuTax);

// Year-end sums of a BAN's direct-deduction adjustment table.
class TAdjuTaxA {
public:
    std::string sA, sB, sC, sD, sE, sF, sG, sH, sI, sJ; // 14 characters each
    std::string sNoCreditRate;                          // 3
    std::string sAdjTax;                                // 14
};
// Year-end sums of a BAN's ratio-method adjustment table.
class TAdjuTaxB {
public:
    std::string sA, sB, sC, sD, sE, sF, sG, sH; // 14 characters each
    std::string sNoCreditRate;                  // 3
    std::string sAdjTax;                        // 14
};
// Never null; every field is "0" when the BAN has no row.
std::unique_ptr<TAdjuTaxA> GetAdjuTaxA(const std::string& inpBan);
std::unique_ptr<TAdjuTaxB> GetAdjuTaxB(const std::string& inpBan);
// The adjusted tax of the two tables; 0 when the ratio is blank or not a number.
double FnGetAdjTax_A(const std::string& PsNoCreditRate, double dE, double dF, double dG, double dH, double dI,
                     double dJ);
double FnGetAdjTax_B(const std::string& PsNoCreditRate, double dE, double dF, double dG, double dH);

// Upkeep of the adjustment rows of one BAN and DCRD_MK in the year sDataYR
// and the year before (the current year when sDataYR is not a number). The
// tests answer false when the database fails; the updates and the delete let
// the failure reach the caller.
bool FnIfNeedUpdateBEGIN_DATE(const std::string& sBan, const std::string& sDCRD_MK,
                              const std::string& sBeginDate, const std::string& sDataYR);
void PdUpdateAllBEGIN_DATE(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataYR,
                           const std::string& sBeginDate);
bool FnIfNeedDelOtherData(const std::string& sBan, const std::string& sDCRD_MK,
                          const std::string& sDataBgYR_MM, const std::string& sDataYR);
void PdDelOtherData(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataBgYR_MM,
                    const std::string& sDataYR);
bool FnIfNeedUpdateDataBgYRMM(const std::string& sBan, const std::string& sDCRD_MK,
                              const std::string& sDataBgYR_MM, const std::string& sDataYR);
void PdUpdateDataBgYRMM(const std::string& sBan, const std::string& sDCRD_MK, const std::string& sDataBgYR,
                        const std::string& sDataBgMM, const std::string& sDataYR);

class TFileParsing;
// Converts the records of an open return file written in the layout used
// before July 2013 (foreign-service fields not zoned): asks for each such
// record and, once every one was confirmed, rewrites its fields as zoned
// numbers. False when the user cancels; nothing is written then. True for a
// file that is not open.
bool FnChkMoneyFormatIn404TAX_RTN(TFileParsing* PfpTAX_RTN);

namespace vkr {

// The quoted entries of a BAN list ("A","B"," ") without their quotes.
TArrayString SplitQuotedBanList(const std::string& list);

// The return rules' look-ups served by this module; InstallReturnRuleSource
// makes them the rules' source (the module does so when it is created).
IReturnRuleSource& DMReturnRuleSource();
void InstallReturnRuleSource();

} // namespace vkr
