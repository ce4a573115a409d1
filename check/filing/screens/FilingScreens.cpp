/*
 * Links the filing jobs to their windows by storing callbacks in the object that FilingDialogs()
 * returns. A callback opens its window and turns the user's choice into plain strings or a result
 * struct. The callbacks are set before the jobs are registered, so a job started afterwards finds
 * them in place.
 */
#include "check/filing/screens/FilingScreens.h"

#include "check/filing/FilingHooks.h"
#include "check/filing/FilingJobs.h"
#include "check/filing/screens/VKRWS004Form.h"
#include "check/filing/screens/WSCreditCardForm.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRSDBList.h"
#include "check/shell/screens/TextView.h"
#include "check/shell/screens/VKRSDB.h"
#include "entry/shell/main/screens/AskCertType.h"
#include "entry/shell/main/screens/VKRSFILE.h"

namespace chk {

void RegisterFilingScreens() {
    // Must stay a reference: callbacks set on a copy would be lost when this function returns.
    TFilingDialogs& d = FilingDialogs();
    d.PickMediaFiles = [](const std::string& mask, const std::string& caption) {
        TfrmSelectFiles picker(nullptr);
        picker.SetPathIndex(2);
        return std::vector<std::string>(picker.SelectFiles({mask}, caption));
    };
    d.PickAgent = [](const std::string& caption) {
        std::vector<std::string> r;
        SelectBAN("VKRDB1_AgentContact", "AGENT_BAN_IDN", caption, r, lkTableSingle);
        return r;
    };
    d.PickAgentClients = [](const std::string& folder, const std::string& agent, const std::string& caption) {
        std::vector<std::string> r;
        SelectSameAgentBAN(folder, agent, caption, r);
        return r;
    };
    d.AskCertType = [](bool citizenCard) {
        TfmAskCertType dlg;
        // The argument says whether the citizen card is offered while the dialog asks whether to
        // hide it, hence the negation.
        dlg.HideCitizenCard(!citizenCard);
        // The question ends with the kind chosen as its result (1 to 3),
        // so only a dialog closed without a choice gives none.
        const int kind = dlg.exec();
        // QDialog::Rejected is 0, so it cannot collide with the kinds 1 to 3; kind 2 is answered
        // as "2".
        if (kind == QDialog::Rejected) return std::string();
        return std::to_string(kind);
    };
    d.CreditCardWindow = [](const TCreditCardInit& init) { return ShowCreditCardWindow(init); };
    d.ShowTextFile = [](const std::string& file) {
        TfrmTextView v;
        v.SetFileName(file);
        v.ShowModal();
    };
    RegisterFilingJobs();
    RegisterJob("WS004", [](JobMarks&) { ShowWS004(); });
}

} // namespace chk
