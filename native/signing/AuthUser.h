#pragma once
// The user-authentication class: proves the card holder to a server by
// signing a small record that joins the server's nonce with additional data
// (the PKCS#7 signed data is the credential), and changes the card's user
// PIN.

#include "native/signing/KeyStore.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/VortakSecurityClient.h"

namespace vsc {

// The record to sign, without its closing NUL: the nonce (up to its first
// NUL, with "&", "<" and ">" written as entities so that it cannot end its
// element) and the Base64 text of the additional data.
std::string AuthRecord(const Bytes& nonce, const Bytes& aaData);

class CAuthUser final : public SafeObject<CAuthUser, IAuthUser, IID_IAuthUser> {
public:
    HRESULT MakeCredential(const Variant& nonce, const Variant& aaData, const BSTR* pin,
                           std::int32_t* rcode) override;
    HRESULT get_Credential(Variant* out) override;
    HRESULT InitializeCAPI(const BSTR& provider, const BSTR& container, std::int32_t keySpec,
                           const Variant& keyHash, std::int32_t* rcode) override;
    HRESULT get_CredentialB64(Variant* out) override;
    HRESULT Reset() override;
    HRESULT put_withCardSN(const BSTR& value) override;
    HRESULT SetReinsert(std::int16_t mode, std::int16_t timeout, const BSTR& extParam) override;
    HRESULT ChangePin(const BSTR* oldPin, const BSTR* newPin, std::int32_t* rcode) override;
    HRESULT get_LastError(Variant* out) override;
    HRESULT put_silentMode(const BSTR& value) override;

    // The wait between two attempts to open a session in ChangePin (500 ms).
    static void SetSessionRetryWait(int milliseconds);

private:
    std::int32_t mode_ = 0;
    std::int32_t keySpec_ = 0;
    StoreEntry entry_;
    Bytes credential_;
    bool withCardSN_ = false;
    std::int32_t reinsertMode_ = 0, reinsertTimeout_ = 0;
    std::uint32_t lastError_ = 0;
    bool silent_ = false;
};

} // namespace vsc
