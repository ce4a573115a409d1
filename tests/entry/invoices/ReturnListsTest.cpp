#include "entry/invoices/ReturnLists.h"
#include "MediaFixture.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using vkr::B5;
using vkr::PrintRows;

TEST(ReturnHeader, SizesAndWrapsByByteLength) {
    const std::string n20 = B5("一二三四五六七八九十");
    const std::string n21 = n20 + "X";
    struct Case {
        int kind;
        std::string name;
        double size;
    } names[] = {{401, n20, 9}, {401, n21, 6}, {403, n20, 9}, {403, n21, 6}, {404, n21, 9}};
    for (const Case& c : names)
        EXPECT_EQ(vkr::ReturnName(c.kind, c.name).Size, c.size) << c.kind << " " << c.name.size();
    const std::string a40(40, 'a'), a41(41, 'a');
    EXPECT_EQ(vkr::ReturnAddress(404, a40), (vkr::SizedText{a40 + "\r", 9}));
    EXPECT_EQ(vkr::ReturnAddress(404, a41), (vkr::SizedText{a41 + "\r", 8}));
    const std::string a50(50, 'a');
    EXPECT_EQ(vkr::ReturnAddress(404, a50).Text, std::string(46, 'a') + "\r" + "aaaa\r");
    EXPECT_EQ(vkr::ReturnAddress(403, std::string(73, 'a')).Size, 6);
    EXPECT_EQ(vkr::ReturnAddress(403, std::string(73, 'a')).Text, std::string(73, 'a'));
    EXPECT_EQ(vkr::ReturnResponsible(401, std::string(19, 'a')).Size, 7);
    EXPECT_EQ(vkr::ReturnCertificate(401, std::string(20, 'a')), std::string(16, 'a') + "\r" + "aaaa\r");
    EXPECT_EQ(vkr::ReturnCertificate(403, std::string(20, 'a')), std::string(20, 'a'));
}

TEST(ReturnHeader, FilingBlockMasksTheIdAndFormatsTheTelephone) {
    auto applyer = [](const std::string& mk, const std::string& idn, const std::string& ext) {
        PrintRows a;
        a.Add({{"DECL_MK", mk},
               {"DECLNT", B5("王大明")},
               {"DECLNT_IDN", idn},
               {"DECLNT_TEL_AREA_NO", "02"},
               {"DECLNT_TEL_NO", "27001234"},
               {"DECLNT_TEL_EXT_NO", ext},
               {"DECLNT_CER", "ABC"}});
        return a;
    };
    vkr::FilingBlock self = vkr::FilingBlockFor(401, applyer("1", "A123456789", "15"));
    EXPECT_EQ(self.SelfId, "A12345****");
    EXPECT_EQ(self.SelfTel, "02-27001234 #15");
    EXPECT_TRUE(self.AgentName.empty());
    vkr::FilingBlock agent = vkr::FilingBlockFor(403, applyer("2", "   ", "15"));
    EXPECT_EQ(agent.AgentName, B5("王大明"));
    EXPECT_EQ(agent.AgentId, "");
    EXPECT_EQ(agent.AgentTel, "02-27001234#15");
    EXPECT_EQ(agent.AgentCer, "ABC");
    EXPECT_TRUE(agent.SelfName.empty());
    EXPECT_EQ(vkr::FilingBlockFor(404, applyer("2", "A1", "")).AgentTel, "02-27001234");
}

TEST(ReturnHeader, PeriodMarksAndMemo) {
    EXPECT_EQ(vkr::ReturnPeriodText("11405"), B5("114 年 5 月 "));
    EXPECT_EQ(vkr::ReturnPeriodText("11401"), B5("114 年 1 月 "));
    EXPECT_EQ(vkr::ScheduleMark(1, "5"), "");
    EXPECT_EQ(vkr::ScheduleMark(2, "5"), B5("【彙總報繳】"));
    EXPECT_EQ(vkr::ScheduleMark(2, "1"), B5("【各單位分別報繳】"));
    const auto memo = vkr::ReturnMemo(4);
    ASSERT_EQ(memo.size(), 4u);
    EXPECT_EQ(memo[0].substr(0, 2), B5("＊"));
    for (size_t i = 1; i < memo.size(); ++i)
        EXPECT_EQ(memo[i].substr(0, 2), B5("　"));
    EXPECT_EQ(vkr::ReturnMemo(3).size(), 3u);
}

TEST(ReturnHeader, CondensedSheetShrinksAndMovesOnlyThe401And403) {
    vkrtest::EnsureGuiApp();
    PrintRows rtn;
    rtn.Add({{"BAN", "10000009"}});
    struct Case {
        int kind;
        bool changes;
    } cases[] = {{401, true}, {403, true}, {404, false}};
    for (const Case& c : cases) {
        vkr::TqrReturnSheet normal(c.kind, rtn, {}, {}, "");
        vkr::TqrReturnSheet small(c.kind, rtn, {}, {}, "");
        small.Resize();
        // The first label of the detail band: its box, scaled, shifted, moved up.
        const TQRPrintable* n = normal.Bands()[1]->Controls()[0].get();
        const TQRPrintable* s = small.Bands()[1]->Controls()[0].get();
        if (!c.changes) {
            EXPECT_EQ(s->Left, n->Left);
            EXPECT_EQ(s->Width, n->Width);
            continue;
        }
        EXPECT_EQ(s->Left, std::trunc(n->Left * 0.95) + 10) << c.kind;
        EXPECT_EQ(s->Width, std::trunc(n->Width * 0.95));
        EXPECT_EQ(s->Top, std::trunc(n->Top * 0.95) - (c.kind == 401 ? 5 : 8));
        // Page-header components carry no mark: scaled, not moved up.
        const TQRPrintable* hn = normal.Bands()[0]->Controls()[1].get();
        const TQRPrintable* hs = small.Bands()[0]->Controls()[1].get();
        EXPECT_EQ(hs->Top, std::trunc(hn->Top * 0.95));
    }
}

constexpr const char* kBan = "10000009";

class ReturnPrints : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        gDATAYM = "11405";
        AddApplyer(kBan, "123456789", "2", "1", "", "A", B5("申報測試股份有限公司"));
        dmtest::Exec("VKRCODE",
                     "UPDATE VKRDB1_APPLYER SET DECL_MK = '2', DECLNT = :p0, DECLNT_IDN = 'A123456789', "
                     "DECLNT_TEL_AREA_NO = '02', DECLNT_TEL_NO = '27001234', DECLNT_TEL_EXT_NO = '9', "
                     "DECLNT_CER = :p1 WHERE BAN = :p2",
                     {B5("李代理"), B5("記帳字第123號"), kBan});
    }
    void Return(const std::string& tp, const std::string& flg, const std::string& sales) {
        mediatest::Insert("VKRDB1_TAX_RTN", {{"BAN", kBan},
                                             {"DATA_TP", tp},
                                             {"FLG_TMS", flg},
                                             {"DATA_YYMM_X5", "11405"},
                                             {"TOTAL_PAID_MK", flg == "5" ? "1" : "0"},
                                             {"VAT_FLG_MODE", "2"},
                                             {"VEV3_TXL_S_AMT", sales},
                                             {"TXL_S_AMT_TOT", sales}});
    }
    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(ReturnPrints, The403ListPrintsTheConsolidatedSheetFirst) {
    Return("3", "1", "1000");
    Return("3", "5", "987654");
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    auto r = vkr::RunReturnList(c);
    EXPECT_TRUE(r.Close);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, vkr::ReturnNotice());
    ASSERT_EQ(viewer.Previews.size(), 1u);
    EXPECT_TRUE(viewer.Previews[0].Landscape);
    const std::string text = vkrtest::PdfText(viewer.Previews[0].Pdf);
    ASSERT_EQ(vkrtest::PdfPages(text), 2) << text;
    EXPECT_NE(text.find("營業人銷售額與稅額申報書清單(403)"), std::string::npos);
    EXPECT_NE(text.find("[VKRWR153-3]"), std::string::npos);
    EXPECT_NE(text.find("114 年 5 月"), std::string::npos);
    EXPECT_NE(text.find("A12345****"), std::string::npos);
    // The consolidated sheet marks the head office's consolidated filing.
    EXPECT_TRUE(std::regex_search(text.substr(0, text.find('\f')), std::regex("V +總機構彙總報繳")));
    EXPECT_NE(text.find("02-27001234#9"), std::string::npos);
    EXPECT_NE(text.find("李代理"), std::string::npos);
    EXPECT_NE(text.find("記帳字第123號"), std::string::npos);
    EXPECT_NE(text.find("申報測試股份有限公司"), std::string::npos);
    const size_t ff = text.find('\f');
    EXPECT_NE(text.substr(0, ff).find("987,654"), std::string::npos);
    EXPECT_NE(text.substr(ff).find("1,000"), std::string::npos);
}

TEST_F(ReturnPrints, SchedulesCarryTheConsolidationMark) {
    mediatest::Insert("VKRDB1_DEDUCT", {{"BAN", kBan},
                                        {"FLG_TMS", "5"},
                                        {"DATA_YYMM_X5", "11405"},
                                        {"PT_CRD_PURCHS", "4321"},
                                        {"IM_SRV_PYBL_TAX", "77"}});
    mediatest::Insert("VKRDB1_DEDUCT", {{"BAN", kBan}, {"FLG_TMS", "1"}, {"DATA_YYMM_X5", "11405"}});
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    c.Item = 1;
    auto r = vkr::RunReturnList(c);
    EXPECT_TRUE(r.Close);
    ASSERT_EQ(viewer.Previews.size(), 2u);
    const std::string s1 = vkrtest::PdfText(viewer.Previews[0].Pdf);
    const std::string s2 = vkrtest::PdfText(viewer.Previews[1].Pdf);
    EXPECT_EQ(vkrtest::PdfPages(s1), 2);
    EXPECT_NE(s1.find("進項稅額分攤明細表"), std::string::npos) << s1;
    EXPECT_NE(s1.find("【彙總報繳】"), std::string::npos) << s1.substr(0, 800);
    EXPECT_NE(s1.find("【各單位分別報繳】"), std::string::npos);
    EXPECT_NE(s1.find("4,321"), std::string::npos);
    EXPECT_NE(s2.find("購買國外勞務應納營業稅額計算表"), std::string::npos);
    EXPECT_NE(s2.find("77"), std::string::npos);
}

TEST_F(ReturnPrints, MissingRowsSaySo) {
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    auto r = vkr::RunReturnList(c);
    EXPECT_FALSE(r.Close);
    EXPECT_TRUE(r.ClearBan);
    c.Item = 1;
    vkr::RunReturnList(c);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{GetError("ERR2208"), GetError("ERR2208")}));
    EXPECT_TRUE(viewer.Previews.empty());
    // A return of another kind prints nothing and the dialog closes.
    Return("9", "1", "1");
    ui.Clear();
    c.Item = 0;
    EXPECT_TRUE(vkr::RunReturnList(c).Close);
    EXPECT_TRUE(viewer.Previews.empty());
}

} // namespace
