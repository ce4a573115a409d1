#pragma once
// Small byte-wise text helpers shared across the layers: trimming and the
// 1-based copy the programs count with. They look at single bytes only, so
// they are safe on Big5 text (no trail byte is at or below a blank).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

constexpr bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsAsciiLower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

// The 6-bit value of a Base64 character ("+" and "/" as the last two); -1
// for any other byte, "=" included.
constexpr int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The ends a trim takes bytes off.
enum class TrimEnds { Both, Left, Right };

// The bytes for which drop holds off the ends chosen, as a view into s. The
// trims below are this with their own byte test.
template <class Drop> constexpr std::string_view TrimIf(std::string_view s, TrimEnds ends, Drop drop) {
    std::size_t b = 0, e = s.size();
    if (ends != TrimEnds::Right)
        while (b < e && drop(static_cast<unsigned char>(s[b])))
            ++b;
    if (ends != TrimEnds::Left)
        while (e > b && drop(static_cast<unsigned char>(s[e - 1])))
            --e;
    return s.substr(b, e - b);
}

// Blanks and control characters (every byte up to ' ') off the ends chosen,
// as a view into s.
constexpr std::string_view TrimControlView(std::string_view s, TrimEnds ends = TrimEnds::Both) {
    return TrimIf(s, ends, [](unsigned char c) { return c <= ' '; });
}
// The same off both ends, as a copy.
std::string TrimControlChars(std::string_view s);
// White space as std::isspace sees it off both ends.
std::string TrimWhiteSpace(std::string_view s);
// The bytes of set off the ends chosen.
constexpr std::string_view TrimChars(std::string_view s, std::string_view set,
                                     TrimEnds ends = TrimEnds::Both) {
    return TrimIf(s, ends, [set](unsigned char c) { return set.find(static_cast<char>(c)) != set.npos; });
}
// Only the blank ' ' off the ends chosen.
constexpr std::string_view TrimSpaces(std::string_view s, TrimEnds ends = TrimEnds::Both) {
    return TrimIf(s, ends, [](unsigned char c) { return c == ' '; });
}

constexpr char UpperAsciiChar(char c) {
    return IsAsciiLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'a' + 'A') : c;
}
// A copy with the ASCII letters a to z upper-cased, byte by byte; every other
// byte stays.
std::string UpperAscii(std::string_view s);

// The lines of a text as a text-file reader sees them: CR LF, LF or CR ends a
// line, and a last line without its end still counts.
std::vector<std::string> SplitTextLines(std::string_view text);

// At most count bytes from the 1-based position index; "" when index is 0
// or past the end.
std::string CopyText(std::string_view s, std::size_t index, std::size_t count);

} // namespace vkr
