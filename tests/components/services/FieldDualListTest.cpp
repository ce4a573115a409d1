// The layout command: columns of a real table copied into a layout, the
// picking rules of the two lists, and the rebuilt layout read by the record
// engine. The dialog is driven offscreen.

#include "components/services/FieldDualList.h"
#include "components/services/screens/FieldDualListForm.h"

#include "QtTestMain.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"

#include <QComboBox>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

namespace {

class LayoutEditor : public ::testing::Test {
protected:
    void SetUp() override {
        db.SetDatabaseName("LAYOUTDB");
        db.SetPath(tmp.Sub("DB"));
        db.Execute("CREATE TABLE \"SALES.DB\" (BAN Char(8), NAME Char(10), QTY Integer, NOTE Blob, "
                   "AMT Char(12))");
        table.DatabaseName = "LAYOUTDB";
        table.TableName = "SALES.DB";
        table.Open();
    }
    TFieldDualList::DataSetList Sets() { return {{"tblSales", &table}}; }
    std::vector<std::string> Texts(TDualListSide& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.Count(); ++i)
            out.push_back(s.At(i).Text);
        return out;
    }
    vkrtest::TempFolder tmp;
    TDatabase db;
    TTable table;
};

TEST_F(LayoutEditor, ColumnsOfTheAcceptedTypesAreListedSortedWithTheirSizes) {
    TFieldDualList list(Sets());
    EXPECT_FALSE(list.IncludeEnabled()); // nothing chosen yet
    EXPECT_FALSE(list.ExcludeAllEnabled());
    list.ChooseDataSet("tblSales");
    // The blob column is not a layout type; the integer column has size 0.
    EXPECT_EQ(Texts(list.Src()), (std::vector<std::string>{"AMT <12 String>", "BAN <8 String>",
                                                           "NAME <10 String>", "QTY <0 Integer>"}));
    EXPECT_TRUE(list.IncludeAllEnabled());
    EXPECT_FALSE(list.ExcludeEnabled());
}

TEST_F(LayoutEditor, MovingSelectedEntriesAppendsThemInReverseAndRefusesDuplicates) {
    TFieldDualList list(Sets());
    list.Dst().Add(NewFeildDefineData(ftString, "BAN", 8, true));
    list.ChooseDataSet("tblSales");
    for (int i = 0; i < 4; ++i)
        list.Src().SetSelected(i, i != 3); // AMT, BAN, NAME
    list.Include();
    // BAN is already on the right and stays on the left; the others arrive
    // from the last to the first.
    EXPECT_EQ(Texts(list.Dst()),
              (std::vector<std::string>{"BAN <8 String>", "NAME <10 String>", "AMT <12 String>"}));
    EXPECT_EQ(Texts(list.Src()), (std::vector<std::string>{"BAN <8 String>", "QTY <0 Integer>"}));
    EXPECT_EQ(list.Src().FirstSelection(), 0);
    EXPECT_TRUE(list.ExcludeEnabled());

    list.ExcludeAll(); // the duplicate BAN cannot go back either
    EXPECT_EQ(Texts(list.Dst()), (std::vector<std::string>{"BAN <8 String>"}));
    EXPECT_EQ(list.Src().Count(), 4);
    list.Src().SelectOnly(-1);
    list.Include(); // no selection: nothing moves
    EXPECT_EQ(list.Dst().Count(), 1);
}

TEST_F(LayoutEditor, ConfirmedCopyRebuildsTheLayoutWhichTheRecordEngineReads) {
    TFileParsing rec;
    rec.FieldDefs()->Add("SEQ", 3, paRight, '0', ftInteger);
    rec.FieldDefs()->Add("ENTER", 2);
    std::string caption;
    const bool ok = TDefaultCustomInfoParsingEditor::CopyFields(
        rec, "fpSales", Sets(), [&](const std::string& c, TFieldDualList& list) {
            caption = c;
            list.ChooseDataSet("tblSales");
            list.Src().SelectOnly(1); // BAN
            list.Include();
            list.Dst().SelectOnly(1); // ENTER goes back and comes in again last
            list.Exclude();
            list.Src().SelectOnly(-1);
            for (int i = 0; i < list.Src().Count(); ++i)
                if (list.Src().At(i).Data->FieldName == "ENTER") list.Src().SetSelected(i, true);
            list.Include();
            return true;
        });
    ASSERT_TRUE(ok);
    EXPECT_EQ(caption, vkr::B5("fpSales - 複製欄位 "));
    ASSERT_EQ(rec.FieldDefs()->Count(), 3);
    const TParsingFieldDef* seq = rec.FieldDefs()->Items(0);
    // A field that was already in the layout keeps its alignment and fill.
    EXPECT_EQ(seq->Alignment(), paRight);
    EXPECT_EQ(seq->FillChar(), '0');
    EXPECT_EQ(rec.FieldDefs()->Items(1)->FieldName(), "BAN");
    EXPECT_EQ(rec.FieldDefs()->Items(1)->StartPos(), 4u);
    EXPECT_EQ(rec.FieldDefs()->Items(2)->FieldName(), "ENTER");
    EXPECT_EQ(rec.FieldDefs()->Items(2)->StartPos(), 12u);
    EXPECT_EQ(rec.RecordSize(), 13u);

    const std::string file = tmp.Path() + "/S.TXT";
    vkrtest::WriteAll(file, "00712345678\r\n");
    rec.SetFileName(file);
    rec.SetReadOnly(true);
    rec.Open();
    EXPECT_EQ(rec.FieldByName("SEQ")->AsInteger(), 7);
    EXPECT_EQ(rec.FieldByName("BAN")->AsString(), "12345678");
    rec.Close();
}

TEST_F(LayoutEditor, CancelledCopyLeavesTheLayout) {
    TCustomInfoParsing rec;
    rec.FieldDefs()->Add("BAN", 8);
    EXPECT_FALSE(TDefaultCustomInfoParsingEditor::CopyFields(rec, "r", Sets(), [](auto&, TFieldDualList& l) {
        l.Dst().Clear();
        return false;
    }));
    ASSERT_EQ(rec.FieldDefs()->Count(), 1);
    EXPECT_EQ(rec.FieldDefs()->Items(0)->FieldName(), "BAN");
}

TEST_F(LayoutEditor, DialogEnablesItsButtonsOnlyOnceADataSetIsChosen) {
    vkrtest::SharedApp();
    TFieldDualList model(Sets());
    model.Dst().Add(NewFeildDefineData(ftString, "X", 1, true));
    TfrmFieldDualList dlg("c", model);
    EXPECT_FALSE(dlg.IncludeBtn->isEnabled());
    EXPECT_FALSE(dlg.ExcludeBtn->isEnabled());
    dlg.cboxDataSetList->setCurrentIndex(0);
    EXPECT_TRUE(dlg.IncAllBtn->isEnabled());
    EXPECT_TRUE(dlg.ExAllBtn->isEnabled());
    ASSERT_EQ(dlg.SrcList->count(), 4);
    dlg.SrcList->item(3)->setSelected(true); // QTY
    dlg.IncludeBtn->click();
    ASSERT_EQ(dlg.DstList->count(), 2);
    EXPECT_EQ(dlg.DstList->item(1)->text(), QStringLiteral("QTY <0 Integer>"));
}

} // namespace
