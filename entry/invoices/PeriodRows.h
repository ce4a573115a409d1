#pragma once
// One taxpayer's rows in the period tables as the media imports and exports
// handle them: counting and deleting a BAN's rows, one file's work in a single
// transaction, text parameters as the tables keep texts, and the time stamp
// that renames a file kept aside.

#include "platform/bde/DBTables.h"

#include <cstdint>
#include <string>

namespace vkr {

// The number of rows of the period table that belong to the BAN.
int64_t CountBanRows(const char* table, const std::string& ban);
// Deletes the BAN's rows of the period table.
void DeleteBanRows(const char* table, const std::string& ban);

// A text parameter without trailing blanks; no value when nothing is left.
void SetTrimmedText(TQuery& q, const char* name, const std::string& value);

// The computer's clock as "yyyymmddhhnnss", appended to a file's name when it
// is kept aside rather than written over.
std::string FileStamp();

// One file's work on the period database between StartTransaction and
// Commit; rolled back unless committed.
class PeriodTransaction {
public:
    PeriodTransaction();
    ~PeriodTransaction();
    PeriodTransaction(const PeriodTransaction&) = delete;
    PeriodTransaction& operator=(const PeriodTransaction&) = delete;
    void Commit();

private:
    TDatabase& db_;
    bool open_ = true;
};

} // namespace vkr
