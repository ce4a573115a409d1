// The migration on a fixture tree of an old installation made here, with
// real database files.
#include "tools/datrel/Datrel.h"

#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/VkrCodeTables.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vkr::datrel;
using vkr::B5;

namespace {

using vkrtest::ReadAll;
void Spit(const std::string& p, const std::string& s) {
    fs::create_directories(fs::path(p).parent_path());
    vkrtest::WriteAll(p, s);
}
void Sql(const std::string& folder, const std::string& sql) {
    fs::create_directories(folder);
    TQuery q;
    q.DatabaseName = folder;
    q.SQL.SetText(sql);
    q.ExecSQL();
}
std::string One(const std::string& folder, const std::string& sql) {
    TQuery q;
    q.DatabaseName = folder;
    q.SQL.SetText(sql);
    q.Open();
    return q.IsEmpty() ? "<none>" : q.Fields()[0]->AsString();
}
bool Has(const std::string& folder, const std::string& table, const std::string& column) {
    auto conn = vkr::Connection::ForFolder(folder);
    const auto* def = conn->Table(table);
    if (!def) return false;
    for (const auto& c : def->columns)
        if (c.name == column) return true;
    return false;
}
int SizeOf(const std::string& folder, const std::string& table, const std::string& column) {
    auto conn = vkr::Connection::ForFolder(folder);
    const auto* def = conn->Table(table);
    for (const auto& c : def ? def->columns : std::vector<vkr::ColumnDef>{})
        if (c.name == column) return c.size;
    return 0;
}
bool Shown(const vkrtest::ScriptedInteraction& ui, const std::string& utf8) {
    for (const auto& t : ui.Texts())
        if (t.find(B5(utf8)) != std::string::npos) return true;
    return false;
}

// A raw handle on a database file in WAL mode that never checkpoints: what
// it writes stays in the journal beside the file, as after a program that
// was killed.
struct WalWriter {
    explicit WalWriter(const std::string& folder) {
        sqlite3_open((folder + "/" + vkr::kDatabaseFileName).c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    }
    ~WalWriter() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3* db = nullptr;
};

class Migration : public ::testing::Test {
protected:
    void SetUp() override {
        pf = tmp.Path() + "/pf/";
        root = tmp.Path() + "/all/Documents/quvo/vkr/";
        old = pf + "QUVO/VKR/";
        folders = {pf, root, "2-10.0.19045", tmp.Path() + "/drive"};
    }
    // The old installation: master tables and a period in their oldest form,
    // media files, logs and exports.
    void MakeOldInstallation() {
        const std::string code = old + "DB/Code";
        Sql(code,
            "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(30), VAT_LOSN_X9 Char(9), "
            "HSN_CD Char(1), AGENT_BAN_IDN Char(10), PRIMARY KEY(BAN))");
        Sql(code, "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30, HSN_CD) VALUES ('11111111', 'Old Co', 'A')");
        Sql(code, "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30, HSN_CD) VALUES ('11111112', 'Old Two', 'A')");
        Sql(code, "CREATE TABLE \"VKRDB1_AgentContact.DB\" (Agent_Ban_Idn Char(10), AGENT_HSNCD Char(1), "
                  "PRIMARY KEY(Agent_Ban_Idn))");
        Sql(code, "INSERT INTO VKRDB1_AgentContact VALUES ('A123456789', 'A')");
        Sql(code, "CREATE TABLE \"VKRDB1_CODE.DB\" (KIND Char(2), ID Char(10), DESCRIPTION Char(60), "
                  "Reference Char(20), PRIMARY KEY(KIND, ID))");
        const std::string period = old + "DB/11201";
        for (const auto& sql : vkr::CreateTableStatements('B'))
            Sql(period, sql);
        Sql(period, "ALTER TABLE VKRDB1_BUYSALE DROP PUB_INVO_MK");
        Sql(old + "DB/11301", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
        Sql(old + "DB/11301", "INSERT INTO MARK VALUES ('old')");
        Spit(old + "DB/notes.txt", "old notes");
        Spit(old + "UpLoad/Default/11201/12345678.TXT", "media");
        Spit(old + "Log/run.log", "log");
        Spit(old + "DbTxt/export.txt", "export");
    }
    // The new installation: current master tables with one taxpayer, and a
    // period of its own.
    void MakeNewInstallation() {
        const std::string code = root + "DB/CODE";
        fs::create_directories(code);
        vkr::CreateMissingCodeTables(code);
        Sql(code, "INSERT INTO VKRDB1_CODE (KIND, ID, SERIAL, DESCRIPTION) VALUES ('CT', 'H', 1, 'x')");
        Sql(code, "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30) VALUES ('22222222', 'New Co')");
        Sql(root + "DB/11301", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
        Sql(root + "DB/11301", "INSERT INTO MARK VALUES ('new')");
        Spit(root + "DB/notes.txt", "new notes");
    }

    vkrtest::TempFolder tmp;
    std::string pf, root, old;
    TFolders folders;
};

} // namespace

TEST_F(Migration, OldDataMovesAndItsTablesReachTheCurrentForm) {
    MakeOldInstallation();
    MakeNewInstallation();
    // outside data reached through a link inside the old logs stays untouched
    Spit(tmp.Path() + "/outside/keep.txt", "keep");
    fs::create_directory_symlink(tmp.Path() + "/outside", old + "Log/linked");
    // rows only in the journals of the old files, as a killed program leaves them
    WalWriter oldPeriod(old + "DB/11201"), oldMark(old + "DB/11301");
    oldPeriod.Exec("INSERT INTO VKRDB1_BUYSALE (CS_COLL_VAT_NO, BAN) VALUES ('AB12345678', '11111111')");
    oldMark.Exec("UPDATE MARK SET WHO = 'wal'");

    const struct {
        int answer;
        std::string taxpayer;
    } cases[] = {{amYes, "11111111"}, {amNo, "22222222"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        if (c.answer == amNo) { // again from the start
            fs::remove_all(pf);
            fs::remove_all(root);
            MakeOldInstallation();
            MakeNewInstallation();
        }
        vkrtest::ScriptedInteraction ui;
        std::vector<std::string> asked;
        std::string question;
        TMigration m(folders, [&](const std::string&, const std::string& name, const std::string& message) {
            asked.push_back(name);
            question = message;
            return c.answer;
        });
        ASSERT_TRUE(m.RunCode("OVD_VKR"));
        // only the taxpayer table held rows in the new installation; the
        // question says what each side holds
        EXPECT_EQ(asked, std::vector<std::string>{"VKRDB1_Applyer"});
        EXPECT_EQ(question.rfind(B5("檔案已存在，是否覆蓋？"), 0), 0u);
        EXPECT_NE(question.find(B5("舊系統 2 筆，新系統 1 筆")), std::string::npos)
            << vkr::Big5ToUtf8(question);
        const std::string code = root + "DB/CODE";
        EXPECT_EQ(One(code, "SELECT BAN FROM VKRDB1_APPLYER"), c.taxpayer);
        EXPECT_EQ(One(code, "SELECT AGENT_BAN_IDN FROM VKRDB1_AGENTCONTACT"), "A123456789");
        // the taxpayer table has the current form whichever was kept
        EXPECT_EQ(SizeOf(code, "VKRDB1_APPLYER", "BAN_NM_X30"), 60);
        EXPECT_TRUE(Has(code, "VKRDB1_APPLYER", "DECLNT_TEL_EXT_NO"));
        if (c.answer == amYes) {
            EXPECT_EQ(One(code, "SELECT BAN_NM_X30 FROM VKRDB1_APPLYER"), "Old Co");
            // the period only the old installation had came over whole, journal included
            const std::string p = root + "DB/11201";
            EXPECT_EQ(One(p, "SELECT BAN FROM VKRDB1_BUYSALE"), "11111111");
            EXPECT_TRUE(Has(p, "VKRDB1_BUYSALE", "PUB_INVO_MK"));
            EXPECT_TRUE(vkr::TableFileExists(p + "/VKRDB1_ATBANKPAY.DB"));
            EXPECT_TRUE(vkr::TableFileExists(p + "/VKRDB1_AUC_EVIDENCE.DB"));
            EXPECT_FALSE(vkr::TableFileExists(p + "/VKRDB1_BUYSALETEMP.DB"));
        }
        // what the new installation had stays, its database not mixed with the old journal
        EXPECT_EQ(One(root + "DB/11301", "SELECT WHO FROM MARK"), "new");
        EXPECT_EQ(ReadAll(root + "DB/notes.txt"), "new notes");
        EXPECT_EQ(ReadAll(root + "UpLoad/Default/11201/12345678.TXT"), "media");
        // the old folders keep their data under new names; logs and exports are gone
        EXPECT_FALSE(fs::exists(old + "DB"));
        EXPECT_TRUE(fs::exists(old + "752DB/Code/" + vkr::kDatabaseFileName));
        EXPECT_TRUE(fs::exists(old + "752UpLoad/Default/11201/12345678.TXT"));
        EXPECT_FALSE(fs::exists(old + "Log"));
        EXPECT_FALSE(fs::exists(old + "DbTxt"));
        EXPECT_EQ(ReadAll(tmp.Path() + "/outside/keep.txt"), "keep");
        EXPECT_TRUE(Shown(ui, "將舊系統Code目錄，移轉基本資料至以下目錄"));
        EXPECT_TRUE(Shown(ui, "將舊系統UpLoad目錄，移轉UpLoad資料至以下目錄"));
        EXPECT_FALSE(Shown(ui, "失敗"));
        // the period and the file both installations had are named, with where the old ones stayed
        const std::string kept =
            B5("下列期別及檔案在新系統已存在，依規定不覆蓋新系統的檔案，舊系統的資料未移轉：") +
            "\n\r11301\n\rnotes.txt\n\r" + B5("舊系統的資料保留在：") + old + "752DB";
        const auto texts = ui.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), kept), texts.end());
        if (c.answer == amYes) {
            EXPECT_EQ(One(old + "752DB/11301", "SELECT WHO FROM MARK"), "wal");
        }
    }
}

// The new installation's first start made the period in progress with empty
// tables: the old period's rows come across all the same, and the interactive
// copy still finds the old data under its new folder name.
TEST_F(Migration, AnEmptyNewPeriodTakesTheOldPeriodsRows) {
    MakeOldInstallation();
    MakeNewInstallation();
    for (int i = 0; i < 240; ++i)
        Sql(old + "DB/11201", "INSERT INTO VKRDB1_BUYSALE (CS_COLL_VAT_NO, BAN) VALUES ('AB" +
                                  std::to_string(10000000 + i) + "', '11111111')");
    const std::string fresh = root + "DB/11201";
    for (const auto& sql : vkr::CreateTableStatements('B'))
        Sql(fresh, sql);
    vkrtest::ScriptedInteraction ui;
    std::vector<std::string> asked;
    TMigration m(folders, [&](const std::string&, const std::string& name, const std::string&) {
        asked.push_back(name);
        return int(amNo);
    });
    ASSERT_TRUE(m.RunCode("OVD_VKR"));
    EXPECT_EQ(asked, std::vector<std::string>{"VKRDB1_Applyer"}); // the empty period is not asked about
    EXPECT_EQ(One(fresh, "SELECT COUNT(*) FROM VKRDB1_BUYSALE"), "240");
    EXPECT_TRUE(Has(fresh, "VKRDB1_BUYSALE", "PUB_INVO_MK")); // brought to the current form
    // only the period that holds rows in the new installation is named as kept
    const std::string kept =
        B5("下列期別及檔案在新系統已存在，依規定不覆蓋新系統的檔案，舊系統的資料未移轉：") +
        "\n\r11301\n\rnotes.txt\n\r" + B5("舊系統的資料保留在：") + old + "752DB";
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kept), texts.end());
    EXPECT_EQ(One(root + "DB/11301", "SELECT WHO FROM MARK"), "new");

    // the renamed old folders are a source of the interactive copy
    ui.Clear();
    const std::string dst = tmp.Path() + "/again/";
    fs::create_directories(dst);
    TMigration copy(folders,
                    [](const std::string&, const std::string&, const std::string&) { return int(amYes); });
    TCopyChoice choice;
    choice.source = old;
    choice.destination = dst;
    EXPECT_TRUE(copy.CopyInteractive(choice));
    EXPECT_EQ(One(dst + "DB/11201", "SELECT COUNT(*) FROM VKRDB1_BUYSALE"), "240");
    EXPECT_EQ(ReadAll(dst + "UpLoad/Default/11201/12345678.TXT"), "media");
    EXPECT_FALSE(Shown(ui, "目錄不存在"));
}

// Master data kept only in the older engine's table files cannot be read:
// the move says so instead of announcing a move that carries nothing.
TEST_F(Migration, MasterDataOfTheOlderEngineIsNamedNotAnnounced) {
    Spit(old + "DB/Code/VKRDB1_APPLYER.DB", "older engine table");
    Spit(old + "DB/Code/VKRDB1_AgentContact.DB", "older engine table");
    MakeNewInstallation();
    vkrtest::ScriptedInteraction ui;
    TMigration m(folders);
    m.MoveOldData();
    EXPECT_FALSE(Shown(ui, "將舊系統Code目錄，移轉基本資料至以下目錄"));
    EXPECT_TRUE(Shown(ui, "舊系統的基本資料為舊版資料庫引擎的資料表檔，無法移轉"));
    EXPECT_EQ(One(root + "DB/CODE", "SELECT BAN FROM VKRDB1_APPLYER"), "22222222");
}

TEST_F(Migration, WithoutTheNewCodeFolderNothingMovesAndNothingIsDeleted) {
    MakeOldInstallation();
    Sql(root + "DB/11201", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
    vkrtest::ScriptedInteraction ui;
    TMigration m(folders);
    m.MoveOldData();
    EXPECT_TRUE(fs::exists(old + "DB/Code"));
    EXPECT_TRUE(fs::exists(old + "UpLoad"));
    EXPECT_FALSE(fs::exists(root + "UpLoad"));
    EXPECT_EQ(ReadAll(old + "Log/run.log"), "log");
    EXPECT_EQ(ReadAll(old + "DbTxt/export.txt"), "export");
    // the user is told that nothing was carried and why
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Caption, B5("舊系統資料移轉"));
    EXPECT_TRUE(Shown(ui, "舊系統資料未移轉：舊系統目錄未更名，也未刪除任何檔案。"));
    EXPECT_TRUE(Shown(ui, "請先執行一次資料登錄程式"));
}

TEST_F(Migration, RenamingNeverReplacesAFolder) {
    Spit(old + "a.txt", "a");
    vkrtest::ScriptedInteraction ui;
    TMigration m(folders);
    Spit(pf + "QUVO/752VKR/b.txt", "b");
    m.RenameOldFolder();
    EXPECT_TRUE(Shown(ui, "請確認舊系統下所有執行中的檔案已關閉，再重新執行。"));
    EXPECT_EQ(ReadAll(pf + "QUVO/752VKR/b.txt"), "b");
    fs::remove_all(pf + "QUVO/752VKR");
    ui.Clear();
    m.RenameOldFolder();
    EXPECT_EQ(ReadAll(pf + "QUVO/752VKR/a.txt"), "a");
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Caption, B5("舊系統目錄更名"));
}

TEST_F(Migration, InteractiveCopyAsksByTheAnswerMode) {
    const std::string src = tmp.Path() + "/src/", dst = tmp.Path() + "/dst/";
    for (const char* n : {"a", "b", "c", "d"}) {
        Spit(src + "DB/" + n, std::string("src ") + n);
        Spit(dst + "DB/" + n, std::string("dst ") + n);
    }
    Spit(src + "DB/Code/master", "never copied");
    Spit(src + "DB/11201/fresh", "fresh");
    Spit(src + "UpLoad/m.TXT", "m");
    const struct {
        std::vector<int> answers;
        std::string want; // what a, b, c, d hold afterwards
        std::size_t questions;
        std::string report; // what the closing message says was carried and kept
    } cases[] = {
        {{amYes, amNo, amAll},
         "src a|dst b|src c|src d|",
         3,
         "已複製 5 個檔案。\n\r下列檔案已存在，未覆蓋：\n\rDB/b"},
        // again into the same destination: what the first copy brought is there now
        {{amNone},
         "dst a|dst b|dst c|dst d|",
         1,
         "已複製 0 個檔案。\n\r下列檔案已存在，未覆蓋：\n\rDB/11201/fresh\n\rDB/a\n\rDB/b\n\rDB/c\n\rDB/d\n\r"
         "UpLoad/m.TXT"},
    };
    for (const auto& c : cases) {
        for (const char* n : {"a", "b", "c", "d"})
            Spit(dst + "DB/" + n, std::string("dst ") + n);
        vkrtest::ScriptedInteraction ui;
        std::size_t asked = 0;
        TMigration m(folders, [&](const std::string&, const std::string&, const std::string&) {
            return c.answers.at(asked++);
        });
        TCopyChoice choice;
        choice.source = src;
        choice.destination = dst;
        EXPECT_TRUE(m.CopyInteractive(choice));
        std::string got;
        for (const char* n : {"a", "b", "c", "d"})
            got += ReadAll(dst + "DB/" + n) + "|";
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(asked, c.questions);
        EXPECT_FALSE(fs::exists(dst + "DB/Code"));
        EXPECT_EQ(ReadAll(dst + "DB/11201/fresh"), "fresh");
        EXPECT_EQ(ReadAll(dst + "UpLoad/m.TXT"), "m");
        // the master data this copy never carries is named
        EXPECT_EQ(ui.Texts().back(),
                  B5("移轉作業完成！\n\r" + c.report +
                     "\n\r基本資料目錄 Code（營業人、代理人基本資料）不在此作業移轉，未複製；\n\r"
                     "請以基本資料的匯出、匯入移轉。"));
    }
    // a missing source DB is said, the media files still go and the copy completes
    fs::remove_all(src + "DB");
    fs::remove_all(dst + "UpLoad");
    vkrtest::ScriptedInteraction ui;
    TMigration m(folders);
    TCopyChoice choice;
    choice.source = src;
    choice.destination = dst;
    EXPECT_TRUE(m.CopyInteractive(choice));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{B5("來源端「資料庫檔案」DB目錄不存在！"),
                                                    B5("移轉作業完成！\n\r已複製 1 個檔案。")}));
    EXPECT_EQ(ReadAll(dst + "UpLoad/m.TXT"), "m");
    // a missing destination keeps the window open
    ui.Clear();
    choice.destination = tmp.Path() + "/none/";
    EXPECT_FALSE(m.CopyInteractive(choice));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{B5("來源端「資料庫檔案」DB目錄不存在！"),
                                                    B5("目的端「申報媒體檔」目錄不存在！")}));
}

TEST_F(Migration, OlderDataRootGoesOnlyWhenItIsTheSuitesAndNotInUse) {
    const std::string docs = tmp.Path() + "/drive/Documents/";
    Spit(docs + "letter.doc", "the user's own");
    // a folder of that name that holds no data of the suite stays whole
    Spit(docs + "quvo/vkr/DB/x", "someone else's");
    vkrtest::ScriptedInteraction ui;
    TMigration(folders).RemoveOldDataRoot();
    EXPECT_EQ(ReadAll(docs + "quvo/vkr/DB/x"), "someone else's");
    // a data root of the suite: its code database, media files and logs
    fs::create_directories(docs + "quvo/vkr/DB/Code");
    vkr::CreateMissingCodeTables(docs + "quvo/vkr/DB/Code");
    Spit(docs + "quvo/vkr/UpLoad/Default/a.TXT", "media");
    Spit(docs + "quvo/vkr/Log/run.log", "log");
    Spit(docs + "quvo/vkr/private/keep.txt", "not the suite's");
    TFolders inUse = folders;
    inUse.dataRoot = docs + "quvo/vkr/";
    TMigration(inUse).RemoveOldDataRoot();
    EXPECT_TRUE(fs::exists(docs + "quvo/vkr/DB/x"));
    TFolders oldest = folders;
    oldest.osVersion = "1-4.10.1998";
    TMigration(oldest).RemoveOldDataRoot();
    EXPECT_TRUE(fs::exists(docs + "quvo/vkr/DB/x"));
    TMigration(folders).RemoveOldDataRoot();
    for (const char* gone : {"DB", "UpLoad", "Log"})
        EXPECT_FALSE(fs::exists(docs + "quvo/vkr/" + gone)) << gone;
    EXPECT_EQ(ReadAll(docs + "quvo/vkr/private/keep.txt"), "not the suite's");
    EXPECT_EQ(ReadAll(docs + "letter.doc"), "the user's own");
    // the drive of this platform is the folder the suite keeps its data root under without a shared profile
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* all = std::getenv("ALLUSERSPROFILE");
    const std::string savedXdg = xdg ? xdg : "", savedAll = all ? all : "";
    ::setenv("XDG_DATA_HOME", (tmp.Path() + "/drive").c_str(), 1);
    ::unsetenv("ALLUSERSPROFILE");
    EXPECT_EQ(DefaultFolders().driveRoot, tmp.Path() + "/drive/");
    EXPECT_EQ(DefaultFolders().dataRoot, tmp.Path() + "/drive/Documents/quvo/vkr/");
    if (all) ::setenv("ALLUSERSPROFILE", savedAll.c_str(), 1);
    if (xdg)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(Migration, EngineFilesAndTheOldEngineFolder) {
    Spit(old + "BIN/BDE/Vista/IDAPI32.CFG", "new cfg");
    Spit(pf + "Borland/Common Files/BDE/IDAPI32.CFG", "old cfg");
    ::setenv("PUBLIC", tmp.Path().c_str(), 1);
    vkrtest::ScriptedInteraction ui;
    TMigration(folders).RunCode("BDE_VKR");
    ::unsetenv("PUBLIC");
    EXPECT_EQ(ReadAll(pf + "Borland/Common Files/BDE/IDAPI32.CFG"), "new cfg");
    EXPECT_FALSE(fs::exists(old + "BIN/BDE"));
    EXPECT_TRUE(fs::exists(old + "BIN"));
    // codes count only as written
    EXPECT_FALSE(TMigration(folders).RunCode("ren_vkr"));
}

TEST_F(Migration, AnEngineErrorStopsTheUpgradeAndIsShown) {
    const std::string db = root + "DB/";
    Sql(db + "CODE", "CREATE TABLE \"VKRDB1_CODE.DB\" (KIND Char(2), ID Char(10), DESCRIPTION Char(60))");
    Sql(db + "11201", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
    Sql(db + "11301", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
    vkrtest::ScriptedInteraction ui;
    EXPECT_FALSE(TMigration(folders).UpgradeTables(db));
    ASSERT_EQ(ui.Messages.size(), 1u); // the taxpayer table is missing
    EXPECT_EQ(ui.Messages[0].Caption, B5("資料更新錯誤"));
    EXPECT_TRUE(vkr::TableFileExists(db + "11201/VKRDB1_BUYSALE.DB"));
    EXPECT_FALSE(vkr::TableFileExists(db + "11301/VKRDB1_BUYSALE.DB"));
}

TEST_F(Migration, DeletingStaysInsideTheOldInstallation) {
    Spit(old + "Log/a.log", "log");
    Spit(tmp.Path() + "/elsewhere/b.txt", "b");
    vkrtest::ScriptedInteraction ui;
    TMigration m(folders);
    for (const std::string& f : {tmp.Path() + "/elsewhere", old + "Log/../../../../elsewhere", old})
        EXPECT_FALSE(m.DeleteFolder(f)) << f;
    EXPECT_EQ(ui.Messages.size(), 3u);
    EXPECT_EQ(ReadAll(tmp.Path() + "/elsewhere/b.txt"), "b");
    EXPECT_TRUE(m.DeleteFolder(old + "Log"));
    EXPECT_FALSE(fs::exists(old + "Log"));
}
