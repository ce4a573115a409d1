// The online status service's answers of any bytes through the answer
// reader: a status from -8 to 0, and the number of a clean first line is
// read as written.

#include "platform/vexcli/VexcliOnline.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const int v = vkr::vexcli::ReadOnlineStatus(body);
    if (v < -8 || v > 0) std::abort();
    if (size > 0) {
        const int want = -static_cast<int>(data[0] % 9);
        if (vkr::vexcli::ReadOnlineStatus(std::to_string(want) + "\r\n" + body) != want) std::abort();
    }
    return 0;
}
