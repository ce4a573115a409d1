// Version files whose deciphered text is any bytes: the version reader gives
// what the INI reader finds in the text, never crashes, and leaves no work
// file behind; a version file the updater writes reads back.

#include "Comm/Encrypts.h"
#include "FuzzRunFolder.h"
#include "platform/win/IniFile.h"
#include "tests/ScriptedInteraction.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("version-file", true);
    static const bool set = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        static vkrtest::ScriptedInteraction quietUi(mrOk);
        return true;
    }();
    (void)set;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string plain = folder.Path() + "plain.ini", file = folder.Path() + "versions/version.dat";
    std::filesystem::create_directories(folder.Path() + "versions");
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;

    std::string version, date;
    if (!text.empty() && FnEncryptDecryptFile(plain, file, "E")) {
        if (!FnGetVersionFromEncryptFile(file, version, date)) std::abort();
        TIniFile ini(plain);
        if (version != ini.ReadString("Version", "now", "") ||
            date != ini.ReadString("VersionDate", "date", ""))
            std::abort();
        if (std::filesystem::exists(folder.Path() + "versions/version.ini")) std::abort();
    }

    // Written as the updater writes it, with plain values cut from the input.
    std::string v, d;
    for (std::size_t i = 0; i < size; ++i)
        if (std::isalnum(data[i])) (i % 2 ? v : d) += static_cast<char>(data[i]);
    if (!vkr::WriteVersionFile(file, v, d)) std::abort();
    if (!FnGetVersionFromEncryptFile(file, version, date) || version != v || date != d) std::abort();
    return 0;
}
