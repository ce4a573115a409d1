/*
 * Counts running programs by name through the /proc directory and turns the platform layer's
 * record of the 32-on-64-bit test into a yes, a no or an exception. ChkProExecute builds the
 * spellings that count as a match, then walks the process folders and compares each process's name
 * with them. No state is kept between calls, so a count describes only the moment of the scan.
 */
#include "Comm/TAXChk.h"

#include "platform/core/Exception.h"
#include "platform/win/OsInfo.h"
#include "platform/win/Paths.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <limits.h>
#include <vector>

namespace {

std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The program file name of process pid: its executable when readable, else
// the first word of its command line, else its short name.
std::string ProcessName(const std::string& pid) {
    const std::string base = "/proc/" + pid;
    char buf[PATH_MAX];
    ssize_t n = ::readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n > 0) {
        std::string exe(buf, static_cast<std::size_t>(n));
        const std::string deleted = " (deleted)";
        // Linux adds this suffix when the running program's file has been removed or replaced;
        // with it left on, the name would no longer match.
        if (exe.size() > deleted.size() &&
            exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        return BaseName(exe);
    }
    std::ifstream cmd(base + "/cmdline", std::ios::binary);
    std::string arg0;
    std::getline(cmd, arg0, '\0');
    if (!arg0.empty()) return BaseName(arg0);
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool EndsWithExe(const std::string& s) {
    // The size must exceed four so that a bare ".exe" is never cut down to an empty name.
    return s.size() > 4 && vkr::SameNameNoCase(std::string_view(s).substr(s.size() - 4), ".exe");
}

} // namespace

bool ChkWOW64Bit() {
    switch (vkr::CurrentOsFacts().wow64) {
    case vkr::OsFacts::Wow64::Yes:
        return true;
    case vkr::OsFacts::Wow64::Fails:
        throw Exception("Bad process handle");
    default:
        return false;
    }
}

int ChkProExecute(const std::string& isProPath) {
    std::vector<std::string> names{BaseName(isProPath), isProPath};
    // For "C:\Tools\x.exe" the list becomes "x.exe", the whole path and "x".
    if (EndsWithExe(names[0])) names.push_back(names[0].substr(0, names[0].size() - 4));
    DIR* dir = ::opendir("/proc");
    if (!dir) return 0;
    int count = 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string pid = e->d_name;
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        const std::string name = ProcessName(pid);
        if (name.empty()) continue;
        for (const auto& n : names) {
            if (vkr::SameNameNoCase(name, n)) {
                ++count;
                // One process counts once, even when several spellings match it.
                break;
            }
        }
    }
    ::closedir(dir);
    return count;
}
