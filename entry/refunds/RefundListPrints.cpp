/*
 * Prints the zero-rate sales list with its cover letter, and the fixed-asset refund list. Each run
 * selects the rows, hands them to a report object, prepares it and shows a preview. The zero-rate
 * run goes copy by copy: pass 0 prints all but export mode "4", pass 1 prints that mode, and the
 * letter goes with whichever pass is last. In both reports OnNeedData says whether rows remain,
 * and the bands fill their captions just before printing, using row positions and sums kept in the
 * report object.
 */
#include "entry/refunds/RefundListPrints.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "receipts/ReceiptTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace vkr {

namespace {

// Used both for the subtotal and page break in the report and for the page count in the cover
// letter, so the two stay in step.
constexpr int kRowsPerPage = 24;
// The condition 1 = 1 is there so that every further condition can be added with AND.
constexpr const char* kListColumns =
    "SELECT ITEM_NO, BAN, EXPORT_MODE, INVO_YM, INVO_TRACK, INVO_NO, BUYER_NM, BUYER_BAN, GDSV_NM, GDSV_QTY, "
    "BILL_OF_SIGHT_TP, BILL_OF_SIGHT_NO, CERT_DOCU_NM, CERT_DOCU_NO, ZTX_S_AMT, FGN_EXCH_DATE, REMARK, "
    "PCTS_MODE FROM VKRDB1_ZTX_S_AMT WHERE 1 = 1";
// The left join keeps a taxpayer whose county code is missing from the code table; only the
// county's description is then null.
constexpr const char* kTaxpayer =
    "SELECT A.BAN_NM_X30, A.AGENT_TEL_AREA_NO, A.AGENT_TEL_NO, A.AGENT_TEL_EXT_NO, A.RESP_NM_X30, "
    "A.BAN_ADDR_X100, A.HSN_CD, A.VAT_LOSN_X9, C.DESCRIPTION FROM VKRDB1_APPLYER A LEFT JOIN VKRDB1_CODE C "
    "ON C.KIND = 'CT' AND C.ID = A.HSN_CD WHERE A.BAN = :p0";

std::string Trim(const std::string& s) {
    return std::string(TrimSpaces(s));
}

// The next parameter's name of a selection, with its value bound.
std::string Bind(PrintSelection& s, const std::string& value) {
    // The name comes from the position just filled: the first value becomes :p0, the second :p1.
    // Text and values stay matched as long as every value is added here or listed from the start.
    s.Values.push_back(value);
    return ":p" + std::to_string(s.Values.size() - 1);
}

// A blank end adds no condition, so the range is open on that side. Both ends are included.
void AddRange(PrintSelection& s, const ZeroRatePrintChoice& c) {
    if (!c.Range) return;
    if (!Trim(c.From).empty()) s.Sql += " AND CREATE_DATE >= " + Bind(s, c.From);
    if (!Trim(c.To).empty()) s.Sql += " AND CREATE_DATE <= " + Bind(s, c.To);
}

// A text without its last line end, and the number of its lines.
WrappedText Wrapped(const std::string& text, int width, double size) {
    WrappedText w;
    w.Text = CutChineseWrap(text, width);
    // A line end left at the bottom would be counted as one more line below.
    while (!w.Text.empty() && (w.Text.back() == '\r' || w.Text.back() == '\n'))
        w.Text.pop_back();
    w.FontSize = size;
    // Lines are separated by carriage returns, so "ab\rcd" counts 2, and an empty text still takes
    // one line.
    w.Lines = 1;
    for (char ch : w.Text)
        if (ch == '\r') ++w.Lines;
    return w;
}

std::string Money(double v) {
    return FormatMask(v, "#,##0");
}

TQRLabel* Cell(TQRBand* b, double x, double y, double w, double h, double size = 8,
               TAlignment a = taLeftJustify) {
    TQRLabel* l = AddCaption(b, x, y, w, h, "", size, a);
    // List texts are broken beforehand by Wrapped, so the label must not wrap them again.
    l->WordWrap = false;
    return l;
}

// A calculated field of a band.
TQRExpr* AddExpr(TQRBand* b, double x, double y, double w, double h, double size, TAlignment a,
                 std::function<std::string()> value) {
    TQRExpr* e = b->Add<TQRExpr>();
    e->Left = x;
    e->Top = y;
    e->Width = w;
    e->Height = h;
    e->Font = ListFont(size);
    e->Alignment = a;
    // Stored as a function and evaluated while printing, so it can show page numbers and sums that
    // are not known when the band is built.
    e->Expression = std::move(value);
    return e;
}

std::string Period(const std::string& ym) {
    // "11305" becomes "113年05月"; a shorter text is returned as it is.
    return ym.size() >= 5 ? ym.substr(0, 3) + B5("年") + ym.substr(3, 2) + B5("月") : ym;
}

// Shows a message that ends a print.
bool Stop(const char* utf8, TMsgDlgType type = mtWarning) {
    MessageDlg(B5(utf8), type, TMsgDlgButtons{mbOK}, 0);
    // The constant false lets callers show the message and end the print in one return statement.
    return false;
}

// In debug mode a statement of the print is kept in the log folder.
void DebugSql(const char* name, const std::string& sql) {
    if (!gDebug || gLogPath.empty()) return;
    // Each print overwrites the previous file. The statement is written with its :p names, not
    // with the bound values.
    std::ofstream(gLogPath + name, std::ios::binary | std::ios::trunc) << sql;
}

// Tells whether the taxpayer has rows of export mode "4" in the chosen range, and so whether a
// second pass is needed.
int CountMode4(const ZeroRatePrintChoice& c) {
    PrintSelection s{"SELECT COUNT(*) AS N FROM VKRDB1_ZTX_S_AMT WHERE BAN = :p0 AND EXPORT_MODE = '4'",
                     {c.Ban}};
    const bool from = c.Range && !Trim(c.From).empty(), to = c.Range && !Trim(c.To).empty();
    // A blank end is replaced by a very early or very late ROC date, so BETWEEN has both its
    // limits. The two Bind calls may run in either order, since each name belongs to its own
    // value.
    s.Sql += " AND CREATE_DATE BETWEEN " + Bind(s, from ? c.From : "0100101") + " AND " +
             Bind(s, to ? c.To : "2001231");
    DebugSql("print_ztx_sql_03.txt", s.Sql);
    const PrintRows r = SelectRows("VKRWIN", s.Sql, s.Values);
    return static_cast<int>(r.Whole(0, "N"));
}

// One pass of one copy: false when the print stops.
bool ZeroRatePass(const ZeroRatePrintChoice& c, int pass, int copy, bool& mode4) {
    // Reports back to the caller that pass 1 must follow; pass 1 itself leaves it false.
    mode4 = false;
    if (c.Range && (!CreatedDM().ValidateDate(c.From, 3) || !CreatedDM().ValidateDate(c.To, 3)))
        return Stop("日期格式不符!", mtError);
    const PrintRows taxpayer = SelectRows("VKRCODE", kTaxpayer, {c.Ban});
    const PrintSelection range = ZeroRateRangeSelection(c);
    // This first look has no BAN condition. It separates a range without rows for anyone from one
    // where just this taxpayer has none, and each case has its own message.
    if (SelectRows("VKRWIN", range.Sql, range.Values).empty()) return Stop("所選擇列印期間無符合資料！");
    const PrintSelection sel = ZeroRatePassSelection(c, pass);
    DebugSql("print_ztx_sql_01.txt", sel.Sql);
    PrintRows rows = SelectRows("VKRWIN", sel.Sql, sel.Values);
    if (rows.empty()) {
        // An empty pass 1 is no error. An empty pass 0 is accepted only when rows of mode "4"
        // exist, which pass 1 then prints.
        if (pass != 0) return true;
        mode4 = CountMode4(c) > 0;
        return mode4 ? true : Stop("無相關條件之零稅率資料！請確認列印範圍是否正確。");
    }
    if (c.Filing == 2 && !c.Copies[copy]) return true;
    // Without master data the page header and the cover letter would name no
    // taxpayer and no tax office.
    if (taxpayer.empty()) return Stop("基本資料中查無此營業人資料，請確認輸入的統一編號是否正確．", mtError);
    ZeroRateReportTexts t;
    t.Ban = c.Ban;
    t.Name = taxpayer.Get(0, "BAN_NM_X30");
    t.Losn = taxpayer.Get(0, "VAT_LOSN_X9");
    t.Period = gDATAYM;
    static const char* const copies[] = {"第一聯：申報聯", "第二聯：申報副聯", "第三聯：收執聯"};
    // Only filing 2 prints several copies; the others carry the first copy's label.
    t.CopyLabel = B5(c.Filing == 2 ? copies[copy] : copies[0]);
    t.ModeLabel = c.Filing == 0 ? B5("(採網路申報)") : c.Filing == 1 ? B5("(採媒體申報)") : std::string();
    t.Pass = pass;
    // Known before the report is built, because it decides whether the letter belongs to this pass
    // or the next.
    if (pass == 0) mode4 = CountMode4(c) > 0;
    t.Mode4Follows = mode4;
    if (!mode4) {
        // The letter adds up the whole list, so this selection leaves out the export mode
        // condition that separates the passes.
        PrintSelection totals{kListColumns, {}};
        AddRange(totals, c);
        totals.Sql += " AND BAN = " + Bind(totals, c.Ban);
        DebugSql("print_ztx_sql_02.txt", totals.Sql);
        t.WithCover = true;
        t.Cover =
            BuildZeroRateCover(SelectRows("VKRWIN", totals.Sql, totals.Values), taxpayer, vkr::LocalNow());
    }
    TVKRWS182_Rep_f rep(std::move(rows), std::move(t));
    rep.Prepare();
    rep.Preview();
    return true;
}

} // namespace

// --- selections ------------------------------------------------------------------

std::pair<int, int> ZeroRateCopyRange(const ZeroRatePrintChoice& c) {
    // Gives the first and last chosen copy; the caller skips an unchosen middle one. Copies 1 and
    // 3 give {0, 2}. With none chosen the result is {2, 0}, and the caller's loop does not run.
    if (c.Filing != 2) return {0, 0};
    const int first = c.Copies[0] ? 0 : c.Copies[1] ? 1 : 2;
    const int last = c.Copies[2] ? 2 : c.Copies[1] ? 1 : 0;
    return {first, last};
}

PrintSelection ZeroRateRangeSelection(const ZeroRatePrintChoice& c) {
    PrintSelection s{kListColumns, {}};
    AddRange(s, c);
    return s;
}

PrintSelection ZeroRatePassSelection(const ZeroRatePrintChoice& c, int pass) {
    PrintSelection s = ZeroRateRangeSelection(c);
    // NULL is tested separately because NULL <> '4' is not true in SQL; such rows would otherwise
    // appear in neither pass.
    s.Sql += pass == 1 ? " AND EXPORT_MODE = '4'" : " AND (EXPORT_MODE IS NULL OR EXPORT_MODE <> '4')";
    s.Sql += " AND BAN = " + Bind(s, c.Ban);
    // The user's choice of order applies only to filing 2. The other filings use one fixed order.
    static const char* const orders[] = {" ORDER BY PCTS_MODE, EXPORT_MODE, FGN_EXCH_DATE, BILL_OF_SIGHT_TP",
                                         " ORDER BY INVO_TRACK, INVO_NO",
                                         " ORDER BY BUYER_BAN, INVO_TRACK, INVO_NO"};
    if (c.Filing != 2)
        s.Sql += " ORDER BY PCTS_MODE, EXPORT_MODE, FGN_EXCH_DATE, BILL_OF_SIGHT_TP, INVO_TRACK, INVO_NO";
    else if (c.Order >= 0 && c.Order <= 2)
        s.Sql += orders[c.Order];
    return s;
}

int ZeroRateListPages(const PrintRows& rows) {
    int mode4 = 0, nonCustoms = 0, other = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Mode "4" is tested first because those rows print in their own pass, whatever their
        // PCTS_MODE.
        if (rows.Get(i, "EXPORT_MODE") == "4")
            ++mode4;
        else if (rows.Get(i, "PCTS_MODE") == "1")
            ++nonCustoms;
        else
            ++other;
    }
    // Each group starts on a new page, so each is rounded up separately. Groups of 25, 3 and 0
    // rows take 2 + 1 + 0 = 3 pages, although 28 rows together would fit on 2.
    auto pages = [](int n) { return (n + kRowsPerPage - 1) / kRowsPerPage; };
    return pages(mode4) + pages(nonCustoms) + pages(other);
}

ZeroRateCover BuildZeroRateCover(const PrintRows& rows, const PrintRows& taxpayer, const std::tm& today) {
    ZeroRateCover c;
    double nonCustoms = 0, customs = 0;
    // The conditional picks which sum is added to. Anything but "1", including an empty value,
    // counts as customs.
    for (size_t i = 0; i < rows.size(); ++i)
        (rows.Get(i, "PCTS_MODE") == "1" ? nonCustoms : customs) += rows.Num(i, "ZTX_S_AMT");
    c.NonCustoms = Money(nonCustoms);
    c.Customs = Money(customs);
    c.Total = Money(nonCustoms + customs);
    // The closing bracket matches the one opened in the letter's last line of text.
    c.Pages = std::to_string(ZeroRateListPages(rows)) + B5("頁)");
    // Without master data only the amounts and the page count are filled.
    if (taxpayer.empty()) return c;
    auto g = [&](const char* f) { return taxpayer.Get(0, f); };
    c.Name = g("BAN_NM_X30");
    c.Phone = "(" + g("AGENT_TEL_AREA_NO") + ") " + g("AGENT_TEL_NO") + B5(" 分機 ") + g("AGENT_TEL_EXT_NO");
    c.Person = g("RESP_NM_X30");
    c.Address = g("DESCRIPTION") + g("BAN_ADDR_X100");
    const std::string hsn = g("HSN_CD");
    if (!hsn.empty()) {
        // The office is looked up by the county code followed by the first two characters of the
        // tax registration number: "A" and "01" give "A01".
        std::string office = GetDESCByID("OR", hsn + g("VAT_LOSN_X9").substr(0, 2));
        // The lookup can answer with the word "null", which must not be printed in the address.
        if (office == "null") office.clear();
        c.Addressee = TaxOfficeText(hsn.substr(0, 1), today) + office;
    }
    return c;
}

// --- the zero-rate report ------------------------------------------------------------

TVKRWS182_Rep_f::TVKRWS182_Rep_f(PrintRows rows, ZeroRateReportTexts texts)
    : rows_(std::move(rows)), texts_(std::move(texts)) {
    Page.Orientation = poLandscape;
    Page.TopMargin = Page.BottomMargin = 8;
    ReportTitle = B5("[VKRWS182]營業人申報適用零稅率銷售額清單");
    // Everything that moves during printing is reset here, so each preparation starts again from
    // the first row.
    BeforePrint = [this](TQuickRep&, bool&) {
        next_ = current_ = 0;
        item_ = 0;
        sumNonCustoms_ = sumCustoms_ = 0;
        breakBefore_ = rowsDone_ = false;
    };
    // next_ runs one ahead, while current_ is the row the bands read. At the end current_ stays on
    // the last row, so the bands still have a valid row, and rowsDone_ tells the page header that
    // only the letter is left.
    OnNeedData = [this](TQuickRep&, bool& more) {
        more = next_ < rows_.size();
        if (more)
            current_ = next_++;
        else
            rowsDone_ = true;
    };

    struct Col {
        double x, w;
    };
    // 項次, 日期, 字軌號碼, 買受人名稱, 統一編號, 貨物名稱, 數量, 適用規定, 證明文件名稱,
    // 號碼, 金額, 報單類別, 號碼, 金額, 輸出或結匯日期, 備註, 審核結果
    static const Col c[] = {{0, 30},   {30, 40},  {70, 80},  {150, 90}, {240, 60}, {300, 70},
                            {370, 50}, {420, 35}, {455, 90}, {545, 80}, {625, 75}, {700, 35},
                            {735, 93}, {828, 75}, {903, 60}, {963, 45}, {1008, 38}};
    // The columns touch, each starting where the one before ends, and the last ends at 1008 + 38 =
    // 1046. Headings and cells both take their places from the table, so a changed width means
    // moving every later column.
    constexpr double W = 1046;

    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 132;
    // The page that holds only the cover letter has no page header.
    head->BeforePrint = [this](TQRBand&, bool& print) { print = !rowsDone_; };
    AddText(head, 0, 0, W, 22, "營業人申報適用零稅率銷售額清單", 14, taCenter)->Font.Bold = true;
    AddText(head, 0, 22, W, 14, "(申報退稅適用)", 9, taCenter);
    AddCaption(head, 860, 4, 186, 14, texts_.CopyLabel, 10);
    AddCaption(head, 860, 20, 186, 14, texts_.ModeLabel, 9);
    AddText(head, 0, 40, 70, 14, "統 一 編 號", 9);
    AddCaption(head, 70, 40, 120, 14, texts_.Ban, 9);
    AddText(head, 200, 40, 70, 14, "營 業人名稱", 9);
    {
        // More than 26 bytes, that is 13 Chinese characters, prints in the smaller size.
        TQRLabel* name = AddCaption(head, 270, 38, 240, 26, CutChineseWrap(texts_.Name, 30),
                                    texts_.Name.size() > 26 ? 8 : 9);
        while (!name->Caption.empty() && name->Caption.back() == '\r')
            name->Caption.pop_back();
    }
    AddText(head, 520, 40, 70, 14, "稅 籍 編 號", 9);
    AddCaption(head, 590, 40, 100, 14, texts_.Losn, 9);
    AddCaption(head, 700, 40, 150, 14, B5("所屬年月份：") + Period(texts_.Period), 9);
    AddExpr(head, 900, 40, 146, 14, 9, taLeftJustify,
            [this] { return B5("第 ") + std::to_string(PageNumber()) + B5(" 頁"); });
    AddHLine(head, 0, 66, W);
    AddText(head, c[0].x, 70, c[0].w, 60, "項次", 8);
    // A heading over several columns runs from the first one's left edge to the last one's right
    // edge; here 370 + 50 - 30 = 390.
    AddText(head, c[1].x, 70, c[6].x + c[6].w - c[1].x, 14, "統   一   發   票   開   立   情   形", 8,
            taCenter);
    AddText(head, c[1].x, 86, c[2].x + c[2].w - c[1].x, 14, "開 立 發 票", 8, taCenter);
    AddText(head, c[3].x, 86, c[4].x + c[4].w - c[3].x, 14, "買   受   人", 8, taCenter);
    AddText(head, c[5].x, 86, c[6].x + c[6].w - c[5].x, 14, "貨 物 或 勞 務", 8, taCenter);
    const char* sub[] = {"日期", "字 軌 號 碼", "名 稱", "統一編號", "名 稱", "數 量"};
    for (int i = 0; i < 6; ++i)
        AddText(head, c[i + 1].x, 104, c[i + 1].w, 14, sub[i], 8, taCenter);
    AddText(head, c[7].x, 70, c[7].w, 60, "適用\r零稅\r率規\r定", 7, taCenter);
    AddText(head, c[8].x, 70, c[10].x + c[10].w - c[8].x, 14, "非經海關出口應附證明文件者", 8, taCenter);
    AddText(head, c[8].x, 86, c[9].x + c[9].w - c[8].x, 14, "證   明   文   件", 8, taCenter);
    AddText(head, c[8].x, 104, c[8].w, 14, "名   稱", 8, taCenter);
    AddText(head, c[9].x, 104, c[9].w, 14, "號  碼", 8, taCenter);
    AddText(head, c[10].x, 86, c[10].w, 30, "金額 (元)", 8, taCenter);
    AddText(head, c[11].x, 70, c[13].x + c[13].w - c[11].x, 14, "經海關出口免附證明文件者", 8, taCenter);
    AddText(head, c[11].x, 86, c[12].x + c[12].w - c[11].x, 14, "出  口  報  單", 8, taCenter);
    AddText(head, c[11].x, 104, c[11].w, 14, "類別", 8, taCenter);
    AddText(head, c[12].x, 104, c[12].w, 14, " 號    碼", 8, taCenter);
    AddText(head, c[13].x, 86, c[13].w, 30, "金額   (元)", 8, taCenter);
    AddText(head, c[14].x, 70, c[14].w, 60, "輸出或結\r匯日期(\r適用零稅\r率規定１\r者應填報\r關日)", 6,
            taCenter);
    AddText(head, c[15].x, 70, c[15].w, 60, "備註", 8, taCenter);
    AddText(head, c[16].x, 70, c[16].w, 60, "審核\r結果", 8, taCenter);
    AddHLine(head, 0, 130, W);

    // Each customs mode is a group of its own on its own pages.
    TQRBand* group = AddBand(rbGroupHeader);
    group->Height = 0;
    group->ForceNewPage = true;
    group->Expression = [this] { return rows_.Get(current_, "PCTS_MODE"); };
    // Item numbers restart in each group. A break still pending from the previous group is
    // dropped, because the group already starts a new page.
    group->BeforePrint = [this](TQRBand&, bool&) {
        item_ = 0;
        breakBefore_ = false;
    };
    group->FooterBand = AddBand(rbGroupFooter);
    group->FooterBand->Height = 0;

    TQRBand* det = AddBand(rbDetail);
    det->Height = 24;
    std::vector<TQRLabel*> l;
    for (const Col& col : c)
        l.push_back(Cell(det, col.x + 1, 2, col.w - 2, 22, 7.5));
    // The two amount columns.
    for (int i : {10, 13})
        l[static_cast<size_t>(i)]->Alignment = taRightJustify;
    AddHLine(det, 0, 23.5, W);
    det->BeforePrint = [this, l](TQRBand& band, bool&) {
        // The flag was set by the subtotal after the previous row. It is cleared at once, so only
        // the first row after a full page forces a new one.
        band.ForceNewPage = breakBefore_;
        breakBefore_ = false;
        const size_t r = current_;
        auto g = [&](const char* f) { return rows_.Get(r, f); };
        ++item_;
        l[0]->Caption = std::to_string(item_);
        l[1]->Caption = g("INVO_YM");
        l[2]->Caption = g("INVO_TRACK") + " " + g("INVO_NO");
        auto wrap = [](TQRLabel* x, const std::string& v, int width, double size) {
            const WrappedText w = Wrapped(v, width, size);
            x->Caption = w.Text;
            // Three lines still fit the row in the smallest size.
            x->Font.Size = w.Lines > 2 ? 5 : w.Lines > 1 ? std::min(size, 6.5) : size;
        };
        wrap(l[3], g("BUYER_NM"), 16, 7.5);
        l[4]->Caption = g("BUYER_BAN");
        wrap(l[5], g("GDSV_NM"), 12, 7.5);
        l[6]->Caption = g("GDSV_QTY");
        l[7]->Caption = g("EXPORT_MODE");
        wrap(l[8], g("CERT_DOCU_NM"), 16, g("CERT_DOCU_NM").size() > 14 ? 6 : 7.5);
        l[9]->Caption = g("CERT_DOCU_NO");
        const double amount = rows_.Num(r, "ZTX_S_AMT");
        const bool nonCustoms = g("PCTS_MODE") == "1";
        // A row shows its amount in one of the two columns and leaves the other empty, and the
        // matching subtotal grows with it.
        l[10]->Caption = nonCustoms ? Money(amount) : std::string();
        l[13]->Caption = nonCustoms ? std::string() : Money(amount);
        (nonCustoms ? sumNonCustoms_ : sumCustoms_) += amount;
        l[11]->Caption = g("BILL_OF_SIGHT_TP");
        l[12]->Caption = g("BILL_OF_SIGHT_NO");
        l[14]->Caption = g("FGN_EXCH_DATE");
        l[15]->Caption = g("REMARK");
    };

    // The subtotal after every 24th row of a group and after its last row.
    TQRBand* sub2 = AddBand(rbDetail);
    sub2->Height = 20;
    AddText(sub2, c[8].x, 3, c[9].x + c[9].w - c[8].x, 14, "合   計", 8, taCenter);
    TQRLabel* nonSum = Cell(sub2, c[10].x, 3, c[10].w - 2, 14, 7.5, taRightJustify);
    TQRLabel* cusSum = Cell(sub2, c[13].x, 3, c[13].w - 2, 14, 7.5, taRightJustify);
    AddHLine(sub2, 0, 19.5, W);
    // This second detail band is offered after every row and prints only where a page or group
    // ends. A group of 30 rows gets a subtotal after row 24 and another after row 30.
    sub2->BeforePrint = [this, nonSum, cusSum](TQRBand&, bool& print) {
        const bool full = item_ % kRowsPerPage == 0;
        print = full || LastOfGroup(current_);
        if (!print) return;
        nonSum->Caption = Money(sumNonCustoms_);
        cusSum->Caption = Money(sumCustoms_);
        // Reset only when printed, so each subtotal covers the rows since the one before.
        sumNonCustoms_ = sumCustoms_ = 0;
        // The break is left for the next row to carry out; after the last row there is nothing to
        // move to a new page.
        breakBefore_ = full && current_ + 1 < rows_.size();
    };

    // The cover letter, on a page of its own, when no rows of export mode
    // "4" follow.
    TQRBand* cover = AddBand(rbSummary);
    cover->Height = 560;
    cover->ForceNewPage = true;
    cover->BeforePrint = [this](TQRBand&, bool& print) { print = texts_.WithCover && !texts_.Mode4Follows; };
    const ZeroRateCover& k = texts_.Cover;
    // Word wrap is on here, unlike in the list cells, because the letter holds long sentences.
    // Paragraphs that may need two lines pass a larger height.
    auto line = [&](double y, const std::string& big5, double h = 22) {
        TQRLabel* x = AddCaption(cover, 40, y, 960, h, big5, 12);
        x->WordWrap = true;
        return x;
    };
    line(10, B5("受文者：") + MinistryName() + k.Addressee);
    line(50,
         B5("主旨：本公司行號本期（月）共開立適用零稅率統一發票銷售額為：非經海關出口應附證明文件者新臺幣") +
             k.NonCustoms + B5("元，") + B5("經海關出口免附證明文件者新臺幣") + k.Customs +
             B5("元，總計新臺幣") + k.Total + B5("元 ，請查照。"),
         48);
    line(110,
         B5("說明：檢附已取得外匯證明文件　　　份，其他證明文件　　　份，請依加值型及非加值型營業稅法第三十九"
            "條規定辦理退稅。"),
         48);
    {
        std::string name = CutChineseWrap(k.Name, 36);
        // Trailing line ends are removed because more text follows; the seal mark would otherwise
        // drop to a line of its own.
        while (!name.empty() && name.back() == '\r')
            name.pop_back();
        line(170, B5("申報營業人名稱：") + name + B5("（蓋章）"), 40);
    }
    line(215, B5("電話：") + k.Phone);
    line(245, B5("負責人姓名：") + k.Person + B5("（蓋章）"));
    line(275, B5("申報日期：") + B5("　年　月　日"));
    {
        std::string addr = CutChineseWrap(k.Address, 70);
        while (!addr.empty() && addr.back() == '\r')
            addr.pop_back();
        line(305, B5("營業所在地址：") + addr, 40);
    }
    line(350, B5("(檢附營業人申報適用零稅率銷售額清單共") + k.Pages);
    const char* boxes[] = {"承辦人", "課(股)長", "核稿", "單位主管"};
    for (int i = 0; i < 4; ++i) {
        AddBox(cover, 40 + i * 240, 400, 240, 120);
        AddText(cover, 40 + i * 240, 404, 240, 18, boxes[i], 11, taCenter);
    }
}

bool TVKRWS182_Rep_f::LastOfGroup(size_t row) const {
    // The first test also keeps the comparison from reading beyond the last row.
    return row + 1 >= rows_.size() || rows_.Get(row + 1, "PCTS_MODE") != rows_.Get(row, "PCTS_MODE");
}

// --- the fixed-asset report -------------------------------------------------------------

std::string FixedAssetDateText(const std::string& ymd) {
    // "1130520" becomes "113/05/20" and "0990520" becomes " 99/05/20". The length is tested after
    // trimming, so a date copied from a purchase, "11305  ", has only five characters left and
    // prints as nothing.
    const std::string t = Trim(ymd);
    if (t.size() != 7) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3d/%2s/%2s", std::atoi(t.substr(0, 3).c_str()), t.substr(3, 2).c_str(),
                  t.substr(5, 2).c_str());
    return buf;
}

std::string FixedAssetVoucherText(const std::string& track, const std::string& number,
                                  const std::string& other, const std::string& customs) {
    // Only one kind of number is printed: the invoice if it has a track or number, then the other
    // voucher, then the customs number.
    if (!Trim(track).empty() || !Trim(number).empty()) return Trim(track) + Trim(number);
    if (!Trim(other).empty()) return Trim(other);
    return Trim(customs);
}

WrappedText FixedAssetNameText(const std::string& name) {
    // The longer the name, the smaller the type and the wider the line. The limits are in bytes:
    // 96 is six lines of 16, and 108 six lines of 18.
    if (name.size() <= 96) return Wrapped(name, 16, 10);
    if (name.size() <= 108) return Wrapped(name, 18, 9);
    return Wrapped(name, 22, 7);
}

WrappedText FixedAssetUseText(const std::string& use) {
    // The same idea for the use text: 180 bytes are six lines of 30 and 238 are seven lines of 34.
    // Longer texts take the smallest type.
    if (use.size() <= 180) return Wrapped(use, 30, 10);
    if (use.size() > 238) return Wrapped(use, 42, 7);
    return Wrapped(use, 34, 9);
}

TqrVKRWR156_029::TqrVKRWR156_029(PrintRows rows, const PrintRows& taxpayer, const std::string& ban)
    : rows_(std::move(rows)) {
    Page.Orientation = poLandscape;
    ReportTitle = B5("[VKRWR156_029]固定資產退稅清單列印");
    // PrepareWithTotal prepares the report twice, so without this reset the second run would find
    // no rows and double the sums. totalPages_ is left alone because the second run needs it.
    BeforePrint = [this](TQuickRep&, bool&) {
        next_ = 0;
        amount_ = tax_ = 0;
    };
    // This only looks ahead; the detail band moves next_ on. A detail that did not advance it
    // would be asked for again without end.
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };
    constexpr double W = 1046;
    struct Col {
        double x, w;
    };
    // 項次, 日期, 號碼, 名稱, 數量, 金額, 稅額, 用途, 審核結果
    static const Col c[] = {{0, 40},    {40, 70},  {110, 110}, {220, 190}, {410, 70},
                            {480, 100}, {580, 90}, {670, 260}, {930, 116}};

    TQRBand* title = AddBand(rbTitle);
    title->Height = 92;
    AddText(title, 0, 0, W, 26, "營業人申報固定資產退稅清單", 16, taCenter)->Font.Bold = true;
    AddText(title, 0, 36, 70, 20, "統一編號", 11);
    // One character per box. A number shorter than eight leaves the last boxes empty, and the same
    // holds for the nine boxes of the tax registration number.
    for (size_t i = 0; i < 8; ++i) {
        AddBox(title, 72 + i * 22, 34, 22, 22);
        AddCaption(title, 72 + i * 22, 37, 22, 18, i < ban.size() ? ban.substr(i, 1) : std::string(), 11,
                   taCenter);
    }
    const std::string name = taxpayer.empty() ? std::string() : taxpayer.Get(0, "BAN_NM_X30");
    const std::string losn = taxpayer.empty() ? std::string() : taxpayer.Get(0, "VAT_LOSN_X9");
    AddText(title, 270, 30, 50, 16, "營業人", 11);
    AddText(title, 270, 46, 50, 16, "名稱", 11);
    AddCaption(title, 320, 30, 260, 36, Wrapped(name, 34, 11).Text, 11);
    AddText(title, 590, 36, 70, 20, "稅籍編號", 11);
    for (size_t i = 0; i < 9; ++i) {
        AddBox(title, 662 + i * 22, 34, 22, 22);
        AddCaption(title, 662 + i * 22, 37, 22, 18, i < losn.size() ? losn.substr(i, 1) : std::string(), 11,
                   taCenter);
    }
    char period[32];
    // "11305" gives " 113年 05月"; a period of fewer than five characters leaves the month blank.
    // The text is built in UTF-8 and converted to Big5 when the caption is added.
    std::snprintf(period, sizeof period, " %3d年 %2s月", std::atoi(gDATAYM.substr(0, 3).c_str()),
                  gDATAYM.size() >= 5 ? gDATAYM.substr(3, 2).c_str() : "");
    AddCaption(title, 0, 66, 300, 18, B5("所屬年月份：") + Utf8ToBig5(period), 11);
    const char* note[] = {"第一聯：申報聯 營業人持向稽徵機關", "申報。", "第二聯：收執聯 營業人於申報時併同",
                          "申報聯交由稽徵機關核章後作為申報", "憑證。"};
    for (int i = 0; i < 5; ++i)
        AddText(title, 880, 4 + i * 13, 166, 13, note[i], 7);
    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 78;
    // The total is read while printing: 0 during the first preparation, the real count during the
    // second.
    AddExpr(head, 846, 0, 200, 16, 9, taRightJustify, [this] {
        return B5("第") + std::to_string(PageNumber()) + B5("頁／") + B5("共") + std::to_string(totalPages_) +
               B5("頁");
    });
    AddHLine(head, 0, 20, W);
    AddText(head, c[0].x, 24, c[0].w, 50, "項次", 10, taCenter);
    AddText(head, c[1].x, 24, c[2].x + c[2].w - c[1].x, 18, "進 項 憑 證", 10, taCenter);
    AddText(head, c[1].x, 48, c[1].w, 18, "日期", 10, taCenter);
    AddText(head, c[2].x, 48, c[2].w, 18, "號碼", 10, taCenter);
    AddText(head, c[3].x, 24, c[6].x + c[6].w - c[3].x, 18, "內            容            摘            要",
            10, taCenter);
    AddText(head, c[3].x, 48, c[3].w, 18, "名        稱", 10, taCenter);
    AddText(head, c[4].x, 48, c[4].w, 18, "數       量", 10, taCenter);
    AddText(head, c[5].x, 48, c[5].w, 18, "金  額(元)", 10, taCenter);
    AddText(head, c[6].x, 48, c[6].w, 18, "稅  額(元)", 10, taCenter);
    AddText(head, c[7].x, 24, c[7].w, 50, "用                途", 10, taCenter);
    AddText(head, c[8].x, 24, c[8].w, 50, "審   核   結   果", 10, taCenter);
    AddHLine(head, 0, 76, W);

    TQRBand* det = AddBand(rbDetail);
    std::vector<TQRLabel*> l;
    for (const Col& col : c)
        l.push_back(Cell(det, col.x + 6, 3, col.w - 10, 20, 10));
    for (int i : {4, 5, 6})
        l[static_cast<size_t>(i)]->Alignment = taRightJustify;
    TQRShape* rule = AddHLine(det, 0, 22, W);
    det->BeforePrint = [this, l, rule](TQRBand& band, bool&) {
        // Takes the row and moves on, so the item number printed is its position in the selection.
        const size_t r = next_++;
        auto g = [&](const char* f) { return rows_.Get(r, f); };
        l[0]->Caption = std::to_string(r + 1);
        l[1]->Caption = FixedAssetDateText(g("INVO_YMD"));
        const std::string voucher =
            FixedAssetVoucherText(g("INVO_TRACK"), g("INVO_NO"), g("OTH_VOUCH_NO"), g("CS_COLL_VAT_NO"));
        l[2]->Caption = voucher;
        // Ten characters are a two-letter track and an eight-digit number; longer voucher numbers
        // need the small type.
        l[2]->Font.Size = voucher.size() <= 10 ? 10 : 7;
        const WrappedText name = FixedAssetNameText(g("FIXED_ASSETS_NM"));
        const WrappedText use = FixedAssetUseText(g("FIXED_ASSETS_USE"));
        l[3]->Caption = name.Text;
        l[3]->Font.Size = name.FontSize;
        l[7]->Caption = use.Text;
        l[7]->Font.Size = use.FontSize;
        l[4]->Caption = g("FIXED_ASSETS_QTY");
        const double amount = rows_.Num(r, "FIXED_ASSETS_AMT"), tax = rows_.Num(r, "FIXED_ASSETS_TAX");
        l[5]->Caption = Money(amount);
        l[6]->Caption = Money(tax);
        // Added up as the rows print. The summary band comes after the last row, so its
        // expressions then show the full sums.
        amount_ += amount;
        tax_ += tax;
        // The row is as tall as its longer text needs, and at least 22. A name of three lines in
        // size 10 gives 3 * 10 * 1.4 + 6 = 48, so the labels become 44 high and the rule moves to
        // 47.5.
        const double h =
            std::max({22.0, name.Lines * name.FontSize * 1.4 + 6, use.Lines * use.FontSize * 1.4 + 6});
        for (TQRLabel* x : l)
            x->Height = h - 4;
        band.Height = h;
        rule->Top = h - 0.5;
    };

    TQRBand* sum = AddBand(rbSummary);
    sum->Height = 200;
    AddText(sum, c[3].x, 4, c[4].x + c[4].w - c[3].x, 18, "合          計", 11, taCenter);
    AddExpr(sum, c[5].x, 4, c[5].w - 4, 17, 10, taRightJustify, [this] { return Money(amount_); });
    AddExpr(sum, c[6].x, 4, c[6].w - 4, 17, 10, taRightJustify, [this] { return Money(tax_); });
    AddHLine(sum, 0, 26, W);
    AddText(sum, 0, 34, 600, 16, "檢附之文件如下：", 10);
    AddCaption(sum, 0, 52, 700, 16,
               B5("□進項憑證影本（統一發票、海關代徵營業稅繳納證或其他經") + MinistryName() + B5("核定載有"),
               10);
    AddText(sum, 0, 68, 700, 16, "　營業稅額之憑證）", 10);
    AddText(sum, 0, 84, 700, 16, "□建築改良物所有權狀影本（購置建築改良物者）", 10);
    AddText(sum, 0, 100, 700, 16, "□其他證明文件", 10);
    AddBox(sum, 780, 34, 200, 120);
    AddText(sum, 780, 38, 200, 16, "營業人統一發票專用章", 10, taCenter);
    AddText(sum, 0, 170, W, 16,
            "承辦人：              課(股)長：               複核：               分局長(主任)：", 10);
}

// The page count is known only after a full preparation, yet every page header shows it. The first
// run therefore just counts the pages, and the second builds them with the total.
void TqrVKRWR156_029::PrepareWithTotal() {
    totalPages_ = 0;
    Prepare();
    totalPages_ = PageCount();
    Prepare();
}

// --- the runs ------------------------------------------------------------------------------

bool PrintZeroRateLists(const ZeroRatePrintChoice& c) {
    // Each copy is finished, both passes included, before the next begins. The first pass that
    // stops ends the whole print, the remaining copies too.
    const auto [first, last] = ZeroRateCopyRange(c);
    for (int copy = first; copy <= last; ++copy) {
        if (copy == 1 && !c.Copies[1]) continue;
        bool mode4 = false;
        if (!ZeroRatePass(c, 0, copy, mode4)) return false;
        // Pass 1 runs only when pass 0 found rows of mode "4"; it then carries the cover letter.
        if (mode4 && !ZeroRatePass(c, 1, copy, mode4)) return false;
    }
    return true;
}

bool PrintFixedAssetList(const std::string& ban, bool byDateAndNumber) {
    const PrintRows taxpayer = SelectRows("VKRCODE", kTaxpayer, {ban});
    if (taxpayer.empty()) return Stop("基本資料中查無此營業人資料，請確認輸入的統一編號是否正確．", mtError);
    std::string sql = "SELECT * FROM VKRDB1_FIXED_ASSETS_REFUND WHERE BAN = :p0";
    // The chosen order also decides the printed item numbers, because the report counts the rows
    // itself and does not show ITEM_NO.
    sql += byDateAndNumber ? " ORDER BY INVO_YMD, INVO_TRACK, INVO_NO, OTH_VOUCH_NO, CS_COLL_VAT_NO"
                           : " ORDER BY ITEM_NO";
    PrintRows rows = SelectRows("VKRWIN", sql, {ban});
    if (rows.empty()) return Stop("無符合資料！");
    TqrVKRWR156_029 rep(std::move(rows), taxpayer, ban);
    // Plain Prepare would leave the total in the page header at its starting value.
    rep.PrepareWithTotal();
    rep.Preview();
    return true;
}

} // namespace vkr
