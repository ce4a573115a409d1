// The data-aware code picker on a real table.

#include "KdbTestUtil.h"

#include "components/kdb/CodeComboBox.h"
#include "platform/core/Big5.h"

#include <QTest>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

// The tests tie a code picker to one field of a data table and to a table of codes with names,
// then change one side and check the other. SetUp writes two codes and one data record whose CITY
// is 02, and leaves that record current behind the data source. The box loads its list once
// database, table, ID field and name field are known. After that a choice in the list goes to the
// field, and text typed in the ID box moves the list.
struct CodeCombo : ::testing::Test {
    void SetUp() override {
        kdbtest::App();
        codes.DatabaseName = folder.Path();
        codes.TableName = "CODES";
        codes.FieldDefs = {{"ID", ftString, 2}, {"NAME", ftString, 10}};
        // The field definitions have to be set before this call, since the table is built from
        // them.
        codes.CreateTable({"ID"});
        codes.Open();
        for (auto [id, name] : {std::pair{"01", "台北市"}, std::pair{"02", "高雄市"}}) {
            codes.Append();
            codes.FieldByName("ID")->SetAsString(id);
            codes.FieldByName("NAME")->SetAsString(B5(name));
            codes.Post();
        }
        codes.Close();
        data.DatabaseName = folder.Path();
        data.TableName = "DATA";
        data.FieldDefs = {{"K", ftString, 2}, {"CITY", ftString, 2}};
        data.CreateTable({"K"});
        data.Open();
        data.Append();
        data.FieldByName("K")->SetAsString("1");
        data.FieldByName("CITY")->SetAsString("02");
        data.Post();
        source.SetDataSet(&data);
    }
    kdbtest::TempFolder folder;
    TTable codes, data;
    TDataSource source;
};

TEST_F(CodeCombo, ListsFollowTheFieldBothWays) {
    TCodeComboBox box;
    box.SetDataSource(&source);
    box.SetDataField("CITY");
    box.SetCodeDatabaseName(folder.Path());
    box.SetCodeIDField("ID");
    EXPECT_EQ(box.NameList()->count(), 0); // only the ID field set: nothing loaded
    box.SetCodeTableName("CODES");
    box.SetCodeNameField("NAME");
    ASSERT_EQ(box.NameList()->count(), 2);
    // The field holds 02, the second code, so loading the list also selects index 1.
    EXPECT_EQ(box.NameList()->currentIndex(), 1);
    EXPECT_TRUE(box.IDPass());
    // Choosing a name writes its ID into the field.
    box.NameList()->setCurrentIndex(0);
    // The choice puts the dataset into edit mode and changes the field but does not post; saving
    // is left to the caller, as the Post below does.
    EXPECT_EQ(data.State(), dsEdit);
    EXPECT_EQ(data.FieldByName("CITY")->AsString(), "01");
    data.Post();
    // Typing an unknown ID deselects the list.
    box.IDEdit()->setText("09");
    EXPECT_EQ(box.NameList()->currentIndex(), -1);
    box.IDEdit()->setText("02");
    EXPECT_EQ(box.NameList()->currentIndex(), 1);
    // Setting the SQL clears the table name.
    box.SetCodeSQL("SELECT * FROM CODES WHERE ID = '01'");
    EXPECT_EQ(box.CodeTableName(), "");
    // A width set by hand turns the automatic width off; turning it on again works the width out
    // anew and drops the 50.
    box.SetEditWidth(50);
    EXPECT_FALSE(box.AutoEditWidth());
    box.SetAutoEditWidth(true);
    EXPECT_NE(box.EditWidth(), 50);
}

TEST_F(CodeCombo, ReadOnlyDatasetIsNotChanged) {
    data.Close();
    // ReadOnly is changed while the table is closed, since a TTable does not accept the change
    // when open.
    data.ReadOnly = true;
    data.Open();
    TCodeComboBox box;
    box.SetDataSource(&source);
    box.SetDataField("CITY");
    box.SetCodeDatabaseName(folder.Path());
    box.SetCodeIDField("ID");
    box.SetCodeNameField("NAME");
    // The table name comes last here, while the name field did in the test above, so loading must
    // not depend on the order of the setters.
    box.SetCodeTableName("CODES");
    // The dataset cannot go into edit mode, so the choice is undone: the list ends with nothing
    // selected and the field keeps 02.
    box.NameList()->setCurrentIndex(0);
    EXPECT_EQ(box.NameList()->currentIndex(), -1);
    EXPECT_EQ(data.FieldByName("CITY")->AsString(), "02");
}

} // namespace
