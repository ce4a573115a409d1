/*
 * Finds a folder's file in any letter case and reads its size, turning a missing file into a plain
 * answer; a size of 0 may mean either an empty or an unreadable file.
 */
#include "check/returns/MediaFiles.h"

#include "entry/invoices/MediaLayouts.h"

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

} // namespace chk::media
