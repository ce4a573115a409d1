#pragma once
// Import of the zero-rate sales list (<BAN>.T02) and the fixed-asset refund
// list (<BAN>.T08, 528- or 524-byte records) into the period tables, and the
// listing of the taxpayers whose files a folder holds. The import screens
// call these for the marked taxpayers.
//
// A file is only read, and it goes in as one transaction: a file refused at
// any line leaves the table as it was.

#include <string>
#include <vector>

namespace vkr {

// One taxpayer of a folder's media files, as the check list shows it.
struct MediaTaxpayer {
    std::string BAN, LOSN, Name; // Big5
    // "BAN | tax number | name"
    std::string Line() const { return BAN + " | " + LOSN + " | " + Name; }
};

// The taxpayers in the master table whose files "<digits>.<ext>" (any letter
// case) lie in the folder, in the table's BAN order. ext is "T02" or "T08".
std::vector<MediaTaxpayer> ListMediaTaxpayers(const std::string& folder, const std::string& ext);

// The results of one import run over the marked taxpayers.
struct RefundImportResult {
    bool declined = false; // a No to the overwrite question: no closing message
    bool refused = false;  // a file was refused or failed: no closing message
    int imported = 0;      // files that went in
};

// Imports <folder><BAN>.T02 of each BAN; "資料已轉入！" at the end unless a No
// was answered or a file was refused. A file whose amount field holds no
// number is refused whole, naming the file and the record.
RefundImportResult ImportZtxMedia(const std::string& folder, const std::vector<std::string>& bans);
// The same for <folder><BAN>.T08. Quantities, amounts and taxes that are not
// digits only are stored as 0, and a line of neither 524 nor 528 characters as
// a row with empty fields; such records are listed in a message.
RefundImportResult ImportFixedAssetsMedia(const std::string& folder, const std::vector<std::string>& bans);

} // namespace vkr
