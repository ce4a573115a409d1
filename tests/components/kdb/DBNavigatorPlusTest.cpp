// The navigator bar's button states, actions and layout on a real table.

#include "KdbTestUtil.h"

#include "components/kdb/DBNavigatorPlus.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test an empty two-field table with the bar attached to it through a data source.
// Members are destroyed in reverse order, so the form goes, with the bar it owns, before the
// source, the table and the folder.
struct NavPlus : ::testing::Test {
    void SetUp() override {
        kdbtest::App();
        table.DatabaseName = folder.Path();
        table.TableName = "T";
        table.FieldDefs = {{"K", ftInteger, 0}, {"V", ftString, 4}};
        table.CreateTable();
        table.Open();
        source.SetDataSet(&table);
        nav = new TDBNavigatorPlus(&form);
        nav->SetDataSource(&source);
    }
    void AddRow(int k) {
        table.Append();
        table.FieldByName("K")->SetAsInteger(k);
        table.Post();
    }
    bool On(TNavigatePlusBtn b) const { return nav->Button(b)->isEnabled(); }

    // Initialised ahead of the members below so that the application object exists before the
    // form, a widget, is constructed.
    bool app = (kdbtest::App(), true);
    kdbtest::TempFolder folder;
    TTable table;
    TDataSource source;
    TForm form;
    TDBNavigatorPlus* nav = nullptr;
};

TEST_F(NavPlus, EmptyAndReadOnlyDatasets) {
    nav->ActiveChanged();
    for (TNavigatePlusBtn b : {npbFirst, npbPrior, npbNext, npbLast, npbQuery, npbDelete})
        EXPECT_FALSE(On(b)) << b;
    EXPECT_TRUE(On(npbInsert));
    EXPECT_TRUE(On(npbMultiInsert));
    AddRow(1);
    // ReadOnly is set while the table is closed and takes effect on reopening. The row added first
    // means that an empty table cannot be what turns Delete and Edit off.
    table.Close();
    table.ReadOnly = true;
    table.Open();
    for (TNavigatePlusBtn b : {npbMultiInsert, npbInsert, npbDelete, npbEdit})
        EXPECT_FALSE(On(b)) << b;
    EXPECT_TRUE(On(npbQuery));
}

TEST_F(NavPlus, ContinuousInsertAppendsAfterEveryPost) {
    nav->BtnClick(npbMultiInsert);
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_TRUE(On(npbPost));
    for (int k : {1, 2}) {
        table.FieldByName("K")->SetAsInteger(k);
        // Posting opens the next append by itself, so the loop has no need to click insert again.
        nav->BtnClick(npbPost);
    }
    EXPECT_EQ(table.State(), dsInsert); // the third append is open
    table.FieldByName("K")->SetAsInteger(3);
    // Cancel drops the third record and ends the continuous mode together, which leaves the two
    // posted rows.
    nav->BtnClick(npbCancel);
    EXPECT_FALSE(nav->MultiInserting());
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(NavPlus, DeleteAsksAndRefusalKeepsTheRecord) {
    AddRow(1);
    AddRow(2);
    QLineEdit* target = new QLineEdit(&form);
    nav->DefaultActive = target;
    form.show();
    QApplication::setActiveWindow(&form);
    // Qt reports a focus widget just for the active window, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    std::vector<TNavigatePlusBtn> clicked;
    nav->OnClick = [&](QObject*, TNavigatePlusBtn b) { clicked.push_back(b); };
    kdbtest::Answerer answers(mrCancel);
    nav->BtnClick(npbDelete);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].Text, vkr::B5("您確定要刪除這筆資料嗎?"));
    EXPECT_TRUE(answers.asked[0].Buttons.Contains(mbOK) && answers.asked[0].Buttons.Contains(mbCancel));
    // Refusing the question keeps both rows, yet the click is still reported to OnClick and the
    // focus still goes to DefaultActive.
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), target);
    EXPECT_EQ(clicked, std::vector<TNavigatePlusBtn>{npbDelete});
    // A refused action does nothing at all.
    nav->BeforeAction = [](QObject*, TNavigatePlusBtn, bool& can) { can = false; };
    // The focus is taken away first; otherwise a refused action that wrongly set it could not be
    // told from one that did nothing.
    target->clearFocus();
    nav->BtnClick(npbDelete);
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_NE(QApplication::focusWidget(), target);
}

TEST_F(NavPlus, QueryModeLeavesOnlyPostAndCancel) {
    AddRow(1);
    int queries = 0;
    nav->OnQuery = [&](QObject*) { ++queries; };
    nav->BtnClick(npbQuery);
    EXPECT_EQ(queries, 1);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(On(TNavigatePlusBtn(i)), i == npbPost || i == npbCancel) << i;
    // In query mode Post ends the query instead of writing a record, so the table is found in
    // browse state.
    nav->BtnClick(npbPost);
    EXPECT_FALSE(nav->InQuery());
    EXPECT_TRUE(On(npbInsert));
    EXPECT_EQ(table.State(), dsBrowse);
}

TEST_F(NavPlus, LayoutHintsAndAllowedButtons) {
    nav->resize(601, 48);
    nav->SetVisibleButtons((1u << npbFirst) | (1u << npbLast));
    EXPECT_EQ(nav->Button(npbFirst)->geometry(), QRect(0, 0, 300, 48));
    // 601 pixels do not halve evenly: the first button gets 300 and the last visible one takes the
    // remaining 301.
    EXPECT_EQ(nav->Button(npbLast)->geometry(), QRect(300, 0, 301, 48));
    EXPECT_EQ(nav->Button(npbQuery)->width(), 0);
    nav->SetHints(TDBNavigatorPlus::BuiltInHints());
    // Hints equal to the built-in ones are not kept as a list of their own.
    EXPECT_TRUE(nav->Hints().empty());
    nav->SetHints({"", vkr::B5("到頂")});
    // Hints go by position, and the second entry belongs to npbFirst. npbQuery, which was given no
    // text, falls back to its built-in hint.
    EXPECT_EQ(nav->Button(npbFirst)->toolTip(), QString::fromUtf8("到頂"));
    EXPECT_EQ(nav->Button(npbQuery)->toolTip(), QString::fromUtf8("按下查詢後執行查詢"));
    // A button not allowed stays off whatever the dataset says, and comes
    // back as the dataset wants it.
    nav->SetEnabledButtons(AllNavPlusBtns & ~(1u << npbInsert));
    nav->ActiveChanged();
    EXPECT_FALSE(On(npbInsert));
    nav->SetEnabledButtons(AllNavPlusBtns);
    // No ActiveChanged call comes between, so SetEnabledButtons itself has to bring the button
    // back to what the dataset wants.
    EXPECT_TRUE(On(npbInsert));
}

} // namespace
