#pragma once
// The check program's period workspace: the period and filing month, the
// folders of the data root and of the program, the period log and the batch
// log, the per-user settings, the two database names and the period tables a
// check needs. Both kinds of run end in IniCheck: the job run with the period
// of its command line, the menu run with the period of the period window.
//
// Errors: IniCheck reports every failure itself (a message box) and answers
// false; the routines below it raise the database layer's errors.

#include <string>
#include <vector>

class TDatabase;

namespace chk {

// True for a ROC period "YYYMM": five digits whose last two are a month 01-12.
bool IsRocPeriod(const std::string& period);
// The message for a period that is not one (Big5).
std::string BadPeriodMessage(const std::string& period);

// Sets up the workspace of the period (see the header comment). False when
// the period is not a ROC period or a folder could not be made: the user has
// been told, and no job may run on the half-made workspace.
bool IniCheck(const std::string& period);

// Points the period database VKRWIN and the code database VKRCODE at their
// folders (winPath, codePath). In debug mode the two paths are shown first.
void ResetAliasPath(const std::string& winPath, const std::string& codePath);

// Creates the period table of that code letter (S, X, 3, L, P, M, T) in the
// folder of VKRWIN; any other letter does nothing.
void CreateTable(char code);
// The statements CreateTable runs for a code letter (none for another letter).
std::vector<std::string> CreateTableStatements(char code);
// The table name of a code letter ("" for another letter).
std::string PeriodTableName(char code);

// The two databases of the check program (they belong to its main window).
TDatabase& WinDatabase();
TDatabase& CodeDatabase();


// The filing service's production and test host names (the program
// constants MAIN_SERVER and TEST_SERVER).
std::string FilingHost(bool test);

} // namespace chk
