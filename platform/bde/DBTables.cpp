/*
 * Implements the database, table and query objects over SQLite connections. A TDatabase maps a
 * registered name to a folder, and the datasets get their shared connection through ConnectionFor.
 * TTable keeps an ordered list of row ids and fetches records by position, while TQuery holds the
 * result rows themselves. Both read lazily from a running statement and register a callback with
 * the connection. Every write therefore calls BeforeWrite first, so that half-read results are
 * finished before the data changes under them.
 */
#include "platform/bde/DBTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "platform/bde/Connection.h"
#include "platform/bde/LocalSql.h"
#include "platform/core/Big5.h"

using vkr::Connection;
using vkr::Statement;
using vkr::Value;

namespace {

// The list holds plain pointers and owns nothing: SetDatabaseName adds an entry and the destructor
// removes it. Being a function-local static, it exists as soon as the first TDatabase constructor
// asks for it, so a TDatabase that is itself a global can register and unregister in any file
// order.
std::vector<TDatabase*>& Registry() {
    static std::vector<TDatabase*> r;
    return r;
}

// Built anew at each call, so the answer follows every renaming, path change and destruction of a
// TDatabase. Databases without a path are left out.
std::vector<std::string> RegisteredFolders() {
    std::vector<std::string> out;
    for (auto* d : Registry())
        if (!d->Path().empty()) out.push_back(d->Path());
    return out;
}

// The constructor of the one global instance hands RegisteredFolders to the connection layer
// during static initialization, so no start-up code has to call it.
struct ProviderInit {
    ProviderInit() { vkr::SetKnownFoldersProvider(&RegisteredFolders); }
} gProviderInit;

// Makes an SQL identifier of any name, including one with spaces or a reserved word. A quote
// inside the name is doubled: A"B becomes "A""B". Values do not go through here, they are bound as
// parameters.
std::string Quote(const std::string& name) {
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The name comes without its colon. SQLite answers index 0 for a name the statement does not
// contain, and such a value is skipped, so a caller may offer more parameters than the text uses.
void BindNamed(sqlite3_stmt* st, const std::string& name, const Value& v) {
    int idx = sqlite3_bind_parameter_index(st, (":" + name).c_str());
    if (idx > 0) vkr::BindValue(st, idx, v);
}

// Splits a field list at semicolons, trims blanks around each name and drops empty parts: "BAN;
// SEQ;" gives BAN and SEQ. The loop runs while b <= s.size(), so a trailing semicolon yields one
// last empty part, which is dropped too.
std::vector<std::string> SplitNames(const std::string& s) {
    std::vector<std::string> out;
    size_t b = 0;
    while (b <= s.size()) {
        size_t e = s.find(';', b);
        if (e == std::string::npos) e = s.size();
        std::string n = s.substr(b, e - b);
        while (!n.empty() && n.back() == ' ')
            n.pop_back();
        while (!n.empty() && n.front() == ' ')
            n.erase(0, 1);
        if (!n.empty()) out.push_back(n);
        b = e + 1;
    }
    return out;
}

// A value converted for storing in a column of the given type.
Value ForColumn(const Value& v, TFieldType type) {
    // Only texts are converted; integers, reals and nulls pass as they are. For a float or integer
    // column an empty text becomes null rather than 0, and a text that is no number makes
    // StrToFloat or StrToInt raise.
    if (v.kind != Value::Text) return v;
    if (type == ftFloat) {
        if (v.s.empty()) return Value();
        return Value::FromReal(vkr::StrToFloat(v.s));
    }
    if (type == ftInteger) {
        if (v.s.empty()) return Value();
        return Value::FromInt(vkr::StrToInt(v.s));
    }
    return v;
}

// The split of a path to a table into its folder and table name.
bool SplitTablePath(const std::string& path, std::string& folder, std::string& table) {
    // Both slash styles are accepted: C:\data\CUST.DB gives the folder C:/data and the table CUST.
    // A bare name gets the folder ".". The result is false when no table name is left.
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
    table = vkr::BareTableName(slash == std::string::npos ? p : p.substr(slash + 1));
    return !table.empty();
}

} // namespace

// ---------------------------------------------------------------- helpers

namespace vkr {

std::string NormalizeFolder(const std::string& folder) {
    std::string f = folder;
    std::replace(f.begin(), f.end(), '\\', '/');
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

// Strips quotes and blanks from both ends first, since the extension can only be seen once a
// closing quote is gone: "CUST.DB" in quotes gives CUST. The extension is matched in either letter
// case, and a name that is nothing but .DB is left alone.
std::string BareTableName(const std::string& nameIn) {
    std::string name = nameIn;
    while (!name.empty() && (name.front() == '"' || name.front() == '\'' || name.front() == ' '))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == '"' || name.back() == '\'' || name.back() == ' '))
        name.pop_back();
    if (name.size() > 3 && name[name.size() - 3] == '.' &&
        std::toupper(static_cast<unsigned char>(name[name.size() - 2])) == 'D' &&
        std::toupper(static_cast<unsigned char>(name[name.size() - 1])) == 'B')
        name.resize(name.size() - 3);
    return name;
}

bool TableFileExists(const std::string& tablePath) {
    std::string folder, table;
    if (!SplitTablePath(tablePath, folder, table)) return false;
    std::string f = ToStore(NormalizeFolder(folder)) + "/" + kDatabaseFileName;
    // Only asked, never opened: closing a descriptor of a file this program
    // holds open in the engine drops the engine's locks on it, and another
    // program may then remove the write-ahead log this one still reads.
    if (::access(f.c_str(), R_OK) != 0) return false;
    auto conn = Connection::ForFolder(folder);
    return conn->Table(table) != nullptr;
}

// Drops the table from the folder's database; the database file itself stays. The result is false
// when there was no such table, while a failing drop raises.
bool DeleteTableFile(const std::string& tablePath) {
    if (!TableFileExists(tablePath)) return false;
    std::string folder, table;
    SplitTablePath(tablePath, folder, table);
    auto conn = Connection::ForFolder(folder);
    const TableDef* def = conn->Table(table);
    // The name is copied while def is still good to use, because def points into the connection's
    // own table data and the steps below change the schema. It also carries the stored spelling,
    // not the caller's.
    std::string name = def->name;
    conn->BeforeWrite();
    conn->Exec("DROP TABLE " + Quote(name));
    conn->SchemaChanged();
    return true;
}

// Builds the right side of an IN: prefix p with count 2 gives (:p0, :p1). For no values it gives
// (NULL), which keeps the SQL valid and matches no row, since a comparison with NULL is never
// true. For the same reason NOT IN (NULL) matches no row either.
std::string InListPlaceholders(const std::string& prefix, size_t count) {
    if (count == 0) return "(NULL)";
    std::string s = "(";
    for (size_t i = 0; i < count; ++i) {
        if (i) s += ", ";
        s += ":" + prefix + std::to_string(i);
    }
    return s + ")";
}

// Fills the placeholders made by InListPlaceholders, so the prefix and the number of values must
// be the same in both calls. An empty list sets nothing, which fits the (NULL) form.
void SetInListParams(TQuery& q, const std::string& prefix, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName(prefix + std::to_string(i)).SetAsString(values[i]);
}

} // namespace vkr

// ---------------------------------------------------------------- TStrings

std::string TStrings::Text() const {
    // Every line gets a line end, the last one too. SetText drops that final line end again, so
    // text taken from here and set back gives the same lines.
    std::string s;
    for (auto& l : lines_) {
        s += l;
        s += "\r\n";
    }
    return s;
}

// The counter is shared by all lists in the process and counts up from 1. Two changes therefore
// never get the same stamp, even in different lists, and 0 stays free to mean "never synchronized"
// in TQuery::SyncParams.
void TStrings::Touch() {
    static std::atomic<std::uint64_t> counter{0};
    stamp_ = ++counter;
}

// Accepts CR, LF or the pair CR LF as one line end. "A\r\n\r\nB" gives A, an empty line and B,
// while "A\r\n" gives just A, because the loop stops once b reaches the end of the text.
void TStrings::SetText(const std::string& text) {
    Touch();
    lines_.clear();
    size_t b = 0;
    while (b < text.size()) {
        size_t e = text.find_first_of("\r\n", b);
        if (e == std::string::npos) {
            lines_.push_back(text.substr(b));
            break;
        }
        lines_.push_back(text.substr(b, e - b));
        if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
        b = e + 1;
    }
}

// Looks for the first line of the form name=value. Only the first equals sign separates, so the
// value may contain more of them. A missing name and an empty value both give an empty text.
std::string TStrings::Values(const std::string& name) const {
    for (auto& l : lines_) {
        size_t eq = l.find('=');
        if (eq != std::string::npos && vkr::SameText(l.substr(0, eq), name)) return l.substr(eq + 1);
    }
    return {};
}

// Replaces the first line with that name, which then takes the caller's spelling of it, or appends
// a new line. Later lines with the same name stay, but Values does not reach them.
void TStrings::SetValues(const std::string& name, const std::string& value) {
    Touch();
    for (auto& l : lines_) {
        size_t eq = l.find('=');
        if (eq != std::string::npos && vkr::SameText(l.substr(0, eq), name)) {
            l = name + "=" + value;
            return;
        }
    }
    lines_.push_back(name + "=" + value);
}

// ---------------------------------------------------------------- TDatabase

TDatabase::TDatabase(const std::string& databaseName, const std::string& path) {
    SetDatabaseName(databaseName);
    if (!path.empty()) SetPath(path);
}

TDatabase::~TDatabase() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// The old entry is removed first, so that a renamed database is not listed twice. One with an
// empty name is not registered at all, so Find cannot return it. A renamed database moves to the
// end of the list, which matters when two share a name, as Find takes the first match.
void TDatabase::SetDatabaseName(const std::string& name) {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    name_ = name;
    if (!name.empty()) r.push_back(this);
}

// Closing comes first because Open returns at once while a connection is held; without it the
// database would go on using the old folder.
void TDatabase::SetPath(const std::string& folder) {
    Close();
    Params.SetValues("PATH", folder);
}

void TDatabase::Open() {
    if (conn_) return;
    if (Path().empty()) throw EDBEngineError("Invalid parameter: database " + name_ + " has no folder");
    conn_ = Connection::ForFolder(Path());
}

// Gives up only this object's share of the connection. Tables and queries that are open hold their
// own share and go on working.
void TDatabase::Close() {
    conn_.reset();
}

std::shared_ptr<Connection> TDatabase::Connection() {
    Open();
    return conn_;
}

void TDatabase::StartTransaction() {
    Connection()->Begin();
}
void TDatabase::Commit() {
    Connection()->Commit();
}
// Unlike StartTransaction and Commit, this does not open the database: without a connection there
// is nothing to undo.
void TDatabase::Rollback() {
    if (conn_) conn_->Rollback();
}
bool TDatabase::InTransaction() const {
    return conn_ && conn_->InTransaction();
}

// Runs one statement without parameters. Preparing it first lets SQLite itself tell whether it
// writes, so a plain read does not force other datasets to finish theirs. SchemaChanged follows in
// every case, since the text may have created or dropped a table.
void TDatabase::Execute(const std::string& sql) {
    auto c = Connection();
    std::string s = vkr::RewriteSql(sql);
    auto st = c->Prepare(s);
    if (!sqlite3_stmt_readonly(st.get())) c->BeforeWrite();
    c->Run(st.get());
    c->SchemaChanged();
}

bool TDatabase::TableExists(const std::string& tableName) {
    return Connection()->Table(tableName) != nullptr;
}

TDatabase* TDatabase::Find(const std::string& databaseName) {
    for (auto* d : Registry())
        if (vkr::SameText(d->DatabaseName(), databaseName)) return d;
    return nullptr;
}

// A registered name wins over a folder. Otherwise the text counts as a folder only when it
// contains a slash or backslash: C:\data is opened as a folder, while an unregistered ACCT raises
// "Unknown database" instead of being taken for a relative folder.
std::shared_ptr<Connection> TDatabase::ConnectionFor(const std::string& nameOrFolder) {
    if (TDatabase* d = Find(nameOrFolder)) return d->Connection();
    if (nameOrFolder.empty()) throw EDBEngineError("No database name given");
    if (nameOrFolder.find('/') == std::string::npos && nameOrFolder.find('\\') == std::string::npos)
        throw EDBEngineError("Unknown database: " + nameOrFolder);
    return Connection::ForFolder(nameOrFolder);
}

// ---------------------------------------------------------------- parameters

std::string TParam::AsString() const {
    switch (value_.kind) {
    case vkr::Value::Int:
        return std::to_string(value_.i);
    case vkr::Value::Real:
        return vkr::FloatToStr(value_.d);
    case vkr::Value::Text:
        return value_.s;
    default:
        return {};
    }
}

TParam* TParams::FindParam(const std::string& name) {
    for (auto& p : items_)
        if (vkr::SameText(p->Name(), name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + name + "' not found");
}

// Rebuilds the list from the names in the statement and carries over the value of each name that
// was there before, so changing the SQL does not lose parameters already set. The old TParam
// objects are destroyed, so references taken from ParamByName must not be kept across a change of
// the text.
void TParams::Parse(const std::string& sql) {
    std::vector<std::unique_ptr<TParam>> next;
    for (auto& n : vkr::ParamNames(sql)) {
        auto p = std::make_unique<TParam>(n);
        if (TParam* old = FindParam(n)) p->SetValue(old->Value());
        next.push_back(std::move(p));
    }
    items_ = std::move(next);
}

// ---------------------------------------------------------------- TTable

struct TTable::Impl {
    // The reading state of a table. rowids[p] is the row id at position p, and the list grows as
    // the stream advances. While streaming is true the stream stands just behind the last listed
    // row; complete means the list reaches the end. Only ids are kept, so an earlier record is
    // read again through byRowid.
    std::shared_ptr<Connection> conn;
    vkr::TableDef def;
    std::string where;
    std::vector<std::pair<std::string, Value>> params;
    std::string order;
    std::string cols;
    std::vector<bool> orderCol;
    Statement stream;
    bool streaming = false;
    std::vector<int64_t> rowids;
    bool complete = false;
    Statement byRowid, ins, upd, del;

    void Bind(sqlite3_stmt* st) {
        for (auto& [n, v] : params)
            BindNamed(st, n, v);
    }
    // Column 0 of both SELECT forms is the row id, hence i + 1. Trailing blanks of string columns
    // are cut, so a padded "AB  " reads as "AB"; memo and other text columns keep theirs.
    void ReadRow(sqlite3_stmt* st, vkr::Row& row) {
        size_t n = def.columns.size();
        row.resize(n);
        for (size_t i = 0; i < n; ++i) {
            row[i] = vkr::ColumnValue(st, static_cast<int>(i + 1));
            if (row[i].kind == Value::Text && def.columns[i].type == ftString) {
                auto& s = row[i].s;
                while (!s.empty() && s.back() == ' ')
                    s.pop_back();
            }
        }
    }
    // Binds the table's columns to parameters 1 to n in stored order, which the INSERT and UPDATE
    // texts rely on. A row shorter than the table leaves nulls in the remaining columns. Texts
    // meant for numeric columns are converted, so an empty one is stored as null.
    void BindRow(sqlite3_stmt* st, const vkr::Row& row) {
        static const Value kNull;
        for (size_t i = 0; i < def.columns.size(); ++i) {
            const Value& v = i < row.size() ? row[i] : kNull;
            TFieldType t = def.columns[i].type;
            if (v.kind == Value::Text && (t == ftFloat || t == ftInteger))
                vkr::BindValue(st, static_cast<int>(i + 1), ForColumn(v, t));
            else
                vkr::BindValue(st, static_cast<int>(i + 1), v);
        }
    }
};

TTable::TTable() = default;

// The registered callback captures this table. The connection is shared and may live longer, so
// the entry has to go before the object does.
TTable::~TTable() {
    if (impl_ && impl_->conn) impl_->conn->UnregisterStream(this);
}

TTable::Impl& TTable::impl() {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return *impl_;
}

std::shared_ptr<Connection> TTable::OpenConnection() {
    return TDatabase::ConnectionFor(DatabaseName);
}

std::string TTable::TableRef() const {
    return Quote(impl_->def.name);
}

void TTable::DoOpen(std::vector<ColumnInfo>& columns) {
    Impl& m = impl();
    m.conn = OpenConnection();
    const vkr::TableDef* def = m.conn->Table(TableName);
    if (!def)
        throw EDBEngineError("Table does not exist.\r\nTable: " + TableName +
                             "\r\nFolder: " + m.conn->Folder());
    // A copy is taken so that the layout stays fixed while the table is open, whatever happens to
    // the connection's own table data.
    m.def = *def;
    std::vector<std::string> order = IndexFieldNames.empty() ? m.def.key : SplitNames(IndexFieldNames);
    m.orderCol.assign(m.def.columns.size(), false);
    m.order.clear();
    for (auto& o : order) {
        bool found = false, text = false;
        for (size_t i = 0; i < m.def.columns.size(); ++i)
            if (vkr::SameText(m.def.columns[i].name, o)) {
                // Remembers which columns decide the order; DoUpdate uses this to tell whether a
                // changed row may have moved.
                m.orderCol[i] = true;
                found = true;
                text = m.def.columns[i].type == ftString;
            }
        if (!found) throw EDatabaseError("Field '" + o + "' not found");
        // An order the program chooses lists texts as Big5 bytes; the key
        // order follows the stored index.
        m.order += Quote(o) + (text && !IndexFieldNames.empty() ? " COLLATE BIG5, " : ", ");
    }
    // The row id as last term settles ties, so the stream and a later CompleteRowIds list equal
    // keys in the same order and positions keep their meaning. With IndexFieldNames "BAN;SEQ", a
    // text and a number, the clause is ORDER BY "BAN" COLLATE BIG5, "SEQ", rowid. A table without
    // a key is simply ordered by row id.
    m.order = " ORDER BY " + m.order + "rowid";
    m.cols = "rowid";
    for (auto& c : m.def.columns) {
        m.cols += ", " + Quote(c.name);
        columns.push_back({c.name, c.type, c.size});
    }
    // These statements are prepared on first use and name the table in their text, so ones left
    // from an earlier open must not survive into this one.
    m.byRowid = Statement();
    m.ins = Statement();
    m.upd = Statement();
    m.del = Statement();
    BuildWhere();
    DoInvalidate();
    m.conn->RegisterStream(this, [this] { StopStream(); });
}

void TTable::DoClose() {
    if (!impl_) return;
    DoInvalidate();
    if (impl_->conn) impl_->conn->UnregisterStream(this);
    impl_->byRowid = Statement();
    impl_->ins = Statement();
    impl_->upd = Statement();
    impl_->del = Statement();
    impl_->conn.reset();
}

// Builds the WHERE text and its parameters from the range and the SQL filter. The old stream is
// thrown away because its text contains the previous condition. DoOpen must have loaded the table
// definition and order first, and callers follow up with DoInvalidate, since the listed ids belong
// to the old condition as well.
void TTable::BuildWhere() {
    Impl& m = impl();
    m.stream.Reset();
    m.streaming = false;
    m.stream = Statement();
    m.where.clear();
    m.params.clear();
    std::vector<std::string> parts;
    if (ranged_) {
        std::vector<std::string> key = IndexFieldNames.empty() ? m.def.key : SplitNames(IndexFieldNames);
        // Turns one end of the range into a condition. One value gives "BAN" <= :vkre0; two give
        // ("BAN", "SEQ") >= (:vkrs0, :vkrs1), which SQLite compares from left to right, the first
        // differing column deciding. Fewer values than key fields limit just the leading ones, and
        // surplus values are ignored.
        auto bound = [&](const std::vector<Value>& vals, const char* op, const char* prefix) {
            if (vals.empty()) return;
            size_t n = std::min(vals.size(), key.size());
            std::string l, r;
            for (size_t i = 0; i < n; ++i) {
                TFieldType t = ftString;
                for (auto& c : m.def.columns)
                    if (vkr::SameText(c.name, key[i])) t = c.type;
                std::string pn = std::string(prefix) + std::to_string(i);
                // Range values arrive as texts. Converting them to the column's type makes a
                // numeric key compare as a number, where as texts 10 would come before 9.
                m.params.emplace_back(pn, ForColumn(vals[i], t));
                l += (i ? ", " : "") + Quote(key[i]);
                r += (i ? ", :" : ":") + pn;
            }
            if (n == 1)
                parts.push_back(l + " " + op + " " + r);
            else
                parts.push_back("(" + l + ") " + op + " (" + r + ")");
        };
        bound(rangeStart_, ">=", "vkrs");
        bound(rangeEnd_, "<=", "vkre");
    }
    SqlFilter f = CurrentSqlFilter();
    if (!f.where.empty()) {
        // The brackets keep an OR inside the filter from breaking out of the AND that joins it to
        // the range.
        parts.push_back("(" + f.where + ")");
        for (size_t i = 0; i < f.params.size(); ++i)
            m.params.emplace_back("vkrf" + std::to_string(i), f.params[i]);
    }
    // With neither range nor filter the text stays empty, and DoUpdate reads that as "no row can
    // drop out of view".
    for (size_t i = 0; i < parts.size(); ++i)
        m.where += (i ? " AND " : " WHERE ") + parts[i];
}

// Runs from the connection before a write. It ends the running read and lists the remaining ids
// now, so that positions stay as they were before the write.
void TTable::StopStream() {
    Impl& m = impl();
    if (!m.streaming) return;
    m.stream.Reset();
    m.streaming = false;
    if (!m.complete) CompleteRowIds();
}

// Reads the ids from the beginning instead of continuing the stream, without loading whole
// records. They are gathered in a separate list and swapped in at the end, so an error leaves the
// previous list as it was.
void TTable::CompleteRowIds() {
    Impl& m = impl();
    if (m.streaming) {
        m.stream.Reset();
        m.streaming = false;
    }
    Statement st = m.conn->Prepare("SELECT rowid FROM " + TableRef() + m.where + m.order);
    m.Bind(st.get());
    std::vector<int64_t> ids;
    ids.reserve(m.rowids.size());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(st.get(), 0));
    if (rc != SQLITE_DONE) m.conn->Fail(rc);
    m.rowids = std::move(ids);
    m.complete = true;
}

// Forgets all positions but keeps the prepared stream, which the next DoFetch starts again from
// the first row. A changed condition needs BuildWhere as well.
void TTable::DoInvalidate() {
    if (!impl_) return;
    Impl& m = *impl_;
    if (m.streaming) {
        m.stream.Reset();
        m.streaming = false;
    }
    m.rowids.clear();
    m.complete = false;
}

void TTable::DoFilterChanged() {
    if (!impl_ || !impl_->conn) return;
    BuildWhere();
    DoInvalidate();
}

// Returns the record at a position, from the stream when it lies ahead and through its row id when
// it is already listed. After opening, position 0 takes one step; asking for 2 then takes two
// more, noting only the id of row 1; going back to 0 reads by id. A listed row that has since
// vanished from the table gives false.
bool TTable::DoFetch(int64_t pos, vkr::Row& row, int64_t& rowId) {
    Impl& m = impl();
    size_t p = static_cast<size_t>(pos);
    if (p >= m.rowids.size() && !m.complete) {
        // Some ids are listed but the stream is gone, as after a failed read. Restarting it would
        // list the first rows a second time, so the whole list is read instead.
        if (!m.streaming && !m.rowids.empty()) CompleteRowIds();
        if (!m.complete) {
            if (!m.streaming) {
                if (!m.stream)
                    m.stream =
                        m.conn->Prepare("SELECT " + m.cols + " FROM " + TableRef() + m.where + m.order);
                // SQLite refuses to bind values to a statement that is still running, so the reset
                // has to come before Bind.
                m.stream.Reset();
                m.Bind(m.stream.get());
                m.streaming = true;
            }
            while (m.rowids.size() <= p) {
                int rc = sqlite3_step(m.stream.get());
                if (rc == SQLITE_ROW) {
                    m.rowids.push_back(sqlite3_column_int64(m.stream.get(), 0));
                    if (m.rowids.size() == p + 1) {
                        m.ReadRow(m.stream.get(), row);
                        rowId = m.rowids.back();
                        return true;
                    }
                } else {
                    m.stream.Reset();
                    m.streaming = false;
                    if (rc != SQLITE_DONE) m.conn->Fail(rc);
                    m.complete = true;
                    return false;
                }
            }
        }
    }
    if (p >= m.rowids.size()) return false;
    if (!m.byRowid)
        m.byRowid = m.conn->Prepare("SELECT " + m.cols + " FROM " + TableRef() + " WHERE rowid = ?");
    sqlite3_stmt* st = m.byRowid.get();
    sqlite3_bind_int64(st, 1, m.rowids[p]);
    int rc = sqlite3_step(st);
    bool ok = rc == SQLITE_ROW;
    if (ok) {
        m.ReadRow(st, row);
        rowId = m.rowids[p];
    }
    // The reset comes before the error check, so the statement is not left running, and holding a
    // read lock, on either way out.
    sqlite3_reset(st);
    if (!ok && rc != SQLITE_DONE) m.conn->Fail(rc);
    return ok;
}

// Uses the list when it is whole. Otherwise the database counts under the same condition, which
// leaves the stream and the list untouched.
int64_t TTable::DoCount() {
    Impl& m = impl();
    if (m.complete) return static_cast<int64_t>(m.rowids.size());
    Statement st = m.conn->Prepare("SELECT count(*) FROM " + TableRef() + m.where);
    m.Bind(st.get());
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) m.conn->Fail(rc);
    return sqlite3_column_int64(st.get(), 0);
}

void TTable::CheckCanModify() const {
    if (ReadOnly) DatabaseError("Cannot modify a read-only dataset");
}

int64_t TTable::DoInsert(const vkr::Row& row, const std::vector<bool>&) {
    Impl& m = impl();
    // Invalidating before BeforeWrite is deliberate order: with the stream already ended,
    // StopStream returns at once, and no full list of ids is read only to be made stale by the
    // insert.
    DoInvalidate();
    m.conn->BeforeWrite();
    if (!m.ins) {
        std::string names, marks;
        // The statement names every column of the table, whichever fields were assigned, so one
        // prepared text serves all inserts. A column left unset is written as null.
        for (size_t i = 0; i < m.def.columns.size(); ++i) {
            names += (i ? ", " : "") + Quote(m.def.columns[i].name);
            marks += i ? ", ?" : "?";
        }
        m.ins = m.conn->Prepare("INSERT INTO " + TableRef() + " (" + names + ") VALUES (" + marks + ")");
    }
    m.BindRow(m.ins.get(), row);
    int rc = sqlite3_step(m.ins.get());
    sqlite3_reset(m.ins.get());
    if (rc != SQLITE_DONE) m.conn->Fail(rc);
    return sqlite3_last_insert_rowid(m.conn->db());
}

// Writes all columns, so that one prepared statement serves every update; the row id goes in as
// the parameter after the last column. The result tells the caller whether to look the row up
// again.
bool TTable::DoUpdate(int64_t rowId, const vkr::Row& row, const std::vector<bool>& changed) {
    Impl& m = impl();
    m.conn->BeforeWrite();
    if (!m.upd) {
        std::string set;
        for (size_t i = 0; i < m.def.columns.size(); ++i)
            set += (i ? ", " : "") + Quote(m.def.columns[i].name) + " = ?";
        m.upd = m.conn->Prepare("UPDATE " + TableRef() + " SET " + set + " WHERE rowid = ?");
    }
    m.BindRow(m.upd.get(), row);
    sqlite3_bind_int64(m.upd.get(), static_cast<int>(m.def.columns.size() + 1), rowId);
    int rc = sqlite3_step(m.upd.get());
    sqlite3_reset(m.upd.get());
    if (rc != SQLITE_DONE) m.conn->Fail(rc);
    // Under a range or filter any change may push the row out of view; without one only a change
    // in an ordering column can move it. In other cases the list stays valid and need not be read
    // again.
    bool moved = !m.where.empty();
    for (size_t i = 0; i < changed.size() && i < m.orderCol.size(); ++i)
        if (changed[i] && m.orderCol[i]) moved = true;
    if (moved) DoInvalidate();
    return moved;
}

void TTable::DoDelete(int64_t rowId) {
    Impl& m = impl();
    // Finishing the read cursors completes this table's row list too, so the
    // deleted row can simply be taken out of it.
    m.conn->BeforeWrite();
    if (!m.del) m.del = m.conn->Prepare("DELETE FROM " + TableRef() + " WHERE rowid = ?");
    sqlite3_bind_int64(m.del.get(), 1, rowId);
    int rc = sqlite3_step(m.del.get());
    sqlite3_reset(m.del.get());
    if (rc != SQLITE_DONE) m.conn->Fail(rc);
    // The id is taken out only if the list really holds it at the current position. With ids 7, 9,
    // 12 and the second record deleted, 7 and 12 remain and the next record now stands at the same
    // position. Otherwise the list is dropped and read afresh.
    int64_t at = CurrentPos();
    if (m.complete && at >= 0 && static_cast<size_t>(at) < m.rowids.size() &&
        m.rowids[static_cast<size_t>(at)] == rowId)
        m.rowids.erase(m.rowids.begin() + at);
    else
        DoInvalidate();
}

// Needs the complete list and searches it from the start, so the cost grows with the table. It
// gives -1 when the range or filter no longer admits the row.
int64_t TTable::DoFindRow(int64_t rowId) {
    Impl& m = impl();
    if (!m.complete) CompleteRowIds();
    auto it = std::find(m.rowids.begin(), m.rowids.end(), rowId);
    return it == m.rowids.end() ? -1 : static_cast<int64_t>(it - m.rowids.begin());
}

// The values are kept as texts here and converted in BuildWhere, where the column types are known.
// They follow the fields of IndexFieldNames, or of the primary key when that is empty.
void TTable::SetRange(const std::vector<std::string>& startValues,
                      const std::vector<std::string>& endValues) {
    rangeStart_.clear();
    rangeEnd_.clear();
    for (auto& s : startValues)
        rangeStart_.push_back(Value::FromText(s));
    for (auto& s : endValues)
        rangeEnd_.push_back(Value::FromText(s));
    ranged_ = true;
    Reopen();
}

void TTable::CancelRange() {
    if (!ranged_) return;
    ranged_ = false;
    rangeStart_.clear();
    rangeEnd_.clear();
    Reopen();
}

// Pairs the values with the leading key fields and leaves the search to Locate. With the key BAN,
// SEQ a single value looks for BAN alone and stops at the first such record. More values than key
// fields raise an error.
bool TTable::FindKey(const std::vector<std::string>& keyValues) {
    std::vector<std::string> key = KeyFields();
    if (keyValues.empty() || keyValues.size() > key.size())
        DatabaseError("FindKey: wrong number of key values");
    std::string fields;
    for (size_t i = 0; i < keyValues.size(); ++i)
        fields += (i ? ";" : "") + key[i];
    return Locate(fields, keyValues);
}

// Works on a closed table too, by asking the connection. An unknown table gives an empty list,
// which makes FindKey raise its error about the number of values.
std::vector<std::string> TTable::KeyFields() {
    if (!IndexFieldNames.empty()) return SplitNames(IndexFieldNames);
    if (impl_ && impl_->conn) return impl_->def.key;
    auto conn = OpenConnection();
    const vkr::TableDef* def = conn->Table(TableName);
    return def ? def->key : std::vector<std::string>{};
}

bool TTable::Exists() {
    return OpenConnection()->Table(TableName) != nullptr;
}

// Creates the table from FieldDefs, with the dataset closed. SchemaChanged comes last, so that the
// connection does not go on working with table data from before the CREATE.
void TTable::CreateTable(const std::vector<std::string>& primaryKey) {
    CheckInactive();
    if (FieldDefs.empty()) DatabaseError("No field definitions to create the table from");
    auto conn = OpenConnection();
    std::string sql = "CREATE TABLE " + Quote(vkr::BareTableName(TableName)) + " (";
    for (size_t i = 0; i < FieldDefs.size(); ++i) {
        const TFieldDef& d = FieldDefs[i];
        std::string type;
        // The declared type is what later opens go by, since SQLite itself does not enforce a
        // width such as CHAR(10). A string without a size gets 255. Kinds without a case of their
        // own, dates among them, are declared BLOB.
        switch (d.DataType) {
        case ftString:
            type = "CHAR(" + std::to_string(d.Size > 0 ? d.Size : 255) + ")";
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            type = "REAL";
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftBoolean:
            type = "INTEGER";
            break;
        case ftMemo:
        case ftFmtMemo:
            type = "TEXT";
            break;
        default:
            type = "BLOB";
            break;
        }
        sql += (i ? ", " : "") + Quote(d.Name) + " " + type;
    }
    if (!primaryKey.empty()) {
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < primaryKey.size(); ++i)
            sql += (i ? ", " : "") + Quote(primaryKey[i]);
        sql += ")";
    }
    sql += ")";
    conn->BeforeWrite();
    conn->Exec(sql);
    conn->SchemaChanged();
}

// Requires this dataset to be closed, and raises for a missing table where DeleteTableFile returns
// false.
void TTable::DeleteTable() {
    CheckInactive();
    auto conn = OpenConnection();
    const vkr::TableDef* def = conn->Table(TableName);
    if (!def) throw EDBEngineError("Table does not exist.\r\nTable: " + TableName);
    std::string name = def->name;
    conn->BeforeWrite();
    conn->Exec("DROP TABLE " + Quote(name));
    conn->SchemaChanged();
}

void TTable::EmptyTable() {
    auto conn = OpenConnection();
    const vkr::TableDef* def = conn->Table(TableName);
    if (!def) throw EDBEngineError("Table does not exist.\r\nTable: " + TableName);
    std::string name = def->name;
    conn->BeforeWrite();
    conn->Exec("DELETE FROM " + Quote(name));
    // An open table still lists the ids of the deleted rows and has to read again. Other datasets
    // on the same table are not refreshed from here.
    if (Active()) Refresh();
}

// ---------------------------------------------------------------- TQuery

namespace {

// The rest of a forward-only result, moved into a table of the connection's
// temporary store when the program writes on the connection mid-read: the
// read goes on from there, one row at a time, with the rows as they were
// when it started. The table goes with it.
struct SpillTable {
    std::shared_ptr<Connection> conn;
    std::string name;
    Statement read;
    int64_t delivered = 0; // rows read from the table so far (its rows are numbered from 1)

    // Copies the rest of `from`. When the copy fails, the table is dropped
    // and `from` reset, and the error goes on to the caller.
    SpillTable(std::shared_ptr<Connection> c, sqlite3_stmt* from) : conn(std::move(c)) {
        // The number is unique in the whole process, so several queries on one connection can each
        // have their own table.
        static std::atomic<std::uint64_t> counter{0};
        name = "temp.vkr_rest_" + std::to_string(++counter);
        const int n = sqlite3_column_count(from);
        std::string cols, marks;
        for (int i = 0; i < n; ++i) {
            cols += (i ? ", c" : "c") + std::to_string(i);
            marks += i ? ", ?" : "?";
        }
        // The columns are declared without a type, so SQLite applies no conversion and each value
        // comes back in the kind it had in the result.
        conn->Exec("CREATE TABLE " + name + " (" + cols + ")");
        try {
            Statement put = conn->Prepare("INSERT INTO " + name + " VALUES (" + marks + ")");
            int rc;
            // Continues the running statement from where it stands, so just the rows not yet
            // delivered are copied.
            while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
                for (int i = 0; i < n; ++i)
                    sqlite3_bind_value(put.get(), i + 1, sqlite3_column_value(from, i));
                conn->Run(put.get());
                sqlite3_reset(put.get());
            }
            if (rc != SQLITE_DONE) conn->Fail(rc);
            sqlite3_reset(from);
            // Reading by "rowid > ?1" allows the read to be stopped and taken up again at any row:
            // the bound number is the last row delivered, 0 at the start.
            read = conn->Prepare("SELECT * FROM " + name + " WHERE rowid > ?1 ORDER BY rowid");
            sqlite3_bind_int64(read.get(), 1, 0);
        } catch (...) {
            sqlite3_reset(from);
            // A constructor that throws gets no destructor call, so the table must be dropped
            // here. The insert statement is already gone, as it lived inside the try block.
            Drop(conn->db(), name);
            throw;
        }
    }
    SpillTable(const SpillTable&) = delete;
    SpillTable& operator=(const SpillTable&) = delete;
    ~SpillTable() {
        // The reading statement is released first, because a running read on the table would keep
        // SQLite from dropping it.
        read = Statement();
        // A drop inside a transaction would be undone by its rollback: the
        // table goes once the transaction has ended.
        if (sqlite3_get_autocommit(conn->db()) == 0)
            conn->AfterTransaction([db = conn->db(), name = name] { Drop(db, name); });
        else
            Drop(conn->db(), name);
    }
    // Lets go of the table between rows, so that neither a write nor a
    // rollback on the connection meets a running read; the next row is
    // read from where it stopped.
    void Pause() {
        // Reset comes before the bind, as SQLite demands. After 3 delivered rows the next step
        // returns the row numbered 4.
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, delivered);
    }
    // Emptied at once; dropped unless another statement of the connection
    // is running (then it goes when the connection closes).
    static void Drop(sqlite3* db, const std::string& table) {
        sqlite3_exec(db, ("DELETE FROM " + table).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, ("DROP TABLE " + table).c_str(), nullptr, nullptr, nullptr);
    }
};

} // namespace

// The result of one run of the query. Step moves rows from the stream, or from the spill table
// once there is one, to the end of rows, with their ids in step in rowids. The record at position
// p is rows[p - first]; first stays 0 unless the query is forward-only.
struct TQuery::Impl {
    std::shared_ptr<Connection> conn;
    Statement stream;
    bool streaming = false;
    bool complete = false;
    std::deque<vkr::Row> rows;
    std::deque<int64_t> rowids;
    std::vector<TFieldType> types;
    bool live = false;
    bool forwardOnly = false;
    size_t first = 0; // position of rows[0]: rows before it were let go (forward-only)
    int offset = 0; // 1 when the first result column is the injected row id
    vkr::TableDef base;
    std::vector<int> toBase; // result column -> base column, -1 when none
    std::unique_ptr<SpillTable> spill; // forward-only: where the rest is read from after a write

    void ReadRow(sqlite3_stmt* st, vkr::Row& row) {
        int n = sqlite3_column_count(st) - offset;
        row.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            row[static_cast<size_t>(i)] = vkr::ColumnValue(st, i + offset);
            auto& v = row[static_cast<size_t>(i)];
            if (v.kind == Value::Text && static_cast<size_t>(i) < types.size() &&
                types[static_cast<size_t>(i)] == ftString)
                while (!v.s.empty() && v.s.back() == ' ')
                    v.s.pop_back();
        }
    }
    // Reads one row into memory and returns false at the end. The read is marked as finished
    // before an error is raised, so a failed query is not stepped again.
    bool Step() {
        sqlite3_stmt* st = spill ? spill->read.get() : stream.get();
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (spill) ++spill->delivered;
            vkr::Row r;
            ReadRow(st, r);
            rows.push_back(std::move(r));
            // Without an injected row id the position itself serves as the id: with first at 4 and
            // one row held, the new row gets 4 + 1 - 1 = 4.
            rowids.push_back(offset ? sqlite3_column_int64(st, 0)
                                    : static_cast<int64_t>(first + rows.size() - 1));
            return true;
        }
        streaming = false;
        complete = true;
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) conn->Fail(rc);
        // The spill table goes only now, after its statement has been reset, since st belongs to
        // it.
        spill.reset();
        return false;
    }
    void FetchAll() {
        while (streaming && Step()) {
        }
    }
    // Before a write on the connection: the rest of the result is read now,
    // so that the write neither waits for the read nor shows in it. A
    // forward-only read keeps holding one row: its rest goes to the
    // temporary store (not inside a transaction that a rollback is about to
    // undo, where it is read into memory as any other). A rest already
    // there was stored before the transaction and stays there. When the
    // rest cannot be stored, the read ends and the write fails with the
    // error, rather than the read going on from a wrong place.
    void Finish() {
        if (!streaming) return;
        if (spill) {
            spill->Pause();
            return;
        }
        const bool inTransaction = sqlite3_get_autocommit(conn->db()) == 0;
        if (!forwardOnly || inTransaction) {
            FetchAll();
            return;
        }
        try {
            spill = std::make_unique<SpillTable>(conn, stream.get());
        } catch (...) {
            sqlite3_reset(stream.get());
            streaming = false;
            complete = true;
            throw;
        }
    }
};

namespace {

// When a statement selects plain columns of one table, returns that table.
std::string SingleTable(const std::string& sql) {
    // The upper-case copy has the same length as the original, so positions found in it are valid
    // in sql. Line breaks and tabs become blanks, which lets the searches below look for words
    // with a blank on either side.
    std::string up = vkr::UpperAscii(sql);
    for (auto& c : up)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    size_t b = up.find_first_not_of(' ');
    if (b == std::string::npos || up.compare(b, 7, "SELECT ") != 0) return {};
    // Statements whose rows do not stand for single table rows are refused. An opening bracket
    // ahead of FROM means a function or subquery among the columns; with no bracket find gives
    // npos, which is not smaller.
    if (up.find(" DISTINCT ") != std::string::npos || up.find(" GROUP ") != std::string::npos ||
        up.find(" UNION ") != std::string::npos || up.find(" JOIN ") != std::string::npos ||
        up.find('(') < up.find(" FROM "))
        return {};
    size_t f = up.find(" FROM ");
    if (f == std::string::npos) return {};
    size_t t = up.find_first_not_of(' ', f + 6);
    if (t == std::string::npos) return {};
    size_t e;
    if (sql[t] == '"') {
        e = sql.find('"', t + 1);
        if (e == std::string::npos) return {};
        ++e;
    } else {
        e = t;
        while (e < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_'))
            ++e;
    }
    // CUST followed by WHERE, ORDER, a semicolon or nothing gives CUST. A comma or any other word
    // after the name gives an empty text, and the query then stays read-only.
    std::string rest = up.substr(e);
    size_t r = rest.find_first_not_of(' ');
    if (r != std::string::npos && rest[r] == ',') return {};
    // an alias is allowed only when followed by WHERE/ORDER or the end
    if (r != std::string::npos && rest.compare(r, 5, "WHERE") != 0 && rest.compare(r, 5, "ORDER") != 0 &&
        rest[r] != ';')
        return {};
    return vkr::BareTableName(sql.substr(t, e - t));
}

// Looks just at the first word, after blanks and line breaks.
bool IsDdl(const std::string& sql) {
    std::string up = vkr::UpperAscii(sql);
    size_t b = up.find_first_not_of(" \r\n\t");
    if (b == std::string::npos) return false;
    return up.compare(b, 6, "CREATE") == 0 || up.compare(b, 5, "ALTER") == 0 || up.compare(b, 4, "DROP") == 0;
}

} // namespace

// The statement ExecSQL ran last, kept with what it was prepared from, so
// that running the same text again only resets and rebinds it.
struct TQuery::Kept {
    // A plain pointer, so a kept statement does not hold the connection open. The callback
    // registered in KeepStatement clears it when the connection closes.
    Connection* conn = nullptr; // cleared when that connection closes
    Statement st;
    std::string text;       // the statement text as the program wrote it
    std::vector<int> index; // parameter i -> its place in the statement, 0 if absent
    bool coversAll = false; // every place in the statement has a parameter
    bool readOnly = false;
};

TQuery::TQuery() : impl_(std::make_unique<Impl>()), kept_(std::make_unique<Kept>()) {}

// Both registrations capture this query, so both must be removed while it still exists.
TQuery::~TQuery() {
    if (impl_->conn) impl_->conn->UnregisterStream(this);
    ReleaseKept();
}

TParams& TQuery::Params() {
    SyncParams();
    return params_;
}

// Brings the parameter list in line with SQL. An unchanged stamp ends it at once; a new stamp with
// the same text just records the stamp; only a different text is parsed. Afterwards paramsFor_
// holds the current text, which KeepStatement relies on.
void TQuery::SyncParams() {
    if (SQL.Stamp() == paramsStamp_ && paramsStamp_ != 0) return;
    std::string text = SQL.Text();
    if (text != paramsFor_) {
        params_.Parse(text);
        paramsFor_ = text;
    }
    paramsStamp_ = SQL.Stamp();
}

void TQuery::ReleaseKept() {
    Kept& k = *kept_;
    if (k.conn) k.conn->UnregisterKept(this);
    k.conn = nullptr;
    k.st = Statement();
    k.text.clear();
    k.index.clear();
}

// Makes kept_ hold the statement for the current text and returns true, reusing it when connection
// and text are the same. A table definition is handed back in once instead, with false, and is not
// kept.
bool TQuery::KeepStatement(const std::shared_ptr<Connection>& conn, Statement& once) {
    Kept& k = *kept_;
    // SyncParams has run: paramsFor_ is the current text.
    if (!(k.st && k.conn == conn.get() && k.text == paramsFor_)) {
        ReleaseKept();
        std::string sql = vkr::RewriteSql(paramsFor_);
        Statement st = conn->Prepare(sql);
        if (IsDdl(sql)) {
            once = std::move(st);
            return false;
        }
        k.st = std::move(st);
        k.conn = conn.get();
        k.text = paramsFor_;
        k.readOnly = sqlite3_stmt_readonly(k.st.get()) != 0;
        // When the connection closes, the statement has to be released first. The callback leaves
        // the old text and index behind, but the empty statement makes the next call start over
        // through ReleaseKept.
        conn->RegisterKept(this, [this] {
            kept_->conn = nullptr;
            kept_->st = Statement();
        });
    }
    // Looks the parameter names up once per statement. For "UPDATE T SET A = :A WHERE B = :B" the
    // index becomes 1, 2 and every place is covered. SQLite counts places from 1, so element 0 of
    // bound is unused.
    if (k.index.size() != static_cast<size_t>(params_.Count())) {
        k.index.clear();
        std::vector<bool> bound(static_cast<size_t>(sqlite3_bind_parameter_count(k.st.get())) + 1, false);
        for (int i = 0; i < params_.Count(); ++i) {
            int idx = sqlite3_bind_parameter_index(k.st.get(), (":" + params_[i].Name()).c_str());
            k.index.push_back(idx);
            if (idx > 0) bound[static_cast<size_t>(idx)] = true;
        }
        k.coversAll = true;
        for (size_t i = 1; i < bound.size(); ++i)
            k.coversAll = k.coversAll && bound[i];
    }
    return true;
}

// Prepares without running, so errors in the SQL show up here. A following ExecSQL with the same
// text finds the statement ready; a table definition is discarded and prepared again then.
void TQuery::Prepare() {
    SyncParams();
    auto conn = TDatabase::ConnectionFor(DatabaseName);
    Statement once;
    KeepStatement(conn, once);
}

bool TQuery::CanModify() const {
    return impl_->live;
}

void TQuery::CheckCanModify() const {
    if (!impl_->live) DatabaseError("Cannot modify a read-only dataset");
}

void TQuery::ExecSQL() {
    ExecSQL(false);
}

// The flag allows a single second attempt after a missing table; if that fails in the same way,
// the error is raised instead of looping.
void TQuery::ExecSQL(bool retried) {
    SyncParams();
    auto conn = TDatabase::ConnectionFor(DatabaseName);
    Statement once;
    if (!KeepStatement(conn, once)) {
        // Table definitions run once and are not kept.
        for (int i = 0; i < params_.Count(); ++i)
            BindNamed(once.get(), params_[i].Name(), params_[i].Value());
        if (!sqlite3_stmt_readonly(once.get())) conn->BeforeWrite();
        rowsAffected_ = conn->Run(once.get());
        conn->SchemaChanged();
        return;
    }
    Kept& k = *kept_;
    sqlite3_stmt* st = k.st.get();
    sqlite3_reset(st);
    // SQLite keeps bound values across a reset. When some place has no parameter, its value from
    // an earlier run would remain, so all are cleared; otherwise the loop below overwrites each
    // one.
    if (!k.coversAll) sqlite3_clear_bindings(st);
    for (int i = 0; i < params_.Count(); ++i)
        if (int idx = k.index[static_cast<size_t>(i)]; idx > 0) vkr::BindValue(st, idx, params_[i].Value());
    if (!k.readOnly) conn->BeforeWrite();
    int rc;
    // Rows that the statement returns are stepped over and discarded; the loop runs until it has
    // finished.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The message is read before the reset and before any other call on the connection can
        // replace it. 13 is the length of the compared text.
        const bool missingTable = std::strncmp(sqlite3_errmsg(conn->db()), "no such table", 13) == 0;
        sqlite3_reset(st);
        // A table dropped since the statement was kept: prepared afresh, it
        // may be found in another open folder.
        if (missingTable && !retried) {
            ReleaseKept();
            ExecSQL(true);
            return;
        }
        conn->Fail(rc);
    }
    // The statement is finished, so that it holds no lock between runs.
    sqlite3_reset(st);
    rowsAffected_ = sqlite3_changes64(conn->db());
}

// Starts the query afresh, also when called for a refresh or a changed filter. It prepares the
// text, binds the values, reads the first row and then describes the columns. The earlier result
// and its held rows are discarded first.
void TQuery::DoOpen(std::vector<ColumnInfo>& columns) {
    SyncParams();
    Impl& m = *impl_;
    m = Impl();
    m.conn = TDatabase::ConnectionFor(DatabaseName);
    std::string sql = vkr::RewriteSql(SQL.Text());
    // A trailing semicolon has to go because the text may be placed inside brackets as a subquery
    // below.
    while (!sql.empty() &&
           (sql.back() == ' ' || sql.back() == '\r' || sql.back() == '\n' || sql.back() == ';'))
        sql.pop_back();
    m.forwardOnly = UniDirectional;
    if (RequestLive && !UniDirectional) {
        std::string table = SingleTable(sql);
        const vkr::TableDef* def = table.empty() ? nullptr : m.conn->Table(table);
        if (def) {
            m.live = true;
            m.offset = 1;
            m.base = *def;
            size_t s = sql.find_first_not_of(" \r\n\t");
            // Adds the row id as a hidden first column so that a record can be written back:
            // "SELECT A FROM T" becomes "SELECT rowid AS vkr_rowid_, A FROM T". The 7 skips
            // "SELECT " with its blank, a form SingleTable has checked, and offset hides the extra
            // column from the fields.
            sql = sql.substr(0, s) + "SELECT rowid AS vkr_rowid_, " + sql.substr(s + 7);
        }
    }
    SqlFilter f = CurrentSqlFilter();
    // Wrapping the query makes the filter act on the columns of the result, and leaves any WHERE
    // of its own untouched. The row id remains the first column.
    if (!f.where.empty()) sql = "SELECT * FROM (" + sql + ") WHERE " + f.where;
    m.stream = m.conn->Prepare(sql);
    for (int i = 0; i < params_.Count(); ++i)
        BindNamed(m.stream.get(), params_[i].Name(), params_[i].Value());
    for (size_t i = 0; i < f.params.size(); ++i)
        BindNamed(m.stream.get(), "vkrf" + std::to_string(i), f.params[i]);
    sqlite3_stmt* st = m.stream.get();
    int n = sqlite3_column_count(st) - m.offset;
    // A statement without any columns, such as an UPDATE, cannot be opened as a dataset and
    // belongs in ExecSQL.
    if (n <= 0 && sqlite3_column_count(st) == 0) throw EDatabaseError("The statement returns no result set");
    m.streaming = true;
    m.conn->RegisterStream(this, [this] { impl_->Finish(); });
    // Columns without a declared type take the type of their first value.
    for (int i = 0; i < n; ++i) {
        TFieldType t = ftUnknown;
        int size = 0;
        if (const char* d = sqlite3_column_decltype(st, i + m.offset)) vkr::TypeFromDecl(d, t, size);
        m.types.push_back(t);
    }
    // The first row is read before the columns are described, because an expression has no
    // declared type. ReadRow consults types, so the declared ones are filled in above.
    m.Step();
    for (int i = 0; i < n; ++i) {
        TFieldType t = m.types[static_cast<size_t>(i)];
        int size = 0;
        if (const char* d = sqlite3_column_decltype(st, i + m.offset)) vkr::TypeFromDecl(d, t, size);
        // An expression such as count(*) yields an integer in the first row and becomes ftInteger.
        // With no rows, or a null or text in the first one, the column becomes a string of 255.
        if (t == ftUnknown) {
            t = ftString;
            size = 255;
            if (!m.rows.empty()) {
                auto k = m.rows[0][static_cast<size_t>(i)].kind;
                if (k == Value::Int)
                    t = ftInteger, size = 0;
                else if (k == Value::Real)
                    t = ftFloat, size = 0;
            }
            m.types[static_cast<size_t>(i)] = t;
        }
        const char* name = sqlite3_column_name(st, i + m.offset);
        columns.push_back({name ? vkr::FromStore(name, std::strlen(name)) : std::string(), t, size});
        int b = -1;
        if (m.live)
            for (size_t k = 0; k < m.base.columns.size(); ++k)
                if (vkr::SameText(m.base.columns[k].name, columns.back().name)) b = static_cast<int>(k);
        // Maps each result column to the table column of the same name. Those marked -1, such as
        // expressions, are shown but left out of every INSERT and UPDATE.
        m.toBase.push_back(b);
    }
    if (m.live) {
        // If no column belongs to the table, there is nothing to write back and the query becomes
        // read-only.
        bool any = false;
        for (int b : m.toBase)
            any = any || b >= 0;
        m.live = any;
    }
}

void TQuery::DoClose() {
    Impl& m = *impl_;
    if (m.conn) m.conn->UnregisterStream(this);
    m = Impl();
}

// Steps the stream until the wanted row is held, then copies it. An ordinary query keeps all rows
// read so far and can go back, while a forward-only one raises for a position already passed.
bool TQuery::DoFetch(int64_t pos, vkr::Row& row, int64_t& rowId) {
    Impl& m = *impl_;
    size_t p = static_cast<size_t>(pos);
    if (m.forwardOnly) {
        if (p < m.first) DatabaseError("Operation not allowed on a unidirectional dataset");
        // The rows before the one asked for are not needed again.
        const size_t drop = std::min(p - m.first, m.rows.size());
        // With first at 0, one row held and position 1 wanted, that row is dropped, first becomes
        // 1 and p becomes 0, so the next row stepped in is the answer.
        m.rows.erase(m.rows.begin(), m.rows.begin() + static_cast<std::ptrdiff_t>(drop));
        m.rowids.erase(m.rowids.begin(), m.rowids.begin() + static_cast<std::ptrdiff_t>(drop));
        m.first += drop;
        p -= m.first;
    }
    while (m.rows.size() <= p && m.streaming)
        if (!m.Step()) break;
    if (p >= m.rows.size()) return false;
    row = m.rows[p];
    rowId = m.rowids[p];
    return true;
}

// Has to read the rest of the result into memory, for a forward-only query too. Rows already let
// go are counted through first.
int64_t TQuery::DoCount() {
    impl_->FetchAll();
    return static_cast<int64_t>(impl_->first + impl_->rows.size());
}

// Runs the statement again (Refresh), so that rows written since are seen.
void TQuery::DoInvalidate() {
    if (!Active()) return;
    // The column list is thrown away: the fields built when the dataset was opened stay in use.
    std::vector<ColumnInfo> cols;
    DoOpen(cols);
}

void TQuery::DoFilterChanged() {
    if (!Active()) return;
    std::vector<ColumnInfo> cols;
    DoOpen(cols);
}

int64_t TQuery::DoInsert(const vkr::Row& row, const std::vector<bool>&) {
    Impl& m = *impl_;
    // The result is read to its end first, so the running SELECT cannot meet the new row and
    // deliver it a second time.
    m.FetchAll();
    m.conn->BeforeWrite();
    std::string names, marks;
    std::vector<Value> vals;
    for (size_t i = 0; i < m.toBase.size(); ++i) {
        if (m.toBase[i] < 0) continue;
        auto& col = m.base.columns[static_cast<size_t>(m.toBase[i])];
        names += (vals.empty() ? "" : ", ") + Quote(col.name);
        marks += vals.empty() ? "?" : ", ?";
        vals.push_back(ForColumn(i < row.size() ? row[i] : Value(), col.type));
    }
    Statement st =
        m.conn->Prepare("INSERT INTO " + Quote(m.base.name) + " (" + names + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < vals.size(); ++i)
        vkr::BindValue(st.get(), static_cast<int>(i + 1), vals[i]);
    m.conn->Run(st.get());
    int64_t rid = sqlite3_last_insert_rowid(m.conn->db());
    // The new row goes to the end of the held result, whatever ORDER BY or WHERE the query has,
    // until the statement is run again.
    m.rows.push_back(row);
    m.rowids.push_back(rid);
    return rid;
}

// Writes each column that maps to the table, changed or not, and then replaces the held copy.
// False tells the caller that the row kept its position, even if the query's order or condition
// would now place it elsewhere.
bool TQuery::DoUpdate(int64_t rowId, const vkr::Row& row, const std::vector<bool>&) {
    Impl& m = *impl_;
    m.FetchAll();
    m.conn->BeforeWrite();
    std::string set;
    std::vector<Value> vals;
    for (size_t i = 0; i < m.toBase.size(); ++i) {
        if (m.toBase[i] < 0) continue;
        auto& col = m.base.columns[static_cast<size_t>(m.toBase[i])];
        set += (vals.empty() ? "" : ", ") + Quote(col.name) + " = ?";
        vals.push_back(ForColumn(i < row.size() ? row[i] : Value(), col.type));
    }
    Statement st = m.conn->Prepare("UPDATE " + Quote(m.base.name) + " SET " + set + " WHERE rowid = ?");
    for (size_t i = 0; i < vals.size(); ++i)
        vkr::BindValue(st.get(), static_cast<int>(i + 1), vals[i]);
    sqlite3_bind_int64(st.get(), static_cast<int>(vals.size() + 1), rowId);
    m.conn->Run(st.get());
    for (size_t i = 0; i < m.rowids.size(); ++i)
        if (m.rowids[i] == rowId) m.rows[i] = row;
    return false;
}

// Deletes by row id and takes the row out of the held result, so the rows after it move up by one
// as DoDelete promises. Rows and ids are erased together, because they are matched by index.
void TQuery::DoDelete(int64_t rowId) {
    Impl& m = *impl_;
    m.FetchAll();
    m.conn->BeforeWrite();
    Statement st = m.conn->Prepare("DELETE FROM " + Quote(m.base.name) + " WHERE rowid = ?");
    sqlite3_bind_int64(st.get(), 1, rowId);
    m.conn->Run(st.get());
    for (size_t i = 0; i < m.rowids.size(); ++i)
        if (m.rowids[i] == rowId) {
            m.rows.erase(m.rows.begin() + static_cast<std::ptrdiff_t>(i));
            m.rowids.erase(m.rowids.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

// Reads the rest of the result before searching. Adding first turns the index among the held rows
// into a position in the whole result.
int64_t TQuery::DoFindRow(int64_t rowId) {
    Impl& m = *impl_;
    m.FetchAll();
    for (size_t i = 0; i < m.rowids.size(); ++i)
        if (m.rowids[i] == rowId) return static_cast<int64_t>(m.first + i);
    return -1;
}
