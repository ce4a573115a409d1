// The check program's period workspace on empty and prepared folders.

#include "check/shell/VKRWS003.h"
#include "CheckFixture.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/win/Registry.h"

#include <algorithm>

using namespace chktest;
using vkr::B5;

namespace {

// The tests call IniCheck with a period and look at what it leaves behind: folders, tables,
// registry settings, global paths, log lines and messages. A run that succeeds needs a valid
// period, a readable settings store, the CODE folder under the database root and folders that can
// be made. The tests for failures take away one of these at a time and check that one message
// appears and that later steps left nothing. CodeFolder and SetReg prepare the ground before the
// call; Reg and Columns read the outcome after it.
class Workspace : public CheckInstall {
protected:
    // The key is opened anew for each read, so the value includes what IniCheck has written since
    // the last one.
    std::string Reg(const std::string& name) {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        return reg.ReadString(name);
    }
    void SetReg(const std::string& name, const std::string& value) {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.WriteString(name, value);
    }
    // The code folder the data-entry program's first start makes.
    void CodeFolder(const std::string& dbRoot) { fs::create_directories(dbRoot + "CODE"); }
    // Names come in the order of the table definition. A table that is not found gives an empty
    // list, which the callers' size checks catch before they index into it.
    std::vector<std::string> Columns(const std::string& folder, const std::string& table) {
        std::vector<std::string> out;
        auto conn = vkr::Connection::ForFolder(folder);
        if (const vkr::TableDef* t = conn->Table(table))
            for (const auto& c : t->columns)
                out.push_back(c.name);
        return out;
    }
};

// This is the full path through the set-up with no DBPath stored beforehand, so the database root
// falls back to DB under the program root.
TEST_F(Workspace, FirstRunMakesEveryFolderTableAndSetting) {
    CodeFolder(Root() + "DB/");
    ASSERT_TRUE(chk::IniCheck("11203"));
    EXPECT_TRUE(asked.empty());
    const std::string root = Root();
    for (const char* f : {"UpLoad", "UpLoad/Default/11203", "UpLoad/BackUp/11203", "Log",
                          "UpLoad/ApplyTET/11203", "DbTxt", "DB/11203"})
        EXPECT_TRUE(fs::is_directory(root + f)) << f;
    // The period passed in is the month of the data; the filing month is the one after it, so
    // 11203 gives 11204.
    EXPECT_EQ(gDATAYM, "11203");
    EXPECT_EQ(gApplyYM, "11204");
    EXPECT_EQ(gDefault, root + "UpLoad/Default/11203/");
    EXPECT_EQ(gHomePath, tmp.Path() + "/home/");
    EXPECT_EQ(gBinPath, tmp.Path() + "/home/Bin/");
    // The hand-over files go to a folder of this user alone.
    EXPECT_EQ(fs::status(gUpLoadPath).permissions() & fs::perms::all, fs::perms::owner_all);

    const std::string period = root + "DB/11203/";
    for (const char* t : {"VKRDB2_STAT", "VKRDB1_TXTTP", "VKRDB1_T03TP", "VKRDB1_LAST_UPLOAD",
                          "VKRDB1_BUYSALETEMP", "VKRDB1_MOTOPRS", "VKRDB1_TAX_RTN", "VKRDB1_ATBANKPAY"})
        EXPECT_TRUE(vkr::TableFileExists(period + t + ".DB")) << t;
    auto rtn = Columns(period, "VKRDB1_TAX_RTN");
    // The assert has to stop the test on a wrong count, because the next lines read indexes 109
    // and 110, the last two of 111.
    ASSERT_EQ(rtn.size(), 111u);
    EXPECT_EQ(rtn[109], "SP_BK_5_AMT");
    EXPECT_EQ(rtn[110], "SP_BK_5_TAX");
    auto stat = Columns(period, "VKRDB2_STAT");
    ASSERT_EQ(stat.size(), 19u);
    EXPECT_EQ(stat.back(), "PAY_NUMS");

    EXPECT_EQ(Reg("DBPath"), root + "DB/");
    EXPECT_EQ(Reg("VKRHome"), gHomePath);
    EXPECT_EQ(Reg("ssl_ip"), "filing.example.test");
    EXPECT_EQ(gSSLUploadIPAddr, chk::FilingHost(false));
    {
        vkr::Registry reg;
        // Opening with false does not create the key, so this block finds only what IniCheck
        // stored. The two proxy values need only exist; their content is not tested.
        reg.OpenKey("Software\\Quvo\\Vkr", false);
        EXPECT_TRUE(reg.ValueExists("proxy_ip"));
        EXPECT_TRUE(reg.ValueExists("proxy_port"));
    }
    // The list names some of the step lines, enough to fix the order of the stages without tying
    // the test to each step.
    EXPECT_TRUE(InOrder(Lines(gLogFile), {B5("< 審核程式 >"), "IniCheck step-1", "IniCheck step-5",
                                          "IniCheck step-8", "IniCheck step-9", "IniCheck step-15",
                                          "IniCheck step-16", "IniCheck step-17", "IniCheck step-18End"}));
    EXPECT_TRUE(fs::exists(gBHCheckLogFile));
    EXPECT_NE(gBHCheckLogFile.find("/Log/VkrBHCheck-"), std::string::npos);
}

TEST_F(Workspace, SecondRunKeepsSettingsAndExistingTables) {
    CodeFolder(Root() + "DB/");
    ASSERT_TRUE(chk::IniCheck("11203"));
    // Both values differ from what the first run stored, so a second run that wrote its defaults
    // again would be noticed.
    SetReg("VKRHome", "/elsewhere/");
    SetReg("ssl_ip", "host.test");
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // The row serves as a marker: if the second run made the table anew, the count below would be
    // 0.
    q.SQL.Add("INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD) VALUES ('11203', '12345675', '21')");
    q.ExecSQL();

    ASSERT_TRUE(chk::IniCheck("11203"));
    EXPECT_EQ(Reg("VKRHome"), "/elsewhere/");
    EXPECT_EQ(gSSLUploadIPAddr, "host.test");
    TQuery c;
    c.DatabaseName = "VKRWIN";
    c.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB2_STAT");
    c.Open();
    EXPECT_EQ(c.FieldByName("N")->AsInteger(), 1);
    // The log was started again: one set-up's lines.
    auto lines = Lines(gLogFile);
    // Both runs write this line, so a log that was only appended to would give 2.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("IniCheck step-18End") != std::string::npos; }),
              1);
}

TEST_F(Workspace, SharedDatabaseFolderMovesOnlyTheTables) {
    std::string shared = tmp.Sub("share/DB");
    CodeFolder(shared + "/");
    // The path is stored without a slash at the end. IniCheck has to add one, because the period
    // and CODE folders are joined straight onto gDBPath.
    SetReg("DBPath", shared);
    ASSERT_TRUE(chk::IniCheck("11112"));
    EXPECT_EQ(gDBPath, shared + "/");
    EXPECT_TRUE(vkr::TableFileExists(shared + "/11112/VKRDB2_STAT.DB"));
    // opened as the data-entry program opens a shared folder: no write-ahead log
    EXPECT_TRUE(vkr::IsUnderSharedRoot(shared + "/11112/"));
    EXPECT_FALSE(fs::exists(shared + "/11112/" + vkr::kDatabaseFileName + "-wal"));
    EXPECT_FALSE(fs::exists(shared + "/CODE/" + vkr::kDatabaseFileName + "-wal"));
    // Nothing of the period's database may appear under the local root, while the upload folders
    // stay there.
    EXPECT_FALSE(fs::exists(Root() + "DB/11112"));
    EXPECT_TRUE(fs::is_directory(Root() + "UpLoad/Default/11112"));
    EXPECT_EQ(chk::WinDatabase().Path(), shared + "/11112/");
    EXPECT_EQ(chk::CodeDatabase().Path(), shared + "/CODE/");
}

TEST_F(Workspace, DebugModeShowsTheDatabasePathsFirst) {
    CodeFolder(Root() + "DB/");
    SetReg("DebugMode", "1");
    ASSERT_TRUE(chk::IniCheck("11203"));
    ASSERT_EQ(asked.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the code path after it open.
    EXPECT_EQ(asked[0].rfind("VKRWIN=" + Root() + "DB/11203/\rVKRCODE=", 0), 0u);
    // Only the value 1 is shown to turn debug mode on; Y leaves it off, and the second run also
    // has to set gDebug back to false.
    SetReg("DebugMode", "Y");
    asked.clear();
    ASSERT_TRUE(chk::IniCheck("11203"));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(gDebug);
}

// A period that is not a ROC year-month never reaches a folder or table name.
TEST_F(Workspace, BadPeriodIsRefusedBeforeAnyFolder) {
    // The values fail in different ways: empty, four characters, month 13, month 00, a letter, a
    // path of five characters, six digits, and a blank at the end. The path has the right length,
    // so a length check alone would let it through.
    for (const std::string p : {"", "1120", "11213", "11200", "1a203", "../..", "112031", "11203 "}) {
        // Messages pile up in asked, so it is emptied to make the count of one hold for each
        // value.
        asked.clear();
        EXPECT_FALSE(chk::IniCheck(p)) << p;
        ASSERT_EQ(asked.size(), 1u) << p;
        EXPECT_EQ(asked[0], chk::BadPeriodMessage(p));
    }
    EXPECT_FALSE(fs::exists(Root() + "DB"));
    EXPECT_FALSE(fs::exists(Root() + "UpLoad"));
    // The outer values pass: year 999 with month 12, and year 000 with month 01.
    EXPECT_TRUE(chk::IsRocPeriod("99912"));
    EXPECT_TRUE(chk::IsRocPeriod("00001"));
}

// Before the data-entry program has ever run there is no code database: the
// check says to start that program once, and opens no table.
TEST_F(Workspace, WithoutTheCodeFolderTheDataEntryProgramComesFirst) {
    // CodeFolder is left out on purpose here. The message has to name the missing folder as well
    // as the program to start.
    EXPECT_FALSE(chk::IniCheck("11203"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("請先執行一次建檔程式")), std::string::npos);
    EXPECT_NE(asked[0].find(Root() + "DB/CODE/"), std::string::npos);
    EXPECT_FALSE(vkr::TableFileExists(Root() + "DB/11203/VKRDB2_STAT.DB"));
}

// A settings store that cannot be read stops the set-up with the store's
// name: the check never goes on with the default folders.
TEST_F(Workspace, AnUnreadableSettingsStoreStopsTheSetUp) {
    // The code folder is there, so the store is the one obstacle and the message can be put down
    // to it.
    CodeFolder(Root() + "DB/");
    const std::string store = vkr::RegistryFile(vkr::RegRoot::CurrentUser);
    // Removing a path that does not exist is no error in std::filesystem, so this works whether or
    // not the store has been written yet.
    fs::remove(store);
    fs::create_directories(store); // a folder where the file should be
    EXPECT_FALSE(chk::IniCheck("11203"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(store), std::string::npos);
    EXPECT_FALSE(fs::exists(Root() + "DB/11203"));
    // The same call also removes an empty directory, which frees the path for a normal store file.
    fs::remove(store);
}

// A folder that cannot be made ends the set-up with its message, and nothing
// after it is built.
TEST_F(Workspace, FolderThatCannotBeMadeEndsTheSetUp) {
    fs::create_directories(Root() + "UpLoad/Default");
    // A plain file stands where a parent folder is needed, so BackUp/11203 cannot be made below
    // it. UpLoad/Default exists already, so the set-up gets as far as this step.
    vkrtest::WriteAll(Root() + "UpLoad/BackUp", "not a folder");
    EXPECT_FALSE(chk::IniCheck("11203"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("無法建立系統備份目錄") + "\"" + Root() + "UpLoad/BackUp/11203/\"" +
                            B5("！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀."));
    EXPECT_FALSE(fs::exists(Root() + "DB/11203"));
    auto lines = Lines(gLogFile);
    // The log shows where the set-up ended: step 10 was written and step 11 was not.
    EXPECT_TRUE(InOrder(lines, {"IniCheck step-10"}));
    EXPECT_FALSE(InOrder(lines, {"IniCheck step-11"}));
}

} // namespace
