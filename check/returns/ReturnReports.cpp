#include "check/returns/ReturnReports.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "check/invoices/CheckFiles.h"
#include "check/returns/ReturnBoxMap.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/ReturnFormLayout.h"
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

std::vector<int> Range(std::initializer_list<std::pair<int, int>> rs) {
    std::vector<int> v;
    for (auto [a, b] : rs)
        for (int i = a; i <= b; ++i)
            v.push_back(i);
    return v;
}

std::string F(const TCustomInfoParsing& r, const char* name) {
    TParsingField* f = r.FindField(name);
    return f ? f->PlainText() : std::string();
}

// A report of one page in landscape whose content lies on its title band.
struct OnePage {
    TQuickRep rep;
    TQRBand* band;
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
        band->Height = std::max(band->Height, y + 18);
        return l;
    }
    void Line(const std::string& text, int size = 9) {
        TQRLabel* l = Label(0, 1000, text, size);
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
        TQRDrawOp op;
        op.rect = QRectF(0, 0, l->Width, 1000);
        op.text = vkr::Big5ToQString(l->Caption);
        op.text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        while (op.text.endsWith(QLatin1Char('\n')))
            op.text.chop(1);
        op.font = l->Font;
        op.wordWrap = l->WordWrap;
        l->Height = std::max(l->Height, std::ceil(vkr::DrawnTextRect(op).height()) + 1);
        band->Height = std::max(band->Height, l->Top + l->Height + 2);
        return l->Height;
    }
    // A grid of cells, perRow to a row of width w each.
    int col = 0;
    TQRLabel* Cell(int perRow, double w, const std::string& text, int size, int tag) {
        TQRLabel* l = Label(col * w, w - 4, text, size);
        l->Tag = tag;
        if (++col == perRow) EndRow();
        return l;
    }
    void EndRow() {
        if (col) y += 18;
        col = 0;
    }
    // The note under the list, then the preview.
    void FootAndPreview(const std::string& note) {
        EndRow();
        y += 6;
        Line(note);
        rep.Preview();
    }
};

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
    const size_t limit = dataTp == 1 ? 15 : dataTp == 3 ? 10 : 18;
    if (name.size() <= limit) return 9;
    return dataTp == 4 ? 8 : 5;
}

void PrtRtnError(const TCustomInfoParsing& rec, const TRtn& data, const TRtn& errors) {
    const std::string tp = F(rec, "DATA_TP");
    const int itp = tp == "1" ? 1 : tp == "3" ? 3 : tp == "4" ? 4 : 0;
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
    p.Line(B5("所屬年月份：") + ym.substr(0, 3) + B5(" 年 ") + ym.substr(3, 2) + B5(" 月 ") +
           B5("    製表日期：") + GetSysDateStr());
    std::string name = MasterText(ban, "BAN_NM_X30"), resp = MasterText(ban, "RESP_NM_X30");
    std::string hsn = MasterText(ban, "HSN_CD");
    std::string county = hsn.empty() ? std::string() : GetDESCByID("CT", hsn);
    if (county == "null") county.clear();
    const std::string addr = MasterText(ban, "BAN_ADDR_X100");
    // the 404 list shows the tax number and the invoice count without their fill
    const std::string losn = itp == 4 ? vkr::TrimBlanks(F(rec, "VAT_LOSN_X9")) : F(rec, "VAT_LOSN_X9");
    std::string copies = F(rec, "USE_INVO_COPY_N10");
    if (itp == 4) {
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
        const double nh = p.Grow(n);
        TQRLabel* rp = p.Label(340, 400, B5("負責人姓名：") + resp);
        const double rh = p.Grow(rp);
        p.y += std::max({nh, rh, 16.0}) + 2;
        TQRLabel* a = p.Label(0, 1000, B5("營業地址：") + (hsn.empty() ? std::string() : county + " " + addr));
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
    pen.Dy = p.y - (itp == 4 ? 100 : itp == 3 ? 26 : 28);
    pen.Value = [&](TQRBand* b, const vkr::FormCell& c, double l, double t, double w, double h) {
        const int element = c.Box == 82 ? 116 : c.Box;
        const bool bad = std::find(errors.begin(), errors.end(), element) != errors.end();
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
        const bool beside = itp == 1;
        TQRLabel* n = vkr::AddCaption(p.band, beside ? 580 : 0, beside ? 330 + pen.Dy : p.y,
                                      beside ? 460 : 1000, beside ? 120 : 30, notes, 7);
        n->WordWrap = true;
        if (!beside) p.y += 30;
    }
    p.band->Height = std::max(p.band->Height, p.y);
    p.FootAndPreview(B5("備註：金額後註記[*]者，表示資料異常，請核對釐正資料‧"));
}

void ShowDeduErrorReport(const TCustomInfoParsing& errRec) {
    OnePage p(B5("兼營營業人申請核准採用直接扣抵法正誤清單"));
    std::string ban = B5("統一編號：") + vkr::RightTrim(F(errRec, "BAN"));
    if (!F(errRec, "FLG_TMS").empty() && F(errRec, "FLG_TMS")[0] == '5')
        ban += B5(" 【") + B5("彙總報繳") + B5("】");
    p.Line(B5("  403  附表一    兼營營業人申請核准採用直接扣抵法    進項稅額分攤明細表  正誤清單"), 11);
    p.Line(ReportVersionLine() + "    [VKRWR222]    " + B5("製表日期：") + GetSysDateStr());
    p.Line(ban + B5("    資料所屬年月：") + F(errRec, "DATA_YYMM_X5"));
    p.y += 6;
    TParsingFields* fields = const_cast<TCustomInfoParsing&>(errRec).Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TParsingField* f = fields->Fields(i);
        const std::string name = f->FieldName();
        if (name == "BAN" || name == "DATA_YYMM_X5" || name == "FLG_TMS" || name.rfind("SPACE", 0) == 0)
            continue;
        if (name == "IM_SERV_PRS_AMT") {
            p.EndRow();
            p.y += 6;
            p.Line(B5("  403  附表二      購買國外勞務應納營業稅額計算表  正誤清單"), 11);
        }
        std::string v = vkr::TrimBlanks(f->PlainText());
        if (v == "*") v = "0*";
        p.Cell(4, 250, name + " " + v, 7, 99);
    }
    p.FootAndPreview(B5("備註：金額後註記[*]者，表示資料異常，請核對釐正資料‧"));
}

void PrintError230(const TCustomInfoParsing& rec, const std::vector<std::string>& RptData) {
    auto at = [&](int i) { return i < static_cast<int>(RptData.size()) ? RptData[i] : std::string(); };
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
    p.Line(B5("營業人媒體檔案與申報書對照表") + "    [VKRWR231]    " +
               (at(199) == "5" ? B5("彙總報繳") : B5("各單位分別報繳")),
           12);
    p.Line(ReportVersionLine());
    p.Line(B5("統一編號：") + F(rec, "BAN") + B5("    資料所屬年月：") + F(rec, "DATA_YYMM_X5") +
           B5("    稅籍編號：") + F(rec, "VAT_LOSN_X9") + B5("    製表日期：") + GetSysDateStr() + "    " +
           B5("銷項發票分數：") + at(198));
    p.Line(B5("                 媒體檔/申報書"));
    const struct {
        const char* row;
        int a, b, c, d;
    } rows[] = {{"(31)", 1, 2, 0, 4},     {"(35)", 5, 6, 7, 8},         {"(32)", 9, 10, 0, 12},
                {"(36)", 13, 14, 15, 16}, {"-(33+34)", 17, 18, 19, 20}, {"(37)", 52, 53, 0, 62},
                {"-(38)", 63, 64, 0, 0}};
    p.Line(B5("            應稅銷售額            應稅稅額            零稅率銷售額            免稅銷售額"));
    for (const auto& r : rows) {
        std::string line = r.row;
        for (int i : {r.a, r.b, r.c, r.d})
            line += "    " + (i ? at(i) + "/" + at(i + 100) : std::string());
        p.Line(line);
    }
    const std::int64_t m1 = sum({1, 5, 9, 13, 52}) - sum({17, 63}),
                       r1 = sum({101, 105, 109, 113, 152}) - sum({117, 163});
    const std::int64_t m2 = sum({2, 6, 10, 14, 53}) - sum({18, 64}),
                       r2 = sum({102, 106, 110, 114, 153}) - sum({118, 164});
    const std::string s1 = std::to_string(m1) + (m1 != r1 ? "*" : ""),
                      s2 = std::to_string(r1) + (m1 != r1 ? "*" : "");
    const std::string s3 = std::to_string(m2) + (m2 != r2 ? "*" : ""),
                      s4 = std::to_string(r2) + (m2 != r2 ? "*" : "");
    const std::int64_t s7 = sum({4, 8, 12, 16, 62}) - sum({20}),
                       s8 = sum({104, 108, 112, 116, 162}) - sum({120});
    p.Line(B5("合  計:") + "    " + s1 + "/" + s2 + "    " + s3 + "/" + s4 + "    " + at(23) + "/" + at(123) +
           "    " + std::to_string(s7) + "/" + std::to_string(s8));
    p.y += 6;
    p.Line(B5("(得扣抵) 應比例計算進項稅額        金額        稅額"));
    const struct {
        const char* row;
        int a, b;
    } prow[] = {{"(21+26)", 28, 29}, {"(25)", 32, 33},        {"(22+27)", 36, 37},
                {"(28)", 78, 79},    {"-(23+24+29)", 40, 41}, {"合  計:", 44, 45}};
    for (const auto& r : prow)
        p.Line(B5(r.row) + "    " + at(r.a) + "/" + at(r.a + 100) + "    " + at(r.b) + "/" + at(r.b + 100));
    p.FootAndPreview(
        B5("備註：金額後註記[*]者，表示媒體檔與申報書間資料有差異，請核對釐正後，再上傳網路申報‧"));
}

} // namespace chk
