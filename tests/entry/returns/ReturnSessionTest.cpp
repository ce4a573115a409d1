// The return session on real period databases: taking a taxpayer, preparing
// from the statistics, the checks, saving (read back and exported as .TET),
// the consolidated filing, the 403's steps and the 404's admission.

#include "ReturnFixture.h"

#include "entry/invoices/VKRWS142B.h"
#include "entry/returns/DeductionSchedule.h"
#include "entry/returns/ReturnEntry.h"

#include "Comm/VkrCommonDates.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace rtntest;
using vkr::TReturnSession;
using Step = TReturnSession::Step;

// Adds to the period fixture the statistics that several tests share and the helpers that read an
// exported .TET record back by column.
class Session : public Period {
protected:
    // A single unit's period: taxable and zero-rate sales, purchases.
    void SinglePeriod(const std::string& ban) {
        // The closing 40 is the invoice count: the 401 test finds it again in InvoiceCount and in
        // the message about copies in use. The 100,000 and 5,000 come back as boxes 1 and 2.
        AddStat({ban, "31", "1", "", "", "", 100'000, 5'000, 0, 0, 0, 40});
        AddStat({ban, "31", "2", "", "", "1", 0, 0, 20'000});
        AddStat({ban, "21", "1", "1", "", "", 40'000, 2'000});
        AddStat({ban, "21", "1", "2", "", "", 30'000, 1'500});
    }
    // Reads the file in binary so that no byte is translated and the column positions hold. A file
    // that cannot be opened gives an empty string, which then fails the size checks or makes At
    // throw.
    std::string ExportTet(const std::string& ban) {
        vkr::TReturnExport ex;
        ex.Dir = root.Sub("media");
        ex.TranDataTAX_RTN(ban);
        std::ifstream in(ex.Dir + "/" + ban + ".TET", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Start counts from 1, so column 1 is offset 0. A start beyond the end of the record makes
    // substr throw; a field that runs over the end comes back shorter and fails its comparison.
    static std::string At(const std::string& rec, int start, int width) {
        return rec.substr(static_cast<size_t>(start - 1), static_cast<size_t>(width));
    }
};

// One session goes the whole way from prepared boxes to the stored row, and a second session and
// the export then have to agree with it.
TEST_F(Session, A401PreparedFromTheStatisticsIsSavedAndExported) {
    SinglePeriod(kSingle);
    // Answers are keyed by a part of the question's text and must be scripted before the call that
    // asks.
    On("是否由進銷資料統計帶回", mrYes);
    On("您確定要", mrYes);
    TReturnSession s(1);
    // Seven digits are an unfinished number, so the session goes on waiting instead of refusing;
    // the eighth digit decides.
    EXPECT_EQ(s.EnterBan("1234567"), Step::Waiting);
    ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
    EXPECT_EQ(s.Box[1], 100'000);
    EXPECT_EQ(s.Box[2], 5'000);
    EXPECT_EQ(s.Box[25], s.Box[21] + s.Box[23]);
    EXPECT_EQ(s.Box[107], s.Box[45] + s.Box[47]);
    for (int n : {3, 11, 50, 51})
        EXPECT_EQ(s.Box[n], 0) << n;
    EXPECT_EQ(s.InvoiceCount, 40);
    EXPECT_EQ(Asked("目前使用的發票份數為 40 份"), 1);
    EXPECT_EQ(Asked("請按新增或修改，以更新申辦情形欄項資料。"), 1);

    // The user types the copies and keeps the prepared boxes.
    s.Box[0] = 12;
    ASSERT_TRUE(s.Save(true));
    EXPECT_EQ(Asked("存檔成功!!"), 1);
    auto row = ReturnRow(kSingle, "1", 1);
    ASSERT_FALSE(row.empty());
    // The typed 12 is stored, not the 40 that the statistics counted.
    EXPECT_EQ(row["USE_INVO_COPY_N10"], "12");
    EXPECT_EQ(row["VEV3_TXL_S_AMT"], "100000");
    EXPECT_EQ(row["TOTAL_PAID_MK"], "0");
    EXPECT_EQ(row["DATA_YYMM_X5"], gDATAYM);
    EXPECT_EQ(row["VAT_LOSN_X9"], "1" + kSingle);
    EXPECT_EQ(row["DECL_MK"], "1");
    // The area code is filled with blanks to four characters and the number follows at once: 2 + 2
    // + 8 = 12 characters.
    EXPECT_EQ(row["DECLNT_TEL"].substr(0, 12), "02  23456789");
    // Columns the form does not show are stored as 0, not empty.
    EXPECT_EQ(row["SP_TAX_TOT"], "0");

    // Read back: a second session shows the stored boxes.
    TReturnSession back(1);
    ASSERT_EQ(back.EnterBan(kSingle), Step::Opened);
    EXPECT_TRUE(back.Stored);
    // Compares the boxes the form shows, and reaches each through BoxElement because a box number
    // on the form need not be its index in Box.
    for (const vkr::FormBox& fb : vkr::FormBoxes(1))
        EXPECT_EQ(back.Box[vkr::BoxElement(fb.Box)], s.Box[vkr::BoxElement(fb.Box)]) << fb.Box;

    const std::string tet = ExportTet(kSingle);
    // One return makes one record of 1268 bytes. The head office test relies on the same length to
    // find its second record.
    ASSERT_EQ(tet.size(), 1268u);
    // Start is the 1-based column that At expects. The copies are compared as plain zero-filled
    // digits, so 12 is 0000000012, while the amounts are compared in the form Zoned gives them.
    struct Field {
        int start, width;
        std::string want;
    } fields[] = {
        {1, 1, "1"},
        {12, 8, kSingle},
        {20, 5, gDATAYM},
        {25, 1, "1"},
        {40, 1, "0"},
        {47, 10, "0000000012"},
        {57, 12, Zoned(100'000, 12)},
        {129, 10, Zoned(5'000, 10)},
        {117, 12, Zoned(s.Box[21], 12)},
        {179, 10, Zoned(s.Box[22], 10)},
        {249, 12, Zoned(s.Box[23], 12)},
        {499, 12, Zoned(s.Box[25], 12)},
        {960, 10, Zoned(s.Box[107], 10)},
        {1000, 10, Zoned(s.Box[111], 10)},
        {1010, 10, Zoned(s.Box[112], 10)},
        {1082, 1, "1"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(At(tet, f.start, f.width), f.want) << "at " << f.start;
}

// Follows one wrong box through the three outcomes of a save: abandoned at the box's question,
// declined at the forced save, and forced.
TEST_F(Session, AWrongBoxIsColouredAndStopsTheSaveUnlessForced) {
    On("您確定要", mrYes);
    TReturnSession s(1);
    ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
    s.Box[1] = 1000;
    s.Box[2] = 50;
    s.Box[0] = 1;
    // The formula gives 1000 + 0 + 0 + 0 - 0 = 1000, so 999 is wrong by one.
    s.Box[21] = 999; // 21 = 1 + 5 + 9 + 13 - 17
    On("公式:21=1+5+9+13-17", mrYes);
    auto r = s.CheckField(21);
    EXPECT_TRUE(r.Error);
    // The wrong box comes first, then the boxes of its formula in formula order; the comparison
    // depends on that order.
    EXPECT_EQ(r.Colour, (std::vector<int>{21, 1, 5, 9, 13, 17}));
    EXPECT_EQ(r.Focus, 21);
    EXPECT_TRUE(r.Abort);
    // Yes in the box's question abandons the save.
    EXPECT_FALSE(s.Save(true));
    EXPECT_TRUE(ReturnRow(kSingle, "1", 1).empty());
    // No there, and No to the forced save: nothing stored either.
    On("公式:21=1+5+9+13-17", mrNo);
    EXPECT_FALSE(s.Save(true));
    // The forced save was offered, so No at the box's question let the save go on to its next
    // question instead of abandoning it there.
    EXPECT_GE(Asked("是否強迫存檔？"), 1);
    EXPECT_TRUE(ReturnRow(kSingle, "1", 1).empty());
    // A forced save stores the boxes as typed.
    On("是否強迫存檔？", mrYes);
    ASSERT_TRUE(s.Save(true));
    // Forcing does not recompute: the wrong total of 999 goes into the row.
    EXPECT_EQ(ReturnRow(kSingle, "1", 1)["TXL_S_AMT_TOT"], "999");
    // A right box turns white again.
    s.Box[21] = 1000;
    s.Box[22] = 50;
    r = s.CheckField(21);
    EXPECT_FALSE(r.Error);
    EXPECT_FALSE(r.Abort);
}

// Covers two rules of the save: copies are required once there are invoice sales, and a refund of
// up to 200 may be carried forward instead.
TEST_F(Session, InvoiceCopiesAndSmallRefund) {
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    TReturnSession s(1);
    ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
    s.Box[1] = 1000;
    // The forced save is already scripted as Yes and the save still fails, so this check cannot be
    // forced.
    EXPECT_FALSE(s.Save(true)); // copies 0 with invoice sales
    EXPECT_EQ(Asked("有開立發票銷售額，但發票份數為0"), 1);
    s.Box[0] = 3;
    s.Box[112] = 150;
    s.Box[114] = 150;
    // Yes moves the 150 from box 114 to box 115, which is why the refund column is stored as 0 and
    // the credit column as 150.
    On("因本期申報應退金額在200元", mrYes);
    ASSERT_TRUE(s.Save(true));
    auto row = ReturnRow(kSingle, "1", 1);
    EXPECT_EQ(row["ZSP_SH_REF"], "0");
    EXPECT_EQ(row["ZSP_ACU_DTN_CREDIT"], "150");
    // No keeps the boxes; 201 asks nothing.
    s.Box[114] = 150;
    s.Box[115] = 0;
    On("因本期申報應退金額在200元", mrNo);
    // The row exists by now, so this save and the ones after it pass false, where the first save
    // of a return passes true.
    ASSERT_TRUE(s.Save(false));
    EXPECT_EQ(ReturnRow(kSingle, "1", 1)["ZSP_SH_REF"], "150");
    // 200 itself is a small refund, 201 asks nothing.
    int before = Asked("因本期申報應退金額在200元");
    s.Box[112] = 200;
    s.Box[114] = 200;
    s.Box[115] = 0;
    ASSERT_TRUE(s.Save(false));
    EXPECT_EQ(Asked("因本期申報應退金額在200元"), before + 1);
    EXPECT_EQ(ReturnRow(kSingle, "1", 1)["ZSP_SH_REF"], "200");
    before = Asked("因本期申報應退金額在200元");
    // Box 112 stays at 200 and still nothing is asked, so it is box 114 that is held against the
    // limit.
    s.Box[114] = 201;
    ASSERT_TRUE(s.Save(false));
    EXPECT_EQ(Asked("因本期申報應退金額在200元"), before);
}

// The count of error messages is cumulative here: an unchanged count means the box passed.
TEST_F(Session, Box10ToleranceDependsOnTheConsolidatedMark) {
    TReturnSession s(1);
    ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
    // The tax on 10,000 at 5 % is 500. Without the mark 497, off by 3, passes and 490, off by 10,
    // does not; with the mark the tolerance is 100, so 490 passes and 390, off by 110, fails.
    s.Box[9] = 10'000;
    s.Box[10] = 497;
    s.CheckField(10);
    EXPECT_EQ(Asked(".稅額值輸入錯誤"), 0);
    s.Box[10] = 490;
    s.CheckField(10);
    EXPECT_EQ(Asked(".稅額值輸入錯誤"), 1);
    s.SetTotHead(1);
    s.CheckField(10);
    EXPECT_EQ(Asked(".稅額值輸入錯誤"), 1); // 490 passes with 100
    s.Box[10] = 390;
    s.CheckField(10);
    EXPECT_EQ(Asked(".稅額值輸入錯誤"), 2);
}

TEST_F(Session, RefusedTaxpayers) {
    // Blanks the filing mark of a taxpayer, which brings the message that the filing details are
    // not filled in.
    Update(kRatio, "DECL_MK", "");
    struct Case {
        int kind;
        std::string ban, text;
    } cases[] = {
        {1, "87654321", "(ERR2003)"},
        {1, kDirect, "(ERR2007)"},
        {1, kRatio, "申辦情形欄項尚未填寫"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty message list so that its count of 1 cannot come from an
        // earlier case.
        asked.clear();
        TReturnSession s(c.kind);
        EXPECT_EQ(s.EnterBan(c.ban), Step::Refused) << c.ban;
        EXPECT_EQ(Asked(c.text), 1) << c.ban;
    }
    // Special-rate sales close the 401.
    AddStat({kSingle, "37", "1", "", "1", "", 1000, 250});
    On("是否由進銷資料統計帶回", mrYes);
    TReturnSession s(1);
    // The number itself is accepted; it is the statistics taken over after the Yes that rule out
    // the form. Hence Close, where the cases above get Refused.
    EXPECT_EQ(s.EnterBan(kSingle), Step::Close);
    EXPECT_EQ(Asked("資料中含有特種稅額"), 1);
}

TEST_F(Session, A404RefusesEachKindOfTaxpayerItCannotServe) {
    // The second argument is the consolidated filing mark and the fifth the filing mode. The rows
    // break different conditions of the 404: mark 1, mode 2, T03 data, and a blank mark.
    Taxpayer("78901239", "1", "N");
    Taxpayer("89012346", "0", "N", "", "2");
    Taxpayer("90123453", "0", "N");
    Taxpayer("01234569", "", "N");
    // This statistics row is what brings the T03 refusal; the taxpayer itself has mark 0 and no
    // special mode.
    AddStat({"90123453", "99", "1", "", "", "", 100, 5});
    struct Case {
        std::string ban, text;
    } cases[] = {
        {kDirect, "(ERR2007)"},
        {"78901239", "此營業人係核准合併報繳，請至403申報書登錄"},
        {"01234569", "此營業人係核准合併報繳，請至403申報書登錄"}, // a blank mark is not "0"
        {"89012346", "404申報書僅限按期申報之營業人使用"},
        {"90123453", "404申報書不可使用T03資料"},
    };
    for (const Case& c : cases) {
        asked.clear();
        TReturnSession s(4);
        EXPECT_EQ(s.EnterBan(c.ban), Step::Refused) << c.ban;
        EXPECT_EQ(Asked(c.text), 1) << c.ban;
        // A refusal must leave no taxpayer taken in the session.
        EXPECT_FALSE(s.Found());
    }
    // General-rate data in the statistics close the 404.
    AddStat({kSpecial, "31", "1", "", "", "", 1000, 50});
    On("是否由進銷資料統計帶回", mrYes);
    TReturnSession s(4);
    EXPECT_EQ(s.EnterBan(kSpecial), Step::Close);
    EXPECT_EQ(Asked("資料中含有非特種稅額資料"), 1);
}

// Follows a 404 from the special-rate statistics (1,000 with tax 250) to the row and the record,
// with the blank copies box tried on the way.
TEST_F(Session, A404KeepsItsOwnZerosAndNeverSavesABlankCopiesBox) {
    AddStat({kSpecial, "37", "1", "", "1", "", 1000, 250});
    On("是否由進銷資料統計帶回", mrYes);
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    TReturnSession s(4);
    ASSERT_EQ(s.EnterBan(kSpecial), Step::Opened);
    EXPECT_EQ(s.Box[52], 1000);
    for (int n : {25, 50, 51, 104})
        EXPECT_EQ(s.Box[n], 0) << n;
    // Box 0 is a number and cannot itself be blank, so a separate flag carries the difference
    // between blank and zero.
    s.CopiesBlank = true;
    // Refused although the forced save is answered Yes: a blank copies box cannot be forced.
    EXPECT_FALSE(s.Save(true));
    EXPECT_EQ(Asked("不可為空白"), 1);
    EXPECT_TRUE(ReturnRow(kSpecial, "4", 1).empty());
    s.CopiesBlank = false;
    s.Box[0] = 2;
    // The result is kept so that the messages asked can be printed first; ASSERT_TRUE would end
    // the test before they were shown.
    const bool saved = s.Save(true);
    for (const auto& a : asked)
        if (!saved) ADD_FAILURE() << vkr::Big5ToUtf8(a);
    ASSERT_TRUE(saved);
    auto row = ReturnRow(kSpecial, "4", 1);
    EXPECT_EQ(row["SP_TAX_TOT1"], "0");
    EXPECT_EQ(row["TOT_S10"], "0");
    EXPECT_EQ(row["TOTAL_PAID_MK"], "0");
    const std::string tet = ExportTet(kSpecial);
    ASSERT_EQ(tet.size(), 1268u);
    EXPECT_EQ(At(tet, 1, 1), "4");
    EXPECT_EQ(At(tet, 47, 10), "0000000002");
    EXPECT_EQ(At(tet, 333, 12), Zoned(1000, 12));
    EXPECT_EQ(At(tet, 345, 10), Zoned(250, 10));
    EXPECT_EQ(At(tet, 930, 10), Zoned(0, 10));
    EXPECT_EQ(At(tet, 950, 10), Zoned(0, 10));
    // A 111 that is not 66 + 76 is reported and coloured.
    s.Box[66] = 250;
    s.Box[111] = 1;
    On("WRM1100", mrNo);
    auto r = s.CheckField(111);
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.Colour, (std::vector<int>{111, 76, 66}));
}

// Files the consolidated return first and the head office's own return second from one session;
// the two rows differ in their mark, 5 and 1.
TEST_F(Session, AConsolidatedHeadOfficeFilesBothReturns) {
    SinglePeriod(kHead);
    AddStat({kBranch, "31", "1", "", "", "", 7'000, 350, 0, 0, 0, 5});
    On("是否由進銷資料統計帶回", mrYes);
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    On("是否繼續新增另一份申報書", mrYes);
    // Answers the list question by position. It has to be queued before EnterBan, which asks for
    // the kind of return.
    ui_.ItemAnswers.push_back(0); // the consolidated return
    TReturnSession s(1);
    ASSERT_EQ(s.EnterBan(kHead), Step::Opened);
    EXPECT_TRUE(s.Consolidated);
    EXPECT_EQ(s.FlgTms(), 5);
    EXPECT_EQ(s.Box[1], 107'000); // head office and branch
    // The copies are those of both units, 40 + 5.
    s.Box[0] = 45;
    ASSERT_TRUE(s.Save(true));
    // The consolidated row gets 1 here and the head office's own row gets 2 below; a single unit's
    // row gets 0.
    EXPECT_EQ(ReturnRow(kHead, "1", 5)["TOTAL_PAID_MK"], "1");
    // The offer switches to the head office's own return: no tax computation.
    ASSERT_TRUE(s.OfferSecondReturn());
    EXPECT_TRUE(s.OwnReturn);
    EXPECT_EQ(s.FlgTms(), 1);
    EXPECT_EQ(s.Box[1], 100'000);
    // Boxes 101 to 115 are the tax computation, which belongs to the consolidated return, so they
    // have to be cleared when the session switches.
    for (int n = 101; n <= 115; ++n)
        EXPECT_EQ(s.Box[n], 0) << n;
    // Leaving with only the consolidated return names the missing one.
    On("總機構本身之申報書尚未新增", mrCancel);
    // The consolidated return is stored and the own one is not, so leaving asks first, and Cancel
    // keeps the session open.
    EXPECT_FALSE(s.ConfirmLeave());
    s.Box[0] = 40;
    ASSERT_TRUE(s.Save(true));
    EXPECT_EQ(ReturnRow(kHead, "1", 1)["TOTAL_PAID_MK"], "2");
    const std::string tet = ExportTet(kHead);
    ASSERT_EQ(tet.size(), 2u * 1268);
    // The own return comes first in the file although it was saved second; the second record
    // starts right after the 1268 bytes of the first.
    EXPECT_EQ(At(tet, 25, 1), "1");
    EXPECT_EQ(At(tet, 1268 + 25, 1), "5");
    EXPECT_EQ(At(tet, 1268 + 57, 12), Zoned(107'000, 12));
    EXPECT_EQ(At(tet, 57, 12), Zoned(100'000, 12));
}

// Preparing a stored return again must not touch the database until a save. The first reload is
// therefore left without saving, and the second is saved.
TEST_F(Session, TheReloadOfferKeepsTheStoredReturnUntilTheNewOneIsSaved) {
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    {
        TReturnSession s(1);
        ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
        // Box 27 serves as a marker: 4321 is in the stored return and not in the statistics, so it
        // tells the old return from the newly prepared one.
        s.Box[27] = 4321;
        ASSERT_TRUE(s.Save(true));
    }
    // Puts a deduction schedule beside the stored return to see when it is removed.
    Exec("VKRWIN", "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, NO_CREDIT_RATE) VALUES (:p0, 1, 5)", {kSingle});
    SinglePeriod(kSingle);
    const std::string ini = "BIN\\TmpBAN.ini";
    std::filesystem::create_directories(GetALLUSERSPROFILEPath() + "BIN");
    // Y under the taxpayer's number asks for the reload. The folder is created first so that the
    // ini file has a place to be written.
    SGINIFile(ini, "210BAN", kSingle, "Y", "Set");
    On("是否由進銷資料統計帶回", mrYes);
    {
        TReturnSession s(1);
        ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
        EXPECT_EQ(s.Box[1], 100'000); // prepared again
        // Entering the taxpayer uses the flag up even if nothing is saved, which is why it is set
        // to Y again before the second reload.
        EXPECT_EQ(SGINIFile(ini, "210BAN", kSingle, "", "Get"), "N");
        // Leaving without a save keeps the stored return and its schedule.
    }
    EXPECT_EQ(ReturnRow(kSingle, "1", 1)["SALE_OTH_FA_S12"], "4321");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_DEDUCT WHERE BAN = :p0", {kSingle}), 1);
    SGINIFile(ini, "210BAN", kSingle, "Y", "Set");
    Update(kSingle, "DECLNT", B5("李大華"));
    TReturnSession s(1);
    ASSERT_EQ(s.EnterBan(kSingle), Step::Opened);
    EXPECT_EQ(s.Declnt[2], B5("李大華")); // the declarant comes from the basic data again
    s.Box[0] = 9;
    ASSERT_TRUE(s.Save(false));
    auto row = ReturnRow(kSingle, "1", 1);
    EXPECT_EQ(row["SALE_OTH_FA_S12"], "0");
    EXPECT_EQ(row["VEV3_TXL_S_AMT"], "100000");
    // The save that replaces the return also removes the schedule that belonged to the old one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_DEDUCT WHERE BAN = :p0", {kSingle}), 0);
}

TEST_F(Session, A403ByRatioRecomputesBoxes50And51AndChecksBox75) {
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    TReturnSession s(3);
    ASSERT_EQ(s.EnterBan(kRatio), Step::Opened);
    EXPECT_TRUE(s.Prepared);
    // The ratio is (24 + 65) / 25 = (300,000 + 50,000) / 1,000,000 = 35 %. The deductible tax is
    // (45 + 47) x 65 % = 12,000 x 0.65 = 7,800.
    s.Box[24] = 300'000;
    s.Box[65] = 50'000;
    s.Box[25] = 1'000'000;
    s.Box[45] = 10'000;
    s.Box[47] = 2'000;
    s.Box[101] = 5'000;
    s.DataChange(101);
    EXPECT_EQ(s.Box[106], 5'000);
    // Leaving box 26 triggers the recomputation of 50 and 51 and what follows from them: 112 = 107
    // - 106 = 7,800 - 5,000 = 2,800.
    s.LeaveBox(26);
    EXPECT_EQ(s.Box[50], 35);
    EXPECT_EQ(s.Box[51], 7'800);
    EXPECT_EQ(s.Box[107], 7'800);
    EXPECT_EQ(s.Box[112], 2'800);
    // Box 51 typed wrong is coloured with its group.
    s.Box[51] = 7'000;
    auto r = s.LeaveBox(51);
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.Colour, (std::vector<int>{51, 45, 47, 50}));
    // Box 75 between 74 x 1 % and 74 x 5 %.
    s.Box[74] = 100'000;
    // The range is 1,000 to 5,000, so 3,000 passes without a question and 6,000 is asked about.
    s.Box[75] = 3'000;
    s.LeaveBox(75);
    EXPECT_EQ(Asked(".稅額值輸入錯誤，是否回原欄位修改?"), 0);
    s.Box[75] = 6'000;
    s.LeaveBox(75);
    EXPECT_EQ(Asked(".稅額值輸入錯誤，是否回原欄位修改?"), 1);
    s.Box[0] = 1;
    ASSERT_TRUE(s.Save(true));
    auto row = ReturnRow(kRatio, "3", 1);
    EXPECT_EQ(row["NO_CREDIT_RATE"], "35");
    // The forced save keeps the 7,000 typed over the computed 7,800, and the record below carries
    // it too.
    EXPECT_EQ(row["PT_CRD_PURCHS"], "7000");
    const std::string tet = ExportTet(kRatio);
    EXPECT_EQ(At(tet, 1, 1), "3");
    EXPECT_EQ(At(tet, 321, 12), Zoned(300'000, 12));
    EXPECT_EQ(At(tet, 477, 12), Zoned(50'000, 12));
    EXPECT_EQ(At(tet, 782, 10), Zoned(7'000, 10));
    EXPECT_EQ(At(tet, 779, 3), "035");
}

// The two schedules and the return are separate objects that meet in one VKRDB1_DEDUCT row, so the
// order of prepare, load, save and bring back matters.
TEST_F(Session, A403ByDirectDeductionTakesBothSchedules) {
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    On("是否將直接扣抵資料帶入附表檔", mrYes);
    On("是否帶回直接扣抵資料", mrYes);
    TReturnSession s(3);
    ASSERT_EQ(s.EnterBan(kDirect), Step::Opened);
    EXPECT_FALSE(s.NoDeduCredit());
    s.Box[29] = 1'000;
    s.Box[45] = 1'000;
    s.Box[50] = 30;
    // No schedule yet: the question is the only one when leaving.
    On("附表檔尚未建立，是否確定離開？", mrNo);
    EXPECT_FALSE(s.ConfirmLeave());
    s.PrepareSchedule1();
    // The last argument is the non-deductible percentage of box 50. PrepareSchedule1 has to run
    // first, since it stores the row that Load finds.
    vkr::TDeductionSchedule one(1, kDirect, "1" + kDirect, 1, "30");
    one.Load();
    EXPECT_TRUE(one.Stored);
    EXPECT_EQ(one.Value("INVO_PE_TAX"), 1'000);
    EXPECT_EQ(one.Value("PE_TAX_TOT"), 1'000);
    // Group 1: (1) 1000 = (2) 600 + (3) 300 + (6) 100; (4) = 0.7 x 300.
    for (auto [c, v] : {std::pair<int, vkr::Box>{2, 600}, {3, 300}, {4, 210}, {5, 90}, {6, 100}}) {
        // The totals are recomputed column by column after each entry; TotalsError later compares
        // them with the group.
        one.Set(vkr::Schedule1Column(1, c), v);
        one.RecomputeTotals(1, c);
    }
    // The deductible tax is column 2 plus column 4: 600 + 210 = 810.
    one.Set("PT_CRD_PURCHS", 810);
    EXPECT_EQ(one.GroupRule(1), 0);
    EXPECT_EQ(one.TotalsError(), "");
    ASSERT_TRUE(one.Save(true));
    EXPECT_EQ(one.StoredBox51(), 810);

    // Schedule 2 shares the row; the return brings 74 to 76 back.
    vkr::TDeductionSchedule two(2, kDirect, "1" + kDirect, 1, "30");
    two.Load();
    two.Set("MJXMP_IM_SRV_AMT", 10'000);
    two.Set("MJXMP_IM_SRV_TAX", 100);
    // Works out 5 % of the 10,000, the 500 that arrives in box 75; the 100 entered above goes to
    // box 76.
    two.RecomputeForeignTotals();
    EXPECT_EQ(two.ForeignRule(), 0);
    // The row is already there from schedule 1, so this save passes false and must not add a
    // second one.
    ASSERT_TRUE(two.Save(false));
    s.BringBackSchedule2();
    EXPECT_EQ(s.Box[74], 10'000);
    EXPECT_EQ(s.Box[75], 500);
    EXPECT_EQ(s.Box[76], 100);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_DEDUCT WHERE BAN = :p0", {kDirect}), 1);
    // A fresh object reads the row again to show that saving schedule 2 kept the amounts of
    // schedule 1.
    vkr::TDeductionSchedule again(1, kDirect, "1" + kDirect, 1, "30");
    again.Load();
    EXPECT_EQ(again.Value("MJTXL_INV_PE_TAX"), 600);
    EXPECT_EQ(again.Value("IM_SERV_PRS_AMT"), 10'000);

    // Deleting the return offers the schedule; Cancel keeps it.
    s.Box[0] = 1;
    ASSERT_TRUE(s.Save(true));
    const std::string tet = ExportTet(kDirect);
    ASSERT_EQ(tet.size(), 1268u);
    EXPECT_EQ(At(tet, 1, 1), "3");
    EXPECT_EQ(At(tet, 655, 10), Zoned(1'000, 10));
    EXPECT_EQ(At(tet, 828, 12), Zoned(10'000, 12));
    EXPECT_EQ(At(tet, 890, 10), Zoned(100, 10));
    On("您確定要刪除資料嗎?", mrYes);
    On("是否一併刪除直接扣抵附表檔", mrCancel);
    ASSERT_TRUE(s.Delete());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_DEDUCT WHERE BAN = :p0", {kDirect}), 1);
    EXPECT_TRUE(ReturnRow(kDirect, "3", 1).empty());
}

// Runs the transfer three times on one session: a positive ratio adjustment, a negative one, and
// the direct table. Boxes 101, 107 and 113 keep their values throughout.
TEST_F(Session, TheAdjustmentTaxGoesIntoBoxes105And109) {
    auto adju = [&](const std::string& mk, const std::vector<std::pair<std::string, std::string>>& amounts) {
        std::string cols = "BAN, DATA_YR, DATA_MM, DCRD_MK", vals = ":p0, '102', '08', :p1";
        std::vector<std::string> v = {kRatio, mk};
        for (auto& [c, a] : amounts) {
            cols += ", " + c;
            // The list already holds :p0 and :p1, so the first amount becomes :p2. The number has
            // to be taken before the value is added.
            vals += ", :p" + std::to_string(v.size());
            v.push_back(a);
        }
        Exec("VKRWIN", "INSERT INTO VKRDB1_ADJU_TAX (" + cols + ") VALUES (" + vals + ")", v);
    };
    // Ratio table: A 300, C 100 -> 25 %; F 1000 - 0.75 x 400 + 25 - 50 = 675.
    adju("1", {{"TXL_S_AMT", "300"},
               {"XMP_S_AMT", "100"},
               {"RATIO_CRD_PURCHS", "400"},
               {"PT_CRD_PURCHS", "1000"},
               {"BUY_SERV_PRS_TAX", "100"},
               {"BUY_SRV_PYBL_TAX", "50"}});
    // This statistics row supplies the 500 of tourist refunds that goes into box 109.
    AddStat({kRatio, "98", "1", "", "", "", 0, 0, 0, 0, 500});
    On("調整稅額為正值", mrYes);
    On("自動計算欄位編號", mrYes);
    TReturnSession s(3);
    ASSERT_EQ(s.EnterBan(kRatio), Step::Opened);
    EXPECT_EQ(s.AdjustmentKind(), 'B');
    s.Box[101] = 1'000;
    s.Box[107] = 3'000;
    s.Box[113] = 400;
    // Then 106 = 1,000 + 675 and 110 = 3,000 + 500, so 112 = 3,500 - 1,675 = 1,825. Box 114 is
    // limited by the 400 in box 113, and the remaining 1,425 goes to box 115.
    s.TransferAdjustment("0", "0");
    EXPECT_EQ(s.Box[105], 675);
    EXPECT_EQ(s.Box[109], 500);
    EXPECT_EQ(s.Box[106], 1'675);
    EXPECT_EQ(s.Box[110], 3'500);
    EXPECT_EQ(s.Box[112], 1'825);
    EXPECT_EQ(s.Box[114], 400);
    EXPECT_EQ(s.Box[115], 1'425);

    // A negative adjustment goes into 109 with the tourist refunds.
    Exec("VKRWIN",
         "UPDATE VKRDB1_ADJU_TAX SET PT_CRD_PURCHS = -400, RATIO_CRD_PURCHS = 0, BUY_SRV_PYBL_TAX = 625");
    On("調整稅額為負值", mrYes);
    // The new result is -400 - 0 + 25 - 625 = -1,000, so box 105 is emptied and box 109 becomes
    // 1,000 + 500. The arguments are what the first transfer left in the two boxes.
    s.TransferAdjustment("675", "500");
    EXPECT_EQ(s.Box[105], 0);
    EXPECT_EQ(s.Box[109], 1'500);

    // The direct table leaves box 110 as it was.
    Exec("VKRWIN", "DELETE FROM VKRDB1_ADJU_TAX");
    Update(kRatio, "DCRD_MK", "Y");
    adju("0", {{"PT_CRD_PURCHS", "2000"}});
    // An amount no computation here would give, so an unchanged box 110 shows it was left alone;
    // the message below does not list 110 either.
    s.Box[110] = 12'345;
    s.TransferAdjustment("0", "0");
    EXPECT_EQ(s.Box[105], 2'000);
    EXPECT_EQ(s.Box[110], 12'345);
    EXPECT_EQ(s.Box[106], 3'000);
    EXPECT_EQ(Asked("自動計算欄位編號 106, 111, 112, 114, 115 值。"), 1);
}

TEST_F(Session, A403OnAnOlderPeriodTableClosesWithItsOwnMessage) {
    // Without this table the period counts as an older version, and the session must close before
    // it prepares anything.
    Exec("VKRWIN", "DROP TABLE VKRDB1_TAX_RTN");
    TReturnSession s(3);
    EXPECT_EQ(s.EnterBan(kRatio), Step::Close);
    // Has to be an ASSERT, since the next lines index the first message.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("所屬年月[10208]目錄下之資料檔檢查出為舊版本之資料檔")), std::string::npos);
    EXPECT_EQ(asked[0].find("Ver"), std::string::npos); // names no other program
    EXPECT_FALSE(s.Prepared);
    EXPECT_TRUE(s.ConfirmLeave()); // nothing prepared: no question
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Session, LeavingA403BeforeAnyReturnWasPreparedAsksNothing) {
    TReturnSession s(3);
    EXPECT_TRUE(s.ConfirmLeave());
    EXPECT_TRUE(asked.empty());
    TReturnSession one(1);
    // A 401 asks even when no taxpayer was entered, and Cancel keeps it open.
    On("是否確認離開？", mrCancel);
    EXPECT_FALSE(one.ConfirmLeave());
}

} // namespace
