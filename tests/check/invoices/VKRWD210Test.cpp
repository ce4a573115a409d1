// The purchase and sale check on real folders, tables and the settings store.

#include "InvoiceCheckFixture.h"

#include "components/kdb/Crc32calc.h"
#include "platform/win/IniFile.h"

#include <filesystem>

using namespace invtest;

namespace {

namespace fs = std::filesystem;

class RecordTests : public InvoiceCheck {
protected:
    void SetUp() override {
        InvoiceCheck::SetUp();
        rec = GetBanRec(ban);
        ASSERT_TRUE(rec);
    }
    // The results of the record tests of every line, in the given order.
    std::vector<int> Results(const std::vector<std::string>& lines) {
        job.SetSortedLines(lines);
        std::vector<int> out;
        reinvo.clear();
        codes.clear();
        for (size_t k = 0; k < lines.size(); ++k) {
            job.SetCurrent(k);
            job.setFields();
            bool h15 = false;
            TArrayString losn{"1" + ban};
            gBranchBan = {ban};
            out.push_back(job.CheckMain(ban, *rec, h15, losn));
            reinvo.push_back(job.ReINVO());
            codes.push_back(job.LastCodes);
        }
        return out;
    }
    chk::TDMVKRWD210 job;
    std::unique_ptr<TBanRec> rec;
    std::vector<std::string> reinvo;
    std::vector<TRtn> codes;
};

// The record pass reads the file ordered from the invoice field on, letters
// without case, records with equal keys in file order, blank lines dropped.
TEST_F(RecordTests, SortedFromTheInvoiceFieldWithoutCase) {
    const std::string a = Sale(1, "cd00000001", 1000, 50), b = Sale(2, "AB00000002", 1000, 50),
                      c = Sale(3, "AB00000001", 1000, 50), d = Sale(4, "AB00000001", 1000, 50),
                      e = Sale(5, "Cd00000001", 1000, 50), f = Sale(6, "AB00000001", 900, 45);
    WriteLines("SORT.TXT", {a, b, "   ", c, d, e, f});
    job.LoadSorted(folder + "SORT.TXT");
    const std::vector<std::string_view> want = {f, c, d, b, a, e};
    EXPECT_EQ(job.SortedLines(), want);
}

TEST_F(RecordTests, CleanRecordsGiveZero) {
    EXPECT_EQ(Results({Sale(1, "AB00000001", 1000, 50), Purchase(2, "AB00000002", 1000, 50)}),
              (std::vector<int>{0, 0}));
}

// Weights and marks of single codes: an error weighs its code x 100, a
// warning its code without sign, some depending on the record.
TEST_F(RecordTests, WeightsAndMarksOfSingleCodes) {
    struct Case {
        std::string line;
        int code;
        int weight;
        chk::TTxtField marked;
    } cases[] = {
        {Sale(1, "AB00000001", 1000, 50), -2, -200, chk::tfVAT_LOSN_X9},
        {Sale(1, "AB00000001", 1000, 50), -35, 35, chk::tfBUSI_TAX_N10},
        {Sale(1, "AB00000001", 1000, 50), -15, 15, chk::tfCREDIT_DED_CD},
        {Sale(1, "AB00000001", 1000, 50, "1"), -13, 13, chk::tfLEVY_TP},
        {Sale(1, "AB00000001", 1000, 50, "D"), -13, -1300, chk::tfLEVY_TP},
        {Sale(1, "AB00000001", 1000, 50), -9, 9, chk::tfP_FIELD3},
        {Sale(1, "ab00000001", 1000, 50), -9, -900, chk::tfP_FIELD3},
        {Sale(1, "AB00000001", 1000, 50), -901, -901, chk::tfSALE_AMT_N12},
        // -7 is an error only for the purchase formats whose seller is a must
        // and is missing.
        {Txt({{"FORMAT_CD", "21"}, {"P_FIELD2", "00000000"}}), -7, -700, chk::tfP_FIELD2},
        {Txt({{"FORMAT_CD", "22"}, {"P_FIELD2", "00000000"}}), -7, 7, chk::tfP_FIELD2},
        // -8 is a warning on a summary record or a customs certificate.
        {Txt({{"FORMAT_CD", "21"}}), -8, -800, chk::tfP_FIELD2},
        {Txt({{"FORMAT_CD", "21"}, {"SUMY_MK", "A"}}), -8, 8, chk::tfP_FIELD2},
        {Txt({{"FORMAT_CD", "28"}, {"P_FIELD2", "00121234"}}), -8, 8, chk::tfP_FIELD2},
    };
    for (const Case& c : cases) {
        job.SetSortedLines({c.line});
        job.SetCurrent(0);
        job.setFields();
        EXPECT_EQ(job.Show_Error(c.code, true, *rec), c.weight) << c.code << " " << c.line;
        EXPECT_EQ(job.ErrLine()[c.marked].substr(0, 3), "  *") << c.code;
        EXPECT_EQ(job.Show_Error(c.code, false, *rec), 0);
    }
}

TEST_F(RecordTests, ResultsOfWholeRecords) {
    // A wrong registration number alone is the grouped finding -200.
    std::string wrongLosn = Sale(1, "AB00000001", 1000, 50);
    wrongLosn.replace(2, 9, "199999999");
    // The serial is judged on its seven stored characters: zeros are fine.
    std::string badSerial = Sale(2, "AB00000002", 1000, 50);
    badSerial.replace(11, 7, "00 0002");
    std::string withDed = Sale(3, "AB00000003", 1000, 50);
    withDed[72] = '1';
    std::string fmt30 = Sale(4, "AB00000004", 1000, 50, "1", "30");
    const auto r = Results({wrongLosn, badSerial, withDed, fmt30, Sale(5, "AB00000005", 1000, 50)});
    EXPECT_EQ(r[0], -200);
    EXPECT_EQ(r[1], -3);
    EXPECT_EQ(r[2], 15);
    EXPECT_LE(r[3], -100);
    ASSERT_FALSE(codes[3].empty());
    EXPECT_EQ(codes[3].front(), -1);
    EXPECT_EQ(r[4], 0);
}

// The duplicate scan's conflict matrix: a summary or single invoice against
// a later line of the same track whose numbers overlap.
TEST_F(RecordTests, DuplicateConflicts) {
    auto summary = [&](int serial, const std::string& from, const std::string& to, const std::string& levy) {
        std::string l = Sale(serial, "AB" + from, 5000, 250, levy);
        l.replace(23, 8, to);
        l[79] = 'A';
        return l;
    };
    struct Case {
        std::string first, second;
        bool conflict;
    } cases[] = {
        {summary(1, "00000001", "00000050", "1"), Sale(2, "AB00000020", 0, 0, "D"), true},
        {summary(1, "00000001", "00000050", "1"), Sale(2, "AB00000020", 0, 0, "F"), false},
        {Sale(1, "AB00000020", 1000, 50, "1"), Sale(2, "AB00000020", 0, 0, "F"), true},
        {Sale(1, "AB00000020", 1000, 50, "1"), Sale(2, "AB00000020", 1000, 50, "1"), false},
        {Sale(1, "AB00000020", 0, 0, "F"), Sale(2, "AB00000020", 1000, 50, "1"), true},
        {Sale(1, "AB00000020", 0, 0, "D"), Sale(2, "AB00000020", 1000, 50, "1"), true},
        {Sale(1, "AB00000020", 1000, 50, "1"), Sale(2, "AB00000021", 0, 0, "D"), false},
    };
    for (const Case& c : cases) {
        Results({c.first, c.second});
        auto has13 = [](const TRtn& t) { return std::find(t.begin(), t.end(), -13) != t.end(); };
        EXPECT_EQ(has13(codes[0]), c.conflict) << c.first << "\n" << c.second;
        EXPECT_EQ(has13(codes[1]), c.conflict) << c.first << "\n" << c.second;
    }
    // The blank invoice shows the summary's invoice; the summary shows nothing.
    Results({summary(1, "00000001", "00000050", "1"), Sale(2, "AB00000020", 0, 0, "D")});
    EXPECT_EQ(reinvo[0], "");
    EXPECT_EQ(reinvo[1], "AB00000001");
    // A record that repeats the blank invoice's serial between the two gets
    // no note of theirs.
    Results({summary(1, "00000001", "00000050", "1"), Sale(7, "AB00000010", 1000, 50),
             Sale(7, "AB00000020", 0, 0, "D")});
    auto has13 = [](const TRtn& t) { return std::find(t.begin(), t.end(), -13) != t.end(); };
    EXPECT_FALSE(has13(codes[1]));
    EXPECT_TRUE(has13(codes[2]));
    EXPECT_EQ(reinvo[2], "AB00000001");
}

// ---- statistics ------------------------------------------------------------------------

class StatTests : public RecordTests {
protected:
    std::vector<std::string> Stat(const std::vector<std::string>& lines) {
        job.SetSortedLines(lines);
        EXPECT_TRUE(job.InserteDB_STAT(ban, *rec));
        return StatRows(ban);
    }
};

TEST_F(StatTests, GroupsSplitsAndCounts) {
    auto noBuyer = [&](int s, const std::string& inv, long a, long t) {
        std::string l = Sale(s, inv, a, t);
        l.replace(23, 8, "        ");
        return l;
    };
    auto levyD = Sale(9, "AB00000009", 0, 0, "D");
    auto ret33 = [&](int s) { return Sale(s, "AB0000001" + std::to_string(s), 105, 0, "1", "33"); };
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> rows; // FORMAT|LEVY|DED|SP|INC|PCTS|items|invos|amt|tax|zero|exempt
    } cases[] = {
        // Tax-inclusive sales to a buyer without a BAN: split once on the gross sum.
        {{noBuyer(1, "AB00000001", 105, 0), noBuyer(2, "AB00000002", 210, 0)}, {"31|1|||1||2|2|300|15|0|0"}},
        {{noBuyer(1, "AB00000001", 110, 5), noBuyer(2, "AB00000002", 220, 10)}, {"31|1|||1||2|2|329|16|0|0"}},
        // Returns are split record by record.
        {{ret33(1), ret33(2)}, {"33|1|||1||2|2|200|10|0|0"}},
        // A blank invoice only counts; a plain group has a blank mark (the
        // table keeps a blank text as empty), never "0".
        {{Sale(1, "AB00000001", 1000, 50), levyD}, {"31|1|||||1|1|1000|50|0|0", "31|D|||||1|1|0|0|0|0"}},
        // Blank and void invoices only count, whatever amount and tax they carry.
        {{Sale(1, "AB00000001", 1000, 50, "D")}, {"31|D|||||1|1|0|0|0|0"}},
        {{Sale(1, "AB00000001", 1000, 50, "F")}, {"31|F|||||1|1|0|0|0|0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stat(c.lines), c.rows);
    // A sale summary AB00000101 to 00000150 counts 50 invoices.
    std::string sum = Sale(1, "AB00000101", 5000, 250);
    sum.replace(23, 8, "00000150");
    sum[79] = 'A';
    auto rows = Stat({sum});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("|1|50|"), std::string::npos) << rows[0];
    // The taxpayer is marked for the return forms.
    TIniFile ini(Root() + "BIN/TmpBAN.ini");
    EXPECT_EQ(ini.ReadString("210BAN", ban, ""), "Y");
}

TEST_F(StatTests, DeletesEveryRowOfTheTaxpayerFirst) {
    Exec("VKRWIN",
         "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP) VALUES (:p0, :p1, 'ZT', '2')",
         {period, ban});
    Exec("VKRWIN",
         "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP) VALUES (:p0, :p1, 'ZT', '2')",
         {period, buyer});
    Stat({Sale(1, "AB00000001", 1000, 50)});
    EXPECT_EQ(StatRows(ban).size(), 1u);
    EXPECT_EQ(StatRows(buyer).size(), 1u);
}

// A group of another levy type with a special-rate code has no rate to
// split by: its sums stay numbers.
TEST_F(StatTests, NoRateNeverDivides) {
    std::string l = Sale(1, "AB00000001", 0, 0, "D");
    l.replace(23, 8, "        ");
    l[78] = '1';
    const auto rows = Stat({l});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "31|D||1|1||1|1|0|0|0|0");
}

// The used cars are added to one "22" row of the taxpayer, not to each.
TEST_F(StatTests, UsedCarsAddToOneRow) {
    for (const char* levy : {"1", "2"})
        Exec("VKRWIN",
             "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, INCLUDE_TAX, "
             "P_S_ITEM_NUMS, TXL_S_AMT, TXL_TAX) VALUES (:p0, :p1, '22', :p2, '1', '1', 1, 100, 5)",
             {period, ban, levy});
    Exec("VKRWIN",
         "INSERT INTO VKRDB1_T03TP (BAN, SERIAL_NO_N7, PRS_AMT, PT_CRD_PURCHS) VALUES (:p0, 1, 1000, 50)",
         {ban});
    job.AddUsedCarStat();
    const auto rows = StatRows(ban);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "22|1|1||1||2||1100|55||");
    EXPECT_EQ(rows[1], "22|2|1||1||1||100|5||");
    EXPECT_EQ(rows[2], "99|1|1||1||1||1000|50|0|0");
}

// ---- the whole job --------------------------------------------------------------------------

class JobTests : public InvoiceCheck {
protected:
    chk::TDMVKRWD210 job;
    std::string Crc(const std::string& path) {
        TCRC32Calc c;
        return c.CalcFileByName(path);
    }
};

TEST_F(JobTests, CleanFileStoresStatisticsFingerprintAndLog) {
    // A mixed-case file name is found as on the other desktop.
    WriteLines(ban + ".txt", {Sale(2, "AB00000002", 2000, 100), Sale(1, "AB00000001", 1000, 50),
                              Purchase(3, "AB00000003", 500, 25)});
    defaultAnswer = mrNo;
    job.RunChosen(folder, {ban}, true);
    EXPECT_EQ(job.slCheckOK.size(), 1u);
    EXPECT_EQ(Fingerprint(ban), Crc(folder + ban + ".txt"));
    EXPECT_EQ(StatRows(ban).size(), 2u);
    EXPECT_FALSE(fs::exists(gDefault + ban + ".ERR"));
    EXPECT_TRUE(shown.empty());
    const auto log = Lines(job.sErrLogPath);
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[3], vkr::B5("本次進銷項資料檔審核均無誤"));
    EXPECT_EQ(log[4], vkr::B5("[*****錯誤總筆數*****]：        0  筆"));
    ASSERT_EQ(notices.size(), 1u);
    // No sorted copy is left beside the file.
    EXPECT_FALSE(fs::exists(folder + ban + "_SORT.TXT"));
}

TEST_F(JobTests, FatalRecordListsItAndStoresNothing) {
    std::string bad = Sale(2, "AB00000002", 2000, 100);
    bad.replace(0, 2, "39");
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 1000, 50), bad});
    chk::AddCRCToReg(ban, "OLD");
    Exec("VKRWIN", "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP) VALUES (:p0, :p1, '21', '1')",
         {period, ban});
    job.RunChosen(folder, {ban}, true);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_TRUE(StatRows(ban).empty());
    EXPECT_EQ(Fingerprint(ban), "OLD");
    const std::string err = ErrFile(ban + ".ERR");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.size() % 176, 0u);
    EXPECT_NE(err.find("  *39"), std::string::npos);
    EXPECT_NE(err.find(vkr::B5("【*****錯誤總筆數*****】：           1 筆")), std::string::npos);
    ASSERT_EQ(shown.size(), 1u);
}

TEST_F(JobTests, WarningsOnlyStillStoreStatisticsButFail) {
    std::string warn = Sale(1, "AB00000001", 1000, 50);
    warn[72] = '1'; // a deduction code on a sale: a warning
    WriteLines(ban + ".TXT", {warn});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_EQ(StatRows(ban).size(), 1u);
    EXPECT_FALSE(Fingerprint(ban).empty());
}

// A statistics row that cannot be stored fails the taxpayer with a message,
// stores no fingerprint and leaves the statistics of the earlier check whole.
TEST_F(JobTests, StatisticsWriteFailureStopsTheTaxpayer) {
    for (const char* levy : {"1", "2"})
        Exec("VKRWIN",
             "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP) VALUES (:p0, :p1, '21', :p2)",
             {period, ban, levy});
    const auto before = StatRows(ban);
    ASSERT_EQ(before.size(), 2u);
    Exec("VKRWIN",
         "CREATE TRIGGER refuse BEFORE INSERT ON VKRDB2_STAT WHEN NEW.FORMAT_CD = '32' BEGIN SELECT "
         "RAISE(ABORT, 'disk I/O error'); END");
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 1000, 50), Sale(2, "AB00000002", 1050, 0, "1", "32")});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_EQ(StatRows(ban), before);
    EXPECT_EQ(Fingerprint(ban), "");
    bool said = false;
    for (const auto& t : ui.Texts())
        said = said || t.find(vkr::B5("統計檔產製失敗")) != std::string::npos;
    EXPECT_TRUE(said);
}

// Page heads come every 38 counted lines, and after 1,000 pages the list
// goes on in <BAN>.ERR1.
TEST_F(JobTests, ErrorListPaging) {
    struct Case {
        int lines;
        int heads;
        bool continued;
    } cases[] = {{38, 1, false}, {39, 2, false}, {37963, 1000, true}};
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        for (int i = 0; i < c.lines; ++i) {
            std::string l = Sale(i + 1, "AB" + Num(i + 1, 8), 1000, 50);
            l[72] = '1';
            lines.push_back(l);
        }
        WriteLines(ban + ".TXT", lines);
        job.RunChosen(folder, {ban}, false);
        std::string all = ErrFile(ban + ".ERR");
        const std::string more = c.continued ? ErrFile(ban + ".ERR1") : std::string();
        EXPECT_EQ(more.empty(), !c.continued);
        all += more;
        size_t heads = 0;
        for (size_t at = all.find("[VKRWR210]"); at != std::string::npos; at = all.find("[VKRWR210]", at + 1))
            ++heads;
        EXPECT_EQ(heads, static_cast<size_t>(c.heads)) << c.lines;
        EXPECT_EQ(all.size() % 176, 0u);
        if (c.lines == 39) {
            // the 39th line follows an empty record, the form feed and the head
            const size_t ff = all.find("\f ");
            ASSERT_NE(ff, std::string::npos);
            EXPECT_EQ((ff + 2) % 176, 0u);
            EXPECT_NE(all.find("  PAGE: 2 "), std::string::npos);
        }
        if (c.continued) {
            // the first file ends with the note and the form feed; the next
            // one begins with the head of page 1,000
            const std::string first = ErrFile(ban + ".ERR");
            ASSERT_GE(first.size(), 2 * 176u);
            EXPECT_EQ(first.substr(first.size() - 2), "\f ");
            EXPECT_EQ(first.substr(first.size() - 2 * 176, 176).rfind(vkr::B5("   * 尚有錯誤檔..."), 0), 0u);
            EXPECT_EQ(more.rfind(vkr::B5("版本 "), 0), 0u) << more.substr(0, 176);
            EXPECT_NE(more.substr(0, 2 * 176).find("PAGE: 1000 "), std::string::npos);
        }
    }
}

// An error list that cannot be written to the end is a failure, not a list:
// its last block reaches the disk only when it is closed (here a full disk).
TEST(ErrorList, ALastBlockThatCannotBeWrittenFails) {
    vkrtest::TempFolder tmp("vkr-errlist");
    const std::string stem = tmp.Path() + "/12345675";
    fs::create_symlink("/dev/full", stem + ".ERR");
    chk::TBSErrList list;
    list.Open(stem, {});
    list.PrintLn("one line");
    EXPECT_THROW(list.Finish(), Exception);
    EXPECT_FALSE(list.IsOpen());
}

// Repeated registration-number findings of one own-side BAN are grouped.
TEST_F(JobTests, RepeatedRegistrationNumberFindingsAreGrouped) {
    auto wrong = [&](int s) {
        std::string l = Sale(s, "AB" + Num(s, 8), 1000, 50);
        l.replace(2, 9, "199999999");
        return l;
    };
    std::string other = Sale(5, "AB00000005", 1000, 50);
    other[72] = '1';
    WriteLines(ban + ".TXT", {wrong(1), wrong(2), wrong(3), Sale(4, "AB00000004", 1000, 50), other});
    job.RunChosen(folder, {ban}, false);
    const std::string err = ErrFile(ban + ".ERR");
    const size_t summary = err.find(vkr::B5("--以上稅籍編號：199999999 錯誤，統一編號：") + ban);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_NE(err.find(vkr::B5("，共         2  筆被省略未印出--")), std::string::npos);
    // one printed line and the summary name the number
    size_t count = 0;
    for (size_t at = err.find("199999999"); at != std::string::npos; at = err.find("199999999", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_LT(summary, err.find("  *1 "));
}

TEST_F(JobTests, MissingMasterDataAndEmptyFiles) {
    WriteLines("10000009.TXT", {Sale(1, "AB00000001", 1000, 50, "1", "31", "10000009")});
    WriteLines(ban + ".TXT", {});
    chk::AddCRCToReg(ban, "OLD");
    chk::AddCRCToReg(ban + "AUC", "OLD");
    job.RunChosen(folder, {"10000009", ban}, false);
    ASSERT_EQ(job.slCheckFail.size(), 2u);
    EXPECT_NE(job.slCheckFail[0].find(vkr::B5("查無統編：10000009")), std::string::npos);
    EXPECT_EQ(job.isEmpty, 1);
    EXPECT_EQ(Fingerprint(ban), "");
    EXPECT_EQ(Fingerprint(ban + "AUC"), "");
    // the summary counts the empty file apart
    bool summary = false;
    for (const auto& t : ui.Texts())
        summary = summary || t.find(vkr::B5("空檔件數 1 家")) != std::string::npos;
    EXPECT_TRUE(summary);
}

// A window whose cancel button is clicked at the n-th progress that offers it.
struct CancelAt : chk::IWaitWindow {
    explicit CancelAt(int n) : at(n) {}
    void ShowAnimation(const std::string&, Clip) override { canStop = false; }
    void ShowProgress(const std::string&, int, bool stop) override { canStop = stop; }
    void ShowTransfer(const std::string&, bool stop) override { canStop = stop; }
    void Hide() override {}
    bool ProcessMessages() override { return canStop && ++seen == at; }
    int at, seen = 0;
    bool canStop = false;
};

TEST_F(JobTests, CancelHalfWayStopsTheRun) {
    AddTaxpayer("10000009");
    AddTaxpayer("10000015");
    for (const std::string& b : {ban, std::string("10000009"), std::string("10000015")}) {
        std::vector<std::string> lines;
        for (int i = 0; i < 20; ++i)
            lines.push_back(Sale(i + 1, "AB" + Num(i + 1, 8), 1000, 50, "1", "31", b));
        WriteLines(b + ".TXT", lines);
    }
    CancelAt window(3); // the first progress of the second taxpayer
    chk::IWaitWindow* before = chk::SetWaitWindow(&window);
    job.RunChosen(folder, {ban, "10000009", "10000015"}, false);
    chk::SetWaitWindow(before);
    EXPECT_EQ(job.slCheckOK.size(), 1u);
    ASSERT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_NE(job.slCheckFail[0].find(vkr::B5("進銷項資料[10000009]出現Exception")), std::string::npos);
    EXPECT_TRUE(StatRows("10000015").empty());
    EXPECT_EQ(Fingerprint("10000009"), "");
    // the list of the cancelled pass ends with the interruption
    EXPECT_NE(ErrFile("10000009.ERR").find(vkr::B5("審核程式被中斷...")), std::string::npos);
    // no summary and no notice
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(fs::exists(job.sErrLogPath));
}

} // namespace
