#pragma once
// The logic of the media-file and taxpayer pickers: which files of a folder
// stand for a taxpayer's media file, the BANs of the checked rows, and the
// columns the BAN picker shows for agents or taxpayers.

#include <string>
#include <vector>

namespace vkr {

// The BANs of the files of folder that match one of the masks ("*.TXT"): the
// name before the first "." is non-blank and all digits and the extension
// after the last "." equals the mask's, letter case aside. In name order,
// each BAN once per mask match.
std::vector<std::string> ListMediaFiles(const std::string& folder, const std::vector<std::string>& masks);

// The BAN of a row "<seq> | <BAN> | …": the text between the first and the
// second "|", trimmed.
std::string RowBan(const std::string& row);

// The picker's result: [folder, BAN…] for the checked rows in list order;
// empty when none is checked.
std::vector<std::string> PickerResult(const std::string& folder, const std::vector<std::string>& rows,
                                      const std::vector<bool>& checked);

// The BAN kind of the BAN picker: 0 agents, 1 taxpayers.
void SetKindOfBAN(unsigned char bBANKind);
unsigned char KindOfBAN();

// The BAN picker's query for a code-folder table and key column, its header
// and the row of one record (texts Big5).
std::string BanPickSql(const std::string& table, const std::string& keyColumn);
std::string BanPickHeader();
std::string BanPickRow(const std::string& ban, const std::string& losn, const std::string& name);

} // namespace vkr
