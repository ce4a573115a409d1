#pragma once
// The data module of the data-entry and check programs: the code database
// connection, the shared tables and queries every entry screen, import and
// check uses, the in-memory copies of the invoice tracks, the record files of
// the receipt and payment slip and the barcode of the payment slip.
//
// The module is created once after the filing period has been chosen and
// lives until the program ends; its instance is dmVKR. The look-ups, checks
// and row validators of the module are declared in the topic headers below.

#include "Comm/Encrypts.h"
#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "components/services/Barcodes.h"
#include "components/services/InfoCenter.h"
#include "entry/shell/uConstant.h"
#include "platform/bde/DBTables.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vkr {

// One in-memory copy of invoice-track rows (INVO_YYMM, INVO_TRACK, INVO_KIND,
// FORMAT_CD), with a cursor, in the order they were copied.
class InvoWordWindow {
public:
    struct Row {
        std::string INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD;
    };
    explicit InvoWordWindow(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    bool Active() const { return active_; }
    void Open() { active_ = true; }
    void Close() { active_ = false; }
    std::vector<Row> Rows;
    // The current row (0-based); Rows.size() when past the end.
    size_t Cursor = 0;
    // The rows' month range as copied (inclusive).
    std::string Low, High;

private:
    std::string name_;
    bool active_ = false;
};

} // namespace vkr

class QLabel;
class TdmVKR;
extern TdmVKR* dmVKR;
// True while the return being keyed or checked is a head office's
// consolidated return.
extern bool vbTotPaidMK;

#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMSlip.h"
#include "entry/shell/vkrDMStat.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "entry/shell/vkrDMValid.h"

class TdmVKR : public IValidatorLookups {
public:
    TdmVKR();
    ~TdmVKR() override;
    TdmVKR(const TdmVKR&) = delete;
    TdmVKR& operator=(const TdmVKR&) = delete;

    // Create and destroy events: creation connects the code database to the
    // folder of VKRCODE, reports missing code tables, opens the shared tables,
    // fills the tax rates and builds the in-memory invoice tracks.
    void dmVKRCreate();
    void dmVKRDestroy();

    // --- components, in their stored order ---------------------------------
    TQuery qyRtnTax;
    TQuery qrBanCity;
    TQuery qrApplyer;
    TQuery qrBuySale;
    TQuery qrLOSN;
    TQuery qrExistSubTax;
    TQuery qyBuySaleMulti;
    TQuery qyStat2;
    TDatabase dbVkrCode;
    TTable tbCode;
    TTable tbError;
    TTable tbApplyer;
    TTable tbINVO_WORD;
    TQuery qyDedu;
    TQuery qyInvoInBuied;
    TQuery qrBuySaleCSCOLL;
    TQuery qrTotalPaid;
    TTable tbAgentContact;
    TQuery qrAgentBan;
    TFileParsing FP1;
    TQuery qrCommend;
    TQuery qrVKRCODE;
    TQuery qrVKRWIN;
    TQuery qyTXL_TAX;
    TFileParsing fpZTX_S_AMT;
    TQuery qryApplyer;
    TQuery tblTAX_RTN;
    TQuery qrySTAT;
    TTable tbApplyerBan;
    // The tables GetApplyer and GetAgentContactInfo hand out, apart from the
    // ones the screens stand on.
    TTable tbApplyerLookUp;
    TTable tbAgentContactLookUp;
    TQuery qrBuySaleMaxSeqNo;
    TQuery qrMotoPrsMaxSeqNo;
    TQuery qrMotoSale;
    TQuery qryLastUpload;
    TFileParsing FP2;
    TQuery qrATBANKPAY;
    TQuery qrRT;
    TQuery tblTAX_RTN_T;
    TQuery qyRtnTaxMK;
    TQuery qryTemp;
    TTable tbBuySaleTemp;
    // The file cipher, at its default password; no routine of the module uses it.
    TEncrypt Encrypt1;
    TQuery qrINVO_WORD;
    TQuery qryVKRDB2_STAT;
    TQuery QrySelVKRCode;
    TQuery tblTAX_RTN_T2;
    TQuery qrSel;
    vkr::TPsBarcode psBarcode;

    // The in-memory invoice tracks; null until CopyINVO2mem has run.
    std::unique_ptr<vkr::InvoWordWindow> imtbINVO_New;
    std::unique_ptr<vkr::InvoWordWindow> imtbINVO_Old;

    // --- set-up, folders and gate -------------------------------------------
    void qyStat2AfterOpen(TDataSet& DataSet);
    bool FnIfSpecificOS();
    bool FnOverDay20180820AM08();
    bool FnChkOSandIfOverDay20180820AM08();
    // Shows sPath (or the default media folder when it is blank) in the label.
    // A screen part (VkrShellScreens): the caption of the default path on a label.
    void PdShowDefaultPath(QLabel* lbCaption, bool blShow, const std::string& sPath);

    // --- record checks --------------------------------------------------------
    bool Check_YYY_MM(const std::string& YYYMM, const std::string& BAN);
    void CopyINVO2mem();

    // --- look-ups ---------------------------------------------------------------
    int GetMaxItemNo(const std::string& PsTableName);
    std::string GetBuySaleNewSeqNo(const std::string& BAN);
    std::string GetMotoPrsNewSeqNo(const std::string& BAN);

    // --- row validation of the refund lists --------------------------------------
    void Validate(const std::string& FieldName, const std::string& Value, const std::string& INVO_YM,
                  const std::string& FORMAT_CD, const std::string& EXPORT_MODE, const std::string& PCTS_MODE,
                  const std::string& BAN, std::string& Message);
    std::string AddEmptyChar(const std::string& SourrStr, int StrLen, const std::string& chr,
                             const std::string& FB);
    bool ValidateDate(const std::string& vDateStr, int YearLength);
    void FixAssetsValidate(const std::string& FieldName, const std::string& Value, const std::string& INVO_YM,
                           const std::string& INVO_TRACK_NO, const std::string& FORMAT_CD,
                           const std::string& BAN, const std::string& OTH_VOUCH_NO,
                           const std::string& CS_COLL_VAT_NO, const std::string& FIXED_ASSETS_AMT,
                           const std::string& FIXED_ASSETS_TAX, std::string& Message);
    void AUCValidate(const std::string& FieldName, const std::string& Value, const std::string& BAN,
                     std::string& Message);
    std::string FnChkPRS_Tax(const std::string& sAUC_AMT, const std::string& sInpPRS_TAX);

    // --- the look-ups the record validators make ----------------------------------
    double GetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax) override;
    bool Verify_INVOWORD(const std::string& track, const std::string& yearMonth,
                         const std::string& formatCode) override;
    bool Check5YearINVO_TRACK(const std::string& track, const std::string& formatList) override;
    TArrayString GetChildBanLosn(const std::string& inpBan, TArrayString& ChildLosn) override;
    void FnChkPRS_Tax(const std::string& sAUC_AMT, const std::string& inputAmount, std::string& message,
                      const std::string& sInpPRS_TAX) override;
    std::string FnCalPRS_AMT(const std::string& auctionAmount, const std::string& tax) override;

private:
    bool created_ = false;
    // Every (track, format) pair of the stored track table, as track + '\x1F'
    // + format; read once when first needed after CopyINVO2mem.
    std::unordered_set<std::string> trackFormats_;
    bool trackFormatsRead_ = false;
};

// --- exception handler --------------------------------------------------------

// The application's exception handler: a cancel passes silently; any other
// error is shown with its mapped text and logged as "<class>:<message>".
void onVkrExcept(const std::exception& E);

namespace vkr {

// What onVkrExcept does with an error: the text to show (empty for a cancel)
// and the log line (empty for a cancel). Texts are Big5.
struct ExceptReport {
    std::string Shown;
    std::string LogLine;
};
ExceptReport DescribeException(const std::exception& E);
// Makes onVkrExcept the handler of every exception that reaches the event loop.
void InstallExceptionHandler(); // a screen part (VkrShellScreens)
// The class name the log line carries for an error.
std::string ExceptionClassName(const std::exception& E);

// The upload gate compares the OS version key of the services context
// (OsVersionKey; by default the system's own, GetOSVersionV2(0)) and reads its
// clock (Clock; by default the local time); its notice is an information box.

// The schema upgrades on the module's databases (VKRWIN, VKRCODE), the
// period gDATAYM and the module's shared taxpayer table. The start-up runs
// RunStartUpgrades once the module and the exception handler are in place;
// a period change from the main menu runs RunPeriodChangeUpgrades.
TSchemaUpgradeContext DMUpgradeContext(TdmVKR& dm);
void RunStartUpgrades(TdmVKR& dm);
void RunPeriodChangeUpgrades(TdmVKR& dm);

} // namespace vkr

// --- small routines of the module -----------------------------------------------

// Gives every float field of a query display width 14; a data set that is not
// a query raises EInvalidCast.
void SetBigFieldWidth(TDataSet& DataSet);
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// The remembered custom folder of the file pickers: kind 1 is the database
// folder, kind 2 the media folder. "" when nothing usable is stored.
std::string GetOwnerPath(int iPathKind);
void SetOwnerPath(const std::string& sPath, int iPathKind);
// Reads ("Get") or writes ("Set") one string of an INI file below the data root.
std::string SGINIFile(const std::string& iPath, const std::string& iSection, const std::string& iIdent,
                      const std::string& iValue, const std::string& iSG);

// The text a folder label shows: sPath, or the default media folder when it is
// blank.
std::string DefaultPathCaption(const std::string& sPath);

// Turns an error number of the tax-amount rule into a message box; true when
// the user chose to save anyway.
bool Show_Error(int ErrorNum);
namespace vkr {
// The field label of an error number (1..39), "" otherwise.
std::string ShowErrorLabel(int n);
} // namespace vkr

namespace vkr {
// The data module once it has been created; EDatabaseError before.
TdmVKR& CreatedDM();
// The text without leading and trailing spaces.
std::string TrimSpaces(const std::string& s);
} // namespace vkr
