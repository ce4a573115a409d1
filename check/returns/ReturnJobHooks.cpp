/*
 * Keeps the two window hooks of the return jobs and names and writes their failure lists. A job
 * takes a name first, gathers its entries, then saves them and may show the file.
 */
#include "check/returns/ReturnJobHooks.h"

#include "Comm/VkrFolders.h"
#include "check/invoices/CheckFiles.h"
#include "entry/invoices/MediaLayouts.h"

#include <ctime>
#include <filesystem>
#include <set>

namespace chk {

namespace {

TMediaPicker& Picker() {
    // Being local, the static is built on first use, so a hook can be installed at any point of
    // the start-up.
    static TMediaPicker p;
    return p;
}

TTextFileViewer& Viewer() {
    static TTextFileViewer v;
    return v;
}

} // namespace

void SetMediaPicker(TMediaPicker picker) {
    Picker() = std::move(picker);
}

void SetTextFileViewer(TTextFileViewer viewer) {
    Viewer() = std::move(viewer);
}

TArrayString PickMediaFiles(int pathIndex, const std::vector<std::string>& masks,
                            const std::string& caption) {
    // Calling an empty std::function would throw, hence the test.
    if (!Picker()) return {};
    return Picker()(pathIndex, masks, caption);
}

void ShowTextFile(const std::string& file) {
    if (Viewer()) Viewer()(file);
}

std::string NewFailureLogName() {
    static std::set<std::string> given;
    const std::string base = gBHLogPath + RunStamp();
    std::string name = base + ".err";
    for (int n = 2; given.count(name) || std::filesystem::exists(name); ++n)
        name = base + "-" + std::to_string(n) + ".err";
    // Remembering the name matters because its file may not be written until later, or not at all
    // when the list stays empty.
    given.insert(name);
    return name;
}

void SaveFailureLog(const std::string& path, const TArrayString& entries) {
    if (entries.empty()) return;
    std::string bytes;
    for (const std::string& e : entries)
        bytes += e + "\r\n";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    vkr::WriteMediaFile(path, bytes);
}

} // namespace chk
