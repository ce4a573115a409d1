/*
 * Checks the printed return lists 401, 403 and 404 and their schedules in two stages. The first
 * tests call the helpers for names, addresses, filing block, period and marks directly, and
 * measure the condensed sheet without printing it. The later ones store an applicant and return
 * rows, run RunReturnList, and read the text back from the PDFs that the recording viewer
 * collects. The stored DATA_TP decides which form is printed; the choice passed in carries the
 * BAN, the item and the style.
 */
#include "entry/invoices/ReturnLists.h"
#include "MediaFixture.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"
#include "entry/shell/ReturnFormLayout.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using vkr::B5;
using vkr::PrintRows;

// Pins the limits from both sides, counted in bytes: n20 is ten Chinese characters at two bytes
// each, and the added letter takes n21 past the limit. A 401 or 403 name then drops from size 9 to
// 6, while a 404 name of the same length stays at 9.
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
    // A 404 address breaks after 46 bytes, so 50 become 46 + 4, and each line, the last one too,
    // ends in a carriage return. The 403 address is handled otherwise: 73 bytes stay on one line,
    // in size 6 and with no return at the end.
    const std::string a50(50, 'a');
    EXPECT_EQ(vkr::ReturnAddress(404, a50).Text, std::string(46, 'a') + "\r" + "aaaa\r");
    EXPECT_EQ(vkr::ReturnAddress(403, std::string(73, 'a')).Size, 6);
    EXPECT_EQ(vkr::ReturnAddress(403, std::string(73, 'a')).Text, std::string(73, 'a'));
    EXPECT_EQ(vkr::ReturnResponsible(401, std::string(19, 'a')).Size, 7);
    // The same 20 bytes show that the break depends on the form: 401 splits them after 16, and 403
    // leaves them whole.
    EXPECT_EQ(vkr::ReturnCertificate(401, std::string(20, 'a')), std::string(16, 'a') + "\r" + "aaaa\r");
    EXPECT_EQ(vkr::ReturnCertificate(403, std::string(20, 'a')), std::string(20, 'a'));
}

TEST(ReturnHeader, FilingBlockMasksTheIdAndFormatsTheTelephone) {
    // Builds an applicant row in which just the three things under test vary: DECL_MK, the id and
    // the telephone extension. DECL_MK 1 fills the Self fields of the block and 2 the Agent
    // fields, and the other side's name must stay empty.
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
    // The last four characters of the id are replaced by stars, so A123456789 prints as
    // A12345****. In this 401 case a blank stands before the # of the extension.
    vkr::FilingBlock self = vkr::FilingBlockFor(401, applyer("1", "A123456789", "15"));
    EXPECT_EQ(self.SelfId, "A12345****");
    EXPECT_EQ(self.SelfTel, "02-27001234 #15");
    EXPECT_TRUE(self.AgentName.empty());
    // An id of blanks gives an empty text, not four stars. The 403 telephone has no blank before
    // the #, and in the 404 case below an empty extension drops the # as well.
    vkr::FilingBlock agent = vkr::FilingBlockFor(403, applyer("2", "   ", "15"));
    EXPECT_EQ(agent.AgentName, B5("王大明"));
    EXPECT_EQ(agent.AgentId, "");
    EXPECT_EQ(agent.AgentTel, "02-27001234#15");
    EXPECT_EQ(agent.AgentCer, "ABC");
    EXPECT_TRUE(agent.SelfName.empty());
    EXPECT_EQ(vkr::FilingBlockFor(404, applyer("2", "A1", "")).AgentTel, "02-27001234");
}

TEST(ReturnHeader, PeriodMarksAndMemo) {
    // The first three digits are the year and the last two the month, which loses its leading
    // zero: 11405 gives year 114, month 5.
    EXPECT_EQ(vkr::ReturnPeriodText("11405"), B5("114 年 5 月 "));
    EXPECT_EQ(vkr::ReturnPeriodText("11401"), B5("114 年 1 月 "));
    // With 1 as the first argument there is no mark, even for FLG_TMS 5. With 2, the flag picks
    // the text: 5 for consolidated filing, 1 for units filing separately.
    EXPECT_EQ(vkr::ScheduleMark(1, "5"), "");
    EXPECT_EQ(vkr::ScheduleMark(2, "5"), B5("【彙總報繳】"));
    EXPECT_EQ(vkr::ScheduleMark(2, "1"), B5("【各單位分別報繳】"));
    // Asking for 4 gives four lines. Just the first starts with the star; the others start with a
    // full-width blank, which keeps their text in line with it. The prefixes are compared as two
    // bytes because each of these characters takes two.
    const auto memo = vkr::ReturnMemo(4);
    ASSERT_EQ(memo.size(), 4u);
    EXPECT_EQ(memo[0].substr(0, 2), B5("＊"));
    for (size_t i = 1; i < memo.size(); ++i)
        EXPECT_EQ(memo[i].substr(0, 2), B5("　"));
    EXPECT_EQ(vkr::ReturnMemo(3).size(), 3u);
}

// Compares a sheet that was resized with an untouched one of the same form. The pointers taken
// below belong to the two sheets, so both must stay alive until the checks are done.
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
        // Positions are scaled by 0.95 and cut to whole numbers before the shift is added, so the
        // order matters for the exact value: a Left of 101 gives 95.95, then 95, then 105. A Top
        // of 100 becomes 90 on the 401 and 87 on the 403.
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

// Sets up one applicant whose return is filed by an agent, for the period 11405, and catches
// messages and previews so that nothing waits for a user. Tests add their own return or schedule
// rows, since the tables for those are not filled here.
class ReturnPrints : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        gDATAYM = "11405";
        AddApplyer(kBan, "123456789", "2", "1", "", "A", B5("申報測試股份有限公司"));
        // Adds the filing data to the row that AddApplyer has just stored, so it must come after
        // that call. DECL_MK 2 sends the name, id, telephone and registration text to the agent's
        // side of the filing block.
        dmtest::Exec("VKRCODE",
                     "UPDATE VKRDB1_APPLYER SET DECL_MK = '2', DECLNT = :p0, DECLNT_IDN = 'A123456789', "
                     "DECLNT_TEL_AREA_NO = '02', DECLNT_TEL_NO = '27001234', DECLNT_TEL_EXT_NO = '9', "
                     "DECLNT_CER = :p1 WHERE BAN = :p2",
                     {B5("李代理"), B5("記帳字第123號"), kBan});
    }
    // Stores one return. The form follows from tp (1 for 401, 3 for 403, 4 for 404), and flg 5
    // also sets TOTAL_PAID_MK to 1, the mark of a consolidated filing. The sales figure goes into
    // both a detail and a total column.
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
    // Must stay above viewer: members are built in the order they are declared, and viewer takes
    // its path from this folder.
    vkrtest::TempFolder out;
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(ReturnPrints, The403ListPrintsTheConsolidatedSheetFirst) {
    // Stored in the opposite order to the one expected on paper. The two amounts differ so that
    // each page can be recognised by its own figure.
    Return("3", "1", "1000");
    Return("3", "5", "987654");
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    // No form is named in the choice; the 403 comes from the DATA_TP of the rows.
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
    // The extracted text has a form feed between pages. Splitting there shows that 987,654 of the
    // FLG_TMS 5 row is on the first page and 1,000 on a later one, which a search of the whole
    // text could not tell.
    const size_t ff = text.find('\f');
    EXPECT_NE(text.substr(0, ff).find("987,654"), std::string::npos);
    EXPECT_NE(text.substr(ff).find("1,000"), std::string::npos);
}

// One row per filing kind makes two pages in the first schedule, and with two rows each page
// carries its mark. A lone row would print none.
TEST_F(ReturnPrints, SchedulesCarryTheConsolidationMark) {
    mediatest::Insert("VKRDB1_DEDUCT", {{"BAN", kBan},
                                        {"FLG_TMS", "5"},
                                        {"DATA_YYMM_X5", "11405"},
                                        {"PT_CRD_PURCHS", "4321"},
                                        {"IM_SRV_PYBL_TAX", "77"}});
    mediatest::Insert("VKRDB1_DEDUCT", {{"BAN", kBan}, {"FLG_TMS", "1"}, {"DATA_YYMM_X5", "11405"}});
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    // Item 1 asks for the schedules in place of the return. They arrive as two separate previews,
    // the apportionment of input tax first and the tax on foreign services second.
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

// The fixed texts each return sheet carries, the sheet's header and filing
// block included.
const std::vector<std::string> kSheetCaptions = {
    "申辦情形",   "姓名",     "身分證統一編號", "電話",     "自行申報",     "委任申報", "統一編號",
    "營業人名稱", "稅籍編號", "負責人姓名",     "營業地址", "使用發票份數", "份"};
// Texts the 401 must show besides the common ones in kSheetCaptions. Blanks do not count in the
// comparison, so a caption that is spread out or broken on the sheet is written here in one piece.
// The last entry is a single caption: the adjacent literals are joined.
const std::vector<std::string> kCaptions401 = {
    "營業人銷售額與稅額申報書清單(401)",
    "(一般稅額計算----專營應稅營業人使用)",
    "[VKRWR153-1]",
    "註記欄",
    "核准按月申報",
    "總機構彙總報繳",
    "各單位分別申報",
    "登錄文(字)號",
    "銷項",
    "應稅銷售額",
    "應稅稅額",
    "零稅率銷售額",
    "三聯式發票、電子計算機發票",
    "免用發票",
    "減:退回及折讓",
    "銷售額總計(1)+(3)",
    "內含銷售",
    "固定資產",
    "稅額計算",
    "本期(月)銷項稅額合計(2)",
    "得扣抵進項稅額合計(9)+(10)",
    "上期(月)累積留抵稅額",
    "小計(7+8)",
    "本期(月)應實繳稅額(1-10)",
    "本期(月)申報留抵稅額(10-1)",
    "得退稅限額合計(3)x5%+(10)",
    "本期(月)應退稅額(如12>13則為1313>12則為12)",
    "本期(月)累積留抵稅額(12-14)",
    "進項",
    "進貨及費用",
    "海關代徵營業稅繳納證扣抵聯",
    "進項總金額(包括不得扣抵憑證及普通收據)",
    "進口免稅貨物",
    "購買國外勞務",
    "保稅區營業人按進口報關程序銷售貨物至我國境內課稅區之免開立統一發票銷售額",
    "說明",
    "一、本申報書適用專營應稅及零稅率之營業人填報.",
    "二、如營業人申報當期(月)之銷售額包括有免稅、特種稅額計算銷售額者，請改用(403)申報書申報。",
    "三、納稅者如有依納稅者權利保護法第7條第8項但書規定，為重要事項陳述者，請另填報「營業稅聲明事項表」並檢附"
    "相關"
    "證明文件。"};
// Texts of the 403, used for both of its layouts. Some also stand on the 401, such as the remarks
// column, and are repeated so that each list can be checked by itself.
const std::vector<std::string> kCaptions403 = {"營業人銷售額與稅額申報書清單(403)",
                                               "(一般稅額計算─兼營免稅、特種稅額計算營業人使用)",
                                               "[VKRWR153-3]",
                                               "註記欄",
                                               "登　錄　文　(字)　號",
                                               "免稅銷售額",
                                               "特種飲食業",
                                               "25%",
                                               "15%",
                                               "再保收入",
                                               "免稅收入",
                                               "銷售額總計(1)+(3)+(4)+(5)",
                                               "土地",
                                               "不得扣抵比率",
                                               "％",
                                               "得扣抵之進項稅額((9)+(10))x(1-(11))",
                                               "購買國外勞務之稅額計算",
                                               "(13)",
                                               "(14)=(13)x稅率",
                                               "(15)=(14)x(11)",
                                               "購買國外勞務應納稅額(18)",
                                               "特種稅額計算之應納稅額(6)",
                                               "中途歇業年底調整補徵應繳稅額(詳附表)",
                                               "小計(1+3+4+5)",
                                               "小計(7+8+9)",
                                               "中途歇業或年底調整應退稅額(詳附表)",
                                               "本期(月)應實繳稅額(6-10)"};
// Texts of the 404. Entries such as the filing date leave out the room kept for writing the
// figures, since the comparison ignores blanks.
const std::vector<std::string> kCaptions404 = {"營業人銷售額與稅額申報書清單(404)",
                                               "(專營特種稅額計算營業人使用)",
                                               "[VKRWR153-4]",
                                               "使用發票份數",
                                               "項目",
                                               "稅率",
                                               "銷售額",
                                               "稅額",
                                               "特種飲食業",
                                               "金融業",
                                               "銀行業、保險業經營銀行、保險本業收入",
                                               "非專屬本業收入",
                                               "再保收入",
                                               "免稅收入",
                                               "合計",
                                               "購買國外勞務項目",
                                               "給付金額",
                                               "外國保險業再保費收入",
                                               "1%",
                                               "2%",
                                               "5%",
                                               "本期應實繳稅額",
                                               "(6)+(18)",
                                               "附1.統一發票明細表份",
                                               "2.退回及折讓證明單份",
                                               "3.營業稅繳款書申報聯份",
                                               "申報日期：年月日",
                                               "申報單位蓋章處",
                                               "統一發票專用章",
                                               "核收機關及人員",
                                               "蓋章處",
                                               "核收日期：年月日",
                                               "說明",
                                               "納稅者如有依納稅者權利保護法第7條第8項但書規定"};

TEST_F(ReturnPrints, EachReturnPrintsAsItsFormWithTheValuesBesideTheirCaptions) {
    // One stored column and where it must show up. The caption may be just the beginning or a part
    // of the text on the form, and printed is the stored value as the sheet shows it, with
    // thousands separated: 4848 gives 4,848.
    struct Value {
        const char* column;
        const char* stored;
        const char* caption; // the caption the value stands beside
        const char* printed;
    };
    struct Case {
        const char* tp;
        int style;
        const std::vector<std::string>* captions;
        std::vector<Value> values;
    } cases[] = {
        {"1",
         0,
         &kCaptions401,
         {{"USE_INVO_COPY_N10", "12", "使用發票份數", "12"},
          {"VEV3_TXL_S_AMT", "1111111", "三聯式發票、電子計算機發票", "1,111,111"},
          {"TXL_TAX_TOT1", "333333", "本期(月)銷項稅額合計", "333,333"},
          {"PE_PRS_T_AMT", "4848", "進項總金額", "4,848"},
          {"NO_USE_INV_AMT", "8282", "保稅區營業人", "8,282"}}},
        {"1", 1, &kCaptions401, {{"TXL_TAX_TOT1", "333333", "本期(月)銷項稅額合計", "333,333"}}},
        {"3",
         0,
         &kCaptions403,
         {{"SALE_AMT_TOTAL", "252525", "銷售額總計", "252,525"},
          {"SP_TAX_TOT1", "10404", "特種稅額計算之應納稅額", "10,404"},
          {"NO_CREDIT_RATE", "42", "不得扣抵比率", "42"}}},
        {"3", 1, &kCaptions403, {{"SP_TAX_TOT1", "10404", "特種稅額計算之應納稅額", "10,404"}}},
        {"4",
         0,
         &kCaptions404,
         {{"SP_ED_P_25_S_AMT", "5252", "特種飲食業", "5,252"},
          {"FRN_OTH_AMT", "7171", "其他：", "7,171"},
          {"FLG_TAX_S10", "1111", "本期應實繳稅額", "1,111"}}},
    };
    for (const Case& c : cases) {
        // The cases share one database. A row left from the case before would have the same BAN
        // and could bring in another form or a second sheet, so the table is emptied each time.
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        mediatest::Row row = {{"BAN", kBan}, {"DATA_TP", c.tp}, {"FLG_TMS", "1"}, {"DATA_YYMM_X5", "11405"}};
        for (const Value& v : c.values)
            row.emplace_back(v.column, v.stored);
        mediatest::Insert("VKRDB1_TAX_RTN", row);
        // Previews keeps growing over the cases, so each one is measured against the count before
        // its run. The ASSERT that follows also makes sure that back() is this case's PDF and not
        // an earlier one.
        const size_t shown = viewer.Previews.size();
        vkr::ReturnListChoice choice;
        choice.Ban = kBan;
        choice.Style = c.style;
        vkr::RunReturnList(choice);
        ASSERT_EQ(viewer.Previews.size(), shown + 1) << c.tp;
        const std::string pdf = viewer.Previews.back().Pdf;
        const std::string text = vkrtest::PdfText(pdf);
        // One sheet for the one return row, in either layout.
        EXPECT_EQ(vkrtest::PdfPages(text), 1) << c.tp << " style " << c.style << "\n" << text;
        const std::string drawn = vkrtest::PdfDrawnText(pdf);
        EXPECT_EQ(vkrtest::MissingCaptions(drawn, kSheetCaptions), std::vector<std::string>{}) << c.tp;
        EXPECT_EQ(vkrtest::MissingCaptions(drawn, *c.captions), std::vector<std::string>{})
            << c.tp << " style " << c.style;
        // Finding the number somewhere on the page would not be enough, because a value printed in
        // the wrong box would pass. The check therefore uses the words of the PDF and asks for the
        // value next to its caption.
        for (const Value& v : c.values)
            EXPECT_TRUE(vkrtest::BesideInPdf(vkrtest::PdfWords(pdf), v.caption, v.printed))
                << c.tp << " style " << c.style << ": " << v.caption << " " << v.printed << "\n"
                << text;
        // Every box number of the form stands on the sheet.
        for (const vkr::FormCell* cell : vkr::FormBoxCells(c.tp[0] - '0'))
            EXPECT_NE(drawn.find(std::to_string(cell->Box) + cell->Ref), std::string::npos) << cell->Box;
    }
}

TEST_F(ReturnPrints, MissingRowsSaySo) {
    // With no return stored the dialog stays open and asks for the BAN to be cleared. The
    // schedules, asked for with Item 1, give the same message, so ERR2208 is expected twice and in
    // total nothing is previewed.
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
    // Item has to go back to 0, as c still asks for the schedules. Now a row exists, but its
    // DATA_TP 9 belongs to none of the three forms: the run counts as done and the dialog may
    // close, although no preview was made.
    ui.Clear();
    c.Item = 0;
    EXPECT_TRUE(vkr::RunReturnList(c).Close);
    EXPECT_TRUE(viewer.Previews.empty());
}

} // namespace
