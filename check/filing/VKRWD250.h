#pragma once
// Job VKR250: the upload preparation of the taxpayers the user picks. For
// each one it re-runs the cross-check, packs the package text <BAN>.PZF into
// the archive <BAN>.arc, copies the return file to <BAN>.UTET, writes the
// apply and bank-debit records, takes the online payment (chip card,
// account debit after a company-certificate check, credit card), records the
// filing in VKRDB1_LAST_UPLOAD, asks for the credential kind and starts the
// upload program, waiting until it ends.
//
// A taxpayer whose package cannot be made is stopped with its message: the
// upload program never starts on a missing or stale archive.
//
// Errors: the database layer's and the media readers' errors end the job
// (the wait dialog is closed on the way out); a cancel ends it too.

#include "check/filing/FilingRecords.h"

#include <functional>
#include <string>
#include <vector>

class TTable;
namespace vkr::paynode {
class IPayObject;
}

namespace chk {

enum class TTranDataType { SmallData, BigData };

// The payment deadline as the version service tells it.
struct TDeadlineState {
    std::string ResultId; // "1" payment allowed, "-1" deadline passed, "-2" clock implausible, "" no answer
    std::string DueDay, IdDueDay;
};

// Writes the upload folder into HKCU Software\Quvo\Vkr value UploadPath.
void AddUploadPathToReg(const std::string& folder);
// Writes a fingerprint under HKCU Software\Quvo\Vkr\UpLoadCRC as <BAN>sml
// (SmallData) or <BAN>big (BigData).
void AddCRCToReg(const std::string& ban, const std::string& crc, TTranDataType kind);
// Writes <gUpLoadPath><BAN>.BAN from the applicant dataset (blank fields for
// an empty one); false without a dataset.
bool CreateApplyer(const std::string& ban, TTable* applyer);
// Packs the existing files of the list and the taxpayer record into the
// package text pzf. The .PAY entry is written afresh first when it exists.
// deleteBan: delete the taxpayer record afterwards. False (after its
// message) on any error.
bool PrePareZipFiles(const std::vector<std::string>& list, const std::string& ban, const std::string& pzf,
                     bool deleteBan);
// Packs pzf into the archive arc (its one member); deletePzf: delete the
// package text afterwards. False (after its message) on any error.
bool ZipFile(const std::string& pzf, const std::string& arc, bool deletePzf);
// Records the filing of the apply record <gUpLoadPath><BAN>.PKT in
// VKRDB1_LAST_UPLOAD (update keeps QRY_SEN, insert sets "0"); hsnCd is the
// taxpayer's county code. copyCounts: take the three side-file counts as the
// record holds them (the agent batch); else by return type.
bool RecordLastUpload(const std::string& ban, const std::string& hsnCd, bool copyCounts);
// Starts the upload program of the program folder with the parameters and
// waits, processing events. Answers its exit code: 0 when its job succeeded
// (for a batch: every client got its receipt), -1 when it did not run to its
// end.
int StartUpload(const std::string& parameters);
// True when the taxpayer's filing of the period was sent and no receipt came
// back (QRY_SEN "1"): the service may hold it, and its receipt comes through
// the re-issue.
bool AwaitsReissue(const std::string& ban);
// Asks, pointing to the re-issue, whether filings that may be on record are
// to be sent again; true only when the user says so (No is the default).
bool ConfirmFilingAgain(const std::vector<std::string>& bans);
// The tax month "yyyymm" of the period gDATAYM.
std::string TaxMonthOf(const std::string& dataYM);
// The payment page address of the service ssl_ip names ("" for none).
std::string PaymentPageUrl(const std::string& page);
// Opens a message that is an https address of a configured service host in
// the browser and answers true; anything else is left to the caller.
bool OpenServiceLink(const std::string& msg);

class TDMVKRWD250 {
public:
    // The job.
    void RunVkr250();

    // Apply record, bank-debit record, deadline test, the three payment
    // steps and the fingerprint of the finished .PKT.
    bool CreateApplyRec(const std::string& folder, const std::string& ban);
    bool ChipCardTax();
    bool IDTax();
    bool CreditCard();
    // A form post over HTTPS; the answer, "" after any failure (shown).
    std::string HttpPost(const std::string& url, const std::string& body);

    int rePayTaxCode = 0;
    bool GblUseIDPayTax = false;
    bool TaxMsg = false;
    // True when the job was started by the main program's flow ("VKR250").
    bool StartedByFlow = false;
    // The deadline state; empty: asked of the version service.
    std::function<TDeadlineState()> Deadline;

private:
    TDeadlineState LearnDeadline();
    // The apply record as written, its payment mode and tax.
    TFilingRecord ReadPkt() const;
    void AppendToPkt(const std::string& text) const;
    // Message, step code, transaction text and link of the chip-card and
    // account-debit steps after the component answered code.
    bool FinishPayment(const vkr::paynode::IPayObject& api, const std::string& rcodeDesc, int code);
    // Sets the tax properties on a component object in their order.
    void SetTaxProperties(vkr::paynode::IPayObject& api, const TFilingRecord& rec,
                          const std::string& deadline);
    std::string ban_;
    std::string folder_;
    // The deadlines handed to the component: chip card, account debit and
    // credit card.
    std::string LearnedDue_, LearnedIdDue_;
};

// The payment transaction text of a chip-card or account-debit payment.
std::string PayTransactionText(const vkr::paynode::IPayObject& api, int stepCode);

} // namespace chk
