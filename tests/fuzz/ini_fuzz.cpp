// Any bytes as an INI file: every reader answers without crashing, every
// name a section lists can be read, and a value written into the file is
// read back from it.

#include "FuzzRunFolder.h"
#include "platform/win/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("ini", true);
    const std::string file = folder.Path() + "TmpBAN.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        TIniFile ini(file);
        for (const std::string& section : ini.ReadSections()) {
            if (!ini.SectionExists(section)) std::abort();
            for (const std::string& ident : ini.ReadSection(section)) {
                if (!ini.ValueExists(section, ident)) std::abort();
                (void)ini.ReadString(section, ident, "");
                (void)ini.ReadInteger(section, ident, -1);
                (void)ini.ReadBool(section, ident, false);
            }
            (void)ini.ReadSectionValues(section);
        }
        ini.WriteString("Fuzz", "Key", "written value");
        TIniFile again(file);
        if (again.ReadString("Fuzz", "Key", "") != "written value") std::abort();
    } catch (const EIniFileException&) {
        // a file that cannot be read or written is refused with the INI error
    }
    return 0;
}
