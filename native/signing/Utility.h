#pragma once
// The utility class: conversions between bytes, text, hexadecimal and
// Base64; the pick of a certificate of the user's key store with the facts
// that InitializeCAPI takes; the smart-card service check; texts of status
// codes.

#include "native/signing/KeyStore.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

#include <functional>

namespace vsc {

// The key-usage filter: two-letter codes (ds nr ke de ka ks cs eo do) joined
// all by "|" (any of them) or all by "&" (all of them), or one code alone.
class KeyUsageUtil {
public:
    static bool ValidFilter(const std::string& filter);
    // The test of one certificate: one without key usage passes; with "|"
    // any requested bit is enough, otherwise all are needed. usage is the
    // 16-bit key usage, its first byte low.
    static bool Passes(const std::string& filter, bool hasKeyUsage, std::uint16_t usage);
    static bool Passes(const std::string& filter, X509* cert);
};

// Chooses one certificate of the store: the index, or -1 when the user
// closes the choice without one. The default is a window of the library;
// SetCertChooser puts another in its place and gives back the one before.
using CertChooser = std::function<int(const std::string& title, const std::vector<StoreEntry>& certs)>;
CertChooser SetCertChooser(CertChooser chooser);
// The window: the certificates by subject, single selection.
int ChooseCertInDialog(const std::string& title, const std::vector<StoreEntry>& certs);

class CUtility final : public SafeObject<CUtility, IUtility, IID_IUtility> {
public:
    HRESULT get_varData(Variant* out) override;
    HRESULT get_bstrHexData(Variant* out) override;
    HRESULT get_bstrBase64Data(Variant* out) override;
    HRESULT SetBase64Data(const Variant& v, std::int32_t* rcode) override;
    HRESULT SetData(const Variant& v, std::int32_t* rcode) override;
    HRESULT SetHexData(const Variant& v, std::int32_t* rcode) override;
    HRESULT get_bstrData(Variant* out) override;
    HRESULT SelectCertFromMYSystemStoreByDlg(std::int32_t filterEnabled, const Variant& filter,
                                             std::int32_t* rcode) override;
    HRESULT get_ProviderType(Variant* out) override;
    HRESULT get_KeyHash(Variant* out) override;
    HRESULT get_ProviderName(Variant* out) override;
    HRESULT get_ContainerName(Variant* out) override;
    HRESULT get_KeySpec(Variant* out) override;
    HRESULT GetFileVersion(const BSTR& fileName, std::int32_t* rcode) override;
    HRESULT get_bstrFileVersion(Variant* out) override;
    HRESULT CheckSCEnv(std::int32_t* rcode) override;
    HRESULT GetErrorMessage(std::uint32_t code, Variant* out) override;
    HRESULT SetDisplayLang(std::uint32_t lang) override;

private:
    // Clears the forms, takes the bytes of v and fills the forms from what
    // decode makes of them; rcode is the code of taking the bytes.
    HRESULT SetDecoded(const Variant& v, std::int32_t* rcode, Bytes (*decode)(const Bytes&));
    void Fill(const Bytes& bytes);
    void Clear();
    static HRESULT Copy(const Variant& field, Variant* out);

    std::uint32_t displayLanguage_ = 0x401;
    Variant base64Data_, hexData_, data_, textData_, fileVersion_;
    Variant providerType_, providerName_, containerName_, keySpec_, keyHash_;
};

} // namespace vsc
