/*
 * Checks that an in-memory table can take chosen fields and the filtered rows of a folder table,
 * and then filter and locate like any other. The fixture writes a four-row source table to a
 * scratch folder for each test. The tests open the filtered source first, because AddField takes
 * its definitions from the source's fields, and then call CreateTable, Open and CopyData in that
 * order.
 */
#include "platform/bde/Inmem.h"

#include <gtest/gtest.h>

#include "platform/bde/DbTestUtil.h"

namespace {

class InMemory : public ::testing::Test {
protected:
    void SetUp() override {
        code.SetDatabaseName("VKRCODE");
        code.SetPath(tmp.Sub("CODE"));
        code.Execute(
            "CREATE TABLE \"VKRDB1_INVOWORD.DB\" (INVO_YYMM Char(5), INVO_TRACK Char(2), INVO_KIND Char(1), "
            "FORMAT_CD Char(2), INVO_TYPE Char(1))");
        // The months are picked around the filter 11201 to 11203: the first three rows pass and
        // 11205 falls outside.
        const char* rows[][4] = {{"11201", "AB", "1", "21"},
                                 {"11201", "CD", "2", "22"},
                                 {"11203", "EF", "1", "21"},
                                 {"11205", "GH", "1", "25"}};
        TTable t;
        t.DatabaseName = "VKRCODE";
        t.TableName = "VKRDB1_INVOWORD.DB";
        t.Open();
        for (auto& r : rows) {
            t.Append();
            t.FieldByName("INVO_YYMM")->SetAsString(r[0]);
            t.FieldByName("INVO_TRACK")->SetAsString(r[1]);
            t.FieldByName("INVO_KIND")->SetAsString(r[2]);
            t.FieldByName("FORMAT_CD")->SetAsString(r[3]);
            t.FieldByName("INVO_TYPE")->SetAsString("X");
            t.Post();
        }
    }
    // Declared before the database, so it is destroyed after it and the folder outlives the
    // connection.
    vkrtest::TempFolder tmp;
    TDatabase code;
};

TEST_F(InMemory, HoldsExactlyTheFilteredRowsOfTheFourFields) {
    TTable src;
    src.DatabaseName = "VKRCODE";
    src.TableName = "VKRDB1_INVOWORD.DB";
    // The months are compared as text, which matches their order in time because they all have
    // five digits.
    src.SetFilter("INVO_YYMM >= '11201' AND INVO_YYMM <= '11203'");
    src.SetFiltered(true);
    src.Open();

    TInMemoryTable mem(nullptr, "INVO_New", "VKRCODE");
    for (const char* f : {"INVO_YYMM", "INVO_TRACK", "INVO_KIND", "FORMAT_CD"})
        mem.AddField(src.FieldByName(f));
    mem.CreateTable();
    mem.Open();
    mem.CopyData(&src);

    EXPECT_EQ(mem.RecordCount(), 3);
    EXPECT_EQ(mem.FieldCount(), 4);
    EXPECT_EQ(mem.FindField("INVO_TYPE"), nullptr); // skipped: not in the copy
    EXPECT_EQ(mem.FieldByName("INVO_TRACK")->Size(), 2);
    std::vector<std::string> tracks;
    for (mem.First(); !mem.Eof(); mem.Next())
        tracks.push_back(mem.FieldByName("INVO_TRACK")->AsString());
    EXPECT_EQ(tracks, (std::vector<std::string>{"AB", "CD", "EF"}));

    // behaves like any table afterwards: filters and locate
    mem.SetFilter("FORMAT_CD = '21'");
    mem.SetFiltered(true);
    // Of AB (21), CD (22) and EF (21) the filter leaves two, so Locate finds EF but not the hidden
    // CD.
    EXPECT_EQ(mem.RecordCount(), 2);
    EXPECT_TRUE(mem.Locate("INVO_TRACK", {"EF"}));
    EXPECT_FALSE(mem.Locate("INVO_TRACK", {"CD"}));

    // nothing is written to the folder's database
    EXPECT_FALSE(code.TableExists("INVO_New"));
    EXPECT_THROW(mem.CreateTable(), EDatabaseError); // open

    // the rows go with the table
    mem.Close();
    EXPECT_THROW(mem.Open(), EDBEngineError);
}

TEST_F(InMemory, EmptySourceLeavesItEmptyAndOpen) {
    TTable src;
    src.DatabaseName = "VKRCODE";
    src.TableName = "VKRDB1_INVOWORD";
    // Below the earliest month in the table, so no row passes.
    src.SetFilter("INVO_YYMM = '09901'");
    src.SetFiltered(true);
    src.Open();
    ASSERT_TRUE(src.IsEmpty());
    TInMemoryTable mem(nullptr, "INVO_Old", "VKRCODE");
    mem.AddField(src.FieldByName("INVO_YYMM"));
    mem.CreateTable();
    mem.Open();
    mem.CopyData(&src);
    EXPECT_TRUE(mem.Active());
    EXPECT_TRUE(mem.IsEmpty());
    EXPECT_TRUE(mem.Bof() && mem.Eof());
}

} // namespace
