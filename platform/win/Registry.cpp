/*
 * Keeps a tree of keys and typed values in one SQLite file per root. A Registry object holds just
 * a root and the path of its open key; an operation that needs data asks store() for the
 * process-wide connection, takes that store's mutex and runs SQL through Stmt, with changes
 * wrapped in a WriteTx. Names and texts are Big5 outside and UTF-8 inside the file, converted at
 * this border. CheckSettingsStore looks at a file through a short-lived connection of its own and
 * belongs before the first store() call for that file, because shared connections stay open and
 * would follow a renamed file.
 */
#include "platform/win/Registry.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vkr {

namespace {

const char* RootFileName(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser:
        return "HKCU.sqlite";
    case RegRoot::LocalMachine:
        return "HKLM.sqlite";
    case RegRoot::ClassesRoot:
        return "HKCR.sqlite";
    }
    // Reached only by a value outside the enumeration, which falls back to the per-user file.
    return "HKCU.sqlite";
}

// These numbers are written to the type column of the files, so renumbering them would change the
// meaning of values already stored.
enum StoredType { kString = 1, kInteger = 2, kBinary = 3 };

// The SQLite text is read from the connection before the throw, because unwinding finalises
// statements or rolls back and may replace the connection's last error.
[[noreturn]] void Fail(sqlite3* db, const char* what) {
    std::string msg = B5("設定資料存取失敗：") + what;
    if (db) msg += std::string(" (") + sqlite3_errmsg(db) + ")";
    throw ERegistryError(msg);
}

// Makes each level in turn: "/a/b/" gives mkdir on "/a/", then "/a/b/", then the whole path once
// more. Results are ignored since existing levels fail as a matter of course; a folder that really
// could not be made shows up when the database is opened.
void MakeFolders(const std::string& folder) {
    std::string cur;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        cur += folder[i];
        if (folder[i] == '/' && cur.size() > 1) ::mkdir(cur.c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
}

// One prepared statement, finalised on scope exit.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) Fail(db, "prepare");
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Text(int i, const std::string& utf8) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries such as
        // U8(path), which are gone before Step() runs.
        sqlite3_bind_text(st_, i, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Blob(int i, const std::string& bytes) {
        sqlite3_bind_blob(st_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Int(int i, sqlite3_int64 v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        for (int tries = 0;; ++tries) {
            int rc = sqlite3_step(st_);
            if (rc == SQLITE_ROW) return true;
            if (rc == SQLITE_DONE) return false;
            // A lock held elsewhere is retried up to 200 times with 10 ms between, about 2 seconds
            // of sleeping on top of what the connection's own busy time-out waits. The reset makes
            // the statement runnable again and keeps its bound parameters.
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 200) {
                sqlite3_reset(st_);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            Fail(db_, "step");
        }
    }
    sqlite3_int64 ColInt(int i) { return sqlite3_column_int64(st_, i); }
    int ColType(int i) { return sqlite3_column_type(st_, i); }
    std::string ColBytes(int i) {
        // The pointer is fetched before the length, the order SQLite asks for. It is null for a
        // zero-length blob as well as for NULL, so both come back as an empty string.
        const void* p = sqlite3_column_blob(st_, i);
        int n = sqlite3_column_bytes(st_, i);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Runs SQL that gives no rows, with the same retry limits as Stmt::Step. The SQL itself becomes
// the "what" of the error text.
void Exec(sqlite3* db, const char* sql) {
    for (int tries = 0;; ++tries) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Fail(db, sql);
    }
}

// The store's tables and index, as it makes them.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS reg_key("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " parent TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS reg_key_parent ON reg_key(parent)",
    "CREATE TABLE IF NOT EXISTS reg_value("
    " id INTEGER PRIMARY KEY,"
    " key_id INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data,"
    " UNIQUE(key_id, name))",
};

// The definitions of the store's tables and index as a database holds them.
std::string SchemaText(sqlite3* db) {
    // Each object gives four lines: type, name, table and SQL. Sorting by name makes the text
    // independent of the order of creation, so two databases can be compared as plain strings.
    std::string out;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name IN "
                           "('reg_key', 'reg_value', 'reg_key_parent') ORDER BY name",
                           -1, &q, nullptr) != SQLITE_OK)
        Fail(db, "schema");
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW)
        for (int i = 0; i < 4; ++i) {
            const unsigned char* t = sqlite3_column_text(q, i);
            out += t ? reinterpret_cast<const char*>(t) : "";
            out += '\n';
        }
    // Finalised before the result is judged, so that the throwing path does not leave the
    // statement open.
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) Fail(db, "schema");
    return out;
}

// The same for a store made afresh.
const std::string& StoreSchemaText() {
    // Built once, by running kSchema in a memory database, because SQLite stores its own form of a
    // CREATE statement (without IF NOT EXISTS, for one) and the array could not be compared
    // directly. The comparison is exact: after any change to a definition in kSchema, files made
    // earlier no longer match, store() refuses them and CheckSettingsStore sets them aside.
    static const std::string text = [] {
        sqlite3* mem = nullptr;
        sqlite3_open(":memory:", &mem);
        for (const char* statement : kSchema)
            sqlite3_exec(mem, statement, nullptr, nullptr, nullptr);
        std::string t = SchemaText(mem);
        sqlite3_close(mem);
        return t;
    }();
    return text;
}

// A write transaction that rolls back unless committed.
class WriteTx {
public:
    // IMMEDIATE takes the write lock at the start, so what is looked up inside the transaction
    // cannot be changed by another program before the write. SQLite does not nest transactions, so
    // code that runs inside one, such as ensureKey, must not open another.
    explicit WriteTx(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
    ~WriteTx() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        Exec(db_, "COMMIT");
        // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
        done_ = true;
    }
    WriteTx(const WriteTx&) = delete;
    WriteTx& operator=(const WriteTx&) = delete;

private:
    sqlite3* db_;
    bool done_ = false;
};

// Names are kept as UTF-8 so that the files read well in any SQLite tool.
std::string U8(const std::string& big5) {
    return Big5ToUtf8(big5);
}

// A string value is kept as UTF-8 text when that gives back the same Big5
// bytes, otherwise as the raw bytes.
void BindStringValue(Stmt& s, int i, const std::string& big5) {
    // The conversion is tried both ways, since bytes that are not valid Big5 would be lost in
    // UTF-8. The storage class that results, text or blob, is what tells ReadString later whether
    // to convert back.
    std::string u = Big5ToUtf8(big5);
    if (Utf8ToBig5(u) == big5)
        s.Text(i, u);
    else
        s.Blob(i, big5);
}

// "A\B\C" gives "A\B", and a top-level "A" gives "", which is the path of the root's own row.
std::string ParentOf(const std::string& path) {
    std::size_t p = path.rfind('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string LastName(const std::string& path) {
    std::size_t p = path.rfind('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

} // namespace

// The open database of one root file; shared by every Registry object of the
// process that uses that file.
struct Registry::Store {
    sqlite3* db = nullptr;
    // Held by the Registry methods around their whole work, not by the members below. The open
    // transaction, the last row id and the change count belong to the connection, so threads
    // sharing it must not interleave.
    std::recursive_mutex mutex;

    // The path column is declared NOCASE, so the lookup ignores ASCII case. The path must already
    // be normalised, as it is compared as a whole.
    std::optional<sqlite3_int64> keyId(const std::string& path) {
        Stmt s(db, "SELECT id FROM reg_key WHERE path = ?1");
        s.Text(1, U8(path));
        if (s.Step()) return s.ColInt(0);
        return std::nullopt;
    }

    // Makes the key and its missing parents; inside a write transaction.
    sqlite3_int64 ensureKey(const std::string& path) {
        if (auto id = keyId(path)) return *id;
        // Parents come first. For "A\B" with nothing stored, the calls go to "A" and then to "",
        // whose row store() has put in, so the recursion stops there; the rows for "A" and "A\B"
        // are then inserted on the way back.
        if (!path.empty()) ensureKey(ParentOf(path));
        Stmt s(db, "INSERT INTO reg_key(path, parent, name) VALUES(?1, ?2, ?3)");
        s.Text(1, U8(path)).Text(2, U8(ParentOf(path))).Text(3, U8(LastName(path)));
        s.Step();
        // id is an INTEGER PRIMARY KEY and thus the row id itself, so this is the new key's id.
        return sqlite3_last_insert_rowid(db);
    }

    // Sets one value of key (made when missing) in its own transaction.
    template <class Bind>
    void writeValue(const std::string& key, const std::string& name, int type, Bind bind) {
        // bind is called after parameters 1 to 3 are set and must fill parameter 4, the data. A
        // key that was deleted while still open in some object is made again here.
        WriteTx tx(db);
        sqlite3_int64 id = ensureKey(key);
        // Overwriting updates the row in place instead of replacing it, so the value keeps its id,
        // and with it its place in GetValueNames, and the spelling of its name from the first
        // write.
        Stmt s(db, "INSERT INTO reg_value(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                   " ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data");
        s.Int(1, id).Text(2, U8(name)).Int(3, type);
        bind(s);
        s.Step();
        tx.Commit();
    }
};

namespace {

// Why a store's file cannot serve as it is: "" when it can (or is busy),
// else a short reason for the user. damaged is true when setting the file
// aside and starting afresh would help.
std::string StoreFault(const std::string& file, bool& damaged) {
    damaged = false;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {}; // a first start: the store is made
    if (S_ISDIR(st.st_mode)) return B5("是資料夾，不是設定資料檔");
    if (!S_ISREG(st.st_mode)) return B5("不是一般檔案");
    if (::access(file.c_str(), R_OK | W_OK) != 0) return B5("無法寫入（唯讀或沒有權限）");
    // SQLite creates its journal files beside the database, so a writable file in a folder that is
    // not writable would still fail.
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return B5("所在的資料夾無法寫入（唯讀或沒有權限）");
    sqlite3* db = nullptr;
    // Opened without the CREATE flag, so that the check itself never makes a file.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return B5("無法開啟");
    }
    sqlite3_busy_timeout(db, 10000);
    std::string fault;
    std::string result;
    sqlite3_stmt* q = nullptr;
    // Opening does not yet read the file; this is the first statement that does, so a file that is
    // no database is noticed here. The check answers with one row "ok" or with descriptions of
    // faults, of which the first is enough.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(q, 0);
            // Copied, because SQLite's text is gone once the statement is finalised.
            result = t ? reinterpret_cast<const char*>(t) : "";
        }
    }
    sqlite3_finalize(q);
    // The low byte is the primary result code; an extended code such as 267 (11 + 256) comes down
    // to 11, SQLITE_CORRUPT.
    const int code = rc & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || (rc == SQLITE_ROW && result != "ok")) {
        damaged = true;
        fault = B5("已損壞") + " (" + (rc == SQLITE_ROW ? result : std::string(sqlite3_errstr(rc))) + ")";
    } else if (rc == SQLITE_ROW) {
        try {
            const std::string schema = SchemaText(db);
            // An empty text means that none of the store's tables exist yet, as in a zero-length
            // file; store() will create them, so this is no fault.
            if (!schema.empty() && schema != StoreSchemaText()) {
                damaged = true;
                fault = B5("已損壞（資料表結構不符）");
            }
        } catch (const ERegistryError&) {
            damaged = true;
            fault = B5("已損壞");
        }
    } else if (code != SQLITE_BUSY && code != SQLITE_LOCKED) {
        fault = B5("無法讀取") + " (" + sqlite3_errstr(rc) + ")";
    }
    sqlite3_close(db);
    return fault;
}

} // namespace

SettingsStoreCheck CheckSettingsStore(RegRoot root) {
    SettingsStoreCheck c;
    const std::string folder = RegistryFolder();
    c.file = folder + RootFileName(root);
    MakeFolders(folder);
    bool damaged = false;
    const std::string fault = StoreFault(c.file, damaged);
    const std::string named = B5("設定資料檔 [ ") + Utf8ToBig5(c.file) + " ] ";
    if (fault.empty()) {
        c.usable = true;
        return c;
    }
    // The file is left in place, since setting it aside would not cure a matter of permissions or
    // file type.
    if (!damaged) {
        c.message = named + fault + B5("，程式無法執行。\r請排除後再重新啟動程式。");
        return c;
    }
    char stamp[32] = {0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    c.setAside = c.file + ".damaged-" + std::string(stamp);
    if (std::rename(c.file.c_str(), c.setAside.c_str()) != 0) {
        c.message = named + fault + B5("，且無法更名，程式無法執行。\r請排除後再重新啟動程式。");
        c.setAside.clear();
        return c;
    }
    // Journals must go along: one left under the old name would be taken as belonging to the fresh
    // database, and the damaged file would lose changes held only there. Results are ignored
    // because usually not all three exist.
    for (const char* journal : {"-wal", "-shm", "-journal"})
        std::rename((c.file + journal).c_str(), (c.setAside + journal).c_str());
    // Nothing is created at this point; the fresh file appears when store() first opens this root.
    c.usable = true;
    c.message = named + fault + B5("，已更名為 [ ") + Utf8ToBig5(c.setAside) +
                B5(" ]，程式將以新的設定資料啟動，先前的設定（如資料庫目錄 DBPath）請重新設定。");
    return c;
}

// Worked out anew at each call and ending in a separator, because callers append the file name
// directly.
std::string RegistryFolder() {
    std::string dir = GetEnv("VKR_REGISTRY_DIR");
    if (!dir.empty()) return IncludeTrailingSeparator(dir);
    return PathJoin(ConfigFolder(), "quvo/");
}

std::string RegistryFile(RegRoot root) {
    return RegistryFolder() + RootFileName(root);
}

Registry::Registry(RegRoot root) : root_(root) {}

Registry::~Registry() = default;

void Registry::SetRoot(RegRoot root) {
    // The open path belongs to the old root and would mean another key, or none, in the new one.
    CloseKey();
    root_ = root;
}

Registry::Store& Registry::store() {
    // One connection per file and process; a child made by fork opens its own
    // (a connection must not cross a fork), leaving the parent's untouched.
    // The map is never destroyed either, so that the connections stay
    // reachable (and usable) until the process has ended.
    static std::mutex mapMutex;
    static auto& stores = *new std::map<std::string, Store*>;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(mapMutex);
    // owner starts at 0, so the first call passes here too. After a fork a Registry object stays
    // usable in the child, since its methods ask store() for the connection each time instead of
    // keeping it.
    if (owner != ::getpid()) {
        stores.clear(); // the parent's connections are left alone, not closed
        owner = ::getpid();
    }
    std::string folder = RegistryFolder();
    std::string file = folder + RootFileName(root_);
    auto it = stores.find(file);
    if (it != stores.end()) return *it->second;

    MakeFolders(folder);
    auto* st = new Store; // lives for the rest of the process
    if (sqlite3_open_v2(file.c_str(), &st->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = B5("無法開啟設定資料：") + Utf8ToBig5(file);
        sqlite3_close(st->db);
        delete st;
        throw ERegistryError(msg);
    }
    // Set before the first statement, because another program may be creating the same file just
    // now.
    sqlite3_busy_timeout(st->db, 10000);
    try {
        // The tables first and the journal mode after them: a damaged file
        // is refused with nothing of it changed (the failed transaction is
        // rolled back).
        WriteTx tx(st->db);
        for (const char* statement : kSchema)
            Exec(st->db, statement);
        // A file whose tables say other than the store's (a damaged schema
        // text is still valid SQL, e.g. a key column no longer the row id)
        // would take writes it cannot read back: refused as damaged.
        if (SchemaText(st->db) != StoreSchemaText())
            throw ERegistryError(B5("設定資料檔已損壞（資料表結構不符）：") + Utf8ToBig5(file));
        // The row for the root itself. It lets OpenKey("") succeed and ends the recursion of
        // ensureKey; the UNIQUE path makes the insert do nothing on later starts.
        Exec(st->db, "INSERT OR IGNORE INTO reg_key(path, parent, name) VALUES('', '', '')");
        tx.Commit();
        // SQLite cannot switch to WAL inside a transaction, so this has to follow the commit.
        Exec(st->db, "PRAGMA journal_mode=WAL");
        Exec(st->db, "PRAGMA synchronous=NORMAL");
    } catch (...) {
        // The transaction object has been destroyed by now, so its rollback ran on a connection
        // that was still open.
        sqlite3_close(st->db);
        delete st;
        throw;
    }
    // Entered only after full success; a failed attempt leaves no entry, and the next call tries
    // again.
    stores[file] = st;
    return *st;
}

std::string Registry::NormaliseKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '/' || c == '\\') {
            // A separator is added only after a name, which drops leading and doubled ones; the
            // loop below removes a trailing one. "/Software//Quvo/" becomes "Software\Quvo".
            if (!out.empty() && out.back() != '\\') out += '\\';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

namespace {

// A key path taken from the root when it starts with a separator or no key is
// open, else from the open key.
std::string Resolve(bool open, const std::string& current, const std::string& key) {
    // Tested on the raw text, because normalising removes the leading separator. With
    // "Software\Quvo" open, "Vkr" gives "Software\Quvo\Vkr", "\Vkr" gives "Vkr", and "" gives the
    // open key itself.
    bool absolute = !key.empty() && (key[0] == '\\' || key[0] == '/');
    std::string rel = Registry::NormaliseKey(key);
    if (absolute || !open || current.empty()) return rel;
    return rel.empty() ? current : current + "\\" + rel;
}

} // namespace

bool Registry::OpenKey(const std::string& key, bool canCreate) {
    std::string path = Resolve(open_, current_, key);
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    // This first look takes no write lock, so opening an existing key does not wait for writers.
    // If another program makes the key in between, ensureKey finds it when it looks again inside
    // the transaction. On false, the key that was open before stays open.
    if (!st.keyId(path)) {
        if (!canCreate) return false;
        WriteTx tx(st.db);
        st.ensureKey(path);
        tx.Commit();
    }
    current_ = path;
    open_ = true;
    return true;
}

void Registry::CloseKey() {
    open_ = false;
    current_.clear();
}

bool Registry::KeyExists(const std::string& key) {
    std::string path = Resolve(open_, current_, key);
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    return st.keyId(path).has_value();
}

bool Registry::DeleteKey(const std::string& key) {
    std::string path = Resolve(open_, current_, key);
    if (path.empty()) return false; // the root itself stays
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    WriteTx tx(st.db);
    // Leaving here rolls back the still empty transaction.
    if (!st.keyId(path)) return false;
    // Matches the key itself and all paths that continue it with a separator: for "A\B" that is
    // "A\B\C" but not "A\BC". Comparing with substr rather than LIKE keeps "%" and "_" in names as
    // ordinary characters.
    const char* match = "(path = ?1 OR (length(path) > length(?1) AND substr(path, 1, length(?1) + 1) = ?1 "
                        "|| '\\' COLLATE NOCASE))";
    {
        // Values go first, since their rows are found through the key rows that the next statement
        // removes.
        Stmt s(st.db, (std::string("DELETE FROM reg_value WHERE key_id IN (SELECT id FROM reg_key WHERE ") +
                       match + ")")
                          .c_str());
        s.Text(1, U8(path));
        s.Step();
    }
    {
        Stmt s(st.db, (std::string("DELETE FROM reg_key WHERE ") + match).c_str());
        s.Text(1, U8(path));
        s.Step();
    }
    tx.Commit();
    // An object whose open key was deleted keeps it open; a write makes it again.
    return true;
}

void Registry::requireKey() const {
    // Tests open_ and not the path, because an empty path is also that of the opened root.
    if (!open_) throw ERegistryError(B5("設定資料：尚未開啟機碼"));
}

bool Registry::ValueExists(const std::string& name) {
    return GetDataType(name) != RegDataType::Unknown;
}

RegDataType Registry::GetDataType(const std::string& name) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    Stmt s(
        st.db,
        "SELECT v.type FROM reg_value v JOIN reg_key k ON k.id = v.key_id WHERE k.path = ?1 AND v.name = ?2");
    s.Text(1, U8(current_)).Text(2, U8(name));
    // No row means a missing value or a key deleted since it was opened; both answer Unknown,
    // which ValueExists turns into false.
    if (!s.Step()) return RegDataType::Unknown;
    switch (s.ColInt(0)) {
    case kString:
        return RegDataType::String;
    case kInteger:
        return RegDataType::Integer;
    case kBinary:
        return RegDataType::Binary;
    }
    return RegDataType::Unknown;
}

namespace {

// type is the kind the value was written as, storage the SQLite class its data is held in. number
// is filled for integer storage, bytes for the rest.
struct Found {
    bool found = false;
    int type = 0;
    int storage = 0;
    std::string bytes;
    sqlite3_int64 number = 0;
};

// A missing value is returned with found false, leaving it to the callers whether that is an
// error: ReadInteger throws, the string and binary reads give "".
Found ReadValue(sqlite3* db, const std::string& key, const std::string& name) {
    Found f;
    Stmt s(db,
           "SELECT v.type, v.data FROM reg_value v JOIN reg_key k ON k.id = v.key_id WHERE k.path = ?1 AND "
           "v.name = ?2");
    s.Text(1, U8(key)).Text(2, U8(name));
    if (!s.Step()) return f;
    f.found = true;
    f.type = static_cast<int>(s.ColInt(0));
    f.storage = s.ColType(1);
    if (f.storage == SQLITE_INTEGER)
        f.number = s.ColInt(1);
    else
        f.bytes = s.ColBytes(1);
    return f;
}

} // namespace

std::string Registry::ReadString(const std::string& name) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    Found f = ReadValue(st.db, current_, name);
    if (!f.found) return {};
    if (f.type != kString) throw ERegistryError(B5("設定值型態不符：") + name);
    return f.storage == SQLITE_TEXT ? Utf8ToBig5(f.bytes) : f.bytes;
}

void Registry::WriteString(const std::string& name, const std::string& value) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    st.writeValue(current_, name, kString, [&](Stmt& s) { BindStringValue(s, 4, value); });
}

std::int32_t Registry::ReadInteger(const std::string& name) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    Found f = ReadValue(st.db, current_, name);
    // The storage is checked as well as the type, so that data held in another form is refused
    // instead of being read as 0.
    if (!f.found || f.type != kInteger || f.storage != SQLITE_INTEGER)
        throw ERegistryError(B5("設定值型態不符：") + name);
    return static_cast<std::int32_t>(f.number);
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    st.writeValue(current_, name, kInteger, [&](Stmt& s) { s.Int(4, value); });
}

std::string Registry::ReadBinaryData(const std::string& name) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    Found f = ReadValue(st.db, current_, name);
    if (!f.found) return {};
    if (f.type != kBinary) throw ERegistryError(B5("設定值型態不符：") + name);
    return f.bytes;
}

void Registry::WriteBinaryData(const std::string& name, const std::string& bytes) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    st.writeValue(current_, name, kBinary, [&](Stmt& s) { s.Blob(4, bytes); });
}

bool Registry::DeleteValue(const std::string& name) {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    WriteTx tx(st.db);
    Stmt s(st.db,
           "DELETE FROM reg_value WHERE name = ?2 AND key_id = (SELECT id FROM reg_key WHERE path = ?1)");
    s.Text(1, U8(current_)).Text(2, U8(name));
    s.Step();
    // Read before anything else changes rows on this connection. A missing key makes the subquery
    // NULL, which matches no row and gives false.
    bool gone = sqlite3_changes(st.db) > 0;
    tx.Commit();
    return gone;
}

std::vector<std::string> Registry::GetKeyNames() {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    std::vector<std::string> out;
    // The root's row has an empty parent too, so without the path test the root would be listed as
    // its own child.
    Stmt s(st.db, "SELECT name FROM reg_key WHERE parent = ?1 AND path <> '' ORDER BY id");
    s.Text(1, U8(current_));
    while (s.Step())
        out.push_back(Utf8ToBig5(s.ColBytes(0)));
    return out;
}

std::vector<std::string> Registry::GetValueNames() {
    requireKey();
    Store& st = store();
    std::lock_guard<std::recursive_mutex> lock(st.mutex);
    std::vector<std::string> out;
    Stmt s(
        st.db,
        "SELECT v.name FROM reg_value v JOIN reg_key k ON k.id = v.key_id WHERE k.path = ?1 ORDER BY v.id");
    s.Text(1, U8(current_));
    while (s.Step())
        out.push_back(Utf8ToBig5(s.ColBytes(0)));
    return out;
}

std::string MachineSetting(const std::string& envName, const std::string& key, const std::string& name) {
    std::string env = GetEnv(envName.c_str());
    if (!env.empty()) return env;
    // Opening the store creates the HKLM file if there is none, even though the key is not
    // created. The catch also covers a value of another type, which then counts as no value.
    try {
        Registry reg(RegRoot::LocalMachine);
        if (reg.OpenKey(key, false)) return reg.ReadString(name);
    } catch (const Exception&) {
        // an unreadable store gives no value
    }
    return {};
}

} // namespace vkr
