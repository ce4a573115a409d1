/*
 * Sets up the data module through which the program reads its period and code databases, and holds
 * the error handler, the remembered settings and the operating-system notice. The constructor
 * gives the datasets their database names and SQL without opening them. dmVKRCreate must follow:
 * it publishes the module in dmVKR, refreshes the code data, registers the module with
 * vkr::Services and opens the code tables. The destructor takes these registrations back.
 */
#include "entry/shell/vkrDM.h"

#include "Comm/ServicesContext.h"

#include "entry/shell/vkrDMData.h"
#include "entry/shell/vkrDMUpgrades.h"

#include "Comm/TAXFunSys.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"

#include <QDateTime>

#include <cstdio>
#include <cxxabi.h>
#include <filesystem>
#include <typeinfo>

// Does not own the module: dmVKRCreate sets it and the destructor clears it.
TdmVKR* dmVKR = nullptr;
bool vbTotPaidMK = false;

namespace {

// An empty sql leaves the query without a statement, so one must be added before it is opened.
// live asks for a result that can be edited.
void Stored(TQuery& q, const char* database, const std::string& sql, bool live = false) {
    q.DatabaseName = database;
    if (!sql.empty()) q.SQL.Add(sql);
    q.RequestLive = live;
}

void Bound(TTable& t, const char* database, const char* table) {
    t.DatabaseName = database;
    t.TableName = table;
}

} // namespace

namespace vkr {

// Constructing a TdmVKR is not enough to get past this check; dmVKRCreate is what sets dmVKR.
TdmVKR& CreatedDM() {
    if (!dmVKR) throw EVkrErr(vkr::B5("資料模組尚未建立"));
    return *dmVKR;
}

std::string TrimSpaces(const std::string& s) {
    // The explicit string_view selects the other overload; passing s itself would call this
    // function again without end.
    return std::string(TrimSpaces(std::string_view(s)));
}

} // namespace vkr

TdmVKR::TdmVKR() {
    Stored(qyRtnTax, "VKRWIN", "SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN", true);
    Stored(qrBanCity, "VKRCODE", "");
    Stored(qrApplyer, "VKRCODE", "SELECT * FROM VKRDB1_APPLYER WHERE BAN = :Ban");
    // Looks for an invoice number already on file. The condition on SERIAL_NO_N7 lets the caller
    // leave out the record being checked, which would otherwise match itself.
    Stored(qrBuySale, "VKRWIN",
           "SELECT INVO_TRACK, INVO_B_NO FROM VKRDB1_BUYSALE WHERE BAN = :P_BAN AND INVO_TRACK = :P_TRACK"
           " AND INVO_B_NO = :P_NO AND FORMAT_CD LIKE :P_FORMAT AND SERIAL_NO_N7 <> :P_Serial");
    Stored(qrLOSN, "VKRCODE", "");
    Stored(qrExistSubTax, "VKRWIN",
           "SELECT DATA_TP FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN AND DATA_TP <> :pDATA_TP", true);
    Stored(qyBuySaleMulti, "VKRWIN", "");
    Stored(qyStat2, "VKRWIN", "");
    qyStat2.AfterOpen = [this](TDataSet& ds) { qyStat2AfterOpen(ds); };
    // This is the module's own database object, with a name different from the VKRCODE that the
    // tables below use. dmVKRCreate points it to the folder of VKRCODE, so both reach the same
    // files.
    dbVkrCode.SetDatabaseName(VKR_CODE);
    dbVkrCode.LoginPrompt = false;
    Bound(tbCode, "VKRCODE", "VKRDB1_CODE.DB");
    Bound(tbError, "VKRCODE", "VKRDB1_ERROR.DB");
    Bound(tbApplyer, "VKRCODE", "VKRDB1_Applyer.DB");
    Bound(tbINVO_WORD, "VKRCODE", "VKRDB1_INVOWORD.DB");
    tbINVO_WORD.FieldDefs = {{"INVO_YYMM", ftString, 5, false},
                             {"INVO_TRACK", ftString, 2, false},
                             {"INVO_KIND", ftString, 1, false},
                             {"FORMAT_CD", ftString, 2, false}};
    Stored(qyDedu, "VKRWIN", "SELECT * FROM VKRDB1_DEDUCT WHERE BAN = :BAN AND FLG_TMS = :tms", true);
    // Finds a stored range that contains both ends of the one asked for. With 100 to 149 stored,
    // 110 to 120 matches; 140 to 160 does not, because 149 is below 160.
    Stored(qyInvoInBuied, "VKRWIN",
           "SELECT * FROM VKRDB1_BUY_INVO WHERE BAN = :iBAN AND FORMAT_CD = :iFORMAT AND INVO_TRACK = :iTRACK"
           " AND INVO_B_NO <= :NO_B AND INVO_E_NO >= :NO_B AND INVO_B_NO <= :NO_E AND INVO_E_NO >= :NO_E");
    Stored(qrBuySaleCSCOLL, "VKRWIN",
           "SELECT CS_COLL_VAT_NO FROM VKRDB1_BUYSALE WHERE BAN = :P_BAN AND CS_COLL_VAT_NO = :P_CSCOLL"
           " AND FORMAT_CD LIKE :P_FORMAT AND SERIAL_NO_N7 <> :P_Serial");
    Stored(qrTotalPaid, "VKRWIN",
           "SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN AND TOTAL_PAID_MK = :pTOTAL_PAID AND DATA_TP = "
           ":pDATA_TP",
           true);
    Bound(tbAgentContact, "VKRCODE", "VKRDB1_AgentContact.DB");
    Stored(qrAgentBan, "VKRCODE", "SELECT Agent_Ban_IDN FROM VKRDB1_AgentContact");
    Stored(qrCommend, "VKRWIN", "");
    Stored(qrVKRCODE, "VKRCODE", "");
    Stored(qrVKRWIN, "VKRWIN", "");
    // A SUM without GROUP BY gives one row even when nothing matches, and TAX is then null. The
    // same goes for the two MAX queries below, whose SeqNo is null for a BAN without records.
    Stored(
        qyTXL_TAX, "VKRWIN",
        "SELECT SUM(TXL_TAX) AS TAX FROM VKRDB2_STAT WHERE BAN = :pBAN AND FORMAT_CD IN ('31', '32', '35')");
    qyTXL_TAX.AfterOpen = [this](TDataSet& ds) { qyStat2AfterOpen(ds); };
    fpZTX_S_AMT.SetReadOnly(true);
    Stored(qryApplyer, "VKRCODE", "");
    Stored(tblTAX_RTN, "VKRWIN",
           "SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN AND FLG_TMS = :pTMS AND DATA_TP = '1'", true);
    Stored(qrySTAT, "VKRWIN", "");
    Bound(tbApplyerBan, "VKRCODE", "VKRDB1_Applyer.DB");
    Bound(tbApplyerLookUp, "VKRCODE", "VKRDB1_Applyer.DB");
    Bound(tbAgentContactLookUp, "VKRCODE", "VKRDB1_AgentContact.DB");
    Stored(qrBuySaleMaxSeqNo, "VKRWIN",
           "SELECT MAX(SERIAL_NO_N7) AS SeqNo FROM VKRDB1_BUYSALE WHERE BAN = :P_BAN");
    Stored(qrMotoPrsMaxSeqNo, "VKRWIN",
           "SELECT MAX(SERIAL_NO_N7) AS SeqNo FROM VKRDB1_MOTOPRS WHERE BAN = :P_BAN");
    // The invoice matches a record that starts with its number or whose range includes it. The
    // first test also finds records that have no end number.
    Stored(qrMotoSale, "VKRWIN",
           "SELECT SALE_AMT_N12, BUSI_TAX_N10, SUMY_MK, FORMAT_CD, BUYER_BAN FROM VKRDB1_BUYSALE WHERE BAN = "
           ":P_BAN"
           " AND INVO_TRACK = :P_TRACK AND (INVO_B_NO = :P_NO OR (INVO_B_NO <= :P_NO AND INVO_E_NO >= :P_NO))"
           " AND FORMAT_CD IN ('31', '32', '35')",
           true);
    Stored(qryLastUpload, "VKRWIN", "SELECT * FROM VKRDB1_LAST_UPLOAD WHERE QRY_SEN = '1'");
    FP2.SetReadOnly(true);
    Stored(qrATBANKPAY, "VKRWIN", "");
    Stored(qrRT, "VKRWIN", "SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN", true);
    Stored(tblTAX_RTN_T, "VKRWIN", "", true);
    Stored(qyRtnTaxMK, "VKRWIN", "SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN AND TOTAL_PAID_MK = :pTPMK",
           true);
    Stored(qryTemp, "VKRWIN", "");
    // The invoice-range work table is a table of the period folder.
    Bound(tbBuySaleTemp, "VKRWIN", "VKRDB1_BuySaleTemp.DB");
    Stored(qrINVO_WORD, "VKRCODE",
           "SELECT INVO_TYPE FROM VKRDB1_INVOWORD WHERE FORMAT_CD = :FORMAT_CD AND INVO_TRACK = :TRACK"
           " AND INVO_YYMM BETWEEN :GDATAYM AND :THISYM");
    Stored(qryVKRDB2_STAT, "VKRWIN", "");
    Stored(QrySelVKRCode, "VKRCODE", "");
    Stored(tblTAX_RTN_T2, "VKRWIN", "", true);
    Stored(qrSel, "VKRCODE", "");
}

// Each pointer is cleared after a check that it still holds the expected object, so a
// ValidatorLookups or dmVKR that has since been set to another module is left alone.
TdmVKR::~TdmVKR() {
    if (created_) dmVKRDestroy();
    if (vkr::Services().ValidatorLookups == this) vkr::Services().ValidatorLookups = nullptr;
    if (vkr::Services().ReturnRules == &vkr::DMReturnRuleSource()) vkr::Services().ReturnRules = nullptr;
    if (dmVKR == this) dmVKR = nullptr;
}

void TdmVKR::dmVKRCreate() {
    // Set first, so that CreatedDM already works for whatever the steps below call.
    dmVKR = this;
    created_ = true;
    // The code database follows the folder of VKRCODE.
    dbVkrCode.Close();
    // The database is closed before its path changes and opened again on the new folder. If no
    // VKRCODE is found, the path it already had stays.
    if (TDatabase* code = TDatabase::Find("VKRCODE")) dbVkrCode.SetPath(code->Path());
    dbVkrCode.Open();

    // Shipped code data newer than the folder's are loaded before anything
    // reads them; the user's taxpayers and agents are kept.
    std::string data = vkr::CodeDataFolder();
    // Without a VERSION file in the shipped data there is nothing to compare or load, and this
    // step is skipped.
    if (!dbVkrCode.Path().empty() && std::filesystem::exists(vkr::PathJoin(data, "VERSION"))) {
        try {
            vkr::LoadCodeDataOrSay(dbVkrCode.Path(), data);
        } catch (const Exception& e) {
            // A failed load is shown to the user, and the start goes on with the code data already
            // in the folder.
            ShowMessage(e.Message());
        }
    }

    for (const char* t : {"VKRDB1_CODE.DB", "VKRDB1_ERROR.DB", "VKRDB1_APPLYER.DB", "VKRDB1_INVOWORD.DB",
                          "VKRDB1_AgentContact.DB"}) {
        std::string path = vkr::PathJoin(gDBPath, std::string("CODE/") + t);
        // A missing table is reported by its full path here, but the start is not stopped; the
        // Open calls below still run.
        if (!vkr::TableFileExists(path)) ShowMessage(vkr::B5("找不到資料檔:") + path);
    }

    // The record validators and the return rules read through this module.
    vkr::Services().ValidatorLookups = this;
    vkr::InstallReturnRuleSource();
    tbError.Open();
    tbCode.Open();
    tbApplyer.Open();
    tbAgentContact.Open();
    Initax();
    CopyINVO2mem();
}

// Closes the two invoice tables if they exist and are open. Clearing created_ keeps the destructor
// from doing this again after an explicit call; dmVKR stays set until the destructor runs.
void TdmVKR::dmVKRDestroy() {
    if (imtbINVO_New && imtbINVO_New->Active()) imtbINVO_New->Close();
    if (imtbINVO_Old && imtbINVO_Old->Active()) imtbINVO_Old->Close();
    created_ = false;
}

void TdmVKR::qyStat2AfterOpen(TDataSet& DataSet) {
    SetBigFieldWidth(DataSet);
}

void SetBigFieldWidth(TDataSet& DataSet) {
    // The cast serves as a type check: a dataset that is not a TQuery raises EInvalidCast before
    // any field is touched.
    if (!dynamic_cast<TQuery*>(&DataSet)) throw EInvalidCast("Invalid class typecast");
    for (TField* f : DataSet.Fields())
        if (f->DataType() == ftFloat || f->DataType() == ftCurrency) f->SetDisplayWidth(14);
}

// ---------------------------------------------------------------- exception handler

namespace vkr {

// Gives the class name without its namespaces for the log: std::runtime_error becomes
// "runtime_error". If demangling fails, the raw type name is used.
std::string ExceptionClassName(const std::exception& E) {
    const char* mangled = typeid(E).name();
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : mangled;
    // __cxa_demangle allocates with malloc, so the result is released with free, which also
    // accepts the null of a failed call.
    std::free(d);
    size_t colon = name.rfind("::");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

ExceptReport DescribeException(const std::exception& E) {
    // A cancel by the user gives an empty report, which onVkrExcept takes as nothing to show and
    // nothing to log.
    if (dynamic_cast<const EVkrCancel*>(&E)) return {};
    const std::string msg = vkr::ExceptionMessage(E);
    ExceptReport r;
    // The message text decides the wording, not the exception's type. This phrase may stand
    // anywhere in the message, while the input-format message below must match exactly, down to
    // its two spaces.
    if (msg.find("Access violation") != std::string::npos)
        r.Shown = B5("系統錯誤：記憶體存取違規\r原錯誤訊息為：") + msg;
    else if (msg == "Invalid input value.  Use escape key to abandon changes")
        r.Shown = B5("輸入格式有誤，請按Escape放棄改變");
    else
        r.Shown = B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + msg;
    r.LogLine = ExceptionClassName(E) + ":" + msg;
    return r;
}

} // namespace vkr

void onVkrExcept(const std::exception& E) {
    vkr::ExceptReport r = vkr::DescribeException(E);
    if (r.Shown.empty()) return;
    ShowMessage(r.Shown);
    // A log that cannot be written must not raise a second error from the
    // handler itself; the user has seen the message.
    try {
        WriteVkrLog(gLogFile, r.LogLine);
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- remembered folders

namespace {

const char* kOwnerIni = "BIN\\VKRPath.ini";

// The numbers are those of DB_PATH_INDEX and UPLOAD_PATH_INDEX. Any other kind has an empty key,
// for which GetOwnerPath returns "" and SetOwnerPath writes nothing.
std::string OwnerKey(int kind) {
    if (kind == 1) return "DbPath";
    if (kind == 2) return "UpLoadPath";
    return {};
}

} // namespace

std::string GetOwnerPath(int iPathKind) {
    std::string key = OwnerKey(iPathKind);
    if (key.empty()) return {};
    std::string file = vkr::PathJoin(GetALLUSERSPROFILEPath(), kOwnerIni);
    if (!std::filesystem::exists(file)) return {};
    std::string folder = TIniFile(file).ReadString("OwnerPath", key, "");
    // A remembered folder that has since been removed or renamed counts as none, so the caller
    // gets either an existing folder or "".
    if (folder.empty() || !std::filesystem::is_directory(vkr::NativePath(folder))) return {};
    return folder;
}

// Stores the path without looking whether it exists; GetOwnerPath makes that test when it reads it
// back.
void SetOwnerPath(const std::string& sPath, int iPathKind) {
    std::string key = OwnerKey(iPathKind);
    if (key.empty()) return;
    std::string file = vkr::PathJoin(GetALLUSERSPROFILEPath(), kOwnerIni);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    TIniFile(file).WriteString("OwnerPath", key, sPath);
}

// Reads or writes one INI value below the all-users folder, as iSG says. "Set" writes iValue and
// returns "Set"; "Get" returns the stored value, or iValue when there is none. Any other iSG,
// "get" in small letters included, comes back unchanged without a file being touched.
std::string SGINIFile(const std::string& iPath, const std::string& iSection, const std::string& iIdent,
                      const std::string& iValue, const std::string& iSG) {
    if (iSG != "Set" && iSG != "Get") return iSG;
    const std::string file = vkr::PathJoin(GetALLUSERSPROFILEPath(), iPath);
    // A new data root has no settings folder yet: the first setting makes it.
    if (iSG == "Set") std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    TIniFile ini(file);
    if (iSG == "Set") {
        ini.WriteString(iSection, iIdent, iValue);
        return "Set";
    }
    return ini.ReadString(iSection, iIdent, iValue);
}

std::string DefaultPathCaption(const std::string& sPath) {
    // An empty path and one made up of spaces both count as no path and show the default caption.
    // Any other path is returned as it is, outer spaces included.
    if (sPath.find_first_not_of(' ') == std::string::npos) return gDefault;
    return sPath;
}

// ---------------------------------------------------------------- OS and date gate

namespace {

// A clock set in Services replaces the system time. Its text must have the form yyyyMMddHHmm:
// "201808200800" is 20 August 2018, 08:00. Text in another form gives an invalid QDateTime.
QDateTime GateNow() {
    if (const auto& clock = vkr::Services().Clock)
        return QDateTime::fromString(QString::fromLatin1(clock()), "yyyyMMddHHmm");
    return QDateTime::currentDateTime();
}

void Notice(const std::string& text) {
    std::string caption = vkr::B5("注意");
    MessageDlgCaption(text, caption, mtInformation, mbOK);
}

} // namespace

namespace vkr {

TSchemaUpgradeContext DMUpgradeContext(TdmVKR& dm) {
    TSchemaUpgradeContext ctx;
    ctx.PeriodDatabase = "VKRWIN";
    ctx.CodeDatabase = "VKRCODE";
    // Taken from gDATAYM at each call, so a context built after a period change carries the new
    // period.
    ctx.DataYM = gDATAYM;
    ctx.tbApplyer = &dm.tbApplyer;
    return ctx;
}

void RunStartUpgrades(TdmVKR& dm) {
    TSchemaUpgradeContext ctx = DMUpgradeContext(dm);
    RunSchemaUpgrades(ctx);
}

void RunPeriodChangeUpgrades(TdmVKR& dm) {
    TSchemaUpgradeContext ctx = DMUpgradeContext(dm);
    // The argument is a TSchemaUpgradeContext, so this calls the overload for contexts and not
    // this function again.
    RunPeriodChangeUpgrades(ctx);
}

} // namespace vkr

bool TdmVKR::FnIfSpecificOS() {
    return vkr::IsRetiredOsKey(vkr::Services().OsVersionKey ? vkr::Services().OsVersionKey()
                                                            : GetOSVersionV2(0));
}

bool TdmVKR::FnOverDay20180820AM08() {
    return vkr::IsPastTls10Cutoff(GateNow());
}

// True only when the system is a retired one and the cutoff has passed. A retired system before
// the cutoff gets the advance notice and false; any other system gets false without a message.
bool TdmVKR::FnChkOSandIfOverDay20180820AM08() {
    if (!FnIfSpecificOS()) return false;
    // FnOverDay20180820AM08 reads the time through GateNow, so a clock set in Services also
    // decides which of the two notices appears.
    if (FnOverDay20180820AM08()) {
        Notice(vkr::B5(
            "　　配合國際標準組織對網路傳輸安全要求及提供您安心之網路傳輸環境，網路申報於107年8月20日8時起全"
            "面停用"
            "TLS1.0及3DES加密通訊協定，您的電腦作業系統已不符合網路傳輸安全規範，建議將作業系統升級至Windows "
            "7(含)以上版本。 "));
        return true;
    }
    Notice(vkr::B5(
        "※配合國際標準組織對網路傳輸安全要求及提供您安心之網　路傳輸環境，網路申報將於107年8月20日8時起全面停"
        "用　　TLS1.0及3DES加密通訊協定，如您仍使用Windows XP、　　Vista(含)以下版本，建議您將電腦升級至Windo"
        "ws 7(含)以上　版本，以免無法完成網路申報作業。"));
    return false;
}

// ---------------------------------------------------------------- tax-amount errors

namespace vkr {

// The error number is the index into the table: 7 gives the seller's BAN label. Numbers without a
// text of their own, and those outside 1 to 39, give "". A new label must keep its position, since
// Show_Error picks its question by the same numbers.
std::string ShowErrorLabel(int n) {
    static const char* const kLabels[40] = {
        "",
        "[格式代號]",
        "[稅籍編號]",
        "",
        "[開立年月份]",
        "[買受人統編]",
        "[發票迄號]",
        "[銷售人統編]",
        "[彙總張數]",
        "[發票字軌]",
        "[發票字軌號碼]",
        "[其他憑證]",
        "[營業稅額]",
        "[課稅別]",
        "[營業稅額]",
        "[扣抵代號]",
        "[特種稅額稅率]",
        "[彙加註記]",
        "[通關方式]",
        "",
        "[海關代徵營業稅繳納證號碼資料格式]",
        "[發票號碼與其他憑證擇其一輸入]",
        "[其他憑證資料未輸入]",
        "[平均營業稅應不大於500元]",
        "[發票號碼重覆]",
        "",
        "[課稅別]",
        "",
        "[營業稅稅基]",
        "[稅額]",
        "",
        "",
        "",
        "",
        "",
        "[稅額誤差在壹元以內]",
        "[海關代徵營業稅繳納證號碼]",
        "",
        "",
        "[稅額誤差在10元以內]",
    };
    if (n < 1 || n > 39) return {};
    return B5(kLabels[n]);
}

} // namespace vkr

// Reports a record error by its number and tells whether the record is to be saved all the same.
// The sign is ignored, so -35 and 35 behave alike. The numbers listed below ask the user, and true
// means the answer was yes; the rest, such as 5, show a message and return false.
bool Show_Error(int ErrorNum) {
    int n = ErrorNum < 0 ? -ErrorNum : ErrorNum;
    std::string label = vkr::ShowErrorLabel(n);
    if (n == 7 || n == 11 || n == 12 || n == 28 || n == 35 || n == 36)
        return MessageDlg(label + vkr::B5("輸入資料有誤,是否強迫存檔?"), mtError, mbYesNo, 0) == mrYes;
    if (n == 39)
        return MessageDlg(label + vkr::B5("請檢視輸入資料,是否強迫存檔?"), mtError, mbYesNo, 0) == mrYes;
    MessageDlg(label + vkr::B5("輸入資料有誤"), mtError, mbOK, 0);
    return false;
}
