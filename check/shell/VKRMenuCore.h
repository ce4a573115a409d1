#pragma once
// What the check menu shows and does apart from drawing: its captions, the
// contact block by date, the buttons with the jobs behind them, a job run
// from the menu with the extras the menu adds around it, whether a lost
// receipt can be re-issued, and forgetting the check fingerprints on close.
//
// Errors: RunMenuJob catches what a job raises (a cancel is noted in the
// period log, any other error is shown and logged); ReissueAvailable raises
// the database layer's errors.

#include <functional>
#include <string>
#include <vector>

// The return check reads whether it was started as step three (true) or
// from the cross-check (false).
extern bool GblVKRWD220;

namespace chk {

// "Version " + the version number divided by 100 with two decimals.
std::string VersionCaption(const std::string& version);
// "申報年期:<gApplyYM> 資料所屬年月:<gDATAYM>".
std::string ApplyDateCaption();

// The contact block's values: one set before the system date 1080101 (ROC,
// compared as text), the other from that date on. They, the link addresses
// and the credit line are program constants (HOTLINE, FAX, MAIL, HOTLINE2,
// FAX2, MAIL2, PAYTAX_URL, TAX_PORTAL_URL, EINVOICE_URL, CREDIT_LINE).
struct ContactBlock {
    std::string Hotline, Fax, Mail, TaxSite;
};
ContactBlock ContactValues(const std::string& sysDate);
// The addresses the link labels open.
std::string PaymentSiteAddress();
std::string TaxPortalAddress();
std::string EInvoiceSiteAddress();
// The production-credit line.
std::string CreditLine();

// The colour schemes of the gradient buttons.
enum TMenuScheme { msBlue, msBlueNavy, msGreen };

// What a menu button starts.
enum TMenuAction {
    maTaxpayerData, // taxpayer master data
    maAgentData,    // agent master data
    maJob,          // a job of the dispatcher
    maPaymentMethod,
    maPrintReceipts,
    maClose,
};

struct TMenuButton {
    const char* Name;
    const char* Caption; // UTF-8 in the source, shown through B5
    int Left, Top, Width;
    TMenuScheme Scheme;
    TMenuAction Action;
    const char* Job; // the job code of maJob
    const char* Hint;
};
// The thirteen buttons in their tab order.
const std::vector<TMenuButton>& MenuButtons();

// The windows behind the buttons that start no job (master data, payment
// method, receipt printing) register here when they are built into the
// program; a button whose window is not registered stays disabled.
void RegisterMenuScreen(TMenuAction action, std::function<void()> show);
bool MenuScreenAvailable(TMenuAction action);
// Shows the registered window of the action (nothing when none).
void ShowMenuScreen(TMenuAction action);

// True when the period's VKRDB1_LAST_UPLOAD holds a filing whose receipt
// could not be fetched (QRY_SEN "1").
bool ReissueAvailable();

// Deletes HKCU Software\Quvo\Vkr\CRC with every check fingerprint.
void DeleteCheckFingerprints();

// Runs a job from the menu with the menu's extras: the return check and the
// cross-check set GblVKRWD220 (the cross-check also reminds of the common
// folder), the upload and the batch upload pass the old-system gate first,
// the upload writes its "Upload step-…" lines, and after the upload, the
// batch upload and the re-issue the re-issue state is read again and handed
// to setReissue. False when the job did not start (gate, job not built).
bool RunMenuJob(const std::string& code, const std::function<void(bool)>& setReissue);

} // namespace chk
