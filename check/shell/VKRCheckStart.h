#pragma once
// Start-up of the check program and its job dispatcher.
//
// With arguments the program sets up the period of its second argument
// without a window of its own, runs the job named by the first and ends (job
// run); without arguments it asks for the period, offers the version check,
// upgrades the local tables and shows its menu (menu run). Before either it
// stops when its own file version differs from the installed version file.
// Every completed start-up step writes one numbered line to the start log
// <data root>Log/vkrCheck.log, so its last line tells how far start-up got.
//
// The windows are made by the program through StartHooks; this unit holds
// no widget and reaches the user only through the message routines.
//
// Errors: RunCheckProgram and ExecVkrCheck catch what a job raises: a cancel
// is noted in the period log, any other error is shown and logged, and the
// run ends as after the job.

#include <functional>
#include <string>
#include <vector>

namespace chk {

// ---- start log ---------------------------------------------------------------

// <data root>Log/vkrCheck.log.
std::string StartLogFile();
// Step 0: makes the log's folder and the log when missing (its first line
// "[yyyy/mm/dd hh:mm:ss] vkrCheckInit Step-0"), else appends the step.
void BeginStartLog();
// Appends one line to the start log.
void StartLog(const std::string& line);

// ---- version stop --------------------------------------------------------------

// The program's own version as the version file holds it: major, then minor
// with two digits (17.0 gives "1700").
std::string OwnVersionText(int major, int minor);
// Compares the own version with gVersion and logs both; true when equal.
bool FnChkExeVersionDataSameAsVersionFile(int major, int minor);
// The message of the version stop (Big5).
std::string VersionStopMessage();
// Reads <program folder>version into gVersion and gVerDate and builds
// DATE_TIME.
void ReadVersionFile();

// ---- jobs ----------------------------------------------------------------------

// Writes the next of a job's numbered period-log lines (VKR210 and VKR230
// have them, the others none); a job body calls Mark at each of its steps.
class JobMarks {
public:
    explicit JobMarks(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    void Mark();
    size_t Written() const { return next_; }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// The body of a job: creates its modules, runs, frees them.
using JobBody = std::function<void(JobMarks&)>;

// The nine job codes, in the dispatcher's order.
const std::vector<std::string>& JobCodes();
// The period-log lines of a job code, in the order its body marks them.
std::vector<std::string> JobLogLines(const std::string& code);
// Makes body the job of code (one of the nine). A code without a body is a
// job that is not built into this program.
void RegisterJob(const std::string& code, JobBody body);
// Runs the registered job of the code (upper case) with the marks; raises
// what the job raises. Nothing happens for a job that is not built in.
void RunRegisteredJob(const std::string& code, JobMarks& marks);
// True when the code (any case) names a job that is built in.
bool JobAvailable(const std::string& code);
// The message for a known code whose job is not built in (Big5).
std::string JobMissingMessage(const std::string& code);
// The message for an unknown code, as typed (Big5).
std::string UnknownJobMessage(const std::string& code);

// The dispatcher: logs "VkrCheck_Open_0" and "<CODE>" to the period log and
// runs the job of the code. An unknown code, or a job that is not built in,
// says so. Afterwards the application is told to end (Terminate hook).
void ExecVkrCheck(const std::string& code);

// ---- start-up -------------------------------------------------------------------

// What the program provides: the windows, the version check, the data
// module and the message loop. Every hook may be empty.
struct StartHooks {
    int OwnMajor = 0, OwnMinor = 0; // the program's own file version
    std::function<void()> InitApplication;
    std::function<void()> CreateMainWindow, CreateFilePicker, CreateWaitDialog, CreateTaxpayerPicker;
    // Menu run: shows the period window; true when a period was confirmed
    // (IniCheck has then run).
    std::function<bool()> SelectPeriod;
    // Menu run: the version check window; empty when it is not built in.
    std::function<void()> ShowVersionCheck;
    // Creates the data module and installs the exception handler.
    std::function<void()> CreateDataModule;
    // Menu run: the table upgrades and data corrections, each with its log
    // line (see MenuRunUpgrades).
    std::function<void()> RunUpgrades;
    // Menu run: the message loop with the main window until it is closed.
    std::function<void()> RunMenu;
    // Ends the program at once (the version stop).
    std::function<void()> Halt;
    // Tells the application to end after a job.
    std::function<void()> Terminate;
};

// The active hooks (set by RunCheckProgram).
StartHooks& Hooks();

// Runs the program on its arguments (without the program name).
void RunCheckProgram(const std::vector<std::string>& args, StartHooks hooks);

// The menu run's upgrades and corrections on the data module's databases for
// the period gDATAYM, each followed by its start-log line (Step-15 to
// Step-22End); the county-code correction only for 09912, 10001 and 10002,
// the registration-number correction only for 10012 to 10106.
void MenuRunUpgrades();

} // namespace chk
