#pragma once
// The code-data files: one UTF-8 CSV file a code table (first line the
// column names), loaded into the code database by the data-entry and check
// programs and brought by the updater's code-data updates. Both read a file
// through the one row check here, so a file the updater installs is one the
// load takes.

#include "platform/core/Exception.h"

#include <string>
#include <vector>

namespace vkr {

// The code tables whose rows come from the files "<table>.csv".
const std::vector<std::string>& CodeDataTables();
// True for the file name of one of them (compared without regard to case).
bool IsCodeDataFile(const std::string& fileName);

// A code-data file that cannot be loaded; the message (Big5) names the file
// and, for a row, its line.
class ECodeDataError : public Exception {
public:
    using Exception::Exception;
};

// One CSV record and the line of the file it starts on (from 1).
struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;
};
// One CSV record per line; quoted fields may hold commas, quotes ("") and
// line breaks. Fields are kept exactly, blanks included. A leading UTF-8
// byte-order mark is skipped.
std::vector<CsvRecord> ParseCsvRecords(const std::string& text);
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

// The checked rows of a code-data file: its column names and its rows.
struct CodeDataRows {
    std::vector<std::string> header;
    std::vector<CsvRecord> rows;
};
// Reads a file's text (path names it in the message). Throws ECodeDataError
// for a file without even a header line, and for the first record that is
// not valid UTF-8, holds a control character (a line break inside a quoted
// field included) or has another number of columns than the header.
CodeDataRows CheckCodeDataRows(const std::string& text, const std::string& path);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& text);

} // namespace vkr
