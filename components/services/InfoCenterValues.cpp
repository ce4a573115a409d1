// The record engine (InfoCenter.h): its message texts, the conversions between
// field texts and values, TParsingVariant and the field routines.

#include "components/services/InfoCenter.h"
#include "components/services/InfoCenterDetail.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace infocenter_detail;

// A name is found by its position: index 3 gives "Integer", index 24 "WideString". An entry put in
// the middle shifts the names behind it, and fewer than 30 entries would leave null pointers at
// the end.
const char* const FieldTypeStr[30] = {
    "Unknown",    "String",   "Smallint", "Integer",    "Word",      "Boolean",     "Float",   "Currency",
    "BCD",        "Date",     "Time",     "DateTime",   "Bytes",     "VarBytes",    "AutoInc", "Blob",
    "Memo",       "Graphic",  "FmtMemo",  "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",  "FixedChar",
    "WideString", "Largeint", "ADT",      "Array",      "Reference", "DataSet"};

namespace infocenter_detail {

// Only the head is converted here. The value is joined on as it stands, so callers pass it in Big5
// already, as RaiseOpenError does through NameForMessage.
std::string Quoted(const char* utf8Head, const std::string& big5Value) {
    return vkr::B5(utf8Head) + "\"" + big5Value + "\".";
}

// A file name as it appears in a message.
std::string NameForMessage(const std::string& path) {
    return vkr::Utf8ToBig5(path);
}

[[noreturn]] void RaiseOpenError(const std::string& fileName) {
    throw Exception(Quoted("無法開啟指定的檔案", NameForMessage(fileName)));
}

// from_chars takes neither leading spaces nor a plus sign, so both are stepped over by hand. The
// whole rest must be a number in range: " +42" gives 42, while "42 " and "2147483648" fail. On
// false, out may still have been written ("12x" stores 12), so use it only after true.
bool ParseInt32(const std::string& text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const char* b = text.data() + i;
    const char* e = text.data() + text.size();
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(const std::string& text, double& out) {
    std::string t = vkr::TrimControlChars(text);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 prints as 0.3.
std::string FormatFloat(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

// Days from 1899-12-30 to the civil date y-m-d.
long DaysFromCivil(int y, int m, int d) {
    // Years start in March here, which puts the leap day last, so one formula gives the days
    // before each month. 1970-01-01 becomes year 1969, month index 10: era 4, yoe 369, doy 306,
    // doe 135080, and 584388 + 135080 - 719468 + 25569 = 25569.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

// Inverse of DaysFromCivil over the same March-based years: day 25569 gives era 4, doe 135080, yoe
// 369, doy 306, mp 10 and so 1970-01-01.
void CivilFromDays(long z, int& y, int& m, int& d) {
    z -= 25569;
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. The last term serves the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, and without it 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool ValidDate(int y, int m, int d) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= len[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "yyyy/MM/dd", "yyyy/MM/dd hh:nn[:ss]" or "hh:nn[:ss]".
bool ParseDateTime(const std::string& text, TDateTime& out) {
    std::string t = vkr::TrimControlChars(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = 0;
    double days = 0;
    std::size_t timeAt = std::string::npos;
    if (std::sscanf(t.c_str(), "%d/%d/%d%n", &y, &mo, &d, &n) == 3) {
        // DaysFromCivil checks nothing: 2023/02/30 would count on to March 2, so such dates must
        // stop here.
        if (!ValidDate(y, mo, d)) return false;
        days = static_cast<double>(DaysFromCivil(y, mo, d));
        if (static_cast<std::size_t>(n) == t.size()) {
            out = days;
            return true;
        }
        if (t[static_cast<std::size_t>(n)] != ' ') return false;
        timeAt = static_cast<std::size_t>(n) + 1;
    } else {
        // With no date in front, the whole text is tried as a time on day 0, so "06:00" gives
        // 0.25. Empty text fails in the scans below.
        timeAt = 0;
    }
    std::string tt = t.substr(timeAt);
    n = 0;
    int got = std::sscanf(tt.c_str(), "%d:%d:%d%n", &h, &mi, &s, &n);
    if (got != 3) {
        s = 0;
        n = 0;
        if (std::sscanf(tt.c_str(), "%d:%d%n", &h, &mi, &n) != 2) return false;
    }
    if (static_cast<std::size_t>(n) != tt.size() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    const double frac = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    out = days < 0 ? days - frac : days + frac;
    return true;
}

std::string FormatDateTime(TDateTime v) {
    const double whole = std::floor(v);
    int y, m, d;
    CivilFromDays(static_cast<long>(whole), y, m, d);
    // A fraction of a day is seldom exact in binary, hence the rounding to whole seconds. Just
    // before midnight it can reach 86400, which would print as 24:00:00, so it is held at
    // 23:59:59.
    long secs = std::lround((v - whole) * 86400.0);
    if (secs >= 86400) secs = 86399;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02ld:%02ld:%02ld", y, m, d, secs / 3600, secs / 60 % 60,
                  secs % 60);
    return buf;
}

} // namespace infocenter_detail


// --- variant -----------------------------------------------------------------

std::string TParsingVariant::AsText() const {
    // The case numbers are positions in the variant's list of alternatives, here and in the other
    // conversions, so reordering that list means changing them all.
    switch (v_.index()) {
    case 1:
        return std::to_string(std::get<1>(v_));
    case 2:
        return std::get<2>(v_) ? "True" : "False";
    case 3:
        return FormatFloat(std::get<3>(v_));
    case 4:
        return std::get<4>(v_);
    default:
        return "";
    }
}

std::int32_t TParsingVariant::AsInteger() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_);
    case 2:
        return std::get<2>(v_) ? -1 : 0;
    case 3: {
        // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
        // NaN and values outside 32 bits fail the comparisons and give 0, since casting them would
        // be undefined.
        const double r = std::nearbyint(std::get<3>(v_));
        return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<std::int32_t>(r) : 0;
    }
    case 4: {
        std::int32_t v = 0;
        return ParseInt32(std::get<4>(v_), v) ? v : 0;
    }
    default:
        return 0;
    }
}

bool TParsingVariant::AsBoolean() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_) != 0;
    case 2:
        return std::get<2>(v_);
    case 3:
        return std::get<3>(v_) != 0.0;
    case 4: {
        const std::string u = vkr::UpperAscii(std::get<4>(v_));
        return u == "TRUE" || u == "Y";
    }
    default:
        return false;
    }
}

double TParsingVariant::AsReal() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_);
    case 2:
        return std::get<2>(v_) ? -1.0 : 0.0;
    case 3:
        return std::get<3>(v_);
    case 4: {
        double d = 0;
        return ParseDouble(std::get<4>(v_), d) ? d : 0.0;
    }
    default:
        return 0.0;
    }
}

// --- field routines ------------------------------------------------------

std::string FillStr(int n, char c) {
    // A negative n cast to size_t would ask for a huge string.
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

// Right-aligns: "42" at width 5 with '0' gives "00042". Text that is too long keeps its first n
// bytes, so "12345" at 3 gives "123".
std::string LeftCalcStr(const std::string& s, int n, char c) {
    if (n <= 0) return std::string();
    const std::size_t w = static_cast<std::size_t>(n);
    if (s.size() >= w) return s.substr(0, w);
    return std::string(w - s.size(), c) + s;
}

// Fills behind the text instead, and cuts long text as LeftCalcStr does. Widths count bytes, so a
// two-byte Big5 character takes two places.
std::string RightCalcStr(const std::string& s, int n, char c) {
    if (n <= 0) return std::string();
    const std::size_t w = static_cast<std::size_t>(n);
    if (s.size() >= w) return s.substr(0, w);
    std::string r = s;
    r.append(w - s.size(), c);
    return r;
}
