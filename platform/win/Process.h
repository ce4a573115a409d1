#pragma once
// Starting programs and waiting for them.
//
// A program is always started with an argument list: nothing is handed to a
// shell, so no file name or web address can turn into a command. While a
// caller waits, the Qt event loop of the calling thread keeps running (when
// an application object exists), so windows repaint and buttons work.

#include <functional>
#include <string>
#include <vector>

namespace vkr {

// Turns core dumps off for the rest of the run (and keeps other programs of
// the user from reading this one's memory), for a program that holds a
// password or PIN: a crash then writes no secret to disk. False when the
// system refused.
bool KeepSecretsOutOfCoreDumps();

// Starts program with args (argv[1..]). A program name without "/" is looked
// up in PATH. workDir "" keeps the current folder. Returns the process id, or
// -1 when the program could not be started.
long StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir = {});

enum class WaitEnd {
    Exited,      // the process ended; exitCode holds its code
    TimedOut,    // the time limit passed first
    AppQuitting, // the application is shutting down
    Error        // the process id is not our child
};

struct WaitResult {
    WaitEnd end = WaitEnd::Error;
    // The exit code of a process that ended normally; 128 + the signal
    // number for one that a signal ended.
    int exitCode = -1;
};

// Starts program with args and leaves it running on its own (it is not our
// child to wait for), in workingFolder when one is given, else in ours.
// True when it started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingFolder = {});

// Waits for a process started by StartProcess. timeoutMs < 0: no limit.
WaitResult WaitForProcess(long pid, int timeoutMs = -1);

// True while the process runs (it is reaped when it has ended).
bool ProcessRunning(long pid);

// Splits a parameter text into arguments: blanks separate, double quotes
// group ("" inside quotes is one quote). No other character is special.
std::vector<std::string> SplitArguments(const std::string& params);

// The full path of an executable program: name itself when it holds a "/"
// and is executable, else the first match in PATH; "" when there is none.
std::string FindExecutable(const std::string& name);

// Opens a web address or a file with the desktop's default program. True
// when the desktop accepted it. No shell is involved.
bool OpenWithDesktop(const std::string& target);
// Replaces the desktop opener (tests); an empty function restores it.
void SetDesktopOpener(std::function<bool(const std::string&)> opener);

} // namespace vkr
