#pragma once
// The scriptable signature class: signs data with the key on a certificate
// card, as the suite's signed record or as PKCS#7 SignedData (both Base64
// text), and reads facts of the card's signing certificate. It asks the card
// holder for the PIN itself and reports every failure as "[Ennnn]" followed by
// a text in the user's language.

#include "native/notarel/CardSession.h"
#include "platform/com/Com.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace notarel {

using vkr::com::BSTR;
using vkr::com::HRESULT;
using vkr::com::Variant;

inline const vkr::com::GUID LIBID_NOTARELLib = vkr::com::MakeGuid("{782C3F44-C15C-11D7-9B82-0000E2384C92}");
inline const vkr::com::CLSID CLSID_SarvPki = vkr::com::MakeGuid("{782C3F53-C15C-11D7-9B82-0000E2384C92}");
inline const vkr::com::IID IID_ISarvPki = vkr::com::MakeGuid("{782C3F52-C15C-11D7-9B82-0000E2384C92}");
inline const vkr::com::IID IID_IObjectWithSite = vkr::com::MakeGuid("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");

struct IObjectWithSite : vkr::com::IUnknown {
    virtual HRESULT SetSite(vkr::com::IUnknown* site) = 0;
    virtual HRESULT GetSite(const vkr::com::IID& iid, void** out) = 0;

protected:
    ~IObjectWithSite() = default;
};

// Data to sign: a text (or a reference to one) is signed as its bytes in the
// ANSI code page up to its first NUL; a reference to bytes gives size bytes
// (never more than it holds); a byte array (or a reference to one) all its
// bytes.
struct ISarvPki : vkr::com::IDispatch {
    virtual HRESULT Sign(const Variant& src, std::int32_t size) = 0;
    virtual HRESULT get_ResultData(BSTR* out) = 0;
    virtual HRESULT get_ErrorMessage(BSTR* out) = 0;
    virtual HRESULT get_SID(BSTR* out) = 0;
    virtual HRESULT get_SerialNum(BSTR* out) = 0;
    virtual HRESULT get_DN(BSTR* out) = 0;
    virtual HRESULT get_CertInfo(BSTR* out) = 0;
    virtual HRESULT get_CardVersion(BSTR* out) = 0;
    virtual HRESULT P7Sign(const Variant& src, std::int32_t size) = 0;
    // Beyond the published interface, reached only through the method table:
    // a program of the suite says that it is the caller, so that the PIN it
    // entered once is used again for later signings of this object. Refused
    // once a host asked for safety for untrusted callers or data.
    virtual HRESULT put_SuiteCaller(bool value) = 0;

protected:
    ~ISarvPki() = default;
};

// The user's language: 1028, 2052 or 1033, from the locale of the messages
// (LC_ALL, LC_MESSAGES, LANG): zh_TW gives 1028, zh_CN 2052, anything else
// 1033.
std::uint16_t UserLanguage();
// The text of a string id in a language (1028, 1033 or 2052; any other
// counts as 1033); "" for an unknown id.
std::u16string LoadLocalString(int id, std::uint16_t language);

// Asks the card holder for the PIN: true with the text entered, false when
// the dialog was closed without OK. The default shows the PIN dialog;
// SetPinPrompt puts another in its place and gives back the one before.
using PinPrompt = std::function<bool(std::uint16_t language, std::string& pin)>;
PinPrompt SetPinPrompt(PinPrompt prompt);

class CSarvPki final : public ISarvPki, public vkr::com::IObjectSafety, public IObjectWithSite {
public:
    CSarvPki();
    ~CSarvPki();

    HRESULT QueryInterface(const vkr::com::IID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Sign(const Variant& src, std::int32_t size) override;
    HRESULT get_ResultData(BSTR* out) override;
    HRESULT get_ErrorMessage(BSTR* out) override;
    HRESULT get_SID(BSTR* out) override;
    HRESULT get_SerialNum(BSTR* out) override;
    HRESULT get_DN(BSTR* out) override;
    HRESULT get_CertInfo(BSTR* out) override;
    HRESULT get_CardVersion(BSTR* out) override;
    HRESULT P7Sign(const Variant& src, std::int32_t size) override;
    HRESULT put_SuiteCaller(bool value) override;

    HRESULT GetInterfaceSafetyOptions(const vkr::com::IID& iid, std::uint32_t* supported,
                                      std::uint32_t* enabled) override;
    HRESULT SetInterfaceSafetyOptions(const vkr::com::IID& iid, std::uint32_t mask,
                                      std::uint32_t enabled) override;

    HRESULT SetSite(vkr::com::IUnknown* site) override;
    HRESULT GetSite(const vkr::com::IID& iid, void** out) override;

private:
    enum class Op { Sign, Sid, SerialNum, Dn, CertInfo, CardVersion, P7Sign };
    HRESULT Run(Op op, const Variant* src, std::int32_t size, BSTR* out);
    HRESULT Fail(Op op, int offset, int textId);
    void DropPin();
    bool Has(const vkr::com::IID& iid) const;

    std::uint32_t refs_ = 0;
    vkr::com::IUnknown* site_ = nullptr;
    std::string result_;
    std::u16string error_;
    std::uint16_t language_;
    std::string pin_; // kept only for a program of the suite
    bool pinCached_ = false;
    std::unique_ptr<CardSession> session_;
    std::array<std::u16string, 7> labels_;
    std::array<std::u16string, 3> words_;
    std::string module_;
    std::uint32_t safety_ = 0;
    bool suiteCaller_ = false;
};

} // namespace notarel
