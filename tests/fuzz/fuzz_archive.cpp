// Feeds arbitrary bytes to the archive reader and extracts what it finds.

#include "components/kdb/ZLIBArchive.h"
#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzRunFolder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    static const vkrfuzz::RunFolder dir("archive");
    return dir.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = Folder() + "IN.arc";
    const std::string out = Folder() + "out";
    // The trailer's CRC is made to fit, so that mutations reach the registry
    // and the members; a first byte of 0xFF keeps the input as it is.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 36 && data[0] != 0xFF) {
        const std::size_t body = size - 36;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(body));
        for (int i = 0; i < 4; ++i)
            bytes[body + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    }
    {
        std::ofstream(name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TZLBArchive a;
    a.CheckCRC = (size & 1) != 0;
    a.ExtractWithPath = (size & 2) != 0;
    try {
        if (a.OpenArchive(name)) {
            for (int i = 0; i < a.FileCount() && i < 64; ++i) {
                try {
                    std::ostringstream s;
                    a.ExtractStreamByIndex(s, i);
                    a.ExtractFileByIndex(out, i);
                } catch (const Exception&) {
                }
            }
        }
    } catch (const Exception&) {
    }
    // Nothing may be written outside the destination folder.
    for (const auto& e : std::filesystem::directory_iterator(Folder())) {
        const std::string n = e.path().filename().string();
        if (n != "IN.arc" && n != "out") std::abort();
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return 0;
}
