// The certificate client library on OpenSSL.
//
// Formats of this library:
//  - certificates: X.509, DER or PEM;
//  - private keys: password-protected PKCS#8 (EncryptedPrivateKeyInfo), DER or PEM;
//  - signed data: CMS SignedData, attached content, SHA-256, the signer's certificate included;
//  - envelopes: CMS EnvelopedData (AES-256-CBC) for the recipient's certificate around a CMS
//    SignedData of the sender;
//  - Base64: the standard alphabet on one line, followed by one line feed as the final byte.
#include "platform/vexcli/Vexcli.h"

#include "platform/core/Big5.h"
#include "platform/core/Strings.h"
#include "platform/vexcli/VexcliOnline.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Set by QornGCAInitLib and not cleared again; the calls that open a private key or verify signed
// data answer -9 until then.
bool gInitialised = false;

// Takes the OpenSSL free function as a template argument, so the smart pointers below need no
// stored deleter.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using P8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// Total length of a DER element from its header (0 when it is not one).
long DerLength(const unsigned char* p) {
    // 0x30 is the SEQUENCE tag with which a DER certificate begins; PEM text does not start with
    // it.
    if (p[0] != 0x30) return 0;
    // Short form: the second byte is itself the content length, and the two header bytes are
    // added.
    if (p[1] < 0x80) return 2 + p[1];
    // Long form: the low seven bits count the length bytes that follow. 30 82 03 10 gives n = 2
    // and len = 0x310 = 784, so the total is 788.
    int n = p[1] & 0x7F;
    // A count of 0 means indefinite length, which DER does not allow; more than three length bytes
    // are not accepted.
    if (n == 0 || n > 3) return 0;
    long len = 0;
    for (int i = 0; i < n; ++i)
        len = (len << 8) | p[2 + i];
    return 2 + n + len;
}

// Callers pass no length, so it comes from the DER header or, for PEM, from the terminating NUL
// that the -1 below relies on. Gives null for a null or unreadable certificate.
X509Ptr ReadCert(const unsigned char* p) {
    if (!p) return nullptr;
    if (long len = DerLength(p); len > 0) {
        // d2i_X509 moves the pointer it is given, so it works on a copy.
        const unsigned char* q = p;
        return X509Ptr(d2i_X509(nullptr, &q, len));
    }
    BioPtr bio(BIO_new_mem_buf(p, -1));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Kept apart because QornGCAVerifyKeypair reports a wrong password with its own code.
enum class KeyResult { Ok, BadFormat, WrongPassword };

// Opens the password-protected key of a descriptor.
KeyResult ReadKey(const TParamRd* pvk, const char* password, KeyPtr& key) {
    if (!pvk || !pvk->Data || pvk->Length <= 0) return KeyResult::BadFormat;
    SigPtr sig;
    {
        const unsigned char* q = pvk->Data;
        // DER is tried first; when it does not parse, the same bytes are read as PEM.
        sig.reset(d2i_X509_SIG(nullptr, &q, pvk->Length));
    }
    if (!sig) {
        BioPtr bio(BIO_new_mem_buf(pvk->Data, pvk->Length));
        // This reads the encrypted PKCS#8 block only; an unencrypted PEM key ends as BadFormat.
        sig.reset(PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr));
    }
    if (!sig) return KeyResult::BadFormat;
    const char* pw = password ? password : "";
    P8Ptr p8(PKCS8_decrypt(sig.get(), pw, static_cast<int>(std::strlen(pw))));
    // A failed decryption counts as a wrong password, whatever its cause.
    if (!p8) return KeyResult::WrongPassword;
    key.reset(EVP_PKCS82PKEY(p8.get()));
    return key ? KeyResult::Ok : KeyResult::BadFormat;
}

// Validity of a certificate now: 0 valid, -1 expired, 1 not yet valid.
int Validity(X509* cert) {
    // The comparison is negative for a time in the past and positive for one still to come.
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) return -1;
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) return 1;
    return 0;
}

// Copies into a zeroed block of max(len, capacity) + 1 bytes. The extra byte terminates texts and
// makes empty data yield a real pointer, so null means only that memory ran out. The caller frees
// the block with QornFreeMem.
unsigned char* Dup(const void* data, std::size_t len, std::size_t capacity = 0) {
    std::size_t n = capacity > len ? capacity : len;
    auto* p = static_cast<unsigned char*>(std::calloc(n + 1, 1));
    if (p && len) std::memcpy(p, data, len);
    return p;
}

char* DupText(const std::string& s) {
    return reinterpret_cast<char*>(Dup(s.data(), s.size()));
}

// Length reports the padded size: 900 bytes with capacity 1024 give Length 1024. When allocation
// fails, Length keeps its old value.
bool Give(TParamRd* out, const void* data, std::size_t len, std::size_t capacity = 0) {
    out->Data = Dup(data, len, capacity);
    if (!out->Data) return false;
    out->Length = static_cast<std::int32_t>(capacity > len ? capacity : len);
    return true;
}

bool BioBytes(BIO* bio, std::string& out) {
    char* p = nullptr;
    // The pointer stays the BIO's property, so the bytes are copied out before the BIO is freed.
    long n = BIO_get_mem_data(bio, &p);
    if (n < 0) return false;
    out.assign(p, static_cast<std::size_t>(n));
    return true;
}

std::string CertDer(X509* cert) {
    unsigned char* p = nullptr;
    // With a null pointer i2d_X509 allocates the buffer itself, hence OPENSSL_free below. A failed
    // encoding gives an empty string.
    int n = i2d_X509(cert, &p);
    std::string s;
    if (n > 0) s.assign(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
    OPENSSL_free(p);
    return s;
}

// A text attribute of a name, as Big5.
std::string NameEntry(X509_NAME* name, int nid) {
    // Starting at -1 finds the first entry of this kind; a name without one gives an empty string.
    int idx = X509_NAME_get_index_by_NID(name, nid, -1);
    if (idx < 0) return {};
    unsigned char* utf8 = nullptr;
    // Converts from whichever ASN.1 string type the certificate uses, so the Big5 step has just
    // one source encoding.
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx)));
    if (n < 0) return {};
    std::string s(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return vkr::Utf8ToBig5(s);
}

// The holder identifier kept in the subject directory attributes (the
// government PKI attributes .51 or .101), else the subject's serial number.
std::string HolderId(X509* cert) {
    int ext = X509_get_ext_by_NID(cert, NID_subject_directory_attributes, -1);
    if (ext >= 0) {
        ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert, ext));
        const unsigned char* q = ASN1_STRING_get0_data(value);
        // SEQUENCE OF Attribute, decoded one by one.
        long len = 0;
        int tag = 0, cls = 0;
        const unsigned char* end = q + ASN1_STRING_length(value);
        // Moves q past the SEQUENCE header to the first attribute; bit 0x80 of the result signals
        // a header that could not be read.
        if (!(ASN1_get_object(&q, &len, &tag, &cls, end - q) & 0x80) && tag == V_ASN1_SEQUENCE) {
            std::string found;
            // The order sets the priority: the list is scanned from its start for .51, and again
            // for .101 only when that found nothing, wherever the two stand in it.
            for (const char* want : {"2.16.886.1.100.2.51", "2.16.886.1.100.2.101"}) {
                const unsigned char* r = q;
                while (r < end && found.empty()) {
                    // Each decode advances r to the next attribute; one that cannot be decoded
                    // ends the scan.
                    X509_ATTRIBUTE* a = d2i_X509_ATTRIBUTE(nullptr, &r, end - r);
                    if (!a) break;
                    char oid[80];
                    OBJ_obj2txt(oid, sizeof oid, X509_ATTRIBUTE_get0_object(a), 1);
                    ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(a, 0);
                    // Object identifiers, sequences and sets are passed over, as they are not
                    // plain text values.
                    if (std::strcmp(oid, want) == 0 && t && t->type != V_ASN1_OBJECT &&
                        t->type != V_ASN1_SEQUENCE && t->type != V_ASN1_SET) {
                        unsigned char* utf8 = nullptr;
                        int n = ASN1_STRING_to_UTF8(&utf8, t->value.asn1_string);
                        // An empty value leaves `found` empty, so the search goes on.
                        if (n > 0) found = vkr::Utf8ToBig5(std::string(reinterpret_cast<char*>(utf8), n));
                        OPENSSL_free(utf8);
                    }
                    X509_ATTRIBUTE_free(a);
                }
                if (!found.empty()) return found;
            }
        }
    }
    return NameEntry(X509_get_subject_name(cert), NID_serialNumber);
}

// Gives upper-case hexadecimal in whole bytes: serial number 300 becomes "012C".
std::string SerialHex(X509* cert) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!bn) return {};
    char* hex = BN_bn2hex(bn);
    std::string s = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
    return s;
}

// Signs content with the key and certificate as attached CMS signed data.
bool SignCms(X509* cert, EVP_PKEY* key, const unsigned char* content, int len, std::string& out) {
    BioPtr in(BIO_new_mem_buf(content, len));
    // CMS_BINARY keeps the content byte for byte, without line-ending translation. As no detached
    // flag is given, the content is embedded, and CMS_sign adds the certificate by default.
    CmsPtr cms(CMS_sign(cert, key, nullptr, in.get(), CMS_BINARY));
    if (!cms) return false;
    BioPtr mem(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(mem.get(), cms.get()) <= 0) return false;
    return BioBytes(mem.get(), out);
}

// The outputs of a checked signature: content, signer's certificate (at least
// 1,024 bytes, zero-padded) and the signature value.
enum class VerifyResult { Ok, Format, Signature, Content, Memory };

// Fills the outputs only after all checks have passed, so they are untouched on every failure but
// Memory. After Memory some may already be filled, and the caller must release them.
VerifyResult VerifyCms(const unsigned char* data, int len, TParamRd* content, TParamRd* sender,
                       TParamRd* signature) {
    BioPtr in(BIO_new_mem_buf(data, len));
    CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return VerifyResult::Format;
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // Exactly one signer is accepted, because the outputs have room for one certificate and one
    // signature.
    if (!infos || sk_CMS_SignerInfo_num(infos) != 1) return VerifyResult::Format;
    BioPtr out(BIO_new(BIO_s_mem()));
    // Checks the signature against the certificate carried in the message and writes the content
    // to `out`. The certificate's own issuer is not examined here, so no certificate store is
    // passed.
    if (!CMS_verify(cms.get(), nullptr, nullptr, nullptr, out.get(), CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY))
        return VerifyResult::Signature;
    std::string plain;
    if (!BioBytes(out.get(), plain)) return VerifyResult::Content;
    // Available only after CMS_verify has run. The stack is ours to free, but its certificates
    // belong to the CMS, hence sk_X509_free without freeing the elements.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    if (!signers || sk_X509_num(signers) < 1) {
        sk_X509_free(signers);
        return VerifyResult::Signature;
    }
    std::string der = CertDer(sk_X509_value(signers, 0));
    sk_X509_free(signers);
    ASN1_OCTET_STRING* sig = CMS_SignerInfo_get0_signature(sk_CMS_SignerInfo_value(infos, 0));
    // The signature bytes still belong to the CMS; Give copies them before it goes away.
    if (!Give(content, plain.data(), plain.size()) || !Give(sender, der.data(), der.size(), 1024) ||
        !Give(signature, ASN1_STRING_get0_data(sig), static_cast<std::size_t>(ASN1_STRING_length(sig))))
        return VerifyResult::Memory;
    return VerifyResult::Ok;
}

// An output descriptor must exist and hold no data, since Give would overwrite the old pointer.
bool Unset(const TParamRd* rd) {
    return rd && rd->Data == nullptr;
}

// Clearing the pointer makes a second release harmless and lets the descriptor pass Unset again.
void Release(TParamRd* rd) {
    if (!rd) return;
    std::free(rd->Data);
    rd->Data = nullptr;
    rd->Length = 0;
}

} // namespace

extern "C" {

int QornGCACheckVersion(void) {
    return 1;
}

int QornGCAInitLib(const char*) {
    gInitialised = true;
    return 0;
}

int QornFreeMem(void* p) {
    // Matches the calloc in Dup, from which the library's output buffers come.
    std::free(p);
    return 0;
}

int QornGCACertOnlineCheck(const unsigned char* gcaCert, const unsigned char* cert, const char* host,
                           int port, const char* third, int fourth, const char* cgiPath) {
    X509Ptr ca = ReadCert(gcaCert);
    X509Ptr user = ReadCert(cert);
    // Local checks come before the query: -6 for an unreadable certificate, -7 for a different
    // issuer, -1 for expired, -2 for not yet valid. Otherwise the answer of AskOnlineStatus is
    // passed on.
    if (!ca || !user) return -6;
    if (X509_check_issued(ca.get(), user.get()) != X509_V_OK) return -7;
    int v = Validity(user.get());
    if (v < 0) return -1;
    if (v > 0) return -2;
    return vkr::vexcli::AskOnlineStatus(CertDer(user.get()), host ? host : "", port, third ? third : "",
                                        fourth, cgiPath ? cgiPath : "");
}

int QornGCAGetCertInfo(const unsigned char* cert, char** commonName, char** id, char** serialNo) {
    // The three pointers must arrive null, as they are overwritten with new buffers.
    if (!commonName || !id || !serialNo || *commonName || *id || *serialNo) return -1;
    X509Ptr x = ReadCert(cert);
    if (!x) return -3;
    *commonName = DupText(NameEntry(X509_get_subject_name(x.get()), NID_commonName));
    *id = DupText(HolderId(x.get()));
    *serialNo = DupText(SerialHex(x.get()));
    // All or nothing: if one copy fails, the others are freed and all three are null again. An
    // attribute the certificate lacks is an empty text, not a failure.
    if (!*commonName || !*id || !*serialNo) {
        std::free(*commonName);
        std::free(*id);
        std::free(*serialNo);
        *commonName = *id = *serialNo = nullptr;
        return -2;
    }
    return 0;
}

int QornGCAVerifyKeypair(const char* password, const unsigned char* cert, TParamRd* pvk) {
    if (!gInitialised) return -9;
    X509Ptr x = ReadCert(cert);
    if (!x) return -1;
    // Only an expired certificate is refused here; one that is not yet valid goes on to the key
    // check.
    if (Validity(x.get()) < 0) return -11;
    KeyPtr key;
    switch (ReadKey(pvk, password, key)) {
    case KeyResult::BadFormat:
        return -3;
    case KeyResult::WrongPassword:
        return -2;
    case KeyResult::Ok:
        break;
    }
    // A key that does not belong to the certificate shares -3 with an unreadable key.
    return X509_check_private_key(x.get(), key.get()) == 1 ? 0 : -3;
}

int QornGCASignData(const char* password, const unsigned char* cert, TParamRd* pvk,
                    const unsigned char* content, int contentLen, TParamRd* signedOut) {
    if (!gInitialised) return -9;
    if (!Unset(signedOut)) return -1;
    if (!content || contentLen <= 0) return -5;
    X509Ptr x = ReadCert(cert);
    if (!x) return -6;
    KeyPtr key;
    // A wrong password and an unreadable key both give -3 here, unlike in QornGCAVerifyKeypair.
    if (ReadKey(pvk, password, key) != KeyResult::Ok) return -3;
    // The pair is checked before signing, so a mismatch is reported as -6 and not as the signing
    // failure -4.
    if (X509_check_private_key(x.get(), key.get()) != 1) return -6;
    std::string der;
    if (!SignCms(x.get(), key.get(), content, contentLen, der)) return -4;
    return Give(signedOut, der.data(), der.size()) ? 0 : -2;
}

int QornGCAVerifySignData(const unsigned char* signedData, int signedLen, TParamRd* content,
                          TParamRd* senderCert, TParamRd* signature) {
    if (!gInitialised) return -9;
    if (!Unset(content) || !Unset(senderCert) || !Unset(signature)) return -2;
    if (!signedData || signedLen <= 0) return -1;
    switch (VerifyCms(signedData, signedLen, content, senderCert, signature)) {
    case VerifyResult::Ok:
        return 0;
    case VerifyResult::Format:
        return -3;
    case VerifyResult::Content:
        return -4;
    case VerifyResult::Signature:
        return -5;
    case VerifyResult::Memory:
        // Leaves the switch to reach the releases below, so the caller does not receive a partly
        // filled result.
        break;
    }
    Release(content);
    Release(senderCert);
    Release(signature);
    return -4;
}

int QornGCASealData(const char* password, const unsigned char* cert, TParamRd* pvk,
                    const unsigned char* recipientCert, const unsigned char* content, int contentLen,
                    TParamRd* sealed) {
    if (!gInitialised) return -9;
    if (!Unset(sealed) || !content || contentLen <= 0) return -1;
    X509Ptr sender = ReadCert(cert);
    if (!sender) return -4;
    X509Ptr recipient = ReadCert(recipientCert);
    if (!recipient) return -3;
    KeyPtr key;
    if (ReadKey(pvk, password, key) != KeyResult::Ok || X509_check_private_key(sender.get(), key.get()) != 1)
        return -5;
    std::string inner;
    // Signs first and encrypts the signed message afterwards, so the recipient finds the sender's
    // certificate and signature inside the envelope.
    if (!SignCms(sender.get(), key.get(), content, contentLen, inner)) return -4;
    STACK_OF(X509)* recips = sk_X509_new_null();
    // The stack only borrows the certificate; `recipient` keeps ownership and must live until
    // CMS_encrypt is done.
    sk_X509_push(recips, recipient.get());
    BioPtr in(BIO_new_mem_buf(inner.data(), static_cast<int>(inner.size())));
    // AES-256 encrypts the content under a fresh key, which is itself encrypted for the
    // recipient's certificate.
    CmsPtr env(CMS_encrypt(recips, in.get(), EVP_aes_256_cbc(), CMS_BINARY));
    sk_X509_free(recips);
    if (!env) return -3;
    BioPtr mem(BIO_new(BIO_s_mem()));
    std::string der;
    if (i2d_CMS_bio(mem.get(), env.get()) <= 0 || !BioBytes(mem.get(), der)) return -2;
    return Give(sealed, der.data(), der.size()) ? 0 : -2;
}

int QornGCAUnsealData(const char* password, const unsigned char* cert, TParamRd* pvk,
                      const unsigned char* sealed, int sealedLen, TParamRd* content, TParamRd* senderCert,
                      TParamRd* signature) {
    if (!gInitialised) return -9;
    if (!Unset(content) || !Unset(senderCert) || !Unset(signature)) return -6;
    X509Ptr own = ReadCert(cert);
    KeyPtr key;
    // The own certificate and key are checked before the envelope, so -2 takes precedence over -1
    // when both are bad.
    if (!own || ReadKey(pvk, password, key) != KeyResult::Ok) return -2;
    if (!sealed || sealedLen <= 0) return -1;
    BioPtr in(BIO_new_mem_buf(sealed, sealedLen));
    CmsPtr env(d2i_CMS_bio(in.get(), nullptr));
    if (!env || OBJ_obj2nid(CMS_get0_type(env.get())) != NID_pkcs7_enveloped) return -1;
    BioPtr out(BIO_new(BIO_s_mem()));
    // The certificate lets OpenSSL find the recipient entry that this key can open.
    if (!CMS_decrypt(env.get(), key.get(), own.get(), nullptr, out.get(), CMS_BINARY)) return -1;
    std::string inner;
    if (!BioBytes(out.get(), inner)) return -3;
    // The decrypted content must itself be signed data, as QornGCASealData produces it.
    switch (VerifyCms(reinterpret_cast<const unsigned char*>(inner.data()), static_cast<int>(inner.size()),
                      content, senderCert, signature)) {
    case VerifyResult::Ok:
        return 0;
    case VerifyResult::Memory:
        Release(content);
        Release(senderCert);
        Release(signature);
        return -3;
    default:
        // A bad inner format or signature gives the same -1 as a bad envelope; the outputs are
        // still unset then.
        return -1;
    }
}

int QornBase64Encode(const unsigned char* plain, int len, TParamRd* out) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Unlike the certificate calls, the Base64 calls write into a buffer that the caller has
    // already allocated.
    if (!plain || len <= 0 || !out || !out->Data) return -1;
    // Four characters for each started group of three bytes, plus the line feed: 4 bytes need 2 *
    // 4 + 1 = 9. The caller's buffer must hold that many.
    std::size_t need = static_cast<std::size_t>((len + 2) / 3) * 4 + 1;
    if (need > static_cast<std::size_t>(len) * 3 + 4) return -1;
    unsigned char* d = out->Data;
    int i = 0;
    for (; i + 2 < len; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" gives 19, 22, 5, 46, which
        // is "TWFu".
        unsigned v = (plain[i] << 16) | (plain[i + 1] << 8) | plain[i + 2];
        *d++ = kAlphabet[(v >> 18) & 63];
        *d++ = kAlphabet[(v >> 12) & 63];
        *d++ = kAlphabet[(v >> 6) & 63];
        *d++ = kAlphabet[v & 63];
    }
    // One byte left fills two characters, the missing bits being zero: "M" becomes "TQ==".
    if (len - i == 1) {
        unsigned v = plain[i] << 16;
        *d++ = kAlphabet[(v >> 18) & 63];
        *d++ = kAlphabet[(v >> 12) & 63];
        *d++ = '=';
        *d++ = '=';
    } else if (len - i == 2) {
        // Two bytes left fill three characters: "Ma" becomes "TWE=".
        unsigned v = (plain[i] << 16) | (plain[i + 1] << 8);
        *d++ = kAlphabet[(v >> 18) & 63];
        *d++ = kAlphabet[(v >> 12) & 63];
        *d++ = kAlphabet[(v >> 6) & 63];
        *d++ = '=';
    }
    *d++ = '\n';
    // The length counts the final line feed; no terminating NUL is written.
    out->Length = static_cast<std::int32_t>(d - out->Data);
    return 0;
}

int QornBase64Decode(const unsigned char* b64, int len, TParamRd* out) {
    if (!b64 || len <= 0 || !out || !out->Data) return -1;
    unsigned char* d = out->Data;
    // The accumulator's low `bits` bits are waiting for output; older bits may shift out at the
    // top, as they have been written already.
    unsigned acc = 0;
    int bits = 0;
    bool ended = false;
    for (int i = 0; i < len; ++i) {
        unsigned char c = b64[i];
        // Line breaks and blanks are skipped anywhere, so wrapped text decodes too.
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        // Accepts a length that includes the text's terminating NUL; a NUL elsewhere is an error.
        if (c == 0 && i == len - 1) break;
        int v = vkr::Base64Value(c);
        // Once padding has begun, a further data character is an error.
        if (v < 0 || ended) return -1;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // After "TW" 12 bits are held: the upper 8 give 0x4D, "M", and 4 remain for the next byte.
        if (bits >= 8) {
            bits -= 8;
            *d++ = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    // Groups of four, three or two characters leave 0, 2 or 4 bits, which are dropped; one
    // character leaves 6, too few for a byte.
    if (bits >= 6) return -1; // a lone character at the end
    out->Length = static_cast<std::int32_t>(d - out->Data);
    return 0;
}

} // extern "C"
