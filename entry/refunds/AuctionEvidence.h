#pragma once
// The court-auction purchase evidence of one taxpayer and period
// (VKRDB1_AUC_EVIDENCE of the period database, a table without a key shared
// by every taxpayer): the taxpayer the purchase prompt hands over, item
// numbers, the court and case-word lists of VKRDB1_AUC_CODE, the derived
// input tax and amount, and the save checks. Texts are Big5; messages go
// through the dialogs.

#include <string>

namespace vkr {

struct AuctionTaxpayer {
    std::string BAN, Name, Losn, County;
};
// The taxpayer's master data; false when the BAN has none.
bool FindAuctionTaxpayer(const std::string& ban, AuctionTaxpayer& out);

// The item number of a new row: 1 + the larger of the table's largest
// ITEM_NO (every taxpayer) and the screen's last one.
int NextAuctionItemNo(int lastGiven);

// The court and office names, each once, in the code table's order; and
// the case words of one court or office (parameter :CODE_2_NM), in Big5
// order.
extern const char* const kAuctionCourtsSql;
extern const char* const kAuctionCaseWordsSql;

// The input tax typed in a sale amount gives, and the input amount left
// after the tax (never below 0).
std::string AuctionInputTax(const std::string& saleAmount);
std::string AuctionInputAmount(const std::string& saleAmount, const std::string& tax);

// The typed values the save checks read; dates as ROC YYYMMDD with a blank
// for each position not typed.
struct AuctionEntry {
    std::string CB_NO_2, OWNER_BAN, AUC_DATE, CERT_DATE, AUC_AMT, PRS_TAX;
};
// The first message of the rules in their order ("" when the row passes).
std::string AuctionSaveMessage(const AuctionEntry& e, const std::string& ban);
// Shows a message with the advice to correct the field; true when there is
// none and the row may be saved.
bool AuctionSaveAllowed(const std::string& message);

} // namespace vkr
