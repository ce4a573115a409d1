/*
 * Exercises the printing of the period's lists in three layers. The first tests call the plain
 * functions for page breaks, totals, SQL text and captions with literal input. The PrintLists
 * fixture then fills SQLite tables, calls RunBuySaleList and judges the outcome by the messages
 * collected in ui and the PDF text of the previews collected in viewer. The last test builds
 * reports straight from 150 generated rows and measures where words stand in the exported PDF. Row
 * texts and messages are Big5, converted with B5, while text read back from a PDF is compared with
 * UTF-8 literals.
 */
#include "entry/invoices/PurchaseSaleLists.h"
#include "MediaFixture.h"
#include "PdfWords.h"
#include "ReportCells.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vkr::B5;
using vkr::BuySaleList;
using vkr::PrintRows;

// Each inner list is one row of column and value pairs. A row may leave columns out, and several
// tests rely on that: a purchase without INVO_TRACK, for example, must still be sorted into a
// bucket.
PrintRows RowsOf(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
    PrintRows out;
    for (const auto& r : rows)
        out.Add(r);
    return out;
}

// Reduces each page to its row count, so a whole pagination can be compared with a short list such
// as {44, 1}.
std::vector<size_t> PageSizes(const std::vector<vkr::SlotPage>& pages) {
    std::vector<size_t> out;
    for (const auto& p : pages)
        out.push_back(p.Rows.size());
    return out;
}

TEST(SlotPages, NewPageWhenFullOrWhenTheFormatChanges) {
    struct Case {
        std::vector<std::string> formats;
        size_t perPage;
        std::vector<size_t> sizes;
    };
    // The limits matter most here: 45 rows at 44 per page spill one row, while exactly 44 or 50
    // must not leave an empty page behind. The run 21, 25, 21 gives three pages, so rows stay in
    // the order given and equal formats that are not neighbours are not gathered. No rows give no
    // pages.
    std::vector<Case> cases = {
        {std::vector<std::string>(45, "21"), 44, {44, 1}},
        {std::vector<std::string>(44, "21"), 44, {44}},
        {std::vector<std::string>(50, "31"), 50, {50}},
        {std::vector<std::string>(101, "31"), 50, {50, 50, 1}},
        {{"21", "21", "25"}, 44, {2, 1}},
        {{"21", "25", "21"}, 44, {1, 1, 1}},
        {{}, 44, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageSizes(vkr::PaginateSlots(c.formats, c.perPage)), c.sizes) << c.formats.size();
    auto pages = vkr::PaginateSlots({"21", "25", "25"}, 44);
    EXPECT_EQ(pages[1].FormatCd, "25");
    // Rows holds indexes into the whole input, not positions within the page, so the second page
    // starts at 1 here.
    EXPECT_EQ(pages[1].Rows, (std::vector<size_t>{1, 2}));
}

TEST(PageTotals, PurchaseRowsGoToTheirBucket) {
    // format, track, number, other voucher, levy, amount, tax
    PrintRows rows = RowsOf({
        {{"FORMAT_CD", "22"},
         {"INVO_TRACK", "AB"},
         {"INVO_B_NO", "12345678"},
         {"LEVY_TP", "1"},
         {"SALE_AMT_N12", "1000"},
         {"BUSI_TAX_N10", "50"}},
        {{"FORMAT_CD", "22"},
         {"OTH_VOUCH_NO", "12345678"},
         {"LEVY_TP", "1"},
         {"SALE_AMT_N12", "300"},
         {"BUSI_TAX_N10", "0"}},
        {{"FORMAT_CD", "27"},
         {"OTH_VOUCH_NO", "AB1234567X"},
         {"LEVY_TP", "1"},
         {"SALE_AMT_N12", "200"},
         {"BUSI_TAX_N10", "10"}},
        {{"FORMAT_CD", "21"},
         {"INVO_TRACK", "CD"},
         {"INVO_B_NO", "00000001"},
         {"LEVY_TP", "1"},
         {"SALE_AMT_N12", "99.5"},
         {"BUSI_TAX_N10", "4.5"}},
        {{"FORMAT_CD", "21"}, {"LEVY_TP", "2"}, {"SALE_AMT_N12", "70"}, {"BUSI_TAX_N10", "0"}},
        {{"FORMAT_CD", "25"}, {"LEVY_TP", "3"}, {"SALE_AMT_N12", "30"}, {"BUSI_TAX_N10", "0"}},
    });
    // One totals object takes all six rows in turn, so a row landing in the wrong bucket shows up
    // as two wrong fields.
    vkr::PurchaseTotals t;
    for (size_t r = 0; r < rows.size(); ++r)
        vkr::AddPurchaseRow(t, rows, r);
    // The two format 22 rows and the format 27 row part by voucher and tax: AB12345678 counts as
    // an invoice (1000 and 50), the bare 12345678 without tax goes to OtherZeroAmt (300), and
    // AB1234567X with tax goes to the OtherTax pair (200 and 10). The format 21 row with levy 1 is
    // taxable, while levy 2 and 3 go to the zero-rate and exempt amounts.
    vkr::PurchaseTotals want;
    want.InvoiceAmt = 1000;
    want.InvoiceTax = 50;
    want.OtherZeroAmt = 300;
    want.OtherTaxAmt = 200;
    want.OtherTaxTax = 10;
    want.TaxableAmt = 100; // rounded half away from zero
    want.TaxableTax = 5;
    want.ZeroRateAmt = 70;
    want.ExemptAmt = 30;
    EXPECT_EQ(t, want);
    // The "AB" + 8 digits voucher counts as an invoice; 8 digits alone does not.
    EXPECT_EQ(vkr::PurchaseVoucherNo(rows, 0), "AB12345678");
}

TEST(PageTotals, SaleRowsSplitByBuyerAndSummaryMark) {
    PrintRows rows = RowsOf({
        {{"LEVY_TP", "1"}, {"BUYER_BAN", "10000009"}, {"SALE_AMT_N12", "1000"}, {"BUSI_TAX_N10", "50"}},
        {{"LEVY_TP", "1"},
         {"BUYER_BAN", "10000009"},
         {"SUMY_MK", "A"},
         {"SALE_AMT_N12", "400"},
         {"BUSI_TAX_N10", "20"}},
        {{"LEVY_TP", "1"}, {"SALE_AMT_N12", "100"}, {"BUSI_TAX_N10", "5"}},
        {{"LEVY_TP", "2"}, {"SALE_AMT_N12", "70"}},
        {{"LEVY_TP", "3"}, {"SALE_AMT_N12", "30"}},
        {{"LEVY_TP", "F"}, {"SALE_AMT_N12", "999"}},
    });
    vkr::SaleTotals t;
    for (size_t r = 0; r < rows.size(); ++r)
        vkr::AddSaleRow(t, rows, r);
    // A buyer number alone puts the first row in the first pair. The summary mark A sends the
    // second row to the other pair despite its buyer number, where it joins the row without a
    // buyer: 400 + 100 = 500 and 20 + 5 = 25. Levy 2 and 3 fill the last two fields, and the 999
    // of levy F is added nowhere.
    EXPECT_EQ(t, (vkr::SaleTotals{1000, 50, 500, 25, 70, 30}));
}

TEST(PrintSelection, RangeAndOrderAreBoundOrChosenFromFixedLists) {
    vkr::BuySaleListChoice c;
    // The quotes in this value would change the statement if it were pasted into the SQL text. The
    // checks below want it absent from Sql and present unchanged as the first bound value.
    c.Ban = "1' OR '1'='1";
    c.List = BuySaleList::Purchase;
    c.ByEntryDates = true;
    // Seven zeros stand for a date left blank. The start then adds neither a condition nor a bound
    // value, so the end date becomes :p1 directly after the taxpayer number at :p0.
    c.StartDate = "0000000";
    c.EndDate = "1140131";
    c.Sort = 1;
    vkr::Selection s = vkr::SelectionFor(c, "11401");
    EXPECT_EQ(s.Sql.find(c.Ban), std::string::npos);
    EXPECT_NE(s.Sql.find("CREATE_DATE <= :p1"), std::string::npos) << s.Sql;
    EXPECT_EQ(s.Sql.find("CREATE_DATE >="), std::string::npos);
    EXPECT_NE(s.Sql.find("ORDER BY FORMAT_CD, SELLER_BAN"), std::string::npos);
    EXPECT_EQ(s.Values, (std::vector<std::string>{c.Ban, "1140131"}));

    // With the start still all zeros and the end empty there is no range left, and an empty Sql is
    // how SelectionFor tells its caller so.
    c.EndDate = "";
    EXPECT_TRUE(vkr::SelectionFor(c, "11401").Sql.empty());
    c.ByEntryDates = false;
    c.List = BuySaleList::BlankInvoices;
    c.Sort = 3; // no order
    s = vkr::SelectionFor(c, "11401");
    EXPECT_EQ(s.Sql.find("ORDER BY"), std::string::npos);
    // Without entry dates the period passed in selects the rows. The blank-invoice statement uses
    // it in two places, so it has to be bound twice, after the taxpayer number.
    EXPECT_EQ(s.Values, (std::vector<std::string>{c.Ban, "11401", "11401"}));

    EXPECT_EQ(vkr::DefaultSort(BuySaleList::UsedCar), 1);
    // For the blank-invoice list the options passed as the second argument come back unchanged,
    // which is what lets a dialog keep the ones it already shows.
    EXPECT_EQ(vkr::SortOptions(BuySaleList::BlankInvoices, {"x"}), std::vector<std::string>{"x"});
    EXPECT_EQ(vkr::SortOptions(BuySaleList::Sale, {})[1],
              B5("格式代號+買受人統一編號+發票字軌號碼(其他憑證號碼)"));
}

TEST(UsedCarList, PagesAndVoucherText) {
    struct Case {
        size_t rows, pages;
    } cases[] = {{1, 1}, {15, 1}, {16, 2}, {30, 2}, {31, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(vkr::UsedCarPageCount(c.rows), c.pages) << c.rows;
    // Type 5 prints the voucher name after the number and puts a space behind its tenth character.
    // A name of exactly ten characters gets no trailing space, and type 1 prints the number alone,
    // whatever name is stored.
    EXPECT_EQ(vkr::UsedCarVoucherText("5", B5("一二三四五六七八九十甲乙")),
              B5("5.一二三四五六七八九十 甲乙"));
    EXPECT_EQ(vkr::UsedCarVoucherText("5", B5("一二三四五六七八九十")), B5("5.一二三四五六七八九十"));
    EXPECT_EQ(vkr::UsedCarVoucherText("1", "x"), "1");
    EXPECT_EQ(vkr::AuctionPeriodText("11405"), B5("中華民國 114年 05月份"));
    EXPECT_EQ(vkr::BlankListTitle("11405"), B5("114年05月空白未使用之收銀機統一發票銷燬清冊"));
}

// --- the lists from a small period on SQLite ----------------------------------------

constexpr const char* kBan = "10000009";

class PrintLists : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        AddApplyer(kBan, "123456789", "1", "0", "", "A", "測試有限公司");
        // The three telephone parts are stored in separate columns. The used-car test expects them
        // joined as (02)23456789#12.
        dmtest::Exec("VKRCODE",
                     "UPDATE VKRDB1_APPLYER SET AGENT_TEL_AREA_NO = '02', AGENT_TEL_NO = '23456789', "
                     "AGENT_TEL_EXT_NO = '12' WHERE BAN = :p0",
                     {kBan});
    }
    // Inserts one taxed purchase of period 10208. The serial number is also the invoice number,
    // padded to eight digits, so serial 45 can be found in the PDF as AB00000045. A summary mark
    // brings a copy count of 3 with it, and without a mark both columns stay empty.
    void Purchase(int serial, const std::string& fmt, double amt, double tax, const std::string& mark = "",
                  const std::string& created = "1020801") {
        char no[16];
        std::snprintf(no, sizeof no, "%08d", serial);
        mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                             {"SERIAL_NO_N7", std::to_string(serial)},
                                             {"FORMAT_CD", fmt},
                                             {"VAT_LOSN_X9", "123456789"},
                                             {"DATA_YYMM_X5", "10208"},
                                             {"INVO_TRACK", "AB"},
                                             {"INVO_B_NO", no},
                                             {"BUYER_BAN", kBan},
                                             {"SELLER_BAN", "44444444"},
                                             {"SALE_AMT_N12", std::to_string(amt)},
                                             {"LEVY_TP", "1"},
                                             {"BUSI_TAX_N10", std::to_string(tax)},
                                             {"CREDIT_DED_CD", "1"},
                                             {"SUMY_MK", mark},
                                             {"SUMY_COPY", mark.empty() ? "" : "3"},
                                             {"CREATE_DATE", created}});
    }
    // Runs a list for the fixture's taxpayer without entry dates, so the rows are chosen by
    // period. The return value only tells the dialog what to do next; what was printed is found in
    // viewer and what was said in ui.
    vkr::BuySaleRunResult Run(BuySaleList list, int sort = 0) {
        vkr::BuySaleListChoice c;
        c.Ban = kBan;
        c.List = list;
        c.Sort = sort;
        return vkr::RunBuySaleList(c);
    }

    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    // Must stay declared after out: members are initialised in declaration order, and this
    // initialiser reads the folder's path.
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(PrintLists, PurchaseListPagesByFormatWithPageTotals) {
    for (int i = 1; i <= 45; ++i)
        Purchase(i, "21", 100, 5);
    // Page two still has room for 43 rows, so only the change of format can move this one to page
    // three. Its mark B is what brings the (分攤) text onto the list.
    Purchase(46, "25", 2000, 100, "B");
    auto r = Run(BuySaleList::Purchase);
    EXPECT_TRUE(r.Close);
    EXPECT_TRUE(ui.Messages.empty());
    ASSERT_EQ(viewer.Previews.size(), 1u);
    EXPECT_TRUE(viewer.Previews[0].Landscape);
    EXPECT_EQ(viewer.Previews[0].Pages, 3);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_EQ(vkrtest::PdfPages(text), 3);
    EXPECT_NE(text.find("[VKRWR151]進項扣抵清單"), std::string::npos) << text;
    EXPECT_NE(text.find("頁次：3"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("AB00000045"), std::string::npos);
    EXPECT_NE(text.find("102/08"), std::string::npos);
    EXPECT_NE(text.find("(分攤)"), std::string::npos);
    // Page 1: 44 rows of 100 and 5; page 2: one row; page 3: format 25.
    std::vector<std::string> pages;
    // Cuts the text at its form feeds. Whatever follows the last feed is dropped, so the count of
    // three holds only because the third page ends with a feed too.
    size_t from = 0;
    for (size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
        pages.push_back(text.substr(from, ff - from));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("4,400"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("220"), std::string::npos);
    // The second page holds one row of 100. Finding 4,400 there would mean that the totals run on
    // from page to page instead of starting again.
    EXPECT_EQ(pages[1].find("4,400"), std::string::npos);
    EXPECT_NE(pages[2].find("2,000"), std::string::npos);
    EXPECT_NE(pages[2].find("格式代號"), std::string::npos);

    // Laid out again (for printing), the totals stay those of one layout.
    auto rep = vkr::MakeBuySaleReport(BuySaleList::Purchase,
                                      [] {
                                          // Reads the table directly, without the selection or its
                                          // messages. The order by serial number keeps the format
                                          // 21 rows together ahead of the format 25 row, so the
                                          // pages break as in the preview above.
                                          TQuery q;
                                          q.DatabaseName = "VKRWIN";
                                          q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE ORDER BY SERIAL_NO_N7");
                                          q.Open();
                                          return vkr::ReadRows(q);
                                      }(),
                                      {}, {}, {});
    auto* list = dynamic_cast<vkr::TqrSlotList*>(rep.get());
    ASSERT_NE(list, nullptr);
    // Prepare lays out the pages and adds up their totals. If the second call kept the sums of the
    // first, page one would show 8,800 rather than 4,400, or there would be six entries instead of
    // three.
    rep->Prepare();
    rep->Prepare();
    ASSERT_EQ(list->PurchasePageTotals().size(), 3u);
    EXPECT_EQ(list->PurchasePageTotals()[0].TaxableAmt, 4400);
    EXPECT_EQ(list->PurchasePageTotals()[1].TaxableAmt, 100);
}

TEST_F(PrintLists, SaleListWithItsFooterAndPrintDateCaption) {
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                         {"SERIAL_NO_N7", "1"},
                                         {"FORMAT_CD", "31"},
                                         {"VAT_LOSN_X9", "123456789"},
                                         {"DATA_YYMM_X5", "10208"},
                                         {"INVO_TRACK", "EF"},
                                         {"INVO_B_NO", "00000010"},
                                         {"BUYER_BAN", "55555555"},
                                         {"SELLER_BAN", kBan},
                                         {"SALE_AMT_N12", "12345"},
                                         {"LEVY_TP", "1"},
                                         {"BUSI_TAX_N10", "617"}});
    // The row has a buyer number and no summary mark, so it belongs to the business-buyer side of
    // the footer. Captions and amounts are looked for separately, which leaves their placement to
    // the layout test further down.
    Run(BuySaleList::Sale);
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("列印日期；"), std::string::npos) << text;
    EXPECT_NE(text.find("資料所屬年月：10208"), std::string::npos);
    EXPECT_NE(text.find("本格式代號"), std::string::npos);
    EXPECT_NE(text.find("售予營業人"), std::string::npos);
    EXPECT_NE(text.find("12,345"), std::string::npos);
    EXPECT_NE(text.find("EF00000010"), std::string::npos);
}

TEST_F(PrintLists, UsedCarListTotalsOnTheLastPageOnly) {
    // Sixteen rows are one more than a page takes, so the list has a last page distinct from its
    // first. The sums are 16 × 1,000 = 16,000 and 16 × 50 = 800.
    for (int i = 1; i <= 16; ++i)
        mediatest::Insert("VKRDB1_MOTOPRS", {{"BAN", kBan},
                                             {"SERIAL_NO_N7", std::to_string(i)},
                                             {"DATA_YYMM_X5", "10208"},
                                             {"INVO_TRACK", "MN"},
                                             {"INVO_NO", "000000" + std::to_string(10 + i)},
                                             {"INVO_DATE", "1020715"},
                                             {"PRS_AMT", "1000"},
                                             {"PT_CRD_PURCHS", "50"},
                                             {"VOUCH_TP", i == 1 ? "5" : "1"},
                                             {"OTH_VOUCH_NM", "小客車交易憑證甲乙丙丁"}});
    Run(BuySaleList::UsedCar);
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    // This has to be an assertion that stops the test: without a form feed in the text, the second
    // substr below would throw.
    ASSERT_EQ(vkrtest::PdfPages(text), 2) << text;
    const size_t ff = text.find('\f');
    const std::string first = text.substr(0, ff), second = text.substr(ff);
    EXPECT_NE(first.find("中華民國 102 年 08 月份"), std::string::npos) << first;
    EXPECT_NE(first.find("統一編號：10000009"), std::string::npos);
    EXPECT_NE(first.find("102/07/15"), std::string::npos);
    EXPECT_EQ(first.find("16,000"), std::string::npos);
    EXPECT_NE(second.find("16,000"), std::string::npos) << second;
    EXPECT_NE(second.find("800"), std::string::npos);
    EXPECT_NE(second.find("(02)23456789#12"), std::string::npos);
}

TEST_F(PrintLists, AuctionListWrapsNamesAtTheirByteWidthAndSumsByDeductionCode) {
    // The period tables keep no deduction code for auction vouchers; the list
    // reads it where a table has it.
    dmtest::Exec("VKRWIN", "ALTER TABLE \"VKRDB1_AUC_EVIDENCE.DB\" ADD COLUMN CREDIT_DED_CD Char(1)");
    // The new name has 17 characters, hence 34 bytes in Big5, one character more than the column
    // takes on a line. It replaces the short name from SetUp, which would never wrap.
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET BAN_NM_X30 = :p0 WHERE BAN = :p1",
                 {B5("臺灣測試股份有限公司附設第一營業所"), kBan});
    mediatest::Insert("VKRDB1_AUC_EVIDENCE", {{"BAN", kBan},
                                              {"CB_NO_1", "A1"},
                                              {"CB_NO_2", "113"},
                                              {"CB_NO_3", "司執"},
                                              {"CB_NO_4", "1234"},
                                              {"GOODS_NAME", "機器設備"},
                                              {"OWNER_NAME", "原主公司"},
                                              {"AUC_DATE", "1130101"},
                                              {"AUC_AMT", "1050000"},
                                              {"PRS_AMT", "1000000"},
                                              {"PRS_TAX", "50000"},
                                              {"CREDIT_DED_CD", "2"}});
    Run(BuySaleList::Auction);
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("營業人向法院或行政執行機關拍定或承受貨物申報進項憑證明細表"), std::string::npos)
        << text;
    // 34 bytes wrapped at 32: the first 16 characters on the first line.
    EXPECT_NE(text.find("臺灣測試股份有限公司附設第一營業"), std::string::npos);
    // The last character must have moved to the next line, so the name in one piece must not be
    // found.
    EXPECT_EQ(text.find("臺灣測試股份有限公司附設第一營業所"), std::string::npos);
    EXPECT_NE(text.find("1,000,000"), std::string::npos);
    EXPECT_NE(text.find("50,000"), std::string::npos);
    // The case number is cut at 16 bytes.
    EXPECT_NE(text.find("113年司執字第123"), std::string::npos);
    // In Big5, 113 takes 3 bytes, 年 takes 2 and 司執字第 takes 8, which leaves 3 of the 16 for digits.
    // The 4 of 1234 is therefore cut off.
    EXPECT_EQ(text.find("113年司執字第1234"), std::string::npos);
}

TEST_F(PrintLists, BlankInvoiceListNamesTheTaxOffice) {
    // Tells the program that track GH belongs to format 32 in period 10208. This is the entry the
    // rows below are matched against.
    dmtest::Exec(
        "VKRCODE",
        "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE) VALUES "
        "('10208', 'GH', '3', '32', '3')");
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                         {"SERIAL_NO_N7", "1"},
                                         {"FORMAT_CD", "32"},
                                         {"VAT_LOSN_X9", "123456789"},
                                         {"INVO_TRACK", "GH"},
                                         {"INVO_B_NO", "00000011"},
                                         {"INVO_E_NO", "00000020"},
                                         {"LEVY_TP", "D"}});
    // Shares track GH and levy D with the first row and differs in its format, 35, for which the
    // track table has no entry. It shows that the match goes by format as well as by track.
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                         {"SERIAL_NO_N7", "2"},
                                         {"FORMAT_CD", "35"},
                                         {"INVO_TRACK", "GH"},
                                         {"INVO_B_NO", "00000031"},
                                         {"LEVY_TP", "D"}});
    Run(BuySaleList::BlankInvoices);
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("102年08月空白未使用之收銀機統一發票銷燬清冊"), std::string::npos) << text;
    EXPECT_NE(text.find("00000011~00000020"), std::string::npos);
    EXPECT_NE(text.find("(3)"), std::string::npos);
    // The format-35 row has no track of its own kind in the period.
    EXPECT_EQ(text.find("00000031"), std::string::npos);
    EXPECT_NE(text.find("Velmora"), std::string::npos);
}

TEST_F(PrintLists, InputErrorsAndEmptySelectionsSaySoAndShowNothing) {
    struct Case {
        std::string ban;
        const char* code; // error code, or the text
        // Whether the dialog should empty its number field. Nothing needs clearing when the field
        // was empty already, while a refused number is to be typed afresh. Focus returns to the
        // field in all three cases.
        bool clear;
    } cases[] = {{"", "ERR2323", false}, {"10000008", "ERR2102", true}, {"10000470", "ERR2003", true}};
    for (const Case& c : cases) {
        // Messages pile up over the runs, so each case starts from none; otherwise the count of
        // one below would fail from the second case on.
        ui.Clear();
        vkr::BuySaleListChoice ch;
        ch.Ban = c.ban;
        auto r = vkr::RunBuySaleList(ch);
        ASSERT_EQ(ui.Messages.size(), 1u) << c.ban;
        EXPECT_EQ(ui.Messages[0].Text, GetError(c.code));
        EXPECT_EQ(r.ClearBan, c.clear);
        EXPECT_TRUE(r.FocusBan);
        EXPECT_FALSE(r.Close);
    }
    ui.Clear();
    // The taxpayer is valid but has no rows yet. The dialog stays open so that the range can be
    // corrected, and the message is worded by list: purchases have their own text, and the auction
    // list uses the one for sales data.
    auto r = Run(BuySaleList::Purchase);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("無相關條件之進項資料！請確認列印範圍是否正確。")});
    EXPECT_FALSE(r.Close);
    ui.Clear();
    Run(BuySaleList::Auction);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("無相關條件之銷項資料！請確認列印範圍是否正確。")});

    // Only the end date: rows entered up to it.
    Purchase(1, "21", 100, 5, "", "1020801");
    Purchase(2, "21", 700, 35, "", "1020815");
    ui.Clear();
    vkr::BuySaleListChoice ch;
    ch.Ban = kBan;
    ch.ByEntryDates = true;
    ch.StartDate = "0000000";
    // Lies between the two creation dates, 1020801 and 1020815, so exactly one of the rows may be
    // printed.
    ch.EndDate = "1020810";
    EXPECT_TRUE(vkr::RunBuySaleList(ch).Close);
    ASSERT_EQ(viewer.Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("AB00000001"), std::string::npos);
    EXPECT_EQ(text.find("AB00000002"), std::string::npos);
    // With both dates blank the run is refused. The preview count must stay at the one from the
    // run before.
    ch.EndDate = "0000000";
    vkr::RunBuySaleList(ch);
    EXPECT_EQ(ui.Texts().back(), B5("[資料登入起訖日期]不得均為空白！"));
    EXPECT_EQ(viewer.Previews.size(), 1u);
}

// Every list printed with a real company's data (a 60-byte name, 16-byte
// former owners, long goods and owner names, eleven-digit amounts and
// totals, 150 rows over several pages): nothing leaves the page's margins,
// no two texts overlap, the captions are there, and each total ends where
// its column's amounts end.
TEST(ListsWithLongData, NothingCutOrOverprintedAndTotalsUnderTheirColumns) {
    vkrtest::EnsureGuiApp();
    vkrtest::TempFolder out;
    const std::string name = B5("大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所");
    ASSERT_EQ(name.size(), 60u);
    // The name fills all 60 bytes, and the telephone carries an extension, so the headings are
    // tested at full width too.
    const vkr::ListTaxpayer tp{"12345675", name, "123456789", "B", "04", "23456789", "1234"};
    const vkr::ListHeader header{B5("列印日期：115年03月01日"), B5("版本 7.00版本日期：115年02月01日"), "11502"};
    struct Total {
        std::string detail, total; // a row's amount and the total under it (UTF-8)
    };
    struct Case {
        BuySaleList list;
        std::function<std::vector<std::pair<std::string, std::string>>(int)> row;
        // These captions and the totals are UTF-8 because they are compared with text read from
        // the PDF; the Chinese values inside the rows go through B5 first.
        std::vector<std::string> captions;
        std::vector<Total> totals;
    } cases[] = {
        {BuySaleList::Sale,
         [](int i) {
             char no[16];
             std::snprintf(no, sizeof no, "%08d", i);
             return std::vector<std::pair<std::string, std::string>>{
                 {"FORMAT_CD", "31"},       {"INVO_TRACK", "AB"},          {"INVO_B_NO", no},
                 {"BUYER_BAN", "55555555"}, {"SALE_AMT_N12", "11851851852"}, {"LEVY_TP", "1"},
                 {"BUSI_TAX_N10", "592592593"}, {"SELLER_BAN", "12345675"}, {"PCTS_MODE", "1"}};
         },
         {"(買受人統編)或(發票訖號)", "通關方式", "本格式代號", "售予營業人", "售予非營業人"},
         {}},
        {BuySaleList::UsedCar,
         [](int i) {
             // The amounts differ slightly on purpose of lookup: PRS_TAX is 3950618 and
             // PT_CRD_PURCHS 3950617, so a search for 3,950,617 can only hit the deductible-tax
             // column. The expected totals are 150 times a row: 79,012,346 × 150 = 11,851,851,900
             // and 3,950,617 × 150 = 592,592,550. The car amount 11,851,851,852 is near the first
             // total but not equal, so it is never taken for it.
             return std::vector<std::pair<std::string, std::string>>{
                 {"DATA_YYMM_X5", "11502"},
                 {"CAR_TYPE", "1"},
                 {"CAR_NO", "ABC-1234"},
                 {"INVO_DATE", "1150105"},
                 {"INVO_TRACK", "MN"},
                 {"INVO_NO", std::to_string(10000000 + i)},
                 {"SALE_AMT", "11851851852"},
                 {"S_ITEM_TAX", "592592593"},
                 {"O_C_OWNER_NAME", B5("大中華國際精密機")},
                 {"O_C_OWNER_BAN", "87654321"},
                 {"BUY_DATE", "1150103"},
                 {"BUYER_AMT", "11851851852"},
                 {"PRS_AMT", "79012346"},
                 {"PRS_TAX", "3950618"},
                 {"PT_CRD_PURCHS", "3950617"},
                 {"VOUCH_TP", i % 2 ? "5" : "1"},
                 {"OTH_VOUCH_NM", B5("小客車交易憑證甲乙丙丁戊己庚辛")}};
         },
         {"營業人購買舊乘人小汽車及機車進項憑證明細表", "得扣抵進項稅額", "原車主姓名", "合計（本表之「得扣抵進項稅額」"},
         {{"79,012,346", "11,851,851,900"}, {"3,950,617", "592,592,550"}}},
        {BuySaleList::BlankInvoices,
         [](int i) {
             char no[16];
             std::snprintf(no, sizeof no, "%08d", 10 * i);
             return std::vector<std::pair<std::string, std::string>>{
                 {"BAN", "12345675"}, {"VAT_LOSN_X9", "123456789"}, {"FORMAT_CD", "32"},
                 {"INVO_TRACK", "GH"}, {"INVO_B_NO", no},            {"INVO_E_NO", no}};
         },
         {"空白未使用之收銀機統一發票銷燬清冊", "營業人名稱", "起訖號碼", "發票類別：（3）二聯式收銀機發票"},
         {}},
        {BuySaleList::Auction,
         [](int i) {
             // The deduction code alternates, which gives each code 75 of the 150 rows. The
             // expected totals are therefore per code: 158,024,692 × 75 = 11,851,851,900 and
             // 7,901,234 × 75 = 592,592,550.
             return std::vector<std::pair<std::string, std::string>>{
                 {"CB_NO_2", "113"},
                 {"CB_NO_3", B5("司執")},
                 {"CB_NO_4", std::to_string(100000 + i)},
                 {"GOODS_NAME", B5("精密工具機及其附屬設備控制系統一套")},
                 {"OWNER_NAME", B5("大中華國際精密機械工業股份有限公司")},
                 {"OWNER_BAN", "87654321"},
                 {"AUC_DATE", "1150101"},
                 {"AUC_AMT", "11851851852"},
                 {"CERT_DATE", "1150102"},
                 {"CREDIT_DED_CD", i % 2 ? "1" : "2"},
                 {"PRS_AMT", "158024692"},
                 {"PRS_TAX", "7901234"}};
         },
         {"營業人向法院或行政執行機關拍定或承受貨物申報進項憑證明細表", "進貨及費用（申報書第36、37欄）",
          "固定資產（申報書第38、39欄）", "合計"},
         {{"158,024,692", "11,851,851,900"}, {"7,901,234", "592,592,550"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.list));
        // Built anew for each list, since the report takes the rows over by move.
        PrintRows rows;
        for (int i = 1; i <= 150; ++i)
            rows.Add(c.row(i));
        auto rep = vkr::MakeBuySaleReport(c.list, std::move(rows), header, tp, B5("Velmora中區國稅局"));
        ASSERT_NE(rep, nullptr);
        const std::string pdf = out.Path() + "/list" + std::to_string(static_cast<int>(c.list)) + ".pdf";
        rep->ExportToPDF(pdf);
        vkrtest::KeepPdf(pdf, "long-list" + std::to_string(static_cast<int>(c.list)) + ".pdf");
        EXPECT_EQ(vkrtest::CutTexts(*rep), std::vector<std::string>{});
        const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
        // Guards the checks that follow: on a single page they would say nothing about page breaks
        // or repeated headings.
        EXPECT_GT(b.PageSizes.size(), 1u);
        EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
        EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
        EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf), c.captions), std::vector<std::string>{});
        for (const Total& t : c.totals) {
            // A total can occur several times, as with the two deduction codes. The row amount is
            // taken from the page of the last one, and every occurrence must end within 0.5 of
            // that amount's right edge. Right edges are compared because the numbers differ in
            // length.
            const auto totals = b.FindAll(t.total);
            ASSERT_FALSE(totals.empty()) << t.total;
            const vkrtest::PdfWord* detail = b.Find(t.detail, totals.back()->Page);
            ASSERT_NE(detail, nullptr) << t.detail;
            for (const vkrtest::PdfWord* w : totals)
                EXPECT_NEAR(w->X1, detail->X1, 0.5) << t.total << " is not under its column";
        }
    }
    // The used-car list's heading holds the whole name.
    const vkrtest::PdfBoxes car = vkrtest::ReadPdfBoxes(out.Path() + "/list" +
                                                        std::to_string(static_cast<int>(BuySaleList::UsedCar)) + ".pdf");
    // Caption and name are searched as one word, so a heading broken over two lines would not be
    // found.
    EXPECT_NE(car.Find("營業人名稱：大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所"), nullptr);
}

} // namespace
