#pragma once
// The code data installed with the program: code table, message texts,
// invoice tracks, banks and branches, courts. They are kept as UTF-8 CSV files
// (one per table, first line the column names) in the program's data folder
// and loaded into the code folder's database when the folder is new or the
// shipped data are newer than the loaded ones. The taxpayer and agent tables
// are only created when missing: rows the user keyed are never touched.

#include "Comm/CodeDataFiles.h"

#include <string>
#include <vector>

namespace vkr {

// The tables whose rows come from the data files.
const std::vector<std::string>& InstalledCodeTables();

// The folder holding the data files: $VKR_DATA_DIR when set, else "data/"
// beside the program, else the data folder of the source tree. A "data/"
// beside a program of the build tree that lacks some of the files (one a
// code-data update made with only its own files) first gets the missing
// ones from the source tree's data folder.
std::string CodeDataFolder();

// The version of the data files (the number in the file VERSION; 0 when
// missing) and the version loaded into a code folder (0 when none).
int ShippedCodeDataVersion(const std::string& dataFolder);
int InstalledCodeDataVersion(const std::string& codeFolder);

// Creates the code tables that are missing and, when the folder holds no
// data yet or older data, replaces the rows of the installed tables with the
// data files' rows in one transaction. Returns true when rows were loaded.
// Raises ECodeDataError (with the file and line) for a data file that is
// missing or fails the row check, and for a file without rows whose table
// holds rows; the folder's rows and data version then stay as they were.
bool InstallCodeData(const std::string& codeFolder, const std::string& dataFolder);
// InstallCodeData for a program's start: a data file that cannot be loaded
// is named (with its line) in a message, once in a run, and the start goes
// on with the rows and data version the code database has.
void LoadCodeDataOrSay(const std::string& codeFolder, const std::string& dataFolder);

} // namespace vkr
