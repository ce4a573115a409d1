// Naming the panel's controls, creating their captions and building a
// screen from a data dictionary.

#include "KdbTestUtil.h"

#include "components/kdb/KDBCtrlCreator.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

using vkr::B5;

namespace {

std::string Name(QWidget* w) {
    return w->objectName().toStdString();
}

TEST(KDBPanelEditor, NamesControlsAfterTheirFields) {
    kdbtest::App();
    TForm form;
    auto* panel = new TKDBPanel(&form);
    auto* a = new TKDBEdit(panel);
    auto* b = new TKDBEdit(panel);
    auto* c = new TKDBEdit(panel);
    // Three edits share one field so that the names have to be told apart by a running number,
    // which starts with the second one.
    for (TKDBEdit* e : {a, b, c})
        e->SetKDBDataField("BAN");
    auto* unbound = new TKDBEdit(panel);
    auto* dashed = new TKDBEdit(panel);
    dashed->SetKDBDataField("A-B");
    // A field name may start with a digit because the prefix stands in front of it; the blank in
    // it becomes an underscore, as the hyphen does above.
    auto* digit = new TKDBDateEdit(panel);
    digit->SetKDBDataField("1ST DATE");
    auto* append = new TKDBBitBtn(cbkAppend, panel);
    auto* custom = new TKDBBitBtn(panel);
    custom->setObjectName("keepMe");
    auto* nav = new TKDBNavigator(panel);
    auto* cap = new TKDBCaption(panel);
    cap->SetFollowControl(a);
    // The old name is given after the caption was attached. The caption must still end up as
    // ccpt_cedtBAN, so its name is built from the control's new name.
    a->setObjectName("old");
    TKDBPanelEditor editor(panel);
    editor.ExecuteVerb(0);
    EXPECT_EQ(Name(a), "cedtBAN");
    EXPECT_EQ(Name(b), "cedtBAN1");
    EXPECT_EQ(Name(c), "cedtBAN2");
    // A control without a field gets Null in place of the field name.
    EXPECT_EQ(Name(unbound), "cedtNull");
    EXPECT_EQ(Name(dashed), "cedtA_B");
    EXPECT_EQ(Name(digit), "cded1ST_DATE");
    // The navigator's buttons are named first (inner containers go first).
    EXPECT_EQ(Name(nav->Button(cbnbAppend)), "cbtnAppend");
    EXPECT_EQ(Name(append), "cbtnAppend1");
    // A button with no standard kind keeps the name it was given.
    EXPECT_EQ(Name(custom), "keepMe");
    EXPECT_EQ(Name(nav), "cnavMain");
    EXPECT_EQ(Name(cap), "ccpt_cedtBAN");
    EXPECT_EQ(TKDBPanelEditor::GetVerb(1), B5("自動建立對應TKDBCaption"));
}

TEST(KDBPanelEditor, CaptionsAreCreatedOnce) {
    kdbtest::App();
    TForm form;
    auto* panel = new TKDBPanel(&form);
    // A plain widget between panel and edit: the search for controls has to go down into it, and
    // the caption must become a child of the same widget to share the edit's coordinates.
    auto* group = new QWidget(panel);
    auto* e = new TKDBEdit(group);
    e->move(120, 40);
    auto* chk = new TKDBCheckBox(panel);
    // A panel inside the panel is a border: the edit in it gets no caption from the outer editor.
    auto* inner = new TKDBPanel(panel);
    auto* innerEdit = new TKDBEdit(inner);
    TKDBPanelEditor editor(panel);
    editor.CreateCaptions();
    // Stops the test on null, since the pointer is used in the lines that follow.
    ASSERT_NE(e->FollowCaption(), nullptr);
    TKDBCaption* first = e->FollowCaption();
    EXPECT_EQ(first->parentWidget(), group);
    EXPECT_EQ(chk->FollowCaption(), nullptr);
    EXPECT_EQ(innerEdit->FollowCaption(), nullptr);
    // A second run must find the caption already attached and add none, which the count of one
    // confirms.
    editor.CreateCaptions();
    EXPECT_EQ(e->FollowCaption(), first);
    EXPECT_EQ(group->findChildren<TKDBCaption*>().size(), 1);
}

TEST(KDBPanelEditor, GeneratorNeedsADataSet) {
    kdbtest::App();
    TForm form;
    auto* panel = new TKDBPanel(&form);
    kdbtest::Answerer a;
    // With no dataset the generator verb ends in a single message and opens nothing that would
    // hold up the test.
    TKDBPanelEditor(panel).ExecuteVerb(2);
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0].Text, B5("請先設定DataSet屬性!"));
}

TEST(KDBCodeCreator, BuildsTheScreenFromTheDictionary) {
    kdbtest::App();
    // The dictionary and the table it describes live in separate folders, so finding the one does
    // not depend on the other.
    kdbtest::TempFolder dict, data;
    TTable t;
    t.DatabaseName = dict.Path();
    t.TableName = "DDStructs.DB";
    t.FieldDefs = {{"TableName", ftString, 20},          {"ScreenID", ftString, 10},
                   {"FieldName", ftString, 20},          {"ChineseDisplayLabel", ftString, 20},
                   {"ComponentClassName", ftString, 30}, {"TabOrder", ftInteger, 0}};
    t.CreateTable();
    t.Open();
    // Screen S1 has an unknown class in the middle of its rows, to be skipped. The rows of S2 and
    // OTHER must not reach the panel when APPLYER and S1 are chosen.
    struct Row {
        const char *table, *screen, *field, *label, *cls;
        int order;
    } rows[] = {
        {"APPLYER", "S1", "BAN", "統一編號", "TKDBEdit", 1},
        {"APPLYER", "S1", "ODD", "怪", "TNoSuchClass", 2},
        {"APPLYER", "S1", "DT", "日期", "TKDBDateEdit", 3},
        {"APPLYER", "S2", "X", "X", "TKDBEdit", 1},
        {"OTHER", "S9", "Y", "Y", "TKDBEdit", 1},
    };
    for (const Row& r : rows) {
        t.Append();
        t.FieldByName("TableName")->SetAsString(r.table);
        t.FieldByName("ScreenID")->SetAsString(r.screen);
        t.FieldByName("FieldName")->SetAsString(r.field);
        t.FieldByName("ChineseDisplayLabel")->SetAsString(B5(r.label));
        t.FieldByName("ComponentClassName")->SetAsString(r.cls);
        t.FieldByName("TabOrder")->SetAsInteger(r.order);
        t.Post();
    }
    t.Close();

    TfrmKDBCodeCreator creator;
    // Without the second table the folder is not opened.
    EXPECT_FALSE(creator.OpenDB(dict.Path()));
    TTable comp;
    comp.DatabaseName = dict.Path();
    comp.TableName = "CompList";
    comp.FieldDefs = {{"Name", ftString, 10}};
    // The second table has no records; its presence is enough for the folder to be opened.
    comp.CreateTable();
    ASSERT_TRUE(creator.OpenDB(dict.Path()));
    EXPECT_TRUE(creator.btnCreate->isEnabled());
    // Five rows hold two different table names, so repeats are listed once. The screens then
    // follow the chosen table: S1 and S2, without the S9 of OTHER.
    ASSERT_EQ(creator.cboTableName->count(), 2);
    EXPECT_EQ(creator.cboTableName->itemText(0), "APPLYER");
    creator.cboTableName->setCurrentIndex(0);
    ASSERT_EQ(creator.cboScreenID->count(), 2);
    creator.cboScreenID->setCurrentIndex(0);

    TTable target;
    target.DatabaseName = data.Path();
    target.TableName = "APPLYER";
    target.FieldDefs = {{"BAN", ftString, 8}, {"DT", ftString, 7}};
    target.CreateTable();
    target.Open();
    TForm form;
    auto* panel = new TKDBPanel(&form);
    panel->SetDataSet(&target);
    // The panel and its dataset have to be in place before the controls are created, because they
    // are added to that panel and bound to its fields.
    creator.Panel = panel;
    creator.CreateControls();
    auto edits = panel->findChildren<TKDBEdit*>();
    auto dates = panel->findChildren<TKDBDateEdit*>();
    ASSERT_EQ(edits.size(), 1);
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(edits[0]->KDBDataField(), "BAN");
    // Controls start at (100, 4), and the next one follows after the height of the first plus a
    // gap of 4.
    EXPECT_EQ(edits[0]->pos(), QPoint(100, 4));
    // The skipped row leaves no gap.
    EXPECT_EQ(dates[0]->pos(), QPoint(100, 4 + edits[0]->height() + 4));
    // The label from the dictionary is also put on the dataset's field, where messages and
    // captions take it from.
    EXPECT_EQ(target.FieldByName("BAN")->DisplayLabel(), B5("統一編號"));
}

} // namespace
