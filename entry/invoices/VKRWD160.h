#pragma once
// Import of purchase/sale media files (<BAN>.TXT, .T03, .T09) back into the
// period tables.
//
// A file is only read, never changed: an older, shorter layout is converted
// in memory. Each file goes in as one transaction: the deletion of the rows it
// replaces and every row it adds are kept together, and a file refused at
// any record (wrong length, a taxpayer missing from the master data, a bad
// amount, an unknown format code) leaves the tables as they were.

#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrSettings.h"

#include <string>

namespace vkr {
// The statement that adds one purchase/sale row with every column the import
// fills.
extern const char* const kBuySaleInsert;
} // namespace vkr

class TDMVKRWD160 {
public:
    // Reads DebugMode of the program's registry key into gDebug.
    TDMVKRWD160();

    // Imports <APath><ABan>.<ext> for the taxpayer ABan. True when the file
    // went in (also when the user kept every existing row).
    bool InsertDBBuySale(const std::string& APath, const std::string& ABan);
    bool InsertDBMotoPS(const std::string& APath, const std::string& ABan);
    bool InsertDB_AUC(const std::string& APath, const std::string& ABan);

    // The return, schedule and adjustment files (<BAN>.TET, .T01, .T07).
    bool InsertDBTaxRtn(const std::string& APath, const std::string& ABan);
    bool InsertDBDedu(const std::string& APath, const std::string& ABan);
    bool InsertDBAdjuTax(const std::string& APath, const std::string& ABan);

    // The purchase/sale run over a picker result [folder, BAN1, BAN2 …]:
    // <BAN>.TXT, .T03 and .T09, each when it exists; an empty list does
    // nothing.
    void RunImpBuySale(const TArrayString& picked);
    void RunImpTaxRtn(const TArrayString& picked);
    void RunImpDedu(const TArrayString& picked);
    void RunImpAdjuTax(const TArrayString& picked);

    // The overwrite answer of the taxpayer being imported (purchase/sale),
    // which the used-car import of the same taxpayer follows.
    bool YorN = false;
};
