/*
 * Turns Windows-style program and document names into files of this system and starts them, and
 * keeps the text logs. StartFile is the core: ProgramFor decides whether a name is a program, and
 * what is not one goes to the desktop as a document; ExecFile adds the wait and the exit code.
 * ExecWebLink tries the registered browser first and the desktop second, noting its choice through
 * WriteVkrLog. WriteVkrLog adds only to a log that exists, so NewVkrLog has to create the file
 * before lines are kept.
 */
#include "Comm/VkrCommonExec.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "components/services/GCADll.h"
#include "platform/com/Com.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Locale.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include <QDateTime>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // The size test must come first, since s.size() - n would wrap around for a text shorter than
    // the tail.
    return s.size() >= n && vkr::SameNameNoCase(std::string_view(s).substr(s.size() - n), tail);
}

// The file a Windows-style program or document name stands for here: "\"
// becomes "/", letters are matched without regard to case, and a program
// named "x.exe" is the file "x" when only that exists.
std::string LocalFile(const std::string& name) {
    const std::string path = vkr::NativePath(name);
    std::string found = vkr::FindFileNoCase(path);
    if (found.empty() && EndsWithNoCase(path, ".exe"))
        found = vkr::FindFileNoCase(path.substr(0, path.size() - 4));
    return found;
}

// The program to start for name, or "" when name is not a program.
std::string ProgramFor(const std::string& name) {
    std::string file = LocalFile(name);
    // A file that is found but may not be executed, or a folder, gives "" without a further
    // search, so StartFile goes on to treat the name as a document.
    if (!file.empty()) return ::access(file.c_str(), X_OK) == 0 && IsFile(file) ? file : std::string();
    const std::string path = vkr::NativePath(name);
    // Only a bare name goes on to FindExecutable; one with a folder part means that exact place.
    if (path.find('/') != std::string::npos) return {};
    std::string exe = vkr::FindExecutable(path);
    if (exe.empty() && EndsWithNoCase(path, ".exe"))
        exe = vkr::FindExecutable(path.substr(0, path.size() - 4));
    return exe;
}

void WriteAll(int fd, const std::string& text) {
    if (!vkr::WriteFully(fd, text.data(), text.size()))
        throw vkr::EInOutError(vkr::B5("檔案寫入錯誤：") + std::strerror(errno));
}

} // namespace

long vkr::StartFile(const std::string& FileName, const std::string& Parameters) {
    const std::string program = ProgramFor(FileName);
    if (program.empty()) {
        // A document: handed to its desktop program, which runs on its own.
        const std::string doc = LocalFile(FileName);
        if (doc.empty()) return -1;
        return vkr::OpenWithDesktop(doc) ? 0 : -1;
    }
    return vkr::StartProcess(program, vkr::SplitArguments(Parameters));
}

int ExecFile(const std::string& FileName, const std::string& Parameters, int /*iShow*/) {
    const long pid = vkr::StartFile(FileName, Parameters);
    // A document (0) has no process to wait for and a failed start (-1) has none either, so only a
    // positive id reaches the wait.
    if (pid <= 0) return pid == 0 ? 0 : -1;
    const vkr::WaitResult r = vkr::WaitForProcess(pid);
    // The exit code is used only when the wait ended because the program did.
    return r.end == vkr::WaitEnd::Exited ? r.exitCode : -1;
}

std::string GetIExplorePath() {
    try {
        vkr::Registry reg(vkr::RegRoot::ClassesRoot);
        if (!reg.OpenKey("\\Applications\\iexplore.exe\\shell\\open\\command", false)) return {};
        if (!reg.ValueExists("")) return {};
        const std::string v = reg.ReadString("");
        // For the value "/a/b" -x, with its quotes, the last quote is at index 5, so the 4
        // characters from index 1 give /a/b. A lone quote at index 0 leaves no path and gives "".
        const std::size_t last = v.rfind('"');
        if (last == std::string::npos || last < 1) return {};
        return v.substr(1, last - 1);
    } catch (...) {
        return {};
    }
}

void ExecWebLink(const std::string& sURL, int /*iShowMode*/) {
    const std::string browser = GetIExplorePath();
    if (!browser.empty()) {
        const std::string program = ProgramFor(browser);
        if (!program.empty()) {
            // The address is the browser's one argument, whatever it holds.
            vkr::StartDetached(program, {sURL});
            WriteVkrLog(gUpLoadLogFile, vkr::B5("使用Winexec開啟瀏覽器"));
            return;
        }
    }
    WriteVkrLog(gUpLoadLogFile, vkr::B5("使用ShellExecute開啟瀏覽器"));
    // An empty path means the registry gave nothing; otherwise a path was read but ProgramFor
    // found no program for it. Both cases end at the desktop's default below.
    if (browser.empty())
        WriteVkrLog(gUpLoadLogFile, vkr::B5("無法從登錄檔抓到IE的路徑"));
    else
        WriteVkrLog(gUpLoadLogFile, vkr::B5("已抓到IE的路路徑，但IE的執行檔不存在"));
    vkr::OpenWithDesktop(sURL);
}

bool CheckInternetConnected() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before
        // sa_family is read. Loopback is left out because it is up even without a network.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING)) continue;
        const int fam = i->ifa_addr->sa_family;
        up = fam == AF_INET || fam == AF_INET6;
    }
    ::freeifaddrs(list);
    return up;
}

void RegCom(const std::string& ComPath, const std::string& ComFile, const std::string& Param) {
    const std::string file(vkr::TrimSpaces(ComFile));
    const std::string tool = ProgramFor(vkr::PathJoin(vkr::ProgramFolder(), "Regsvr32.exe"));
    if (tool.empty()) return;
    std::vector<std::string> args{vkr::PathJoin(ComPath, file)};
    // The component's path stays one argument even when it holds blanks; only Param is split.
    for (auto& a : vkr::SplitArguments(Param))
        args.push_back(a);
    const long pid = vkr::StartProcess(tool, args);
    // The result of the wait is dropped, so the caller learns neither a timeout nor a failed
    // registration.
    if (pid > 0) vkr::WaitForProcess(pid, 6000);
}

bool CheckCom(const std::string& FileName) {
    try {
        // The component library lies beside the programs, under its own name
        // or as the shared library lib<name>.so.
        const std::string library =
            vkr::FindSharedLibrary(vkr::ProgramFolder(), std::string(vkr::TrimSpaces(FileName)));
        if (library.empty()) {
            ShowMessage(vkr::B5("註冊元件錯誤: ") + FileName + vkr::B5(" 找不到"));
            return false;
        }
        // Registration writes the library's classes into the ClassesRoot of
        // the registry store, where class creation finds them.
        const vkr::com::HRESULT hr = vkr::com::RegisterServer(library);
        if (!vkr::com::Succeeded(hr)) {
            char code[16];
            // The code is shown as eight hexadecimal digits, such as 80004005; %X takes an
            // unsigned value, hence the cast.
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
            ShowMessage(vkr::B5("註冊元件錯誤: ") + FileName + " (" + code + ")");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ShowMessage(vkr::B5("註冊元件錯誤: ") + vkr::ExceptionMessage(e));
        return false;
    }
}

void WriteVkrLog(const std::string& FullName, const std::string& Msg) {
    const std::string path = vkr::NativePath(FullName);
    // A missing log is no error, so callers can write their notes without first asking whether a
    // log is kept.
    if (FullName.empty() || !IsFile(path)) return;
    const QDateTime now = QDateTime::currentDateTime();
    const std::string line =
        "[" + vkr::ShortDateText(now) + " " + vkr::LongTimeText(now) + "]" + vkr::B5("：") + Msg + "\r\n";
    // One write of the whole line with O_APPEND, so that programs writing the
    // same log at once do not mix their lines.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw vkr::EInOutError(vkr::B5("無法開啟檔案：") + FullName + " (" + std::strerror(errno) + ")");
    // The descriptor is closed on the failing path too before the error goes on to the caller.
    try {
        WriteAll(fd, line);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void NewVkrLog(const std::string& FullName) {
    try {
        const std::string path = vkr::NativePath(FullName);
        if (FullName.empty()) return;
        ::unlink(path.c_str());
        // The old name was unlinked first, so a program that still holds the old log open goes on
        // writing to that one and not into the fresh file.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const QDateTime now = QDateTime::currentDateTime();
        const std::string line =
            vkr::B5("執行日期：") + gSysDate + vkr::B5("  執行時間：") + vkr::LongTimeText(now) + "\r\n";
        // A failed write is caught here and not by the outer handler, so that the close below
        // still runs.
        try {
            WriteAll(fd, line);
        } catch (...) {
        }
        ::close(fd);
    } catch (...) {
    }
}

bool vkr::SettingsStoreReadyAtStart() {
    const vkr::SettingsStoreCheck c = vkr::CheckSettingsStore(vkr::RegRoot::CurrentUser);
    // A message may come with a usable store and is then only a warning; the answer rests on
    // usable alone.
    if (!c.message.empty()) MessageDlg(c.message, c.usable ? mtWarning : mtError, mbOK, 0);
    return c.usable;
}
