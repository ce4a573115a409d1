/*
 * Takes the check program from its first log line to a single job or to the menu. RunCheckProgram
 * stores the hooks, reads the version file, creates the windows and compares versions; arguments
 * then lead through IniCheck and the data module to ExecVkrCheck, and no arguments to the period
 * choice, the upgrades and the menu. Jobs come from a table filled by RegisterJob, which has to
 * happen before a job is dispatched. The hooks, the job table and the start log's path are shared
 * state that lasts for the whole run.
 */
#include "check/shell/VKRCheckStart.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonExec.h"
#include "check/shell/VKRWS003.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <QDateTime>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace chk {

namespace {

std::string gStartLogFile;

// The map is created on first use, so RegisterJob works even from the initialiser of a static
// object in another source file.
std::map<std::string, JobBody>& Jobs() {
    static std::map<std::string, JobBody> jobs;
    return jobs;
}

void PeriodLog(const std::string& line) {
    try {
        WriteVkrLog(gLogFile, line);
    } catch (...) {
        // the job runs even when the period log cannot be written
    }
}

} // namespace

// ---- start log -------------------------------------------------------------------

std::string StartLogFile() {
    return GetALLUSERSPROFILEPath() + "Log/vkrCheck.log";
}

void BeginStartLog() {
    gStartLogFile = StartLogFile();
    const std::string path = vkr::NativePath(gStartLogFile);
    std::error_code ec;
    // With an error_code, exists reports a failure instead of throwing and returns false, so a
    // path that cannot be examined takes the branch that creates the folder and the file.
    if (std::filesystem::exists(path, ec)) {
        StartLog("vkrCheckInit Step-0");
        return;
    }
    // The very first start: the log's folder is not there yet either.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "[" << QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss").toStdString()
        << "] vkrCheckInit Step-0\r\n";
}

void StartLog(const std::string& line) {
    if (gStartLogFile.empty()) gStartLogFile = StartLogFile();
    try {
        WriteVkrLog(gStartLogFile, line);
    } catch (...) {
        // a start log that cannot be written does not stop the program
    }
}

// ---- version stop ----------------------------------------------------------------

std::string OwnVersionText(int major, int minor) {
    char buf[32];
    // The precision pads the minor number to two digits: 17 and 5 give "1705".
    std::snprintf(buf, sizeof buf, "%d%.02d", major, minor);
    return buf;
}

bool FnChkExeVersionDataSameAsVersionFile(int major, int minor) {
    const std::string own = OwnVersionText(major, minor);
    StartLog(vkr::B5("版本檔:") + gVersion + "---" + vkr::B5("程式版本:") + own);
    // Only equal texts pass, so a newer version file stops the program just as an older one does.
    return own == gVersion;
}

std::string VersionStopMessage() {
    return vkr::B5("審核程式因為版本比對不符，無法開啟，請重新安裝\r\r( "
                   "如果這個訊息一直出現，請於安裝前先移除程式，\r確認安裝路徑下無殘存檔後，再執行安裝．)");
}

void ReadVersionFile() {
    FnGetVersionFromEncryptFile(vkr::ProgramFolder() + "version", gVersion, gVerDate);
    // The date is cut by position into three, two and two digits: "1060315" gives year 106, month
    // 03 and day 15.
    DATE_TIME = vkr::B5("版本日期：") + gVerDate.substr(0, 3) + vkr::B5("年") + gVerDate.substr(3, 2) +
                vkr::B5("月") + gVerDate.substr(std::min<size_t>(5, gVerDate.size()), 2) + vkr::B5("日");
}

// ---- jobs --------------------------------------------------------------------------

void JobMarks::Mark() {
    // A call past the last line writes nothing but still advances next_, so Written() gives the
    // number of Mark calls; a job without lines can call Mark too.
    if (next_ < lines_.size()) PeriodLog(lines_[next_]);
    ++next_;
}

const std::vector<std::string>& JobCodes() {
    static const std::vector<std::string> codes = {"VKR210", "VKR220", "VKR230", "VKR250", "VKR212R",
                                                   "VKR270", "VKR280", "VKR290", "WS004"};
    return codes;
}

std::vector<std::string> JobLogLines(const std::string& code) {
    const std::string c = vkr::UpperAscii(code);
    if (c == "VKR210")
        return {"VkrCheck_Open_VKR210_1", "VkrCheck_Open_VKR210_2", "VkrCheck_Open_VKR210_3",
                "VkrCheck_Open_VKR210_4"};
    if (c == "VKR230")
        return {"VkrCheck_Open_VKR230_0", "VkrCheck_Open_VKR230_1", "VkrCheck_Open_VKR230_2",
                "VkrCheck_Open_VKR230_3", "VkrCheck_Open_VKR230_4"};
    return {};
}

void RegisterJob(const std::string& code, JobBody body) {
    // The code is stored in upper case, as the look-ups expect it, and a second registration
    // replaces the first.
    Jobs()[vkr::UpperAscii(code)] = std::move(body);
}

void RunRegisteredJob(const std::string& code, JobMarks& marks) {
    auto it = Jobs().find(vkr::UpperAscii(code));
    // An empty function counts as not built in; calling it would throw std::bad_function_call.
    if (it != Jobs().end() && it->second) it->second(marks);
}

bool JobAvailable(const std::string& code) {
    auto it = Jobs().find(vkr::UpperAscii(code));
    return it != Jobs().end() && it->second;
}

std::string JobMissingMessage(const std::string& code) {
    return vkr::UpperAscii(code) + vkr::B5(": 本版審核程式尚未提供此項作業，無法執行。");
}

std::string UnknownJobMessage(const std::string& code) {
    return code + vkr::B5(": 程式尚未建立 ");
}

void ExecVkrCheck(const std::string& code) {
    const std::string upper = vkr::UpperAscii(code);
    PeriodLog("VkrCheck_Open_0");
    PeriodLog("<" + upper + ">");
    bool known = false;
    for (const std::string& c : JobCodes())
        known = known || c == upper;
    // The list decides before the table, so a body registered under a code outside JobCodes is not
    // run from here.
    if (!known) {
        ShowMessage(UnknownJobMessage(code));
    } else if (!JobAvailable(upper)) {
        ShowMessage(JobMissingMessage(upper));
    } else {
        JobMarks marks(JobLogLines(upper));
        // Nothing a job raises may end the program unannounced: the error is
        // shown and logged as a window event's would be.
        try {
            RunRegisteredJob(upper, marks);
        } catch (const EVkrCancel& e) {
            PeriodLog(vkr::B5("使用者中斷作業") + (e.Message().empty() ? "" : ":" + e.Message()));
        } catch (const std::exception& e) {
            onVkrExcept(e);
        }
    }
    // Reached after either message as well as after a job that ran, failed or was cancelled.
    if (Hooks().Terminate) Hooks().Terminate();
}

// ---- start-up ------------------------------------------------------------------------

StartHooks& Hooks() {
    static StartHooks hooks;
    return hooks;
}

void MenuRunUpgrades() {
    // Without a data module there are no databases to upgrade, and no step is logged.
    if (!dmVKR) return;
    TSchemaUpgradeContext ctx = vkr::DMUpgradeContext(*dmVKR);
    CheckATBANKPAYTable(ctx);
    StartLog("vkrCheckInit Step-15");
    CheckAPPLYERTable(ctx);
    StartLog("vkrCheckInit Step-16");
    CheckSTATTable(ctx);
    StartLog("vkrCheckInit Step-17");
    CheckLAST_UPLOADTable(ctx);
    StartLog("vkrCheckInit Step-18");
    UpdateTaoyunCity(ctx);
    StartLog("vkrCheckInit Step-19");
    // Step-20 and Step-21 are logged even when their correction does not apply to the period, so
    // they do not prove that it ran.
    if (vkr::NeedsUpdateHSN_CD(gDATAYM)) UpdateHSN_CD(ctx);
    StartLog("vkrCheckInit Step-20");
    if (vkr::NeedsUpdateLOSN(gDATAYM)) UpdateLOSN(ctx);
    StartLog("vkrCheckInit Step-21");
    // An error in an earlier step skips this copy; when this function serves as the RunUpgrades
    // hook, RunCheckProgram reports the error and opens the menu all the same.
    dmVKR->CopyINVO2mem();
    StartLog("vkrCheckInit Step-22End");
}

void RunCheckProgram(const std::vector<std::string>& args, StartHooks hooks) {
    // Stored first, because ExecVkrCheck takes Terminate from Hooks() and not from a parameter.
    Hooks() = std::move(hooks);
    StartHooks& h = Hooks();
    auto call = [](const std::function<void()>& f) {
        if (f) f();
    };

    BeginStartLog();
    StartLog("vkrCheckInit Step-1");
    call(h.InitApplication);
    StartLog("vkrCheckInit Step-2");
    // Has to precede the version comparison, which reads gVersion.
    ReadVersionFile();
    StartLog("vkrCheckInit Step-3---" + vkr::Utf8ToBig5(vkr::ProgramFolder()) + "---" + gVersion + "---" +
             gVerDate);
    call(h.CreateMainWindow);
    StartLog("vkrCheckInit Step-4");
    call(h.CreateFilePicker);
    StartLog("vkrCheckInit Step-5");
    call(h.CreateWaitDialog);
    StartLog("vkrCheckInit Step-6");
    call(h.CreateTaxpayerPicker);
    StartLog("vkrCheckInit Step-7");
    if (!FnChkExeVersionDataSameAsVersionFile(h.OwnMajor, h.OwnMinor)) {
        MessageDlg(VersionStopMessage(), mtError, mbOK, 0);
        call(h.Halt);
        // Needed when Halt is empty or returns; otherwise start-up would go on with a version that
        // does not match.
        return;
    }
    StartLog("vkrCheckInit Step-8");
    // a settings store that cannot be used ends the run, said once
    if (!vkr::SettingsStoreReadyAtStart()) {
        call(h.Terminate);
        return;
    }

    if (!args.empty()) {
        // Job run: no window of its own, one job, then the end.
        const std::string period = args.size() > 1 ? args[1] : std::string();
        if (!IniCheck(period)) {
            call(h.Terminate);
            return;
        }
        StartLog("vkrCheckInit Step-9");
        try {
            call(h.CreateDataModule);
        } catch (const std::exception& e) {
            onVkrExcept(e);
            call(h.Terminate);
            return;
        }
        StartLog("vkrCheckInit Step-10");
        StartLog("vkrCheckInit Step-11");
        ExecVkrCheck(args[0]);
        StartLog("vkrCheckInit Step-12");
        return;
    }

    // Menu run.
    if (!h.SelectPeriod || !h.SelectPeriod()) return;
    // With the hook empty the question is not asked; that case and a No both end in the advice to
    // check once more before uploading.
    if (h.ShowVersionCheck &&
        MessageDlgCaption(vkr::B5("是否檢查新版本？"), vkr::B5("版本檢查"), mtWarning, mbYesNo) == mrYes) {
        if (CheckInternetConnected())
            h.ShowVersionCheck();
        else
            ShowMessage(vkr::B5("本機網路未連線，請確認是否連線。"));
    } else {
        MessageDlgCaption(vkr::B5("建議營業人在上傳前再檢查一次。"), vkr::B5("版本檢查"), mtInformation,
                          mbOK);
    }
    StartLog("vkrCheckInit Step-13");
    try {
        call(h.CreateDataModule);
    } catch (const std::exception& e) {
        onVkrExcept(e);
        // Unlike a failed upgrade below, a failure to create the data module keeps the menu from
        // opening.
        return;
    }
    StartLog("vkrCheckInit Step-14");
    try {
        call(h.RunUpgrades);
    } catch (const std::exception& e) {
        onVkrExcept(e);
    }
    call(h.RunMenu);
}

} // namespace chk
