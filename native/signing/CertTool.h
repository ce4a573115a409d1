#pragma once
// The certificate tool: loads one X.509 certificate and reads its fields,
// among them the government PKI attributes of the subject directory
// attributes extension (card type, certificate type, holder identifier).

#include "native/signing/Conversions.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

#include <openssl/x509.h>

namespace vsc {

class CCertTool final : public SafeObject<CCertTool, ICertTool, IID_ICertTool> {
public:
    ~CCertTool();

    HRESULT SetCertificate(const Variant& cert, std::int32_t* rcode) override;
    HRESULT get_bstrCertSN(Variant* out) override;
    HRESULT get_bstrIssuer(Variant* out) override;
    HRESULT get_bstrSubject(BSTR* out) override;
    HRESULT get_bstrGPKICardType(Variant* out) override;
    HRESULT get_bstrGPKICertHolderID(Variant* out) override;
    HRESULT get_bstrNotBefore(Variant* out) override;
    HRESULT get_bstrNotAfter(Variant* out) override;
    HRESULT get_bstrSubjectAltName(Variant* out) override;
    HRESULT get_bstrGPKICertType(Variant* out) override;
    HRESULT get_varSubDirAttr(Variant* out) override;
    HRESULT GetSubjectDirectoryAttributeByOID(const BSTR& oid, std::int32_t* rcode) override;
    HRESULT get_varRSAPublicKey(Variant* out) override;
    HRESULT get_bstrSubjectB64(Variant* out) override;

private:
    void Free();
    bool NothingLoaded(vkr::com::Variant* out) const;

    X509* cert_ = nullptr;
    Variant subDirAttr_;
};

// A name as X.500 text: RDNs in their encoded order, ", " between them,
// " + " inside a multi-valued one, short attribute names, values quoted
// where they hold special characters. lastFirst puts the RDNs in the reverse
// of their encoded order.
std::u16string NameToX500(const X509_NAME* name, bool lastFirst = false);
// The value of a known attribute of the subject directory attributes
// ("" when absent).
std::u16string ReadSubDirAttr(X509* cert, const std::string& oid);

} // namespace vsc
