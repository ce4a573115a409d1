/*
 * Turns the stored monthly adjustment rows of one taxpayer into one previewed report per year.
 * RunAdjustmentPrint checks the number, reads the rows in year and month order and splits them
 * into years. PlanAdjustment then adds the sums and the figures carried over from earlier years,
 * and a report object lays out a single year and feeds its months to the detail band. Column order
 * ties the steps together: one index picks the database column, its heading, the letter of its
 * total and its place in the tax formula.
 */
#include "entry/returns/AdjustmentPrint.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <cmath>

namespace vkr {

namespace {

std::string Trim(const std::string& s) {
    return std::string(TrimSpaces(s));
}

constexpr double kWidth = 1045;

const char* const kLetters = "ABCDEFGHIJ";

// The sums are doubles, so the amount is rounded to a whole number before formatting, with halves
// going away from zero: 1234.5 becomes 1235.
std::string Money(double v) {
    return ListMoneyF(Currency::FromWhole(std::llround(v)));
}

} // namespace

// The position of a column is its letter: index 0 is A, index 4 is E. Both lists start with the
// same four columns, so the ratio is computed from them in one way for both methods; from index 4
// on the lists differ, and so do the formulas. A column moved or added here must also move in the
// headings, the formula arguments of PlanAdjustment and the ten-place sum arrays, which the direct
// list fills completely.
const std::vector<std::string>& AdjustmentColumns(bool direct) {
    static const std::vector<std::string> ratio = {"TXL_S_AMT",        "ZTX_S_AMT",        "XMP_S_AMT",
                                                   "SP_TAX_S_AMT",     "RATIO_CRD_PURCHS", "PT_CRD_PURCHS",
                                                   "BUY_SERV_PRS_TAX", "BUY_SRV_PYBL_TAX"};
    static const std::vector<std::string> dd = {
        "TXL_S_AMT",    "ZTX_S_AMT", "XMP_S_AMT",         "SP_TAX_S_AMT", "PT_CRD_PURCHS",
        "MJTXL_PT_CRD", "SJXMP_FAX", "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT",  "BUY_SRV_PYBL_TAX"};
    return direct ? dd : ratio;
}

// The ratio and adjustment of a year rest on its own sums plus those of the years before it. With
// A at 100 in year 112 and 50 in year 113, the page of 113 prints 50 as its total but computes
// with 150. The years must therefore arrive in ascending order, or a later year would enter the
// filing year's result.
std::vector<AdjustmentYear> PlanAdjustment(bool direct, std::vector<AdjustmentYear> years,
                                           const std::string& period) {
    const auto& cols = AdjustmentColumns(direct);
    // Declared outside the loop so that it carries over from year to year. The ratio method fills
    // eight places; the last two stay zero and its formula does not read them.
    std::array<double, 10> running{};
    // A period of "11312" gives "113". An empty period gives an empty filing year, which matches
    // no year that has text, so those pages print "0" for ratio and adjustment.
    const std::string filingYear = period.substr(0, std::min<size_t>(3, period.size()));
    int page = 0;
    for (AdjustmentYear& y : years) {
        y.Sums.fill(0);
        for (size_t r = 0; r < y.Months.size(); ++r)
            for (size_t k = 0; k < cols.size(); ++k)
                y.Sums[k] += y.Months.Num(r, cols[k]);
        for (size_t k = 0; k < cols.size(); ++k)
            running[k] += y.Sums[k];
        y.Running = running;
        const auto& t = running;
        // Places 0 to 3 are A to D, the four sales columns. The ratio is made text here because
        // both formulas take it in that form, and the same text is what the filing year's page
        // prints.
        const std::string ratio = std::to_string(FnGetnNoCreditRateOfYear(t[0], t[1], t[2], t[3]));
        const double adj = direct ? FnGetAdjTax_A(ratio, t[4], t[5], t[6], t[7], t[8], t[9])
                                  : FnGetAdjTax_B(ratio, t[4], t[5], t[6], t[7]);
        // The stored year is trimmed before the comparison; padding such as "113 " would otherwise
        // keep the filing year's page from showing its result.
        y.FilingYear = Trim(y.Year) == filingYear;
        y.Ratio = y.FilingYear ? ratio : "0";
        y.Adjustment = y.FilingYear ? Money(adj) : "0";
        y.Page = ++page;
    }
    return years;
}

// The length is in bytes, and a Chinese character takes two in Big5: thirteen characters (26
// bytes) keep the 9-point size, fourteen (28 bytes) drop to 8.
WrappedName AdjustmentName(const std::string& name) {
    if (name.size() < 27) return {CutChineseWrap(name, 28), 9};
    return {CutChineseWrap(name, 32), 8};
}

// The year is moved into the member first, and everything below reads year_, since the parameter
// is empty of use after the move. The handlers capture this, so the report has to stay at its
// address while it prints.
TVKRWS143_Rep_f::TVKRWS143_Rep_f(bool direct, AdjustmentYear year, std::string name, std::string losn)
    : year_(std::move(year)) {
    Page.Orientation = poLandscape;
    ReportTitle = direct ? B5("兼營營業人採用直接扣抵法營業稅額調整計算表 ")
                         : B5("兼 營 營 業 人 營 業 稅 額 調 整 計 算 表");
    // Resetting the position here lets the report run through its months again from the first one
    // each time it starts.
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    // This handler just tests whether a month is left. The detail band's own handler moves the
    // position on, so the two have to be kept together: without that step the report would not
    // come to an end.
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < year_.Months.size(); };
    const auto& cols = AdjustmentColumns(direct);

    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 110;
    auto* t = AddCaption(head, 0, 0, kWidth, 22, ReportTitle, 14, taCenter);
    t->Font.Bold = true;
    const PrintRows& m = year_.Months;
    // The heading data come from the first month of the year. A year without rows gives empty
    // texts instead of reading row 0.
    auto first = [&m](const char* col) { return m.empty() ? std::string() : m.Get(0, col); };
    AddText(head, 0, 30, 80, 14, "統 一 編 號", 9);
    AddCaption(head, 80, 30, 100, 14, first("BAN"), 9);
    AddText(head, 190, 30, 80, 14, "營 業人名稱", 9);
    const WrappedName wn = AdjustmentName(name);
    AddCaption(head, 270, 30, 260, 30, wn.Text, wn.Size);
    AddText(head, 540, 30, 80, 14, "稅 籍 編 號", 9);
    AddCaption(head, 620, 30, 100, 14, losn, 9);
    const std::string begin = first("BEGIN_DATE");
    // A seven-digit date is cut as 3+2+2: "1130105" becomes year 113, month 01, day 05. A shorter
    // text leaves the opening date blank, which also keeps substr from being called past the end.
    const std::string beginText = begin.size() >= 7 ? begin.substr(0, 3) + B5("年") + begin.substr(3, 2) +
                                                          B5("月") + begin.substr(5, 2) + B5("日")
                                                    : std::string();
    AddCaption(head, 0, 62, 700, 14,
               B5("所屬期間：") + first("DATA_BG_YR") + B5("年") + first("DATA_BG_MM") + B5("月至") +
                   first("DATA_ED_YR") + B5("年") + first("DATA_ED_MM") + B5("月") + B5(" 開業日期：") +
                   beginText,
               9);
    AddText(head, 760, 30, 200, 14, "第一聯：向稽徵機關申報。", 9);
    AddText(head, 760, 46, 200, 14, "第二聯：營業人留存。", 9);
    AddCaption(head, 900, 62, 140, 14, B5("第 ") + std::to_string(year_.Page) + B5(" 頁"), 9);

    // Column headings; the first cell is crossed from corner to corner.
    static const char* const ratioHeads[] = {"應稅銷售額 (1)",
                                             "零稅率銷售額 (3)",
                                             "免稅銷售額 (不含土地) (4)-(8)",
                                             "特種稅額 銷售額 (5)",
                                             "應比例計算得扣 抵進項稅額 (9)+(10)",
                                             "得扣抵之 進項稅額 (12)",
                                             "購買國外勞務應比 例計算之進項稅額 (14)",
                                             "購買國外勞務之應      納稅額    (15)"};
    static const char* const directHeads[] = {"應稅銷售額 (1)",
                                              "零稅率銷售額 (3)",
                                              "免稅銷售額 (不含土地) (4)-(8)",
                                              "特種稅額 銷售額 (5)",
                                              "得扣抵之 進項稅額 (12)",
                                              "專供課稅營業用得 扣抵稅額",
                                              "供課稅及免稅營業 共同使用之稅額",
                                              "供免稅營業用之 購買國外勞務應 納營業稅額",
                                              "供共同使用之 購買國外勞務 給付額",
                                              "購買國外勞務 之應納稅額"};
    const char* const* heads = direct ? directHeads : ratioHeads;
    const double firstW = 85;
    // The space beside the first cell is shared evenly: (1045 - 85) / 10 is 96 for each direct
    // column, and 960 / 8 is 120 for the ratio method. Heading, detail and total bands repeat this
    // calculation, which keeps their boxes in line.
    const double colW = (kWidth - firstW) / static_cast<double>(cols.size());
    TQRBand* colHead = AddBand(rbColumnHeader);
    colHead->Height = 48;
    AddBox(colHead, 0, 0, firstW, 48);
    AddDiagonal(colHead, 0, 0, firstW, 48);
    AddText(colHead, 44, 4, 40, 14, "區分", 8);
    AddText(colHead, 2, 30, 60, 14, "所屬年月", 8);
    for (size_t k = 0; k < cols.size(); ++k) {
        const double x = firstW + colW * static_cast<double>(k);
        AddBox(colHead, x, 0, colW, 48);
        auto* l = AddText(colHead, x + 2, 2, colW - 4, 44, heads[k], 8, taCenter);
        l->WordWrap = true;
    }

    TQRBand* det = AddBand(rbDetail);
    det->Height = 16;
    AddBox(det, 0, 0, firstW, 16);
    auto* ym = AddCaption(det, 2, 2, firstW - 4, 14, "", 9, taCenter);
    std::vector<TQRLabel*> cells;
    for (size_t k = 0; k < cols.size(); ++k) {
        const double x = firstW + colW * static_cast<double>(k);
        AddBox(det, x, 0, colW, 16);
        cells.push_back(AddCaption(det, x + 2, 2, colW - 6, 14, "", 9, taRightJustify));
    }
    // The labels are made once and refilled for each month. They are captured as pointers by
    // value, because the local vector is gone by the time the band prints.
    det->BeforePrint = [this, ym, cells, cols](TQRBand&, bool&) {
        // Takes the current month and steps on in one go, so the next OnNeedData call sees the
        // following row.
        const size_t r = next_++;
        ym->Caption = year_.Months.Get(r, "DATA_YR") + "/" + year_.Months.Get(r, "DATA_MM");
        for (size_t k = 0; k < cells.size(); ++k)
            cells[k]->Caption = Money(year_.Months.Num(r, cols[k]));
    };

    // The year's totals: each total's letter in its cell's top-left corner,
    // the amount on a line of its own below it, right-aligned with the
    // monthly amounts, so that an eleven-digit total keeps all its digits
    // clear of the letter.
    TQRBand* sum = AddBand(rbSummary);
    sum->Height = 30;
    AddBox(sum, 0, 0, firstW, 30);
    AddText(sum, 2, 8, firstW - 4, 14, "本年度合計數", 8, taCenter);
    for (size_t k = 0; k < cols.size(); ++k) {
        const double x = firstW + colW * static_cast<double>(k);
        AddBox(sum, x, 0, colW, 30);
        AddCaption(sum, x + 3, 1, 14, 12, std::string(1, kLetters[k]), 8);
        AddCaption(sum, x + 2, 14, colW - 6, 14, Money(year_.Sums[k]), 9, taRightJustify);
    }

    TQRBand* foot = AddBand(rbPageFooter);
    // Neighbouring literals with no comma between them form one note. The array size sets the
    // height of the footer, so a lost comma would silently join two notes on one line.
    static const char* const ratioNotes[] = {
        "一、表列各欄金額，均應自營業人每月(期)申報之營業稅銷售額與稅額申報書資料填入，填寫方法如次：",
        "(一)“應稅銷售額”欄金額為申報書內代號(1)之金額。",
        "(二)“零稅率銷售額”欄金額為申報書內代號(3)之金額。",
        "(三)“免稅銷售額”欄金額為申報書內代號(4)減(8)之金額。",
        "(四)“特種稅額銷售額”欄金額為申報書內代號(5)之金額。",
        "(五)“應比例計算得扣抵進項稅額”欄金額為申報書內代號(9)加(10)之金額。",
        "(六)“得扣抵之進項稅額”欄金額為申報書內代號(12)之金額。",
        "(七)“購買國外勞務應比例計算之進項稅額”欄金額為申報書內代號(14)之合計金額。",
        "(八)“購買國外勞務之應納稅額”欄金額為申報書內代號(15)之金額。",
        "二、「上開計算『全年不得扣抵比例』計算式中，若A+B<0，該項數額以0計算；或C+D<0，該項數額以0計算」。",
        "三、調整稅額如為正數，將該金額填入十二月份營業稅申報書“稅額計算”欄代號5；如為負數，則填入代號9。",
        "四、本表一式二份，一份由營業人留存，一份隨同十二月份營業稅銷售額與稅額申報書向稽徵穖關申報。",
        "五、營業人於年度中開始營業，其當年度實際營業期間未滿九個月者，當年度免辦調整。",
        "六、營業人上年度中開始營業，因實際營業期間未滿九個月而未辦調整者，應將上年度每月（期）各項申報資料，"
        "依式另填一表，",
        "    "
        "附本表一併申報，上年度各項合計數（A、B、C.....H）與本年度合計數（A、B、C....."
        "H）加總後再依本表所列公式計算不得扣抵比例",
        "    及調整稅額。"};
    static const char* const directNotes[] = {
        "一、表列各欄金額，均應自營業人每月(期)申報之營業稅銷售額與稅額申報書資料填入，填寫方法如次：",
        "(一)「應稅銷售額」欄金額為申報書內代號(1)之金額。",
        "(二)「零稅率銷售額」欄金額為申報書內代號(3)之金額。",
        "(三)「免稅銷售額」欄金額為申報書內代號(4)減(8)之金額。",
        "(四)「特種稅額銷售額」欄金額為申報書內代號(5)之金額。",
        "(五)「得扣抵之進項稅額」欄金額為申報書內代號(12)之金額。",
        "(六)「專供課稅營業用得扣抵稅額」欄金額為403申報書附表一內代號（2）合計欄(1)+(2)之金額。",
        "(七)「供課稅及免稅營業共同使用之稅額」欄金額為403申報書附表一內代號（3）合計欄之金額。",
        "(八)「供免稅營業用之購買國外勞務應納營業稅額」欄金額為403申報書附表二內代號（6）之金額。",
        "(九)「供共同使用之購買國外勞務給付額」欄金額為403申報書附表二內代號（3）之金額。",
        "(十)「購買國外勞務之應納稅額」欄金額為403申報書附表二內代號（5）之金額。",
        "二、「上開計算『全年不得扣抵比例』計算式中，若A+B<0，該項數額以0計算；或C+D<0，該項數額以0計算」。",
        "三、調整稅額如為正數，將該金額填入十二月份營業稅申報書“稅額計算”欄代號5；如為負數，則填入代號9。",
        "四、本表一式二份，一份由營業人留存，一份隨同十二月份營業稅銷售額與稅額申報書向稽徵機關申報。",
        "五、兼營營業人於年度中採用直接扣抵法計算營業稅額之期間未滿九個月者，當年度免辦調整。",
        "六、兼營營業人於上年度中採用直接扣抵法計算營業稅額之期間，因未滿九個月而未辦調整者，應將上年度每月("
        "期)各項申報",
        "    "
        "資料，依式另填一表，附於本表一併申報，上年度各項合計數(A、B、C…..J)與本年度合計數(A、B、C…..J)"
        "加總後再依本表",
        "    所列公式計算不得扣抵比例及調整稅額。"};
    const char* const* notes = direct ? directNotes : ratioNotes;
    const size_t nNotes = direct ? std::size(directNotes) : std::size(ratioNotes);
    // The notes start at 38 and take 11 each, which leaves 16 free below the last one. The 16
    // ratio notes give a height of 230, the 18 direct notes 252.
    foot->Height = 54 + 11 * static_cast<double>(nNotes);
    AddText(foot, 0, 4, 120, 14, "全年不得扣抵比例=", 9);
    AddCaption(foot, 120, 4, 50, 14, year_.Ratio, 9, taRightJustify);
    AddText(foot, 175, 4, 500, 14, "% (小數點以下不計)   計算公式：(C+D)/(A+B+C+D)", 9);
    AddText(foot, 0, 20, 70, 14, "調整稅額=", 9);
    AddCaption(foot, 70, 20, 100, 14, year_.Adjustment, 9, taRightJustify);
    // The letters in the formula are those printed beside the totals, and E is place 4 of the
    // running sums. On a page that follows earlier years the formula applies to the accumulated
    // sums, not to the totals shown on that page alone.
    AddText(foot, 175, 20, 860, 14,
            direct ? "計算公式：E-[F+G*(1-全年不得扣抵比例%)]+[H+(I*(全年不得扣抵比例%)× 5%)]-J"
                   : "計算公式：F-[E*(1-全年不得扣抵比例%)]+G*(全年不得扣抵比例%)-H",
            9);
    AddText(foot, 0, 38, 80, 12, "填表說明：", 8);
    for (size_t i = 0; i < nNotes; ++i)
        AddText(foot, 60, 38 + 11 * static_cast<double>(i), kWidth - 60, 11, notes[i], 7);
}

bool RunAdjustmentPrint(const std::string& rawBan, bool direct, bool& clearBan) {
    clearBan = false;
    const std::string ban = Trim(rawBan);
    if (ban.empty()) {
        MessageDlg(GetError("ERR2323"), mtError, mbOK, 0);
        return false;
    }
    // Set before the checks, so that each of the refusals below leaves it on: an invalid number,
    // an unknown taxpayer or one without rows. A blank entry returns earlier with nothing to
    // clear.
    clearBan = true;
    if (!Verify_Ban(ban)) {
        MessageDlg(GetError("ERR2102"), mtError, mbOK, 0);
        return false;
    }
    TTable* applyer = GetApplyer(ban);
    if (!applyer || applyer->Eof()) {
        MessageDlg(GetError("ERR2003"), mtError, mbOK, 0);
        return false;
    }
    const std::string mk = direct ? "0" : "1";
    // The sort order is needed twice: the grouping below compares neighbouring rows only, and
    // PlanAdjustment accumulates year by year.
    PrintRows all = SelectRows(
        VKRWIN,
        "SELECT * FROM VKRDB1_ADJU_TAX WHERE TRIM(BAN) = :p0 AND DCRD_MK = :p1 ORDER BY DATA_YR, DATA_MM",
        {ban, mk});
    if (all.empty()) {
        MessageDlg(GetError("ERR2208"), mtError, mbOK, 0);
        return false;
    }
    clearBan = false;
    std::string name, losn;
    // Without a record the name and tax registration number stay empty and the reports are still
    // printed.
    if (auto rec = GetBanRec(ban)) {
        name = rec->Name;
        losn = rec->LOSN;
    }
    std::vector<AdjustmentYear> years;
    for (size_t r = 0; r < all.size(); ++r) {
        const std::string y = all.Get(r, "DATA_YR");
        // A new year starts when the text differs from that of the last group. Rows of 112, 112
        // and 113 give two groups, with two months and one.
        if (years.empty() || years.back().Year != y) {
            years.push_back({});
            years.back().Year = y;
            // The column names are copied to each group because the values are later looked up by
            // name.
            years.back().Months.Columns = all.Columns;
        }
        years.back().Months.Rows.push_back(all.Rows[r]);
    }
    // All years are planned before the first report is built, so the page numbers and carried sums
    // do not depend on the previews.
    for (AdjustmentYear& y : PlanAdjustment(direct, std::move(years), gDATAYM)) {
        TVKRWS143_Rep_f rep(direct, std::move(y), name, losn);
        rep.Prepare();
        rep.Preview();
    }
    return true;
}

} // namespace vkr
