/*
 * Gives callers owned copies of trimmed, upper-cased, split or cut text, so that a result may
 * outlive the view it came from.
 */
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
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        // CR and LF are tested one after the other, so CR LF counts as one end: "a\r\n\nb" gives
        // "a", "" and "b".
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

std::string CopyText(std::string_view s, std::size_t index, std::size_t count) {
    // Index 0 must be caught before index - 1 wraps around; CopyText("abcd", 2, 2) gives "bc".
    if (index < 1 || index > s.size()) return {};
    return std::string(s.substr(index - 1, count));
}

} // namespace vkr
