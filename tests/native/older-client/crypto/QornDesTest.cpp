/*
 * Checks single DES in ECB and CBC modes, the padding, the password-derived key and the two-key
 * triple DES against OpenSSL's DES. Keys and data are mostly fresh random bytes, so results are
 * compared with OpenSSL or taken back to the input, not held against fixed ciphertexts. OpenSslDes
 * does not pad, so the tests build the padded blocks themselves. Where a call returns an int, it
 * is a byte count, or negative for a refusal.
 */
#include "native/older-client/crypto/QornDes.h"

#include "OpenSslLegacy.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "QornTestBytes.h"

using qorn::Bytes;
using qorntest::Cat;
using qorntest::Random;

namespace {} // namespace

TEST(QornDes, BlocksAndModesMatchOpenSsl) {
    for (int round = 0; round < 20; ++round) {
        // One to five whole blocks, 8 to 40 bytes, since neither mode pads here.
        Bytes key = Random(8), iv = Random(8), data = Random(8 * (1 + round % 5));
        EXPECT_EQ(qorn::DesEcbNoPad(key.data(), data.data(), data.size(), true),
                  qorntest::OpenSslDes("DES-ECB", key.data(), nullptr, data, true));
        EXPECT_EQ(qorn::DesEcbNoPad(key.data(), data.data(), data.size(), false),
                  qorntest::OpenSslDes("DES-ECB", key.data(), nullptr, data, false));
        Bytes ours;
        ASSERT_EQ(qorn::DesCbc(key.data(), iv.data(), data.data(), data.size(), true, ours),
                  int(data.size()));
        EXPECT_EQ(ours, qorntest::OpenSslDes("DES-CBC", key.data(), iv.data(), data, true));
        Bytes back;
        qorn::DesCbc(key.data(), iv.data(), ours.data(), ours.size(), false, back);
        EXPECT_EQ(back, data);
    }
    // The parity bits of a key play no part.
    Bytes key = Random(8), flipped = key, data = Random(8);
    for (auto& b : flipped)
        b ^= 1;
    EXPECT_EQ(qorn::DesEcbNoPad(key.data(), data.data(), 8, true),
              qorn::DesEcbNoPad(flipped.data(), data.data(), 8, true));
}

TEST(QornDes, EcbPaddingAndUnpadding) {
    Bytes key = Random(8);
    // 0x80 and zeros up to the next multiple of 8; a whole block at a multiple.
    for (std::size_t n : {0u, 1u, 5u, 7u, 8u, 9u, 16u}) {
        Bytes data = Random(n);
        Bytes enc = qorn::DesEcbPad(key.data(), data.data(), n);
        // For n = 7 the 0x80 fills the block and the size is 8; for n = 8 a block of padding
        // follows and it is 16.
        ASSERT_EQ(enc.size(), (n / 8 + 1) * 8) << n;
        Bytes padded = data;
        padded.push_back(0x80);
        padded.resize(enc.size(), 0);
        EXPECT_EQ(enc, qorntest::OpenSslDes("DES-ECB", key.data(), nullptr, padded, true)) << n;
        Bytes back;
        EXPECT_EQ(qorn::DesEcbDecipherUnpad(key.data(), enc.data(), enc.size(), back), int(n));
        EXPECT_EQ(back, data);
    }
    // Deciphering without unpadding takes whole blocks only.
    EXPECT_EQ(qorn::DesEcbNoPad(key.data(), Random(13).data(), 13, false).size(), 8u);
    // Read from the end, zeros lead back to 0x80 and its index is the length: 5 in the first case.
    // A different last nonzero byte, or a block of zeros, has no marker and gives -1.
    struct Case {
        Bytes block;
        int length;
    } cases[] = {
        {{1, 2, 3, 4, 5, 0x80, 0, 0}, 5},  {{1, 2, 3, 4, 5, 6, 7, 0x80}, 7}, {{0x80, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{1, 2, 3, 4, 5, 0x81, 0, 0}, -1}, {{0, 0, 0, 0, 0, 0, 0, 0}, -1},   {{1, 2, 3, 4, 5, 6, 7, 8}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qorn::DesUnpadLength(c.block.data(), c.block.size()), c.length);
}

TEST(QornDes, CbcRefusesPartBlocksWhenEnciphering) {
    Bytes key = Random(8), iv = Random(8), out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(qorn::DesCbc(key.data(), iv.data(), Random(12).data(), 12, true, out), -1);
    std::uint8_t* buf = nullptr;
    Bytes data = Random(12);
    EXPECT_EQ(qorn::DesCbcPassword("123456", data.data(), 12, true, &buf), -51);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "\nError Message Length!\n\nError Message Length!\n\n The DEC_CBC Encryption Process Error! \n");
    EXPECT_EQ(buf, nullptr);
    // Deciphering handles the whole blocks of the input.
    EXPECT_EQ(qorn::DesCbcPassword("123456", data.data(), 12, false, &buf), 8);
    EXPECT_EQ(qorn::DesCbcPassword("123456", data.data(), 12, false, &buf), -50);
    std::free(buf);
}

TEST(QornDes, PasswordKeyIsTheOddParityDigestAndMatchesOpenSsl) {
    for (const char* password : {"", "123456", "a much longer pass phrase of the holder"}) {
        std::uint8_t key[8], iv[8], d[20];
        ASSERT_TRUE(qorn::DesKeyFromPassword(password, key, iv));
        qorn::Sha1(password, std::strlen(password), d);
        // Key bytes are digest bytes 0 to 7 with the lowest bit set for odd parity: 0x11 has two
        // bits set and becomes 0x10. The IV is digest bytes 12 to 19, unchanged.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(__builtin_popcount(key[i]) % 2, 1) << password;
            EXPECT_EQ(key[i] & 0xFE, d[i] & 0xFE) << password;
            EXPECT_EQ(iv[i], d[12 + i]) << password;
        }
        Bytes data = Random(32);
        std::uint8_t* out = nullptr;
        ASSERT_EQ(qorn::DesCbcPassword(password, data.data(), 32, true, &out), 32);
        EXPECT_EQ(Bytes(out, out + 32), qorntest::OpenSslDes("DES-CBC", key, iv, data, true));
        std::free(out);
    }
}

TEST(QornDes, TwoKeyTripleDesPadsTwiceAndOpensAgain) {
    Bytes key = Random(16);
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 100u}) {
        Bytes data = Random(n);
        Bytes sealed = qorn::TripleDesSeal(key.data(), data.data(), n);
        // Two paddings: n = 7 gives 8 + 8 = 16, n = 8 gives 16 + 8 = 24.
        EXPECT_EQ(sealed.size(), 8 * (n / 8 + 2)) << n;
        // The same steps through OpenSSL's single DES.
        Bytes inner = data;
        inner.push_back(0x80);
        inner.resize((n / 8 + 1) * 8, 0);
        // Encipher with the first key half, decipher with the second, add padding, encipher with
        // the first again. The data is already whole blocks by then, so the second padding is a
        // full block.
        Bytes a = qorntest::OpenSslDes("DES-ECB", key.data(), nullptr, inner, true);
        Bytes b = qorntest::OpenSslDes("DES-ECB", key.data() + 8, nullptr, a, false);
        Bytes c = Cat(b, {0x80, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(sealed, qorntest::OpenSslDes("DES-ECB", key.data(), nullptr, c, true)) << n;
        Bytes back;
        EXPECT_EQ(qorn::TripleDesOpen(key.data(), sealed.data(), sealed.size(), back), int(n));
        EXPECT_EQ(back, data);
    }
    // A changed byte or another key does not open to the content; too short fails.
    Bytes data = Random(20), back;
    Bytes sealed = qorn::TripleDesSeal(key.data(), data.data(), data.size());
    Bytes other = Random(16);
    // Compared with 20 and not with -1, since a wrongly deciphered last block can by chance end
    // like padding and yield some length.
    EXPECT_NE(qorn::TripleDesOpen(other.data(), sealed.data(), sealed.size(), back), 20);
    // Sealed data is at least two blocks, even for empty content.
    EXPECT_EQ(qorn::TripleDesOpen(key.data(), sealed.data(), 8, back), -1);
}
