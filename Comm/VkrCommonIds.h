#pragma once
// Check-digit and form tests of the identifiers a filing carries: business
// numbers (BAN), national identity and resident-certificate numbers, invoice
// and other-voucher numbers, plate and telephone numbers, the BAN / tax
// registration pairing, county codes and the payment-slip barcode check code.

#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrFolders.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Identity letter codes, units digits of those codes and barcode values, by
// capital letter (index 0 is "A").
extern const int ShiftKey[26];
extern const int UnitKey[26];
extern const int BarKey1[26];
// The 36 check characters "0".."9", "A".."Z".
extern const char BarKey2[36];

// Eight-digit business administration number with its check digit.
bool Verify_Ban(std::string_view Text);
// National identity number: a letter, "1" or "2", eight digits, check digit.
bool Verify_IDN(std::string_view Text);
// Resident-certificate number: two letters and eight digits with a check
// digit, or the older form of a birth date followed by two letters.
bool Verify_FRG(std::string_view Text);
// A BAN (8 characters) or a personal number (10 characters), blanks trimmed.
bool Verify_BANIDN(std::string_view Text);
// Exactly eight digits: the number part of an invoice.
bool ValidInvoiceNo(std::string_view Text);
// Splits an other-voucher number of two capitals and eight digits into its
// kind and number; any other text gives False and leaves Kind and No alone.
bool ConvertOtherToInvoice(std::string_view Other, std::string& Kind, std::string& No);
// The check character over every character of every text.
std::string BillCheckCode(std::initializer_list<std::string_view> Barcodes);
std::string BillCheckCode(const std::vector<std::string>& Barcodes);
// Plate number: 0 valid, 1 invalid, 2 holds small letters but nothing invalid.
int Verify_CarNo(std::string_view Text);
// Digits and "()-#" only (True for "").
bool VerifyTEL(std::string_view Text);
// True when Ban's entry in tBans has Losn at the same index of tLosns. Lists
// of unequal length are logged, shown and give False.
bool ChkLosnByBan(std::string_view Ban, std::string_view Losn, const TArrayString& tBans,
                  const TArrayString& tLosns);
// County code mapping: L -> B, R -> D, S -> E; anything else unchanged.
std::string ChangeHSN_CD(std::string_view Code);

namespace vkr {

// Where the identifier checks write their lines for the main log: the main
// log gLogFile (nothing is written while it does not exist), unless a test
// installs a sink of its own.
using LogSink = std::function<void(const std::string& big5)>;
// Writes line to the log of the services context (its Log, else gLogFile).
void HelperLog(const std::string& big5);

} // namespace vkr
