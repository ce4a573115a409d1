#pragma once
// The texts the receipt copies, the tax notice and the payment slip print,
// worked out from a receipt record and a payment-slip record: periods, dates,
// the receipt number, amounts and counts, the county and tax-office lines,
// the declarant row and the slip's barcodes. Texts are Big5.
//
// Errors: a year, month or count that must be a number and is not raises
// EConvertError; an amount that is not a signed zoned decimal raises
// ERtnIniErr (through unSigned).

#include "receipts/ReceiptRecords.h"

#include <ctime>
#include <string>

namespace vkr {

// An amount field: thousands separators, no decimals; "" when the field is
// blank (the fields the oldest layout lacks).
std::string ReceiptAmount(const std::string& text);
// A count field as a whole number with separators; a text that is not a
// number gives 0.
std::string ReceiptCount(const std::string& text);
// A field that must be a decimal number, with separators (EConvertError
// otherwise).
std::string ReceiptNumberField(const std::string& text);

// "所屬年月份" of a receipt copy (lead: the blanks before a monthly period;
// six on the receipt copies, four on the notice).
std::string PeriodText(const std::string& yyymm, const std::string& vatFlgMode, const std::string& lead);
// Receipt number: HSN_CD + BAN + period + half of CHECK_CODE by TOTAL_PAID_MK.
std::string ReceiptNo(const FixedRecord& r);
// "%3d年%2s月%2s日" of a YYYMMDD text.
std::string FilingDateText(const std::string& yyymmdd);
// "%3d年%2s月%2s日 %2s:%2s:%2s" of a YYYMMDDhhmmss text, with a blank at the end
// when asked.
std::string ChangeDateText(const std::string& flgDate, bool trailingBlank);
// "%3d.%2s.%2s" of a YYYMMDD... text.
std::string StampDateText(const std::string& flgDate);
// Today as "%3d年%02d月%02d日" (ROC year).
std::string PrintDateText(const std::tm& today);
// Today as the notice prints it: "113 年 03 月 05 日".
std::string NoticePrintDateText(const std::tm& today);
// The notice's deadline: the 15th of the month after the period.
std::string NoticeDeadline(const std::string& yyymm);

// The county printed before an address: "台中縣", "台南縣", "高雄縣" for L, R, S,
// else the code table's name ("" when the table lacks the county).
std::string CountyText(const std::string& hsnCd);
// The ministry's name (setting MINISTRY_NAME; "Velmora" when unset).
std::string MinistryName();
// The tax office of a county under the names of the current period and today.
std::string TaxOfficeText(const std::string& hsnCd, const std::tm& today);

// The declarant block's filled row.
struct DeclarantRow {
    bool SelfFiled = false; // DECL_MK "1"
    std::string Name, Id, Phone, Registration;
};
// extSeparator: " #" on the 401 copy, "#" on the others.
DeclarantRow Declarant(const FixedRecord& r, const std::string& extSeparator);
// A registration text with its number replaced by "＊" (up to and including
// "第", then "＊號"); unchanged without "第".
std::string MaskRegistration(const std::string& cer);

// The paid-tax text and its unit by ID_TP (the data module's PaidTaxTexts on
// the receipt record's fields).
void PaidTaxText(const FixedRecord& r, std::string& value, std::string& unit);

// Byte length of a Big5 text (a Chinese character counts two).
inline size_t ByteLen(const std::string& s) {
    return s.size();
}

// The payment slip.
struct SlipTexts {
    std::string CTName, TaxArea, Title, DataTP, ReportTitle, YYYMM, VatFlgMode, BAN, VAT_LOSN, HSN_CD,
        FLG_TAX, FLG_DATE, DUE_DATE;
    std::string Barcode[3];
    bool Overdue = false;
};
// The slip's month: blank stays blank; bimonthly (mode "1") gives the two
// months "03－04"; otherwise the month unchanged.
std::string FnGetMonthByVAT_FLG_Mode(const std::string& mode, const std::string& month);
// Fills the slip from the slip record and the receipt record. The printed
// deadline carries the day of DUEDATE, as barcode 1 does.
SlipTexts BuildSlip(const FixedRecord& receipt, const FixedRecord& slip, const std::tm& today);
// The three barcode texts (barcode 3 with the check character inserted as
// its fifth character).
void SlipBarcodeTexts(const std::string& dueDate, const std::string& hsnCd, const std::string& losn,
                      const std::string& ban, const std::string& yyymm, const std::string& formCode,
                      const std::string& flgTaxN10, std::string out[3]);

} // namespace vkr
