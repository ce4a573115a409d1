// The frame of the PKI client library: module lock, class factories, the
// four exports and registration.
#include "native/signing/AuthUser.h"
#include "native/signing/CertTool.h"
#include "native/signing/EnvelopedData.h"
#include "native/signing/ObjectBase.h"
#include "native/signing/SignedData.h"
#include "native/signing/Utility.h"
#include "native/signing/VortakSecurityClient.h"
#include "platform/win/Registry.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace vsc {

using namespace vkr::com;

namespace {

// Guards the Factory pointers of gClasses, which are filled on first request; the other fields are
// not changed after start-up.
std::mutex gFactoryMutex;

// The class that has no members of its own.
class CSecurityClient final : public ISecurityClient {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        // One pointer serves all three identifiers. IObjectSafety is not among them, which is why
        // this class does not build on SafeObject.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISecurityClient) {
            *out = static_cast<ISecurityClient*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0; CreateObject takes the first reference and drops it after
    // QueryInterface, so an object refused for its interface is deleted there.
    std::uint32_t AddRef() override { return ref_.Add(); }
    std::uint32_t Release() override {
        std::uint32_t n = ref_.Drop();
        // n is a copy because ref_ dies with the object; its destructor also gives back the module
        // lock.
        if (n == 0) delete this;
        return n;
    }

private:
    RefCount ref_;
};

// One row per class: how it is identified, named and created, and its factory, which stays null
// until DllGetClassObject is first asked for it.
struct ClassEntry {
    const CLSID* Clsid;
    const char* Name;
    Creator Create;
    ClassFactory* Factory;
};

// This table drives the class look-up, registration and unregistration alike, so a new class needs
// a row here and nothing else in those functions.
ClassEntry gClasses[] = {
    {&CLSID_SignedData, "SignedData", &CreateObject<CSignedData>, nullptr},
    {&CLSID_EnvelopedData, "EnvelopedData", &CreateObject<CEnvelopedData>, nullptr},
    {&CLSID_AuthUser, "AuthUser", &CreateObject<CAuthUser>, nullptr},
    {&CLSID_SecurityClient, "SecurityClient", &CreateObject<CSecurityClient>, nullptr},
    {&CLSID_Utility, "Utility", &CreateObject<CUtility>, nullptr},
    {&CLSID_CertTool, "CertTool", &CreateObject<CCertTool>, nullptr},
};

// For SignedData the names become "VortakSecurityClient.SignedData" and
// "VortakSecurityClient.SignedData.1". Unregistration passes an empty path.
ClassRegistration RegistrationOf(const ClassEntry& c, const std::string& path) {
    ClassRegistration r;
    r.Clsid = *c.Clsid;
    r.VersionIndependent = std::string("VortakSecurityClient.") + c.Name;
    r.ProgId = r.VersionIndependent + ".1";
    r.Description = std::string(c.Name) + " Class";
    r.LibraryPath = path;
    r.ThreadingModel = "Apartment";
    r.TypeLib = GuidToString(LIBID_VORTAKSECURITYCLIENTLib);
    return r;
}

// The smart-card types made known at registration: name, ATR and ATR mask
// of equal length. The values describe the cards in use.
struct CardType {
    const char* Name;
    // Both must have the same length, since the mask is applied to the ATR byte by byte.
    std::vector<std::uint8_t> Atr, Mask;
};

std::vector<CardType> CardTypes() {
    // A mask of all ones makes every bit of the ATR count in the comparison.
    auto full = [](std::size_t n) { return std::vector<std::uint8_t>(n, 0xFF); };
    auto atr = [](std::size_t n, std::uint8_t tag) {
        std::vector<std::uint8_t> a(n, 0x00);
        a[0] = 0x3B;
        // The low four bits hold n - 4: 19 bytes give 0xFF, 17 give 0xFD and 16 give 0xFC. A
        // length above 19 would no longer fit and be cut off by the mask.
        a[1] = static_cast<std::uint8_t>(0xF0 | ((n - 4) & 0x0F));
        // The last byte keeps entries of equal length apart.
        a[n - 1] = tag;
        return a;
    };
    return {
        {"Government PKI Card (contact)", atr(19, 0x01), full(19)},
        {"Government PKI Card (contactless)", atr(16, 0x02), full(16)},
        {"32K Card Model A", atr(17, 0x03), full(17)},
        {"32K Card Model B", atr(17, 0x04), full(17)},
        {"32K Card Model C", atr(17, 0x05), full(17)},
        {"Other Vendor Card", atr(16, 0x06), full(16)},
    };
}

std::string ModulePath() {
    // The address of a function in this library tells which loaded module to look up.
    return ModulePathOf(reinterpret_cast<const void*>(&ModuleLockCount));
}

} // namespace

} // namespace vsc

using namespace vkr::com;

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // Factories hold no RefCount, so keeping them does not stop the module from being unloaded.
    return vsc::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid,
                                                                            const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (vsc::ClassEntry& c : vsc::gClasses) {
        if (!(*c.Clsid == clsid)) continue;
        // The lock covers both the test and the creation, so two threads asking at once still
        // share one factory. It is kept even if iid is then refused.
        std::lock_guard<std::mutex> lock(vsc::gFactoryMutex);
        if (!c.Factory) c.Factory = new vsc::ClassFactory(c.Create);
        return c.Factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Card types are written first, then the classes. The first failure ends the run, and what was
// written before it stays.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // Registry errors raised as exceptions become a result code here, as they must not cross the C
    // interface.
    try {
        vkr::Registry reg(vkr::RegRoot::LocalMachine);
        for (const vsc::CardType& t : vsc::CardTypes()) {
            if (!reg.OpenKey(std::string("SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\") + t.Name,
                             true))
                return HresultFromWin32(5);
            // The string is built from iterators, so zero bytes inside the ATR are kept.
            reg.WriteBinaryData("ATR", std::string(t.Atr.begin(), t.Atr.end()));
            reg.WriteBinaryData("ATRMask", std::string(t.Mask.begin(), t.Mask.end()));
            // The same Registry object opens the next card's key, so this one is closed first.
            reg.CloseKey();
        }
    } catch (const std::exception&) {
        return HresultFromWin32(5); // access denied
    }
    const std::string path = vsc::ModulePath();
    for (const vsc::ClassEntry& c : vsc::gClasses) {
        HRESULT hr = WriteClassRegistration(vsc::RegistrationOf(c, path));
        if (!Succeeded(hr)) return hr;
    }
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const vsc::ClassEntry& c : vsc::gClasses) {
        HRESULT hr = RemoveClassRegistration(vsc::RegistrationOf(c, {}));
        // A failure does not stop the loop: the remaining classes are still removed, and the last
        // error is returned.
        if (!Succeeded(hr)) result = hr;
    }
    return result;
}
