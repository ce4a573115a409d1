#pragma once
// One run of the online updater without its window: fetch the update list
// over HTTPS, compare versions, download the newer files into TMP/, check
// each against the list's CRC, install them and record the new version.
// Everything done is written to the message list, which is saved under
// Log/ when the program ends.

#include "tools/update/config.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class THTTPGet;

namespace vkr::update {

struct LogRow {
    std::string time; // "YYYY-MM-DD HH:MM:SS"
    std::string text; // Big5
};

struct RunOptions {
    std::string workFolder;    // the program folder the suite runs from (ends in "/")
    std::string versionFolder; // folder of the version file (ends in "/")
    std::string serviceUrl;    // the update service, https only
    bool selfUpdateRun = false;
    std::string callerProgram; // second argument of a self-update run
    std::string siteUrl;       // the filing web site, opened only when it is https
};

// A string value of the suite's key (HKCU Software\Quvo\Vkr); "" when
// missing. The write creates the key and answers whether it was written.
std::string ReadSuiteString(const std::string& name);
bool WriteSuiteString(const std::string& name, const std::string& value);

// Opens the filing web site in the browser when the address is an https
// address without blanks or control characters; false otherwise.
bool OpenSite(const std::string& url);

// The shell's special-folder names with their numbers, and the folder of
// this machine that stands for each ("" where the suite has none).
struct SpecialFolder {
    std::string name;
    int number = 0;
    std::string path; // ends in "/"
};
std::vector<SpecialFolder> SpecialFolderTable();
// The folder of a name of the table; "" for a name without one here or not
// in the table.
std::string GetSpecialFolder(const std::string& name);

// Compares two version stamps (version with the dots after the first one
// dropped, then the version date) as numbers: version first, then date.
// Negative, zero or positive like strcmp.
int CompareStamps(const std::string& versionA, const std::string& dateA, const std::string& versionB,
                  const std::string& dateB);
// 1.02.3 -> 1.023
std::string NormalizeVersion(const std::string& version);

// The install folder of an item relative to workFolder, with "/" separators
// and a trailing "/", or "" when the item's folder is refused: absolute or
// system paths, "..", an empty path and unknown macros never leave the
// suite's folders. VKR_REG_<name>\ names a folder value of the suite's key
// (for DBPath its code folder CODE/), which must lie inside the program folder
// or the data root whatever the value holds.
// CSIDL_<name>\ starts at a special folder of the table, and the result
// must lie inside the data root; a name the table lacks is a plain folder
// name.
std::string ExpandInstallPath(const std::string& installPath, const std::string& workFolder);

// Eight upper-case hex digits of the CRC-32 of the file; "" when missing.
std::string FileCRC(const std::string& file);

// The claim of one updater on a program folder: held for the life of the
// object, released when the process ends however it ends, and not passed
// on to the programs it starts.
class TUpdaterClaim {
public:
    // Claims workFolder, waiting up to waitMs for an updater that holds it
    // (0: not at all).
    TUpdaterClaim(const std::string& workFolder, int waitMs);
    ~TUpdaterClaim();
    TUpdaterClaim(const TUpdaterClaim&) = delete;
    TUpdaterClaim& operator=(const TUpdaterClaim&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// The box of a second updater of the same program folder.
std::string UpdaterRunningMessage();

class TUpdateRun {
public:
    explicit TUpdateRun(RunOptions options);
    ~TUpdateRun();

    // The whole run; true when it ended without a failure.
    bool Run();
    // Safe from another thread: stops the current download and the loops.
    void Cancel();

    const std::vector<LogRow>& Log() const { return log_; }
    // The two downloaders of the run, both waiting for completion: the list
    // as text, and one file at a time as raw bytes with progress.
    std::unique_ptr<THTTPGet> HTTPGetXML;
    std::unique_ptr<THTTPGet> HTTPGetFile;
    std::function<void(const LogRow&)> onLog;
    std::function<void(std::int64_t total, std::int64_t received)> onProgress;
    // Runs a question to the user, and what follows from it, on the thread
    // of the user's windows; empty: at once on the run's own thread.
    std::function<void(const std::function<void()>&)> onUserThread;
    // The list's version and date, as soon as the list is read.
    std::function<void(const std::string& version, const std::string& date)> onListVersion;

    // Appends the rows not saved yet to Log/<YYYYMMDDHH>.log; a log of the
    // same hour is kept and the new rows follow it.
    bool SaveLog() const;
    // A row of the program's own (Big5) after the run, such as a hand-over
    // that could not be made.
    void Note(const std::string& big5) { AddLogBig5(big5); }

    bool RestartPending() const { return restart_; }
    // Program and arguments of the hand-over to the new updater copy.
    const std::vector<std::string>& RestartCommand() const { return restartCommand_; }
    bool DownloadFailed() const { return downloadFailed_; }
    std::string CurrentVersion() const { return curVersion_; }
    std::string CurrentDate() const { return curDate_; }

private:
    void AddLog(const std::string& utf8);
    void AddLogBig5(const std::string& big5);
    std::optional<TXMLZurvoType> FetchList(TUpdateListDocument& doc);
    void OfferSite(const char* question);
    bool RunUpdate(TXMLZurvoType& root, TUpdateListDocument& doc);
    bool CheckSelfUpdate(TXMLZurvoType& root, TUpdateListDocument& doc, bool& handled);
    bool DownloadFiles(TXMLZurvoType& root, TUpdateListDocument& doc);
    bool DownloadItem(const std::string& url, const std::string& name);
    bool InstallFiles(TXMLZurvoType& root);
    bool Fetch(const std::string& url, std::string* body, const std::string& file);
    void EmptyTmp();

    RunOptions o_;
    std::string tmp_, configFile_;
    std::string curVersion_, curDate_;
    std::vector<LogRow> log_;
    mutable std::size_t saved_ = 0; // rows already in the log file
    std::atomic<bool> cancel_{false};
    bool downloadFailed_ = false;
    bool restart_ = false;
    std::vector<std::string> restartCommand_;
};

} // namespace vkr::update
