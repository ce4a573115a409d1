#pragma once
// Facts about the running operating system, from one replaceable provider.
//
// The programs recognise old Windows versions by version keys built from
// these facts. On this system the default provider reports the kernel from
// uname(); tests install a provider that reports any Windows version so that
// every version gate can be exercised.

#include <functional>
#include <string>

namespace vkr {

struct OsFacts {
    // The management service's answer about the operating system (tried
    // first). Texts as the service gives them; empty when a field is absent.
    bool serviceOk = false;
    std::string svcVersion;     // e.g. "6.1.7601"
    std::string svcBuildNumber; // e.g. "7601"
    std::string svcOSType;      // numeric text: 16/17 Windows 9x, 18 NT, 36 Linux
    std::string svcCSDVersion;  // service-pack text
    std::string svcProductType; // numeric text: 1 workstation, 2 domain controller, 3 server

    // The system's version call (the fall-back).
    bool callOk = false;
    int platformId = 0; // 1 Windows 9x family, 2 NT family, 0 neither
    int major = 0;
    int minor = 0;
    unsigned buildField = 0; // the raw build number field
    std::string csdVersion;  // service-pack text
    int productType = 0;     // the extended version call's product type (NT family)

    // The 32-bit-on-64-bit test.
    enum class Wow64 { NoTest, No, Yes, Fails };
    Wow64 wow64 = Wow64::NoTest;
};

using OsFactsProvider = std::function<OsFacts()>;

// The facts of the running system, from the installed provider.
OsFacts CurrentOsFacts();
// Installs a provider; an empty one restores the default.
void SetOsFactsProvider(OsFactsProvider provider);
// The default provider's answer for this machine.
OsFacts DefaultOsFacts();

} // namespace vkr
