/*
 * Reads the clock as local time and formats it; a result longer than 63 bytes comes back as an
 * empty string.
 */
#include "platform/core/Clock.h"

namespace vkr {

std::tm LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string LocalTimeText(const char* pattern) {
    const std::tm tm = LocalNow();
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

} // namespace vkr
