/*
 * Carries a run from its first log line to the final clean-up, calling the window steps through
 * StartUpSteps, where an empty step is skipped. The log paths are set first, then another running
 * instance ends the start, and only then are the version globals filled and the logo shown. A
 * chosen period is the condition for modules, upgrades and message loop, in that order. The
 * numbered "Application_Open" lines show how far a start got. The other functions supply the
 * texts, the instance claim and the clean-up used along the way.
 */
#include "entry/shell/main/StartUp.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrCommon.h"
#include "entry/shell/main/VersionCheck.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/uConstant.h"
#include "platform/core/Big5.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowClass.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace vkr {

std::string StartLogFile() {
    return GetALLUSERSPROFILEPath() + "Log/vkrMENU.log";
}

void OpenStartLog(const std::string& file) {
    std::error_code ec;
    fs::create_directories(ExtractFilePath(file), ec);
    // An existing log is kept; PdCreateFile would empty it.
    if (!fs::exists(file, ec)) PdCreateFile(file);
}

void PdCreateFile(const std::string& FileName) {
    if (FileName.empty()) return;
    std::FILE* f = std::fopen(NativePath(FileName).c_str(), "wb");
    if (!f) return;
    std::fputs("   \r\n", f);
    std::fclose(f);
}

std::string MakeDateTime(const std::string& verDate) {
    // The bounds test is needed because substr throws for a start beyond the end. "1130105" splits
    // into 113, 01 and 05; a shorter date leaves the later parts empty.
    auto part = [&](size_t pos, size_t n) { return pos < verDate.size() ? verDate.substr(pos, n) : ""; };
    return B5("版本日期：") + part(0, 3) + B5("年") + part(3, 2) + B5("月") + part(5, 2) + B5("日");
}

void ReadInstalledVersion() {
    FnGetVersionFromEncryptFile(ProgramFolder() + "version", gVersion, gVerDate);
    DATE_TIME = MakeDateTime(gVerDate);
}

std::string VersionText(const std::string& version) {
    char* end = nullptr;
    double v = std::strtod(version.c_str(), &end);
    // "312" gives "3.12", while "3a" stops before its end and gives "0.00". The empty string needs
    // its own test, as strtod also ends at the terminator there.
    if (version.empty() || (end && *end != '\0')) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
    return buf;
}

std::string MainCaption(const std::string& version) {
    return "Orvanto (Version " + VersionText(version) + ")";
}

void DelCRC() {
    Registry reg;
    std::string key = std::string(kVkrKey) + "\\UploadCRC";
    if (reg.KeyExists(key)) reg.DeleteKey(key);
}

void DelTemp() {
    static const char* const tempfiles[] = {".De64", ".Cert", ".Unseal", ".En64", ".arc", ".PKT", ".BAN"};
    std::string folder;
    try {
        folder = PrivateTempFolder();
    } catch (const std::exception&) {
        // Without a folder there is nothing to delete, and the clean-up must not turn a finished
        // run into a failed one.
        return;
    }
    std::error_code ec;
    for (const char* ext : tempfiles) {
        // A folder that cannot be opened sets ec and yields an end iterator, so the loop body does
        // not run.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (!e.is_regular_file(ec)) continue;
            std::string name = e.path().filename().string();
            std::string want = ext;
            // The name must be longer than the ending: "a.pkt" goes, a file called just ".PKT"
            // stays.
            if (name.size() > want.size() && SameNameNoCase(name.substr(name.size() - want.size()), want))
                fs::remove(e.path(), ec);
        }
    }
}

void OfferVersionCheck(const std::function<bool()>& connected, const std::function<void()>& showCheck) {
    int a = MessageDlgCaption(B5("是否檢查新版本？"), B5("版本檢查"), mtWarning, mbYes | mbNo);
    if (a == mrYes) {
        // The connection is tested only after a Yes, so a No costs no waiting.
        if (connected())
            showCheck();
        else
            ShowMessage(B5("本機網路未連線，請確定連線後，再行檢查版本。"));
    } else {
        MessageDlgCaption(B5("建議營業人在上傳前再檢查一次。"), B5("版本檢查"), mtInformation, mbOK);
    }
}

bool ClaimOrRaise(WindowClassServer& claim) {
    // False means the start goes on, which covers both a successful claim and one that failed with
    // an error; true is left for a class held elsewhere.
    if (claim.Claim(VKRWinMainFormClassName, "Orvanto")) return false;
    if (!claim.Error().empty()) {
        // No other program holds the class: the claim itself failed.
        ShowMessage(ClaimFailedMessage(claim.Error()));
        return false;
    }
    BringWindowClassToFront(VKRWinMainFormClassName);
    return true;
}

std::string ClaimFailedMessage(const std::string& why) {
    return B5("無法建立程式執行中的標記（") + why +
           B5("），無法確認是否已有建檔程式或審核程式在執行，請勿同時執行兩支程式。");
}

std::string OtherInstanceMessage() {
    return B5("程式已在執行中..., 本系統於同一時間, 僅能執行一支建檔程式或審核程式, 以維護系統安全.");
}

int RunVkrMain(StartUpSteps& s) {
    // Removing the trailing separator first makes ExtractFilePath yield the parent of the program
    // folder, so the log lies beside that folder, not in it.
    gLogFile = ExtractFilePath(ExcludeTrailingSeparator(ProgramFolder())) + "vkr.log";
    std::string startLog = StartLogFile();
    OpenStartLog(startLog);
    WriteVkrLog(startLog, "Application_Open_0");
    if (s.OtherInstance && s.OtherInstance()) {
        MessageDlgCaption(OtherInstanceMessage(), "", mtInformation, mbOK);
        // Returning here skips the clean-up, which would otherwise delete the key and hand-over
        // files that the running program may be using.
        return 0;
    }
    WriteVkrLog(startLog, "Application_Open_1");
    if (s.InitApplication) s.InitApplication();
    WriteVkrLog(startLog, "Application_Open_2");
    ReadInstalledVersion();
    WriteVkrLog(startLog, "Application_Open_3:" + gVerDate);
    if (s.ShowLogo) s.ShowLogo();
    WriteVkrLog(startLog, "Application_Open_4");

    // a settings store that cannot be used ends the run here, said once
    if (!SettingsStoreReadyAtStart()) return 1;
    // Stays 0 when no period is chosen or the updater was started; both cases still reach the
    // clean-up below.
    int rc = 0;
    if (s.SelectDB && s.SelectDB()) {
        if (s.VersionOffer) s.VersionOffer();
        // the updater started from the offer replaces this program's files:
        // the start ends here
        if (!UpdaterStarted()) {
            if (s.CreateModules) s.CreateModules();
            if (s.Upgrades) s.Upgrades();
            // The run log is begun only now, so a start that is given up earlier leaves it alone.
            NewVkrLog(gLogFile);
            WriteVkrLog(gLogFile, B5("< 建檔程式 >"));
            if (s.RunLoop) rc = s.RunLoop();
        }
    }
    // In debug mode the key and the hand-over files are left in place.
    if (!gDebug) {
        DelCRC();
        DelTemp();
    }
    return rc;
}

} // namespace vkr
