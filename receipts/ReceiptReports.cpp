/*
 * Lays out three kinds of printed page from a decoded record or slip texts and the taxpayer's
 * data: the receipt copy in its three forms, the tax payment notice and the payment slip. For the
 * receipt copy the TqrVKRWR300 constructor runs a ReceiptCopyBuilder, which places labels and
 * boxes at fixed page units and registers the filled-in values by key for Value. It also tags the
 * controls, and Resize goes by these tags when it shrinks the finished page. The notice is filled
 * by a separate Build call that needs sBan set first, whereas the slip is complete once
 * constructed.
 */
#include "receipts/ReceiptReports.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/ReturnFormLayout.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMSlip.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace vkr {

// Found tells an unknown BAN, whose texts all stay empty, from a taxpayer with empty columns. The
// values are trimmed as they are read because the layout code picks font sizes by their byte
// length, where padding would count. Only the first row is used.
TaxpayerInfo LoadTaxpayer(const std::string& ban) {
    TaxpayerInfo t;
    PrintRows rows =
        SelectRows("VKRCODE",
                   "SELECT BAN_NM_X30, RESP_NM_X30, BAN_ADDR_X100, HSN_CD, VAT_LOSN_X9, AGENT_BAN_IDN, "
                   "AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO FROM VKRDB1_APPLYER WHERE BAN = :p0",
                   {ban});
    if (rows.empty()) return t;
    t.Found = true;
    auto g = [&](const char* c) { return std::string(TrimSpaces(rows.Get(0, c))); };
    t.Name = g("BAN_NM_X30");
    t.Resp = g("RESP_NM_X30");
    t.Addr = g("BAN_ADDR_X100");
    t.HsnCd = g("HSN_CD");
    t.Losn = g("VAT_LOSN_X9");
    t.AgentIdn = g("AGENT_BAN_IDN");
    t.TelArea = g("AGENT_TEL_AREA_NO");
    t.TelNo = g("AGENT_TEL_NO");
    t.TelExt = g("AGENT_TEL_EXT_NO");
    // The agent's name needs a second query, which is skipped without an agent number. When that
    // query finds nothing, AgentName stays empty and the rest of the data is still returned.
    if (!t.AgentIdn.empty()) {
        PrintRows a =
            SelectRows("VKRCODE", "SELECT AGENT_BAN_NM FROM VKRDB1_AgentContact WHERE AGENT_BAN_IDN = :p0",
                       {t.AgentIdn});
        if (!a.empty()) t.AgentName = std::string(TrimSpaces(a.Get(0, "AGENT_BAN_NM")));
    }
    return t;
}

// Gives whole units: 30 becomes 19*30/20 = 28, 100 becomes 95 - 1 = 94, and 10.5 becomes 9 (from
// 9.975). 0 stays 0.
double ReducedCoord(double v) {
    // v x 0.95 truncated, with 0.95 held a hair below its value: a whole
    // multiple of 20 ends one lower than 19v/20.
    if (v >= 0 && v == static_cast<double>(static_cast<long long>(v))) {
        // Whole numbers are worked out in integers, so the result at exact multiples does not
        // depend on how a floating-point product happens to round.
        const long long n = static_cast<long long>(v);
        const long long q = 19 * n / 20;
        return static_cast<double>(n > 0 && n % 20 == 0 ? q - 1 : q);
    }
    return static_cast<double>(static_cast<long long>(static_cast<long double>(v) * 0.95L));
}

} // namespace vkr

using vkr::B5;
using vkr::FixedRecord;

namespace {

TQRFont Kai(double size, bool bold = false) {
    TQRFont f;
    f.Name = B5("標楷體");
    f.Size = size;
    f.Bold = bold;
    return f;
}

TQRFont Roman(double size = 9) {
    TQRFont f;
    f.Name = "Times New Roman";
    f.Size = size;
    f.Bold = true;
    return f;
}

// Takes text that is already Big5, such as record and database values; U does the same for UTF-8
// literals and converts them first. Text sent through the wrong one of the two comes out garbled.
// The font is set after AddCaption so that Kai is the one that stays.
TQRLabel* Txt(TQRBand* b, double l, double t, double w, double h, const std::string& big5, double size = 9,
              TAlignment a = taLeftJustify, int tag = 0) {
    TQRLabel* x = vkr::AddCaption(b, l, t, w, h, big5, size, a);
    x->Font = Kai(size);
    x->Tag = tag;
    return x;
}

TQRLabel* U(TQRBand* b, double l, double t, double w, double h, const char* utf8, double size = 9,
            TAlignment a = taLeftJustify, int tag = 0) {
    return Txt(b, l, t, w, h, B5(utf8), size, a, tag);
}

// The tag matters only to the two forms that Resize handles: it selects the shapes that are moved
// after the shrinking.
TQRShape* Box(TQRBand* b, double l, double t, double w, double h, int tag = 0) {
    TQRShape* s = vkr::AddBox(b, l, t, w, h);
    s->Tag = tag;
    return s;
}

} // namespace

// Holds references to the report and to its input, so it may not outlive the constructor call that
// creates it. fontSize is read each time something is placed: a form that wants another size has
// to set it before its first label, as Form403 does.
struct ReceiptCopyBuilder {
    TqrVKRWR300& rep;
    const FixedRecord& r;
    const vkr::TaxpayerInfo& tp;
    const std::tm& today;
    double fontSize = 8;

    // Places a value and registers it under its key for Value. Values are drawn one point larger
    // than fontSize: amounts in Times New Roman, other texts in bold Kai, which replaces the plain
    // Kai that Txt has set. The key should be used once per page, since Value returns the first
    // match.
    TQRLabel* Val(TQRBand* b, const std::string& key, double l, double t, double w, double h,
                  const std::string& v, TAlignment a = taLeftJustify, bool number = false, int tag = 0) {
        TQRLabel* x = Txt(b, l, t, w, h, v, fontSize + 1, a, tag);
        x->Font = number ? Roman(fontSize + 1) : Kai(fontSize + 1, true);
        // An eleven-digit amount is drawn smaller rather than cut.
        if (number) x->MinFontSize = 4;
        rep.values_.emplace_back(key, x);
        return x;
    }
    // Passes the field as stored, not stripped by Str, so ReceiptAmount sees its full width with
    // any leading characters. Count, in contrast, hands over the stripped text.
    std::string Amt(const std::string& field) const { return vkr::ReceiptAmount(r.Raw(field)); }

    // The grids and fixed texts of the return form, with this copy's fonts
    // and the receipt's amounts.
    void Form(TQRBand* b, int tag, double dy = 0) {
        // LayReturnForm owns the geometry of the return form; the pen only tells it how to draw.
        // Both callbacks route through this builder's helpers, so the receipt's fonts, tags and
        // registered values also apply to the grid. The pen is local and its Value callback
        // captures this builder, so it must not be kept after the call.
        vkr::FormPen pen;
        pen.Dy = dy;
        pen.CaptionSize = fontSize - 1;
        pen.Tag = tag;
        pen.Receipt = true;
        pen.Label = [](TQRBand* band, double l, double t, double w, double h, const std::string& big5,
                       double size, TAlignment a) { return Txt(band, l, t, w, h, big5, size, a); };
        pen.Value = [this, tag](TQRBand* band, const vkr::FormCell& c, double l, double t, double w,
                                double h) {
            // The key is "B" and the box number, so the amount of box 1 is found later with
            // Value("B1").
            Val(band, "B" + std::to_string(c.Box), l, t, w, h, Amt(c.Column), taRightJustify, true, tag);
        };
        vkr::LayReturnForm(b, vkr::ReturnForm(rep.Form()), pen);
    }

    // The heading and the form's notes, one line each (UTF-8).
    std::string NoteText(const char* heading) const {
        // Joins the notes with carriage returns but puts the first one right behind the heading:
        // notes A and B give heading + "A\rB". The result stays UTF-8, because Foot hands it to U
        // for conversion.
        std::string t = heading;
        const auto& notes = vkr::ReturnForm(rep.Form()).Notes;
        for (size_t i = 0; i < notes.size(); ++i)
            t += (i ? "\r" : "") + notes[i];
        return t;
    }

    std::string County() const { return vkr::CountyText(r.Str("HSN_CD")); }

    // Period, BAN, name and registration number of the header.
    void Header(TQRBand* h, const char* title, const char* subtitle, double width, int tag, int vtag,
                bool marks) {
        // `tag` goes on the labels and boxes, `vtag` on the vertical lines of the mark box. They
        // are separate because Resize moves labels of 401 only for tag 1000 but shapes for 1000
        // and for 100.
        auto* t = U(h, 0, 0, width, 24, title, 16, taCenter, tag);
        t->Font.Bold = true;
        U(h, 0, 26, width, 16, subtitle, 10, taCenter, tag);
        U(h, width - 180, 4, 180, 16, "第二聯：收執聯", 11, taRightJustify, tag);
        U(h, 0, 48, 90, 16, "所屬年月份：", 10, taLeftJustify, tag);
        Val(h, "PERIOD", 90, 48, 260, 16,
            vkr::PeriodText(r.Str("DATA_YYMM_X5"), r.Str("VAT_FLG_MODE"), std::string(6, ' ')), taLeftJustify,
            false, tag);
        U(h, 0, 94, 200, 14, "金額單位:新臺幣元", 8, taLeftJustify, tag);
        if (!marks) return;
        // One row of 28 units: the name, in two lines, needs it.
        const double rh = 26;
        Box(h, 0, 66, 80, rh, tag);
        U(h, 2, 72, 76, 16, "統 一 編 號", 9, taCenter, tag);
        Box(h, 80, 66, 100, rh, tag);
        Val(h, "BAN", 84, 72, 92, 16, r.Str("BAN"), taLeftJustify, false, tag);
        Box(h, 180, 66, 70, rh, tag);
        U(h, 182, 72, 66, 16, "營業人名 稱", 9, taCenter, tag);
        Box(h, 250, 66, 270, rh, tag);
        Name(h, 253, 67, 264, rh - 2, tag);
        Box(h, 520, 66, 70, rh, tag);
        U(h, 522, 72, 66, 16, "稅 籍 編 號", 9, taCenter, tag);
        Box(h, 590, 66, 110, rh, tag);
        Val(h, "LOSN", 594, 72, 102, 16, r.Str("VAT_LOSN_X9"), taLeftJustify, false, tag);
        // The mark box.
        const double mx = width - 320;
        // With a width of 1,040 the mark box runs from 720 to 1,040 and keeps 20 units clear of
        // the row on its left, whose last cell ends at 590+110 = 700.
        Box(h, mx, 44, 320, 64, tag);
        U(h, mx + 2, 50, 26, 56, "註記欄", 8, taCenter, tag)->WordWrap = true;
        vkr::AddVLine(h, mx + 30, 44, 64)->Tag = vtag;
        U(h, mx + 34, 48, 150, 16, "核 准 按 月 申 報", 9, taLeftJustify, tag);
        Val(h, "MK_MONTH", mx + 200, 48, 30, 16, r.Str("VAT_FLG_MODE") == "2" ? "V" : " ", taCenter, false,
            tag);
        U(h, mx + 34, 68, 60, 40, "核准 合併 總繳 單位", 7, taCenter, tag)->WordWrap = true;
        vkr::AddVLine(h, mx + 96, 64, 44)->Tag = vtag;
        U(h, mx + 100, 68, 120, 16, "總機構彙總報繳", 9, taLeftJustify, tag);
        U(h, mx + 100, 88, 120, 16, "各單位分別申報", 9, taLeftJustify, tag);
        // The mark counts only when it is a single ASCII digit. "1" ticks the upper line and "2"
        // the lower; an empty field or another character gives 0 and ticks neither. Both labels
        // are placed in either case, with a blank for no tick, so their keys exist on every page
        // with a mark box.
        const std::string mk = r.Str("TOTAL_PAID_MK");
        const int m =
            vkr::IsAsciiDigit(mk.empty() ? 'x' : static_cast<unsigned char>(mk[0])) && mk.size() == 1
                ? mk[0] - '0'
                : 0;
        Val(h, "MK_TP1", mx + 230, 68, 30, 16, m == 1 ? "V" : " ", taCenter, false, tag);
        Val(h, "MK_TP2", mx + 230, 88, 30, 16, m == 2 ? "V" : " ", taCenter, false, tag);
    }

    // Sizes and wrap widths are counted in Big5 bytes, two for a Chinese character: on 401 a name
    // of 13 characters has 26 bytes, is over 24 and drops from 9 to 7 points. The length is tested
    // on the unwrapped name, because the breaks that CutChineseWrap adds would count as well. The
    // wrapped text replaces the caption given to Val.
    void Name(TQRBand* b, double l, double t, double w, double h, int tag = 0) {
        const std::string& n = tp.Name;
        auto* x = Val(b, "NAME", l, t, w, h, n, taLeftJustify, false, tag);
        if (rep.Form() == 1) {
            if (n.size() > 24) x->Font.Size = 7;
            x->Caption = CutChineseWrap(n, 32);
        } else if (rep.Form() == 3) {
            if (n.size() > 20) x->Font.Size = 5;
            x->Caption = CutChineseWrap(n, 30);
        } else {
            x->Font.Size = 12;
            x->Caption = CutChineseWrap(n, 38);
        }
    }

    // Unlike the name, this text is not wrapped; a long one only gets a smaller font. On 401 the
    // limit is 24 bytes, on 403 it is 22, and 404 uses 12 points whatever the length.
    void Resp(TQRBand* b, double l, double t, double w, double h, int tag = 0) {
        auto* x = Val(b, "RESP", l, t, w, h, tp.Resp, taLeftJustify, false, tag);
        if (rep.Form() == 1 && tp.Resp.size() > 24) x->Font.Size = 7;
        if (rep.Form() == 3 && tp.Resp.size() > 22) x->Font.Size = 6;
        if (rep.Form() == 4) x->Font.Size = 12;
    }

    // The font is chosen by the address alone, while the text that is wrapped also has the county
    // in front. The limits therefore leave room for the county; a change to one of them has to
    // allow for it. On 404 an address of up to 40 bytes gets 10 points, a longer one 8 points and
    // a wider wrap.
    void Addr(TQRBand* b, double l, double t, double w, double h, int tag = 0) {
        const std::string a = tp.Addr;
        auto* x = Val(b, "ADDR", l, t, w, h, County() + a, taLeftJustify, false, tag);
        const std::string full = County() + a;
        if (rep.Form() == 1) {
            if (a.size() > 66) x->Font.Size = 7;
            x->Caption = CutChineseWrap(full, 70);
        } else if (rep.Form() == 3) {
            if (a.size() > 70) x->Font.Size = 6;
            x->Caption = CutChineseWrap(full, 80);
        } else if (a.size() <= 40) {
            x->Font.Size = 10;
            x->Caption = CutChineseWrap(full, 40);
        } else {
            x->Font.Size = 8;
            x->Caption = CutChineseWrap(full, 46);
        }
    }

    // The receipt block: caption, value, unit per line.
    // The receipt block: caption, value, unit per line, `width` wide. A
    // caption longer than its part of the line is drawn smaller.
    void
    ReceiptBlock(TQRBand* b, double x, double y, double lineH, double width,
                 const std::vector<std::tuple<const char*, std::string, std::string, std::string>>& lines,
                 int tag) {
        // Room for two full-width characters at the value's font size, converted from points to
        // units at 96 per inch, plus 2. With fontSize 8 that is 2*9*96/72 + 2 = 26.
        const double unitW = 2 * (fontSize + 1) * 96 / 72 + 2;
        const double valueW = std::min(180.0, width * 0.4);
        // The caption gets what the value and the unit leave. On 401 the width 465 gives a value
        // part of 180 (0.4*465 = 186 is capped) and a caption part of 465-180-26-4 = 255; on 404
        // the width 356 gives 142.4 and 183.6.
        const double capW = width - valueW - unitW - 4;
        for (const auto& [cap, key, value, unit] : lines) {
            auto* c = U(b, x, y, capW, lineH, cap, fontSize, taRightJustify, tag);
            c->MinFontSize = 4;
            auto* v = Val(b, key, x + capW + 2, y, valueW, lineH, value, taLeftJustify, false, tag);
            v->MinFontSize = 4;
            // A line without a unit gets no unit label, so Value returns null for its "_UNIT" key,
            // as with the dates.
            if (!unit.empty())
                Val(b, key + "_UNIT", x + capW + valueW + 4, y, unitW, lineH, unit, taLeftJustify, false, tag);
            y += lineH;
        }
    }

    // Draws a thick outer frame, which the report remembers in frame_, and a thin one 6 units
    // inside it. The four lines of text share the height left after 8 units at top and bottom: on
    // 401 (130-16)/4 = 28.5 each.
    void Stamp(TQRBand* b, double x, double y, double w, double h, int tag) {
        rep.frame_ = Box(b, x, y, w, h, tag);
        rep.frame_->PenWidth = 4;
        Box(b, x + 6, y + 6, w - 12, h - 12, tag);
        const double lh = (h - 16) / 4;
        Txt(b, x + 8, y + 8, w - 16, lh, vkr::MinistryName(), fontSize + 1, taCenter, tag);
        Val(b, "OFFICE", x + 8, y + 8 + lh, w - 16, lh, vkr::TaxOfficeText(r.Str("HSN_CD"), today), taCenter,
            false, tag);
        Val(b, "STAMP_DATE", x + 8, y + 8 + 2 * lh, w - 16, lh, vkr::StampDateText(r.Str("FLG_DATE")),
            taCenter, false, tag);
        U(b, x + 8, y + 8 + 3 * lh, w - 16, lh, "營業稅網路申報收件章", fontSize + 1, taCenter, tag);
    }

    void DeclarantBlock(TQRBand* b, double x, double y, int tag) {
        // The columns below add up to 660 units, and head and rows to 20+22+22 = 64. The forms
        // rely on this: 401 starts its notes at 666 and 403 its receipt block at 664, both just
        // right of the table.
        const vkr::DeclarantRow d = vkr::Declarant(r, rep.Form() == 1 ? " #" : "#");
        const std::vector<double> w = {70, 90, 120, 150, 230};
        const char* heads[] = {"申辦情形", "姓名", "身分證統一編號", "電話", "登錄文(字)號"};
        double cx = x;
        for (int i = 0; i < 5; ++i) {
            Box(b, cx, y, w[i], 20, tag);
            U(b, cx + 2, y + 3, w[i] - 4, 14, heads[i], fontSize, taCenter, tag);
            cx += w[i];
        }
        for (int row = 0; row < 2; ++row) {
            const double ry = y + 20 + row * 22;
            // True for exactly one of the two rows: the first when the taxpayer filed itself, the
            // second when an agent did. The other row still gets its labels, with empty text, so
            // the SELF_ and AGENT_ keys can both be looked up.
            const bool filled = (row == 0) == d.SelfFiled;
            const std::string k = row == 0 ? "SELF_" : "AGENT_";
            cx = x;
            for (int i = 0; i < 5; ++i) {
                Box(b, cx, ry, w[i], 22, tag);
                cx += w[i];
            }
            U(b, x + 2, ry + 4, w[0] - 4, 14, row == 0 ? "自行申報" : "委任申報", fontSize, taCenter, tag);
            Val(b, k + "NAME", x + w[0] + 2, ry + 4, w[1] - 4, 14, filled ? d.Name : "", taLeftJustify, false,
                tag);
            Val(b, k + "ID", x + w[0] + w[1] + 2, ry + 4, w[2] - 4, 14, filled ? d.Id : "", taLeftJustify,
                false, tag);
            Val(b, k + "TEL", x + w[0] + w[1] + w[2] + 2, ry + 4, w[3] - 4, 14, filled ? d.Phone : "",
                taLeftJustify, false, tag);
            const double rx = x + w[0] + w[1] + w[2] + w[3];
            // Self-filing has no registration number, so that cell is struck through with a
            // diagonal and gets no value label; AGENT_REG exists for the second row only.
            if (row == 0) {
                auto* diag = vkr::AddDiagonal(b, rx, ry, w[4], 22);
                diag->Tag = tag;
            } else {
                std::string reg = filled ? d.Registration : "";
                if (rep.Form() == 1) reg = CutChineseWrap(reg, 16);
                auto* l = Val(b, "AGENT_REG", rx + 2, ry + 1, w[4] - 4, 20, reg, taLeftJustify, false, tag);
                l->Font.Size = rep.Form() == 1 ? 7 : fontSize;
                // Three lines of 16 bytes (401) or one long line: drawn
                // smaller rather than cut.
                l->MinFontSize = 4;
            }
        }
    }

    // A rectangle of the layout; for the receipt block its height is the
    // height of one line.
    struct Place {
        // Groups the four numbers so that the calls of Foot stay readable with three places each.
        double x, y, w, h;
    };
    // The receipt block, the stamp box, the declarant block at `declarantTop`
    // and the notes (UTF-8, wrapped, drawn smaller rather than cut).
    void Foot(TQRBand* d, const std::vector<std::tuple<const char*, std::string, std::string, std::string>>& lines,
              Place block, Place stamp, double declarantTop, Place note, const std::string& noteText,
              double noteSize, int tag) {
        // The block grows downwards by one line height for each entry, and nothing stops it at the
        // parts below. A form that adds an entry has to check the space left: on 401 eleven lines
        // of 19 run from 310 to 519, and the declarant table starts at 530.
        ReceiptBlock(d, block.x, block.y, block.h, block.w, lines, tag);
        Stamp(d, stamp.x, stamp.y, stamp.w, stamp.h, tag);
        DeclarantBlock(d, 0, declarantTop, tag);
        auto* n = U(d, note.x, note.y, note.w, note.h, noteText.c_str(), noteSize, taLeftJustify, tag);
        n->WordWrap = true;
        n->MinFontSize = 5;
    }

    // These three lines open the block on each form; the counts of the form follow, and Tail adds
    // the closing three. Tail has to be called after the counts, because the order of the list is
    // the order on paper.
    std::vector<std::tuple<const char*, std::string, std::string, std::string>> CommonHead() const {
        return {{"收件編號：", "RECEIPT_NO", vkr::ReceiptNo(r), ""},
                {"申報日期：", "FLG_DATE_X7", vkr::FilingDateText(r.Str("FLG_DATE_X7")), ""},
                {"申報次數：", "FLG_TMS",
                 rep.Form() == 1 ? r.Str("FLG_TMS_X2") : vkr::ReceiptNumberField(r.Str("FLG_TMS_X2")),
                 B5("次")}};
    }
    // PaidTaxText sets the amount and the unit together, so the unit shown depends on the receipt
    // instead of being fixed as for the counts.
    void Tail(std::vector<std::tuple<const char*, std::string, std::string, std::string>>& lines) const {
        std::string paid, unit;
        vkr::PaidTaxText(r, paid, unit);
        lines.push_back({"已納稅額：", "PAID", paid, unit});
        lines.push_back(
            {"最後異動日期：", "FLG_DATE", vkr::ChangeDateText(r.Str("FLG_DATE"), rep.Form() != 3), ""});
        lines.push_back({"製表日期：", "PRINT_DATE", vkr::PrintDateText(today), ""});
    }
    std::string Count(const char* f) const { return vkr::ReceiptCount(r.Str(f)); }

    // Tag 1000 for the header and 100 for its lines make Resize push the heading down by 10 units;
    // the detail has tag 0 and is only shrunk. A control placed in the header with another tag
    // would be left behind by that move.
    void Form401() {
        rep.Page.Orientation = poLandscape;
        rep.Page.TopMargin = 10;
        rep.Page.BottomMargin = 0;
        rep.Page.LeftMargin = 10;
        rep.Page.RightMargin = 0;
        rep.ReportTitle = B5("營業人銷售額與稅額申報書(401)"); // the receipt, not the return list
        const double W = 1040;
        TQRBand* h = rep.AddBand(rbPageHeader);
        h->Height = 112;
        Header(h, "營業人銷售額與稅額申報書(401)", "(一般稅額計算----專營應稅營業人使用)", W, 1000, 100,
               true);
        TQRBand* d = rep.AddBand(rbDetail);
        d->Height = 640;
        FirstLine(d, 26);
        Form(d, 0);
        auto lines = CommonHead();
        lines.push_back({"進銷項筆數：", "P_S_ITEM_NUMS", Count("P_S_ITEM_NUMS"), B5("筆")});
        lines.push_back({"法院拍賣進項資料筆數：", "AUC_APLY_NUMS", Count("AUC_APLY_NUMS"), B5("筆")});
        lines.push_back({"零稅率銷售額筆數：", "ZTX_S_ITEM_NUM", Count("ZTX_S_ITEM_NUM"), B5("筆")});
        lines.push_back(
            {"營業人申報固定資產 退稅清單筆數：", "FAR_APLY_NUMS", Count("FAR_APLY_NUMS"), B5("筆")});
        lines.push_back({"營業人購買舊乘人小汽車及機車進項憑證明細筆數：", "MOTO_PS_NUMS",
                         Count("MOTO_PS_NUMS"), B5("筆")});
        Tail(lines);
        Foot(d, lines, {575, 310, 465, 19}, {896, 28, 144, 130}, 530, {666, 530, 374, 100}, NoteText("說明："), 7, 0);
    }

    // The first line of the detail, `rh` high (the address takes two
    // lines), ending at 1040 units: inside the 10 mm right margin.
    void FirstLine(TQRBand* d, double rh, int tag = 0) {
        // The cells are 80+160+70+520+90+120 = 1,040 wide. The widths and the starts are written
        // out separately, so changing one cell means moving those to its right.
        Box(d, 0, 0, 80, rh, tag);
        U(d, 2, 4, 76, 14, "負責人姓 名", fontSize + 1, taCenter, tag);
        Box(d, 80, 0, 160, rh, tag);
        Resp(d, 84, 4, 152, 16, tag);
        Box(d, 240, 0, 70, rh, tag);
        U(d, 242, 4, 66, 14, "營業地址", fontSize + 1, taCenter, tag);
        Box(d, 310, 0, 520, rh, tag);
        Addr(d, 313, 1, 514, rh - 2, tag);
        Box(d, 830, 0, 90, rh, tag);
        U(d, 832, 4, 86, 14, "使用發票份數", fontSize + 1, taCenter, tag);
        Box(d, 920, 0, 120, rh, tag);
        Val(d, "USE_INVO_COPY", 922, 4, 94, 14, Amt("USE_INVO_COPY_N10"), taRightJustify, true, tag);
        U(d, 1017, 4, 21, 14, "份", fontSize + 1, taLeftJustify, tag);
    }

    void Form403() {
        // Set before the first label, since the form has thirteen lines in its receipt block and
        // less room for them: at 13 units each they run from 474 to 643 in a band of 660.
        fontSize = 7;
        rep.Page.Orientation = poLandscape;
        rep.Page.TopMargin = 5;
        rep.Page.BottomMargin = 0;
        rep.Page.LeftMargin = 10;
        rep.Page.RightMargin = 10;
        rep.ReportTitle = B5("營業人銷售額與稅額申報書(403)"); // the receipt, not the return list
        const double W = 1040;
        // Marks everything in the detail. Resize lifts controls with this tag by 8 units after
        // shrinking, while the header, with tag 0, stays where it is.
        const int T = 5000;
        TQRBand* h = rep.AddBand(rbPageHeader);
        h->Height = 112;
        Header(h, "營業人銷售額與稅額申報書(403)", "(一般稅額計算─ 兼營免稅、特種稅額計算營業人使用) ", W, 0,
               0, true);
        TQRBand* d = rep.AddBand(rbDetail);
        d->Height = 660;
        FirstLine(d, 25, T);
        Form(d, T);
        auto lines = CommonHead();
        lines.push_back({"進銷項筆數：", "P_S_ITEM_NUMS", Count("P_S_ITEM_NUMS"), B5("筆")});
        lines.push_back({"零稅率銷售額筆數：", "ZTX_S_ITEM_NUM", Count("ZTX_S_ITEM_NUM"), B5("筆")});
        lines.push_back({"法院拍賣進項資料筆數：", "AUC_APLY_NUMS", Count("AUC_APLY_NUMS"), B5("筆")});
        lines.push_back(
            {"營業人申報固定資產退稅清單筆數：", "FAR_APLY_NUMS", Count("FAR_APLY_NUMS"), B5("筆")});
        lines.push_back({"兼營營業人採用直接扣抵法 附件表件數：", "DCRD_NUMS", Count("DCRD_NUMS"), B5("件")});
        lines.push_back({"營業人購買舊乘人小汽車 及機車進項憑證明細筆數：", "MOTO_PS_NUMS",
                         Amt("MOTO_PS_NUMS"), B5("筆")});
        lines.push_back({"兼營營業人(含採用直接扣抵法) 營業稅額調整計算表筆數：", "ADJU_TAX_NUMS",
                         Count("ADJU_TAX_NUMS"), B5("筆")});
        Tail(lines);
        // The receipt block below the foreign services and right of the
        // declarant block.
        Foot(d, lines, {664, 474, 376, 13}, {880, 214, 160, 120}, 530, {0, 600, 656, 30},
             std::string("說    明：") + vkr::ReturnRightsNote(), 7, T);
    }

    // Leaves the tags at 0, because Resize returns at once for this form. It also draws its own
    // heading instead of calling Header: the BAN, name and registration number stand here in a
    // table at the top of the detail.
    void Form404() {
        rep.Page.Orientation = poLandscape;
        rep.Page.TopMargin = rep.Page.BottomMargin = rep.Page.LeftMargin = rep.Page.RightMargin = 10;
        rep.ReportTitle = B5("營業人銷售額與稅額申報書(404)"); // the receipt, not the return list
        const double W = 1040;
        TQRBand* h = rep.AddBand(rbPageHeader);
        h->Height = 70;
        auto* t = U(h, 0, 0, W, 24, "營業人銷售額與稅額申報書(404)", 16, taCenter);
        t->Font.Bold = true;
        U(h, 0, 26, W, 16, "(專營特種稅額計算營業人使用)", 10, taCenter);
        U(h, W - 180, 4, 180, 16, "第二聯：收執聯", 11, taRightJustify);
        U(h, W - 180, 50, 180, 16, "金額單位：新臺幣元", 8, taRightJustify);
        U(h, 0, 48, 90, 16, "所屬年月份：", 10);
        Val(h, "PERIOD", 90, 48, 260, 16,
            vkr::PeriodText(r.Str("DATA_YYMM_X5"), r.Str("VAT_FLG_MODE"), std::string(6, ' ')));
        TQRBand* d = rep.AddBand(rbDetail);
        d->Height = 620;
        const double cw[] = {110, 330, 110, 440};
        const char* caps[3][2] = {{"統   一   編   號", "負 責 人 姓 名"},
                                  {"營 業 人 名    稱", "營  業  地  址"},
                                  {"稅   籍   編   號", "使用發票 份 數"}};
        // The name (two lines at 12 pt) and the address (three at 8 pt)
        // need a taller second row; the form moves down by what it grows.
        const double rowTop[] = {0, 30, 78}, rowH[] = {30, 48, 30};
        // Draws only the grid and the captions. The values are placed afterwards at fixed heights
        // that must agree with rowTop: 8 and 4 fall in the first row, 32 in the second (30 to 78)
        // and 86 in the third (78 to 108).
        for (int row = 0; row < 3; ++row) {
            const double y = rowTop[row], rh = rowH[row];
            double x = 0;
            for (double w : cw) {
                Box(d, x, y, w, rh);
                x += w;
            }
            U(d, 2, y + (rh - 14) / 2, cw[0] - 4, 14, caps[row][0], 9, taCenter);
            U(d, cw[0] + cw[1] + 2, y + (rh - 14) / 2, cw[2] - 4, 14, caps[row][1], 9, taCenter);
        }
        Val(d, "BAN", cw[0] + 4, 8, cw[1] - 8, 16, r.Str("BAN"));
        Resp(d, cw[0] + cw[1] + cw[2] + 4, 4, cw[3] - 8, 22);
        Name(d, cw[0] + 4, 32, cw[1] - 8, 44);
        Addr(d, cw[0] + cw[1] + cw[2] + 4, 32, cw[3] - 8, 44);
        Val(d, "LOSN", cw[0] + 4, 86, cw[1] - 8, 16, r.Str("VAT_LOSN_X9"));
        Val(d, "USE_INVO_COPY", cw[0] + cw[1] + cw[2] + 4, 86, 200, 16, Amt("USE_INVO_COPY_N10"),
            taRightJustify, true);
        U(d, cw[0] + cw[1] + cw[2] + 210, 86, 20, 16, "份");
        // The 10 is handed on as pen.Dy and shifts the whole return form down, below the table
        // above it.
        Form(d, 0, 10);
        auto lines = CommonHead();
        lines.push_back({"進銷項筆數：", "P_S_ITEM_NUMS", Count("P_S_ITEM_NUMS"), B5("筆")});
        lines.push_back({"法院拍賣進項筆數：", "AUC_APLY_NUMS", Count("AUC_APLY_NUMS"), B5("筆")});
        lines.push_back({"零稅率銷售額筆數：", "ZTX_S_ITEM_NUM", Count("ZTX_S_ITEM_NUM"), B5("筆")});
        lines.push_back(
            {"直接扣抵件數：", "DCRD_NUMS", vkr::ReceiptNumberField(r.Str("DCRD_NUMS")), B5("件")});
        Tail(lines);
        Foot(d, lines, {684, 110, 356, 20}, {820, 330, 200, 140}, 490, {0, 570, 900, 30}, NoteText("說明："), 8, 0);
    }
};

TqrVKRWR300::TqrVKRWR300(int form, const FixedRecord& receipt, const vkr::TaxpayerInfo& taxpayer,
                         const std::tm& today)
    : form_(form) {
    // The detail band prints once: each copy is one page.
    BeforePrint = [this](TQuickRep&, bool&) { rows_ = 0; };
    // The counter is 0 on the first call, so one detail is printed and the second call ends the
    // report. BeforePrint sets it back, without which a second print of the same object would have
    // no detail.
    OnNeedData = [this](TQuickRep&, bool& more) { more = rows_++ == 0; };
    // The builder works on a report whose form_ is already set, which it needs because it asks
    // rep.Form() for sizes and texts. A form other than 1 or 3 is laid out as 404.
    ReceiptCopyBuilder b{*this, receipt, taxpayer, today};
    if (form == 1)
        b.Form401();
    else if (form == 3)
        b.Form403();
    else
        b.Form404();
}

// Returns null for a key that was not placed on this form, so a caller has to test the result;
// MK_TP1, for example, exists on 401 and 403 but not on 404.
TQRCustomLabel* TqrVKRWR300::Value(const std::string& key) const {
    for (const auto& [k, l] : values_)
        if (k == key) return l;
    return nullptr;
}

// Works on the controls in place, so a second call would shrink the page again. It has to run
// after the layout is complete, since controls added later would keep their full size.
void TqrVKRWR300::Resize() {
    if (form_ != 1 && form_ != 3) return;
    for (const auto& band : Bands())
        for (const auto& c : band->Controls()) {
            TQRPrintable* p = c.get();
            const bool label = dynamic_cast<TQRCustomLabel*>(p) != nullptr;
            const bool line = dynamic_cast<TQRLine*>(p) != nullptr;
            auto* shape = dynamic_cast<TQRShape*>(p);
            if (!label && !line && !shape) continue;
            p->Top = vkr::ReducedCoord(p->Top);
            p->Left = vkr::ReducedCoord(p->Left);
            // A shape one unit thick is a line, and ReducedCoord(1) is 19/20 = 0, which would make
            // it vanish. Its thin side is therefore kept while position and length are still
            // reduced.
            if (!shape || p->Height > 1) p->Height = vkr::ReducedCoord(p->Height);
            if (!shape || p->Width > 1) p->Width = vkr::ReducedCoord(p->Width);
            // The shifts come after the reduction, so they are full units. A heading box of 401 at
            // left 180 and top 66 goes to 170+10 = 180 and 62+10 = 72.
            p->Left += 10;
            // The boxes shrink, the letters keep their size: a text that
            // no longer fits its smaller box is drawn a little smaller.
            if (auto* l = dynamic_cast<TQRCustomLabel*>(p); l && l->MinFontSize <= 0) l->MinFontSize = l->Font.Size * 0.88;
            if (form_ == 1 && ((label && p->Tag == 1000) || (shape && (p->Tag == 1000 || p->Tag == 100))))
                p->Top += 10;
            // The detail of 403 moves up by 8 where the heading of 401 moves down by 10; both act
            // on the reduced position.
            if (form_ == 3 && p->Tag == 5000) p->Top -= 8;
        }
}

// --- the tax payment notice ----------------------------------------------------

TqrVKRWR401::TqrVKRWR401() {
    Page.Orientation = poLandscape;
    Page.TopMargin = Page.BottomMargin = Page.LeftMargin = Page.RightMargin = 5;
    ReportTitle = B5("營業稅電子申報繳稅通知");
}

// The taxpayer is looked up by sBan, not by the BAN in the record, so the caller has to set it to
// the same taxpayer. An unknown one still gives a page, with the taxpayer's lines left empty and
// the receipt's lines filled.
void TqrVKRWR401::Build(const FixedRecord& r, const std::tm& today) {
    const vkr::TaxpayerInfo tp = vkr::LoadTaxpayer(sBan);
    const double W = 1085;
    TQRBand* b = AddBand(rbTitle);
    b->Height = 740;
    const std::string hsn = r.Str("HSN_CD");
    // The office is looked up by HSN_CD and the first two characters of the registration number.
    // The lookup answers with the text "null" when there is no entry; a text with gaps is then
    // printed, so the heading still names the kinds of office.
    std::string office = GetDESCByID("OR", hsn + r.Str("VAT_LOSN_X9").substr(0, 2));
    if (office == "null") office = B5("    分局 / 稽徵所 (服務處)");
    auto* o =
        Txt(b, 0, 0, W, 30, vkr::MinistryName() + vkr::TaxOfficeText(hsn, today) + office, 18, taCenter);
    o->Font.Bold = true;
    auto* t = U(b, 0, 40, W, 30, "營  業  稅  電  子  申  報  繳  稅  通  知", 20, taCenter);
    t->Font.Bold = true;
    Txt(b, 0, 84, W, 20,
        B5("所屬年月份：") +
            vkr::PeriodText(r.Str("DATA_YYMM_X5"), r.Str("VAT_FLG_MODE"), std::string(4, ' ')),
        13, taCenter);
    const double top = 120, rowH = 50, mid = W / 2;
    // The address uses the county of the taxpayer's own row, while the heading uses the HSN_CD of
    // the receipt. The word "null" is removed here too, as it would otherwise be printed in front
    // of the address.
    std::string county = tp.HsnCd.empty() ? std::string() : GetDESCByID("CT", tp.HsnCd);
    if (county == "null") county.clear();
    struct Line {
        const char* cap;
        std::string value;
    };
    const std::vector<Line> left = {
        {"統 一 編 號", tp.Found ? sBan : std::string()},
        {"營業人 名稱", CutChineseWrap(tp.Name, 30)},
        {"稅 籍 編 號", tp.Losn},
        {"負責人 姓名", tp.Resp},
        {"營 業 地 址", county + tp.Addr},
        {"應 納 稅 額", vkr::ReceiptAmount(r.Raw("FLG_TAX_S10"))},
    };
    const std::vector<Line> right = {
        {"申    報    書", vkr::FormCodeOf(r.Str("DATA_TP"))},
        {"收  件  編  號", vkr::ReceiptNo(r)},
        {"申  報  日  期", std::string(vkr::TrimSpaces(vkr::FilingDateText(r.Str("FLG_DATE_X7"))))},
        {"申  報  次  數", r.Str("FLG_TMS_X2")},
        {"申報代理人名稱", tp.AgentName},
        {"繳  納  期  限", vkr::NoticeDeadline(r.Str("DATA_YYMM_X5"))},
        {"製  表  日  期", vkr::NoticePrintDateText(today)},
    };
    // Seven rows of 50 units give 350. Both columns must fill them: the right with seven lines,
    // the left with six of which the address takes two. One more line on either side needs another
    // row here, in the vertical lines and in the start of the notes.
    Box(b, 0, top, W, rowH * 7);
    vkr::AddVLine(b, mid, top, rowH * 7);
    vkr::AddVLine(b, 150, top, rowH * 7);
    vkr::AddVLine(b, mid + 170, top, rowH * 7);
    // The left column has one line fewer than the right: the address, in
    // up to three lines, takes two of its rows.
    double ly = top;
    for (size_t i = 0; i < left.size(); ++i) {
        // Index 4 is the address and index 1 the name. The positions in `left` carry meaning in
        // this loop, so inserting a line above them means changing these numbers.
        const double h = i == 4 ? 2 * rowH : rowH;
        if (i > 0) vkr::AddHLine(b, 0, ly, mid);
        U(b, 10, ly + (h - 24) / 2 + 2, 130, 24, left[i].cap, 14);
        auto* v = Txt(b, 160, ly + 4, mid - 168, h - 6, left[i].value, 14);
        v->WordWrap = i == 4;
        if (i == 1) {
            name_ = v;
            // Over 20 bytes, that is ten Chinese characters, the name drops from 14 to 8 points.
            // The test uses the unwrapped name, as the caption already contains the breaks.
            if (tp.Name.size() > 20) v->Font.Size = 8;
        }
        if (i == 4) v->MinFontSize = 10;
        ly += h;
    }
    for (size_t i = 0; i < right.size(); ++i) {
        const double y = top + static_cast<double>(i) * rowH;
        if (i > 0) vkr::AddHLine(b, mid, y, W - mid);
        U(b, mid + 10, y + 14, 150, 24, right[i].cap, 14);
        Txt(b, mid + 180, y + 14, mid - 190, 24, right[i].value, 14)->MinFontSize = 8;
    }
    const double ny = top + rowH * 7 + 14;
    const char* note[] = {
        "說明：",
        "一、貴              "
        "上列應納稅額，於申報日期前尚未繳納，請於繳納期限內自行填具繳款書向公庫或代收稅款處繳納，",
        "    並請於繳納後將繳款書收據聯影本寄回本分局(稽徵所、服務處)，以憑銷案。",
        "",
        "二、上列應納稅額如逾期仍未繳納，請將應納營業稅款連同加徵滯納金及加計利息一併向公庫或代收稅款處繳納；"
        "如仍不繳",
        "    納，將依法移送強制執行。",
        "",
        "三、如對上列應納稅額有疑義事項，請電洽或攜帶本通知向本分局(稽徵所、服務處)"
        "查詢，當予滿意答覆，謝謝。"};
    // The first point is drawn in two pieces with the blank between them
    // left free for "公司" over "商號" right after "貴".
    const std::string first = note[1];
    // A byte offset into the UTF-8 text. It is used both to cut the second piece and to measure
    // the first, so the words searched for must stay in the note when its text is edited.
    const size_t cut = first.find("上列");
    TQRLabel* head = nullptr;
    // The bound has to match the number of entries in note. Empty entries draw nothing but keep
    // their 20 units, which separates the points.
    for (int i = 0; i < 8; ++i) {
        if (!*note[i]) continue;
        if (i == 1) {
            head = U(b, 10, ny + i * 20, 60, 20, first.substr(0, first.find(' ')).c_str(), 12);
            // The second piece starts where it would stand if the note were drawn in one go: the
            // width of everything before it, blanks included, is measured in the font of the first
            // piece.
            U(b, 10 + vkr::TextWidth(head->Font, B5(first.substr(0, cut).c_str())), ny + i * 20, W - 200, 20,
              first.substr(cut).c_str(), 12);
            continue;
        }
        U(b, 10, ny + i * 20, W - 20, 20, note[i], 12);
    }
    // head was set at index 1 of the loop, which relies on that note not being empty. The two
    // small words start one unit after its text and stand above each other, 11 units apart,
    // centred on the line at ny + 20.
    const double gx = 10 + vkr::TextWidth(head->Font, head->Caption) + 1;
    U(b, gx, ny + 18, 30, 11, "公司", 7);
    U(b, gx, ny + 29, 30, 11, "商號", 7);
}

// --- the payment slip ------------------------------------------------------------

TqrVKRWR302::TqrVKRWR302(const vkr::SlipTexts& s, const vkr::TaxpayerInfo& tp) : texts_(s) {
    Page.Orientation = poPortrait;
    Page.TopMargin = Page.BottomMargin = Page.LeftMargin = Page.RightMargin = 7;
    ReportTitle = s.ReportTitle;
    const double W = 740;
    // The parts end at 420, 730 and 1,040, which leaves 10 units between them for cutting and fits
    // the band of 1,060.
    const double tops[3] = {0, 430, 740}, heights[3] = {420, 300, 300};
    TQRBand* b = AddBand(rbTitle);
    b->Height = 1060;
    // A period such as "11304" gives the year "113" and the month digits "04". A shorter text does
    // not throw: the year takes what is there and the month is passed on empty.
    const std::string year = s.YYYMM.substr(0, std::min<size_t>(3, s.YYYMM.size()));
    const std::string month =
        vkr::FnGetMonthByVAT_FLG_Mode(s.VatFlgMode, s.YYYMM.size() >= 5 ? s.YYYMM.substr(3, 2) : "");
    // FLG_TAX must begin with a whole number: std::stoll throws on an empty or other text, and the
    // slip is then not constructed.
    const std::string amount = ListMoneyF(vkr::Currency::FromWhole(std::stoll(s.FLG_TAX)));
    std::string addr = s.CTName + tp.Addr;
    // Decided before the wrapping, so that only the address itself counts and not the breaks that
    // CutChineseWrap adds on the next line.
    const double addrSize = addr.size() > 60 ? 7 : 9;
    addr = CutChineseWrap(addr, 80);
    std::string phone = B5("營業人電話：") + tp.TelArea + "-" + tp.TelNo;
    if (!vkr::TrimSpaces(tp.TelExt).empty()) phone += "#" + tp.TelExt;
    // Parts 0 and 1 share one layout and differ in title, stamp text and the notes; part 2 has its
    // own, with the barcodes. Everything is placed relative to y, the top of the part.
    for (int part = 0; part < 3; ++part) {
        const double y = tops[part], partH = heights[part];
        Frames.push_back(Box(b, 0, y, W, partH));
        Txt(b, 0, y + 4, W, 18, s.TaxArea, 11, taCenter);
        auto* h = U(b, 0, y + 21, W, 21, "營業稅繳款書", 14, taCenter);
        h->Font.Bold = true;
        U(b, W - 80, y + 24, 70, 16, "國　稅", 10);
        Txt(b, 0, y + 42, W, 14, s.Title, 9, taCenter);
        Txt(b, 10, y + 60, 300, 14, B5("所屬年月份：") + year + B5(" 年 ") + month + B5(" 月"), 9);
        Txt(b, W - 200, y + 4, 190, 14, s.FLG_DATE, 8, taRightJustify);
        Txt(b, 330, y + 60, 300, 14, B5("繳納期限：") + s.DUE_DATE, 9);
        if (part < 2) {
            U(b, 10, y + 6, 200, 14, part == 0 ? "收據聯：" : "證明聯：", 9);
            U(b, 10, y + 80, 110, 14, "營業人名稱：", 9);
            Txt(b, 120, y + 80, 400, 14, tp.Name, 9);
            U(b, 10, y + 98, 110, 14, "營業地址：", 9);
            Txt(b, 120, y + 98, 600, 28, addr, addrSize)->WordWrap = false;
            U(b, 10, y + 128, 110, 14, "負責人姓名：", 9);
            Txt(b, 120, y + 128, 300, 14, tp.Resp, 9);
            U(b, 10, y + 146, 140, 14, "營利事業統一編號：", 9);
            Txt(b, 150, y + 146, 200, 14, s.BAN, 9);
            U(b, 360, y + 146, 90, 14, "稅籍編號：", 9);
            Txt(b, 450, y + 146, 200, 14, s.HSN_CD + s.VAT_LOSN, 9);
            Box(b, 10, y + 168, 360, 60);
            U(b, 14, y + 172, 60, 14, "本稅", 9);
            Txt(b, 80, y + 172, 280, 16, amount, 10, taRightJustify);
            U(b, 14, y + 192, 100, 14, "應納稅額合計", 9);
            Txt(b, 120, y + 192, 240, 16, amount, 10, taRightJustify);
            Box(b, 380, y + 168, 350, 60);
            U(b, 384, y + 170, 340, 56,
              "公庫計算 本稅逾期  天 加徵滯納金 　% 本稅逾滯納期  天 加計利息 總計（元）", 7)
                ->WordWrap = true;
            U(b, 380, y + 236, 350, 14, "便利商店蓋章或 收款公庫及經收人員蓋章", 8);
            U(b, 10, y + 236, 360, 28,
              part == 0 ? "本聯經收款蓋章後，交納稅 義務人收執作納稅憑證。"
                        : "本聯經收款蓋章後，交納稅 義務人持向稽徵機關申報。",
              8)
                ->WordWrap = true;
            // Only the first part has room for the notes: it is 420 high, the others 300. The
            // fourteen lines of 11 units run from 262 to 416.
            if (part == 0) Note(b, y + 262);
        } else {
            U(b, 10, y + 6, 200, 14, "收款機構留存聯", 9);
            U(b, 10, y + 80, 100, 14, "條碼區", 9);
            U(b, 430, y + 80, 64, 14, "營業人名稱", 9);
            Txt(b, 496, y + 80, 238, 30, CutChineseWrap(tp.Name, 40), 8);
            U(b, 430, y + 112, 100, 14, "稅　　　目", 9);
            // "40" and the return type give the form code, so type "1" prints 401.
            Txt(b, 530, y + 112, 200, 14, "40" + s.DataTP, 9);
            U(b, 430, y + 130, 100, 14, "所屬年月份", 9);
            Txt(b, 530, y + 130, 200, 14, year + B5(" 年 ") + month + B5(" 月"), 9);
            U(b, 430, y + 148, 100, 14, "應納稅額合計", 9);
            Txt(b, 530, y + 148, 200, 16, amount, 10);
            Txt(b, 430, y + 166, 300, 14, phone, 8);
            U(b, 430, y + 186, 300, 42,
              "公 庫 計 算 本稅逾期　天 加徵滯納金　% 本稅逾滯納期 　天加計利息    總計(元)", 7)
                ->WordWrap = true;
            U(b, 430, y + 232, 300, 28, "便 利 商 店 蓋 章 或 收 款 公 庫 及 經 收 人 員 蓋 章", 7)
                ->WordWrap = true;
            U(b, 430, y + 264, 100, 14, "代收明細", 8);
            // The three barcodes (the data module's pictures: Code 39 with the
            // check character), each with its text under it; one picture
            // pixel is one unit of the page.
            using Draw = void (*)(QImage&, const std::string&);
            const Draw draw[3] = {DrawPSBarcode_1, DrawPSBarcode_2, DrawPSBarcode_3};
            double by = y + 98;
            for (int i = 0; i < 3; ++i) {
                TQRImage* pic = b->Add<TQRImage>();
                // The picture has to be drawn first, because the width of the label, of the text
                // under it and of the warning beside it all come from the finished image. Scaling
                // it would change the bar widths, so width and pixels stay one to one.
                draw[i](pic->Picture, s.Barcode[i]);
                const double bw = pic->Picture.width();
                pic->Left = 10;
                pic->Top = by;
                pic->Width = bw;
                pic->Height = 40;
                Barcodes.push_back(pic);
                TQRLabel* l = Txt(b, 10, by + 42, bw, 14, s.Barcode[i], 9, taCenter);
                l->Font.Name = "Courier New";
                // Beside the widest barcode the warning takes two lines.
                auto* warn = U(b, 20 + bw, by + 12, 424 - 20 - bw, 26, "繳款書應有三段條碼 ，請繳納前檢查。", 6);
                warn->WordWrap = true;
                warn->MinFontSize = 5;
                by += 64;
            }
        }
        U(b, W - 110, y + partH - 16, 100, 14, "第 1 頁 / 共 1 頁", 7, taRightJustify);
    }
}

// Draws one label per line instead of a wrapped text, so the breaks are fixed in the table. A line
// added here needs 11 more units in the first part, where only 4 are left.
void TqrVKRWR302::Note(TQRBand* b, double y) {
    const char* lines[] = {
        "說明：",
        "一、繳款前請核對各項填報資料，資料如有不符，請修正資料後再重新列印繳款書，不得直接於繳款書上修改，以"
        "避免納稅資料與條碼讀",
        "　　取內容不符，致生爭議。",
        "二、按月申報之營業人，應於次月15日前繳納本月份應納稅額。按期申報之營業人，應於次期開始15日內繳納本期"
        "應納稅額。",
        "三、納稅義務人逾限繳日期（如遇例假日則順延）繳納者，每逾2日按應納本稅加徵1﹪滯納金至30日止，逾30日仍"
        "未繳納，且未申請復查",
        "　　者，依法移送強制執行，應納本稅於滯納期滿(30日)"
        "之次日起依各年度1月1日郵政儲金1年期定期儲金固定利率，按日加計利息，一",
        "　　併徵收。對加徵滯納金如有不服，應於滯納期滿(30日)"
        "之翌日起30日內，申請復查。對本稅逾滯納期加計利息如有不服，應於滯納期",
        "　　滿（30日）次日（處分生效日）之翌日起30日內，申請復查。",
        "四、繳款書之代號應與填報之申報書代號相同。",
        "五、繳納方式：",
        "    1.請至代收稅款金融機構繳納(郵局不代收)，稅額2萬元以下案件，可至統一、全家、萊爾富、來來(OK) "
        "等便利商店以現金繳納。",
        nullptr,
        "※利用便利商店、晶片金融卡網際網路繳稅者，繳納截止日開放至繳納期限屆滿後2日前，繳納期限屆滿後2日內繳"
        "納者，仍屬逾期繳納",
        "　案件，但不加徵滯納金。"};
    for (const char* l : lines) {
        // The null entry holds the place of the line whose address comes from the program
        // constants at run time and so cannot stand in the table. It is already joined as Big5 and
        // goes through Txt, the others through U.
        if (l)
            U(b, 10, y, 720, 11, l, 6);
        else
            Txt(b, 10, y, 720, 11,
                B5("    2.持晶片金融卡至網際網路繳稅服務網站繳納，網址：") + ProgramConstant("PAYTAX_URL"),
                6);
        y += 11;
    }
}
