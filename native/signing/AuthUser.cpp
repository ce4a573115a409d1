/*
 * Signs a record made from a nonce and additional data, keeps the signed message as the
 * credential, and changes a card's user PIN. InitializeCAPI may first select a key from the store
 * and set mode_ to 1; MakeCredential otherwise signs with the card. A credential is stored only
 * after it verifies, and get_Credential and get_CredentialB64 then read it. Outcomes travel
 * through rcode, while the HRESULT is S_OK even when an operation fails.
 */
#include "native/signing/AuthUser.h"

#include "native/signing/SignedData.h"
#include "native/signing/icclibP11.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vsc {

using namespace vkr::com;

namespace {

// One wait for the whole process, shared by every CAuthUser; atomic because it may be set while
// another thread is in ChangePin.
std::atomic<int> gRetryWaitMs{500};

bool NoValue(const Variant& v) {
    return v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR;
}

} // namespace

std::string AuthRecord(const Bytes& nonce, const Bytes& aaData) {
    std::string n;
    for (std::uint8_t c : nonce) {
        if (c == 0) break;
        if (c == '&')
            n += "&amp;";
        else if (c == '<')
            n += "&lt;";
        else if (c == '>')
            n += "&gt;";
        else
            n += static_cast<char>(c);
    }
    // Base64 text contains none of the characters escaped above, so it goes in as it is. Without
    // additional data the AAData element is still written, but empty.
    const std::string b64 = aaData.empty() ? std::string() : Utf16ToUtf8(Base64::Encode(aaData));
    return "<TBS><Nonce>" + n + "</Nonce><AAData>" + b64 + "</AAData></TBS>";
}

void CAuthUser::SetSessionRetryWait(int milliseconds) {
    gRetryWaitMs = milliseconds;
}

// Checks the PIN, then the nonce, then the additional data, and reports the first failure with its
// own code. A failed call leaves the previous credential_ in place.
HRESULT CAuthUser::MakeCredential(const Variant& nonce, const Variant& aaData, const BSTR* pinText,
                                  std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    auto done = [&](std::uint32_t code) {
        *rcode = static_cast<std::int32_t>(code);
        return S_OK;
    };
    if (!pinText) return done(kWrongPinFormat);
    Bytes nonceBytes;
    // The nonce is required, while missing additional data is accepted and signed as an empty
    // element.
    if (NoValue(nonce) || CONVTARRAYUI1(nonce, nonceBytes) != 0) return done(kWrongNonceFormat);
    Bytes aa;
    if (!NoValue(aaData)) {
        const Variant* v = &aaData;
        // Follows one level of reference so that the type test below sees the value itself; only a
        // string passes it.
        if ((v->vt & VT_BYREF) && v->ref) v = v->ref;
        if (v->vt != VT_BSTR || CONVTARRAYUI1(*v, aa) != 0) return done(kWrongAADataFormat);
    }
    const std::string record = AuthRecord(nonceBytes, aa);
    Bytes data(record.begin(), record.end());
    // The closing NUL is part of what is signed, so the signed content is one byte longer than the
    // record.
    data.push_back(0);

    std::string pin = AnsiPin(*pinText);
    Bytes result;
    std::uint32_t code;
    // Mode 1 never falls back to the card: if InitializeCAPI chose the store but failed, entry_ is
    // empty and this answers an error code.
    if (mode_ == 1)
        code = entry_.CertDer.empty() ? 0x86200006 : SignWithStoreKey(data, entry_, pin, result);
    else
        code = SignWithCard(data, pin, silent_, result, withCardSN_);
    // Neither signing path needs the PIN any more, so it is wiped before verification, on success
    // and failure alike.
    Wipe(pin);
    if (code == 0) code = VerifySignedMessage(result);
    if (code == 0) credential_ = std::move(result);
    return done(code);
}

HRESULT CAuthUser::get_Credential(Variant* out) {
    if (out) *out = credential_.empty() ? Variant::Empty() : Variant::Bytes(credential_);
    return S_OK;
}

HRESULT CAuthUser::get_CredentialB64(Variant* out) {
    if (out) *out = credential_.empty() ? Variant::Empty() : Variant::Text(Base64::Encode(credential_));
    return S_OK;
}

HRESULT CAuthUser::InitializeCAPI(const BSTR& provider, const BSTR& container, std::int32_t keySpec,
                                  const Variant& keyHash, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // Resetting first means that a failed initialization also drops the earlier key and
    // credential.
    Reset();
    bool storeMode = false;
    std::uint32_t err = 0;
    std::uint32_t s = InitializeStoreKey(provider, container, keyHash, storeMode, entry_, err);
    if (storeMode) {
        keySpec_ = keySpec;
        mode_ = 1;
    }
    // Only a nonzero error replaces lastError_, and Reset does not clear it, so get_LastError
    // keeps the latest failure across later successes.
    if (err != 0) lastError_ = err;
    if (s != 0) entry_ = StoreEntry{};
    *rcode = static_cast<std::int32_t>(s);
    return S_OK;
}

// Returns to card signing and forgets the credential; the silent and card-serial settings, the
// reinsert timeout and lastError_ survive.
HRESULT CAuthUser::Reset() {
    mode_ = 0;
    keySpec_ = 0;
    reinsertMode_ = 0;
    entry_ = StoreEntry{};
    credential_.clear();
    return S_OK;
}

HRESULT CAuthUser::put_withCardSN(const BSTR& value) {
    // Only these two spellings switch it on; "True" or "1" switches it off.
    withCardSN_ = value == u"TRUE" || value == u"true";
    return S_OK;
}

HRESULT CAuthUser::SetReinsert(std::int16_t mode, std::int16_t timeout, const BSTR&) {
    reinsertMode_ = mode;
    reinsertTimeout_ = timeout;
    return S_OK;
}

HRESULT CAuthUser::ChangePin(const BSTR* oldText, const BSTR* newText, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    if (!oldText || !newText) {
        *rcode = static_cast<std::int32_t>(kWrongPinFormat);
        return S_OK;
    }
    int index = 0;
    std::uint32_t s = silent_ ? icclibP11::OpenModule(index) : icclibP11::SelectSlotByDialog(index);
    if (s != icclibP11::kOk) {
        icclibP11::CloseModule();
        *rcode = static_cast<std::int32_t>(s);
        return S_OK;
    }
    // The PINs are converted only after the module is open, so the early returns above leave no
    // copies to wipe.
    std::string oldPin = AnsiPin(*oldText), newPin = AnsiPin(*newText);
    icclibP11::Session* session = nullptr;
    // Up to 20 attempts with 19 waits between them: at 500 ms that is 9.5 seconds of waiting. The
    // test for attempt 20 leaves before a pointless last sleep.
    for (int attempt = 1; attempt <= 20; ++attempt) {
        s = icclibP11::OpenSession(index, session);
        if (s == icclibP11::kOk || attempt == 20) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(gRetryWaitMs.load()));
    }
    std::uint32_t code = s;
    if (s == icclibP11::kOk) {
        code = icclibP11::LoginUser(session, oldPin.data(), oldPin.size());
        if (code == icclibP11::kOk)
            code =
                icclibP11::ChangeUserPin(session, oldPin.data(), oldPin.size(), newPin.data(), newPin.size());
        // A final code of 1 means the change itself was accepted but a login with the new PIN then
        // failed, so the old PIN may no longer be valid.
        if (code == icclibP11::kOk) {
            // The new PIN must open the card, twice in a row.
            code = 0;
            for (int i = 0; i < 2 && code == 0; ++i)
                if (icclibP11::LoginUser(session, newPin.data(), newPin.size()) != icclibP11::kOk) code = 1;
        }
        icclibP11::CloseSession(session);
    }
    icclibP11::CloseModule();
    Wipe(oldPin);
    Wipe(newPin);
    *rcode = static_cast<std::int32_t>(code);
    return S_OK;
}

HRESULT CAuthUser::get_LastError(Variant* out) {
    if (out) *out = Variant::Int(static_cast<std::int32_t>(lastError_), VT_INT);
    return S_OK;
}

HRESULT CAuthUser::put_silentMode(const BSTR& value) {
    silent_ = value == u"TRUE" || value == u"true";
    return S_OK;
}

} // namespace vsc
