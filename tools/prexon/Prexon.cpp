/*
 * Copies the plug-in files into the browsers' folders and the certificates into the suite's Bin
 * folder, then settles the proxy address kept in the registry. RunSetup() drives it in that order
 * and collects in one SetupResult the install folder and the files that could not be copied. A
 * failed file does not stop the run, but a Bin folder that cannot be created ends it before the
 * certificates and the proxy. Registry reads that fail in the helpers count as values that are not
 * there.
 */
#include "tools/prexon/Prexon.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace vkr::prexon {
namespace {

const char* kAppPaths[] = {"SoftWare\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe",
                           "SoftWare\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE"};
const char* kCurrentVersion = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\";
const char* kInternetSettings = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char* kSuiteKey = "SoftWare\\Quvo\\VKR";

// Turns a registry path into the form used for joining names: "C:\Browser\Program;" becomes
// "C:/Browser/Program/". The semicolon has to go first, or the separator would be added behind it.
std::string Folder(std::string f) {
    if (!f.empty() && f.back() == ';') f.pop_back();
    for (char& c : f)
        if (c == '\\') c = '/';
    return IncludeTrailingSeparator(f);
}

// A missing key, a missing value and a registry error all give an empty string, which RunSetup()
// takes as "no such browser" or "no program files folder".
std::string ReadValue(const char* key, const char* name) {
    try {
        Registry reg;
        if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return {};
        return reg.ReadString(name);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Splits a setting such as "ftp=a:21;http=b:8080;https=c:443": the text up to and including
// "http=" is cut off, then everything from the next semicolon, and "b:8080" gives ip "b" and port
// "8080". The plain form "b:8080" passes both cuts unchanged. Without a colon the result is empty,
// and a port is cut to 10 characters.
Proxy ParseProxyServer(const std::string& proxyServer) {
    std::string s = proxyServer;
    if (const auto at = s.find("http="); at != std::string::npos) s.erase(0, at + 5);
    if (const auto semi = s.find(';'); semi != std::string::npos) s.erase(semi);
    const auto colon = s.find(':');
    if (colon == std::string::npos) return {};
    return {s.substr(0, colon), s.substr(colon + 1, 10)};
}

Proxy BrowserProxy() {
    try {
        Registry reg;
        if (!reg.OpenKey(kInternetSettings, true) || !reg.ValueExists("ProxyEnable")) return {};
        bool enabled = false;
        // The flag is accepted in three registry types, each with its own test: a first byte of 1,
        // a number other than 0, or the text "1" with blanks around it ignored. Another type
        // leaves the proxy off.
        switch (reg.GetDataType("ProxyEnable")) {
        case RegDataType::Binary: {
            const std::string b = reg.ReadBinaryData("ProxyEnable");
            enabled = !b.empty() && b[0] == 1;
            break;
        }
        case RegDataType::Integer:
            enabled = reg.ReadInteger("ProxyEnable") != 0;
            break;
        case RegDataType::String:
            enabled = TrimWhiteSpace(reg.ReadString("ProxyEnable")) == "1";
            break;
        default:
            break;
        }
        if (!enabled) return {};
        return ParseProxyServer(reg.ReadString("ProxyServer"));
    } catch (const std::exception&) {
        return {};
    }
}

// The plug-in's files as this build makes them (the plug-in and the client
// library as shared objects, the launcher as a program), and the older
// plug-in and launcher they replace.
constexpr const char* kPluginFile = "libNpvela1.so";
constexpr const char* kOlderPluginFile = "libNpvela.so";
constexpr const char* kClientFile = "libQorn_Dak.so";
constexpr const char* kLauncherFile = "Run_Qorn_Dak";
constexpr const char* kOlderLauncherFile = "Run_Qorn";

// Both folders must end in "/", since names are simply appended. The target folder is not created
// here; if it is absent the answer is false.
bool CopySetupFile(const std::string& setupFolder, const std::string& targetFolder, const std::string& name) {
    std::string source = setupFolder + name;
    // The older launcher stands in when the setup folder lacks the current one, but is still
    // installed under the current name.
    if (name == kLauncherFile && !fs::exists(source)) source = setupFolder + kOlderLauncherFile;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || !fs::is_directory(targetFolder, ec)) return false;
    // Written beside the target and then renamed, so a copy that breaks off does not leave a
    // half-written file under the final name.
    const std::string temp = targetFolder + name + ".part";
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, targetFolder + name, ec);
    if (ec) fs::remove(temp, ec);
    return !ec && fs::exists(targetFolder + name);
}

static void Copy(const std::string& setupFolder, const std::string& target, const std::string& name,
                 SetupResult& r) {
    if (!CopySetupFile(setupFolder, target, name)) r.failed.push_back(target + name);
}

// A browser folder without Plugins/ adds all three files to r.failed.
void InstallPlugins(const std::string& setupFolder, std::string browserFolder, SetupResult& r) {
    const std::string plugins = Folder(browserFolder) + "Plugins/";
    std::error_code ec;
    // The result is ignored, as the older plug-in is often not there.
    fs::remove(plugins + kOlderPluginFile, ec);
    for (const char* n : {kPluginFile, kClientFile, kLauncherFile})
        Copy(setupFolder, plugins, n, r);
}

void InstallCertificates(const std::string& setupFolder, std::string targetFolder, SetupResult& r) {
    const std::string target = Folder(targetFolder);
    for (const char* n : {"GCA.cer", "Server.cer"})
        Copy(setupFolder, target, n, r);
}

// Changes p only when both questions are answered; cancelling the second also drops the address
// just entered.
bool AskProxyUI(Proxy& p) {
    TextRequest r;
    r.Caption = B5("Proxy 伺服器設定");
    r.Prompt = B5("HTTP Proxy 位址");
    r.Initial = p.ip;
    const auto ip = UI().Text(r);
    if (!ip) return false;
    r.Prompt = B5("HTTP Proxy 連接埠");
    r.Initial = p.port;
    const auto port = UI().Text(r);
    if (!port) return false;
    p = {*ip, *port};
    return true;
}

SetupResult RunSetup(const std::string& setupFolder, const std::function<bool(Proxy&)>& askProxy) {
    SetupResult r;
    const std::string setup = IncludeTrailingSeparator(setupFolder);
    // Each browser found gets its own set of files, so two browsers mean two sets.
    for (const char* key : kAppPaths) {
        const std::string path = ReadValue(key, "Path");
        if (!path.empty()) InstallPlugins(setup, path, r);
    }
    ShowMessage("SystemPath:= " + setup);
    const std::string upper = UpperAscii(setup);
    // Started from a plug-in folder, the setup takes the part before it as the install folder:
    // "/opt/Quvo/Vkr/Plugins/" gives "/opt/Quvo/Vkr/". The search runs on an upper-case copy to
    // accept any case, while the result keeps the original spelling.
    if (const auto at = upper.find("PLUGINS/"); at != std::string::npos) {
        r.installFolder = setup.substr(0, at);
    } else {
        std::string pf = ReadValue(kCurrentVersion, "ProgramFilesDir");
        if (pf.empty()) {
            // no program files folder known: the suite's own folder
            pf = ExcludeTrailingSeparator(ConfigFolder());
        }
        r.installFolder = Folder(pf) + "Quvo/Vkr/";
        std::error_code ec;
        fs::create_directories(r.installFolder + "Bin", ec);
        if (ec) {
            ShowMessage(B5("無法建立資料夾：") + r.installFolder + "Bin");
            return r;
        }
    }
    r.installFolder = IncludeTrailingSeparator(r.installFolder);
    InstallCertificates(setup, r.installFolder + "Bin/", r);
    ShowMessage("SystemPath:= " + r.installFolder);
    if (!r.failed.empty()) {
        std::string text = B5("下列檔案無法複製：");
        for (const auto& f : r.failed)
            text += "\r\n" + f;
        ShowMessage(text);
    }
    Proxy browser = BrowserProxy();
    try {
        Registry reg;
        if (!reg.OpenKey(kSuiteKey, true)) return r;
        Proxy p{reg.ReadString("proxy_ip"), reg.ReadString("proxy_port")};
        // Address and port are replaced as a pair, so a stored address is never joined to the
        // browser's port.
        if (p.ip.empty() || p.port.empty()) p = browser;
        // Without a question function, or when it answers false, the stored values stay as they
        // are and the browser's are not saved.
        if (askProxy && askProxy(p)) {
            reg.WriteString("proxy_ip", p.ip);
            reg.WriteString("proxy_port", p.port);
        }
    } catch (const std::exception& e) {
        ShowMessage(vkr::ExceptionMessage(e));
    }
    return r;
}

} // namespace vkr::prexon
