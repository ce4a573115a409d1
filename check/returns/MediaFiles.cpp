#include "check/returns/MediaFiles.h"

#include "entry/invoices/MediaLayouts.h"

#include <algorithm>
#include <filesystem>

namespace chk::media {

std::string MediaPath(const std::string& folder, const std::string& name) {
    const std::string p = vkr::JoinPath(folder, name);
    const std::string found = vkr::ExistingFile(p);
    return found.empty() ? p : found;
}

bool Exists(const std::string& folder, const std::string& name) {
    return !vkr::ExistingFile(vkr::JoinPath(folder, name)).empty();
}

std::uintmax_t SizeOf(const std::string& file) {
    std::error_code ec;
    const auto s = std::filesystem::file_size(file, ec);
    return ec ? 0 : s;
}

std::string Trimmed(std::string_view s) {
    return vkr::TrimBlanks(s);
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string Pos(const std::string& line, size_t from, size_t len) {
    if (from == 0 || from - 1 >= line.size()) return std::string();
    return line.substr(from - 1, len);
}

} // namespace chk::media
