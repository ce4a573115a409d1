// The driver's DES, triple-DES and MAC routines, checked against the
// openssl command line (legacy provider) on the same keys and data.
#include "HexText.h"
#include "TempFolder.h"
#include "native/kardo1/Kardo1.h"

#include <dlfcn.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using kardo1test::Bytes;
using kardo1test::FromHex;
using kardo1test::Hex;

// Fills up to a multiple of eight and adds no block of its own: 9 bytes become 16, while 8 stay 8
// and 0 stay 0. The MAC tests count on this for data that ends on a block boundary.
Bytes Pad(Bytes b, unsigned char pad) {
    while (b.size() % 8)
        b.push_back(pad);
    return b;
}

// Steps of 7 wrap modulo 256 and, 7 being odd, repeat a value only after 256 bytes. The blocks of
// one message therefore differ, and one that is skipped or swapped changes the MAC.
Bytes Seq(std::size_t n, unsigned char first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(first + 7 * i);
    return b;
}

// Gives each test a folder of its own and a cleared result buffer. The helpers run the openssl
// command on the same hex texts the driver gets and return its answer as hex, so results compare
// as plain strings.
class DesMacTest : public ::testing::Test {
protected:
    // openssl enc with the given cipher options over input, without padding.
    Bytes Openssl(const std::string& options, const Bytes& input) {
        // Each call overwrites the same two files, so calls within one test must follow one
        // another.
        std::string in = tmp.Path() + "/in", out = tmp.Path() + "/out";
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        // With -nopad the output is as long as the input, which must therefore be whole blocks.
        // Single DES comes from the legacy provider; the default one is named too because asking
        // for a provider by name stops it from being loaded by itself.
        std::string cmd = "openssl enc -provider legacy -provider default -nopad " + options + " -in " + in +
                          " -out " + out + " 2>&1";
        int rc = std::system(cmd.c_str());
        // An ASSERT would need a function that returns void. EXPECT records the failure with its
        // command and lets the test go on.
        EXPECT_EQ(rc, 0) << cmd;
        std::ifstream f(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    std::string Ecb(const std::string& key, const std::string& block, bool encipher, bool triple = false) {
        return Hex(Openssl(std::string(triple ? "-des-ede3" : "-des-ecb") + (encipher ? " -e" : " -d") +
                               " -K " + key,
                           FromHex(block)));
    }
    // The last block of a CBC encipherment is the CBC-MAC.
    std::string CbcMac(const std::string& key, const std::string& iv, const Bytes& padded,
                       bool triple = false) {
        // With no block to encipher the MAC is the start value itself. Returning here also keeps
        // the step back of eight bytes below off an empty result.
        if (padded.empty()) return iv;
        Bytes c =
            Openssl(std::string(triple ? "-des-ede3-cbc" : "-des-cbc") + " -K " + key + " -iv " + iv, padded);
        return Hex(Bytes(c.end() - 8, c.end()));
    }

    vkrtest::TempFolder tmp{"kardo1"};
    // The longest result read from it is the 48 digits of Tdes_Divert. Out takes a given number of
    // characters and does not look for a terminator.
    char out[64] = {};
    std::string Out(int n) const { return std::string(out, static_cast<std::size_t>(n)); }
};

const std::string kKey = "133457799BBCDFF1";
// Three parts of 16 digits, which the TripleDes test cuts apart at positions 0, 16 and 32.
const std::string kKey3 = "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123";
const std::string kIv = "1122334455667788";

TEST_F(DesMacTest, SingleDesAgreesWithThePublishedVectorAndWithOpenssl) {
    // Writable arrays, unlike literals, would let a change made by Des to its arguments show in
    // the comparisons below.
    char key[] = "133457799BBCDFF1";
    char block[] = "0123456789ABCDEF";
    EXPECT_EQ(Des(1, key, block, out), 1);
    EXPECT_EQ(Out(16), "85E813540F0AB405");
    // The caller's texts stay as they were.
    EXPECT_STREQ(key, "133457799BBCDFF1");
    EXPECT_STREQ(block, "0123456789ABCDEF");
    EXPECT_EQ(Des(0, key, "85E813540F0AB405", out), 0);
    EXPECT_EQ(Out(16), "0123456789ABCDEF");

    // Each of the six pairs goes both ways from the same block. Deciphering does not start from
    // the enciphered result, so two errors that cancel out in a round trip would still be seen.
    for (const std::string& k : {kKey, std::string("0000000000000000"), std::string("FEDCBA9876543210")}) {
        for (const std::string& b : {std::string("0000000000000000"), std::string("A5A5A5A55A5A5A5A")}) {
            SCOPED_TRACE(k + " " + b);
            Des(1, k.c_str(), b.c_str(), out);
            EXPECT_EQ(Out(16), Ecb(k, b, true));
            Des(0, k.c_str(), b.c_str(), out);
            EXPECT_EQ(Out(16), Ecb(k, b, false));
        }
    }
    // The marker shows that an unknown mode returns -1 before it touches the start of the result.
    std::memset(out, 'q', sizeof out);
    EXPECT_EQ(Des(2, kKey.c_str(), "0123456789ABCDEF", out), -1);
    EXPECT_EQ(out[0], 'q');
}

TEST_F(DesMacTest, EveryCallHasItsOwnCipherState) {
    // Threads enciphering under different keys at once get each key's result.
    const std::vector<std::string> keys = {kKey, "0E329232EA6D0D73", "FEDCBA9876543210", "0101010101010101"};
    // The expected results are made on one thread before the others start, so they cannot suffer
    // from any state the threads might share.
    std::vector<std::string> expected;
    for (const auto& k : keys) {
        char o[17] = {};
        Des(1, k.c_str(), "0123456789ABCDEF", o);
        expected.emplace_back(o, 16);
    }
    // Each thread counts in its own element and only reads keys and expected, so no lock is
    // needed. The counts are read after every join.
    std::vector<int> wrong(keys.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < keys.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                char o[17] = {};
                Des(1, keys[t].c_str(), "0123456789ABCDEF", o);
                if (expected[t] != std::string(o, 16)) ++wrong[t];
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(keys.size(), 0));
}

TEST_F(DesMacTest, TripleDes) {
    const std::string block = "6BC1BEE22E409F96";
    Tdes_Encipher(kKey3.c_str(), block.c_str(), out);
    EXPECT_EQ(Out(16), Ecb(kKey3, block, true, true));
    Tdes_Decipher(kKey3.c_str(), block.c_str(), out);
    EXPECT_EQ(Out(16), Ecb(kKey3, block, false, true));

    // Three equal keys are single DES.
    std::string same = kKey + kKey + kKey;
    // Triple DES enciphers, deciphers and enciphers again. With equal keys the first two steps
    // cancel out and one encipherment is left.
    EXPECT_EQ(Tdes_Encipher(same.c_str(), block.c_str(), out), 0);
    EXPECT_EQ(Out(16), Ecb(kKey, block, true));

    // Diversification: each key part deciphers the block.
    EXPECT_EQ(Tdes_Divert(kKey3.c_str(), block.c_str(), out), 0);
    EXPECT_EQ(Out(48), Ecb(kKey3.substr(0, 16), block, false) + Ecb(kKey3.substr(16, 16), block, false) +
                           Ecb(kKey3.substr(32, 16), block, false));
}

TEST_F(DesMacTest, CbcMacsWithTheirPadding) {
    // The lengths cover no data, a part of a block, whole blocks, one byte over a block, and 128
    // bytes, which is 256 digits and the most Pmac takes.
    for (std::size_t n : {0u, 3u, 8u, 9u, 16u, 61u, 128u}) {
        SCOPED_TRACE(n);
        Bytes data = Seq(n, 0x21);
        std::string hex = Hex(data);
        int digits = static_cast<int>(hex.size());

        // The count goes in as digits and comes back as bytes before padding: 9 bytes go in as 18
        // digits and give 9. Fmac, further down, takes the bytes themselves and their number.
        EXPECT_EQ(Pmac(kKey.c_str(), kIv.c_str(), hex.c_str(), digits, out), static_cast<int>(n));
        EXPECT_EQ(Out(16), CbcMac(kKey, kIv, Pad(data, 0xFF)));
        EXPECT_EQ(Pmac1(kKey.c_str(), kIv.c_str(), hex.c_str(), digits, out), static_cast<int>(n));
        // Pmac1 and Tdes_Mac fill with 00, Pmac and Fmac with FF. The difference shows only when
        // the last block is not full, as with 3, 9 or 61 bytes.
        EXPECT_EQ(Out(16), CbcMac(kKey, kIv, Pad(data, 0x00)));
        EXPECT_EQ(Tdes_Mac(kKey3.c_str(), kIv.c_str(), hex.c_str(), digits, out), static_cast<int>(n));
        EXPECT_EQ(Out(16), CbcMac(kKey3, kIv, Pad(data, 0x00), true));
        EXPECT_EQ(Fmac(kKey.c_str(), kIv.c_str(), data.data(), static_cast<int>(n), out),
                  static_cast<int>(n));
        EXPECT_EQ(Out(16), CbcMac(kKey, kIv, Pad(data, 0xFF)));
    }
    // Eight bytes: one encipherment of data xor start value; nine: the ninth
    // byte and seven zeros make the second block.
    Pmac1(kKey.c_str(), kIv.c_str(), "0102030405060708", 16, out);
    // The data xor the start value, byte by byte: 01 xor 11 is 10, 02 xor 22 is 20, and so on to
    // 08 xor 88, which is 80.
    EXPECT_EQ(Out(16), Ecb(kKey, Hex(FromHex("1020304050607080")), true));
    Pmac1(kKey.c_str(), "0000000000000000", "010203040506070809", 18, out);
    std::string first = Ecb(kKey, "0102030405060708", true);
    Bytes second = FromHex(first);
    // The second block is 09 and seven zeros, so the xor changes only the first byte of the
    // previous result.
    second[0] ^= 0x09;
    EXPECT_EQ(Out(16), Ecb(kKey, Hex(second), true));
}

TEST_F(DesMacTest, XorMacs) {
    // Pmac2: one encipherment of the start value xor every padded block.
    Bytes data = Seq(13, 0x40);
    Bytes padded = Pad(data, 0xFF);
    Bytes v = FromHex(kIv);
    // The 13 bytes are padded to 16, and both blocks fold into the same eight bytes through i % 8.
    // Without chaining, a single encipherment at the end is enough.
    for (std::size_t i = 0; i < padded.size(); ++i)
        v[i % 8] ^= padded[i];
    EXPECT_EQ(Pmac2(kKey.c_str(), kIv.c_str(), data.data(), 13, out), 13);
    EXPECT_EQ(Out(16), Ecb(kKey, Hex(v), true));

    // Pmac3: 61 characters as bytes, then 63 bytes given as digits.
    std::string text(61, ' ');
    for (int i = 0; i < 61; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
    Bytes tail = Seq(63, 0x80);
    // The record has 61 + 126 = 187 characters but stands for 61 + 63 = 124 message bytes, and the
    // count given to Pmac3 is in message bytes.
    std::string record = text + Hex(tail);
    Bytes message(text.begin(), text.end());
    message.insert(message.end(), tail.begin(), tail.end());
    // 124 is the whole message, 70 takes the 61 characters and 9 bytes from 18 digits, 61 stops
    // just before the digits, and 5 stays inside the text. Padded, they are 128, 72, 64 and 8
    // bytes.
    for (int count : {124, 70, 61, 5}) {
        SCOPED_TRACE(count);
        Bytes m = Pad(Bytes(message.begin(), message.begin() + count), 0xFF);
        Bytes x = FromHex(kIv);
        for (std::size_t i = 0; i < m.size(); ++i)
            x[i % 8] ^= m[i];
        EXPECT_EQ(Pmac3(kKey.c_str(), kIv.c_str(), record.c_str(), count, out), 512);
        EXPECT_EQ(Out(16), Ecb(kKey, Hex(x), true));
    }
    // Only the part of the record the count covers is read.
    EXPECT_EQ(Pmac3(kKey.c_str(), kIv.c_str(), "SHORT", 5, out), 512);
}

TEST_F(DesMacTest, LengthsOverTheLimitsAreRefused) {
    std::string hex258(258, '0'), hex256(256, '0');
    Bytes bytes257(257);
    // A count of 125 would need 61 + 2 * 64 = 189 characters. The record has 197, so it is the
    // limit that refuses the call and not a text that is too short.
    std::string record(61 + 2 * 63 + 10, '0');
    // The calls run while the array is being filled; the loop below only compares the results they
    // returned.
    struct {
        const char* name;
        int result;
    } cases[] = {
        {"Pmac 258", Pmac(kKey.c_str(), kIv.c_str(), hex258.c_str(), 258, out)},
        {"Pmac1 258", Pmac1(kKey.c_str(), kIv.c_str(), hex258.c_str(), 258, out)},
        {"Tdes_Mac 258", Tdes_Mac(kKey3.c_str(), kIv.c_str(), hex258.c_str(), 258, out)},
        {"Pmac -2", Pmac(kKey.c_str(), kIv.c_str(), hex258.c_str(), -2, out)},
        {"Fmac 257", Fmac(kKey.c_str(), kIv.c_str(), bytes257.data(), 257, out)},
        {"Pmac2 257", Pmac2(kKey.c_str(), kIv.c_str(), bytes257.data(), 257, out)},
        {"Pmac3 125", Pmac3(kKey.c_str(), kIv.c_str(), record.c_str(), 125, out)},
        {"Des null", Des(1, nullptr, "0000000000000000", out)},
    };
    for (auto [name, result] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result, KARDO1_BAD_LENGTH);
    }
    // At the limits they work.
    EXPECT_EQ(Pmac(kKey.c_str(), kIv.c_str(), hex256.c_str(), 256, out), 128);
    EXPECT_EQ(Fmac(kKey.c_str(), kIv.c_str(), bytes257.data(), 256, out), 256);
    EXPECT_EQ(Pmac2(kKey.c_str(), kIv.c_str(), bytes257.data(), 248, out), 248);
}

TEST_F(DesMacTest, BlockHelpers) {
    // The result is the number of bytes, 8, for texts of 16 digits.
    EXPECT_EQ(Xorf("0123456789ABCDEF", "0123456789ABCDEF", out), 8);
    EXPECT_EQ(Out(16), "0000000000000000");
    Xorf("F0F0F0F0F0F0F0F0", "0FF00FF00FF00FF0", out);
    EXPECT_EQ(Out(16), "FF00FF00FF00FF00");

    EXPECT_EQ(adjparity("0C06000001FEFF80", out), 0);
    // Every byte of the result has an odd number of one bits. 01, FE and 80 have that already and
    // stay, while 0C, 06, 00 and FF move by one to 0B, 07, 01 and FE.
    EXPECT_EQ(Out(16), "0B07010101FEFE80");

    // X = f1 * (a0 b0 + a1 b1), Y = f2 * (a2 b2 + a3 b3), modulo 2^32.
    unsetenv("VKR_SESSION_AUTH_BYTE");
    // Each text is read as four 16-bit numbers, and with the variable unset both factors are 1.
    EXPECT_EQ(Session_Auth("0001000200030004", "0005000600070008", out), 0);
    EXPECT_EQ(Out(16), "0000001100000035"); // 1*5+2*6 = 17, 3*7+4*8 = 53
    setenv("VKR_SESSION_AUTH_BYTE", "32", 1);
    Session_Auth("0001000200030004", "0005000600070008", out);
    // The two digits of the variable are the factors: 3 * 17 = 51, which is 33 in hex, and 2 * 53
    // = 106, which is 6A.
    EXPECT_EQ(Out(16), "000000330000006A");
    Session_Auth("FFFFFFFF00000000", "FFFFFFFF00000000", out);
    EXPECT_EQ(Out(16), "FFF4000600000000"); // 3 * (2 * 0xFFFE0001), modulo 2^32
    setenv("VKR_SESSION_AUTH_BYTE", "3", 1);
    // A single digit does not give both factors, and the call is refused with -1.
    EXPECT_EQ(Session_Auth("0001000200030004", "0005000600070008", out), -1);
    // The environment belongs to the process, so a value left here would reach later tests.
    unsetenv("VKR_SESSION_AUTH_BYTE");
}

TEST(Kardo1LibraryTest, TheSharedLibraryExportsTheDriverAndNothingElse) {
    // RTLD_NOW resolves every function the library needs at once, so a missing one fails here and
    // not in a later call.
    void* h = dlopen(VKR_BINARY_DIR "/native/kardo1/libKardo1.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    const char* names[] = {
        "SioBaud",       "SioBrkSig",   "SioCTS",    "SioDCD",      "SioDebug",    "SioDone",
        "SioDSR",        "SioDTR",      "SioFlow",   "SioGetc",     "SioGets",     "SioInfo",
        "SioParms",      "SioPutc",     "SioPuts",   "SioRead",     "SioReset",    "SioRI",
        "SioRTS",        "SioRxClear",  "SioRxQue",  "SioStatus",   "SioTxClear",  "SioTxQue",
        "SioUnGetc",     "SioWinError", "Pack",      "Unpack",      "Des",         "Xorf",
        "Pmac",          "Lrcf",        "FreeSR",    "Pmac1",       "Pmac2",       "Session_Auth",
        "Pack_Dat",      "Fmac",        "adjparity", "Pmac3",       "Free800",     "Free900",
        "sc_poll",       "sc_can",      "T1_apdu",   "init_reader", "exit_reader", "Tdes_Encipher",
        "Tdes_Decipher", "Tdes_Divert", "Tdes_Mac"};
    for (const char* n : names)
        EXPECT_NE(dlsym(h, n), nullptr) << n;
    // Nothing else is exported (the serial device layer stays inside).
    std::vector<std::string> exported;
    // dlsym can only confirm names it is asked for; the list from nm is what shows a name nobody
    // expected.
    FILE* p = popen("nm -D --defined-only " VKR_BINARY_DIR "/native/kardo1/libKardo1.so", "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string l(line);
        auto sp = l.rfind(' ');
        // The name is the last word of an nm line, and the line end that fgets keeps is cut off
        // after it.
        std::string name = l.substr(sp + 1);
        name.erase(name.find_last_not_of("\r\n") + 1);
        if (l.find(" T ") != std::string::npos || l.find(" W ") != std::string::npos)
            exported.push_back(name);
    }
    pclose(p);
    // Both lists are sorted so that the comparison does not depend on the order in nm or in the
    // table.
    std::sort(exported.begin(), exported.end());
    std::vector<std::string> wanted(std::begin(names), std::end(names));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(exported, wanted);

    // The cast must match the declaration of Des, since dlsym knows nothing of types. The call
    // shows that the exported name leads to the working routine.
    auto des = reinterpret_cast<int (*)(int, const char*, const char*, char*)>(dlsym(h, "Des"));
    char o[16];
    ASSERT_NE(des, nullptr);
    EXPECT_EQ(des(1, "133457799BBCDFF1", "0123456789ABCDEF", o), 1);
    EXPECT_EQ(std::string(o, 16), "85E813540F0AB405");
    // des points into the library and must not be called after this.
    dlclose(h);
}

} // namespace
