#include "platform/win/OsInfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <mutex>

namespace vkr {

namespace {

std::mutex& ProviderLock() {
    static std::mutex m;
    return m;
}

OsFactsProvider& Provider() {
    static OsFactsProvider p;
    return p;
}

} // namespace

OsFacts DefaultOsFacts() {
    OsFacts f;
    struct utsname u {};
    if (::uname(&u) != 0) return f;
    int a = 0, b = 0, c = 0;
    std::sscanf(u.release, "%d.%d.%d", &a, &b, &c);
    // Reported as the management service reports a Linux system: OS type 36,
    // no product type, no service pack. The version call reports a platform
    // that belongs to neither Windows family.
    f.serviceOk = true;
    f.svcVersion = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    f.svcBuildNumber = std::to_string(c);
    f.svcOSType = "36";
    f.callOk = true;
    f.platformId = 0;
    f.major = a;
    f.minor = b;
    f.buildField = static_cast<unsigned>(c);
    f.wow64 = OsFacts::Wow64::No;
    return f;
}

OsFacts CurrentOsFacts() {
    OsFactsProvider p;
    {
        std::lock_guard<std::mutex> lock(ProviderLock());
        p = Provider();
    }
    return p ? p() : DefaultOsFacts();
}

void SetOsFactsProvider(OsFactsProvider provider) {
    std::lock_guard<std::mutex> lock(ProviderLock());
    Provider() = std::move(provider);
}

} // namespace vkr
