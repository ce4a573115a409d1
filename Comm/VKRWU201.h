#pragma once
// Record validators: one purchase, sale, used-car, court-auction or
// traveller-refund record is checked field by field and every finding is
// appended to an error list (TRtn) as a code. Codes are negative; the
// traveller-refund validators also give a few positive warning codes.
//
// The validators never stop at the first finding. A field test that raises
// appends its guard codes and writes one line to the main log; a failure
// outside the field guards appends -9999 and ends the tests. A user's cancel
// (EVkrCancel) always reaches the caller.
//
// The look-ups into the code tables and the taxpayer master data go through
// IValidatorLookups, which the data module puts into the services context
// (vkr::Services().ValidatorLookups) when it is created.

#include "Comm/VkrCommonErrors.h"

#include <string>
#include <utility>
#include <vector>

// One taxpayer's master data as the checks need it. Every field holds at most
// the number of characters given.
struct TBanRec {
    std::string BAN;       // 8: business administration number
    std::string LOSN;      // 9: tax registration number
    std::string APPY_MK;   // 1: filing mode, "1" two-monthly, "2" monthly
    std::string PAID_MK;   // 1: "0" single unit, "1" head office of a consolidated filing, "2" branch
    std::string DCRD_MK;   // 1: direct-deduction mark
    std::string TOHEAD_MK; // 1: "Y" when the head office reports its branches' purchases and sales
    std::string HEAD_BAN;  // 8: the head office's BAN (empty for a head office or single unit)
    std::string HSN_CD;    // 1: county code of the tax office
    std::string Name;      // 60: taxpayer's name
};

// The look-ups the validators make of the data module. The data module
// implements them on the code and period databases; tests serve them from
// memory. Texts are Big5.
class IValidatorLookups {
public:
    virtual ~IValidatorLookups() = default;
    // The rate of a levy type and special-rate code: "1" with a code gives that
    // code's special rate, "2" and "3" give 0, another type with a code -1,
    // anything else the general rate.
    virtual double GetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax) = 0;
    // The track is issued for the format (when one is given) around the
    // year-month.
    virtual bool Verify_INVOWORD(const std::string& track, const std::string& yearMonth,
                                 const std::string& formatCode) = 0;
    // The track exists for one of the listed formats in any period; the list
    // holds the codes in double quotes, comma-separated ("\"31\",\"33\"").
    virtual bool Check5YearINVO_TRACK(const std::string& track, const std::string& formatList) = 0;
    // [inpBan, then its branches' BANs]; ChildLosn is resized to the same
    // length and receives the branches' tax registration numbers from index 1
    // on, index 0 keeps what the caller had there.
    virtual TArrayString GetChildBanLosn(const std::string& inpBan, TArrayString& ChildLosn) = 0;
    // message := the deductible-tax message when sInpPRS_TAX is more than 1 away
    // from the tax inside the auction amount, else "". inputAmount is not used.
    virtual void FnChkPRS_Tax(const std::string& sAUC_AMT, const std::string& inputAmount,
                              std::string& message, const std::string& sInpPRS_TAX) = 0;
    // The auction amount less the tax, as text; "0" when negative.
    virtual std::string FnCalPRS_AMT(const std::string& auctionAmount, const std::string& tax) = 0;
};

namespace vkr {

// Installs the look-ups the validators use (nullptr removes them) and returns
// the previous ones. Without look-ups every test that needs one fails into its
// guard.
IValidatorLookups* ValidatorLookups();

// A record as a list of "NAME=VALUE" lines, as the traveller-refund check
// fills it: the raw field texts in layout order and a last line "RecNo".
class TRecordValues {
public:
    void Add(const std::string& name, const std::string& value);
    // The value of the first line of that name; "" when there is none.
    std::string Values(const std::string& name) const;
    // Replaces the value of that name, or adds a line when there is none.
    void SetValues(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

} // namespace vkr

// --- shared rules ---------------------------------------------------------------

// The value of an all-digit text (no blanks, not empty); def otherwise, also
// when the value does not fit in 64 bits.
std::int64_t StrToInt64Def(const std::string& inp, std::int64_t def);
// MustInput: a valid BAN other than "00000000"; otherwise a valid BAN or a
// text that is blank or zeros only.
bool PassBanWithFormat(const std::string& BAN, bool MustInput);
// 0 when the tax fits amount, levy type and rate for the format, else -12,
// -29, -35 or -39.
int Valid_MainTax(const std::string& InpFORMAT_CD, const std::string& InpLEVY_TP, bool fromCheck,
                  double InpAmt, double InpTax, double InpTaxRate);
bool Valid_TaxDedu(bool fromCheck, const std::string& InpLEVY_TP, double InpAmt, double InpTax,
                   double InpTaxRate);
bool Valid_Tax(double InpAmt, double InpTax, double InpTaxRate);
// A copy of the list in which every value stands once, first occurrences kept
// in their order.
TRtn RemoveSameErr(const TRtn& list);

// --- purchase records, formats 21 to 29 --------------------------------------------
// Each returns ArrayText with the codes of this record appended.

#define VKR_PURCHASE_A_ARGS                                                                                  \
    TRtn &ArrayText, const std::string &inpYM, const std::string &inpInvoWord, const std::string &inpFormat, \
        const std::string &inpInvoNoB, const std::string &Inpother, const std::string &InpAMT,               \
        const std::string &CREDIT_DED_CD, const std::string &InpVat, const std::string &InpSumMK,            \
        const std::string &InpSum
#define VKR_PURCHASE_TAIL_ARGS                                                                               \
    const std::string &InpSellerBAN, const std::string &inpBuyerBAN, const std::string &BuyerLOSN,           \
        const std::string &inpLEVY_TP, const std::string &inpSPTax, const std::string &inpTABACO,            \
        const std::string &MyBAN, TBanRec &aBanSet, TArrayString &BranchLosn, bool fromCheck

TRtn& Format21(VKR_PURCHASE_A_ARGS, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format22(VKR_PURCHASE_A_ARGS, const std::string& InpSpace, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format23(VKR_PURCHASE_A_ARGS, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format24(VKR_PURCHASE_A_ARGS, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format25(VKR_PURCHASE_A_ARGS, const std::string& InpSpace, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format26(VKR_PURCHASE_A_ARGS, const std::string& InpSpace, VKR_PURCHASE_TAIL_ARGS);
TRtn& Format27(VKR_PURCHASE_A_ARGS, const std::string& InpSpace, VKR_PURCHASE_TAIL_ARGS);

#undef VKR_PURCHASE_A_ARGS
#undef VKR_PURCHASE_TAIL_ARGS

#define VKR_CERTIFICATE_ARGS                                                                                 \
    TRtn &ArrayText, const std::string &inpYM, const std::string &inpFormat,                                 \
        const std::string &inpCSCOLLVATNO, const std::string &InpAMT, const std::string &CREDIT_DED_CD,      \
        const std::string &InpVat, const std::string &InpSumMK, const std::string &InpSum,                   \
        const std::string &inpBuyerBAN, const std::string &BuyerLOSN, const std::string &inpLEVY_TP,         \
        const std::string &inpSPTax, const std::string &inpTABACO, const std::string &MyBAN,                 \
        TBanRec &aBanSet, TArrayString &BranchLosn, bool fromCheck

TRtn& Format28(VKR_CERTIFICATE_ARGS);
TRtn& Format29(VKR_CERTIFICATE_ARGS);

#undef VKR_CERTIFICATE_ARGS

// --- sale records, formats 31 to 38 -----------------------------------------------

#define VKR_SALE_ARGS                                                                                        \
    TRtn &ArrayText, const std::string &FORMAT_CD, const std::string &DATAYM, const std::string &BUYER_BAN,  \
        const std::string &LOSN, const std::string &SELLER_BAN, const std::string &INVO_TRACK,               \
        const std::string &INVO_B_NO, const std::string &OTH_VOUCH_NO, const std::string &INVO_E_NO,         \
        const std::string &SALE_AMT, const std::string &LEVY_TP, const std::string &BUSI_TAX_N10,            \
        const std::string &SP_TAX_RATE, const std::string &SUMY_MK, const std::string &SALE_TABACO,          \
        const std::string &MyBAN, TBanRec &aBanSet, TArrayString &BranchLosn

TRtn& Format31(VKR_SALE_ARGS);
TRtn& Format32(VKR_SALE_ARGS);
TRtn& Format33(VKR_SALE_ARGS);
TRtn& Format34(VKR_SALE_ARGS);
TRtn& Format35(VKR_SALE_ARGS);
TRtn& Format36(VKR_SALE_ARGS);
TRtn& Format37(VKR_SALE_ARGS);
TRtn& Format38(VKR_SALE_ARGS);

#undef VKR_SALE_ARGS

// --- used-car vouchers, format 39 ---------------------------------------------------

TRtn& Format39(TRtn& ArrayText, const std::string& HSN_CD, const std::string& BAN,
               const std::string& VAT_LOSN, const std::string& DATA_YYMM_X5, const std::string& INVO_TRACK,
               const std::string& INVO_NO, const std::string& CAR_NO, const std::string& INVO_DATE,
               const std::string& SALE_AMT, const std::string& S_ITEM_TAX, const std::string& O_C_OWNER_BAN,
               const std::string& O_C_OWNER_NAME, const std::string& BUY_DATE, const std::string& BUYER_AMT,
               const std::string& PRS_AMT, const std::string& PRS_TAX, const std::string& PT_CRD_PURCHS,
               const std::string& VOUCH_TP, const std::string& OTH_VOUCH_NM, const std::string& CAR_TYPE,
               TBanRec& aBanSet, TArrayString& BranchLosn);

// --- traveller-refund records ---------------------------------------------------------
// The record's values are marked in place: a failing field gets a leading "*".
// The list starts at position 0, so the first code lands at index 1.

TRtn& FormatT04(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);
TRtn& FormatT05(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);
TRtn& FormatT06(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);

// --- court-auction vouchers -------------------------------------------------------------

TRtn& FormatAUC(TRtn& ArrayText, const std::string& HSN_CD, const std::string& BL_YM, const std::string& BAN,
                const std::string& VAT_LOSN_X9, const std::string& CB_NO_1, const std::string& CB_NO_2,
                const std::string& CB_NO_3, const std::string& CB_NO_4, const std::string& GOODS_NAME,
                const std::string& OWNER_BAN, const std::string& OWNER_NAME, const std::string& AUC_DATE,
                const std::string& AUC_AMT, const std::string& CERT_DATE, const std::string& PRS_AMT,
                const std::string& PRS_TAX, TBanRec& aBanSet, TArrayString& BranchLosn);
