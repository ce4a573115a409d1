#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF,
// final complement). Results are eight upper-case hexadecimal digits.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

extern const char* const CRC32Ver;

class TCRC32 {
public:
    TCRC32() = default;
    const char* Version() const { return CRC32Ver; }

    // CRC of the whole stream, read from position 0 to its end (where the
    // stream is left). An empty stream gives "00000000".
    std::string GetCRC32ByStream(std::istream& Stream);
    // CRC of a whole file; raises Exception when it cannot be opened.
    std::string CalcFileByName(const std::string& FileName);
    // CRC of the bytes of S.
    std::string GetCRC32ByStr(const std::string& S);
};

namespace vkr {

// Feeds bytes into a running CRC-32 register (start with 0xFFFFFFFF, complement
// at the end).
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);
// The finished CRC-32 of bytes.
std::uint32_t Crc32(std::string_view bytes);
// Eight upper-case hexadecimal digits.
std::string Crc32Text(std::uint32_t crc);

} // namespace vkr
