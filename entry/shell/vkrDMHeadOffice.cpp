// The statistics check of a head office; the statistics look-ups themselves
// belong to the module's statistics unit.
#include "entry/shell/vkrDM.h"

bool hasStat(const std::string& iBAN);
bool HaveStat(const TArrayString& iBAN);

bool CheckTOHEAD_MK(const std::string& sBan) {
    TArrayString bans;
    if (GetTheBanRec(sBan)) bans = GetAllChildBan(sBan);
    TQuery& q = dmVKR->qryApplyer;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("SELECT TOTAL_PAID_MK FROM VKRDB1_APPLYER WHERE BAN = :BAN");
    q.ParamByName("BAN").SetAsString(sBan);
    q.Open();
    q.First();
    std::string mk = q.Eof() ? std::string("0") : q.FieldByName("TOTAL_PAID_MK")->AsString();
    q.Close();
    switch (vkr::StrToInt(mk)) {
    case 0:
    case 2:
        return hasStat(sBan);
    case 1:
        return HaveStat(bans);
    default:
        return false;
    }
}
