/*
 * Runs the return check on files that the data-entry export has just written, and compares its
 * answers, messages, previews and log files with what is expected. The usual path is a row
 * inserted in the period tables, an export to the media folder, a patch of some bytes, then a run
 * of the check. Messages gather in one list and previews in another for the whole test, so tests
 * with several runs clear them or count from the earlier size. Later tests drive the whole job
 * through the picked folder and taxpayers instead of a single check.
 */
#include "ReturnFixture.h"

#include "PdfWords.h"
#include "ReportCells.h"

#include "check/filing/FilingHooks.h"
#include "check/returns/VKRWD220.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRMenuCore.h"
#include "entry/shell/vkrDMLookups.h"

#include <filesystem>

using namespace rtntest;

namespace {

// The word standing in the cell that a row caption's line and a column
// caption's x range name (under it, as wide as the caption's cell is
// found from its own box); nullptr when none.
const vkrtest::PdfWord* WordAt(const vkrtest::PdfBoxes& b, const vkrtest::PdfWord& row,
                               const vkrtest::PdfWord& column, const std::string& text) {
    // The first word in the box list's order wins. A match has its vertical centre less than 3
    // units from the row caption's centre, starts below the column caption and overlaps that
    // caption's x range widened by 40 units on each side. The pointer refers into b.Words, so the
    // boxes must outlive it.
    for (const vkrtest::PdfWord& w : b.Words)
        if (w.Text == text && std::abs((w.Y0 + w.Y1) / 2 - (row.Y0 + row.Y1) / 2) < 3 &&
            w.X1 > column.X0 - 40 && w.X0 < column.X1 + 40 && w.Y0 > column.Y1)
            return &w;
    return nullptr;
}

// Adds the check itself to the period fixture. GoogleTest builds a new fixture object for each
// test, so state kept in dm220, such as the last total-paid mark, carries over between calls
// within one test but not between tests.
class ReturnCheck : public Period {
protected:
    // A 403 of the direct-deduction taxpayer with its schedule row, both
    // written by the return export.
    void DirectDeductionReturn(const Row& schedule) {
        // The return goes to its file first; the schedule row then gets an export of its own,
        // which writes the .T01 file. The caller's columns are appended without looking for
        // duplicates, unlike in Return, so a schedule must not name BAN, VAT_LOSN_X9 or
        // NO_CREDIT_RATE again.
        Return(kDirect, "3", "1", "0");
        Export(kDirect);
        Row r = {{"BAN", kDirect}, {"VAT_LOSN_X9", kLosn}, {"NO_CREDIT_RATE", "0"}};
        r.insert(r.end(), schedule.begin(), schedule.end());
        Insert("VKRDB1_DEDUCT", r);
        vkr::TReturnExport ex;
        ex.Dir = media;
        ex.TranDataDEDU(kDirect);
    }
    bool Check(const std::string& ban) {
        auto rec = GetBanRec(ban);
        // 999 is no return type, so a later test for 1, 3 or 4 proves that this call set the value
        // and that it is not left over from the previous check.
        chk::GiDATA_TP = 999;
        return dm220.CheckData(media, ban, rec.get());
    }
    chk::TDMVKRWD220 dm220;
};

TEST_F(ReturnCheck, ReturnWrittenByTheExportPasses) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    ASSERT_EQ(ReadBytes(Tet(kSingle)).size(), 1268u);
    EXPECT_TRUE(Check(kSingle)) << AllAsked();
    EXPECT_EQ(chk::GiDATA_TP, 1);
    EXPECT_EQ(dm220.LastTotalPaidMk(), "0");
    EXPECT_TRUE(viewer->Previews.empty());
}

TEST_F(ReturnCheck, A404AndA403WithItsScheduleFromTheExportPass) {
    Return(kSingle, "4", "1", "0");
    Export(kSingle);
    EXPECT_TRUE(Check(kSingle)) << AllAsked();
    EXPECT_EQ(chk::GiDATA_TP, 4);

    // A second taxpayer is used, so the 404 file above stays as it is. The messages are cleared
    // before the next check so that a failure prints only those of the 403.
    DirectDeductionReturn({{"FLG_TMS", "1"}});
    ASSERT_EQ(ReadBytes(media + kDirect + ".T01").size(), 1011u);
    asked.clear();
    EXPECT_TRUE(Check(kDirect)) << AllAsked();
    EXPECT_EQ(chk::GiDATA_TP, 3);
    EXPECT_TRUE(viewer->Previews.empty());
}

// Each record test once: one field of a passing record changed, the check
// fails with the test's own text in the return's error box.
TEST_F(ReturnCheck, EachRecordTestFailsWithItsText) {
    // Positions are 1-based and count bytes, not characters. Each replacement is as long as what
    // it overwrites, so the record keeps its length. The declarant fields follow one another: the
    // identity number at 1083 takes 10 bytes, the name at 1093 takes 12, the telephone at 1105
    // takes 20 and the certificate starts at 1125.
    struct Case {
        size_t pos;
        std::string bytes; // Big5 / ASCII
        std::string text;  // UTF-8
    } cases[] = {
        {1082, "9", "申辦方式註記有誤！"},
        {1082, "5", "申辦方式註記有誤！"},
        {1083, "A123456788", "(代理)申報人身分證統一編號有誤！"},
        {1093, std::string(12, ' '), "(代理)申報人姓名空白！"},
        {1105, std::string(20, ' '), "(代理)申報人電話空白！"},
        {1105, "02-23456789         ", "(代理)申報人電話需為數字且不可為全形字！"},
        {1082, "2", "代理申報人證書(登錄)字號空白！"},
        {779, "A00", "不得扣抵比例欄位值錯誤"},
        {1, "2", "申報書資料別有誤！"},
        {12, kHead, "內含統編與申報書檔名不符！"},
        {25, "3", "申報次數有誤！"},
        {25, "5", "申報次數設定與總繳代號設定不符！"},
        {47, "0000000 01", "使用發票份數資料型態有誤！"},
        {1073, "3", "申報種類資料有誤！"},
        {26, "010012346", "稅籍編號與營業人基本資料設定不符！"},
        {1075, "D", "縣市別與營業人基本資料設定不符！"},
        {40, "2", "此營業人繳稅方式為單一機構報繳"},
        {1073, "2", "與申報書之申報種類不一致"},
        {57, "00000000010{", "發票份數不應為0"},
        {511, "00000000010{", "401申報書[26欄]金額應為零！"},
    };
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    const std::string good = ReadBytes(Tet(kSingle));
    for (const Case& c : cases) {
        // Restoring the passing file first keeps the cases independent: only one field is wrong at
        // a time, so the expected text can't be hidden by an earlier case's error.
        WriteBytes(Tet(kSingle), good);
        Patch(Tet(kSingle), c.pos, c.bytes);
        asked.clear();
        EXPECT_FALSE(Check(kSingle)) << c.text;
        EXPECT_TRUE(Asked(c.text)) << c.text << "\n" << AllAsked();
        EXPECT_TRUE(Asked("申報書[" + kSingle + ".TET]")) << c.text;
    }
    // the other filing ways pass with a certificate number
    for (const char* mk : {"2", "3", "4"}) {
        WriteBytes(Tet(kSingle), good);
        // Mark 2 alone failed in the table above because the certificate was blank. Filling
        // position 1125 as well shows that the certificate, not the mark, was the cause.
        Patch(Tet(kSingle), 1082, mk);
        Patch(Tet(kSingle), 1125, "CER-01");
        asked.clear();
        EXPECT_TRUE(Check(kSingle)) << mk << "\n" << AllAsked();
    }
}

// A declarant that differs from the master data is a notice naming the
// field's values as the return and the master hold them.
TEST_F(ReturnCheck, DeclarantNoticeShowsTheValuesAsHeld) {
    // Only the name differs from the master row, which holds 王小明. The check still has to pass,
    // since the difference is reported as a notice and not as an error.
    Return(kSingle, "1", "1", "0", {{"DECLNT", "王大明"}});
    Export(kSingle);
    EXPECT_TRUE(Check(kSingle)) << AllAsked();
    std::string notice;
    for (const auto& a : asked)
        if (a.find(B5("與營業人基本資料的申辦情形欄項不一致")) != std::string::npos) notice = a;
    ASSERT_FALSE(notice.empty()) << AllAsked();
    // The notice lists the return's values first and the master's after this heading. Cutting it
    // here makes sure that each value is found on its own side; a search of the whole text would
    // also accept swapped values.
    const size_t master = notice.find(B5("====基本資料===="));
    ASSERT_NE(master, std::string::npos);
    const std::string fromReturn = notice.substr(0, master), fromMaster = notice.substr(master);
    // A name of three Big5 characters takes 6 bytes, and 6 blanks fill the 12-byte field. The
    // telephones below are likewise 20 bytes on both sides, but the blanks stand in different
    // places.
    EXPECT_NE(fromReturn.find(B5("[姓名]：") + B5("王大明") + std::string(6, ' ') + "\r\r"), std::string::npos)
        << vkr::Big5ToUtf8(notice);
    EXPECT_NE(fromMaster.find(B5("[姓名]：") + B5("王小明") + std::string(6, ' ') + "\r\r"), std::string::npos);
    // the telephones as the return and the master hold them, blanks and all
    EXPECT_NE(fromReturn.find(B5("[電話]：") + "02      23456789    \r\r"), std::string::npos);
    EXPECT_NE(fromMaster.find(B5("[電話]：") + "02  23456789        \r\r"), std::string::npos);
}

TEST_F(ReturnCheck, OldCountyCodeIsUpdatedInTheFileOnYes) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    const std::string good = ReadBytes(Tet(kSingle));
    Patch(Tet(kSingle), 1075, "L");
    // Queued answers are used up one per message, and later messages get the fixture's default.
    // Answering No must leave the L in the file, which is also what lets the second run ask the
    // same question again.
    answers = {mrNo};
    EXPECT_FALSE(Check(kSingle));
    EXPECT_TRUE(Asked("『縣市別』代碼尚未配合縣市改制更新"));
    EXPECT_EQ(ReadBytes(Tet(kSingle)).substr(1074, 1), "L");

    answers = {mrYes};
    asked.clear();
    EXPECT_FALSE(Check(kSingle)); // "B" is not the master's county
    EXPECT_TRUE(Asked("縣市別與營業人基本資料設定不符"));
    EXPECT_EQ(ReadBytes(Tet(kSingle)).substr(1074, 1), "B"); // written back although the check failed
}

TEST_F(ReturnCheck, UnsignedAmountFailsTheSignColumnTest) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    // Position 68 is the last byte of the 12-byte amount that starts at 57. The export ends an
    // amount with a sign character, so that a zero reads 00000000000{; a plain 0 there leaves the
    // amount without its sign.
    Patch(Tet(kSingle), 68, "0");
    EXPECT_FALSE(Check(kSingle));
    EXPECT_FALSE(asked.empty());
}

TEST_F(ReturnCheck, ReturnOfAnotherPeriodShowsItsReportAndFails) {
    Return(kSingle, "1", "1", "0", {{"VEV3_TXL_S_AMT", "1000"}, {"USE_INVO_COPY_N10", "3"}});
    Export(kSingle);
    // The five-digit period starts at position 20. Changing it makes the check stop at the period
    // test, so the preview shows the values as read; a marked 1000 would print as 1000* and be
    // caught by the search for 0* below.
    Patch(Tet(kSingle), 20, "10207");
    EXPECT_FALSE(Check(kSingle));
    EXPECT_TRUE(Asked("非本期資料"));
    EXPECT_FALSE(Asked("請釐正申報書檔"));
    ASSERT_EQ(viewer->Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer->Previews[0].Pdf);
    EXPECT_NE(text.find("(401)"), std::string::npos) << text;
    EXPECT_TRUE(vkrtest::HasBeside(text, "三聯式發票、電子計算機發票", "1000")) << text;
    EXPECT_EQ(text.find("0*"), std::string::npos) << text; // no rule has run yet
}

TEST_F(ReturnCheck, ReportMarksHowTheUnitPays) {
    // The unit's own return carries total-paid mark 2 and the consolidated one mark 1. The invoice
    // count of 12 is given only to the first, so finding 0000000012 in the preview shows which
    // record was printed.
    Return(kHead, "3", "1", "2", {{"USE_INVO_COPY_N10", "12"}});
    Return(kHead, "3", "5", "1");
    Export(kHead);
    Patch(Tet(kHead), 20, "10207"); // the first record, the unit's own return
    EXPECT_FALSE(Check(kHead));
    ASSERT_EQ(viewer->Previews.size(), 1u);
    const std::string text = vkrtest::PdfText(viewer->Previews[0].Pdf);
    EXPECT_NE(text.find("(403)"), std::string::npos) << text;
    EXPECT_NE(text.find("各單位分別申報：V"), std::string::npos) << text;
    EXPECT_EQ(text.find("彙總報繳：V"), std::string::npos) << text;
    EXPECT_NE(text.find("使用發票份數：0000000012"), std::string::npos) << text;
}

// The error lists lay out the return form: the title lines, the form's
// captions and notes, each value beside its caption; one page each.
TEST_F(ReturnCheck, ErrorListsAreTheReturnFormsWithTheRecordsValues) {
    // For each return type, captions lists texts that must be drawn on the page, and beside pairs
    // a caption with the value expected next to it. The amounts are distinctive, so a value
    // printed in the wrong row is not mistaken for another.
    struct Case {
        const char* tp;
        Row values;
        std::vector<std::string> captions;
        std::vector<std::pair<std::string, std::string>> beside;
    } cases[] = {
        {"1",
         {{"VEV3_TXL_S_AMT", "1000"}, {"TXL_TAX_TOT1", "4321"}, {"NO_USE_INV_AMT", "8282"}},
         {"營業人銷售額與稅額申報書正誤清單(401)", "(一般稅額計算----專營應稅營業人使用)", "[VKRWR220-1]",
          "所屬年月份：", "製表日期：", "本期(月)銷項稅額合計", "得扣抵進項稅額合計", "(3)x5%+(10)", "說明：",
          "一、本申報書適用專營應稅及零稅率之營業人填報.",
          "二、如營業人申報當期(月)之銷售額包括有免稅、特種稅額計算銷售額者，請改用(403)申報書申報。",
          "備註：金額後註記[*]者，表示資料異常，請核對釐正資料‧"},
         {{"三聯式發票、電子計算機發票", "1000"},
          {"本期(月)銷項稅額合計", "4321"},
          {"保稅區營業人", "8282"}}},
        {"3",
         {{"SP_ED_P_25_S_AMT", "5252"}, {"SP_TAX_TOT1", "1044"}},
         {"營業人銷售額與稅額申報書正誤清單(403)",
          "(一般稅額計算─兼營免稅、特種稅額計算營業人使用、辦理現場小額退稅特定營業人使用)", "[VKRWR220-3]",
          "免稅銷售額", "特種稅額計算之應納稅額", "小計(1+3+4+5)", "購買國外勞務之稅額計算", "不得扣抵比率"},
         {{"特種飲食業", "5252"}, {"特種稅額計算之應納稅額", "1044"}}},
        {"4",
         {{"SP_ED_P_15_S_AMT", "1515"}, {"FRN_OTH_AMT", "7171"}},
         {"營業人銷售額與稅額申報書正誤清單(404)", "(專營特種稅額計算營業人使用)", "[VKRWR220-4]",
          "購買國外勞務項目", "稅率", "(6)+(18)", "附1.統一發票明細表", "申報單位蓋章處", "核收日期："},
         {{"特種飲食業", "1515"}, {"其他：", "7171"}}},
    };
    for (const Case& c : cases) {
        // The three cases use the same taxpayer, so the previous return must go before the next is
        // inserted; otherwise the export would find rows of two types.
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        Return(kSingle, c.tp, "1", "0", c.values);
        Export(kSingle);
        Patch(Tet(kSingle), 20, "10207"); // another period: the list shows before any rule runs
        // Previews pile up over the loop. Comparing with the count taken before the check proves
        // that this case added exactly one, and back() is then its own report.
        const size_t shown = viewer->Previews.size();
        EXPECT_FALSE(Check(kSingle));
        ASSERT_EQ(viewer->Previews.size(), shown + 1) << c.tp << AllAsked();
        const std::string pdf = viewer->Previews.back().Pdf;
        const std::string text = vkrtest::PdfText(pdf);
        EXPECT_EQ(vkrtest::PdfPages(text), 1) << c.tp << text;
        EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf), c.captions),
                  std::vector<std::string>{})
            << c.tp;
        for (const auto& [caption, value] : c.beside)
            EXPECT_TRUE(vkrtest::BesideInPdf(vkrtest::PdfWords(pdf), caption, value)) << c.tp << " " << caption << "\n" << text;
    }
}

TEST_F(ReturnCheck, OldLayoutIsConvertedAndReplacesTheFileOnlyAfterItPassed) {
    // The period is set before the return is inserted and exported, so the file belongs to the
    // period being checked. A year below 100 matters here: the old form 9912 lacks the leading
    // zero that the conversion has to put back.
    gDATAYM = "09912";
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    const std::string now = ReadBytes(Tet(kSingle));
    // the older record: a four-digit period and no declarant block
    const std::string old = now.substr(0, 19) + now.substr(20, 1080 - 19) + "\r\n";
    ASSERT_EQ(old.size(), 1082u);
    WriteBytes(Tet(kSingle), old);
    EXPECT_TRUE(Check(kSingle)) << AllAsked();
    EXPECT_TRUE(Asked("申報書資料長度為舊版格式"));
    const std::string converted = ReadBytes(Tet(kSingle));
    ASSERT_EQ(converted.size(), 1268u);
    EXPECT_EQ(converted.substr(19, 5), "09912");
    EXPECT_EQ(converted.substr(1081, 1), "1");             // declarant mark of the master data
    EXPECT_EQ(converted.substr(1174, 12), "00000000000{"); // a zoned zero, not bare "0"s

    // without the master's declarant mark the file stays as it was
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET DECL_MK = NULL WHERE BAN = :p0", {kSingle});
    WriteBytes(Tet(kSingle), old);
    asked.clear();
    EXPECT_FALSE(Check(kSingle));
    EXPECT_TRUE(Asked("申辦情形欄項未填寫"));
    // The conversion needs the declarant mark from the master data. When it is missing, the check
    // fails and the old bytes must still be on disk, so the user can complete the master data and
    // run it again.
    EXPECT_EQ(ReadBytes(Tet(kSingle)), old);
}

TEST_F(ReturnCheck, EmptyReturnFileIsNamedAndNeverWritten) {
    Return(kSingle, "4", "1", "0");
    WriteBytes(Tet(kSingle), "");
    answer = mrYes; // a conversion question would be answered yes
    EXPECT_FALSE(Check(kSingle));
    EXPECT_TRUE(Asked("為空檔，沒有可審核的資料")) << AllAsked();
    EXPECT_FALSE(Asked("是否由系統自動轉換")) << AllAsked();
    EXPECT_EQ(ReadBytes(Tet(kSingle)), "");
}

TEST_F(ReturnCheck, RefundNoticeOnlyForTheReturnCheckAndAtMost200) {
    // The limit includes 200 itself, so 200 and 201 test both sides of it. The third case repeats
    // 200 with the flag off, to show that the amount alone doesn't bring up the notice.
    struct Case {
        bool fromReturnCheck;
        const char* refund;
        bool notice;
    } cases[] = {{true, "200", true}, {true, "201", false}, {false, "200", false}};
    for (const Case& c : cases) {
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        Return(kSingle, "1", "1", "0", {{"ZSP_SH_REF", c.refund}});
        Export(kSingle);
        GblVKRWD220 = c.fromReturnCheck;
        asked.clear();
        // The result is ignored on purpose: the test is about the notice only, whether or not the
        // return passes.
        Check(kSingle);
        EXPECT_EQ(Asked("本期申報應退金額在200元（含）以下"), c.notice) << c.refund;
    }
    // The flag is a global and outlives the fixture object, so it is put back for the tests that
    // run after this one.
    GblVKRWD220 = false;
}

TEST_F(ReturnCheck, HeadOfficeNeedsItsOwnAndTheConsolidatedReturn) {
    Return(kHead, "3", "1", "2");
    Export(kHead);
    EXPECT_FALSE(Check(kHead));
    EXPECT_TRUE(Asked("總機構應填寫本身與彙總兩張申報書"));

    // Exporting again writes both rows to the same file. The consolidated return comes last there,
    // which is why the mark read afterwards is 1 and not the 2 of the unit's own return.
    Return(kHead, "3", "5", "1");
    Export(kHead);
    asked.clear();
    EXPECT_TRUE(Check(kHead)) << AllAsked();
    EXPECT_EQ(dm220.LastTotalPaidMk(), "1"); // the file's last record
}

// A head office paying for its units files exactly one return of its own.
TEST_F(ReturnCheck, HeadOfficeWithTwoOwnReturnsIsTold) {
    Return(kHead, "3", "1", "2");
    Return(kHead, "3", "5", "1");
    Export(kHead);
    const std::string tet = ReadBytes(Tet(kHead));
    ASSERT_EQ(tet.size() % 2, 0u);
    const size_t len = tet.size() / 2;
    // The byte at offset 24 is the filing number, 1 for the unit's own return and 5 for the
    // consolidated one. Looking at it avoids relying on the order in which the export writes the
    // two records.
    const std::string own = tet[24] == '1' ? tet.substr(0, len) : tet.substr(len);
    ASSERT_EQ(own[24], '1');
    WriteBytes(Tet(kHead), own + own); // two records, as the file count wants, both its own
    asked.clear();
    EXPECT_FALSE(Check(kHead));
    EXPECT_TRUE(Asked("檢核出【總機構本身申報書】資料筆數有誤！")) << AllAsked();
}

// The non-creditable part of the common-use tax may be off by half a dollar.
TEST_F(ReturnCheck, CommonUseTaxOffByHalfPassesOffByOneIsMarked) {
    struct Case {
        const char* total;
        bool marked;
    } cases[] = {{"1", false}, {"2", true}};
    for (const Case& c : cases) {
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_DEDUCT");
        // DirectDeductionReturn isn't used because it fixes the rate at 0. With rate 50 a total of
        // 1 gives 1 x 0.5 = 0.5 against the entered 0, which is tolerated; a total of 2 gives 1,
        // which must be marked.
        Return(kDirect, "3", "1", "0");
        Export(kDirect);
        // rate 50: the deductible half of the common-use tax against 0
        Insert("VKRDB1_DEDUCT", {{"BAN", kDirect},
                                 {"VAT_LOSN_X9", kLosn},
                                 {"FLG_TMS", "1"},
                                 {"NO_CREDIT_RATE", "50"},
                                 {"INVO_PE_TAX", c.total},
                                 {"SJXMP_INV_PE_TOT", c.total},
                                 {"SJXMP_INV_PE_N_TAX", c.total}});
        vkr::TReturnExport ex;
        ex.Dir = media;
        ex.TranDataDEDU(kDirect);
        // Dropping the previous case's previews makes index 0 the schedule list of this case.
        viewer->Previews.clear();
        EXPECT_FALSE(Check(kDirect)); // box 29 of the return differs either way
        ASSERT_FALSE(viewer->Previews.empty()) << AllAsked();
        // column (4) of the invoices' purchases row
        const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(viewer->Previews[0].Pdf);
        const vkrtest::PdfWord* purchases = b.Find("進貨及費用");
        const vkrtest::PdfWord* col4 = b.Find("(4)=(3)x(1-不得扣抵比例)");
        ASSERT_NE(purchases, nullptr);
        ASSERT_NE(col4, nullptr);
        EXPECT_EQ(WordAt(b, *purchases, *col4, "0*") != nullptr, c.marked) << c.total;
    }
}

TEST_F(ReturnCheck, ScheduleMismatchIsListedWithTheReturnsBoxes) {
    DirectDeductionReturn({{"FLG_TMS", "1"}, {"INVO_PE_TAX", "100"}, {"MJTXL_INV_PE_TAX", "100"}});
    vkrtest::CutTextViewer cuts;
    EXPECT_FALSE(Check(kDirect));
    ASSERT_FALSE(cuts.Cut.empty());
    EXPECT_EQ(cuts.Cut[0], std::vector<std::string>{}); // the schedule list's texts all fit their cells
    // the schedule's own arithmetic holds; box 29 of the return differs
    EXPECT_TRUE(Asked("統編[" + kDirect + "]"));
    // The schedule list comes first and the return form second; the indexes used below depend on
    // that order.
    ASSERT_EQ(viewer->Previews.size(), 2u) << AllAsked();
    // The schedules laid out as their forms: the voucher kinds by purchases
    // and fixed assets, each value in its kind's row and its column, no
    // field name printed, nothing overlapping or off the margins.
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(viewer->Previews[0].Pdf);
    const std::string sched = vkrtest::PdfText(viewer->Previews[0].Pdf);
    EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(viewer->Previews[0].Pdf),
                                       {"403附表一", "進項稅額分攤明細表正誤清單", "統一發票扣抵聯",
                                        "三聯式收銀機發票扣抵聯", "載有稅額之其他憑證", "海關代徵營業稅繳納證扣抵聯",
                                        "減：退出、折讓及海關退還溢繳稅款", "進貨及費用", "固定資產",
                                        "供課稅及免稅營業共同使用之稅額", "得扣抵之進項稅額合計", "403附表二",
                                        "購買國外勞務應納營業稅額計算表正誤清單", "購買國外勞務給付額",
                                        "應納營業稅額", "備註：金額後註記[*]者"}),
              std::vector<std::string>{});
    // The database column names used here, such as INVO_PE_TAX, contain underscores while the
    // form's texts have none, so an underscore gives away a column name printed in place of a
    // caption.
    for (const vkrtest::PdfWord& w : b.Words)
        EXPECT_EQ(w.Text.find("_"), std::string::npos) << "field name printed: " << w.Text;
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
    const vkrtest::PdfWord* purchases = b.Find("進貨及費用");
    const vkrtest::PdfWord* col1 = b.Find("(1)=(2)+(3)+(6)");
    ASSERT_NE(purchases, nullptr);
    ASSERT_NE(col1, nullptr);
    EXPECT_NE(WordAt(b, *purchases, *col1, "100*"), nullptr) << sched;
    // the ratio as a whole number, not the file's three digits
    EXPECT_NE(sched.find("不得扣抵比例：0%"), std::string::npos) << sched;
    const std::string rtn = vkrtest::PdfText(viewer->Previews[1].Pdf);
    // The schedule holds 100 where the return's box holds 0. Both lists mark their own side of the
    // difference: 100* in the schedule above, 0* here.
    EXPECT_TRUE(vkrtest::BesideInPdf(vkrtest::PdfWords(viewer->Previews[1].Pdf), "統一發票扣抵聯", "0*")) << rtn;
    EXPECT_FALSE(std::filesystem::exists(gDefault + kDirect + ".ER2")); // deleted after its report
}

TEST_F(ReturnCheck, ScheduleWithoutTheReturnsRecordSaysSo) {
    // The return has filing number 1 and the schedule 5, so the .T01 file exists but has no record
    // that matches. The user must be told exactly that, not shown the ERR9998 message.
    DirectDeductionReturn({{"FLG_TMS", "5"}});
    EXPECT_FALSE(Check(kDirect));
    EXPECT_TRUE(Asked("附表檔中沒有與申報書申報次數(1)相同的附表資料")) << AllAsked();
    EXPECT_FALSE(Asked("ERR9998"));
}

TEST_F(ReturnCheck, UnsignedForeignServiceAmountOfTheScheduleIsNamed) {
    DirectDeductionReturn({{"FLG_TMS", "1"}});
    unsigned start = 0, width = 0;
    // The field's place comes from the layout table instead of a fixed number. The test stops if
    // the field is unknown, because with both values still 0 the unsigned start + width - 1 below
    // would wrap to a huge position.
    ASSERT_TRUE(vkr::ReturnFieldPlace(".T01", "MJXMP_IM_SRV_AMT", start, width));
    Patch(media + kDirect + ".T01", start + width - 1, "0");
    EXPECT_FALSE(Check(kDirect));
    EXPECT_TRUE(Asked("附表欄位 MJXMP_IM_SRV_AMT 之數值格式有誤")) << AllAsked();
    EXPECT_FALSE(Asked("ERR9998"));
}

TEST_F(ReturnCheck, JobListsFailuresAndSumsItsCounts) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Return(kHead, "3", "1", "2");
    Export(kHead);
    // The first entry is the media folder and the rest are taxpayers. One passes, kHead fails for
    // lack of its consolidated return, and 99999999 has no master row, which gives the 3 = 1 + 2
    // of the summary.
    picked = {media, kSingle, kHead, "99999999"};
    dm220.RunVkr220();
    ASSERT_FALSE(asked.empty());
    const std::string summary = vkr::Big5ToUtf8(asked.back());
    EXPECT_NE(
        summary.find("申報書資料審核件數有3家\r\n成功件數1家\r\n異常件數2家\r\n記錄檔存放在" + gBHLogPath),
        std::string::npos)
        << summary;
    // The log's path is cut from the summary itself, which works only while the path is the last
    // thing in the message.
    const std::string log = summary.substr(summary.find(gBHLogPath));
    EXPECT_EQ(vkr::Big5ToUtf8(ReadBytes(log)),
              "申報書檔[" + kHead +
                  "]審核失敗\r\n統編：99999999\r營業人基本資料檔找不到此營業人資料,"
                  "請先設定好基本資料再行審核\r\n");
}

TEST_F(ReturnCheck, BothJobsAreBuiltIntoTheCheckProgram) {
    // Registration has to come first, as the job look-ups and the filing hook tested below rely on
    // it. The lower-case name checks that jobs are found regardless of case.
    chk::RegisterReturnJobs();
    EXPECT_TRUE(chk::JobAvailable("VKR220"));
    EXPECT_TRUE(chk::JobAvailable("vkr230"));
    // the filing preparation's cross-check is this one
    ASSERT_NE(chk::FilingChecks(), nullptr);
    Return(kHead, "1", "1", "2");
    Export(kHead);
    // An empty result comes back here although the return is refused; the refusal shows only in
    // the message tested on the next line.
    EXPECT_TRUE(chk::FilingChecks()->CheckData(media, kHead, *GetBanRec(kHead)).empty());
    EXPECT_TRUE(Asked("總機構應填寫本身與彙總兩張申報書")) << AllAsked();
    asked.clear();
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    picked = {media, kSingle};
    chk::JobMarks marks(chk::JobLogLines("VKR220"));
    chk::RunRegisteredJob("VKR220", marks);
    EXPECT_TRUE(Asked("申報書資料審核件數有1家\r\n成功件數1家")) << AllAsked();
    GblVKRWD220 = false;
}

TEST_F(ReturnCheck, AdjustmentFileOnlyForA403FiledAloneOrConsolidated) {
    const std::string branch = "10000089";
    Applyer(branch, "2", "N", kHead);
    Return(branch, "3", "1", "2");
    Export(branch);
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    // adjustment files of this year that would fail their check
    const std::string bad = std::string(5, '1') + "10208" + std::string(216, 'X') + "\r\n";
    // These files are written after the exports, since Export can write a .T07 itself and would
    // replace them. The branch files a 403 with mark 2 and kSingle a 401, so neither file may be
    // checked: both returns succeed in spite of the bad contents.
    for (const std::string& b : {branch, kSingle})
        WriteBytes(media + b + ".T07", bad);
    picked = {media, branch, kSingle};
    dm220.RunVkr220();
    EXPECT_TRUE(Asked("申報書資料審核件數有2家\r\n成功件數2家\r\n異常件數0家")) << AllAsked();
    EXPECT_FALSE(Asked("年底調整"));
    EXPECT_EQ(ReadBytes(media + branch + ".T07"), bad);
}

TEST_F(ReturnCheck, PickingNothingEndsWithoutSummary) {
    // An empty list lacks even the folder entry. The job must stop before its summary, so not a
    // single message may appear.
    picked = {};
    dm220.RunVkr220();
    EXPECT_TRUE(asked.empty());
}

TEST(FailureLogNames, TwoListsOfOneSecondGetTheirOwnNames) {
    vkrtest::TempFolder tmp{"errnames"};
    gBHLogPath = tmp.Path() + "/";
    const std::string a = chk::NewFailureLogName();
    // The first list is saved before the second name is asked for, so its file already exists when
    // the new name is chosen, normally within the same second.
    chk::SaveFailureLog(a, {"x"});
    const std::string b = chk::NewFailureLogName();
    EXPECT_NE(a, b);
    EXPECT_EQ(b.substr(b.size() - 4), ".err");
}

} // namespace
