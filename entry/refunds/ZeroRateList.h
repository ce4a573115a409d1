#pragma once
// The zero-rate sales list of one taxpayer and period (VKRDB1_ZTX_S_AMT of
// the period database): the taxpayer prompt, the copy from the taxpayer's
// zero-rate sale invoices, item numbers, the customs and non-customs totals
// and the save checks that sort the record rules' messages into blocking
// errors and warnings. Texts are Big5; messages go through the dialogs.

#include <string>

namespace vkr {

struct ZeroRateTaxpayer {
    std::string BAN, Name, Losn;
};
// The prompt's check of a typed BAN: "" with the taxpayer's name and tax
// registration number, else the message to show.
std::string FindZeroRateTaxpayer(const std::string& ban, ZeroRateTaxpayer& out);

// Rows of the taxpayer's zero-rate sale invoices in VKRDB1_BUYSALE, and of
// its list.
int CountZeroRateSales(const std::string& ban);
int CountZeroRateRows(const std::string& ban);
// Replaces the taxpayer's list with its zero-rate sale invoices, in one
// transaction; answers the rows copied.
int CopyZeroRateFromSales(const std::string& ban);

// The item number of a new row: 1 + the larger of the table's largest
// ITEM_NO (every taxpayer) and the screen's last one.
int NextZeroRateItemNo(int lastGiven);
// The same rule on another list table of the period (a name of this suite's
// own, never typed).
int NextRefundItemNo(const char* table, int lastGiven);
// The rows of the period database that a " FROM … WHERE BAN = :ban …" clause
// of this suite's own selects for the taxpayer.
int CountTaxpayerRows(const char* fromClause, const std::string& ban);

struct ZeroRateTotals {
    double Customs = 0, NonCustoms = 0;
};
ZeroRateTotals ZeroRateSums(const std::string& ban);

// The typed values the save checks read.
struct ZeroRateEntry {
    std::string INVO_YM, FORMAT_CD, EXPORT_MODE, PCTS_MODE, INVO_TRACK, INVO_NO, BUYER_BAN, BILL_OF_SIGHT_TP,
        BILL_OF_SIGHT_NO, CERT_DOCU_NO, CERT_DOCU_NM, FGN_EXCH_DATE, ZTX_S_AMT;
};
// The first blocking and the first warning message ("" for none).
struct ZeroRateMessages {
    std::string Blocking, Warning;
};
// The duplicate invoice check (append only) and the record rules in order.
ZeroRateMessages ZeroRateSaveMessages(const ZeroRateEntry& e, const std::string& ban, bool append);
// Shows the outcome: a blocking message refuses, a warning asks whether to
// save anyway. True when the row may be saved.
bool ZeroRateSaveAllowed(const ZeroRateMessages& m);

// The export-date check of the panel: "" when it passes; a blank date with
// export mode "8" passes after the warning box.
std::string CheckZeroRateExportDate(const std::string& date, const std::string& exportMode,
                                    const std::string& ban);
// The certificate name an export mode presets ("" empties it); keep is set
// for mode "5", which leaves the name and shows its notice.
std::string ZeroRateCertificateName(const std::string& exportMode, bool& keep);
std::string ZeroRateMode5Notice();
// The invoice type of a format code and the description the format picker
// shows ("" when none).
std::string ZeroRateInvoiceType(const std::string& format, const std::string& description);
// The invoice type of a track issued for the format in the two-month period
// holding ym ("" when none).
std::string ZeroRateTrackType(const std::string& track, const std::string& format, const std::string& ym);
// The entry of the format list (in code-table order: 31, 31, 32, 32, 35, 35,
// 36) that a format and invoice type select, or -1 to leave the list alone.
int ZeroRateFormatEntry(const std::string& format, const std::string& invoiceType);

} // namespace vkr
