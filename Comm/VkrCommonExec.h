#pragma once
// Starting programs, documents and the browser; registering components; the
// Internet connection state; the suite's plain-text logs.
//
// File names here are paths of the file system; "\" separators are taken as
// "/". Programs are started with an argument list, never through a shell.

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Exception.h"

#include <string>

// The show state the callers pass; the desktop decides how windows appear.
constexpr int SW_SHOWNORMAL = 1;

// Starts FileName (a program, or a document opened with its desktop program)
// with Parameters split into arguments. For a program it waits until the
// program ends or the application shuts down, while the caller's event loop
// keeps running. A failed start returns at once without a message; a
// document returns at once. Answers the program's exit code (128 + the
// signal for one a signal ended), 0 for a document handed over, and -1 when
// nothing was started or the application shut down before the program ended.
int ExecFile(const std::string& FileName, const std::string& Parameters, int iShow);

// Opens sURL in the browser: the registered browser program when there is one
// (the address is its one argument), else the desktop's default. Writes its
// notes to gUpLoadLogFile.
void ExecWebLink(const std::string& sURL, int iShowMode);

// The program path of the registered browser command (HKCR
// Applications\iexplore.exe\shell\open\command): the value from its second
// character up to its last double quote. "" when not registered.
std::string GetIExplorePath();

// True when the system has a network connection (an interface other than
// loopback that is up and has an address).
bool CheckInternetConnected();

// Registers the component FileName of the program's own folder (FileName or
// lib<stem>.so) into the registry store's classes; says what went wrong in a
// message box. True when the registration worked.
bool CheckCom(const std::string& FileName);
// Runs the registration program of the program folder for ComPath/ComFile
// with Param and waits for it at most 6000 ms.
void RegCom(const std::string& ComPath, const std::string& ComFile, const std::string& Param);

// Appends "[<short date> <long time>]：Msg" and CR LF to the log FullName,
// only when that file exists. A log that exists but cannot be written
// raises vkr::EInOutError.
void WriteVkrLog(const std::string& FullName, const std::string& Msg);
// Starts the log FullName afresh with its first line
// "執行日期：<gSysDate>  執行時間：<long time>". Every error is swallowed.
void NewVkrLog(const std::string& FullName);

namespace vkr {

// Starts FileName as ExecFile does without waiting: the process id of a
// program started, 0 for a document handed to the desktop, -1 when nothing
// could be started.
long StartFile(const std::string& FileName, const std::string& Parameters);

// The settings store at a program's start: true when the program may go on.
// A damaged store is set aside and a fresh one started after saying so; a
// store that cannot be used (a folder, a file that cannot be written) is
// named in an error box and the answer is false, so that the program ends
// rather than ask for its period again and again.
bool SettingsStoreReadyAtStart();

// The platform's input/output error.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vkr
