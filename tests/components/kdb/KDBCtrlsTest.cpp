// The data-entry panel and its bound controls on a real table: keys,
// checks, warnings and query mode, driven through QTest events.

#include "DatabaseFiles.h"
#include "KdbTestUtil.h"

#include "components/kdb/KDBCtrls.h"
#include "platform/core/Big5.h"

#include <QTest>
#include <gtest/gtest.h>

using kdbtest::Answerer;
using vkr::B5;

namespace {

using vkrtest::FileValue;

// Builds a form with one control of each bound kind over a three-record table, and drives it with
// keys and clicks. Controls pass their text to the panel, the panel checks it and writes to the
// table, and the tests then read the file itself. Operations that succeed are collected in
// successes.
class KdbForm : public ::testing::Test {
protected:
    void SetUp() override {
        kdbtest::App();
        CreateTables();
        BuildForm();
    }
    void TearDown() override {
        // The form goes first because its controls still refer to the table. The warning bubble is
        // one shared window that outlives the form, so it is closed for the next test.
        delete form;
        table.Close();
        CloseWarning();
    }

    void CreateTables() {
        codes.DatabaseName = folder.Path();
        codes.TableName = "CODES";
        codes.FieldDefs = {{"ID", ftString, 2}, {"DESCRIPTION", ftString, 20}};
        codes.CreateTable({"ID"});
        codes.Open();
        for (auto [id, name] : {std::pair{"AB", "一般"}, std::pair{"CD", "特種"}}) {
            codes.Append();
            codes.FieldByName("ID")->SetAsString(id);
            codes.FieldByName("DESCRIPTION")->SetAsString(B5(name));
            codes.Post();
        }
        // The code box is given the folder and table name and does its own reading, so this table
        // is not kept open.
        codes.Close();

        table.DatabaseName = folder.Path();
        table.TableName = "MAIN";
        table.FieldDefs = {{"ID", ftString, 8},   {"NAME", ftString, 10}, {"KIND", ftString, 2},
                           {"FLAG", ftString, 1}, {"DT", ftString, 7},    {"AMT", ftInteger, 0},
                           {"SEX", ftString, 1}};
        table.CreateTable({"ID"});
        table.Open();
        for (auto [id, name] :
             {std::pair{"A001", "王小明"}, std::pair{"A002", "李大華"}, std::pair{"A003", "張三"}}) {
            // The records differ just in ID and NAME, so a query on one of the other fields finds
            // either the whole table or nothing.
            table.Append();
            table.FieldByName("ID")->SetAsString(id);
            table.FieldByName("NAME")->SetAsString(B5(name));
            table.FieldByName("KIND")->SetAsString("AB");
            table.FieldByName("FLAG")->SetAsString("Y");
            table.FieldByName("DT")->SetAsString("1100203");
            table.FieldByName("AMT")->SetAsInteger(5);
            table.FieldByName("SEX")->SetAsString("F");
            table.Post();
        }
        table.FieldByName("ID")->SetDisplayLabel(B5("編號"));
        table.FieldByName("NAME")->SetDisplayLabel(B5("名稱"));
        // AMT, DT and the rest get no label, and messages about them show the field name, as in
        // [AMT].
        table.FieldByName("KIND")->SetDisplayLabel(B5("種類"));
        // Appending leaves the last record current; the tests expect to start on A001.
        table.First();
    }

    void BuildForm() {
        form = new TForm;
        form->resize(600, 400);
        panel = new TKDBPanel(form);
        panel->setGeometry(0, 0, 600, 400);
        int y = 4;
        // Stacks the controls: y is captured by reference and grows by the height plus 4, so the
        // first sits at 4 and the second at 32.
        auto place = [&](QWidget* w, int h = 24) {
            w->setGeometry(100, y, 200, h);
            y += h + 4;
        };
        edID = new TKDBEdit(panel);
        edID->setObjectName("cedtID");
        edID->SetKDBDataField("ID");
        // ID is the one control here that may not be empty, which the test of a failing check
        // relies on.
        edID->CheckEmpty = true;
        place(edID);
        edName = new TKDBEdit(panel);
        edName->SetKDBDataField("NAME");
        place(edName);
        code = new TKDBCodeComboBox(panel);
        code->SetCodeDatabaseName(folder.Path());
        code->SetCodeTableName("CODES");
        code->SetCodeIDField("ID");
        code->SetCodeNameField("DESCRIPTION");
        code->SetKDBDataField("KIND");
        place(code);
        chk = new TKDBCheckBox(panel);
        chk->SetStateCheckedValue("Y");
        chk->SetStateUncheckedValue("N");
        chk->SetKDBDataField("FLAG");
        place(chk);
        date = new TKDBDateEdit(panel);
        date->SetKDBDataField("DT");
        place(date, date->height());
        edAmt = new TKDBEdit(panel);
        edAmt->SetKDBDataField("AMT");
        place(edAmt);
        // The two radio buttons share the SEX field and differ in the value that counts as
        // checked, so the field's value selects one of them.
        male = new TKDBRadioButton(panel);
        male->SetStateCheckedValue("M");
        male->SetKDBDataField("SEX");
        place(male);
        female = new TKDBRadioButton(panel);
        female->SetStateCheckedValue("F");
        female->SetKDBDataField("SEX");
        place(female);
        nav = new TKDBNavigator(panel);
        // The height of 44 gives two rows of 22 and the width five columns, on which the layout
        // test bases its numbers.
        nav->setGeometry(0, 340, 505, 44);
        const std::pair<TKDBActionType, TShortCut> keys[] = {
            {cactAppend, ShortCut(VK_F2)},         {cactUpdate, ShortCut(VK_F3)},
            {cactDelete, ShortCut(VK_F4)},         {cactQuery, ShortCut(VK_F5)},
            {cactPrior, ShortCut(VK_F7)},          {cactNext, ShortCut(VK_F8)},
            {cactFirst, ShortCut(VK_F7, ssShift)}, {cactLast, ShortCut(VK_F8, ssShift)},
            {cactClearShow, ShortCut(VK_F11)},     {cactQuit, ShortCut(VK_F12)}};
        for (auto [t, sc] : keys)
            panel->SetShortCut(t, sc);
        code->Loaded();
        panel->SetDataSet(&table);
        panel->ResetState();
        // Called after an operation went through. Moves are recorded as well as writes, so a test
        // that counts entries has to allow for or clear earlier moves.
        panel->OnActionSuccess = [this](TKDBPanel*, TKDBStateType s) { successes.push_back(s); };
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        edID->setFocus();
    }

    // Types into a field after emptying it.
    void Type(QWidget* w, const QString& text) {
        // Line edits are emptied before they get the focus. Taking the focus also makes the
        // previous control lose it, so that control's exit handling runs here.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
        w->setFocus();
        kdbtest::TypeText(w, text);
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Keys go to whatever has the focus, as they would for a user, so a shortcut must reach
        // the panel from inside any of its controls.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : panel;
        QTest::keyClick(target, k, m);
    }
    std::string Name(const char* id) {
        return FileValue(folder.Path(), std::string("SELECT NAME FROM MAIN WHERE ID = '") + id + "'");
    }

    // Declared first and so destroyed last, after the tables whose files it holds.
    kdbtest::TempFolder folder;
    TTable table, codes;
    TForm* form = nullptr;
    TKDBPanel* panel = nullptr;
    TKDBEdit *edID = nullptr, *edName = nullptr, *edAmt = nullptr;
    TKDBCodeComboBox* code = nullptr;
    TKDBCheckBox* chk = nullptr;
    TKDBDateEdit* date = nullptr;
    TKDBRadioButton *male = nullptr, *female = nullptr;
    TKDBNavigator* nav = nullptr;
    std::vector<TKDBStateType> successes;
};

TEST_F(KdbForm, ControlsShowTheCurrentRecord) {
    EXPECT_EQ(edID->Text(), "A001");
    EXPECT_EQ(edName->Text(), B5("王小明"));
    EXPECT_EQ(code->CodeID(), "AB");
    // The record stores just AB; the name is looked up in the code table.
    EXPECT_EQ(code->CodeName(), B5("一般"));
    EXPECT_EQ(chk->checkState(), Qt::Checked);
    EXPECT_EQ(date->GetText(), "1100203");
    EXPECT_EQ(edAmt->Text(), "5");
    EXPECT_TRUE(female->Checked());
    EXPECT_FALSE(male->Checked());
    EXPECT_FALSE(panel->InClear());
}

TEST_F(KdbForm, F2AppendsTheTypedRecordToTheFile) {
    Answerer answers;
    Type(edID, "B001");
    Type(edName, QString::fromUtf8("新客戶"));
    // Typed in small letters; the list's spelling CD is what must reach the file.
    Type(code->CodeEdit(), "cd");
    // The click is aimed near the left edge, at the round mark, because the middle of a wide radio
    // button may lie outside the area that reacts.
    QTest::mouseClick(male, Qt::LeftButton, {}, QPoint(6, male->height() / 2));
    ASSERT_TRUE(male->Checked());
    EXPECT_FALSE(female->Checked());
    Type(date->YearEdit(), "112");
    Type(date->MonthEdit(), "3");
    Type(date->DayEdit(), "15");
    edName->setFocus();
    Key(Qt::Key_F2);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(Name("B001"), "新客戶");
    // The three fields run together: CD, M, and the date 112, 03, 15 with the month filled to two
    // digits.
    EXPECT_EQ(FileValue(folder.Path(), "SELECT KIND || SEX || DT FROM MAIN WHERE ID = 'B001'"), "CDM1120315");
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0], csttAppend);
    // The state goes back to none once the operation is over; the handler has received the append
    // state before that.
    EXPECT_EQ(panel->State(), csttNone);
}

TEST_F(KdbForm, FailingCheckStopsTheWriteAndFocusesTheControl) {
    Answerer answers;
    bool beforeAppend = false;
    panel->BeforeAppend = [&](QObject*, bool&) { beforeAppend = true; };
    edID->clear();
    Type(edName, "X");
    Key(Qt::Key_F2);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].Text, B5("[編號]不可為空白, 請重新輸入！"));
    EXPECT_EQ(answers.asked[0].Type, mtError);
    // The checks come before the event, so BeforeAppend does not see a record that failed them.
    EXPECT_FALSE(beforeAppend);
    EXPECT_TRUE(successes.empty());
    EXPECT_EQ(QApplication::focusWidget(), edID);
    EXPECT_EQ(FileValue(folder.Path(), "SELECT COUNT(*) FROM MAIN"), "3");
}

TEST_F(KdbForm, CheckErrorHandlerDecidesWithoutDialog) {
    Answerer answers;
    std::vector<std::string> errors;
    // A code that is not in the list fails; the handler lets it pass, and
    // the next control's own check still runs.
    panel->OnCheckErrorResult = [&](QObject*, QWidget*, TField*, const std::string& msg, bool& allow) {
        errors.push_back(msg);
        // The first error is let through and the second is refused: the size is 1 at the first
        // call and 2 at the next.
        allow = errors.size() < 2;
    };
    Type(edID, "B002");
    Type(code->CodeEdit(), "ZZ");
    // With automatic formatting on, an integer field would drop the letter while it is typed, and
    // the format check would have nothing to find.
    edAmt->SetAutoSetFormat(false);
    edAmt->SetValidTextType(AllTextTypes);
    Type(edAmt, "x1");
    Key(Qt::Key_F2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], B5("[種類]資料錯誤, 請重新輸入."));
    EXPECT_EQ(errors[1], B5("[AMT]格式錯誤, 請重新輸入！"));
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(Name("B002"), "<none>");
    // Allowing every error writes the record.
    panel->OnCheckErrorResult = [](QObject*, QWidget*, TField*, const std::string&, bool& allow) {
        allow = true;
    };
    // The amount is now valid, which leaves the unknown code as the remaining error; allowing it
    // writes ZZ as typed.
    Type(edAmt, "7");
    Key(Qt::Key_F2);
    EXPECT_EQ(FileValue(folder.Path(), "SELECT KIND FROM MAIN WHERE ID = 'B002'"), "ZZ");
}

TEST_F(KdbForm, F3UpdatesTheCurrentRecord) {
    Answerer answers;
    Type(edName, QString::fromUtf8("王大明"));
    Key(Qt::Key_F3);
    EXPECT_EQ(Name("A001"), "王大明");
    EXPECT_EQ(FileValue(folder.Path(), "SELECT COUNT(*) FROM MAIN"), "3");
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0], csttUpdate);
}

TEST_F(KdbForm, F4AsksBeforeDeletingAndNoKeepsTheRecord) {
    Answerer answers(mrNo);
    Key(Qt::Key_F8); // onto the middle record: neither Bof nor Eof
    EXPECT_EQ(edID->Text(), "A002");
    // The move above was recorded as a success, so the list is emptied before the delete is
    // tested.
    successes.clear();
    Key(Qt::Key_F4);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].Text, B5("您確定要刪除資料嗎?"));
    EXPECT_TRUE(answers.asked[0].Buttons.Contains(mbYes) && answers.asked[0].Buttons.Contains(mbNo));
    EXPECT_EQ(Name("A002"), "李大華");
    EXPECT_TRUE(successes.empty());
    // Replaces the scripted answer, so the second F4 gets Yes where the first got No.
    answers.answers = {mrYes};
    Key(Qt::Key_F4);
    EXPECT_EQ(Name("A002"), "<none>");
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0], csttDelete);
}

TEST_F(KdbForm, DeleteOnFirstRecordLeavesTheQuestionToTheScreen) {
    Answerer answers(mrNo);
    Key(Qt::Key_F7, Qt::ShiftModifier); // first record: Bof
    ASSERT_TRUE(table.Bof());
    // A screen with its own question in BeforeDelete: the panel asks nothing.
    int screenAsked = 0;
    // On the first record the presence of a BeforeDelete handler silences the panel's own
    // question. The record goes although the scripted answer is No, because no dialog appears.
    panel->BeforeDelete = [&](QObject*, bool&) { ++screenAsked; };
    Key(Qt::Key_F4);
    EXPECT_EQ(screenAsked, 1);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(Name("A001"), "<none>");
    // Without such a handler the panel still asks: no record goes unasked.
    panel->BeforeDelete = nullptr;
    // With A001 gone, A002 is the first record; here the question is asked and No keeps it.
    Key(Qt::Key_F7, Qt::ShiftModifier);
    ASSERT_TRUE(table.Bof());
    Key(Qt::Key_F4);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(Name("A002"), "李大華");
}

TEST_F(KdbForm, MovesWalkTheRecordsAndButtonsFollow) {
    Key(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(edID->Text(), "A003");
    // At the last record nothing lies ahead, so both forward buttons go off; the backward ones do
    // the same on the first record.
    EXPECT_FALSE(nav->Button(cbnbNext)->isEnabled());
    EXPECT_FALSE(nav->Button(cbnbLast)->isEnabled());
    Key(Qt::Key_F7);
    EXPECT_EQ(edID->Text(), "A002");
    Key(Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_EQ(edID->Text(), "A001");
    EXPECT_FALSE(nav->Button(cbnbFirst)->isEnabled());
    EXPECT_TRUE(nav->Button(cbnbNext)->isEnabled());
    Key(Qt::Key_F8);
    EXPECT_EQ(edID->Text(), "A002");
    EXPECT_EQ(successes, (std::vector<TKDBStateType>{csttLast, csttPrior, csttFirst, csttNext}));
    EXPECT_EQ(StateTypeStr[csttLast], B5("顯示最後一筆資資料."));
}

TEST_F(KdbForm, F5FindsMatchingRecordsAndMovesAmongThem) {
    Answerer answers(mrNo);
    Key(Qt::Key_F11); // clear the screen for the criteria
    EXPECT_TRUE(panel->InClear());
    EXPECT_EQ(edID->Text(), "");
    EXPECT_FALSE(male->Checked() || female->Checked());
    // A text criterion matches inside the field: the character stands in the middle of A002's name
    // and in no other record.
    Type(edName, QString::fromUtf8("大"));
    // An unchecked box would ask for its unchecked value.
    chk->setCheckState(Qt::Checked);
    edName->setFocus();
    Key(Qt::Key_F5);
    EXPECT_TRUE(panel->InQuery());
    EXPECT_TRUE(nav->Button(cbnbQuery)->Active());
    EXPECT_EQ(edID->Text(), "A002");
    EXPECT_TRUE(panel->Bof());
    // The end is not known yet: the panel reports it once a search for a further match has found
    // none.
    EXPECT_FALSE(panel->Eof());
    // The only match: a further search stays on it and reports the end.
    Key(Qt::Key_F8);
    EXPECT_EQ(edID->Text(), "A002");
    EXPECT_TRUE(panel->Eof());
    EXPECT_FALSE(nav->Button(cbnbNext)->isEnabled());
    // Leaving query mode.
    Key(Qt::Key_F5);
    EXPECT_FALSE(panel->InQuery());
    EXPECT_FALSE(nav->Button(cbnbQuery)->Active());
    EXPECT_TRUE(answers.asked.empty());
}

TEST_F(KdbForm, QueryWithoutMatchOffersToClearTheScreen) {
    Answerer answers(mrYes);
    Key(Qt::Key_F11);
    Type(edName, "zz");
    Key(Qt::Key_F5);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].Text, B5("無符合條件資料! 請問您要清空畫面, 再重新輸入查詢條件嗎?"));
    // With no match, query mode is left again, and the answer Yes clears the screen for new
    // criteria.
    EXPECT_FALSE(panel->InQuery());
    EXPECT_TRUE(panel->InClear());
}

TEST_F(KdbForm, QueryConditionKeepsTypedTextOutOfTheStatement) {
    Key(Qt::Key_F11);
    chk->SetAllowGrayed(true);
    chk->setCheckState(Qt::PartiallyChecked); // no condition on FLAG
    // The text is seven characters long and fits the field's eight, so it arrives uncut, quotation
    // mark included.
    Type(edID, QString::fromUtf8("A\" OR 1"));
    const std::string typed = edID->Text();
    ASSERT_EQ(typed, "A\" OR 1");
    panel->InQueryChange = [](TKDBPanel*, bool, bool& has) { has = true; };
    panel->SetInQuery(true);
    const std::string where = panel->GetExtendedQuerySQL();
    EXPECT_EQ(where.find("OR"), std::string::npos) << where;
    EXPECT_EQ(where, "ID = :KDBQ0");
    // One parameter means one condition: the grayed box and the empty controls add none. The typed
    // text travels here as a value and stays out of the statement.
    ASSERT_EQ(panel->GetExtendedQueryParams().size(), 1u);
    EXPECT_EQ(panel->GetExtendedQueryParams()[0], typed);
    TQuery q;
    q.DatabaseName = folder.Path();
    q.SQL.SetText("SELECT ID FROM MAIN WHERE " + where);
    // Binding comes after the statement is set, since the parameters are named in that text, and
    // before Open, which needs their values.
    panel->BindExtendedQueryParams(q);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    q.Close();
    // Entering query mode showed the found record again: criteria are typed
    // on a cleared screen.
    Key(Qt::Key_F11);
    chk->setCheckState(Qt::PartiallyChecked);
    Type(edID, "A003");
    panel->SetInQuery(true);
    q.SQL.SetText("SELECT ID FROM MAIN WHERE " + panel->GetExtendedQuerySQL());
    panel->BindExtendedQueryParams(q);
    q.Open();
    EXPECT_EQ(q.FieldByName("ID")->AsString(), "A003");
}

TEST_F(KdbForm, GridShowsChosenColumnsAndLeavesTheRecordAlone) {
    Answerer answers;
    auto* grid = new TKDBGrid(panel);
    grid->setGeometry(310, 4, 280, 200);
    // An empty title falls back to the field's display label, while a title given here replaces
    // it.
    grid->Columns = {{"NAME", ""}, {"ID", B5("代號")}};
    grid->Refresh();
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QString::fromUtf8("名稱"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QString::fromUtf8("代號"));
    // Its reading keeps the dataset's ends.
    Key(Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_TRUE(table.Bof());
    Key(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(table.Eof());
    // A record keyed with the grid on the panel is written.
    Type(edID, "B009");
    Type(edName, "X");
    Key(Qt::Key_F2);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(Name("B009"), "X");
    // The grid shows three old records and the new one without a Refresh call from the test.
    EXPECT_EQ(grid->rowCount(), 4);
}

TEST_F(KdbForm, SuppressedWriteErrorIsNotReportedAsSuccess) {
    bool after = false;
    std::string error;
    panel->AfterAppend = [&](QObject*) { after = true; };
    panel->OnError = [&](QObject*, const std::exception& e, bool& show) {
        error = e.what();
        // Turning show off hides the message but does not make the operation a success: no
        // AfterAppend and no entry in successes follow.
        show = false;
    };
    Type(edID, "A001"); // key violation
    Key(Qt::Key_F2);
    EXPECT_EQ(error, "Key violation.");
    EXPECT_FALSE(after);
    EXPECT_TRUE(successes.empty());
    // The failed append must not stay open, or the next operation would start from a half-entered
    // record.
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(panel->State(), csttNone);
    // Without the handler the failure reaches the caller with its message.
    panel->OnError = nullptr;
    try {
        // Called directly and not by key, so the exception comes straight back to the test without
        // passing through Qt's event handling.
        panel->DBAppend();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The text is built in three parts, each parted by a carriage return: what failed, a
        // heading, and the original message.
        EXPECT_EQ(e.Message(), B5("新增資料時, 產生非預期錯誤, 請洽系統管理員.") + "\r" + B5("訊息內容: ") +
                                   "\rKey violation.");
    }
    EXPECT_FALSE(after);
}

TEST_F(KdbForm, ExitCheckShowsTheWarningBubble) {
    // CheckAlways is what makes the control check itself when it is left and not just before a
    // write.
    edAmt->CheckAlways = true;
    edAmt->SetAutoSetFormat(false);
    edAmt->SetValidTextType(AllTextTypes);
    Type(edAmt, "12a");
    QTest::mouseClick(male, Qt::LeftButton);
    TWarningWindow* w = WarningWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->Message(), B5("[AMT]格式錯誤, 請重新輸入！"));
    // The bubble sits 3 pixels above the edit. QRect's bottom is the last row inside it, so 1 is
    // added to reach the edge.
    EXPECT_EQ(w->geometry().bottom() + 1, edAmt->mapToGlobal(QPoint(0, 0)).y() - 3);
    EXPECT_EQ(w->geometry().left(), edAmt->mapToGlobal(QPoint(0, 0)).x());
    // A record operation hides it again.
    Key(Qt::Key_F8);
    EXPECT_FALSE(w->isVisible());
    // Leaving for the clear button is not checked.
    Type(edAmt, "12a");
    // The clear button is an exception to the exit check, as a user about to clear the screen need
    // not correct the text first.
    nav->Button(cbnbClearShow)->setFocus();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(KdbForm, ReturnMovesToTheNextFieldAndIsNotTyped) {
    edID->setFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edName);
    EXPECT_EQ(edID->Text(), "A001");
    // With GoEnter off, Return is still swallowed but the focus stays where it is.
    panel->GoEnter = false;
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edName);
}

TEST_F(KdbForm, LengthLimitsCountBig5Bytes) {
    // NAME is 10 bytes: five Chinese characters fit, a sixth does not.
    EXPECT_EQ(edName->MaxLength(), 10);
    Type(edName, QString::fromUtf8("一二三四五六"));
    EXPECT_EQ(edName->Text(), B5("一二三四五"));
    // A Chinese character never half fits.
    Type(edName, QString::fromUtf8("a一二三四五"));
    // The letter takes 1 byte and four characters take 8, making 9; a fifth would need 11 and is
    // left out whole.
    EXPECT_EQ(edName->Text(), "a" + B5("一二三四"));
    // A paste is cut to the room left.
    Type(edName, "abcdefgh");
    edName->setCursorPosition(8);
    edName->insert(QString::fromUtf8("中文"));
    EXPECT_EQ(edName->Text(), "abcdefgh" + B5("中"));
    // The position is counted in Big5 bytes, not characters: 8 letters plus one two-byte character
    // give 10.
    EXPECT_EQ(edName->SelStart(), 10);
}

TEST_F(KdbForm, IntegerFieldTakesDigitsAndTurnsFullWidthDigitsHalf) {
    EXPECT_EQ(edAmt->MaxLength(), 10);
    Type(edAmt, QString::fromUtf8("1a2-"));
    // The letter is dropped while typing, but the minus sign is let through at any place; judging
    // the number is left to the check.
    EXPECT_EQ(edAmt->Text(), "12-");
    Type(edAmt, QString::fromUtf8("１２３"));
    EXPECT_EQ(edAmt->Text(), "123");
    // Three full-width digits of two bytes become three single bytes, and the caret follows to 3
    // instead of staying at 6.
    EXPECT_EQ(edAmt->SelStart(), 3);
}

TEST_F(KdbForm, CodeComboFollowsTheListSpelling) {
    Type(code->CodeEdit(), "cd");
    EXPECT_EQ(code->CodeID(), "CD");
    EXPECT_EQ(code->CodeName(), B5("特種"));
    code->NameList()->setCurrentIndex(0);
    EXPECT_EQ(code->CodeID(), "AB");
    Type(code->CodeEdit(), "Q");
    // An unknown code empties the name beside it, so an old name cannot stand next to a new code.
    EXPECT_EQ(code->CodeName(), "");
    EXPECT_FALSE(code->IDPass());
    // Up and Down in the code edit move through the list.
    Type(code->CodeEdit(), "AB");
    QTest::keyClick(code->CodeEdit(), Qt::Key_Down);
    EXPECT_EQ(code->CodeID(), "CD");
    code->NameList()->hidePopup();
}

TEST_F(KdbForm, RadioGroupDefaultAndClearing) {
    male->SetDefaultChecked(true);
    table.Edit();
    // X belongs to neither button, which is the case the default is for: male is checked although
    // the record does not say so.
    table.FieldByName("SEX")->SetAsString("X");
    table.Post();
    panel->ResetData();
    EXPECT_TRUE(male->Checked());
    EXPECT_FALSE(female->Checked());
    // Clearing the screen leaves both buttons off; the default does not come in here.
    panel->DBClear();
    EXPECT_FALSE(male->Checked());
    EXPECT_FALSE(female->Checked());
    EXPECT_EQ(chk->checkState(), Qt::Unchecked);
    // Clearing leaves query mode and calls the handler every time.
    int calls = 0;
    // Counts just the calls that report leaving query mode. One is expected although the panel was
    // not in it.
    panel->InQueryChange = [&](TKDBPanel*, bool in, bool&) { calls += in ? 0 : 1; };
    panel->DBClear();
    EXPECT_EQ(calls, 1);
}

TEST_F(KdbForm, NavigatorCaptionsAndLayout) {
    EXPECT_EQ(nav->Button(cbnbAppend)->Caption(), B5("新增[F2]"));
    EXPECT_EQ(nav->Button(cbnbFirst)->Caption(), B5("第一筆[Shift+F7]"));
    EXPECT_EQ(nav->Button(cbnbClearShow)->Caption(), B5("清除[F11]"));
    const int w = nav->contentsRect().width() / 5;
    // Query is the fifth button of the first row, so it starts at four button widths; the second
    // row begins at 22.
    EXPECT_EQ(nav->Button(cbnbQuery)->geometry(), QRect(4 * w, 0, w, 22));
    EXPECT_EQ(nav->Button(cbnbQuit)->geometry().top(), 22);
    nav->SetVisibleBtns(AllNavBtns & ~(1u << cbnbDelete));
    EXPECT_EQ(nav->Button(cbnbDelete), nullptr);
    // Hiding Delete removes its button, and the four left in that row share the full width.
    EXPECT_EQ(nav->Button(cbnbQuery)->geometry().width(), nav->contentsRect().width() / 4);
    panel->DBClear();
    // On a cleared screen the same button brings the record back, so its caption changes from
    // clear to show.
    EXPECT_EQ(nav->Button(cbnbClearShow)->Caption(), B5("顯示[F11]"));
}

TEST_F(KdbForm, ButtonsFollowTheDatasetState) {
    table.Close();
    panel->ResetState();
    // The nine buttons that work on data go off with the table closed. Quit needs no data and
    // stays on.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(nav->Button(TKDBNavBtn(i))->isEnabled()) << i;
    EXPECT_TRUE(nav->Button(cbnbQuit)->isEnabled());
    table.Open();
    // Deletes from the front until nothing is left, which is the state the checks below need.
    while (!table.IsEmpty()) {
        table.First();
        table.Delete();
    }
    panel->ResetState();
    EXPECT_TRUE(nav->Button(cbnbAppend)->isEnabled());
    EXPECT_FALSE(nav->Button(cbnbDelete)->isEnabled());
    EXPECT_FALSE(nav->Button(cbnbQuery)->isEnabled());
    // An empty dataset: delete does nothing and calls no event.
    bool before = false;
    panel->BeforeDelete = [&](QObject*, bool&) { before = true; };
    panel->DBDelete();
    EXPECT_FALSE(before);
}

TEST_F(KdbForm, ButtonClickRunsItsOperationUnlessRefused) {
    Answerer answers;
    std::vector<std::string> log;
    nav->SetBeforeClick([&](QObject*, TKDBBitBtnKind k, bool& can) {
        log.push_back("before");
        can = k != cbkNext;
    });
    nav->SetAfterClick([&](QObject*, TKDBBitBtnKind) { log.push_back("after"); });
    // Next is refused by the handler, so the record stays A001. The after-handler runs all the
    // same, which is why the log shows a pair for both clicks.
    QTest::mouseClick(nav->Button(cbnbNext), Qt::LeftButton);
    EXPECT_EQ(edID->Text(), "A001");
    QTest::mouseClick(nav->Button(cbnbLast), Qt::LeftButton);
    EXPECT_EQ(edID->Text(), "A003");
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after", "before", "after"}));
}

TEST_F(KdbForm, NestedPanelIsLeftToItsOwnPanel) {
    auto* inner = new TKDBPanel(panel);
    inner->setGeometry(350, 4, 200, 100);
    auto* innerEdit = new TKDBEdit(inner);
    innerEdit->SetKDBDataField("ID");
    // The inner edit is empty and may not be; if the outer panel checked it, the append below
    // would be stopped.
    innerEdit->CheckEmpty = true;
    innerEdit->show();
    inner->show();
    panel->ResetData();
    EXPECT_EQ(innerEdit->Text(), "");
    Type(edName, "Y");
    Type(edID, "C001");
    Key(Qt::Key_F2);
    EXPECT_EQ(Name("C001"), "Y");
}

TEST_F(KdbForm, CaptionFollowsItsControl) {
    auto* cap = new TKDBCaption(panel);
    cap->SetFollowControl(edName);
    EXPECT_EQ(cap->text(), QString::fromUtf8("名稱"));
    // On the left, the caption's right edge plus the space meets the edit's left edge; on top, the
    // gap is 6 pixels.
    EXPECT_EQ(cap->geometry().right() + 1 + cap->SpaceWidth(), edName->geometry().left());
    cap->SetCaptionLayout(clCaptionTop);
    EXPECT_EQ(cap->geometry().bottom() + 1 + 6, edName->geometry().top());
    auto* unbound = new TKDBEdit(panel);
    unbound->setObjectName("cedtBAN");
    cap->SetFollowControl(unbound);
    // Without a field the caption falls back to the control's object name and a colon.
    EXPECT_EQ(cap->text(), "cedtBAN:");
    // A control and its caption refer to each other, so moving the caption must also clear the
    // link in the edit it left.
    EXPECT_EQ(edName->FollowCaption(), nullptr);
    // Deleted while the caption follows it: the next call must work without touching the dead
    // control.
    delete unbound;
    cap->SetFollowControl(nullptr);
    EXPECT_EQ(cap->GetCaptionStr(), "Untitled:");
    Answerer answers;
    cap->SetFollowControl(nav);
    ASSERT_EQ(answers.asked.size(), 1u);
    // The navigator is not a control that takes a caption; the attempt gives one message and
    // leaves the caption without a control.
    EXPECT_EQ(cap->FollowControl(), nullptr);
}

TEST_F(KdbForm, DateEditChecks) {
    date->CheckEmpty = true;
    std::string msg;
    date->Clear();
    EXPECT_TRUE(date->HasError());
    // The three flags stand for empty, wrong format and duplicate, in that order.
    EXPECT_EQ(panel->LastErrorMsg, GetDefaultErrorMsg("DT", true, false, false));
    date->SetText("1120230");
    EXPECT_TRUE(date->HasError());
    EXPECT_EQ(panel->LastErrorMsg, GetDefaultErrorMsg("DT", false, true, false));
    date->SetText("1120228");
    EXPECT_FALSE(date->HasError());
    // A check that passes also empties the last message, so an old error is not left behind.
    EXPECT_EQ(panel->LastErrorMsg, "");
}

// ---------------------------------------------------------------------------

TEST(KdbTexts, StatusTextsAndErrorMessages) {
    EXPECT_EQ(StateTypeStr[csttAppend], B5("新增作業完成."));
    EXPECT_EQ(StateTypeStr[csttQuery], B5("執行查詢作業中"));
    EXPECT_EQ(StateTypeStr[csttNone], B5("無任何動作."));
    EXPECT_EQ(GetDefaultErrorMsg(B5("營業人"), true, false, false), B5("[營業人]不可為空白, 請重新輸入！"));
    // Several faults are joined with a word for "and" in flag order; with no flag set, nothing
    // stands between the brackets and the closing request.
    EXPECT_EQ(GetDefaultErrorMsg("X", true, true, true),
              B5("[X]不可為空白且格式錯誤且已有重複, 請重新輸入！"));
    EXPECT_EQ(GetDefaultErrorMsg("", false, false, false), B5("[], 請重新輸入！"));
}

TEST(KdbFilter, RebuildsTextByClassAndWidth) {
    const TKDBValidTextType numeric = (1u << ceftNumber) | (1u << ceftSymbol);
    const TKDBValidTextType upperOnly = AllTextTypes & ~(1u << ceftLowerCase);
    // Carets count Big5 bytes, before and after. In the sixth row the caret stands at 3, after a
    // two-byte letter and a one-byte digit; widening the digit moves it to 4.
    struct Case {
        const char* in;
        vkr::KDBFilterSettings s;
        int caretIn;
        const char* out;
        int caretOut;
    } cases[] = {
        {"１２a-", {"-", numeric, cubNo}, 0, "12-", 0},
        {"abc", {vkr::KDBSymbolsA, upperOnly, cubAllow}, 3, "ABC", 3},
        {"ａ", {vkr::KDBSymbolsA, upperOnly, cubAllow}, 2, "Ａ", 2},
        {"ａ", {vkr::KDBSymbolsA, upperOnly, cubNo}, 2, "A", 1},
        {"A1", {vkr::KDBSymbolsA, AllTextTypes, cubOnly}, 1, "Ａ１", 2},
        {"Ａ1", {vkr::KDBSymbolsA, AllTextTypes, cubOnly}, 3, "Ａ１", 4},
        {"中x", {"", 0, cubAllow}, 3, "中", 3},
        {"中x", {vkr::KDBSymbolsA, AllTextTypes, cubNo}, 2, "x", 0},
        {"a b", {vkr::KDBSymbolsA, AllTextTypes & ~(1u << ceftSpace), cubAllow}, 0, "ab", 0},
    };
    for (const Case& c : cases) {
        int caret = c.caretIn;
        EXPECT_EQ(vkr::KDBFilterText(B5(c.in), c.s, caret), B5(c.out)) << c.in;
        EXPECT_EQ(caret, c.caretOut) << c.in;
    }
}

TEST(KdbFilter, FullWidthPairsAreDoubleByte) {
    // Runs over the printable ASCII characters, blank included, and goes there and back, so the
    // two conversions have to be exact inverses.
    for (int c = 0x20; c < 0x7F; ++c) {
        std::string full = vkr::KDBFullWidth(static_cast<unsigned char>(c));
        ASSERT_EQ(full.size(), 2u) << char(c);
        EXPECT_EQ(vkr::KDBHalfWidth(full), c);
    }
    // A double-byte character with no single-byte counterpart gives 0.
    EXPECT_EQ(vkr::KDBHalfWidth(B5("中")), 0);
}

TEST(KdbMask, NormalisationAndCheck) {
    // The mask comes out in capitals; of three C's two remain, and the x, which is no mask
    // character, is dropped.
    EXPECT_EQ(vkr::KDBNormalizeMask("ccc9x"), "CC9");
    EXPECT_EQ(vkr::KDBNormalizeMask("CC99"), "CC99");
    EXPECT_EQ(vkr::KDBNormalizeMask("e!9 c"), "E!9 ");
    struct Case {
        const char* text;
        const char* mask;
        bool ok;
    } cases[] = {
        {"中12", "CC99", true}, {"中1", "CC99", false},  {"ab12", "CC99", false}, {"", "CC99", false},
        {"a-1 ", "E!9 ", true}, {"1-1 ", "E!9 ", false}, {"a~1 ", "E!9 ", true},  {"a#1x", "E!9 ", false},
    };
    // CC stands for one double-byte character, so 中12 fills the four places of CC99, while ab12
    // has the right length but fails. E accepts the letter a and refuses 1 and #.
    for (const Case& c : cases)
        EXPECT_EQ(vkr::KDBMaskMatches(B5(c.text), c.mask, vkr::KDBSymbolsA), c.ok) << c.text << " " << c.mask;
}

TEST(KdbEdit, ChecksInOrder) {
    kdbtest::App();
    kdbtest::TempFolder folder;
    TTable t;
    t.DatabaseName = folder.Path();
    t.TableName = "T";
    t.FieldDefs = {{"F", ftFloat, 0}, {"S", ftString, 4}};
    t.CreateTable();
    t.Open();
    TKDBPanel panel;
    panel.SetDataSet(&t);
    // Declared after the panel and so destroyed before it; a parent that went first would try to
    // delete these stack objects.
    TKDBEdit f(&panel), s(&panel);
    f.SetKDBDataField("F");
    s.SetKDBDataField("S");
    EXPECT_EQ(f.MaxLength(), 16);
    const std::string format = GetDefaultErrorMsg("F", false, true, false);
    f.SetAutoSetFormat(false);
    f.SetValidTextType(AllTextTypes);
    // The comma is allowed as a character so that 1,5 can be set at all; the number check must
    // then turn it down. An exponent as in -2e3 passes.
    f.SetValidSymbols(",.-");
    for (auto [text, bad] : {std::pair{"1,5", true}, std::pair{"1.5", false}, std::pair{"-2e3", false},
                             std::pair{".", true}, std::pair{"1.5.", true}}) {
        f.SetText(text);
        EXPECT_EQ(f.HasError(), bad) << text;
        EXPECT_EQ(panel.LastErrorMsg, bad ? format : "") << text;
    }
    // An empty text with a mask and no CheckEmpty fails the mask check.
    s.SetCheckMask("CC99");
    s.SetText("");
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(panel.LastErrorMsg, GetDefaultErrorMsg("S", false, true, false));
    s.CheckEmpty = true;
    EXPECT_TRUE(s.HasError());
    // The same empty text now gives the other message, since the check for emptiness comes before
    // the mask.
    EXPECT_EQ(panel.LastErrorMsg, GetDefaultErrorMsg("S", true, false, false));
    // The screen's own check comes last.
    s.CheckEmpty = false;
    s.SetText(B5("中12"));
    s.OnCheckData = [](QObject*, const TVariant& v, TField* fld, std::string& msg, bool& err) {
        // err is set just when the value arrives as a Big5 string together with the right field,
        // so the check below also proves the arguments. The text fits the mask, or this handler
        // would not be reached.
        err = std::get<std::string>(v) == B5("中12") && fld && fld->FieldName() == "S";
        msg = "own";
    };
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(panel.LastErrorMsg, "own");
}

TEST(KdbWarning, SecondWarningRestartsTheTimer) {
    kdbtest::App();
    TWarningWindow* w = WarningWindow();
    w->ShowWarning(100, 200, "first");
    // Lets some of the three seconds pass, so that a restarted timer shows more time left than the
    // value read here.
    QTest::qWait(200);
    const int left = w->Timer()->remainingTime();
    w->ShowWarning(100, 200, "second");
    EXPECT_TRUE(w->isVisible());
    EXPECT_GT(w->Timer()->remainingTime(), left);
    EXPECT_EQ(w->Timer()->interval(), 3000);
    EXPECT_EQ(w->Message(), "second");
    CloseWarning();
    EXPECT_FALSE(w->isVisible());
}

} // namespace
