#pragma once
// The two look-ups the check program adds to the shared data module: the
// name of a taxpayer for the headings of the refund checks' error lists, and
// whether a taxpayer pays this period's tax online (asked by the upload
// preparation). Each runs its own short-lived query; the BAN and the period
// are bound as values.
//
// Errors: the database layer's errors reach the caller.

#include <string>

namespace chk {

// BAN_NM_X30 of the taxpayer's master-data row in VKRDB1_APPLYER of the code
// database VKRCODE; "" when there is no such row.
std::string Get_BAN_NAME(const std::string& ban);

// True when the tax payable FLG_TAX_S10 of the taxpayer's return of the
// period (the first row; 0 without one), rounded half away from zero to a
// whole number, is above 0 and the payment mode of VKRDB1_ATBANKPAY is "R"
// (credit card), "N" (chip card) or "D" (account debit).
bool FnIfUsePaytax(const std::string& PsBan, const std::string& PsDataYYMM);

} // namespace chk
