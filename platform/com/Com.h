#pragma once
// In-process components created by class identifier.
//
// A component library is a shared library that exports DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer. Registration
// writes "CLSID\{id}\InprocServer32" (the library's path) and the ProgID keys
// into the ClassesRoot of the settings store; CoCreateInstance reads the
// path back, loads the library and asks its class factory for an object.
//
// Interfaces are C++ abstract classes whose first three members are the
// reference-counting ones; objects free themselves on the last Release.
// Texts that cross an interface are UTF-16 (BSTR); data travels in Variant.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr::com {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
// An HRESULT of a system error number (facility Win32).
inline constexpr HRESULT HresultFromWin32(std::uint32_t err) {
    return static_cast<HRESULT>(0x80070000u | (err & 0xFFFFu));
}

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0, Data3 = 0;
    std::uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};
using CLSID = GUID;
using IID = GUID;

// "{D1E1B549-45D1-46F2-A07A-56E062622133}" (braces optional); false for any
// other form.
bool GuidFromString(std::string_view text, GUID& out);
// Upper-case form with braces.
std::string GuidToString(const GUID& g);
// For constants written in the source; a malformed text gives the zero GUID.
GUID MakeGuid(std::string_view text);

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// The late-binding interface is not offered; dual interfaces derive from it
// so that they answer its identifier.
struct IDispatch : IUnknown {
protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(const IID& iid, std::uint32_t* supported,
                                              std::uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(const IID& iid, std::uint32_t mask, std::uint32_t enabled) = 0;

protected:
    ~IObjectSafety() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IObjectSafety;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IPersistStorage;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

// ------------------------------------------------------------------ Variant

using BSTR = std::u16string;

enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_INT = 22,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// A tagged value: empty, a number, a text, a one-dimensional array of bytes,
// 16/32-bit integers or Variants, or a reference to another Variant.
struct Variant {
    std::uint16_t vt = VT_EMPTY;
    std::int32_t lVal = 0;
    BSTR bstrVal;
    std::vector<std::uint8_t> bytes; // VT_ARRAY | VT_UI1
    std::vector<std::int32_t> ints;  // VT_ARRAY | VT_I2 or VT_I4
    std::vector<Variant> items;      // VT_ARRAY | VT_VARIANT
    const Variant* ref = nullptr;    // VT_BYREF | x: the referenced value (its vt is x)

    static Variant Empty() { return {}; }
    static Variant Error() {
        Variant v;
        v.vt = VT_ERROR;
        return v;
    }
    static Variant Int(std::int32_t n, std::uint16_t type = VT_I4) {
        Variant v;
        v.vt = type;
        v.lVal = n;
        return v;
    }
    static Variant Text(BSTR s) {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = std::move(s);
        return v;
    }
    static Variant Bytes(std::vector<std::uint8_t> b) {
        Variant v;
        v.vt = VT_ARRAY | VT_UI1;
        v.bytes = std::move(b);
        return v;
    }
    static Variant Bytes(std::string_view b) { return Bytes(std::vector<std::uint8_t>(b.begin(), b.end())); }
    static Variant Ref(const Variant& target) {
        Variant v;
        v.vt = static_cast<std::uint16_t>(VT_BYREF | target.vt);
        v.ref = &target;
        return v;
    }
    bool IsEmpty() const { return vt == VT_EMPTY; }
    // The bytes of a byte array as a string.
    std::string ByteString() const { return std::string(bytes.begin(), bytes.end()); }
};

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ------------------------------------------------------------- creation

// Creates an object of a registered class and asks it for iid.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out);
// The class identifier of a registered ProgID.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID& out);
// Loads a component library and runs its registration (what regsvr32 does);
// unregister runs DllUnregisterServer instead.
HRESULT RegisterServer(const std::string& libraryPath, bool unregister = false);

// The registration of one class, as component libraries write it.
struct ClassRegistration {
    CLSID Clsid;
    std::string ProgId;             // "Library.Class.1"
    std::string VersionIndependent; // "Library.Class"
    std::string Description;        // "Class Class"
    std::string LibraryPath;
    std::string ThreadingModel = "Apartment";
    std::string TypeLib; // LIBID text, may be empty
};
HRESULT WriteClassRegistration(const ClassRegistration& reg);
HRESULT RemoveClassRegistration(const ClassRegistration& reg);
// The library path registered for a class ("" when none).
std::string RegisteredServer(const CLSID& clsid);

// The path of the shared library that holds the given address.
std::string ModulePathOf(const void* address);

// Exports every component library provides.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
}

} // namespace vkr::com
