/*
 * Prepares everything a filing period needs before its screens can work. MenuIni derives the
 * period and path globals, reads the registry, makes the folders, and only then has ResetAliasPath
 * open the two databases on them, because the tables are created through those databases. The
 * order matters throughout: ResetAliasPath shows gApplyYM and gDATAYM, and single-level folders
 * need their parents. A failure part way returns false or raises with the globals already changed.
 * DefaultPeriodText and CheckPeriodEntry serve the dialog that supplies the period, and
 * PeriodTablesReadable tests the result.
 */
#include "entry/shell/main/Workspace.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/VkrCodeTables.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#ifndef VKR_SERVICE_HOST_MAIN
#define VKR_SERVICE_HOST_MAIN ""
#endif
#ifndef VKR_SERVICE_HOST_TEST
#define VKR_SERVICE_HOST_TEST ""
#endif

namespace fs = std::filesystem;

namespace vkr {

namespace {

bool IsDir(const std::string& p) {
    // With an error code passed in, a missing or unreachable path gives false instead of an
    // exception.
    std::error_code ec;
    return fs::is_directory(NativePath(p), ec);
}

// All missing levels.
bool MakeAll(const std::string& p) {
    std::error_code ec;
    // The return value is not used, as it is also false when the folder was already there; IsDir
    // decides instead.
    fs::create_directories(NativePath(ExcludeTrailingSeparator(p)), ec);
    return IsDir(p);
}

// One level; the system's refusal is an input/output error.
void MakeOne(const std::string& p) {
    if (IsDir(p)) return;
    std::string path = NativePath(ExcludeTrailingSeparator(p));
    // EEXIST is let through, so a folder made since the test above is accepted. A plain file of
    // that name passes here too, which is why MenuIni tests gDefault, gBackUp and the period
    // folder with IsDir afterwards.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw EInOutError("I/O error " + std::to_string(errno) + ": " + path);
}

// This ending starts with the word for folder; kSuffix2 leaves it out because the heads used with
// it already end in that word.
const std::string kSuffix1 = "目錄！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀.";
const std::string kSuffix2 = "！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀.";

// Returns false in every case, so that MenuIni can show the message and stop in one statement.
bool Refuse(const std::string& head, const std::string& folder, const std::string& suffix) {
    MessageDlg(B5(head) + "\"" + folder + "\"" + B5(suffix), mtError, mbOK, 0);
    return false;
}

} // namespace

std::string DefaultPeriodText(const std::string& gregorianToday) {
    // Subtracting 1911 years turns the Gregorian date into a ROC one: 20240315 becomes 1130315,
    // whose first five digits "11303" lead to "11302".
    long n = std::atol(gregorianToday.c_str()) - 19110000;
    std::string roc = std::to_string(n);
    // Years before ROC 100 give six digits; 20100520 becomes 990520 and needs the zero so that the
    // first five characters are "09905".
    if (roc.size() == 6) roc = "0" + roc;
    return IntToYM(YMToInt(roc.substr(0, 5)) - 1);
}

std::string CheckPeriodEntry(const std::string& text) {
    bool anyDigit = false;
    for (char c : text)
        anyDigit = anyDigit || std::isdigit(static_cast<unsigned char>(c));
    if (!anyDigit) return B5("所屬年月不可為空白，請重新輸入！");
    // Characters 4 and 5 are the month. A shorter text gives an empty month, which ends in the
    // EConvertError below and not in a returned message.
    std::string mm = text.size() >= 5 ? text.substr(3, 2) : std::string();
    for (char& c : mm)
        if (c == '_') c = ' ';
    // One typed digit is enough: "113_5" gives " 5" and so month 5, while "113__" leaves nothing
    // and raises.
    std::string t = TrimSpaces(mm);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        throw EConvertError("'" + mm + "' is not a valid integer value");
    // One or two digits are left at this point, so the conversion can neither fail nor overflow.
    int month = std::stoi(t);
    if (month < 1 || month > 12) return B5("日期輸入錯誤，請重新輸入！");
    return {};
}

std::string ServiceHostName(int service) {
    // The installation's setting, as the check program reads it (it writes
    // ssl_ip from it); else the host this build was configured with.
    if (service == 1) {
        const std::string host = MAIN_SERVER();
        return host.empty() ? VKR_SERVICE_HOST_MAIN : host;
    }
    if (service == 2) {
        const std::string host = TEST_SERVER();
        return host.empty() ? VKR_SERVICE_HOST_TEST : host;
    }
    return {};
}

// An index that matches neither constant gives no host, and MenuIni then leaves ssl_ip as it was.
std::string ServiceHostForBuild() {
    if (SERVER_INDEX == MAIN_SERVER_INDEX) return ServiceHostName(1);
    if (SERVER_INDEX == TEST_SERVER_INDEX) return ServiceHostName(2);
    return {};
}

// Made on the first call and kept until the program ends. Each caller gets the same object, so a
// path set in ResetAliasPath holds for all of them.
TDatabase& VkrWinDatabase() {
    static TDatabase db("VKRWIN");
    return db;
}

TDatabase& VkrCodeDatabase() {
    static TDatabase db("VKRCODE");
    return db;
}

void ResetAliasPath(const std::string& VKRWINPath, const std::string& VKRCODEPath) {
    TDatabase& win = VkrWinDatabase();
    // At a period change the database is still open on the previous folder, so it is closed before
    // the path moves and opened again on the new one.
    win.Close();
    win.SetPath(VKRWINPath);
    win.Open();
    TDatabase& code = VkrCodeDatabase();
    code.Close();
    code.SetPath(VKRCODEPath);
    code.Open();
    StateMsg(1, B5("您的資料庫路徑為->") + VKRWINPath);
    // Reads the globals, so gApplyYM and gDATAYM must be set before this function is called.
    StateMsg(2, B5("申報年期:") + gApplyYM + B5("資料所屬:") + gDATAYM);
}

namespace {

// One table to create: code is what CreateTable is given, table the file name without ".DB".
struct PeriodTableStep {
    char code;
    const char* table;
};
// The creation order of the period tables; '-' is the payment-method table.
constexpr PeriodTableStep kCreateOrder[] = {
    {'B', "VKRDB1_BUYSALE"},      {'D', "VKRDB1_DEDUCT"},    {'T', "VKRDB1_TAX_RTN"},
    {'I', "VKRDB1_BUY_INVO"},     {'Z', "VKRDB1_ZTX_S_AMT"}, {'M', "VKRDB1_MOTOPRS"},
    {'X', "VKRDB1_TXTTP"},        {'3', "VKRDB1_T03TP"},     {'L', "VKRDB1_LAST_UPLOAD"},
    {'P', "VKRDB1_BUYSALETEMP"},  {'A', "VKRDB1_ADJU_TAX"},  {'F', "VKRDB1_FIXED_ASSETS_REFUND"},
    {'G', "VKRDB1_AUC_EVIDENCE"}, {'-', "VKRDB1_ATBANKPAY"},
};
// Leaves out VKRDB1_BUYSALETEMP, VKRDB1_ADJU_TAX, VKRDB1_FIXED_ASSETS_REFUND and
// VKRDB1_AUC_EVIDENCE: these are created too, but their absence does not stop the set-up.
constexpr const char* kMustExist[] = {
    "VKRDB1_BUYSALE", "VKRDB1_DEDUCT", "VKRDB1_TAX_RTN", "VKRDB1_BUY_INVO",    "VKRDB1_ZTX_S_AMT",
    "VKRDB1_MOTOPRS", "VKRDB1_TXTTP",  "VKRDB1_T03TP",   "VKRDB1_LAST_UPLOAD", "VKRDB1_ATBANKPAY"};

} // namespace

// dataYM is expected as a checked "YYYMM" text, since it goes into the folder names as it stands.
bool MenuIni(const std::string& dataYM) {
    // 1. The period and folder globals.
    std::string root = GetALLUSERSPROFILEPath();
    gDATAYM = dataYM;
    // The filing month follows the data month: data of 11302 is filed in 11303.
    gApplyYM = IntToYM(YMToInt(dataYM) + 1);
    gSysDate = SysDateROC();
    gBinPath = ProgramFolder();
    // The separator has to go first, otherwise ExtractFilePath would return the program folder
    // itself and not its parent.
    gHomePath = ExtractFilePath(ExcludeTrailingSeparator(gBinPath));
    gLogPath = root + "UpLoad/";
    gBHLogPath = root + "Log/";
    gRtnPrintPath = root + "UpLoad/ApplyTET/";
    gDbToTxtPath = root + "DbTxt/";
    gSelfChoicePath = gHomePath + "UpLoad/";
    gUpLoadPath = PrivateTempFolder();
    gHelpPath = gHomePath + "Help/";
    std::string defaultRoot = root + "DB/";
    // Provisional; the registry step replaces it with the configured root.
    gDBPath = defaultRoot;

    // 2. The main log and the media folders.
    gLogFile = gHomePath + "vkr.log";
    NewVkrLog(gLogFile);
    gDefault = root + "UpLoad/Default/" + dataYM + "/";
    gBackUp = root + "UpLoad/BackUp/" + dataYM + "/";

    // 3. The registry. A DBPath that is still empty is written only once the
    // folders below were made and the databases point at them.
    std::string dbPath, DefaultDBPath;
    bool writeDBPath = false;
    {
        Registry reg;
        reg.OpenKey(kVkrKey, true);
        dbPath = reg.ReadString("DBPath");
        if (reg.ReadString("VKRHome").empty()) reg.WriteString("VKRHome", gHomePath);
        if (!dbPath.empty()) {
            DefaultDBPath = dbPath;
        } else {
            DefaultDBPath = defaultRoot;
            writeDBPath = true;
        }
        // The separator at the end is required, because the period and "CODE/" are appended
        // directly to this path.
        DefaultDBPath = IncludeTrailingSeparator(NativePath(DefaultDBPath));
        // A root other than the machine's own is the office's shared folder.
        if (NormalizeFolder(DefaultDBPath) != NormalizeFolder(defaultRoot))
            SetSharedDatabaseRoot(DefaultDBPath);
        std::string host = ServiceHostForBuild();
        if (!host.empty()) reg.WriteString("ssl_ip", host);
        reg.WriteString("ShowWizard", "1");
        reg.WriteString("DebugMode", "0");
        gDBPath = DefaultDBPath;
        gDebug = reg.ReadString("DebugMode") == "1";
        WriteVkrLog(gLogFile, "gDBPath=" + gDBPath);
        reg.CloseKey();
    }

    // 4. The folders, in order; the first that cannot be made stops.
    if (!MakeAll(gUpLoadPath)) return Refuse("無法建立上傳", gUpLoadPath, kSuffix1);
    if (!MakeAll(gLogPath)) return Refuse("無法建立上傳", gLogPath, kSuffix1);
    // MakeOne makes a single level and relies on UpLoad, which MakeAll(gLogPath) has just made.
    // Placed earlier, it would raise EInOutError on a first start.
    MakeOne(root + "UpLoad/Default/");
    MakeOne(gDefault);
    if (!IsDir(gDefault)) return Refuse("無法建立系統預設目錄", gDefault, kSuffix2);
    MakeOne(root + "UpLoad/BackUp/");
    MakeOne(gBackUp);
    if (!IsDir(gBackUp)) return Refuse("無法建立系統備份目錄", gBackUp, kSuffix2);
    if (!MakeAll(gBHLogPath)) return Refuse("無法建立整批申報訊息檔目錄", gBHLogPath, kSuffix2);
    if (!MakeAll(gRtnPrintPath + dataYM))
        return Refuse("無法建立申報回執聯檔目錄", gRtnPrintPath + dataYM, kSuffix2);
    if (!MakeAll(gDbToTxtPath)) return Refuse("無法建立資料轉檔目錄", gDbToTxtPath, kSuffix2);
    // The database root itself (a first start) and then the period folder.
    if (!IsDir(DefaultDBPath)) MakeAll(DefaultDBPath);
    std::string periodFolder = DefaultDBPath + dataYM + "/";
    MakeOne(periodFolder);
    if (!IsDir(periodFolder)) return Refuse("無法建立資料表", DefaultDBPath + dataYM, kSuffix1);
    // The code folder with the installed code data (a new folder is filled,
    // an older one brought up to the shipped data).
    std::string codeFolder = DefaultDBPath + "CODE/";
    if (!IsDir(codeFolder) && !MakeAll(codeFolder)) return Refuse("無法建立資料表", codeFolder, kSuffix1);
    LoadCodeDataOrSay(codeFolder, CodeDataFolder());

    // 5. The databases.
    ResetAliasPath(periodFolder, codeFolder);
    if (writeDBPath) {
        Registry reg;
        reg.OpenKey(kVkrKey, true);
        // Read once more, so that a value entered since step 3 is not overwritten.
        if (reg.ReadString("DBPath").empty()) reg.WriteString("DBPath", defaultRoot);
    }

    // 6./7. The work table is made anew; missing tables are created.
    DeleteTableFile(periodFolder + "VKRDB1_BUYSALETEMP.DB");
    for (const auto& step : kCreateOrder) {
        // A table that exists is left alone, so opening a period again keeps its data.
        if (TableFileExists(periodFolder + step.table + ".DB")) continue;
        if (step.code == '-')
            CreateVKRDB1ATBANKPAYTable("VKRWIN");
        else
            CreateTable(step.code);
    }

    // 8. A table that is still missing stops the set-up.
    bool allThere = true;
    for (const char* t : kMustExist) {
        std::string file = gDBPath + dataYM + "/" + t + ".DB";
        if (!TableFileExists(file)) {
            ShowMessage(B5("找不到資料檔:") + file);
            allThere = false;
        }
    }
    if (!allThere) return false;

    // 9. The in-memory invoice tracks are cut to the period.
    if (dmVKR) {
        if (dmVKR->imtbINVO_New) dmVKR->imtbINVO_New->Close();
        dmVKR->CopyINVO2mem();
    }
    return true;
}

bool PeriodTablesReadable() {
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add("SELECT CS_COLL_VAT_NO  FROM VKRDB1_BUYSALE");
        // The rows are not used; what counts is whether the query opens, and an exception is
        // turned into false.
        q.Open();
        q.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vkr
