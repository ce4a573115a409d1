#pragma once
// The fixed-asset refund list of one taxpayer and period
// (VKRDB1_FIXED_ASSETS_REFUND of the period database): the fill of an empty
// list from the taxpayer's fixed-asset purchases and court-auction evidence,
// the voucher fields each format code shows, the use counter and the save
// checks. Texts are Big5; messages go through the dialogs.

#include <string>

namespace vkr {

// The taxpayer's deductible fixed-asset purchase vouchers in VKRDB1_BUYSALE,
// its deductible court-auction evidence rows, and the rows of its list.
int CountFixedAssetPurchases(const std::string& ban);
int CountFixedAssetAuctions(const std::string& ban);
int CountFixedAssetRows(const std::string& ban);
// Replaces the taxpayer's list with its fixed-asset purchases, in one
// transaction; answers the rows copied.
int CopyFixedAssetsFromPurchases(const std::string& ban);
// Appends the taxpayer's auction evidence (deleting the list first when
// deleteFirst), in one transaction; answers the rows copied.
int CopyFixedAssetsFromAuctions(const std::string& ban, bool deleteFirst);
// The prompt's offer to an empty list: asks for each source that has rows
// and copies the ones accepted. Nothing happens when the list has rows.
void OfferFixedAssetCopies(const std::string& ban);

// The item number of a new row: 1 + the larger of the table's largest
// ITEM_NO (every taxpayer) and the screen's last one.
int NextFixedAssetItemNo(int lastGiven);

// What the voucher display does with a group of fields.
enum class VoucherGroup { Unchanged, Shown, Hidden, HiddenEmptied };
struct VoucherDisplay {
    VoucherGroup Date = VoucherGroup::Unchanged, Invoice = VoucherGroup::Unchanged,
                 Other = VoucherGroup::Unchanged, Customs = VoucherGroup::Unchanged;
};
// The groups a format code shows; a blank code decides by the values kept.
VoucherDisplay FixedAssetVoucherDisplay(const std::string& format, const std::string& date,
                                        const std::string& track, const std::string& number,
                                        const std::string& otherVoucher, const std::string& customsNo);

// The label under the use memo (its length counted in bytes).
std::string FixedAssetUseCounter(const std::string& use);

// The typed values the save checks read (the date as ROC YYYMMDD).
struct FixedAssetEntry {
    std::string INVO_YMD, FORMAT_CD, INVO_TRACK, INVO_NO, OTH_VOUCH_NO, CS_COLL_VAT_NO, FIXED_ASSETS_NM,
        FIXED_ASSETS_QTY, FIXED_ASSETS_AMT, FIXED_ASSETS_TAX, FIXED_ASSETS_USE;
};
struct FixedAssetMessages {
    std::string Blocking, Warning;
    int TaxErrors = 0;
};
// The record rules in order; the tax rule asks its own question when the
// tax does not fit the amount.
FixedAssetMessages FixedAssetSaveMessages(const FixedAssetEntry& e, const std::string& ban);
// Shows the outcome: a blocking message refuses, a warning asks whether to
// save anyway, otherwise a declined tax check refuses. True when the row may
// be saved.
bool FixedAssetSaveAllowed(const FixedAssetMessages& m);

} // namespace vkr
