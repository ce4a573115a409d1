/*
 * Finds out from the filing service whether a newer program or an announcement exists, and starts
 * the updater. The stored host name gives a service number, the number gives the addresses, the
 * POST returns a reply body, and the parsed reply is weighed against the installed version. Decide
 * touches neither network nor windows; it only fills texts and flags for the dialog. A failed
 * request yields an empty body, which parses to empty fields and ends as the connection-failed
 * text. The one shared state is the flag that the updater was started, which the start-up reads to
 * stop itself.
 */
#include "entry/shell/main/VersionCheck.h"

#include "Comm/TAXFunSys.h"
#include "Comm/VkrCommon.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/net/Http.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>

namespace vkr {

namespace {

// The whole trimmed text must be digits after an optional sign: " 312 " gives 312, "3.12" gives 0.
// Zero therefore also stands for missing or unreadable, and Decide relies on that.
long ToInt(const std::string& s) {
    std::string t = TrimSpaces(s);
    if (t.empty()) return 0;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) return 0;
    return std::strtol(t.c_str(), nullptr, 10);
}

std::string TrimRightBreaks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// The order matters twice: ParseReply looks for the keys in this sequence, and the index of a key
// is the position of its field in VersionReply. A new key must be placed alike in both.
constexpr std::array<const char*, 9> kKeys = {
    "result_id=", "vkr_dueday=", "vkr_id_dueday=", "vkr_ver=",  "vkr_date=",
    "anc_date=",  "anc_url=",    "anc_title=",     "date_time="};

bool AtBoundary(const std::string& s, size_t pos) {
    return pos == 0 || s[pos - 1] == '\n' || s[pos - 1] == '\r' || s[pos - 1] == '&';
}

// The position of key at a boundary at or after from; npos when none.
size_t FindKey(const std::string& s, const std::string& key, size_t from) {
    // After a hit inside a value the search resumes one byte later, so a proper key further on is
    // still found.
    for (size_t p = s.find(key, from); p != std::string::npos; p = s.find(key, p + 1))
        if (AtBoundary(s, p)) return p;
    return std::string::npos;
}

} // namespace

int CheckRegistry() {
    Registry reg;
    reg.OpenKey(kVkrKey, true);
    std::string ip = vkr::UpperAscii(reg.ReadString("ssl_ip"));
    // The test for an empty name keeps a missing ssl_ip from matching a service that has no host
    // name. Case is ignored.
    if (!ip.empty() && ip == vkr::UpperAscii(ServiceHostName(1))) return 1;
    if (!ip.empty() && ip == vkr::UpperAscii(ServiceHostName(2))) return 2;
    return 0;
}

ServiceAddresses AddressesFor(int service) {
    std::string host = ServiceHostName(service);
    // This comes before the environment is read, so an unknown service has no version address even
    // when VKR_VERSION_URL is set.
    if (host.empty()) return {};
    // A test points the version address at its own server.
    std::string versionUrl = GetEnv("VKR_VERSION_URL");
    // The variable replaces the version address alone; the download and announcement pages keep
    // the service's host.
    if (versionUrl.empty()) versionUrl = "https://" + host + "/vkr/vkrversion";
    return {versionUrl, "https://" + host + "/vkr/download.html", "https://" + host + "/vkr/notice.html"};
}

// Works in two passes: the first finds where each key starts, the second cuts the values between
// those places. A missing key leaves its field empty and does not disturb the others.
VersionReply ParseReply(const std::string& reply) {
    std::array<size_t, kKeys.size()> at{};
    size_t from = 0;
    bool found = false;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        at[i] = FindKey(reply, kKeys[i], from);
        if (at[i] != std::string::npos) {
            found = true;
            // The next key is searched behind this one, so the positions rise. A key that comes
            // earlier than its place in kKeys is not seen and remains part of the value around it.
            from = at[i] + std::char_traits<char>::length(kKeys[i]);
        }
    }
    std::array<std::string, kKeys.size()> v;
    if (found) {
        for (size_t i = 0; i < kKeys.size(); ++i) {
            if (at[i] == std::string::npos) continue;
            size_t b = at[i] + std::char_traits<char>::length(kKeys[i]);
            size_t e = reply.size();
            // A value runs to the next key that was found, or to the end of the reply. In
            // "vkr_ver=312&vkr_date=1130105" the first value starts at 8 and the second key at 12,
            // which cuts out "312&".
            for (size_t j = i + 1; j < kKeys.size(); ++j)
                if (at[j] != std::string::npos) {
                    e = at[j];
                    break;
                }
            std::string val = reply.substr(b, e - b);
            // Only the separator at the end is removed; an ampersand within a value, as in an
            // address with a query, stays.
            if (!val.empty() && val.back() == '&') val.pop_back();
            v[i] = TrimRightBreaks(val);
        }
    }
    // The fields are filled by position, so this list, kKeys and the struct must keep the same
    // order.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

std::string HttpPost(const std::string& url, const PostOptions& options) {
    std::string up = vkr::UpperAscii(url);
    // The check runs on an upper-case copy, so the scheme may be written in either case; the
    // request itself uses the address as given.
    if (up.rfind("HTTPS", 0) != 0 && up.rfind("HTTP", 0) != 0)
        throw Exception(B5("錯誤的 URL 型態，您輸入的 URL 為: ") + "\" " + url + " \"" + " !!");
    net::HttpRequest rq;
    rq.method = "POST";
    rq.url = url;
    rq.http10 = true;
    rq.headers = {"Content-Type:application/x-www-form-urlencoded"};
    rq.userAgent = "HTTPClientLink";
    rq.connectTimeoutMs = options.ConnectTimeoutMs;
    rq.timeoutMs = options.TimeoutMs;
    std::string proxy = net::RegistryProxy();
    // A proxy is named only when one is configured; otherwise the request keeps its default proxy
    // mode.
    if (!proxy.empty()) {
        rq.proxyMode = net::ProxyMode::Named;
        rq.proxy = proxy;
        WriteVkrLog(gUpLoadLogFile, "Upload: gProxyIPAddress=" + proxy);
    }
    net::HttpResponse r = net::Perform(rq);
    int err = r.error;
    // A reply with a status other than 200 is treated like a transport error, so an error page is
    // never handed on as version data.
    if (err == 0 && r.status != 200) err = net::kErrInvalidResponse;
    if (err == 0) return r.body;
    // These two errors mean the server was not reached and get plain advice; the others also show
    // the number and its description.
    if (err == net::kErrCannotConnect || err == net::kErrNameNotResolved) {
        ShowMessage(B5("連線失敗，請檢查網路連線或設定！"));
    } else {
        std::string n = std::to_string(err);
        ShowMessage(B5("資料傳送失敗，請檢查網路連線或設定！\r\n錯誤碼(Error Code):") + n + "\r\n" +
                    FnGetErrDesc(err));
    }
    return {};
}

// Reverses MakeDateTime: from the heading with 113, 01 and 05 between the date marks it gives
// "1130105". A text with another heading gives an empty string.
std::string VersionDateFromDateTime(const std::string& dt) {
    std::string head = B5("版本日期：");
    if (dt.rfind(head, 0) != 0) return {};
    std::string s = dt.substr(head.size());
    std::string yearMark = B5("年"), monthMark = B5("月");
    size_t y = s.find(yearMark), m = s.find(monthMark);
    // A month mark before the year mark would make the length computed below wrap around to a huge
    // number.
    if (y == std::string::npos || m == std::string::npos || m < y) return {};
    std::string yyy = s.substr(0, y);
    std::string mm = s.substr(y + yearMark.size(), m - y - yearMark.size());
    std::string dd = s.substr(m + monthMark.size(), 2);
    return yyy + mm + dd;
}

VersionDecision Decide(const std::string& installedVersion, const std::string& installedDateTime,
                       const VersionReply& r, int checkType) {
    VersionDecision d;
    // The version passes through ToInt, so an unreadable one is shown and compared as 0, which is
    // older than any positive online version.
    std::string Ver = std::to_string(ToInt(installedVersion));
    std::string VerDate = VersionDateFromDateTime(installedDateTime);
    d.Label1 = B5("目前使用版本：") + Ver + B5("，版本日期：") + VerDate;
    d.Label2 = B5("線上最新版本：") + r.vkr_ver + B5("，版本日期：") + r.vkr_date;
    d.Label3 = B5("目前已使用最新版本無需更新。");
    d.Label4 = B5("目前無重大訊息公佈。");
    long online = ToInt(r.vkr_ver);
    // No usable online version means the request failed or the reply was not understood; the
    // update and download flags keep their false defaults.
    if (online == 0) {
        d.Label3 = B5("連線失敗，請檢查網路連線或設定！");
    } else if (ToInt(Ver) >= online && ToInt(VerDate) >= ToInt(r.vkr_date)) {
        // Reached only when version and date are both at least the online ones. An installed 312
        // of 1130105 against an online 312 of 1130201 is still out of date because of the date.
        if (checkType == 1) d.Close = true;
    } else {
        // Whole hundreds are compared: 312 against 400 is 3 against 4 and needs the full download,
        // while 312 against 315 can use the updater.
        if (ToInt(Ver) / 100 < online / 100) {
            d.Label3 = B5("線上版本已更新，請重新下載完整申報程式。");
            d.UpdateEnabled = false;
        } else {
            d.UpdateEnabled = true;
            d.Label3 = B5("線上版本已更新，請儘快更新版本。");
        }
        d.DownloadLink = true;
        if (checkType == 1) {
            // For the check program an outdated version either shows the notice, when the service
            // answered "1", or closes the dialog.
            if (r.result_id == "1")
                d.OldVersionNotice = true;
            else
                d.Close = true;
        }
    }
    // Date, address and title must all be present; otherwise the no-announcement text stays. This
    // does not depend on the version result.
    if (!r.anc_date.empty() && !r.anc_url.empty() && !r.anc_title.empty()) {
        d.Label4 = r.anc_date + r.anc_title;
        d.AnnouncementLink = true;
    }
    // Set last because it depends on OldVersionNotice. The button can be visible and still
    // disabled.
    d.UpdateVisible = !d.OldVersionNotice;
    return d;
}

// Numbers not listed give an empty text, so HttpPost then shows the bare error number.
std::string FnGetErrDesc(int code) {
    const std::string crlf = "\r\n";
    // Builds the common form, for example "Error Code:12002(ERROR_INTERNET_TIMEOUT) " followed by
    // the description on a new line.
    auto inet = [&](const char* sym, const char* desc) {
        return "Error Code:" + std::to_string(code) + "(" + sym + ") " + crlf + desc;
    };
    switch (code) {
    case 2:
        return "(ERROR_FILE_NOT_FOUND: The system cannot find the file specified.)\r\n" +
               B5("請檢查IE瀏覽器是否為離線工作,若是,請取消離線工作.");
    case 6:
        return "Error occurred.(ERROR_INVALID_HANDLE)  \r\nThe handle is invalid.( Header:  Declared in "
               "Winerror.h)";
    case 18:
        return "Error occurred.( ERROR_NO_MORE_FILES)  \r\nThere are no more files.( Header:  Declared in "
               "Winerror.h)";
    case 234:
        return "Error occurred.( ERROR_MORE_DATA)  \r\nMore data is available.( Header:  Declared in "
               "Winerror.h)";
    case 259:
        return "Error occurred.( ERROR_NO_MORE_ITEMS)  \r\nNo more data is available.( Header:  Declared in "
               "Winerror.h)";
    case 12029:
        return "Error Code:12029(ERROR_INTERNET_CANNOT_CONNECT) The attempt to connect to the server failed.";
    case 12056:
        return "Error Code:12056(ERROR_INTERNET_SEC_CERT_NO_REV) ";
    case 12174:
        return "Error Code:12174(ERROR_INTERNET_FAILED_DUETOSECURITYCHECK) " + crlf +
               "The connection failed because of a security check." + crlf +
               "The server's certificate could not be verified." + crlf +
               "Check the machine's date and CA settings.";
    case 12001:
        return inet("ERROR_INTERNET_OUT_OF_HANDLES", "No more handles could be generated at this time.");
    case 12002:
        return inet("ERROR_INTERNET_TIMEOUT", "The request has timed out.");
    case 12004:
        return inet("ERROR_INTERNET_INTERNAL_ERROR", "An internal error has occurred.");
    case 12005:
        return inet("ERROR_INTERNET_INVALID_URL", "The URL is invalid.");
    case 12006:
        return inet("ERROR_INTERNET_UNRECOGNIZED_SCHEME",
                    "The URL scheme could not be recognized, or is not supported.");
    case 12007:
        return inet("ERROR_INTERNET_NAME_NOT_RESOLVED", "The server name could not be resolved.");
    case 12016:
        return inet("ERROR_INTERNET_INVALID_OPERATION", "The requested operation is invalid.");
    case 12017:
        return inet("ERROR_INTERNET_OPERATION_CANCELLED", "The operation was canceled.");
    case 12030:
        return inet("ERROR_INTERNET_CONNECTION_ABORTED",
                    "The connection with the server has been terminated.");
    case 12031:
        return inet("ERROR_INTERNET_CONNECTION_RESET", "The connection with the server has been reset.");
    case 12037:
        return inet(
            "ERROR_INTERNET_SEC_CERT_DATE_INVALID",
            "SSL certificate date that was received from the server is bad. The certificate is expired.");
    case 12038:
        return inet("ERROR_INTERNET_SEC_CERT_CN_INVALID",
                    "SSL certificate common name (host name field) is incorrect.");
    case 12044:
        return inet("ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED",
                    "The server is requesting client authentication.");
    case 12045:
        return inet("ERROR_INTERNET_INVALID_CA", "The function is unfamiliar with the Certificate Authority "
                                                 "that generated the server's certificate.");
    case 12152:
        return inet("ERROR_HTTP_INVALID_SERVER_RESPONSE", "The server response could not be parsed.");
    case 12157:
        return inet("ERROR_INTERNET_SECURITY_CHANNEL_ERROR",
                    "The application experienced an internal error loading the SSL libraries.");
    default:
        return {};
    }
}

// Reads the version between the first dash and the next underscore: "WIN-5.1_SP3" gives major 5
// and the ending "_SP3", so it is not older, while "WIN-5.1_SP2" is. A key too short or without a
// dash counts as old.
bool IsOlderThenXPSP2Key(const std::string& key) {
    if (key.size() < 6) return true;
    size_t dash = key.find('-');
    if (dash == std::string::npos) return true;
    // Without an underscore the computed length is very large, and substr then takes everything up
    // to the end.
    std::string ver = key.substr(dash + 1, key.find('_', dash) - dash - 1);
    long major = ToInt(ver.substr(0, ver.find('.')));
    if (major > 5) return false;
    if (major <= 4) return true;
    size_t sp = key.find("_SP");
    // For major version 5 the rest of the key from "_SP" on must be exactly "_SP3".
    return sp == std::string::npos || key.substr(sp) != "_SP3";
}

// The updater installs files whose folder the update list gives relative to
// its working folder, which is the program folder (as a shortcut starts the
// programs in it), wherever the user started the data-entry program from.
namespace {
// Goes from false to true once and is not reset, so the answer holds for the rest of the process.
std::atomic<bool> gUpdaterStarted{false};
}

bool StartUpdater() {
    const std::string folder = ProgramFolder();
    const std::string updater = folder + "Update";
    // The flag below is set only after a real start; with the updater absent or failing to launch,
    // the start-up carries on.
    if (FindExecutable(updater) == "" || !StartDetached(updater, {}, folder)) return false;
    gUpdaterStarted = true;
    return true;
}

bool UpdaterStarted() {
    return gUpdaterStarted;
}

} // namespace vkr
