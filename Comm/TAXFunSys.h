#pragma once
// Operating-system version texts and keys, path parts, starting programs,
// texts sent to other programs' windows, the debug channel and the daily log.
// Texts are Big5.

#include <string>

class QDateTime;

// What the system says about itself.
struct TWinOSVersionInfo {
    std::string Version;     // "6.1.7601", or "<major>.<minor>" from the version call
    std::string BuildNumber; // "7601"
    std::string PlatformId;  // "1" Windows 9x, "2" NT, "3", or "X" for another system
    std::string CSDVersion;  // "Service Pack 1"
    int ProductType = 0;     // 1 workstation, 2 domain controller, 3 server
};

// "<platform id>-<major>.<minor>.<build>", on the NT family followed by "_W"
// or "_S" and "1"/"0" (32-bit on 64-bit Windows), with ibIncludeSP then
// " x64"/" x86", a blank and the service-pack text. "Unknow" when the
// version call fails.
std::string GetOSVersion(bool ibIncludeSP);

// Fills Info from the management service, else from the version call. False
// only when both fail.
bool GetOSVersionFullInfo(TWinOSVersionInfo& Info);

// The OS key "<platform id>-<version>[_W|_S<0|1>]_x64|_x86[<service pack>]";
// iiShort 0 gives the service pack as "_SP<n>", 1 as "_<text with blanks as _>".
std::string GetOSVersionV2(int iiShort);

// A part of a path: 0 the file name, 1 the name before its first ".", 2 the
// name after its first ".", 3 the folder without its trailing separator, 4
// the path without the extension. "\" and "/" both separate.
std::string GetPathInfo(const std::string& isPath, int iiInfo);

// Starts a program or document as ExecFile does; with ibWait waits (the event
// loop running) until it ends or the application shuts down, else handles
// pending events once and returns.
void ExecProgram(const std::string& isFilePath, const std::string& isParam, int iiShow, bool ibWait);

// Sends isMsg and a terminating zero byte to the window of class isClass and
// title isWin (else of the class alone, else of the title alone). True when a
// window was found and answered with a non-zero result.
bool SendMsg(const std::string& isMsg, const std::string& isClass, const std::string& isWin);

// Sends a debug text to the debug viewer; nothing unless gbDebug.
void JDebug(const std::string& isMsg, int iiDeLevel);
// Appends a line to the daily log <gsTAXLog><gsID>-yyyymmdd.log; nothing
// unless gsTAXLog names an existing folder.
void JLog(const std::string& isLog);
// "[<program name>]<routine>" of the caller iiLevel levels up the stack.
std::string GetSysModuleProc(int iiLevel);

namespace vkr {

// The version keys of the systems that can no longer file over the network
// (Windows 95, 98 SE, XP, Server 2003, Vista, Server 2008 and a Windows 7
// pre-release): True when key holds one of them.
bool IsRetiredOsKey(const std::string& key);
// True from 2018-08-20 08:01 local time on (the minute 08:00 is still before).
bool IsPastTls10Cutoff(const QDateTime& when);

// The daily log's file for a day.
std::string JLogFileName(const QDateTime& when);

} // namespace vkr
