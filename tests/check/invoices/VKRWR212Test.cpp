// The purchase and sale statistics report: its figures from VKRDB2_STAT and
// the page it lays out.

#include "InvoiceCheckFixture.h"

#include "PdfWords.h"
#include "ReportCells.h"
#include "ReportTestKit.h"
#include "check/invoices/VKRWR212.h"

using namespace invtest;

namespace {

// Row puts figures into VKRDB2_STAT for the fixture's taxpayer and period, and BuildStatReport
// reads them back by BAN. Rows must therefore be in place before the report is built.
class StatReport : public InvoiceCheck {
protected:
    // Codes are bound as parameters and the numbers are written into the statement. INCLUDE_TAX
    // receives the joined codes, such as "2111" and "2113", so two rows that differ in deduction
    // code differ there as well. SP_TAX_RATE stays empty and XMP_AMT is 0.
    void Row(const std::string& fmt, const std::string& levy, const std::string& ded, const std::string& pcts,
             double items, double invos, double amt, double tax, double zero = 0) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, "
             "INCLUDE_TAX, "
             "PCTS_MODE, P_S_ITEM_NUMS, INVO_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT) VALUES (:p0, :p1, "
             ":p2, :p3, "
             ":p4, '', :p5, :p6, " +
                 std::to_string(items) + ", " + std::to_string(invos) + ", " + std::to_string(amt) + ", " +
                 std::to_string(tax) + ", " + std::to_string(zero) + ", 0)",
             {period, ban, fmt, levy, ded, fmt + levy + ded + pcts, pcts});
    }
    // Returns a pointer into the report's own lines, valid only while that report lives and its
    // list is unchanged, so the report must not be a temporary. An id without a line gives null,
    // hence the ASSERT_TRUE before each use.
    const chk::TStatLine* Line(const chk::TStatReport& m, const std::string& id) {
        for (const auto& l : m.Lines)
            if (l.Id == id) return &l;
        return nullptr;
    }
};

TEST_F(StatReport, FiguresFlagsAndTotals) {
    // In these rows d is 5 percent of the amount less the tax: 5000 - 4800 = 200 and 5000 - 4950 =
    // 50, one on each side of the tolerance.
    Row("21", "1", "1", "", 3, 3, 100000, 4800); // d = 200: flagged
    Row("25", "1", "1", "", 1, 1, 100000, 4950); // d = 50: not flagged
    Row("23", "1", "1", "", 1, 1, 1000, 50);     // a return lowers the totals
    Row("21", "1", "3", "", 2, 2, 700, 35);      // not deductible: only in the foot
    Row("31", "1", "", "", 4, 4, 2000, 0);       // amount without tax: flagged
    Row("37", "1", "", "", 1, 1, 2000, 0);       // special-rate sales are never flagged
    Row("31", "D", "", "", 2, 2, 0, 0);          // blank invoices
    const chk::TStatReport m = chk::BuildStatReport(ban);
    ASSERT_TRUE(Line(m, "21") && Line(m, "25") && Line(m, "23") && Line(m, "31") && Line(m, "37"));
    EXPECT_EQ(Line(m, "21")->Flag, "*");
    EXPECT_EQ(Line(m, "21")->Count, 3);
    EXPECT_EQ(Line(m, "25")->Flag, "");
    EXPECT_EQ(Line(m, "23")->Marker, "-");
    EXPECT_EQ(Line(m, "31")->Flag, "*");
    EXPECT_EQ(Line(m, "37")->Flag, "");
    // The return adds to the count but lowers the amount: 3 + 1 + 1 = 5 records, 100000 + 100000 -
    // 1000 = 199000. The 700 that is not deductible is in neither and comes under Deduction.
    EXPECT_EQ(m.Purchases.Count, 5);
    EXPECT_EQ(m.Purchases.Amount, 199000);
    EXPECT_EQ(m.Deduction[0].Amount, 700);
    // 4 + 1 invoices; the two blank ones are counted apart.
    EXPECT_EQ(m.InvoUsed, 5); // formats 31 and 37
    EXPECT_EQ(m.InvoBlank, 2);
    EXPECT_EQ(chk::ShowStyle(0), "");
    // The fraction is not shown, and a zero above leaves its cell empty.
    EXPECT_EQ(chk::ShowStyle(1234567.4), "1,234,567");
}

TEST_F(StatReport, UsedCarsShowApartFromLine22) {
    Row("22", "1", "1", "", 5, 5, 300000, 15000);
    Row("99", "1", "1", "", 2, 0, 200000, 10000);
    const chk::TStatReport m = chk::BuildStatReport(ban);
    ASSERT_TRUE(Line(m, "22") && Line(m, "221"));
    EXPECT_EQ(Line(m, "22")->Count, 3);
    EXPECT_EQ(Line(m, "22")->Amount, 100000);
    EXPECT_EQ(Line(m, "221")->Marker, "@");
    EXPECT_EQ(Line(m, "221")->Amount, 200000);
}

TEST_F(StatReport, RefusalsAndThePrintedPage) {
    EXPECT_EQ(chk::StatBanRefusal(""), vkr::B5("統一編號不可為空!"));
    // The taxpayer is refused here because no row exists yet; this has to be asked before the row
    // below is added, after which the same BAN is accepted.
    EXPECT_NE(chk::StatBanRefusal(ban).find(vkr::B5("進銷項統計無法列印可能原因")), std::string::npos);
    Row("31", "1", "", "", 4, 4, 20000, 1000);
    EXPECT_EQ(chk::StatBanRefusal(ban), "");
    vkrtest::EnsureGuiApp();
    // The viewer must be set up before printing, since it records the preview whose PDF is read
    // below.
    vkrtest::RecordingViewer viewer(tmp.Sub("pdf"));
    ASSERT_TRUE(chk::PrintStatReport(ban));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("營業稅進銷項媒體資料金額統計表"), std::string::npos) << text;
    EXPECT_NE(text.find("20,000"), std::string::npos) << text;
    EXPECT_NE(text.find("銷項使用發票數：4"), std::string::npos) << text;
}

// The page with a real company's figures: a 60-byte name, eleven-digit
// amounts on every line. Every text lies inside the page's margins, none
// overlaps another, the first columns read whole ("(-23)", "(@221)"), the
// zero-rate title stands over its two columns and each total ends where
// its column's amounts end.
TEST(StatReportLayout, LongDataStaysInItsCells) {
    vkrtest::EnsureGuiApp();
    vkrtest::TempFolder tmp;
    chk::TStatReport m;
    m.Ban = "12345675";
    m.Name = vkr::B5("大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所");
    m.Phone = "(04)23456789#1234";
    // The tax is 5 percent of the amount, rounded: 11851851852 x 0.05 = 592592592.6.
    const double big = 11851851852, tax = 592592593;
    for (const char* id : {"21", "22", "23", "221", "222", "31", "33", "35"}) {
        chk::TStatLine l;
        l.Id = id;
        l.Sale = id[0] == '3';
        l.Marker = std::string(id) == "23" || std::string(id) == "33" ? "-" : std::string(id) == "221" ? "@"
                   : std::string(id) == "222"                           ? "#"
                                                                         : "";
        l.Count = 99999;
        l.Amount = big;
        l.Tax = tax;
        l.ZeroCustoms = l.Sale ? big : 0;
        l.ZeroOther = big;
        l.Exempt = big;
        m.Lines.push_back(l);
    }
    // Plain sums of the five purchase and three sale lines, such as 5 x 11851851852 = 59259259260.
    // The return lines are added, not deducted; only the width and place of the totals matter
    // here.
    m.Purchases = {499995, 59259259260, 2962962965, 0, 59259259260, 59259259260, 0};
    m.Sales = {299997, 35555555556, 1777777779, 35555555556, 35555555556, 35555555556, big};
    chk::TStatLine d;
    d.Id = "3";
    d.Count = 1;
    d.Amount = big;
    d.Tax = tax;
    m.Deduction = {d};
    const std::string pdf = tmp.Path() + "/stat.pdf";
    auto rep = chk::MakeStatReport(m);
    rep->ExportToPDF(pdf);
    vkrtest::KeepPdf(pdf, "stat.pdf");
    // Comparing with an empty list, here and below, makes a failure print the offending texts.
    EXPECT_EQ(vkrtest::CutTexts(*rep), std::vector<std::string>{});
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
    // All positions compared below are taken from one page, so a second page would make them
    // meaningless.
    ASSERT_EQ(b.PageSizes.size(), 1u);
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf),
                                       {"(21)", "(-23)", "(@221)", "(#222)", "(-33)", "進項", "銷項", "合計",
                                        "銷貨退回及折讓合計", "零稅率銷售額", "經海關", "非經海關",
                                        "公司名稱：大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所"}),
              std::vector<std::string>{});
    // The zero-rate title spans the columns under it.
    const vkrtest::PdfWord* title = b.Find("零稅率銷售額");
    const vkrtest::PdfWord* customs = b.Find("經海關");
    const vkrtest::PdfWord* other = b.Find("非經海關");
    ASSERT_TRUE(title && customs && other);
    // Y grows down the page: the title must end where the headings below it begin, give or take
    // half a unit.
    EXPECT_LT(title->Y1, customs->Y0 + 0.5);
    EXPECT_LT(title->X0, other->X0);
    EXPECT_GT(title->X1, customs->X1);
    // Totals end at their column's right edge.
    const vkrtest::PdfWord* line = b.Find("11,851,851,852");
    const vkrtest::PdfWord* purchases = b.Find("59,259,259,260");
    const vkrtest::PdfWord* sales = b.Find("35,555,555,556");
    ASSERT_TRUE(line && purchases && sales);
    EXPECT_NEAR(purchases->X1, line->X1, 0.5);
    EXPECT_NEAR(sales->X1, line->X1, 0.5);
}

} // namespace
