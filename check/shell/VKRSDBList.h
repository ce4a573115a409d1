#pragma once
// The rows of the taxpayer picker: taxpayers or agents read from a table,
// the clients of one agent whose return files lie in a folder, and the
// narrowing to those with or without a filing receipt of the filing month.
//
// A row is a Big5 text that starts with the BAN and a blank; the check list
// keeps its rows sorted, the single-choice list in the order read, and no
// row is added twice. Identifiers go to the database as values; table and
// column names come from the program and must be plain names.
//
// Errors: the database layer's errors reach the caller; a table or column
// name that is not a plain name raises Exception.

#include <string>
#include <vector>

namespace chk {

// The list kinds of the picker.
enum TListKind {
    lkTableCheck = 0,  // distinct identifiers of a code-database table, check list
    lkTableSingle = 1, // the same, single choice (the agent of a batch)
    lkAgentFiles = 2,  // an agent's clients by their return files in a folder
    lkPeriodTable = 3, // identifiers of a period table that have master data
};

// What the receipt filter keeps.
enum class TReceiptFilter { All, NotFiled, Filed };

// Adds row in byte order unless it is there already.
void AddSorted(std::vector<std::string>& rows, const std::string& row);
// The BAN of a row: its text before the first blank.
std::string RowBan(const std::string& row);

// Kinds 0, 1 and 3 from tables: kind 0 and 1 read <table>.<field> of VKRCODE
// with the agent name (banKind 0) or the taxpayer name and registration
// number (banKind 1); kind 3 reads <table>.<field> of VKRWIN and looks each
// identifier up in VKRDB1_APPLYER of VKRCODE.
std::vector<std::string> TableRows(int kind, const std::string& table, const std::string& field, int banKind);

// Kind 2: the taxpayers whose <BAN>.TET (any case) lies in folder, whose BAN
// has a valid check digit and whose master data names the agent.
std::vector<std::string> AgentClientRows(const std::string& folder, const std::string& agentBan);

// The BANs that have a receipt <BAN><applyYM>.B64 (any case) in folder.
// False when the folder is missing.
bool ReceiptBans(const std::string& folder, const std::string& applyYM, std::vector<std::string>& bans);

// What the row of a client waiting for its receipt re-issue
// (vkr::AwaitingReissueBans) adds to its text.
std::string AwaitingReissueNote();

// Narrows rows by the filter, looking for receipts in folder; a missing
// folder with a narrowing filter says so and leaves the rows as they are.
// A client waiting for its receipt re-issue is marked in every view and
// counts as sent: it is no unfiled client.
void FilterByReceipt(std::vector<std::string>& rows, TReceiptFilter filter, const std::string& folder,
                     const std::string& applyYM);

// The result of the picker: element 0 the folder, then the BANs of the
// chosen rows in list order; empty when nothing was chosen.
std::vector<std::string> PickerResult(const std::string& folder, const std::vector<std::string>& chosenRows);

// The note of the batch list about its limit of taxpayers.
std::string BatchLimitNote(int limit);
// The batch limit of an agent's upload.
inline constexpr int kBatchLimit = 50;

} // namespace chk
