#include "platform/core/Strings.h"

#include <cctype>

namespace vkr {

namespace {

template <class Drop> std::string_view TrimIf(std::string_view s, TrimEnds ends, Drop drop) {
    std::size_t b = 0, e = s.size();
    if (ends != TrimEnds::Right)
        while (b < e && drop(static_cast<unsigned char>(s[b])))
            ++b;
    if (ends != TrimEnds::Left)
        while (e > b && drop(static_cast<unsigned char>(s[e - 1])))
            --e;
    return s.substr(b, e - b);
}

} // namespace

std::string_view TrimControlView(std::string_view s, TrimEnds ends) {
    return TrimIf(s, ends, [](unsigned char c) { return c <= ' '; });
}

std::string TrimControlChars(std::string_view s) {
    return std::string(TrimControlView(s));
}

std::string TrimWhiteSpace(std::string_view s) {
    return std::string(TrimIf(s, TrimEnds::Both, [](unsigned char c) { return std::isspace(c) != 0; }));
}

std::string_view TrimChars(std::string_view s, std::string_view set, TrimEnds ends) {
    return TrimIf(s, ends, [set](unsigned char c) { return set.find(static_cast<char>(c)) != set.npos; });
}

std::string_view TrimSpaces(std::string_view s, TrimEnds ends) {
    return TrimIf(s, ends, [](unsigned char c) { return c == ' '; });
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
