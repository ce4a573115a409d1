/*
 * Checks zlib packing both on files and on strings in memory: what was packed comes back byte for
 * byte, and damaged, oversized or unreachable input is refused without touching the destination.
 * The file calls report through a result with ok and error, while the stream calls change their
 * string in place and throw EZipFunctionError. The tests work in a scratch folder that is emptied
 * before each one and removed after it.
 */
#include "tools/update/ZLibTool.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Spit(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}
uLong Crc(const std::string& s) {
    return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
}

class ZLibToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(vkr::PrivateTempFolder()) / ("zcv-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

std::string RandomBytes(std::size_t n) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated. Such data
    // hardly compresses, which covers output about as large as the input.
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

} // namespace

TEST_F(ZLibToolTest, FilesRoundTripWithSameBytesAndCrc) {
    // The empty file matters too: it still packs into a full stream with header and checksum.
    const struct {
        const char* name;
        std::string plain;
    } cases[] = {
        {"empty", ""},
        {"text", "VKRMain.exe\r\n"},
        {"big5", vkr::B5("營業人銷售額與稅額申報書") + std::string(3000, 'A')},
        {"random", RandomBytes(200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path plain = dir_ / c.name, packed = dir_ / (std::string(c.name) + ".zcv"),
                       back = dir_ / (std::string(c.name) + ".out");
        Spit(plain, c.plain);
        ASSERT_TRUE(ZLibTool::CompressFile(plain, packed).ok);
        const std::string z = Slurp(packed);
        // one RFC 1950 stream at the best level: header 78 DA, Adler-32 at the end
        ASSERT_GE(z.size(), 6u);
        EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(z[1]), 0xDA);
        // Adler-32 starts from 1, so the empty case must end in 00 00 00 01.
        const uLong adler = adler32(1, reinterpret_cast<const Bytef*>(c.plain.data()), c.plain.size());
        const auto* tail = reinterpret_cast<const unsigned char*>(z.data() + z.size() - 4);
        // The checksum is stored with its highest byte first.
        EXPECT_EQ((uLong(tail[0]) << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3], adler);
        const auto r = ZLibTool::DecompressFile(packed, back);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string got = Slurp(back);
        EXPECT_EQ(got, c.plain);
        EXPECT_EQ(Crc(got), Crc(c.plain));
    }
}

TEST_F(ZLibToolTest, BadStreamsAreRefusedAndLeaveTheStreamAsItWas) {
    // Half repeated, half random, so the truncated copy still yields some output before it breaks
    // off.
    std::string whole = std::string(5000, 'x') + RandomBytes(5000);
    ZLibTool::CompressStream(whole);
    // The last case flips one bit of the final checksum byte: all data unpacks correctly and only
    // the closing comparison fails.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"garbage", "this is not a zlib stream at all"},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"bad adler", whole.substr(0, whole.size() - 1) + char(whole.back() ^ 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.data;
        try {
            ZLibTool::DecompressStream(s);
            ADD_FAILURE() << "accepted";
        } catch (const EZipFunctionError& e) {
            // rfind from position 0 gives 0 only when the message begins with this text; details
            // may follow it.
            EXPECT_EQ(e.Message().rfind(vkr::B5("解壓縮失敗"), 0), 0u);
        }
        // The string must hold its old content, with no partly unpacked data.
        EXPECT_EQ(s, c.data);
    }
}

TEST_F(ZLibToolTest, BombPastTheLimitIsRefused) {
    std::string bomb(8 * 1024 * 1024, '\0');
    ZLibTool::CompressStream(bomb);
    // Deflate shrinks by about 1000 to 1 at best, so 8 MiB of zeros becomes some 8 KB. A small
    // input can therefore ask for a very large output, which the limit argument bounds.
    ASSERT_LT(bomb.size(), 20000u);
    // Unpacking works in place, so a copy is used and bomb stays available for comparison and for
    // the file test.
    std::string s = bomb;
    EXPECT_THROW(ZLibTool::DecompressStream(s, 1024 * 1024), EZipFunctionError);
    EXPECT_EQ(s, bomb);
    ZLibTool::DecompressStream(s, 8 * 1024 * 1024); // exactly at the limit is fine
    EXPECT_EQ(s.size(), 8u * 1024 * 1024);

    Spit(dir_ / "bomb.zcv", bomb);
    const auto r = ZLibTool::DecompressFile(dir_ / "bomb.zcv", dir_ / "bomb", 1024 * 1024);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // The file call must not leave the part it had unpacked before reaching the limit.
    EXPECT_FALSE(fs::exists(dir_ / "bomb"));
}

TEST_F(ZLibToolTest, FileErrorsAreReportedAndWriteNothing) {
    Spit(dir_ / "junk.zcv", "not compressed");
    Spit(dir_ / "old", "old content");
    // garbage over an existing destination: reported, the old file stays
    auto r = ZLibTool::DecompressFile(dir_ / "junk.zcv", dir_ / "old");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Slurp(dir_ / "old"), "old content");
    // missing source
    r = ZLibTool::DecompressFile(dir_ / "missing.zcv", dir_ / "new");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir_ / "new"));
    // Packing a missing source must not create an empty destination.
    r = ZLibTool::CompressFile(dir_ / "missing", dir_ / "new.zcv");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir_ / "new.zcv"));
    // destination folder that does not exist
    r = ZLibTool::CompressFile(dir_ / "old", dir_ / "no-such-dir" / "old.zcv");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // After all these failures no temporary file with the .part extension may remain in the
    // folder.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_NE(e.path().extension(), ".part");
}
