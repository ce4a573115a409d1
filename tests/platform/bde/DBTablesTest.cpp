/*
 * Runs the dataset classes TTable, TQuery, TDatabase and TDataSource against real SQLite files in
 * a temporary folder and checks what a form or report would see. The DbLayer fixture opens the
 * database VKRWIN and makes one table through SQL; tests then add rows through a table and read
 * them back through a table, a query or sqlite3 directly. Objects find their database by its name,
 * so the name and path must be set before any statement runs. BadFiles uses no such database,
 * because its tests damage the files on purpose.
 */
#include "platform/bde/DBTables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/bde/Connection.h"
#include "platform/bde/DbTestUtil.h"
#include "platform/core/Big5.h"

using vkr::B5;

namespace {

// How many of this program's open files are the given file.
int OpenHandles(const std::string& file) {
    int n = 0;
    // The links in /proc/self/fd hold resolved paths, so the given name has to be made canonical
    // too, or a link or a relative part in it would hide a match.
    std::error_code ec;
    const auto target = std::filesystem::canonical(file, ec);
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ec2;
        if (std::filesystem::read_symlink(e.path(), ec2) == target) ++n;
    }
    return n;
}

// Gives each test a fresh folder with an empty table, so rows of one test are not seen by another.
// The helpers cover the usual steps: open the table, add a row, run a statement, list the keys.
class DbLayer : public ::testing::Test {
protected:
    void SetUp() override {
        win.SetDatabaseName("VKRWIN");
        win.SetPath(tmp.Sub("11201"));
        // The primary key decides the default row order: first BAN as text, then SERIAL_NO_N7 as a
        // number. SUMY_COPY and BUYER_NM are left unset by AddRow, which the tests on null values
        // rely on.
        Exec("CREATE TABLE \"VKRDB1_BUYSALE.DB\"(\r\n"
             "BAN      Char(8),\r\n"
             "SERIAL_NO_N7 Numeric,\r\n"
             "FORMAT_CD Char(2),\r\n"
             "BUYER_NM Char(6),\r\n"
             "SUMY_COPY Integer,\r\n"
             "PRIMARY KEY(BAN, SERIAL_NO_N7))");
    }
    // A forward-only reading of sql, its :B (when it has one) the BAN given.
    static void OpenForwardOnly(TQuery& q, const std::string& sql, const std::string& ban = "") {
        // The query must be a fresh one, since SQL.Add appends to whatever text is there. An empty
        // ban leaves the parameter alone, because ParamByName throws for a name the statement does
        // not have.
        q.DatabaseName = "VKRWIN";
        q.UniDirectional = true;
        q.SQL.Add(sql);
        if (!ban.empty()) q.ParamByName("B").SetAsString(ban);
        q.Open();
    }
    // Uses a query of its own, so a test can write while another query on the same connection is
    // still being read. Errors pass through to the caller, which some tests expect.
    void Exec(const std::string& sql) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(sql);
        q.ExecSQL();
    }
    // Leaves the new row current, in browse state, at its place in key order. An empty fmt is
    // later found both by = '' and by IS NULL.
    void AddRow(TTable& t, const std::string& ban, double serial, const std::string& fmt = "21") {
        t.Append();
        t.FieldByName("BAN")->SetAsString(ban);
        t.FieldByName("SERIAL_NO_N7")->SetAsFloat(serial);
        t.FieldByName("FORMAT_CD")->SetAsString(fmt);
        t.Post();
    }
    // Keys of every row in the table's order, as "BAN/serial".
    std::vector<std::string> Keys(TDataSet& t) {
        // Moves the cursor and leaves it at the end, so a test that cares about the position must
        // set it again. It starts with First, which a forward-only query accepts only while it is
        // still on its first row.
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName("BAN")->AsString() + "/" + t.FieldByName("SERIAL_NO_N7")->AsString());
        return out;
    }
    void OpenBuySale(TTable& t) {
        t.DatabaseName = "VKRWIN";
        t.TableName = "VKRDB1_BUYSALE.DB";
        t.Open();
    }

    // Declared before win so that it is destroyed after it: the database is gone before its folder
    // is.
    vkrtest::TempFolder tmp;
    TDatabase win;
};

TEST_F(DbLayer, KeyOrderNavigationAndBofEof) {
    TTable t;
    OpenBuySale(t);
    // An empty dataset is at both ends at once, so a loop on Eof does not run at all.
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.IsEmpty());
    AddRow(t, "22222222", 1);
    AddRow(t, "11111111", 10);
    AddRow(t, "11111111", 2);
    AddRow(t, "33333333", 0);
    // Serial 2 comes before 10 because the key compares numbers; as text, "10" would come first.
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"11111111/2", "11111111/10", "22222222/1", "33333333/0"}));
    EXPECT_EQ(t.RecordCount(), 4);

    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    t.Prior(); // nothing before the first
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 2);
    t.Next();
    EXPECT_FALSE(t.Bof());
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 10);
    // Last sets Eof at once, whereas reaching the last row with Next does not. Keys depends on the
    // latter: its loop would otherwise miss the final row.
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("BAN")->AsString(), "33333333");
    t.Next(); // stays on the last row
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("BAN")->AsString(), "33333333");
    // The Next past the end did not leave the fourth row, so one Prior goes to the third and not
    // back to the fourth. RecNo counts from 1.
    t.Prior();
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("BAN")->AsString(), "22222222");
    EXPECT_EQ(t.RecNo(), 3);
}

TEST_F(DbLayer, PostedRowBecomesCurrentInKeyOrder) {
    TTable t;
    OpenBuySale(t);
    AddRow(t, "11111111", 1);
    AddRow(t, "11111111", 3);
    AddRow(t, "11111111", 2); // lands between the others
    // The row was posted last but sorts second of 1, 2, 3. The cursor follows the row to that
    // place, so Next gives 3 and two steps back give 1.
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 2);
    t.Next();
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 3);
    t.Prior();
    t.Prior();
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 1);
}

TEST_F(DbLayer, KeyViolationKeepsInsertStateAndStoresNothing) {
    TTable t;
    OpenBuySale(t);
    AddRow(t, "11111111", 1);
    t.Append();
    t.FieldByName("BAN")->SetAsString("11111111");
    t.FieldByName("SERIAL_NO_N7")->SetAsFloat(1);
    try {
        // The key 11111111/1 is already stored, so the post has to throw. Callers tell this case
        // from other engine errors by IsKeyViolation.
        t.Post();
        FAIL() << "duplicate key accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), "Key violation.");
        EXPECT_TRUE(e.IsKeyViolation());
    }
    // The failed row stays in the edit buffer so that it can be corrected and posted again. Cancel
    // is what drops it and brings back the row that was current before Append.
    EXPECT_EQ(t.State(), dsInsert);
    t.Cancel();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 1);
}

TEST_F(DbLayer, EditCancelPostAndDelete) {
    TTable t;
    OpenBuySale(t);
    AddRow(t, "11111111", 1, "21");
    AddRow(t, "11111111", 2, "22");
    AddRow(t, "11111111", 3, "23");
    // AddRow ended with Post, so the table is in browse state, where field values are read-only.
    EXPECT_THROW(t.FieldByName("FORMAT_CD")->SetAsString("X"), EDatabaseError); // not in edit mode
    t.First();
    t.Edit();
    t.FieldByName("FORMAT_CD")->SetAsString("99");
    EXPECT_TRUE(t.Modified());
    t.Cancel();
    EXPECT_EQ(t.FieldByName("FORMAT_CD")->AsString(), "21");
    t.Edit();
    t.FieldByName("FORMAT_CD")->SetAsString("31");
    t.Post();
    // A separate query reads the value, which shows that Post reached the database and not just
    // the table's own copy of the row.
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT FORMAT_CD FROM VKRDB1_BUYSALE.DB WHERE SERIAL_NO_N7 = 1");
    q.Open();
    EXPECT_EQ(q.FieldByName("FORMAT_CD")->AsString(), "31");

    // Deleting moves to the following row; deleting the last one to the one before.
    t.First();
    t.Delete();
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 2);
    t.Last();
    t.Delete();
    // Rows 2 and 3 were left. Deleting 3 has no following row to move to, so 2 becomes current and
    // Eof is set.
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 2);
    EXPECT_TRUE(t.Eof());
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Bof() && t.Eof());
    EXPECT_THROW(t.Delete(), EDatabaseError);

    // Deleting while walking: the row after a deleted one becomes current.
    for (int i = 0; i < 50; ++i)
        AddRow(t, "11111111", i);
    // The loop deletes or steps, not both, since a delete already brings up the next row and a
    // further Next would skip one. Serial 49 is odd and last, so the loop ends only because
    // deleting the last row sets Eof. The even serials 0 to 48 remain, 25 rows.
    t.First();
    while (!t.Eof()) {
        if (t.FieldByName("SERIAL_NO_N7")->AsInteger() % 2)
            t.Delete();
        else
            t.Next();
    }
    EXPECT_EQ(t.RecordCount(), 25);
    std::vector<std::string> keys = Keys(t);
    ASSERT_EQ(keys.size(), 25u);
    EXPECT_EQ(keys[1], "11111111/2");
    EXPECT_EQ(keys[24], "11111111/48");
}

TEST_F(DbLayer, TextWidthsTrimmingAndBig5) {
    TTable t;
    OpenBuySale(t);
    t.Append();
    t.FieldByName("BAN")->SetAsString("123  ");
    t.FieldByName("SERIAL_NO_N7")->SetAsFloat(0);
    // Text longer than the column is cut without an error: "ABCDEF" is stored as "AB".
    t.FieldByName("FORMAT_CD")->SetAsString("ABCDEF"); // Char(2)
    // Char(6): three double-byte characters fit, a fourth would be cut whole
    t.FieldByName("BUYER_NM")->SetAsString(B5("營業人名稱"));
    t.Post();
    t.First();
    EXPECT_EQ(t.FieldByName("BAN")->AsString(), "123");
    EXPECT_EQ(t.FieldByName("FORMAT_CD")->AsString(), "AB");
    EXPECT_EQ(t.FieldByName("BUYER_NM")->AsString(), B5("營業人"));
    // Size counts bytes, not characters: the column holds 6 bytes, which is three double-byte
    // characters.
    EXPECT_EQ(t.FieldByName("BUYER_NM")->Size(), 6);
    EXPECT_EQ(t.FieldByName("BUYER_NM")->DataType(), ftString);
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->DataType(), ftFloat);
    EXPECT_EQ(t.FieldByName("SUMY_COPY")->DataType(), ftInteger);
    EXPECT_TRUE(t.FieldByName("SUMY_COPY")->IsNull());
    // A null integer reads as 0, so code that must tell "no value" from zero has to ask IsNull
    // first.
    EXPECT_EQ(t.FieldByName("SUMY_COPY")->AsInteger(), 0);
    t.Close();

    // A blank-padded value written by SQL reads back trimmed; the file holds UTF-8.
    Exec("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = 'X ' WHERE BAN = '123'");
    t.Open();
    EXPECT_EQ(t.FieldByName("FORMAT_CD")->AsString(), "X");
    // Reading through sqlite3 itself goes around the layer's text conversion. AsString gave Big5
    // bytes above, while here the same text comes back as UTF-8.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((win.Path() + "/" + vkr::kDatabaseFileName).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT BUYER_NM FROM VKRDB1_BUYSALE", -1, &st, nullptr);
    // Also covers a failed prepare: the statement would then be null and the step would not return
    // SQLITE_ROW.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "營業人");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(DbLayer, NumberConversions) {
    TTable t;
    OpenBuySale(t);
    t.Append();
    t.FieldByName("BAN")->SetAsString("1");
    t.FieldByName("SERIAL_NO_N7")->SetAsString("12.5");
    // The comma is not taken as a decimal sign. The refused text leaves the earlier value in
    // place, so the row is posted with 12.5.
    EXPECT_THROW(t.FieldByName("SERIAL_NO_N7")->SetAsString("1,5"), EConvertError);
    EXPECT_THROW(t.FieldByName("SUMY_COPY")->SetAsString("abc"), EConvertError);
    t.FieldByName("SUMY_COPY")->SetAsString("42");
    t.Post();
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsString(), "12.5");
    EXPECT_DOUBLE_EQ(t.FieldByName("SERIAL_NO_N7")->AsFloat(), 12.5);
    // A float is rounded when read as an integer, and an exact half goes to the even neighbour, so
    // 13.5 would become 14.
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 12); // half to even
    EXPECT_EQ(t.FieldByName("SUMY_COPY")->AsString(), "42");
    // The sum is really 0.30000000000000004 as a double; the text is rounded to fewer digits, so
    // that tail does not show.
    EXPECT_EQ(vkr::FloatToStr(0.1 + 0.2), "0.3");
    EXPECT_EQ(vkr::FloatToStr(1234567), "1234567");
}

TEST_F(DbLayer, RangesFiltersAndLocate) {
    TTable t;
    OpenBuySale(t);
    AddRow(t, "11111111", 1, "21");
    AddRow(t, "22222222", 1, "22");
    AddRow(t, "22222222", 2, "");
    AddRow(t, "33333333", 1, "2'");
    AddRow(t, "44444444", 1, "31");

    // Giving just the first key field takes in all its serials, and both ends belong to the range.
    // With two values given, as below, the serial is bounded too: 2 to 9 leaves out 22222222/1.
    t.SetRange({"22222222"}, {"33333333"});
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"22222222/1", "22222222/2", "33333333/1"}));
    t.SetRange({"22222222", "2"}, {"22222222", "9"});
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"22222222/2"}));
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 5);

    // Covers the filter language. Either kind of quote may enclose a text, and a doubled quote
    // inside stands for one, so '2''' is the value 2'. A star at the end matches any rest, so '2*'
    // finds 21, 22 and 2'. An empty text and IS NULL find the same row.
    struct Case {
        const char* filter;
        std::vector<std::string> keys;
    } cases[] = {
        {"FORMAT_CD = '22'", {"22222222/1"}},
        {"FORMAT_CD = \"2'\"", {"33333333/1"}},
        {"FORMAT_CD = '2'''", {"33333333/1"}},
        {"FORMAT_CD = ''", {"22222222/2"}},
        {"FORMAT_CD = '2*'", {"11111111/1", "22222222/1", "33333333/1"}},
        {"BAN <> '22222222' AND (FORMAT_CD = '21' OR FORMAT_CD = '31')", {"11111111/1", "44444444/1"}},
        {"SERIAL_NO_N7 > 1", {"22222222/2"}},
        {"FORMAT_CD IS NULL", {"22222222/2"}},
        // a value that looks like SQL stays one constant
        {"BAN = '1'' OR ''1''=''1'", {}},
    };
    for (const auto& c : cases) {
        t.SetFilter(c.filter);
        t.SetFiltered(true);
        EXPECT_EQ(Keys(t), c.keys) << c.filter;
        t.SetFiltered(false);
    }
    // The text is parsed in SetFilter, so a syntax error such as an open quote shows there, before
    // the filter is switched on.
    EXPECT_THROW(t.SetFilter("BAN = 'x"), EDatabaseError);
    // Nesting: 32 levels of brackets and NOTs are read and run, deeper ones
    // are refused with their own message, however deep (no stack overflow).
    auto nested = [](int brackets, int nots) {
        // Puts the NOTs inside the brackets: nested(1, 2) gives (NOT NOT BAN = '22222222').
        return std::string(brackets, '(') +
               [&] {
                   std::string n;
                   for (int i = 0; i < nots; ++i)
                       n += "NOT ";
                   return n;
               }() +
               "BAN = '22222222'" + std::string(brackets, ')');
    };
    // Brackets and NOTs count towards one limit: 31 and 1 still pass, while 16 and 17 make 33 and
    // fail below. Parts side by side do not add up. The 32 NOTs cancel out, and the single NOT in
    // the third part selects the other BANs, so together the parts match all five rows.
    t.SetFilter(nested(32, 0) + " OR " + nested(0, 32) + " OR " + nested(31, 1) + " OR (((FORMAT_CD = '')))");
    t.SetFiltered(true);
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"11111111/1", "22222222/1", "22222222/2", "33333333/1",
                                                 "44444444/1"}));
    t.SetFiltered(false);
    for (const std::string& deep :
         {nested(33, 0), nested(0, 33), nested(16, 17), nested(100000, 0), nested(0, 100000)}) {
        try {
            t.SetFilter(deep);
            ADD_FAILURE() << "accepted " << deep.size();
        } catch (const EDatabaseError& e) {
            // The wording is checked because an ordinary syntax error has the same exception type
            // and would otherwise pass as the depth limit.
            EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
        }
    }
    // A misspelt field is reported, not matched as a text; a name stays one name.
    for (const char* bad :
         {"BANX = '1'", "[BAN\" = BAN OR \"BAN] = '11111111'", "[BAN` = BAN OR `BAN] = '11111111'"}) {
        // SetFilter accepts these, since their grammar is right; the unknown field comes out when
        // the filter is switched on. If the quote characters inside the brackets could end the
        // name, the second text would turn into "BAN" = BAN OR "BAN" = '11111111' and match all
        // rows.
        t.SetFilter(bad);
        EXPECT_THROW(t.SetFiltered(true), EDatabaseError) << bad;
        // Switched off after the failure too, so that the next text is set on a table whose filter
        // is not in use.
        t.SetFiltered(false);
    }
    t.SetFilter("");

    // OnFilterRecord decides per record (together with the filter text).
    t.SetFilter("");
    // The answer is given through accept, which is passed by reference. The record being judged is
    // read from the dataset's fields as if it were current.
    t.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("SERIAL_NO_N7")->AsInteger() == 2;
    };
    t.SetFiltered(true);
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"22222222/2"}));
    t.SetFiltered(false);
    t.OnFilterRecord = nullptr;

    t.First();
    // Field names are separated by semicolons, and the values follow in the same order. The row
    // 22222222/2 is third of the five in key order.
    EXPECT_TRUE(t.Locate("BAN;SERIAL_NO_N7", {"22222222", "2"}));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Locate("BAN", {"99999999"}));
    EXPECT_EQ(t.RecNo(), 3); // not moved
    // With loPartialKey the beginning of the text is enough, so 4444 finds 44444444.
    EXPECT_TRUE(t.Locate("BAN", {"4444"}, loPartialKey));
    EXPECT_EQ(t.FieldByName("FORMAT_CD")->AsString(), "31");
    EXPECT_TRUE(t.Locate("FORMAT_CD", {"2'"}));
    // FindKey names no fields: its values are matched to the key fields in their order, here BAN
    // and then the serial.
    EXPECT_TRUE(t.FindKey({"11111111", "1"}));
    EXPECT_EQ(t.RecNo(), 1);
}

TEST_F(DbLayer, QueryParametersInListsAndAggregates) {
    {
        TTable t;
        OpenBuySale(t);
        AddRow(t, "11111111", 1, "21");
        AddRow(t, "11111111", 2, "22");
        AddRow(t, "22222222", 5, "21");
        AddRow(t, "33333333", 7, "21");
    }
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(
        "SELECT COUNT(*) AS N, SUM(SERIAL_NO_N7) AS S, MAX(SERIAL_NO_N7) AS M FROM \"VKRDB1_BUYSALE.DB\"");
    // The placeholders and the values set next must agree in both prefix and count, here "b" and
    // two, or a place in the list would have no value.
    q.SQL.Add("WHERE FORMAT_CD LIKE :P_FORMAT AND BAN IN " + vkr::InListPlaceholders("b", 2));
    vkr::SetInListParams(q, "b", {"11111111", "33333333"});
    q.ParamByName("P_FORMAT").SetAsString("2%");
    q.Open();
    // Three rows pass, 11111111/1, 11111111/2 and 33333333/7, so the sum is 10 and the largest
    // serial is 7.
    EXPECT_EQ(q.FieldByName("N")->AsInteger(), 3);
    EXPECT_DOUBLE_EQ(q.FieldByName("S")->AsFloat(), 10);
    EXPECT_EQ(q.FieldByName("M")->AsString(), "7");
    q.Close();

    // A parameter that carries quotes matches only itself.
    q.SQL.Clear();
    q.SQL.Add("SELECT DISTINCT BAN FROM VKRDB1_BUYSALE WHERE BAN = :Ban OR BAN = 'none'");
    q.ParamByName("Ban").SetAsString("11111111' OR '1'='1");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    q.Close();
    // A new value and another Open are enough after Close; the statement text stays.
    q.ParamByName("Ban").SetAsString("11111111");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_THROW(q.ParamByName("nope"), EDatabaseError);

    // An empty list matches nothing.
    TQuery e;
    e.DatabaseName = "VKRWIN";
    // With a count of zero the helper must still yield something that is valid after IN, so
    // callers need no special case for an empty list.
    e.SQL.Add("SELECT * FROM VKRDB1_BUYSALE WHERE BAN IN " + vkr::InListPlaceholders("b", 0));
    e.Open();
    EXPECT_TRUE(e.IsEmpty());
}

TEST_F(DbLayer, ForwardOnlyQueryReadsEveryRowOnceAndRefusesToGoBack) {
    {
        TTable t;
        OpenBuySale(t);
        for (int i = 1; i <= 5; ++i)
            AddRow(t, "11111111", i, i % 2 ? "21" : "22");
    }
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.UniDirectional = true;
    q.RequestLive = true; // never live when forward-only
    q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE WHERE FORMAT_CD = :F ORDER BY SERIAL_NO_N7 DESC");
    q.ParamByName("F").SetAsString("21");
    q.Open();
    q.First(); // still on the first row: allowed
    // Keys calls First once more before it reads, which is still allowed here. The odd serials
    // have format 21 and come in falling order.
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"11111111/5", "11111111/3", "11111111/1"}));
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldByName("SERIAL_NO_N7")->AsString(), "1"); // the last row stays current
    EXPECT_THROW(q.First(), EDatabaseError);
    EXPECT_FALSE(q.CanModify());
    // Both CanModify and Edit are checked, since a caller may go straight to Edit without asking.
    EXPECT_THROW(q.Edit(), EDatabaseError);
    q.Close();
    q.Open(); // a new run reads from the front again
    q.Next();
    EXPECT_EQ(q.FieldByName("SERIAL_NO_N7")->AsString(), "3");
    EXPECT_THROW(q.Prior(), EDatabaseError);
}

// Writes on the same connection in the middle of a forward-only read (as an
// export that records what it wrote): the read goes on with every row once,
// as the rows were when it started, and the writes are there afterwards.
TEST_F(DbLayer, ForwardOnlyReadKeepsItsRowsThroughWritesOnTheConnection) {
    {
        TTable t;
        OpenBuySale(t);
        for (int i = 1; i <= 5; ++i)
            AddRow(t, "11111111", i);
    }
    TQuery q;
    OpenForwardOnly(q, "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :B", "11111111");
    std::vector<std::string> read;
    int step = 0;
    for (; !q.Eof(); q.Next(), ++step) {
        // Serial and format are joined, so "421" is serial 4 with format 21.
        read.push_back(q.FieldByName("SERIAL_NO_N7")->AsString() + q.FieldByName("FORMAT_CD")->AsString());
        if (step == 0) {
            // Both writes come after the first row is read: they add a row the read must not show
            // and change row 4, which it has not reached yet. The delete two steps later hits row
            // 5 in the same way.
            Exec("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD) VALUES ('11111111', 6, '21')");
            Exec("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = '99' WHERE SERIAL_NO_N7 = 4");
        }
        if (step == 2) Exec("DELETE FROM VKRDB1_BUYSALE WHERE SERIAL_NO_N7 = 5");
    }
    // Row 4 still shows 21 and not 99, row 5 is read although deleted, and row 6 is absent. The
    // second query below sees the opposite in all three.
    EXPECT_EQ(read, (std::vector<std::string>{"121", "221", "321", "421", "521"}));
    EXPECT_THROW(q.First(), EDatabaseError);
    q.Close();

    TQuery after;
    after.DatabaseName = "VKRWIN";
    after.SQL.Add("SELECT SERIAL_NO_N7, FORMAT_CD FROM VKRDB1_BUYSALE ORDER BY SERIAL_NO_N7");
    after.Open();
    std::vector<std::string> now;
    for (; !after.Eof(); after.Next())
        now.push_back(after.FieldByName("SERIAL_NO_N7")->AsString() + after.FieldByName("FORMAT_CD")->AsString());
    EXPECT_EQ(now, (std::vector<std::string>{"121", "221", "321", "499", "621"}));
    after.Close();
    // The run reads from the front again, and the table can still be changed
    // in its definition (nothing of the earlier read is left running).
    q.Open();
    EXPECT_EQ(q.FieldByName("SERIAL_NO_N7")->AsString(), "1");
    q.Close();
    Exec("ALTER TABLE VKRDB1_BUYSALE ADD COLUMN NOTE_X Char(4)");
}

// The temporary tables left on the database's connection.
int TempTables(const std::string& databaseName) {
    // SQLite keeps temporary tables per connection, so the count has to be taken on the connection
    // the queries use; a new one would show none.
    auto conn = TDatabase::ConnectionFor(databaseName);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn->db(), "SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'", -1, &st,
                       nullptr);
    // A failure gives -1, which cannot be mistaken for the expected 0.
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// A forward-only read whose rest went to the temporary store before a
// transaction was begun, through that transaction being rolled back: every
// row once, as it was, and nothing of the read left in the temporary store.
TEST_F(DbLayer, ForwardOnlyReadGoesOnThroughARolledBackTransaction) {
    {
        TTable t;
        OpenBuySale(t);
        for (int i = 1; i <= 5; ++i)
            AddRow(t, "11111111", i);
    }
    struct Case {
        const char* name;
        const char* inTransaction; // written inside the transaction
        bool readToEndInside;      // the read ends before the rollback
    };
    // The three cases roll back a change to data, a change to the schema, and a read that has
    // already finished, which must still leave no temporary table.
    const Case cases[] = {
        {"a row changed", "UPDATE VKRDB1_BUYSALE SET FORMAT_CD = '99' WHERE SERIAL_NO_N7 = 4", false},
        {"a table made", "CREATE TABLE \"EXTRA.DB\" (A Char(2))", false},
        {"read ends inside", "DELETE FROM VKRDB1_BUYSALE WHERE SERIAL_NO_N7 = 5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQuery q;
        OpenForwardOnly(q, "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :B", "11111111");
        auto current = [&q] {
            return q.FieldByName("SERIAL_NO_N7")->AsString() + q.FieldByName("FORMAT_CD")->AsString();
        };
        std::vector<std::string> read;
        read.push_back(current());
        // This write while the read is open is what moves the remaining rows to the temporary
        // store. It comes before StartTransaction because SQLite's rollback also undoes changes to
        // temporary tables made inside the transaction.
        Exec("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = '98' WHERE SERIAL_NO_N7 = 3");
        win.StartTransaction();
        Exec(c.inTransaction);
        q.Next();
        // Unless the case reads to the end, this stops after the second row with the third already
        // current, so the loop after the rollback carries on from there without a gap or a repeat.
        for (; !q.Eof() && (c.readToEndInside || read.size() < 2); q.Next())
            read.push_back(current());
        win.Rollback();
        for (; !q.Eof(); q.Next())
            read.push_back(current());
        // Row 3 reads "321" although it was set to 98 outside the transaction, since the rows are
        // those of the moment the read began.
        EXPECT_EQ(read, (std::vector<std::string>{"121", "221", "321", "421", "521"}));
        q.Close();
        EXPECT_EQ(TempTables("VKRWIN"), 0);
        // The change to row 3 was not part of the rollback, so it is put back here for the next
        // case to start from the same rows.
        Exec("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = '21'");
    }
}

// A forward-only read whose rest cannot be stored in the temporary store
// (it cannot grow): the write is refused with the error, and the read ends
// there rather than going on from a wrong row; nothing is left behind.
TEST_F(DbLayer, ForwardOnlyReadEndsWhenItsRestCannotBeStored) {
    {
        TTable t;
        OpenBuySale(t);
        for (int i = 1; i <= 300; ++i)
            AddRow(t, "11111111", i);
    }
    auto conn = TDatabase::ConnectionFor("VKRWIN");
    // Limits the temporary store of this connection to two pages, far too few for the rest of 300
    // rows, so saving them fails with the store full.
    ASSERT_EQ(sqlite3_exec(conn->db(), "PRAGMA temp.max_page_count = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    TQuery q;
    OpenForwardOnly(q, "SELECT * FROM VKRDB1_BUYSALE ORDER BY SERIAL_NO_N7");
    EXPECT_EQ(q.FieldByName("SERIAL_NO_N7")->AsString(), "1");
    const std::string write = "UPDATE VKRDB1_BUYSALE SET FORMAT_CD = '99' WHERE SERIAL_NO_N7 = 3";
    // The error goes to whoever writes, not to the reader, which learns of it only by finding Eof
    // at its next step.
    EXPECT_THROW(Exec(write), EDBEngineError);
    EXPECT_EQ(TempTables("VKRWIN"), 0);
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.Close();
    Exec(write); // nothing of the read is left in the way
    // The page limit still holds, but with no write during this run nothing has to be stored, and
    // all rows are read.
    q.Open();
    int rows = 0;
    for (; !q.Eof(); q.Next())
        ++rows;
    EXPECT_EQ(rows, 300);
}

TEST_F(DbLayer, LiveQueryEdits) {
    {
        TTable t;
        OpenBuySale(t);
        AddRow(t, "11111111", 1, "21");
        AddRow(t, "22222222", 1, "21");
    }
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.RequestLive = true;
    q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :pBAN");
    q.ParamByName("pBAN").SetAsString("22222222");
    q.Open();
    // An ASSERT, because the edits below would throw on a query that is not live.
    ASSERT_TRUE(q.CanModify());
    q.Edit();
    q.FieldByName("FORMAT_CD")->SetAsString("35");
    q.Post();
    q.Append();
    q.FieldByName("BAN")->SetAsString("22222222");
    q.FieldByName("SERIAL_NO_N7")->SetAsFloat(2);
    q.Post();
    q.Close();
    // Run again so that the checks see what was stored. The appended row has the BAN asked for and
    // so belongs to the result, after the edited one.
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("FORMAT_CD")->AsString(), "35");
    // Refresh runs the statement again and sees rows written elsewhere.
    Exec("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7) VALUES ('22222222', 3)");
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 3);

    TQuery agg;
    agg.DatabaseName = "VKRWIN";
    // RequestLive is a wish: a count has no table row behind it to change, so the query opens
    // read-only and without an error.
    agg.RequestLive = true;
    agg.SQL.Add("SELECT COUNT(*) FROM VKRDB1_BUYSALE");
    agg.Open();
    EXPECT_FALSE(agg.CanModify());
    EXPECT_THROW(agg.Edit(), EDatabaseError);
}

TEST_F(DbLayer, SchemaStatementsAndTableFiles) {
    // The statements here name the table in several ways, quoted with .DB, bare with .DB and bare
    // without it, and all must reach the same table.
    Exec("ALTER TABLE \"VKRDB1_BUYSALE.DB\" ADD PUB_INVO_MK Char(1)");
    TTable t;
    OpenBuySale(t);
    // FindField gives null for a column that does not exist. The columns are taken up when the
    // table is opened, hence the Close and Open around the schema changes.
    ASSERT_NE(t.FindField("PUB_INVO_MK"), nullptr);
    EXPECT_EQ(t.FieldByName("PUB_INVO_MK")->Size(), 1);
    t.Close();
    Exec("ALTER TABLE VKRDB1_BUYSALE.DB DROP PUB_INVO_MK");
    Exec("CREATE INDEX BUYSALE_IDX1 ON \"VKRDB1_BUYSALE.DB\" (FORMAT_CD, BAN)");
    t.Open();
    EXPECT_EQ(t.FindField("PUB_INVO_MK"), nullptr);
    t.Close();

    // Looks like a path to a file of its own, but the table lives inside the folder's one database
    // file. The last part is taken as the table name, after a backslash or a slash.
    std::string file = win.Path() + "\\VKRDB1_BUYSALE.DB";
    EXPECT_TRUE(vkr::TableFileExists(file));
    EXPECT_FALSE(vkr::TableFileExists(win.Path() + "/VKRDB2_STAT.DB"));
    EXPECT_FALSE(vkr::TableFileExists(tmp.Sub("empty") + "/VKRDB2_STAT.DB"));
    // Deleting the "file" removes the table from the database, so opening it afterwards fails with
    // an engine error.
    EXPECT_TRUE(vkr::DeleteTableFile(file));
    EXPECT_FALSE(vkr::TableFileExists(file));
    EXPECT_THROW(t.Open(), EDBEngineError);
}

TEST_F(DbLayer, StatementNamingTheOtherFolderAttachesIt) {
    // A second database in a folder of its own. Its table is written under this name, while the
    // join further down runs on VKRWIN.
    TDatabase code("VKRCODE", tmp.Sub("CODE"));
    TQuery c;
    c.DatabaseName = "VKRCODE";
    c.SQL.Add("CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(60), PRIMARY KEY(BAN))");
    c.ExecSQL();
    c.SQL.Clear();
    c.SQL.Add("INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30) VALUES (:b, :n)");
    c.ParamByName("b").SetAsString("11111111");
    c.ParamByName("n").SetAsString(B5("甲公司"));
    c.ExecSQL();
    {
        TTable t;
        OpenBuySale(t);
        AddRow(t, "11111111", 1);
        AddRow(t, "22222222", 1);
    }
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT B.BAN, A.BAN_NM_X30 FROM \"VKRDB1_BUYSALE.DB\" B, \"VKRDB1_APPLYER.DB\" A WHERE A.BAN "
              "= B.BAN");
    q.Open();
    // The other folder's table has just 11111111, so 22222222 drops out of the join.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("BAN_NM_X30")->AsString(), B5("甲公司"));
}

TEST_F(DbLayer, DataSourceNotifications) {
    TTable t;
    OpenBuySale(t);
    AddRow(t, "11111111", 1);
    AddRow(t, "11111111", 2);
    TDataSource ds(&t);
    std::vector<std::string> events;
    ds.OnStateChange = [&](TDataSource& s) { events.push_back("state:" + std::to_string(s.State())); };
    // The field is null when the whole row may have changed and set when one value was assigned;
    // the two are recorded differently.
    ds.OnDataChange = [&](TDataSource&, TField* f) {
        events.push_back(f ? "field:" + f->FieldName() : "data");
    };
    struct Link : TDataLink {
        int scrolls = 0;
        void DataSetScrolled() override { ++scrolls; }
    } link;
    link.SetDataSource(&ds);
    t.First();
    t.Next();
    // First and Next count as one scroll each. First does move here, as the last added row was
    // current.
    EXPECT_EQ(link.scrolls, 2);
    events.clear();
    t.Edit();
    t.FieldByName("FORMAT_CD")->SetAsString("25");
    t.Post();
    // Looks for the events anywhere in the list, so the test does not fix their exact number or
    // order, except that the last one must be a change of the whole row.
    EXPECT_NE(std::find(events.begin(), events.end(), "state:" + std::to_string(dsEdit)), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "field:FORMAT_CD"), events.end());
    EXPECT_EQ(events.back(), "data");
    EXPECT_NE(std::find(events.begin(), events.end(), "state:" + std::to_string(dsBrowse)), events.end());

    events.clear();
    t.DisableControls();
    t.First();
    t.Next();
    EXPECT_TRUE(events.empty());
    t.EnableControls();
    // Nothing is sent while the controls are disabled, but enabling them must tell of the move, or
    // a bound control would still show the old row.
    EXPECT_FALSE(events.empty());

    // Events of the dataset run in their order around a post.
    std::vector<std::string> order;
    t.BeforePost = [&](TDataSet&) { order.push_back("before"); };
    t.AfterPost = [&](TDataSet&) { order.push_back("after"); };
    // An exception thrown from BeforePost stops the post: nothing is stored, AfterPost does not
    // run and the row stays in edit state. The first try therefore adds one "before", and the
    // second, with 26, adds "before" and "after".
    t.BeforePost = [&](TDataSet& d) {
        order.push_back("before");
        if (d.FieldByName("FORMAT_CD")->AsString() == "XX") throw EDatabaseError("refused");
    };
    t.Edit();
    t.FieldByName("FORMAT_CD")->SetAsString("XX");
    EXPECT_THROW(t.Post(), EDatabaseError);
    EXPECT_EQ(t.State(), dsEdit);
    t.FieldByName("FORMAT_CD")->SetAsString("26");
    t.Post();
    EXPECT_EQ(order, (std::vector<std::string>{"before", "before", "after"}));
}

TEST_F(DbLayer, ChosenOrderListsTextsAsBig5) {
    // 乙 (A441) comes before 丁 (A442) in Big5, after it in UTF-8.
    TTable t;
    OpenBuySale(t);
    AddRow(t, "1", 1);
    t.Edit();
    t.FieldByName("BUYER_NM")->SetAsString(B5("丁"));
    t.Post();
    AddRow(t, "2", 1);
    t.Edit();
    t.FieldByName("BUYER_NM")->SetAsString(B5("乙"));
    t.Post();
    t.Close();
    // Set while the table is closed and used in place of the primary key at Open. By key, BAN 1
    // with 丁 would come first.
    t.IndexFieldNames = "BUYER_NM";
    t.Open();
    EXPECT_EQ(t.FieldByName("BUYER_NM")->AsString(), B5("乙"));
    t.Next();
    EXPECT_EQ(t.FieldByName("BUYER_NM")->AsString(), B5("丁"));

    TQuery q;
    q.DatabaseName = "VKRWIN";
    // A query has to ask for this order by name. Falling order puts 丁 first in Big5, while by
    // UTF-8 bytes it would be 乙.
    q.SQL.Add("SELECT BUYER_NM FROM VKRDB1_BUYSALE ORDER BY BUYER_NM COLLATE BIG5 DESC");
    q.Open();
    EXPECT_EQ(q.FieldByName("BUYER_NM")->AsString(), B5("丁"));
}

TEST_F(DbLayer, TransactionsRollBack) {
    TTable t;
    OpenBuySale(t);
    win.StartTransaction();
    AddRow(t, "11111111", 1);
    AddRow(t, "11111111", 2);
    win.Rollback();
    // The rows were posted through t before the rollback, so it must read again to show what the
    // database now holds.
    t.Refresh();
    EXPECT_TRUE(t.IsEmpty());
    win.StartTransaction();
    AddRow(t, "11111111", 1);
    win.Commit();
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(DbLayer, RepeatedStatementRebindsItsParameters) {
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    ins.SQL.Add("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, BUYER_NM)");
    ins.SQL.Add("VALUES (:BAN, :SERIAL, :FMT, :NAME)");
    // Each run writes the values set for it; a value cleared is written empty,
    // one left alone is written again.
    struct Row {
        double serial;
        const char* fmt; // null: cleared
        bool setName;
    } rows[] = {{1, "21", true}, {2, nullptr, false}, {3, "22", false}};
    // BAN is set once and NAME just for the first row; the later runs depend on their values being
    // kept.
    ins.ParamByName("BAN").SetAsString("11111111");
    for (const Row& r : rows) {
        ins.ParamByName("SERIAL").SetAsFloat(r.serial);
        if (r.fmt)
            ins.ParamByName("FMT").SetAsString(r.fmt);
        else
            ins.ParamByName("FMT").Clear();
        if (r.setName) ins.ParamByName("NAME").SetAsString(B5("王"));
        ins.ExecSQL();
        EXPECT_EQ(ins.RowsAffected(), 1);
    }
    // A key violation leaves the statement fit for the next row.
    EXPECT_THROW(ins.ExecSQL(), EDBEngineError);
    ins.ParamByName("SERIAL").SetAsFloat(4);
    ins.ExecSQL();
    // The same text set again, and another text, each run as written.
    ins.SQL.Clear();
    ins.SQL.Add("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, BUYER_NM)");
    ins.SQL.Add("VALUES (:BAN, :SERIAL, :FMT, :NAME)");
    // Only the serial is set after the text was cleared and added again; BAN and NAME must keep
    // their values, as the expected row 5 with 王 shows.
    ins.ParamByName("SERIAL").SetAsFloat(5);
    ins.ExecSQL();
    ins.SQL.Clear();
    ins.SQL.Add("UPDATE VKRDB1_BUYSALE SET FORMAT_CD = :FMT WHERE SERIAL_NO_N7 >= :FROM");
    ins.ParamByName("FMT").SetAsString("25");
    ins.ParamByName("FROM").SetAsFloat(4);
    ins.ExecSQL();
    // Serials 4 and 5 are the rows from 4 up.
    EXPECT_EQ(ins.RowsAffected(), 2);

    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT SERIAL_NO_N7, FORMAT_CD, BUYER_NM FROM VKRDB1_BUYSALE ORDER BY SERIAL_NO_N7");
    q.Open();
    std::vector<std::string> got;
    for (; !q.Eof(); q.Next())
        got.push_back(q.Fields()[0]->AsString() + "|" + q.Fields()[1]->AsString() + "|" +
                      q.Fields()[2]->AsString());
    // A cleared value reads as an empty text, so row 2 has nothing between its bars.
    EXPECT_EQ(got, (std::vector<std::string>{"1|21|" + B5("王"), "2||" + B5("王"), "3|22|" + B5("王"),
                                             "4|25|" + B5("王"), "5|25|" + B5("王")}));
}

TEST_F(DbLayer, RepeatedStatementFollowsTheDatabaseAndItsTables) {
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    ins.SQL.Add("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, BUYER_NM) VALUES (:B, :S, :b)");
    ins.ParamByName("B").SetAsString("11111111");
    ins.ParamByName("S").SetAsFloat(1);
    ins.ExecSQL();
    // The two spellings are one parameter of the list; the second place in
    // the statement stays empty on every run.
    ins.ParamByName("S").SetAsFloat(2);
    ins.ExecSQL();
    auto count = [&](const std::string& where) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_BUYSALE WHERE " + where);
        q.Open();
        return q.FieldByName("N")->AsInteger();
    };
    EXPECT_EQ(count("BUYER_NM IS NULL"), 2);

    // The table made anew between two runs.
    Exec("DROP TABLE VKRDB1_BUYSALE");
    Exec("CREATE TABLE VKRDB1_BUYSALE (BAN Char(8), SERIAL_NO_N7 Numeric, BUYER_NM Char(6), "
         "PRIMARY KEY(BAN, SERIAL_NO_N7))");
    ins.ParamByName("S").SetAsFloat(3);
    ins.ExecSQL();
    EXPECT_EQ(count("1 = 1"), 1);

    // The database closed and moved to another folder: the next run writes
    // there, and the first folder's file is no longer held open.
    const std::string first = tmp.Sub("11201") + "/" + vkr::kDatabaseFileName;
    // Closed before the path changes. The insert query still exists at this point, so the handle
    // count below also shows that it does not keep the old file open.
    win.Close();
    win.SetPath(tmp.Sub("11202"));
    EXPECT_EQ(OpenHandles(first), 0);
    // The new folder starts without tables. The count of one at the end shows that no row came
    // along from the first folder.
    Exec("CREATE TABLE VKRDB1_BUYSALE (BAN Char(8), SERIAL_NO_N7 Numeric, BUYER_NM Char(6))");
    ins.ParamByName("S").SetAsFloat(4);
    ins.ExecSQL();
    EXPECT_EQ(count("SERIAL_NO_N7 = 4"), 1);
    EXPECT_EQ(count("1 = 1"), 1);
}

class BadFiles : public ::testing::Test {
protected:
    vkrtest::TempFolder tmp;
};

TEST_F(BadFiles, NotADatabaseOrTruncatedIsReportedAndLeftAlone) {
    // A folder whose database file is text.
    std::string junk = tmp.Sub("junk");
    std::string junkFile = junk + "/" + vkr::kDatabaseFileName;
    { std::ofstream(junkFile) << "this is not a database, but somebody's notes\n"; }
    // A real database cut short.
    std::string cut = tmp.Sub("cut");
    std::string cutFile = cut + "/" + vkr::kDatabaseFileName;
    {
        // The block ends the database and its query before the files are cut and removed below.
        TDatabase db("CUTDB", cut);
        TQuery q;
        q.DatabaseName = "CUTDB";
        q.SQL.Add("CREATE TABLE T (A Char(200))");
        q.ExecSQL();
        // One transaction for all 2000 rows spares a commit per row. At over 150 bytes each they
        // make a file of many pages, so half of it is clearly incomplete.
        db.StartTransaction();
        for (int i = 0; i < 2000; ++i) {
            q.SQL.Clear();
            q.SQL.Add("INSERT INTO T VALUES (:a)");
            q.ParamByName("a").SetAsString(std::string(150, 'x') + std::to_string(i));
            q.ExecSQL();
        }
        db.Commit();
        // Moves what is still in the write-ahead log into the main file and empties the log.
        // Without this the main file could be missing the rows, and removing the log would lose
        // them instead of the cut.
        db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::remove(cutFile + "-wal");
    std::filesystem::remove(cutFile + "-shm");
    std::filesystem::resize_file(cutFile, std::filesystem::file_size(cutFile) / 2);

    for (const std::string& folder : {junk, cut}) {
        std::string file = folder + "/" + vkr::kDatabaseFileName;
        auto before = std::filesystem::file_size(file);
        TDatabase db("BAD", folder);
        TTable t;
        t.DatabaseName = "BAD";
        t.TableName = "T";
        try {
            t.Open();
            FAIL() << "opened " << file;
        } catch (const EDBEngineError& e) {
            // The message must name the file, so that a user with several folders can tell which
            // one is damaged.
            EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
        }
        // An unchanged size shows that the failed open did not fill the file with a new, empty
        // database.
        EXPECT_EQ(std::filesystem::file_size(file), before);
    }
}

} // namespace
