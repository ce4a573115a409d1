/*
 * Makes and checks PKCS#7 signed messages, with the key on a card or in the user's store.
 * CSignedData holds the content and chooses the path by mode_: 0 is the card, 1 the store. Both
 * paths sign a SHA-1 digest and end in BuildSignedData. InitializeCAPI selects the store but
 * resets the object first, so it has to come before put_content, and put_content before
 * MakeSignedData. The methods of CSignedData return S_OK even on failure; the outcome is in rcode.
 */
#include "native/signing/SignedData.h"

#include "native/signing/icclibP11.h"
#include "platform/core/Big5.h"

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

namespace vsc {

using namespace vkr::com;

namespace {

// True when signature is the certificate key's RSA PKCS#1 v1.5 signature of
// the SHA-1 digest.
bool SignatureMatches(X509* cert, const unsigned char* hash, const Bytes& signature) {
    // The key is borrowed from the certificate and must not be freed. A certificate without a
    // readable key leaves ctx null, and the result is false.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    bool ok = ctx && EVP_PKEY_verify_init(ctx) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
              EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) > 0 &&
              EVP_PKEY_verify(ctx, signature.data(), signature.size(), hash, SHA_DIGEST_LENGTH) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

} // namespace

// On failure the module is closed here, so callers just return. After success they must call
// CloseCard on every path.
std::uint32_t OpenCard(bool silent, icclibP11::Session*& session) {
    int index = 0;
    // Silent mode lets the module choose the slot; otherwise the user picks it in a dialog.
    std::uint32_t s = silent ? icclibP11::OpenModule(index) : icclibP11::SelectSlotByDialog(index);
    if (s == icclibP11::kOk) s = icclibP11::OpenSession(index, session);
    if (s != icclibP11::kOk) icclibP11::CloseModule();
    return s;
}

// The session goes before the module it belongs to.
void CloseCard(icclibP11::Session*& session) {
    if (session) icclibP11::CloseSession(session);
    icclibP11::CloseModule();
}

std::uint32_t ReadCardCertificate(icclibP11::Session* session, int index, Bytes& cert) {
    unsigned long len = 0;
    // The first call, without a buffer, only asks for the length; the second fills the buffer and
    // may shorten it. The bytes count only if kOk is returned.
    std::uint32_t s = icclibP11::ReadCertificate(session, index, nullptr, len);
    if (s != icclibP11::kOk) return s;
    cert.assign(len, 0);
    s = icclibP11::ReadCertificate(session, index, cert.data(), len);
    cert.resize(len);
    return s;
}
// Tries the indices in the given order and stops at the first that can be read. If none can, the
// status of the last attempt is returned.
std::uint32_t ReadCertificateFromCard(bool silent, std::initializer_list<int> indices, Bytes& cert) {
    icclibP11::Session* session = nullptr;
    std::uint32_t s = OpenCard(silent, session);
    if (s != icclibP11::kOk) return s;
    for (int index : indices)
        if ((s = ReadCardCertificate(session, index, cert)) == icclibP11::kOk) break;
    CloseCard(session);
    if (s != icclibP11::kOk) return s;
    return ParseCertificate(cert) ? 0 : kNotCertificate;
}

// Embeds the content and adds no signed attributes, so signature must be the RSA signature of the
// SHA-1 digest of exactly these content bytes. It is not checked here. der is written only on
// success.
bool BuildSignedData(const Bytes& content, const Bytes& certDer, const Bytes& signature, Bytes& der) {
    X509Ptr cert = ParseCertificate(certDer);
    if (!cert) return false;
    PKCS7* p7 = PKCS7_new();
    // The message takes its own reference to the certificate; cert still releases its own at the
    // end.
    bool ok = p7 && PKCS7_set_type(p7, NID_pkcs7_signed) && PKCS7_add_certificate(p7, cert.get());
    PKCS7_SIGNER_INFO* si = ok ? PKCS7_SIGNER_INFO_new() : nullptr;
    if (si) {
        ok = ASN1_INTEGER_set(si->version, 1) &&
             X509_NAME_set(&si->issuer_and_serial->issuer, X509_get_issuer_name(cert.get()));
        if (ok) {
            // The new signer info comes with an empty serial number, which is freed before being
            // replaced. The copy is needed because the certificate owns the original.
            ASN1_INTEGER_free(si->issuer_and_serial->serial);
            si->issuer_and_serial->serial = ASN1_INTEGER_dup(X509_get0_serialNumber(cert.get()));
            ok = si->issuer_and_serial->serial != nullptr;
        }
        ok = ok && X509_ALGOR_set0(si->digest_alg, OBJ_nid2obj(NID_sha1), V_ASN1_NULL, nullptr);
        // The signature algorithm is the certificate's public-key algorithm.
        ASN1_OBJECT* keyAlg = nullptr;
        // keyAlg points into the certificate, so the signer info is given a duplicate.
        ok = ok &&
             X509_PUBKEY_get0_param(&keyAlg, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert.get())) &&
             X509_ALGOR_set0(si->digest_enc_alg, OBJ_dup(keyAlg), V_ASN1_NULL, nullptr);
        ok = ok && ASN1_STRING_set(si->enc_digest, signature.data(), static_cast<int>(signature.size()));
        // The digest algorithm must be set before this call, which also enters it in the message's
        // own list of digest algorithms.
        if (ok && PKCS7_add_signer(p7, si)) {
            si = nullptr; // owned by p7 now
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    // After a successful hand-over si is null and nothing happens; otherwise this frees a signer
    // that the message never took.
    PKCS7_SIGNER_INFO_free(si);
    if (ok) ok = PKCS7_content_new(p7, NID_pkcs7_data);
    if (ok) {
        ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
        ok = os && ASN1_OCTET_STRING_set(os, content.data(), static_cast<int>(content.size()));
        if (ok) {
            PKCS7* inner = p7->d.sign->contents;
            // The inner content starts with an empty octet string. It is freed and replaced by os,
            // which p7 then owns.
            ASN1_OCTET_STRING_free(inner->d.data);
            inner->d.data = os;
        } else {
            ASN1_OCTET_STRING_free(os);
        }
    }
    if (ok) {
        unsigned char* out = nullptr;
        // i2d_PKCS7 allocates the output itself because out is null.
        int n = i2d_PKCS7(p7, &out);
        ok = n > 0;
        if (ok) der.assign(out, out + n);
        OPENSSL_free(out);
    }
    PKCS7_free(p7);
    return ok;
}

// Returns 0xCC09 when the bytes are no signed PKCS#7 message and 0xCC06 when the verification
// fails. No separate content is passed, so a message without embedded content fails as well.
std::uint32_t VerifySignedMessage(const Bytes& message) {
    const unsigned char* p = message.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(message.size()));
    if (!p7 || !PKCS7_type_is_signed(p7)) {
        PKCS7_free(p7);
        return 0xCC09;
    }
    // Takes the content that PKCS7_verify writes out while hashing; it is thrown away afterwards.
    BIO* out = BIO_new(BIO_s_mem());
    // The signer's certificate is taken from the message; its chain is not
    // the message's concern.
    int ok = PKCS7_verify(p7, nullptr, nullptr, nullptr, out, PKCS7_NOVERIFY | PKCS7_BINARY);
    BIO_free(out);
    PKCS7_free(p7);
    return ok == 1 ? 0 : 0xCC06;
}

std::uint32_t InitializeStoreKey(const BSTR& provider, const BSTR& container, const Variant& keyHash,
                                 bool& storeMode, StoreEntry& entry, std::uint32_t& lastError) {
    storeMode = false;
    if (provider.empty()) return 0x86200001;
    if (container.empty()) return 0x86200002;
    // Set before the look-up, so that a certificate that is not found still leaves the caller in
    // store mode. With a name missing, storeMode stays false.
    storeMode = true;
    if (std::uint32_t s = FindStoreCertificate(keyHash, entry, lastError); s != 0) return s;
    return AcquireStoreContainer(provider, container, entry);
}

std::uint32_t SignWithCard(const Bytes& input, const std::string& pin, bool silent, Bytes& result,
                           bool withCardSN) {
    icclibP11::Session* session = nullptr;
    std::uint32_t s = OpenCard(silent, session);
    if (s != icclibP11::kOk) return s;
    std::uint32_t code = 0;
    // A copy, because the card serial may be written into the record before it is signed.
    Bytes data = input;
    // Runs once; each break leads to CloseCard below, so the card is released on failure too.
    do {
        if (withCardSN) {
            // The length is given because the text ends in a zero byte that counts: six characters
            // and the zero make 7.
            static const std::string kTail("</TBS>\0", 7);
            // Room for 16 characters of serial number and a closing zero.
            char serial[17] = {};
            unsigned long len = 16;
            if ((s = icclibP11::GetTokenSerial(session, serial, len)) != icclibP11::kOk) {
                code = s;
                break;
            }
            // Only a record that ends as the authentication record does.
            if (data.size() < kTail.size() || !std::equal(kTail.begin(), kTail.end(), data.end() - 7)) {
                code = kNothingToSign;
                break;
            }
            // The end is cut off and written again behind the serial: with serial 123, "...</TBS>"
            // becomes "...<CardSN>123</CardSN></TBS>", again followed by a zero byte.
            data.resize(data.size() - 7);
            const std::string tail = "<CardSN>" + std::string(serial, len) + "</CardSN></TBS>";
            data.insert(data.end(), tail.begin(), tail.end());
            data.push_back(0);
        }
        Bytes certDer;
        // The certificate is read from index 1, the same index that SignHash uses for the key
        // below.
        if ((s = ReadCardCertificate(session, 1, certDer)) != icclibP11::kOk) {
            code = s;
            break;
        }
        X509Ptr cert = ParseCertificate(certDer);
        if (!cert) {
            code = kNotCertificate;
            break;
        }
        const int bits = EVP_PKEY_get_bits(X509_get0_pubkey(cert.get()));
        if (bits != 1024 && bits != 2048) {
            ShowMessageBox("Fail to get fake key", "Error");
            code = kCardTypeNotSupported;
            break;
        }
        unsigned char hash[SHA_DIGEST_LENGTH];
        // The digest is taken after the serial has been added, so it covers the same bytes that go
        // into the message.
        SHA1(data.data(), data.size(), hash);
        // The PIN is presented only after the record and the certificate have been accepted, so a
        // failure in those costs no PIN attempt.
        if ((s = icclibP11::LoginUser(session, pin.data(), pin.size())) != icclibP11::kOk) {
            code = s;
            break;
        }
        // An RSA signature is as long as the key: 1024 bits give 128 bytes, 2048 bits give 256.
        Bytes signature(static_cast<std::size_t>(bits / 8));
        unsigned long len = signature.size();
        if ((s = icclibP11::SignHash(session, 1, hash, sizeof hash, signature.data(), len, pin.data(),
                                     pin.size())) != icclibP11::kOk) {
            code = s;
            break;
        }
        signature.resize(len);
        // The signature must belong to the certificate put into the message,
        // whose holder the callers compare; a key of another certificate is
        // refused.
        if (!SignatureMatches(cert.get(), hash, signature) ||
            !BuildSignedData(data, certDer, signature, result))
            code = 0x86103002;
    } while (false);
    CloseCard(session);
    return code;
}

// ---------------------------------------------------------------- CSignedData

HRESULT CSignedData::MakeSignedData(const BSTR& pinText, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // Each signing signs the content put last; earlier signed data is never
    // signed over again.
    if (!hasContent_ || content_.empty()) {
        *rcode = static_cast<std::int32_t>(kNothingToSign);
        return S_OK;
    }
    // The local copy of the PIN is wiped after signing, whether or not it succeeded.
    std::string pin = AnsiPin(pinText);
    Bytes result;
    std::uint32_t code;
    if (mode_ == 1)
        code =
            storeEntry_.CertDer.empty() ? 0x86200006 : SignWithStoreKey(content_, storeEntry_, pin, result);
    else
        code = SignWithCard(content_, pin, silent_, result);
    Wipe(pin);
    // A failed signing leaves the signed data of an earlier one in place; rcode tells the
    // difference.
    if (code == 0) signedData_ = std::move(result);
    *rcode = static_cast<std::int32_t>(code);
    return S_OK;
}

HRESULT CSignedData::get_SignedData(Variant* out) {
    if (out) *out = signedData_.empty() ? Variant::Empty() : Variant::Bytes(signedData_);
    return S_OK;
}

HRESULT CSignedData::get_signedDataB64(Variant* out) {
    if (out) *out = signedData_.empty() ? Variant::Empty() : Variant::Text(Base64::Encode(signedData_));
    return S_OK;
}

HRESULT CSignedData::get_content(Variant* out) {
    // hasContent_ tells empty content, returned as an empty byte array, from no content.
    // MakeSignedData refuses both.
    if (out) *out = hasContent_ ? Variant::Bytes(content_) : Variant::Empty();
    return S_OK;
}

HRESULT CSignedData::put_content(const Variant& value) {
    // The old content goes first, so a value that cannot be converted leaves none. The call still
    // returns S_OK, and the next MakeSignedData reports kNothingToSign.
    content_.clear();
    hasContent_ = false;
    if (value.vt == VT_EMPTY) return S_OK;
    Bytes b;
    if (CONVTARRAYUI1(value, b) != 0) return S_OK;
    content_ = std::move(b);
    hasContent_ = true;
    return S_OK;
}

// Returns the object to card mode and forgets the store entry; silent_ keeps its value.
HRESULT CSignedData::Reset() {
    content_.clear();
    hasContent_ = false;
    signedData_.clear();
    mode_ = 0;
    keySpec_ = 0;
    signatureCert_.clear();
    storeEntry_ = StoreEntry{};
    return S_OK;
}

// The key comes from the user's key store; the PIN of the signing opens it.
HRESULT CSignedData::InitializeCAPI(const BSTR& provider, const BSTR& container, std::int32_t keySpec,
                                    const Variant& keyHash, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    Reset();
    bool storeMode = false;
    std::uint32_t lastError = 0;
    std::uint32_t s = InitializeStoreKey(provider, container, keyHash, storeMode, storeEntry_, lastError);
    // Store mode holds even if the look-up failed. The entry without a certificate then makes
    // MakeSignedData return 0x86200006 instead of turning to the card.
    if (storeMode) {
        keySpec_ = keySpec;
        mode_ = 1;
    }
    if (s == 0) signatureCert_ = storeEntry_.CertDer;
    *rcode = static_cast<std::int32_t>(s);
    return S_OK;
}

HRESULT CSignedData::ReadSignatureCert(std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // In store mode the card is not touched, because InitializeCAPI has already set the
    // certificate.
    if (mode_ == 1) {
        *rcode = signatureCert_.empty() ? static_cast<std::int32_t>(0x86200006) : 0;
        return S_OK;
    }
    Bytes cert;
    // Index 1 is also the one SignWithCard uses, so this is the certificate that goes into a
    // message signed by the card.
    std::uint32_t s = ReadCertificateFromCard(silent_, {1}, cert);
    if (s == 0) signatureCert_ = std::move(cert);
    *rcode = static_cast<std::int32_t>(s);
    return S_OK;
}

HRESULT CSignedData::get_SignatureCert(Variant* out) {
    if (out) *out = signatureCert_.empty() ? Variant::Empty() : Variant::Bytes(signatureCert_);
    return S_OK;
}

HRESULT CSignedData::put_silentMode(const BSTR& value) {
    // Only these two spellings turn silent mode on; any other value, "True" included, turns it
    // off.
    silent_ = value == u"TRUE" || value == u"true";
    return S_OK;
}

} // namespace vsc
