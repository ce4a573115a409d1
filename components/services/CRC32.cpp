/*
 * Computes CRC-32 values with zlib for streams, files and strings, and formats them as hexadecimal
 * text. Streams and files go through FromStream, which feeds blocks into Crc32Update and
 * complements the register once at the end; strings take the one-call Crc32.
 */
#include "components/services/CRC32.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include <zlib.h>

const char* const CRC32Ver = "20090518-001";

namespace {

constexpr std::size_t kBlock = 65521;

// Reads from the current position. The last, short read sets the fail state but its bytes still
// count through gcount.
std::string FromStream(std::istream& in) {
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<char> buf(kBlock);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        crc = vkr::Crc32Update(crc, buf.data(), static_cast<std::size_t>(n));
    }
    return vkr::Crc32Text(~crc);
}

} // namespace

namespace vkr {

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    // zlib keeps the register complemented between calls.
    if (length == 0) return crc;
    return ~static_cast<std::uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), length));
}

std::uint32_t Crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string Crc32Text(std::uint32_t crc) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", crc);
    return buf;
}

} // namespace vkr

std::string TCRC32::GetCRC32ByStream(std::istream& Stream) {
    // seekg fails on a stream whose fail bit is still set from earlier reading.
    Stream.clear();
    Stream.seekg(0, std::ios::beg);
    std::string crc = FromStream(Stream);
    // Left at its end and usable again.
    Stream.clear();
    Stream.seekg(0, std::ios::end);
    return crc;
}

std::string TCRC32::CalcFileByName(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw Exception(vkr::B5("無法開啟檔案：") + vkr::Utf8ToBig5(FileName));
    return FromStream(in);
}

std::string TCRC32::GetCRC32ByStr(const std::string& S) {
    return vkr::Crc32Text(vkr::Crc32(S));
}
