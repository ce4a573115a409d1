/*
 * Exercises key files, certificates, envelopes, signed messages and the Base64 wrappers, mostly
 * with a holder and a server as the two parties. After initialisation, QORN_clientCheckKeyPair has
 * to accept a party's certificate and key; sealing and signing then work for that certificate, and
 * a different sender is refused. Opening an envelope needs the receiver's own key file and
 * password instead. Envelopes sealed here are opened with OpenSSL, and the other way round, so the
 * layout is pinned in both directions. Results come back through out-pointers that the tests set
 * to null first and free afterwards.
 */
#include "native/older-client/crypto/QornSecurity.h"
#include "native/older-client/crypto/QornDer.h"

#include "QornTestCredentials.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "QornTestBytes.h"

using qorn::Bytes;
using qorntest::Cat;
using qorntest::OpenSslDes;
using qorntest::OpenSslRsa;
using qorntest::Random;
using qorntest::RsaOp;

namespace {

// The two-key triple DES of an envelope through OpenSSL's single DES.
Bytes OpenSslTripleDes(const Bytes& key, const Bytes& data, bool seal) {
    // Key half 0 is the first eight key bytes, half 1 the last eight.
    auto ecb = [&](int half, const Bytes& in, bool enc) {
        return OpenSslDes("DES-ECB", key.data() + 8 * half, nullptr, in, enc);
    };
    // Adds 0x80 whatever the length, so 8 bytes grow to 16 and an empty input to 8.
    auto pad = [](Bytes b) {
        b.push_back(0x80);
        b.resize((b.size() + 7) / 8 * 8, 0);
        return b;
    };
    // Read from the inside: pad, encipher with half 0, decipher with half 1, pad again, encipher
    // with half 0. The second padding meets whole blocks and is therefore a full block, which the
    // opening path below cuts off as its last 8 bytes without looking at it.
    if (seal) return ecb(0, pad(ecb(1, ecb(0, pad(data), true), false)), true);
    Bytes a = ecb(0, data, false);
    a.resize(a.size() - 8);
    Bytes c = ecb(0, ecb(1, a, true), false);
    while (!c.empty() && c.back() == 0)
        c.pop_back();
    if (c.empty() || c.back() != 0x80) return {};
    c.pop_back();
    return c;
}

// Element n of a SEQUENCE.
Bytes Part(const Bytes& der, int n) {
    return qorn::DerNth(qorn::DerRead(der), n).bytes();
}
Bytes PartContent(const Bytes& der, int n) {
    return qorn::DerNth(qorn::DerRead(der), n).contentBytes();
}

// Shares one set of credentials across the suite, since making RSA keys and certificates is slow,
// and offers helpers that turn the C interface into values. The library keeps the checked key pair
// between calls, so a test that seals or signs first calls Check for the sender it wants.
class QornSecurity : public testing::Test {
protected:
    static void SetUpTestSuite() { creds_ = new qorntest::TestCredentials; }
    static void TearDownTestSuite() { delete creds_; }
    static qorntest::TestCredentials* creds_;
    qorntest::Party& holder() { return creds_->holder; }
    qorntest::Party& server() { return creds_->server; }

    void SetUp() override { QORN_clientInitLib("welcome"); }
    int Check(qorntest::Party& p) {
        return QORN_clientCheckKeyPair(p.cert.data(), p.keyFile.data(), int(p.keyFile.size()),
                                       p.password.c_str());
    }
    // Seals from `from` to `to` (whose key pair must have passed last).
    Bytes Seal(qorntest::Party& from, qorntest::Party& to, const Bytes& content, int* code = nullptr) {
        unsigned char* env = nullptr;
        // An empty vector may have a null data pointer, and null content is refused with -2. This
        // byte gives empty content a valid address with length 0.
        static const unsigned char kNothing = 0;
        int r = QORN_clientSealSDE(&env, content.empty() ? &kNothing : content.data(), int(content.size()),
                                   to.cert.data(), from.cert.data(), from.keyFile.data(),
                                   int(from.keyFile.size()), from.password.c_str());
        if (code) *code = r;
        Bytes b = r > 0 ? Bytes(env, env + r) : Bytes();
        std::free(env);
        return b;
    }
    struct Opened {
        int code;
        Bytes content, signature, sender;
    };
    // Opens with the party's own password unless another is given. On failure it also checks that
    // no buffer was handed out, so no part of a refused envelope reaches the caller.
    Opened Unseal(qorntest::Party& to, const Bytes& env, const char* password = nullptr) {
        unsigned char *c = nullptr, *s = nullptr, *cert = nullptr;
        int cl = 0, sl = 0, certl = 0;
        int r =
            QORN_clientUnsealSDE(env.data(), int(env.size()), to.keyFile.data(), int(to.keyFile.size()),
                                 password ? password : to.password.c_str(), &c, &cl, &s, &sl, &cert, &certl);
        Opened o{r, {}, {}, {}};
        if (r == 0)
            o = {0, Bytes(c, c + cl), Bytes(s, s + sl), Bytes(cert, cert + certl)};
        else
            EXPECT_TRUE(!c && !s && !cert);
        std::free(c);
        std::free(s);
        std::free(cert);
        return o;
    }
};
qorntest::TestCredentials* QornSecurity::creds_ = nullptr;

} // namespace

// Runs before any initialisation in its own process (CTest runs each case alone).
TEST(QornSecurityUninitialised, EveryOperationRefusesBeforeInitialisation) {
    unsigned char* out = nullptr;
    int n = 0;
    // One zero byte serves as certificate, key file and data. It is none of these, so a result of
    // -9 shows that the initialisation check comes before a look at the arguments.
    unsigned char b = 0;
    EXPECT_EQ(QORN_clientCheckKeyPair(&b, &b, 1, "x"), -9);
    EXPECT_EQ(QORN_clientSealSDE(&out, &b, 1, &b, &b, &b, 1, "x"), -9);
    EXPECT_EQ(QORN_clientSignData(&out, &b, 1, &b, &b, 1, "x"), -9);
    EXPECT_EQ(QORN_clientUnsignData(&b, 1, &out, &n, &out, &out, &n), -9);
    EXPECT_EQ(QORN_clientUnsealSDE(&b, 1, &b, 1, "x", &out, &n, &out, &n, &out, &n), -9);
    EXPECT_EQ(QORN_clientInitLib(nullptr), 0);
    EXPECT_EQ(QORN_clientInitLib(nullptr), 0);
}

TEST_F(QornSecurity, KeyFileOpensOnlyWithItsPassword) {
    Bytes key;
    ASSERT_TRUE(qorn::OpenKeyFile(holder().keyFile.data(), holder().keyFile.size(), "123456", key));
    EXPECT_EQ(key, holder().key.privateDer);
    EXPECT_FALSE(qorn::OpenKeyFile(holder().keyFile.data(), holder().keyFile.size(), "654321", key));
    // key held the private key from the first call; a failed open has to clear it.
    EXPECT_TRUE(key.empty());
    // A file cut short by a block, or grown by one, no longer fits its length.
    EXPECT_FALSE(qorn::OpenKeyFile(holder().keyFile.data(), holder().keyFile.size() - 8, "123456", key));
    // Changes by 8 bytes keep whole DES blocks, so the block size alone does not give them away.
    Bytes longer = Cat(holder().keyFile, Random(8));
    EXPECT_FALSE(qorn::OpenKeyFile(longer.data(), longer.size(), "123456", key));
}

TEST_F(QornSecurity, CertificateFields) {
    const Bytes& c = holder().cert;
    // CertSize gets no buffer length: it takes the size from the certificate's own DER header, so
    // the pointer must lead to a complete header.
    EXPECT_EQ(qorn::CertSize(c.data()), c.size());
    EXPECT_EQ(qorn::CertPublicKey(c.data(), c.size()), holder().key.publicDer);
    std::string text;
    ASSERT_TRUE(qorn::CertHolderName(c.data(), c.size(), text));
    EXPECT_EQ(text, "Test Holder");
    ASSERT_TRUE(qorn::CertHolderId(c.data(), c.size(), text));
    EXPECT_EQ(text, "A123456789");
    EXPECT_EQ(std::strlen(text.c_str()), 10u);
    EXPECT_EQ(qorn::CertIssuer(c.data(), c.size()).tag(), qorn::kDerSequence);
    EXPECT_EQ(qorn::DerCount(qorn::CertValidity(c.data(), c.size())), 2);
    // The serial folds into a signed 32-bit number printed in ten digits.
    struct Case {
        Bytes serial;
        const char* text;
    } cases[] = {
        {{0x01, 0x23, 0x45, 0x67}, "0019088743"},
        {{0x05}, "0000000005"},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, "0033752069"},
        {{0x01, 0x80, 0x00, 0x00, 0x01}, "-2147483647"},
    };
    for (const Case& k : cases) {
        qorntest::CertOptions o;
        o.serial = k.serial;
        Bytes cert =
            qorntest::MakeCertificate(holder().key.pkey, creds_->authority.pkey, "Test Authority", o);
        ASSERT_TRUE(qorn::CertSerialText(cert.data(), cert.size(), text));
        EXPECT_EQ(text, k.text);
    }
    // A cut certificate reads as nothing rather than past its end.
    EXPECT_FALSE(qorn::CertHolderId(c.data(), c.size() - 200, text));
    EXPECT_TRUE(qorn::CertPublicKey(c.data(), 100).empty());
}

TEST_F(QornSecurity, CertificateSignatureUnderTheAuthorityKey) {
    const Bytes& authority = creds_->authority.publicDer;
    const Bytes& c = holder().cert;
    EXPECT_TRUE(qorn::CertVerifySignature(c.data(), c.size(), authority.data(), authority.size()));
    EXPECT_FALSE(qorn::CertVerifySignature(c.data(), c.size(), holder().key.publicDer.data(),
                                           holder().key.publicDer.size()));
    Bytes changed = c;
    changed[40] ^= 1;
    EXPECT_FALSE(
        qorn::CertVerifySignature(changed.data(), changed.size(), authority.data(), authority.size()));
}

TEST_F(QornSecurity, KeyPairCheck) {
    EXPECT_EQ(Check(holder()), 0);
    // A passed check remembers the certificate's serial; the failed one below clears it.
    EXPECT_EQ(qorn::RememberedSerial(), "0019088743");
    qorntest::Party wrong;
    wrong.cert = holder().cert;
    wrong.keyFile = holder().keyFile;
    wrong.password = "654321";
    EXPECT_EQ(Check(wrong), -2);
    EXPECT_EQ(qorn::RememberedSerial(), "");
    // Another holder's key, and this key with the other coefficient convention.
    wrong.keyFile = server().keyFile;
    wrong.password = server().password;
    EXPECT_EQ(Check(wrong), -3);
    // The file opens and the key belongs to the certificate, but its private-key powers come out
    // wrong, so the check has to try the key and not just compare moduli.
    wrong.keyFile = qorntest::MakeKeyFile(holder().key.otherConventionDer, "123456");
    wrong.password = "123456";
    EXPECT_EQ(Check(wrong), -3);
    Bytes junk = Random(50);
    EXPECT_EQ(
        QORN_clientCheckKeyPair(junk.data(), holder().keyFile.data(), int(holder().keyFile.size()), "123456"),
        -1);
}

TEST_F(QornSecurity, EnvelopeOpensWithAnIndependentReaderAndBack) {
    ASSERT_EQ(Check(holder()), 0);
    Bytes content = Random(1000);
    Bytes env = Seal(holder(), server(), content);
    ASSERT_FALSE(env.empty());
    // Sender certificate whole, then the content key under the server's key
    // (129 bytes: the modulus carries a zero byte), the content, the signature.
    EXPECT_EQ(Part(env, 0), holder().cert);
    Bytes encKey = PartContent(env, 1);
    ASSERT_EQ(encKey.size(), 129u);
    EXPECT_EQ(encKey[128], 0);
    // OpenSSL takes blocks as long as the modulus, so the trailing zero is cut first.
    Bytes key = OpenSslRsa(server().key.pkey, RsaOp::Decrypt, RSA_PKCS1_PADDING,
                           Bytes(encKey.begin(), encKey.end() - 1));
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(OpenSslTripleDes(key, PartContent(env, 2), false), content);
    Bytes sig = PartContent(env, 3);
    // 130 bytes: the BIT STRING's count of unused bits, 128 bytes of signature and the trailing
    // zero. The first and last are cut before OpenSSL recovers the digest.
    ASSERT_EQ(sig.size(), 130u);
    EXPECT_EQ(sig[0], 0);
    EXPECT_EQ(OpenSslRsa(holder().key.pkey, RsaOp::Recover, RSA_PKCS1_PADDING,
                         Bytes(sig.begin() + 1, sig.end() - 1)),
              qorn::Sha1(content));

    // An envelope the service makes with OpenSSL opens here.
    Bytes reply = Random(333);
    // The RSA values made below are 128 bytes, without the trailing zero that this library's own
    // output has; both lengths have to open.
    Bytes replyKey = Random(16);
    Bytes toHolder =
        qorn::DerOctetString(OpenSslRsa(holder().key.pkey, RsaOp::Encrypt, RSA_PKCS1_PADDING, replyKey));
    Bytes body = qorn::DerOctetString(OpenSslTripleDes(replyKey, reply, true));
    Bytes sigBits =
        qorn::DerBitString(OpenSslRsa(server().key.pkey, RsaOp::Sign, RSA_PKCS1_PADDING, qorn::Sha1(reply)));
    Bytes cert = server().cert;
    Bytes theirs = qorn::DerConstructed(qorn::kDerSequence, {&cert, &toHolder, &body, &sigBits});
    Opened o = Unseal(holder(), theirs);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.content, reply);
    EXPECT_EQ(o.sender, server().cert);
    // The signature comes back as the whole BIT STRING element, header included.
    EXPECT_EQ(o.signature, sigBits);
}

TEST_F(QornSecurity, SealingAndOpeningRules) {
    ASSERT_EQ(Check(holder()), 0);
    // Only the certificate of the last key-pair check may seal.
    int code = 0;
    Seal(server(), holder(), Random(10), &code);
    EXPECT_EQ(code, -4);
    // An empty content seals to two padding blocks and opens to nothing.
    Bytes empty = Seal(holder(), server(), {});
    EXPECT_EQ(PartContent(empty, 2).size(), 16u);
    Opened o = Unseal(server(), empty);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.content.empty());
    for (std::size_t n : {1u, 2u, 3u, 8u}) {
        Bytes c = Random(n);
        EXPECT_EQ(Unseal(server(), Seal(holder(), server(), c)).content, c) << n;
    }
    Bytes content = Random(64);
    Bytes env = Seal(holder(), server(), content);
    // Wrong password: the key file fails before the content is looked at.
    EXPECT_EQ(Unseal(server(), env, "wrong").code, -2);
    // The receiver's own key opens; another's does not.
    EXPECT_EQ(Unseal(holder(), env).code, -2);
    // A changed content byte fails the digest comparison; so does a changed signature.
    qorn::DerElement body = qorn::DerNth(qorn::DerRead(env), 2);
    Bytes changed = env;
    changed[std::size_t(body.content() - env.data()) + 3] ^= 0x40;
    EXPECT_EQ(Unseal(server(), changed).code, -1);
    changed = env;
    changed[changed.size() - 5] ^= 1;
    EXPECT_EQ(Unseal(server(), changed).code, -1);
    // Cut envelopes and out-buffers already set.
    EXPECT_NE(Unseal(server(), Bytes(env.begin(), env.begin() + 300)).code, 0);
    // A pointer to anything non-null counts as set and gives -6, although the envelope is good.
    unsigned char* set = env.data();
    unsigned char *c2 = nullptr, *s2 = nullptr;
    int a = 0, b = 0, d = 0;
    EXPECT_EQ(QORN_clientUnsealSDE(env.data(), int(env.size()), server().keyFile.data(),
                                   int(server().keyFile.size()), server().password.c_str(), &set, &a, &c2, &b,
                                   &s2, &d),
              -6);
    unsigned char* out = nullptr;
    // Null content is refused with -2. In the call after this one a wrong password gives -5, while
    // unsealing and the key-pair check report -2 for it.
    EXPECT_EQ(QORN_clientSealSDE(&out, nullptr, 0, server().cert.data(), holder().cert.data(),
                                 holder().keyFile.data(), int(holder().keyFile.size()), "123456"),
              -2);
    EXPECT_EQ(QORN_clientSealSDE(&out, content.data(), 4, server().cert.data(), holder().cert.data(),
                                 holder().keyFile.data(), int(holder().keyFile.size()), "wrong"),
              -5);
}

TEST_F(QornSecurity, SignedMessageKeepsTheServicesLayout) {
    ASSERT_EQ(Check(holder()), 0);
    Bytes content = Random(300);
    unsigned char* msg = nullptr;
    int len = QORN_clientSignData(&msg, content.data(), int(content.size()), holder().cert.data(),
                                  holder().keyFile.data(), int(holder().keyFile.size()), "123456");
    ASSERT_GT(len, 0);
    Bytes m(msg, msg + len);
    std::free(msg);
    EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 7), (Bytes{0x02, 0x01, 0x00}));
    qorn::DerElement inner = qorn::DerNth(qorn::DerRead(m), 1);
    // The signed part holds the content, an empty OCTET STRING and the content length as an
    // INTEGER: 300 is 0x012C.
    qorn::DerElement signedPart = qorn::DerNth(inner, 0);
    EXPECT_EQ(qorn::DerNth(signedPart, 0).contentBytes(), content);
    EXPECT_EQ(qorn::DerNth(signedPart, 1).bytes(), (Bytes{0x04, 0x00}));
    EXPECT_EQ(qorn::DerNth(signedPart, 2).bytes(), (Bytes{0x02, 0x02, 0x01, 0x2C}));
    EXPECT_EQ(qorn::DerNth(inner, 1).bytes(),
              (Bytes{0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D, 0x05, 0x00}));
    qorn::DerElement bits = qorn::DerNth(inner, 2);
    // 0x81 0x81 states 129 bytes: the unused-bits byte and 128 of signature, so the trailing zero
    // is not counted.
    EXPECT_EQ(Bytes(bits.start, bits.start + 4), (Bytes{0x03, 0x81, 0x81, 0x00}));
    // The zero byte of the 129-byte output lies after the BIT STRING, inside the SEQUENCE.
    std::size_t bitsEnd = std::size_t(bits.start - m.data()) + bits.size();
    EXPECT_EQ(std::size_t(inner.content() - m.data()) + inner.contentLen, bitsEnd + 1);
    EXPECT_EQ(m[bitsEnd], 0);
    EXPECT_EQ(qorn::DerNth(qorn::DerRead(m), 2).bytes(), holder().cert);
    // The digest is taken over the whole signed element, header included, and not over the content
    // alone.
    EXPECT_EQ(OpenSslRsa(holder().key.pkey, RsaOp::Recover, RSA_PKCS1_PADDING,
                         Bytes(bits.content() + 1, bits.content() + 129)),
              qorn::Sha1(signedPart.bytes()));

    unsigned char *c = nullptr, *cert = nullptr, *sig = nullptr;
    int cl = 0, sl = 0;
    ASSERT_EQ(QORN_clientUnsignData(m.data(), int(m.size()), &c, &cl, &cert, &sig, &sl), 0);
    EXPECT_EQ(Bytes(c, c + cl), content);
    // A NUL follows the content and is not counted in cl.
    EXPECT_EQ(c[cl], 0);
    // The certificate comes back without a length; a caller has to take its size from its DER
    // header, as CertSize does.
    EXPECT_EQ(Bytes(cert, cert + holder().cert.size()), holder().cert);
    EXPECT_EQ(Bytes(sig, sig + sl), bits.bytes());
    for (void* p : {static_cast<void*>(c), static_cast<void*>(cert), static_cast<void*>(sig)})
        std::free(p);
    c = cert = sig = nullptr;
    Bytes changed = m;
    // The first 7 bytes and three headers of 4 bytes put the content at offset 19, so byte 20 is
    // its second byte, and the digest no longer matches.
    changed[20] ^= 1;
    EXPECT_EQ(QORN_clientUnsignData(changed.data(), int(changed.size()), &c, &cl, &cert, &sig, &sl), -5);
    EXPECT_EQ(QORN_clientUnsignData(m.data(), 40, &c, &cl, &cert, &sig, &sl), -3);
    // Only the checked certificate signs.
    unsigned char* out = nullptr;
    EXPECT_EQ(QORN_clientSignData(&out, content.data(), 3, server().cert.data(), server().keyFile.data(),
                                  int(server().keyFile.size()), server().password.c_str()),
              -7);
}

TEST_F(QornSecurity, WrappersCarryBase64AndTrustOnlyTheServersCertificate) {
    ASSERT_EQ(Check(holder()), 0);
    Bytes payload = Random(500);
    char* text = nullptr;
    int textLen = 0;
    // The first argument picks the form: 1 seals an envelope, 0 makes a signed message. Either way
    // the result is Base64 text, and its length includes the NUL.
    ASSERT_EQ(Client_Sign_Seal_Encode64(1, "123456", holder().cert.data(), server().cert.data(),
                                        int(holder().keyFile.size()), holder().keyFile.data(), payload.data(),
                                        int(payload.size()), &text, &textLen),
              0);
    EXPECT_EQ(std::size_t(textLen), std::strlen(text) + 1);
    // The server opens it, trusting the holder's certificate as its peer.
    unsigned char* content = nullptr;
    int contentLen = 0;
    ASSERT_EQ(Client_Decode64_UnSign_UnSeal(1, server().password.c_str(), server().cert.data(),
                                            holder().cert.data(), int(server().keyFile.size()),
                                            server().keyFile.data(), text, textLen, &content, &contentLen),
              0);
    EXPECT_EQ(Bytes(content, content + contentLen), payload);
    std::free(content);
    content = nullptr;
    // With any other certificate as the expected peer the reply is refused.
    testing::internal::CaptureStdout();
    unsigned char* sig = nullptr;
    int sigLen = 0;
    // The server's own certificate is named as the peer, but the envelope carries the holder's.
    // Password and key are right, so the sender comparison makes it fail, and content stays null.
    EXPECT_EQ(Client_Decode64_UnSeal(server().password.c_str(), server().cert.data(), server().cert.data(),
                                     int(server().keyFile.size()), server().keyFile.data(), text, textLen,
                                     &content, &contentLen, &sig, &sigLen),
              -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QORN_clientUnsealSDE Fail, error code=-1\n");
    EXPECT_EQ(content, nullptr);
    // ... unless it is configured as the service's reply signer.
    qorn::Security().replySignerCertificate = holder().cert;
    EXPECT_EQ(Client_Decode64_UnSeal(server().password.c_str(), server().cert.data(), server().cert.data(),
                                     int(server().keyFile.size()), server().keyFile.data(), text, textLen,
                                     &content, &contentLen, &sig, &sigLen),
              0);
    qorn::Security().replySignerCertificate.clear();
    EXPECT_EQ(Bytes(content, content + contentLen), payload);
    EXPECT_EQ(sig[0], qorn::kDerBitString);
    std::free(content);
    std::free(sig);
    std::free(text);

    // Signing mode, and the failures the wrappers print.
    text = nullptr;
    ASSERT_EQ(Client_Sign_Seal_Encode64(0, "123456", holder().cert.data(), server().cert.data(),
                                        int(holder().keyFile.size()), holder().keyFile.data(), payload.data(),
                                        10, &text, &textLen),
              0);
    content = nullptr;
    // A signed message carries its own certificate and is not enciphered, so mode 0 needs no
    // password, certificate or key.
    ASSERT_EQ(Client_Decode64_UnSign_UnSeal(0, "", nullptr, nullptr, 0, nullptr, text, textLen, &content,
                                            &contentLen),
              0);
    EXPECT_EQ(Bytes(content, content + contentLen), Bytes(payload.begin(), payload.begin() + 10));
    std::free(content);
    std::free(text);
    text = nullptr;
    testing::internal::CaptureStdout();
    // The holder was checked last, so sealing as the server fails with -4 inside; the wrapper
    // prints that code and itself returns -1.
    EXPECT_EQ(Client_Sign_Seal_Encode64(1, "123456", server().cert.data(), holder().cert.data(),
                                        int(server().keyFile.size()), server().keyFile.data(), payload.data(),
                                        10, &text, &textLen),
              -1);
    content = nullptr;
    // QQ lacks its padding and fails in the Base64 step, before a key is used. The messages run
    // from the innermost function outwards.
    EXPECT_EQ(Client_Decode64_UnSign_UnSeal(1, "123456", holder().cert.data(), server().cert.data(),
                                            int(holder().keyFile.size()), holder().keyFile.data(), "QQ", 2,
                                            &content, &contentLen),
              -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "QORN_clientSealSDE Fail, error code=-4\nClient_Seal_Str_To_Str fail !\n"
              "Decode Base64 fail !\nCA_DecodeBase64 fail !\nClient_UnSeal_Str_To_Str fail !\n");
}

TEST_F(QornSecurity, SignedMessageOfALongerKeyStatesItsSignatureLength) {
    qorntest::Party p;
    // A 2048-bit key makes the BIT STRING 257 bytes, 256 of signature and the unused-bits byte, so
    // its length needs the form 82 01 01 where the 1024-bit key gives 81 81.
    qorntest::MakeTestKey(p.key, 2048);
    p.cert = qorntest::MakeCertificate(p.key.pkey, creds_->authority.pkey, "Test Authority", {});
    p.password = "2048";
    p.keyFile = qorntest::MakeKeyFile(p.key.privateDer, p.password);
    ASSERT_EQ(Check(p), 0);
    unsigned char* msg = nullptr;
    const unsigned char text[] = "content";
    int len =
        QORN_clientSignData(&msg, text, 7, p.cert.data(), p.keyFile.data(), int(p.keyFile.size()), "2048");
    ASSERT_GT(len, 0);
    Bytes m(msg, msg + len);
    std::free(msg);
    qorn::DerElement bits = qorn::DerNth(qorn::DerNth(qorn::DerRead(m), 1), 2);
    EXPECT_EQ(Bytes(bits.start, bits.start + 5), (Bytes{0x03, 0x82, 0x01, 0x01, 0x00}));
    unsigned char *c = nullptr, *cert = nullptr, *sig = nullptr;
    int cl = 0, sl = 0;
    EXPECT_EQ(QORN_clientUnsignData(m.data(), int(m.size()), &c, &cl, &cert, &sig, &sl), 0);
    EXPECT_EQ(Bytes(c, c + cl), Bytes(text, text + 7));
    for (void* x : {static_cast<void*>(c), static_cast<void*>(cert), static_cast<void*>(sig)})
        std::free(x);
}
