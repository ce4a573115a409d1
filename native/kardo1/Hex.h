#pragma once
// Hexadecimal text and bytes, as the driver's interface writes them: two
// upper-case digits a byte; digits are not checked, so only "0"-"9" and
// "A"-"F" give meaningful values.

#include <cstdint>

namespace kardo1 {

inline int Nibble(char c) {
    return c >= 'A' ? c - 'A' + 10 : c - '0';
}

inline std::uint8_t HexByte(char hi, char lo) {
    return static_cast<std::uint8_t>((Nibble(hi) << 4) + Nibble(lo));
}

// count digits into count/2 bytes (an odd last digit is not used).
inline void PackTo(const char* digits, int count, std::uint8_t* out) {
    for (int i = 0; i < count / 2; ++i)
        out[i] = HexByte(digits[2 * i], digits[2 * i + 1]);
}

// n bytes into 2n digits.
inline void UnpackTo(const std::uint8_t* bytes, int n, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = n - 1; i >= 0; --i) {
        std::uint8_t b = bytes[i];
        out[2 * i + 1] = kDigits[b & 0x0F];
        out[2 * i] = kDigits[b >> 4];
    }
}

} // namespace kardo1
