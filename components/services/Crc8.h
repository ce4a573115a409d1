#pragma once
// An eight-bit CRC (polynomial 0x07, start 0, no reflection, no final xor)
// written as three decimal digits.

#include <string>

// "000" to "255".
std::string getCRC8(const std::string& S);

namespace Crc8 {
// S preceded by as many Ch as needed to reach Len characters. Kept in the
// unit's own namespace, apart from the text helpers' padding routine.
std::string LPad(const std::string& S, int Len, char Ch);
} // namespace Crc8
