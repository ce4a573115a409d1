// Update lists of any bytes through the list reader and its binding: each
// list binds or is refused with the list error; a bound list saved and read
// again gives the same entries; every install path expands to a folder
// inside the program folder or the data root, or is refused; version stamps
// compare consistently.

#include "Comm/VkrCommonDates.h"
#include "FuzzRunFolder.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "tools/update/UpdateRun.h"
#include "tools/update/config.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using vkr::update::CompareStamps;
using vkr::update::ExpandInstallPath;

namespace {

struct Entry {
    std::string name, version, date, download, install, action, crc;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(TXMLZurvoType& root) {
    std::vector<Entry> out;
    auto& list = root.UpdateList();
    for (int i = 0; i < list.Count(); ++i) {
        const TXMLUpdateListType it = list.Item(i);
        out.push_back({it.Name(), it.Version(), it.VersionDate(), it.DownloadPath(), it.InstallPath(),
                       it.Action(), it.CRC()});
    }
    return out;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// A stamp comparison, or 2 when a date is refused.
int Compare(const Entry& a, const Entry& b) {
    try {
        return Sign(CompareStamps(a.version, a.date, b.version, b.date));
    } catch (const Exception&) {
        return 2;
    }
}

// folder (ending in "/") lies in base (ending in "/"), once "." and ".." are resolved.
bool Inside(const std::string& folder, const std::string& base) {
    const std::string f = std::filesystem::path(folder).lexically_normal().string();
    return f.compare(0, base.size(), base) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("update-list", true);
    static const bool moved = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        setenv("ALLUSERSPROFILE", (folder.Path() + "all").c_str(), 1);
        setenv("VKR_PROGRAM_DIR", (folder.Path() + "Bin/").c_str(), 1);
        return true;
    }();
    (void)moved;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TUpdateListDocument doc;
    try {
        doc.LoadFromBytes(bytes);
    } catch (const EUpdateListError&) {
        return 0;
    }
    std::vector<Entry> entries;
    try {
        TXMLZurvoType root = BindUpdateList(doc);
        (void)root.Version(), (void)root.VersionDate(), (void)root.CRC(), (void)root.Code(), (void)root.Msg();
        entries = Entries(root);
    } catch (const EUpdateListError&) {
        return 0;
    }

    const std::string work = folder.Path() + "Bin/";
    const std::string dataRoot = GetALLUSERSPROFILEPath();
    for (const Entry& e : entries) {
        const std::string to = ExpandInstallPath(e.install, work);
        if (!to.empty() && (to.back() != '/' || !(Inside(to, work) || Inside(to, dataRoot)))) {
            std::fprintf(stderr, "install path %s -> %s\n", e.install.c_str(), to.c_str());
            std::abort();
        }
        if (Compare(e, e) != 0 && Compare(e, e) != 2) std::abort();
    }
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        const int ab = Compare(entries[i], entries[i + 1]), ba = Compare(entries[i + 1], entries[i]);
        if ((ab == 2) != (ba == 2) || (ab != 2 && ab != -ba)) std::abort();
    }

    // Saved as the program saves config.xml and read back. A Big5 list with
    // bytes that are no Big5 is saved with "?" in their place, which need not
    // read back (the list reader takes such a list as it stands).
    std::string head = bytes.substr(0, 256);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head.find("big5") != std::string::npos && vkr::Utf8ToBig5(vkr::Big5ToUtf8(bytes)) != bytes) return 0;
    // Only a declaration of plain ASCII that ends before the root is written
    // back as it was read; another (one the reader takes leniently) need not
    // read back either, nor text with control characters (the writer gives
    // them as character references XML does not allow).
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f || bytes[0] != '<') {
            doc.SaveToFile(folder.Path() + "config.xml");
            return 0;
        }
    if (bytes.rfind("<?xml", 0) == 0) {
        const std::size_t end = bytes.find("?>");
        if (end == std::string::npos || bytes.find('<', 1) < end ||
            !std::isspace(static_cast<unsigned char>(bytes[5])))
            return 0;
        for (std::size_t i = 0; i < end; ++i)
            if (static_cast<unsigned char>(bytes[i]) < 0x20 || static_cast<unsigned char>(bytes[i]) > 0x7e)
                return 0;
    }
    const std::string file = folder.Path() + "config.xml";
    doc.SaveToFile(file);
    TUpdateListDocument again;
    again.LoadFromFile(file);
    TXMLZurvoType root2 = BindUpdateList(again, file);
    if (Entries(root2) != entries) std::abort();
    return 0;
}
