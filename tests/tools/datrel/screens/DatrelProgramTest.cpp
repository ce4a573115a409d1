// Datrel started by the installer with a step code, as a process on fixture
// installations made here; its boxes answered and recorded through the test
// interaction setting.
#include "TempFolder.h"
#include "TestFiles.h"
#include "entry/shell/VkrCodeTables.h"
#include "platform/bde/DBTables.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The folder is the database, so it has to exist before the statement runs. ExecSQL suits
// statements that return no rows, such as the CREATE TABLE and INSERT used here.
void Sql(const std::string& folder, const std::string& sql) {
    fs::create_directories(folder);
    TQuery q;
    q.DatabaseName = folder;
    q.SQL.SetText(sql);
    q.ExecSQL();
}
// The parent folders are made first, because opening a file for writing does not create them.
void Spit(const std::string& p, const std::string& s) {
    fs::create_directories(fs::path(p).parent_path());
    vkrtest::WriteAll(p, s);
}

class DatrelProgram : public ::testing::Test {
protected:
    // Only the old installation is laid out. The folder named by root is not created, so a test
    // that needs the new side must build it first. The three taxpayer rows are the count the
    // overwrite question later reports for the old system.
    void SetUp() override {
        t = tmp.Path() + "/";
        old = t + "pf/QUVO/VKR/";
        root = t + "all/Documents/quvo/vkr/";
        Sql(old + "DB/Code",
            "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(30), PRIMARY KEY(BAN))");
        for (const char* ban : {"11111111", "11111112", "11111113"})
            Sql(old + "DB/Code", std::string("INSERT INTO VKRDB1_APPLYER VALUES ('") + ban + "', 'Old')");
        // A period folder whose table holds no rows, so any row found for 11301 on the new side
        // was put there by the test.
        Sql(old + "DB/11301", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
        Spit(old + "Log/run.log", "log");
        Spit(old + "DbTxt/export.txt", "export");
    }
    // Runs Datrel with the code; the texts of its boxes, one per line.
    std::vector<std::string> Run(const QString& code, const QString& answers = {}) {
        QProcess p;
        // The system environment is kept and selected entries replaced, so that both program roots
        // and the recording file lie inside the temporary folder instead of on the real machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VKR_TEST_INTERACTION", QString::fromStdString(t + "boxes.txt"));
        env.insert("VKR_TEST_ANSWERS", answers);
        env.insert("ProgramFiles", QString::fromStdString(t + "pf"));
        env.insert("ALLUSERSPROFILE", QString::fromStdString(t + "all"));
        env.insert("XDG_DATA_HOME", QString::fromStdString(t + "drive"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(t + "run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The runtime folder is made before the start, so the child finds the path it is given.
        fs::create_directories(t + "run");
        p.setProcessEnvironment(env);
        p.start(QString(VKR_BINARY_DIR) + "/bin/Datrel", {code});
        // EXPECT is used because ASSERT needs a function returning void, so the boxes are still
        // collected after a timeout.
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        std::vector<std::string> boxes;
        std::ifstream in(t + "boxes.txt");
        for (std::string line; std::getline(in, line);)
            boxes.push_back(line);
        // Removing the record keeps a second Run in the same test from reading the boxes of the
        // first.
        fs::remove(t + "boxes.txt");
        return boxes;
    }
    // True when one box contains the whole text; a text spread over two boxes does not match.
    bool Has(const std::vector<std::string>& boxes, const std::string& text) {
        for (const auto& b : boxes)
            if (b.find(text) != std::string::npos) return true;
        return false;
    }
    vkrtest::TempFolder tmp;
    // All three end in a slash, so paths are joined by plain concatenation.
    std::string t, old, root;
};

} // namespace

TEST_F(DatrelProgram, MoveWithoutTheNewDataRootSaysSoAndDeletesNothing) {
    const auto boxes = Run("OVD_VKR");
    // ASSERT stops here on another count, because boxes[0] is read next.
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 returns 0 only when the box starts with this text.
    EXPECT_EQ(boxes[0].rfind("舊系統資料未移轉：舊系統目錄未更名，也未刪除任何檔案。", 0), 0u);
    EXPECT_NE(boxes[0].find(root + "DB/Code"), std::string::npos);
    EXPECT_EQ(vkrtest::ReadAll(old + "Log/run.log"), "log");
    EXPECT_EQ(vkrtest::ReadAll(old + "DbTxt/export.txt"), "export");
    EXPECT_TRUE(fs::exists(old + "DB/Code"));
}

TEST_F(DatrelProgram, MoveAsksWithTheRowsOfBothSidesAndNamesThePeriodsLeftBehind) {
    fs::create_directories(root + "DB/CODE");
    vkr::CreateMissingCodeTables(root + "DB/CODE");
    // One row here against three in the old table gives the counts 3 and 1 in the question.
    Sql(root + "DB/CODE", "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30) VALUES ('22222222', 'New')");
    Sql(root + "DB/11301", "CREATE TABLE \"MARK.DB\" (WHO Char(3))");
    Sql(root + "DB/11301", "INSERT INTO MARK VALUES ('new')"); // a period with rows of its own stays
    const auto boxes = Run("OVD_VKR", "7");                    // No: the new installation's taxpayers stay
    EXPECT_TRUE(Has(boxes, "VKRDB1_Applyer|檔案已存在，是否覆蓋？|舊系統 3 筆，新系統 1 筆："));
    EXPECT_TRUE(
        Has(boxes, "下列期別及檔案在新系統已存在，依規定不覆蓋新系統的檔案，舊系統的資料未移轉：||11301||"
                   "舊系統的資料保留在：" +
                       old + "752DB"));
    // The period left behind survives under 752DB, while Log is gone, unlike in the refused move
    // above.
    EXPECT_TRUE(fs::exists(old + "752DB/11301"));
    EXPECT_FALSE(fs::exists(old + "Log"));
}
