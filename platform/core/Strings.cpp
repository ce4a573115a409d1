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

std::string CopyText(std::string_view s, std::size_t index, std::size_t count) {
    if (index < 1 || index > s.size()) return {};
    return std::string(s.substr(index - 1, count));
}

} // namespace vkr
