/*
 * Computes a table-driven CRC-8 over a string's bytes and pads its decimal form to three digits.
 */
#include "components/services/Crc8.h"

#include <array>
#include <cstdint>

namespace {

// Entry n is the register after shifting the eight bits of n through the polynomial, so getCRC8
// needs one lookup per byte. Entry 1 is 7, making the one-byte string 0x01 "007".
constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n) {
        std::uint8_t c = static_cast<std::uint8_t>(n);
        for (int k = 0; k < 8; ++k)
            c = static_cast<std::uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        t[n] = c;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();

} // namespace

std::string getCRC8(const std::string& S) {
    std::uint8_t crc = 0;
    for (unsigned char b : S)
        crc = kTable[crc ^ b];
    return Crc8::LPad(std::to_string(crc), 3, '0');
}

namespace Crc8 {

// A longer S is returned whole, not cut.
std::string LPad(const std::string& S, int Len, char Ch) {
    if (static_cast<int>(S.size()) >= Len) return S;
    return std::string(static_cast<std::size_t>(Len) - S.size(), Ch) + S;
}

} // namespace Crc8
