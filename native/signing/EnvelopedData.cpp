/*
 * Implements both directions of enveloped data around two buffers, plain_ and enveloped_. To
 * encrypt, a caller adds recipients, sets the plain content, calls EncryptContent and reads the
 * Base64 result; to decrypt, it sets the Base64 message, calls DecryptEnvelopedData and reads the
 * plain content. Decryption goes to the card unless InitializeCAPI has switched the object to the
 * key store. The methods return S_OK even on failure: the outcome is in rcode, and for some
 * failures a further code is kept for get_LastError.
 */
#include "native/signing/EnvelopedData.h"

#include "native/signing/SignedData.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

namespace vsc {

using namespace vkr::com;

namespace {

// Gives a message that the caller must free, or null. The type check has to come first because the
// content of a PKCS7 is a union, and the callers read d.enveloped without testing again.
PKCS7* ParseEnveloped(const Bytes& der) {
    const unsigned char* p = der.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    if (p7 && !PKCS7_type_is_enveloped(p7)) {
        PKCS7_free(p7);
        p7 = nullptr;
    }
    return p7;
}

std::uint32_t LastOpensslError() {
    // Takes the newest entry of the OpenSSL error queue and empties the queue, so that a later
    // failure does not report an old error.
    unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    return static_cast<std::uint32_t>(e);
}

// True when the recipient entry names the certificate (issuer and serial).
bool Names(PKCS7_RECIP_INFO* ri, X509* cert) {
    // Both parts are needed, since a serial number is unique only within one issuer.
    return X509_NAME_cmp(ri->issuer_and_serial->issuer, X509_get_issuer_name(cert)) == 0 &&
           ASN1_INTEGER_cmp(ri->issuer_and_serial->serial, X509_get0_serialNumber(cert)) == 0;
}

// The content of enveloped data under a content key already decrypted.
bool DecryptContent(PKCS7* p7, const Bytes& key, Bytes& out) {
    PKCS7_ENC_CONTENT* ec = p7->d.enveloped->enc_data;
    const EVP_CIPHER* cipher = EVP_get_cipherbyobj(ec->algorithm->algorithm);
    // The key length must fit the cipher named in the message, for example 24 bytes for
    // Triple-DES, because the init call below reads that many bytes from key whatever its size.
    if (!cipher || !ec->enc_data || static_cast<int>(key.size()) != EVP_CIPHER_get_key_length(cipher))
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher is set first so that the initialization vector can be taken from the algorithm
    // parameters; the key follows with a null vector, which keeps the one just set.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_asn1_to_param(ctx, ec->algorithm->parameter) > 0 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nullptr) == 1;
    const int n = ASN1_STRING_length(ec->enc_data);
    // Decryption may need up to one block more than the input. With 8-byte blocks, 24 bytes
    // holding 20 bytes of content give 16 from the update and 4 from the final call, and the
    // buffer is then cut to 20.
    out.assign(static_cast<std::size_t>(n) + 32, 0);
    int len = 0, fin = 0;
    ok = ok && EVP_DecryptUpdate(ctx, out.data(), &len, ASN1_STRING_get0_data(ec->enc_data), n) == 1 &&
         EVP_DecryptFinal_ex(ctx, out.data() + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<std::size_t>(len + fin) : 0);
    return ok;
}

} // namespace

CEnvelopedData::~CEnvelopedData() {
    FreeRecipients();
    std::fill(plain_.begin(), plain_.end(), 0);
}

void CEnvelopedData::FreeRecipients() {
    for (X509* x : recipients_)
        X509_free(x);
    // The list owns its certificates through raw pointers, so it must be emptied once they are
    // freed; otherwise the destructor would free them again after a Reset.
    recipients_.clear();
}

HRESULT CEnvelopedData::AddRecipient(const Variant& certificate, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    Bytes b;
    *rcode = static_cast<std::int32_t>(kNotCertificate);
    if (CONVTARRAYUI1(certificate, b) != 0 || b.empty()) return S_OK;
    // A DER certificate starts with byte 0x30, whose top six bits are 12, the Base64 letter M. A
    // first character of M or a dash thus means Base64 or PEM text, while raw DER starts with the
    // character 0 and is left alone.
    if (b[0] == 'M' || b[0] == '-') b = Base64::Decode(b.data(), b.size());
    X509Ptr cert = ParseCertificate(b);
    if (!cert) return S_OK;
    // Ownership passes to recipients_, which frees the certificate in FreeRecipients.
    recipients_.push_back(cert.release());
    *rcode = 0;
    return S_OK;
}

HRESULT CEnvelopedData::EncryptContent(std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    if (recipients_.empty()) {
        *rcode = static_cast<std::int32_t>(kCertificateNotSet);
        return S_OK;
    }
    // Empty content counts as not set, even when put_Plain has stored it.
    if (!hasPlain_ || plain_.empty()) {
        *rcode = static_cast<std::int32_t>(kEnvelopedDataNotSet);
        return S_OK;
    }
    // The stack only borrows the certificates. It is released with sk_X509_free, which leaves them
    // alone, because recipients_ still owns them.
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (X509* x : recipients_)
        sk_X509_push(certs, x);
    // The BIO reads straight from plain_ without a copy, so plain_ must not change before
    // BIO_free.
    BIO* in = BIO_new_mem_buf(plain_.data(), static_cast<int>(plain_.size()));
    // PKCS7_BINARY keeps the content byte for byte; without it line ends would be converted as for
    // text.
    PKCS7* p7 = PKCS7_encrypt(certs, in, EVP_des_ede3_cbc(), PKCS7_BINARY);
    unsigned char* der = nullptr;
    int n = p7 ? i2d_PKCS7(p7, &der) : 0;
    if (n > 0) {
        enveloped_.assign(der, der + n);
        *rcode = 0;
    } else {
        lastError_ = LastOpensslError();
        *rcode = static_cast<std::int32_t>(kFailedToEncrypt);
    }
    OPENSSL_free(der);
    PKCS7_free(p7);
    BIO_free(in);
    sk_X509_free(certs);
    return S_OK;
}

// Drops the recipients, both buffers and the certificate and returns to card mode. The silent
// setting and the last error survive.
HRESULT CEnvelopedData::Reset() {
    FreeRecipients();
    std::fill(plain_.begin(), plain_.end(), 0);
    plain_.clear();
    hasPlain_ = false;
    enveloped_.clear();
    mode_ = 0;
    encryptionCert_.clear();
    return S_OK;
}

HRESULT CEnvelopedData::DecryptEnvelopedData(const BSTR* pinText, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    if (!pinText) {
        *rcode = static_cast<std::int32_t>(kWrongPinLength);
        return S_OK;
    }
    if (enveloped_.empty()) {
        *rcode = static_cast<std::int32_t>(kEnvelopedDataNotSet);
        return S_OK;
    }
    std::string pin = AnsiPin(*pinText);
    std::uint32_t code = mode_ == 1 ? DecryptWithStore(pin) : DecryptWithCard(pin);
    Wipe(pin);
    *rcode = static_cast<std::int32_t>(code);
    return S_OK;
}

// The value of code steers both loops: kNoMatchedCertificate means the search goes on. The first
// store certificate named by a recipient entry settles the result, and no other entry is tried if
// its key cannot be opened or fails to decrypt.
std::uint32_t CEnvelopedData::DecryptWithStore(const std::string& pin) {
    PKCS7* p7 = ParseEnveloped(enveloped_);
    if (!p7) {
        lastError_ = LastOpensslError();
        return kFailedToDecrypt;
    }
    std::vector<StoreEntry> entries;
    std::uint32_t code = kNoMatchedCertificate;
    if (!OpenStore(entries, lastError_)) code = kFailedToDecrypt;
    STACK_OF(PKCS7_RECIP_INFO)* ris = p7->d.enveloped->recipientinfo;
    for (int i = 0; code == kNoMatchedCertificate && i < sk_PKCS7_RECIP_INFO_num(ris); ++i) {
        PKCS7_RECIP_INFO* ri = sk_PKCS7_RECIP_INFO_value(ris, i);
        for (const StoreEntry& e : entries) {
            X509Ptr owned = ParseCertificate(e.CertDer);
            X509* cert = owned.get();
            if (!cert || !Names(ri, cert)) continue;
            std::uint32_t status = 0;
            EVP_PKEY* key = OpenStoreKey(e, pin, status);
            code = kFailedToDecrypt;
            if (!key) {
                lastError_ = status;
            } else {
                BIO* out = BIO_new(BIO_s_mem());
                if (PKCS7_decrypt(p7, key, cert, out, PKCS7_BINARY) == 1) {
                    char* data = nullptr;
                    long n = BIO_get_mem_data(out, &data);
                    // The memory belongs to the BIO, so it is copied before BIO_free.
                    plain_.assign(data, data + n);
                    hasPlain_ = true;
                    code = 0;
                } else {
                    lastError_ = LastOpensslError();
                }
                BIO_free(out);
                EVP_PKEY_free(key);
            }
            break;
        }
    }
    PKCS7_free(p7);
    return code;
}

// The card decrypts the content key; the content is then decrypted here,
// so that the clear key never goes through another key.
std::uint32_t CEnvelopedData::DecryptWithCard(const std::string& pin) {
    PKCS7* p7 = ParseEnveloped(enveloped_);
    if (!p7) {
        lastError_ = LastOpensslError();
        return kFailedToDecrypt;
    }
    icclibP11::Session* session = nullptr;
    std::uint32_t code = OpenCard(silent_, session);
    if (code != icclibP11::kOk) {
        PKCS7_free(p7);
        return code;
    }
    // Runs once; each break leads to the cleanup below, so the session is closed and the message
    // freed whatever step fails. A return from inside would skip both.
    do {
        // The encryption certificate, or the only one of a card with one key
        // pair.
        Bytes certDer;
        // Any failure with certificate 2 leads to certificate 1, and the code of the last attempt
        // is the one returned.
        if ((code = ReadCardCertificate(session, 2, certDer)) != icclibP11::kOk &&
            (code = ReadCardCertificate(session, 1, certDer)) != icclibP11::kOk)
            break;
        X509Ptr cert = ParseCertificate(certDer);
        if (!cert) {
            code = kNotCertificate;
            break;
        }
        PKCS7_RECIP_INFO* match = nullptr;
        STACK_OF(PKCS7_RECIP_INFO)* ris = p7->d.enveloped->recipientinfo;
        for (int i = 0; !match && i < sk_PKCS7_RECIP_INFO_num(ris); ++i)
            if (Names(sk_PKCS7_RECIP_INFO_value(ris, i), cert.get()))
                match = sk_PKCS7_RECIP_INFO_value(ris, i);
        if (!match) {
            code = kNoMatchedCertificate;
            break;
        }
        const unsigned char* enc = ASN1_STRING_get0_data(match->enc_key);
        const unsigned long encLen = static_cast<unsigned long>(ASN1_STRING_length(match->enc_key));
        // Key 2 decrypts, or key 1 when the card has no key 2 or key 2
        // cannot; a refused PIN is not tried on a second key.
        Bytes key;
        for (int keyIndex : {2, 1}) {
            unsigned long len = 0;
            // The call with a null buffer asks for the length; the second call fills the buffer,
            // which is then cut to the length actually returned.
            code = icclibP11::Decrypt(session, keyIndex, enc, encLen, nullptr, len, pin.data(), pin.size());
            if (code != icclibP11::kOk) {
                if (code == 0x8308 && keyIndex == 2) continue;
                break;
            }
            key.assign(len, 0);
            code =
                icclibP11::Decrypt(session, keyIndex, enc, encLen, key.data(), len, pin.data(), pin.size());
            if (code == icclibP11::kOk) {
                key.resize(len);
                break;
            }
            std::fill(key.begin(), key.end(), 0);
            key.clear();
        }
        if (code != icclibP11::kOk) break;
        Bytes out;
        if (DecryptContent(p7, key, out)) {
            plain_ = std::move(out);
            hasPlain_ = true;
            code = 0;
        } else {
            lastError_ = LastOpensslError();
            code = kFailedToDecrypt;
        }
        // The content key is overwritten whether or not the content could be decrypted.
        std::fill(key.begin(), key.end(), 0);
    } while (false);
    CloseCard(session);
    PKCS7_free(p7);
    return code;
}

HRESULT CEnvelopedData::get_EncryptionCertB64(BSTR* out) {
    if (out) *out = encryptionCert_.empty() ? BSTR() : Base64::Encode(encryptionCert_);
    return S_OK;
}

HRESULT CEnvelopedData::get_EncryptionCert(Variant* out) {
    if (out) *out = encryptionCert_.empty() ? Variant::Empty() : Variant::Bytes(encryptionCert_);
    return S_OK;
}

HRESULT CEnvelopedData::get_LastError(Variant* out) {
    if (out) *out = Variant::Int(static_cast<std::int32_t>(lastError_), VT_INT);
    return S_OK;
}

HRESULT CEnvelopedData::get_PlainBSTR(Variant* out) {
    if (out)
        *out = Variant::Text(
            Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(plain_.data()), plain_.size())));
    return S_OK;
}

HRESULT CEnvelopedData::get_Plain(Variant* out) {
    if (out) *out = Variant::Bytes(plain_);
    return S_OK;
}

// The old message is dropped first, as it no longer belongs to the new content. If the value
// cannot be converted, the previous content stays in place.
HRESULT CEnvelopedData::put_Plain(const Variant& value) {
    enveloped_.clear();
    Bytes b;
    if (CONVTARRAYUI1(value, b) == 0) {
        plain_ = std::move(b);
        hasPlain_ = true;
    }
    return S_OK;
}

HRESULT CEnvelopedData::get_EnvelopDataB64(Variant* out) {
    if (out) *out = enveloped_.empty() ? Variant::Empty() : Variant::Text(Base64::Encode(enveloped_));
    return S_OK;
}

HRESULT CEnvelopedData::put_EnvelopDataB64(const Variant& value) {
    Bytes b;
    // Text that does not decode leaves enveloped_ empty, and DecryptEnvelopedData then reports
    // kEnvelopedDataNotSet.
    if (CONVTARRAYUI1(value, b) == 0) enveloped_ = Base64::Decode(b.data(), b.size());
    return S_OK;
}

HRESULT CEnvelopedData::ReadEncryCert(std::int32_t* rcode) {
    return ReadEncryptionCert(rcode);
}

HRESULT CEnvelopedData::ReadEncryptionCert(std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // In store mode nothing is read here: the certificate was chosen by InitializeCAPI, and this
    // only tells whether one was found.
    if (mode_ == 1) {
        *rcode = encryptionCert_.empty() ? static_cast<std::int32_t>(kNoEncryptionCert) : 0;
        return S_OK;
    }
    Bytes cert;
    std::uint32_t s = ReadCertificateFromCard(silent_, {2, 1}, cert);
    if (s == 0) encryptionCert_ = std::move(cert);
    *rcode = static_cast<std::int32_t>(s);
    return S_OK;
}

HRESULT CEnvelopedData::InitializeCAPI(const BSTR&, const BSTR&, std::int32_t keySpec, const Variant& keyHash,
                                       std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // Reset must come before the mode is set, because it puts the mode back to 0. It also discards
    // recipients and content, so those have to be supplied after this call.
    Reset();
    mode_ = 1;
    std::vector<StoreEntry> entries;
    if (!OpenStore(entries, lastError_)) {
        *rcode = static_cast<std::int32_t>(0x86200005);
        return S_OK;
    }
    *rcode = 0;
    // A keySpec of -1 only selects the store; no certificate is looked up, and encryptionCert_
    // stays empty.
    if (keySpec == -1) return S_OK;
    Bytes hash;
    if (keyHash.vt != VT_ERROR && keyHash.vt != VT_EMPTY && CONVTARRAYUI1(keyHash, hash) != 0) {
        *rcode = static_cast<std::int32_t>(0x86200003);
        return S_OK;
    }
    *rcode = static_cast<std::int32_t>(0x86200004);
    // Without a hash the result is the mismatch code, although the object stays in store mode.
    if (hash.empty()) return S_OK;
    for (const StoreEntry& e : entries)
        if (e.KeyHash == hash) {
            encryptionCert_ = e.CertDer;
            *rcode = 0;
            break;
        }
    return S_OK;
}

HRESULT CEnvelopedData::put_silentMode(const BSTR& value) {
    // Just these two spellings turn silent mode on; any other value, "True" included, turns it
    // off.
    silent_ = value == u"TRUE" || value == u"true";
    return S_OK;
}

} // namespace vsc
