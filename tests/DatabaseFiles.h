#pragma once
// What a folder's database file holds, read straight from the file with
// SQLite, past the dataset layer.

#include "platform/bde/DBTables.h"

#include <sqlite3.h>

#include <string>

namespace vkrtest {

// The first column of the first row of a statement, "<none>" without a row
// and "<null>" for NULL.
inline std::string FileValue(const std::string& folder, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "<none>";
    if (sqlite3_open_v2((folder + "/" + vkr::kDatabaseFileName).c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace vkrtest
