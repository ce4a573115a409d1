#pragma once
// The statement dialect the programs write, turned into what the engine runs:
// table names with ".DB", the column types of the old table files, and record
// filters whose quoted constants become bound parameters.

#include <string>
#include <vector>

#include "platform/bde/DB.h"
#include "platform/core/Strings.h"

namespace vkr {

// Rewrites a statement: "X.DB" / X.DB names become X; in CREATE TABLE and
// ALTER TABLE the types Numeric, Char(n), Integer, Blob(n) become REAL,
// CHAR(n), INTEGER and BLOB (the declared Char width is kept for the field
// sizes). Quoted texts are left untouched.
std::string RewriteSql(const std::string& sql);

// The ":name" parameters of a statement in order of first appearance.
std::vector<std::string> ParamNames(const std::string& sql);

// A record filter as an SQL condition. Constants become parameters named
// ":<prefix>N" (values in order). Supports =, <>, <, >, <=, >=, AND, OR, NOT,
// IS [NOT] NULL, parentheses; a text constant ending in "*" under "=" matches
// by prefix; comparing with an empty text also matches blank (null) fields.
struct TranslatedFilter {
    std::string sql;
    std::vector<Value> params;
};
TranslatedFilter TranslateFilter(const std::string& filter, const std::string& prefix);

// Field type, size from a declared column type ("CHAR(8)", "REAL", ...).
void TypeFromDecl(const std::string& decl, TFieldType& type, int& size);

bool SameText(const std::string& a, const std::string& b);

} // namespace vkr
