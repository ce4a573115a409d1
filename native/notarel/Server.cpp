// The exports of the signature wrapper library and its registration.
#include "native/notarel/SarvPki.h"
#include "native/signing/ObjectBase.h"

#include <mutex>

namespace {

// Guards the creation of gFactory, so that two threads asking at the same moment can't each build
// a factory.
std::mutex gFactoryMutex;
vsc::ClassFactory* gFactory = nullptr;

vkr::com::ClassRegistration Registration(const std::string& path) {
    vkr::com::ClassRegistration r;
    r.Clsid = notarel::CLSID_SarvPki;
    r.ProgId = "Notarel.SarvPki.1";
    r.VersionIndependent = "Notarel.SarvPki";
    r.Description = "SarvPki Class";
    r.LibraryPath = path;
    r.ThreadingModel = "Apartment";
    r.TypeLib = vkr::com::GuidToString(notarel::LIBID_NOTARELLib);
    return r;
}

} // namespace

using namespace vkr::com;

// S_OK, which lets the host unload the library, is answered only at a lock count of zero.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return vsc::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid,
                                                                            const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Tested before the lock is taken: a foreign class ID leaves *out null and creates no factory.
    if (!(clsid == notarel::CLSID_SarvPki)) return CLASS_E_CLASSNOTAVAILABLE;
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    if (!gFactory) gFactory = new vsc::ClassFactory(&vsc::CreateObject<notarel::CSarvPki>);
    // An interface the factory doesn't offer comes back as the result of QueryInterface, while the
    // factory itself stays for later calls.
    return gFactory->QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The address passed lies in this library, so the path looked up is this module's and not the
    // host program's.
    return WriteClassRegistration(
        Registration(ModulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow))));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return RemoveClassRegistration(Registration({}));
}
