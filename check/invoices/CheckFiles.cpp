#include "check/invoices/CheckFiles.h"

#include "entry/invoices/MediaLayouts.h"
#include "platform/win/Paths.h"

#include <fstream>
#include <sstream>

namespace chk {

bool ReadBytes(const std::string& path, std::string& out) {
    std::ifstream in(vkr::ResolveNoCase(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

void WriteAtomic(const std::string& path, const std::string& data) {
    vkr::MediaFileWriter w;
    w.Open(path);
    w.Write(data);
    w.Commit();
}

std::vector<std::string> SplitLines(const std::string& data) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = data.size();
        out.emplace_back(data, pos, end - pos);
        pos = end;
        if (pos < data.size() && data[pos] == '\r') ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
    }
    return out;
}

} // namespace chk
