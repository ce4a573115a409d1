// Browser hand-off (.bexo) files of any bytes through the upload program's
// reader: the identity it takes is eight digits from the file's first line
// (or none), the credential kind the character after them, and the file is
// left as it was.

#include "Comm/VkrSettings.h"
#include "FuzzRunFolder.h"
#include "upload/UploadRun.h"

#include <algorithm>
#include <cctype>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("bexo", true);
    static const bool moved = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        setenv("ALLUSERSPROFILE", folder.Path().c_str(), 1);
        setenv("VKR_PROGRAM_DIR", folder.Path().c_str(), 1);
        return true;
    }();
    (void)moved;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The browser hands over a path with a blank in it, split into arguments.
    const std::string file = folder.Path() + "hand off.bexo";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    upl::gArgs = {"/browser", folder.Path() + "hand", "off.bexo"};
    const std::string ban = upl::GetMimeBan(true);
    upl::WaitEnd();

    const std::string line = bytes.substr(0, bytes.find('\n'));
    if (!ban.empty()) {
        if (ban != line.substr(0, 8) || !upl::SafeJobId(ban)) std::abort();
        for (unsigned char c : ban)
            if (!std::isdigit(c)) std::abort();
        if (gCAMK != (line.size() > 8 ? line.substr(8, 1) : std::string())) std::abort();
    } else if (line.size() >= 8 && std::all_of(line.begin(), line.begin() + 8,
                                               [](unsigned char c) { return std::isdigit(c) != 0; })) {
        std::abort(); // a good identity was passed over
    }
    if (ReadAll(file) != bytes) std::abort();
    return 0;
}
