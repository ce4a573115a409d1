#include "entry/returns/AdjustmentPrint.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"
#include "entry/shell/DmFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using vkr::B5;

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
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].Page, 1);
    EXPECT_EQ(plan[1].Page, 2);
    EXPECT_EQ(plan[0].Ratio, "0");
    EXPECT_EQ(plan[0].Adjustment, "0");
    EXPECT_DOUBLE_EQ(plan[0].Sums[0], 2000);
    // 109: A = 2000 + 4000 (both years), C = 1000 + 4000.
    EXPECT_DOUBLE_EQ(plan[1].Running[0], 6000);
    EXPECT_DOUBLE_EQ(plan[1].Running[2], 5000);
    const int ratio = FnGetnNoCreditRateOfYear(6000, 0, 5000, 0);
    EXPECT_EQ(plan[1].Ratio, std::to_string(ratio));
    EXPECT_EQ(plan[1].Adjustment, ListMoneyF(vkr::Currency::FromWhole(
                                      std::llround(FnGetAdjTax_B(std::to_string(ratio), 900, 300, 0, 0)))));
    EXPECT_NE(plan[1].Ratio, "0");

    auto earlier = vkr::PlanAdjustment(true, {Year("107", 1, 1, 1, 1), Year("108", 1, 1, 1, 1)}, "10912");
    for (const auto& y : earlier) {
        EXPECT_EQ(y.Ratio, "0");
        EXPECT_EQ(y.Adjustment, "0");
    }
}

TEST(AdjustmentPlan, NameWrapsAt28OrInSmallTypeAt32) {
    const std::string n26 = B5("一二三四五六七八九十一二三"); // 26 bytes
    const std::string n27 = n26 + "X";
    EXPECT_EQ(vkr::AdjustmentName(n26).Size, 9);
    EXPECT_EQ(vkr::AdjustmentName(n26).Text, n26 + "\r");
    EXPECT_EQ(vkr::AdjustmentName(n27).Size, 8);
    const std::string n34 = n26 + B5("四五六七");
    EXPECT_EQ(vkr::AdjustmentName(n34).Text, n26 + B5("四五六") + "\r" + B5("七") + "\r");
}

class AdjustmentRun : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        gDATAYM = "10912";
        AddApplyer("10000009", "123456789", "1", "0", "", "A", B5("調整測試股份有限公司"));
    }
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
    EXPECT_NE(y108.find("200,000"), std::string::npos); // the year's A
    EXPECT_NE(y108.find("本年度合計數"), std::string::npos);
    EXPECT_NE(y108.find("開業日期：095年03月01日"), std::string::npos);
    EXPECT_NE(y108.find("調整測試股份有限公司"), std::string::npos);
    // 500,000 taxable and 100,000 exempt over both years: 16 %.
    const int ratio = FnGetnNoCreditRateOfYear(500000, 0, 100000, 0);
    EXPECT_EQ(ratio, 16);
    EXPECT_TRUE(std::regex_search(y109, std::regex("全年不得扣抵比例= *16 *%"))) << y109;
    EXPECT_TRUE(std::regex_search(y108, std::regex("全年不得扣抵比例= *0 *%"))) << y108;
    EXPECT_TRUE(std::regex_search(y108, std::regex("調整稅額= *0 "))) << y108;
}

TEST_F(AdjustmentRun, TheOtherMethodsRowsAreNotFound) {
    Row("109", "01", "1", "1", "1");
    bool clear = false;
    EXPECT_FALSE(vkr::RunAdjustmentPrint("10000009", true, clear));
    EXPECT_TRUE(clear);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{GetError("ERR2208")});
    EXPECT_TRUE(viewer.Previews.empty());
    ui.Clear();
    EXPECT_FALSE(vkr::RunAdjustmentPrint("  ", false, clear));
    EXPECT_FALSE(clear);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{GetError("ERR2323")});
}

} // namespace
