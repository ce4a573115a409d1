#pragma once
// The run of the upload program: its globals, the command line and the
// browser hand-off file, the run set-up, the registry getters, the settings
// of the service, the web pages it may open, the cancel of a job and the
// start-up that runs exactly one job.
//
// The folder, period and service globals of the common unit (gUpLoadPath,
// gSSLUploadIPAddr, gCAMK, gBHCnt, gDebug …) are the ones this program fills.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace upl {

// The BAN (or agent identity) of the job, from the command line or the
// hand-off file.
extern std::string tmpBan;
// The identity read from the inserted card (kinds "2" and "3").
extern std::string caBan;
// The password of kind "1": memory only, wiped at the end of the run.
extern std::string gCAPassWd;
extern std::string gVersion;
extern std::string gVerDate;
// The start-up log (data root "Log/vkrUpload.log").
extern std::string sUpLoadLogFile;
// The command-line arguments after the program name.
extern std::vector<std::string> gArgs;

// Appends a line to the per-run log (Big5).
void Log(const std::string& line);
// Appends a line to the start-up log.
void StartLog(const std::string& line);

// ---- settings -------------------------------------------------------------
// A program constant: $VKR_<name>, else HKLM Software\Quvo\Vkr\Constants.
std::string Setting(const char* name);
// The filing portal's home page ("" when not set).
std::string PortalUrl();
// The service's download page.
std::string DownloadUrl();
// Connection and whole-transfer time limits of a post, in ms
// ($VKR_UPLOAD_CONNECT_TIMEOUT_MS, $VKR_UPLOAD_TIMEOUT_MS; 30 s and 10 min).
long ConnectTimeoutMs();
long TransferTimeoutMs();

// ---- registry getters (HKCU Software\Quvo\Vkr, read afresh each call) -----
std::string GetUploadPath();
std::string GetDataYM();
std::string GetDebugMode();
// DBPath with a final "/", else data root + "DB/".
std::string FnGetDBPath();
// The data root + "DB/CODE/": the applicant and message tables.
std::string CodeFolder();

// ---- command line ---------------------------------------------------------
enum class RunMode { Register, Unregister, Job, Browser };
RunMode ModeOf(const std::vector<std::string>& args);
// The previous calendar month of a ROC date "yyymmdd" as "yyymm".
std::string PreviousMonth(const std::string& sysDate);
// Sets gCAMK (and gBHCnt) and returns the BAN, from the arguments or the
// hand-off file. A hand-off BAN that is not eight digits is refused (BAN and
// kind stay empty).
std::string GetMimeBan(bool bOpenWeb);
// A job identity that may name work files: eight digits, or a ten-character
// identity number of letters and digits.
bool SafeJobId(const std::string& id);

// ---- set-up ---------------------------------------------------------------
// The run set-up; false when a folder the job needs could not be made.
bool UploadInit();

// ---- browser hand-off registration ---------------------------------------
// Registers the ".bexo" hand-off: the file-type entries of the registry store
// and, for this desktop, a MIME type package and a desktop entry in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share). False when the
// program's path is unknown.
bool SetWexlanMIME(const std::string& programPath);
void DeleteWexlanMIME();

// ---- web pages -------------------------------------------------------------
// Opens url in the browser when it is an https address of the service host
// or of the portal's host; anything else is logged and not opened.
bool OpenServicePage(const std::string& url);
void OpenPortalPage();

// ---- the wait dialog and its cancel ---------------------------------------
// Shows the wait dialog with a text; a cancel there is asked about at the
// next check point (CheckStop).
void WaitTrans(const std::string& text, bool canCancel);
void WaitEnd();
// At a check point of a job: when the user pressed cancel, asks
// "是否中斷目前作業？"; on Yes marks the job stopped and returns true.
bool CheckStop();
// Deletes this job's work files after a stop (called once the job has
// ended, never while it still reads them) and says so.
void StopStrans();

// ---- packet fingerprint ----------------------------------------------------
bool IsSamePack(const std::string& BAN, const std::string& fileName);

// ---- the dialogs a program may replace ------------------------------------
// The account dialog: the accepted password, nullopt when cancelled. The
// default asks through the interaction.
extern std::function<std::optional<std::string>(const std::string& ban)> gAskAccountPassword;
// The certificate-diskette dialog of kind "0": loads and checks the user's
// certificate and key; false when the user gave up. No default.
extern std::function<bool(const std::string& title, const std::string& checkId)> gRunDisketteDialog;

// The handler of errors raised while window messages are processed: says
// what happened and logs it; the program goes on.
void onUpLoadExcept(const std::exception& e);

// ---- start-up --------------------------------------------------------------
// Runs the program for args (without the program name): 0 when the job (or
// the registration) succeeded, 1 otherwise. programPath is the running
// program's path, for the hand-off registration.
int RunUploadProgram(const std::vector<std::string>& args, const std::string& programPath);

} // namespace upl
