// The taxpayer number change over every table of a period that carries the
// number: all rows move in one transaction, a clash of keys or a killed run
// leaves the old numbers, and the dialog's checks come before any change.

#include "entry/master/BanChange.h"
#include "DatabaseFiles.h"

#include "entry/shell/DmFixture.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using vkr::B5;

namespace {

using vkrtest::FileValue;

// The two numbers differ only in the last digit, and both get past the dialog's number check,
// while 10000008, used further down, is refused.
constexpr const char* kOld = "10000009";
constexpr const char* kNew = "10000004";

// Every period table that carries the number, as the program creates them,
// and the statistics table of the check program.
void CreatePeriodTables(const std::string& db) {
    // Each letter picks the create statements of one table or group. The letters, the separate
    // ATBANKPAY call and the handwritten VKRDB2_STAT must together cover the names in kTables, or
    // the inserts in AddRows have no table to go to.
    for (char c : std::string("BPX3MITDAZFGL"))
        for (const auto& sql : vkr::CreateTableStatements(c))
            dmtest::Exec(db, sql);
    CreateVKRDB1ATBANKPAYTable(db);
    dmtest::Exec(db, "CREATE TABLE \"VKRDB2_STAT.DB\" (DATA_YYMM_X5 Char(5), BAN Char(8), FORMAT_CD Char(2), "
                     "VAT_LOSN_X9 Char(9), PRIMARY KEY(DATA_YYMM_X5, BAN, FORMAT_CD))");
}

// One row of the old number in every table, and an unrelated taxpayer's.
void AddRows(const std::string& db, const std::string& ban, const std::string& paidMk = "1") {
    // Binds the number as :p0, so a statement naming :p0 twice puts the same number in both
    // columns. Values such as 'old', 'Z' and 9 differ from those in Master(), which lets a test
    // tell a rewritten column from an untouched one.
    auto x = [&](const std::string& sql) { dmtest::Exec(db, sql, {ban}); };
    x("INSERT INTO VKRDB1_BUY_INVO (INVO_TRACK, INVO_B_NO, INVO_E_NO, BAN) VALUES ('AB', :p0, '2', :p0)");
    // Purchase side: the taxpayer is the buyer here and the seller in the format 31 row that
    // follows. The conversion has to follow the number into a different column for each, and leave
    // the trading partner's number alone.
    x("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, BUYER_BAN, SELLER_BAN, VAT_LOSN_X9) "
      "VALUES (:p0, 1, '21', :p0, '22222222', 'old')");
    x("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, BUYER_BAN, SELLER_BAN, VAT_LOSN_X9) "
      "VALUES (:p0, 2, '31', '33333333', :p0, 'old')");
    x("INSERT INTO VKRDB1_BUYSALETEMP (BAN, SERIAL_NO_N7) VALUES (:p0, 1)");
    x("INSERT INTO VKRDB1_TXTTP (BAN, SERIAL_NO_N7) VALUES (:p0, 1)");
    x("INSERT INTO VKRDB1_T03TP (BAN, SERIAL_NO_N7) VALUES (:p0, 1)");
    x("INSERT INTO VKRDB1_MOTOPRS (BAN, SERIAL_NO_N7, VAT_LOSN, HSN_CD) VALUES (:p0, 1, 'old', 'Z')");
    // The mark is spliced into the SQL text because x binds only the number. FLG_TMS starts at 9,
    // a value that survives only if the conversion does not set the filing times.
    x("INSERT INTO VKRDB1_TAX_RTN (BAN, TOTAL_PAID_MK, DATA_TP, FLG_TMS, VAT_LOSN_X9, HSN_CD, VAT_FLG_MODE) "
      "VALUES (:p0, '" +
      paidMk + "', '1', 9, 'old', 'Z', '9')");
    x("INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, VAT_LOSN_X9) VALUES (:p0, 1, 'old')");
    x("INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM, VAT_LOSN_X9, HSN_CD) VALUES (:p0, '113', '12', "
      "'old', 'Z')");
    x("INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, VAT_LOSN_X9) VALUES (:p0, 1, 'old')");
    x("INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO, VAT_LOSN_X9, HSN_CD) VALUES (:p0, 1, 'old', "
      "'Z')");
    x("INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO, VAT_LOSN_X9, HSN_CD) VALUES (:p0, 1, 'old', 'Z')");
    x("INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD) VALUES (:p0, 'Z')");
    x("INSERT INTO VKRDB1_ATBANKPAY (DATA_YYMM, HSN_CD, BAN) VALUES ('11312', 'Z', :p0)");
    x("INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, VAT_LOSN_X9) VALUES ('11312', :p0, '21', "
      "'old')");
}

// One name per table filled by AddRows. A table added to the conversion needs an entry here as
// well as in CreatePeriodTables and AddRows, otherwise the loops over this list pass without
// looking at it, and the expected row count of 16 changes too.
const char* const kTables[] = {"VKRDB1_BUY_INVO",
                               "VKRDB1_BUYSALE",
                               "VKRDB1_BUYSALETEMP",
                               "VKRDB1_TXTTP",
                               "VKRDB1_T03TP",
                               "VKRDB1_MOTOPRS",
                               "VKRDB1_TAX_RTN",
                               "VKRDB1_DEDUCT",
                               "VKRDB1_ADJU_TAX",
                               "VKRDB1_ZTX_S_AMT",
                               "VKRDB1_FIXED_ASSETS_REFUND",
                               "VKRDB1_AUC_EVIDENCE",
                               "VKRDB1_LAST_UPLOAD",
                               "VKRDB1_ATBANKPAY",
                               "VKRDB2_STAT"};

// The count comes back as text, so callers compare it with "0" or "1" and not with a number.
std::string CountFor(const std::string& folder, const std::string& table, const std::string& ban) {
    return FileValue(folder, "SELECT COUNT(*) FROM " + table + " WHERE BAN = '" + ban + "'");
}

// Every table's rows under both numbers, and the old number's tax registration numbers.
std::vector<std::string> Snapshot(const std::string& folder) {
    // A freshly set up period gives entries such as "VKRDB1_BUYSALE:2/0", two rows under the old
    // number and none under the new. The counts alone would miss a rewritten column, hence the
    // extra entry with the registration numbers.
    std::vector<std::string> out;
    for (const char* t : kTables)
        out.push_back(std::string(t) + ":" + CountFor(folder, t, kOld) + "/" + CountFor(folder, t, kNew));
    out.push_back(FileValue(folder, "SELECT group_concat(VAT_LOSN_X9) FROM VKRDB1_BUYSALE"));
    return out;
}

// The values as they land in the rows: the new number, the registration number, HSN_CD,
// VAT_FLG_MODE and the consolidated mark. Only the mark varies between tests.
vkr::BanChangeMaster Master(const std::string& paidMk = "0") {
    return {kNew, "010000000", "C", "2", paidMk};
}

// A period folder of its own, closed again before the test reads or forks.
class PeriodFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.Sub("11312");
        // "SETUP" is the name the helpers reach this database by, so the object must live until
        // the last insert. It goes out of scope with SetUp, leaving no connection here for the
        // forked child to inherit.
        TDatabase db("SETUP", folder);
        CreatePeriodTables("SETUP");
        AddRows("SETUP", kOld);
        // Same table, serial number and format as one of the old number's rows, so only BAN keeps
        // it apart. A conversion that forgot to filter on BAN would move it.
        dmtest::Exec(
            "SETUP",
            "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD) VALUES ('22222222', 1, '21')");
    }
    vkrtest::TempFolder root;
    std::string folder;
};

TEST_F(PeriodFiles, EveryTableMovesToTheNewNumberWithTheMasterValues) {
    std::vector<std::string> shown;
    vkr::BanChangeResult r =
        vkr::ConvertPeriodBan(folder, kOld, Master(), [&](const std::string& t) { shown.push_back(t); });
    EXPECT_TRUE(r.ClashTable.empty());
    // Fifteen tables with one row each, plus the second row in VKRDB1_BUYSALE, make 16. The
    // unrelated taxpayer's row is not counted.
    EXPECT_EQ(r.RowsChanged, 16);
    for (const char* t : kTables) {
        EXPECT_EQ(CountFor(folder, t, kOld), "0") << t;
        EXPECT_NE(CountFor(folder, t, kNew), "0") << t;
    }
    // Three fields joined into one string: 010000000, then buyer 10000004, then seller 22222222.
    // The BAN condition is needed because the other taxpayer also has a format 21 row.
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN_X9 || BUYER_BAN || SELLER_BAN FROM VKRDB1_BUYSALE "
                                "WHERE FORMAT_CD = '21' AND BAN = '10000004'"),
              "0100000001000000422222222");
    // The mirror case: buyer 33333333 is kept and the seller becomes the new number.
    EXPECT_EQ(FileValue(folder, "SELECT BUYER_BAN || SELLER_BAN FROM VKRDB1_BUYSALE WHERE FORMAT_CD = '31'"),
              "3333333310000004");
    // This table names its registration column VAT_LOSN, without the _X9 suffix of the others, so
    // the conversion has to treat it separately.
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN || HSN_CD FROM VKRDB1_MOTOPRS"), "010000000C");
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN_X9 || HSN_CD || VAT_FLG_MODE FROM VKRDB1_TAX_RTN"),
              "010000000C2");
    EXPECT_EQ(FileValue(folder, "SELECT HSN_CD FROM VKRDB1_ATBANKPAY"), "C");
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN_X9 || HSN_CD FROM VKRDB1_FIXED_ASSETS_REFUND"),
              "010000000C");
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN_X9 FROM VKRDB2_STAT"), "010000000");
    // The other taxpayer's rows stay.
    EXPECT_EQ(CountFor(folder, "VKRDB1_BUYSALE", "22222222"), "1");
    // Stops the test before shown[6] could be read past the end of a shorter list.
    ASSERT_GE(shown.size(), 7u);
    EXPECT_EQ(shown[0], B5("[購買發票]資料轉換中,請稍後....."));
    EXPECT_EQ(shown[6], B5("[舊乘人小汽車及機車進項憑證]資料轉換中,請稍後....."));
}

TEST(BanChangeReturns, ConsolidatedMarkAndFilingTimes) {
    // A row marked 1 takes the master's mark, while rows marked 0, 2 or 3 keep their own. The
    // filing times then follow the resulting mark: 5 for mark 1, and 1 for marks 0 and 2. With
    // mark 3 the seeded 9 stays. So row 1 with master 2 gives "2/1", and row 3 with master 1 gives
    // "3/9".
    struct Case {
        const char* rowMark;
        const char* masterMark;
        const char* wantMark;
        const char* wantTimes;
    } cases[] = {
        {"1", "1", "1", "5"}, {"1", "0", "0", "1"}, {"1", "2", "2", "1"},
        {"0", "1", "0", "1"}, {"2", "1", "2", "1"}, {"3", "1", "3", "9"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since a conversion uses up the old number's rows.
        vkrtest::TempFolder root;
        std::string folder = root.Sub("11312");
        {
            // The inner block closes the setup connection before the conversion opens the same
            // folder.
            TDatabase db("SETUP", folder);
            CreatePeriodTables("SETUP");
            AddRows("SETUP", kOld, c.rowMark);
        }
        vkr::ConvertPeriodBan(folder, kOld, Master(c.masterMark));
        EXPECT_EQ(FileValue(folder, "SELECT TOTAL_PAID_MK || '/' || FLG_TMS FROM VKRDB1_TAX_RTN"),
                  std::string(c.wantMark) + "/" + c.wantTimes)
            << c.rowMark << " " << c.masterMark;
    }
}

TEST_F(PeriodFiles, ClashWithTheNewNumbersRowsChangesNothing) {
    {
        TDatabase db("SETUP", folder);
        // The old number already has item 1 in this table, so renumbering it would give two rows
        // with the same number and item.
        dmtest::Exec("SETUP", "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO) VALUES (:p0, 1)", {kNew});
    }
    // Taken after the clashing row is added, so that row is part of the expected state.
    const std::vector<std::string> before = Snapshot(folder);
    vkr::BanChangeResult r = vkr::ConvertPeriodBan(folder, kOld, Master());
    EXPECT_EQ(r.ClashTable, "VKRDB1_ZTX_S_AMT");
    EXPECT_EQ(r.RowsChanged, 0);
    EXPECT_EQ(Snapshot(folder), before);
    // The snapshot holds registration numbers from VKRDB1_BUYSALE only, so the return's column is
    // read separately to show that its values were not rewritten either.
    EXPECT_EQ(FileValue(folder, "SELECT VAT_LOSN_X9 FROM VKRDB1_TAX_RTN"), "old");
}

TEST_F(PeriodFiles, KilledHalfWayLeavesTheOldNumbers) {
    const std::vector<std::string> before = Snapshot(folder);
    // The pipe tells the parent when the child has reached the middle of the conversion, so the
    // kill does not depend on timing.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        try {
            // The progress callback runs inside the conversion, so pausing in it holds the child
            // there with its work uncommitted until the signal comes.
            vkr::ConvertPeriodBan(folder, kOld, Master(), [&](const std::string& text) {
                // Half-way: the purchases, sales and returns are converted.
                if (text == B5("[直接扣抵]資料轉換中,請稍後.....")) {
                    (void)!::write(p[1], "K", 1);
                    ::pause();
                }
            });
        } catch (...) {
        }
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has written its byte; killing it earlier could hit a run that had not
    // changed anything yet.
    ASSERT_EQ(::read(p[0], &c, 1), 1);
    EXPECT_EQ(c, 'K');
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Shows that the child died from the signal and did not finish the conversion and exit
    // normally.
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(p[0]);
    ::close(p[1]);
    // SQLite drops an unfinished transaction when the database is next opened, so these reads see
    // the state from before the run.
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(FileValue(folder, "PRAGMA integrity_check"), "ok");
    // A later run completes.
    EXPECT_EQ(vkr::ConvertPeriodBan(folder, kOld, Master()).RowsChanged, 16);
}

// The dialog's run, with the data module for the new taxpayer's row.
class BanChangeRun : public dmtest::DataModule {
protected:
    void BeforeCreate() override {
        // AddRows writes to all the tables in kTables through "VKRWIN". The ones not created here
        // have to come from the base fixture.
        for (const auto& sql : vkr::CreateTableStatements('3'))
            dmtest::Exec("VKRWIN", sql);
        CreateVKRDB1ATBANKPAYTable("VKRWIN");
        dmtest::Exec("VKRWIN",
                     "CREATE TABLE \"VKRDB2_STAT.DB\" (DATA_YYMM_X5 Char(5), BAN Char(8), "
                     "FORMAT_CD Char(2), VAT_LOSN_X9 Char(9), PRIMARY KEY(DATA_YYMM_X5, BAN, FORMAT_CD))");
        // The master row that the run looks up for the new number. It carries the same
        // registration number and HSN_CD as Master(), so the expected values match those of the
        // direct tests.
        AddApplyer(kNew, "010000000", "2", "0", "", "C");
    }
    std::string Folder() const { return periodFolder; }
};

TEST_F(BanChangeRun, ConvertsAndSaysSoOnlyWhenRowsChanged) {
    AddRows("VKRWIN", kOld);
    EXPECT_TRUE(vkr::RunBanChange("10208", kOld, kNew));
    // The fixture collects the dialog's messages in asked. It is emptied before a second run so
    // that the count covers that run alone.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("處理成功"));
    EXPECT_EQ(FileValue(Folder(), "SELECT VAT_LOSN_X9 FROM VKRDB1_DEDUCT WHERE BAN = '10000004'"),
              "010000000");
    asked.clear();
    // Nothing is left for the old number.
    EXPECT_FALSE(vkr::RunBanChange("10208", kOld, kNew));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0], B5("處理成功"));
}

TEST_F(BanChangeRun, RefusesBeforeChangingAnything) {
    AddRows("VKRWIN", kOld);
    // Each case breaks one condition and keeps the others valid: an old number that fails the
    // check, a new number of seven digits, month 13, a period that is not digits, a period without
    // a folder, and a well-formed number without a master row. Exactly one message is expected, so
    // the run must stop at the first failure.
    struct Case {
        const char* ym;
        const char* oldBan;
        const char* newBan;
        std::string want;
    } cases[] = {
        {"10208", "10000008", kNew, B5("[修正前營業人統編]") + GetError("ERR2102")},
        {"10208", kOld, "1000000", B5("[修正後營業人統編]") + GetError("ERR2102")},
        {"10213", kOld, kNew, B5("修正資料年月錯誤，請輸入民國年三碼及月份兩碼！")},
        {"../x", kOld, kNew, B5("修正資料年月錯誤，請輸入民國年三碼及月份兩碼！")},
        {"10209", kOld, kNew, B5("找不到該目錄:") + gDBPath + "10209/"},
        {"10208", kOld, "10000079",
         B5("此營業人") + "\"10000079\"" + B5("基本資料不存在，請先至營業人基本資料檔建立!")},
    };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_FALSE(vkr::RunBanChange(c.ym, c.oldBan, c.newBan));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.want);
    }
    // No period folder is made on the way.
    EXPECT_FALSE(std::filesystem::exists(gDBPath + "10209"));
    // Both of the old number's rows, formats 21 and 31, are still there after all the refusals.
    EXPECT_EQ(CountFor(Folder(), "VKRDB1_BUYSALE", kOld), "2");
    // A period without its tables.
    std::filesystem::create_directories(gDBPath + "10210");
    asked.clear();
    EXPECT_FALSE(vkr::RunBanChange("10210", kOld, kNew));
    ASSERT_EQ(asked.size(), 1u);
    // rfind with position 0 matches only at the start of the message, so this tests the prefix.
    // The path that follows depends on gDBPath and is checked by its ending.
    EXPECT_EQ(asked[0].rfind(B5("找不到資料檔:"), 0), 0u);
    EXPECT_NE(asked[0].find("10210/VKRDB1_MOTOPRS.DB"), std::string::npos);
}

TEST_F(BanChangeRun, ClashNamesTheTable) {
    AddRows("VKRWIN", kOld);
    // Matches the old number's VKRDB1_DEDUCT row in FLG_TMS, so the two would coincide after
    // renumbering.
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS) VALUES (:p0, 1)", {kNew});
    EXPECT_FALSE(vkr::RunBanChange("10208", kOld, kNew));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("VKRDB1_DEDUCT"), std::string::npos);
    // A row in a different table still has the old number, so the clash held back more than the
    // table it names.
    EXPECT_EQ(CountFor(Folder(), "VKRDB1_BUY_INVO", kOld), "1");
}

TEST_F(BanChangeRun, SameNumberRefreshesTheMasterColumns) {
    // After a change of the tax registration number the taxpayer keeps its BAN.
    AddRows("VKRWIN", kNew);
    // With equal numbers the rows already stored under the new number are the ones being
    // converted, so they must not count as a clash. The run still reports success because the
    // master's values replace 'old'.
    EXPECT_TRUE(vkr::RunBanChange("10208", kNew, kNew));
    EXPECT_EQ(FileValue(Folder(), "SELECT VAT_LOSN_X9 FROM VKRDB1_ZTX_S_AMT"), "010000000");
}

} // namespace
