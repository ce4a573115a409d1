/*
 * Packs client messages in two DER forms and opens them again: an envelope with an RSA-wrapped
 * content key, 3DES ciphertext and a signature, and a signed message with readable content. Both
 * carry the sender's certificate. QORN_clientInitLib must run first, then QORN_clientCheckKeyPair,
 * which records a certificate serial in gSerial; sealing and signing refuse a certificate with
 * another serial, while unsealing and unsigning need only the first call. The private key is
 * decrypted from the key file for one operation and then wiped. The Client_ functions add Base64
 * around these calls and report failures as -1.
 */
#include "native/older-client/crypto/QornSecurity.h"

#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornDes.h"
#include "native/older-client/crypto/QornRsa.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace qorn {

namespace {

bool gInitialised = false;
// Filled as the last step of a successful QORN_clientCheckKeyPair and emptied when the next check
// starts, so after a failed check sealing returns -4 and signing returns -7.
std::optional<std::string> gSerial; // of the certificate that passed the last key-pair check

// Offset of the RSAPrivateKey inside the PrivateKeyInfo of a key file.
constexpr std::size_t kKeyOffset = 26;

// A malloc'ed copy; null when out of memory.
template <class T> T* Copy(const std::uint8_t* p, std::size_t n, bool addNul = false) {
    // The size is never zero, because malloc(0) may return null and that would be read as out of
    // memory. Empty data with a NUL asks for 2 bytes, empty data without one for 1.
    auto* c = static_cast<std::uint8_t*>(std::malloc(n + (addNul ? 1 : 0) + (n == 0 ? 1 : 0)));
    if (!c) return nullptr;
    if (n) std::memcpy(c, p, n);
    if (addNul) c[n] = 0;
    return reinterpret_cast<T*>(c);
}

// One buffer to hand out: where it goes and what it copies.
struct Out {
    unsigned char** to;
    const std::uint8_t* from;
    std::size_t len;
    bool addNul = false;
};

// Copies every piece out, or none when memory runs out.
bool HandOutAll(std::initializer_list<Out> outs) {
    bool ok = true;
    // The copy stands to the left of "&& ok", so it runs for every entry even after one has
    // failed. Each target is thus either a fresh buffer or null, which makes the free loop below
    // valid.
    for (const Out& o : outs)
        ok = (*o.to = Copy<unsigned char>(o.from, o.len, o.addNul)) != nullptr && ok;
    if (!ok)
        for (const Out& o : outs) {
            std::free(*o.to);
            *o.to = nullptr;
        }
    return ok;
}

// Frees a malloc'ed buffer when the scope ends. It keeps the pointer value it was built with, so
// it must be created after the call that fills the pointer; a null is harmless.
struct Freer {
    void* p = nullptr;
    ~Freer() { std::free(p); }
};

// Gives an empty result when CertSize cannot read the header.
Bytes CertBytes(const std::uint8_t* cert) {
    std::size_t n = CertSize(cert);
    return n ? Bytes(cert, cert + n) : Bytes();
}

bool SerialOf(const std::uint8_t* cert, std::string& serial) {
    std::size_t n = CertSize(cert);
    return n && CertSerialText(cert, n, serial);
}

// True when the certificate of a reply's sender is one the client trusts:
// the server certificate of the credential or the configured reply signer.
bool TrustedSender(const std::uint8_t* sender, int senderLen, const std::uint8_t* serverCert) {
    // Compares whole certificates byte for byte, not serials or names. With a null serverCert only
    // the configured certificate can match, and an empty setting matches nothing.
    Bytes s(sender, sender + senderLen);
    if (serverCert && s == CertBytes(serverCert)) return true;
    const Bytes& extra = Security().replySignerCertificate;
    return !extra.empty() && s == extra;
}

} // namespace

// Built on the first call and returned by reference, so a change made by a caller applies from
// then on: keyPairTestText is what the key-pair check signs, replySignerCertificate is the second
// sender TrustedSender accepts.
SecuritySettings& Security() {
    static SecuritySettings settings{Bytes{'k', 'e', 'y', ' ', 'p', 'a', 'i', 'r', ' ', 'c',
                                           'h', 'e', 'c', 'k', ' ', 't', 'e', 'x', 't', '!'},
                                     {}};
    return settings;
}

// Works out the total size of a certificate from its DER header, since the callers receive a bare
// pointer. Returns 0 for null, for another tag and for an unsupported length form; callers treat 0
// as an unreadable certificate.
std::size_t CertSize(const std::uint8_t* cert) {
    if (!cert || cert[0] != kDerSequence) return 0;
    std::uint8_t first = cert[1];
    if (first < 0x80) return 2 + std::size_t(first);
    std::size_t n = first & 0x7F;
    // Refuses 0x80, the indefinite form with no length bytes, and lengths of more than four bytes.
    if (n < 1 || n > 4) return 0;
    std::size_t len = 0;
    for (std::size_t i = 0; i < n; ++i)
        len = len << 8 | cert[2 + i];
    // Header plus content: after the tag, 82 03 10 gives n = 2 and len = 0x310 = 784, so the
    // result is 2 + 2 + 784 = 788.
    return 2 + n + len;
}

std::string RememberedSerial() {
    return gSerial.value_or(std::string());
}

// Decrypts a key file and cuts the RSAPrivateKey out of it. The output is cleared first and filled
// only when each check passes, so false always leaves it empty. The caller wipes the key after
// use.
bool OpenKeyFile(const std::uint8_t* data, std::size_t len, const char* password, Bytes& privateKey) {
    privateKey.clear();
    std::uint8_t key[8], iv[8];
    if (!data || !password || !DesKeyFromPassword(password, key, iv)) return false;
    Bytes plain;
    DesCbc(key, iv, data, len, false, plain);
    std::memset(key, 0, sizeof key);
    bool ok = false;
    // The fixed offset counts on an outer header of four bytes, hence the demand for 0x82, the
    // form with two length bytes. The size test comes first so that bytes 0 to 3 exist.
    if (plain.size() >= kKeyOffset && plain[0] == kDerSequence && plain[1] == 0x82) {
        std::size_t total = 4 + (std::size_t(plain[2]) << 8 | plain[3]);
        // 1 to 8 padding bytes: a wrong password leaves another length.
        if (total > kKeyOffset && plain.size() == (total / 8 + 1) * 8) {
            // The read is limited to the stated total, which keeps the padding out, and the key
            // element must end exactly there. For a total of 634 the decrypted size must be (79 +
            // 1) * 8 = 640, so 6 padding bytes are left over.
            DerElement k = DerRead(plain.data() + kKeyOffset, total - kKeyOffset);
            if (k && k.size() == total - kKeyOffset) {
                privateKey.assign(plain.begin() + kKeyOffset, plain.begin() + std::ptrdiff_t(total));
                ok = true;
            }
        }
    }
    Wipe(plain);
    return ok;
}

} // namespace qorn

using qorn::Bytes;

// Sets the flag that the other QORN_ functions test before anything else; without it they return
// -9.
int QORN_clientInitLib(const char*) {
    qorn::gInitialised = true;
    return 0;
}

// Proves that key file and certificate belong together by signing the test text with the private
// key and recovering it with the certificate's public key. Returns -1 for the certificate, -2 for
// the key file, password or signing step, and -3 when the text does not come back.
int QORN_clientCheckKeyPair(const unsigned char* certificate, const unsigned char* keyData, int keyLength,
                            const char* password) {
    if (!qorn::gInitialised) return -9;
    // Dropped before any test, so that a failure further down cannot leave the serial of an
    // earlier certificate in force.
    qorn::gSerial.reset();
    std::string serial;
    if (!qorn::SerialOf(certificate, serial)) return -1;
    Bytes pub = qorn::CertPublicKey(certificate, qorn::CertSize(certificate));
    if (pub.empty()) return -1;
    Bytes priv;
    if (keyLength < 0 || !qorn::OpenKeyFile(keyData, std::size_t(keyLength), password, priv)) return -2;
    // The text is put in the block as it is, without hashing, so it may have at most k - 11 bytes:
    // 53 for a 512-bit key. A longer one makes RsaBlock fail and the check return -2.
    const Bytes& test = qorn::Security().keyPairTestText;
    std::uint8_t* sig = nullptr;
    int sigLen = qorn::RsaBlock(1, test.data(), int(test.size()), priv.data(), priv.size(), &sig);
    // Wiped before sigLen is tested, so that the error return is covered too.
    qorn::Wipe(priv);
    if (sigLen < 0) return -2;
    qorn::Freer freeSig{sig};
    std::uint8_t* back = nullptr;
    int backLen = qorn::RsaUnblock(1, sig, std::size_t(sigLen), pub.data(), pub.size(), &back);
    qorn::Freer freeBack{back};
    // The length is compared first: a negative code from RsaUnblock ends the test before memcmp
    // can read a null buffer.
    if (backLen != int(test.size()) || std::memcmp(back, test.data(), test.size()) != 0) return -3;
    qorn::gSerial = serial;
    return 0;
}

// Encrypts the content under a fresh random key, wraps that key for the receiver and signs the
// plain content as the sender. Returns the envelope size, with the malloc'ed envelope in
// *envelope, which must be null on entry.
int QORN_clientSealSDE(unsigned char** envelope, const unsigned char* content, int contentLength,
                       const unsigned char* receiverCert, const unsigned char* senderCert,
                       const unsigned char* keyData, int keyLength, const char* password) {
    if (!qorn::gInitialised) return -9;
    if (!envelope || *envelope || !password) return -1;
    if (!content || contentLength < 0) return -2;
    if (!receiverCert || !senderCert) return -3;
    std::string serial;
    // gSerial is tested before it is dereferenced. Without an earlier successful key-pair check
    // this returns -4, whatever the key file and password.
    if (!keyData || keyLength < 0 || !qorn::SerialOf(senderCert, serial) || !qorn::gSerial ||
        serial != *qorn::gSerial)
        return -4;
    Bytes receiverKey = qorn::CertPublicKey(receiverCert, qorn::CertSize(receiverCert));
    if (receiverKey.empty()) return -3;
    std::uint8_t contentKey[16];
    if (RAND_bytes(contentKey, 16) != 1) return -3;
    Bytes sealed = qorn::TripleDesSeal(contentKey, content, std::size_t(contentLength));
    std::uint8_t* encKey = nullptr;
    // The 16-byte key has to fit in k - 11 bytes, so a receiver modulus under 27 bytes ends in -3.
    int encKeyLen = qorn::RsaBlock(2, contentKey, 16, receiverKey.data(), receiverKey.size(), &encKey);
    // Both uses of the content key are over here; erasing it before the length test covers the
    // failure path as well.
    OPENSSL_cleanse(contentKey, sizeof contentKey);
    qorn::Freer freeKey{encKey};
    if (encKeyLen < 0) return -3;
    Bytes priv;
    if (!qorn::OpenKeyFile(keyData, std::size_t(keyLength), password, priv)) return -5;
    std::uint8_t* sig = nullptr;
    // Signs the plain content, not the ciphertext, so the receiver has to decrypt before it can
    // check the signature.
    int sigLen = qorn::RsaSignDigest(content, std::size_t(contentLength), priv.data(), priv.size(), &sig);
    qorn::Wipe(priv);
    qorn::Freer freeSig{sig};
    if (sigLen < 0) return -5;
    Bytes cert = qorn::CertBytes(senderCert);
    Bytes keyElement = qorn::DerOctetString(Bytes(encKey, encKey + encKeyLen));
    Bytes contentElement = qorn::DerOctetString(sealed);
    Bytes sigElement = qorn::DerBitString(Bytes(sig, sig + sigLen));
    // The order of the four elements is the format: QORN_clientUnsealSDE fetches them by index 0
    // to 3.
    Bytes env = qorn::DerConstructed(qorn::kDerSequence, {&cert, &keyElement, &contentElement, &sigElement});
    *envelope = qorn::Copy<unsigned char>(env.data(), env.size());
    return *envelope ? int(env.size()) : -3;
}

// Reverses QORN_clientSealSDE: unwraps the content key, decrypts, then checks the signature with
// the certificate found in the envelope. Outputs are written only after the signature matches.
// Whether that certificate is an expected sender is left to the caller, which gets it in
// senderCert.
int QORN_clientUnsealSDE(const unsigned char* envelope, int envelopeLength, const unsigned char* keyData,
                         int keyLength, const char* password, unsigned char** content, int* contentLength,
                         unsigned char** signature, int* signatureLength, unsigned char** senderCert,
                         int* senderCertLength) {
    if (!qorn::gInitialised) return -9;
    if (!content || !contentLength || !signature || !signatureLength || !senderCert || !senderCertLength)
        return -2;
    // Pointers already set are refused, since overwriting them would lose the caller's buffers.
    if (*content || *signature || *senderCert) return -6;
    if (!envelope || envelopeLength <= 0) return -1;
    // The elements point into the caller's envelope, which must stay in place until the copies are
    // made at the end.
    qorn::DerElement env = qorn::DerRead(envelope, std::size_t(envelopeLength));
    qorn::DerElement cert = qorn::DerNth(env, 0), key = qorn::DerNth(env, 1), body = qorn::DerNth(env, 2),
                     sig = qorn::DerNth(env, 3);
    if (!cert || cert.tag() != qorn::kDerSequence) return -1;
    if (!key || key.tag() != qorn::kDerOctetString || !body || body.tag() != qorn::kDerOctetString) return -2;
    // Two bytes are the least possible: the unused-bits byte and one byte of signature.
    if (!sig || sig.tag() != qorn::kDerBitString || sig.contentLen < 2) return -4;
    Bytes priv;
    if (keyLength < 0 || !qorn::OpenKeyFile(keyData, std::size_t(keyLength), password, priv)) return -2;
    std::uint8_t* contentKey = nullptr;
    int keyLen = qorn::RsaUnblock(2, key.content(), key.contentLen, priv.data(), priv.size(), &contentKey);
    qorn::Wipe(priv);
    qorn::Freer freeKey{contentKey};
    // Sealing wraps exactly 16 bytes, and the 3DES call and the erasure below count on that
    // length. A key of another length is erased before it is freed.
    if (keyLen != 16) {
        if (contentKey) OPENSSL_cleanse(contentKey, std::size_t(keyLen));
        return -2;
    }
    Bytes plain;
    int plainLen = qorn::TripleDesOpen(contentKey, body.content(), body.contentLen, plain);
    OPENSSL_cleanse(contentKey, 16);
    if (plainLen < 0) return -1;
    std::uint8_t digest[20];
    Bytes senderKey = qorn::CertPublicKey(cert.start, cert.size());
    if (qorn::Sha1(plain.data(), plain.size(), digest) != 0 || senderKey.empty() ||
        !qorn::RsaVerifyDigest(sig.content() + 1, sig.contentLen - 1, senderKey.data(), senderKey.size(),
                               digest))
        return -1;
    // Signature and certificate go out as whole elements with their DER headers. No NUL is added
    // to the content, so callers must go by *contentLength.
    if (!qorn::HandOutAll({{content, plain.data(), plain.size()},
                           {signature, sig.start, sig.size()},
                           {senderCert, cert.start, cert.size()}}))
        return -3;
    *contentLength = plainLen;
    *signatureLength = int(sig.size());
    *senderCertLength = int(cert.size());
    return 0;
}

namespace {

// sha1WithRSA with NULL parameters.
const Bytes kSha1WithRsa{0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D, 0x05, 0x00};

} // namespace

// Builds SEQUENCE { version 0, SEQUENCE { signed part, algorithm, signature }, certificate }. The
// signed part holds the content, an empty OCTET STRING and the content length, and the signature
// covers its full encoding, header included.
int QORN_clientSignData(unsigned char** message, const unsigned char* content, int contentLength,
                        const unsigned char* certificate, const unsigned char* keyData, int keyLength,
                        const char* password) {
    if (!qorn::gInitialised) return -9;
    std::string serial;
    if (!qorn::SerialOf(certificate, serial) || !qorn::gSerial || serial != *qorn::gSerial) return -7;
    if (!message || *message) return -1;
    if (contentLength < 0 || (!content && contentLength > 0)) return -2;
    // The length is written in at most three bytes, so 16,777,215 is the largest content accepted.
    if (contentLength >= (1 << 24)) return -5;
    std::size_t len = std::size_t(contentLength);
    Bytes lenBytes;
    // Uses the fewest big-endian bytes: 200 becomes C8, 300 becomes 01 2C and 70,000 becomes 01 11
    // 70.
    if (len < 256)
        lenBytes = {std::uint8_t(len)};
    else if (len < 65536)
        lenBytes = {std::uint8_t(len >> 8), std::uint8_t(len)};
    else
        lenBytes = {std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)};
    Bytes octet = qorn::DerOctetString(Bytes(content, content + len));
    Bytes empty{qorn::kDerOctetString, 0x00};
    Bytes lengthElement = qorn::DerInteger(lenBytes);
    Bytes signedPart = qorn::DerConstructed(qorn::kDerSequence, {&octet, &empty, &lengthElement});
    Bytes priv;
    if (keyLength < 0 || !qorn::OpenKeyFile(keyData, std::size_t(keyLength), password, priv)) return -3;
    std::uint8_t* sig = nullptr;
    int sigLen = qorn::RsaSignDigest(signedPart.data(), signedPart.size(), priv.data(), priv.size(), &sig);
    std::size_t modulusBytes = 0;
    {
        // Element 1 of the private key is the modulus; without its leading zeros its length is k.
        // The element points into priv, so this has to happen before the wipe.
        qorn::DerElement n = qorn::DerNth(qorn::DerRead(priv), 1);
        const std::uint8_t* c = n.content();
        std::size_t l = n.contentLen;
        while (l > 0 && *c == 0)
            ++c, --l;
        modulusBytes = l;
    }
    qorn::Wipe(priv);
    qorn::Freer freeSig{sig};
    if (sigLen < 0) return -4;
    // Reached only with sigLen not negative, which keeps the cast valid. The BIT STRING must not
    // promise more signature bytes than there are.
    if (std::size_t(sigLen) < modulusBytes || modulusBytes == 0) return -6;
    // The BIT STRING states the unused-bits byte and the modulus bytes; a
    // zero byte of the output form beyond them stays inside the SEQUENCE.
    Bytes bits = qorn::DerHeader(qorn::kDerBitString, 1 + modulusBytes);
    // With a 128-byte modulus stored in 129 bytes, the header states 1 + 128 = 129, while this
    // zero and 129 signature bytes follow. The enclosing SEQUENCE counts the extra byte; a reader
    // of the BIT STRING sees exactly k signature bytes.
    bits.push_back(0);
    bits.insert(bits.end(), sig, sig + sigLen);
    Bytes inner = qorn::DerConstructed(qorn::kDerSequence, {&signedPart, &kSha1WithRsa, &bits});
    Bytes version{qorn::kDerInteger, 0x01, 0x00};
    Bytes cert = qorn::CertBytes(certificate);
    Bytes msg = qorn::DerConstructed(qorn::kDerSequence, {&version, &inner, &cert});
    *message = qorn::Copy<unsigned char>(msg.data(), msg.size());
    return *message ? int(msg.size()) : -6;
}

// Takes the parts out of a QORN_clientSignData message and checks the signature with the key of
// the certificate inside it. The certificate is returned without a length, which CertSize can
// recover from its header.
int QORN_clientUnsignData(const unsigned char* message, int messageLength, unsigned char** content,
                          int* contentLength, unsigned char** signerCert, unsigned char** signature,
                          int* signatureLength) {
    if (!qorn::gInitialised) return -9;
    if (!message || messageLength <= 0) return -1;
    if (!content || !contentLength || !signerCert || !signature || !signatureLength || *content ||
        *signerCert || *signature)
        return -2;
    qorn::DerElement msg = qorn::DerRead(message, std::size_t(messageLength));
    qorn::DerElement inner = qorn::DerNth(msg, 1), cert = qorn::DerNth(msg, 2);
    qorn::DerElement signedPart = qorn::DerNth(inner, 0), bits = qorn::DerNth(inner, 2);
    qorn::DerElement octet = qorn::DerNth(signedPart, 0);
    if (!cert || !octet || octet.tag() != qorn::kDerOctetString || !bits ||
        bits.tag() != qorn::kDerBitString || bits.contentLen < 2)
        return -3;
    Bytes key = qorn::CertPublicKey(cert.start, cert.size());
    if (key.empty()) return -4;
    std::uint8_t digest[20];
    // Hashes the signed part from its tag onwards, the same bytes that were signed. The + 1 and -
    // 1 skip the unused-bits byte of the BIT STRING.
    if (qorn::Sha1(signedPart.start, signedPart.size(), digest) != 0 ||
        !qorn::RsaVerifyDigest(bits.content() + 1, bits.contentLen - 1, key.data(), key.size(), digest))
        return -5;
    // The content gets a closing NUL so that it can be used as a C string; *contentLength does not
    // count it.
    if (!qorn::HandOutAll({{content, octet.content(), octet.contentLen, true},
                           {signerCert, cert.start, cert.size()},
                           {signature, bits.start, bits.size()}}))
        return -3;
    *contentLength = int(octet.contentLen);
    *signatureLength = int(bits.size());
    return 0;
}

// Mode 1 seals for serverCert with userCert as sender, mode 0 signs with userCert and does not use
// serverCert. The detailed error code is only printed.
int Client_Sign_Seal_Encode64(int mode, const char* password, const unsigned char* userCert,
                              const unsigned char* serverCert, int keyLength, const unsigned char* keyData,
                              const unsigned char* data, int length, char** base64, int* base64Length) {
    if (!base64 || !base64Length) return -1;
    unsigned char* out = nullptr;
    int r;
    if (mode == 1) {
        r = QORN_clientSealSDE(&out, data, length, serverCert, userCert, keyData, keyLength, password);
        if (r < 0) {
            std::printf("QORN_clientSealSDE Fail, error code=%d\n", r);
            std::printf("Client_Seal_Str_To_Str fail !\n");
            return -1;
        }
    } else if (mode == 0) {
        r = QORN_clientSignData(&out, data, length, userCert, keyData, keyLength, password);
        if (r < 0) {
            std::printf("QORN_clientSignData fail , Error code=%d\n", r);
            std::printf("Client_Sign_Str_To_Str fail !\n");
            return -1;
        }
    } else {
        return -1;
    }
    // On success r is the byte length of out. The binary message is freed on return, while the
    // Base64 text passes to the caller.
    qorn::Freer freeOut{out};
    char* text = nullptr;
    unsigned textLen = 0;
    if (CA_EncodeBase64(out, r, &text, &textLen) != 0) {
        std::printf("CA_EncodeBase64 Fail !\n");
        return -1;
    }
    *base64 = text;
    *base64Length = int(textLen);
    return 0;
}

namespace {

// The bytes of a Base64 text; false, printed, when it does not decode.
bool Decode64(const char* base64, int length, Bytes& raw) {
    void* p = nullptr;
    unsigned n = 0;
    if (CA_DecodeBase64(base64, length, &p, &n) != 0) {
        std::printf("CA_DecodeBase64 fail !\n");
        return false;
    }
    auto* b = static_cast<std::uint8_t*>(p);
    raw.assign(b, b + n);
    // The decoder's buffer has been copied into raw, so it is released here with free.
    std::free(p);
    return true;
}

// Decodes and opens an envelope, with the sender check. 0 or -1, printed.
int DecodeUnseal(const char* password, const unsigned char* serverCert, int keyLength,
                 const unsigned char* keyData, const char* base64, int length, unsigned char** content,
                 int* contentLength, unsigned char** signature, int* signatureLength) {
    Bytes raw;
    if (!Decode64(base64, length, raw)) return -1;
    // These must start as null, because QORN_clientUnsealSDE refuses outputs that are already set.
    // They also stay null when it fails, so the frees below do no harm.
    unsigned char *plain = nullptr, *sig = nullptr, *cert = nullptr;
    int plainLen = 0, sigLen = 0, certLen = 0;
    int r = QORN_clientUnsealSDE(raw.data(), int(raw.size()), keyData, keyLength, password, &plain, &plainLen,
                                 &sig, &sigLen, &cert, &certLen);
    // The sender is compared only after a successful unseal, as cert is null otherwise. A mismatch
    // takes the same path as a failed unseal: content and signature are freed and the caller's
    // outputs stay untouched.
    if (r == 0 && !qorn::TrustedSender(cert, certLen, serverCert)) r = -1;
    std::free(cert);
    if (r != 0) {
        std::free(plain);
        std::free(sig);
        std::printf("QORN_clientUnsealSDE Fail, error code=%d\n", r);
        return -1;
    }
    *content = plain;
    *contentLength = plainLen;
    // A null signature means the caller does not want it, as in mode 1 of
    // Client_Decode64_UnSign_UnSeal.
    if (signature) {
        *signature = sig;
        *signatureLength = sigLen;
    } else {
        std::free(sig);
    }
    return 0;
}

} // namespace

// Mode 1 unseals and compares the sender with serverCert; mode 0 unsigns. Another mode still
// decodes the text, then fails with -1. The caller frees *content.
int Client_Decode64_UnSign_UnSeal(int mode, const char* password, const unsigned char*,
                                  const unsigned char* serverCert, int keyLength,
                                  const unsigned char* keyData, const char* base64, int length,
                                  unsigned char** content, int* contentLength) {
    if (!content || !contentLength) return -1;
    if (mode == 1) {
        if (DecodeUnseal(password, serverCert, keyLength, keyData, base64, length, content, contentLength,
                         nullptr, nullptr) != 0) {
            std::printf("Client_UnSeal_Str_To_Str fail !\n");
            return -1;
        }
        return 0;
    }
    Bytes raw;
    if (!Decode64(base64, length, raw)) return -1;
    unsigned char *plain = nullptr, *cert = nullptr, *sig = nullptr;
    int plainLen = 0, sigLen = 0;
    int r = mode == 0
                ? QORN_clientUnsignData(raw.data(), int(raw.size()), &plain, &plainLen, &cert, &sig, &sigLen)
                : -1;
    std::free(cert);
    std::free(sig);
    if (r != 0) {
        std::free(plain);
        std::printf("Client_UnSign_Str_To_Str fail !\n");
        return -1;
    }
    *content = plain;
    *contentLength = plainLen;
    return 0;
}

// Same path as mode 1 above, but the signature is handed out too, as a whole BIT STRING element
// that the caller frees.
int Client_Decode64_UnSeal(const char* password, const unsigned char*, const unsigned char* serverCert,
                           int keyLength, const unsigned char* keyData, const char* base64, int length,
                           unsigned char** content, int* contentLength, unsigned char** signature,
                           int* signatureLength) {
    if (!content || !contentLength || !signature || !signatureLength) return -1;
    return DecodeUnseal(password, serverCert, keyLength, keyData, base64, length, content, contentLength,
                        signature, signatureLength);
}
