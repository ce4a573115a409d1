#pragma once
// Whole-file reads and safe rewrites of the media files the checks work on.

#include <string>
#include <string_view>
#include <vector>

namespace chk {

// The whole file (found in any letter case); false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& out);
// The lines joined, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
// The records of a media file, without trailing empty lines; raises
// Exception when the file cannot be read.
std::vector<std::string> ReadRecordLines(const std::string& path);
// len bytes of s from pos (fewer at its end, none past it), as a view of s.
inline std::string_view SliceView(std::string_view s, size_t pos, size_t len) {
    return pos >= s.size() ? std::string_view() : s.substr(pos, len);
}
// The same bytes as a string of their own.
inline std::string Slice(std::string_view s, size_t pos, size_t len) {
    return std::string(SliceView(s, pos, len));
}
// The program version as the error lists head it: the version divided by
// 100 with two decimals (0 when it is no number).
std::string ListVersionText();
// Now as "YYYY-MM-DD-HH-MM-SS", the name of a run's failure log.
std::string RunStamp();

} // namespace chk
