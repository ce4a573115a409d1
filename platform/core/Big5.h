#pragma once
// Code page 950 (Big5 with the Windows extensions) at the edges of the core.
//
// Inside the suite every text is a std::string of code page 950 bytes, as the
// media files, logs and INI files hold it. This unit is the one place where such
// bytes become UTF-8 (SQLite, source literals) or QString (widgets) and back.
//
// Unmappable input has one defined result:
//  - Big5 -> UTF-8: a byte pair (or lone byte) that code page 950 does not map
//    becomes U+FFFD, and decoding goes on with the next byte.
//  - UTF-8 -> Big5: a character that code page 950 lacks, or a broken UTF-8
//    sequence, becomes "?" (0x3F), as Windows does.

#include <string>
#include <string_view>

class QString;

namespace vkr {

// True for a byte that starts a double-byte character (0x81 to 0xFE).
constexpr bool IsBig5LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string Big5ToUtf8(std::string_view big5);
std::string Utf8ToBig5(std::string_view utf8);

QString Big5ToQString(std::string_view big5);
std::string QStringToBig5(const QString& text);

// Shorthand for turning a UTF-8 literal of the source into Big5 bytes.
inline std::string B5(std::string_view utf8) { return Utf8ToBig5(utf8); }

// True when the byte at zero-based index pos of s is the trail byte of a
// double-byte character (the scan starts at the beginning of s).
bool IsBig5TrailAt(std::string_view s, std::size_t pos);

// The longest prefix of s of at most maxBytes bytes that does not cut a
// double-byte character in half.
std::string_view Big5Prefix(std::string_view s, std::size_t maxBytes);

// s without a last byte that opens a double-byte character whose second byte
// is missing (a text cut in the middle of its last character).
std::string_view Big5WholeCharacters(std::string_view s);

// s without the characters code page 950 cannot read: a lead byte whose
// second byte is missing or is no trail byte, a byte pair it does not map, and
// the bytes 0x80 and 0xFF. A text of readable characters comes back as it is.
std::string Big5ReadableCharacters(std::string_view s);

} // namespace vkr
