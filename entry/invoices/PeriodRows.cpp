/*
 * Runs one taxpayer's counts and deletes against the period database and wraps a file's work in a
 * transaction that rolls back unless committed. The queries name the database, while the
 * transaction holds the object found under that name.
 */
#include "entry/invoices/PeriodRows.h"

#include "Comm/VkrCommon.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"

#include <cstdio>
#include <ctime>

namespace vkr {

namespace {

constexpr const char* kPeriodDb = "VKRWIN";

TDatabase& PeriodDatabase() {
    TDatabase* db = TDatabase::Find(kPeriodDb);
    if (!db) throw EDatabaseError(B5("找不到資料庫") + " " + kPeriodDb);
    return *db;
}

} // namespace

int64_t CountBanRows(const char* table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    // The table name becomes part of the SQL, since a parameter can bind only values.
    q.SQL.Add(std::string("SELECT COUNT(*) AS N FROM ") + table + " WHERE BAN = :PBAN");
    q.ParamByName("PBAN").SetAsString(ban);
    q.Open();
    return q.FieldByName("N")->AsInteger();
}

void DeleteBanRows(const char* table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    q.SQL.Add(std::string("DELETE FROM ") + table + " WHERE BAN = :PBAN");
    q.ParamByName("PBAN").SetAsString(ban);
    q.ExecSQL();
}

void SetTrimmedText(TQuery& q, const char* name, const std::string& value) {
    std::string t = RightTrim(value);
    if (t.empty())
        q.ParamByName(name).Clear();
    else
        q.ParamByName(name).SetAsString(t);
}

std::string FileStamp() {
    return LocalTimeText("%Y%m%d%H%M%S");
}

// StartTransaction throwing leaves no object, so the destructor then rolls nothing back.
PeriodTransaction::PeriodTransaction() : db_(PeriodDatabase()) {
    db_.StartTransaction();
}

PeriodTransaction::~PeriodTransaction() {
    if (open_) {
        try {
            db_.Rollback();
        } catch (...) {
            // the error that ended the file is the one to report
        }
    }
}

void PeriodTransaction::Commit() {
    db_.Commit();
    // Cleared only after Commit returns: if it throws, the destructor still rolls back.
    open_ = false;
}

} // namespace vkr
