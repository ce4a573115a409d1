/*
 * Keeps the column definitions of the code folder's tables in one constant array and turns them
 * into CREATE TABLE statements. CreateMissingCodeTables walks the array, asks the database for
 * each name and runs the text of CodeTableStatement for those it lacks. The array's order is
 * therefore both the listing order and the creation order, and a new table needs only a new entry
 * there.
 */
#include "entry/shell/VkrCodeTables.h"

#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/LocalSql.h"

namespace {

// name carries no extension; CodeTableStatement adds ".DB". body is the text between the
// parentheses of the statement, so a PRIMARY KEY clause goes at its end, after the columns.
struct CodeTable {
    const char* name;
    const char* body;
};

// Columns as the screens, look-ups and upgrades read them (names keep the
// spelling the programs use).
const CodeTable kCodeTables[] = {
    {"VKRDB1_APPLYER", "BAN Char(8), BAN_NM_X30 Char(60), VAT_LOSN_X9 Char(9), RESP_NM_X30 Char(30), "
                       "VAT_FLG_MODE Char(1), TOTAL_PAID_MK Char(1), "
                       "DCRD_MK Char(1), PS_TO_HEAD_MK Char(1), HEAD_BAN Char(8), HSN_CD Char(1), "
                       "BAN_ADDR_X100 Char(100), AGENT_NM_X30 Char(30), "
                       "AGENT_TEL_AREA_NO Char(4), AGENT_TEL_NO Char(11), AGENT_TEL_EXT_NO Char(5), "
                       "AGENT_BAN_IDN Char(10), UPD_DATE Char(13), "
                       "DECL_MK Char(1), DECLNT_IDN Char(10), DECLNT Char(12), DECLNT_TEL_AREA_NO Char(4), "
                       "DECLNT_CER Char(50), DECLNT_TEL_NO Char(11), "
                       "DECLNT_TEL_EXT_NO Char(5), PRIMARY KEY(BAN)"},
    {"VKRDB1_AgentContact",
     "Agent_Ban_Idn Char(10), Agent_Ban_NM Char(60), Agent_BanTel_Area_No Char(4), Agent_BanTel_No Char(11), "
     "Agent_BanTel_Ext_No Char(5), AGENT_HSNCD Char(1), Agent_BanAddr Char(100), Agent_BanEMail Char(40), "
     "Agent_ContactName Char(20), Agent_ContactTel_Area_No Char(4), Agent_ContactTel_No Char(11), "
     "Agent_Contacttel_Ext_No Char(5), Agent_ContactEmail Char(40), Upd_Date Char(13), PRIMARY "
     "KEY(Agent_Ban_Idn)"},
    // One code may have several rows that differ in description (sale formats
    // 31, 32 and 35); SERIAL orders them in the lists.
    {"VKRDB1_CODE", "KIND Char(2), ID Char(10), DESCRIPTION Char(100), Reference Char(20), SERIAL Integer, "
                    "PRIMARY KEY(KIND, ID, SERIAL)"},
    {"VKRDB1_ERROR", "ERR_CODE Char(7), ERR_DESC Char(255), PRIMARY KEY(ERR_CODE)"},
    {"VKRDB1_INVOWORD",
     "INVO_YYMM Char(5), INVO_TRACK Char(2), INVO_KIND Char(1), FORMAT_CD Char(2), INVO_TYPE Char(1)"},
    {"VKRDB1_HEAD_BANK",
     "BANK_KIND Char(1), HEAD_BANK Char(3), HEAD_BANKNM Char(60), PRIMARY KEY(BANK_KIND, HEAD_BANK)"},
    {"VKRDB1_HBRANCH_BANK",
     "BANK_KIND Char(1), BANK_HSN_CD Char(1), HEAD_BANK Char(3), BRANCH_BANK Char(4), BANK_NAME Char(60), "
     "PRIMARY KEY(BANK_KIND, HEAD_BANK, BRANCH_BANK)"},
    {"VKRDB1_AUC_CODE", "CODE_1 Char(2), CODE_1_NM Char(20), CODE_2 Char(3), CODE_2_NM Char(60), ORG_NM "
                        "Char(30), HSN_CD Char(1), "
                        "ORDER_TYPE Char(2), ORDER_NO Integer"},
};

} // namespace

namespace vkr {

std::vector<std::string> CodeTableNames() {
    std::vector<std::string> out;
    for (const auto& t : kCodeTables)
        out.push_back(t.name);
    return out;
}

// The argument only selects an entry; the statement is built from the array's own spelling, so no
// caller text enters the SQL. "VKRDB1_ERROR" gives CREATE TABLE "VKRDB1_ERROR.DB" (ERR_CODE
// Char(7), ...).
std::string CodeTableStatement(const std::string& tableName) {
    for (const auto& t : kCodeTables)
        if (SameText(t.name, BareTableName(tableName)))
            return "CREATE TABLE \"" + std::string(t.name) + ".DB\" (" + t.body + ")";
    return {};
}

// A table that is already there is skipped whatever its columns are, so a changed body reaches new
// databases only. An exception from ExecSQL ends the loop: tables made before it stay, and a later
// call goes on with the rest.
int CreateMissingCodeTables(const std::string& databaseName) {
    int made = 0;
    for (const auto& t : kCodeTables) {
        if (TDatabase::ConnectionFor(databaseName)->Table(t.name)) continue;
        // A fresh query for each table keeps the SQL list to a single statement.
        TQuery probe;
        probe.DatabaseName = databaseName;
        // The name comes from the same array, so the look-up cannot come back empty here.
        probe.SQL.Add(CodeTableStatement(t.name));
        probe.ExecSQL();
        ++made;
    }
    return made;
}

} // namespace vkr
