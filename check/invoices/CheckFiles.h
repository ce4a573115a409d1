#pragma once
// Whole-file reads and safe rewrites of the media files the checks work on.

#include <string>
#include <vector>

namespace chk {

// The whole file (found in any letter case); false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& out);
// Replaces the file with data through a temporary file beside it, so a
// failure leaves the old file as it was. Raises Exception when it cannot.
void WriteAtomic(const std::string& path, const std::string& data);
// The lines of data, each without its CR LF.
std::vector<std::string> SplitLines(const std::string& data);

} // namespace chk
