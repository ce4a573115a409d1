#pragma once
// The version and notice check: asks the filing service for the newest
// program version and the current announcement, and decides what the check
// dialog shows. The request is an HTTPS POST with full certificate checks
// and time limits, so a service that does not answer never holds up the
// start.

#include <string>

namespace vkr {

// Which service ssl_ip names: 1 production, 2 test, 0 neither.
int CheckRegistry();
// The addresses of a service (all empty for 0).
struct ServiceAddresses {
    std::string Version, Download, Announcement;
};
ServiceAddresses AddressesFor(int service);

// The service's reply.
struct VersionReply {
    std::string result_id, vkr_dueday, vkr_id_dueday, vkr_ver, vkr_date, anc_date, anc_url, anc_title,
        date_time;
};
// Reads the nine "key=" values. A key counts only where it starts the reply
// or follows a line break or "&", so a value that holds another key's name
// (a title with "date_time=" in it) does not shift the values.
VersionReply ParseReply(const std::string& reply);

struct PostOptions {
    long ConnectTimeoutMs = 10000;
    long TimeoutMs = 20000;
};
// The request. Empty on failure, after the message of the failing step was
// shown. An address that is neither HTTPS nor HTTP raises Exception with
// the URL-type message.
std::string HttpPost(const std::string& url, const PostOptions& options = {});

// What the dialog shows (texts Big5).
struct VersionDecision {
    std::string Label1, Label2, Label3, Label4;
    bool AnnouncementLink = false; // Label6 with the announcement page
    bool DownloadLink = false;     // Label7 with the download page
    bool UpdateVisible = false, UpdateEnabled = false;
    bool OldVersionNotice = false; // Label5
    bool Close = false;            // the check program's use ends here
};
// installedVersion: gVersion; installedDateTime: DATE_TIME; checkType 0 for
// the user's dialog, 1 for the check program's payment-state question.
VersionDecision Decide(const std::string& installedVersion, const std::string& installedDateTime,
                       const VersionReply& reply, int checkType);
// "YYYMMDD" taken out of DATE_TIME.
std::string VersionDateFromDateTime(const std::string& dateTime);

// The text of a platform error number ("" for one it does not know).
std::string FnGetErrDesc(int code);

// True for an OS version key of a system older than Windows XP SP3.
bool IsOlderThenXPSP2Key(const std::string& osKey);

// Starts the updater of the program folder; true when it started (the
// program then ends).
bool StartUpdater();
// True once this process has started the updater: the updater replaces the
// program's files, so a start-up that is still going on ends instead of
// opening the main window.
bool UpdaterStarted();

} // namespace vkr
