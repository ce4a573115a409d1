/*
 * Runs one job of the tax upload program, from the command line to the exit code. RunUploadProgram
 * picks a mode and either changes the file-type registration or goes through UploadInit,
 * GetMimeBan and Dispatch. UploadInit fills the folder and service globals, so it has to come
 * before anything that uses gUpLoadPath or gSSLUploadIPAddr. Dispatch chooses the credential by
 * gCAMK and the kind of upload by gBHCnt, then hands over to TDMVKRWD240. A cancel travels through
 * the shared flag gStopProcess: CheckStop sets it while the job runs, and StopStrans acts on it
 * after the job has ended.
 */
#include "upload/UploadRun.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrCommonCard.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "components/kdb/Crc32calc.h"
#include "platform/core/Secret.h"
#include "platform/win/Process.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadJobs.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace upl {

using vkr::B5;
namespace fs = std::filesystem;

std::string tmpBan;
std::string caBan;
std::string gCAPassWd;
std::string gVersion;
std::string gVerDate;
std::string sUpLoadLogFile;
std::vector<std::string> gArgs;

std::function<std::optional<std::string>(const std::string&)> gAskAccountPassword = AskAccountPasswordDefault;
std::function<bool(const std::string&, const std::string&)> gRunDisketteDialog;

namespace {

const char* const kKey = "Software\\Quvo\\Vkr";

// A registry exception becomes an empty string, so callers treat a failed read like an unset value
// and use their own fallback.
std::string RegRead(const char* name) {
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey(kKey, true);
        return reg.ReadString(name);
    } catch (const std::exception&) {
        return {};
    }
}

// A log line that cannot be written is dropped, so a logging error does not break off a job
// halfway.
void Safely(const std::string& file, const std::string& line) {
    try {
        WriteVkrLog(file, line);
    } catch (const std::exception&) {
    }
}

// Makes the last level only, so the parent has to exist already. Success is judged by looking for
// the directory afterwards, not by the result of the creation, so a folder that another process
// made in between counts as well.
bool MakeOneLevel(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directory(folder, ec);
    return fs::is_directory(folder, ec);
}

void FolderBox(const std::string& lead, const std::string& folder) {
    MessageDlg(lead + "\"" + folder + "\"" + B5("！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀."),
               mtError, mbOK, 0);
}

// Null while no wait dialog is up; CheckStop then has no cancel button to look at.
std::unique_ptr<vkr::IProgress> gWait;
long gWaitSteps = 0;

} // namespace

void Log(const std::string& line) {
    // gUpLoadLogFile gets its name in UploadInit, so earlier steps report through StartLog. That
    // one writes to sUpLoadLogFile, which differs by its first letter only.
    Safely(gUpLoadLogFile, line);
}

void StartLog(const std::string& line) {
    Safely(sUpLoadLogFile, line);
}

// ---- settings ----------------------------------------------------------------

std::string Setting(const char* name) {
    // The environment wins over the registry: TAX_PORTAL_URL is looked up as VKR_TAX_PORTAL_URL
    // first. A variable that is set but empty counts as not set.
    std::string v = vkr::GetEnv((std::string("VKR_") + name).c_str());
    if (!v.empty()) return v;
    try {
        vkr::Registry reg(vkr::RegRoot::LocalMachine);
        if (reg.OpenKey("Software\\Quvo\\Vkr\\Constants", false)) return reg.ReadString(name);
    } catch (const std::exception&) {
    }
    return {};
}

std::string PortalUrl() {
    return Setting("TAX_PORTAL_URL");
}

std::string DownloadUrl() {
    return "https://" + gSSLUploadIPAddr + "/vkr/vkr_download.html";
}

namespace {
long EnvMs(const char* name, long fallback) {
    const std::string v = vkr::GetEnv(name);
    char* end = nullptr;
    // strtol stops at the first character that is no digit, so "5000ms" gives 5000, while "abc",
    // "0" and "-5" end in the fallback.
    long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    return n > 0 ? n : fallback;
}
} // namespace

long ConnectTimeoutMs() {
    return EnvMs("VKR_UPLOAD_CONNECT_TIMEOUT_MS", 30000);
}

long TransferTimeoutMs() {
    return EnvMs("VKR_UPLOAD_TIMEOUT_MS", 600000);
}

// ---- registry getters ----------------------------------------------------------

std::string GetUploadPath() {
    std::string v = RegRead("UploadPath");
    // The fallback is the folder of the previous month that UploadInit puts into gDefault.
    return v.empty() ? gDefault : GetPath(v);
}

std::string GetDataYM() {
    return RegRead("DataYM");
}

std::string GetDebugMode() {
    std::string v = RegRead("DebugMode");
    return v.empty() ? "0" : v;
}

std::string FnGetDBPath() {
    std::string v = vkr::TrimWhiteSpace(RegRead("DBPath"));
    return v.empty() ? GetALLUSERSPROFILEPath() + "DB/" : GetPath(v);
}

std::string CodeFolder() {
    return GetALLUSERSPROFILEPath() + "DB/CODE/";
}

// ---- command line ----------------------------------------------------------------

RunMode ModeOf(const std::vector<std::string>& args) {
    // A start without arguments registers the hand-off. The switches match in upper or lower case,
    // and any other first argument is taken as a job identity, to be checked later by SafeJobId.
    if (args.empty()) return RunMode::Register;
    const std::string a = vkr::UpperAscii(args[0]);
    if (a == "/REGSERVER") return RunMode::Register;
    if (a == "/UNREGSERVER") return RunMode::Unregister;
    if (a == "/BROWSER") return RunMode::Browser;
    return RunMode::Job;
}

std::string PreviousMonth(const std::string& sysDate) {
    // Going through a month number is what carries January back into the year before: "1130115" is
    // cut to "11301" and gives "11212".
    return IntToYM(YMToInt(sysDate.substr(0, 5)) - 1);
}

bool SafeJobId(const std::string& id) {
    auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    auto alnum = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    };
    // The identity becomes part of file names below gUpLoadPath, so neither form lets a separator
    // or a dot through. "12345678" and "AB12345678" pass; "1234567A" fails on its letter, a
    // nine-character text and an empty one on their length.
    return (id.size() == 8 && digits(id)) || (id.size() == 10 && alnum(id));
}

std::string GetMimeBan(bool bOpenWeb) {
    std::string ban;
    // Cleared first, so that a hand-off file that is refused or cannot be read leaves the kind
    // empty, which Dispatch answers with a failed run.
    gCAMK.clear();
    gBHCnt.clear();
    if (ModeOf(gArgs) == RunMode::Browser) {
        if (!bOpenWeb) OpenPortalPage();
        // Offers no cancel. The dialog stays up after this function returns, until Dispatch
        // replaces it or WaitEnd closes it.
        WaitTrans(B5("開始傳送申報資料，請稍候..."), false);
        // An unquoted path with spaces arrives as several arguments, so everything after the
        // switch is joined again: "/browser", "my", "file.bexo" gives "my file.bexo".
        std::string path;
        for (std::size_t i = 1; i < gArgs.size(); ++i)
            path += (i > 1 ? " " : "") + gArgs[i];
        std::ifstream in(path, std::ios::binary);
        std::string line;
        if (in && std::getline(in, line)) {
            // Only the first line counts: eight bytes of BAN, then one byte of kind. "123456782"
            // gives BAN 12345678 and kind "2"; a line of just eight digits leaves the kind empty.
            const std::string b = line.substr(0, 8);
            // Only a BAN of eight digits may name the work files.
            if (b.size() == 8 &&
                std::all_of(b.begin(), b.end(), [](unsigned char c) { return std::isdigit(c); })) {
                ban = b;
                gCAMK = line.size() > 8 ? line.substr(8, 1) : "";
            } else {
                Log("GetMimeBan: refused BAN of the hand-off file");
            }
        }
    } else {
        // The arguments are the identity, the kind and optionally the value for gBHCnt, which is
        // taken only when there are exactly three. The identity is passed on unchecked here;
        // RunUploadProgram tests it before use.
        ban = gArgs.empty() ? "" : gArgs[0];
        gCAMK = gArgs.size() > 1 ? gArgs[1] : "";
        if (gArgs.size() == 3) gBHCnt = gArgs[2];
    }
    Log("GetMimeBan: BAN=" + ban + "\r\nCERT=" + gCAMK);
    return ban;
}

// ---- set-up -------------------------------------------------------------------------

bool UploadInit() {
    // The step numbers go to the start-up log because the per-run log has no name yet. The last
    // number there shows how far a set-up got.
    auto step = [](const std::string& s) { StartLog("UploadInit Step-" + s); };
    step("1");
    gSysDate = vkr::SysDateROC();
    step("2");
    // The trailing separator has to go before the path is cut, or the cut would remove nothing and
    // return the program folder instead of its parent.
    gHomePath = GetPath(vkr::ExtractFilePath(vkr::ExcludeTrailingSeparator(vkr::ProgramFolder())));
    step("3");
    const std::string root = GetALLUSERSPROFILEPath();
    gBinPath = gHomePath + "Bin/";
    gLogPath = root + "UpLoad/";
    gBHLogPath = root + "Log/";
    step("4");
    const std::string prev = PreviousMonth(gSysDate);
    gRtnPrintPath = gLogPath + "ApplyTET/";
    gDefault = gLogPath + "Default/" + prev + "/";
    gBackUp = gLogPath + "BackUp/" + prev + "/";
    step("5");
    gDBPath = root + "DB/";
    step("6");
    step("8");
    const std::string errTable = CodeFolder() + "VKRDB1_ERROR.DB";
    // A missing table is reported but does not end the set-up, unlike a working folder that cannot
    // be made.
    if (!vkr::TableFileExists(errTable)) {
        StartLog(B5("UploadInit Step-9-找不到資料檔 \r\n") + errTable);
        ShowMessage(B5("找不到資料檔:") + errTable);
    }
    StartLog("UploadInit Step-9 \r\n" + errTable);
    step("10");
    try {
        gUpLoadPath = vkr::PrivateTempFolder();
    } catch (const std::exception& e) {
        // gUpLoadPath has received no new value when this fails, so the message names the general
        // temporary folder instead.
        FolderBox(B5("無法建立上傳目錄"), vkr::TempFolder());
        return false;
    }
    step("11");
    gHelpPath = gHomePath + "Help/";
    // The folder has to exist before the log file is started in it. The start time in the file
    // name, down to the second, keeps one run's log apart from the next.
    MakeOneLevel(gBHLogPath);
    gUpLoadLogFile = gBHLogPath + "VkrUpLoad-" + vkr::LocalTimeText("%Y-%m-%d-%H-%M-%S") + ".log";
    NewVkrLog(gUpLoadLogFile);
    step("12");
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey(kKey, true);
        step("13");
        gSmallPackageSSLMethod = kFirstUpload;
        gBigPackageSSLMethod = kSecondUpload;
        gLastPackageSSLMethod = kReissue;
        gBHAgentPackageMethod = kBatchCheck;
        // Only an empty VKRHome is filled; a value that is already there stays as it is.
        if (reg.ReadString("VKRHome").empty()) reg.WriteString("VKRHome", gHomePath);
        gDebug = reg.ReadString("DebugMode") == "1";
        step("14");
        // An empty host does not stop the set-up. Dispatch tests for it and refuses the job with
        // its own message.
        gSSLUploadIPAddr = vkr::TrimWhiteSpace(reg.ReadString("ssl_ip"));
        step("15");
        gProxyIPAddress = vkr::TrimWhiteSpace(reg.ReadString("proxy_ip"));
        gProxyPort = vkr::TrimWhiteSpace(reg.ReadString("proxy_port"));
        step("16");
    }
    if (!MakeOneLevel(gUpLoadPath)) {
        FolderBox(B5("無法建立上傳目錄"), gUpLoadPath);
        return false;
    }
    step("17");
    // The folders are made from the top down, since MakeOneLevel does not create parents. The
    // results for the upper levels are not looked at: if one of them is missing, making the month
    // folder fails and that is reported.
    MakeOneLevel(gLogPath);
    MakeOneLevel(gLogPath + "Default/");
    if (!MakeOneLevel(gDefault)) {
        FolderBox(B5("無法建立系統預設目錄"), gDefault);
        return false;
    }
    step("18");
    MakeOneLevel(gLogPath + "BackUp/");
    step("19");
    if (!MakeOneLevel(gBackUp)) {
        FolderBox(B5("無法建立系統備份目錄"), gBackUp);
        return false;
    }
    step("20End");
    return true;
}

// ---- hand-off registration ------------------------------------------------------

namespace {

std::string UserDataFolder() {
    std::string d = vkr::GetEnv("XDG_DATA_HOME");
    if (d.empty()) d = vkr::GetEnv("HOME") + "/.local/share";
    return vkr::IncludeTrailingSeparator(d);
}

constexpr const char* kMimeType = "application/x-bexovkr";
constexpr const char* kDesktopName = "vkr-bexo-upload.desktop";
constexpr const char* kMimePackage = "vkr-bexo.xml";

// A desktop-entry argument: quoted, with the characters the format reserves
// escaped.
std::string DesktopQuote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A percent sign starts a field code in a desktop entry, so a literal one is doubled:
        // "50%" becomes "50%%".
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

} // namespace

bool SetWexlanMIME(const std::string& programPath) {
    if (programPath.empty()) {
        MessageDlg(B5("安裝錯誤!Maritel無法幫您自動設定資料"), mtWarning, mbOK, 0);
        return false;
    }
    std::string display = Setting("BEXO_DISPLAY_NAME");
    if (display.empty()) display = B5("營業稅網路申報上傳檔");
    {
        vkr::Registry cr(vkr::RegRoot::ClassesRoot);
        cr.OpenKey(".bexo", true);
        // The extension only points to the Wexlan class; the open command written below under that
        // class is what starts the program.
        cr.WriteString("", "Wexlan");
        cr.WriteString("Content Type", kMimeType);
        cr.OpenKey("\\Wexlan", true);
        cr.WriteString("", display);
        cr.WriteBinaryData("EditFlags", std::string("\x00\x00\x01\x00", 4));
        cr.OpenKey("\\Wexlan\\shell", true);
        cr.WriteString("", "");
        cr.OpenKey("\\Wexlan\\shell\\open\\command", true);
        // The shell puts the file's path in place of %1. The switch before it makes ModeOf choose
        // Browser, and GetMimeBan reads the path from the arguments that follow.
        cr.WriteString("", programPath + " /browser %1");
        cr.OpenKey("\\MIME\\Database\\Content Type\\application/x-bexovkr", true);
        cr.WriteString("Extension", ".bexo");
    }
    {
        vkr::Registry cu(vkr::RegRoot::CurrentUser);
        cu.OpenKey("Software\\Netscape\\Netscape Navigator\\User Trusted External Applications", true);
        cu.WriteString(programPath + " /browser", "Yes");
        cu.OpenKey("\\Software\\Netscape\\Netscape Navigator\\Viewers", true);
        cu.WriteString(kMimeType, programPath + " /browser");
        // Walks TYPE0, TYPE1 and so on up to the first free number. If TYPE0 and TYPE1 hold other
        // types, n ends at 2 and TYPE2 is written; a repeated registration finds the type listed
        // and adds no second entry.
        bool listed = false;
        int n = 0;
        for (;; ++n) {
            const std::string name = "TYPE" + std::to_string(n);
            if (!cu.ValueExists(name)) break;
            if (cu.ReadString(name).find(kMimeType) != std::string::npos) listed = true;
        }
        if (!listed) cu.WriteString("TYPE" + std::to_string(n), kMimeType);
    }
    // This desktop: the MIME type by its extension and a desktop entry that
    // opens such a file with this program.
    const std::string data = UserDataFolder();
    // Folder errors are not examined here. Without its folder the file cannot be opened, which
    // puts the stream in a failed state and makes the final return false.
    std::error_code ec;
    fs::create_directories(data + "mime/packages", ec);
    fs::create_directories(data + "applications", ec);
    std::ofstream mime(data + "mime/packages/" + kMimePackage, std::ios::trunc);
    // The program's texts are Big5 while this file declares UTF-8, so the display name is
    // converted on its way out.
    mime << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\""
         << kMimeType << "\">\n    <comment>" << vkr::Big5ToUtf8(display)
         << "</comment>\n    <glob pattern=\"*.bexo\"/>\n  </mime-type>\n</mime-info>\n";
    std::ofstream desk(data + "applications/" + kDesktopName, std::ios::trunc);
    desk << "[Desktop Entry]\nType=Application\nName=" << vkr::Big5ToUtf8(display)
         << "\nExec=" << DesktopQuote(programPath) << " /browser %f\nMimeType=" << kMimeType
         << ";\nNoDisplay=true\n";
    return mime.good() && desk.good();
}

void DeleteWexlanMIME() {
    vkr::Registry cr(vkr::RegRoot::ClassesRoot);
    cr.DeleteKey(".bexo");
    cr.DeleteKey("Wexlan");
    const std::string data = UserDataFolder();
    std::error_code ec;
    // With an error code, remove does not throw when the file is already gone, so the desktop part
    // can be undone repeatedly.
    fs::remove(data + "applications/" + kDesktopName, ec);
    fs::remove(data + "mime/packages/" + kMimePackage, ec);
}

// ---- web pages -----------------------------------------------------------------------

namespace {
// Gives the host in upper case and without its port, so that two results can be compared directly:
// after the scheme, "Host:8443/page" yields "HOST". An empty result means that the address is not
// acceptable.
std::string HostOf(const std::string& url) {
    if (vkr::UpperAscii(url.substr(0, 8)) != "HTTPS://") return {};
    std::string rest = url.substr(8);
    std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    // Text before an @ is user information and not the host, so an address with one yields no host
    // at all.
    if (authority.find('@') != std::string::npos) return {};
    std::size_t colon = authority.rfind(':');
    return vkr::UpperAscii(colon == std::string::npos ? authority : authority.substr(0, colon));
}
} // namespace

bool OpenServicePage(const std::string& url) {
    const std::string host = HostOf(url);
    bool ok = !host.empty() &&
              std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
    if (ok) {
        // An unset service address or portal gives an empty host, which is excluded explicitly so
        // that it matches nothing. Only hosts are compared; a different port on the same host
        // still passes.
        const std::string service = HostOf("https://" + gSSLUploadIPAddr), portal = HostOf(PortalUrl());
        ok = (!service.empty() && host == service) || (!portal.empty() && host == portal);
    }
    if (!ok) {
        Log(B5("不開啟非申報主機之網址: ") + url);
        return false;
    }
    Log(B5("開啟網頁: ") + url);
    ExecWebLink(url, SW_SHOWNORMAL);
    return true;
}

void OpenPortalPage() {
    const std::string url = PortalUrl();
    if (!url.empty()) OpenServicePage(url);
}

// ---- wait dialog and cancel ------------------------------------------------------------

void WaitTrans(const std::string& text, bool canCancel) {
    // The old dialog is released before the next one is requested, so the two do not overlap.
    gWait.reset();
    vkr::ProgressRequest req;
    req.Text = text;
    req.CanCancel = canCancel;
    gWait = vkr::UI().Progress(req);
    gWaitSteps = 0;
}

void WaitEnd() {
    gWait.reset();
}

bool CheckStop() {
    // Once stopped, every later check point answers true without asking again, so nested loops of
    // a job can all unwind on the same answer.
    if (gStopProcess) return true;
    if (!gWait) return false;
    gWait->Step(++gWaitSteps, 0, "");
    if (!gWait->Cancelled()) return false;
    // Only Yes stops the job; with any other answer the flag stays false and the job goes on.
    gStopProcess = MessageDlg(B5("是否中斷目前作業？"), mtConfirmation, mbYes | mbIgnore, 0) == mrYes;
    return gStopProcess;
}

void StopStrans() {
    if (!gStopProcess) return;
    const std::string id = gArgs.empty() ? "" : gArgs[0];
    // The identity goes into the names of files to be deleted, so it is tested here again. If it
    // fails the test nothing is removed and only the message appears.
    if (SafeJobId(id)) {
        for (const char* ext :
             {".De64", ".Cert", ".Unseal", ".En64", ".arc", ".PKT", ".BAN", ".RGD", ".PAY"}) {
            std::error_code ec;
            fs::remove(vkr::ResolveNoCase(gUpLoadPath + id + ext), ec);
        }
    }
    ShowMessage(B5("作業已被中斷！"));
}

// ---- packet fingerprint -----------------------------------------------------------------

bool IsSamePack(const std::string& BAN, const std::string& fileName) {
    std::string stored;
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr\\UploadCRC", true);
        stored = reg.ReadString(BAN + "sml");
    }
    // The checksum on record is kept under the BAN plus "sml", such as "12345678sml". No record,
    // or a packet that cannot be read, counts as changed, so PackOk refuses to start.
    if (stored.empty()) return false;
    try {
        TCRC32Calc crc;
        crc.SetBufferSize(4096);
        return crc.CalcFileByName(vkr::ResolveNoCase(fileName)) == stored;
    } catch (const std::exception& e) {
        Log("IsSamePack: " + vkr::ExceptionMessage(e));
        return false;
    }
}

void onUpLoadExcept(const std::exception& e) {
    const std::string msg = vkr::ExceptionMessage(e);
    // The kind of error is told by its message text, as the parameter is only a std::exception.
    // Both branches append the original message.
    if (msg.find("Access violation") != std::string::npos)
        ShowMessage(B5("系統錯誤：記憶體存取違規\r可能為作業系統之記憶體不夠使用而導致，\r請開啟系統之工作管"
                       "理員，檢查是否"
                       "有過多之應用程式正在執行\r原錯誤訊息為：") +
                    msg);
    else
        ShowMessage(B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + msg);
    Log("onUpLoadExcept: " + msg);
}

// ---- start-up ------------------------------------------------------------------------------

namespace {

// A start-up that ends at once (a cancelled password, a changed packet)
// writes no final log line.
bool gEndAtOnce = false;

bool RunJob(TDMVKRWD240& dm) {
    // Empty means a plain upload and "L" the reissue; any other value goes to the batch check.
    if (gBHCnt.empty()) return dm.Upload(tmpBan);
    if (gBHCnt == "L") return dm.LastUpload(tmpBan);
    return dm.BHCheckUpload(tmpBan);
}

bool PackOk() {
    if (IsSamePack(tmpBan, gUpLoadPath + tmpBan + ".PKT")) return true;
    ShowMessage(B5("上傳報表記錄檔被異動，無法啟動上傳程式！"));
    // Tells RunUploadProgram to leave out its closing log line.
    gEndAtOnce = true;
    return false;
}

bool Dispatch() {
    TDMVKRWD240 dm;
    const std::string kind = gCAMK;
    const std::string sending = B5("網路申報上傳中，請稍候...");
    if (gSSLUploadIPAddr.empty()) {
        // No filing service to send to: say so before asking for anything.
        ShowMessage(NoServiceHostMessage());
        Log("Dispatch: no filing service host (ssl_ip) is set");
        return false;
    }
    // Kind "0" uses the diskette dialog, "1" the account password, "2" and "3" a card. Any other
    // kind, the empty one included, ends in false before anything is sent.
    if (kind == "0") {
        // The dialog has no default, so without a handler kind "0" ends here, just as when the
        // user gives up.
        if (!gRunDisketteDialog ||
            !gRunDisketteDialog(B5("請插入->") + tmpBan + B5("憑證磁片"), gDebug ? std::string() : tmpBan))
            return false;
        StartLog("vkrUpload Step-9");
        if (!PackOk()) return false;
        StartLog("vkrUpload Step-10");
        // A stop left set from before would make the first CheckStop end this job at once.
        gStopProcess = false;
        WaitTrans(sending, true);
        StartLog("vkrUpload Step-11");
        bool ok = dm.Upload(tmpBan);
        StartLog("vkrUpload Step-12");
        WaitEnd();
        return ok;
    }
    if (kind == "1") {
        StartLog("vkrUpload Step-13");
        std::optional<std::string> pw = gAskAccountPassword(tmpBan);
        StartLog("vkrUpload Step-14");
        if (!pw) {
            gEndAtOnce = true;
            return false;
        }
        gCAPassWd = std::move(*pw);
        vkr::Wipe(*pw); // a short text leaves its bytes behind when it is moved
        StartLog("vkrUpload Step-15");
    } else if (kind == "2" || kind == "3") {
        StartLog("vkrUpload Step-18");
        caBan = chkCaPW();
        // For kind "2" the card must carry the whole identity, for kind "3" just its characters 7
        // to 10: "AB12345678" needs "5678". The length test comes first because substr throws when
        // it starts beyond the end.
        const bool match =
            kind == "2" ? caBan == tmpBan : (tmpBan.size() >= 10 && caBan == tmpBan.substr(6, 4));
        // tmpBan can be empty after a refused identity, and an empty card result would then equal
        // it; the separate test rules that out.
        if (caBan.empty() || !match) {
            ShowMessage(B5("憑證資料與申報資料統一編號不符，請確認插入正確的憑證！"));
            return false;
        }
        StartLog("vkrUpload Step-19");
    } else {
        return false;
    }
    // The fingerprint is checked only when gBHCnt is empty; a batch or reissue run goes on without
    // it.
    if (gBHCnt.empty() && !PackOk()) return false;
    gStopProcess = false;
    WaitTrans(gBHCnt == "L" ? B5("補發作業上傳中，請稍候...") : sending, true);
    StartLog(kind == "1" ? "vkrUpload Step-16" : "vkrUpload Step-19");
    bool ok = RunJob(dm);
    WaitEnd();
    StartLog(kind == "1" ? "vkrUpload Step-17" : "vkrUpload Step-20");
    return ok;
}

} // namespace

int RunUploadProgram(const std::vector<std::string>& args, const std::string& programPath) {
    gArgs = args;
    // the run holds the account password or the card's PIN
    vkr::KeepSecretsOutOfCoreDumps();
    // The log needs its name and folder before the first StartLog. The remaining folders are left
    // to UploadInit, which a registration does not reach.
    sUpLoadLogFile = GetALLUSERSPROFILEPath() + "Log/vkrUpload.log";
    MakeOneLevel(GetALLUSERSPROFILEPath() + "Log/");
    NewVkrLog(sUpLoadLogFile);
    StartLog("vkrUpload Step-1");
    vkr::ProgramTitle() = B5("上傳");
    FnGetVersionFromEncryptFile(vkr::ProgramFolder() + "version", gVersion, gVerDate);
    StartLog("vkrUpload Step-2");
    StartLog("vkrUpload Step-3");
    bool ok = false;
    const RunMode mode = ModeOf(args);
    // Registration ends inside this block, so it needs neither the working folders nor a service
    // host.
    if (mode == RunMode::Register || mode == RunMode::Unregister) {
        StartLog("vkrUpload Step-4");
        if (mode == RunMode::Unregister) {
            DeleteWexlanMIME();
            ok = true;
        } else {
            ok = SetWexlanMIME(programPath);
        }
        StartLog("vkrUpload Step-5");
        StartLog("vkrUpload Step-21End");
        return ok ? 0 : 1;
    }
    StartLog("vkrUpload Step-6");
    // No credential has been asked for yet, so leaving here may skip the wiping further down.
    if (!UploadInit()) return 1;
    StartLog("vkrUpload Step-7");
    tmpBan = GetMimeBan(false);
    // Only an identity that can name a work file goes on; any other counts as none.
    if (!SafeJobId(tmpBan)) tmpBan.clear();
    StartLog("vkrUpload Step-8");
    gEndAtOnce = false;
    // An exception from the job becomes a message and exit code 1, so that the steps below still
    // wipe the secrets and remove the work files.
    try {
        ok = Dispatch();
    } catch (const std::exception& e) {
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + msg);
        Log("onUpLoadExcept: " + msg);
        ok = false;
    }
    // An exception can leave Dispatch before its own WaitEnd; closing a dialog that is already
    // closed does nothing.
    WaitEnd();
    // clear() only sets the length to zero and may leave the characters in the buffer, so they are
    // overwritten first.
    std::fill(gCAPassWd.begin(), gCAPassWd.end(), '\0');
    gCAPassWd.clear();
    ClearJobPin();
    // Does nothing unless a stop was confirmed. It follows WaitEnd, so the wait dialog is gone
    // when its message appears.
    StopStrans();
    if (!gEndAtOnce) StartLog("vkrUpload Step-21End");
    return ok ? 0 : 1;
}

} // namespace upl
