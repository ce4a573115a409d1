// The ROC date edit: its text forms, the member rules and the typed input.

#include "KdbTestUtil.h"

#include "components/kdb/DateEdit.h"
#include "platform/core/Big5.h"

#include <QTest>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

struct Members {
    int y, m, d;
};

// Collects the three parts for comparison; a part without a usable value reads as -1.
Members Of(const TCustomDateEdit& e) {
    return {e.GetDateYear(), e.GetDateMonth(), e.GetDateDay()};
}

TEST(DateEdit, EmptyControl) {
    kdbtest::App();
    TCustomDateEdit e;
    EXPECT_EQ(e.GetText(), "0000000");
    EXPECT_FALSE(e.GetDate().isValid());
    // Each unset part is -1, filled with zeros to three digits for the year and two for month and
    // day, hence -001 and -01.
    EXPECT_EQ(e.GetFormatedText(), "-001" + B5("年") + "-01" + B5("月") + "-01" + B5("日"));
}

TEST(DateEdit, FormattedTextIsReadInAllItsForms) {
    kdbtest::App();
    TCustomDateEdit e;
    struct Case {
        const char* in;
        int y, m, d;
    } cases[] = {
        {"民國110年2月3日", 110, 2, 3}, {"110年2月3日", 110, 2, 3}, {"110/2/3", 110, 2, 3},
        {"110,2,3", 110, 2, 3},         {"1100203", 110, 2, 3},     {"110203", -1, -1, -1},
        {"110/13/3", 110, -1, 3},       {"110/ 2/3", 110, -1, 3},   {"110年2月", -1, -1, -1},
    };
    for (const Case& c : cases) {
        // A full date is set first, so an expected -1 proves that the old part was cleared and not
        // merely left. A bad month costs just the month: 110/13/3 keeps 110 and 3, while six bare
        // digits lose all three parts.
        e.SetText("0990101");
        e.SetFormatedText(B5(c.in));
        Members got = Of(e);
        EXPECT_EQ(got.y, c.y) << c.in;
        EXPECT_EQ(got.m, c.m) << c.in;
        EXPECT_EQ(got.d, c.d) << c.in;
    }
}

TEST(DateEdit, TextDateAndValidity) {
    kdbtest::App();
    TCustomDateEdit e;
    e.SetText("1100230");
    EXPECT_EQ(e.GetDateYear(), 110);
    EXPECT_EQ(e.GetDateMonth(), 2);
    EXPECT_EQ(e.GetDateDay(), 30);
    // The parts stay readable as typed even when together they name no real day.
    EXPECT_FALSE(e.IsValidDate());
    EXPECT_FALSE(e.GetDate().isValid());
    e.SetText("1090229"); // 2020 is a leap year
    EXPECT_TRUE(e.IsValidDate());
    // The ROC year is 1911 less than the western one: 109 + 1911 = 2020.
    EXPECT_EQ(e.GetDate(), QDate(2020, 2, 29));
    e.SetDate(QDate(2021, 2, 3));
    EXPECT_EQ(e.YearEdit()->text(), "110");
    EXPECT_EQ(e.MonthEdit()->text(), "2");
    // The member boxes show 2 and 3 without zeros, while the text form fills them up to 3 + 2 + 2
    // digits.
    EXPECT_EQ(e.GetText(), "1100203");
    e.SetDate(QDate());
    EXPECT_EQ(e.GetText(), "0000000");
    // A date before ROC year 1 has no ROC form.
    e.SetDate(QDate(1900, 5, 5));
    EXPECT_EQ(e.GetText(), "0000000");
    e.SetDateMonth(13);
    e.SetDateDay(0);
    // An out-of-range month or day leaves its box blank and is not moved to the nearest valid
    // value.
    EXPECT_EQ(e.MonthEdit()->text(), "");
    EXPECT_EQ(e.DayEdit()->text(), "");
    e.SetDateYear(1234);
    // A four-digit year set by code is kept, whereas typing 1234 is cut to 123 in the next test
    // but one's input cases.
    EXPECT_EQ(e.GetDateYear(), 1234);
    e.SetFormatType(dstSymbol);
    e.SetFormatedTextFill(false);
    e.SetText("1100203");
    EXPECT_EQ(e.GetFormatedText(), "110/2/3");
}

TEST(DateEdit, TypedMembersAreNormalisedOnExit) {
    kdbtest::App();
    QWidget host;
    auto* e = new TCustomDateEdit(&host);
    // A second widget is needed to take the focus, because the typed text is tidied when a member
    // box loses it.
    auto* other = new QLineEdit(&host);
    other->move(0, 60);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    int changes = 0;
    e->OnChange = [&](QObject* s) {
        // The sender is the whole date edit and not the inner box that was typed into.
        EXPECT_EQ(s, e);
        ++changes;
    };
    struct Case {
        QLineEdit* member;
        const char* typed;
        const char* after;
    } cases[] = {
        {e->YearEdit(), "007", "7"}, {e->YearEdit(), "1a1", "11"}, {e->YearEdit(), "1234", "123"},
        {e->MonthEdit(), "13", ""},  {e->MonthEdit(), "09", "9"},  {e->DayEdit(), "00", ""},
        {e->DayEdit(), "31", "31"},
    };
    for (const Case& c : cases) {
        c.member->clear();
        c.member->setFocus();
        QTest::keyClicks(c.member, c.typed);
        other->setFocus();
        EXPECT_EQ(c.member->text().toStdString(), c.after) << c.typed;
    }
    EXPECT_GT(changes, 0);
}

TEST(DateEdit, PatternTextShowsTheSeparators) {
    kdbtest::App();
    TCustomDateEdit e;
    EXPECT_EQ(e.PatternText(), " 888" + B5("年") + " 88" + B5("月") + " 88" + B5("日"));
    e.SetFormatType(dstSymbol);
    // The day comes last and has no separator in symbol form, so the pattern stops after the
    // month's slash; without the day it stops after the year's.
    EXPECT_EQ(e.PatternText(), "888/88/");
    e.SetUseDateItems((1u << udiYear) | (1u << udiMonth));
    EXPECT_EQ(e.PatternText(), "888/");
    EXPECT_TRUE(e.DayEdit()->isHidden());
    e.SetFormatType(dstNumber);
    EXPECT_EQ(e.PatternText(), "");
}

} // namespace
