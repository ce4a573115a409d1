#include "platform/core/Strings.h"

#include <cctype>

namespace vkr {

std::string TrimControlChars(std::string_view s) {
    return std::string(TrimControlView(s));
}

std::string TrimWhiteSpace(std::string_view s) {
    return std::string(TrimIf(s, TrimEnds::Both, [](unsigned char c) { return std::isspace(c) != 0; }));
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = UpperAsciiChar(c);
    return r;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::string CopyText(std::string_view s, std::size_t index, std::size_t count) {
    if (index < 1 || index > s.size()) return {};
    return std::string(s.substr(index - 1, count));
}

} // namespace vkr
