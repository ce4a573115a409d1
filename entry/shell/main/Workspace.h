#pragma once
// The workspace of a filing period: the period and folder globals, the
// program's registry values, the two application databases (VKRWIN for the
// period folder, VKRCODE for the code folder) and the period's tables. It is
// set up at start and again at each period change.
//
// Messages go through the message dialogs; the status bar through StateMsg.
// Texts are Big5.

#include <memory>
#include <string>

class TDatabase;

namespace vkr {

// The program's registry key (HKCU).
inline constexpr const char* kVkrKey = "Software\\Quvo\\Vkr";

// The period the dialog proposes: the month before today's, "YYYMM", for a
// Gregorian date "YYYYMMDD".
std::string DefaultPeriodText(const std::string& gregorianToday);

// The check of the dialog's text (five digits "YYYMM", blanks or "_" where
// nothing was typed): "" when it may be used, else the message to show. A
// month that is not a number raises EConvertError.
std::string CheckPeriodEntry(const std::string& text);

// The service host ssl_ip gets: the production host when the build's
// server index is the main one, the test host when it is the test one.
std::string ServiceHostForBuild();
// The host name of a service: 1 production, 2 test; "" for any other.
std::string ServiceHostName(int service);

// The two application databases.
TDatabase& VkrWinDatabase();
TDatabase& VkrCodeDatabase();

// Points VKRWIN and VKRCODE at the folders and shows them in the status bar.
void ResetAliasPath(const std::string& VKRWINPath, const std::string& VKRCODEPath);

// Sets up the workspace for the period (see the comments in the source for
// the steps). False when a folder could not be made or a period table is
// still missing after creation (the message was shown). A refused one-level
// folder creation raises EInOutError.
bool MenuIni(const std::string& dataYM);

// The damage test of the period tables: true when VKRDB1_BUYSALE can be read.
bool PeriodTablesReadable();


} // namespace vkr
