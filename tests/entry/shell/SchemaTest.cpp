/*
 * Checks, on SQLite databases in a scratch folder, that tables are created with the expected
 * columns and keys and that old-form tables are brought up to date once, with a second run
 * changing nothing. Two databases are set up under the names VKRWIN (a period's tables) and
 * VKRCODE (the code tables), which is how free functions such as CreateAllTable find them with no
 * handle passed. The Upgrades fixture adds old-form tables, four taxpayers and a filled context; a
 * test then adjusts tables or context, runs one step or the entire upgrade, and reads the outcome
 * back through table definitions, plain SQL or a full dump.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/VkrCodeTables.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/DbTestUtil.h"
#include "platform/core/Big5.h"
#include "Comm/VkrFolders.h"

using vkr::B5;

namespace {

// GoogleTest builds a new fixture object for every test, so both databases begin in new folders
// without tables, and a test has to create what it reads.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        win.SetDatabaseName("VKRWIN");
        // The folder name is independent of ctx.DataYM: the period rules read the context, so a
        // test can set DataYM to 10001 while the tables stay in this 10012 folder.
        win.SetPath(tmp.Sub("10012"));
        code.SetDatabaseName("VKRCODE");
        code.SetPath(tmp.Sub("CODE"));
    }
    // Null when the database has no such table. Tests that dereference the result directly rely on
    // having created the table just before.
    const vkr::TableDef* Def(TDatabase& db, const std::string& table) {
        return db.Connection()->Table(table);
    }
    // Names in table order, which tests use to check where a column was added. A missing table
    // gives an empty list, the same as a table with no columns, so check Def as well where that
    // difference matters.
    std::vector<std::string> Columns(TDatabase& db, const std::string& table) {
        std::vector<std::string> out;
        if (const auto* d = Def(db, table))
            for (const auto& c : d->columns)
                out.push_back(c.name);
        return out;
    }
    void Exec(TDatabase& db, const std::string& sql) { db.Execute(sql); }
    // Everything a database holds: table statements and all rows.
    std::string Dump(TDatabase& db) {
        // Reads through the SQLite handle, past the query classes under test. The stored CREATE
        // statement is part of the text, so a column added to an empty table changes the dump too;
        // indexes are left out.
        sqlite3* h = db.Connection()->db();
        // Copies the complete result before returning, so the outer statement is already finalized
        // when the nested SELECT for each table runs.
        auto rows = [h](const std::string& sql) {
            std::vector<std::vector<std::string>> out;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<std::string> r;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    // SQLite hands back a null pointer for SQL NULL. The marker keeps NULL apart
                    // from an empty string, so an upgrade that turned one into the other would
                    // show as a difference.
                    auto* v = sqlite3_column_text(st, i);
                    r.push_back(v ? reinterpret_cast<const char*>(v) : "<null>");
                }
                out.push_back(r);
            }
            sqlite3_finalize(st);
            return out;
        };
        std::string out;
        // Tables by name and rows by rowid give a fixed order, without which two dumps of the same
        // content could not be compared as strings.
        for (const auto& t : rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            out += t[0] + ":" + t[1] + "\n";
            for (const auto& r : rows("SELECT * FROM \"" + t[0] + "\" ORDER BY rowid")) {
                for (const auto& v : r)
                    out += v + "|";
                out += "\n";
            }
        }
        return out;
    }
    std::string One(TDatabase& db, const std::string& sql) {
        TQuery q;
        q.DatabaseName = db.DatabaseName();
        q.SQL.Add(sql);
        q.Open();
        return q.IsEmpty() ? "<none>" : q.Fields()[0]->AsString();
    }

    // Declared before the databases because members are destroyed in reverse order: win and code
    // go first, then the folder that holds their files.
    vkrtest::TempFolder tmp;
    TDatabase win, code;
};

// ---------------------------------------------------------------- creation

TEST_F(Folders, CreateAllTableMakesTheTwelveTablesWithTheirKeys) {
    CreateAllTable();
    // An empty key list means that the table is declared without a primary key, as for
    // VKRDB1_BUYSALETEMP.
    struct Expect {
        const char* table;
        size_t columns;
        std::vector<std::string> key;
    } expects[] = {
        {"VKRDB1_DEDUCT", 93, {"BAN", "FLG_TMS"}},
        {"VKRDB1_TAX_RTN", 109, {"BAN", "TOTAL_PAID_MK", "DATA_TP"}},
        {"VKRDB1_BUYSALE", 23, {"BAN", "SERIAL_NO_N7"}},
        {"VKRDB1_BUY_INVO", 7, {"INVO_TRACK", "INVO_B_NO", "INVO_E_NO"}},
        {"VKRDB1_ZTX_S_AMT", 22, {"BAN", "ITEM_NO"}},
        {"VKRDB1_MOTOPRS", 22, {"BAN", "SERIAL_NO_N7"}},
        {"VKRDB1_TXTTP", 11, {"BAN", "SERIAL_NO_N7"}},
        {"VKRDB1_T03TP", 11, {"BAN", "SERIAL_NO_N7"}},
        {"VKRDB1_LAST_UPLOAD", 12, {"BAN", "HSN_CD"}},
        {"VKRDB1_BUYSALETEMP", 6, {}},
        {"VKRDB1_ADJU_TAX", 23, {"BAN", "DATA_YR", "DATA_MM"}},
        {"VKRDB1_FIXED_ASSETS_REFUND", 17, {"BAN", "ITEM_NO"}},
    };
    for (const auto& e : expects) {
        const vkr::TableDef* d = Def(win, e.table);
        // Stops the test on a missing table, since the next two lines dereference d.
        ASSERT_NE(d, nullptr) << e.table;
        EXPECT_EQ(d->columns.size(), e.columns) << e.table;
        EXPECT_EQ(d->key, e.key) << e.table;
    }
    // These two have makers of their own, CreateTable('G') and CreateVKRDB1ATBANKPAYTable, so a
    // new period needs those calls besides CreateAllTable.
    EXPECT_EQ(Def(win, "VKRDB1_AUC_EVIDENCE"), nullptr);
    EXPECT_EQ(Def(win, "VKRDB1_ATBANKPAY"), nullptr);

    // Types and widths as declared.
    TTable t;
    t.DatabaseName = "VKRWIN";
    // The ".DB" spelling and the bare name used with Def reach the same table.
    t.TableName = "VKRDB1_FIXED_ASSETS_REFUND.DB";
    t.Open();
    EXPECT_EQ(t.FieldByName("FIXED_ASSETS_NM")->Size(), 150);
    EXPECT_EQ(t.FieldByName("FIXED_ASSETS_USE")->DataType(), ftBlob);
    EXPECT_EQ(t.FieldByName("ITEM_NO")->DataType(), ftInteger);
    EXPECT_EQ(t.FieldByName("FIXED_ASSETS_AMT")->DataType(), ftFloat);
    // The last place matters: a column added with ALTER TABLE lands at the end, so a fresh table
    // and an upgraded one agree in column order.
    EXPECT_EQ(Columns(win, "VKRDB1_BUYSALE").back(), "PUB_INVO_MK");

    // The two indexes of the invoice table.
    std::map<std::string, std::string> idx;
    sqlite3_stmt* st = nullptr;
    // The indexes SQLite makes by itself for primary keys have a NULL sql entry; the filter leaves
    // those with a statement of their own.
    sqlite3_prepare_v2(win.Connection()->db(),
                       "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        idx[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    // Counted before the lookups, because idx[...] would add an empty entry for a name that is
    // missing.
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_NE(idx["BUYSALE_IDX1"].find("(BUYER_BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO)"), std::string::npos);
    EXPECT_NE(idx["BUYSALE_IDX2"].find("(SELLER_BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO)"), std::string::npos);
}

TEST_F(Folders, CreateTableByLetter) {
    // A global that CreateTable's logging uses; it is cleared at the end so that later tests do
    // not log into this test's scratch folder.
    gLogFile = tmp.Path() + "/VKR.log";
    NewVkrLog(gLogFile);
    CreateTable('G');
    CreateTable('P');
    EXPECT_TRUE(Def(win, "VKRDB1_AUC_EVIDENCE")->key.empty());
    EXPECT_TRUE(Def(win, "VKRDB1_BUYSALETEMP")->key.empty());
    EXPECT_EQ(Columns(win, "VKRDB1_AUC_EVIDENCE").size(), 18u);
    CreateTable('Q'); // no such table: nothing made, no error
    EXPECT_TRUE(vkr::CreateTableStatements('Q').empty());
    // An existing table is an engine error for the caller.
    EXPECT_THROW(CreateTable('G'), EDBEngineError);
    // The statement's own form: the deduction table has a blank before "(".
    EXPECT_EQ(vkr::CreateTableStatements('D')[0].rfind("CREATE TABLE \"VKRDB1_DEDUCT.DB\" (\r\n", 0), 0u);
    // rfind with position 0 tries a match at the very start alone, so a result of 0 means "begins
    // with". Here no blank stands before the bracket, unlike the deduction table.
    EXPECT_EQ(vkr::CreateTableStatements('T')[0].rfind("CREATE TABLE \"VKRDB1_TAX_RTN.DB\"(\r\n", 0), 0u);
    EXPECT_NE(vkr::CreateTableStatements('G')[0].find("CREATE_DATE             Char(7))"), std::string::npos);
    // One letter can stand for several statements, so a caller has to run the whole list.
    EXPECT_EQ(vkr::CreateTableStatements('B').size(), 3u);

    // One log line per call, also for the failed and the unknown letter.
    std::ifstream in(gLogFile);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> ends;
    // The searched text is 18 characters long, so for "End of CreateTableG" found at p the letter
    // is at p + 18. Searching on from p + 1 finds the next call's line.
    for (size_t p = log.find("End of CreateTable"); p != std::string::npos;
         p = log.find("End of CreateTable", p + 1))
        ends.push_back(log.substr(p + 18, 1));
    EXPECT_EQ(ends, (std::vector<std::string>{"G", "P", "Q", "G"}));
    gLogFile.clear();
}

TEST_F(Folders, CodeTablesAreCreatedEmptyOnce) {
    // The result is the number of tables made: 8 in an empty folder, then 0 because existing ones
    // are left alone.
    EXPECT_EQ(vkr::CreateMissingCodeTables("VKRCODE"), 8);
    EXPECT_EQ(vkr::CreateMissingCodeTables("VKRCODE"), 0);
    for (const auto& name : vkr::CodeTableNames())
        EXPECT_EQ(One(code, "SELECT COUNT(*) FROM \"" + name + ".DB\""), "0") << name;
    // Sale formats 31, 32 and 35 have two rows each, told apart by SERIAL.
    EXPECT_EQ(Def(code, "VKRDB1_CODE")->key, (std::vector<std::string>{"KIND", "ID", "SERIAL"}));
}

// ---------------------------------------------------------------- upgrades

class Upgrades : public Folders {
protected:
    // The base part must run first to give the databases their paths. The tables come next, and
    // tbApplyer is opened last because it needs its table to exist.
    void SetUp() override {
        Folders::SetUp();
        // Code tables in their oldest form.
        Exec(code, "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(30), VAT_LOSN_X9 "
                   "Char(9), HSN_CD Char(1), "
                   "AGENT_BAN_IDN Char(10), PRIMARY KEY(BAN))");
        Exec(code, "CREATE TABLE \"VKRDB1_AgentContact.DB\" (Agent_Ban_Idn Char(10), AGENT_HSNCD Char(1), "
                   "PRIMARY KEY(Agent_Ban_Idn))");
        // The old key is KIND and ID; a newly made code table has SERIAL as a third part.
        Exec(code, "CREATE TABLE \"VKRDB1_CODE.DB\" (KIND Char(2), ID Char(10), DESCRIPTION Char(60), "
                   "Reference Char(20), PRIMARY KEY(KIND, ID))");
        // The description 'x' stands for any outdated text, so a test can tell that the county
        // name was really written.
        Exec(code, "INSERT INTO VKRDB1_CODE VALUES ('CT', 'H', 'x', '')");
        // The four rows cover the data rules: the first and third are in county E with numbers
        // that change, the second has the first one's number but county D and must keep it, and
        // the fourth has county L, which the merge turns into B. The Big5 name shows whether text
        // survives the widening.
        AddTaxpayer("11111111", B5("甲公司股份有限公司"), "050112345", "E");
        AddTaxpayer("22222222", "Beta", "050112345", "D");
        AddTaxpayer("33333333", "Gamma", "090100007", "E");
        AddTaxpayer("44444444", "Delta", "012345678", "L");
        // Period tables of an old version.
        CreateAllTable();
        // Needed besides CreateAllTable, which does not make VKRDB1_AUC_EVIDENCE.
        CreateTable('G');
        // Old tables are made by removing later columns from current ones, so the rest of the form
        // stays in step with the creation statements.
        Exec(win, "ALTER TABLE VKRDB1_BUYSALE DROP PUB_INVO_MK");
        Exec(win, "ALTER TABLE VKRDB1_MOTOPRS DROP CAR_TYPE");
        for (const char* c : {"DECL_MK", "DECLNT_IDN", "DECLNT", "DECLNT_TEL", "DECLNT_CER",
                              "FRN_INS_RVNU_AMT", "FRN_INS_RVNU_TAX", "FRN_ELEVEN_INDUS_AMT",
                              "FRN_ELEVEN_INDUS_TAX", "FRN_OTH_AMT", "FRN_OTH_TAX"})
            Exec(win, std::string("ALTER TABLE VKRDB1_TAX_RTN DROP ") + c);
        Exec(win, "CREATE TABLE \"VKRDB1_ATBANKPAY.DB\" (DATA_YYMM Char(5), HSN_CD Char(1), BAN Char(8), "
                  "PAY_MODE Char(1), "
                  "PRIMARY KEY(DATA_YYMM, HSN_CD, BAN))");
        // One row for each outcome of the new BILL_MK column: W becomes Y, while C and NULL become
        // N. The NULL row matters because an SQL comparison with NULL is neither true nor false.
        Exec(win, "INSERT INTO VKRDB1_ATBANKPAY VALUES ('10012', 'E', '11111111', 'W')");
        Exec(win, "INSERT INTO VKRDB1_ATBANKPAY VALUES ('10012', 'L', '22222222', 'C')");
        Exec(win, "INSERT INTO VKRDB1_ATBANKPAY VALUES ('10012', 'A', '33333333', NULL)");
        // A neutral start: 10003 is outside the merge and the renumbering, and the date is the
        // last day of the old county name. Tests of those rules set their own values.
        ctx.DataYM = "10003";
        ctx.Today = "20141224";
        // The context borrows the fixture's table and, through the warning callback, the fixture
        // itself; all are members and so live equally long.
        ctx.tbApplyer = &tbApplyer;
        // Keeps warnings as "caption:text" in place of a message box, so a test can count them and
        // check how they begin.
        ctx.Warning = [this](const std::string& caption, const std::string& text) {
            warnings.push_back(caption + ":" + text);
        };
        // Open during the upgrades on purpose of the test: the steps have to cope with a table in
        // use, and the tests check whether it is open afterwards.
        tbApplyer.DatabaseName = "VKRCODE";
        tbApplyer.TableName = "VKRDB1_Applyer.DB";
        tbApplyer.Open();
    }
    // Bound parameters take the Big5 bytes of the name as they are, with no quoting in the SQL
    // text. Columns not listed stay NULL.
    void AddTaxpayer(const std::string& ban, const std::string& name, const std::string& losn,
                     const std::string& hsn) {
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add(
            "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30, VAT_LOSN_X9, HSN_CD) VALUES (:b, :n, :l, :h)");
        q.ParamByName("b").SetAsString(ban);
        q.ParamByName("n").SetAsString(name);
        q.ParamByName("l").SetAsString(losn);
        q.ParamByName("h").SetAsString(hsn);
        q.ExecSQL();
    }
    // Compares names exactly, including case, and answers false for a missing table as well.
    bool Has(TDatabase& db, const std::string& table, const std::string& column) {
        for (const auto& c : Columns(db, table))
            if (c == column) return true;
        return false;
    }

    TTable tbApplyer;
    TSchemaUpgradeContext ctx;
    std::vector<std::string> warnings;
};

TEST_F(Upgrades, StartBringsOldTablesUpToDate) {
    vkr::RunSchemaUpgrades(ctx);

    // One row with Y and two with N account for all three payment rows, so none is left without a
    // mark.
    EXPECT_EQ(One(win, "SELECT BAN FROM VKRDB1_ATBANKPAY WHERE BILL_MK = 'Y'"), "11111111");
    EXPECT_EQ(One(win, "SELECT COUNT(*) FROM VKRDB1_ATBANKPAY WHERE BILL_MK = 'N'"), "2");

    for (const char* c : {"DECL_MK", "DECLNT_IDN", "DECLNT", "DECLNT_TEL_AREA_NO", "DECLNT_CER",
                          "DECLNT_TEL_NO", "DECLNT_TEL_EXT_NO"})
        EXPECT_TRUE(Has(code, "VKRDB1_APPLYER", c)) << c;
    TQuery names;
    names.DatabaseName = "VKRCODE";
    names.SQL.Add("SELECT * FROM VKRDB1_APPLYER WHERE BAN = '11111111'");
    names.Open();
    // The column went from Char(30) to 60 under its old name with its content intact, and no
    // BAN_NM_X60 may remain beside it.
    EXPECT_EQ(names.FieldByName("BAN_NM_X30")->Size(), 60);
    EXPECT_EQ(names.FieldByName("BAN_NM_X30")->AsString(), B5("甲公司股份有限公司"));
    EXPECT_EQ(names.FindField("BAN_NM_X60"), nullptr);

    EXPECT_TRUE(Has(win, "VKRDB1_MOTOPRS", "CAR_TYPE"));
    for (const char* c :
         {"DECL_MK", "DECLNT_CER", "FRN_INS_RVNU_AMT", "FRN_OTH_TAX", "SP_BK_5_AMT", "SP_BK_5_TAX"})
        EXPECT_TRUE(Has(win, "VKRDB1_TAX_RTN", c)) << c;
    for (const char* c : {"REFUND_NUMS", "REFUND_DEBIT_NUMS", "REFUND_PAY_NUMS", "ADJU_TAX_NUMS",
                          "FAR_APLY_NUMS", "AUC_APLY_NUMS", "T02_CRC", "T08_CRC", "UPD_SUCCESS_NO"})
        EXPECT_TRUE(Has(win, "VKRDB1_LAST_UPLOAD", c)) << c;
    EXPECT_TRUE(Has(win, "VKRDB1_AUC_EVIDENCE", "CREDIT_DED_CD"));
    EXPECT_TRUE(Has(win, "VKRDB1_BUYSALE", "PUB_INVO_MK"));
    EXPECT_EQ(One(code, "SELECT DESCRIPTION FROM VKRDB1_CODE WHERE KIND = 'CT' AND ID = 'H'"), B5("桃園縣"));
    // period 10003: neither the county merge nor the renumbering
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(One(code, "SELECT HSN_CD FROM VKRDB1_APPLYER WHERE BAN = '44444444'"), "L");
    EXPECT_TRUE(tbApplyer.Active()); // opened again after its table changed
}

TEST_F(Upgrades, SecondRunChangesNothing) {
    vkr::RunSchemaUpgrades(ctx);
    // Taken after the first run, so the comparison covers the second run alone.
    std::string codeBefore = Dump(code), winBefore = Dump(win);
    // A check answers true when it altered its table, so here they must all be false. The dumps
    // below also catch changes that the result does not report.
    EXPECT_FALSE(CheckATBANKPAYTable(ctx));
    EXPECT_FALSE(CheckAPPLYERTable(ctx));
    EXPECT_FALSE(CheckMOTOPRSTable(ctx));
    EXPECT_FALSE(CheckLAST_UPLOADTable(ctx));
    EXPECT_FALSE(CheckAUC_Table(ctx));
    EXPECT_FALSE(CheckBUYSALETable(ctx));
    vkr::RunSchemaUpgrades(ctx);
    EXPECT_EQ(Dump(code), codeBefore);
    EXPECT_EQ(Dump(win), winBefore);
}

TEST_F(Upgrades, CurrentTaxpayerTableKeepsItsFormButDeclMarksMove) {
    Exec(code, "DROP TABLE VKRDB1_APPLYER");
    Exec(code, vkr::CodeTableStatement("VKRDB1_APPLYER"));
    Exec(code, "INSERT INTO VKRDB1_APPLYER (BAN, DECL_MK) VALUES ('1', '3'), ('2', '4'), ('3', '1')");
    std::string before = Columns(code, "VKRDB1_APPLYER").size() == 24 ? "ok" : "bad";
    EXPECT_EQ(before, "ok");
    // False although the call rewrites DECL_MK in the rows: the result tells of the table's form,
    // not of its data.
    EXPECT_FALSE(CheckAPPLYERTable(ctx));
    EXPECT_EQ(Columns(code, "VKRDB1_APPLYER").size(), 24u);
    // '3' and '4' both become '2', which gives the count of 2; '1' stays as it was.
    EXPECT_EQ(One(code, "SELECT COUNT(*) FROM VKRDB1_APPLYER WHERE DECL_MK = '2'"), "2");
    EXPECT_EQ(One(code, "SELECT DECL_MK FROM VKRDB1_APPLYER WHERE BAN = '3'"), "1");
}

TEST_F(Upgrades, FailedWideningLeavesTheNamesAsTheyWere) {
    Exec(code, "DROP TABLE VKRDB1_APPLYER");
    // Char(30) makes the check start widening, and DECL_MK '3' is a mark it would otherwise move
    // to '2'.
    Exec(code,
         "CREATE TABLE VKRDB1_APPLYER (BAN Char(8), BAN_NM_X30 Char(30), DECL_MK Char(1), PRIMARY KEY(BAN))");
    Exec(code, "INSERT INTO VKRDB1_APPLYER VALUES ('1', 'Old name', '3')");
    // an index on the name makes the step that drops the old column fail
    Exec(code, "CREATE INDEX NAME_IDX ON VKRDB1_APPLYER (BAN_NM_X30)");
    std::string before = Dump(code);
    EXPECT_THROW(CheckAPPLYERTable(ctx), EDBEngineError);
    // Equal dumps mean that the finished part of the work was undone too: no extra column, the
    // same name and DECL_MK still '3'.
    EXPECT_EQ(Dump(code), before);
    // The dump reads SQLite's own schema, while this asks the connection's definition; both must
    // show the old form after the failure.
    EXPECT_EQ(Columns(code, "VKRDB1_APPLYER"), (std::vector<std::string>{"BAN", "BAN_NM_X30", "DECL_MK"}));
}

TEST_F(Upgrades, LastUploadGetsOnlyTheMissingLaterColumns) {
    // A half-upgraded table: four of the nine later columns are there already, so the check has to
    // decide column by column.
    Exec(win, "ALTER TABLE VKRDB1_LAST_UPLOAD ADD REFUND_NUMS Char(8)");
    Exec(win, "ALTER TABLE VKRDB1_LAST_UPLOAD ADD REFUND_DEBIT_NUMS Char(8)");
    Exec(win, "ALTER TABLE VKRDB1_LAST_UPLOAD ADD REFUND_PAY_NUMS Char(8)");
    Exec(win, "ALTER TABLE VKRDB1_LAST_UPLOAD ADD ADJU_TAX_NUMS Char(2)");
    EXPECT_TRUE(CheckLAST_UPLOADTable(ctx));
    std::vector<std::string> cols = Columns(win, "VKRDB1_LAST_UPLOAD");
    // 12 columns from creation, 4 added above and 5 by the check make 21.
    ASSERT_EQ(cols.size(), 12u + 4 + 5);
    EXPECT_EQ(
        std::vector<std::string>(cols.end() - 5, cols.end()),
        (std::vector<std::string>{"FAR_APLY_NUMS", "AUC_APLY_NUMS", "T02_CRC", "T08_CRC", "UPD_SUCCESS_NO"}));
    EXPECT_EQ(Def(win, "VKRDB1_LAST_UPLOAD")->columns.back().decl, "CHAR(14)");
}

TEST_F(Upgrades, TablesMadeLaterAreLeftToTheirMakers) {
    // A missing table is no error and is not created here; the answer is simply false.
    EXPECT_FALSE(CheckSTATTable(ctx));
    Exec(win, "DROP TABLE VKRDB1_DEDUCT");
    EXPECT_FALSE(CheckVKRDB1_DEDUCTTable(ctx));
    EXPECT_EQ(Def(win, "VKRDB1_DEDUCT"), nullptr);
    // Once the table exists in an old form, the same check does extend it.
    Exec(win, "CREATE TABLE \"VKRDB2_STAT.DB\" (BAN Char(8), TXL_S_AMT Numeric)");
    EXPECT_TRUE(CheckSTATTable(ctx));
    EXPECT_TRUE(Has(win, "VKRDB2_STAT", "PAY_NUMS"));
}

TEST_F(Upgrades, TaoyuanNameByDate) {
    // The new name applies from 20141225 on, that day included. The rounds share one row, so the
    // second also shows an old name being replaced.
    for (auto [today, name] :
         {std::pair{"20141224", "桃園縣"}, {"20141225", "桃園市"}, {"20200101", "桃園市"}}) {
        ctx.Today = today;
        UpdateTaoyunCity(ctx);
        EXPECT_EQ(One(code, "SELECT DESCRIPTION FROM VKRDB1_CODE WHERE ID = 'H'"), B5(name)) << today;
    }
}

TEST_F(Upgrades, PeriodsOfTheCountyMergeAndTheRenumbering) {
    struct {
        // Both edges of each range are listed: 10002 still merges and 10003 does not; 10012 and
        // 10106 renumber, while 10011 and 10107 do not. Text that is no period triggers neither.
        const char* ym;
        bool hsn, losn;
    } cases[] = {{"09912", true, false},  {"10001", true, false},  {"10002", true, false},
                 {"10003", false, false}, {"10011", false, false}, {"10012", false, true},
                 {"10106", false, true},  {"10107", false, false}, {"abcde", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(vkr::NeedsUpdateHSN_CD(c.ym), c.hsn) << c.ym;
        EXPECT_EQ(vkr::NeedsUpdateLOSN(c.ym), c.losn) << c.ym;
    }
}

TEST_F(Upgrades, CountyCodesMerge) {
    // R must become D, while A is not a merged code and must stay.
    Exec(code, "INSERT INTO VKRDB1_AgentContact VALUES ('A1', 'R'), ('A2', 'A')");
    Exec(win, "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD) VALUES ('1', 'S')");
    ctx.DataYM = "10001";
    vkr::RunSchemaUpgrades(ctx);
    // One warning for the whole run although four tables in two databases changed. The assertion
    // also guards the warnings[0] below.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind(B5("資料更新") + ":" + B5("配合臺北縣"), 0), 0u);
    EXPECT_NE(warnings[0].find("\n\r"), std::string::npos);
    EXPECT_EQ(One(code, "SELECT HSN_CD FROM VKRDB1_APPLYER WHERE BAN = '44444444'"), "B");
    EXPECT_EQ(One(code, "SELECT AGENT_HSNCD FROM VKRDB1_AgentContact WHERE Agent_Ban_Idn = 'A1'"), "D");
    EXPECT_EQ(One(code, "SELECT AGENT_HSNCD FROM VKRDB1_AgentContact WHERE Agent_Ban_Idn = 'A2'"), "A");
    EXPECT_EQ(One(win, "SELECT HSN_CD FROM VKRDB1_LAST_UPLOAD"), "E");
    EXPECT_EQ(One(win, "SELECT HSN_CD FROM VKRDB1_ATBANKPAY WHERE BAN = '22222222'"), "B");
    // nothing left to merge: no second warning
    UpdateHSN_CD(ctx);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Upgrades, TaxOfficeRenumbering) {
    ctx.DataYM = "10012";
    vkr::RunSchemaUpgrades(ctx);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(B5("配合高雄市國稅局組織調整")), std::string::npos);
    // The first four digits change and the last five stay: 0501 12345 becomes 0808 12345, and
    // below 0901 00007 becomes 0703 00007.
    EXPECT_EQ(One(code, "SELECT VAT_LOSN_X9 FROM VKRDB1_APPLYER WHERE BAN = '11111111'"), "080812345");
    EXPECT_EQ(One(code, "SELECT VAT_LOSN_X9 FROM VKRDB1_APPLYER WHERE BAN = '33333333'"), "070300007");
    EXPECT_EQ(One(code, "SELECT VAT_LOSN_X9 FROM VKRDB1_APPLYER WHERE BAN = '22222222'"),
              "050112345");           // county D
    // Unlike the start test, where the table is open again, so code running after a renumbering
    // must open it before use.
    EXPECT_FALSE(tbApplyer.Active()); // left closed
    // No old number is left to change, so the answer is false and no second warning follows.
    EXPECT_FALSE(UpdateLOSN(ctx));
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(Upgrades, PeriodChangeGivesANewPeriodEveryLaterColumn) {
    // Brings the code tables up to date first, so what follows depends on the new period's tables.
    vkr::RunSchemaUpgrades(ctx);
    // A period first chosen from the menu: its tables are made fresh.
    win.SetPath(tmp.Sub("10101"));
    CreateAllTable();
    CreateTable('G');
    CreateVKRDB1ATBANKPAYTable();
    // Creation makes the 12-column form without the later columns, so a new period needs the
    // upgrade as much as an old one.
    EXPECT_FALSE(Has(win, "VKRDB1_LAST_UPLOAD", "T02_CRC"));
    ctx.DataYM = "10101";
    vkr::RunPeriodChangeUpgrades(ctx);
    for (const char* c : {"REFUND_NUMS", "T02_CRC", "T08_CRC", "UPD_SUCCESS_NO"})
        EXPECT_TRUE(Has(win, "VKRDB1_LAST_UPLOAD", c)) << c;
    EXPECT_TRUE(Has(win, "VKRDB1_TAX_RTN", "SP_BK_5_AMT"));
    EXPECT_TRUE(Has(win, "VKRDB1_AUC_EVIDENCE", "CREDIT_DED_CD"));
    // Adding columns must leave the primary key as it was.
    EXPECT_EQ(Def(win, "VKRDB1_ATBANKPAY")->key, (std::vector<std::string>{"DATA_YYMM", "HSN_CD", "BAN"}));
}

} // namespace
