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

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// --- the records ----------------------------------------------------------------------
// The texts of one record as the entry screen or the media check passes them.
// A field left empty is an empty text (a text of blanks is not empty).

// A purchase record, formats 21 to 29.
struct TPurchaseRecord {
    std::string FORMAT_CD;     // format code
    std::string DATAYM;        // year-month of the voucher "yyymm"
    std::string INVO_TRACK;    // invoice track, two letters; empty when no invoice
    std::string INVO_B_NO;     // invoice number, 8 digits; empty when no invoice
    std::string OTH_VOUCH_NO;  // other voucher number (formats 22 to 25 and 27)
    std::string SALE_AMT;      // amount
    std::string CREDIT_DED_CD; // deduction code "1" to "4"
    std::string BUSI_TAX_N10;  // tax
    std::string SUMY_MK;       // summary mark, "A": one record stands for several vouchers
    std::string SUMY_CNT;   // vouchers of a summary; for 28 and 29 the four characters before the certificate
    std::string SPACE;      // reserved part of a summary record (formats 22, 25, 26, 27), must be blank
    std::string SELLER_BAN; // seller's BAN; empty for summaries
    std::string BUYER_BAN;  // buyer's BAN (the taxpayer or a branch)
    std::string LOSN;       // buyer's tax registration number
    std::string LEVY_TP;    // levy type
    std::string SP_TAX_RATE;    // special tax rate code, must be blank on purchases
    std::string SALE_TABACO;    // customs-clearance mark, must be blank on purchases
    std::string CS_COLL_VAT_NO; // customs-collected VAT payment certificate number (formats 28, 29)
};

// A sale record, formats 31 to 38.
struct TSaleRecord {
    std::string FORMAT_CD;    // format code
    std::string DATAYM;       // year-month of the invoice "yyymm"
    std::string BUYER_BAN;    // buyer's BAN
    std::string LOSN;         // seller's tax registration number
    std::string SELLER_BAN;   // seller's BAN (the taxpayer or a branch)
    std::string INVO_TRACK;   // invoice track
    std::string INVO_B_NO;    // invoice number (the first of a summarised range)
    std::string OTH_VOUCH_NO; // other voucher number
    std::string INVO_E_NO;    // last invoice number of a summarised range
    std::string SALE_AMT;     // amount
    std::string LEVY_TP;      // levy type
    std::string BUSI_TAX_N10; // tax
    std::string SP_TAX_RATE;  // special tax rate code
    std::string SUMY_MK;      // summary mark
    std::string SALE_TABACO;  // customs-clearance mark
};

// A used-car voucher, format 39.
struct TUsedCarRecord {
    std::string HSN_CD;         // county code of the taxpayer's tax office
    std::string BAN;            // taxpayer's BAN (the seller on the sale invoice)
    std::string VAT_LOSN;       // tax registration number
    std::string DATA_YYMM_X5;   // filing period "yyymm"
    std::string INVO_TRACK;     // track of the sale invoice
    std::string INVO_NO;        // number of the sale invoice
    std::string CAR_NO;         // plate number
    std::string INVO_DATE;      // date of the sale invoice "yyymmdd"
    std::string SALE_AMT;       // sale amount (digits)
    std::string S_ITEM_TAX;     // output tax of the sale (digits)
    std::string O_C_OWNER_BAN;  // previous owner's BAN or national ID number
    std::string O_C_OWNER_NAME; // previous owner's name
    std::string BUY_DATE;       // date of the purchase from the owner "yyymmdd"
    std::string BUYER_AMT;      // purchase price paid to the owner (digits)
    std::string PRS_AMT;        // input amount (price without the deemed tax)
    std::string PRS_TAX;        // input tax (deemed tax inside the price)
    std::string PT_CRD_PURCHS;  // deductible input tax
    std::string VOUCH_TP;       // kind of purchase voucher "1" to "5"
    std::string OTH_VOUCH_NM;   // name of another voucher (kind "5")
    std::string CAR_TYPE;       // vehicle type "1" to "6"
};

// A court-auction voucher.
struct TAuctionRecord {
    std::string HSN_CD;      // county code, 1 character
    std::string BL_YM;       // period the record belongs to "yyymm"
    std::string BAN;         // BAN of the taxpayer who won or took over the goods
    std::string VAT_LOSN_X9; // its tax registration number
    std::string CB_NO_1;     // case number: executing court or agency
    std::string CB_NO_2;     // case number: year, 3 digits
    std::string CB_NO_3;     // case number: case word
    std::string CB_NO_4;     // case number: serial number
    std::string GOODS_NAME;  // name of the taxable goods
    std::string OWNER_BAN;   // BAN of the goods' former owner
    std::string OWNER_NAME;  // name of the former owner
    std::string AUC_DATE;    // date of the auction or take-over "yyymmdd"
    std::string AUC_AMT;     // auction or take-over amount, tax included
    std::string CERT_DATE;   // issuing date of the court's certificate "yyymmdd"
    std::string PRS_AMT;     // input amount
    std::string PRS_TAX;     // deductible input tax
};

// --- purchase records, formats 21 to 29 --------------------------------------------
// Each returns ArrayText with the codes of this record appended. MyBAN is the
// taxpayer validated, aBanSet its master data and BranchLosn the tax
// registration numbers parallel to gBranchBan; fromCheck is set by the media
// check. Formats 21, 23 and 24 do not read SPACE; formats 28 and 29 read
// CS_COLL_VAT_NO in place of the invoice, the other voucher and the seller.

TRtn& Format21(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format22(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format23(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format24(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format25(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format26(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format27(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format28(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);
TRtn& Format29(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck);

// --- sale records, formats 31 to 38 -----------------------------------------------

TRtn& Format31(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format32(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format33(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format34(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format35(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format36(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format37(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);
TRtn& Format38(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn);

// --- used-car vouchers, format 39 ---------------------------------------------------

TRtn& Format39(TRtn& ArrayText, const TUsedCarRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn);

// --- traveller-refund records ---------------------------------------------------------
// The record is the list of its fields by name; its values are marked in
// place: a failing field gets a leading "*". The list starts at position 0,
// so the first code lands at index 1.

TRtn& FormatT04(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);
TRtn& FormatT05(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);
TRtn& FormatT06(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet, TArrayString& BranchLosn);

// --- court-auction vouchers -------------------------------------------------------------

TRtn& FormatAUC(TRtn& ArrayText, const TAuctionRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn);
