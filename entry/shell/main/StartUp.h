#pragma once
// The run of the data-entry program from process start to end: the start
// log, the single-instance rule, the installed version, the period choice,
// the version-check offer, the data module, the schema upgrades, the message
// loop and the clean-up of the upload hand-over files.
//
// The windows are reached through StartUpSteps, so the order and the log
// lines are the same for the program and its tests.

#include <functional>
#include <string>

namespace vkr {

class WindowClassServer;

// The window class that marks a running data-entry or check program.
inline constexpr const char* VKRWinMainFormClassName = "TVKRMainForm";

// The start log, <data root>Log/vkrMENU.log.
std::string StartLogFile();
// Makes the start log's folder and the log itself when missing.
void OpenStartLog(const std::string& file);

// Writes one line of three blanks and CR LF to FileName (replacing it).
void PdCreateFile(const std::string& FileName);

// Reads gVersion and gVerDate from the version file of the program folder
// and builds DATE_TIME ("版本日期：YYY年MM月DD日", the letters x when there
// is no version file).
void ReadInstalledVersion();
std::string MakeDateTime(const std::string& verDate);
// "%.2f" of the version number / 100 (0 when it is not a number).
std::string VersionText(const std::string& version);
// The main window's caption, "Orvanto (Version 3.12)".
std::string MainCaption(const std::string& version);

// Deletes HKCU Software\Quvo\Vkr\UploadCRC with its values.
void DelCRC();
// Deletes the upload hand-over files (*.De64, *.Cert, *.Unseal, *.En64,
// *.arc, *.PKT, *.BAN) of the suite's private temporary folder; files of
// other programs and folders stay.
void DelTemp();

// The offer at start: "是否檢查新版本？"; Yes runs the check when the machine
// has a connection (else says it has none), No recommends a check before
// the upload.
void OfferVersionCheck(const std::function<bool()>& connected, const std::function<void()>& showCheck);

// The steps of the run that need windows or the user.
struct StartUpSteps {
    // True when another data-entry or check program runs (it was brought
    // to the front).
    std::function<bool()> OtherInstance;
    std::function<void()> InitApplication;
    std::function<void()> ShowLogo;
    // The period dialog and the windows of the run; true when a period was
    // chosen and its workspace set up.
    std::function<bool()> SelectDB;
    std::function<void()> VersionOffer;
    // The data module and the windows made after the period; installs the
    // exception handler.
    std::function<void()> CreateModules;
    std::function<void()> Upgrades;
    // The message loop; its result is the process's exit code.
    std::function<int()> RunLoop;
};

// Runs the program; the result is the exit code. A refused second start
// says why and returns 0 without any clean-up.
int RunVkrMain(StartUpSteps& steps);

// The single-instance rule: claims the main window class for this process,
// or, when a data-entry or check program holds it, brings that one to the
// front and answers true. A claim that cannot be made is said and the
// program goes on.
bool ClaimOrRaise(WindowClassServer& claim);
// The warning of a claim that could not be made (why: the claim's error).
std::string ClaimFailedMessage(const std::string& why);

// The information box of a refused second start.
std::string OtherInstanceMessage();

} // namespace vkr
