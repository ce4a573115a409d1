/*
 * Compares the MD5, CRC-32 and CRC-8 routines with known digests and with independent
 * calculations: OpenSSL for MD5, zlib for CRC-32 and a bitwise loop for CRC-8. The helpers return
 * their results as text in the same form as the routines under test, so the strings can be
 * compared directly. Inputs come from RandomBytes with fixed seeds, and TempFile puts the same
 * bytes on disk for the functions that read files.
 */
#include "components/services/CRC32.h"
#include "components/services/Crc8.h"
#include "components/services/md5.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

std::string OpenSslMd5Hex(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), md, &n, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating zero.
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

std::string ZlibCrc32Text(const std::string& s) {
    // With a null buffer zlib returns the starting value for a new checksum, which the next call
    // carries on from.
    uLong c = crc32(0L, Z_NULL, 0);
    c = crc32(c, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    char b[9];
    std::snprintf(b, sizeof b, "%08lX", c);
    return b;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    // The C++ standard fixes the output of mt19937 for a given seed, so a failing length can be
    // reproduced with the same bytes.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Owns a file in the temporary directory for the length of a scope. The process id keeps parallel
// test runs apart, and the counter keeps objects within one run apart.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("vkr-digest-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                    .string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

TEST(Md5Test, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MD5Print(MD5String(c.text)), c.digest) << c.text;
}

TEST(Md5Test, AgreesWithOpenSslAcrossBlockBoundaries) {
    // MD5 works on 64-byte blocks and appends one marker byte and an 8-byte length. 55 bytes just
    // fit one block (55 + 1 + 8 = 64), while 56 need a second; 119 and 120 are the same edge one
    // block later.
    for (std::size_t n : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 65537u}) {
        std::string s = RandomBytes(n, static_cast<unsigned>(n));
        EXPECT_EQ(MD5Print(MD5String(s)), OpenSslMd5Hex(s)) << n;
    }
    // Fed in uneven pieces, the digest is the same as in one piece.
    std::string s = RandomBytes(1000, 7);
    MD5Context c;
    MD5Digest d;
    MD5Init(c);
    // The pieces are 1, 4, 13, 40, 24, 73 bytes and so on. The remainder plus 1 stays between 1
    // and 97, so the loop always advances, and std::min trims the last piece to what is left.
    for (std::size_t off = 0, step = 1; off < s.size(); off += step, step = step * 3 % 97 + 1)
        MD5Update(c, s.data() + off, static_cast<std::uint32_t>(std::min(step, s.size() - off)));
    MD5Final(c, d);
    EXPECT_TRUE(MD5Match(d, MD5String(s)));
    EXPECT_FALSE(MD5Match(d, MD5String(s + "x")));
    // The context is wiped.
    MD5Context zero{};
    // As MD5Final leaves only zeros behind, a context needs MD5Init again before it can be used
    // for another digest.
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

TEST(Md5Test, Files) {
    std::string s = RandomBytes(70000, 3);
    TempFile f(s), empty("");
    EXPECT_EQ(MD5Print(MD5File(f.Path())), OpenSslMd5Hex(s));
    EXPECT_EQ(MD5Print(MD5File(empty.Path())), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_THROW(MD5File(f.Path() + ".missing"), Exception);
}

TEST(Crc32Test, AgreesWithZlib) {
    TCRC32 crc;
    EXPECT_STREQ(crc.Version(), "20090518-001");
    EXPECT_EQ(crc.GetCRC32ByStr("123456789"), "CBF43926");
    EXPECT_EQ(crc.GetCRC32ByStr(""), "00000000");
    for (std::size_t n : {1u, 3u, 65520u, 65521u, 65522u, 200000u}) {
        std::string s = RandomBytes(n, static_cast<unsigned>(n) + 11);
        std::istringstream stream(s);
        // For the lengths 1 and 3 this seek goes past the end and sets the fail bit, so the CRC
        // function also has to clear the stream's state before reading.
        stream.seekg(17); // read from position 0 whatever the position was
        EXPECT_EQ(crc.GetCRC32ByStream(stream), ZlibCrc32Text(s)) << n;
        // tellg returns -1 on a stream in a failed or end-of-file state, so this also demands that
        // the state is cleared after the last read.
        EXPECT_EQ(stream.tellg(), static_cast<std::streamoff>(n)); // left at its end
        EXPECT_EQ(crc.GetCRC32ByStr(s), ZlibCrc32Text(s)) << n;
        TempFile f(s);
        EXPECT_EQ(crc.CalcFileByName(f.Path()), ZlibCrc32Text(s)) << n;
    }
    std::istringstream empty("");
    EXPECT_EQ(crc.GetCRC32ByStream(empty), "00000000");
    // Leading zeros are kept: a text whose CRC is below 0x10000000.
    std::string low;
    // About one text in 16 has a zero as its first hex digit, so the search ends after a few
    // seeds.
    for (unsigned seed = 0; low.empty(); ++seed) {
        std::string s = RandomBytes(8, seed);
        if (vkr::Crc32(s) < 0x10000000u) low = s;
    }
    EXPECT_EQ(crc.GetCRC32ByStr(low)[0], '0');
    EXPECT_EQ(crc.GetCRC32ByStr(low), ZlibCrc32Text(low));
}

TEST(Crc32Test, UnreadableFileIsAnError) {
    TCRC32 crc;
    EXPECT_THROW(crc.CalcFileByName("/nonexistent/vkr/file.bin"), Exception);
}

TEST(Crc8Test, ThreeDecimalDigits) {
    struct Case {
        std::string text;
        const char* crc;
    } cases[] = {{"", "000"},
                 {"123456789", "244"},
                 {std::string(1, '\x01'), "007"},
                 {"\xFF", "243"},
                 {std::string(1, '\0'), "000"}};
    for (const Case& c : cases)
        EXPECT_EQ(getCRC8(c.text), c.crc) << c.text;
    // Reference computed bit by bit.
    std::string s = RandomBytes(300, 5);
    unsigned crc = 0;
    // Unsigned bytes matter here: a negative char would set bits above the low eight when combined
    // with crc.
    for (unsigned char b : s) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    EXPECT_EQ(std::stoi(getCRC8(s)), static_cast<int>(crc));
    EXPECT_EQ(getCRC8(s).size(), 3u);
}

TEST(Crc8Test, Padding) {
    EXPECT_EQ(Crc8::LPad("7", 3, '0'), "007");
    EXPECT_EQ(Crc8::LPad("95", 3, '0'), "095");
    // Text longer than the width is returned whole, not cut.
    EXPECT_EQ(Crc8::LPad("1234", 3, '0'), "1234");
    EXPECT_EQ(Crc8::LPad("", 2, '*'), "**");
}

} // namespace
