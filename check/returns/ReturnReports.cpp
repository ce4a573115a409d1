/*
 * Lays out three landscape reports and shows each in the preview: the return form with its faulty
 * boxes starred, the two schedules of the direct-deduction method, and the comparison of the media
 * files with the return. The callers supply the record and the findings; nothing is checked again
 * here except the totals of the comparison. Each report draws on the title band of a OnePage. The
 * return list moves down with that page's own y, while the other two place everything by a local y
 * and set the band height themselves just before the preview.
 */
#include "check/returns/ReturnReports.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "check/invoices/CheckFiles.h"
#include "check/returns/ReturnBoxMap.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/ReturnFormLayout.h"
#include "entry/shell/ScheduleGrid.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/report/QuickRpt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace chk {

namespace {

using vkr::B5;

// Both ends of a pair belong to the range, so {28, 49} gives 28 up to and including 49, and a
// single box is written {101, 101}.
std::vector<int> Range(std::initializer_list<std::pair<int, int>> rs) {
    std::vector<int> v;
    for (auto [a, b] : rs)
        for (int i = a; i <= b; ++i)
            v.push_back(i);
    return v;
}

// A field the layout does not have reads as an empty text here, so one report can ask for fields
// that not every record kind carries.
std::string F(const TCustomInfoParsing& r, const char* name) {
    TParsingField* f = r.FindField(name);
    return f ? f->PlainText() : std::string();
}

// A report of one page in landscape whose content lies on its title band.
struct OnePage {
    TQuickRep rep;
    TQRBand* band;
    // The top of the next line. Label draws at y without moving it, so several labels can stand
    // side by side; Line moves it on, and after Label the caller has to do so.
    double y = 0;
    explicit OnePage(const std::string& title) {
        rep.ReportTitle = title;
        rep.Page.Orientation = poLandscape;
        band = rep.AddBand(rbTitle);
        band->Height = 0;
    }
    TQRLabel* Label(double x, double w, const std::string& text, int size = 9) {
        TQRLabel* l = band->Add<TQRLabel>();
        l->Left = x;
        l->Top = y;
        l->Width = w;
        l->Height = 16;
        l->Caption = text;
        l->Font.Size = size;
        // The band starts at height 0 and only grows, by the 16 of the label and a gap of 2, so a
        // short label never cuts off a taller one drawn before it.
        band->Height = std::max(band->Height, y + 18);
        return l;
    }
    void Line(const std::string& text, int size = 9) {
        TQRLabel* l = Label(0, 1000, text, size);
        // The height goes from points to pixels at 96 per inch, with 35 percent added for the line
        // spacing: size 12 is 16 pixels, 21.6 with spacing, rounded up to 22, and y moves on by
        // 24.
        if (size > 9) {
            // A larger size takes a taller line.
            l->Height = std::ceil(size * 96.0 / 72.0 * 1.35);
            band->Height = std::max(band->Height, y + l->Height + 2);
            y += l->Height + 2;
            return;
        }
        y += 18;
    }
    // Makes a label as tall as its lines (at least its height) and returns
    // that height.
    double Grow(TQRLabel* l) {
        // The caption is measured as it would be drawn, in the label's width and a height of 1000
        // that leaves room for wrapping. Font and WordWrap must therefore be set before the call,
        // and y is left for the caller to move.
        TQRDrawOp op;
        op.rect = QRectF(0, 0, l->Width, 1000);
        op.text = vkr::PrintedLines(l->Caption);
        op.font = l->Font;
        op.wordWrap = l->WordWrap;
        l->Height = std::max(l->Height, std::ceil(vkr::DrawnTextRect(op).height()) + 1);
        band->Height = std::max(band->Height, l->Top + l->Height + 2);
        return l->Height;
    }
    // The note under the list, then the preview.
    void FootAndPreview(const std::string& note) {
        y += 6;
        Line(note);
        rep.Preview();
    }
};

// A taxpayer without a master record, an empty table, an unknown field and a null value all give
// an empty text, so the report prints with blanks instead of stopping.
std::string MasterText(const std::string& ban, const char* field) {
    TTable* t = GetApplyer(ban);
    if (!t || t->IsEmpty()) return std::string();
    TField* f = t->FindField(field);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

} // namespace

std::string ReportVersionLine() {
    return B5("版本 ") + ListVersionText() + DATE_TIME;
}

// Gives the boxes belonging to return type 1, 3 or 4 in ascending order, and an empty list for
// another type. The lists are built on the first call and live as long as the program, so the
// reference may be kept.
const std::vector<int>& ReportBoxes(int dataTp) {
    static const std::vector<int> b401 = [] {
        std::vector<int> v = {1, 2, 5, 6, 7, 9, 10, 13, 14, 15, 17, 18, 19, 21, 22, 23, 25, 27};
        for (int i : Range({{28, 49}, {73, 74}, {78, 81}, {101, 101}, {107, 108}, {110, 116}}))
            v.push_back(i);
        return v;
    }();
    static const std::vector<int> b403 = [] {
        std::vector<int> v = {1, 2};
        for (int i :
             Range({{4, 10}, {12, 57}, {60, 66}, {73, 76}, {78, 81}, {84, 85}, {101, 101}, {103, 116}}))
            v.push_back(i);
        return v;
    }();
    static const std::vector<int> b404 = [] {
        std::vector<int> v = Range({{52, 72}});
        for (int i : {74, 76, 84, 85, 111})
            v.push_back(i);
        return v;
    }();
    static const std::vector<int> none;
    return dataTp == 1 ? b401 : dataTp == 3 ? b403 : dataTp == 4 ? b404 : none;
}

int NameFontSize(int dataTp, const std::string& name) {
    // The limit counts bytes, and a Chinese character takes two in Big5. A name of 12 bytes (six
    // characters) keeps size 9 on the 401 list, whose limit is 15, but drops to 5 on the 403 list,
    // whose limit is 10.
    const size_t limit = dataTp == 1 ? 15 : dataTp == 3 ? 10 : 18;
    if (name.size() <= limit) return 9;
    return dataTp == 4 ? 8 : 5;
}

// Prints the correction list of one return. The data vector holds the amounts by element number;
// errors holds the numbers of the faulty elements, not amounts. The order of the steps matters, as
// each block starts at the y the one before it left.
void PrtRtnError(const TCustomInfoParsing& rec, const TRtn& data, const TRtn& errors) {
    const std::string tp = F(rec, "DATA_TP");
    const int itp = tp == "1" ? 1 : tp == "3" ? 3 : tp == "4" ? 4 : 0;
    // Another return type has no form to lay out, so the call ends without a report or a message.
    if (!itp) return;
    const std::string form = itp == 1 ? "401" : itp == 3 ? "403" : "404";
    OnePage p(B5("營業人銷售額與稅額申報書清單(") + form + ")");
    const std::string ban = F(rec, "BAN");
    const std::string ym = F(rec, "DATA_YYMM_X5");
    const vkr::ReturnFormTable& table = vkr::ReturnForm(itp);
    p.Line(B5("營業人銷售額與稅額申報書正誤清單(") + form + (itp == 4 ? ")" : ")  "), 12);
    p.Line(itp == 3 ? B5("(一般稅額計算─ 兼營免稅、特種稅額計算營業人使用、辦理現場小額退稅特定營業人使用) ")
                    : B5(table.Subtitle));
    p.Line(ReportVersionLine() + "    [VKRWR220-" + std::to_string(itp) + "]");
    // The period is three digits of year and two of month: "11305" prints as year 113, month 05.
    p.Line(B5("所屬年月份：") + ym.substr(0, 3) + B5(" 年 ") + ym.substr(3, 2) + B5(" 月 ") +
           B5("    製表日期：") + GetSysDateStr());
    std::string name = MasterText(ban, "BAN_NM_X30"), resp = MasterText(ban, "RESP_NM_X30");
    std::string hsn = MasterText(ban, "HSN_CD");
    std::string county = hsn.empty() ? std::string() : GetDESCByID("CT", hsn);
    // The lookup's answer "null" is a text and would otherwise be printed in front of the address.
    if (county == "null") county.clear();
    const std::string addr = MasterText(ban, "BAN_ADDR_X100");
    // the 404 list shows the tax number and the invoice count without their fill
    const std::string losn = itp == 4 ? vkr::TrimBlanks(F(rec, "VAT_LOSN_X9")) : F(rec, "VAT_LOSN_X9");
    std::string copies = F(rec, "USE_INVO_COPY_N10");
    if (itp == 4) {
        // "0000000012" becomes "12"; a field of zeros only, or an empty one, becomes "0" instead
        // of vanishing.
        const size_t k = copies.find_first_not_of('0');
        copies = k == std::string::npos ? std::string("0") : copies.substr(k);
    }
    p.Line(B5("統一編號：") + ban + B5("  稅籍編號：") + losn + B5("  使用發票份數：") + copies);
    {
        // The name in its lines of 30 bytes, the responsible person beside
        // it, the address on a line of its own (wrapped, and drawn smaller,
        // rather than run off the paper); the next line starts below the
        // tallest of them.
        TQRLabel* n = p.Label(0, 330, B5("營業人名稱：") + CutChineseWrap(name, 30), NameFontSize(itp, name));
        // The name and the person share one y, so both are measured before y moves.
        const double nh = p.Grow(n);
        TQRLabel* rp = p.Label(340, 400, B5("負責人姓名：") + resp);
        const double rh = p.Grow(rp);
        p.y += std::max({nh, rh, 16.0}) + 2;
        TQRLabel* a = p.Label(0, 1000, B5("營業地址：") + (hsn.empty() ? std::string() : county + " " + addr));
        // Wrapping has to be on before Grow measures the label, or a long address would be given
        // the height of a single line.
        a->WordWrap = true;
        a->MinFontSize = 7;
        p.y += std::max(p.Grow(a), 16.0) + 2;
    }
    if (itp != 4) {
        const std::string tpm = F(rec, "TOTAL_PAID_MK");
        p.Line(B5("總機構彙總報繳：") + (tpm == "1" ? "V" : " ") + B5("  各單位分別申報：") +
               (tpm == "2" ? "V" : " ") + B5("  核 准 按 月 申 報：") +
               (F(rec, "VAT_FLG_MODE") == "2" ? "V" : " "));
    }
    p.y += 6;
    // The return form with the record's values: every value label carries
    // the element of its box as its tag.
    vkr::FormPen pen;
    pen.CaptionSize = itp == 3 ? 6 : 7;
    // Dy moves the form from its own coordinates to the place reached on the page. With y at 200,
    // a 401 form gets 200 - 28 = 172, so what its table puts at 28 is drawn at 200.
    pen.Dy = p.y - (itp == 4 ? 100 : itp == 3 ? 26 : 28);
    // Called back by LayReturnForm for the value cells. It holds data and errors by reference,
    // which is sound because the form is laid out before this function returns.
    pen.Value = [&](TQRBand* b, const vkr::FormCell& c, double l, double t, double w, double h) {
        // Box 82 of the form has no element of its own in the record's vector; its amount is kept
        // in element 116, and the error mark is looked up under that number too.
        const int element = c.Box == 82 ? 116 : c.Box;
        const bool bad = std::find(errors.begin(), errors.end(), element) != errors.end();
        // An element beyond the end of the vector prints as 0. A faulty amount of 1500 prints as
        // "1500*".
        const std::string v =
            std::to_string(element < static_cast<int>(data.size()) ? data[element] : 0) + (bad ? "*" : "");
        TQRLabel* l2 = vkr::AddCaption(b, l, t, w, h, v, 8, taRightJustify);
        l2->Tag = element;
        l2->MinFontSize = 4; // an eleven-digit amount is drawn smaller rather than cut
    };
    p.y = vkr::LayReturnForm(p.band, table, pen) + 4;
    if (!table.Notes.empty()) {
        // The notes: beside the purchases on the 401 form, below the form otherwise.
        std::string notes = B5("說明：");
        for (size_t i = 0; i < table.Notes.size(); ++i)
            notes += (i ? "\r" : "") + B5(table.Notes[i].c_str());
        // On the 401 form the notes use free space inside the form, at 330 in its own coordinates,
        // so they are shifted by Dy and y stays put. On the others they follow the form and take
        // 30 of height.
        const bool beside = itp == 1;
        TQRLabel* n = vkr::AddCaption(p.band, beside ? 580 : 0, beside ? 330 + pen.Dy : p.y,
                                      beside ? 460 : 1000, beside ? 120 : 30, notes, 7);
        n->WordWrap = true;
        if (!beside) p.y += 30;
    }
    // The value and caption helpers do not go through Label, so the band is stretched here to
    // reach the end of the form.
    p.band->Height = std::max(p.band->Height, p.y);
    p.FootAndPreview(B5("備註：金額後註記[*]者，表示資料異常，請核對釐正資料‧"));
}

namespace {

// A value of the schedule error record as its cell shows it: "*" alone (a
// faulty field without a value) as "0*".
std::string ScheduleValue(const TCustomInfoParsing& r, const std::string& field) {
    std::string v = vkr::TrimBlanks(F(r, field.c_str()));
    return v == "*" ? std::string("0*") : v;
}

} // namespace

// Prints both schedules of the 403 return on one page from a single error record. The record's
// texts already carry their "*" marks, so nothing is compared here; a value is shown as it stands,
// apart from the lone star.
void ShowDeduErrorReport(const TCustomInfoParsing& errRec) {
    using vkr::AddCaption;
    using vkr::AddText;
    OnePage p(B5("兼營營業人申請核准採用直接扣抵法正誤清單"));
    TQRBand* b = p.band;
    const double W = 1040;
    std::string ban = B5("統一編號：") + vkr::RightTrim(F(errRec, "BAN"));
    // The test for an empty text comes first because only then may the first character be read.
    if (!F(errRec, "FLG_TMS").empty() && F(errRec, "FLG_TMS")[0] == '5')
        ban += B5(" 【") + B5("彙總報繳") + B5("】");
    const std::string ym = B5("資料所屬年月：") + F(errRec, "DATA_YYMM_X5");
    // Puts a field's value inside a cell whose frame has been drawn already, a few pixels in from
    // the edges so that the text does not touch the lines.
    auto value = [&](double x, double y, double w, double h, const std::string& field) {
        TQRLabel* l = AddCaption(b, x + 3, y + 2, w - 6, h - 3, ScheduleValue(errRec, field), 8, taRightJustify);
        l->Tag = 99;
    };

    // Schedule 1: the input tax of each voucher kind, for purchases and
    // expenses and for fixed assets, split by use.
    AddText(b, 0, 0, 200, 16, "  403  附表一", 11);
    AddText(b, 200, 0, W - 400, 18, "兼營營業人申請核准採用直接扣抵法", 12, taCenter);
    AddText(b, 200, 18, W - 400, 18, "進項稅額分攤明細表  正誤清單", 12, taCenter);
    AddText(b, W - 200, 0, 200, 14, "[VKRWR222]", 9, taRightJustify);
    AddCaption(b, 0, 38, 500, 14, ReportVersionLine(), 8);
    AddCaption(b, W - 300, 38, 300, 14, B5("製表日期：") + GetSysDateStr(), 8, taRightJustify);
    AddCaption(b, 0, 54, 420, 14, ban, 9);
    AddCaption(b, 420, 54, 300, 14, ym, 9);
    AddCaption(b, 720, 54, W - 720, 14, B5("不得扣抵比例：") + ScheduleValue(errRec, "NO_CREDIT_RATE") + "%", 9,
               taRightJustify);
    static const char* const heads[] = {"進項稅額合計\r(1)=(2)+(3)+(6)",
                                        "專供課稅(含零稅率)營業用得扣抵稅額 (2)",
                                        "小計\r(3)=(4)+(5)",
                                        "比例計算得扣抵稅額\r(4)=(3)x(1-不得扣抵比例)",
                                        "比例計算不得扣抵稅額\r(5)",
                                        "專供免稅營業使用不得扣抵稅額 (6)"};
    // The first two columns take 214 + 86 = 300 of the 1040, and the six tax columns share the
    // other 740, about 123 each.
    const double kindW = 214, subW = 86, x0 = kindW + subW, cw = (W - x0) / 6, rowH = 18;
    double y = 72;
    vkr::AddBox(b, 0, y, x0, 52);
    vkr::AddDiagonal(b, 0, y, x0, 52);
    AddText(b, x0 - 80, y + 4, 76, 14, "稅額", 8, taRightJustify);
    AddText(b, 4, y + 34, 80, 14, "項目", 8);
    vkr::GridCell(b, x0 + cw * 2, y, cw * 3, 16, B5("供課稅及免稅營業共同使用之稅額"), 8, taCenter);
    for (int k = 0; k < 6; ++k) {
        // Columns (3), (4) and (5) stand under a common heading 16 high, so their own cells start
        // 16 lower and are 36 high; 16 + 36 equals the 52 of the other headings.
        const bool common = k >= 2 && k <= 4;
        vkr::GridCell(b, x0 + cw * k, y + (common ? 16 : 0), cw, common ? 36 : 52, B5(heads[k]), 7, taCenter, true);
    }
    y += 52;
    // Draws one line of the six tax columns and moves y down by it. A column with an empty or
    // missing field name gets its frame but no value, so the grid stays closed.
    auto row = [&](const std::string& sub, const std::vector<std::string>& cols) {
        vkr::GridCell(b, kindW, y, subW, rowH, sub, 8, taCenter);
        for (int k = 0; k < 6; ++k) {
            vkr::AddBox(b, x0 + cw * k, y, cw, rowH);
            if (k < static_cast<int>(cols.size()) && !cols[k].empty()) value(x0 + cw * k, y, cw, rowH, cols[k]);
        }
        y += rowH;
    };
    for (const vkr::DeductVoucherKind& kd : vkr::DeductVoucherKinds()) {
        // The cell of the voucher kind spans two lines and is drawn first, because each call of
        // row moves y.
        vkr::GridCell(b, 0, y, kindW, 2 * rowH, B5(kd.Plain), 7, taLeftJustify, true);
        row(B5("進貨及費用"), vkr::DeductRowColumns(kd.Part, false));
        row(B5("固定資產"), vkr::DeductRowColumns(kd.Part, true));
    }
    vkr::GridCell(b, 0, y, kindW, 2 * rowH, B5("合計"), 8, taCenter);
    row(B5("進貨及費用"), vkr::DeductTotalColumns(false));
    row(B5("固定資產"), vkr::DeductTotalColumns(true));
    vkr::GridCell(b, 0, y, x0 + cw, rowH, B5("得扣抵之進項稅額合計 (2)+(4)"), 8);
    vkr::AddBox(b, x0 + cw, y, cw, rowH);
    value(x0 + cw, y, cw, rowH, "PT_CRD_PURCHS");
    y += rowH + 14;

    // Schedule 2: the foreign services bought, and the tax they owe.
    AddText(b, 0, y, 200, 16, "  403  附表二", 11);
    AddText(b, 200, y, W - 400, 18, "      購買國外勞務應納營業稅額計算表  正誤清單", 12, taCenter);
    y += 20;
    AddCaption(b, 0, y, 420, 14, ban, 9);
    AddCaption(b, 420, y, 300, 14, ym, 9);
    y += 18;
    struct Line {
        const char* caption;
        const char* field;
    };
    static const Line amounts[] = {
        {"合計 (1)=(2)+(3)+(4)", "IM_SERV_PRS_AMT"},  {"供免稅營業用 (2) a", "MJXMP_IM_SRV_AMT"},
        {"供免稅營業用 b", "MJXMP_IM_SRV_B_AMT"},     {"供免稅營業用 c", "MJXMP_IM_SRV_C_AMT"},
        {"供共同使用 (3) d", "SJXMP_IM_SRV_AMT"},     {"供共同使用 e", "SJXMP_IM_SRV_E_AMT"},
        {"供共同使用 f", "SJXMP_IM_SRV_F_AMT"},       {"供課稅營業用 (4)", "MJTXL_IM_SRV_AMT"},
    };
    // The taxes are matched to the amounts by position only, so an entry added to or moved in one
    // list shifts the pairing with the other.
    static const Line taxes[] = {
        {"合計 (5)=(6)+(7)", "IM_SRV_PYBL_TAX"},
        {"供免稅營業使用 (6)=(2)×稅率 g(1%)", "MJXMP_IM_SRV_TAX"},
        {"供免稅營業使用 h(2%)", "MJXMP_IM_SRV_H_TAX"},
        {"供免稅營業使用 i(5%)", "MJXMP_IM_SRV_I_TAX"},
        {"供共同使用 (7)=(3)×不得扣抵比例×稅率 j(1%)", "SJXMP_IM_SRV_TAX"},
        {"供共同使用 k(2%)", "SJXMP_IM_SRV_K_TAX"},
        {"供共同使用 l(5%)", "SJXMP_IM_SRV_L_TAX"},
    };
    // Each half is 520 wide: 370 for the caption and 150 for the value.
    const double half = W / 2, capW = half - 150, lineH = 16;
    vkr::GridCell(b, 0, y, half, lineH, B5("購買國外勞務給付額"), 8, taCenter);
    vkr::GridCell(b, half, y, half, lineH, B5("應納營業稅額"), 8, taCenter);
    y += lineH;
    for (size_t i = 0; i < std::size(amounts); ++i) {
        const double ly = y + lineH * static_cast<double>(i);
        vkr::GridCell(b, 0, ly, capW, lineH, B5(amounts[i].caption), 8);
        vkr::AddBox(b, capW, ly, half - capW, lineH);
        value(capW, ly, half - capW, lineH, amounts[i].field);
        vkr::AddBox(b, half, ly, capW, lineH);
        vkr::AddBox(b, half + capW, ly, half - capW, lineH);
        // There are eight amounts and seven taxes, so the last line keeps an empty pair of frames
        // on the right.
        if (i < std::size(taxes)) {
            AddCaption(b, half + 3, ly + 2, capW - 6, lineH - 3, B5(taxes[i].caption), 8);
            value(half + capW, ly, half - capW, lineH, taxes[i].field);
        }
    }
    y += lineH * static_cast<double>(std::size(amounts)) + 8;
    AddText(b, 0, y, W, 14, "備註：金額後註記[*]者，表示資料異常，請核對釐正資料‧", 9);
    // All positions above came from the local y, so the band gets its final height here, with 18
    // for the note line.
    b->Height = y + 18;
    p.rep.Preview();
}

// Prints the media-file figures beside those of the return. RptData is indexed by box element: n
// holds the media file's text and n + 100 the return's, so 1 is compared with 101. Elements 198
// and 199 carry the invoice count and the filing mode.
void PrintError230(const TCustomInfoParsing& rec, const std::vector<std::string>& RptData) {
    using vkr::AddCaption;
    using vkr::AddText;
    // An index outside the vector reads as an empty text, so a shorter vector leaves blank cells.
    auto at = [&](int i) { return i >= 0 && i < static_cast<int>(RptData.size()) ? RptData[i] : std::string(); };
    // Adds elements as numbers although they arrive as printed texts: a closing "*" and blanks are
    // removed first, so "1200*" counts 1200. An empty text, or one that stoll rejects, counts 0.
    auto sum = [&](std::initializer_list<int> is) {
        std::int64_t s = 0;
        for (int i : is) {
            std::string t = at(i);
            if (!t.empty() && t.back() == '*') t.pop_back();
            t = vkr::TrimBlanks(t);
            try {
                s += t.empty() ? 0 : std::stoll(t);
            } catch (...) {
            }
        }
        return s;
    };
    OnePage p(B5("營業人媒體檔案與申報書對照表"));
    TQRBand* b = p.band;
    const double W = 1040;
    AddText(b, 200, 0, W - 400, 20, "營業人媒體檔案與申報書對照表", 13, taCenter);
    AddText(b, W - 200, 0, 200, 14, "[VKRWR231]", 9, taRightJustify);
    AddCaption(b, W - 200, 16, 200, 14, at(199) == "5" ? B5("彙總報繳") : B5("各單位分別報繳"), 9,
               taRightJustify);
    AddCaption(b, 0, 24, 500, 14, ReportVersionLine(), 8);
    AddCaption(b, 0, 42, 250, 14, B5("統一編號：") + F(rec, "BAN"), 9);
    AddCaption(b, 250, 42, 220, 14, B5("資料所屬年月：") + F(rec, "DATA_YYMM_X5"), 9);
    AddCaption(b, 470, 42, 220, 14, B5("稅籍編號：") + F(rec, "VAT_LOSN_X9"), 9);
    AddCaption(b, W - 250, 42, 250, 14, B5("製表日期：") + GetSysDateStr(), 9, taRightJustify);
    AddCaption(b, 0, 58, 400, 14, B5("銷項發票分數：") + at(198), 9);

    // Sales: each column's media-file value beside the return's.
    const double rowW = 90, zeroCapW = 150, vw = (W - rowW - zeroCapW) / 8, rowH = 18;
    double y = 80;
    // The last group starts further right because the zero-rate group has a caption column of 150
    // in front of its two values: 90 + 400 + 150 + 200 = 840, which leaves exactly the last 200.
    const double colX[4] = {rowW, rowW + 2 * vw, rowW + 4 * vw, rowW + 4 * vw + zeroCapW + 2 * vw};
    static const char* const groups[] = {"應稅銷售額", "應稅稅額", "零稅率銷售額", "免稅銷售額"};
    vkr::AddBox(b, 0, y, rowW, 2 * rowH);
    for (int g = 0; g < 4; ++g) {
        const double x = g == 3 ? colX[3] : colX[g];
        const double gw = g == 2 ? zeroCapW + 2 * vw : 2 * vw;
        vkr::GridCell(b, x, y, gw, rowH, B5(groups[g]), 9, taCenter);
        const double vx = g == 2 ? x + zeroCapW : x;
        if (g == 2) vkr::AddBox(b, x, y + rowH, zeroCapW, rowH);
        vkr::GridCell(b, vx, y + rowH, vw, rowH, B5("媒體檔"), 8, taCenter);
        vkr::GridCell(b, vx + vw, y + rowH, vw, rowH, B5("申報書"), 8, taCenter);
    }
    y += 2 * rowH;
    auto pair = [&](double x, double yy, const std::string& media, const std::string& ret) {
        vkr::GridCell(b, x, yy, vw, rowH, media, 8, taRightJustify);
        vkr::GridCell(b, x + vw, yy, vw, rowH, ret, 8, taRightJustify);
    };
    // The four numbers are the elements for taxable amount, tax, zero-rate amount and exempt
    // amount. A 0 means the line has no such box, and both cells stay blank.
    const struct {
        const char* row;
        int a, b, c, d;
        const char* zeroCaption;
    } rows[] = {{"(31)", 1, 2, 0, 4, ""},
                {"(35)", 5, 6, 7, 8, "加(31+32+35+36) 應附證明"},
                {"(32)", 9, 10, 0, 12, ""},
                {"(36)", 13, 14, 15, 16, "免附證明"},
                {"-(33+34)", 17, 18, 19, 20, "減(33+34)"},
                {"(37)", 52, 53, 0, 62, ""},
                {"-(38)", 63, 64, 0, 0, ""}};
    for (const auto& r : rows) {
        vkr::GridCell(b, 0, y, rowW, rowH, r.row, 9, taCenter);
        const int els[4] = {r.a, r.b, r.c, r.d};
        for (int g = 0; g < 4; ++g) {
            const double vx = g == 2 ? colX[2] + zeroCapW : colX[g];
            if (g == 2) vkr::GridCell(b, colX[2], y, zeroCapW, rowH, B5(r.zeroCaption), 8);
            pair(vx, y, els[g] ? at(els[g]) : std::string(), els[g] ? at(els[g] + 100) : std::string());
        }
        y += rowH;
    }
    // The lines labelled with a minus are taken off: with 1000 in element 1, 200 in element 5 and
    // 50 in element 17, the total is 1150. The return's side uses the same elements plus 100, so a
    // change to one list must be made in the other.
    const std::int64_t m1 = sum({1, 5, 9, 13, 52}) - sum({17, 63}),
                       r1 = sum({101, 105, 109, 113, 152}) - sum({117, 163});
    const std::int64_t m2 = sum({2, 6, 10, 14, 53}) - sum({18, 64}),
                       r2 = sum({102, 106, 110, 114, 153}) - sum({118, 164});
    const std::int64_t s7 = sum({4, 8, 12, 16, 62}) - sum({20}),
                       s8 = sum({104, 108, 112, 116, 162}) - sum({120});
    // One mark serves both sides, so when the totals differ the media file's and the return's
    // figure are starred together.
    const char* m1x = m1 != r1 ? "*" : "";
    const char* m2x = m2 != r2 ? "*" : "";
    vkr::GridCell(b, 0, y, rowW, rowH, B5("合  計:"), 9, taCenter);
    pair(colX[0], y, std::to_string(m1) + m1x, std::to_string(r1) + m1x);
    pair(colX[1], y, std::to_string(m2) + m2x, std::to_string(r2) + m2x);
    vkr::AddBox(b, colX[2], y, zeroCapW, rowH);
    // The zero-rate total is not added up here but shown as RptData delivers it, with any mark it
    // carries.
    pair(colX[2] + zeroCapW, y, at(23), at(123));
    pair(colX[3], y, std::to_string(s7), std::to_string(s8));
    y += rowH + 14;

    // Purchases: the amounts and taxes deductible in proportion.
    const double prowW = 150, pvw = 150;
    vkr::AddBox(b, 0, y, prowW, 2 * rowH);
    AddText(b, 3, y + 2, prowW - 6, 2 * rowH - 4, "(得扣抵) 應比例計算進項稅額", 8)->WordWrap = true;
    vkr::GridCell(b, prowW, y, 2 * pvw, rowH, B5("金額"), 9, taCenter);
    vkr::GridCell(b, prowW + 2 * pvw, y, 2 * pvw, rowH, B5("稅額"), 9, taCenter);
    for (int k = 0; k < 4; ++k)
        vkr::GridCell(b, prowW + pvw * k, y + rowH, pvw, rowH, k % 2 ? B5("申報書") : B5("媒體檔"), 8, taCenter);
    y += 2 * rowH;
    // Each line names its amount element and its tax element. The total line is an ordinary entry,
    // with 44 and 45 read from RptData like the others, not summed from the lines above.
    const struct {
        const char* row;
        int a, b;
    } prow[] = {{"(21+26)", 28, 29}, {"(25)", 32, 33},        {"(22+27)", 36, 37},
                {"(28)", 78, 79},    {"-(23+24+29)", 40, 41}, {"合  計:", 44, 45}};
    for (const auto& r : prow) {
        vkr::GridCell(b, 0, y, prowW, rowH, B5(r.row), 9, taCenter);
        vkr::GridCell(b, prowW, y, pvw, rowH, at(r.a), 8, taRightJustify);
        vkr::GridCell(b, prowW + pvw, y, pvw, rowH, at(r.a + 100), 8, taRightJustify);
        vkr::GridCell(b, prowW + 2 * pvw, y, pvw, rowH, at(r.b), 8, taRightJustify);
        vkr::GridCell(b, prowW + 3 * pvw, y, pvw, rowH, at(r.b + 100), 8, taRightJustify);
        y += rowH;
    }
    y += 8;
    AddText(b, 0, y, W, 14, "備註：金額後註記[*]者，表示媒體檔與申報書間資料有差異，請核對釐正後，再上傳網路申報‧", 9);
    b->Height = y + 18;
    p.rep.Preview();
}

} // namespace chk
