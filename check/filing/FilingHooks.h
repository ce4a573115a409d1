#pragma once
// What the filing preparation needs of the other parts of the check program
// and of its windows, handed in by the program at start-up (tests hand in
// their own):
// - the cross-check of a taxpayer's media files and the fingerprint test of
//   the zero-rate list (the return-check jobs provide them);
// - the windows that ask: the media-file picker, the agent picker, the
//   picker of an agent's clients, the credential kind and the credit-card
//   payment window.
//
// Errors: none of its own; what a hook raises reaches the job.

#include "Comm/TBanRec.h"

#include <functional>
#include <string>
#include <vector>

namespace chk {

class IFilingChecks {
public:
    virtual ~IFilingChecks() = default;
    // The cross-check of the taxpayer's media files in folder: the package
    // file list, empty when the check failed (it has said why).
    virtual std::vector<std::string> CheckData(const std::string& folder, const std::string& ban,
                                               const TBanRec& rec) = 0;
    // True when the return calls for a zero-rate list.
    virtual bool CheckNeedT02(const std::string& folder, const std::string& ban, const TBanRec& rec) = 0;
    // True when <folder><BAN>.T02 exists, is not empty and is as it was when
    // it passed its check.
    virtual bool CheckZtxHasModify(const std::string& folder, const std::string& ban) = 0;
};

// The data the credit-card window is opened with.
struct TCreditCardInit {
    std::string PaymentType, TaxMonth, PaymentDeadline, CityID, OrgID, TownID, IdnBan, TaxNo, TaxAmount,
        TaxUrl, CardIdn;
};

// What the credit-card window hands back: the transaction text after a
// payment (codes 0 and 4), else the payment code (0 when it was closed
// without paying).
struct TCreditCardResult {
    int Code = 0;
    std::string Text;
};

struct TFilingDialogs {
    // The media-file picker: [folder, BAN, …], empty when nothing was chosen.
    std::function<std::vector<std::string>(const std::string& mask, const std::string& caption)>
        PickMediaFiles;
    // The agent picker: [folder, agent, …], empty when none was chosen.
    std::function<std::vector<std::string>(const std::string& caption)> PickAgent;
    // The agent's clients in folder: [folder, BAN, …], empty for none.
    std::function<std::vector<std::string>(const std::string& folder, const std::string& agent,
                                           const std::string& caption)>
        PickAgentClients;
    // The credential kind "1", "2" (or "3" when citizenCard is offered).
    std::function<std::string(bool citizenCard)> AskCertType;
    // The credit-card window, shown modally.
    std::function<TCreditCardResult(const TCreditCardInit& init)> CreditCardWindow;
    // Shows a text file to the user (the batch log).
    std::function<void(const std::string& file)> ShowTextFile;
};

// The hooks in force (empty members: that question cannot be asked and the
// job ends there).
IFilingChecks* FilingChecks();
void SetFilingChecks(IFilingChecks* checks);
TFilingDialogs& FilingDialogs();

} // namespace chk
