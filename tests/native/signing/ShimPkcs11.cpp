// A PKCS#11 module for the tests that forwards every call to the module
// named by $SHIM_TARGET (SoftHSM2) and adds what a real card reports and
// SoftHSM2 cannot: after a wrong PIN the session's device error carries the
// card's status word from $SHIM_DEVICE_ERROR (hexadecimal). With
// $SHIM_SLOT_LIST_FAIL set, asking for the slot list itself (not its count)
// fails and leaves the count as it was. With $SHIM_LOGIN_RV (hexadecimal) a
// user login answers that value instead of logging in, and with
// $SHIM_SESSION_GONE set every session answers as if the card had been
// pulled.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>

namespace {
CK_FUNCTION_LIST gList;
CK_FUNCTION_LIST* gTarget = nullptr;
CK_ULONG gDeviceError = 0;

CK_RV Login(CK_SESSION_HANDLE h, CK_USER_TYPE type, CK_UTF8CHAR* pin, CK_ULONG len) {
    if (const char* forced = std::getenv("SHIM_LOGIN_RV")) return std::strtoul(forced, nullptr, 16);
    CK_RV rv = gTarget->C_Login(h, type, pin, len);
    if (rv == CKR_PIN_INCORRECT) {
        const char* e = std::getenv("SHIM_DEVICE_ERROR");
        gDeviceError = e ? std::strtoul(e, nullptr, 16) : 0;
    } else if (rv == CKR_OK) {
        gDeviceError = 0;
    }
    return rv;
}

CK_RV SlotList(CK_BBOOL present, CK_SLOT_ID* list, CK_ULONG* count) {
    if (list && std::getenv("SHIM_SLOT_LIST_FAIL")) return CKR_GENERAL_ERROR;
    return gTarget->C_GetSlotList(present, list, count);
}

CK_RV SessionInfo(CK_SESSION_HANDLE h, CK_SESSION_INFO* info) {
    if (std::getenv("SHIM_SESSION_GONE")) return CKR_DEVICE_REMOVED;
    CK_RV rv = gTarget->C_GetSessionInfo(h, info);
    if (rv == CKR_OK) info->ulDeviceError = gDeviceError;
    return rv;
}
} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** out) {
    if (!gTarget) {
        const char* path = std::getenv("SHIM_TARGET");
        void* h = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        auto get = h ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList")) : nullptr;
        if (!get || get(&gTarget) != CKR_OK) return CKR_GENERAL_ERROR;
        gList = *gTarget;
        gList.C_Login = &Login;
        gList.C_GetSessionInfo = &SessionInfo;
        gList.C_GetSlotList = &SlotList;
    }
    *out = &gList;
    return CKR_OK;
}
