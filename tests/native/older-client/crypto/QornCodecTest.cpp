/*
 * Checks the SHA-1, MD5 and Base64 coders against standard digests, OpenSSL's results for the same
 * random bytes, and a table of texts to be taken or refused. MD5 and the plain Base64 encoder run
 * over kLengths, so that empty input, part blocks and block edges are met alike. The CA_ functions
 * hand out malloc memory through out-pointers, and the tests free it. No state passes from one
 * test to the next.
 */
#include "native/older-client/crypto/QornCodec.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "QornTestBytes.h"

using qorn::Bytes;
using qorntest::Cat;
using qorntest::Random;

namespace {

Bytes OpenSslDigest(const EVP_MD* md, const Bytes& data) {
    Bytes d(EVP_MD_get_size(md));
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &len, md, nullptr);
    return d;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* h = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += h[p[i] >> 4], s += h[p[i] & 15];
    return s;
}

// Lengths around the 64-byte block and its 56-byte length field.
const std::size_t kLengths[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099};

} // namespace

TEST(QornDigest, Sha1MatchesTheStandardExamples) {
    std::uint8_t d[20];
    ASSERT_EQ(qorn::Sha1("abc", 3, d), 0);
    EXPECT_EQ(Hex(d, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 characters: with the 0x80 byte and the eight-byte length they no longer fit one 64-byte
    // block, so the padding spills into a second.
    const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    ASSERT_EQ(qorn::Sha1(two, std::strlen(two), d), 0);
    EXPECT_EQ(Hex(d, 20), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    ASSERT_EQ(qorn::Sha1(nullptr, 0, d), 0);
    EXPECT_EQ(Hex(d, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(QornDigest, Sha1RefusesMessagesPastItsLimitWithoutReadingThem) {
    // One byte stands behind a length past the limit: a hash that read before checking the length
    // would run off it.
    std::uint8_t one = 0, d[20];
    EXPECT_EQ(qorn::Sha1(&one, qorn::kSha1MaxLength + 1, d), -1);
}

TEST(QornDigest, Md5MatchesOpenSslInPiecesAndWhole) {
    for (std::size_t n : kLengths) {
        Bytes data = Random(n);
        qorn::Md5Context ctx;
        qorn::Md5Init(ctx);
        // Fed in uneven pieces, so the carry-over of partial blocks counts.
        for (std::size_t i = 0; i < n;) {
            // From the start the pieces are 1, 2, 4, 8, 16, 32 and 27 bytes: at i = 63 the step is
            // 1 + 63 % 37 = 27, which crosses the edge of the first block. For n = 0 no update is
            // made at all.
            std::size_t take = std::min<std::size_t>(n - i, 1 + i % 37);
            qorn::Md5Update(ctx, data.data() + i, take);
            i += take;
        }
        Bytes d(16);
        qorn::Md5Final(ctx, d.data());
        EXPECT_EQ(d, OpenSslDigest(EVP_md5(), data)) << n;
    }
}

TEST(QornBase64, EncodesAsOpenSslAndDecodesBack) {
    for (std::size_t n : kLengths) {
        Bytes data = Random(n);
        std::string ours = qorn::Base64Encode(data.data(), n);
        // EVP_EncodeBlock also writes a NUL, hence the extra byte; its return value leaves that
        // out, and the resize drops it. For n = 55 that is 77 bytes cut to 76.
        std::string theirs(4 * ((n + 2) / 3) + 1, '\0');
        theirs.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()), data.data(), int(n)));
        EXPECT_EQ(ours, theirs) << n;
        Bytes back;
        EXPECT_EQ(qorn::Base64Decode(ours.c_str(), ours.size(), back), int(n));
        EXPECT_EQ(back, data);
    }
}

TEST(QornBase64, LineBreaksFallAfterEvery76thCharacter) {
    // 57 bytes make exactly 76 characters: the break follows the last one.
    Bytes data = Random(57 * 2 + 1);
    // 115 bytes give 156 characters: two full lines with breaks, then four characters without one.
    std::string s = qorn::Base64EncodeLines(data.data(), data.size());
    std::string flat = qorn::Base64Encode(data.data(), data.size());
    EXPECT_EQ(s, flat.substr(0, 76) + "\r\n" + flat.substr(76, 76) + "\r\n" + flat.substr(152));
    std::string exact = qorn::Base64EncodeLines(data.data(), 57);
    EXPECT_EQ(exact, flat.substr(0, 76) + "\r\n");
    Bytes back;
    EXPECT_EQ(qorn::Base64Decode(s.c_str(), s.size(), back), int(data.size()));
}

TEST(QornBase64, StrictDecoderRules) {
    // In QR== the R is 17, binary 010001, and its low four bits lie outside the single byte coded,
    // so they have to be zero.
    struct Case {
        const char* text;
        int result;
        const char* bytes;
    } cases[] = {
        {"QQ==", 1, "A"},
        {"QUI=", 2, "AB"},
        {"QUJD", 3, "ABC"},
        {" Q U\tJ\r\nD \n", 3, "ABC"},
        {"QQ= =", 1, "A"},
        {"QQ==  \r\n", 1, "A"},
        {"", 0, ""},
        {"QQ", -1, nullptr}, // last group without padding
        {"QUJ", -1, nullptr},
        {"QR==", -1, nullptr}, // unused bits not zero
        {"QUJ=", -1, nullptr},
        {"Q===", -1, nullptr},
        {"=QQQ", -1, nullptr},
        {"QQ=A", -1, nullptr},
        {"QQ==QUJD", -1, nullptr}, // data after the padding
        {"QUJD*", -1, nullptr},
        {"QU-D", -1, nullptr},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(qorn::Base64Decode(c.text, std::strlen(c.text), out), c.result) << c.text;
        if (c.bytes)
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        else
            EXPECT_TRUE(out.empty()) << c.text;
    }
    // The decoder stops at a NUL and at the given length.
    Bytes out;
    EXPECT_EQ(qorn::Base64Decode("QUJDQUJD", 4, out), 3);
    // The length of 7 takes in the NUL and the QQ after it. QQ alone would be refused for its
    // missing padding, so a result of 3 shows that it is not read.
    EXPECT_EQ(qorn::Base64Decode("QUJD\0QQ", 7, out), 3);
}

TEST(QornBase64, ExportedCodersHandOutExactCopies) {
    char* text = nullptr;
    unsigned textLen = 0;
    ASSERT_EQ(CA_EncodeBase64("", 0, &text, &textLen), 0);
    // The count includes the terminating NUL, so an empty text counts 1 and QQ== counts 5.
    EXPECT_EQ(textLen, 1u);
    EXPECT_STREQ(text, "");
    std::free(text);
    text = nullptr;
    // One byte too: its text fits whatever working room the encoder uses.
    ASSERT_EQ(CA_EncodeBase64("A", 1, &text, &textLen), 0);
    EXPECT_STREQ(text, "QQ==");
    EXPECT_EQ(textLen, 5u);
    void* data = nullptr;
    unsigned dataLen = 0;
    ASSERT_EQ(CA_DecodeBase64(text, int(textLen), &data, &dataLen), 0);
    EXPECT_EQ(dataLen, 1u);
    EXPECT_EQ(*static_cast<char*>(data), 'A');
    std::free(text);
    std::free(data);
    data = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CA_DecodeBase64("QQ", 2, &data, &dataLen), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Decode Base64 fail !\n");
    EXPECT_EQ(data, nullptr);
}
