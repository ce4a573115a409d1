#pragma once
// The tables of a filing period's folder (database name VKRWIN) and the
// routines that create them.

#include <string>
#include <vector>

// Creates the period table with the code letter Table (B, P, X, 3, M, I, T, D,
// A, Z, F, G, L) in the folder of VKRWIN; VKRDB1_BUYSALE gets its two indexes
// too. An error of the engine (table already there, folder read-only) reaches
// the caller after the log line "End of CreateTable<letter>" is written; a
// letter without a table writes only that line.
void CreateTable(char Table);

// Creates the tables D, T, B, I, Z, M, X, 3, L, P, A, F, in this order.
void CreateAllTable();

namespace vkr {

// The name of the period table with that code letter, or "" when none.
std::string PeriodTableName(char code);
// The statements CreateTable runs for a code letter, in order (none for an
// unknown letter).
std::vector<std::string> CreateTableStatements(char code);
// The database name the period tables are created in.
inline constexpr const char* kPeriodDatabase = "VKRWIN";

} // namespace vkr
