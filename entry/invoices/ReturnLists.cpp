/*
 * Prints a taxpayer's filed return as a 401, 403 or 404 list, or its two direct-deduction
 * schedules. RunReturnList checks the BAN, reads the taxpayer and the table rows, builds a report
 * from them, then prepares and previews it. The report constructors lay out the controls once and
 * register each value label with its column; the detail band's BeforePrint writes a row's amounts
 * into those labels, sheet by sheet. OnNeedData and that handler share the cursor next_, while the
 * page headers find their row by the page number, so both rely on one page per row. The condensed
 * layout has to be applied between construction and Prepare.
 */
#include "entry/invoices/ReturnLists.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/ReturnFormLayout.h"
#include "entry/shell/ScheduleGrid.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/report/QRLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vkr {

namespace {

std::string Trim(const std::string& s) {
    return std::string(TrimSpaces(s));
}

// The width both reports are laid out to: centred titles span it, and the schedules divide what
// their caption columns leave of it among the amount columns.
constexpr double kWidth = 1045;

// The number a text reads as (0 when it is not a number).
int Number(const std::string& s) {
    const std::string t = Trim(s);
    char* end = nullptr;
    // Base 10 is fixed so that a month such as "08" reads as 8 and is not taken for octal.
    const long v = std::strtol(t.c_str(), &end, 10);
    // The whole trimmed text has to be digits with an optional sign: "12" gives 12, "12a" stops
    // before the end and gives 0, as does a blank field.
    return t.empty() || !end || *end ? 0 : static_cast<int>(v);
}

// A kind other than 401 and 403 takes the 404 code; the layout choices below fall through to 404
// in the same way.
const char* FormCode(int kind) {
    return kind == 401 ? "[VKRWR153-1]" : kind == 403 ? "[VKRWR153-3]" : "[VKRWR153-4]";
}

} // namespace

// --- header rules ---------------------------------------------------------------------

SizedText ReturnName(int kind, const std::string& name) {
    // Sizes here and in the next functions count bytes, and a Big5 Chinese character takes two. A
    // name of 11 such characters is 22 bytes, so it drops to size 6 on the 401 and 403 sheets but
    // keeps size 9 on the 404 sheet.
    if (kind == 404) return {CutChineseWrap(name, 30), 9};
    return {CutChineseWrap(name, 30), name.size() > 20 ? 6.0 : 9.0};
}

// The 401 sheet wraps at 24 bytes and shrinks above 18; the 403 sheet passes the text on uncut and
// only shrinks it above 20. The size is chosen from the full length, before wrapping.
SizedText ReturnResponsible(int kind, const std::string& resp) {
    if (kind == 401) return {CutChineseWrap(resp, 24), resp.size() > 18 ? 7.0 : 9.0};
    if (kind == 403) return {resp, resp.size() > 20 ? 6.0 : 9.0};
    return {resp, 9};
}

// Each kind has its own thresholds. On the 404 sheet 40 bytes still print at size 9, while 41
// bytes switch to size 8 with lines of 46 bytes, since the smaller letters leave room for longer
// lines.
SizedText ReturnAddress(int kind, const std::string& address) {
    if (kind == 401) return {CutChineseWrap(address, 80), address.size() > 62 ? 7.0 : 9.0};
    if (kind == 403) return {address, address.size() > 72 ? 6.0 : 9.0};
    if (address.size() > 40) return {CutChineseWrap(address, 46), 8};
    return {CutChineseWrap(address, 40), 9};
}

// The 401 sheet's agent row is tall enough for wrapped lines of 16 bytes; the other sheets have a
// single line, so the text stays whole and the label's font shrinks instead.
std::string ReturnCertificate(int kind, const std::string& cer) {
    return kind == 401 ? CutChineseWrap(cer, 16) : cer;
}

FilingBlock FilingBlockFor(int kind, const PrintRows& a) {
    FilingBlock b;
    // Reads the first row only and gives an empty text when there are no rows, so the block can be
    // built without a taxpayer record.
    auto g = [&a](const char* n) { return a.empty() ? std::string() : a.Get(0, n); };
    const std::string id = MaskedId(g("DECLNT_IDN"));
    // Area "02", number "12345678" and extension "9" become "02-12345678 #9" on the 401 sheet and
    // "02-12345678#9" on the others. Without an extension the "#" is left off too.
    std::string tel = Trim(g("DECLNT_TEL_AREA_NO")) + "-" + Trim(g("DECLNT_TEL_NO"));
    if (!Trim(g("DECLNT_TEL_EXT_NO")).empty())
        tel += (kind == 401 ? " #" : "#") + Trim(g("DECLNT_TEL_EXT_NO"));
    // Only a mark of 1 fills the self-filed row. Any other value, a blank one included, goes to
    // the agent row; the row not chosen keeps its empty texts.
    if (Number(g("DECL_MK")) == 1) {
        b.SelfName = g("DECLNT");
        b.SelfId = id;
        b.SelfTel = tel;
    } else {
        b.AgentName = g("DECLNT");
        b.AgentId = id;
        b.AgentTel = tel;
        b.AgentCer = ReturnCertificate(kind, g("DECLNT_CER"));
    }
    return b;
}

std::string ReturnPeriodText(const std::string& yyymm) {
    const std::string ym = Trim(yyymm);
    // At least one year digit must stand before the two month digits. The check also keeps size()
    // - 2 below from wrapping round on a shorter text.
    if (ym.size() < 3) return std::string();
    // The last two digits are the month and the rest is the year, so three-digit and two-digit
    // years both work: "11308" gives year 113 and month 8, "9912" gives year 99 and month 12.
    // Number drops the leading zero of the month.
    return std::to_string(Number(ym.substr(0, ym.size() - 2))) + B5(" 年 ") +
           std::to_string(Number(ym.substr(ym.size() - 2))) + B5(" 月 ");
}

std::string ScheduleMark(size_t rows, const std::string& flgTms) {
    // The mark tells several filing rows of one taxpayer apart, so a single row prints without it.
    // With two or more, a flag of "5" gives the consolidated wording and any other value the
    // separate one.
    if (rows < 2) return std::string();
    return B5("【") + (Trim(flgTms) == "5" ? B5("彙總報繳") : B5("各單位分別報繳")) + B5("】");
}

// The "\r" splits the text in two for the message box in RunReturnList; ReturnMemo takes it out
// again and breaks the lines by its own count.
std::string ReturnNotice() {
    return B5("本表單僅供核對用，不得做為申報用途，經核對無誤後，請於Teselda上傳申報") + "\r" +
           B5("，並列印收執聯等相關書表以完成申報作業。");
}

std::vector<std::string> ReturnMemo(int lines) {
    std::string notice = ReturnNotice();
    // Removing the byte before the split is sound because a Big5 trail byte is never as low as
    // 0x0D, so no character can be cut. Left in, it would count as a character and break a printed
    // line.
    notice.erase(std::remove(notice.begin(), notice.end(), '\r'), notice.end());
    const auto chars = Big5Chars(B5("＊") + notice);
    std::vector<std::string> out;
    // At least one line, so that the division below never has a zero divisor.
    const size_t n = static_cast<size_t>(std::max(1, lines));
    // Rounded up, so the text never needs more than n lines. The 59 characters, star included,
    // give (59 + 3) / 4 = 15 a line for four lines, the last one holding 14; for three lines they
    // give 20, 20 and 19.
    const size_t per = (chars.size() + n - 1) / n;
    for (size_t i = 0; i < chars.size(); i += per) {
        // Lines after the first start with a full-width blank, which sets them under the text
        // behind the star. It comes on top of the per characters.
        std::string line = out.empty() ? std::string() : B5("　");
        for (size_t k = i; k < std::min(chars.size(), i + per); ++k)
            line += chars[k];
        out.push_back(line);
    }
    return out;
}

// --- return sheets ------------------------------------------------------------------------

TqrReturnSheet::TqrReturnSheet(int kind, PrintRows rtn, PrintRows applyer, ListHeader header,
                               std::string county)
    : kind_(kind), rtn_(std::move(rtn)), applyer_(std::move(applyer)) {
    Page.Orientation = poLandscape;
    Page.TopMargin = Page.BottomMargin = 5;
    ReportTitle = kind == 401   ? B5("營業人銷售額與稅額申報書清單(401)")
                  : kind == 403 ? B5("營業人銷售額與稅額申報書清單(403)")
                                : B5("營業人銷售額與稅額申報書清單(404)");
    // Puts the cursor back to the first row at the start of a run, so the same report can be run
    // more than once.
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    // Only tests the cursor. The detail band's BeforePrint moves it on, and without that step the
    // report would never run out of rows.
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rtn_.size(); };
    // Header fields come from the taxpayer's first row and are set here once, so they are the same
    // on all sheets; only the period and the marks are filled at print time.
    auto a = [this](const char* n) { return applyer_.empty() ? std::string() : applyer_.Get(0, n); };

    // Page header, filled again before each sheet.
    TQRBand* head = AddBand(rbPageHeader);
    // The 404 header has to hold the tall address caption, which starts at 84 and is 38 high: 84 +
    // 38 = 122.
    head->Height = kind == 404 ? 122 : 118;
    AddText(head, 0, 0, 120, 14, FormCode(kind), 9);
    auto* title = AddCaption(head, 0, 0, kWidth, 22, ReportTitle, 14, taCenter);
    title->Font.Bold = true;
    AddText(head, 0, 22, kWidth, 14, ReturnForm(kind == 401 ? 1 : kind == 403 ? 3 : 4).Subtitle, 9, taCenter);
    AddCaption(head, 0, 22, 300, 14, B5("列印日期；") + GetSysDateStr(), 8);
    AddCaption(head, 0, 36, 300, 14, header.VersionLine, 8);
    auto* period = AddCaption(head, 440, 38, 200, 14, "", 10, taCenter);
    AddText(head, 0, 56, 70, 14, "統一編號", 9);
    AddCaption(head, 70, 56, 80, 14, a("BAN"), 9);
    AddText(head, 160, 56, 70, 14, "營業人名稱", 9);
    const SizedText name = ReturnName(kind, a("BAN_NM_X30"));
    AddCaption(head, 230, 54, 230, 30, name.Text, name.Size);
    AddText(head, 470, 56, 70, 14, "稅籍編號", 9);
    AddCaption(head, 540, 56, 90, 14, a("VAT_LOSN_X9"), 9);
    AddText(head, 640, 56, 70, 14, "負責人姓名", 9);
    const SizedText resp = ReturnResponsible(kind, a("RESP_NM_X30"));
    // The 404 sheet has no remarks column: its responsible person, printed
    // whole at the normal size, takes that room.
    AddCaption(head, 710, 54, kind == 404 ? 330 : 160, 30, resp.Text, resp.Size);
    AddText(head, 0, 86, 70, 14, "營業地址", 9);
    auto* countyLabel = AddCaption(head, 70, 86, 60, 14, county, 9, taRightJustify);
    (void)countyLabel;
    const SizedText addr = ReturnAddress(kind, a("BAN_ADDR_X100"));
    // Three lines of 46 bytes on the 404 sheet.
    AddCaption(head, 134, 84, 600, 38, addr.Text, addr.Size);
    // Stays empty on the 404 sheet, and the header's handler takes that as the sign that there is
    // nothing to tick. The order of the three labels matters: the handler addresses them by index.
    std::vector<TQRLabel*> marks;
    if (kind != 404) {
        AddText(head, 880, 40, 160, 14, "註記欄", 9);
        marks.push_back(AddCaption(head, 880, 56, 14, 14, "", 9));
        AddText(head, 896, 56, 150, 14, "核 准 按 月 申 報", 8);
        marks.push_back(AddCaption(head, 880, 72, 14, 14, "", 9));
        AddText(head, 896, 72, 150, 14, "總機構彙總報繳", 8);
        marks.push_back(AddCaption(head, 880, 88, 14, 14, "", 9));
        AddText(head, 896, 88, 150, 14, "各單位分別申報", 8);
    }
    // The label pointers are captured by copy because the handler runs long after the
    // constructor's locals are gone.
    head->BeforePrint = [this, period, marks](TQRBand&, bool&) {
        period->Caption = ReturnPeriodText(gDATAYM);
        // One sheet per row: the page number tells the row.
        const size_t r = static_cast<size_t>(PageNumber() - 1);
        // A page beyond the last row is left alone, so rtn_ is not read out of range.
        if (marks.empty() || r >= rtn_.size()) return;
        marks[0]->Caption = Trim(rtn_.Get(r, "VAT_FLG_MODE")) == "2" ? "V" : " ";
        // One field drives two boxes: 1 ticks the second, 2 the third, and any other value, blank
        // or not a number, clears both. The blanks have to be written each time, or a tick from
        // the sheet before would stay.
        const int paid = Number(rtn_.Get(r, "TOTAL_PAID_MK"));
        marks[1]->Caption = paid == 1 ? "V" : " ";
        marks[2]->Caption = paid == 2 ? "V" : " ";
    };

    // The sheet: the return form with the row's amounts, the number of
    // invoice copies used above it.
    TQRBand* det = AddBand(rbDetail);
    // Gives each row its own page. The header's lookup by PageNumber() - 1 counts on it: a row
    // taking two pages, or two rows sharing one, would put the marks on the wrong sheet.
    det->ForceNewPage = true;
    const int form = kind == 401 ? 1 : kind == 403 ? 3 : 4;
    AddText(det, 800, 4, 100, 14, kind == 404 ? "使 用 發 票 份數" : "使用發票份數", 9);
    // boxes_ pairs a label with the column it shows. The caption stays empty until the detail
    // band's BeforePrint writes the current row's value, so a new value box needs only an entry
    // here.
    boxes_.push_back({AddCaption(det, 900, 4, 100, 14, "", 9, taCenter), "USE_INVO_COPY_N10"});
    AddText(det, 1002, 4, 20, 14, "份", 9);
    FormPen pen;
    pen.CaptionSize = kind == 403 ? 6 : 7;
    // The 404 form's taxpayer rows are the page header here.
    pen.Dy = kind == 404 ? -76 : 0;
    // The form's value cells come through here: each gets an empty right-aligned label and an
    // entry in boxes_, which is how the column named in the form's layout reaches the print
    // handler.
    pen.Value = [this](TQRBand* b, const FormCell& c, double l, double t, double w, double h) {
        TQRLabel* v = AddCaption(b, l, t, w, h, "", kind_ == 403 ? 7 : 8, taRightJustify);
        v->MinFontSize = 4; // an eleven-digit amount is drawn smaller rather than cut
        boxes_.push_back({v, c.Column});
    };
    // From here on y is the next free position below what has been laid out; the filing block, the
    // notes and the band's height all follow from it.
    double y = LayReturnForm(det, ReturnForm(form), pen) + 4;
    // Filing block: a grid of a heading row, the self-filed row and the
    // agent's row, whose registration number takes three lines of 16 bytes
    // on the 401 sheet and one line (drawn smaller where it is long) on the
    // others.
    const bool wide = kind != 401;
    // Edges rather than widths: six x values bound five columns and four y values bound three
    // rows. The boxes and the cell texts both index them, so moving an edge keeps frame and text
    // together.
    const double fx[] = {0, 80, 240, 360, 520, 760};
    const double fy[] = {y, y + 16, y + 33, y + 33 + (kind == 401 ? 40 : 20)};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k)
            AddBox(det, fx[k], fy[r], fx[k + 1] - fx[k], fy[r + 1] - fy[r]);
    auto cell = [&](int r, int k, const std::string& big5) {
        TQRLabel* l = AddCaption(det, fx[k] + 2, fy[r] + 2, fx[k + 1] - fx[k] - 4, fy[r + 1] - fy[r] - 3, big5, 9);
        l->MinFontSize = 5;
        return l;
    };
    cell(0, 0, B5("申辦情形"));
    cell(0, 1, B5("姓　　　　名"));
    cell(0, 2, B5("身分證統一編號"));
    cell(0, 3, B5(wide ? "電　　　　　　　話" : "電　　　　　話"));
    cell(0, 4, B5(wide ? "登　錄　文　(字)　號" : "登錄文(字)號"));
    // Built once from the taxpayer's record, not from the return row, so each sheet carries the
    // same block. The self-filed row has no fifth cell below, as the block holds a registration
    // number for the agent only.
    const FilingBlock fb = FilingBlockFor(kind, applyer_);
    cell(1, 0, B5("自行申報"));
    cell(1, 1, fb.SelfName);
    cell(1, 2, fb.SelfId);
    cell(1, 3, fb.SelfTel);
    cell(2, 0, B5("委任申報"));
    cell(2, 1, fb.AgentName);
    cell(2, 2, fb.AgentId);
    cell(2, 3, fb.AgentTel);
    cell(2, 4, fb.AgentCer);
    y = fy[3] + 3;
    const auto& notes = ReturnForm(form).Notes;
    if (!notes.empty()) {
        AddText(det, 0, y, 40, 12, "說明", 8);
        for (const std::string& n : notes) {
            AddText(det, 40, y, 1000, 12, n.c_str(), 8);
            y += 12;
        }
        y += 2;
    }
    // The memo: beside the purchases on the 401 sheet, below the rest on
    // the others.
    const auto memo = ReturnMemo(kind == 401 ? 4 : 3);
    // The condensed layout moves the memo 12 units further up than the
    // rest: it keeps that much room below the filing block.
    double my = kind == 401 ? 330 : y + (kind == 403 ? 11 : 0);
    // Lines stand 17 units apart, so the four on the 401 sheet run from 330 to 398. Their labels
    // go into memos_ as well, since Resize treats them differently from other captions and
    // recognises them by pointer.
    for (const std::string& line : memo) {
        auto* m = AddCaption(det, kind == 401 ? 600 : 0, my, kind == 401 ? 440 : kWidth, 17, line, 12);
        memos_.push_back(m);
        my += 17;
    }
    // On the 401 sheet the memo stands beside the form and may end above or below the notes; the
    // band has to reach past whichever is lower.
    y = std::max(y, my);
    det->Height = y + 4;
    // Has to come after the last control is added: Resize pulls up only the detail controls that
    // carry this tag.
    for (auto& c : det->Controls())
        c->Tag = kDetailMark;
    det->BeforePrint = [this](TQRBand&, bool&) {
        // The one place where the cursor moves: it takes the row that OnNeedData has just found
        // and leaves next_ at the one after it.
        const size_t r = next_++;
        for (const auto& [label, column] : boxes_)
            label->Caption = Amount(rtn_.Num(r, column));
    };
}

// Condenses the 401 and 403 sheets in place and leaves a 404 sheet as it is. It works on the
// current positions, so it belongs once between construction and Prepare; a second call would
// shrink the sheet again. A 401 detail label at top 100, left 200 and width 85 ends at 95 - 5 =
// 90, 190 + 10 = 200 and width 80. The bands keep their heights.
void TqrReturnSheet::Resize() {
    if (kind_ != 401 && kind_ != 403) return;
    const bool is401 = kind_ == 401;
    // Page and paper are A4 already; every component shrinks and moves.
    auto scale = [](double v) { return std::trunc(v * 0.95); };
    for (const auto& band : Bands()) {
        const bool detail = band->BandType == rbDetail;
        for (const auto& c : band->Controls()) {
            const bool memo = std::find(memos_.begin(), memos_.end(), c.get()) != memos_.end();
            const bool marked = detail && c->Tag == kDetailMark;
            double up = 0;
            // Tested first because a memo is a label too and would otherwise take the label
            // branch. It only moves, keeps its width and height and gets no 10-unit shift to the
            // right: on the 401 sheet its first line goes from 330 to 313 and then up 20 to 293.
            if (memo) {
                c->Top = scale(c->Top);
                c->Left = scale(c->Left);
                up = 20;
            } else if (dynamic_cast<TQRLine*>(c.get())) {
                c->Top = scale(c->Top);
                c->Left = scale(c->Left) + 10;
                c->Height = scale(c->Height);
                c->Width = scale(c->Width);
                up = 8;
            } else if (auto* s = dynamic_cast<TQRShape*>(c.get())) {
                s->Top = scale(s->Top);
                s->Left = scale(s->Left) + 10;
                // A shape one unit thick is a rule. Scaled, 1 x 0.95 would be cut to 0 and the
                // rule would vanish, so such a side keeps its size.
                if (s->Height > 1) s->Height = scale(s->Height);
                if (s->Width > 1) s->Width = scale(s->Width);
                up = is401 ? 5 : 8;
            } else if (dynamic_cast<TQRCustomLabel*>(c.get())) {
                c->Top = scale(c->Top);
                c->Left = scale(c->Left) + 10;
                c->Height = scale(c->Height);
                c->Width = scale(c->Width);
                up = is401 ? 5 : 8;
            }
            // The upward shift applies to tagged detail controls only; page header controls are
            // scaled but not pulled up.
            if (marked) c->Top -= up;
            // The boxes shrink, the letters keep their size: a text that no
            // longer fits its smaller box is drawn a little smaller.
            if (auto* l = dynamic_cast<TQRCustomLabel*>(c.get()); l && l->MinFontSize <= 0)
                l->MinFontSize = l->Font.Size * 0.88;
        }
    }
    Page.Orientation = poLandscape;
}

// --- schedule sheets -------------------------------------------------------------------------

TqrScheduleSheet::TqrScheduleSheet(int schedule, PrintRows rows, ListHeader header)
    : schedule_(schedule), rows_(std::move(rows)) {
    Page.Orientation = poLandscape;
    ReportTitle = schedule == 1 ? B5("兼營營業人申請核准採用直接扣抵法->進項稅額分攤明細表")
                                : B5("兼營營業人申請核准採用直接扣抵法->購買國外勞務應納營業稅額計算表");
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };
    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 84;
    AddText(head, 0, 0, 120, 14, schedule == 1 ? "[VKRWR154]" : "[VKRWR155]", 9);
    AddText(head, 0, 0, kWidth, 20, "兼營營業人申請核准採用直接扣抵法", 13, taCenter);
    AddText(head, 0, 20, kWidth, 20, schedule == 1 ? "進項稅額分攤明細表" : "購買國外勞務應納營業稅額計算表",
            13, taCenter);
    AddText(head, kWidth - 120, 20, 120, 14, schedule == 1 ? " 403 附表一" : " 403 附表二", 10);
    AddCaption(head, 0, 20, 300, 14, B5("列印日期；") + GetSysDateStr(), 8);
    if (schedule == 1) AddCaption(head, 0, 34, 300, 14, header.VersionLine, 8);
    auto* ban = AddCaption(head, 0, 54, 300, 14, "", 9);
    auto* mark = AddCaption(head, 400, 54, 300, 14, "", 10, taCenter);
    // As on the return sheets, the page number picks the row, which works because the detail band
    // starts a new page for each one. The mark also depends on the number of rows in the whole
    // list.
    head->BeforePrint = [this, ban, mark](TQRBand&, bool&) {
        const size_t r = static_cast<size_t>(PageNumber() - 1);
        if (r >= rows_.size()) return;
        ban->Caption = B5("營業人統編：") + rows_.Get(r, "BAN");
        mark->Caption = ScheduleMark(rows_.size(), rows_.Get(r, "FLG_TMS"));
    };

    TQRBand* det = AddBand(rbDetail);
    det->ForceNewPage = true;
    // Collects the value labels with their columns during the layout. The print handler at the end
    // takes a copy, so it has to be set after the last cell is in.
    std::vector<std::pair<TQRLabel*, std::string>> cells;
    // A value cell: its frame and the amount, right-aligned.
    auto value = [&](double x, double y, double w, double h, const std::string& column) {
        AddBox(det, x, y, w, h);
        // An empty column name draws the frame alone, which is how cells without an amount stay
        // blank.
        if (!column.empty())
            cells.push_back({AddCaption(det, x + 3, y + 3, w - 6, h - 5, "", 8, taRightJustify), column});
    };
    if (schedule == 1) {
        static const char* const heads[] = {"進  項  稅  額 合          計\r(1)=(2)+(3)+(6)",
                                            "專供課稅 (含零稅率) 營業用得扣抵稅額\r(2)",
                                            "小           計\r(3)=(4)+(5)",
                                            "比例計算得扣抵稅額\r(4)=(3)x(1-不得扣抵比例)",
                                            "比例計算不得扣抵 稅額\r(5)",
                                            "專供免稅營業使 用不得扣抵稅額\r(6)"};
        // The kind, its purchases / fixed-assets split and the box number,
        // then the six amount columns; (3) to (5) under their common heading.
        const double kindW = 214, subW = 84, boxW = 30, x0 = kindW + subW + boxW, cw = (kWidth - x0) / 6;
        // With the caption columns at 214 + 84 + 30 = 328, each amount column is (1045 - 328) / 6
        // = 119.5 wide. The heading is 60 high, 18 of it for the group heading over three columns.
        const double headH = 60, groupH = 18, rowH = 22;
        AddBox(det, 0, 0, x0, headH);
        AddDiagonal(det, 0, 0, x0, headH);
        AddText(det, x0 - 84, 4, 80, 14, "稅額", 8, taRightJustify);
        AddText(det, 4, headH - 18, 80, 14, "項目", 8);
        GridCell(det, x0 + cw * 2, 0, cw * 3, groupH, B5("供課稅及免稅營業共同使用之稅額"), 8, taCenter);
        // Columns (3) to (5) start below the group heading and are 60 - 18 = 42 high; the others
        // use the full 60, so all end on the same line.
        for (int k = 0; k < 6; ++k) {
            const bool common = k >= 2 && k <= 4;
            GridCell(det, x0 + cw * k, common ? groupH : 0, cw, common ? headH - groupH : headH, B5(heads[k]), 7,
                     taCenter, true);
        }
        double y = headH;
        // One row: the split and its box, and the six columns; marks ("<1>")
        // stand at the left of their column's cell.
        auto addRow = [&](const std::string& sub, const char* box, const std::vector<std::string>& cols,
                          const std::vector<std::string>& marks = {}) {
            GridCell(det, kindW, y, subW, rowH, sub, 8, taCenter);
            GridCell(det, kindW + subW, y, boxW, rowH, box, 8, taCenter);
            for (int k = 0; k < 6; ++k) {
                const double x = x0 + cw * k;
                // A column list shorter than six leaves the remaining cells framed and empty.
                value(x, y, cw, rowH, k < static_cast<int>(cols.size()) ? cols[k] : std::string());
                if (k < static_cast<int>(marks.size()) && !marks[k].empty())
                    AddCaption(det, x + 3, y + 4, 22, 14, marks[k], 7);
            }
            // y is captured by reference, so each call moves the caller's position down one row.
            y += rowH;
        };
        for (const DeductVoucherKind& kd : DeductVoucherKinds()) {
            // The caption cell covers both rows of the kind and has to be drawn before the addRow
            // calls, which move y on.
            GridCell(det, 0, y, kindW, 2 * rowH, B5(kd.Caption), 7, taLeftJustify, true);
            addRow(B5("進 貨 及 費 用"), kd.PeBox, DeductRowColumns(kd.Part, false));
            addRow(B5("固  定  資  產"), kd.FaBox, DeductRowColumns(kd.Part, true));
        }
        GridCell(det, 0, y, kindW, 2 * rowH, B5("合                      計"), 8, taCenter);
        // The marks number the amounts that make up box 51: columns (2) and (4) of the purchases
        // row are <1> and <3>, those of the fixed-assets row <2> and <4>.
        addRow(B5("進 貨 及 費 用"), "45", DeductTotalColumns(false), {"", "<1>", "", "<3>"});
        addRow(B5("固  定  資  產"), "47", DeductTotalColumns(true), {"", "<2>", "", "<4>"});
        // The grand total 51 under column (2).
        AddBox(det, 0, y, kindW + subW, rowH);
        AddText(det, 3, y + 4, 150, 14, "得 扣 抵 之進項稅額合計", 8);
        AddText(det, 156, y + 4, kindW + subW - 159, 14, "<1>+<2>+<3>+<4>", 8, taRightJustify);
        GridCell(det, kindW + subW, y, boxW, rowH, "51", 8, taCenter);
        // The grand total is read from its own column, not added up here; the other five cells of
        // the row are only framed.
        for (int k = 0; k < 6; ++k)
            value(x0 + cw * k, y, cw, rowH, k == 1 ? "PT_CRD_PURCHS" : "");
        // y still stands at the top of the grand total row, which was drawn without addRow, so its
        // height is added here.
        det->Height = y + rowH + 10;
    } else {
        // The item, then the foreign services paid for and the tax they owe,
        // each as caption, formula, line (or box) and amount.
        struct Line {
            const char* caption; // "" within a caption spanning lines
            int span;            // the lines the caption and formula span
            const char* formula;
            const char* line;
            const char* column;
        };
        // A span of 0 belongs to the caption cell opened above it, so the spans of a table have to
        // add up to its number of lines: 1 + 3 + 3 + 1 = 8 here.
        static const Line paid[] = {
            {"合        計", 1, "(1)=(2)+(3)+(4)", "74", "IM_SERV_PRS_AMT"},
            {"供免稅營業用", 3, "(2)", "a", "MJXMP_IM_SRV_AMT"},
            {"", 0, "", "b", "MJXMP_IM_SRV_B_AMT"},
            {"", 0, "", "c", "MJXMP_IM_SRV_C_AMT"},
            {"供共同使用", 3, "(3)", "d", "SJXMP_IM_SRV_AMT"},
            {"", 0, "", "e", "SJXMP_IM_SRV_E_AMT"},
            {"", 0, "", "f", "SJXMP_IM_SRV_F_AMT"},
            {"供課稅營業用", 1, "(4)", "", "MJTXL_IM_SRV_AMT"},
        };
        // One line fewer than the table above, 1 + 3 + 3 = 7, as there is no tax line against the
        // last item; the group fills the gap with an empty row.
        static const Line owed[] = {
            {"合        計", 1, "(5)=(6)+(7)", "76", "IM_SRV_PYBL_TAX"},
            {"供免稅營業使用", 3, "(6)＝(2)×稅率", "g(1%)", "MJXMP_IM_SRV_TAX"},
            {"", 0, "", "h(2%)", "MJXMP_IM_SRV_H_TAX"},
            {"", 0, "", "i(5%)", "MJXMP_IM_SRV_I_TAX"},
            {"供 共 同 使 用", 3, "(7)=(3)x不得扣抵 比例x稅率", "j(1%)", "SJXMP_IM_SRV_TAX"},
            {"", 0, "", "k(2%)", "SJXMP_IM_SRV_K_TAX"},
            {"", 0, "", "l(5%)", "SJXMP_IM_SRV_L_TAX"},
        };
        const double itemW = 130, headH = 40, rowH = 24, rows = static_cast<double>(std::size(paid));
        AddBox(det, 0, 0, itemW, headH);
        AddDiagonal(det, 0, 0, itemW, headH);
        AddText(det, itemW - 64, 4, 60, 14, "區    分", 8, taRightJustify);
        AddText(det, 4, headH - 18, 60, 14, "項    目", 8);
        GridCell(det, 0, headH, itemW, rowH * rows, B5("購買國外勞務"), 9, taCenter);
        auto group = [&](double x, const char* heading, const Line* lines, size_t n, double capW, double formW,
                         double lineW) {
            const double w = kWidth - itemW;
            // The first group gets 45 percent of the 915 units beside the item column and the
            // second 55 percent; the amount column takes what the fixed columns leave, 411.75 -
            // 240 = 171.75 and 503.25 - 310 = 193.25. The exact comparison works because the first
            // call passes itemW itself.
            const double valW = (x == itemW ? w * 0.45 : w * 0.55) - capW - formW - lineW;
            GridCell(det, x, 0, capW + formW + lineW + valW, headH, B5(heading), 9, taCenter);
            // Runs over the longer table's line count and not over n, so both groups end at the
            // same height.
            for (size_t i = 0; i < static_cast<size_t>(rows); ++i) {
                const double y = headH + rowH * static_cast<double>(i);
                if (i >= n) { // a blank line where the other group has one more
                    AddBox(det, x, y, capW + formW, rowH);
                    AddBox(det, x + capW + formW, y, lineW, rowH);
                    AddBox(det, x + capW + formW + lineW, y, valW, rowH);
                    continue;
                }
                const Line& l = lines[i];
                if (l.span > 0) {
                    GridCell(det, x, y, capW, rowH * l.span, B5(l.caption), 8, taCenter, true);
                    GridCell(det, x + capW, y, formW, rowH * l.span, B5(l.formula), 8, taCenter, true);
                }
                GridCell(det, x + capW + formW, y, lineW, rowH, B5(l.line), 8, taCenter);
                value(x + capW + formW + lineW, y, valW, rowH, l.column);
            }
            return x + capW + formW + lineW + valW;
        };
        // The group returns its right edge, 130 + 411.75 = 541.75, and the second one starts there
        // and ends at the full width of 1045.
        const double mid = group(itemW, "購  買  國  外  勞  務  給  付  額", paid, std::size(paid), 100, 106, 34);
        group(mid, "應  納  營  業  稅  額", owed, std::size(owed), 110, 150, 50);
        double y = headH + rowH * rows + 10;
        // The form's instructions: the suite holds the wording of the first
        // item only, so the further items are not printed.
        static const char* const notes[] = {
            "填表說明：一、本表為403申報書之附表，係供採用直接扣抵法之兼營營業人計算填報購買國外勞務應納稅額使用。",
        };
        for (const char* n : notes) {
            AddText(det, 0, y, kWidth, 15, n, 8);
            y += 16;
        }
        det->Height = y + 10;
    }
    // Copies cells, since the local vector ends with the constructor, and moves the cursor that
    // OnNeedData tests.
    det->BeforePrint = [this, cells](TQRBand&, bool&) {
        const size_t r = next_++;
        for (const auto& [label, column] : cells)
            label->Caption = Amount(rows_.Num(r, column));
    };
}

// --- the run --------------------------------------------------------------------------------

ReturnRunResult RunReturnList(const ReturnListChoice& c) {
    ReturnRunResult res;
    const std::string ban = Trim(c.Ban);
    // An empty BAN returns with no flag set, while one that fails the check or has no taxpayer
    // record also sets ClearBan.
    if (ban.empty()) {
        MessageDlg(GetError("ERR2323"), mtError, mbOK, 0);
        return res;
    }
    if (!Verify_Ban(ban)) {
        MessageDlg(GetError("ERR2102"), mtError, mbOK, 0);
        res.ClearBan = true;
        return res;
    }
    TTable* applyerTable = GetApplyer(ban);
    if (!applyerTable || applyerTable->Eof()) {
        MessageDlg(GetError("ERR2003"), mtError, mbOK, 0);
        res.ClearBan = true;
        return res;
    }
    const PrintRows applyer = ReadRows(*applyerTable);
    const ListHeader header{ListPrintDate(), ListVersionLine(), gDATAYM};

    // Item 0 is the return itself; any other value prints the two schedules.
    if (c.Item == 0) {
        const PrintRows kinds =
            SelectRows(VKRWIN, "SELECT DATA_TP FROM VKRDB1_TAX_RTN WHERE TRIM(BAN) = :p0", {ban});
        if (kinds.empty()) {
            MessageDlg(GetError("ERR2208"), mtError, mbOK, 0);
            res.ClearBan = true;
            return res;
        }
        ShowMessage(ReturnNotice());
        // The first row's type decides the sheet, and the query below then takes only rows of that
        // type, so one report never mixes forms.
        const int tp = Number(kinds.Get(0, "DATA_TP"));
        // Set before the type is tested, so a type without a sheet also comes back with Close,
        // after the notice and without a preview.
        res.Close = true;
        if (tp != 1 && tp != 3 && tp != 4) return res;
        const int kind = tp == 1 ? 401 : tp == 3 ? 403 : 404;
        const char* sql =
            kind == 401   ? "SELECT * FROM VKRDB1_TAX_RTN WHERE DATA_TP = '1' AND TRIM(BAN) = :p0"
            : kind == 403 ? "SELECT * FROM VKRDB1_TAX_RTN WHERE DATA_TP = '3' AND TRIM(BAN) = :p0 ORDER BY "
                            "DATA_YYMM_X5, BAN, "
                            "DATA_TP, FLG_TMS DESC"
                          : "SELECT * FROM VKRDB1_TAX_RTN WHERE DATA_TP = '4' AND TRIM(BAN) = :p0";
        PrintRows rtn = SelectRows(VKRWIN, sql, {ban});
        const std::string county =
            GetDESCByID("CT", applyer.Get(0, "HSN_CD").empty() ? std::string() : applyer.Get(0, "HSN_CD"));
        // The lookup's text "null" stands for no county name and is printed as blank. The sheet
        // takes over the rows, so rtn is not to be used after this line.
        TqrReturnSheet rep(kind, std::move(rtn), applyer, header, county == "null" ? std::string() : county);
        rep.Page.Orientation = poLandscape;
        // Has to stay between construction and Prepare: it needs the finished controls, and the
        // pages are made from their positions.
        if (c.Style == 1) rep.Resize();
        rep.Prepare();
        rep.Preview();
        return res;
    }

    PrintRows s1 = SelectRows(VKRWIN, "SELECT * FROM VKRDB1_DEDUCT WHERE BAN = :p0", {ban});
    if (s1.empty()) {
        MessageDlg(GetError("ERR2208"), mtError, mbOK, 0);
        res.ClearBan = true;
        return res;
    }
    // Both previews are modal: each report outlives its preview.
    TqrScheduleSheet rep1(1, s1, header);
    rep1.Prepare();
    rep1.Preview();
    res.Close = true;
    // Read again after the first preview has been closed, so the second schedule shows the table
    // as it is by then. If the rows have gone in the meantime, the result carries both Close and
    // ClearBan.
    PrintRows s2 = SelectRows(VKRWIN, "SELECT * FROM VKRDB1_DEDUCT WHERE BAN = :p0", {ban});
    if (s2.empty()) {
        MessageDlgCaption(B5("查無該筆資料 !"), B5("錯誤訊息"), mtConfirmation, mbOK);
        res.ClearBan = true;
        return res;
    }
    TqrScheduleSheet rep2(2, std::move(s2), header);
    rep2.Prepare();
    rep2.Preview();
    return res;
}

} // namespace vkr
