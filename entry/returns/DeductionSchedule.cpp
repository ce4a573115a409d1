/*
 * Keeps the two deduction schedules of a return, which share one VKRDB1_DEDUCT row per taxpayer
 * and FLG_TMS. Load copies the row's numeric columns into the Values map, the recompute methods
 * refresh totals in that map, and the checks read it without changing it. Save writes the whole
 * map back, so amounts loaded for the schedule not being edited go back with it. The functions
 * above the class translate screen positions into column names and vet the input needed to open a
 * schedule.
 */
#include "entry/returns/DeductionSchedule.h"

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/returns/ReturnEntry.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <cmath>

namespace vkr {

namespace {

// The index is the group number, so slot 0 is a filler. Odd groups are PE and even ones FA, and
// groups 9 and 10 are the returns that the totals subtract; RecomputeTotals and TotalsError depend
// on this pattern.
const char* const kRowCodes[] = {"",       "INV_PE",     "INV_FA",     "CV3_PE", "CV3_FA", "OTH_PE",
                                 "OTH_FA", "CS_COLL_PE", "CS_COLL_FA", "RTN_PE", "RTN_FA"};

// The index is the tag number from 1 to 15, with slot 0 as a filler. The tag lists in
// RecomputeForeignTotals refer to these positions, so entries cannot be reordered on their own.
const char* const kTags[] = {"",
                             "IM_SERV_PRS_AMT",
                             "MJXMP_IM_SRV_AMT",
                             "SJXMP_IM_SRV_AMT",
                             "MJTXL_IM_SRV_AMT",
                             "IM_SRV_PYBL_TAX",
                             "MJXMP_IM_SRV_TAX",
                             "SJXMP_IM_SRV_TAX",
                             "MJXMP_IM_SRV_B_AMT",
                             "SJXMP_IM_SRV_E_AMT",
                             "MJXMP_IM_SRV_H_TAX",
                             "SJXMP_IM_SRV_K_TAX",
                             "MJXMP_IM_SRV_C_AMT",
                             "SJXMP_IM_SRV_F_AMT",
                             "MJXMP_IM_SRV_I_TAX",
                             "SJXMP_IM_SRV_L_TAX"};

std::string Trim(const std::string& s) {
    return std::string(TrimChars(s, " "));
}

int Ask(const std::string& big5, TMsgDlgButtons b = mbYesNo) {
    return MessageDlg(big5, mtConfirmation, b, 0);
}

} // namespace

// Groups 1 to 10 are the rows and 11 and 12 the PE and FA totals, whose columns follow another
// naming pattern. A group or column out of range gives an empty name.
std::string Schedule1Column(int group, int column) {
    if (group == 11 || group == 12) {
        const std::string k = group == 11 ? "PE" : "FA";
        switch (column) {
        case 1:
            return k + "_TAX_TOT";
        case 2:
            return "MJTXL_" + k + "_TAX";
        case 3:
            return "SJXMP_" + k + "_TAX_TOT";
        case 4:
            return "SJXMP_" + k + "_TAX";
        case 5:
            return "SJXMP_" + k + "_N_TAX";
        case 6:
            return "MJXMP_" + k + "_N_TAX";
        }
        return {};
    }
    if (group < 1 || group > 10) return {};
    const std::string c = kRowCodes[group];
    switch (column) {
    case 1:
        // Column 1 of the first two groups is spelled INVO instead of INV: "INV_PE" loses its
        // first three letters and becomes "INVO_PE_TAX". Their other columns keep the short form,
        // as in "MJTXL_INV_PE_TAX".
        return (group <= 2 ? "INVO" + c.substr(3) : c) + "_TAX";
    case 2:
        return "MJTXL_" + c + "_TAX";
    case 3:
        return "SJXMP_" + c + "_TOT";
    case 4:
        return "SJXMP_" + c + "_TAX";
    case 5:
        return "SJXMP_" + c + "_N_TAX";
    case 6:
        return "MJXMP_" + c + "_N_TAX";
    }
    return {};
}

std::string Schedule2Column(int tag) {
    return tag >= 1 && tag <= 15 ? kTags[tag] : "";
}

// Returns the message instead of showing it, and an empty text means the schedule may open. rec is
// replaced once the number is valid, so it is also filled when the taxpayer is refused for the
// DCRD_MK mark.
std::string CheckScheduleBan(const std::string& ban, std::unique_ptr<TBanRec>& rec) {
    if (!Verify_Ban(ban)) return GetError("ERR2102");
    rec = GetBanRec(ban);
    if (!rec) return GetError("ERR2003");
    if (rec->DCRD_MK != "Y") return GetError("ERR2008");
    return {};
}

std::string CheckRatioText(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return B5("[不得扣抵比例] 必須輸入 !");
    bool digits = t.find_first_not_of("0123456789") == std::string::npos;
    // The order of the tests matters: std::stoi runs only on one to three digits, so it can
    // neither throw nor overflow. "100" and "007" pass, "101" fails on its value and "0100" on its
    // length.
    if (!digits || t.size() > 3 || std::stoi(t) > 100) return B5("[不得扣抵比例] 輸入範圍錯誤 !");
    return {};
}

// The result is part of the key of the stored row, so a taxpayer's consolidated figures (5) are
// kept apart from the others (1).
int ScheduleFlgTms(const std::string& paidMk, bool consolidated) {
    return paidMk == "1" && consolidated ? 5 : 1;
}

std::string ScheduleHeading(const std::string& ban, const std::string& losn, const std::string& name,
                            const std::string& paidMk, int flgTms, bool fromPrompt) {
    std::string h = B5(fromPrompt ? "統一編號" : "統一編號->") + ban + B5("；稅籍編號->") + losn +
                    B5("；營業人名稱->") + name;
    if (paidMk == "0") return h + B5("；註記欄->單一機構");
    return h + B5("；註記欄->") + gTotPaidMK[flgTms == 5 ? 1 : 0];
}

TDeductionSchedule::TDeductionSchedule(int schedule, std::string ban, std::string losn, int flgTms,
                                       std::string ratio)
    : Schedule(schedule), Ban(std::move(ban)), Losn(std::move(losn)), FlgTms(flgTms),
      Ratio(std::move(ratio)) {}

// A column that was not loaded or set counts as 0, so the sums and checks work on a new, empty
// schedule too.
Box TDeductionSchedule::Value(const std::string& column) const {
    auto it = Values.find(column);
    return it == Values.end() ? 0 : it->second;
}

double TDeductionSchedule::RatioValue() const {
    return static_cast<double>(BoxValue(Ratio));
}

void TDeductionSchedule::Load() {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT * FROM VKRDB1_DEDUCT WHERE TRIM(BAN) = :BAN AND FLG_TMS = :TMS");
    q.ParamByName("BAN").SetAsString(Trim(Ban));
    q.ParamByName("TMS").SetAsInteger(FlgTms);
    q.Open();
    // Cleared after the query has opened, so a failing query leaves the amounts as they were. When
    // no row is found the map stays empty and the entered ratio is kept.
    Values.clear();
    Stored = !q.Eof();
    if (!Stored) return;
    // FLG_TMS and the ratio are numeric as well but are not amounts; they have members of their
    // own, from which Save writes them.
    for (TField* f : q.Fields())
        if (f->IsNumeric() && f->FieldName() != "FLG_TMS" && f->FieldName() != "NO_CREDIT_RATE")
            Values[f->FieldName()] = f->IsNull() ? 0 : static_cast<Box>(std::llround(f->AsFloat()));
    TField* r = q.FieldByName("NO_CREDIT_RATE");
    const std::string stored = r->IsNull() ? std::string() : std::to_string(std::llround(r->AsFloat()));
    if (!stored.empty() && BoxValue(stored) != BoxValue(Ratio)) {
        // Only Yes keeps the ratio just entered. With 20 entered and 35 stored, any other answer
        // puts 35 back; the table itself does not change until Save.
        if (Ask(B5("不得扣抵比率與原輸入不同，舊值為；") + stored + B5(" % ") + "\r\n" +
                B5("是否取代舊值？")) != mrYes)
            Ratio = stored;
    }
}

// Place 0 stays unused so that the index equals the column number.
std::array<Box, 7> TDeductionSchedule::Group(int group) const {
    std::array<Box, 7> c{};
    for (int i = 1; i <= 6; ++i)
        c[i] = Value(Schedule1Column(group, i));
    return c;
}

// Takes the group just edited and refreshes the total of its kind in that one column. Group 3,
// column 2 leads to groups 1, 3, 5 and 7 less group 9: 100 + 50 + 0 + 30 - 20 puts 160 into
// MJTXL_PE_TAX. The total groups 11 and 12 are ignored as input.
void TDeductionSchedule::RecomputeTotals(int group, int column) {
    if (group < 1 || group > 10) return;
    const int total = group % 2 ? 11 : 12;
    const int first = group % 2 ? 1 : 2;
    Box sum = 0;
    for (int g = first; g <= first + 6; g += 2)
        sum += Value(Schedule1Column(g, column));
    sum -= Value(Schedule1Column(first + 8, column));
    Set(Schedule1Column(total, column), sum);
}

int TDeductionSchedule::GroupRule(int group) const {
    return CheckDeductionGroup(Group(group), RatioValue());
}

// Stops at the first failing group and returns its number, or 0 when all pass. Answering No to the
// question leaves aborted off, but the group is still reported as failing.
int TDeductionSchedule::CheckGroups(bool messages, bool& aborted) {
    aborted = false;
    for (int g = 1; g <= 10; ++g) {
        const int rule = GroupRule(g);
        if (!rule) continue;
        // Groups 9 and 10 do not raise the question; like a run without messages, they just write
        // the rule to the status bar.
        if (messages && g <= 8) {
            if (MessageDlg(DeductionRuleText(rule) + GetError("WRM1100"), mtError, mbYesNo, 0) == mrYes)
                aborted = true;
        } else {
            StateMsg(1, DeductionRuleText(rule));
        }
        return g;
    }
    return 0;
}

std::string TDeductionSchedule::TotalsError() const {
    auto sum = [this](const char* k) {
        const std::string s = k;
        return Value(s == "PE" ? "INVO_PE_TAX" : "INVO_FA_TAX") + Value("CV3_" + s + "_TAX") +
               Value("OTH_" + s + "_TAX") + Value("CS_COLL_" + s + "_TAX") - Value("RTN_" + s + "_TAX");
    };
    if (Value("PE_TAX_TOT") != sum("PE")) return B5("公式:45=29+33+37+79-41 ") + GetError("WRM1100");
    if (Value("FA_TAX_TOT") != sum("FA")) return B5("公式:47=31+35+39+81-43 ") + GetError("WRM1100");
    // This box adds columns 2 and 4 of both total rows.
    if (Value("PT_CRD_PURCHS") !=
        Value("MJTXL_PE_TAX") + Value("MJTXL_FA_TAX") + Value("SJXMP_PE_TAX") + Value("SJXMP_FA_TAX"))
        return B5("公式:51=(1)+(2)+(3)+(4) ") + GetError("WRM1100");
    // Column 1 was compared above with messages of its own, so the loop starts at 2. It repeats
    // the arithmetic of RecomputeTotals and catches totals that no longer match their rows.
    for (int total : {11, 12})
        for (int c = 2; c <= 6; ++c) {
            const int first = total == 11 ? 1 : 2;
            Box s = 0;
            for (int g = first; g <= first + 6; g += 2)
                s += Value(Schedule1Column(g, c));
            s -= Value(Schedule1Column(first + 8, c));
            if (s != Value(Schedule1Column(total, c))) return B5("縱項合計欄計算有誤!!");
        }
    return {};
}

// Tags 1 and 5 are the results, and the other thirteen each enter one sum. Tag 4 is a payment with
// no tax column beside it, hence seven payments but six taxes.
void TDeductionSchedule::RecomputeForeignTotals() {
    Box pay = 0, tax = 0;
    for (int t : {2, 3, 4, 8, 9, 12, 13})
        pay += Value(kTags[t]);
    for (int t : {6, 7, 10, 11, 14, 15})
        tax += Value(kTags[t]);
    Set(kTags[1], pay);
    Set(kTags[5], tax);
}

int TDeductionSchedule::ForeignRule() const {
    std::array<Box, 16> t{};
    for (int i = 1; i <= 15; ++i)
        t[i] = Value(kTags[i]);
    return CheckForeignServiceSchedule(t, RatioValue(), {gTax[4], gTax[3], gTax[5]});
}

// For schedule 1 the totals are looked at once the groups pass, and the text of a totals error is
// dropped here. Schedule 2 asks nothing, so aborted stays false.
bool TDeductionSchedule::ChecksPass(bool messages, bool& aborted) {
    aborted = false;
    if (Schedule == 1) {
        if (CheckGroups(messages, aborted)) return false;
        return TotalsError().empty();
    }
    return ForeignRule() == 0;
}

// The add flag steers the questions; the row is found and written in the same way for both. False
// means that the user declined or the write failed, and Values is kept for another attempt.
bool TDeductionSchedule::Save(bool add) {
    bool aborted = false;
    const std::string force = B5("應納稅額欄項計算有誤,是否強迫存檔？");
    if (add) {
        if (!ChecksPass(Schedule == 1, aborted)) {
            // Aborting in the group question ends the save without asking about forcing it.
            if (aborted || Ask(force) != mrYes) return false;
        }
    }
    if (Ask(add ? B5("您確定要新增資料嗎?") : B5("您確定要修改資料嗎?")) != mrYes) return false;
    // Checked again without group questions, and for a change this is the first check. An add that
    // was forced above is asked once more after the confirmation.
    if (!ChecksPass(false, aborted) && Ask(force) != mrYes) return false;
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.RequestLive = true;
        q.SQL.Add("SELECT * FROM VKRDB1_DEDUCT WHERE TRIM(BAN) = :BAN AND FLG_TMS = :TMS");
        q.ParamByName("BAN").SetAsString(Trim(Ban));
        q.ParamByName("TMS").SetAsInteger(FlgTms);
        q.Open();
        EditOrAppendZeroed(q);
        // Names in the map that the table does not have are skipped.
        for (const auto& [col, v] : Values)
            if (TField* f = q.FindField(col)) f->SetAsInteger(v);
        // The key columns and the ratio come after the amounts, so they win over a copy loaded
        // into the map.
        q.FieldByName("BAN")->SetAsString(Ban);
        q.FieldByName("DATA_YYMM_X5")->SetAsString(gDATAYM);
        q.FieldByName("FLG_TMS")->SetAsInteger(FlgTms);
        q.FieldByName("VAT_LOSN_X9")->SetAsString(Losn);
        q.FieldByName("NO_CREDIT_RATE")->SetAsInteger(BoxValue(Ratio));
        q.Post();
    } catch (const std::exception& e) {
        const std::string m = ExceptionMessage(e);
        // A duplicate key is recognised by the text of the message, so the user can be told to use
        // the change function instead.
        if (m.find("Key violation") != std::string::npos)
            MessageDlg(B5("鍵值重複.") + "\r" + B5("此筆資料可能已經存在,") + "\r" +
                           B5("請用修改方式異動資料"),
                       mtError, mbOK, 0);
        else
            MessageDlg(m, mtError, mbOK, 0);
        return false;
    }
    Stored = true;
    MessageDlg(Schedule == 1 ? B5("附表存檔成功!") : B5("存檔成功!"), mtInformation, mbOK, 0);
    return true;
}

// Both schedules live in one row, so deleting either removes both, which is what the warning says.
// To empty just one, its amounts are cleared and saved as a change.
bool TDeductionSchedule::Delete() {
    const std::string text =
        Schedule == 1 ? B5("[進口貨務及購買國外勞務應納營業稅額]資料會一並刪除 !") + "\r" +
                            B5("若只要刪除附表一之資料，請用清除鍵清除畫面資料後，以修改方式存檔!")
                      : B5("[進項稅額分攤名細] 資料會一並刪除!") + "\r" +
                            B5("若只要刪除附表二之資料，請用清除鍵清除畫面資料後，以修改方式存檔!");
    if (MessageDlgCaption(text, B5("警告訊息"), mtWarning, mbYesNo) != mrYes) return false;
    delDedu(Ban, FlgTms);
    Stored = false;
    Values.clear();
    MessageDlg(B5("資料已經刪除!"), mtInformation, mbOK, 0);
    return true;
}

// Reads the table and not Values, so unsaved edits do not show. A missing row or a null gives no
// value, which callers can tell from a stored 0.
std::optional<Box> TDeductionSchedule::StoredBox51() const {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT PT_CRD_PURCHS FROM VKRDB1_DEDUCT WHERE TRIM(BAN) = :BAN AND FLG_TMS = :TMS");
    q.ParamByName("BAN").SetAsString(Trim(Ban));
    q.ParamByName("TMS").SetAsInteger(FlgTms);
    q.Open();
    if (q.Eof() || q.FieldByName("PT_CRD_PURCHS")->IsNull()) return std::nullopt;
    return static_cast<Box>(std::llround(q.FieldByName("PT_CRD_PURCHS")->AsFloat()));
}

bool TDeductionSchedule::ConfirmClose() const {
    const std::string text =
        Schedule == 1 ? B5("是否確認離開？") + "\r" + B5("若有資料尚未存檔請先按新增或修改鍵存檔後再離開!")
                      : B5("是否確認離開？") + "\r" + B5("資料尚未存檔請先按新增或修改鍵存檔後再離開!");
    // Any answer but Yes, closing the box included, keeps the schedule open.
    return Ask(text, mbYes | mbCancel) == mrYes;
}

} // namespace vkr
