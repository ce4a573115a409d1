/*
 * Checks RSA blocking and unblocking, digest signatures and key generation, mostly against OpenSSL
 * with the same key. The fixture makes one test key for its suite; its helpers wrap RsaBlock and
 * RsaUnblock, copy the result and free the buffer, so tests handle plain bytes. Raw powers of
 * hand-made blocks give inputs with a chosen defect. RsaBlock's output is as long as the modulus
 * INTEGER, 129 bytes for the test key with a zero at the end; OpenSSL's is 128, so the tests cut
 * ours before handing it over.
 */
#include "native/older-client/crypto/QornRsa.h"

#include "RsaFixture.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "QornTestBytes.h"

using qorn::Bytes;
using qorntest::Cat;
using qorntest::OpenSslRsa;
using qorntest::Random;
using qorntest::RsaOp;

namespace {

// Holds one key pair for the suite, since making an RSA key takes far longer than a test. The
// tests read the key and leave it unchanged, so their order does not matter.
class QornRsa : public testing::Test {
protected:
    static void SetUpTestSuite() {
        key_ = new qorntest::TestKey;
        qorntest::MakeTestKey(*key_);
    }
    static void TearDownTestSuite() { delete key_; }
    static qorntest::TestKey* key_;
    const Bytes& pub() { return key_->publicDer; }
    const Bytes& priv() { return key_->privateDer; }

    // A raw private-key power of a 128-byte block, as a forger with the key would make it.
    Bytes RawSign(const Bytes& block) { return OpenSslRsa(key_->pkey, RsaOp::Sign, RSA_NO_PADDING, block); }

    // RsaUnblock's code and data.
    std::pair<int, Bytes> Unblock(int type, const Bytes& block, const Bytes& key) {
        std::uint8_t* out = nullptr;
        int r = qorn::RsaUnblock(type, block.data(), block.size(), key.data(), key.size(), &out);
        Bytes data = r >= 0 ? Bytes(out, out + r) : Bytes();
        std::free(out);
        return {r, data};
    }
    Bytes Block(int type, const Bytes& data, const Bytes& key, int* code = nullptr) {
        std::uint8_t* out = nullptr;
        int r = qorn::RsaBlock(type, data.data(), int(data.size()), key.data(), key.size(), &out);
        if (code) *code = r;
        Bytes b = r >= 0 ? Bytes(out, out + r) : Bytes();
        std::free(out);
        return b;
    }
};
qorntest::TestKey* QornRsa::key_ = nullptr;

// 00 01 FF... 00 data, or another first part, for a 128-byte modulus.
Bytes Eb(std::uint8_t type, std::size_t padding, std::uint8_t padByte, std::uint8_t separator,
         const Bytes& data) {
    // Two leading bytes, the padding and the separator come to padding + 3, so 20 bytes of data
    // need 128 - 23 = 105 padding bytes to fill the modulus.
    Bytes eb{0, type};
    eb.insert(eb.end(), padding, padByte);
    eb.push_back(separator);
    eb.insert(eb.end(), data.begin(), data.end());
    return eb;
}

} // namespace

TEST_F(QornRsa, SignatureOverTheRawDigestEqualsOpenSslsAndCarriesTheModulusZeroByte) {
    Bytes data = Random(300);
    std::uint8_t* sig = nullptr;
    int len = qorn::RsaSignDigest(data.data(), data.size(), priv().data(), priv().size(), &sig);
    // The modulus INTEGER holds 129 bytes (a sign byte before the 128).
    ASSERT_EQ(len, 129);
    EXPECT_EQ(sig[128], 0);
    // The signed block holds the 20 digest bytes bare, without the DigestInfo that names the hash,
    // so OpenSSL is given the bare digest too.
    Bytes digest = qorn::Sha1(data);
    EXPECT_EQ(Bytes(sig, sig + 128), OpenSslRsa(key_->pkey, RsaOp::Sign, RSA_PKCS1_PADDING, digest));
    EXPECT_TRUE(qorn::RsaVerifyDigest(sig, std::size_t(len), pub().data(), pub().size(), digest.data()));
    auto [code, back] = Unblock(1, Bytes(sig, sig + len), pub());
    EXPECT_EQ(code, 20);
    EXPECT_EQ(back, digest);
    std::free(sig);
}

TEST_F(QornRsa, BlockTypeTwoInteroperatesWithOpenSsl) {
    Bytes secret = Random(16);
    Bytes ours = Block(2, secret, pub());
    ASSERT_EQ(ours.size(), 129u);
    EXPECT_EQ(
        OpenSslRsa(key_->pkey, RsaOp::Decrypt, RSA_PKCS1_PADDING, Bytes(ours.begin(), ours.begin() + 128)),
        secret);
    Bytes theirs = OpenSslRsa(key_->pkey, RsaOp::Encrypt, RSA_PKCS1_PADDING, secret);
    auto [code, back] = Unblock(2, theirs, priv());
    EXPECT_EQ(code, 16);
    EXPECT_EQ(back, secret);
    // Two blocks of the same data differ: the padding is random.
    EXPECT_NE(Block(2, secret, pub()), ours);
}

TEST_F(QornRsa, VerificationChecksTheWholeBlock) {
    Bytes digest = Random(20);
    // The 15 bytes that precede a SHA-1 digest in a DigestInfo; the final 04 14 announces its 20
    // bytes. With the 3 fixed bytes that leaves 128 - 38 = 90 for padding.
    Bytes info{0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    Bytes withInfo = info;
    withInfo.insert(withInfo.end(), digest.begin(), digest.end());
    // As long as the real prefix, so that nothing but its content tells the two blocks apart.
    Bytes junk = Random(15);
    junk.insert(junk.end(), digest.begin(), digest.end());
    struct Case {
        const char* what;
        Bytes block;
        bool good;
    } cases[] = {
        {"raw digest", Eb(1, 128 - 23, 0xFF, 0x00, digest), true},
        {"digest info", Eb(1, 128 - 38, 0xFF, 0x00, withInfo), true},
        // Bytes that are not a DigestInfo before the digest: a check of the
        // last 20 bytes alone would pass it.
        {"junk before the digest", Eb(1, 128 - 38, 0xFF, 0x00, junk), false},
        {"separator not zero", Eb(1, 128 - 23, 0xFF, 0x01, digest), false},
        {"zero padding", Eb(0, 128 - 23, 0x00, 0x00, digest), false},
        {"type two", Eb(2, 128 - 23, 0x17, 0x00, digest), false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.size(), 128u) << c.what;
        Bytes sig = RawSign(c.block);
        EXPECT_EQ(qorn::RsaVerifyDigest(sig.data(), sig.size(), pub().data(), pub().size(), digest.data()),
                  c.good)
            << c.what;
    }
    Bytes good = RawSign(Eb(1, 128 - 23, 0xFF, 0x00, digest));
    good[50] ^= 1;
    EXPECT_FALSE(qorn::RsaVerifyDigest(good.data(), good.size(), pub().data(), pub().size(), digest.data()));
    EXPECT_FALSE(qorn::RsaVerifyDigest(good.data(), 100, pub().data(), pub().size(), digest.data()));
}

// RsaUnblock returns the data length, or says which part of the block was wrong: -41 the leading
// zero, -42 the type byte, -43 fewer than eight padding bytes, -10 a type argument it does not
// know. Type argument 1 also opens a block padded with zeros, which RsaVerifyDigest refuses.
TEST_F(QornRsa, UnblockingCodes) {
    Bytes d = Random(20);
    struct Case {
        const char* what;
        int type;
        Bytes eb;
        int code;
    } cases[] = {
        {"seven padding bytes", 1, Eb(1, 7, 0xFF, 0x00, Random(128 - 10)), -43},
        {"eight padding bytes", 1, Eb(1, 8, 0xFF, 0x00, Random(128 - 11)), 128 - 11},
        {"no leading zero", 1,
         [&] {
             Bytes b = Eb(1, 128 - 23, 0xFF, 0x00, d);
             // The number stays below the modulus, as a raw power requires: the top byte of a
             // 1024-bit modulus is at least 0x80.
             b[0] = 0x01;
             return b;
         }(),
         -41},
        {"wrong type byte", 1, Eb(3, 128 - 23, 0xFF, 0x00, d), -42},
        {"zero padding", 1,
         [&] {
             Bytes data = d;
             // Zero padding ends at the first nonzero byte. A digest starting with zero would lose
             // that byte to the padding, so the lowest bit is set.
             data[0] |= 1;
             return Eb(0, 128 - 23, 0x00, 0x00, data);
         }(),
         20},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.eb.size(), 128u) << c.what;
        EXPECT_EQ(Unblock(c.type, RawSign(c.eb), pub()).first, c.code) << c.what;
    }
    // Type two: padding of seven nonzero bytes, and a wrong type byte.
    Bytes seven = Eb(2, 7, 0x33, 0x00, Random(128 - 10));
    Bytes sealedSeven = OpenSslRsa(key_->pkey, RsaOp::Encrypt, RSA_NO_PADDING, seven);
    EXPECT_EQ(Unblock(2, sealedSeven, priv()).first, -43);
    Bytes typeOne = OpenSslRsa(key_->pkey, RsaOp::Encrypt, RSA_NO_PADDING, Eb(1, 128 - 23, 0xFF, 0x00, d));
    EXPECT_EQ(Unblock(2, typeOne, priv()).first, -42);
    EXPECT_EQ(Unblock(3, typeOne, priv()).first, -10);
}

TEST_F(QornRsa, BlockingCodes) {
    int code = 0;
    // Eleven bytes go to the block's frame: three fixed and at least eight of padding. So 117 data
    // bytes fit the 128, and 118 do not.
    Block(1, Random(128 - 10), priv(), &code);
    EXPECT_EQ(code, -10);
    EXPECT_EQ(Block(1, Random(128 - 11), priv(), &code).size(), 129u);
    Block(3, Random(20), priv(), &code);
    EXPECT_EQ(code, -11);
    Bytes data = Random(20);
    std::uint8_t* out = nullptr;
    EXPECT_EQ(qorn::RsaBlock(1, nullptr, 0, priv().data(), priv().size(), &out), -1);
    std::uint8_t set = 0;
    out = &set;
    EXPECT_EQ(qorn::RsaBlock(1, &set, 1, priv().data(), priv().size(), &out), -2);
    // A key past 4,159 bits, or with an exponent longer than its modulus, is refused.
    Bytes hugeN = qorn::DerInteger(Bytes(521, 0xFF)), three = qorn::DerInteger({3});
    Bytes huge = qorn::DerConstructed(qorn::kDerSequence, {&hugeN, &three});
    out = nullptr;
    EXPECT_EQ(qorn::RsaBlock(2, data.data(), 20, huge.data(), huge.size(), &out), -3);
    Bytes smallN = qorn::DerInteger(Bytes(64, 0xFF)), longE = qorn::DerInteger(Bytes(65, 0x01));
    Bytes odd = qorn::DerConstructed(qorn::kDerSequence, {&smallN, &longE});
    EXPECT_EQ(qorn::RsaBlock(2, data.data(), 20, odd.data(), odd.size(), &out), -3);
    // Block type 0 pads with zeros under the private key.
    data[0] |= 1;
    Bytes b0 = Block(0, data, priv());
    EXPECT_EQ(OpenSslRsa(key_->pkey, RsaOp::Recover, RSA_NO_PADDING, Bytes(b0.begin(), b0.begin() + 128)),
              Eb(0, 128 - 23, 0x00, 0x00, data));
}

TEST_F(QornRsa, TheOtherCoefficientConventionGivesWrongResults) {
    Bytes digest = Random(20);
    std::uint8_t* sig = nullptr;
    const Bytes& other = key_->otherConventionDer;
    // The call itself reports success with 129 bytes; it takes a verification with the public key
    // to show that the signature is wrong.
    ASSERT_EQ(qorn::RsaBlock(1, digest.data(), 20, other.data(), other.size(), &sig), 129);
    EXPECT_FALSE(qorn::RsaVerifyDigest(sig, 129, pub().data(), pub().size(), digest.data()));
    std::free(sig);
}

namespace {

// Numbers 1 to 8 of the private-key SEQUENCE in their order there, element 0 being skipped. The
// BIGNUMs belong to the test, which frees them one by one.
struct GeneratedKey {
    BIGNUM *n, *e, *d, *p1, *p2, *e1, *e2, *coef;
};

BIGNUM* At(const qorn::DerElement& seq, int i) {
    qorn::DerElement e = qorn::DerNth(seq, i);
    return BN_bin2bn(e.content(), int(e.contentLen), nullptr);
}

} // namespace

TEST(QornRsaKeyGeneration, MakesAConsistentKeyThatOpenSslAgreesWith) {
    Bytes pub, priv;
    int attempts =
        qorn::RsaGenerateKey(768, reinterpret_cast<const std::uint8_t*>("seed bytes"), 10, pub, priv);
    ASSERT_GE(attempts, 1);
    ASSERT_LE(attempts, 3);
    qorn::DerElement s = qorn::DerRead(priv);
    ASSERT_EQ(qorn::DerCount(s), 9);
    GeneratedKey k{At(s, 1), At(s, 2), At(s, 3), At(s, 4), At(s, 5), At(s, 6), At(s, 7), At(s, 8)};
    BN_CTX* ctx = BN_CTX_new();
    // pm and qm become p1 - 1 and p2 - 1, the moduli that exponents are reduced by.
    BIGNUM *t = BN_new(), *pm = BN_dup(k.p1), *qm = BN_dup(k.p2);
    BN_sub_word(pm, 1);
    BN_sub_word(qm, 1);
    // Together the bounds put the modulus between 761 and 768 bits: it fills 96 bytes, though its
    // top bit may be clear.
    EXPECT_GE(BN_num_bytes(k.n), 96);
    EXPECT_LE(BN_num_bits(k.n), 768);
    EXPECT_EQ(BN_check_prime(k.p1, ctx, nullptr), 1);
    EXPECT_EQ(BN_check_prime(k.p2, ctx, nullptr), 1);
    EXPECT_LT(BN_cmp(k.p1, k.p2), 0);
    BN_mul(t, k.p1, k.p2, ctx);
    EXPECT_EQ(BN_cmp(t, k.n), 0);
    EXPECT_TRUE(BN_is_word(k.e, 65537) || BN_is_odd(k.e));
    // The coefficient is the inverse of p1 modulo p2, with p1 the smaller prime. PKCS #1 stores
    // the inverse of its second prime modulo the first, so mixing the two conventions breaks the
    // private-key power.
    BN_mod_mul(t, k.coef, k.p1, k.p2, ctx);
    EXPECT_TRUE(BN_is_one(t));
    BN_mod(t, k.d, pm, ctx);
    EXPECT_EQ(BN_cmp(t, k.e1), 0);
    BN_mod(t, k.d, qm, ctx);
    EXPECT_EQ(BN_cmp(t, k.e2), 0);
    // Public and private powers undo each other, and the key signs.
    BN_mod_mul(t, k.e, k.d, pm, ctx);
    EXPECT_TRUE(BN_is_one(t));
    BN_mod_mul(t, k.e, k.d, qm, ctx);
    EXPECT_TRUE(BN_is_one(t));
    Bytes digest = Random(20);
    std::uint8_t* sig = nullptr;
    int len = qorn::RsaBlock(1, digest.data(), 20, priv.data(), priv.size(), &sig);
    ASSERT_GT(len, 0);
    EXPECT_TRUE(qorn::RsaVerifyDigest(sig, std::size_t(len), pub.data(), pub.size(), digest.data()));
    std::free(sig);
    for (BIGNUM* b : {k.n, k.e, k.d, k.p1, k.p2, k.e1, k.e2, k.coef, t, pm, qm})
        BN_free(b);
    BN_CTX_free(ctx);
}

TEST(QornRsaKeyGeneration, SizesAndRefusals) {
    Bytes pub, priv;
    // Below the smallest size: a 64-bit key.
    ASSERT_GE(qorn::RsaGenerateKey(50, nullptr, 0, pub, priv), 1);
    qorn::DerElement n = qorn::DerNth(qorn::DerRead(pub), 0);
    EXPECT_EQ(n.contentLen, 8u);
    // Outputs already set.
    EXPECT_EQ(qorn::RsaGenerateKey(512, nullptr, 0, pub, priv), -20);
    // The same seed at the same moment still gives other keys: the system's
    // random source feeds the pool.
    Bytes a1, a2, b1, b2;
    const std::uint8_t seed[] = "same seed";
    ASSERT_GE(qorn::RsaGenerateKey(256, seed, sizeof seed, a1, a2), 1);
    ASSERT_GE(qorn::RsaGenerateKey(256, seed, sizeof seed, b1, b2), 1);
    EXPECT_NE(a1, b1);
    // Past the largest key the asked size is never reached.
    Bytes pub2, priv2;
    EXPECT_EQ(qorn::RsaGenerateKey(5000, nullptr, 0, pub2, priv2), -30);
    EXPECT_TRUE(pub2.empty());
}
