#pragma once
// The payment method of each taxpayer of the period (VKRDB1_ATBANKPAY): the
// five modes, the checks on the payment data of mode 2, the taxpayer rows the
// form lists, and writing the chosen method for several taxpayers at once.
// The bank tables the picker reads. Texts are Big5; every value from data or
// the user is a bound parameter.

#include <ctime>
#include <string>
#include <vector>

namespace vkr {

struct PayModeDef {
    int No;
    const char* Caption; // UTF-8
    char Letter;
    char BillMk;
};
// Modes 1 (internet, the default) to 5.
const PayModeDef& PayMode(int no);

// The month after a period YYYMM (December gives January of the next year).
std::string NextMonthYm(const std::string& yyymm);
// The last day of the payment window in the payment month.
int LastPayDay(const std::string& payMonth);

// The message of a failing check, "" when it passes.
std::string CheckPayDate(const std::string& date7, const std::string& payMonth);
// Which entry a bank check failure empties.
enum class BankField { None, Kind, County, Head, Branch };
std::string CheckBankData(const std::string& kind, const std::string& county, const std::string& head,
                          const std::string& branch, BankField& failed);

// One listed taxpayer with its recorded method (texts of the code tables).
struct PaymentRow {
    std::string Ban, Losn, Name, HsnCd;
    bool HasRow = false;
    std::string DataYm, County, ModeText, ModeLetter, PayDate, BankCounty, HeadBank, HeadBankName, Branch,
        BankKind, BankKindName, UpdDate, BillMk;
};
// The taxpayers with TOTAL_PAID_MK "0" or "1"; sorted by BAN, or by mode
// ("W" first, then "<letter>,<BAN>").
std::vector<PaymentRow> LoadPaymentRows(bool byMode);
// The mode number a row's recorded method loads into the form (0: leave).
int ModeOfRow(const PaymentRow& row);

struct PaymentEntry {
    int Mode = 1;
    std::string PayDate, BankHsnCd, HeadBank, Branch, BankKind;
};
struct PaymentSaveResult {
    std::vector<std::string> Log;        // lines of the form's log
    std::vector<std::string> Duplicates; // BANs whose insert met a key
    bool Failed = false;
};
// Writes the method for the BANs: inserts for taxpayers without a row, one
// update for the others. A payment slip stored for a taxpayer whose new mode
// issues none is removed once the update has gone through.
PaymentSaveResult SavePaymentMethod(const std::vector<std::string>& bans, const PaymentEntry& entry,
                                    const std::tm& now);

// The bank tables.
struct CodeItem {
    std::string Id, Name;
};
std::vector<CodeItem> CodeItems(const std::string& kind);
std::vector<CodeItem> HeadBanks(const std::string& bankKind);
struct BranchRow {
    std::string HeadBank, Branch, Name, County, CountyName;
};
// Branches of a bank kind, narrowed to a county and a head bank when given.
std::vector<BranchRow> Branches(const std::string& bankKind, const std::string& county,
                                const std::string& head);

} // namespace vkr
