#pragma once
// Whole-file reads and writes of the upload program's work files.

#include <string>
#include <vector>

namespace upl {

// The bytes of a file (found without regard to case); false when it cannot
// be read.
bool ReadBytes(const std::string& path, std::string& out);
// Writes text through a temporary file in the same folder renamed over path.
bool WriteWhole(const std::string& path, const std::string& text);
// The lines of a text file without their line ends.
std::vector<std::string> ReadLines(const std::string& path);

} // namespace upl
