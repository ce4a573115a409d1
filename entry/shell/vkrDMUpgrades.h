#pragma once
#include "Comm/VkrPeriod.h"
// Bringing tables made by older versions up to the current form: added
// columns, a widened name column and stored values that changed meaning.
// Every routine first looks whether its change is needed, so running them
// again changes nothing.

#include <functional>
#include <string>

class TTable;

// What the upgrades work on. The data module fills it with its own database
// names, its shared taxpayer table and its warning box.
struct TSchemaUpgradeContext {
    std::string PeriodDatabase = "VKRWIN"; // the chosen period's folder
    std::string CodeDatabase = "VKRCODE";  // the code folder
    std::string DataYM;                    // the period "YYYMM" (gDATAYM)
    std::string Today;                     // today "yyyymmdd"; empty = the system date
    // The data module's shared taxpayer table: closed while its table changes.
    TTable* tbApplyer = nullptr;
    // Shows a warning box (caption, text; Big5); empty = the program's message box.
    std::function<void(const std::string& caption, const std::string& text)> Warning;
};

// The routines of the upgrade; each returns whether it changed something.
bool CheckATBANKPAYTable(TSchemaUpgradeContext& ctx);
bool CheckAPPLYERTable(TSchemaUpgradeContext& ctx);
bool CheckMOTOPRSTable(TSchemaUpgradeContext& ctx);
bool CheckSTATTable(TSchemaUpgradeContext& ctx);
bool CheckLAST_UPLOADTable(TSchemaUpgradeContext& ctx);
bool CheckAUC_Table(TSchemaUpgradeContext& ctx);
bool CheckVKRDB1_DEDUCTTable(TSchemaUpgradeContext& ctx);
bool CheckBUYSALETable(TSchemaUpgradeContext& ctx);
bool UpdateTaoyunCity(TSchemaUpgradeContext& ctx);
void UpdateHSN_CD(TSchemaUpgradeContext& ctx);
bool UpdateLOSN(TSchemaUpgradeContext& ctx);

// Creates VKRDB1_ATBANKPAY in the period folder.
void CreateVKRDB1ATBANKPAYTable(const std::string& periodDatabase = "VKRWIN");

namespace vkr {

// The upgrades of a program start, in their order; UpdateHSN_CD and
// UpdateLOSN only in the periods they concern.
void RunSchemaUpgrades(TSchemaUpgradeContext& ctx);
// After the period is changed from the main menu: the same upgrades as at a
// start, so that the new period's tables get every later column at once.
void RunPeriodChangeUpgrades(TSchemaUpgradeContext& ctx);

// Whether the period gets the county merge and the tax-office renumbering.
bool NeedsUpdateHSN_CD(const std::string& dataYM);
bool NeedsUpdateLOSN(const std::string& dataYM);

} // namespace vkr
