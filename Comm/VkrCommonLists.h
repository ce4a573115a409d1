#pragma once
#include "Comm/VkrPeriod.h"
// Taxpayer rows of the file and taxpayer pickers: built from a list of BANs
// by looking the taxpayers up in VKRDB1_APPLYER, sorted, and narrowed to the
// taxpayers that have (or lack) a filing receipt for the filing month.
// A row holds a sequence number, the BAN, the tax registration number and the
// name, separated by "|". Texts are Big5.

#include <memory>
#include <string>
#include <vector>

class QListWidget;
class TQuery;

// The selection of BAN, BAN_NAME (the name) and VAT_LOSN_X9 of the taxpayers
// whose BAN is in slBan (bound as parameters), opened. Empty list: no rows.
std::unique_ptr<TQuery> AddBanToSQL(const std::vector<std::string>& slBan);
// The same, only taxpayers whose AGENT_BAN_IDN is fAgentBan.
std::unique_ptr<TQuery> AddBanToSQLForAgent(const std::vector<std::string>& slBan,
                                            const std::string& fAgentBan);

// Keeps the rows of clb whose taxpayer has a receipt (a BAN of sl), renumbered
// from the taxpayer table (iLevel 1: single taxpayers; 2: those of agent sAgent).
void ShowB64(QListWidget* clb, const std::vector<std::string>& sl, int iLevel, const std::string& sAgent);
// Keeps the rows of clb whose taxpayer has no receipt.
void ShowNoB64(QListWidget* clb, const std::vector<std::string>& sl, int iLevel, const std::string& sAgent);
// Reads the receipts "<BAN><gApplyYM>*.B64" of folder sPath and narrows clb:
// iMode 1 to the taxpayers without one, iMode 2 to those with one.
void CompareB64(QListWidget* clb, const std::vector<std::string>& Masks, const std::string& sAgent,
                int iLevel, int iMode, const std::string& sPath);
// Adds one row per BAN of slBan to clbSelectBAN, sorted as PsSortBy says
// ("sort" with "Date", "Ban" or "Losn" and "MaxToMin" or "MinToMax").
void ShowFileName(const std::vector<std::string>& slBan, QListWidget* clbSelectBAN,
                  const std::string& PsSortBy, const std::string& PsType);
// Sorts rows by their field PiSortField ("|"-separated, compared trimmed, by
// bytes), keeping the order of equal keys.
void PdResetSort(std::vector<std::string>& PstlData, const std::string& PsType, int PiSortField);

namespace vkr {

// The database name the lists read the taxpayers from.
inline constexpr const char* kTaxpayerListDatabase = "VKR_CODE";
// The BAN an item of a BAN list or a row of a list box stands for.
std::string ListItemBan(const std::string& item);
// Rows of a list box as Big5 texts.
std::vector<std::string> ListRows(const QListWidget* clb);
// How many taxpayer selections the lists have run (for the chunking).
long TaxpayerQueriesRun();

} // namespace vkr
