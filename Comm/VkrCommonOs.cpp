/*
 * Builds the version text from one reading of the system facts; a failed call ends it early with
 * an empty text.
 */
#include "Comm/VkrCommonOs.h"

#include "platform/win/OsInfo.h"

std::string GetOSVersion() {
    const vkr::OsFacts f = vkr::CurrentOsFacts();
    if (!f.callOk) return {};
    std::string build = std::to_string(f.buildField);
    // Here a listed minor and build pair gets a fixed build text; other pairs keep the raw number.
    if (f.platformId == 1 && f.major == 4) {
        if (f.minor == 0)
            build = "950";
        else if (f.minor == 10 && f.buildField == 67766222u)
            build = "1998";
        else if (f.minor == 10 && f.buildField == 67766446u)
            build = "2222";
        else if (f.minor == 90 && f.buildField == 73010104u)
            build = "3000";
    }
    return std::to_string(f.platformId) + "-" + std::to_string(f.major) + "." + std::to_string(f.minor) +
           "." + build;
}
