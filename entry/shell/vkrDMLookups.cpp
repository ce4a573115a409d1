/*
 * Answers look-ups on taxpayers, their branches, code descriptions, error texts and tax rates, and
 * hands out next item and sequence numbers. Most look-ups run a private query on the code
 * database, but GetApplyer and GetAgentContactInfo filter tables of the data module and return
 * those shared tables. Tax rates take two steps: Initax reads them through SetTaxRate into gTax,
 * and GetTaxRate then answers from gTax alone, so Initax has to run first and again after the code
 * data change.
 */
#include "entry/shell/vkrDM.h"

#include "Comm/ServicesContext.h"

#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"

#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::string Cut(const std::string& s, size_t n) {
    return std::string(vkr::Big5Prefix(s, n));
}

// Closes the table, puts the filter in place and opens it again.
void FilterTable(TTable& t, const std::string& filter) {
    t.Close();
    t.SetFilter(filter);
    t.SetFiltered(true);
    t.Open();
}

// A look-up of its own: a short-lived query on a database of the services
// context, so that no look-up moves a cursor that a screen or a job stands on.
std::unique_ptr<TQuery> LookUp(const std::string& database, const std::string& sql,
                               const std::vector<std::pair<const char*, std::string>>& params) {
    auto q = std::make_unique<TQuery>();
    q->DatabaseName = database;
    q->SQL.Add(sql);
    // Values are bound, so quotes in them need no doubling here, unlike in the table filters built
    // by FilterEquals.
    for (const auto& [name, value] : params)
        q->ParamByName(name).SetAsString(value);
    q->Open();
    return q;
}

std::string CodeDb() {
    return vkr::Services().CodeDatabase;
}

// Gives null when the taxpayer has no row, so callers must test the pointer. Should several rows
// share the number, the ordering by rowid makes the choice the same each time. The fields are cut
// to fixed lengths, such as 8 for BAN and 60 for Name.
std::unique_ptr<TBanRec> RecordOf(const std::string& inpBan) {
    auto q = LookUp(CodeDb(), "SELECT * FROM VKRDB1_APPLYER WHERE BAN = :ban ORDER BY BAN, rowid",
                    {{"ban", inpBan}});
    TQuery& t = *q;
    t.First();
    if (t.Eof()) return nullptr;
    auto r = std::make_unique<TBanRec>();
    r->BAN = Cut(inpBan, 8);
    r->LOSN = Cut(t.FieldByName("VAT_LOSN_X9")->AsString(), 9);
    r->APPY_MK = Cut(t.FieldByName("VAT_FLG_MODE")->AsString(), 1);
    r->PAID_MK = Cut(t.FieldByName("TOTAL_PAID_MK")->AsString(), 1);
    r->DCRD_MK = Cut(t.FieldByName("DCRD_MK")->AsString(), 1);
    r->TOHEAD_MK = Cut(t.FieldByName("PS_TO_HEAD_MK")->AsString(), 1);
    r->HEAD_BAN = Cut(t.FieldByName("HEAD_BAN")->AsString(), 8);
    r->HSN_CD = Cut(t.FieldByName("HSN_CD")->AsString(), 1);
    r->Name = Cut(t.FieldByName("BAN_NM_X30")->AsString(), 60);
    return r;
}

// The list starts with inpBan itself, even when it has no branches or no row, followed by the
// taxpayers whose HEAD_BAN is inpBan. Only this one level is read; branches of branches are not
// followed.
TArrayString ChildrenOf(const std::string& inpBan, TArrayString* losns) {
    TArrayString out{inpBan};
    std::vector<std::string> l;
    auto q = LookUp(CodeDb(),
                    "SELECT BAN, VAT_LOSN_X9 FROM VKRDB1_APPLYER WHERE HEAD_BAN = :head ORDER BY BAN, rowid",
                    {{"head", inpBan}});
    for (q->First(); !q->Eof(); q->Next()) {
        out.push_back(q->FieldByName("BAN")->AsString());
        if (losns) l.push_back(q->FieldByName("VAT_LOSN_X9")->AsString());
    }
    if (losns) {
        // losns gets the length of the returned list, so the same index means the same taxpayer.
        // For a head with two branches, entries 1 and 2 are written; entry 0 belongs to the head
        // and is not looked up here.
        losns->resize(out.size());
        for (size_t i = 0; i < l.size(); ++i)
            (*losns)[i + 1] = l[i];
    }
    return out;
}

} // namespace

namespace vkr {

// Builds a filter for an exact match, doubling quotes so that O'B becomes 'O''B'. The scan may go
// byte by byte because the second byte of a Big5 character is 0x40 or higher and so cannot be
// mistaken for a quote or "*". The field name goes in unchanged and must come from the program.
std::string FilterEquals(const std::string& field, const std::string& value) {
    std::string q;
    for (char c : value) {
        q += c;
        if (c == '\'') q += '\'';
    }
    // A constant ending in "*" would match by prefix under "="; two bounds
    // compare the whole value instead.
    if (!value.empty() && value.back() == '*')
        return "(" + field + " >= '" + q + "' AND " + field + " <= '" + q + "')";
    return field + " = '" + q + "'";
}

std::string TodayYYYYMMDD() {
    // A Today function set in the services context replaces the clock, which lets a caller fix the
    // date that decides on the office names below.
    if (const auto& today = vkr::Services().Today) return today();
    return LocalTimeText("%Y%m%d");
}

} // namespace vkr

std::string GetError(const std::string& inpErrCode) {
    auto q = LookUp(CodeDb(), "SELECT ERR_DESC FROM VKRDB1_ERROR WHERE ERR_CODE = :code ORDER BY rowid",
                    {{"code", inpErrCode}});
    q->First();
    // An unknown code still gives a text with the code in brackets, so the result is never empty.
    if (q->Eof()) return "(" + inpErrCode + ")" + vkr::B5("錯誤代碼尚未建立");
    return "(" + inpErrCode + ")" + q->FieldByName("ERR_DESC")->AsString();
}

// The returned table belongs to the data module: do not delete it, and expect the next call to
// filter it anew and move its cursor. When no row matches, the pointer is still valid and the
// table stands at its end.
TTable* GetApplyer(const std::string& inpBan) {
    TTable& t = vkr::CreatedDM().tbApplyerLookUp;
    FilterTable(t, vkr::FilterEquals("BAN", inpBan));
    t.First();
    return &t;
}

// Uses another table than GetApplyer, so the results of the two can be held side by side; a second
// call of this function replaces its own earlier result.
TTable* GetAgentContactInfo(const std::string& inpBan) {
    TTable& t = vkr::CreatedDM().tbAgentContactLookUp;
    FilterTable(t, vkr::FilterEquals("Agent_Ban_IDN", inpBan));
    t.First();
    return &t;
}

std::unique_ptr<TBanRec> GetBanRec(const std::string& inpBan) {
    return RecordOf(inpBan);
}

// The same look-up as GetBanRec, null for an unknown taxpayer included; CheckTOHEAD_MK uses it
// just to see whether the taxpayer exists.
std::unique_ptr<TBanRec> GetTheBanRec(const std::string& inpBan) {
    return RecordOf(inpBan);
}

TArrayString GetChildBan(const std::string& inpBan) {
    return ChildrenOf(inpBan, nullptr);
}

TArrayString GetChildBanLosn(const std::string& inpBan, TArrayString& ChildLosn) {
    return ChildrenOf(inpBan, &ChildLosn);
}

// Gives the same list as GetChildBan, inpBan first, so a change in ChildrenOf reaches all three
// branch look-ups.
TArrayString GetAllChildBan(const std::string& inpBan) {
    return ChildrenOf(inpBan, nullptr);
}

std::string GetRefByID(const std::string& CodeKind, const std::string& ID) {
    auto q =
        LookUp(CodeDb(), "SELECT Reference FROM VKRDB1_CODE WHERE KIND = :kind AND ID = :id ORDER BY rowid",
               {{"kind", CodeKind}, {"id", ID}});
    q->First();
    // The text "null" marks a missing row, whereas a row with a blank reference gives that blank;
    // SetTaxRate tests for both.
    if (q->Eof()) return "null";
    return q->FieldByName("Reference")->AsString();
}

std::string GetDESCByID(const std::string& CodeKind, const std::string& ID) {
    auto q =
        LookUp(CodeDb(), "SELECT DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind AND ID = :id ORDER BY rowid",
               {{"kind", CodeKind}, {"id", ID}});
    q->First();
    if (q->Eof()) return "null";
    // The stored description may be replaced here: for tax offices (kind OR) the newer name can
    // take its place.
    return FnTranDESCBySpecificID(CodeKind, ID, q->FieldByName("DESCRIPTION")->AsString());
}

std::string FnTranDESCBySpecificID(const std::string& sCodeKind, const std::string& sID,
                                   const std::string& sDESCRIPTION) {
    static const char* const kNew[][2] = {
        {"C01", "基隆分局"}, {"G36", "宜蘭分局"}, {"H39", "桃園分局"},   {"J42", "竹北分局"},
        {"O44", "新竹分局"}, {"U96", "花蓮分局"}, {"K45", "苗栗分局"},   {"M59", "南投分局"},
        {"N55", "彰化分局"}, {"P63", "雲林分局"}, {"I66", "嘉義市分局"}, {"Q67", "嘉義縣分局"},
        {"T90", "屏東分局"}, {"V94", "臺東分局"}, {"X99", "澎湖分局"},
    };
    // Only kind OR is renamed. An ID outside the table, or a data month and date for which
    // FnStartOrgNewName says no, keeps the stored description.
    if (sCodeKind != "OR") return sDESCRIPTION;
    for (const auto& e : kNew)
        if (sID == e[0]) {
            if (FnStartOrgNewName(gDATAYM, vkr::TodayYYYYMMDD())) return vkr::B5(e[1]);
            break;
        }
    return sDESCRIPTION;
}

std::string FnGetOrgNewNMFrom2013(bool blCanStartNewName, const std::string& PsHsnCd, int PiBlank) {
    const char* newName = nullptr;
    const char* oldName = nullptr;
    if (PsHsnCd == "wqn") {
        newName = "WQN資訊中心";
        oldName = "WQN資料中心";
    } else if (PsHsnCd == "A") {
        newName = "臺北國稅局";
        oldName = "臺北市國稅局";
    } else if (PsHsnCd == "E") {
        newName = "高雄國稅局";
        oldName = "高雄市國稅局";
    } else if (!PsHsnCd.empty()) {
        // Beyond the whole-code matches above, the first letter alone picks the region, so "H39"
        // is served like "H". A letter in none of the lists leaves newName null and the result
        // empty.
        char c = PsHsnCd[0];
        if (std::string("CFGHJOUWZ").find(c) != std::string::npos) {
            newName = "北區國稅局";
            oldName = "臺灣省北區國稅局";
        } else if (std::string("BKMNP").find(c) != std::string::npos) {
            newName = "中區國稅局";
            oldName = "臺灣省中區國稅局";
        } else if (std::string("DIQTVX").find(c) != std::string::npos) {
            newName = "南區國稅局";
            oldName = "臺灣省南區國稅局";
        }
    }
    if (!newName) return {};
    std::string name = vkr::B5(blCanStartNewName ? newName : oldName);
    if (PiBlank <= 0) return name;
    std::string gap(static_cast<size_t>(PiBlank), ' ');
    std::string out;
    for (size_t i = 0; i < name.size();) {
        // Steps by whole characters so that the gap never splits a two-byte one. With PiBlank 1, a
        // name of five Chinese characters grows from 10 to 14 bytes: four gaps, none at the end.
        size_t n = vkr::IsBig5LeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
        if (!out.empty()) out += gap;
        out += name.substr(i, n);
        i += n;
    }
    return out;
}

// Reads a rate from the code data: kind M5 for type 1 with a special code, kind M1 for a blank
// special code. A reference of 5 gives 0.05. The result -1 means no rate, which is the case for a
// special code with another type and for a missing or blank reference.
double SetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax) {
    std::string code = vkr::TrimSpaces(inpSpTax);
    std::string ref;
    if (inpTaxType == "1" && !code.empty())
        ref = GetRefByID("M5", inpSpTax);
    else if (!code.empty())
        return -1;
    else
        ref = GetRefByID("M1", inpTaxType);
    if (ref == "null" || vkr::TrimSpaces(ref).empty()) return -1;
    return vkr::StrToFloat(vkr::TrimSpaces(ref)) / 100.0;
}

void Initax() {
    // Slot 0 takes the general rate of type 1 and slot k that of special code k. Code 8 is not
    // looked up, so its slot keeps the 0 from this fill; a code without a rate holds -1.
    gTax.fill(0);
    gTax[0] = SetTaxRate("1", "");
    for (int k : {1, 2, 3, 4, 5, 6, 7, 9})
        gTax[static_cast<size_t>(k)] = SetTaxRate("1", std::to_string(k));
}

double GetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax) {
    std::string code = vkr::TrimSpaces(inpSpTax);
    if (inpTaxType == "1" && !code.empty()) {
        long idx = 0;
        try {
            size_t used = 0;
            idx = std::stol(code, &used);
            // The whole text has to be a number: "3" reads slot 3, while "3x" falls back to slot
            // 0, the general rate. "12" is a number but out of range and gives -1 below.
            if (used != code.size()) idx = 0;
        } catch (const std::exception&) {
            idx = 0;
        }
        // Only ten rates exist; a code outside them has no rate.
        if (idx < 0 || idx > 9) return -1;
        return gTax[static_cast<size_t>(idx)];
    }
    // This stands before the test of the special code, so types 2 and 3 are taxed at 0 with or
    // without one.
    if (inpTaxType == "2" || inpTaxType == "3") return 0;
    if (!code.empty()) return -1;
    return gTax[0];
}

int TdmVKR::GetMaxItemNo(const std::string& PsTableName) {
    std::string name = vkr::BareTableName(PsTableName);
    // The name is joined into the SQL text, so anything but letters, digits and underscores is
    // refused before the query is built.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            throw EDatabaseError("Invalid table name: " + PsTableName);
    qrVKRWIN.Close();
    qrVKRWIN.SQL.Clear();
    qrVKRWIN.SQL.Add("SELECT MAX(ITEM_NO) AS MAXNO FROM " + name);
    qrVKRWIN.Open();
    std::string m = qrVKRWIN.FieldByName("MAXNO")->AsString();
    qrVKRWIN.Close();
    // MAX over an empty table is null and reads as blank, so numbering starts at 1; a highest
    // number of 7 gives 8. Nothing is reserved: until the new row is stored, another call returns
    // the same number.
    if (vkr::TrimSpaces(m).empty()) return 1;
    return static_cast<int>(vkr::StrToFloat(m)) + 1;
}

namespace {

std::string NextSeq(TQuery& q, const std::string& BAN) {
    q.Close();
    q.ParamByName("P_BAN").SetAsString(BAN);
    q.Open();
    std::string m = q.FieldByName("SeqNo")->AsString();
    q.Close();
    // Sequence numbers start at "0", unlike the item numbers above, which start at 1; a highest
    // number of 7 gives "8". The query passed in must already carry its SQL with the parameter
    // P_BAN and the field SeqNo.
    if (vkr::TrimSpaces(m).empty()) return "0";
    return std::to_string(static_cast<long long>(vkr::StrToFloat(m)) + 1);
}

} // namespace

std::string TdmVKR::GetBuySaleNewSeqNo(const std::string& BAN) {
    return NextSeq(qrBuySaleMaxSeqNo, BAN);
}
std::string TdmVKR::GetMotoPrsNewSeqNo(const std::string& BAN) {
    return NextSeq(qrMotoPrsMaxSeqNo, BAN);
}

double TdmVKR::GetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax) {
    // The leading :: picks the free function; without it the method would call itself without end.
    // The same holds for GetChildBanLosn below.
    return ::GetTaxRate(inpTaxType, inpSpTax);
}

TArrayString TdmVKR::GetChildBanLosn(const std::string& inpBan, TArrayString& ChildLosn) {
    return ::GetChildBanLosn(inpBan, ChildLosn);
}
