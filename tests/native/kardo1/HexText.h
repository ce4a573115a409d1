#pragma once
// Hexadecimal text of byte lists, as the driver's tests compare them.

#include <cstdint>
#include <string>
#include <vector>

namespace kardo1test {

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex(const Bytes& b) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (auto v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

inline Bytes FromHex(const std::string& h) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

} // namespace kardo1test
