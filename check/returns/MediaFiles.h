#pragma once
// Small helpers the return, cross-check and fixed-asset checks share: a
// taxpayer's media file in a folder (any letter case) and its size.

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

} // namespace chk::media
