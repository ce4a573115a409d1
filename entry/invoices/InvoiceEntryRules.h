#pragma once
// The fixed rules of the voucher entry screens: which fields a format shows,
// how each validator code is shown (its label, whether the user may force it
// and which field takes the focus), the invoice types offered for a sale
// track, the purchased-booklet range rules and the next invoice number. Plain
// values in, plain values out; texts are Big5.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

// The field names the focus goes to (the columns of the row).
namespace fld {
inline constexpr const char* FORMAT_CD = "FORMAT_CD";
inline constexpr const char* DATA_YYMM_X5 = "DATA_YYMM_X5";
inline constexpr const char* CREDIT_DED_CD = "CREDIT_DED_CD";
inline constexpr const char* INVO_TRACK = "INVO_TRACK";
inline constexpr const char* INVO_B_NO = "INVO_B_NO";
inline constexpr const char* INVO_E_NO = "INVO_E_NO";
inline constexpr const char* OTH_VOUCH_NO = "OTH_VOUCH_NO";
inline constexpr const char* SALE_AMT_N12 = "SALE_AMT_N12";
inline constexpr const char* BUSI_TAX_N10 = "BUSI_TAX_N10";
inline constexpr const char* SUMY_COPY = "SUMY_COPY";
inline constexpr const char* SUMY_MK = "SUMY_MK";
inline constexpr const char* SELLER_BAN = "SELLER_BAN";
inline constexpr const char* BUYER_BAN = "BUYER_BAN";
inline constexpr const char* LEVY_TP = "LEVY_TP";
inline constexpr const char* SP_TAX_RATE = "SP_TAX_RATE";
inline constexpr const char* PCTS_MODE = "PCTS_MODE";
inline constexpr const char* CS_COLL_VAT_NO = "CS_COLL_VAT_NO";
} // namespace fld

// One entry of a code list: its code, its name and the mark the code table
// gives it (the table's Reference text).
struct CodeEntry {
    std::string id, name, mark;
};
bool CodeListed(const std::vector<CodeEntry>& list, const std::string& code);

// How one error code is put to the user.
struct ErrorRule {
    std::string label;      // the code's field label ("" for none)
    bool forceable = false; // asked with Yes/No; Yes stores anyway
    std::string text;       // the whole message
    std::string focus;      // the field that takes the focus when not forced ("" none)
};

// --- purchases (formats 21 to 29) -------------------------------------------

// What the purchase screen shows for a format, an issue year-month and the
// summary box.
struct PurchaseLayout {
    bool track = true;           // track and invoice number
    bool otherVoucher = false;   // other voucher / utility carrier serial number
    bool otherIsCarrier = false; // captioned as the utility carrier serial number, upper case
    bool summaryBox = false;
    bool summaryChecked = false; // forced on for formats 26 and 27
    bool summaryEnabled = true;
    bool sharingBox = false;
    bool summaryCount = false;
    bool sellerBan = true;
    bool customsNo = false;
    std::string amountCaption; // "銷售金額" or "營業稅稅基"
    std::string otherCaption;  // "其他憑證" or "公用事業載具流水號"
};
PurchaseLayout PurchaseFormatLayout(const std::string& format, const std::string& issueYM,
                                    bool summaryChecked);

// The mark of a format-25 entry of the purchase format list under which no
// track list is offered (its vouchers carry no invoice track).
inline constexpr const char* kNoTrackListMark = "NOTRACKLIST";
// Whether the track list is offered for the chosen entry of the format list.
bool PurchaseOffersTrackList(const CodeEntry& chosen);

// The explanation shown for a purchase format ("" hides it).
std::string PurchaseExplanation(const std::string& format, bool summary, bool sharing);

// The red hints of the purchase screen for a format and issue year-month, in
// their order on the screen (none for most formats).
std::vector<std::string> PurchaseHints(const std::string& format, const std::string& issueYM);

// The purchase mark: "A" summary, "B" sharing, "" none.
std::string PurchaseMark(bool summary, bool sharing);

struct PurchaseErrorContext {
    std::string format, track, sellerBan, deductionCode, sysDate;
    bool summary = false;
};
ErrorRule PurchaseErrorRule(int code, const PurchaseErrorContext& ctx);

// --- sales (formats 31 to 38) -------------------------------------------------

// What the sale screen shows for a format, the summary box and the levy type.
struct SaleLayout {
    bool summaryBox = false;
    bool buyerBan = false;
    bool track = false; // track and begin number
    bool endNo = false;
    bool otherVoucher = false;
    bool tax = false;
    bool spRate = false;
    bool customsMode = false;
};
SaleLayout SaleFormatLayout(const std::string& format, bool summaryChecked, const std::string& levyType);

// The invoice types a sale track list offers for a format and the
// description of its chosen entry (empty texts match no row).
std::array<std::string, 4> SaleTrackInvoiceTypes(const std::string& format, const std::string& description);

// The description of the format variant that offers exactly that invoice
// type ("" when the type names no variant): formats 31, 32 and 35.
std::string SaleVariantForInvoiceType(const std::string& format, const std::string& invoiceType);

// The explanation of a sale format while the summary box is checked.
std::string SaleExplanation(const std::string& format, const std::string& description, bool summary);

ErrorRule SaleErrorRule(int code, const std::string& levyType, const std::string& track);

// The special-rate list a sale format offers, made from the code list: for
// format 37 the name of code "6" is cut to its first 48 bytes followed by
// "。" and the first code "7" is left out.
std::vector<CodeEntry> SaleSpecialRates(const std::string& format, std::vector<CodeEntry> list);

// The number after an invoice number, 8 digits; false past 99999999 (a
// text that is no number counts as 0).
bool NextInvoiceNumber(const std::string& number, std::string& next);

// --- used-car vouchers -----------------------------------------------------

ErrorRule UsedCarErrorRule(int code, const std::string& track);

// The sale amount and output tax taken from the taxpayer's own sale invoice:
// a summary row gives 0 and 0; a row without buyer carries the tax inside
// its amount at the rate.
void UsedCarSaleAmounts(double saleAmt, double busiTax, const std::string& buyerBan,
                        const std::string& sumyMk, double rate, std::int64_t& amount, std::int64_t& tax);

// --- purchased booklets --------------------------------------------------------

// The track list's parameters by format and description: PKIND1, PKIND2,
// PINVO_TYPE1 … PINVO_TYPE4.
std::array<std::string, 6> BookletTrackParams(const std::string& format, const std::string& description);

// The end number's field check; "" when it passes.
std::string BookletEndNumberError(const std::string& format, const std::string& begin, const std::string& end,
                                  const std::string& overMonth, const std::string& packSize);

// The save check of a booklet; message "" when it passes, focus the field to
// focus ("PACK_NUM", "INVO_B_NO" or "").
struct BookletFinding {
    std::string message, focus;
};
BookletFinding BookletCheckData(const std::string& format, const std::string& description,
                                const std::string& track, const std::string& begin, const std::string& end,
                                const std::string& overMonth, const std::string& packSize);

// Whether two ranges of numbers share a number (an empty end is the begin).
bool RangesOverlap(const std::string& b1, const std::string& e1, const std::string& b2,
                   const std::string& e2);

} // namespace vkr
