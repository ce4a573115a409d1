#pragma once
#include "Comm/VkrPeriod.h"
// Taxpayer rows of the file and taxpayer pickers: built from a list of BANs
// by looking the taxpayers up in VKRDB1_APPLYER, sorted, and narrowed to the
// taxpayers that have (or lack) a filing receipt for the filing month.
// A row holds a sequence number, the BAN, the tax registration number and the
// name, separated by "|". Texts are Big5. The list-box forms of these
// routines (ShowB64, ShowFileName … on a QListWidget) are screen units, in
// Comm/screens/VkrCommonListBoxes.h.

#include <memory>
#include <string>
#include <vector>

class TQuery;

// The selection of BAN, BAN_NAME (the name) and VAT_LOSN_X9 of the taxpayers
// whose BAN is in slBan (bound as parameters), opened. Empty list: no rows.
std::unique_ptr<TQuery> AddBanToSQL(const std::vector<std::string>& slBan);
// The same, only taxpayers whose AGENT_BAN_IDN is fAgentBan.
std::unique_ptr<TQuery> AddBanToSQLForAgent(const std::vector<std::string>& slBan,
                                            const std::string& fAgentBan);

// Sorts rows by their field PiSortField ("|"-separated, compared trimmed, by
// bytes), keeping the order of equal keys.
void PdResetSort(std::vector<std::string>& PstlData, const std::string& PsType, int PiSortField);

namespace vkr {

// The database name the lists read the taxpayers from.
inline constexpr const char* kTaxpayerListDatabase = "VKR_CODE";
// The BAN an item of a BAN list or a row of a list box stands for.
std::string ListItemBan(const std::string& item);
// The routines of the list boxes, on the rows of a list (see
// Comm/screens/VkrCommonListBoxes.h for what each does).
void ShowB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& sl, int iLevel,
                 const std::string& sAgent);
void ShowNoB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& sl, int iLevel,
                   const std::string& sAgent);
// The BANs of the period whose filing was sent and whose receipt never came
// back (QRY_SEN "1" in VKRDB1_LAST_UPLOAD of the period database): the
// service may hold the filing, its receipt comes through the re-issue. The
// receipt filters count them as filed. Empty without the table.
std::vector<std::string> AwaitingReissueBans();
// False (after saying so) when the folder sPath does not exist. A taxpayer
// waiting for its receipt re-issue counts as having a receipt.
bool CompareB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& Masks,
                    const std::string& sAgent, int iLevel, int iMode, const std::string& sPath);
// Appends the rows that clbSelectBAN lacks.
void ShowFileNameRows(const std::vector<std::string>& slBan, std::vector<std::string>& clbSelectBAN,
                      const std::string& PsSortBy, const std::string& PsType);
// How many taxpayer selections the lists have run (for the chunking).
long TaxpayerQueriesRun();

} // namespace vkr
