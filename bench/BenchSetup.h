#pragma once
// The scratch installation the data-entry benchmarks run on: a folder below
// the temp folder with the installed code data and one empty period folder.

#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"

#include <filesystem>
#include <string>

namespace benchsetup {

// Runs a statement that returns no rows on the named database.
inline void Exec(const char* db, const std::string& sql) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    q.ExecSQL();
}

// Makes <temp>/<name> afresh with DB/CODE (the installed code data) and an
// empty DB/<period>; returns the folder.
inline std::string FreshInstallation(const char* name, const std::string& period) {
    const std::string root = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/DB/" + period);
    vkr::InstallCodeData(root + "/DB/CODE", vkr::CodeDataFolder());
    return root;
}

} // namespace benchsetup
