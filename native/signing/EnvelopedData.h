/*
 * Keeps one message in clear and in enveloped form, with the settings that decide where its
 * decryption key comes from. Encrypting fills the enveloped buffer from the plain one and
 * decrypting does the reverse, so input must be set before either operation and the result read
 * before Reset.
 */
#pragma once
// The enveloped-data class: encrypts data for one or more certificate
// holders as PKCS#7 enveloped data with Triple-DES, and decrypts such a
// message with the encryption key of the user's card or a key of the user's
// key store.

#include "native/signing/KeyStore.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

namespace vsc {

// ErrorText has a text for each of these six values, so a changed value needs a matching change in
// its table.
inline constexpr std::uint32_t kFailedToEncrypt = 0xE6000006;
inline constexpr std::uint32_t kEnvelopedDataNotSet = 0xE600000E;
inline constexpr std::uint32_t kFailedToDecrypt = 0xE6000011;
inline constexpr std::uint32_t kNoMatchedCertificate = 0xE6000025;
inline constexpr std::uint32_t kWrongPinLength = 0xE6000029;
inline constexpr std::uint32_t kNoEncryptionCert = 0xE600100A;

class CEnvelopedData final : public SafeObject<CEnvelopedData, IEnvelopedData, IID_IEnvelopedData> {
public:
    ~CEnvelopedData();

    HRESULT AddRecipient(const Variant& certificate, std::int32_t* rcode) override;
    HRESULT EncryptContent(std::int32_t* rcode) override;
    HRESULT Reset() override;
    HRESULT DecryptEnvelopedData(const BSTR* pin, std::int32_t* rcode) override;
    HRESULT get_EncryptionCertB64(BSTR* out) override;
    HRESULT get_LastError(Variant* out) override;
    HRESULT get_PlainBSTR(Variant* out) override;
    HRESULT get_Plain(Variant* out) override;
    HRESULT put_Plain(const Variant& value) override;
    HRESULT get_EnvelopDataB64(Variant* out) override;
    HRESULT put_EnvelopDataB64(const Variant& value) override;
    HRESULT ReadEncryCert(std::int32_t* rcode) override;
    HRESULT get_EncryptionCert(Variant* out) override;
    HRESULT InitializeCAPI(const BSTR& provider, const BSTR& container, std::int32_t keySpec,
                           const Variant& keyHash, std::int32_t* rcode) override;
    HRESULT ReadEncryptionCert(std::int32_t* rcode) override;
    HRESULT put_silentMode(const BSTR& value) override;

private:
    std::uint32_t DecryptWithStore(const std::string& pin);
    std::uint32_t DecryptWithCard(const std::string& pin);
    void FreeRecipients();

    // DER bytes; the Base64 form exists only in the property methods.
    Bytes enveloped_;
    // Owned; released by FreeRecipients.
    std::vector<X509*> recipients_;
    Bytes plain_;
    bool hasPlain_ = false;
    // 1 selects the key store, any other value the card.
    std::int32_t mode_ = 0;
    // DER, from the card or the store; empty while none has been found.
    Bytes encryptionCert_;
    // Detail behind a failed operation; success does not clear it.
    std::uint32_t lastError_ = 0;
    bool silent_ = false;
};

} // namespace vsc
