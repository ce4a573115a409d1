// Date and time patterns over the system formats.
#include "platform/win/Locale.h"

#include "platform/core/Big5.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(Locale, PatternsAndSystemFormats) {
    // A separate object, so the markers and separators set here leave the program's own formats
    // alone.
    vkr::FormatSettings fs; // the desktop's defaults
    fs.TimeAMString = vkr::B5("上午");
    fs.TimePMString = vkr::B5("下午");
    // 15:04 must become 03:04 on the twelve-hour clock and 0:01 must become 12:01. Day 2 beside
    // day 20 shows whether a pattern pads with a zero.
    const QDateTime pm(QDate(2018, 8, 20), QTime(15, 4, 5, 7));
    const QDateTime am(QDate(2018, 8, 2), QTime(0, 1, 2, 30));
    // Text in either kind of quotes is copied as it stands, so the quoted yyyy and mm stay
    // letters.
    struct Case {
        const char* pattern;
        const QDateTime* when;
        std::string out;
    } cases[] = {
        {"yyyy/M/d", &pm, "2018/8/20"},
        {"yyyy/MM/DD", &am, "2018/08/02"},
        {"YYYYMMDDHHMM", &pm, "201808201504"}, // MM after HH is the minutes
        {"yy/mm/dd (hh:mm:ss:zzz) #", &pm, "18/08/20 (15:04:05:007) #"},
        {"AMPM hh:mm:ss", &pm, vkr::B5("下午 03:04:05")},
        {"AMPM hh:mm:ss", &am, vkr::B5("上午 12:01:02")},
        {"h:nn am/pm", &pm, "3:04 pm"},
        {"tt", &am, vkr::B5("上午 12:01:02")},
        {"c", &pm, vkr::B5("2018/8/20 下午 03:04:05")},
        {"ddddd", &am, "2018/8/2"},
        {"\"yyyy\" yyyy'mm'", &pm, "yyyy 2018mm"},
        {"yyyy年mm月", &pm, vkr::B5("2018年08月")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vkr::FormatDateTime(vkr::B5(c.pattern), *c.when, fs), c.out) << c.pattern;

    // The separators of the formats replace "/" and ":".
    fs.DateSeparator = '-';
    // Only the separators inside the pattern change: the blank between date and time remains.
    fs.TimeSeparator = '.';
    EXPECT_EQ(vkr::FormatDateTime("yyyy/mm/dd hh:nn", pm, fs), "2018-08-20 15.04");
}

// SystemFormats is shared by the whole program, so the reset also keeps these changes from
// reaching later tests. The defaults show in the unpadded month and day and in the marker before
// the time.
TEST(Locale, ProgramFormatsCanBeChangedAndReset) {
    const QDateTime t(QDate(2026, 1, 5), QTime(9, 8, 7));
    vkr::SystemFormats().ShortDateFormat = "yyyy/MM/DD";
    vkr::SystemFormats().LongTimeFormat = "hh:mm:ss";
    EXPECT_EQ(vkr::ShortDateText(t), "2026/01/05");
    EXPECT_EQ(vkr::LongTimeText(t), "09:08:07");
    vkr::ResetSystemFormats();
    EXPECT_EQ(vkr::ShortDateText(t), "2026/1/5");
    EXPECT_EQ(vkr::LongTimeText(t), vkr::B5("上午 09:08:07"));
}
