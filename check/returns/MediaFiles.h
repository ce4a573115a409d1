#pragma once
// Small helpers the return, cross-check and fixed-asset checks share: a
// taxpayer's media file in a folder (any letter case), slices of a record
// line by 1-based positions, and digit tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace chk::media {

// "<folder><name>" as it lies on disk, or as built when there is none.
std::string MediaPath(const std::string& folder, const std::string& name);
// True when <folder><name> exists in any letter case.
bool Exists(const std::string& folder, const std::string& name);
// The size of a file, 0 when it cannot be read.
std::uintmax_t SizeOf(const std::string& file);
// Blanks removed at both ends.
std::string Trimmed(std::string_view s);
// Non-empty and every character 0 to 9.
bool AllDigits(std::string_view s);
// The characters from 1-based position from, at most len; "" beyond the line.
std::string Pos(const std::string& line, size_t from, size_t len);

} // namespace chk::media
