#pragma once
// The signed-data class: signs bytes with the signing key of the user's card
// and gives the attached PKCS#7 signed data as bytes and Base64.

#include "native/signing/Conversions.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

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
    bool silent_ = false;
};

// Signs data with the card: opens the module and a session, reads
// certificate 1, lets the card sign the SHA-1 digest with key 1 and builds
// the PKCS#7 signed data (attached, SHA-1, the card's certificate, no
// attributes). pin is in the ANSI code page. Answers 0 or a status code.
std::uint32_t SignWithCard(const Bytes& data, const std::string& pin, bool silent, Bytes& result);
// Builds the PKCS#7 signed data around a signature made elsewhere.
bool BuildSignedData(const Bytes& content, const Bytes& certDer, const Bytes& signature, Bytes& der);

} // namespace vsc
