/*
 * Checks the values of taxpayer and agent master records before they are saved, and supplies the
 * lookups, notices and query handling around that. The checks only return texts, where an empty
 * string or list means accepted, and leave showing them to the caller; ReopenMasterQuery is the
 * one that shows messages itself. ApplyerRow reads a taxpayer's row for the head office check and
 * closes its table when it goes out of scope.
 */
#include "entry/master/MasterData.h"

#include "Comm/VkrCommonIds.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <fstream>
#include <sstream>

namespace vkr {

// row_ stays null when the table could not be had or holds no row, while table_ is kept so that
// the destructor can close it even when empty.
ApplyerRow::ApplyerRow(const std::string& ban) : table_(GetApplyer(ban)) {
    row_ = table_ && !table_->IsEmpty() ? table_ : nullptr;
}

ApplyerRow::~ApplyerRow() {
    if (table_) table_->Close();
}

// A missing row also reads as an empty text, so test Row() first where the difference matters.
std::string ApplyerRow::Value(const std::string& field) const {
    return row_ ? row_->FieldByName(field)->AsString() : std::string();
}

std::string CheckTaxpayerBan(const std::string& ban) {
    return Verify_Ban(ban) ? std::string() : GetError("ERR2102");
}

// A hidden field only asks for clearing. Otherwise the head office's own row decides, and its
// filing settings are handed back for copying.
HeadOfficeCheck CheckHeadBan(bool visible, const std::string& paidMk, const std::string& headBan) {
    HeadOfficeCheck r;
    if (!visible) {
        r.Clear = true;
        return r;
    }
    const std::string label = B5("[總機構統編]");
    if (paidMk == "2" && headBan.empty()) {
        r.Error = label + GetError("ERR2107");
        return r;
    }
    // Does not return here: the row is still looked up, and a later failure replaces this text.
    if (!Verify_Ban(headBan)) r.Error = label + GetError("ERR2102");
    ApplyerRow head(headBan);
    if (!head.Row()) {
        r.Error = label + GetError("ERR2100");
        return r;
    }
    if (head.Value("TOTAL_PAID_MK") != "1") r.Error = GetError("ERR2005");
    // Set even when Error holds a text, so the head office's values come back along with the
    // message.
    r.Copy = true;
    r.Mode = head.Value("VAT_FLG_MODE");
    r.Dcrd = head.Value("DCRD_MK") == "Y";
    r.PsToHead = head.Value("PS_TO_HEAD_MK") == "Y";
    return r;
}

// Surrounding spaces are ignored and an empty value is accepted; otherwise either kind of number
// will do.
std::string CheckAgentBanIdn(const std::string& value) {
    std::string v = TrimSpaces(value);
    if (v.empty() || Verify_IDN(v) || Verify_Ban(v)) return {};
    std::string err = GetError("ERR2116");
    // Swaps the first nine bytes of the message for the agent label; a text of nine bytes or fewer
    // leaves only the label.
    return B5("代理人") + (err.size() > 9 ? err.substr(9) : std::string());
}

std::string CheckDeclarantIdn(const std::string& value) {
    if (value.empty() || Verify_IDN(value) || Verify_FRG(value)) return {};
    return GetError("ERR2115");
}

std::string CheckDeclarantCertificate(const std::string& declMk, const std::string& certificate) {
    if (declMk != "1" && certificate.empty()) return B5("非自行申報者，代理申報人證書(登錄)字號不得為空白！");
    return {};
}

std::vector<SaveError> TaxpayerSaveErrors(const TaxpayerSaveValues& v) {
    std::vector<SaveError> out;
    // Checked first and reported alone; the remaining checks run only once it passes and are then
    // gathered together.
    if (!Verify_LOSN(v.HSN_CD, v.VAT_LOSN_X9)) {
        // A county the code data has no tax office of: the code data lacks
        // them, the number typed is not to blame.
        if (!v.HSN_CD.empty() && !TaxOfficesLoadedFor(v.HSN_CD))
            out.push_back({"VAT_LOSN_X9", CodeDataLacksMessage(B5("此縣市（") + v.HSN_CD + B5("）的稽徵機關"))});
        else
            out.push_back({"VAT_LOSN_X9", GetError("ERR2103")});
        return out;
    }
    if (!Verify_Ban(v.BAN)) out.push_back({"BAN", GetError("ERR2102")});
    if (!VerifyTEL(v.AGENT_TEL_NO)) out.push_back({"AGENT_TEL_NO", GetError("ERR2006")});
    if (!CheckDeclarantIdn(v.DECLNT_IDN).empty()) out.push_back({"DECLNT_IDN", GetError("ERR2115")});
    if (!VerifyTEL(v.DECLNT_TEL_NO)) out.push_back({"DECLNT_TEL_NO", GetError("ERR2006")});
    return out;
}

// "0" gives false and false, "1" true and false, "2" true and true. Any other mark, even an empty
// one, counts like "1".
HeadOfficeFields HeadOfficeFieldsShown(const std::string& paidMk) {
    return {paidMk != "0", paidMk == "2"};
}

bool ConsolidatedNoticeDue(const std::string& paidMk, bool boxChecked) {
    return paidMk == "1" && boxChecked;
}

std::string ConsolidatedNotice() {
    return B5("營業人進銷項資料併總公司合併申報時，總機\r\n構須向所在地國稅局申請核准由總機構合併\r\n"
              "申報進銷媒體資料，始可辦理合併申報作業");
}

void ClearCheckFingerprints() {
    Registry reg;
    for (const char* sub : {"\\UploadCRC", "\\CRC"}) {
        std::string key = std::string(kVkrKey) + sub;
        if (reg.KeyExists(key)) reg.DeleteKey(key);
    }
}

// Also deletes the stored check keys, whichever text it returns, so call it only after the save
// has succeeded.
std::string TaxpayerSavedNotice(const std::string& oldLosn, const std::string& newLosn) {
    ClearCheckFingerprints();
    if (oldLosn != newLosn)
        return B5("“稅籍編號“已經變動，請依序執行以下步驟，調整營業相關檔案資料：\r"
                  "  1‧『基本資料登錄』功能選單，選擇「營業人基本資料轉換」程式。\r"
                  "  2‧重新執行進銷與申報書轉檔作業。\r"
                  "  3‧已審核資料皆須重新審核才能上傳申報資料。");
    return B5("注意:營業人基本資料已變更，已審核過的資料皆須重新審核才能上傳 !!");
}

// Runs all three checks, so one save attempt can report every wrong field at once.
std::vector<SaveError> AgentSaveErrors(const AgentSaveValues& v) {
    std::vector<SaveError> out;
    if (!Verify_Ban(v.Agent_Ban_Idn) && !Verify_IDN(v.Agent_Ban_Idn))
        out.push_back({"Agent_Ban_Idn", GetError("ERR2116")});
    if (!VerifyTEL(v.Agent_BanTel_No)) out.push_back({"Agent_BanTel_No", GetError("ERR2006")});
    if (!VerifyTEL(v.Agent_ContactTel_No)) out.push_back({"Agent_ContactTel_No", GetError("ERR2006")});
    return out;
}

// Leaves the query open on every normal return. True means the condition found rows; false means
// the whole table is listed, either for lack of a condition or because nothing matched. Table and
// condition go into the SQL as they stand, so values belong in parameters set by bind.
bool ReopenMasterQuery(TQuery& q, const std::string& table, const std::string& condition,
                       const std::function<void(TQuery&)>& bind) {
    const std::string all = "SELECT * FROM " + table;
    q.Close();
    if (condition.empty()) {
        q.SQL.SetText(all);
        q.Open();
        return false;
    }
    q.SQL.SetText(all + "\rWHERE " + condition);
    if (gDebug) ShowMessage(q.SQL.Text());
    // Must come after the text is set, which defines the parameters, and before Open uses them.
    if (bind) bind(q);
    q.Open();
    if (q.RecordCount() > 0) return true;
    ShowMessage(GetError("ERR2208"));
    q.Close();
    q.SQL.SetText(all);
    q.Open();
    return false;
}

// Compares the whole message, ignoring ASCII case: "Key violation." matches, but the same words
// inside a longer text do not. ConvertPeriodBan relies on this to tell a clash from other errors.
bool IsKeyViolation(const std::exception& e) {
    return UpperAscii(ExceptionMessage(e)) == "KEY VIOLATION.";
}

std::string KeyViolationText() {
    return B5("鍵值重複.\r此筆資料可能已經存在,\r請執行修改功能修改該筆資料");
}

} // namespace vkr
