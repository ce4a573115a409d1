/*
 * Keeps a taxpayer's yearly tax adjustment rows under one of two methods, form A for direct
 * deduction and form B for the ratio method, stored in one table and told apart by DCRD_MK.
 * CheckAdjustmentLaunch picks the form from the master data, and ClearOtherAdjustmentRows removes
 * the rows of the other method once the user agrees. A TAdjustmentTable then reads, checks, saves
 * and deletes the rows of its form. Post runs CheckRow, then the questions of CanPost, and only
 * then writes in one transaction. ComputeTotals derives the ratio and the adjustment tax from the
 * summed columns.
 */
#include "entry/returns/AdjustmentEntry.h"

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/returns/ReturnBoxes.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <cmath>

namespace vkr {

namespace {

std::string Trim(const std::string& s) {
    return std::string(TrimChars(s, " "));
}

// Blanks inside the text go too, not just those at the ends, so a value with a gap comes out
// shorter and fails the length tests: "1 3" becomes "13".
std::string NoBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

bool IsMonth(const std::string& m) {
    // The range test compares text, which alone is not enough: "0:" sorts between "01" and "12".
    // The search for a non-digit rules such values out.
    return m.size() == 2 && m >= "01" && m <= "12" && m.find_first_not_of("0123456789") == std::string::npos;
}

std::string PrevYear(const std::string& y) {
    // The padding keeps years at three characters, so that they compare correctly as text: 100
    // gives 099, not 99.
    return LPad(std::to_string(BoxValue(y) - 1), 3, "0");
}

int Ask(const std::string& big5) {
    return MessageDlg(big5, mtConfirmation, mbYesNo, 0);
}

// A statement on the BAN's rows of one method ("SELECT COUNT(*) AS N" or "DELETE").
void MethodRows(TQuery& q, const char* verb, const std::string& ban, const std::string& mark) {
    q.DatabaseName = "VKRWIN";
    // The verb is the one part joined into the text and comes from the callers' constants; the BAN
    // and the mark are bound. Counting and deleting share this condition, so both work on the same
    // rows.
    q.SQL.Add(std::string(verb) + " FROM VKRDB1_ADJU_TAX WHERE BAN = :BAN AND DCRD_MK = :DCRD_MK");
    q.ParamByName("BAN").SetAsString(ban);
    q.ParamByName("DCRD_MK").SetAsString(mark);
}

int CountRows(const std::string& ban, const std::string& mark) {
    TQuery q;
    MethodRows(q, "SELECT COUNT(*) AS N", ban, mark);
    q.Open();
    return static_cast<int>(q.FieldByName("N")->AsInteger());
}

} // namespace

// Returns the form to open, 'A' or 'B', or 0 for none. Mark Y goes with caller sb143A and N with
// sb143B; a caller that does not match gets a message pointing to the other entry. Each refusal
// with a message leaves close false, while a match sets it true.
char CheckAdjustmentLaunch(const std::string& ban, const std::string& caller, bool& close) {
    close = false;
    std::unique_ptr<TBanRec> rec = GetBanRec(ban);
    if (!rec) {
        StateMsg(1, B5("找不到營業人建檔資料"));
        MessageDlg(B5("找不到營業人建檔資料"), mtError, mbOK, 0);
        return 0;
    }
    // A taxpayer goes on only with PAID_MK 0 or 1 and no head office BAN, which the message
    // describes as a head office or a single establishment.
    if ((rec->PAID_MK != "0" && rec->PAID_MK != "1") || !Trim(rec->HEAD_BAN).empty()) {
        const std::string m = B5("無法繼續, 請確認該營業人基本資料之總繳代號是否為總機構或單一機構");
        StateMsg(1, m);
        MessageDlg(m, mtError, mbOK, 0);
        return 0;
    }
    if (rec->DCRD_MK == "Y") {
        if (caller != "sb143A") {
            MessageDlg(B5("該營業人基本資料之扣抵註記為直接扣抵法，請改以直接扣抵法調整方式進入!"), mtWarning,
                       mbOK, 0);
            return 0;
        }
        close = true;
        return 'A';
    }
    if (rec->DCRD_MK == "N") {
        if (caller != "sb143B") {
            MessageDlg(B5("該營業人基本資料之扣抵註記非為直接扣抵法，請改以比例法稅額調整方式進入!"),
                       mtWarning, mbOK, 0);
            return 0;
        }
        close = true;
        return 'B';
    }
    // A mark that is neither Y nor N opens no form and gives no message, yet close is set.
    close = true;
    return 0;
}

bool ClearOtherAdjustmentRows(const std::string& ban, char form) {
    // Form A stores its rows under mark 0 and form B under 1, so the other method is the opposite
    // mark.
    const std::string other = form == 'A' ? "1" : "0";
    const int n = CountRows(ban, other);
    // True means that no rows of the other method stand in the way, either because there were none
    // or because they were deleted. The condition names no month, so the taxpayer's rows of that
    // method go for all periods.
    if (n == 0) return true;
    // The other method's rows are deleted only when the user agrees.
    const std::string text = form == 'A' ? B5("此營業人已有比例法之稅額調整資料 ") + std::to_string(n) +
                                               B5(" 筆，改用直接扣抵法將刪除這些資料，是否繼續？")
                                         : B5("此營業人已有直接扣抵法之稅額調整資料 ") + std::to_string(n) +
                                               B5(" 筆，改用比例法將刪除這些資料，是否繼續？");
    if (MessageDlg(text, mtWarning, mbYesNo, 0) != mrYes) return false;
    TQuery q;
    MethodRows(q, "DELETE", ban, other);
    q.ExecSQL();
    return true;
}

// The record is looked up with the member Ban because the parameter has been moved from by then,
// so Ban has to be declared before Rec in the class. Rec is null when the BAN has no master data,
// and the methods using it test for that.
TAdjustmentTable::TAdjustmentTable(char form, std::string ban)
    : Form(form), Ban(std::move(ban)), Rec(GetBanRec(Ban)) {}

TAdjustmentTable::~TAdjustmentTable() = default;

std::string TAdjustmentTable::Mark() const {
    return Form == 'A' ? "0" : "1";
}

const std::vector<std::string>& TAdjustmentTable::Columns(char form) {
    // The names serve both as keys of a row's Amounts and as column names in Post, so a change
    // must fit both. The lists are static, so the references returned stay valid.
    static const std::vector<std::string> a = {
        "TXL_S_AMT",    "ZTX_S_AMT", "XMP_S_AMT",         "SP_TAX_S_AMT", "PT_CRD_PURCHS",
        "MJTXL_PT_CRD", "SJXMP_FAX", "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT",  "BUY_SRV_PYBL_TAX"};
    static const std::vector<std::string> b = {"TXL_S_AMT",        "ZTX_S_AMT",        "XMP_S_AMT",
                                               "SP_TAX_S_AMT",     "RATIO_CRD_PURCHS", "PT_CRD_PURCHS",
                                               "BUY_SERV_PRS_TAX", "BUY_SRV_PYBL_TAX"};
    return form == 'A' ? a : b;
}

const std::vector<std::string>& TAdjustmentTable::AmountColumns() const {
    return Columns(Form);
}

std::string TAdjustmentTable::CheckField(AdjuField field, const AdjustmentRow& r) const {
    const std::string y = gDATAYM.substr(0, 3);
    // Year and month are joined as three and two digits, so comparing the text compares the dates:
    // 11212 is less than 11301.
    const std::string start = r.BgYr + r.BgMm, end = r.EdYr + r.EdMm, data = r.DataYr + r.DataMm;
    switch (field) {
    case AdjuField::StartYear: {
        const std::string t = NoBlanks(r.BgYr);
        if (t.size() < 3) return B5("輸入的[所屬起年]有誤，必須為3位數字，請重新輸入!");
        // The year filed and the one before it are allowed: for 11305 that is 113 or 112.
        if (t != y && t != PrevYear(y))
            return B5("輸入的[所屬起年]有誤，必須等於申報年或申報年-1，請重新輸入!");
        return {};
    }
    case AdjuField::StartMonth:
        if (!IsMonth(r.BgMm)) return B5("輸入的[所屬起月]有誤，請重新輸入!");
        // The earliest start is April of the previous year: when 11305 is filed, 11204 passes and
        // 11203 is refused.
        if (start < PrevYear(y) + "04") return B5("所屬起年月應大於等於4月，請重新輸入!");
        return {};
    case AdjuField::EndYear:
        // Only a full three-digit year is judged here; a shorter one passes this test and goes on
        // to the comparisons made for the end month.
        if (r.EdYr.size() == 3 && r.EdYr != y && r.EdYr != PrevYear(y))
            return B5("輸入的[所屬迄年]有誤，必須等於申報年或申報年-1，請重新輸入!");
        return {};
    case AdjuField::EndMonth: {
        // Every rule runs; the last failing one is reported.
        std::string msg;
        // With start 11305 and both end and data month 11304, two rules fail, start after end and
        // start after data month, and the second message is the one returned. Reordering the tests
        // would change what the user reads.
        if (!IsMonth(r.EdMm)) msg = B5("輸入的[所屬迄月]有誤，請重新輸入!");
        if (end > gDATAYM) msg = B5("輸入的[所屬迄年月]不可大於[申報資料所屬年月]，請重新輸入!");
        if (data > end) msg = B5("輸入的[資料所屬年月]不可大於[所屬迄年月]，請重新輸入!");
        if (start > end) msg = B5("輸入的[所屬起年月]不可大於[所屬迄年月]，請重新輸入!");
        if (start > data) msg = B5("輸入的[所屬起年月]不可大於[資料所屬年月]，請重新輸入!");
        return msg;
    }
    case AdjuField::DataMonth:
        if (!IsMonth(r.DataMm)) return B5("輸入的[所屬月]有誤，請重新輸入!");
        return {};
    case AdjuField::OpeningDate: {
        const std::string d = NoBlanks(r.BeginDate);
        // The length and digit tests come first, so stoi never meets text it cannot convert. The
        // year is counted from 1911, so 1130105 is checked as 5 January 2024.
        bool ok = d.size() == 7 && d.find_first_not_of("0123456789") == std::string::npos &&
                  CheckACDate(std::stoi(d.substr(0, 3)) + 1911, std::stoi(d.substr(3, 2)),
                              std::stoi(d.substr(5, 2)));
        if (!ok) return B5("輸入的開業日期有誤，請重新輸入!");
        // Only year and month are compared, so opening within the starting month is accepted,
        // whatever the day.
        if (d.substr(0, 5) > start) return B5("開業日期不應大於所屬起年月，請重新輸入!");
        return {};
    }
    }
    return {};
}

std::string TAdjustmentTable::CheckRow(const AdjustmentRow& row) const {
    if (Trim(row.DataYr).empty()) return B5("[資料所屬年]不可為空白, 請重新輸入！");
    // The first field that fails ends the check, so the order of this list decides which message
    // comes up when several fields are wrong.
    for (AdjuField f : {AdjuField::StartYear, AdjuField::StartMonth, AdjuField::EndYear, AdjuField::EndMonth,
                        AdjuField::DataMonth, AdjuField::OpeningDate}) {
        std::string m = CheckField(f, row);
        if (!m.empty()) return m;
    }
    return {};
}

bool TAdjustmentTable::CanPost(const AdjustmentRow& row, bool& begin, bool& del, bool& upd) const {
    const std::string mark = FnValueDCRD_MK(Rec ? Rec->DCRD_MK : "");
    const std::string y = gDATAYM.substr(0, 3);
    const std::string s = row.BgYr + row.BgMm;
    // The three flags tell Post which other changes the save brings with it. The questions come
    // one after another, and a single refusal ends the save before anything has been written.
    begin = FnIfNeedUpdateBEGIN_DATE(Ban, mark, row.BeginDate, y);
    if (begin &&
        Ask(B5("開業日期已有異動，是否更新？\r\n「是」更新開業日期資料。\r\n「否」不新增/修改目前資料。")) !=
            mrYes)
        return false;
    del = FnIfNeedDelOtherData(Ban, mark, s, y);
    upd = FnIfNeedUpdateDataBgYRMM(Ban, mark, s, y);
    // Both conditions together get one question of their own, so this case has to be tested before
    // the single ones.
    if (del && upd) {
        if (Ask(B5("資料所屬起年月與其他資料不一致，是否刪除不在區間內的資料，並新增/"
                   "修改目前資料且更新其他資料所屬起迄年月"
                   "區間？\r\n「是」刪除資料，並新增/"
                   "修改目前資料且更新其他資料所屬起迄年月區間。\r\n「否」不新增/修改目前資料"
                   "。")) != mrYes)
            return false;
    } else if (upd) {
        if (Ask(B5("資料所屬起年月 "
                   "與其他資料不一致，是否更新所有資料的所屬起迄年月。\r\n「是」系統直接修改其他資料，並新增/"
                   "修改此筆資料。\r\n「否」不新增/修改目前資料。")) != mrYes)
            return false;
    } else if (del) {
        if (Ask(B5("資料所屬起年月 與其他資料不一致，是否繼續？\r\n如按[確定],將修改其他資料的所屬起年月為 "
                   ": ") +
                row.BgYr + B5("年") + row.BgMm + B5("月")) != mrYes)
            return false;
    }
    // A column missing from the row counts as blank. When each amount is blank or the text 0, the
    // user has to confirm the empty row.
    int nonZero = 0;
    for (const std::string& c : AmountColumns()) {
        auto it = row.Amounts.find(c);
        const std::string t = it == row.Amounts.end() ? "" : it->second;
        if (!t.empty() && t != "0") ++nonZero;
    }
    if (nonZero == 0 && MessageDlgCaption(B5("輸入的金額欄位皆為 0或空白，是否繼續?"), B5("提示訊息"),
                                          mtWarning, mbYesNo) != mrYes)
        return false;
    return true;
}

bool TAdjustmentTable::Post(const AdjustmentRow& row, bool append, const std::string& oldYr,
                            const std::string& oldMm) {
    // Checks and questions are finished before the transaction starts, so it is not held open
    // while a dialog waits for an answer.
    const std::string msg = CheckRow(row);
    if (!msg.empty()) {
        MessageDlg(msg, mtError, mbYes, 0);
        return false;
    }
    bool begin = false, del = false, upd = false;
    if (!CanPost(row, begin, del, upd)) return false;
    const std::string mark = FnValueDCRD_MK(Rec ? Rec->DCRD_MK : "");
    const std::string y = gDATAYM.substr(0, 3);
    try {
        // The changes to the opening date and the period of other rows belong together with the
        // row itself. Commit is the last step, so an exception at any of them skips it.
        PeriodTransaction tx;
        if (begin) PdUpdateAllBEGIN_DATE(Ban, mark, y, row.BeginDate);
        if (del) PdDelOtherData(Ban, mark, row.BgYr + row.BgMm, y);
        if (upd) PdUpdateDataBgYRMM(Ban, mark, row.BgYr, row.BgMm, y);
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.RequestLive = true;
        q.SQL.Add("SELECT * FROM VKRDB1_ADJU_TAX WHERE BAN = :BAN AND DATA_YR = :YR AND DATA_MM = :MM");
        q.ParamByName("BAN").SetAsString(Ban);
        // A changed row is looked up by the month it had before editing, because the user may have
        // altered the month itself; the new month is written further down.
        q.ParamByName("YR").SetAsString(append ? row.DataYr : oldYr);
        q.ParamByName("MM").SetAsString(append ? row.DataMm : oldMm);
        q.Open();
        // An append does not look at what was found: a month already present is left to the
        // table's key and reported in the handler below. An update whose row is gone, perhaps
        // deleted a few lines earlier, is added afresh. The method mark is written only for added
        // rows.
        if (append || q.Eof()) {
            q.Append();
            q.FieldByName("DCRD_MK")->SetAsString(Mark());
        } else {
            q.Edit();
        }
        q.FieldByName("BAN")->SetAsString(Ban);
        q.FieldByName("HSN_CD")->SetAsString(Rec ? Rec->HSN_CD : "");
        q.FieldByName("VAT_LOSN_X9")->SetAsString(Rec ? Rec->LOSN : "");
        q.FieldByName("DATA_YR")->SetAsString(row.DataYr);
        q.FieldByName("DATA_MM")->SetAsString(row.DataMm);
        q.FieldByName("DATA_BG_YR")->SetAsString(row.BgYr);
        q.FieldByName("DATA_BG_MM")->SetAsString(row.BgMm);
        q.FieldByName("DATA_ED_YR")->SetAsString(row.EdYr);
        q.FieldByName("DATA_ED_MM")->SetAsString(row.EdMm);
        q.FieldByName("BEGIN_DATE")->SetAsString(NoBlanks(row.BeginDate));
        for (const std::string& c : AmountColumns()) {
            auto it = row.Amounts.find(c);
            // A missing amount is stored as 0, so the form's amount columns are not left null.
            q.FieldByName(c)->SetAsInteger(it == row.Amounts.end() ? 0 : BoxValue(it->second));
        }
        q.Post();
        tx.Commit();
    } catch (const std::exception& e) {
        const std::string m = ExceptionMessage(e);
        // The engine reports a duplicate key with this text. It is turned into a message naming
        // the month; other errors are shown as they come.
        if (m.find("Key violation") != std::string::npos)
            MessageDlg((append ? B5("無法新增") : B5("無法修改")) + B5("，因為相同[所屬年月]的資料已經存在!"),
                       mtError, mbOK, 0);
        else
            MessageDlg(m, mtError, mbOK, 0);
        return false;
    }
    return true;
}

bool TAdjustmentTable::Delete(const std::string& yr, const std::string& mm) {
    // False means only that the user declined; the result is true even when no row matched. The
    // mark in the condition keeps the delete to this form's rows.
    if (Ask(B5("您確定要刪除資料嗎?")) != mrYes) return false;
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(
        "DELETE FROM VKRDB1_ADJU_TAX WHERE BAN = :BAN AND DATA_YR = :YR AND DATA_MM = :MM AND DCRD_MK = :MK");
    q.ParamByName("BAN").SetAsString(Ban);
    q.ParamByName("YR").SetAsString(yr);
    q.ParamByName("MM").SetAsString(mm);
    q.ParamByName("MK").SetAsString(Mark());
    q.ExecSQL();
    return true;
}

std::vector<std::map<std::string, std::string>> TAdjustmentTable::Rows() const {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // The joined year and month come back as the extra column data_date, for example 11303, next
    // to the table's own columns.
    q.SQL.Add(
        "SELECT DATA_YR || DATA_MM AS data_date, A.* FROM VKRDB1_ADJU_TAX A WHERE BAN = :BAN AND DCRD_MK = "
        ":DCRD_MK ORDER BY DATA_YR, DATA_MM");
    q.ParamByName("BAN").SetAsString(Ban);
    q.ParamByName("DCRD_MK").SetAsString(Mark());
    q.Open();
    std::vector<std::map<std::string, std::string>> out;
    for (; !q.Eof(); q.Next()) {
        std::map<std::string, std::string> r;
        for (TField* f : q.Fields()) {
            std::string v = f->IsNull() ? std::string() : f->AsString();
            // Numbers are rounded to whole amounts and written without decimals, so 1500.00
            // becomes 1500. A null stays an empty text and can be told from 0.
            if (f->IsNumeric() && !f->IsNull()) v = std::to_string(std::llround(f->AsFloat()));
            r[f->FieldName()] = v;
        }
        out.push_back(r);
    }
    return out;
}

TAdjustmentTable::Totals TAdjustmentTable::ComputeTotals() const {
    Totals t;
    // Without a BAN the totals are returned as constructed and no query is made.
    if (Trim(Ban).empty()) return t;
    std::vector<std::string> s;
    std::string adj;
    if (Form == 'A') {
        auto a = GetAdjuTaxA(Ban);
        s = {a->sA, a->sB, a->sC, a->sD, a->sE, a->sF, a->sG, a->sH, a->sI, a->sJ};
    } else {
        auto b = GetAdjuTaxB(Ban);
        s = {b->sA, b->sB, b->sC, b->sD, b->sE, b->sF, b->sG, b->sH};
    }
    std::vector<double> v;
    for (std::string& x : s) {
        // x is a reference, so the trimmed text, or 0 for a blank, is also what goes into Sums
        // below.
        x = Trim(x);
        if (x.empty()) x = "0";
        v.push_back(std::atof(x.c_str()));
    }
    // The first four sums give the yearly ratio, and the remaining ones go with it into the tax
    // formula.
    const int r = FnGetnNoCreditRateOfYear(v[0], v[1], v[2], v[3]);
    // Form A has ten sums and form B eight. Only the chosen branch is evaluated, so v[8] and v[9]
    // are not touched for form B.
    const double tax = Form == 'A' ? FnGetAdjTax_A(std::to_string(r), v[4], v[5], v[6], v[7], v[8], v[9])
                                   : FnGetAdjTax_B(std::to_string(r), v[4], v[5], v[6], v[7]);
    t.Sums = s;
    t.Ratio = std::to_string(r);
    // The conversion drops the fraction instead of rounding: 1234.9 becomes 1234 and -12.7 becomes
    // -12.
    t.AdjTax = std::to_string(static_cast<long long>(tax));
    return t;
}

} // namespace vkr
