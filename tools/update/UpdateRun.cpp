/*
 * Brings an installation up to the version an online list announces. TUpdateRun::Run reads the
 * current stamp, gets the list and, when the list is newer, lets RunUpdate fetch files into TMP/,
 * check them by CRC and rename them into place before the new stamp is recorded. A newer updater
 * goes first: that run ends with restart_ and a command line set, and a selfUpdateRun goes on from
 * the saved list. The steps share cancel_, downloadFailed_ and the current stamp, and tell their
 * outcome in the log. The free functions turn the list's texts into comparable versions and
 * permitted folders.
 */
#include "tools/update/UpdateRun.h"

#include "Comm/CodeDataFiles.h"
#include "Comm/Encrypts.h"
#include "Comm/TAXVar.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrUploadSettings.h"
#include "components/services/HTTPGets.h"
#include "platform/com/Com.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/net/Http.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "tools/update/ZLibTool.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vkr::update {
namespace {

const char* kSuiteKey = "Software\\Quvo\\Vkr";

// An empty text is not a number here; CompareDecimal, which lets one side of the point be empty,
// tests for that itself.
bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Whole numbers as digit texts: leading zeros do not count.
int CompareWhole(std::string a, std::string b) {
    // A text of zeros only gives npos, which min cuts to the length, so "000" and "0" both become
    // "" and compare equal. With the zeros gone the longer text is the larger number: "0100"
    // against "99" is three digits against two. Working on texts keeps long numbers from
    // overflowing.
    a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Decimal numbers "123.45": whole part, then the fraction digit by digit.
int CompareDecimal(const std::string& a, const std::string& b) {
    const auto da = a.find('.'), db = b.find('.');
    const std::string wa = a.substr(0, da), wb = b.substr(0, db);
    std::string fa = da == std::string::npos ? "" : a.substr(da + 1);
    std::string fb = db == std::string::npos ? "" : b.substr(db + 1);
    // Either side of the point may be empty (".5", "5."), but not both. Anything else that is not
    // a digit throws, a second point included, so callers normalize the version first.
    if (!(AllDigits(wa) || wa.empty()) || !(AllDigits(wb) || wb.empty()) || !(AllDigits(fa) || fa.empty()) ||
        !(AllDigits(fb) || fb.empty()) || (wa.empty() && fa.empty()) || (wb.empty() && fb.empty()))
        throw EConvertError(vkr::B5("版本不是數字：") + a + " / " + b);
    if (int c = CompareWhole(wa.empty() ? "0" : wa, wb.empty() ? "0" : wb)) return c;
    // Both fractions are filled with zeros to the same length, so comparing texts is comparing
    // values: "1.5" against "1.45" becomes "50" against "45", and 1.5 is the newer.
    fa.resize(std::max(fa.size(), fb.size()), '0');
    fb.resize(fa.size(), '0');
    return fa.compare(fb) < 0 ? -1 : fa.compare(fb) > 0 ? 1 : 0;
}

std::string ToSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The name is put straight behind TMP/ and the install folder, so one with a separator, a colon or
// ".." could name a file outside them.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Copies under a temporary name in the target's folder; the caller renames.
bool CopyToTemp(const std::string& from, const std::string& tempTarget) {
    // The outcome of create_directories is not looked at: copy_file sets ec anew, and a folder
    // that could not be made shows as a failed copy.
    std::error_code ec;
    fs::create_directories(fs::path(tempTarget).parent_path(), ec);
    fs::copy_file(from, tempTarget, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// A program file: an executable image or a script.
bool IsProgramFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    // Only the bytes really read are compared; a file that is empty or cannot be opened gives ""
    // and counts as no program.
    const std::string h(head, std::size_t(in.gcount()));
    // The literal is split because "\x7fE" would take the E as a further hex digit.
    return h == "\x7f"
                "ELF" ||
           h.rfind("#!", 0) == 0;
}

// is_regular_file follows links, so links are ruled out separately; the mode is to come from a
// program that really lies in the folder.
bool IsProgram(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_regular_file(ec) && !e.is_symlink(ec) &&
           (e.status(ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Gives the copy under its temporary name the mode of the file it is to
// replace. A new program file takes the mode of a program beside it (else of
// the updater in the program folder); other new files keep the mode of the
// copy.
void TakeInstalledMode(const std::string& temp, const std::string& target, const std::string& workFolder) {
    // mode stays unknown until a rule below finds one, and unknown at the end means the copy is
    // left as it is. The mode is set before the rename, so the file never stands under its final
    // name without it.
    std::error_code ec;
    fs::perms mode = fs::perms::unknown;
    if (fs::is_regular_file(target, ec)) {
        mode = fs::status(target, ec).permissions();
    } else if (IsProgramFile(temp)) {
        const fs::path folder = fs::path(target).parent_path();
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (IsProgram(e) && e.path() != fs::path(temp)) {
                mode = e.status(ec).permissions();
                break;
            }
        if (mode == fs::perms::unknown && fs::is_regular_file(workFolder + "Update", ec))
            mode = fs::status(workFolder + "Update", ec).permissions();
        // With no program to go by, a new program file gets 0755: all rights for the owner, read
        // and execute for the others.
        if (mode == fs::perms::unknown)
            mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                   fs::perms::others_read | fs::perms::others_exec;
    }
    if (mode != fs::perms::unknown) fs::permissions(temp, mode & fs::perms::mask, ec);
}

// The folder of the data root that holds it: "<shared documents>/quvo/vkr/".
std::string SharedDocumentsFolder() {
    // "/x/quvo/vkr/" gives "/x/"; a root that does not end in the tail is returned whole.
    std::string root = GetALLUSERSPROFILEPath();
    const std::string tail = "quvo/vkr/";
    if (root.size() >= tail.size() && root.compare(root.size() - tail.size(), tail.size(), tail) == 0)
        root.erase(root.size() - tail.size());
    return root;
}

// True when path (absolute) lies inside folder, also when links are followed.
bool InsideFolder(const std::string& folder, const std::string& path) {
    const fs::path f = fs::path(ExcludeTrailingSeparator(folder)).lexically_normal();
    const fs::path p = fs::path(ExcludeTrailingSeparator(path)).lexically_normal();
    const fs::path rel = p.lexically_relative(f);
    // Comparing by path parts keeps neighbours apart: "/a/bc" against "/a/b" is "../bc" and is
    // refused, though the text begins alike. An empty result means no relative path exists, as
    // between an absolute and a relative one, and is tested first because it has no first part.
    if (rel.empty() || *rel.begin() == "..") return false;
    return rel == "." || StaysInside(ExcludeTrailingSeparator(folder), rel.string());
}

// What a refused certificate of the service is, "" for other failures.
std::string CertificateText(int transportError) {
    if (transportError == vkr::net::kErrCertAuthority)
        return vkr::B5("更新服務的伺服器憑證不被信任，無法建立安全連線 (Error Code:12045 "
                       "ERROR_INTERNET_INVALID_CA)");
    if (transportError == vkr::net::kErrCertName)
        return vkr::B5("更新服務的伺服器憑證與主機名稱不符，無法建立安全連線 (Error Code:12038 "
                       "ERROR_INTERNET_SEC_CERT_CN_INVALID)");
    return {};
}

} // namespace

// An absent key, an absent value and a failed read all give "", which ExpandInstallPath takes as a
// reason to refuse the path.
std::string ReadSuiteString(const std::string& name) {
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (!reg.OpenKey(kSuiteKey, true) || !reg.ValueExists(name)) return {};
        return reg.ReadString(name);
    } catch (const std::exception&) {
        return {};
    }
}

bool WriteSuiteString(const std::string& name, const std::string& value) {
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (!reg.OpenKey(kSuiteKey, true)) return false;
        reg.WriteString(name, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool OpenSite(const std::string& url) {
    if (url.size() <= 8 || UpperAscii(url.substr(0, 8)) != "HTTPS://") return false;
    // unsigned char matters: as signed values, bytes from 0x80 up would be negative and fall under
    // the blank.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return false;
    ExecWebLink(url, SW_SHOWNORMAL);
    return true;
}

std::vector<SpecialFolder> SpecialFolderTable() {
    std::vector<SpecialFolder> out;
    for (const char* entry : CSIDLNameValue) {
        const std::string e = entry;
        const auto eq = e.find('=');
        // Entries read "CSIDL_NAME=number"; others are passed over. A name without a folder of the
        // suite stays in the table with an empty path, so ExpandInstallPath can tell a known name
        // it must refuse from an unknown one, which is a plain folder name.
        if (e.rfind("CSIDL_", 0) != 0 || eq == std::string::npos) continue;
        SpecialFolder f{e.substr(0, eq), std::stoi(e.substr(eq + 1)), {}};
        // only the folders that hold the suite's own data stand for a name here
        if (f.name == "CSIDL_COMMON_DOCUMENTS") f.path = SharedDocumentsFolder();
        if (f.name == "CSIDL_COMMON_APPDATA") f.path = AllUsersProfileFolder();
        out.push_back(std::move(f));
    }
    return out;
}

std::string GetSpecialFolder(const std::string& name) {
    for (const auto& f : SpecialFolderTable())
        if (f.name == name) return f.path;
    return {};
}

// Keeps the first point and drops the later ones, so that CompareDecimal can read the text:
// "1.2.3" becomes "1.23" and so stands below "1.3".
std::string NormalizeVersion(const std::string& version) {
    const auto dot = version.find('.');
    if (dot == std::string::npos) return version;
    std::string out = version.substr(0, dot + 1);
    for (std::size_t i = dot + 1; i < version.size(); ++i)
        if (version[i] != '.') out += version[i];
    return out;
}

// Negative when A is older, 0 when equal, positive when A is newer. Dates count only between equal
// versions. Two empty dates are equal, but a single empty one throws instead of passing for older.
int CompareStamps(const std::string& versionA, const std::string& dateA, const std::string& versionB,
                  const std::string& dateB) {
    if (int c = CompareDecimal(NormalizeVersion(versionA), NormalizeVersion(versionB))) return c;
    if (dateA.empty() && dateB.empty()) return 0;
    if (!AllDigits(dateA) || !AllDigits(dateB))
        throw EConvertError(vkr::B5("版本日期不是數字：") + dateA + " / " + dateB);
    return CompareWhole(dateA, dateB);
}

// Turns a path of the list into a folder ending in "/", or "" when it is refused or unknown;
// callers must test for "" before joining a file name to it. Three forms are known: VKR_REG_ with
// the name of a suite value, a CSIDL_ name with a path behind it, and a path below the program
// folder.
std::string ExpandInstallPath(const std::string& installPath, const std::string& workFolder) {
    // After this step p ends in exactly one "/" and has no doubled ones, which the positions
    // computed below rely on: "a\b" becomes "a/b/". An empty path becomes "/" and is refused.
    std::string p = ToSlashes(installPath) + "/";
    for (std::size_t at; (at = p.find("//")) != std::string::npos;)
        p.erase(at, 1);
    if (p == "/") return {};
    if (UpperAscii(p.substr(0, 8)) == "VKR_REG_") {
        // The 9 stands for the eight characters of the prefix and the closing "/":
        // "VKR_REG_DbPath/" has 15 characters, so the six of "DbPath" are taken.
        const std::string name = p.substr(8, p.size() - 9);
        std::string folder = ReadSuiteString(name);
        if (folder.empty()) return {};
        folder = IncludeTrailingSeparator(ToSlashes(folder));
        // the code database's folder, named as the data-entry program makes it
        if (UpperAscii(name) == "DBPATH") folder += "CODE/";
        // whatever the value holds, the folder must be one of the program
        // folder or the data root
        if (!InsideFolder(workFolder, folder) && !InsideFolder(GetALLUSERSPROFILEPath(), folder)) return {};
        return folder;
    }
    if (p.rfind("CSIDL_", 0) == 0) {
        // Always found, since p ends in "/".
        const auto slash = p.find('/');
        const std::string name = p.substr(0, slash);
        const auto table = SpecialFolderTable();
        if (std::any_of(table.begin(), table.end(), [&](const SpecialFolder& f) { return f.name == name; })) {
            const std::string base = GetSpecialFolder(name);
            if (base.empty()) return {}; // no such folder of the suite here
            const std::string folder = IncludeTrailingSeparator(PathJoin(base, p.substr(slash + 1)));
            // The shared documents folder lies above a data root ending in quvo/vkr/, so
            // CSIDL_COMMON_DOCUMENTS by itself is refused, while CSIDL_COMMON_DOCUMENTS/quvo/vkr/
            // is inside and may pass.
            return InsideFolder(GetALLUSERSPROFILEPath(), folder) ? folder : std::string();
        }
        // a name the table lacks is a plain folder name
    }
    if (p.rfind("./", 0) == 0) p.erase(0, 2);
    if (p.empty()) return IncludeTrailingSeparator(workFolder); // "." is the program folder
    if (!StaysInside(workFolder, ExcludeTrailingSeparator(p))) return {};
    return IncludeTrailingSeparator(PathJoin(workFolder, p));
}

// Eight upper-case hex digits, leading zeros kept; "" when the file cannot be opened. An empty
// file is not a failure and gives "00000000".
std::string FileCRC(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    uLong crc = crc32(0, nullptr, 0);
    char buf[65536];
    // The last block is usually short: read then fails though bytes arrived, so gcount decides
    // whether they are still to be counted.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(in.gcount()));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lX", crc);
    return hex;
}

// Takes an exclusive lock on TMP, trying every 100 ms until waitMs is used up. At least one try is
// made: waitMs 0 tries once, 250 tries at 0, 100, 200 and 300. fd_ is set only when the lock is
// held.
TUpdaterClaim::TUpdaterClaim(const std::string& workFolder, int waitMs) {
    // the updater's own download folder is claimed (the program folder
    // itself is locked while the version file is read or written)
    const std::string tmp = workFolder + "TMP";
    std::error_code ec;
    fs::create_directories(tmp, ec);
    // O_CLOEXEC keeps the descriptor out of programs started from here; the lock lives as long as
    // the open descriptor, so a child would otherwise go on holding the claim.
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    for (int waited = 0;; waited += 100) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        // Only a lock held elsewhere or an interrupted call is worth another try; other errors
        // would not pass by waiting.
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= waitMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(fd);
}

// Closing the descriptor gives up the lock.
TUpdaterClaim::~TUpdaterClaim() {
    if (fd_ >= 0) ::close(fd_);
}

std::string UpdaterRunningMessage() {
    return vkr::B5("線上更新程式已在執行中，請等候該更新完成後再執行。");
}

// Two missing values never match: an unreadable file and a list item without a CRC both count as
// different. The texts are compared exactly, so the list must write the CRC as FileCRC does.
static bool SameCRC(const std::string& file, const std::string& crc) {
    const std::string got = FileCRC(file);
    return !got.empty() && !crc.empty() && got == crc;
}

TUpdateRun::TUpdateRun(RunOptions options)
    : HTTPGetXML(std::make_unique<THTTPGet>()), HTTPGetFile(std::make_unique<THTTPGet>()), o_(std::move(options)) {
    // Names are joined to workFolder without adding a separator, here and below, so it must end in
    // "/"; the same holds for versionFolder.
    tmp_ = o_.workFolder + "TMP/";
    configFile_ = o_.workFolder + "config.xml";
    for (THTTPGet* get : {HTTPGetXML.get(), HTTPGetFile.get()}) {
        get->AcceptTypes = "*/*";
        get->Agent = "HTTPGet";
        get->UseCache = false;
        // Fetch looks at what its event handlers left as soon as GetString or GetFile returns, so
        // the downloader must wait for its thread.
        get->WaitThread = true;
        get->Revision = vkr::HTTPGetRevision::Later;
    }
    HTTPGetXML->BinaryData = false;
    HTTPGetFile->BinaryData = true;
    // A cancelled file download is also stopped from here, at the next progress report.
    HTTPGetFile->OnProgress = [this](QObject*, int total, int readed) {
        if (onProgress) onProgress(total, readed);
        if (cancel_) HTTPGetFile->Abort();
    };
}

TUpdateRun::~TUpdateRun() = default;

// Takes text that is Big5 already, such as names and messages of the list; literals of this source
// go through AddLog, which converts them first.
void TUpdateRun::AddLogBig5(const std::string& big5) {
    log_.push_back({vkr::LocalTimeText("%Y-%m-%d %H:%M:%S"), big5});
    if (onLog) onLog(log_.back());
}
void TUpdateRun::AddLog(const std::string& utf8) {
    AddLogBig5(vkr::B5(utf8));
}

// Appends to one file per hour. saved_ counts the entries already written, so repeated calls add
// just the new ones, and it stays put when the stream has failed.
bool TUpdateRun::SaveLog() const {
    std::error_code ec;
    fs::create_directories(o_.workFolder + "Log", ec);
    std::ofstream out(o_.workFolder + "Log/" + vkr::LocalTimeText("%Y%m%d%H") + ".log",
                      std::ios::binary | std::ios::app);
    for (std::size_t i = saved_; i < log_.size(); ++i)
        out << log_[i].time << '=' << log_[i].text << "\r\n";
    if (out) saved_ = log_.size();
    return bool(out);
}

// Removes the files but leaves the folder itself, which TUpdaterClaim holds its lock on.
void TUpdateRun::EmptyTmp() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp_, ec))
        if (e.is_regular_file()) fs::remove(e.path(), ec);
}

// Gets url into *body when body is given, else into file. A failure sets downloadFailed_, which
// makes Run answer false, and gives its reason in the log.
bool TUpdateRun::Fetch(const std::string& url, std::string* body, const std::string& file) {
    if (url.size() < 8 || UpperAscii(url.substr(0, 8)) != "HTTPS://") {
        AddLogBig5(vkr::B5("下載檔案失敗！只接受 https 位址：") + url);
        downloadFailed_ = true;
        return false;
    }
    if (cancel_) {
        downloadFailed_ = true;
        AddLog("使用者取消下載！");
        EmptyTmp();
        return false;
    }
    // the list comes as text, a file into its name in TMP/; both wait for
    // the downloader to finish, whose events have run by then
    THTTPGet& get = body ? *HTTPGetXML : *HTTPGetFile;
    // Read anew for each download, so a changed setting takes effect at the next file. The last
    // colon parts address and port: "proxy:8080" gives "proxy" and "8080"; a text without a colon
    // means no proxy.
    const std::string proxy = vkr::net::RegistryProxy();
    const auto colon = proxy.rfind(':');
    get.UseProxy = !proxy.empty() && colon != std::string::npos;
    get.ProxyURL = get.UseProxy ? proxy.substr(0, colon) : std::string();
    get.ProxyPort = get.UseProxy ? proxy.substr(colon + 1) : std::string();
    get.URL = url;
    get.FileName = file;
    bool ok = false;
    int size = 0;
    std::string why;
    // The handlers write to local variables of this call, so their events must not come after it
    // returns.
    get.OnDoneString = [&](QObject*, const std::string& result) {
        ok = true;
        if (body) *body = result;
    };
    get.OnDoneFile = [&](QObject*, const std::string&, int fileSize) {
        ok = true;
        size = fileSize;
    };
    get.OnError = [&](QObject*, const std::string& error) { why = error; };
    if (body)
        get.GetString();
    else
        get.GetFile();
    if (!ok) {
        downloadFailed_ = true;
        if (cancel_) {
            AddLog("使用者取消下載！");
        } else {
            // The most exact reason wins: the downloader's own text, then a folder that cannot be
            // written to, then a refused certificate; only when none applies is the network
            // connection blamed.
            if (why.empty() && !file.empty() &&
                ::access(fs::path(file).parent_path().c_str(), W_OK) != 0)
                why = vkr::B5("無法寫入檔案：") + fs::path(file).filename().string();
            if (why.empty()) why = CertificateText(get.LastTransportError());
            if (why.empty())
                AddLog(body ? "下載 Config 資料失敗，請確認網路連線狀態！"
                            : "下載檔案失敗，請確認網路連線狀態！");
            else
                AddLogBig5(vkr::B5(body ? "下載 Config 資料失敗！" : "下載檔案失敗！") + why);
            if (!body) AddLog("停止下載");
        }
        // Files fetched earlier in the run go too, so a broken download leaves nothing for a later
        // step to pick up.
        EmptyTmp();
    } else if (!file.empty()) {
        AddLogBig5(vkr::B5("下載完成： ") + fs::path(file).filename().string() + vkr::B5(" 檔案大小: ") +
                   std::to_string(size) + " bytes");
        AddLog("下載成功！");
    }
    return ok;
}

// The flag is set before the aborts, so that Fetch, ended by one of them, reports a cancelled
// download and not a network failure.
void TUpdateRun::Cancel() {
    cancel_ = true;
    HTTPGetXML->Abort();
    HTTPGetFile->Abort();
}

// A url ending in ".zcv" (lower case only) names a packed file, which is fetched under name plus
// ".zcv" and unpacked to name; another is stored under name as it comes.
bool TUpdateRun::DownloadItem(const std::string& url, const std::string& name) {
    if (cancel_) return false;
    AddLogBig5(vkr::B5("開始下載：") + name + vkr::B5("，下載中..."));
    const auto dot = url.rfind('.');
    if (dot != std::string::npos && url.substr(dot) == ".zcv") {
        if (!Fetch(url, nullptr, tmp_ + name + ".zcv")) return false;
        const auto r = ZLibTool::DecompressFile(tmp_ + name + ".zcv", tmp_ + name);
        if (r.ok)
            AddLog("下載及解壓縮成功！");
        else
            AddLogBig5(r.error + " " + name);
        // True here says the transfer worked, not the unpacking. A missing or damaged result is
        // refused by the CRC comparisons in CheckSelfUpdate and InstallFiles.
        return true;
    }
    return Fetch(url, nullptr, tmp_ + name);
}

void TUpdateRun::OfferSite(const char* question) {
    auto ask = [this, question] {
        if (MessageDlg(vkr::B5(question), mtConfirmation, mbYesNo, 0) == mrYes && !OpenSite(o_.siteUrl))
            AddLogBig5(vkr::B5("報稅網站不是 https 位址，不開啟：") + o_.siteUrl);
    };
    // The question opens a window, so a run on another thread passes it over through onUserThread;
    // without that hook it is asked on the thread of the run.
    if (onUserThread)
        onUserThread(ask);
    else
        ask();
}

// An empty result means the run is over and the log says why. doc belongs to the caller because
// later steps change items through the bound root and then save doc.
std::optional<TXMLZurvoType> TUpdateRun::FetchList(TUpdateListDocument& doc) {
    // The list that CheckSelfUpdate saved before the restart is used, with the updater's item
    // already marked "X"; the service is not asked again.
    if (o_.selfUpdateRun) {
        doc.LoadFromFile(configFile_);
        return BindUpdateList(doc);
    }
    if (o_.serviceUrl.empty()) {
        // no update service without the filing service's host
        AddLogBig5(NoServiceHostMessage());
        return std::nullopt;
    }
    AddLog("下載線上版本資訊中，請稍候... 謝謝！");
    std::string reply;
    // std::stol drops leading zeros, "0123" is sent as "123", and would throw on a text that is no
    // number; Run checks curVersion_ for digits before it calls FetchList.
    const std::string url =
        o_.serviceUrl + "?ver=" + std::to_string(std::stol(curVersion_)) + "&verdate=" + curDate_;
    if (!Fetch(url, &reply, {})) return std::nullopt;
    std::ofstream(configFile_, std::ios::binary | std::ios::trunc) << reply;
    // The service may answer with a short notice in place of a list. Its text lies between
    // "><result_data=", 14 characters long, and "><date_time=": with d at 12 and t at 31, five
    // characters from position 26 are logged. Markers missing or in the wrong order give an empty
    // text.
    if (const auto at = reply.find("<result_id="); at != std::string::npos) {
        const auto d = reply.find("><result_data=");
        const auto t = reply.find("><date_time=");
        std::string data = d != std::string::npos && t != std::string::npos && t > d
                               ? reply.substr(d + 14, t - d - 14)
                               : std::string();
        while (!data.empty() && data.back() == ' ')
            data.pop_back();
        AddLogBig5(data);
        return std::nullopt;
    }
    try {
        // the reply is read and bound once, from the bytes that were saved
        doc.LoadFromBytes(reply);
        auto root = BindUpdateList(doc);
        AddLog("下載線上版本資訊完成！");
        const std::string code = TrimWhiteSpace(root.Code());
        // Only these two codes are followed by a list to work on; with any other the service's
        // message is logged and the run ends.
        if (code != "-2" && code != "-3") {
            AddLogBig5(TrimWhiteSpace(root.Msg()));
            return std::nullopt;
        }
        return root;
    } catch (const EUpdateListError&) {
        AddLog("Config 資料異常！(Format ERROR)");
        return std::nullopt;
    }
}

bool TUpdateRun::Run() {
    // The state of an earlier run is cleared so that the same object can run again.
    cancel_ = false;
    downloadFailed_ = false;
    restart_ = false;
    log_.clear();
    saved_ = 0;
    if (!FnGetVersionFromEncryptFile(o_.versionFolder + "version", curVersion_, curDate_)) {
        AddLog("版本訊息來源異常，無法更新，請下載最新版程式後重新安裝！");
        std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the window shows the line first
        OfferSite("是否至最新版本下載之網頁?");
        return false;
    }
    std::error_code ec;
    fs::create_directories(tmp_, ec);
    fs::create_directories(o_.workFolder + "Log", ec);
    if (o_.selfUpdateRun) {
        // the previous updater has ended: put the new copy in its place
        const std::string tmpCopy = o_.workFolder + "Update.new";
        // The new copy is written under another name and then renamed, so that "Update" is
        // replaced in one step and is not left half written when copying fails.
        if (CopyToTemp(o_.workFolder + "UpdateTmp", tmpCopy)) {
            TakeInstalledMode(tmpCopy, o_.workFolder + "Update", o_.workFolder);
            fs::rename(tmpCopy, o_.workFolder + "Update", ec);
        }
    } else {
        // An ordinary run must not meet a list or downloads left by an earlier one; a
        // selfUpdateRun needs the saved list and skips this.
        fs::remove(configFile_, ec);
        EmptyTmp();
    }
    if (!AllDigits(curVersion_)) {
        AddLogBig5(vkr::B5("版本不是整數：") + curVersion_);
        return false;
    }
    bool ok = false;
    try {
        TUpdateListDocument doc;
        if (auto bound = FetchList(doc)) {
            TXMLZurvoType& root = *bound;
            AddLog("執行更新中！請稍候... 謝謝！");
            const std::string lv = TrimWhiteSpace(root.Version()), ld = TrimWhiteSpace(root.VersionDate());
            if (onListVersion) onListVersion(lv, ld);
            try {
                const int c = CompareStamps(curVersion_, curDate_, lv, ld);
                if (c == 0) {
                    AddLog("目前版本與最新版本相同！");
                    ok = true;
                } else if (c > 0) {
                    AddLog("目前版本比最新版本還要新！");
                    ok = true;
                } else {
                    ok = RunUpdate(root, doc);
                }
            } catch (const std::exception& e) {
                AddLogBig5(vkr::ExceptionMessage(e) + vkr::B5("無法比較版本，config異常或登入檔Version異常"));
            }
        }
    } catch (const EUpdateListError&) {
        AddLog("Config 資料異常！(Format ERROR)");
    }
    EmptyTmp();
    return ok && !downloadFailed_;
}

bool TUpdateRun::RunUpdate(TXMLZurvoType& root, TUpdateListDocument& doc) {
    // The list is newer but names no files: this step cannot be made by updating, and the user is
    // sent to the site.
    if (root.UpdateList().Count() == 0) {
        AddLog("此版程式需重新下載安裝！");
        AddLogBig5(vkr::B5("請至報稅網站下載並安裝最新版程式（網址：") + o_.siteUrl + vkr::B5("）"));
        return false;
    }
    bool handled = false;
    // handled tells whether an updater item was dealt with. If so its result ends this run, and
    // the other files wait for the restarted updater; if not, the return value has no meaning
    // here.
    const bool selfOk = CheckSelfUpdate(root, doc, handled);
    if (handled) return selfOk;
    if (!DownloadFiles(root, doc) || cancel_) return false;
    if (!InstallFiles(root)) return false;
    const std::string lv = TrimWhiteSpace(root.Version()), ld = TrimWhiteSpace(root.VersionDate());
    // The suite's strings follow only after the files are installed, so a run that fails earlier
    // leaves them at the old version. Success needs both writes.
    if (WriteSuiteString("Version", lv) && WriteSuiteString("Date", ld)) {
        AddLog("已經完成更新流程！");
        curVersion_ = lv;
        curDate_ = ld;
        return true;
    }
    AddLog("修正版本資訊失敗！");
    return false;
}

bool TUpdateRun::CheckSelfUpdate(TXMLZurvoType& root, TUpdateListDocument& doc, bool& handled) {
    AddLog("檢查是否需更新\"更新程式\"本身，請稍候... 謝謝！");
    auto& list = root.UpdateList();
    for (int i = 0; i < list.Count(); ++i) {
        auto item = list.Item(i);
        if (item.Action() != "U") continue;
        // An updater item no newer than the installed version is passed over here; DownloadFiles
        // later marks it "X".
        if (CompareStamps(item.Version(), item.VersionDate(), curVersion_, curDate_) <= 0) continue;
        handled = true;
        // the updater lives in the program folder and its new copy beside it
        const std::string folder = ExpandInstallPath(item.InstallPath(), o_.workFolder);
        std::error_code ec;
        // Compares the folders themselves, not their spelling, so a path through a link is
        // accepted. A folder that does not exist gives false and is refused.
        if (folder.empty() || !fs::equivalent(folder, o_.workFolder, ec)) {
            AddLogBig5(vkr::B5("安裝路徑不在程式資料夾內，拒絕更新：") + item.InstallPath() + " " +
                       item.Name());
            AddLog("安裝更新檔案失敗：UpdateTmp");
            return false;
        }
        // The file is always called UpdateTmp, whatever the item's name. Each part runs only if
        // the one before succeeded, so nothing reaches the program folder unless its CRC matches.
        bool ok = DownloadItem(item.DownloadPath(), "UpdateTmp") && SameCRC(tmp_ + "UpdateTmp", item.CRC()) &&
                  CopyToTemp(tmp_ + "UpdateTmp", folder + "UpdateTmp.new");
        if (ok) {
            // the copy is the updater to be: it takes the running updater's mode
            const std::string updater =
                fs::exists(folder + "Update") ? folder + "Update" : folder + "UpdateTmp";
            TakeInstalledMode(folder + "UpdateTmp.new", updater, o_.workFolder);
            fs::rename(folder + "UpdateTmp.new", folder + "UpdateTmp", ec);
            ok = !ec;
        }
        if (!ok) {
            fs::remove(folder + "UpdateTmp.new", ec);
            AddLog("安裝更新檔案失敗：UpdateTmp");
            return false;
        }
        AddLog("執行新版更新程式開始!請稍候... 謝謝！");
        restartCommand_ = {folder + "UpdateTmp", "U"};
        if (!o_.callerProgram.empty()) restartCommand_.push_back(o_.callerProgram);
        // Marked and saved before the restart: the current version has not changed yet, so the
        // next run would otherwise find the same item newer again and replace the updater over and
        // over.
        item.SetAction("X");
        doc.SaveToFile(configFile_);
        restart_ = true;
        return true;
    }
    return true;
}

// Fetches what is newer than the current version and not yet present. A refused path or failed
// download ends the step with false, and nothing has been installed by then.
bool TUpdateRun::DownloadFiles(TXMLZurvoType& root, TUpdateListDocument& doc) {
    AddLog("下載更新檔案中，請稍候... 謝謝！");
    auto& list = root.UpdateList();
    int count = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (cancel_ || downloadFailed_) return false;
        auto item = list.Item(i);
        if (item.Action() == "X") continue;
        // Items no newer than the installed version are marked "X" in the list, whatever their
        // action was, so InstallFiles leaves them alone.
        if (CompareStamps(curVersion_, curDate_, item.Version(), item.VersionDate()) >= 0) {
            item.SetAction("X");
            doc.SaveToFile(configFile_);
            AddLog("改變 Active 狀態值 U => X");
            continue;
        }
        const std::string folder = ExpandInstallPath(item.InstallPath(), o_.workFolder);
        if (folder.empty() || !PlainFileName(item.Name())) {
            AddLogBig5(vkr::B5("安裝路徑不在程式資料夾內，拒絕更新：") + item.InstallPath() + " " +
                       item.Name());
            return false;
        }
        // A file already installed or already in TMP/ with the right CRC is not fetched again, nor
        // counted.
        if (SameCRC(folder + item.Name(), item.CRC()) || SameCRC(tmp_ + item.Name(), item.CRC())) continue;
        if (!DownloadItem(item.DownloadPath(), item.Name())) return false;
        ++count;
    }
    AddLogBig5(vkr::B5("下載結束！下載 ") + std::to_string(count) + vkr::B5(" 筆"));
    return true;
}

bool TUpdateRun::InstallFiles(TXMLZurvoType& root) {
    AddLog("開始安裝新版檔案，請稍候... 謝謝！");
    auto& list = root.UpdateList();
    // every download is checked before anything is installed
    for (int i = 0; i < list.Count(); ++i) {
        if (cancel_) return false;
        auto item = list.Item(i);
        // A file missing from TMP/ is no error yet: DownloadFiles skips one whose installed copy
        // matches. The copying loop below decides whether it was needed.
        if (UpperAscii(item.Action()) == "X" || !fs::exists(tmp_ + item.Name())) continue;
        if (SameCRC(tmp_ + item.Name(), item.CRC())) continue;
        OfferSite(
            "線上更新作業失敗，請改至電子報繳稅網站下載安裝最新版程式。\r\n是否現在前往電子報繳稅網站？");
        AddLogBig5(vkr::B5("安裝更新檔案失敗：") + item.Name() + vkr::B5("，因為下載檔之CRC有誤。"));
        AddLog("線上更新失敗。");
        AddLog("如果這個訊息一直出現，請至電子報繳稅網站下載安裝最新版程式");
        return false;
    }
    // a code-data file is installed only when the programs' load takes it:
    // the same row check, before anything is installed
    for (int i = 0; i < list.Count(); ++i) {
        auto item = list.Item(i);
        const std::string action = UpperAscii(item.Action());
        if ((action != "D" && action != "R" && action != "V") || !IsCodeDataFile(item.Name()) ||
            !fs::exists(tmp_ + item.Name()))
            continue;
        std::ifstream in(tmp_ + item.Name(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        try {
            CheckCodeDataRows(text, item.Name());
        } catch (const ECodeDataError& e) {
            AddLogBig5(vkr::B5("安裝更新檔案失敗：") + item.Name() + vkr::B5("，") + e.Message());
            AddLog("線上更新失敗。");
            return false;
        }
    }
    // copy to temporary names first; only when all copies are in place are
    // they renamed over the installed files, each installed file kept under
    // a name of its own until the last rename has been made, so a rename
    // that fails puts every file back as it was
    struct Pending {
        std::string temp, target, name, kept;
        bool registered = false;
    };
    std::vector<Pending> pending;
    // Deletes the temporary copies; those already renamed are gone under that name, and the failed
    // remove is ignored.
    auto dropPending = [&pending] {
        std::error_code ec;
        for (const auto& p : pending)
            fs::remove(p.temp, ec);
    };
    for (int i = 0; i < list.Count(); ++i) {
        // The last place where a cancel is heeded. Once the renames begin they are finished or
        // undone as a whole.
        if (cancel_) {
            dropPending();
            return false;
        }
        auto item = list.Item(i);
        const std::string action = UpperAscii(item.Action());
        if (action == "X") continue;
        const std::string folder = ExpandInstallPath(item.InstallPath(), o_.workFolder);
        if (folder.empty()) continue; // refused while downloading
        const std::string target = folder + item.Name();
        // Already the wanted content; when this holds for all items, pending stays empty and the
        // version file is not rewritten.
        if (SameCRC(target, item.CRC())) continue;
        if (action != "D" && action != "R" && action != "V") continue;
        // In the target's own folder, so the later rename stays on one file system and needs no
        // copying.
        const std::string temp = target + ".vkrnew";
        std::error_code ec;
        // symlink_status looks at the link and not at what it points to: a link, even a dangling
        // one, is itself replaced, while a folder or device under that name stops the
        // installation.
        const auto held = fs::symlink_status(target, ec);
        const bool replacesFile = !fs::exists(held) || fs::is_regular_file(held) || fs::is_symlink(held);
        // The CRC is checked again at the point of use, which also catches a needed file that is
        // missing from TMP/.
        if (!replacesFile || !SameCRC(tmp_ + item.Name(), item.CRC()) ||
            !CopyToTemp(tmp_ + item.Name(), temp)) {
            fs::remove(temp, ec);
            dropPending();
            AddLogBig5(vkr::B5("安裝更新檔案失敗：") + item.Name());
            return false;
        }
        TakeInstalledMode(temp, target, o_.workFolder);
        pending.push_back({temp, target, item.Name(), {}, action == "R"});
    }
    std::size_t done = 0;
    // Takes back the renames before index done, newest first: failing at 2 undoes 1, then 0. An
    // empty kept means there was no file before, so the new one is removed. The item that failed
    // is put right by the loop itself.
    auto undo = [&] {
        std::error_code ec;
        for (std::size_t k = done; k-- > 0;) {
            const Pending& p = pending[k];
            if (p.kept.empty())
                fs::remove(p.target, ec);
            else
                fs::rename(p.kept, p.target, ec);
        }
        dropPending();
    };
    for (; done < pending.size(); ++done) {
        Pending& p = pending[done];
        std::error_code ec, probe;
        if (fs::exists(fs::symlink_status(p.target, probe))) {
            p.kept = p.target + ".vkrold";
            // A file left under this name by an earlier run would stand in the way of the one to
            // be kept now.
            fs::remove(p.kept, probe);
            fs::rename(p.target, p.kept, ec);
            // The installed file could not be moved and still stands at its target, so there is
            // nothing to bring back.
            if (ec) p.kept.clear();
        }
        if (!ec) fs::rename(p.temp, p.target, ec);
        if (ec) {
            if (!p.kept.empty()) fs::rename(p.kept, p.target, ec);
            undo();
            AddLogBig5(vkr::B5("安裝更新檔案失敗：") + p.name);
            AddLog("已還原本次安裝前的檔案，版本資訊未更新。");
            return false;
        }
    }
    // All files are in place, and nothing from here on is undone: a component that fails to
    // register is logged and the result stays true.
    for (const auto& p : pending) {
        std::error_code ec;
        if (!p.kept.empty()) fs::remove(p.kept, ec);
        AddLogBig5(vkr::B5("安裝更新檔案(") + p.name + vkr::B5(")完成"));
        if (p.registered) {
            // a component library: its classes are registered from where it now lies
            AddLogBig5(vkr::B5("註冊：") + p.name);
            const vkr::com::HRESULT hr = vkr::com::RegisterServer(p.target);
            if (vkr::com::Succeeded(hr)) {
                AddLog("作業順利完成。");
            } else {
                char code[16];
                // The cast shows a negative code as its eight hex digits, -1 as FFFFFFFF.
                std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
                AddLogBig5(vkr::B5("註冊元件錯誤: ") + p.name + " (" + code + ")");
            }
        }
    }
    // Written last because the next run takes its current version from this file; a stamp ahead of
    // the files would make that run think them up to date.
    if (!pending.empty()) {
        AddLog("更新版本資訊");
        if (vkr::WriteVersionFile(o_.versionFolder + "version", TrimWhiteSpace(root.Version()),
                                  TrimWhiteSpace(root.VersionDate())))
            AddLog("更新版本資訊檔完成");
        else
            AddLog("版本資訊更新失敗");
    }
    AddLog("安裝最新檔案結束！");
    return true;
}

} // namespace vkr::update
