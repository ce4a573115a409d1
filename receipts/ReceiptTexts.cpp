/*
 * Turns raw receipt and payment-slip fields into the display texts that the printed forms show:
 * amounts, periods, ROC-calendar dates, office names, masked declarant data and barcode strings.
 * Most functions are independent formatters that cut fixed positions out of a digit string.
 * BuildSlip ties several of them together, taking some values from the receipt record and others
 * from the slip record, and ends with the barcode texts. Bad numbers surface as exceptions, so a
 * caller must expect a throw where a field has to be numeric.
 */
#include "receipts/ReceiptTexts.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMSlip.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vkr {

namespace {

// Positions count from 1. A start past the end gives an empty text and a short tail comes back
// shortened, so cutting a short field never throws.
std::string Sub(const std::string& s, size_t pos1, size_t n) {
    return pos1 - 1 < s.size() ? s.substr(pos1 - 1, n) : std::string();
}

int ToInt(const std::string& text) {
    const std::string t(TrimSpaces(text));
    if (t.empty()) throw EConvertError("'" + text + B5("' 不是有效的整數"));
    for (size_t i = 0; i < t.size(); ++i)
        if (!IsAsciiDigit(static_cast<unsigned char>(t[i])) && !(i == 0 && (t[i] == '-' || t[i] == '+')))
            throw EConvertError("'" + text + B5("' 不是有效的整數"));
    return std::stoi(t);
}

// The 18-digit limit keeps std::stoll from overflowing, since a 64-bit value can hold any number
// of that length. Signs and inner blanks are refused.
bool IsWhole(const std::string& t) {
    if (t.empty() || t.size() > 18) return false;
    for (unsigned char c : t)
        if (!IsAsciiDigit(c)) return false;
    return true;
}

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string Pad(const std::string& s, size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

} // namespace

// A blank amount prints as nothing, whereas ReceiptCount turns blank or non-numeric text into zero
// and ReceiptNumberField throws on it.
std::string ReceiptAmount(const std::string& text) {
    if (TrimSpaces(text).empty()) return {};
    return ListMoneyF(Currency::FromWhole(unSigned(text)));
}

std::string ReceiptCount(const std::string& text) {
    const std::string t(TrimSpaces(text));
    return ListMoneyF(Currency::FromWhole(IsWhole(t) ? std::stoll(t) : 0));
}

std::string ReceiptNumberField(const std::string& text) {
    return ListMoneyF(Currency::FromWhole(ToInt(text)));
}

// Mode "1" treats the stored month as the second of a two-month period: "11304" gives "113 年 03 －
// 04 月". The lead text is used only in the other modes.
std::string PeriodText(const std::string& yyymm, const std::string& vatFlgMode, const std::string& lead) {
    const std::string y = Sub(yyymm, 1, 3), m = Sub(yyymm, 4, 2);
    if (vatFlgMode == "1") return y + B5(" 年 ") + Two(ToInt(m) - 1) + B5(" － ") + m + B5(" 月");
    return lead + y + B5(" 年 ") + m + B5(" 月");
}

std::string ReceiptNo(const FixedRecord& r) {
    const std::string code = r.Raw("CHECK_CODE");
    // CHECK_CODE holds two five-character halves and TOTAL_PAID_MK picks one. The second half
    // needs at least five characters in the field, or substr throws.
    const std::string half = r.Str("TOTAL_PAID_MK") == "1" ? code.substr(5, 5) : code.substr(0, 5);
    return r.Str("HSN_CD") + r.Str("BAN") + r.Str("DATA_YYMM_X5") + half;
}

// The year passes through ToInt, which drops its leading zero, and is then blank-padded to three:
// "0990105" gives " 99年01月05日". Month and day keep their digits.
std::string FilingDateText(const std::string& d) {
    return Pad(std::to_string(ToInt(Sub(d, 1, 3))), 3) + B5("年") + Pad(Sub(d, 4, 2), 2) + B5("月") +
           Pad(Sub(d, 6, 2), 2) + B5("日");
}

// Expects yyymmddhhmmss, so the time starts at position 8: "1130405093015" ends in "09:30:15".
std::string ChangeDateText(const std::string& d, bool trailingBlank) {
    return FilingDateText(d) + " " + Pad(Sub(d, 8, 2), 2) + ":" + Pad(Sub(d, 10, 2), 2) + ":" +
           Pad(Sub(d, 12, 2), 2) + (trailingBlank ? " " : "");
}

std::string StampDateText(const std::string& d) {
    return Pad(std::to_string(ToInt(Sub(d, 1, 3))), 3) + "." + Pad(Sub(d, 4, 2), 2) + "." +
           Pad(Sub(d, 6, 2), 2);
}

std::string PrintDateText(const std::tm& t) {
    // tm_year counts from 1900 and ROC years from 1911, so a tm_year of 124 prints as 113.
    return Pad(std::to_string(t.tm_year + 1900 - 1911), 3) + B5("年") + Two(t.tm_mon + 1) + B5("月") +
           Two(t.tm_mday) + B5("日");
}

std::string NoticePrintDateText(const std::tm& t) {
    const std::string s = Pad(std::to_string(t.tm_year + 1900 - 1911) + " ", 5) + B5("年") +
                          Pad(" " + Two(t.tm_mon + 1) + " ", 3) + B5("月") +
                          Pad(" " + Two(t.tm_mday) + " ", 3) + B5("日");
    // The padding leaves a blank before the year; trimming removes it and keeps the inner ones, as
    // in "113 年 04 月 05 日".
    return std::string(TrimSpaces(s));
}

// The deadline is the 15th of the following month. December must roll the year over: "11312" gives
// "114 年 01 月 15 日".
std::string NoticeDeadline(const std::string& yyymm) {
    const std::string y = Sub(yyymm, 1, 3), m = Sub(yyymm, 4, 2);
    if (m == "12") return std::to_string(ToInt(y) + 1) + B5(" 年 01 月 15 日");
    return y + B5(" 年 ") + Two(ToInt(m) + 1) + B5(" 月 15 日");
}

std::string CountyText(const std::string& hsnCd) {
    // These three letters are answered before the table lookup, so GetDESCByID never sees them.
    const std::string c = hsnCd.substr(0, 1);
    if (c == "L") return B5("台中縣");
    if (c == "R") return B5("台南縣");
    if (c == "S") return B5("高雄縣");
    if (hsnCd.empty()) return {};
    const std::string d = GetDESCByID("CT", hsnCd);
    return d == "null" ? std::string() : d;
}

std::string MinistryName() {
    const std::string v = ProgramConstant("MINISTRY_NAME");
    return v.empty() ? std::string("Velmora") : v;
}

std::string TaxOfficeText(const std::string& hsnCd, const std::tm& t) {
    char today[32];
    std::snprintf(today, sizeof today, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    // The result also depends on the global gDATAYM, not just on the arguments.
    return FnGetOrgNewNMFrom2013(FnStartOrgNewName(gDATAYM, today), hsnCd, 0);
}

std::string MaskRegistration(const std::string& cer) {
    const std::string di = B5("第");
    size_t i = 0;
    while (i < cer.size()) {
        if (cer.compare(i, di.size(), di) == 0) return cer.substr(0, i + di.size()) + B5("＊號");
        // Steps over a two-byte Big5 character as a whole, so the search cannot match from the
        // middle of one.
        i += static_cast<unsigned char>(cer[i]) >= 0x81 ? 2 : 1;
    }
    return cer;
}

DeclarantRow Declarant(const FixedRecord& r, const std::string& extSeparator) {
    DeclarantRow d;
    d.SelfFiled = r.Str("DECL_MK") == "1";
    d.Name = r.Str("DECLNT");
    d.Id = MaskedId(std::string(TrimSpaces(r.Raw("DECLNT_IDN"))));
    d.Phone = PhoneText(std::string(TrimSpaces(r.Raw("DECLNT_TEL_AREA_NO"))),
                        std::string(TrimSpaces(r.Raw("DECLNT_TEL_NO"))),
                        std::string(TrimSpaces(r.Raw("DECLNT_TEL_EXT_NO"))), extSeparator);
    if (!d.SelfFiled) d.Registration = MaskRegistration(r.Str("DECLNT_CER"));
    return d;
}

void PaidTaxText(const FixedRecord& r, std::string& value, std::string& unit) {
    PaidTaxTexts(r.Str("ID_TP"), r.Raw("PAID_TAX_N10"), value, unit);
}

std::string FnGetMonthByVAT_FLG_Mode(const std::string& mode, const std::string& month) {
    if (TrimSpaces(month).empty()) return month;
    if (mode != "1") return month;
    // Blank months have already returned, as ToInt would throw on them. An odd month pairs with
    // the next and an even one with the previous, so "03" and "04" both give "03－04".
    const int m = ToInt(month);
    if (m % 2 == 1) return month + B5("－") + Two(m + 1);
    return Two(m - 1) + B5("－") + month;
}

void SlipBarcodeTexts(const std::string& dueDate, const std::string& hsnCd, const std::string& losn,
                      const std::string& ban, const std::string& yyymm, const std::string& formCode,
                      const std::string& flgTaxN10, std::string out[3]) {
    // Skips the first year digit: "1130515" contributes "130515".
    out[0] = Sub(dueDate, 2, 6) + "6AE";
    out[1] = hsnCd + Sub(losn, 1, 2) + "00" + ban + Sub(yyymm, 2, 4) + "00";
    out[2] = formCode + "1" + Sub(flgTaxN10, 1, 10);
    // The check code is computed over all three texts before it is inserted into the third;
    // swapping the steps would change its input. The min keeps insert within a short text.
    const std::string check = BillCheckCode(std::vector<std::string>{out[0], out[1], out[2]});
    out[2].insert(std::min<size_t>(4, out[2].size()), check);
}

SlipTexts BuildSlip(const FixedRecord& receipt, const FixedRecord& slip, const std::tm& today) {
    SlipTexts s;
    const std::string hsn = receipt.Str("HSN_CD");
    s.CTName = CountyText(hsn);
    s.TaxArea = MinistryName() + TaxOfficeText(ChangeHSN_CD(hsn), today);
    s.DataTP = receipt.Str("DATA_TP");
    s.Title = SlipTitleOf(s.DataTP);
    s.ReportTitle = B5("營業稅繳款書(40") + s.DataTP + ")";
    s.YYYMM = slip.Str("DATA_YYMM_X5");
    s.VatFlgMode = receipt.Str("VAT_FLG_MODE");
    s.BAN = slip.Str("BAN");
    s.VAT_LOSN = slip.Str("VAT_LOSN_X9");
    const std::string tax(TrimSpaces(slip.Raw("FLG_TAX_N10")));
    // A blank amount fails here too, because IsWhole refuses empty text.
    if (!IsWhole(tax)) throw EConvertError("'" + slip.Raw("FLG_TAX_N10") + B5("' 不是有效的整數"));
    // The round trip through a number strips leading zeros for display, "0000012345" becoming
    // "12345". The barcode below takes the raw field with its zeros.
    s.FLG_TAX = std::to_string(std::stoll(tax));
    s.FLG_DATE = receipt.Str("FLG_DATE");
    const std::string due = slip.Raw("DUEDATE");
    s.DUE_DATE = Sub(due, 1, 3) + B5("年") + Sub(due, 4, 2) + B5("月") + Sub(due, 6, 2) + B5("日");
    // Only the first letter is kept, in upper case; an empty code becomes one blank, so the
    // barcode text keeps its length.
    s.HSN_CD = std::string(1, UpperAsciiChar(hsn.empty() ? ' ' : hsn[0]));
    SlipBarcodeTexts(due, s.HSN_CD, s.VAT_LOSN, s.BAN, s.YYYMM, FormCodeOf(s.DataTP), slip.Raw("FLG_TAX_N10"),
                     s.Barcode);
    // The character after the seven date digits marks an overdue slip.
    s.Overdue = Sub(due, 8, 1) == "D";
    return s;
}

} // namespace vkr
