/*
 * Sets the contract between callers and the implementing classes: a class identifier says what to
 * create, an interface identifier which method table is wanted, and each interface is a set of
 * pure virtual methods on top of IDispatch. The typical use is in steps: a setter takes input, a
 * working method writes its status through an int32 pointer, and get_ methods then hand out the
 * results. The order of the methods fixes their slots in the table, so moving or removing one
 * breaks callers built against the old order.
 */
#pragma once
// The interfaces and class identifiers of the smart-card PKI client library.
// Callers create the classes by identifier (vkr::com::CoCreateInstance); every
// member answers S_OK and reports its outcome in its out parameter.

#include "platform/com/Com.h"

#include <cstdint>

namespace vsc {

using vkr::com::BSTR;
using vkr::com::HRESULT;
using vkr::com::Variant;

// Names the library as a whole and is not an identifier to create an object with. As an inline
// variable it is one object in the program, however many sources include this header.
inline const vkr::com::GUID LIBID_VORTAKSECURITYCLIENTLib =
    vkr::com::MakeGuid("{14BFB081-EBFE-4B74-9D1B-AAA1FFE5274B}");

// Class identifiers, used to create objects. They are separate from the interface identifiers
// below: CLSID_SignedData names the class, IID_ISignedData the interface it offers.
inline const vkr::com::CLSID CLSID_SignedData = vkr::com::MakeGuid("{D1E1B549-45D1-46F2-A07A-56E062622133}");
inline const vkr::com::CLSID CLSID_EnvelopedData =
    vkr::com::MakeGuid("{9E481E64-80F3-4725-92A5-204290ECC7CA}");
inline const vkr::com::CLSID CLSID_AuthUser = vkr::com::MakeGuid("{77996F3A-7F0C-4682-B292-C7B655F00B89}");
inline const vkr::com::CLSID CLSID_SecurityClient =
    vkr::com::MakeGuid("{D7D87BA8-3526-40AF-A8F0-9B44E64177C7}");
inline const vkr::com::CLSID CLSID_Utility = vkr::com::MakeGuid("{02A49AE2-CC26-4D5B-8600-3FABE6D818CA}");
inline const vkr::com::CLSID CLSID_CertTool = vkr::com::MakeGuid("{05482EAC-90ED-440C-BF2F-FD0D05B53BCA}");

// An implementing class gives its identifier to SafeObject right beside the interface type, as
// CSignedData does with ISignedData and IID_ISignedData. The two have to stay a matching pair.
inline const vkr::com::IID IID_ISignedData = vkr::com::MakeGuid("{D242915C-306E-47AD-B78A-2E9E1545A7E5}");
inline const vkr::com::IID IID_IEnvelopedData = vkr::com::MakeGuid("{16077217-27BC-4D0D-BC12-B7C67B0268D9}");
inline const vkr::com::IID IID_IAuthUser = vkr::com::MakeGuid("{032FE346-077C-469B-8272-865196536A88}");
inline const vkr::com::IID IID_ISecurityClient = vkr::com::MakeGuid("{EA654419-EC12-4022-838E-E8EAC884642C}");
inline const vkr::com::IID IID_IUtility = vkr::com::MakeGuid("{4FADACB6-A765-4FD0-AFAF-D9DAD0BF8ECE}");
inline const vkr::com::IID IID_ICertTool = vkr::com::MakeGuid("{13AF9286-AE96-455F-862D-2F00077B8DC3}");

// The content is put first, MakeSignedData signs it, and the getters then give the result as bytes
// or Base64. The PIN is a reference here, so unlike in IAuthUser it cannot be left out with a null
// pointer.
struct ISignedData : vkr::com::IDispatch {
    virtual HRESULT MakeSignedData(const BSTR& i_bstrPin, std::int32_t* o_longRcode) = 0;
    virtual HRESULT get_SignedData(Variant* out) = 0;
    virtual HRESULT get_signedDataB64(Variant* out) = 0;
    virtual HRESULT get_content(Variant* out) = 0;
    virtual HRESULT put_content(const Variant& value) = 0;
    virtual HRESULT Reset() = 0;
    // Takes the provider, container, key specification and key hash that the certificate pick of
    // IUtility leaves in its getters. The signing classes run their Reset first, so call this
    // before setting state that Reset clears.
    virtual HRESULT InitializeCAPI(const BSTR& i_bstrProviderName, const BSTR& i_bstrContainerName,
                                   std::int32_t i_longKeySpec, const Variant& i_varKeyHash,
                                   std::int32_t* o_longRcode) = 0;
    virtual HRESULT ReadSignatureCert(std::int32_t* rcode) = 0;
    virtual HRESULT get_SignatureCert(Variant* out) = 0;
    // Beyond the published interface: reached only through the method table.
    virtual HRESULT put_silentMode(const BSTR& value) = 0;

protected:
    // Protected, so deleting an object through the interface pointer does not compile. It is also
    // not virtual on purpose of the layout: a virtual one would add slots to the method table.
    ~ISignedData() = default;
};

// SetCertificate is the only method that takes a certificate; the getters have nothing but an out
// pointer and so depend on that earlier call.
struct ICertTool : vkr::com::IDispatch {
    virtual HRESULT SetCertificate(const Variant& i_VarCert, std::int32_t* o_longRcode) = 0;
    virtual HRESULT get_bstrCertSN(Variant* out) = 0;
    virtual HRESULT get_bstrIssuer(Variant* out) = 0;
    // Takes a BSTR pointer where the other getters of this interface take a Variant pointer; the
    // two are not interchangeable.
    virtual HRESULT get_bstrSubject(BSTR* out) = 0;
    virtual HRESULT get_bstrGPKICardType(Variant* o_VarCardType) = 0;
    virtual HRESULT get_bstrGPKICertHolderID(Variant* o_VarOrgID) = 0;
    virtual HRESULT get_bstrNotBefore(Variant* out) = 0;
    virtual HRESULT get_bstrNotAfter(Variant* out) = 0;
    virtual HRESULT get_bstrSubjectAltName(Variant* out) = 0;
    virtual HRESULT get_bstrGPKICertType(Variant* o_VarCertType) = 0;
    virtual HRESULT get_varSubDirAttr(Variant* out) = 0;
    // Gives back only a status; there is no out parameter for the attribute itself.
    virtual HRESULT GetSubjectDirectoryAttributeByOID(const BSTR& oidString, std::int32_t* rcode) = 0;
    virtual HRESULT get_varRSAPublicKey(Variant* out) = 0;
    virtual HRESULT get_bstrSubjectB64(Variant* out) = 0;

protected:
    ~ICertTool() = default;
};

// A missing PIN is a null pointer.
struct IAuthUser : vkr::com::IDispatch {
    virtual HRESULT MakeCredential(const Variant& i_bstrNonce, const Variant& i_bstrAAData,
                                   const BSTR* i_bstrPin, std::int32_t* o_longRcode) = 0;
    virtual HRESULT get_Credential(Variant* out) = 0;
    virtual HRESULT InitializeCAPI(const BSTR& i_bstrProviderName, const BSTR& i_bstrContainerName,
                                   std::int32_t i_longKeySpec, const Variant& i_varKeyHash,
                                   std::int32_t* o_longRcode) = 0;
    virtual HRESULT get_CredentialB64(Variant* out) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT put_withCardSN(const BSTR& value) = 0;
    virtual HRESULT SetReinsert(std::int16_t i_shortMode, std::int16_t i_shortTimeout,
                                const BSTR& i_bstrExtParam) = 0;
    // Both PINs are pointers, so each can be missing on its own.
    virtual HRESULT ChangePin(const BSTR* i_bstrOldPin, const BSTR* i_bstrNewPin,
                              std::int32_t* o_longRcode) = 0;
    virtual HRESULT get_LastError(Variant* out) = 0;
    virtual HRESULT put_silentMode(const BSTR& value) = 0;

protected:
    ~IAuthUser() = default;
};

// The signatures allow two paths: recipients and plain data go in before EncryptContent, or an
// envelope goes in before DecryptEnvelopedData. The getters then read the result.
struct IEnvelopedData : vkr::com::IDispatch {
    virtual HRESULT AddRecipient(const Variant& recipientCertificate, std::int32_t* rcode) = 0;
    virtual HRESULT EncryptContent(std::int32_t* rcode) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT DecryptEnvelopedData(const BSTR* PINBstr, std::int32_t* rcode) = 0;
    // A BSTR out parameter, unlike the Variant of the other getters here.
    virtual HRESULT get_EncryptionCertB64(BSTR* out) = 0;
    virtual HRESULT get_LastError(Variant* out) = 0;
    virtual HRESULT get_PlainBSTR(Variant* out) = 0;
    virtual HRESULT get_Plain(Variant* out) = 0;
    virtual HRESULT put_Plain(const Variant& value) = 0;
    virtual HRESULT get_EnvelopDataB64(Variant* out) = 0;
    virtual HRESULT put_EnvelopDataB64(const Variant& value) = 0;
    virtual HRESULT ReadEncryCert(std::int32_t* rcode) = 0;
    virtual HRESULT get_EncryptionCert(Variant* out) = 0;
    virtual HRESULT InitializeCAPI(const BSTR& i_bstrProviderName, const BSTR& i_bstrContainerName,
                                   std::int32_t i_KeySpec, const Variant& i_varKeyHash,
                                   std::int32_t* o_longRcode) = 0;
    // A slot of its own beside ReadEncryCert, despite the like name and equal signature. Merging
    // the two would shift put_silentMode.
    virtual HRESULT ReadEncryptionCert(std::int32_t* rcode) = 0;
    virtual HRESULT put_silentMode(const BSTR& value) = 0;

protected:
    ~IEnvelopedData() = default;
};

// In CUtility each of the three data setters refreshes the bytes, hexadecimal, Base64 and text
// getters together, so data set in one form can be read in another.
struct IUtility : vkr::com::IDispatch {
    virtual HRESULT get_varData(Variant* out) = 0;
    virtual HRESULT get_bstrHexData(Variant* out) = 0;
    virtual HRESULT get_bstrBase64Data(Variant* out) = 0;
    virtual HRESULT SetBase64Data(const Variant& i_varBase64String, std::int32_t* rcode) = 0;
    virtual HRESULT SetData(const Variant& i_VarBinaryData, std::int32_t* rcode) = 0;
    virtual HRESULT SetHexData(const Variant& i_VarHexString, std::int32_t* rcode) = 0;
    virtual HRESULT get_bstrData(Variant* out) = 0;
    // With a first argument of 0 the filter is not looked at, so its content does not matter then.
    virtual HRESULT SelectCertFromMYSystemStoreByDlg(std::int32_t bKeyUsageFilterEnabled,
                                                     const Variant& keyUsageFilter, std::int32_t* rcode) = 0;
    virtual HRESULT get_ProviderType(Variant* out) = 0;
    virtual HRESULT get_KeyHash(Variant* out) = 0;
    virtual HRESULT get_ProviderName(Variant* out) = 0;
    virtual HRESULT get_ContainerName(Variant* out) = 0;
    virtual HRESULT get_KeySpec(Variant* out) = 0;
    virtual HRESULT GetFileVersion(const BSTR& i_bstrFileName, std::int32_t* rcode) = 0;
    virtual HRESULT get_bstrFileVersion(Variant* out) = 0;
    virtual HRESULT CheckSCEnv(std::int32_t* o_longRcode) = 0;
    // The code is unsigned here but signed in rcode: 0x86101001 arrives there as -2045767679 and
    // has to be cast back to uint32 before it is passed on.
    virtual HRESULT GetErrorMessage(std::uint32_t errorCode, Variant* pVal) = 0;
    virtual HRESULT SetDisplayLang(std::uint32_t displayLang) = 0;

protected:
    ~IUtility() = default;
};

// Adds no method to IDispatch; it exists as a type of its own to go with its identifiers.
struct ISecurityClient : vkr::com::IDispatch {
protected:
    ~ISecurityClient() = default;
};

// Status codes of this library beside the card layer's.
inline constexpr std::uint32_t kNothingToSign = 0x86101001;
inline constexpr std::uint32_t kCardTypeNotSupported = 0x86104001;
inline constexpr std::uint32_t kCertificateNotSet = 0x84000001;
// Also an answer of ReadCertificateFromCard, so it can come from reading a card too.
inline constexpr std::uint32_t kNotCertificate = 0x84000002;
inline constexpr std::uint32_t kUnsupportedAttribute = 0x84000008;
inline constexpr std::uint32_t kWrongPinFormat = 0x86101002;
inline constexpr std::uint32_t kWrongNonceFormat = 0x86101003;
inline constexpr std::uint32_t kWrongAADataFormat = 0x86101004;

} // namespace vsc
