#include "DmFixture.h"
#include "TestFiles.h"

#include "entry/shell/VkrCodeTables.h"
#include "platform/bde/Connection.h"

#include <algorithm>
#include <fstream>
#include <functional>

using dmtest::Exec;
using dmtest::SourceData;
using dmtest::TempRoot;
using vkr::B5;

namespace {

int Count(const std::string& db, const std::string& table, const std::string& where = "") {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add("SELECT COUNT(*) AS N FROM " + table + (where.empty() ? "" : " WHERE " + where));
    q.Open();
    return static_cast<int>(q.FieldByName("N")->AsInteger());
}

// A copy of the shipped data files that a test may change.
std::string CopyData(const TempRoot& root) {
    std::string to = root.Sub("data");
    for (const auto& e : std::filesystem::directory_iterator(SourceData()))
        if (e.is_regular_file()) // the code data files (help/ holds the screens' help texts)
            std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string());
    return to + "/";
}

TEST(CodeData, LoadsIntoAFreshCodeFolder) {
    TempRoot root;
    std::string folder = root.Path() + "/DB/CODE";
    EXPECT_TRUE(vkr::InstallCodeData(folder, SourceData()));
    TDatabase db("CODE_UNDER_TEST", folder);
    for (const char* t : {"VKRDB1_APPLYER", "VKRDB1_AgentContact", "VKRDB1_CODE", "VKRDB1_ERROR",
                          "VKRDB1_INVOWORD", "VKRDB1_HEAD_BANK", "VKRDB1_HBRANCH_BANK", "VKRDB1_AUC_CODE"})
        EXPECT_TRUE(db.TableExists(t)) << t;
    EXPECT_EQ(Count("CODE_UNDER_TEST", "VKRDB1_AUC_CODE"), 165);
    EXPECT_EQ(Count("CODE_UNDER_TEST", "VKRDB1_APPLYER"), 0);
    EXPECT_GT(Count("CODE_UNDER_TEST", "VKRDB1_ERROR"), 30);
    // Texts arrive in Big5 (the case words of the asset company end in
    // blanks, which a Char field does not keep).
    TQuery q;
    q.DatabaseName = "CODE_UNDER_TEST";
    q.SQL.Add("SELECT CODE_1_NM FROM VKRDB1_AUC_CODE WHERE CODE_2 = :c");
    q.ParamByName("c").SetAsString("AF2");
    q.Open();
    EXPECT_EQ(q.FieldByName("CODE_1_NM")->AsString(), B5("北金職"));
    q.Close();
    EXPECT_EQ(vkr::InstalledCodeDataVersion(folder), vkr::ShippedCodeDataVersion(SourceData()));
    // Loading again with the same data changes nothing.
    EXPECT_FALSE(vkr::InstallCodeData(folder, SourceData()));
}

TEST(CodeData, NewerDataReplaceCodesButKeepUserRows) {
    TempRoot root;
    std::string data = CopyData(root);
    std::string folder = root.Path() + "/CODE";
    ASSERT_TRUE(vkr::InstallCodeData(folder, data));
    TDatabase db("CODE_RELOAD", folder);
    Exec("CODE_RELOAD", "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30) VALUES ('10000009', :p0)",
         {B5("甲公司")});
    Exec("CODE_RELOAD", "INSERT INTO VKRDB1_AgentContact (Agent_Ban_Idn) VALUES ('A123456789')");
    Exec("CODE_RELOAD", "DELETE FROM VKRDB1_CODE WHERE KIND = 'CT'");

    std::ofstream(data + "VERSION") << "99\n";
    {
        std::ofstream err(data + "VKRDB1_ERROR.csv", std::ios::app);
        err << "ERR9999,\"新訊息, 含逗號與\"\"引號\"\"\",ours\n";
    }
    EXPECT_TRUE(vkr::InstallCodeData(folder, data));
    EXPECT_EQ(Count("CODE_RELOAD", "VKRDB1_APPLYER"), 1);
    EXPECT_EQ(Count("CODE_RELOAD", "VKRDB1_AgentContact"), 1);
    EXPECT_EQ(Count("CODE_RELOAD", "VKRDB1_CODE", "KIND = 'CT'"), 22);
    TQuery q;
    q.DatabaseName = "CODE_RELOAD";
    q.SQL.Add("SELECT ERR_DESC FROM VKRDB1_ERROR WHERE ERR_CODE = 'ERR9999'");
    q.Open();
    EXPECT_EQ(q.FieldByName("ERR_DESC")->AsString(), B5("新訊息, 含逗號與\"引號\""));
    q.Close();
    EXPECT_EQ(vkr::InstalledCodeDataVersion(folder), 99);
}

// A file that fails the row check, or one of column names only, stops the
// whole load: the message names the file and the line, and the code
// database keeps its rows and its data version (so the next start tries
// again).
TEST(CodeData, ABrokenFileLeavesTheLoadedDataAlone) {
    const struct {
        const char* why;
        std::string file;
        // the file's new text from its shipped one
        std::function<std::string(const std::string&)> edit;
        std::string line; // " (n)" of the refused row; "" for the whole file
        const char* reason;
    } cases[] = {
        {"too few columns", "VKRDB1_AUC_CODE.csv",
         [](const std::string& t) { return t + "1,too few fields\n"; }, "last+1", "：欄位數與第一行不符"},
        {"saved in Big5", "VKRDB1_CODE.csv", [](const std::string& t) { return vkr::Utf8ToBig5(t); },
         "first non-ASCII", "：不是 UTF-8 文字"},
        {"NUL in an ID", "VKRDB1_CODE.csv",
         [](const std::string& t) { return t + "CT,Z" + std::string(1, '\0') + "9,x,,99,\n"; }, "last+1",
         "：含控制字元"},
        {"line break in a quoted field", "VKRDB1_ERROR.csv",
         [](const std::string& t) { return t + "ERR9998,\"two\nlines\",x\n"; }, "last+1", "：含控制字元"},
        {"header only", "VKRDB1_CODE.csv", [](const std::string& t) { return t.substr(0, t.find('\n') + 1); },
         "", "：檔案沒有資料列"},
        {"empty", "VKRDB1_HEAD_BANK.csv", [](const std::string&) { return std::string(); }, "",
         "：檔案沒有欄位名稱列"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempRoot root;
        std::string data = CopyData(root);
        std::string folder = root.Path() + "/CODE";
        ASSERT_TRUE(vkr::InstallCodeData(folder, data));
        TDatabase db("CODE_BROKEN", folder);
        const int before = Count("CODE_BROKEN", "VKRDB1_CODE");
        const int banks = Count("CODE_BROKEN", "VKRDB1_HEAD_BANK");
        std::ofstream(data + "VERSION") << "99\n";
        const std::string shipped = vkrtest::ReadAll(data + c.file);
        std::string line;
        if (c.line == "last+1") {
            line = " (" + std::to_string(std::count(shipped.begin(), shipped.end(), '\n') + 1) + ")";
        } else if (c.line == "first non-ASCII") {
            int n = 1;
            for (std::size_t i = 0; i < shipped.size() && static_cast<unsigned char>(shipped[i]) < 0x80; ++i)
                n += shipped[i] == '\n';
            line = " (" + std::to_string(n) + ")";
        }
        vkrtest::WriteAll(data + c.file, c.edit(shipped));
        try {
            vkr::InstallCodeData(folder, data);
            ADD_FAILURE() << "loaded";
        } catch (const vkr::ECodeDataError& e) {
            EXPECT_EQ(e.Message(), B5("資料檔格式錯誤:") + data + c.file + line + B5(c.reason));
        }
        EXPECT_EQ(Count("CODE_BROKEN", "VKRDB1_CODE"), before);
        EXPECT_EQ(Count("CODE_BROKEN", "VKRDB1_HEAD_BANK"), banks);
        EXPECT_EQ(vkr::InstalledCodeDataVersion(folder), 1);
    }
}

// A fresh code folder gets the same tables whether the empty code tables
// were made first or the data loader made them, and the data load into both.
TEST(CodeData, EitherMakerGivesTheSameCodeTables) {
    TempRoot root;
    std::string byLoader = root.Sub("loader"), byTables = root.Sub("tables");
    ASSERT_TRUE(vkr::InstallCodeData(byLoader, SourceData()));
    TDatabase a("CODE_BY_LOADER", byLoader);
    TDatabase b("CODE_BY_TABLES", byTables);
    EXPECT_EQ(vkr::CreateMissingCodeTables("CODE_BY_TABLES"), 8);
    ASSERT_TRUE(vkr::InstallCodeData(byTables, SourceData()));
    for (const std::string& t : vkr::CodeTableNames()) {
        const vkr::TableDef* da = a.Connection()->Table(t);
        const vkr::TableDef* db = b.Connection()->Table(t);
        ASSERT_TRUE(da && db) << t;
        ASSERT_EQ(da->columns.size(), db->columns.size()) << t;
        for (size_t i = 0; i < da->columns.size(); ++i) {
            EXPECT_EQ(da->columns[i].name, db->columns[i].name) << t;
            EXPECT_EQ(da->columns[i].decl, db->columns[i].decl) << t;
        }
        EXPECT_EQ(da->key, db->key) << t;
        EXPECT_EQ(Count("CODE_BY_LOADER", t), Count("CODE_BY_TABLES", t)) << t;
    }
    // Both rows of a sale format arrive, in the order of SERIAL.
    TQuery q;
    q.DatabaseName = "CODE_BY_TABLES";
    q.SQL.Add("SELECT DESCRIPTION FROM VKRDB1_CODE WHERE KIND = 'PI' AND ID = :id ORDER BY SERIAL");
    q.ParamByName("id").SetAsString("31");
    q.Open();
    std::vector<std::string> names;
    for (; !q.Eof(); q.Next())
        names.push_back(q.FieldByName("DESCRIPTION")->AsString());
    q.Close();
    EXPECT_EQ(names, (std::vector<std::string>{B5("銷項三聯式"), B5("銷項電子計算機統一發票")}));
}

TEST(CodeData, CsvFields) {
    auto rows = vkr::ParseCsv("a,\"b,c\",\"d\"\"e\"\r\n\"x\ny\", z ,\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b,c", "d\"e"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"x\ny", " z ", ""}));
}

} // namespace
