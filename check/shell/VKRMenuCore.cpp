/*
 * Holds the check menu's texts, its button table and the actions behind it. Entries with maJob
 * carry a job code of the kind RunMenuJob takes; the others have no code, and windows are looked
 * up by action in a map that RegisterMenuScreen fills. RunMenuJob decides whether a job may start,
 * sets GblVKRWD220 for it, runs it, turns its exceptions into log lines or messages, and then
 * hands the fresh re-issue state to the caller's callback.
 */
#include "check/shell/VKRMenuCore.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonExec.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRWS003.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>

// Keeps its value between jobs: RunMenuJob sets it for VKR220 and clears it for VKR230, and other
// jobs leave it as it was.
bool GblVKRWD220 = false;

namespace chk {

namespace {

// Swallows write errors, because it is also called from RunMenuJob's catch block and between the
// steps after a job, where a throw would skip the rest.
void PeriodLog(const std::string& line) {
    try {
        WriteVkrLog(gLogFile, line);
    } catch (...) {
    }
}

} // namespace

// Reads the leading number of the text, so "1234" gives "Version 12.34"; text without a leading
// number gives "Version 0.00".
std::string VersionCaption(const std::string& version) {
    char* end = nullptr;
    double v = std::strtod(version.c_str(), &end);
    if (end == version.c_str()) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Version %.2f", v / 100.0);
    return buf;
}

std::string ApplyDateCaption() {
    return vkr::B5("申報年期:") + gApplyYM + vkr::B5(" 資料所屬年月:") + gDATAYM;
}

// The text comparison orders dates correctly only while both have seven digits: "1071231" sorts
// before "1080101" and gets the first set with http, "1080101" itself gets the second with https.
ContactBlock ContactValues(const std::string& sysDate) {
    const std::string host = FilingHost(false);
    if (sysDate < "1080101")
        return {ProgramConstant("HOTLINE"), ProgramConstant("FAX"), ProgramConstant("MAIL"),
                "http://" + host};
    return {ProgramConstant("HOTLINE2"), ProgramConstant("FAX2"), ProgramConstant("MAIL2"),
            "https://" + host};
}

std::string PaymentSiteAddress() {
    return ProgramConstant("PAYTAX_URL");
}
std::string TaxPortalAddress() {
    return ProgramConstant("TAX_PORTAL_URL");
}
std::string EInvoiceSiteAddress() {
    return ProgramConstant("EINVOICE_URL");
}
std::string CreditLine() {
    return ProgramConstant("CREDIT_LINE");
}

const std::vector<TMenuButton>& MenuButtons() {
    static const std::vector<TMenuButton> buttons = {
        {"GradBtn7", "營業人基本資料建檔", 353, 27, 200, msBlue, maTaxpayerData, nullptr, nullptr},
        {"GradBtn8", "整批申報代理人資料建檔", 557, 27, 235, msGreen, maAgentData, nullptr, nullptr},
        {"GradBtn1", "步驟一、進銷項資料審核", 354, 55, 200, msBlue, maJob, "VKR210", nullptr},
        {"GradBtn11", "零稅率 / 固定資產退稅資料審核", 557, 55, 217, msBlueNavy, maJob, "VKR290", nullptr},
        {"GradBtn4", "步驟二、進銷資料統計表", 354, 83, 438, msBlue, maJob, "VKR212R",
         "需進銷項審核成功始可產生統計資料"},
        {"GradBtn2", "步驟三、申報書資料審核", 354, 111, 438, msBlue, maJob, "VKR220", nullptr},
        {"GradBtn3", "步驟四、勾    稽    審    核", 354, 139, 438, msBlue, maJob, "VKR230", nullptr},
        {"GradBtn12", "   步驟五、繳 稅 方 式 登 錄   ", 354, 167, 438, msBlue, maPaymentMethod, nullptr,
         nullptr},
        {"GradBtn6", "步驟六、申    報    上   傳", 354, 195, 200, msBlue, maJob, "VKR250", nullptr},
        {"GradBtn9", "整批申報上傳", 557, 195, 235, msGreen, maJob, "VKR280", nullptr},
        {"GradBtn10", "步驟七、列印申報收執聯/繳款書", 354, 224, 200, msBlue, maPrintReceipts, nullptr,
         nullptr},
        {"sb004", "補發申報回執聯", 557, 224, 235, msGreen, maJob, "WS004", nullptr},
        {"GradBtn5", "結束", 354, 252, 438, msBlue, maClose, nullptr, nullptr},
    };
    return buttons;
}

namespace {

// The map is built on the first call, so a registration made during static initialisation finds it
// ready.
std::map<TMenuAction, std::function<void()>>& Screens() {
    static std::map<TMenuAction, std::function<void()>> screens;
    return screens;
}

} // namespace

void RegisterMenuScreen(TMenuAction action, std::function<void()> show) {
    // A second registration for the same action replaces the first.
    Screens()[action] = std::move(show);
}

bool MenuScreenAvailable(TMenuAction action) {
    auto it = Screens().find(action);
    // An action registered with an empty function counts as unavailable, so ShowMenuScreen does
    // not call it.
    return it != Screens().end() && it->second;
}

void ShowMenuScreen(TMenuAction action) {
    if (MenuScreenAvailable(action)) Screens()[action]();
}

bool ReissueAvailable() {
    TQuery q;
    q.DatabaseName = vkr::Services().PeriodDatabase;
    q.SQL.Add("Select * From VKRDB1_LAST_UPLOAD Where QRY_SEN = '1'");
    q.Open();
    bool any = !q.IsEmpty();
    q.Close();
    return any;
}

void DeleteCheckFingerprints() {
    vkr::Registry reg;
    reg.DeleteKey("Software\\Quvo\\Vkr\\CRC");
}

bool RunMenuJob(const std::string& code, const std::function<void(bool)>& setReissue) {
    // The comparisons below are with upper-case codes, so the code is converted once here.
    const std::string c = vkr::UpperAscii(code);
    if (!JobAvailable(c)) {
        ShowMessage(JobMissingMessage(c));
        return false;
    }
    const bool upload = c == "VKR250";
    // A true result from the gate stops the job before any flag is changed or step line written.
    // Without a dmVKR object the gate is skipped.
    if ((upload || c == "VKR280") && dmVKR && dmVKR->FnChkOSandIfOverDay20180820AM08()) return false;
    if (c == "VKR220") GblVKRWD220 = true;
    if (c == "VKR230") {
        GblVKRWD220 = false;
        ShowMessage(vkr::B5("進行勾稽審核作業前，\r請先確認欲勾稽之相關媒體檔案需存放於相同路徑之下。"));
    }
    if (upload) PeriodLog("Upload step-Start");
    // Only an error sets this. A cancel leaves it false, so a cancelled upload still writes the
    // later step lines.
    bool failed = false;
    try {
        JobMarks marks({});
        RunRegisteredJob(c, marks);
    } catch (const EVkrCancel& e) {
        PeriodLog(vkr::B5("使用者中斷作業") + (e.Message().empty() ? "" : ":" + e.Message()));
    } catch (const std::exception& e) {
        failed = true;
        onVkrExcept(e);
    }
    if (upload && !failed) {
        PeriodLog("Upload step-1");
        PeriodLog("Upload step-2");
    }
    if (upload || c == "VKR280" || c == "WS004") {
        // Read again after a failed run too: the table says what the button
        // may offer, whatever the job's outcome.
        bool avail = ReissueAvailable();
        if (upload && !failed) PeriodLog("Upload step-3");
        // The callback may be empty; the state is then read but not passed on.
        if (setReissue) setReissue(avail);
        if (upload && !failed) {
            PeriodLog("Upload step-4");
            PeriodLog("Upload step-End");
        }
    }
    // True means the job was started, even when it was cancelled or failed.
    return true;
}

} // namespace chk
