/*
 * Describes the operating system as text, splits paths, starts programs, and passes texts to a
 * debug viewer and a daily log. The version routines all draw on one set of system facts and
 * differ in the source they prefer and the format they build. JDebug finds or starts the viewer
 * and delivers through SendMsg, while JLog rewrites the day's file and, in debug mode, also tells
 * the viewer. Both logging routines depend on global settings and do nothing while these are not
 * set up.
 */
#include "Comm/TAXFunSys.h"

#include "Comm/TAXChk.h"
#include "Comm/TAXVar.h"
#include "Comm/VkrCommonExec.h"
#include "platform/core/Strings.h"
#include "platform/win/Locale.h"
#include "platform/win/OsInfo.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/WindowClass.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

bool IsNumber(const std::string& s) {
    // An empty text is no number, so the atoi calls behind this test see digits only.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The build number of the version call, with the three Windows 9x builds
// whose field carries the version in its high part replaced.
std::string BuildText(const vkr::OsFacts& f) {
    if (f.platformId == 1 && f.major == 4 && f.minor == 0) return "950";
    // The high part holds major and minor: 67766222 is 4 * 16777216 + 10 * 65536 + 1998, so the
    // real build is 1998. The next two lines follow the same sum with 2222 and, for minor 90,
    // 3000.
    if (f.platformId == 1 && f.major == 4 && f.minor == 10 && f.buildField == 67766222u) return "1998";
    if (f.platformId == 1 && f.major == 4 && f.minor == 10 && f.buildField == 67766446u) return "2222";
    if (f.platformId == 1 && f.major == 4 && f.minor == 90 && f.buildField == 73010104u) return "3000";
    return std::to_string(f.buildField);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string GetOSVersion(bool ibIncludeSP) {
    const vkr::OsFacts f = vkr::CurrentOsFacts();
    if (!f.callOk) return "Unknow";
    std::string s = std::to_string(f.platformId) + "-" + std::to_string(f.major) + "." +
                    std::to_string(f.minor) + "." + BuildText(f);
    if (f.platformId == 2) {
        const char* kind = f.productType == 1 ? "_W" : f.productType == 3 ? "_S" : nullptr;
        // ChkWOW64Bit may throw here, and the exception passes on to the caller. A 32-bit process
        // on a 64-bit workstation of version 6.1.7601 gives "2-6.1.7601_W1".
        if (kind) s += std::string(kind) + (ChkWOW64Bit() ? "1" : "0");
    }
    if (ibIncludeSP) s += std::string(ChkWOW64Bit() ? " x64" : " x86") + " " + f.csdVersion;
    return s;
}

bool GetOSVersionFullInfo(TWinOSVersionInfo& Info) {
    const vkr::OsFacts f = vkr::CurrentOsFacts();
    // Cleared first, so a failed call leaves blank fields and ProductType 0 rather than old
    // values.
    Info = TWinOSVersionInfo{};
    // Once the service has answered, its values are final: the version call is not used to fill in
    // blanks, and an empty version or build number leaves the later fields blank.
    if (f.serviceOk) {
        Info.Version = f.svcVersion;
        if (!Info.Version.empty()) {
            Info.BuildNumber = f.svcBuildNumber;
            if (!Info.BuildNumber.empty()) {
                if (IsNumber(f.svcOSType)) {
                    const int t = std::atoi(f.svcOSType.c_str());
                    // Translates the service's system type to the platform ids of the version
                    // call, so both sources give keys of the same form; any other number becomes
                    // "X".
                    Info.PlatformId = (t == 16 || t == 17) ? "1" : t == 18 ? "2" : t == 19 ? "3" : "X";
                }
                Info.CSDVersion = f.svcCSDVersion;
                if (IsNumber(f.svcProductType)) Info.ProductType = std::atoi(f.svcProductType.c_str());
            }
        }
        return true;
    }
    if (!f.callOk) return false;
    Info.Version = std::to_string(f.major) + "." + std::to_string(f.minor);
    Info.BuildNumber = BuildText(f);
    Info.PlatformId = std::to_string(f.platformId);
    if (f.platformId == 2) Info.ProductType = f.productType;
    Info.CSDVersion = f.csdVersion;
    return true;
}

std::string GetOSVersionV2(int iiShort) {
    TWinOSVersionInfo info;
    // If both sources fail, the fields stay blank and the key begins with a bare "-".
    GetOSVersionFullInfo(info);
    const bool wow = ChkWOW64Bit();
    std::string key = info.PlatformId + "-" + info.Version;
    // Other product types, the domain controller's 2 among them, add no letter and no digit.
    if (info.ProductType == 1 || info.ProductType == 3) {
        key += info.ProductType == 1 ? "_W" : "_S";
        key += wow ? "1" : "0";
    }
    key += wow ? "_x64" : "_x86";
    const std::string& sp = info.CSDVersion;
    if (!sp.empty()) {
        if (iiShort == 0) {
            // "Service Pack" fills the first twelve characters, so the copy from position 13 takes
            // " 1" out of "Service Pack 1", and the key ends in "_SP1".
            if (sp.find("Service Pack") != std::string::npos)
                key += "_SP" + vkr::TrimControlChars(vkr::CopyText(sp, 13, 3));
            else
                key += vkr::TrimControlChars(vkr::CopyText(sp, 1, 6));
        } else if (iiShort == 1) {
            // Here the whole text is kept: "Service Pack 1" becomes "_Service_Pack_1". Any iiShort
            // other than 0 and 1 leaves the service pack out.
            std::string t = sp;
            for (char& c : t)
                if (c == ' ') c = '_';
            key += "_" + t;
        }
    }
    return key;
}

std::string GetPathInfo(const std::string& isPath, int iiInfo) {
    const std::size_t cut = isPath.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : isPath.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? isPath : isPath.substr(cut + 1);
    // The first dot decides, and only within the name, so dots in folder names do no harm.
    // "C:\a\b.tar.gz" gives "b" for 1, "tar.gz" for 2 and "C:\a\b" for 4.
    const std::size_t dot = name.find('.');
    switch (iiInfo) {
    case 0:
        return name;
    case 1:
        return dot == std::string::npos ? name : name.substr(0, dot);
    case 2:
        return dot == std::string::npos ? std::string() : name.substr(dot + 1);
    case 3:
        // For a file directly under the root, such as "/x", the folder is "/" and the result is
        // empty.
        return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
    case 4:
        return folder + (dot == std::string::npos ? name : name.substr(0, dot));
    default:
        return {};
    }
}

void ExecProgram(const std::string& isFilePath, const std::string& isParam, int /*iiShow*/, bool ibWait) {
    const long pid = vkr::StartFile(isFilePath, isParam);
    if (pid > 0 && ibWait) {
        vkr::WaitForProcess(pid);
    } else {
        // Events can be handled only once an application object exists.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (pid > 0) vkr::WaitForProcess(pid, 0); // reaps a program that has ended already
    }
}

bool SendMsg(const std::string& isMsg, const std::string& isClass, const std::string& isWin) {
    std::string target;
    // An existing class settles the target, and the title is then not looked at; the title search
    // runs only when the class is empty or has no window.
    if (!isClass.empty() && vkr::FindWindowClass(isClass)) {
        target = isClass; // by class and title, else by class alone: the class's one window
    } else if (!isWin.empty()) {
        for (const auto& cls : vkr::RunningWindowClasses()) {
            if (vkr::WindowClassTitle(cls) == isWin) {
                target = cls;
                break;
            }
        }
    }
    if (target.empty()) return false;
    std::string data = isMsg;
    // The receiver gets the zero byte as part of the data, so it is added to the length as well.
    data.push_back('\0');
    bool found = false;
    const std::int64_t answer = vkr::SendWindowClassData(target, data, &found);
    // found tells a missing window apart from a window that answered 0; both give false.
    return found && answer != 0;
}

std::string GetSysModuleProc(int iiLevel) {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    std::string routine;
    // Level 0 is therefore the routine that called this one, frame 1. A level beyond the captured
    // stack, or a frame without a symbol, leaves the routine name empty.
    const int at = iiLevel + 1; // this routine is frame 0
    if (iiLevel >= 0 && at < n) {
        Dl_info info{};
        if (::dladdr(frames[at], &info) && info.dli_sname) {
            int status = 0;
            char* dem = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            routine = status == 0 && dem ? dem : info.dli_sname;
            // The name has been copied into routine by now; __cxa_demangle hands over a malloc
            // buffer that the caller must free.
            std::free(dem);
        }
    }
    char buf[4096];
    const ssize_t len = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string exe = len > 0 ? std::string(buf, static_cast<std::size_t>(len)) : std::string();
    return "[" + GetPathInfo(exe, 1) + "]" + routine;
}

void JDebug(const std::string& isMsg, int iiDeLevel) {
    if (!gbDebug) return;
    // A giDeLevel of 0 lets every level through; any other value admits only its equal, so 2
    // passes level 2 and drops level 0.
    if (giDeLevel != 0 && giDeLevel != iiDeLevel) return;
    // The viewer counts as running when either its process or its window class is found, and blank
    // settings are skipped.
    auto viewerUp = [] {
        return (!gsJPath.empty() && ChkProExecute(gsJPath) > 0) ||
               (!gsJClass.empty() && vkr::FindWindowClass(gsJClass));
    };
    bool up = viewerUp();
    const std::string viewer = vkr::NativePath(gsJPath);
    if (!up && !viewer.empty() && IsFile(viewer)) {
        vkr::StartDetached(viewer, {});
        // Give the viewer up to two seconds to come up.
        for (int i = 0; i < 100 && !up; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            up = viewerUp();
        }
    }
    // Level 2 skips JDebug and its direct caller and names the routine above them. That count
    // depends on this call standing directly in JDebug.
    if (up) SendMsg(GetSysModuleProc(2) + "\r\n" + isMsg, gsJClass, "");
}

std::string vkr::JLogFileName(const QDateTime& when) {
    return gsTAXLog + gsID + "-" + vkr::FormatDateTime("yyyymmdd", when) + ".log";
}

void JLog(const std::string& isLog) {
    try {
        if (gsTAXLog.empty() || !IsFolder(vkr::NativePath(gsTAXLog))) return;
        const QDateTime now = QDateTime::currentDateTime();
        const std::string file = vkr::JLogFileName(now);
        const std::string path = vkr::NativePath(file);
        // JDebug never calls JLog, so this cannot loop.
        if (gbDebug) JDebug("sFilePath := " + file + "\r\n" + "isLog := " + isLog, 0);
        std::string text;
        if (IsFile(path)) {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // Closes a last line that lacks its line end, so the new entry starts on a line of its
            // own.
            if (!text.empty() && text.back() != '\n') text += "\r\n";
        } else {
            // Only a new day's file gets the system line. GetOSVersion can throw; the handler
            // below then drops the entry.
            text = "<!--OS:" + GetOSVersion(true) + "-->\r\n";
        }
        text += vkr::FormatDateTime("yy/mm/dd (hh:mm:ss:zzz) #", now) + isLog + "\r\n";
        // Written beside the log and moved over it, so a crash leaves the old
        // or the new log, never half of one.
        const std::string tmp = path + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) return;
        }
        // rename replaces an existing file in one step, which needs the temporary file in the same
        // folder.
        std::rename(tmp.c_str(), path.c_str());
    } catch (...) {
    }
}

bool vkr::IsRetiredOsKey(const std::string& key) {
    // The entries have the "<platform>-<major>.<minor>.<build>" form. They are searched for inside
    // the key, so endings such as "_W1_x64" do not matter.
    static const char* const kKeys[] = {"1-4.0.950",  "1-4.10.2222", "2-6.1.7106", "2-6.0.6002",
                                        "2-6.0.6001", "2-6.0.6000",  "2-5.2.3790", "2-5.1.2600"};
    for (const char* k : kKeys)
        if (key.find(k) != std::string::npos) return true;
    return false;
}

// Both texts are twelve digits with the largest unit first, so comparing them as text orders them
// by time.
bool vkr::IsPastTls10Cutoff(const QDateTime& when) {
    // The second "MM", after the hour, is the minutes.
    return vkr::FormatDateTime("YYYYMMDDHHMM", when) > "201808200800";
}
