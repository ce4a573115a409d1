#pragma once
// The save sequences of the voucher entry screens: a purchase, a sale, a
// used-car voucher or a purchased booklet as keyed (the controls' texts) is
// checked field by field, against the stored rows and by the record
// validator, every finding is put to the user through vkr::UI(), and the row
// is stored only when every finding was forced. A refused or failed save
// stores nothing, says so and names the field to focus; the caller keeps the
// keyed values. Texts are Big5; rows go to the period database VKRWIN with
// bound parameters.

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"
#include "entry/invoices/InvoiceEntryRules.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vkr {

// The code lists of the entry screens, each a statement on VKRCODE that
// gives ID, DESCRIPTION and Reference in list order. The screens' drop-down
// lists and the save checks read the same statements.
namespace codesql {
inline constexpr const char* PurchaseFormats =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'SI' AND ID <> '221' AND ID <> '222'"
    " ORDER BY SERIAL";
inline constexpr const char* DeductionCodes =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'M2' AND TRIM(COALESCE(ID, '')) <> ''"
    " ORDER BY SERIAL";
inline constexpr const char* PurchaseLevyTypes =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'M1' AND ID <> 'D' AND ID <> 'F'"
    " ORDER BY SERIAL";
inline constexpr const char* SaleFormats =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'PI' ORDER BY ID, SERIAL";
inline constexpr const char* BookletFormats =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'PI' AND ID IN ('31', '32', '35', '37')"
    " ORDER BY ID, SERIAL";
inline constexpr const char* SaleLevyTypes =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'M1' ORDER BY SERIAL";
inline constexpr const char* SpecialRates =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'M5'"
    " AND ID IN ('1', '2', '3', '4', '5', '6', '7') ORDER BY ID";
inline constexpr const char* CustomsModes =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'TC' ORDER BY SERIAL";
inline constexpr const char* VoucherKinds =
    "SELECT ID, DESCRIPTION, Reference FROM VKRDB1_CODE WHERE KIND = 'MP' ORDER BY SERIAL";
} // namespace codesql

// The entries of one of those lists.
std::vector<CodeEntry> LoadCodes(const char* sql);

// What a save came to.
struct SaveOutcome {
    bool saved = false;
    std::string focus;  // the field to focus when refused ("" none)
    double serial = -1; // the stored row's serial number
};

// Puts each finding of the list (repeats and zeros dropped) to the user in
// order; true when every one was forced, else false with the field of the
// first finding that was not.
bool AskFindings(const TRtn& list, const std::function<ErrorRule(int)>& rule, std::string& focus);

// The taxpayer an entry screen works for: master data, tax registration
// number and the registration numbers parallel to gBranchBan (which it sets).
struct EntryTaxpayer {
    std::string Ban;
    TBanRec Rec;
    TArrayString BranchLosn;
    bool found = false;
    // Reads the taxpayer; a head office that reports for its branches gets
    // their list.
    void Load(const std::string& ban);
};

// The debug-only tools over all of a taxpayer's purchase (kind "2") or sale
// (kind "3") rows; every value is a bound parameter and the two that change
// rows ask first. Each says how it went.
struct BulkTools {
    std::string Ban, Kind;
    // Shows the sums of amount and tax.
    void Count() const;
    // Deletes the rows after a confirmation; true when rows went.
    bool DeleteAll() const;
    // Sets the columns to the values on every row after a confirmation;
    // nothing happens without an assignment.
    bool UpdateAll(const std::vector<std::pair<std::string, std::string>>& assignments) const;
};

// --- purchases ------------------------------------------------------------------

struct PurchaseInput {
    std::string DATA_YYMM_X5, FORMAT_CD, CREDIT_DED_CD, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, SALE_AMT_N12,
        BUSI_TAX_N10, SUMY_COPY, SELLER_BAN, LEVY_TP, CS_COLL_VAT_NO;
    bool summary = false, sharing = false;
};

class TPurchaseEntry {
public:
    EntryTaxpayer Taxpayer;
    // The format list (KIND "SI" without the used-car and court-auction
    // entries), the deduction codes and the levy types, in list order.
    std::vector<CodeEntry> Formats, DeductionCodes, LevyTypes;
    // Loads the taxpayer and the code lists.
    void Load(const std::string& ban);

    // Appends (serial < 0) or changes the row of that serial.
    SaveOutcome Save(PurchaseInput& in, double serial = -1);
    // Runs the validator of the format and puts its findings to the user.
    bool CheckData(const PurchaseInput& in, std::string& focus);
    bool Delete(double serial);
};

// --- sales ------------------------------------------------------------------------

struct SaleInput {
    std::string DATA_YYMM_X5, FORMAT_CD, DESCRIPTION, INVO_TRACK, INVO_B_NO, INVO_E_NO, OTH_VOUCH_NO,
        BUYER_BAN, SALE_AMT_N12, BUSI_TAX_N10, LEVY_TP, SP_TAX_RATE, PCTS_MODE;
    bool summary = false;
};

class TSaleEntry {
public:
    EntryTaxpayer Taxpayer;
    // The levy types, special rates (all formats' list) and customs modes.
    std::vector<CodeEntry> Formats, LevyTypes, SpecialRates, CustomsModes;
    // Loads the taxpayer and the code lists.
    void Load(const std::string& ban);
    // Hidden fields are emptied (a hidden tax becomes "0") by the layout
    // before the checks run.
    SaveOutcome Save(SaleInput& in, double serial = -1);
    bool CheckData(const SaleInput& in, std::string& focus);
    bool Delete(double serial);
    // The begin number's field check ("" when it passes).
    static std::string BeginNumberError(SaleInput& in);
    // The description of the format variant a stored row of format 31, 32
    // or 35 was keyed with, by the invoice type of its track in the period
    // ("" when the track names no variant).
    std::string VariantOfTrack(const std::string& format, const std::string& track,
                               const std::string& ym) const;
    // Blank-invoice rows for every purchased booklet of the taxpayer, with
    // the wait window open meanwhile.
    void CreateBlankInvoices();
};

// --- used-car vouchers ---------------------------------------------------------------

struct UsedCarInput {
    std::string DATA_YYMM_X5, INVO_TRACK, INVO_NO, CAR_NO, INVO_DATE, SALE_AMT, S_ITEM_TAX, O_C_OWNER_NAME,
        O_C_OWNER_BAN, BUY_DATE, BUYER_AMT, PRS_AMT, PRS_TAX, PT_CRD_PURCHS, VOUCH_TP, OTH_VOUCH_NM, CAR_TYPE;
};

class TUsedCarEntry {
public:
    EntryTaxpayer Taxpayer;
    void Load(const std::string& ban);
    // The taxpayer's own sale invoice of track and number: false when there
    // is none; amount and tax as the voucher takes them.
    bool LookupSale(const std::string& track, const std::string& no, std::int64_t& amount, std::int64_t& tax);
    SaveOutcome Save(UsedCarInput& in, double serial = -1);
    bool Delete(double serial);
};

// --- purchased booklets -----------------------------------------------------------------

struct BookletInput {
    std::string FORMAT_CD, DESCRIPTION, INVO_TRACK, INVO_B_NO, INVO_E_NO, OVER_MONTH, PACK_NUM;
};

class TBookletEntry {
public:
    std::string Ban;
    // The tracks the list offers for a format entry in the period.
    std::vector<std::string> TrackList(const std::string& format, const std::string& description) const;
    // The variant a stored booklet of format 31, 32 or 35 was keyed with, by
    // the invoice type of its track in the period ("2": from two months
    // earlier); "" when the track names none.
    static std::string VariantOfTrack(const std::string& format, const std::string& track,
                                      const std::string& overMonth);
    // Whether the track was ever issued for a format 31, 32 or 35 entry (its
    // invoice type, in any month); other formats pass.
    static bool TrackIssued(const std::string& format, const std::string& description,
                            const std::string& track);
    // The BAN of a stored booklet (any taxpayer) whose range shares a number
    // with the range; "" when none. keepTrack/keepBegin/keepEnd: a stored
    // booklet left out (the one being changed).
    std::string FindOverlap(const std::string& track, const std::string& begin, const std::string& end,
                            const std::string& keepBegin = {}, const std::string& keepEnd = {}) const;
    // Appends (original empty) or changes the booklet stored as track
    // original[0], begin original[1], end original[2].
    SaveOutcome Save(BookletInput& in, const std::vector<std::string>& original = {});
    bool Delete(const std::string& track, const std::string& begin, const std::string& end);
};

} // namespace vkr
