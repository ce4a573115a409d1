// The structured-data browsers, offscreen, and the file-name editor's filters.

#include "components/services/screens/StructBrowser.h"
#include "components/services/FileNameProperty.h"

#include "QtTestMain.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using vkr::B5;

// Builds a type from definition lines: a bracketed name, then a 4-byte text and a 6-byte number,
// 10 bytes in all. SetFieldDefineText is followed by LoadFromComponentText, which builds the
// fields from those lines.
void Define(TStructRecord& r, const std::string& name) {
    r.SetFieldDefineText({"[" + name + "]", "ID,STRING,4," + B5("編號"), "AMT,NUMBER,6," + B5("金額")});
    r.LoadFromComponentText();
}

// Counts open nodes in the whole subtree, the item itself included. Leaves are left out because an
// expanded flag on them shows nothing, and nodes under a closed parent still count.
int CountExpanded(QTreeWidgetItem* item) {
    int n = item->isExpanded() && item->childCount() > 0 ? 1 : 0;
    for (int i = 0; i < item->childCount(); ++i)
        n += CountExpanded(item->child(i));
    return n;
}

TEST(StructBrowser, RecordBrowserShowsTheDefinitionTreeAndTheRecordsWithSignedNumbers) {
    vkrtest::SharedApp();
    TStructRecord r;
    Define(r, "Demo");
    // Splits into ID "A001" and AMT "00012L". The final L stands for the digit 3 with a minus
    // sign, so the grid must show -123.
    r.AddRecord(3, "A00100012L");
    // The record is cut by position, not by words: ID takes "LONG" and AMT gets "ER IDS".
    r.AddRecord(4, "LONGER IDS");
    TfrmStructRecordBrowser b;
    b.SetProperty(r);

    QTreeWidgetItem* root = b.tvStructRecord->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Demo In "));
    ASSERT_EQ(root->childCount(), 3); // with the line number
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("金額"));
    EXPECT_EQ(root->child(1)->child(0)->text(0), QStringLiteral("名稱:AMT"));
    EXPECT_EQ(root->child(1)->child(1)->text(0), QStringLiteral("型態:NUMBER"));
    EXPECT_EQ(root->child(1)->child(2)->text(0), QStringLiteral("長度:6"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("原始行數"));

    ASSERT_EQ(b.sgRecord->rowCount(), 2);
    ASSERT_EQ(b.sgRecord->columnCount(), 3);
    EXPECT_EQ(b.sgRecord->horizontalHeaderItem(0)->text(), QStringLiteral("編號"));
    EXPECT_EQ(b.sgRecord->item(0, 1)->text(), QStringLiteral("-123"));
    EXPECT_EQ(b.sgRecord->item(0, 2)->text(), QStringLiteral("3")); // leading zeros gone
    EXPECT_EQ(b.sgRecord->item(1, 0)->text(), QStringLiteral("LONG"));
    EXPECT_EQ(b.lbCount->text(), QStringLiteral("Record Count:2"));
    const QFontMetrics fm(b.sgRecord->font());
    // A column is as wide as its widest text plus 16 pixels. For the line number that is the
    // caption, while in the amount column "-123" outgrows its two-character caption.
    EXPECT_EQ(b.sgRecord->columnWidth(2), fm.horizontalAdvance(QStringLiteral("原始行數")) + 16);
    EXPECT_EQ(b.sgRecord->columnWidth(1), fm.horizontalAdvance(QStringLiteral("-123")) + 16); // grown

    b.show();
    EXPECT_TRUE(root->isExpanded()); // one level at showing
    // Only the root is open after showing; the field nodes below it stay closed.
    EXPECT_EQ(CountExpanded(root), 1);
    b.ToolButton9->click();
    // Four open nodes are the root and its three fields. The same button closes them all on the
    // next click, so it switches between the two states.
    EXPECT_EQ(CountExpanded(root), 4); // every level
    b.ToolButton9->click();
    EXPECT_EQ(CountExpanded(root), 0);
}

TEST(StructBrowser, AnEmptyTypeShowsTheHeaderAndOneEmptyRow) {
    vkrtest::SharedApp();
    TStructRecord r;
    Define(r, "None");
    TfrmStructRecordBrowser b;
    b.SetProperty(r);
    EXPECT_EQ(b.sgRecord->rowCount(), 1);
    // The one row is a blank placeholder: no item was created for it, so code reading this cell
    // must expect null. The count label likewise stays without a number.
    EXPECT_EQ(b.sgRecord->item(0, 0), nullptr);
    EXPECT_EQ(b.sgRecord->columnCount(), 3);
    EXPECT_EQ(b.lbCount->text(), QStringLiteral("Record Count"));
}

TEST(StructBrowser, FileBrowserHasOneTabPerRegisteredTypeInOrder) {
    vkrtest::SharedApp();
    TStructFile f;
    TStructRecord a, b, c;
    // The types are defined in a different order from the one in which they are registered, so the
    // tabs can only match if registration decides.
    Define(c, "Third");
    Define(a, "First");
    Define(b, "Second");
    for (TStructRecord* r : {&a, &b, &c})
        f.AddFeedBack(r);
    TfrmStructFileBrowser w;
    w.SetProperty(f);
    ASSERT_EQ(w.pcStructRecord->count(), 3);
    EXPECT_EQ(w.pcStructRecord->tabText(0), QStringLiteral("First"));
    EXPECT_EQ(w.pcStructRecord->tabText(2), QStringLiteral("Third"));
    // The tab page is itself the tree, with no container around it.
    auto* tree = qobject_cast<QTreeWidget*>(w.pcStructRecord->widget(1));
    ASSERT_NE(tree, nullptr);
    // The length is 4 + 6 = 10; the added line-number field shows among the three children but is
    // not counted.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Second - Length:10"));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
}

TEST(FileNameProperty, FiltersFollowTheSettingAndOnlyAnExistingFileIsTaken) {
    EXPECT_EQ(vkr::StructFileNameFilter("FieldFileName"), B5("欄位定義檔案(*.dfs)|*.dfs"));
    // Filters are pairs of label and mask split by a bar, with a semicolon between masks of one
    // pair. Any setting not handled specially, such as "FileName" below, should get the all-files
    // filter.
    EXPECT_EQ(vkr::StructFileNameFilter("DataFileName"),
              B5("資料格式檔案(*.001,*.dat)|*.001;*.dat|所有檔案*.*|*.*"));
    EXPECT_EQ(vkr::StructFileNameFilter("FileName"), B5("所有檔案|*.*"));

    vkrtest::TempFolder tmp;
    const std::string file = tmp.Path() + "/a.dfs";
    vkrtest::WriteAll(file, "x");
    vkrtest::ScriptedInteraction ui;
    // One answer is used per call: an existing file, a missing one, and an empty optional for a
    // cancelled dialog.
    ui.FileAnswers = {file, tmp.Path() + "/missing.dfs", std::nullopt};
    std::string value = "old.dfs";
    EXPECT_TRUE(vkr::EditFileNameProperty(value, vkr::StructFileNameFilter("FieldFileName")));
    EXPECT_EQ(value, file);
    ASSERT_EQ(ui.FilePicks.size(), 1u);
    // The dialog is offered the old value as its starting name and is opened for loading, not
    // saving.
    EXPECT_EQ(ui.FilePicks[0].FileName, "old.dfs");
    EXPECT_FALSE(ui.FilePicks[0].Save);
    EXPECT_FALSE(vkr::EditFileNameProperty(value, "*.*")); // the file must exist
    EXPECT_FALSE(vkr::EditFileNameProperty(value, "*.*")); // cancelled
    // Neither the missing file nor the cancel may overwrite the value taken by the first call.
    EXPECT_EQ(value, file);
}

} // namespace
