#pragma once
// The signed-data class: signs bytes with the signing key of the user's card
// and gives the attached PKCS#7 signed data as bytes and Base64.

#include "native/signing/Conversions.h"
#include "native/signing/KeyStore.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

#include "native/signing/icclibP11.h"
#include <initializer_list>

namespace vsc {

class CSignedData final : public SafeObject<CSignedData, ISignedData, IID_ISignedData> {
public:
    HRESULT MakeSignedData(const BSTR& pin, std::int32_t* rcode) override;
    HRESULT get_SignedData(Variant* out) override;
    HRESULT get_signedDataB64(Variant* out) override;
    HRESULT get_content(Variant* out) override;
    HRESULT put_content(const Variant& value) override;
    HRESULT Reset() override;
    HRESULT InitializeCAPI(const BSTR& provider, const BSTR& container, std::int32_t keySpec,
                           const Variant& keyHash, std::int32_t* rcode) override;
    HRESULT ReadSignatureCert(std::int32_t* rcode) override;
    HRESULT get_SignatureCert(Variant* out) override;
    HRESULT put_silentMode(const BSTR& value) override;

private:
    Bytes content_;
    bool hasContent_ = false;
    Bytes signedData_;
    std::int32_t mode_ = 0;
    std::int32_t keySpec_ = 0;
    Bytes signatureCert_;
    StoreEntry storeEntry_;
    bool silent_ = false;
};

// Opens the card module and a session on the chosen slot (silent: the last
// slot with a token; else the card selection when needed); closes what it
// opened when it fails. 0x9000 or the card layer's code.
std::uint32_t OpenCard(bool silent, icclibP11::Session*& session);
// Closes the session (when there is one) and the module.
void CloseCard(icclibP11::Session*& session);
// Certificate index of the card (length first, then the bytes).
std::uint32_t ReadCardCertificate(icclibP11::Session* session, int index, Bytes& cert);

// Opens the card, reads the first of the certificates indices that the card
// has, and closes it again: 0, kNotCertificate or the card layer's code.
std::uint32_t ReadCertificateFromCard(bool silent, std::initializer_list<int> indices, Bytes& cert);

// Signs data with the card: opens the module and a session, reads
// certificate 1, lets the card sign the SHA-1 digest with key 1 and builds
// the PKCS#7 signed data (attached, SHA-1, the card's certificate, no
// attributes). pin is in the ANSI code page. Answers 0 or a status code.
// withCardSN signs, in place of the closing "</TBS>" and NUL of the data,
// "<CardSN>serial</CardSN></TBS>" and a NUL, with the token's serial number.
std::uint32_t SignWithCard(const Bytes& data, const std::string& pin, bool silent, Bytes& result,
                           bool withCardSN = false);
// Checks the signature of signed data against the certificate it carries:
// 0, 0xCC06 for a signature that does not match, 0xCC09 for bytes that are
// no signed data.
std::uint32_t VerifySignedMessage(const Bytes& message);
// The steps of InitializeCAPI of the signing classes after their Reset: the
// provider and container names (0x86200001, 0x86200002); then, with
// storeMode set, the certificate of the key store whose key identifier is
// keyHash and its container (codes of FindStoreCertificate and
// AcquireStoreContainer).
std::uint32_t InitializeStoreKey(const BSTR& provider, const BSTR& container, const Variant& keyHash,
                                 bool& storeMode, StoreEntry& entry, std::uint32_t& lastError);
// Builds the PKCS#7 signed data around a signature made elsewhere.
bool BuildSignedData(const Bytes& content, const Bytes& certDer, const Bytes& signature, Bytes& der);

} // namespace vsc
