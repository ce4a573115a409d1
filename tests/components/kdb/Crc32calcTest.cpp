/*
 * Tests a file and memory fingerprint, a CRC-32 variant, against a slow second calculation written
 * out here. Generated data goes through both, whole, in pieces from a callback, as several blocks
 * together and as files, and the two numbers must agree. The file tests write into a temporary
 * folder that is made before a test and removed after it. Failing input must raise an exception
 * and leave the calculator free for its next use.
 */
#include "components/kdb/Crc32calc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The fingerprint straight from its definition: the standard CRC-32 table as
// 1,024 bytes of little-endian words, and every step reading the 32-bit word
// that starts at byte offset ((crc xor b) and 0xFF).
std::uint32_t Reference(const std::string& data) {
    static unsigned char table[1024 + 3];
    static bool made = false;
    if (!made) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
            table[4 * n] = c & 0xFF;
            table[4 * n + 1] = (c >> 8) & 0xFF;
            table[4 * n + 2] = (c >> 16) & 0xFF;
            table[4 * n + 3] = c >> 24;
        }
        made = true;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        // k counts bytes, not table entries, so a word may straddle two entries. For the first
        // byte 'a' (0x61), k is 0xFF xor 0x61 = 158, and bytes 158 to 161 come from entries 39 and
        // 40.
        const unsigned k = (crc ^ b) & 0xFF;
        // The top byte is cast before its shift because it would otherwise be promoted to a signed
        // int, which a byte of 0x80 or more shifted by 24 overflows.
        const std::uint32_t w = table[k] | table[k + 1] << 8 | table[k + 2] << 16 |
                                static_cast<std::uint32_t>(table[k + 3]) << 24;
        crc = (crc >> 8) ^ w;
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string Fixture(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // The unsigned product wraps modulo 2^32, so a given seed yields the same bytes on each
        // run. The byte is taken from bit 16 upwards because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

class Fingerprint : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/vkr-crc-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const char* name, const std::string& bytes) {
        const std::string p = (dir_ / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path dir_;
};

} // namespace

TEST_F(Fingerprint, MatchesTheDefinition) {
    TCRC32Calc c;
    EXPECT_EQ(c.CalcMem("abc", 3), 0x932BC606u);
    // The literal pins the reference too, so an error shared by both calculations would show.
    // Ordinary CRC-32 gives 0x352441C2 for the same text.
    EXPECT_EQ(Reference("abc"), 0x932BC606u);
    EXPECT_EQ(c.CalcMem(nullptr, 0), 0u);
    for (std::size_t n : {1u, 2u, 7u, 255u, 4096u, 100000u}) {
        const std::string data = Fixture(n, static_cast<unsigned>(n));
        EXPECT_EQ(c.CalcMem(data.data(), data.size()), Reference(data)) << n;
    }
    const std::string media = "12345678" + std::string(71, ' ') + "\r\n";
    const std::string file = Write("12345678.TXT", media + media);
    char expect[16];
    // The width in %8X pads with blanks, as FormatFingerprint does; the record pair is 2 * (8 + 71
    // + 2) = 162 bytes.
    std::snprintf(expect, sizeof expect, "%8X", Reference(media + media));
    EXPECT_EQ(c.CalcFileByName(file), expect);
}

TEST(FingerprintText, LeadingBlanksNotZeros) {
    EXPECT_EQ(TCRC32Calc::FormatFingerprint(0x00ABCDEFu), "  ABCDEF");
    EXPECT_EQ(TCRC32Calc::FormatFingerprint(0x932BC606u), "932BC606");
    EXPECT_EQ(TCRC32Calc::FormatFingerprint(0u), "       0");
}

TEST_F(Fingerprint, EmptyAndMissingFiles) {
    TCRC32Calc c;
    try {
        // An empty file is an error here, although CalcMem gives 0 for no bytes. FAIL is reached
        // when no exception comes.
        c.CalcFileByName(Write("E.TXT", ""));
        FAIL();
    } catch (const EFileMappingError& e) {
        EXPECT_EQ(e.Message(), "CreateHandleError");
    }
    EXPECT_THROW(c.CalcFileByName((dir_ / "missing").string()), Exception);
    EXPECT_THROW(c.CalcFile(-1), EFileMappingError);
    EXPECT_FALSE(c.Busy());
}

TEST_F(Fingerprint, PiecewiseDataAndTheBusyGuard) {
    TCRC32Calc c;
    c.SetBufferSize(100);
    c.SetBufferSize(2000000);
    // Neither request sticks: the size is still 4096 after one that is too small and one that is
    // too large.
    EXPECT_EQ(c.BufferSize(), 4096);
    EXPECT_FALSE(c.BufferAllocated());
    EXPECT_EQ(c.CalcGen(), 0u); // no supplier: the loop ends at once

    const std::string data = Fixture(10000, 7);
    std::size_t at = 0;
    bool refused = false;
    // cb arrives as the room in the buffer and leaves as the bytes supplied. With 4096 bytes of
    // room the 10,000 bytes go out as 4096, 4096 and 1808, and a further call supplies 0.
    c.SetOnGetData([&](void* p, int& cb) {
        try {
            // The refusal is caught inside the callback so that the calculation runs on; the sum
            // compared below shows that it was not disturbed.
            c.SetBufferSize(8192);
        } catch (const ECRC32CalcError& e) {
            refused = e.Message() == "CRC Calc is Busy";
        }
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), data.size() - at);
        std::memcpy(p, data.data() + at, n);
        at += n;
        cb = static_cast<int>(n);
    });
    EXPECT_EQ(c.CalcGen(), Reference(data));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(c.BufferAllocated());
    EXPECT_FALSE(c.Busy());
    c.SetBufferSize(8192);
    EXPECT_EQ(c.BufferSize(), 8192);
}

TEST(FingerprintSideBySide, EachBlockAsAlone) {
    // More blocks than are worked at once, of lengths that end at different
    // steps, with an empty block and a missing one among them.
    std::vector<std::string> data;
    for (std::size_t n : {100000u, 1u, 0u, 4096u, 2u, 77777u, 3u, 65536u, 9u, 100001u, 255u, 12u})
        data.push_back(Fixture(n, static_cast<unsigned>(n) + 3));
    // The pairs point into the strings of data, so data must not change or go away before the call
    // below.
    std::vector<std::pair<const void*, std::size_t>> blocks;
    for (const auto& d : data)
        blocks.emplace_back(d.data(), d.size());
    blocks.emplace_back(nullptr, 10);
    const auto got = CRC32RMany(blocks);
    ASSERT_EQ(got.size(), blocks.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(got[i], Reference(data[i])) << i;
    EXPECT_EQ(got.back(), 0u);
    EXPECT_TRUE(CRC32RMany({}).empty());

    // Enough bytes that the work is shared out between threads.
    std::vector<std::string> big;
    std::vector<std::pair<const void*, std::size_t>> bigBlocks;
    for (unsigned i = 0; i < 9; ++i)
        big.push_back(Fixture(300000 + 1000 * i, i));
    for (const auto& d : big)
        bigBlocks.emplace_back(d.data(), d.size());
    const auto bigGot = CRC32RMany(bigBlocks);
    for (std::size_t i = 0; i < big.size(); ++i)
        EXPECT_EQ(bigGot[i], Reference(big[i])) << i;
}

TEST_F(Fingerprint, SeveralFilesAtOnce) {
    TCRC32Calc c;
    std::vector<std::string> names;
    std::vector<std::string> want;
    for (int i = 0; i < 10; ++i) {
        // The + 1 keeps the first file from being empty, which would raise an exception; the sizes
        // run from 1 to 9001 bytes.
        const std::string d = Fixture(1000u * static_cast<unsigned>(i) + 1, static_cast<unsigned>(i));
        names.push_back(Write(("F" + std::to_string(i) + ".TXT").c_str(), d));
        want.push_back(c.CalcFileByName(names.back()));
    }
    EXPECT_EQ(c.CalcFilesByName(names), want);
    // An empty or missing file fails the call as it fails alone.
    names.insert(names.begin() + 3, Write("E.TXT", ""));
    try {
        c.CalcFilesByName(names);
        FAIL();
    } catch (const EFileMappingError& e) {
        EXPECT_EQ(e.Message(), "CreateHandleError");
    }
    // Index 3 still holds the empty file, so overwriting it leaves the absent file as the sole bad
    // name.
    names[3] = (dir_ / "missing").string();
    EXPECT_THROW(c.CalcFilesByName(names), Exception);
    EXPECT_FALSE(c.Busy());
}
