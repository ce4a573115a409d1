#pragma once
// The grid of the direct-deduction schedule 1 as both its print list and the
// check program's error list lay it out: the voucher kinds, each by purchases
// and expenses and by fixed assets, and the six columns of the deduction
// record each row prints; and the ruled cell the two lists draw it with.

#include "entry/shell/ListPrint.h"
#include "platform/core/Big5.h"

#include <string>
#include <vector>

namespace vkr {

struct DeductVoucherKind {
    const char* Part;     // the row part of the deduction record's columns
    const char* Caption;  // as the form spaces it (UTF-8), "\r" between its lines
    const char* Plain;    // without the form's spacing
    const char* PeBox;    // the return's box of its purchases and expenses
    const char* FaBox;    // and of its fixed assets
};

inline const std::vector<DeductVoucherKind>& DeductVoucherKinds() {
    static const std::vector<DeductVoucherKind> kinds = {
        {"INV", "統  一  發  票  扣 抵 聯\r(包括一般稅額計算之電子計 算機發票扣抵聯)",
         "統一發票扣抵聯\r(包括一般稅額計算之電子計算機發票扣抵聯)", "29", "31"},
        {"CV3", "三 聯 式收銀機發票扣抵聯\r及一般稅額計算之電子發票", "三聯式收銀機發票扣抵聯\r及一般稅額計算之電子發票",
         "33", "35"},
        {"OTH", "載 有 稅 額 之 其 他憑證\r(包括二聯式收銀機發票)", "載有稅額之其他憑證\r(包括二聯式收銀機發票)", "37",
         "39"},
        {"CS_COLL", "海關代徵營業稅繳納證扣抵聯", "海關代徵營業稅繳納證扣抵聯", "79", "81"},
        {"RTN", "減 : 退 出、折 讓 及 海關     退  還  溢  繳  稅 款", "減：退出、折讓及海關退還溢繳稅款", "41", "43"},
    };
    return kinds;
}

// The six columns a voucher kind's row prints, (1) to (6): its input tax,
// the part for taxable sales only, the common part, its deductible and
// non-deductible shares, and the part for exempt sales only.
inline std::vector<std::string> DeductRowColumns(const std::string& part, bool fixedAssets) {
    const std::string s = fixedAssets ? "_FA" : "_PE";
    return {(part == "INV" ? std::string("INVO") : part) + s + "_TAX", "MJTXL_" + part + s + "_TAX",
            "SJXMP_" + part + s + "_TOT", "SJXMP_" + part + s + "_TAX", "SJXMP_" + part + s + "_N_TAX",
            "MJXMP_" + part + s + "_N_TAX"};
}

// The six columns of the totals row.
inline std::vector<std::string> DeductTotalColumns(bool fixedAssets) {
    const std::string s = fixedAssets ? "FA" : "PE";
    return {s + "_TAX_TOT", "MJTXL_" + s + "_TAX", "SJXMP_" + s + "_TAX_TOT", "SJXMP_" + s + "_TAX",
            "SJXMP_" + s + "_N_TAX", "MJXMP_" + s + "_N_TAX"};
}

// A cell of a ruled table: its frame and its text (Big5), which keeps to the
// cell, wrapped where asked.
inline TQRLabel* GridCell(TQRBand* band, double x, double y, double w, double h, const std::string& big5,
                          double size, TAlignment align = taLeftJustify, bool wrap = false) {
    AddBox(band, x, y, w, h);
    if (big5.empty()) return nullptr;
    TQRLabel* l = AddCaption(band, x + 3, y + 2, w - 6, h - 3, big5, size, align);
    l->WordWrap = wrap;
    return l;
}

} // namespace vkr
