/*
 * Looks up two facts about a taxpayer with a local query object per call; values are copied out
 * before the query is closed, and a missing row gives a default instead of an error.
 */
#include "check/shell/CheckDM.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonText.h"
#include "platform/bde/DBTables.h"

namespace chk {

std::string Get_BAN_NAME(const std::string& ban) {
    TQuery q;
    q.DatabaseName = vkr::Services().CodeDatabase;
    q.SQL.Add("SELECT BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN = :BAN");
    q.ParamByName("BAN").SetAsString(ban);
    q.Open();
    std::string name = q.IsEmpty() ? std::string() : q.FieldByName("BAN_NM_X30")->AsString();
    q.Close();
    return name;
}

bool FnIfUsePaytax(const std::string& PsBan, const std::string& PsDataYYMM) {
    TQuery q;
    q.DatabaseName = vkr::Services().PeriodDatabase;
    q.SQL.Add("SELECT FLG_TAX_S10 FROM VKRDB1_TAX_RTN WHERE BAN = :BAN AND DATA_YYMM_X5 = :YM");
    q.ParamByName("BAN").SetAsString(PsBan);
    q.ParamByName("YM").SetAsString(PsDataYYMM);
    q.Open();
    double tax = q.IsEmpty() ? 0.0 : q.FieldByName("FLG_TAX_S10")->AsFloat();
    q.Close();
    // A tax of 0.4 rounds to 0 and ends here, so the payment table is read only for a tax of at
    // least 1 after rounding.
    if (NewRound(tax) <= 0) return false;

    // The query object is reused, and without Clear the second statement would be added to the
    // first.
    q.SQL.Clear();
    q.SQL.Add("SELECT PAY_MODE FROM VKRDB1_ATBANKPAY WHERE BAN = :BAN AND DATA_YYMM = :YM");
    q.ParamByName("BAN").SetAsString(PsBan);
    q.ParamByName("YM").SetAsString(PsDataYYMM);
    q.Open();
    std::string mode = q.IsEmpty() ? std::string() : q.FieldByName("PAY_MODE")->AsString();
    q.Close();
    return mode == "R" || mode == "N" || mode == "D";
}

} // namespace chk
