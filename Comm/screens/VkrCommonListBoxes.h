#pragma once
// The taxpayer pickers' list boxes: the rows of Comm/VkrCommonLists.h shown in
// a QListWidget, one checkable item a row.

#include <string>
#include <vector>

class QListWidget;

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

namespace vkr {

// Rows of a list box as Big5 texts.
std::vector<std::string> ListRows(const QListWidget* clb);
// Turns every row's tick over as one change: the list's change signals are
// held back meanwhile, so the caller updates what depends on the ticks once.
void InvertTicks(QListWidget* clb);

} // namespace vkr
