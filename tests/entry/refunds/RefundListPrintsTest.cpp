// The zero-rate and fixed-asset list prints on a real period, rendered to PDF
// and read back: the two export-mode passes with the cover letter, copies of
// manual filing, 24 rows a page with subtotals, the messages that stop a
// print, and the fixed-asset list with its totals.

#include "entry/refunds/RefundListPrints.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "ReportTestKit.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

using vkr::B5;

namespace {

// Prints the zero-rate and fixed-asset lists through a viewer that records each PDF, then searches
// the text of the result; plain tests beside them cover the functions that choose copies, build
// statements, count pages and format fields. A fixture test inserts rows, prints, and reads
// viewer.Previews for the output and asked for the message that stopped a print. The zero-rate
// list runs in two passes, with export mode 4 kept for the second, and a pass without rows gives
// no preview, so the number of previews is checked as well.
constexpr const char* kBan = "10000009";

class ListPrints : public dmtest::DataModule {
protected:
    // Rendering needs Qt's GUI application, so it is ensured before the base sets up the rest.
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
    }
    void BeforeCreate() override {
        AddApplyer(kBan, "010000000", "1", "0", "", "A", B5("外銷商行"));
        // The cover letter prints this address and joins the three telephone parts into one text,
        // (02) 23456789 分機 12, which a test below looks for.
        dmtest::Exec(
            "VKRCODE",
            "UPDATE VKRDB1_APPLYER SET RESP_NM_X30 = :p0, BAN_ADDR_X100 = :p1, AGENT_TEL_AREA_NO = '02', "
            "AGENT_TEL_NO = '23456789', AGENT_TEL_EXT_NO = '12' WHERE BAN = :p2",
            {B5("王大明"), B5("信義路五段7號"), kBan});
    }
    // Adds a row whose invoice number is 10000000 plus the item, so item 3 can be found in the
    // printed text as 10000003. The creation day is what a print range is compared with; a test
    // passes another day to put a row outside its range.
    void AddZeroRate(int item, const std::string& ban, const std::string& mode, const std::string& pcts,
                     const std::string& amount, const std::string& created = "1020801") {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, EXPORT_MODE, PCTS_MODE, ZTX_S_AMT, INVO_YM, "
            "INVO_TRACK, INVO_NO, BUYER_NM, CREATE_DATE) VALUES (:p0, :p1, :p2, :p3, :p4, '10208', "
            "'AB', :p5, :p6, :p7)",
            {ban, std::to_string(item), mode, pcts, amount, std::to_string(10000000 + item), B5("海外買主"),
             created});
    }
    // Apart from the taxpayer the defaults stand: online filing, no range, and only the third copy
    // ticked for manual filing.
    vkr::ZeroRatePrintChoice Choice() {
        vkr::ZeroRatePrintChoice c;
        c.Ban = kBan;
        return c;
    }
    // Using at() turns a missing preview into an exception, not a read past the end.
    std::string Text(size_t preview) { return vkrtest::PdfText(viewer.Previews.at(preview).Pdf); }
    vkrtest::TempFolder out;
    // The viewer takes its folder from out when it is built, so out has to be declared first; it
    // is then also destroyed last.
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST(ZeroRateSelections, CopiesAndOrders) {
    vkr::ZeroRatePrintChoice c;
    c.Ban = kBan;
    EXPECT_EQ(vkr::ZeroRateCopyRange(c), std::make_pair(0, 0)); // online filing: copy one only
    c.Filing = 2;
    EXPECT_EQ(vkr::ZeroRateCopyRange(c), std::make_pair(2, 2)); // only 收執聯 ticked
    c.Copies[0] = true;
    // The pair holds the first and last ticked index, so ticks on 0 and 2 give (0, 2).
    EXPECT_EQ(vkr::ZeroRateCopyRange(c), std::make_pair(0, 2));
    c.Copies[0] = c.Copies[2] = false;
    const auto none = vkr::ZeroRateCopyRange(c);
    // With nothing ticked the first index is greater than the last, so a loop from one to the
    // other does not run at all.
    EXPECT_GT(none.first, none.second);
    // Manual filing without an order item has no order; the values are bound.
    c.Order = -1;
    c.Range = true;
    c.From = "1020801";
    c.To = "";
    auto s = vkr::ZeroRatePassSelection(c, 1);
    EXPECT_EQ(s.Sql.find("ORDER BY"), std::string::npos);
    // The empty end day adds no value. The values stand in the order of their placeholders, the
    // start day before the taxpayer, and a changed condition has to keep that order.
    EXPECT_EQ(s.Values, (std::vector<std::string>{"1020801", kBan}));
    EXPECT_NE(s.Sql.find("EXPORT_MODE = '4'"), std::string::npos);
    // Order is still -1 from above, yet the statement gets its ORDER BY: online filing has a fixed
    // order whatever item is chosen.
    c.Filing = 0;
    s = vkr::ZeroRatePassSelection(c, 0);
    EXPECT_NE(
        s.Sql.find("ORDER BY PCTS_MODE, EXPORT_MODE, FGN_EXCH_DATE, BILL_OF_SIGHT_TP, INVO_TRACK, INVO_NO"),
        std::string::npos);
}

TEST(ZeroRateSelections, CoverPagesCountEachGroupApart) {
    vkr::PrintRows rows;
    auto add = [&](int n, const char* mode, const char* pcts) {
        for (int i = 0; i < n; ++i)
            rows.Add({{"EXPORT_MODE", mode}, {"PCTS_MODE", pcts}});
    };
    add(25, "1", "1"); // 2 pages
    add(1, "2", "2");  // 1 page
    add(24, "4", "1"); // 1 page, apart from the other non-customs rows
    // Each group is rounded up to whole pages of 24 rows before adding, 2 + 1 + 1 = 4; all 50 rows
    // run together would need only 3.
    EXPECT_EQ(vkr::ZeroRateListPages(rows), 4);
}

TEST_F(ListPrints, OnlyExportMode4RowsPrintInTheSecondPassWithTheCoverLetter) {
    AddZeroRate(1, kBan, "4", "1", "1000");
    EXPECT_TRUE(vkr::PrintZeroRateLists(Choice()));
    EXPECT_TRUE(asked.empty());
    // The first pass finds no row and passes over it silently, without a preview or a message, so
    // preview 0 belongs to the second pass.
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string t = Text(0);
    EXPECT_NE(t.find("營業人申報適用零稅率銷售額清單"), std::string::npos);
    EXPECT_NE(t.find("(採網路申報)"), std::string::npos);
    EXPECT_NE(t.find("10000001"), std::string::npos);
    EXPECT_NE(t.find("受文者："), std::string::npos);
    EXPECT_NE(t.find("信義路五段7號"), std::string::npos);
    EXPECT_NE(t.find("(02) 23456789 分機 12"), std::string::npos);
    EXPECT_NE(t.find("1頁)"), std::string::npos);
}

TEST_F(ListPrints, DebugModeKeepsTheStatementsInTheLogFolder) {
    AddZeroRate(1, kBan, "1", "1", "1000");
    // File names are appended directly to gLogPath, so it needs its closing slash.
    gLogPath = root.Sub("log") + "/";
    gDebug = true;
    EXPECT_TRUE(vkr::PrintZeroRateLists(Choice()));
    // gDebug is global and is switched back before the files are read, so later tests do not write
    // statements too. The print above is checked with EXPECT, which goes on after a failure, so
    // this line is still reached.
    gDebug = false;
    EXPECT_NE(vkrtest::ReadAll(gLogPath + "print_ztx_sql_01.txt").find("ORDER BY PCTS_MODE"),
              std::string::npos);
    // The logged statement shows the placeholder for the taxpayer.
    EXPECT_NE(vkrtest::ReadAll(gLogPath + "print_ztx_sql_02.txt").find("BAN = :p0"), std::string::npos);
    EXPECT_NE(vkrtest::ReadAll(gLogPath + "print_ztx_sql_03.txt").find("EXPORT_MODE = '4'"),
              std::string::npos);
}

TEST_F(ListPrints, MixedRowsKeepTheCoverLetterForTheSecondPassWithBothTotals) {
    AddZeroRate(1, kBan, "1", "1", "1000");
    AddZeroRate(2, kBan, "2", "2", "2000");
    AddZeroRate(3, kBan, "4", "1", "500");
    AddZeroRate(4, "10000004", "1", "1", "9000"); // another taxpayer
    EXPECT_TRUE(vkr::PrintZeroRateLists(Choice()));
    ASSERT_EQ(viewer.Previews.size(), 2u);
    const std::string first = Text(0), second = Text(1);
    // The letter comes with the last pass that has rows. Here that is the second; with no row of
    // export mode 4, as in the test with 25 rows, it follows the first.
    EXPECT_EQ(first.find("受文者："), std::string::npos);
    EXPECT_NE(first.find("10000002"), std::string::npos);
    EXPECT_EQ(first.find("10000003"), std::string::npos);
    EXPECT_NE(second.find("10000003"), std::string::npos);
    // Totals over both passes: non-customs 1,500, customs 2,000, 3,500 in all;
    // three list pages (one per customs group and one of export mode 4).
    EXPECT_NE(second.find("1,500"), std::string::npos);
    EXPECT_NE(second.find("3,500"), std::string::npos);
    EXPECT_NE(second.find("3頁)"), std::string::npos);
    // The 9,000 belongs to another taxpayer and must not enter the totals.
    EXPECT_EQ(second.find("9,000"), std::string::npos);
}

TEST_F(ListPrints, TwentyFiveRowsMakeTwoListPagesAndTheCoverPageHasNoHeader) {
    for (int i = 1; i <= 25; ++i)
        AddZeroRate(i, kBan, "1", "1", "100");
    EXPECT_TRUE(vkr::PrintZeroRateLists(Choice()));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string t = Text(0);
    // Two list pages and the cover page. The cover itself counts only the list pages, which is why
    // it says 2.
    ASSERT_EQ(vkrtest::PdfPages(t), 3);
    // Form feeds separate the pages in the extracted text; cutting there lets each check below
    // name the page it means.
    const size_t p1 = t.find('\f'), p2 = t.find('\f', p1 + 1);
    const std::string page1 = t.substr(0, p1), page2 = t.substr(p1 + 1, p2 - p1 - 1),
                      page3 = t.substr(p2 + 1);
    EXPECT_NE(page1.find("10000024"), std::string::npos);
    EXPECT_EQ(page1.find("10000025"), std::string::npos);
    EXPECT_NE(page1.find("2,400"), std::string::npos); // subtotal of the first 24 rows
    EXPECT_NE(page2.find("10000025"), std::string::npos);
    EXPECT_NE(page2.find("合   計"), std::string::npos);
    EXPECT_NE(page3.find("2頁)"), std::string::npos);
    EXPECT_EQ(page3.find("統 一 編 號"), std::string::npos);
}

TEST_F(ListPrints, ManualFilingPrintsTheTickedCopiesOnly) {
    AddZeroRate(1, kBan, "1", "1", "1000");
    auto c = Choice();
    c.Filing = 2;
    EXPECT_TRUE(vkr::PrintZeroRateLists(c));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string t = Text(0);
    EXPECT_NE(t.find("第三聯：收執聯"), std::string::npos);
    // This is how the online filing note begins, which manual filing must not print.
    EXPECT_EQ(t.find("(採"), std::string::npos);
    // With no copy ticked the print still returns true but adds no preview, so the count stays at
    // 1.
    c.Copies[2] = false;
    EXPECT_TRUE(vkr::PrintZeroRateLists(c));
    EXPECT_EQ(viewer.Previews.size(), 1u);
    c.Copies[0] = c.Copies[1] = true;
    EXPECT_TRUE(vkr::PrintZeroRateLists(c));
    // Two ticked copies add two previews to the one already there. Index 2 is therefore the second
    // copy of this last print.
    EXPECT_EQ(viewer.Previews.size(), 3u);
    EXPECT_NE(Text(2).find("第二聯：申報副聯"), std::string::npos);
}

TEST_F(ListPrints, StopsSayWhy) {
    // The only row belongs to a taxpayer without master data and was created on 1020701, before
    // the range used below. One row thus serves all the stops.
    AddZeroRate(1, "10000004", "1", "1", "1000", "1020701");
    auto c = Choice();
    // Rows of another taxpayer only.
    EXPECT_FALSE(vkr::PrintZeroRateLists(c));
    // A range that holds no row of any taxpayer.
    c.Range = true;
    c.From = c.To = "1020801";
    EXPECT_FALSE(vkr::PrintZeroRateLists(c));
    // The start day is still valid; month 13 in the end day is what fails.
    c.To = "1021301";
    EXPECT_FALSE(vkr::PrintZeroRateLists(c));
    // Rows of a taxpayer without master data.
    c.Range = false;
    c.Ban = "10000004";
    EXPECT_FALSE(vkr::PrintZeroRateLists(c));
    // Comparing the whole list also shows that each refused print gave exactly one message, in the
    // order of the calls.
    EXPECT_EQ(asked,
              (std::vector<std::string>{B5("無相關條件之零稅率資料！請確認列印範圍是否正確。"),
                                        B5("所選擇列印期間無符合資料！"), B5("日期格式不符!"),
                                        B5("基本資料中查無此營業人資料，請確認輸入的統一編號是否正確．")}));
    EXPECT_TRUE(viewer.Previews.empty());
}

TEST(FixedAssetTexts, DateVoucherAndWrappedFields) {
    EXPECT_EQ(vkr::FixedAssetDateText("1020715"), "102/07/15");
    // The leading zero of a two-digit year becomes a space, so the text keeps its width.
    EXPECT_EQ(vkr::FixedAssetDateText("0990105"), " 99/01/05");
    // A date without its day gives an empty text, not a partial date.
    EXPECT_EQ(vkr::FixedAssetDateText("10207  "), "");
    // The first filled source wins: track and number together, then the third argument, then the
    // fourth. Surrounding spaces are trimmed.
    EXPECT_EQ(vkr::FixedAssetVoucherText(" AB", "12345678", "x", "y"), "AB12345678");
    EXPECT_EQ(vkr::FixedAssetVoucherText("", "", " ab12 ", "y"), "ab12");
    EXPECT_EQ(vkr::FixedAssetVoucherText("", "", "", "AA12345678901B"), "AA12345678901B");
    // The byte counts stand on both sides of each limit. A name keeps size 10 up to 96 bytes and
    // size 9 up to 108; a use keeps them up to 180 and 238. Beyond that both drop to 7.
    struct Case {
        size_t bytes;
        double size;
    } names[] = {{96, 10}, {97, 9}, {108, 9}, {109, 7}}, uses[] = {{180, 10}, {181, 9}, {238, 9}, {239, 7}};
    for (const Case& c : names)
        EXPECT_EQ(vkr::FixedAssetNameText(std::string(c.bytes, 'a')).FontSize, c.size) << c.bytes;
    for (const Case& c : uses)
        EXPECT_EQ(vkr::FixedAssetUseText(std::string(c.bytes, 'a')).FontSize, c.size) << c.bytes;
    // A wrap never splits a double-byte character: 15 single bytes, then 廠.
    const auto w = vkr::FixedAssetNameText(std::string(15, 'a') + B5("廠房"));
    // Both bytes of 廠 no longer fit after the 15 single ones, so the whole character moves to the
    // second line.
    EXPECT_EQ(w.Text, std::string(15, 'a') + "\r" + B5("廠房"));
    EXPECT_EQ(w.Lines, 2);
}

TEST_F(ListPrints, FixedAssetListPrintsEveryRowWithTotalsAndPageCount) {
    // Inserts one row of format 21; callers fill either the track and number or the other voucher,
    // so both sources of the voucher text get printed.
    auto add = [](int item, const char* ymd, const char* track, const char* no, const char* other,
                  const char* amt, const char* tax) {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO, INVO_YMD, FORMAT_CD, INVO_TRACK, "
            "INVO_NO, OTH_VOUCH_NO, FIXED_ASSETS_NM, FIXED_ASSETS_QTY, FIXED_ASSETS_AMT, "
            "FIXED_ASSETS_TAX, FIXED_ASSETS_USE) VALUES (:p0, :p1, :p2, '21', :p3, :p4, :p5, :p6, 1, "
            ":p7, :p8, :p9)",
            {kBan, std::to_string(item), ymd, track, no, other, B5("車床"), amt, tax, B5("生產")});
    };
    add(1, "1020715", "AB", "12345678", "", "100000", "5000");
    add(2, "1020801", "", "", "ab1234", "20000", "1000");
    EXPECT_TRUE(vkr::PrintFixedAssetList(kBan, true));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    EXPECT_TRUE(viewer.Previews[0].Landscape);
    const std::string t = Text(0);
    EXPECT_NE(t.find("營業人申報固定資產退稅清單"), std::string::npos);
    EXPECT_NE(t.find("102/07/15"), std::string::npos);
    EXPECT_NE(t.find("AB12345678"), std::string::npos);
    EXPECT_NE(t.find("ab1234"), std::string::npos);
    // The totals of both rows: 100000 + 20000 for the amounts, and 5000 + 1000 for the tax below.
    EXPECT_NE(t.find("120,000"), std::string::npos);
    EXPECT_NE(t.find("6,000"), std::string::npos);
    EXPECT_NE(t.find("第1頁／共1頁"), std::string::npos);
    // The heading shows the period 10208, although the first row is dated in month 07.
    EXPECT_NE(t.find("所屬年月份： 102年 08月"), std::string::npos);
}

TEST_F(ListPrints, FixedAssetListStopsWithoutTaxpayerOrRows) {
    // This number has neither master data nor rows, and the message is about the master data, so
    // that is looked up first. The second call has the taxpayer but no rows.
    EXPECT_FALSE(vkr::PrintFixedAssetList("10000004", false));
    EXPECT_FALSE(vkr::PrintFixedAssetList(kBan, false));
    EXPECT_EQ(asked,
              (std::vector<std::string>{B5("基本資料中查無此營業人資料，請確認輸入的統一編號是否正確．"),
                                        B5("無符合資料！")}));
    EXPECT_TRUE(viewer.Previews.empty());
}

} // namespace
