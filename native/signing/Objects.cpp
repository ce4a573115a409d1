// What the classes of the PKI client library share.
#include "native/signing/ObjectBase.h"

#include <atomic>
#include <cstdio>

namespace vsc {

using namespace vkr::com;

namespace {
// Counts living objects and LockServer calls together. It is atomic because threads may create and
// release objects at the same time.
std::atomic<long> gLocks{0};

// Built at first use, so the handler can be set even while other static objects are being
// constructed.
MessageBoxHandler& Handler() {
    static MessageBoxHandler h;
    return h;
}
} // namespace

void ModuleLock() {
    ++gLocks;
}
void ModuleUnlock() {
    --gLocks;
}
long ModuleLockCount() {
    return gLocks.load();
}

// Returns the previous handler, so that a caller can put it back later.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

void ShowMessageBox(const std::string& text, const std::string& title) {
    if (Handler())
        Handler()(text, title);
    else
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

HRESULT SafetyOptions::Get(const IID& iid, bool has, std::uint32_t* supported, std::uint32_t* enabled) const {
    if (!supported || !enabled) return E_FAIL;
    // The two persistence identifiers pass this test although they are not offered, so that they
    // get E_NOINTERFACE below instead of E_FAIL.
    if (!has && !(iid == IID_IPersistStreamInit || iid == IID_IPersistStorage)) {
        *supported = *enabled = 0;
        return iid == IID_IDispatch ? E_NOINTERFACE : E_FAIL;
    }
    if (iid == IID_IDispatch) {
        *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
        *enabled = options_ & INTERFACESAFE_FOR_UNTRUSTED_CALLER;
        return S_OK;
    }
    if (iid == IID_IPersistStreamInit || iid == IID_IPersistStorage) {
        // These classes offer no persistence interfaces.
        *supported = *enabled = 0;
        return E_NOINTERFACE;
    }
    *supported = *enabled = 0;
    return E_FAIL;
}

// The bits are kept for the whole object, even when the answer for this interface is E_FAIL. A
// mask with enabled 0 adds nothing and clears nothing.
HRESULT SafetyOptions::Set(const IID& iid, bool has, std::uint32_t mask, std::uint32_t enabled) {
    if (mask == 0 && enabled == 0) return E_FAIL;
    if (!has) return E_NOINTERFACE;
    options_ |= mask & enabled;
    if (iid == IID_IDispatch && (options_ & INTERFACESAFE_FOR_UNTRUSTED_CALLER)) return S_OK;
    return E_FAIL;
}

} // namespace vsc
