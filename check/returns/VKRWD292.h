#pragma once
// The fixed-asset refund file check: every record of a taxpayer's <BAN>.T08
// against the master data and against the purchase it refunds in <BAN>.TXT
// or the court-auction vouchers <BAN>.T09 (deduction code "2" only), the
// field rules of the fixed-asset list, the error list <BAN>.er2, the
// fingerprint <BAN>FAR of a file that passed, a failure log and a summary.
//
// Errors: the findings are message boxes and the error list; the record
// files' and the database's errors reach the caller after the summary.

#include "Comm/VkrCommonErrors.h"

#include <string>
#include <utility>
#include <vector>

namespace chk {

struct TFixedAssetItem {
    std::string BAN;
    bool Ticked = true;
};

class TFixedAssetRefundCheck {
public:
    // The BANs of the folder's *.T08 files whose name is all digits, in name
    // order.
    static TArrayString T08Taxpayers(const std::string& folder);

    // One run over the list (unticked items are skipped); answers the BANs
    // that passed.
    TArrayString Run(const std::string& folder, const std::vector<TFixedAssetItem>& items);

    // The rows of the last taxpayer's error list as written to <BAN>.er2.
    const std::vector<std::string>& ErrorList() const { return list_; }
    const std::string& FailureLog() const { return failLog_; }

    // Index of the purchase line (".T09" lines carry a leading "*") that the
    // .T08 record refunds, or -1.
    static int DataInBuySale(const std::string& record, const std::vector<std::string>& purchases);
    // "+" when the record disagrees with the purchase line in that field,
    // else " ". field: "AMT", "TAX", "BAN", "LOSN".
    static std::string Check_BuySale(const std::string& line, const std::string& field,
                                     const std::string& value, double amount, double tax);

private:
    bool CheckOne(const std::string& folder, const std::string& ban, bool& endRun);

    std::vector<std::string> list_;
    std::string failLog_;
    bool hsnMismatchShown_ = false, oldHsnShown_ = false;
};

// Runs the fixed-asset refund check of one taxpayer's <folder><BAN>.T08 as
// the refund-check chooser does; true when it passed.
bool RunFixedAssetRefundCheck(const std::string& folder, const std::string& ban);

} // namespace chk
