/*
 * Tests the yearly adjustment report at two levels: the planning functions on months held in
 * memory, and the whole print run on a period database. The plan carries running totals from one
 * year into the next and gives a ratio and an adjustment to the filing year alone. The run tests
 * store their rows first, then print, and judge the result by the messages collected in ui and by
 * the preview PDFs kept by the viewer. The last test also measures word positions in the PDF to
 * prove that wide amounts stay apart.
 */
#include "entry/returns/AdjustmentPrint.h"
#include "PdfWords.h"
#include "ReportCells.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"
#include "entry/shell/DmFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using vkr::B5;

// Builds a year of two months. The second month repeats only the taxable amount, so that column
// sums to twice a while the others count once; its missing columns have to be taken as zero.
vkr::AdjustmentYear Year(const std::string& y, double a, double c, double e, double f) {
    vkr::AdjustmentYear out;
    out.Year = y;
    out.Months.Add({{"DATA_YR", y},
                    {"DATA_MM", "01"},
                    {"TXL_S_AMT", std::to_string(a)},
                    {"XMP_S_AMT", std::to_string(c)},
                    {"RATIO_CRD_PURCHS", std::to_string(e)},
                    {"PT_CRD_PURCHS", std::to_string(f)}});
    out.Months.Add({{"DATA_YR", y}, {"DATA_MM", "02"}, {"TXL_S_AMT", std::to_string(a)}});
    return out;
}

TEST(AdjustmentPlan, RatioAndAdjustmentOnlyOnTheFilingYearFromTheTotalsSoFar) {
    auto plan = vkr::PlanAdjustment(
        false, {Year("108", 1000, 1000, 300, 100), Year("109", 2000, 4000, 600, 200)}, "10912");
    // One entry per year in the order given, with pages numbered on across the years. Year 108
    // sums its taxable sales to 2 x 1000 = 2000 but gets no ratio, as the filing period is 10912.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].Page, 1);
    EXPECT_EQ(plan[1].Page, 2);
    EXPECT_EQ(plan[0].Ratio, "0");
    EXPECT_EQ(plan[0].Adjustment, "0");
    EXPECT_DOUBLE_EQ(plan[0].Sums[0], 2000);
    // 109: A = 2000 + 4000 (both years), C = 1000 + 4000.
    EXPECT_DOUBLE_EQ(plan[1].Running[0], 6000);
    EXPECT_DOUBLE_EQ(plan[1].Running[2], 5000);
    // Exempt 5000 out of 6000 + 5000 is about 45.45 percent, taken as a whole number.
    const int ratio = FnGetnNoCreditRateOfYear(6000, 0, 5000, 0);
    EXPECT_EQ(plan[1].Ratio, std::to_string(ratio));
    // The tax inputs are running totals too: 300 + 600 = 900 and 100 + 200 = 300. The plan holds
    // the adjustment as formatted text, so the expected value is rounded to whole units and
    // formatted the same way.
    EXPECT_EQ(plan[1].Adjustment, ListMoneyF(vkr::Currency::FromWhole(
                                      std::llround(FnGetAdjTax_B(std::to_string(ratio), 900, 300, 0, 0)))));
    // Without this the comparison above would also hold if both sides were 0, the value that marks
    // years without a ratio.
    EXPECT_NE(plan[1].Ratio, "0");

    // Neither year is 109, so no entry may show a ratio, even the last one in the list.
    auto earlier = vkr::PlanAdjustment(true, {Year("107", 1, 1, 1, 1), Year("108", 1, 1, 1, 1)}, "10912");
    for (const auto& y : earlier) {
        EXPECT_EQ(y.Ratio, "0");
        EXPECT_EQ(y.Adjustment, "0");
    }
}

TEST(AdjustmentPlan, NameWrapsAt28OrInSmallTypeAt32) {
    // Each character takes two bytes in Big5, so 13 of them make 26. One more byte is enough to
    // switch from size 9 to size 8.
    const std::string n26 = B5("一二三四五六七八九十一二三"); // 26 bytes
    const std::string n27 = n26 + "X";
    EXPECT_EQ(vkr::AdjustmentName(n26).Size, 9);
    EXPECT_EQ(vkr::AdjustmentName(n26).Text, n26 + "\r");
    EXPECT_EQ(vkr::AdjustmentName(n27).Size, 8);
    // 34 bytes exceed a line of small type: the first 16 characters fill 32 bytes and the last one
    // moves to a second line. Every line ends in a carriage return, the final one included.
    const std::string n34 = n26 + B5("四五六七");
    EXPECT_EQ(vkr::AdjustmentName(n34).Text, n26 + B5("四五六") + "\r" + B5("七") + "\r");
}

class AdjustmentRun : public dmtest::DataModule {
protected:
    void SetUp() override {
        // Qt needs its application object before fonts and painting are used, so it is created
        // ahead of everything else.
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        gDATAYM = "10912";
        AddApplyer("10000009", "123456789", "1", "0", "", "A", B5("調整測試股份有限公司"));
    }
    // The year is bound once and used for the data, start and end years. The two purchase tax
    // columns are fixed at 1000 and 500, leaving only the sales amounts to vary.
    void Row(const std::string& y, const std::string& m, const std::string& mk, const std::string& a,
             const std::string& c) {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM, DATA_BG_YR, DATA_BG_MM, DATA_ED_YR, "
            "DATA_ED_MM, DCRD_MK, BEGIN_DATE, TXL_S_AMT, XMP_S_AMT, RATIO_CRD_PURCHS, PT_CRD_PURCHS) "
            "VALUES ('10000009', :p0, :p1, :p0, '01', :p0, '12', :p2, '0950301', :p3, :p4, 1000, 500)",
            {y, m, mk, a, c});
    }
    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    // Must stay below out: members are built in the order they are declared, and the viewer takes
    // the folder's path.
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(AdjustmentRun, OneReportPerYearWithTheFilingYearsRatio) {
    Row("108", "01", "1", "100000", "20000");
    Row("108", "02", "1", "100000", "20000");
    Row("109", "01", "1", "300000", "60000");
    bool clear = false;
    EXPECT_TRUE(vkr::RunAdjustmentPrint("10000009", false, clear));
    EXPECT_TRUE(ui.Messages.empty());
    ASSERT_EQ(viewer.Previews.size(), 2u);
    const std::string y108 = vkrtest::PdfText(viewer.Previews[0].Pdf);
    const std::string y109 = vkrtest::PdfText(viewer.Previews[1].Pdf);
    EXPECT_NE(y108.find("兼 營 營 業 人 營 業 稅 額 調 整 計 算 表"), std::string::npos) << y108;
    EXPECT_NE(y108.find("第 1 頁"), std::string::npos);
    EXPECT_NE(y109.find("第 2 頁"), std::string::npos);
    EXPECT_NE(y108.find("108/02"), std::string::npos);
    // Two months of 100,000 each.
    EXPECT_NE(y108.find("200,000"), std::string::npos); // the year's A
    EXPECT_NE(y108.find("本年度合計數"), std::string::npos);
    EXPECT_NE(y108.find("開業日期：095年03月01日"), std::string::npos);
    EXPECT_NE(y108.find("調整測試股份有限公司"), std::string::npos);
    // 500,000 taxable and 100,000 exempt over both years: 16 %.
    const int ratio = FnGetnNoCreditRateOfYear(500000, 0, 100000, 0);
    // 100,000 out of 600,000 is 16.67 percent; the fraction is dropped, not rounded up to 17.
    EXPECT_EQ(ratio, 16);
    // Patterns allow any number of blanks, because the spacing in text taken from a PDF depends on
    // the layout.
    EXPECT_TRUE(std::regex_search(y109, std::regex("全年不得扣抵比例= *16 *%"))) << y109;
    EXPECT_TRUE(std::regex_search(y108, std::regex("全年不得扣抵比例= *0 *%"))) << y108;
    EXPECT_TRUE(std::regex_search(y108, std::regex("調整稅額= *0 "))) << y108;
}

TEST_F(AdjustmentRun, TheOtherMethodsRowsAreNotFound) {
    Row("109", "01", "1", "1", "1");
    bool clear = false;
    // The stored row has mark 1 but the direct method is asked for, so it counts as no data and
    // clear becomes true.
    EXPECT_FALSE(vkr::RunAdjustmentPrint("10000009", true, clear));
    EXPECT_TRUE(clear);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{GetError("ERR2208")});
    EXPECT_TRUE(viewer.Previews.empty());
    ui.Clear();
    EXPECT_FALSE(vkr::RunAdjustmentPrint("  ", false, clear));
    // clear was still true from the first call, so this shows that the blank BAN sets it back to
    // false.
    EXPECT_FALSE(clear);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{GetError("ERR2323")});
}

// Eleven-digit amounts in every column of the direct-method table, for a
// taxpayer with a 60-byte name: each total stands clear of its letter, ends
// at its column's right edge as the monthly amount above it does, and no
// text overlaps another or leaves the page's margins.
TEST_F(AdjustmentRun, ElevenDigitTotalsStayReadable) {
    const std::string name = B5("大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所");
    ASSERT_EQ(name.size(), 60u);
    AddApplyer("12345675", "123456789", "1", "0", "", "A", name);
    dmtest::Exec("VKRWIN",
                 "INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM, DATA_BG_YR, DATA_BG_MM, DATA_ED_YR, "
                 "DATA_ED_MM, DCRD_MK, BEGIN_DATE, TXL_S_AMT, ZTX_S_AMT, XMP_S_AMT, SP_TAX_S_AMT, "
                 "PT_CRD_PURCHS, MJTXL_PT_CRD, SJXMP_FAX, SJXMP_BUY_SRV_TAX, BUY_SRV_AMT, BUY_SRV_PYBL_TAX) "
                 "VALUES ('12345675', '109', '12', '109', '01', '109', '12', '0', '0950301', 11851851852, "
                 "11851851852, 11851851852, 11851851852, 11851851852, 11851851852, 11851851852, "
                 "11851851852, 11851851852, 11851851852)");
    bool clear = false;
    // Collects texts that were cut to fit, one list per report. The empty list expected below
    // means that every text was printed whole.
    vkrtest::CutTextViewer cuts;
    ASSERT_TRUE(vkr::RunAdjustmentPrint("12345675", true, clear));
    ASSERT_EQ(cuts.Cut.size(), 1u);
    EXPECT_EQ(cuts.Cut[0], std::vector<std::string>{});
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(viewer.Previews[0].Pdf);
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
    const auto amounts = b.FindAll("11,851,851,852");
    ASSERT_EQ(amounts.size(), 20u); // the month and the year's total in ten columns
    std::vector<const vkrtest::PdfWord*> month, total;
    // Splits the amounts into two rows by height. The first one found is taken as part of the
    // monthly row, and whatever starts lower than it is a total.
    for (const vkrtest::PdfWord* w : amounts)
        (w->Y0 < amounts.front()->Y0 + 1 ? month : total).push_back(w);
    ASSERT_EQ(month.size(), 10u);
    ASSERT_EQ(total.size(), 10u);
    auto byX = [](const vkrtest::PdfWord* a, const vkrtest::PdfWord* c) { return a->X0 < c->X0; };
    // After sorting from left to right, index k means the same column in both lists and in the
    // letters A to J.
    std::sort(month.begin(), month.end(), byX);
    std::sort(total.begin(), total.end(), byX);
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(total[k]->X1, month[k]->X1, 0.5) << "column " << k;
        const std::string letter(1, "ABCDEFGHIJ"[k]);
        const vkrtest::PdfWord* l = nullptr;
        // The same letter may stand elsewhere on the page, so only one that overlaps the total's
        // width, or lies up to 20 to its left, counts.
        for (const vkrtest::PdfWord& w : b.Words)
            if (w.Text == letter && w.X0 <= total[k]->X1 && w.X1 >= total[k]->X0 - 20) l = &w;
        ASSERT_NE(l, nullptr) << letter;
        // Y grows down the page: the letter has to end where its total begins or higher, give or
        // take 0.5.
        EXPECT_LE(l->Y1, total[k]->Y0 + 0.5) << letter << " overprints its total";
        if (k > 0) {
            // A total grows to the left from its right edge, so it must not reach back into the
            // amount of the column before it.
            EXPECT_GT(total[k]->X0, month[k - 1]->X1) << "column " << k;
        }
    }
}

} // namespace
