/*
 * Checks the agent and taxpayer lists from the user's choice to the printed page. The address
 * split, the code names and the selection are tested as plain functions. RunBasicDataList then
 * runs on scratch database files, where its messages are read from a scripted interaction and its
 * pages from a recording viewer that keeps each PDF. A last test builds the taxpayer report
 * directly from long rows and measures the words on its pages. Data goes in as Big5, while text
 * read from a PDF is compared with UTF-8 literals.
 */
#include "entry/shell/BasicDataLists.h"
#include "DmFixture.h"
#include "PdfWords.h"
#include "ReportCells.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;

TEST(BasicDataLists, AgentAddressSplitsAtByte50WithoutCuttingACharacter) {
    // Lengths on both sides of the limit: 49 bytes leave one free byte, too few for a double-byte
    // character, and 50 fill the line exactly. With 48 bytes one such character still fits, 48 + 2
    // = 50.
    const std::string a49(49, 'a'), a50(50, 'a');
    struct Case {
        std::string in, first, second;
    } cases[] = {
        {a49, a49, ""},
        {a50, a50, ""},
        {a50 + "xyz", a50, "xyz"},
        // a double-byte character on bytes 50 and 51 goes whole to line 2
        {a49 + B5("臺北市"), a49, B5("臺北市")},
        {std::string(48, 'a') + B5("臺北"), std::string(48, 'a') + B5("臺"), B5("北")},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        auto [f, s] = vkr::SplitAgentAddress(c.in);
        // The message shows the length and not the text, because the text may be Big5 bytes.
        EXPECT_EQ(f, c.first) << c.in.size();
        EXPECT_EQ(s, c.second) << c.in.size();
    }
}

TEST(BasicDataLists, CodeNamesAndSelections) {
    EXPECT_EQ(vkr::FlgModeName("2"), B5("按月申報"));
    // An unknown code gives an empty name. YesNoName differs: for an empty mark it gives the name
    // for no.
    EXPECT_EQ(vkr::FlgModeName("9"), "");
    EXPECT_EQ(vkr::PaidMkName("2"), B5("各單位(分支機構)分別申報"));
    EXPECT_EQ(vkr::YesNoName("Y"), B5("有"));
    EXPECT_EQ(vkr::YesNoName(""), B5("無"));
    EXPECT_EQ(vkr::DeclMkName("2"), B5("委託申報"));
    vkr::BasicListChoice c;
    c.List = 1;
    c.Scope = 1;
    c.VatPrefix = "1";
    c.Order = 1;
    auto s = vkr::SelectionFor(c);
    // The prefix becomes a LIKE pattern and is handed over as a value beside the SQL, not written
    // into it.
    EXPECT_EQ(s.Values, std::vector<std::string>{"1%"});
    EXPECT_NE(s.Sql.find("ORDER BY VAT_LOSN_X9"), std::string::npos);
    EXPECT_EQ(s.ScopeText, B5("稅籍編號前兩碼：1"));
    c.Scope = 2;
    c.County = "Z";
    // VatPrefix is still filled in from before; with scope 2 it must have no effect on the values.
    s = vkr::SelectionFor(c);
    EXPECT_EQ(s.Values, std::vector<std::string>{"Z"});
    EXPECT_EQ(s.ScopeText, B5("縣市代號：Z"));
}

// Joins the data module's database files with a scripted user and a viewer that records previews
// instead of showing them.
class BasicLists : public dmtest::DataModule {
protected:
    // The GUI application has to exist before the base class sets up and before a report is drawn.
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
    }
    // Constructed after the base class's own ui_. The messages of RunBasicDataList arrive here,
    // and the tests read them with Texts.
    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    // Declared after out because it is built from its path; members are initialised in the order
    // of declaration.
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(BasicLists, EmptyTablesSaySoAndBadPrefixesKeepTheDialog) {
    vkr::BasicListChoice c;
    // True lets the dialog close and false keeps it open. An empty table is reported and still
    // counts as finished, while a prefix that is not all digits returns false so that it can be
    // corrected.
    EXPECT_TRUE(vkr::RunBasicDataList(c));
    c.List = 1;
    EXPECT_TRUE(vkr::RunBasicDataList(c));
    c.Scope = 1;
    c.VatPrefix = "1a";
    EXPECT_FALSE(vkr::RunBasicDataList(c));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{B5("無代理人基本資料！"), B5("無營業人基本資料！"),
                                                    B5("請輸入正確的稅籍編號前兩碼！(皆為數字)")}));
    EXPECT_TRUE(viewer.Previews.empty());
}

TEST_F(BasicLists, AgentListPrintsTwoLinesPerAgent) {
    // The first double-byte character would lie on bytes 50 and 51, so the whole Chinese part has
    // to move to the second line.
    const std::string addr = std::string(49, '1') + B5("臺北市信義路五段");
    dmtest::Exec(
        "VKRCODE",
        "INSERT INTO VKRDB1_AgentContact (Agent_Ban_Idn, Agent_Ban_NM, Agent_BanTel_Area_No, "
        "Agent_BanTel_No, Agent_BanTel_Ext_No, Agent_BanAddr, Agent_ContactName, Agent_ContactTel_Area_No, "
        "Agent_ContactTel_No) VALUES (:p0, :p1, '02', '27001234', '', :p2, :p3, '03', '4567890')",
        {"10000009", B5("記帳士事務所"), addr, B5("王小明")});
    // A default choice means the agent list.
    EXPECT_TRUE(vkr::RunBasicDataList({}));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    EXPECT_TRUE(viewer.Previews[0].Landscape);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("代理人基本資料清單"), std::string::npos) << text;
    EXPECT_NE(text.find("[VKRWR191]"), std::string::npos);
    EXPECT_NE(text.find("記帳士事務所"), std::string::npos);
    EXPECT_NE(text.find("02-27001234"), std::string::npos);
    // The extension was stored empty, so no # may follow the number.
    EXPECT_EQ(text.find("02-27001234#"), std::string::npos);
    EXPECT_NE(text.find("03-4567890"), std::string::npos);
    // Line 2 of the address starts with the character byte 50 would cut.
    EXPECT_NE(text.find("臺北市信義路五段"), std::string::npos);
}

TEST_F(BasicLists, TaxpayerListByPrefixAndCounty) {
    AddApplyer("10000009", "123456789", "2", "1", "", "A", B5("甲公司"));
    AddApplyer("10000470", "223456789", "1", "0", "", "B", B5("乙公司"));
    // AddApplyer does not set the telephone or the filing mark, so they are added here for the
    // columns checked below.
    dmtest::Exec("VKRCODE",
                 "UPDATE VKRDB1_APPLYER SET AGENT_TEL_AREA_NO = '02', AGENT_TEL_NO = '1234', DECL_MK = '1' "
                 "WHERE BAN = '10000009'");
    vkr::BasicListChoice c;
    c.List = 1;
    c.Scope = 1;
    c.VatPrefix = "1";
    EXPECT_TRUE(vkr::RunBasicDataList(c));
    // The prefix 1 stays in the choice, yet the taxpayer listed now has a registration number
    // starting with 2, so the county alone selects.
    c.Scope = 2;
    c.County = "B";
    EXPECT_TRUE(vkr::RunBasicDataList(c));
    ASSERT_EQ(viewer.Previews.size(), 2u);
    const std::string byPrefix = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(byPrefix.find("甲公司"), std::string::npos) << byPrefix;
    EXPECT_EQ(byPrefix.find("乙公司"), std::string::npos);
    EXPECT_NE(byPrefix.find("稅籍編號前兩碼：1"), std::string::npos);
    EXPECT_NE(byPrefix.find("按月申報"), std::string::npos);
    EXPECT_NE(byPrefix.find("總機構彙總報繳"), std::string::npos);
    EXPECT_NE(byPrefix.find("自行申報"), std::string::npos);
    EXPECT_NE(byPrefix.find("02-1234"), std::string::npos);
    EXPECT_EQ(byPrefix.find("02-1234#"), std::string::npos);
    const std::string byCounty = vkrtest::PdfText(viewer.Previews[1].Pdf);
    EXPECT_NE(byCounty.find("乙公司"), std::string::npos);
    EXPECT_EQ(byCounty.find("甲公司"), std::string::npos);
    EXPECT_NE(byCounty.find("縣市代號：B"), std::string::npos);
}

// 150 taxpayers with a real company's data (a 60-byte name, a 30-byte
// person in charge and contact, a 98-byte address, a 47-byte registration
// text): each text fits its box, none overlaps another, none leaves the
// margins, and the name's second line stays above the address.
TEST(TaxpayerListLayout, LongDataKeepsToItsLines) {
    vkrtest::EnsureGuiApp();
    vkrtest::TempFolder tmp;
    const std::string name = B5("大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所");
    const std::string person = B5("歐陽司馬上官諸葛端木公孫皇甫長");
    const std::string address = B5("臺中市梧棲區臺灣大道十段一百二十三巷四十五弄六十七號八樓之九臺中港區關連工業區內第一營業處所之一樓");
    // The layout checks mean something only with texts of the full length, at two bytes a
    // character, so the lengths are confirmed first.
    ASSERT_EQ(name.size(), 60u);
    ASSERT_EQ(person.size(), 30u);
    ASSERT_EQ(address.size(), 98u);
    vkr::PrintRows rows;
    // Enough rows for more than three pages, so page breaks are covered as well; adding i keeps
    // the numbers at eight digits and distinct.
    for (int i = 0; i < 150; ++i)
        rows.Add({{"BAN", std::to_string(10000000 + i)},
                  {"BAN_NM_X30", name},
                  {"VAT_LOSN_X9", "123456789"},
                  {"RESP_NM_X30", person},
                  {"VAT_FLG_MODE", "1"},
                  {"TOTAL_PAID_MK", "2"},
                  {"DCRD_MK", "Y"},
                  {"PS_TO_HEAD_MK", "N"},
                  {"BAN_ADDR_X100", address},
                  {"AGENT_NM_X30", person},
                  {"AGENT_TEL_AREA_NO", "04"},
                  {"AGENT_TEL_NO", "23456789"},
                  {"AGENT_TEL_EXT_NO", "12345"},
                  {"AGENT_BAN_IDN", "A123456789"},
                  {"DECLNT_CER", B5("(115)中區國稅營業字第一二三四五六七號函核准登錄") },
                  {"DECLNT", person},
                  {"DECLNT_IDN", "A123456789"},
                  {"DECL_MK", "2"}});
    vkr::TqrVKRWR192 rep(std::move(rows), {B5("列印日期：115年03月01日"), B5("版本 7.00"), "11502"},
                         B5("全部範圍"), B5("統一編號"));
    const std::string pdf = tmp.Path() + "/192.pdf";
    rep.ExportToPDF(pdf);
    vkrtest::KeepPdf(pdf, "192.pdf");
    EXPECT_EQ(vkrtest::CutTexts(rep), std::vector<std::string>{});
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
    EXPECT_GT(b.PageSizes.size(), 3u);
    // Looks at the positions of the words in the finished PDF, while CutTexts above asks the
    // report itself.
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf),
                                       {"[VKRWR192]", "營業人基本資料清單", "負責人姓名", "營業地址", "登錄文(字)號",
                                        "各單位(分支機構)分別申報", "委託申報"}),
              std::vector<std::string>{});
}

} // namespace
