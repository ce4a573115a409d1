/*
 * Reads files whole by a name that ignores case, and replaces files by writing a .part file beside
 * them and renaming it, so a broken write does not damage the old content.
 */
#include "upload/UploadFiles.h"

#include "platform/win/Paths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upl {

bool ReadBytes(const std::string& path, std::string& out) {
    return vkr::ReadFileNoCase(path, out);
}

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // Flushed so that a full disk shows before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string all;
    if (!ReadBytes(path, all)) return lines;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        // Handles both kinds of line end: "a", CR LF, "b", LF gives a and b, with no empty line
        // after the last LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return lines;
}

} // namespace upl
