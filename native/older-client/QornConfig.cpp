/*
 * Reads the client's settings and turns configured paths and addresses into forms the rest of the
 * library can use. Get_Initial_From_Registry fills the one shared ClientConfig through
 * Get_Qorn_Key_Value, and later code reads it through Config(), so the values are empty until that
 * call has been made. The other settings are not cached: Setting looks them up at each call, and
 * PortSetting adds a range check and a default.
 */
#include "native/older-client/QornConfig.h"

#include "platform/core/Exception.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qorn {

// The object is built on the first call and shared by the whole process, so a caller that changes
// it changes it for everyone.
ClientConfig& Config() {
    static ClientConfig c;
    return c;
}

void Diag(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

bool Get_Qorn_Key_Value(const char* name, std::string& value) {
    try {
        vkr::Registry reg(vkr::RegRoot::LocalMachine);
        if (!reg.OpenKey(kQornKey, false)) {
            Diag("Open \"HKLM\\SOFTWARE\\Qorn\\Dak\" Fail !\n");
            return false;
        }
        if (reg.GetDataType(name) != vkr::RegDataType::String) {
            Diag("Open \"HKLM\\SOFTWARE\\Qorn\\Dak %s\" Fail !\n", name);
            return false;
        }
        // Assigned last, so on every failure the caller's value keeps its former content.
        value = reg.ReadString(name);
    } catch (const std::exception&) {
        Diag("Open \"HKLM\\SOFTWARE\\Qorn\\Dak %s\" Fail !\n", name);
        return false;
    }
    if (value.size() > 254) value.resize(254);
    return true;
}

// Fields read before a failure stay set and later ones keep their former values, so -1 can leave a
// partly updated configuration.
int Get_Initial_From_Registry() {
    ClientConfig& c = Config();
    std::string v;
    if (!Get_Qorn_Key_Value("Home", v)) goto fail;
    c.home = v.substr(0, 143);
    Diag("Program_Path=%s\n", c.home.c_str());
    if (!Get_Qorn_Key_Value("cgi_ip", v)) goto fail;
    c.cgiIp = v.substr(0, 79);
    Diag("CGI_IP=%s\n", c.cgiIp.c_str());
    if (!Get_Qorn_Key_Value("proxy_ip", v)) goto fail;
    c.proxyIp = v.substr(0, 79);
    Diag("PROXY_IP=%s\n", c.proxyIp.c_str());
    if (!Get_Qorn_Key_Value("proxy_port", v)) goto fail;
    // A value that does not start with a number gives port 0.
    c.proxyPort = std::atoi(v.c_str());
    Diag("PROXY_PORT=%d\n", c.proxyPort);
    return 0;
fail:
    Diag("Get_Qorn_Key_Value fail !\n");
    return -1;
}

std::string Setting(const char* env, const char* name) {
    return vkr::MachineSetting(env, kQornKey, name);
}

int PortSetting(const char* env, const char* name, int def) {
    const std::string v = Setting(env, name);
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // *end catches trailing text: "443" gives 443, while "443x" and "70000" give def.
    if (v.empty() || *end || n < 1 || n > 65535) return def;
    return static_cast<int>(n);
}

int CgiPort() {
    return PortSetting("VKR_QORN_CGI_PORT", "CgiPort", 80);
}

std::string HomePage() {
    return Setting("VKR_QORN_HOME_PAGE", "HomePage");
}

std::string LocalPath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        // Clearing bit 0x20 makes the letter upper case (0x61 'a' becomes 0x41 'A'), so "a:" and
        // "A:" use the same variable.
        const char drive = static_cast<char>(path[0] & ~0x20);
        const std::string env = std::string("VKR_DRIVE_") + drive;
        const std::string root = vkr::GetEnv(env.c_str());
        if (root.empty()) return {};
        std::string rest = path.substr(2);
        // Leading separators go because the root already gets one: with VKR_DRIVE_A=/mnt/a,
        // "a:\x.cer" becomes "/mnt/a/x.cer".
        while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
            rest.erase(0, 1);
        std::string out = vkr::IncludeTrailingSeparator(vkr::NativePath(root)) + vkr::NativePath(rest);
        return out;
    }
    return vkr::NativePath(path);
}

std::string WindowsFolder() {
    std::string dir = Setting("VKR_WINDOWS_DIR", "WindowsDir");
    if (dir.empty()) dir = vkr::ConfigFolder() + "qorn/";
    dir = vkr::IncludeTrailingSeparator(vkr::NativePath(dir));
    std::error_code ec;
    // The error_code form does not throw, so the path is returned even when the folder could not
    // be made.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace qorn

namespace qorn {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

} // namespace

// The authority "Host:8443" gives host "host" and port 8443. A refusal before the reset below
// leaves out as it was; a bad port leaves it at its defaults.
bool ParseHttpsAddress(const std::string& url, HttpsAddress& out) {
    if (Lower(url.substr(0, 8)) != "https://") return false;
    const std::size_t end = url.find_first_of("/?#", 8);
    const std::string authority = url.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    for (unsigned char c : authority)
        if (c <= ' ' || c == '\\' || c >= 0x7F) return false;
    out = HttpsAddress{};
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        char* e = nullptr;
        const long n = std::strtol(port.c_str(), &e, 10);
        if (port.empty() || *e || n < 1 || n > 65535) return false;
        out.port = static_cast<int>(n);
        out.host = Lower(authority.substr(0, colon));
    } else {
        out.host = Lower(authority);
    }
    return !out.host.empty();
}

// The whole host must match, not just its ending; the port is not compared.
bool IsHttpsAddressOf(const std::string& url, const std::string& host) {
    HttpsAddress a;
    return !host.empty() && ParseHttpsAddress(url, a) && a.host == Lower(host);
}

} // namespace qorn
