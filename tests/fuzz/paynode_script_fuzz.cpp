// Payment-component scripts of any bytes: each class is created or refused
// with the component's error, its payment calls answer a code or raise the
// component's exception, and a property it does not script reads back as
// set. The script file is never changed.

#include "FuzzRunFolder.h"
#include "platform/core/Exception.h"
#include "platform/paynode/Paynode.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class T> void Properties(T& api, const std::string& bytes) {
    // A name the script does not use reads back what was set (the fuzzed
    // script may itself name it, and then its value holds).
    const std::string value = bytes.substr(0, 16);
    api.SetProperty("FuzzUnscripted", value);
    if (bytes.find("FuzzUnscripted") == std::string::npos && api.Property("FuzzUnscripted") != value) std::abort();
    for (const char* name : {"TxnNo", "Stan", "LastStan", "PayedAmount", "RcodeDesc", "Code"})
        (void)api.Property(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("paynode");
    static const std::string script = [] {
        const std::string s = folder.Path() + "script.ini";
        setenv("VKR_PAYNODE_SCRIPT", s.c_str(), 1);
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        return s;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    vkr::paynode::Journal().clear();
    try {
        auto ic = vkr::paynode::CreateICApi();
        Properties(*ic, bytes);
        ic->LockCard();
        for (int i = 0; i < 3; ++i) {
            int code = -99;
            try {
                ic->PayTax(code);
            } catch (const Exception&) {
            }
        }
        (void)ic->RcodeDesc();
        ic->UnLockCard();
    } catch (const Exception&) {
    }
    try {
        auto id = vkr::paynode::CreateIDApi();
        Properties(*id, bytes);
        int code = -99;
        try {
            id->PayTaxID(code);
        } catch (const Exception&) {
        }
        (void)id->RcodeDesc();
    } catch (const Exception&) {
    }
    try {
        auto card = vkr::paynode::CreateCardApi();
        Properties(*card, bytes);
        int code = -99;
        try {
            card->PayTaxCard(code);
        } catch (const Exception&) {
        }
        (void)card->GetMessage(bytes.substr(0, 8));
    } catch (const Exception&) {
    }
    if (ReadAll(script) != bytes) std::abort();
    return 0;
}
