#pragma once
// One open database file (a folder's tables, or an in-memory table) shared by
// every database name, table and query that uses it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bde/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vkr {

// Text at the engine's edge: Big5 inside the suite, UTF-8 in the files.
std::string ToStore(const std::string& big5);
std::string FromStore(const char* utf8, size_t n);

void BindValue(sqlite3_stmt* st, int index, const Value& v);
Value ColumnValue(sqlite3_stmt* st, int col);

// A prepared statement, finalized with its owner.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* st) : st_(st) {}
    ~Statement();
    Statement(Statement&& o) noexcept : st_(o.st_) { o.st_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }
    void Reset();

private:
    sqlite3_stmt* st_ = nullptr;
};

struct ColumnDef {
    std::string name;
    std::string decl;
    TFieldType type = ftString;
    int size = 0;
    int pk = 0; // 1-based position in the primary key, 0 when not a key column
};

struct TableDef {
    std::string name; // as stored
    std::vector<ColumnDef> columns;
    std::vector<std::string> key; // primary key columns in key order
};

class Connection {
public:
    // The database file of a folder, shared while anybody holds it. An
    // existing file that is not a database (or is cut short) raises an error
    // that names it and is left as it is.
    static std::shared_ptr<Connection> ForFolder(const std::string& folder);
    static std::shared_ptr<Connection> InMemory();
    ~Connection();

    sqlite3* db() const { return db_; }
    const std::string& File() const { return file_; }
    const std::string& Folder() const { return folder_; }

    // Prepares a statement already in the engine's dialect; a table that is
    // not here but in another open folder gets that folder attached.
    Statement Prepare(const std::string& sql);
    // Steps a statement to its end (raising on error); returns the changes.
    int64_t Run(sqlite3_stmt* st);
    void Exec(const std::string& sql);

    // Before any write outside an explicit transaction: open read cursors
    // are finished so that no stale snapshot blocks the write.
    void BeforeWrite();
    void RegisterStream(void* owner, std::function<void()> stop);
    void UnregisterStream(void* owner);
    // Statements kept by their owners between runs: release() finalizes the
    // owner's statement; it is called when the connection closes first.
    void RegisterKept(void* owner, std::function<void()> release);
    void UnregisterKept(void* owner);

    void Begin();
    void Commit();
    void Rollback();
    // Runs `then` once the current transaction has been committed or rolled
    // back (work that the rollback would otherwise undo).
    void AfterTransaction(std::function<void()> then);
    bool InTransaction() const { return inTransaction_; }

    [[noreturn]] void Fail(int rc, const std::string& context = {});

    // The stored table of that name (any case, ".DB" optional), or null.
    const TableDef* Table(const std::string& name);
    void SchemaChanged() { tables_.clear(); }

private:
    Connection() = default;
    void Setup();
    bool TryAttach(const std::string& table);
    void RunAfterTransaction();

    sqlite3* db_ = nullptr;
    std::string file_;
    std::string folder_;
    bool inTransaction_ = false;
    std::map<void*, std::function<void()>> streams_;
    std::map<void*, std::function<void()>> kept_;
    std::vector<std::function<void()>> afterTransaction_;
    std::map<std::string, TableDef> tables_;
    std::vector<std::string> attached_;
};

// The page cache of each database file, in KiB: the setting VKR_DB_CACHE_MIB
// (2 to 4096 MiB), else kDefaultPageCacheMiB.
inline constexpr int kDefaultPageCacheMiB = 64;
int PageCacheKiB();

// Folders the database names point at (used to find tables for attaching).
std::vector<std::string> KnownFolders();
void SetKnownFoldersProvider(std::vector<std::string> (*provider)());
// Database roots that other machines reach too (the shared-database
// setting): folders under them are opened with a rollback journal instead
// of WAL, which needs memory shared on one host.
void SetSharedDatabaseRoot(const std::string& root, bool shared = true);
bool IsUnderSharedRoot(const std::string& folder);

} // namespace vkr
