#pragma once
// The taxpayer number change: moves one filing period's rows from an old
// taxpayer number to a new one and refreshes the master-data columns the rows
// copy from the taxpayer record (number, tax registration number, county,
// filing mode, consolidated-payment mark). Every table of the period that
// carries the number is converted in one transaction, so a failure or a
// killed program leaves all rows as they were. Texts are Big5.

#include <functional>
#include <string>
#include <vector>

namespace vkr {

// The new taxpayer's master values the rows take.
struct BanChangeMaster {
    std::string BAN, VAT_LOSN_X9, HSN_CD, VAT_FLG_MODE, TOTAL_PAID_MK;
};

// One table's conversion in the plan.
struct BanChangeStep {
    std::string Table;     // the period table
    std::string Progress;  // the progress text shown before it
    bool Required = false; // the run refuses a period without it
};
// The steps in order.
const std::vector<BanChangeStep>& BanChangePlan();

struct BanChangeResult {
    long long RowsChanged = 0;
    // The table whose rows clash with rows the new number already has ("" when
    // none); nothing was changed then.
    std::string ClashTable;
};

// Runs the plan on the period database in folder (which must exist), in one
// transaction. progress receives each step's text before the step runs.
// A clash of keys rolls everything back and is answered in ClashTable; any
// other error rolls back and reaches the caller.
BanChangeResult ConvertPeriodBan(const std::string& folder, const std::string& oldBan,
                                 const BanChangeMaster& master,
                                 const std::function<void(const std::string&)>& progress = {});

// The whole run behind "執行": checks the period text and both numbers, the
// period folder and its tables and the new taxpayer's master row, converts,
// and says how it went through the message dialogs. True when rows changed.
bool RunBanChange(const std::string& dataYM, const std::string& oldBan, const std::string& newBan,
                  const std::function<void(const std::string&)>& progress = {});

} // namespace vkr
