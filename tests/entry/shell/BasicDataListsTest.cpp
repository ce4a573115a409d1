#include "entry/shell/BasicDataLists.h"
#include "DmFixture.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;

TEST(BasicDataLists, AgentAddressSplitsAtByte50WithoutCuttingACharacter) {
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
        EXPECT_EQ(f, c.first) << c.in.size();
        EXPECT_EQ(s, c.second) << c.in.size();
    }
}

TEST(BasicDataLists, CodeNamesAndSelections) {
    EXPECT_EQ(vkr::FlgModeName("2"), B5("按月申報"));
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
    EXPECT_EQ(s.Values, std::vector<std::string>{"1%"});
    EXPECT_NE(s.Sql.find("ORDER BY VAT_LOSN_X9"), std::string::npos);
    EXPECT_EQ(s.ScopeText, B5("稅籍編號前兩碼：1"));
    c.Scope = 2;
    c.County = "Z";
    s = vkr::SelectionFor(c);
    EXPECT_EQ(s.Values, std::vector<std::string>{"Z"});
    EXPECT_EQ(s.ScopeText, B5("縣市代號：Z"));
}

class BasicLists : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
    }
    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(BasicLists, EmptyTablesSaySoAndBadPrefixesKeepTheDialog) {
    vkr::BasicListChoice c;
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
    const std::string addr = std::string(49, '1') + B5("臺北市信義路五段");
    dmtest::Exec(
        "VKRCODE",
        "INSERT INTO VKRDB1_AgentContact (Agent_Ban_Idn, Agent_Ban_NM, Agent_BanTel_Area_No, "
        "Agent_BanTel_No, Agent_BanTel_Ext_No, Agent_BanAddr, Agent_ContactName, Agent_ContactTel_Area_No, "
        "Agent_ContactTel_No) VALUES (:p0, :p1, '02', '27001234', '', :p2, :p3, '03', '4567890')",
        {"10000009", B5("記帳士事務所"), addr, B5("王小明")});
    EXPECT_TRUE(vkr::RunBasicDataList({}));
    ASSERT_EQ(viewer.Previews.size(), 1u);
    EXPECT_TRUE(viewer.Previews[0].Landscape);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    EXPECT_NE(text.find("代理人基本資料清單"), std::string::npos) << text;
    EXPECT_NE(text.find("[VKRWR191]"), std::string::npos);
    EXPECT_NE(text.find("記帳士事務所"), std::string::npos);
    EXPECT_NE(text.find("02-27001234"), std::string::npos);
    EXPECT_EQ(text.find("02-27001234#"), std::string::npos);
    EXPECT_NE(text.find("03-4567890"), std::string::npos);
    // Line 2 of the address starts with the character byte 50 would cut.
    EXPECT_NE(text.find("臺北市信義路五段"), std::string::npos);
}

TEST_F(BasicLists, TaxpayerListByPrefixAndCounty) {
    AddApplyer("10000009", "123456789", "2", "1", "", "A", B5("甲公司"));
    AddApplyer("10000470", "223456789", "1", "0", "", "B", B5("乙公司"));
    dmtest::Exec("VKRCODE",
                 "UPDATE VKRDB1_APPLYER SET AGENT_TEL_AREA_NO = '02', AGENT_TEL_NO = '1234', DECL_MK = '1' "
                 "WHERE BAN = '10000009'");
    vkr::BasicListChoice c;
    c.List = 1;
    c.Scope = 1;
    c.VatPrefix = "1";
    EXPECT_TRUE(vkr::RunBasicDataList(c));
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

} // namespace
