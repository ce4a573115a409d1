/*
 * Prepares the check program for one data month and manages its databases and tables. IniCheck is
 * the entry: it validates the period, sets the global paths, opens the logs, reads the settings,
 * makes the folders, points the two database connections at them and creates the missing tables.
 * The order matters, because the settings can move gDBPath, on which the later folders and
 * connections depend. A refusal is shown to the user and returned as false. Results are left in
 * the shared g… variables, not returned.
 */
#include "check/shell/VKRWS003.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <QDateTime>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace chk {

namespace {

constexpr const char* kVkrKey = "Software\\Quvo\\Vkr";

// The statistics table belongs to the check program alone.
const char* const kStatSql = "CREATE TABLE \"VKRDB2_STAT.DB\"(\r\n"
                             "DATA_YYMM_X5            Char(5),\r\n"
                             "BAN                     Char(8),\r\n"
                             "FORMAT_CD               Char(2),\r\n"
                             "LEVY_TP                 Char(1),\r\n"
                             "CREDIT_DED_CD           Char(1),\r\n"
                             "SP_TAX_RATE             Char(1),\r\n"
                             "INCLUDE_TAX             Char(1),\r\n"
                             "PCTS_MODE               Char(1),\r\n"
                             "P_S_ITEM_NUMS           Numeric,\r\n"
                             "INVO_NUMS               Numeric,\r\n"
                             "TXL_S_AMT               Numeric,\r\n"
                             "TXL_TAX                 Numeric,\r\n"
                             "ZTX_AMT                 Numeric,\r\n"
                             "XMP_AMT                 Numeric,\r\n"
                             "VAT_LOSN_X9             Char(9),\r\n"
                             "REFUND_NUMS             Numeric,\r\n"
                             "REFUND_TOTAL            Numeric,\r\n"
                             "DEBIT_NUMS              Numeric,\r\n"
                             "PAY_NUMS                Numeric,\r\n"
                             "PRIMARY KEY(DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, "
                             "INCLUDE_TAX, PCTS_MODE))\r\n";
// The primary key starts with DATA_YYMM_X5; this second index starts with BAN.
const char* const kStatIndexSql = "CREATE INDEX STAT_IDX1 ON \"VKRDB2_STAT.DB\" (BAN, FORMAT_CD, LEVY_TP, "
                                  "CREDIT_DED_CD, SP_TAX_RATE)";

// The folder of the program's parent: the installation home.
std::string HomeFolder() {
    // The trailing separator has to go first, otherwise ExtractFilePath would return the program
    // folder itself: "/x/vkr/Bin/" becomes "/x/vkr/Bin" and then "/x/vkr/". When no parent is
    // left, the program folder serves as home.
    std::string prog = vkr::ExcludeTrailingSeparator(vkr::ProgramFolder());
    std::string home = vkr::ExtractFilePath(prog);
    return home.empty() ? vkr::ProgramFolder() : home;
}

// Errors such as an unreachable drive count as "no folder" and do not throw.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(vkr::NativePath(path), ec);
}

// Makes a missing folder (one level, or the whole path) and says whether it
// is there afterwards.
bool MakeFolder(const std::string& path, bool wholePath) {
    // An existing folder is left alone. For a missing one the answer comes from testing again
    // afterwards, not from the error code, so a folder that another process made in the meantime
    // also counts as success.
    if (IsFolder(path)) return true;
    std::error_code ec;
    std::filesystem::path p(vkr::ExcludeTrailingSeparator(vkr::NativePath(path)));
    if (wholePath)
        std::filesystem::create_directories(p, ec);
    else
        std::filesystem::create_directory(p, ec);
    return IsFolder(path);
}

void FolderError(const std::string& prefix, const std::string& folder) {
    // The prefix must already be Big5, while the folder is UTF-8 and is converted here.
    MessageDlg(prefix + "\"" + vkr::Utf8ToBig5(folder) + "\"" +
                   vkr::B5("！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀."),
               mtError, mbOK, 0);
}

void Log(const std::string& line) {
    try {
        WriteVkrLog(gLogFile, line);
    } catch (...) {
        // a log line that cannot be written does not stop the set-up
    }
}

// False (after naming the store in an error box) when the settings cannot be
// read: the check then never runs on the default folders while the user
// works in another database.
bool ReadSettings(const std::string& root) {
    try {
        vkr::Registry reg;
        reg.OpenKey(kVkrKey, true);
        // Read before the second OpenKey below; the later reads and writes go to the key opened
        // there.
        std::string dbPath = reg.ReadString("DBPath");
        Log("IniCheck step-1");
        reg.OpenKey("\\SOFTWARE\\Quvo\\VKR", true);
        Log("IniCheck step-2");
        // Needs gHomePath, so IniCheck sets it before calling this function. A home already stored
        // is kept.
        if (reg.ReadString("VKRHome").empty()) reg.WriteString("VKRHome", gHomePath);
        Log("IniCheck step-3");
        if (!dbPath.empty()) {
            // Replaces the default that IniCheck put into gDBPath; without a stored path that
            // default stays and is written to the settings.
            gDBPath = vkr::IncludeTrailingSeparator(vkr::NativePath(dbPath));
            // A root other than the machine's own is the office's shared
            // folder: opened as the data-entry program opens it.
            if (vkr::NormalizeFolder(gDBPath) != vkr::NormalizeFolder(root + "DB/"))
                vkr::SetSharedDatabaseRoot(gDBPath);
        } else {
            Log("IniCheck step-4");
            reg.WriteString("DBPath", root + "DB/");
            Log("IniCheck step-5");
        }
        Log("IniCheck step-6");
        // A host already stored wins. It is filled in from SERVER_INDEX only when missing, and an
        // index that is neither main nor test leaves it empty.
        if (reg.ReadString("ssl_ip").empty()) {
            if (SERVER_INDEX == MAIN_SERVER_INDEX)
                reg.WriteString("ssl_ip", FilingHost(false));
            else if (SERVER_INDEX == TEST_SERVER_INDEX)
                reg.WriteString("ssl_ip", FilingHost(true));
        }
        Log("IniCheck step-7");
        gSSLUploadIPAddr = reg.ReadString("ssl_ip");
        gSmallPackageSSLMethod = "/vkr/vkrfirstupload";
        gBigPackageSSLMethod = "/vkr/vkrsecondupload";
        // Only the exact text "1" turns this on; ResetAliasPath then shows both database paths.
        gDebug = reg.ReadString("DebugMode") == "1";
        if (reg.ReadString("proxy_ip").empty()) reg.WriteString("proxy_ip", "");
        if (reg.ReadString("proxy_port").empty()) reg.WriteString("proxy_port", "");
        Log("IniCheck step-8");
        gProxyIPAddress = reg.ReadString("proxy_ip");
        gProxyPort = reg.ReadString("proxy_port");
        reg.CloseKey();
        return true;
    } catch (const std::exception& e) {
        // Values assigned before the error keep their new contents, so the globals may be partly
        // set; IniCheck stops on the false result.
        const std::string what = vkr::ExceptionMessage(e);
        Log(what);
        MessageDlg(vkr::B5("設定資料檔 [ ") + vkr::Utf8ToBig5(vkr::RegistryFile(vkr::RegRoot::CurrentUser)) +
                       vkr::B5(" ] 讀取失敗：") + what,
                   mtError, mbOK, 0);
        return false;
    }
}

// One row of IniCheck's folder table. make lists parents before children where wholePath is false,
// since then each call creates a single level. prefix is UTF-8 and goes through B5 when shown.
struct FolderStep {
    std::string folder;            // the folder to test
    std::vector<std::string> make; // made in this order
    bool wholePath;
    const char* prefix;
    const char* logLine;
};

} // namespace

// The length is tested first so that positions 3 and 4 exist. "10502" gives month 2 and passes;
// "10500" and "10513" fail on the month.
bool IsRocPeriod(const std::string& period) {
    if (period.size() != 5) return false;
    for (char c : period)
        if (c < '0' || c > '9') return false;
    int month = (period[3] - '0') * 10 + (period[4] - '0');
    return month >= 1 && month <= 12;
}

std::string BadPeriodMessage(const std::string& period) {
    return vkr::B5("申報資料所屬年月「") + period +
           vkr::B5("」不正確，應為五位數字的民國年月（如 10502），月份為 01 至 12，審核作業無法執行。");
}

std::string FilingHost(bool test) {
    return test ? TEST_SERVER() : MAIN_SERVER();
}

// One connection object for the whole run, created at the first call; ResetAliasPath moves it to
// another folder.
TDatabase& WinDatabase() {
    static TDatabase db(VKRWIN);
    return db;
}

TDatabase& CodeDatabase() {
    static TDatabase db("VKRCODE");
    return db;
}

// Each connection is closed before its path changes and opened again only if the new folder
// exists. With a missing folder it stays closed on the new path, and no error is raised here for
// that.
void ResetAliasPath(const std::string& winPath, const std::string& codePath) {
    if (gDebug)
        ShowMessage("VKRWIN=" + vkr::Utf8ToBig5(winPath) + "\r" + "VKRCODE=" + vkr::Utf8ToBig5(codePath));
    TDatabase& win = WinDatabase();
    win.Close();
    win.SetPath(winPath);
    if (IsFolder(winPath)) win.Open();
    TDatabase& code = CodeDatabase();
    code.Close();
    code.SetPath(codePath);
    if (IsFolder(codePath)) code.Open();
}

// Gives the name without ".DB"; IniCheck adds it for the file test. 'S' is answered here, the
// other known codes by the shared function, and an unknown code gives an empty name.
std::string PeriodTableName(char code) {
    switch (code) {
    case 'S':
        return "VKRDB2_STAT";
    case 'X':
    case '3':
    case 'L':
    case 'P':
    case 'M':
    case 'T':
        return vkr::PeriodTableName(code);
    default:
        return {};
    }
}

// The statements must run in the order returned: for 'S' the index can be created only once its
// table exists.
std::vector<std::string> CreateTableStatements(char code) {
    switch (code) {
    case 'S':
        return {kStatSql, kStatIndexSql};
    case 'X':
    case '3':
    case 'L':
    case 'P':
    case 'M':
        // the same tables as the data-entry program's
        return vkr::CreateTableStatements(code);
    case 'T': {
        // The data-entry program's return table with the two special-rate
        // bank columns already in the creation statement.
        std::vector<std::string> sql = vkr::CreateTableStatements('T');
        if (sql.empty()) return sql;
        const std::string key = "PRIMARY KEY(";
        // The columns are inserted right before the key clause, because the column definitions
        // come ahead of it. If the clause is not found, the statements go back unchanged.
        size_t at = sql[0].rfind(key);
        if (at == std::string::npos) return sql;
        sql[0].insert(at, "SP_BK_5_AMT             Numeric,\r\n"
                          "SP_BK_5_TAX             Numeric,\r\n");
        return sql;
    }
    default:
        return {};
    }
}

// Runs on the VKRWIN alias, so IniCheck calls it only after ResetAliasPath has set that path. An
// unknown code yields no statements and nothing happens.
void CreateTable(char code) {
    TQuery qrCreate;
    qrCreate.DatabaseName = VKRWIN;
    for (const std::string& sql : CreateTableStatements(code)) {
        qrCreate.Close();
        qrCreate.SQL.Clear();
        qrCreate.SQL.SetText(sql);
        qrCreate.ExecSQL();
    }
}

bool IniCheck(const std::string& period) {
    // The period goes into folder and table paths: refuse anything else
    // before it gets there.
    if (!IsRocPeriod(period)) {
        MessageDlg(BadPeriodMessage(period), mtError, mbOK, 0);
        return false;
    }
    gDATAYM = period;
    // The filing month is the one after the data month: 10502 gives 10503. The step goes through a
    // number, as the period itself is text.
    gApplyYM = IntToYM(YMToInt(period) + 1);
    gSysDate = vkr::SysDateROC();

    // Two bases are used below: root for data, logs and uploads, gHomePath for what belongs to the
    // installation, such as Bin and Help.
    const std::string root = GetALLUSERSPROFILEPath();
    gHomePath = HomeFolder();
    gBinPath = gHomePath + "Bin/";
    gLogPath = root + "UpLoad/";
    gBHLogPath = root + "Log/";
    gRtnPrintPath = root + "UpLoad/ApplyTET/";
    gDbToTxtPath = root + "DbTxt/";
    gSelfChoicePath = gHomePath + "UpLoad/";
    // Only a default; ReadSettings may replace it with the stored path.
    gDBPath = root + "DB/";
    gDefault = root + "UpLoad/Default/" + period + "/";
    gBackUp = root + "UpLoad/BackUp/" + period + "/";
    gChkResultPath = root + "UpLoad/Default/";
    gUpLoadPath = vkr::PrivateTempFolder();
    gHelpPath = gHomePath + "Help/";

    // The logs' folder first, so that their first lines are not lost.
    MakeFolder(gBHLogPath, true);
    gLogFile = gBHLogPath + "vkr.log";
    NewVkrLog(gLogFile);
    // The time in the name gives each start its own batch log, as long as two starts do not fall
    // in the same second.
    gBHCheckLogFile = gBHLogPath + "VkrBHCheck-" +
                      QDateTime::currentDateTime().toString("yyyy-MM-dd-HH-mm-ss").toStdString() + ".log";
    NewVkrLog(gBHCheckLogFile);
    Log(vkr::B5("< 審核程式 >"));

    // Must come before the folder table, which copies gDBPath when it is built.
    if (!ReadSettings(root)) return false;

    // For period 10502 the second row makes UpLoad/Default/ and then UpLoad/Default/10502/, and
    // relies on the first row for UpLoad/. The last row makes one level only, so it fails when the
    // database folder from the settings is missing.
    const FolderStep steps[] = {
        {gLogPath, {gLogPath}, false, "無法建立上傳目錄", "IniCheck step-9"},
        {gDefault, {gLogPath + "Default/", gDefault}, false, "無法建立系統預設目錄", "IniCheck step-10"},
        {gBackUp, {gLogPath + "BackUp/", gBackUp}, false, "無法建立系統備份目錄", "IniCheck step-11"},
        {gBHLogPath, {gBHLogPath}, true, "無法建立整批申報訊息檔目錄", "IniCheck step-12"},
        {gRtnPrintPath + period,
         {gRtnPrintPath + period},
         true,
         "無法建立申報回執聯檔目錄",
         "IniCheck step-13"},
        {gDbToTxtPath, {gDbToTxtPath}, true, "無法建立資料轉檔目錄", "IniCheck step-14"},
        {gDBPath + period, {gDBPath + period}, false, "無法建立資料表目錄", "IniCheck step-15"},
    };
    // The data root's own database folder is the suite's to make; a folder
    // of the settings (a shared folder) must be there already.
    if (gDBPath == root + "DB/") MakeFolder(gDBPath, true);
    // MakeFolder's results are ignored; the test of s.folder after them decides. The first folder
    // that is not there ends the set-up, and folders already made stay.
    for (const FolderStep& s : steps) {
        for (const std::string& f : s.make)
            MakeFolder(f, s.wholePath);
        if (!IsFolder(s.folder)) {
            FolderError(vkr::B5(s.prefix), s.folder);
            return false;
        }
        Log(s.logLine);
    }

    const std::string winPath = gDBPath + period + "/";
    // The code database is made by the data-entry program's first start.
    if (!IsFolder(gDBPath + "CODE/")) {
        MessageDlg(vkr::B5("找不到代碼資料庫目錄 \"") + vkr::Utf8ToBig5(gDBPath + "CODE/") +
                       vkr::B5("\"。\r請先執行一次建檔程式（選定申報所屬年月），建立資料庫後再執行審核程式。"),
                   mtError, mbOK, 0);
        return false;
    }
    // Covers opening the databases as well as creating tables. Engine errors that are not storage
    // faults, and other exceptions, pass on to the caller.
    try {
        ResetAliasPath(winPath, gDBPath + "CODE/");
        // Tests for the .DB file first, so a table that exists keeps its data and only missing
        // ones are created.
        auto createMissing = [&](char code) {
            if (!vkr::TableFileExists(winPath + PeriodTableName(code) + ".DB")) CreateTable(code);
        };
        for (char c : {'S', 'X', '3', 'L'})
            createMissing(c);
        Log("IniCheck step-16");
        for (char c : {'P', 'M', 'T'})
            createMissing(c);
        Log("IniCheck step-17");
        // This table has its own creation function, so it stands outside the letter codes but
        // follows the same rule of creating only what is missing.
        if (!vkr::TableFileExists(winPath + "VKRDB1_ATBANKPAY.DB")) CreateVKRDB1ATBANKPAYTable(VKRWIN);
    } catch (const EDBEngineError& e) {
        // a folder that cannot be written or a full disk: said in plain words
        if (!e.IsStorageFault()) throw;
        MessageDlg(e.Message(), mtError, mbOK, 0);
        return false;
    }
    Log("IniCheck step-18End");
    return true;
}

} // namespace chk
