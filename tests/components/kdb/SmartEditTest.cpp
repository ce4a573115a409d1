// The smart edit's checks, number clean-up, key filter and completion.

#include "KdbTestUtil.h"

#include "components/kdb/SmartEdit.h"
#include "platform/core/Big5.h"

#include <QTest>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

// Both edits are children of host, which deletes them; a test moves the focus between them to set
// off the checks made on leaving.
struct Host : ::testing::Test {
    void SetUp() override {
        kdbtest::App();
        edit = new TSmartEdit(&host);
        other = new QLineEdit(&host);
        other->move(0, 40);
    }
    // The kind is set before the text because the clean-up of a text depends on the kind in force.
    int Check(TCheckKind kind, const char* text) {
        edit->SetCheckKind(kind);
        edit->SetText(text);
        return edit->CheckError();
    }
    // Members are built in the order of declaration, so this creates the application before host;
    // a QWidget cannot be made without one.
    bool app = (kdbtest::App(), true);
    QWidget host;
    TSmartEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

// Code 5 belongs to the ID check, 6 to the business number and 7 to the mail address. With the
// usual weights 1, 2, 1, 2, 1, 2, 4, 1 the number 10000009 sums to 1 + 9 = 10, a multiple of 10,
// and passes. For mail, "a@b" fails where "a@bc" passes, and "abcd" fails for want of the @.
TEST_F(Host, IdentifierAndBusinessNumberChecks) {
    struct Case {
        TCheckKind kind;
        const char* text;
        int code;
    } cases[] = {
        {ckIDN, "A123456789", 0}, {ckIDN, "A123456788", 5}, {ckIDN, "a123456789", 5},
        {ckIDN, "19800101AB", 0}, {ckIDN, "19801301AB", 5}, {ckIDN, "9123456", 0},
        {ckIDN, "1980013", 5},    {ckIDN, "912345a", 5},    {ckIDN, "A3", 5},
        {ckBAN, "10000009", 0},   {ckBAN, "10000470", 0},   {ckBAN, "10000472", 6},
        {ckBAN, "1234567", 6},    {ckBAN, "1000000", 6},    {ckEMail, "a@b", 7},
        {ckEMail, "a@bc", 0},     {ckEMail, "abcd", 7},     {ckNormal, "x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.kind, c.text), c.code) << c.kind << " " << c.text;
    // The last case passes, so the code left by the failures before it must have been replaced.
    EXPECT_EQ(edit->GetLastErrCode(), 0);
    // The ID check writes the first letter back in capitals; blanks go.
    EXPECT_EQ(Check(ckIDN, " A12345 6789"), 0);
    EXPECT_EQ(edit->Text(), "A123456789");
}

TEST_F(Host, NumberRangeAndCleanUp) {
    edit->SetCheckKind(ckNumber);
    edit->SetMinNumber(0);
    edit->SetMaxNumber(100);
    // A number over the maximum gives code 2, and the failed check also empties the edit.
    edit->SetText("150");
    EXPECT_EQ(edit->CheckError(), 2);
    EXPECT_EQ(edit->Text(), "");
    edit->SetMinNumber(10);
    edit->SetText("5");
    EXPECT_EQ(edit->CheckError(), 3);
    // With both limits at 100 the range no longer applies, so 99999 passes.
    edit->SetMinNumber(100);
    edit->SetText("99999");
    EXPECT_EQ(edit->CheckError(), 0);
    // Pasted text keeps digits and the allowed decimals only.
    edit->SetPercision(2);
    // Surplus decimals are cut off, not rounded: rounding would give 12.35.
    edit->SetText("12.3456");
    EXPECT_EQ(edit->Text(), "12.34");
    edit->SetPercision(0);
    edit->SetText("12.5");
    EXPECT_EQ(edit->Text(), "12");
    edit->SetText("-12");
    EXPECT_EQ(edit->Text(), "12");
}

TEST_F(Host, EmptyTextAndRequired) {
    std::vector<std::pair<int, std::string>> reported;
    edit->OnInputDataError = [&](TSmartEdit*, int code, const std::string& msg) {
        reported.push_back({code, msg});
    };
    for (TCheckKind k : {ckNormal, ckNumber, ckEMail, ckIDN, ckBAN})
        EXPECT_EQ(Check(k, ""), 0);
    edit->Required = true;
    edit->Caption = B5("統一編號");
    host.show();
    QApplication::setActiveWindow(&host);
    // Qt gives the keyboard focus to widgets of the active window, so the focus changes below need
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    edit->setFocus();
    // Leaving the edit runs the check; the empty required field reports code 1 with the caption in
    // front of the text.
    other->setFocus();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, 1);
    EXPECT_EQ(reported[0].second, B5("統一編號必須輸入資料."));
    // An own check may add codes; those above 7 have no text.
    edit->Required = false;
    edit->OnCheck = [](TSmartEdit*, int& code) { code = 9; };
    edit->setFocus();
    other->setFocus();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], (std::pair<int, std::string>{9, ""}));
}

TEST_F(Host, KeyFilterAndHistory) {
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    edit->setFocus();
    edit->SetCheckKind(ckBAN);
    QTest::keyClicks(edit, "12a-3");
    EXPECT_EQ(edit->text(), "123");
    edit->SetCheckKind(ckNumber);
    edit->SetPercision(1);
    // The old "123" is gone after the switch of kind. Of the new keys the second point is refused,
    // and 3 and 4 would exceed the one decimal allowed.
    QTest::keyClicks(edit, "1.2.34");
    EXPECT_EQ(edit->text(), "1.2");
    edit->SetCheckKind(ckNormal);
    edit->HistoryHint = true;
    edit->HistoryList = {"ABC", "ABD"};
    // "ABC" is the first entry that starts with A; the added "BC" stays selected, so further
    // typing would replace it.
    QTest::keyClicks(edit, "A");
    EXPECT_EQ(edit->text(), "ABC");
    EXPECT_EQ(edit->selectedText(), "BC");
    // Enter moves on; Backspace in an empty edit moves back.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), other);
    edit->clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_NE(QApplication::focusWidget(), edit);
}

TEST_F(Host, ReadOnlyNumberShowsZero) {
    // The zero is there for display while the edit is read-only; making it writable again brings
    // back the empty text.
    edit->SetCheckKind(ckNumber);
    edit->SetDataReadOnly(true);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_TRUE(edit->isReadOnly());
    edit->SetDataReadOnly(false);
    EXPECT_EQ(edit->text(), "");
}

TEST(SmartEditBig5, OnlyDoubleByteCharacters) {
    EXPECT_TRUE(CheckBIG5(""));
    EXPECT_TRUE(CheckBIG5(B5("中文")));
    EXPECT_FALSE(CheckBIG5(B5("中a")));
    // A lead byte without its second byte fails, and so does a second byte of 0x30, which lies
    // below the Big5 trail range that starts at 0x40.
    EXPECT_FALSE(CheckBIG5(std::string("\xA4", 1)));
    EXPECT_FALSE(CheckBIG5("\xA4\x30"));
}

} // namespace
