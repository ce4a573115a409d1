// Any bytes as a compressed download: the decompressor either refuses them
// with its error, leaving them as they were, or gives plain data within the
// limit that compresses and decompresses back to itself.

#include "tools/update/ZLibTool.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLimit = 1 << 20;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string s = input;
    try {
        ZLibTool::DecompressStream(s, kLimit);
    } catch (const EZipFunctionError&) {
        if (s != input) std::abort();
        return 0;
    }
    if (s.size() > kLimit) std::abort();
    std::string again = s;
    ZLibTool::CompressStream(again);
    ZLibTool::DecompressStream(again, kLimit);
    if (again != s) std::abort();
    return 0;
}
