/*
 * Describes the main menu as a flat table and switches the program to another shared database
 * folder. The switch first checks the folder's form, then makes sure the period and code folders
 * exist, and only after that changes the root, loads code data, redirects the database names and
 * creates tables. The registry entry comes last. Each check that fails tells the user or follows a
 * No, and leaves the database in use as it was.
 */
#include "entry/shell/main/MainMenu.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace vkr {

// The tree is expressed by Parent, which holds the Name of another entry: VKRWS110 sits under N1,
// which sits under Data. A parent stands before its children throughout, so one pass from top to
// bottom can build the menu; keep that order when adding items. Entries that stop after Target get
// PathIndex 0 and are visible, so hiding an item means writing PathIndex too, as N8 does.
const std::vector<MenuItemDef>& MainMenuItems() {
    using A = MenuAction;
    static const std::vector<MenuItemDef> items = {
        {"File1", "", "基本資料登錄(&A)", "", A::Submenu, ""},
        {"VKRWS101", "File1", "營業人基本資料登錄", "Ctrl+B", A::MdiOnce, "TFrmVKRWS101B"},
        {"VKRWS102", "File1", "營業人基本資料轉換", "Ctrl+E", A::Modal, "TFrmVKRWS102"},
        {"VKRWS171", "File1", "代理人基本資料建檔", "Ctrl+F", A::MdiOnce, "TfrmVKRWS171B"},
        {"N8", "File1", "進銷項資料索引檔修正", "", A::Command, "", 0, false},
        {"L1", "File1", "-", "", A::Separator, ""},
        {"Exit1", "File1", "離開(&Q)", "F12", A::Command, "Exit"},
        {"Data", "", "申報資料作業(&B)", "", A::Submenu, ""},
        {"N1", "Data", "進、銷項資料建檔(&A)", "", A::Submenu, ""},
        {"VKRWS110", "N1", "進項資料登錄作業", "Ctrl+G", A::Modal, "TFrmVKRWS110"},
        {"VKRWS120", "N1", "銷項資料登錄作業", "Ctrl+H", A::Modal, "TFrmVKRWS120"},
        {"VKRWS141A", "N1", "進銷項資料轉檔作業", "Ctrl+I", A::Modal, "TFrmVKRWS141"},
        {"VKRWS151", "N1", "進銷項資料列印作業", "Ctrl+J", A::Modal, "TFrmVKRWS151"},
        {"N2", "Data", "零稅率資料建檔(&B)", "", A::Submenu, ""},
        {"VKRWS181", "N2", "零稅率資料登錄作業", "Ctrl+K", A::MdiNew, "TVKRWS181_f"},
        {"VKRWS141B", "N2", "零稅率資料轉檔作業", "Ctrl+I", A::Modal, "TFrmVKRWS141", 2},
        {"VKRWS182", "N2", "零稅率資料列印作業", "Ctrl+M", A::Modal, "TVKRWS182_f"},
        {"N4", "Data", "固定資產退稅資料建檔(&C)", "", A::Submenu, ""},
        {"N5", "N4", "固定資產退稅資料登錄作業", "", A::Modal, "TfrmVKRWS201"},
        {"N7", "N4", "固定資產退稅資料轉檔作業", "Ctrl+I", A::Modal, "TFrmVKRWS141", 2},
        {"N9", "N4", "固定資產退稅資料列印作業", "", A::Modal, "TVKRWS182_f"},
        {"N3", "Data", "申報書資料建檔(&D)", "", A::Submenu, ""},
        {"VKRWS131", "N3", "申報書資料登錄作業", "Ctrl+N", A::Modal, "TWS131"},
        {"VKRWS133", "N3", "直接扣抵法之進項稅額分攤明細資料登錄作業(附表一)", "Ctrl+O", A::Modal,
         "TFrmVKRWS133_1"},
        {"VKRWS134", "N3", "直接扣抵法之進口貨務及購買國外勞務應納營業稅額資料登錄作業(附表二)", "Ctrl+P",
         A::Modal, "TFrmVKRWS134_1"},
        {"VKRWS142", "N3", "申報書資料轉檔作業", "Ctrl+R", A::Modal, "TFrmVKRWS142B", 2},
        {"VKRWS152", "N3", "申報書資料列印作業", "Ctrl+T", A::Modal, "TFrmVKRWS152"},
        {"Import", "", "媒體檔匯入(&D)", "", A::Submenu, ""},
        {"VKRWD160A", "Import", "進銷項資料(&A) (TXT、T03、T09)", "", A::Job, "RunImpBuySale"},
        {"VKRWD160B", "Import", "零稅率資料(&B)", "", A::Modal, "TVKRWS184_f", 2},
        {"VKRWD160C", "Import", "申報書資料(&C)", "", A::Job, "RunImpTaxRtn"},
        {"VKRWD160D", "Import", "直接扣抵項(&D)", "", A::Job, "RunImpDedu"},
        {"VKRWD160E", "Import", "年底調整表資料(&E)", "", A::Job, "RunImpAdjuTax"},
        {"N10", "Import", "固定資產退稅資料", "", A::Modal, "TVKRWS185_f", 2},
        {"DB", "", "資料庫轉檔(&E)", "", A::Submenu, ""},
        {"VKRWS161", "DB", "基本資料轉入(&A)", "", A::Modal, "TFrmVKRWS161", 1},
        {"VKRWD162A", "DB", "營業人資料轉出(&B)", "", A::Job, "RunExpApplyer"},
        {"VKRWD162B", "DB", "代理人資料轉出(&C)", "", A::Job, "RunExpAgentContact"},
        {"L2", "DB", "-", "", A::Separator, ""},
        {"VKRWD163A", "DB", "零稅率資料轉出(&E)", "", A::Job, "RunExpZTX"},
        {"VKRWD163B", "DB", "零稅率資料轉入(&D)", "", A::Job, "RunImpZTX"},
        {"Other", "", "其他(&F)", "", A::Submenu, ""},
        {"VKRWD270", "Other", "進銷項流水號重整(&A)", "", A::CheckJob, "VKR270"},
        {"VKRMergeBuySale", "Other", "進銷項媒體檔合併(&B)", "", A::Modal, "TfrmMergeBuySale"},
        {"ChengDB", "Other", "所屬年月份變更(&C)", "", A::Command, "ChangePeriod"},
        {"NLast", "Other", "申報書收執聯補發(&D)", "", A::Command, "ReceiptReissue"},
        {"Window1", "", "視窗排列(&W)", "Ctrl+W", A::Submenu, ""},
        {"Tile1", "Window1", "水平並排(&H)", "", A::Command, "Tile"},
        {"Cascade1", "Window1", "重疊顯示(&V)", "", A::Command, "Cascade"},
        {"ver", "", "版本(&V)", "", A::Submenu, ""},
        {"N6", "ver", "資料庫設定(&N)", "", A::Command, "SharedDatabase"},
        {"V1", "ver", "版本資訊(&V)", "", A::Command, "About"},
        {"C1", "ver", "版本檢查(&C)", "", A::Command, "VersionCheck"},
        {"VKRWSFlow", "ver", "申報流程800x600(&W)", "Ctrl+Alt+A", A::Command, "Flow800"},
        {"N1024x768W1", "ver", "申報流程1024x768(&W)", "Ctrl+Alt+B", A::Command, "Flow1024"},
    };
    return items;
}

// The separator is added before the test, so "/data/DB" and "/data/DB/" both pass, while
// "/data/db" and "/data/MYDB" get the message. The message shows the folder in its converted form.
std::string SharedDbPathError(const std::string& p) {
    std::string folder = IncludeTrailingSeparator(NativePath(p));
    // The length test comes first because size() - 4 is unsigned and would wrap round for a
    // shorter path.
    if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/DB/") == 0) return {};
    return B5("錯誤的資料庫路徑形式:") + "\r   " + folder + "\r" + B5("正確的資料庫路徑形式應為:") + "\r" +
           B5("   任何路徑+") + "/DB";
}

// A false result can still leave new folders on disk: when the code folder cannot be made, a
// period folder created just before is not removed. Nothing else has changed by then, as the root,
// the database names and the registry are touched only after the last return of false.
bool SetSharedDatabase(const std::string& chosenFolder, const std::function<bool(const std::string&)>& ask) {
    // P ends with a separator from here on, so the period and code folders are formed by plain
    // joining.
    std::string P = IncludeTrailingSeparator(NativePath(chosenFolder));
    std::string err = SharedDbPathError(P);
    if (!err.empty()) {
        ShowMessage(err);
        return false;
    }
    std::error_code ec;
    std::string period = P + gDATAYM;
    // With ec passed, an unreadable path counts as not a directory and raises no exception.
    if (!std::filesystem::is_directory(period, ec)) {
        // A No ends the setting without a message, as the user has just decided it.
        if (!ask(B5("所屬年月:") + gDATAYM + B5("路徑不存在，是否新增？"))) return false;
        ::mkdir(period.c_str(), 0777);
        // The folder test decides, not the result of mkdir, so a folder that another station made
        // in the meantime is accepted. mkdir makes one level only: if the chosen DB folder itself
        // is missing, the attempt fails and both messages appear.
        if (!std::filesystem::is_directory(period, ec)) {
            MessageDlg(B5("無法建立資料表") + "\"" + period + "\"" +
                           B5("目錄！ 請確認您的磁碟機運作正常, 或該目錄尚未被設定為唯讀."),
                       mtError, mbOK, 0);
            ShowMessage(B5("開啟路徑：") + period + B5("失敗！"));
            return false;
        }
    }
    // The code folder of the new root: made with the installed code data
    // when the root is new.
    std::string code = P + "CODE/";
    if (!std::filesystem::is_directory(code, ec)) {
        // Unlike mkdir above, this makes missing upper levels too, and the test after it again
        // decides on success.
        std::filesystem::create_directories(code, ec);
        if (!std::filesystem::is_directory(code, ec)) {
            ShowMessage(B5("開啟路徑：") + code + B5("失敗！"));
            return false;
        }
    }
    // Here the switch begins; the steps from here on assume that both folders exist.
    SetSharedDatabaseRoot(P);
    // Called for an existing code folder as well as for a new one.
    LoadCodeDataOrSay(code, CodeDataFolder());
    // This has to come before CreateAllTable, which creates its tables in whatever folder the
    // period database name points to; the other way round they would land in the former period's
    // folder.
    ResetAliasPath(period + "/", code);
    // VKRDB1_BUYSALE stands for the whole set. If its file is there no table is created, even if
    // another one is absent, so existing data of the period is kept.
    if (!TableFileExists(period + "/VKRDB1_BUYSALE.DB")) CreateAllTable();
    {
        // The inner block ends the life of the registry object before the message box waits for
        // the user.
        Registry reg;
        reg.OpenKey(kVkrKey, true);
        // The root is stored, not the period folder, so the entry stays usable when gDATAYM
        // changes.
        reg.WriteString("DBPath", P);
    }
    std::string done = B5("您的資料庫已被成功的設定到以下路徑:") + "\r" + P + gDATAYM;
    MessageDlg(done, mtInformation, mbOK, 0);
    StateMsg(1, done);
    return true;
}

} // namespace vkr
