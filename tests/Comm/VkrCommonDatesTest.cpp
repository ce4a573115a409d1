/*
 * Pins down the year-month arithmetic, the period and date rules, the path helpers and the filing
 * labels. Most tests walk a table of inputs and expected results and print the inputs of a failing
 * row. Year-months are ROC years with two month digits, and many rows sit one step either side of
 * a limit. Two tests touch process-wide state, gDATAYM and the environment variables, and reset it
 * afterwards so that later tests do not depend on their order.
 */
#include "Comm/ServicesContext.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// The count is year * 12 + month: 102 * 12 + 1 = 1225. A wrong length gives 0 for the whole text,
// but an unreadable month in a five-character text only drops the month, so "1020A" gives 1224.
TEST(YearMonthTest, ToIntAndBack) {
    struct Case {
        const char* ym;
        int n;
    } toInt[] = {{"10201", 1225}, {"1020", 0}, {"", 0}, {"102011", 0}, {"1020A", 1224}, {"00012", 12}};
    for (const Case& c : toInt)
        EXPECT_EQ(YMToInt(c.ym), c.n) << c.ym;
    // A multiple of 12 has to come back as December of the year before: 1224 is 102 * 12, yet it
    // is written 10112, not 10200. Zero gives an empty text.
    struct Back {
        int n;
        const char* ym;
    } back[] = {{1224, "10112"}, {0, ""}, {12, "00012"}, {1225, "10201"}, {1236, "10212"}, {1237, "10301"}};
    for (const Back& c : back)
        EXPECT_EQ(IntToYM(c.n), c.ym) << c.n;
    // December and the month after it, across the year boundary.
    EXPECT_EQ(IntToYM(YMToInt("10212") + 1), "10301");
    EXPECT_EQ(IntToYM(YMToInt("10301") - 1), "10212");
}

// A period starts on an odd month, so both of its months must give the same pair.
TEST(YearMonthTest, BimonthlyPeriods) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(YMLowHigh("10203"), (P{"10203", "10204"}));
    EXPECT_EQ(YMLowHigh("10204"), (P{"10203", "10204"}));
    EXPECT_EQ(YMLowHigh("10211"), (P{"10211", "10212"}));
    EXPECT_EQ(YMLowHigh("10212"), (P{"10211", "10212"}));
    EXPECT_EQ(YMLowHigh("10201"), (P{"10201", "10202"}));
    // An empty text falls back on the global data month. It is set just before the call and
    // cleared after it, so that no later test inherits it.
    gDATAYM = "10206";
    EXPECT_EQ(YMLowHigh(""), (P{"10205", "10206"}));
    gDATAYM.clear();
}

// With oneMonth the current period is the data month alone, and the wider test adds the month
// before. Otherwise periods are two months: for 10204 the wider test reaches back to 10201 (three
// months), but for 10203 also only to 10201 (two months), because both share the period 10203 to
// 10204.
TEST(YearMonthTest, PeriodMembership) {
    struct Case {
        const char* data;
        const char* inp;
        bool oneMonth;
        bool thisYM;
        bool lastOrThis;
    } cases[] = {
        {"10204", "10203", false, true, true},
        {"10203", "10204", false, false, true}, // later than the data month
        {"10204", "10203", true, false, true},
        {"10213", "10212", false, false, true}, // month 13
        {"10204", "10204", true, true, true},
        {"10204", "10201", false, false, true},
        {"10204", "10112", false, false, false},
        {"10201", "10112", true, false, true}, // the month before, across the year
        {"10201", "10111", true, false, false},
        {"10203", "10201", false, false, true},  // odd D: D-2
        {"10203", "10112", false, false, false}, // odd D: D-3
        {"1020", "1020", true, false, true},     // unreadable texts both count 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThisYM(c.data, c.inp, c.oneMonth), c.thisYM) << c.data << " " << c.inp << " " << c.oneMonth;
        EXPECT_EQ(LastOrThisYM(c.data, c.inp, c.oneMonth), c.lastOrThis)
            << c.data << " " << c.inp << " " << c.oneMonth;
    }
}

// Mode "1" also accepts the month before the data month, across the year boundary too: 10201 takes
// 1011201 but not 1011130. Mode "2" accepts the data month alone. The day must exist as well: ROC
// 101 is 2012, a leap year, and 102 is 2013, which is not.
TEST(PeriodRulesTest, DateRange) {
    struct Case {
        const char* data;
        const char* date;
        const char* mode;
        bool inRange;
    } cases[] = {
        {"10204", "1020301", "1", true},  {"10204", "1020301", "2", false}, {"10201", "1011201", "1", true},
        {"10201", "1011130", "1", false}, {"10212", "1021231", "2", true},  {"10212", "1030101", "2", false},
        {"10204", "1020430", "2", true},  {"10204", "1020431", "2", false}, // no 31 April
        {"10213", "1021201", "2", false},                                   // data month 13
        {"10102", "1010229", "2", true},  {"10202", "1020229", "1", false}, // leap years
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verify_DateRange(c.data, c.date, c.mode), c.inRange)
            << c.data << " " << c.date << " " << c.mode;
    // Parts that are not numbers raise the conversion error to the caller.
    EXPECT_THROW(Verify_DateRange("1020A", "1020301", "1"), vkr::EConvertError);
    // The first text has a letter in its day and the next has no day at all; both throw instead of
    // returning false.
    EXPECT_THROW(Verify_DateRange("10204", "10203x1", "1"), vkr::EConvertError);
    EXPECT_THROW(Verify_DateRange("10204", "10203", "1"), vkr::EConvertError);
}

// Result 0 accepts the month, 1 marks a month outside 1 to 12, 2 a month outside the allowed span,
// 3 an unreadable input and 4 an unreadable data month, which is reported ahead of a bad input.
// Mode "1" allows 121 months and mode "2" 120: 11001 is 1321 and 09912 is 1200, so their distance
// of 121 passes only in mode "1". 09704 is refused although it is just 60 months before 10204.
TEST(PeriodRulesTest, InvoiceAge) {
    struct Case {
        const char* data;
        const char* inp;
        const char* mode;
        int age;
    } cases[] = {
        {"11001", "09912", "1", 0},                             // 121 months
        {"11001", "09912", "2", 2}, {"11001", "09911", "1", 2}, // 122 months
        {"11001", "10001", "2", 0},                             // 120 months
        {"10204", "10205", "1", 2},                             // later than the data month
        {"10204", "10204", "2", 0}, {"10204", "10213", "1", 1}, {"10204", "10200", "1", 1},
        {"10204", "09704", "2", 2}, // before 09705
        {"09801", "09705", "2", 0}, {"1020A", "10201", "1", 4}, {"1020A", "abc", "1", 4},
        {"10204", "1 201", "1", 3}, {"10204", "", "1", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OldYM(c.data, c.inp, c.mode, "21"), c.age) << c.data << " " << c.inp << " " << c.mode;
}

// Verdict "1" is a certificate later than the data month, "3" one dated before 1011221 and "2" one
// that is too old; an empty text means no objection. Age is counted in months without the day:
// 11201 is 1345 and 10112 is 1224, so 121 months fail a monthly filer but pass the others, who
// fail at 122.
TEST(PeriodRulesTest, CourtAuctionCertificateDate) {
    struct Case {
        const char* data;
        const char* cert;
        bool monthly;
        const char* verdict;
    } cases[] = {
        {"10204", "1020515", true, "1"}, {"10204", "1011220", true, "3"},
        {"10204", "1020115", true, ""},  {"10204", "1011221", true, ""},
        {"11112", "1011221", true, ""},  // 120 months
        {"11201", "1011221", true, "2"}, // 121 months: too old for a monthly filer only
        {"11201", "1011221", false, ""}, {"11202", "1011221", false, "2"},
        {"1020", "1020115", true, ""}, // malformed texts are not judged
        {"10204", "102011", true, ""},   {"10213", "1020115", true, ""},
        {"10204", "1021315", true, ""},  {"10204", " 1020515 ", true, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FnChkAUC_And_CERT_DATE(c.data, c.cert, c.monthly), c.verdict) << c.data << " " << c.cert;
}

// Both conditions must hold: a data month from 10112 on and a date from 20130101 on. The first is
// an ROC year-month, the second a Gregorian date. Each false row moves one of them a single step
// below its limit.
TEST(PeriodRulesTest, NewOfficeNames) {
    EXPECT_TRUE(FnStartOrgNewName("10112", "20130101"));
    EXPECT_FALSE(FnStartOrgNewName("10111", "20130101"));
    EXPECT_FALSE(FnStartOrgNewName("10112", "20121231"));
    EXPECT_TRUE(FnStartOrgNewName("10201", "20140505"));
}

// Three, five or seven digits are accepted as year, year-month or full date, after outer spaces
// are dropped; two or six digits fail. Adding 1911 to the year decides leap years: 089 is 2000,
// which has a 29 February, and 189 is 2100, which has none. Year 000 is refused, 001 accepted.
TEST(RocDateTest, Validity) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"1020229", false},
                 {"1010229", true},
                 {"000", false},
                 {"102", true},
                 {"10213", false},
                 {"10212", true},
                 {" 1020131 ", true},
                 {"1020132", false},
                 {"001", true},
                 {"10", false},
                 {"1020A01", false},
                 {"0890229", true},
                 {"1890229", false} /* 2100 */,
                 {"102123", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ChkDateROC(c.text), c.valid) << c.text;

    struct Ac {
        int y, m, d;
        bool valid;
    } ac[] = {{2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true}, {2023, 2, 29, false},
              {9999, 12, 31, true}, {10000, 1, 1, false}, {0, 1, 1, false},    {2023, 4, 31, false},
              {2023, 13, 1, false}, {2023, 1, 0, false}};
    // Both functions run on the same rows because they must agree, including on the refused years
    // 0 and 10000.
    for (const Ac& c : ac) {
        EXPECT_EQ(ChkDateAC(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(CheckACDate(c.y, c.m, c.d), c.valid);
    }
}

TEST(RocDateTest, Today) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char expect[64];
    // tm_year counts from 1900 and ROC years from 1911, so 2013 is stored as 113 and printed as
    // 102. tm_mon starts at 0, hence the added 1.
    std::snprintf(expect, sizeof expect, "%03d%02d%02d", tm.tm_year + 1900 - 1911, tm.tm_mon + 1, tm.tm_mday);
    // Seven digits and the terminating zero take eight bytes; the other eight are filler that
    // would show an overrun.
    char buf[8 + 8];
    std::memset(buf, 'x', sizeof buf);
    GetSysDate(buf);
    EXPECT_STREQ(buf, expect);
    EXPECT_EQ(buf[8], 'x'); // nothing written after the terminating zero
    // The same digits with year, month and day signs put in, leading zeros kept: 1020315 becomes
    // 102年03月15日.
    std::string text = std::string(expect).substr(0, 3) + "年" + std::string(expect).substr(3, 2) + "月" +
                       std::string(expect).substr(5, 2) + "日";
    EXPECT_EQ(GetSysDateStr(), vkr::B5(text));
}

// Backslashes become slashes and exactly one slash ends the path. An empty path stays empty, so it
// does not turn into the root folder.
TEST(FolderTest, GetPath) {
    EXPECT_EQ(GetPath("C:\\x"), "C:/x/");
    EXPECT_EQ(GetPath("/data/x"), "/data/x/");
    EXPECT_EQ(GetPath("/data/x/"), "/data/x/");
    EXPECT_EQ(GetPath(""), "");
}

// Points the profile variables at a temporary tree named after the process id, so that test
// processes running side by side do not share folders.
class DataRootTest : public ::testing::Test {
protected:
    // Just the two profile folders are made, not the Documents tree beneath them, because the test
    // depends on the shared data folder being absent at first.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vkr-dates-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "all");
        std::filesystem::create_directories(root_ / "pub");
        ::setenv("ALLUSERSPROFILE", (root_ / "all").c_str(), 1);
        ::setenv("PUBLIC", (root_ / "pub").c_str(), 1);
    }
    // XDG_DATA_HOME is set in the test body but removed here, so it is cleared even when an
    // assertion fails.
    void TearDown() override {
        ::unsetenv("ALLUSERSPROFILE");
        ::unsetenv("PUBLIC");
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root_);
    }
    std::string Dir(const char* sub) const { return (root_ / sub).string() + "/Documents/quvo/vkr/"; }
    vkrtest::ScriptedInteraction ui_;
    // Built from ui_, so it has to be declared after it; members are constructed in this order and
    // destroyed in reverse.
    vkr::ServicesContext ctx_{ui_};
    std::filesystem::path root_;
};

// The steps depend on each other: each one relies on the folders and variables the earlier ones
// left behind.
TEST_F(DataRootTest, FollowsTheProfileFolders) {
    EXPECT_EQ(GetALLUSERSPROFILEPath(), Dir("all"));
    // Windows 6.x: the shared folder when it exists, else the public one.
    EXPECT_EQ(vkr::DataRootFor("2-6.1.7601_W1"), Dir("pub"));
    std::filesystem::create_directories(Dir("all"));
    EXPECT_EQ(vkr::DataRootFor("2-6.1.7601_W1"), Dir("all"));
    // With the shared data folder gone again, the 5.1 key must still choose the shared path, which
    // shows that existence does not matter for that version.
    std::filesystem::remove_all(root_ / "all" / "Documents");
    EXPECT_EQ(vkr::DataRootFor("2-5.1.2600"), Dir("all"));
    // From here the version comes from the context's function. The shared data folder is absent,
    // so a 6.0 key leads to the public one.
    ctx_.DataRootOsKey = [] { return std::string("2-6.0.6002"); };
    EXPECT_EQ(GetALLUSERSPROFILEPath(), Dir("pub"));
    // Without the shared profile setting: the user's data folder.
    ::unsetenv("ALLUSERSPROFILE");
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    EXPECT_EQ(GetALLUSERSPROFILEPath(), Dir("xdg"));
}

// Ties each label to its index: 0 is separate filing by each unit, 1 is consolidated filing.
// Swapping the entries would fail here.
TEST(GlobalsTest, ConsolidatedFilingLabels) {
    EXPECT_EQ(gTotPaidMK[0], vkr::B5("各單位分別報繳"));
    EXPECT_EQ(gTotPaidMK[1], vkr::B5("彙總報繳"));
}

} // namespace
