#pragma once
// Job VKR280: an agent files for up to 50 of its clients in one batch. Each
// client is cross-checked and packaged as in the single filing and gets its
// apply and bank-debit records (no payment is taken); the apply records of
// the clients that passed are gathered behind the agent's own record into
// <agent>.lst, and the upload program is started once for the batch.
//
// Errors: as the single filing (VKRWD250.h).

#include <string>
#include <vector>

class TTable;

namespace chk {

class TDMVKRWD280 {
public:
    void RunVkr280();
    // Apply and bank-debit records (both always written) and the apply
    // record's fingerprint; true when both records are right.
    bool CreateApplyRec(const std::string& folder, const std::string& ban);
    // Writes <gUpLoadPath><agent>.TAC; false without a dataset.
    bool CreateAgentContact(const std::string& agent, TTable* contact);
    // Writes <gUpLoadPath><agent>.lst from the agent record and the apply
    // records of the members (8 characters each in members).
    bool PrePareBHZipFiles(const std::string& members, const std::string& listFile, const std::string& agent);
};

} // namespace chk
