#pragma once
// The older filing client's configuration: the installation's values under
// HKLM SOFTWARE\Qorn\Dak (written by the client's installer), read into
// library-wide variables, and the settings of the status check, the plug-in
// and the self-test.
//
// Every setting is the environment variable when it is set, else the value
// of the same key (vkr::MachineSetting). None holds a built-in key or
// password.
//
// Errors: none raised; a value that cannot be read is reported by the
// result and a diagnostic line.

#include <string>

namespace qorn {

inline constexpr const char* kQornKey = "SOFTWARE\\Qorn\\Dak";

// The configuration as read by Get_Initial_From_Registry (empty, port 0,
// until a value has been read).
struct ClientConfig {
    std::string home;    // installation folder, ends in "\" (at most 143 characters kept)
    std::string cgiIp;   // the filing service's host (at most 79)
    std::string proxyIp; // the proxy host, "" for none (at most 79)
    int proxyPort = 0;
};
ClientConfig& Config();

// Reads one string value of the key (at most 254 characters). False, with
// its diagnostic line printed, when the key or the value cannot be read.
bool Get_Qorn_Key_Value(const char* name, std::string& value);
// Reads Home, cgi_ip, proxy_ip and proxy_port in this order, printing each;
// stops at the first that cannot be read: 0 or -1.
int Get_Initial_From_Registry();

// A setting: the environment variable env, else the key's value name.
std::string Setting(const char* env, const char* name);
// A numeric setting; def when unset or not a number in [1, 65535].
int PortSetting(const char* env, const char* name, int def);

// The filing service's port: VKR_QORN_CGI_PORT / CgiPort, default 80.
int CgiPort();
// The filing service's home page (plug-in): VKR_QORN_HOME_PAGE / HomePage.
std::string HomePage();

// The folder an "A:\" style path stands for: a drive letter path "X:\rest"
// becomes $VKR_DRIVE_X followed by rest (the drive is refused, "" , when
// the variable is unset); any other path is taken as it is, "\" made "/".
std::string LocalPath(const std::string& path);

// The Windows folder of the plug-in, the launcher and its result files:
// VKR_WINDOWS_DIR / WindowsDir, else the user's configuration folder's
// "qorn/". Made when missing; ends in "/".
std::string WindowsFolder();

// printf to the standard output, flushed: the client's diagnostic lines.
void Diag(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace qorn

namespace qorn {

// An https address split into its host (lower case) and port (443 when not
// given); False for any other scheme, a user part or an empty host.
struct HttpsAddress {
    std::string host;
    int port = 443;
};
bool ParseHttpsAddress(const std::string& url, HttpsAddress& out);
// True when url is an https address whose host is host (any letter case).
bool IsHttpsAddressOf(const std::string& url, const std::string& host);

} // namespace qorn
