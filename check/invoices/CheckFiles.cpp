/*
 * Reads media files whole or as record lines, joins lines into file text, and forms the version
 * and time texts. ReadBytes reports failure through its result; ReadRecordLines builds on it and
 * raises instead.
 */
#include "check/invoices/CheckFiles.h"

#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/uConstant.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <cstdio>
#include <ctime>

#include <fstream>
#include <sstream>

namespace chk {

bool ReadBytes(const std::string& path, std::string& out) {
    return vkr::ReadFileNoCase(path, out);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

std::vector<std::string> ReadRecordLines(const std::string& path) {
    std::string data;
    if (!ReadBytes(path, data)) throw Exception(vkr::B5("無法讀取檔案"));
    std::vector<std::string> lines = vkr::SplitTextLines(data);
    // Empty lines between records stay in the result.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string ListVersionText() {
    double v = 0;
    try {
        // A version of 712 gives 7.12. stod throws on text that does not begin as a number, which
        // then shows as 0.00.
        v = std::stod(gVersion);
    } catch (...) {
        v = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
    return buf;
}

std::string RunStamp() {
    return vkr::LocalTimeText("%Y-%m-%d-%H-%M-%S");
}

} // namespace chk
