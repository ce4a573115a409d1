/*
 * Keeps one shared SQLite connection per database folder and translates between the program's Big5
 * text and the UTF-8 held in the file. ForFolder reuses a live connection from the pool or opens
 * the file, checks its header and sets the journal mode; after that, statements go through
 * Prepare, and Exec and Run step them to the end. Prepare can attach another known folder's
 * database when a table is missing. Readers register a stop callback, which BeforeWrite and
 * Rollback call, and work queued by AfterTransaction runs once the transaction ends. Engine errors
 * reach Fail, which turns them into EDBEngineError.
 */
#include "platform/bde/Connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/bde/DBTables.h"
#include "platform/bde/LocalSql.h"
#include "platform/core/Big5.h"

namespace vkr {

namespace {

// How long a statement waits for another program's lock before it fails.
constexpr int kBusyTimeoutMs = 30000;

// Bytes below 0x80 are the same in Big5 and UTF-8, so a true answer lets callers skip the
// conversion. An empty text counts as ASCII.
bool IsAscii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// Orders texts as their Big5 bytes.
int Big5Collate(void*, int n1, const void* p1, int n2, const void* p2) {
    const char* a = static_cast<const char*>(p1);
    const char* b = static_cast<const char*>(p2);
    // With both sides ASCII the stored bytes already compare as Big5 would. If one is a prefix of
    // the other, the shorter comes first: "AB" against "ABC" compares two equal bytes and gives 2
    // - 3 = -1. One non-ASCII side is enough to convert both.
    if (IsAscii(a, static_cast<size_t>(n1)) && IsAscii(b, static_cast<size_t>(n2))) {
        int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
        return c != 0 ? c : n1 - n2;
    }
    std::string x = Utf8ToBig5(std::string_view(a, static_cast<size_t>(n1)));
    std::string y = Utf8ToBig5(std::string_view(b, static_cast<size_t>(n2)));
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Guards the pool, which is keyed by the UTF-8 file path. The pool holds weak pointers, so it
// never keeps a connection open by itself; an expired entry stays until the same file is opened
// again and overwrites it.
std::mutex gPoolMutex;
std::map<std::string, std::weak_ptr<Connection>>& Pool() {
    static std::map<std::string, std::weak_ptr<Connection>> pool;
    return pool;
}

std::vector<std::string> (*gFoldersProvider)() = nullptr;

std::string FileMessage(const std::string& file) {
    return B5("資料庫檔案無法讀取（不是資料庫檔案或檔案已損壞）：") + Utf8ToBig5(file);
}

// An existing file that does not start as a database file, or is shorter than
// its header says, is refused before the engine writes to it. The header is
// read through the engine's own handle of the file: opening and closing a
// second handle would drop every lock this program holds on the file (POSIX
// locks belong to the process), so another program could fold or remove the
// write-ahead log under a connection still in use.
void CheckExistingFile(sqlite3* db, const std::string& file) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return;
    sqlite3_int64 size = 0;
    // A size of zero is a database just created by the open call, so it passes without a header.
    if (f->pMethods->xFileSize(f, &size) != SQLITE_OK || size == 0) return;
    unsigned char h[100] = {};
    const int rc = f->pMethods->xRead(f, h, sizeof h, 0);
    if (rc != SQLITE_OK || std::memcmp(h, "SQLite format 3\0", 16) != 0)
        throw EDBEngineError(FileMessage(file), SQLITE_NOTADB);
    // The page size is big-endian: bytes 0x10 0x00 give 4096. 65536 does not fit two bytes and is
    // stored as 1.
    uint32_t pageSize = (static_cast<uint32_t>(h[16]) << 8) | h[17];
    if (pageSize == 1) pageSize = 65536;
    uint32_t pages = (static_cast<uint32_t>(h[28]) << 24) | (static_cast<uint32_t>(h[29]) << 16) |
                     (static_cast<uint32_t>(h[30]) << 8) | h[31];
    // The page count in the header holds only if the change counter at offset 24 equals the copy
    // at offset 92; otherwise the length test is skipped. Ten pages of 4096 bytes need 40960
    // bytes, so a file of 36864 is refused, while a longer file passes. The product is taken in 64
    // bits so that it cannot wrap.
    bool sizeValid = std::memcmp(h + 24, h + 92, 4) == 0;
    if (pageSize < 512 || (sizeValid && pages > 0 &&
                           static_cast<uint64_t>(pages) * pageSize > static_cast<uint64_t>(size)))
        throw EDBEngineError(FileMessage(file), SQLITE_CORRUPT);
}

} // namespace

std::string ToStore(const std::string& big5) {
    if (IsAscii(big5.data(), big5.size())) return big5;
    return Big5ToUtf8(big5);
}

std::string FromStore(const char* utf8, size_t n) {
    if (IsAscii(utf8, n)) return std::string(utf8, n);
    return Utf8ToBig5(std::string_view(utf8, n));
}

void BindValue(sqlite3_stmt* st, int index, const Value& v) {
    switch (v.kind) {
    case Value::Null:
        sqlite3_bind_null(st, index);
        break;
    case Value::Int:
        sqlite3_bind_int64(st, index, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(st, index, v.d);
        break;
    case Value::Text:
        if (IsAscii(v.s.data(), v.s.size())) {
            sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        } else {
            // The converted text dies at the end of this block, so SQLITE_TRANSIENT is needed to
            // make the engine take its own copy.
            std::string u = Big5ToUtf8(v.s);
            sqlite3_bind_text(st, index, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        }
        break;
    }
}

Value ColumnValue(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return Value::FromInt(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT:
        return Value::FromReal(sqlite3_column_double(st, col));
    case SQLITE_TEXT: {
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form
        // just returned.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return Value::FromText(FromStore(p, static_cast<size_t>(sqlite3_column_bytes(st, col))));
    }
    case SQLITE_BLOB: {
        // A blob passes through without conversion. The engine gives a null pointer for one of
        // zero length, which becomes an empty text.
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        return Value::FromText(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, col))));
    }
    default:
        return Value();
    }
}

Statement::~Statement() {
    if (st_) sqlite3_finalize(st_);
}

// The old statement is finalized before the new one is taken over, and the source is emptied so
// that only one object finalizes it. Without the self-assignment test the handle would be
// finalized and then kept.
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (st_) sqlite3_finalize(st_);
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

// sqlite3_reset leaves the bound values in place, so they are cleared separately; a parameter not
// bound again then reads as NULL.
void Statement::Reset() {
    if (st_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

int PageCacheKiB() {
    // Worked out once per process, so a later change of the variable has no effect. A value of
    // "64" gives 65536 KiB; text that is not a number parses as 0 and is raised to 2 MiB.
    static const int kib = [] {
        const char* v = std::getenv("VKR_DB_CACHE_MIB");
        long mib = v && *v ? std::strtol(v, nullptr, 10) : kDefaultPageCacheMiB;
        if (mib < 2) mib = 2;
        if (mib > 4096) mib = 4096;
        return static_cast<int>(mib * 1024);
    }();
    return kib;
}

namespace {
std::vector<std::string>& SharedRoots() {
    static std::vector<std::string> roots;
    return roots;
}
} // namespace

// Only connections opened afterwards are affected, because Setup reads the roots once per
// connection. Adding a root twice keeps one entry, and removing an unknown one does nothing.
void SetSharedDatabaseRoot(const std::string& root, bool shared) {
    std::string r = NormalizeFolder(root);
    auto& roots = SharedRoots();
    auto it = std::find(roots.begin(), roots.end(), r);
    if (shared && it == roots.end()) roots.push_back(r);
    if (!shared && it != roots.end()) roots.erase(it);
}

bool IsUnderSharedRoot(const std::string& folder) {
    std::string f = NormalizeFolder(folder);
    // The slash test keeps the match on whole folder names: the root "/data/a" covers "/data/a/b"
    // but not "/data/ab".
    for (const auto& r : SharedRoots())
        if (f == r || (f.size() > r.size() && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/'))
            return true;
    return false;
}

std::vector<std::string> KnownFolders() {
    return gFoldersProvider ? gFoldersProvider() : std::vector<std::string>{};
}
void SetKnownFoldersProvider(std::vector<std::string> (*provider)()) {
    gFoldersProvider = provider;
}

std::shared_ptr<Connection> Connection::ForFolder(const std::string& folderIn) {
    std::string folder = NormalizeFolder(folderIn);
    std::string folderUtf8 = ToStore(folder);
    std::string file = (folderUtf8.empty() ? std::string(".") : folderUtf8) + "/" + kDatabaseFileName;
    // Held until the new connection is in the pool, so that two callers asking for the same folder
    // at once cannot both open its file.
    std::lock_guard<std::mutex> lock(gPoolMutex);
    auto it = Pool().find(file);
    if (it != Pool().end())
        if (auto c = it->second.lock()) return c;
    struct stat sb {};
    if (::stat(folderUtf8.empty() ? "." : folderUtf8.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        throw EDBEngineError(B5("資料庫目錄不存在：") + folder);
    std::shared_ptr<Connection> c(new Connection());
    // Set before the open, since Fail builds its messages from these two and Setup chooses the
    // journal mode by them.
    c->file_ = file;
    c->folder_ = folder;
    int rc = sqlite3_open_v2(file.c_str(), &c->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) c->Fail(rc);
    CheckExistingFile(c->db_, file);
    c->Setup();
    Pool()[file] = c;
    return c;
}

// Each call gives a separate, empty database that is not entered in the pool.
std::shared_ptr<Connection> Connection::InMemory() {
    std::shared_ptr<Connection> c(new Connection());
    c->file_ = ":memory:";
    int rc = sqlite3_open_v2(":memory:", &c->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) c->Fail(rc);
    c->Setup();
    return c;
}

void Connection::Setup() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Registered before any statement runs, because a statement that needs a BIG5 column's order
    // fails while the collation is unknown.
    sqlite3_create_collation(db_, "BIG5", SQLITE_UTF8, nullptr, Big5Collate);
    if (file_ != ":memory:") {
        if (IsUnderSharedRoot(folder_)) {
            // A folder that other machines reach: WAL needs memory shared on
            // one host, so the rollback journal with full syncs is used and
            // the busy time-out waits for the other machines' writes.
            Exec("PRAGMA journal_mode=DELETE");
            Exec("PRAGMA synchronous=FULL");
        } else {
            // Readers never block the writer and a killed program leaves every
            // committed transaction in place.
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=NORMAL");
        }
        // Bulk loads into tables with several indexes slow down badly once
        // the indexes outgrow the page cache; pages are only taken as used.
        Exec("PRAGMA cache_size=-" + std::to_string(PageCacheKiB()));
        // Reads the schema now, so that a damaged file is reported at once.
        Exec("SELECT count(*) FROM sqlite_master");
    }
}

Connection::~Connection() {
    // Kept statements are finalized first, so that the file really closes.
    auto kept = std::move(kept_);
    // The loop runs over the moved-out map, so a release callback may call UnregisterKept without
    // disturbing it.
    for (auto& [owner, release] : kept)
        release();
    if (db_) sqlite3_close_v2(db_);
}

// Every path throws. The order of the tests matters: key violations first, then damage, then a
// full disk before missing rights, and the general open and I/O messages only when no closer cause
// was found.
void Connection::Fail(int rc, const std::string& context) {
    int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE)
        throw EDBEngineError("Key violation.", ext);
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff gives 10, SQLITE_IOERR.
    int prim = rc & 0xff;
    if (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT) throw EDBEngineError(FileMessage(file_), rc);
    // A folder that cannot be written or a full disk is said as such, with
    // the folder, whatever statement met it.
    const bool storage = prim == SQLITE_FULL || prim == SQLITE_READONLY || prim == SQLITE_PERM ||
                         prim == SQLITE_CANTOPEN || prim == SQLITE_IOERR;
    // The operating system's error tells apart causes that the engine reports alike, so an I/O
    // error with ENOSPC is still reported as a full disk.
    const int sys = storage && db_ ? sqlite3_system_errno(db_) : 0;
    const std::string where = B5("：") + (folder_.empty() ? Utf8ToBig5(file_) : folder_);
    if (storage && (prim == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT))
        throw EDBEngineError(B5("磁碟空間已滿，無法寫入資料庫目錄") + where, SQLITE_FULL);
    if (storage &&
        (prim == SQLITE_READONLY || prim == SQLITE_PERM || sys == EROFS || sys == EACCES || sys == EPERM))
        throw EDBEngineError(B5("資料庫目錄無法寫入（唯讀或沒有權限）") + where, SQLITE_READONLY);
    if (prim == SQLITE_CANTOPEN)
        throw EDBEngineError(B5("資料庫目錄中的資料庫檔無法開啟或建立") + where, SQLITE_CANTOPEN);
    if (prim == SQLITE_IOERR) throw EDBEngineError(B5("資料庫目錄讀寫時磁碟發生錯誤") + where, SQLITE_IOERR);
    std::string msg = db_ ? Utf8ToBig5(sqlite3_errmsg(db_)) : std::string(sqlite3_errstr(rc));
    if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED) msg += " (" + Utf8ToBig5(file_) + ")";
    if (!context.empty()) msg += "\r\n" + context;
    throw EDBEngineError(msg, rc);
}

Statement Connection::Prepare(const std::string& sql) {
    // Each failed attempt can attach one more folder. A join over tables in two other folders
    // fails twice, attaches one each time, and succeeds on the third attempt. The limit ends the
    // loop if tables keep being reported missing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        if (rc == SQLITE_OK) return Statement(st);
        std::string err = sqlite3_errmsg(db_);
        const std::string marker = "no such table: ";
        if (err.rfind(marker, 0) == 0 && TryAttach(err.substr(marker.size()))) continue;
        Fail(rc, Utf8ToBig5(sql));
    }
    Fail(SQLITE_ERROR, Utf8ToBig5(sql));
}

bool Connection::TryAttach(const std::string& table) {
    // Nothing is attached during a transaction, so a table in another folder is then found only if
    // that folder was attached before.
    if (file_ == ":memory:" || inTransaction_) return false;
    for (const auto& folder : KnownFolders()) {
        std::string f = ToStore(NormalizeFolder(folder)) + "/" + kDatabaseFileName;
        if (f == file_) continue;
        bool already = false;
        for (auto& a : attached_)
            if (a == f) already = true;
        if (already) continue;
        struct stat sb {};
        if (::stat(f.c_str(), &sb) != 0) continue;
        // Look into the file before attaching it.
        sqlite3* probe = nullptr;
        bool has = false;
        if (sqlite3_open_v2(f.c_str(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(probe, kBusyTimeoutMs);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(probe,
                                   "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE",
                                   -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
                has = sqlite3_step(st) == SQLITE_ROW;
                sqlite3_finalize(st);
            }
        }
        // Also needed after a failed open, which normally still hands out a handle.
        sqlite3_close_v2(probe);
        if (!has) continue;
        BeforeWrite();
        // The number follows the count of attached files, so the first becomes folder1 and the
        // next folder2. The path is bound as a parameter and needs no quoting.
        std::string alias = "folder" + std::to_string(attached_.size() + 1);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, ("ATTACH DATABASE ? AS " + alias).c_str(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(st, 1, f.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return false;
        attached_.push_back(f);
        return true;
    }
    return false;
}

int64_t Connection::Run(sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(st);
        Fail(rc);
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE. Other statements leave the engine's
    // counter as it was, so the result has meaning only after one of those three.
    return sqlite3_changes64(db_);
}

void Connection::Exec(const std::string& sql) {
    Statement st = Prepare(sql);
    Run(st.get());
}

void Connection::BeforeWrite() {
    if (inTransaction_) return;
    // Loops over a copy because a stop callback may unregister its owner, which would erase the
    // entry being visited. Inside a transaction the streams are left running.
    auto copy = streams_;
    for (auto& [owner, stop] : copy)
        stop();
}

void Connection::RegisterStream(void* owner, std::function<void()> stop) {
    streams_[owner] = std::move(stop);
}
void Connection::UnregisterStream(void* owner) {
    streams_.erase(owner);
}

void Connection::RegisterKept(void* owner, std::function<void()> release) {
    kept_[owner] = std::move(release);
}
void Connection::UnregisterKept(void* owner) {
    kept_.erase(owner);
}

void Connection::Begin() {
    if (inTransaction_) throw EDBEngineError("A transaction is already active");
    BeforeWrite();
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not at the first change. The flag is set only once this succeeds.
    Exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void Connection::Commit() {
    if (!inTransaction_) throw EDBEngineError("No transaction is active");
    Exec("COMMIT");
    // Cleared only after COMMIT succeeds; if it throws, the transaction still counts as active and
    // Rollback can end it.
    inTransaction_ = false;
    RunAfterTransaction();
}

void Connection::Rollback() {
    if (!inTransaction_) return;
    inTransaction_ = false;
    // Streams are stopped before ROLLBACK, since a read still under way could otherwise fail with
    // an abort at its next step.
    auto copy = streams_;
    for (auto& [owner, stop] : copy)
        stop();
    Exec("ROLLBACK");
    RunAfterTransaction();
}

// Queued work runs after a commit and after a rollback alike. When no transaction is active it
// waits for the end of the next one.
void Connection::AfterTransaction(std::function<void()> then) {
    afterTransaction_.push_back(std::move(then));
}

void Connection::RunAfterTransaction() {
    // The queue is emptied before the calls, so work queued by a callback waits for the next
    // transaction and does not extend this loop.
    auto pending = std::move(afterTransaction_);
    afterTransaction_.clear();
    for (auto& then : pending)
        then();
}

// Definitions are cached under the upper-case name. A missing table gives null and is not
// remembered, so it is found once created. Only this connection's main database is searched, not
// attached ones.
const TableDef* Connection::Table(const std::string& nameIn) {
    std::string name = BareTableName(nameIn);
    std::string key = UpperAscii(name);
    auto it = tables_.find(key);
    if (it != tables_.end()) return &it->second;
    Statement st = Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    BindValue(st.get(), 1, Value::FromText(name));
    if (sqlite3_step(st.get()) != SQLITE_ROW) return nullptr;
    TableDef def;
    // Takes the spelling stored in the schema, and copies it before Reset makes the engine's
    // pointer invalid.
    def.name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    st.Reset();
    std::string q = def.name;
    Statement info = Prepare("PRAGMA table_info(\"" + q + "\")");
    int rc;
    std::vector<std::pair<int, std::string>> keyCols;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        ColumnDef c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        const unsigned char* d = sqlite3_column_text(info.get(), 2);
        c.decl = d ? reinterpret_cast<const char*>(d) : "";
        TypeFromDecl(c.decl, c.type, c.size);
        if (c.type == ftUnknown) c.type = ftString, c.size = 255;
        // The position within the primary key, counted from 1, or 0 for a column outside it.
        c.pk = sqlite3_column_int(info.get(), 5);
        if (c.pk > 0) keyCols.emplace_back(c.pk, c.name);
        def.columns.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE) Fail(rc);
    // Puts the key columns in key order, not table order: with columns A, B and PRIMARY KEY (B,
    // A), the pairs (2, A), (1, B) sort to B, A.
    std::sort(keyCols.begin(), keyCols.end());
    for (auto& k : keyCols)
        def.key.push_back(k.second);
    return &(tables_[key] = std::move(def));
}

} // namespace vkr
