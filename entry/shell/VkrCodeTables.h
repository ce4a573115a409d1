#pragma once
// The tables of the code folder (database name VKRCODE): taxpayers, agents,
// codes, messages, invoice tracks, banks and courts. They come with the
// installed data; this creates the missing ones empty, in their current form.

#include <string>
#include <vector>

namespace vkr {

// Names of the code-folder tables, in creation order.
std::vector<std::string> CodeTableNames();
// The creation statement of one of them ("" for another name).
std::string CodeTableStatement(const std::string& tableName);
// Creates every code-folder table that the database lacks; returns how many.
int CreateMissingCodeTables(const std::string& databaseName = "VKRCODE");

} // namespace vkr
