// The period workspace on real folders, registry and database files.

#include "MainFixture.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/main/MainMenu.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/Connection.h"
#include "platform/core/Exception.h"
#include "platform/win/Registry.h"

#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;
using vkr::B5;

namespace {

// Opens the key anew on each call, so a test reads what is stored now and not what an earlier
// start left in memory. The failed set-up test expects "" here for a DBPath that was never
// written.
std::string RegValue(const std::string& name) {
    vkr::Registry reg;
    reg.OpenKey(vkr::kVkrKey, true);
    return reg.ReadString(name);
}

void SetRegValue(const std::string& name, const std::string& value) {
    vkr::Registry reg;
    reg.OpenKey(vkr::kVkrKey, true);
    reg.WriteString(name, value);
}

std::string JournalMode(const std::string& database) {
    auto c = TDatabase::ConnectionFor(database);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c->db(), "PRAGMA journal_mode", -1, &st, nullptr);
    std::string mode;
    if (sqlite3_step(st) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return mode;
}

} // namespace

class Workspace : public maintest::FreshMachine {};

TEST_F(Workspace, FirstStartMakesFoldersRegistryTablesAndCodeData) {
    ASSERT_TRUE(vkr::MenuIni("10802"));
    std::string data = DataRoot();
    EXPECT_EQ(gDATAYM, "10802");
    // The filing month is the month after the data month: 10802 gives 10803.
    EXPECT_EQ(gApplyYM, "10803");
    EXPECT_EQ(gDBPath, data + "DB/");
    EXPECT_EQ(RegValue("DBPath"), data + "DB/");
    EXPECT_EQ(RegValue("VKRHome"), gHomePath);
    EXPECT_EQ(RegValue("ShowWizard"), "1");
    EXPECT_EQ(RegValue("DebugMode"), "0");
    EXPECT_FALSE(gDebug);
    for (const std::string& f : {data + "UpLoad/Default/10802", data + "UpLoad/BackUp/10802", data + "Log",
                                 data + "UpLoad/ApplyTET/10802", data + "DbTxt", data + "DB/10802"})
        EXPECT_TRUE(fs::is_directory(f)) << f;
    // The upload hand-over folder is private to the user.
    EXPECT_EQ(fs::status(gUpLoadPath).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* t :
         {"VKRDB1_BUYSALE", "VKRDB1_DEDUCT", "VKRDB1_TAX_RTN", "VKRDB1_BUY_INVO", "VKRDB1_ZTX_S_AMT",
          "VKRDB1_MOTOPRS", "VKRDB1_TXTTP", "VKRDB1_T03TP", "VKRDB1_LAST_UPLOAD", "VKRDB1_BUYSALETEMP",
          "VKRDB1_ADJU_TAX", "VKRDB1_FIXED_ASSETS_REFUND", "VKRDB1_AUC_EVIDENCE", "VKRDB1_ATBANKPAY"})
        EXPECT_TRUE(vkr::TableFileExists(data + "DB/10802/" + t + ".DB")) << t;
    // The installed code data are in the new code folder.
    TQuery q;
    // VKRCODE must already point at the new code folder. MenuIni sets up this alias, and the test
    // opens no database of its own.
    q.DatabaseName = "VKRCODE";
    q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_ERROR");
    q.Open();
    EXPECT_GT(q.FieldByName("N")->AsInteger(), 0);
    // The status bar names the database folder and the period.
    EXPECT_EQ(vkr::MainStatusBar().Panels()[2], B5("您的資料庫路徑為->") + data + "DB/10802/");
    EXPECT_EQ(vkr::MainStatusBar().Panels()[1], B5("申報年期:10803資料所屬:10802"));
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(Workspace, ChoosingAPeriodAgainKeepsDataAndRenewsTheWorkTable) {
    ASSERT_TRUE(vkr::MenuIni("10802"));
    // One row goes into a table that must survive a second start and one into the work table that
    // must be emptied. Both starts use the same period, so the same files are opened again.
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    ins.SQL.Add("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7) VALUES ('12345678', 1)");
    ins.ExecSQL();
    TQuery tmp;
    tmp.DatabaseName = "VKRWIN";
    tmp.SQL.Add("INSERT INTO VKRDB1_BUYSALETEMP (BAN, SERIAL_NO_N7) VALUES ('12345678', 1)");
    tmp.ExecSQL();
    // The first start left "0" and "1" in these two values. Both are turned round here, because
    // otherwise the checks at the end would pass even if the second start wrote nothing.
    SetRegValue("DebugMode", "1");
    SetRegValue("ShowWizard", "0");
    ASSERT_TRUE(vkr::MenuIni("10802"));
    // Builds a new query for each count, so the rows are read through VKRWIN as the second start
    // left it.
    auto count = [](const char* table) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(std::string("SELECT COUNT(*) AS N FROM ") + table);
        q.Open();
        return q.FieldByName("N")->AsInteger();
    };
    EXPECT_EQ(count("VKRDB1_BUYSALE"), 1);
    EXPECT_EQ(count("VKRDB1_BUYSALETEMP"), 0);
    EXPECT_EQ(RegValue("DebugMode"), "0");
    EXPECT_EQ(RegValue("ShowWizard"), "1");
}

// A code-data update with a malformed row: the period choice goes on with
// the rows the code database has, after naming the file and the line once.
TEST_F(Workspace, AMalformedCodeDataRowIsNamedAndTheStartGoesOn) {
    ASSERT_TRUE(vkr::MenuIni("10802"));
    auto codeRows = [] {
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_CODE");
        q.Open();
        return q.FieldByName("N")->AsInteger();
    };
    // The count is taken while the code database still holds the shipped rows. It must be above
    // zero, or "unchanged" would also be true of an empty table.
    const auto before = codeRows();
    ASSERT_GT(before, 0);
    // Works on a copy of the data files, since the test overwrites two of them. The iterator does
    // not go down into subfolders, and the filter leaves those out of the copy.
    const std::string data = root.Sub("update-data") + "/";
    for (const auto& e : fs::directory_iterator(maintest::SourceData()))
        if (e.is_regular_file()) fs::copy_file(e.path(), data + e.path().filename().string());
    // The installed version is 1, so 99 makes these data count as newer and the load is tried.
    maintest::WriteFile(data + "VERSION", "99\n");
    maintest::WriteFile(data + "VKRDB1_CODE.csv", "KIND,ID,DESCRIPTION,Reference,SERIAL,WORDING\n"
                                                  "CT,A,x,,1,\nCT,B,x\n");
    setenv("VKR_DATA_DIR", data.c_str(), 1);
    // The refused load leaves the version at 1, so the second start meets the same newer data
    // again. Comparing with a list of exactly one text proves that the second start adds no
    // message.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_TRUE(vkr::MenuIni("10802"));
        EXPECT_EQ(codeRows(), before);
    }
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("資料檔格式錯誤:") + data + "VKRDB1_CODE.csv (3)" +
                                                   B5("：欄位數與第一行不符") + "\r" +
                                                   B5("代碼資料未更新，繼續使用代碼資料庫原有的資料。")});
    EXPECT_EQ(vkr::InstalledCodeDataVersion(DataRoot() + "DB/CODE/"), 1);
}

// The stored root has no separator at its end. MenuIni adds it to gDBPath only, so paths can be
// joined, and leaves the registry value as it was entered.
TEST_F(Workspace, AStoredDatabaseRootIsUsedWithItsSeparatorAndNeverRewritten) {
    std::string shared = root.Sub("office/DB");
    // Must come before MenuIni, which takes the root from the registry during the start.
    SetRegValue("DBPath", shared);
    ASSERT_TRUE(vkr::MenuIni("10802"));
    EXPECT_EQ(gDBPath, shared + "/");
    EXPECT_EQ(RegValue("DBPath"), shared);
    EXPECT_TRUE(vkr::TableFileExists(shared + "/10802/VKRDB1_BUYSALE.DB"));
    // A root other than the machine's own is shared: no WAL there.
    EXPECT_EQ(JournalMode("VKRWIN"), "delete");
}

// A regular file with the folder's name makes the creation fail for any account, whereas a folder
// made read-only would not stop an administrator.
TEST_F(Workspace, AFolderThatCannotBeMadeStopsWithItsMessage) {
    // A file where the upload folder belongs.
    maintest::WriteFile(DataRoot() + "UpLoad", "x");
    EXPECT_FALSE(vkr::MenuIni("10802"));
    // Has to be an ASSERT, because the next check indexes the first message and an empty list has
    // none.
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, B5("無法建立上傳\"") + DataRoot() + "UpLoad/\"" +
                                       B5("目錄！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀."));
    // Nothing was re-pointed and no DBPath written for a set-up that failed.
    EXPECT_EQ(RegValue("DBPath"), "");
}

TEST_F(Workspace, DamagedPeriodTablesAreFound) {
    EXPECT_FALSE(vkr::PeriodTablesReadable()); // VKRWIN points nowhere yet
    // MenuIni points VKRWIN at the period folder, so the same check is made on both sides of it:
    // false before, true after.
    ASSERT_TRUE(vkr::MenuIni("10802"));
    EXPECT_TRUE(vkr::PeriodTablesReadable());
}

// Takes a date as year, month and day, and counts years from 1911. January steps back over the
// year end: 20190105 gives December 2018, and 2018 - 1911 = 107, hence 10712. 20221101 gives
// October of year 111, hence 11110.
TEST(PeriodEntry, DefaultIsTheMonthBeforeToday) {
    EXPECT_EQ(vkr::DefaultPeriodText("20190105"), "10712");
    EXPECT_EQ(vkr::DefaultPeriodText("20190315"), "10802");
    EXPECT_EQ(vkr::DefaultPeriodText("20221101"), "11110");
}

// An empty message means the entry is accepted. Blanks and the bare edit mask both count as no
// entry, months 00 and 13 are out of range, and year 000 passes as long as the month is valid.
TEST(PeriodEntry, BlankAndBadMonthsAreRefused) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"     ", "所屬年月不可為空白，請重新輸入！"},
        {"___/__", "所屬年月不可為空白，請重新輸入！"},
        {"10800", "日期輸入錯誤，請重新輸入！"},
        {"10813", "日期輸入錯誤，請重新輸入！"},
        {"00001", ""},
        {"10802", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vkr::CheckPeriodEntry(c.text), B5(c.message)) << c.text;
    // A year typed without a month is a conversion error, not a period.
    EXPECT_THROW(vkr::CheckPeriodEntry("108  "), EConvertError);
}

class SharedDatabase : public maintest::FreshMachine {};

// The answer is an error text, "" when the path is accepted. The last folder must be exactly "DB",
// with case counting and a closing separator ignored. The test makes none of these folders, so the
// form of the path decides.
TEST_F(SharedDatabase, OnlyAFolderNamedDBIsAccepted) {
    EXPECT_EQ(vkr::SharedDbPathError("/srv/share/DB"), "");
    EXPECT_EQ(vkr::SharedDbPathError("/srv/share/DB/"), "");
    EXPECT_NE(vkr::SharedDbPathError("/srv/share/DATA"), "");
    EXPECT_NE(vkr::SharedDbPathError("/srv/share/db"), "");
}

TEST_F(SharedDatabase, ANewSharedFolderIsMadeAndThenRemembered) {
    ASSERT_TRUE(vkr::MenuIni("10802"));
    std::string before = RegValue("DBPath");
    std::string shared = root.Sub("office") + "/DB";
    fs::create_directories(shared);
    // Collects the questions put to the user, so the test can check both their number and their
    // wording.
    std::vector<std::string> asked;
    // No: nothing changes.
    EXPECT_FALSE(vkr::SetSharedDatabase(shared, [&](const std::string& q) {
        asked.push_back(q);
        return false;
    }));
    EXPECT_EQ(RegValue("DBPath"), before);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("所屬年月:10802路徑不存在，是否新增？"));
    // Yes: the period folder, its tables and the code folder are made.
    EXPECT_TRUE(vkr::SetSharedDatabase(shared, [](const std::string&) { return true; }));
    // Unlike a root that was typed into the registry, one set through this call is stored with its
    // closing separator.
    EXPECT_EQ(RegValue("DBPath"), shared + "/");
    EXPECT_TRUE(vkr::TableFileExists(shared + "/10802/VKRDB1_BUYSALE.DB"));
    // NormalizeFolder brings the alias path to one form before the comparison, so a separator at
    // the end cannot decide the result.
    EXPECT_EQ(vkr::NormalizeFolder(vkr::VkrWinDatabase().Path()), shared + "/10802");
    // "delete" is SQLite's rollback journal. WAL needs memory shared by all processes using the
    // file, which machines on a network share do not have.
    EXPECT_EQ(JournalMode("VKRWIN"), "delete");
    // A wrong folder form changes nothing.
    EXPECT_FALSE(vkr::SetSharedDatabase(root.Sub("office/data"), [](const std::string&) { return true; }));
    // The callback would have agreed, but "office/data" fails the rule for the folder name, so the
    // root from the previous call stays.
    EXPECT_EQ(RegValue("DBPath"), shared + "/");
}

// The first argument is a kind of message and not a panel number: kind 1 lands in panel 2, kind 2
// in panel 1, and kind 3 shows nothing. The four calls start the timer once, because a running
// timer is left alone.
TEST(StatusBar, PanelsAndTheTimerThatIsNotRestarted) {
    vkr::StatusBarModel bar;
    int starts = 0, beeps = 0;
    bar.OnStartTimer = [&] { ++starts; };
    bar.OnBeep = [&] { ++beeps; };
    bar.Show(0, "info");
    bar.Show(1, "error");
    bar.Show(2, "period");
    bar.Show(3, "nothing");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(bar.Panels()[0], "info");
    EXPECT_EQ(bar.Panels()[1], "period");
    EXPECT_EQ(bar.Panels()[2], "error");
    EXPECT_EQ(bar.Hint(), "error");
    // Firing clears the information and error panels but keeps the period. It also marks the timer
    // as stopped, so the next Show starts it again and the count goes from 1 to 2.
    bar.TimerFired();
    EXPECT_EQ(bar.Panels()[0], "");
    EXPECT_EQ(bar.Panels()[1], "period");
    EXPECT_EQ(bar.Panels()[2], "");
    bar.Show(0, "again");
    EXPECT_EQ(starts, 2);
}
