/*
 * Turns a date and time into text by walking a pattern once from left to right. Append does the
 * work: it copies literals, replaces letter runs with numbers or texts, and calls itself for
 * tokens that stand for a whole stored format. The formats live in one shared object that callers
 * may change through SystemFormats, and later calls without formats of their own pick up the
 * change.
 */
#include "platform/win/Locale.h"

#include "platform/core/Big5.h"

#include <QDateTime>

#include <cctype>
#include <cstdio>

namespace vkr {

namespace {

FormatSettings Defaults() {
    FormatSettings fs;
    fs.TimeAMString = B5("上午");
    fs.TimePMString = B5("下午");
    return fs;
}

// width is a minimum: 5 in width 2 gives "05", while 12 in width 1 still gives "12".
std::string Num(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// Only s is folded, so word must be given in lower case. A text that ends before word does is no
// match.
bool StartsNoCase(const std::string& s, std::size_t i, const char* word) {
    for (std::size_t k = 0; word[k]; ++k) {
        if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
    }
    return true;
}

// Counts how many times the (case-insensitive) letter at i repeats.
std::size_t Run(const std::string& s, std::size_t i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    std::size_t n = 0;
    while (i + n < s.size() && std::tolower(static_cast<unsigned char>(s[i + n])) == c)
        ++n;
    return n;
}

// Whether the pattern holds an AM/PM part, which turns hours to a 12-hour clock.
bool HasAmPm(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (StartsNoCase(s, i, "ampm") || StartsNoCase(s, i, "am/pm") || StartsNoCase(s, i, "a/p"))
            return true;
    }
    return false;
}

void Append(std::string& out, const std::string& pattern, const QDateTime& when, const FormatSettings& fs,
            int depth) {
    // Stored formats may name each other or themselves, as a short date format holding "c" would.
    // The pattern given is depth 0 and two nested levels are expanded; deeper ones add nothing,
    // which ends the recursion.
    if (depth > 2) return;
    const QDate d = when.date();
    const QTime t = when.time();
    // Decided for each pattern on its own, so a format brought in by "t" or "c" picks its clock
    // from its own text.
    const bool twelve = HasAmPm(pattern);
    char last = 0; // last letter token, for "m" after an hour
    std::size_t i = 0;
    while (i < pattern.size()) {
        unsigned char c = static_cast<unsigned char>(pattern[i]);
        // Copied as a pair before the other tests, since a trail byte may look like a format
        // letter.
        if (IsBig5LeadByte(c) && i + 1 < pattern.size()) {
            out.append(pattern, i, 2);
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A quote that is never closed runs to the end of the pattern.
            std::size_t end = pattern.find(static_cast<char>(c), i + 1);
            if (end == std::string::npos) end = pattern.size();
            out.append(pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (!std::isalpha(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        char tok = static_cast<char>(std::tolower(c));
        if (tok == 'a') {
            const bool pm = t.hour() >= 12;
            if (StartsNoCase(pattern, i, "ampm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else if (StartsNoCase(pattern, i, "am/pm")) {
                // The text comes from the pattern itself and keeps its case: "AM/PM" gives "PM"
                // where "am/pm" gives "pm".
                std::string part = pattern.substr(pm ? i + 3 : i, 2);
                out += part;
                i += 5;
            } else if (StartsNoCase(pattern, i, "a/p")) {
                out += pattern[pm ? i + 2 : i];
                i += 3;
            } else {
                out += static_cast<char>(c);
                ++i;
            }
            last = 'a';
            continue;
        }
        std::size_t n = Run(pattern, i);
        // Separators and literals leave last alone, so in "hh:mm" the m still follows the hour.
        // Once read as minutes, last becomes 'n', and in "hh:mm mm" the second run is the month.
        if (tok == 'm' && last == 'h') tok = 'n';
        switch (tok) {
        case 'y':
            out += n <= 2 ? Num(d.year() % 100, 2) : Num(d.year(), 4);
            break;
        case 'm':
            out += n >= 2 ? Num(d.month(), 2) : Num(d.month(), 1);
            break;
        case 'd':
            if (n >= 5) {
                Append(out, fs.ShortDateFormat, when, fs, depth + 1);
                n = 5;
            } else {
                out += n >= 2 ? Num(d.day(), 2) : Num(d.day(), 1);
            }
            break;
        case 'h': {
            int h = t.hour();
            if (twelve) {
                // Midnight and noon both give 0 here and are shown as 12; 13 becomes 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            out += n >= 2 ? Num(h, 2) : Num(h, 1);
            // At most two letters are used up, so a third h starts a token of its own.
            n = n >= 2 ? 2 : 1;
            break;
        }
        case 'n':
            out += n >= 2 ? Num(t.minute(), 2) : Num(t.minute(), 1);
            break;
        case 's':
            out += n >= 2 ? Num(t.second(), 2) : Num(t.second(), 1);
            break;
        case 'z':
            out += n >= 3 ? Num(t.msec(), 3) : Num(t.msec(), 1);
            break;
        case 't':
            Append(out, n >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, when, fs, depth + 1);
            break;
        case 'c':
            Append(out, fs.ShortDateFormat, when, fs, depth + 1);
            out += ' ';
            Append(out, fs.LongTimeFormat, when, fs, depth + 1);
            n = 1;
            break;
        default:
            out.append(pattern, i, n);
            break;
        }
        last = tok == 'n' ? 'n' : tok;
        i += n;
    }
}

} // namespace

FormatSettings& SystemFormats() {
    static FormatSettings fs = Defaults();
    return fs;
}

// Assigns into the same object, so references taken from SystemFormats earlier stay valid and see
// the defaults.
void ResetSystemFormats() {
    SystemFormats() = Defaults();
}

std::string FormatDateTime(const std::string& pattern, const QDateTime& when, const FormatSettings& fs) {
    std::string out;
    Append(out, pattern, when, fs, 0);
    return out;
}

// Formats the moment passed in; the clock is not read here.
std::string ShortDateText(const QDateTime& when) {
    return FormatDateTime(SystemFormats().ShortDateFormat, when);
}

std::string LongTimeText(const QDateTime& when) {
    return FormatDateTime(SystemFormats().LongTimeFormat, when);
}

} // namespace vkr
