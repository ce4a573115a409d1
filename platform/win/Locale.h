#pragma once
// The system's date and time formats, and FormatDateTime over them.
//
// Format patterns are the ones the programs write: y, m, d, h, n (minutes),
// s, z, "ampm", "am/pm", "a/p", "c", "t", "tt", "ddddd", "/" (the date
// separator), ":" (the time separator) and quoted literals. Letters are read
// without regard to case; an "m" that follows an hour is the minutes. Patterns
// and the texts they produce are Big5.

#include <string>

class QDateTime;

namespace vkr {

struct FormatSettings {
    std::string ShortDateFormat = "yyyy/M/d";
    std::string LongTimeFormat = "AMPM hh:mm:ss";
    std::string ShortTimeFormat = "AMPM hh:mm";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string TimeAMString; // "上午" in Big5 by default
    std::string TimePMString; // "下午" in Big5 by default
};

// The formats in use by this program (the desktop's defaults until changed).
FormatSettings& SystemFormats();
// Restores the defaults.
void ResetSystemFormats();

// when formatted with pattern, using the given formats.
std::string FormatDateTime(const std::string& pattern, const QDateTime& when, const FormatSettings& fs);
inline std::string FormatDateTime(const std::string& pattern, const QDateTime& when) {
    return FormatDateTime(pattern, when, SystemFormats());
}

// The current date in the short date format, the current time in the long
// time format.
std::string ShortDateText(const QDateTime& when);
std::string LongTimeText(const QDateTime& when);

} // namespace vkr
