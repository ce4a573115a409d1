#pragma once
// Database names, tables and queries on the local database files.
//
// A database name stands for a folder; all tables of a folder live in one
// database file in it (vkr::kDatabaseFileName). A statement that names a table
// of another open folder gets that folder's file attached. Tables are named as
// the programs name them ("VKRDB1_BUYSALE.DB", VKRDB1_Applyer): the ".DB"
// suffix and letter case do not matter.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bde/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vkr {

inline constexpr const char* kDatabaseFileName = "vkrtables.sqlite3";

class Connection;
class Statement;

// The folder a path names, with "\" turned into "/" and a final "/" removed.
std::string NormalizeFolder(const std::string& folder);
// True when the folder's database holds the table. Accepts the path a program
// would test for the old table file ("<folder>\VKRDB2_STAT.DB").
bool TableFileExists(const std::string& tablePath);
// Drops the table named by such a path; false when there was none.
bool DeleteTableFile(const std::string& tablePath);
// The bare table name: "VKRDB1_BUYSALE.DB" and "\"x.db\"" become VKRDB1_BUYSALE and x.
std::string BareTableName(const std::string& name);

} // namespace vkr

// A list of text lines (statement texts, parameter lists).
class TStrings {
public:
    void Add(const std::string& line) {
        lines_.push_back(line);
        Touch();
    }
    void Clear() {
        lines_.clear();
        Touch();
    }
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    // Lines joined with "\r\n".
    std::string Text() const;
    void SetText(const std::string& text);
    const std::vector<std::string>& Lines() const { return lines_; }
    // "NAME=VALUE" lines.
    std::string Values(const std::string& name) const;
    void SetValues(const std::string& name, const std::string& value);
    // A stamp taken afresh from one counter of the whole program at every
    // change: while it is the same, so are the lines (copies carry it along).
    std::uint64_t Stamp() const { return stamp_; }

private:
    void Touch();
    std::vector<std::string> lines_;
    std::uint64_t stamp_ = 0;
};

// A database name bound to a folder ("PATH=" parameter).
//
// Errors (all EDBEngineError):
// - a database with no folder, no name given, or a name that is not known.
// - a folder that does not exist, a file in it that is no database or is
//   damaged.
// - an engine error on a statement (its text and result code), a duplicate
//   key ("Key violation."), a busy file; a transaction started twice or
//   ended when none is active.
class TDatabase {
public:
    TDatabase() = default;
    explicit TDatabase(const std::string& databaseName, const std::string& path = {});
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const std::string& DatabaseName() const { return name_; }
    void SetDatabaseName(const std::string& name);
    TStrings Params;
    std::string DriverName = "STANDARD";
    bool LoginPrompt = false;
    // The folder (the PATH parameter). Changing it closes the connection.
    std::string Path() const { return Params.Values("PATH"); }
    void SetPath(const std::string& folder);

    void Open();
    void Close();
    bool Connected() const { return conn_ != nullptr; }
    void SetConnected(bool c) { c ? Open() : Close(); }

    // Transactions. StartTransaction takes the write lock at once, so that a
    // transaction never fails half-way on another program's lock.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Runs statements without a result.
    void Execute(const std::string& sql);
    bool TableExists(const std::string& tableName);

    // The database registered under a name, or null.
    static TDatabase* Find(const std::string& databaseName);
    // The connection for a database name, or for a folder given directly.
    static std::shared_ptr<vkr::Connection> ConnectionFor(const std::string& databaseNameOrFolder);
    std::shared_ptr<vkr::Connection> Connection();

private:
    std::string name_;
    std::shared_ptr<vkr::Connection> conn_;
};

// A named statement parameter.
class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    void SetAsString(const std::string& v) { value_ = vkr::Value::FromText(v); }
    void SetAsFloat(double v) { value_ = vkr::Value::FromReal(v); }
    void SetAsInteger(int64_t v) { value_ = vkr::Value::FromInt(v); }
    void SetAsSmallInt(int v) { value_ = vkr::Value::FromInt(v); }
    void SetAsBoolean(bool v) { value_ = vkr::Value::FromInt(v ? 1 : 0); }
    void Clear() { value_ = vkr::Value(); }
    void SetValue(const vkr::Value& v) { value_ = v; }
    const vkr::Value& Value() const { return value_; }
    std::string AsString() const;
    bool IsNull() const { return value_.IsNull(); }

private:
    std::string name_;
    vkr::Value value_;
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
    TParam& ParamByName(const std::string& name);
    TParam* FindParam(const std::string& name);
    void Clear() { items_.clear(); }
    // Re-read from a statement text; values of names kept are kept.
    void Parse(const std::string& sql);

private:
    std::vector<std::unique_ptr<TParam>> items_;
};

// A stored table in key order (the primary key, or IndexFieldNames when set).
//
// Errors (besides those of TDataSet and TDatabase):
// - EDBEngineError "Table does not exist." with the table (and, on opening,
//   the folder): opening,
//   emptying or deleting a table that is not there.
// - EDatabaseError: an IndexFieldNames column that the table lacks, a FindKey
//   with the wrong number of values, a CreateTable without field definitions,
//   a change of a ReadOnly table.
class TTable : public TDataSet {
public:
    TTable();
    ~TTable() override;

    std::string DatabaseName;
    std::string TableName;
    // Columns to order by, separated by ";" (empty = the primary key).
    std::string IndexFieldNames;
    bool ReadOnly = false;
    bool Exclusive = false;

    // Restricts the rows to keys between the two lists (leading key columns;
    // both ends included). CancelRange lifts it.
    void SetRange(const std::vector<std::string>& startValues, const std::vector<std::string>& endValues);
    void CancelRange();
    // Moves to the row with exactly these leading key values.
    bool FindKey(const std::vector<std::string>& keyValues);

    bool Exists();
    // Creates the stored table from FieldDefs (and the primary key when given).
    void CreateTable(const std::vector<std::string>& primaryKey = {});
    void DeleteTable();
    void EmptyTable();
    bool CanModify() const override { return !ReadOnly; }

    // The key columns in order.
    std::vector<std::string> KeyFields();

protected:
    void DoOpen(std::vector<ColumnInfo>& columns) override;
    void DoClose() override;
    bool DoFetch(int64_t pos, vkr::Row& row, int64_t& rowId) override;
    int64_t DoCount() override;
    int64_t DoInsert(const vkr::Row& row, const std::vector<bool>& assigned) override;
    bool DoUpdate(int64_t rowId, const vkr::Row& row, const std::vector<bool>& changed) override;
    void DoDelete(int64_t rowId) override;
    int64_t DoFindRow(int64_t rowId) override;
    void DoInvalidate() override;
    void DoFilterChanged() override;
    void CheckCanModify() const override;
    // The connection the table lives in (an in-memory table has its own).
    virtual std::shared_ptr<vkr::Connection> OpenConnection();

private:
    struct Impl;
    void BuildWhere();
    void CompleteRowIds();
    void StopStream();
    std::string TableRef() const;
    Impl& impl();

    std::unique_ptr<Impl> impl_;
    std::vector<vkr::Value> rangeStart_, rangeEnd_;
    bool ranged_ = false;
};

// A statement with named parameters (":pBAN"). Open runs a SELECT; ExecSQL
// anything else. With RequestLive a single-table result can be edited.
//
// Errors (besides those of TDataSet and TDatabase):
// - EDatabaseError: a parameter name the statement does not have ("Parameter
//   '<name>' not found"), Open of a statement that returns no result set, a
//   change of a result that is not live.
// - EDBEngineError: a statement the engine cannot prepare or run.
class TQuery : public TDataSet {
public:
    TQuery();
    ~TQuery() override;

    std::string DatabaseName;
    // The statement text; its parameters are read when it is run or prepared.
    TStrings SQL;
    TParams& Params();
    TParam& ParamByName(const std::string& name) { return Params().ParamByName(name); }
    bool RequestLive = false;
    // Forward-only reading: the query holds only the rows from the current one
    // on (one row while it is read front to back), so a large result costs no
    // more memory than one record. A write on the connection mid-read moves
    // the rest of the result to the connection's temporary store, from where
    // it is read on as it was when the read started. Moving back (Prior,
    // First after Next, Last, a bookmark behind the current row) raises
    // EDatabaseError; the result is never live. Set before Open.
    bool UniDirectional = false;

    void Prepare();
    void ExecSQL();
    int64_t RowsAffected() const { return rowsAffected_; }
    bool CanModify() const override;

protected:
    void DoOpen(std::vector<ColumnInfo>& columns) override;
    void DoClose() override;
    bool DoFetch(int64_t pos, vkr::Row& row, int64_t& rowId) override;
    int64_t DoCount() override;
    int64_t DoInsert(const vkr::Row& row, const std::vector<bool>& assigned) override;
    bool DoUpdate(int64_t rowId, const vkr::Row& row, const std::vector<bool>& changed) override;
    void DoDelete(int64_t rowId) override;
    int64_t DoFindRow(int64_t rowId) override;
    void DoInvalidate() override;
    void DoFilterChanged() override;
    void CheckCanModify() const override;

private:
    struct Impl;
    struct Kept;
    void SyncParams();
    // The kept statement for the current text on this connection, prepared
    // when there is none; false for a statement that is not kept (DDL), which
    // is then left in `once`.
    bool KeepStatement(const std::shared_ptr<vkr::Connection>& conn, vkr::Statement& once);
    void ReleaseKept();
    void ExecSQL(bool retried);
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Kept> kept_;
    TParams params_;
    std::string paramsFor_;
    std::uint64_t paramsStamp_ = 0;
    int64_t rowsAffected_ = 0;
};

namespace vkr {

// Placeholders for a list of values: InListPlaceholders("b", 3) gives
// "(:b0, :b1, :b2)"; SetInListParams binds the values after the SQL text is set.
// An empty list gives "(NULL)", which matches nothing.
std::string InListPlaceholders(const std::string& prefix, size_t count);
void SetInListParams(TQuery& q, const std::string& prefix, const std::vector<std::string>& values);

} // namespace vkr
