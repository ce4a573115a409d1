/*
 * Checks and stores four kinds of tax entries: purchases, sales, used-car vouchers and purchased
 * invoice booklets. The first three need Load before anything else, because their checks and rows
 * use the loaded taxpayer. A Save confirms a change, runs its checks and duplicate lookups, puts
 * findings to the user and writes last, through StoreRow or, for booklets, WriteRow. It may
 * normalise the caller's input on the way, even when nothing gets saved, and it names a field to
 * focus when a check stops it. Database failures become messages, while EVkrCancel travels on to
 * the caller.
 */
#include "entry/invoices/InvoiceEntry.h"

#include "Comm/VKRWU201.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/invoices/InvoiceEntryRules.h"
#include "entry/invoices/VKRWS122.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vkr {

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

std::string Trim(const std::string& s) {
    return TrimControlChars(s);
}

// Reads an amount leniently: blank text and text with anything left over after the number give 0,
// so "12a" counts as 0 and not as 12.
double Num(const std::string& s) {
    const std::string t = Trim(s);
    if (t.empty()) return 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    return end && *end == 0 ? v : 0;
}

// The whole-number value of a text; 0 for a text that is not one.
std::int64_t WholeOrZero(const std::string& s) {
    const std::string t = Trim(s);
    if (t.empty()) return 0;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // A sign alone has no digits and counts as 0.
    if (i == t.size()) return 0;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return 0;
    // The text is now known to be an optional sign and digits, so strtoll cannot stop halfway. A
    // value too large is clamped to the type's limit and therefore still differs from 0.
    return std::strtoll(t.c_str(), nullptr, 10);
}

void Refuse(const std::string& text) {
    MessageDlg(text, mtError, mbOK, 0);
}

// Any answer other than Yes counts as a No.
bool AskYes(const std::string& text, TMsgDlgType type = mtError) {
    return MessageDlg(text, type, mbYesNo, 0) == mrYes;
}

// Recognises a duplicate key by the words in the exception's message, in any letter case, since
// the callers catch it as a plain std::exception.
bool IsKeyViolation(const std::exception& e) {
    const std::string m = ExceptionMessage(e);
    std::string lower;
    // Folds ASCII letters byte by byte. In Big5 the second byte of a character can fall into that
    // range too, so the lowered copy serves the search and must not be displayed.
    for (char c : m)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("key violation") != std::string::npos;
}

// Writes one row: an INSERT of the columns, or an UPDATE of the columns on
// the rows the key columns pick. Every value is a bound parameter; an empty
// text is stored as NULL.
void WriteRow(const std::string& table, const Columns& cols, const Columns& key) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    std::string sql;
    // An empty key selects INSERT, so an UPDATE without a WHERE condition cannot arise here. Table
    // and column names go into the SQL text as they are and must come from the code, never from
    // typed input.
    if (key.empty()) {
        std::string names, places;
        for (size_t i = 0; i < cols.size(); ++i) {
            names += (i ? ", " : "") + cols[i].first;
            places += (i ? ", :c" : ":c") + std::to_string(i);
        }
        // For two columns A and B this gives "(A, B) VALUES (:c0, :c1)"; the index in each
        // parameter name ties it to its entry in cols.
        sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + places + ")";
    } else {
        // New values are bound as :c0, :c1 and so on, key values as :k0, :k1. The separate
        // prefixes let one column stand on both sides, as when a booklet's INVO_B_NO is changed
        // and its old value picks the row.
        sql = "UPDATE " + table + " SET ";
        for (size_t i = 0; i < cols.size(); ++i)
            sql += (i ? ", " : "") + cols[i].first + " = :c" + std::to_string(i);
        sql += " WHERE ";
        for (size_t i = 0; i < key.size(); ++i)
            sql += (i ? " AND " : "") + key[i].first + " = :k" + std::to_string(i);
    }
    q.SQL.Add(sql);
    for (size_t i = 0; i < cols.size(); ++i)
        q.ParamByName("c" + std::to_string(i)).SetAsString(cols[i].second);
    for (size_t i = 0; i < key.size(); ++i)
        q.ParamByName("k" + std::to_string(i)).SetAsString(key[i].second);
    q.ExecSQL();
    // An UPDATE that meets no row raises no database error by itself. Throwing here keeps the
    // callers from reporting a save that stored nothing.
    if (!key.empty() && q.RowsAffected() == 0) throw Exception("The row to change is no longer stored.");
}

// Deletes the rows that match every key column. The key must hold at least one column, or the
// statement would end after WHERE. Unlike WriteRow, finding no row is not treated as an error.
void DeleteRows(const std::string& table, const Columns& key) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    std::string sql = "DELETE FROM " + table + " WHERE ";
    for (size_t i = 0; i < key.size(); ++i)
        sql += (i ? " AND " : "") + key[i].first + " = :k" + std::to_string(i);
    q.SQL.Add(sql);
    for (size_t i = 0; i < key.size(); ++i)
        q.ParamByName("k" + std::to_string(i)).SetAsString(key[i].second);
    q.ExecSQL();
}

// Rounds to a whole number first, so a serial of 12 becomes "12"; std::to_string on the double
// itself would give "12.000000".
std::string SerialText(double serial) {
    return std::to_string(static_cast<long long>(std::llround(serial)));
}

// Whether a text reads as a number as a numeric field takes it.
bool IsNumber(const std::string& text, bool integer) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    if (integer) {
        const long long v = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be used up and the value must fit 32 bits: "12.5" stops at the point
        // and fails, and "3000000000" is out of range.
        return *end == 0 && v >= INT32_MIN && v <= INT32_MAX;
    }
    std::strtod(t.c_str(), &end);
    // strtod also accepts hexadecimal, "inf" and "nan". Refusing the letters x and n rules these
    // out while an exponent such as "1e3" still passes.
    return *end == 0 && t.find_first_of("xXnN") == std::string::npos;
}

// Stores a purchase or sale row; the failure message says what went wrong
// and nothing is reported as saved. A numeric column takes a number or
// nothing: any other text fails the write as it would fail the field.
bool StoreRow(const std::string& table, Columns cols, double serial, const std::string& ban, double& stored,
              const std::function<std::string()>& newSerial, const std::string& keyViolationText,
              const std::vector<std::pair<const char*, bool>>& numeric = {}) {
    try {
        // The numeric check comes before a serial is drawn or a row is written. Its exception is
        // caught below and shown like a database failure.
        for (const auto& [name, integer] : numeric)
            for (const auto& c : cols)
                if (c.first == name && !Trim(c.second).empty() && !IsNumber(c.second, integer))
                    throw EConvertError("'" + c.second + "' is not a valid " +
                                        (integer ? "integer" : "floating point") + " value");
        // A negative serial means a new row: a number is fetched just before the insert, added to
        // this function's own copy of the columns and returned through stored. Zero or above
        // changes the row that has this BAN and serial. After a failure stored is left untouched.
        if (serial < 0) {
            const std::string s = newSerial();
            cols.emplace_back("SERIAL_NO_N7", s);
            WriteRow(table, cols, {});
            stored = std::strtod(s.c_str(), nullptr);
        } else {
            WriteRow(table, cols, {{"BAN", ban}, {"SERIAL_NO_N7", SerialText(serial)}});
            stored = serial;
        }
        return true;
    } catch (const EVkrCancel&) {
        // A cancel is passed on before the general handler can turn it into an error message.
        throw;
    } catch (const std::exception& e) {
        // The special text is used only when the caller supplies one; with an empty text a key
        // violation gets the general message along with the exception's own words.
        if (IsKeyViolation(e) && !keyViolationText.empty())
            ShowMessage(keyViolationText);
        else
            ShowMessage(B5(serial < 0 ? "新增資料時, 產生非預期錯誤, 請洽系統管理員.\r訊息內容: \r"
                                      : "修改資料時, 產生非預期錯誤, 請洽系統管理員.\r訊息內容: \r") +
                        ExceptionMessage(e));
        return false;
    }
}

bool ConfirmUpdate() {
    return MessageDlg(B5("您確定要修改資料嗎?"), mtConfirmation, mbYesNo, 0) == mrYes;
}

// Returns true when the statement ran, which includes the case that no row matched. A failure is
// shown here, so callers need not report it again.
bool StoredDelete(const std::string& table, const Columns& key) {
    try {
        DeleteRows(table, key);
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        ShowMessage(B5("刪除資料時, 產生非預期錯誤, 請洽系統管理員.\r訊息內容: \r") + ExceptionMessage(e));
        return false;
    }
}

// One bound control's check at a save, as the entry panel runs them: in tab
// order, for the controls shown.
struct FieldCheck {
    enum Kind { Text, Float, Integer };
    // Keeps addresses, not copies, of the value and the code list. Both must outlive the run of
    // the checks, and a value changed by an earlier check is seen by the later ones.
    FieldCheck(const char* f, const char* l, const std::string* v, bool req = false, Kind k = Text,
               const std::vector<CodeEntry>* c = nullptr)
        : field(f), label(l), value(v), required(req), kind(k), codes(c) {}
    const char* field;
    const char* label; // the field's display label (UTF-8)
    const std::string* value;
    bool required;
    Kind kind;
    const std::vector<CodeEntry>* codes; // only listed codes pass
    // The control's own check: its message, "" when it passes.
    std::function<std::string()> own;
    // The own check shows its message itself (OK) and stops the save.
    bool ownStops = false;
};

// Runs the checks in order. An error on a field of `forceable` asks whether
// to save anyway (Yes goes on with the next field); any other error is shown
// with a single Yes button and stops the save. False: stopped, with the
// field to focus.
bool RunFieldChecks(const std::vector<FieldCheck>& checks, std::initializer_list<const char*> forceable,
                    std::string& focus) {
    for (const auto& c : checks) {
        const std::string label = "[" + B5(c.label) + "]";
        const std::string& v = *c.value;
        std::string msg;
        // A field yields one message at most, tried in the order code list, blank, number format,
        // own check. Empty text skips the list and format tests, so an optional field may stay
        // empty; text of spaces alone still counts as an unlisted code.
        if (c.codes && !v.empty() && !CodeListed(*c.codes, v))
            msg = label + B5("資料錯誤, 請重新輸入.");
        else if (c.required && Trim(v).empty())
            msg = label + B5("不可為空白, 請重新輸入！");
        else if (c.kind != FieldCheck::Text && !v.empty() && !IsNumber(v, c.kind == FieldCheck::Integer))
            msg = label + B5("格式錯誤, 請重新輸入！");
        else if (c.own)
            msg = c.own();
        if (msg.empty()) continue;
        // Such a field stops the save before the forceable list is looked at, so being in that
        // list does not help it.
        if (c.ownStops) {
            Refuse(msg);
            focus = c.field;
            return false;
        }
        bool mayForce = false;
        for (const char* f : forceable)
            mayForce = mayForce || std::string(f) == c.field;
        // For a forceable field the question has already shown the message, so a No goes straight
        // to the focus below without a second dialog.
        if (mayForce && AskYes(msg + B5("  或者, 您要強迫存檔嗎?"), mtConfirmation)) continue;
        if (!mayForce) MessageDlg(msg, mtError, mbYes, 0);
        focus = c.field;
        return false;
    }
    return true;
}

} // namespace

// Runs a query on the code database and returns its rows in the query's order. The SQL must
// deliver the columns ID, DESCRIPTION and Reference. Errors are not caught here and reach whoever
// calls Load.
std::vector<CodeEntry> LoadCodes(const char* sql) {
    std::vector<CodeEntry> out;
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.Add(sql);
    q.Open();
    for (; !q.Eof(); q.Next())
        out.push_back({Trim(q.FieldByName("ID")->AsString()), Trim(q.FieldByName("DESCRIPTION")->AsString()),
                       Trim(q.FieldByName("Reference")->AsString())});
    q.Close();
    return out;
}

// Puts a validator's findings to the user one at a time. Zero entries mean no finding, and a list
// of zeros passes without a dialog. A forceable finding goes on after Yes; a No, or any finding
// that cannot be forced, sets the focus and ends the run. focus is left alone when the result is
// true.
bool AskFindings(const TRtn& list, const std::function<ErrorRule(int)>& rule, std::string& focus) {
    bool any = false;
    for (auto v : list)
        any = any || v != 0;
    if (!any) return true;
    // Repeated codes are merged first so the user does not answer the same question twice.
    for (auto code : RemoveSameErr(list)) {
        if (code == 0) continue;
        const ErrorRule r = rule(static_cast<int>(code));
        const int answer = MessageDlg(r.text, mtError, r.forceable ? mbYesNo : TMsgDlgButtons(mbOK), 0);
        if (r.forceable && answer == mrYes) continue;
        focus = r.focus;
        return false;
    }
    return true;
}

namespace {
// "#,##0.00" right-aligned in 14 places.
std::string Money14(double v) {
    // Formats first and inserts the commas afterwards: 1234567.5 becomes "1234567.50", then
    // "1,234,567.50", which is 12 characters and gets two leading spaces.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string digits = buf, out;
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot), frac = digits.substr(dot);
    // The sign is taken off before grouping. Otherwise it would count as a digit and -123456 would
    // come out as "-,123,456.00".
    const bool neg = !whole.empty() && whole[0] == '-';
    if (neg) whole.erase(0, 1);
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in front of a digit when the digits left are a multiple of three. In
        // "1234567" that holds at index 1, with six left, and at index 4, with three left.
        if (i && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    out = (neg ? "-" : "") + out + frac;
    // Text of 14 characters or more is returned whole, so a large amount breaks the alignment but
    // loses no digits.
    return out.size() < 14 ? std::string(14 - out.size(), ' ') + out : out;
}

// The row choice shared by the totals and the bulk delete. Callers append "%" to Kind, so a Kind
// of "2" takes in each format code beginning with 2, and an empty Kind would take in every row
// with a format code. UpdateAll spells out the same condition and must be kept in step.
const char* const kKindRows = " FROM VKRDB1_BUYSALE WHERE BAN = :PBAN AND FORMAT_CD LIKE :PKIND";
} // namespace

void BulkTools::Count() const {
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(std::string("SELECT SUM(SALE_AMT_N12) AS AMT, SUM(BUSI_TAX_N10) AS TAX") + kKindRows);
        q.ParamByName("PBAN").SetAsString(Ban);
        q.ParamByName("PKIND").SetAsString(Kind + "%");
        q.Open();
        if (!q.Eof())
            ShowMessage(B5("銷售額->") + Money14(q.FieldByName("AMT")->AsFloat()) + B5(" 稅額->") +
                        Money14(q.FieldByName("TAX")->AsFloat()));
        q.Close();
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(B5("查詢失敗!!"));
    }
}

// Returns true only when the statement ran. Declining and failing both give false, but only the
// failure shows a message.
bool BulkTools::DeleteAll() const {
    if (MessageDlg(B5("是否確認刪除全部資料？"), mtConfirmation, mbYes | mbCancel, 0) != mrYes) return false;
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(std::string("DELETE") + kKindRows);
        q.ParamByName("PBAN").SetAsString(Ban);
        q.ParamByName("PKIND").SetAsString(Kind + "%");
        q.ExecSQL();
        ShowMessage(B5("刪除成功!!"));
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(B5("刪除失敗!!"));
        return false;
    }
}

// Sets the same values on every row of the taxpayer's Kind. The values are bound, but column names
// must go into the SQL text, so each may hold only capital letters, digits and underscores. Any
// other name throws to the caller before the database is touched.
bool BulkTools::UpdateAll(const std::vector<std::pair<std::string, std::string>>& assignments) const {
    if (MessageDlg(B5("是否確認異動全部資料？"), mtConfirmation, mbYes | mbCancel, 0) != mrYes) return false;
    if (assignments.empty()) return false;
    for (const auto& a : assignments)
        for (char c : a.first)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                throw Exception("Not a column name: " + a.first);
    try {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        // Setting BAN to the value it already has gives the list a first item, so each assignment
        // can start with a comma. One assignment to LEVY_TP yields "SET BAN = :PBAN, LEVY_TP =
        // :v0".
        std::string sql = "UPDATE VKRDB1_BUYSALE SET BAN = :PBAN";
        for (size_t i = 0; i < assignments.size(); ++i)
            sql += ", " + assignments[i].first + " = :v" + std::to_string(i);
        sql += " WHERE BAN = :PBAN AND FORMAT_CD LIKE :PKIND";
        q.SQL.Add(sql);
        q.ParamByName("PBAN").SetAsString(Ban);
        q.ParamByName("PKIND").SetAsString(Kind + "%");
        for (size_t i = 0; i < assignments.size(); ++i)
            q.ParamByName("v" + std::to_string(i)).SetAsString(assignments[i].second);
        q.ExecSQL();
        ShowMessage(B5("異動成功!!"));
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception&) {
        ShowMessage(B5("異動失敗!!"));
        return false;
    }
}

// Makes a taxpayer current, for this object and for the global gBranchBan, so loading another one
// changes the branch list for every user of that global.
void EntryTaxpayer::Load(const std::string& ban) {
    Ban = ban;
    gBranchBan = {ban};
    auto rec = GetBanRec(ban);
    found = rec != nullptr;
    // An unknown number replaces the old record with an empty one that carries just the BAN, so
    // nothing of the previous taxpayer remains. Callers can tell by found.
    Rec = rec ? *rec : TBanRec{};
    if (!found) Rec.BAN = ban;
    BranchLosn = {Rec.LOSN};
    // Starts from the taxpayer's own entry and turns to the branch lookup only for a record marked
    // "Y" in TOHEAD_MK.
    if (Rec.TOHEAD_MK == "Y") gBranchBan = GetChildBanLosn(ban, BranchLosn);
}

// --- purchases ------------------------------------------------------------------

void TPurchaseEntry::Load(const std::string& ban) {
    // CheckData and Save depend on this: the taxpayer supplies BAN and LOSN, and the lists decide
    // which codes the field checks accept.
    Taxpayer.Load(ban);
    Formats = LoadCodes(codesql::PurchaseFormats);
    DeductionCodes = LoadCodes(codesql::DeductionCodes);
    LevyTypes = LoadCodes(codesql::PurchaseLevyTypes);
}

// Copies the input into the validator's record, runs the one validator for the format and lets the
// user answer its findings. True means that nothing was found or that each finding was forced.
bool TPurchaseEntry::CheckData(const PurchaseInput& in, std::string& focus) {
    TRtn list;
    int pos = 0;
    InitErrorArray(list, pos);
    const std::string f = in.FORMAT_CD;
    TPurchaseRecord r;
    r.FORMAT_CD = f;
    r.DATAYM = in.DATA_YYMM_X5;
    r.SALE_AMT = in.SALE_AMT_N12;
    r.CREDIT_DED_CD = in.CREDIT_DED_CD;
    r.BUSI_TAX_N10 = in.BUSI_TAX_N10;
    r.SUMY_MK = PurchaseMark(in.summary, in.sharing);
    r.BUYER_BAN = Taxpayer.Ban;
    r.LOSN = Taxpayer.Rec.LOSN;
    r.LEVY_TP = in.LEVY_TP;
    const bool customs = f == "28" || f == "29";
    // Formats 28 and 29 carry a customs number in place of invoice details. The unused side keeps
    // the record's defaults, so leftover text in those inputs does not reach the validator.
    if (customs) {
        r.CS_COLL_VAT_NO = in.CS_COLL_VAT_NO;
    } else {
        r.INVO_TRACK = in.INVO_TRACK;
        r.INVO_B_NO = in.INVO_B_NO;
        r.OTH_VOUCH_NO = in.OTH_VOUCH_NO;
        r.SUMY_CNT = in.SUMY_COPY;
        r.SELLER_BAN = in.SELLER_BAN;
    }
    using Fn = TRtn& (*)(TRtn&, const TPurchaseRecord&, const std::string&, TBanRec&, TArrayString&, bool);
    // A format outside this table runs no validator, and the list stays as InitErrorArray made it.
    // Save tests the format against the code list beforehand.
    static const std::pair<const char*, Fn> validators[] = {
        {"21", Format21}, {"22", Format22}, {"23", Format23}, {"24", Format24}, {"25", Format25},
        {"26", Format26}, {"27", Format27}, {"28", Format28}, {"29", Format29}};
    for (const auto& [code, fn] : validators)
        if (f == code) list = fn(list, r, Taxpayer.Ban, Taxpayer.Rec, Taxpayer.BranchLosn, customs);
    PurchaseErrorContext ctx{f, in.INVO_TRACK, in.SELLER_BAN, in.CREDIT_DED_CD, gSysDate, in.summary};
    return AskFindings(
        list, [&](int c) { return PurchaseErrorRule(c, ctx); }, focus);
}

// Stores a purchase; a serial of 0 or above changes that row, a negative one adds a row. Declining
// the first question returns without a field to focus.
SaveOutcome TPurchaseEntry::Save(PurchaseInput& in, double serial) {
    SaveOutcome out;
    const bool update = serial >= 0;
    if (update && !ConfirmUpdate()) return out;
    // The fields' own checks, in tab order over the fields shown.
    const PurchaseLayout l = PurchaseFormatLayout(in.FORMAT_CD, in.DATA_YYMM_X5, in.summary);
    std::vector<FieldCheck> checks;
    checks.push_back({fld::FORMAT_CD, "格式代號", &in.FORMAT_CD, true, FieldCheck::Text, &Formats});
    checks.push_back(
        {fld::CREDIT_DED_CD, "扣抵代號", &in.CREDIT_DED_CD, false, FieldCheck::Text, &DeductionCodes});
    if (l.summaryCount)
        checks.push_back({fld::SUMY_COPY, "彙總張數", &in.SUMY_COPY, false, FieldCheck::Integer});
    if (l.sellerBan) {
        FieldCheck seller{fld::SELLER_BAN, "銷售人統編", &in.SELLER_BAN};
        // Blank passes and one to seven characters are refused. As ownStops is set below, a short
        // number cannot be forced, although SELLER_BAN is among the forceable fields.
        seller.own = [&in] {
            const std::string t = Trim(in.SELLER_BAN);
            return !t.empty() && t.size() < 8 ? B5("[銷售人統編]有誤，請再次確認！") : std::string();
        };
        seller.ownStops = true;
        checks.push_back(seller);
    }
    checks.push_back({fld::SALE_AMT_N12, "銷售金額(營業稅稅基)", &in.SALE_AMT_N12, false, FieldCheck::Float});
    checks.push_back({fld::BUSI_TAX_N10, "營業稅額", &in.BUSI_TAX_N10, false, FieldCheck::Float});
    checks.push_back({fld::LEVY_TP, "課稅別", &in.LEVY_TP, true, FieldCheck::Text, &LevyTypes});
    // Forcing a malformed tax amount only gets it past this point: StoreRow tests the numeric
    // columns again and refuses to write such text.
    if (!RunFieldChecks(checks, {fld::OTH_VOUCH_NO, fld::SELLER_BAN, fld::BUSI_TAX_N10, fld::CS_COLL_VAT_NO},
                        out.focus))
        return out;
    // Done after the checks, so a blank amount counts as valid and is stored as 0. Left empty, it
    // would be stored as NULL.
    if (in.SALE_AMT_N12.empty()) in.SALE_AMT_N12 = "0";
    if (in.BUSI_TAX_N10.empty()) in.BUSI_TAX_N10 = "0";

    // Stored rows with the same numbers.
    bool permission = true;
    const std::string f = in.FORMAT_CD;
    const std::string mode = update ? "upd" : "";
    if (f == "28" || f == "29") {
        if (!Trim(in.CS_COLL_VAT_NO).empty() &&
            ChkExistCSCOLL(Taxpayer.Ban, in.CS_COLL_VAT_NO, f, update ? serial : -1)) {
            permission = AskYes(B5("輸入資料有誤:海關代徵營業稅繳納證號碼已有輸入!是否強迫存檔?"));
            if (!permission) out.focus = fld::CS_COLL_VAT_NO;
        }
    } else if (!Trim(in.INVO_TRACK).empty()) {
        if (!ChkExistInvo(Taxpayer.Ban, in.INVO_TRACK, in.INVO_B_NO, "", f, mode, update ? serial : 0)
                 .empty()) {
            permission = AskYes(B5("輸入資料有誤:發票號碼已有輸入!是否強迫存檔?"));
            if (!permission) out.focus = fld::INVO_B_NO;
        }
    } else if (in.DATA_YYMM_X5 >= "10501" && f == "25" && !Trim(in.OTH_VOUCH_NO).empty()) {
        // The months are compared as text, which agrees with their numeric order as long as both
        // have five digits: "10412" sorts before "10501".
        if (ChkExistUtilVehSerNum(Taxpayer.Ban, in.OTH_VOUCH_NO, f, mode, update ? serial : 0)) {
            permission = AskYes(B5("輸入資料有誤:公用事業載具流水號已有輸入!是否強迫存檔?"));
            if (!permission) out.focus = fld::OTH_VOUCH_NO;
        }
    }
    // The validator's findings are shown even after a No above.
    std::string focus;
    if (!CheckData(in, focus)) {
        out.focus = focus;
        return out;
    }
    // A No to the duplicate question takes effect only here. If the validator also stopped the
    // save, its focus has already replaced the duplicate's.
    if (!permission) return out;

    // The taxpayer is the buyer, so its number goes into both BAN and BUYER_BAN. SUMY_MK is made
    // by the same PurchaseMark call that CheckData validates.
    Columns cols = {{"DATA_YYMM_X5", in.DATA_YYMM_X5},
                    {"FORMAT_CD", in.FORMAT_CD},
                    {"CREDIT_DED_CD", in.CREDIT_DED_CD},
                    {"INVO_TRACK", in.INVO_TRACK},
                    {"INVO_B_NO", in.INVO_B_NO},
                    {"OTH_VOUCH_NO", in.OTH_VOUCH_NO},
                    {"SALE_AMT_N12", in.SALE_AMT_N12},
                    {"BUSI_TAX_N10", in.BUSI_TAX_N10},
                    {"SUMY_COPY", in.SUMY_COPY},
                    {"SELLER_BAN", in.SELLER_BAN},
                    {"LEVY_TP", in.LEVY_TP},
                    {"CS_COLL_VAT_NO", in.CS_COLL_VAT_NO},
                    {"SUMY_MK", PurchaseMark(in.summary, in.sharing)},
                    {"BAN", Taxpayer.Ban},
                    {"BUYER_BAN", Taxpayer.Ban},
                    {"VAT_LOSN_X9", Taxpayer.Rec.LOSN},
                    {"CREATE_DATE", gSysDate}};
    // The numeric list marks the two amounts as decimal and the summary count as integer. The
    // serial callback runs for new rows only.
    out.saved = StoreRow("VKRDB1_BUYSALE", cols, serial, Taxpayer.Ban, out.serial,
                         [&] { return CreatedDM().GetBuySaleNewSeqNo(Taxpayer.Ban); },
                         B5("鍵值重複.\r此筆資料可能已經存在,\r請用修改方式異動資料"),
                         {{"SALE_AMT_N12", false}, {"BUSI_TAX_N10", false}, {"SUMY_COPY", true}});
    return out;
}

bool TPurchaseEntry::Delete(double serial) {
    return StoredDelete("VKRDB1_BUYSALE", {{"BAN", Taxpayer.Ban}, {"SERIAL_NO_N7", SerialText(serial)}});
}

// --- sales ------------------------------------------------------------------------

void TSaleEntry::Load(const std::string& ban) {
    // Save and CheckData read the taxpayer and these four lists, so this has to run first.
    Taxpayer.Load(ban);
    Formats = LoadCodes(codesql::SaleFormats);
    LevyTypes = LoadCodes(codesql::SaleLevyTypes);
    SpecialRates = LoadCodes(codesql::SpecialRates);
    CustomsModes = LoadCodes(codesql::CustomsModes);
}

// Checks how the invoice number and the other voucher number go together and returns the message,
// or an empty text when they fit. It also clears a voucher number that the layout hides, before
// comparing, so invisible text cannot cause an error.
std::string TSaleEntry::BeginNumberError(SaleInput& in) {
    const SaleLayout l = SaleFormatLayout(in.FORMAT_CD, in.summary, in.LEVY_TP);
    if (!l.otherVoucher) in.OTH_VOUCH_NO.clear();
    // Track and number belong together: one filled and the other blank is an error, both blank
    // goes on to the next test.
    if (in.INVO_TRACK.empty() != in.INVO_B_NO.empty()) return GetError("ERR2322");
    // Exactly one of invoice number and other voucher number must be filled. With both blank or
    // both filled the two empty() results are equal, and the message also goes to the status bar.
    if (in.INVO_B_NO.empty() == in.OTH_VOUCH_NO.empty()) {
        const std::string t = GetError("ERR2114");
        StateMsg(1, t);
        return t;
    }
    if (!in.INVO_B_NO.empty() && in.INVO_B_NO.size() < 8 && in.OTH_VOUCH_NO.empty())
        return GetError("ERR2321");
    return {};
}

// The sales counterpart of the purchase check: the taxpayer is the seller here, and the validator
// is picked by format from 31 to 38. Other formats run none.
bool TSaleEntry::CheckData(const SaleInput& in, std::string& focus) {
    TRtn list;
    int pos = 0;
    InitErrorArray(list, pos);
    TSaleRecord r;
    r.FORMAT_CD = in.FORMAT_CD;
    r.DATAYM = in.DATA_YYMM_X5;
    r.BUYER_BAN = in.BUYER_BAN;
    r.LOSN = Taxpayer.Rec.LOSN;
    r.SELLER_BAN = Taxpayer.Ban;
    r.INVO_TRACK = in.INVO_TRACK;
    r.INVO_B_NO = in.INVO_B_NO;
    r.OTH_VOUCH_NO = in.OTH_VOUCH_NO;
    r.INVO_E_NO = in.INVO_E_NO;
    r.SALE_AMT = in.SALE_AMT_N12;
    r.LEVY_TP = in.LEVY_TP;
    r.BUSI_TAX_N10 = in.BUSI_TAX_N10;
    r.SP_TAX_RATE = in.SP_TAX_RATE;
    r.SUMY_MK = in.summary ? "A" : "";
    r.SALE_TABACO = in.PCTS_MODE;
    using Fn = TRtn& (*)(TRtn&, const TSaleRecord&, const std::string&, TBanRec&, TArrayString&);
    static const std::pair<const char*, Fn> validators[] = {
        {"31", Format31}, {"32", Format32}, {"33", Format33}, {"34", Format34},
        {"35", Format35}, {"36", Format36}, {"37", Format37}, {"38", Format38}};
    for (const auto& [code, fn] : validators)
        if (in.FORMAT_CD == code) list = fn(list, r, Taxpayer.Ban, Taxpayer.Rec, Taxpayer.BranchLosn);
    // Adds finding -9 for format 34 without another voucher number when the track fails both
    // lookups. The second lookup is made only if the first one fails.
    if (in.FORMAT_CD == "34" && Trim(in.OTH_VOUCH_NO).empty() &&
        !Verify_INVOWORD(in.INVO_TRACK, in.DATA_YYMM_X5, in.FORMAT_CD) &&
        !Check5YearINVO_TRACK(in.INVO_TRACK, "\"34\""))
        list.push_back(-9);
    return AskFindings(
        list, [&](int c) { return SaleErrorRule(c, in.LEVY_TP, in.INVO_TRACK); }, focus);
}

// Stores a sale in stages: clear hidden fields, check single fields, apply the rules that cannot
// be forced, ask about duplicates, validate, write. The order matters because later stages use the
// cleared and defaulted values.
SaveOutcome TSaleEntry::Save(SaleInput& in, double serial) {
    SaveOutcome out;
    const bool update = serial >= 0;
    if (update && !ConfirmUpdate()) return out;
    const std::string f = in.FORMAT_CD;
    // The layout empties what it hides; a hidden tax is 0.
    const SaleLayout l = SaleFormatLayout(f, in.summary, in.LEVY_TP);
    // Values left from another format would otherwise be checked and stored unseen. The layout was
    // worked out before this step and is not recomputed when summary is switched off.
    if (!l.summaryBox) in.summary = false;
    if (!l.buyerBan) in.BUYER_BAN.clear();
    if (!l.track) in.INVO_TRACK.clear(), in.INVO_B_NO.clear();
    if (!l.endNo) in.INVO_E_NO.clear();
    if (!l.otherVoucher) in.OTH_VOUCH_NO.clear();
    if (!l.tax) in.BUSI_TAX_N10 = "0";
    if (!l.spRate) in.SP_TAX_RATE.clear();
    if (!l.customsMode) in.PCTS_MODE.clear();

    // The fields' own checks, in tab order over the fields shown.
    const std::vector<CodeEntry> rates = SaleSpecialRates(f, SpecialRates);
    std::vector<FieldCheck> checks;
    checks.push_back({fld::FORMAT_CD, "格式代號", &in.FORMAT_CD, true, FieldCheck::Text, &Formats});
    if (l.track) {
        FieldCheck begin{fld::INVO_B_NO, "發票起號", &in.INVO_B_NO};
        // This check may clear OTH_VOUCH_NO in the input. It runs only when the layout shows the
        // track.
        begin.own = [&in] { return BeginNumberError(in); };
        checks.push_back(begin);
    }
    checks.push_back({fld::SALE_AMT_N12, "銷售金額", &in.SALE_AMT_N12, true, FieldCheck::Float});
    if (l.tax) checks.push_back({fld::BUSI_TAX_N10, "營業稅額", &in.BUSI_TAX_N10, false, FieldCheck::Float});
    FieldCheck levy{fld::LEVY_TP, "課稅別", &in.LEVY_TP, true, FieldCheck::Text, &LevyTypes};
    // Levy type "1" needs a special rate when the layout shows that field; other levy types may
    // leave it blank.
    levy.own = [&in, &l] {
        return in.LEVY_TP == "1" && l.spRate && Trim(in.SP_TAX_RATE).empty()
                   ? B5("課稅別為 1(應稅)，須輸入特種稅額稅率．")
                   : std::string();
    };
    checks.push_back(levy);
    if (l.spRate)
        checks.push_back(
            {fld::SP_TAX_RATE, "特種稅額稅率", &in.SP_TAX_RATE, false, FieldCheck::Text, &rates});
    if (l.customsMode)
        checks.push_back({fld::PCTS_MODE, "通關方式", &in.PCTS_MODE, false, FieldCheck::Text, &CustomsModes});
    if (!RunFieldChecks(checks, {fld::OTH_VOUCH_NO, fld::BUYER_BAN, fld::BUSI_TAX_N10}, out.focus))
        return out;

    // Before the append.
    auto refuse = [&](const char* utf8, const char* focus) {
        MessageDlg(B5(utf8), mtError, mbYes, 0);
        out.focus = focus;
        return out;
    };
    if (f == "37" || f == "38") {
        in.INVO_E_NO.clear();
        in.summary = false;
    }
    if (in.BUSI_TAX_N10.empty()) in.BUSI_TAX_N10 = "0";
    const bool hasTrack = !Trim(in.INVO_TRACK + in.INVO_B_NO).empty();
    // For these four formats a given number must lie in a booklet recorded as bought. An entry
    // with neither track nor number skips the test, as do the other formats.
    if ((f == "31" || f == "32" || f == "35" || f == "37") && hasTrack &&
        !INVOisBuied(Taxpayer.Ban, f, in.INVO_TRACK, in.INVO_B_NO, in.INVO_E_NO))
        return refuse("發票號碼不在已購買發票設定檔之範圍內", fld::INVO_B_NO);
    if (l.buyerBan && !in.BUYER_BAN.empty() && in.BUYER_BAN.size() < 8)
        return refuse("[買受人統編]輸入資料有誤，請重新輸入。", fld::BUYER_BAN);
    // Levy types D and F are void and blank invoices: tax and amount must come to zero and the
    // buyer must be empty. With any other levy type only a buyer of eight zeros is refused.
    if (in.LEVY_TP == "D" || in.LEVY_TP == "F") {
        if (WholeOrZero(in.BUSI_TAX_N10) != 0)
            return refuse("作廢與空白發票的營業稅額不得大於零。", fld::BUSI_TAX_N10);
        if (WholeOrZero(in.SALE_AMT_N12) != 0)
            return refuse("作廢與空白發票的銷售額不得大於零。", fld::SALE_AMT_N12);
        if (!in.BUYER_BAN.empty()) return refuse("作廢或空白發票的買受人統編應為空白。", fld::BUYER_BAN);
    } else if (in.BUYER_BAN == "00000000") {
        return refuse("[買受人統編]輸入資料有誤，應為空白，請修改。", fld::BUYER_BAN);
    }
    // Used in the messages below. Track AB with 12345600 to 12345649 reads "AB12345600~12345649";
    // without an end number nothing follows the tilde.
    const std::string range = in.INVO_TRACK + in.INVO_B_NO + "~" + in.INVO_E_NO;
    if (!Trim(in.INVO_TRACK).empty()) {
        // This first clash, which takes the levy type into account, ends the save. The
        // ChkExistInvo clash further down may be forced by the user.
        const std::string clash =
            ChkExistLevyTP("VKRDB1_BUYSALE.DB", Taxpayer.Ban, in.INVO_TRACK, in.INVO_B_NO, in.INVO_E_NO,
                           in.LEVY_TP, update ? serial : -1);
        if (!clash.empty()) {
            MessageDlg(B5("您輸入的發票字軌號碼（") + range + B5("）有誤，與已經輸入的發票字軌號碼（") +
                           clash + B5("）重覆，請修改。"),
                       mtError, mbYes, 0);
            out.focus = fld::INVO_B_NO;
            return out;
        }
    }
    bool permission = true;
    if (!Trim(in.INVO_TRACK).empty()) {
        const std::string clash = ChkExistInvo(Taxpayer.Ban, in.INVO_TRACK, in.INVO_B_NO, in.INVO_E_NO, f,
                                               update ? "upd" : "", update ? serial : 9999999);
        if (!clash.empty()) {
            permission =
                AskYes(B5("您輸入的發票字軌號碼（") + range + B5("）有誤，與已經輸入的發票字軌號碼（") +
                       clash + B5("）重覆，是否強迫存檔？"));
            if (!permission) out.focus = fld::INVO_B_NO;
        }
    }
    std::string focus;
    if (!CheckData(in, focus)) {
        out.focus = focus;
        return out;
    }
    if (!permission) return out;

    // Hidden inputs were emptied above, so those columns become NULL, except a hidden tax, which
    // is stored as "0". Here the taxpayer is the seller and fills SELLER_BAN as well as BAN.
    Columns cols = {{"DATA_YYMM_X5", in.DATA_YYMM_X5},
                    {"FORMAT_CD", f},
                    {"INVO_TRACK", in.INVO_TRACK},
                    {"INVO_B_NO", in.INVO_B_NO},
                    {"INVO_E_NO", in.INVO_E_NO},
                    {"OTH_VOUCH_NO", in.OTH_VOUCH_NO},
                    {"BUYER_BAN", in.BUYER_BAN},
                    {"SALE_AMT_N12", in.SALE_AMT_N12},
                    {"BUSI_TAX_N10", in.BUSI_TAX_N10},
                    {"LEVY_TP", in.LEVY_TP},
                    {"SP_TAX_RATE", in.SP_TAX_RATE},
                    {"SUMY_MK", in.summary ? "A" : ""},
                    {"PCTS_MODE", in.PCTS_MODE},
                    {"SELLER_BAN", Taxpayer.Ban},
                    {"BAN", Taxpayer.Ban},
                    {"VAT_LOSN_X9", Taxpayer.Rec.LOSN},
                    {"CREATE_DATE", gSysDate}};
    // No text for a key violation is passed, so a duplicate key is reported with the general
    // message.
    out.saved = StoreRow("VKRDB1_BUYSALE", cols, serial, Taxpayer.Ban, out.serial,
                         [&] { return CreatedDM().GetBuySaleNewSeqNo(Taxpayer.Ban); }, "",
                         {{"SALE_AMT_N12", false}, {"BUSI_TAX_N10", false}});
    return out;
}

bool TSaleEntry::Delete(double serial) {
    return StoredDelete("VKRDB1_BUYSALE", {{"BAN", Taxpayer.Ban}, {"SERIAL_NO_N7", SerialText(serial)}});
}

namespace {
// The invoice type of the first invoice-word row of the format and track
// that also meets the condition (its values bound by name); "" for none.
std::string TrackInvoiceType(const std::string& format, const std::string& track, const char* condition,
                             const std::vector<std::pair<std::string, std::string>>& values) {
    // The condition is joined into the SQL text and must be fixed text from the code. Its
    // parameters must not be named F or T, which are bound here.
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.Add(
        std::string("SELECT INVO_TYPE FROM VKRDB1_INVOWORD WHERE FORMAT_CD = :F AND INVO_TRACK = :T AND ") +
        condition);
    q.ParamByName("F").SetAsString(format);
    q.ParamByName("T").SetAsString(track);
    for (const auto& [name, value] : values)
        q.ParamByName(name).SetAsString(value);
    q.Open();
    // The query sets no order, so when several rows match, which of them comes first is up to the
    // database.
    const std::string type = q.Eof() ? std::string() : Trim(q.FieldByName("INVO_TYPE")->AsString());
    q.Close();
    return type;
}

// The variant of a format 31, 32 or 35 entry that the invoice type of its
// track within the months names ("" none).
std::string TrackVariant(const std::string& format, const std::string& track,
                         const std::array<std::string, 2>& window) {
    // Other formats have no variant and are answered without a query.
    if (format != "31" && format != "32" && format != "35") return {};
    return SaleVariantForInvoiceType(format,
                                     TrackInvoiceType(format, track, "INVO_YYMM BETWEEN :LOW AND :HIGH",
                                                      {{"LOW", window[0]}, {"HIGH", window[1]}}));
}
} // namespace

std::string TSaleEntry::VariantOfTrack(const std::string& format, const std::string& track,
                                       const std::string& ym) const {
    // The taxpayer's APPY_MK takes part in working out the months searched, so the same track and
    // month can give different variants for two taxpayers.
    return TrackVariant(format, track, YMLowHighAPPY(ym, Taxpayer.Rec.APPY_MK));
}

// Runs blank-invoice generation for each booklet stored for the taxpayer, in order of track and
// number. The run offers no cancel. An error in one booklet ends the loop and goes to the caller;
// booklets already handled are not undone here.
void TSaleEntry::CreateBlankInvoices() {
    ProgressRequest wait;
    wait.Text = B5("空白發票產製中...");
    wait.CanCancel = false;
    const auto progress = UI().Progress(wait); // closes when the run ends, also on an error
    TfrmVKRWS122 host;
    host.pBAN = Taxpayer.Ban;
    host.pLOSN = Taxpayer.Rec.LOSN;
    // The end number e stands before the begin number b, as in the call to CreateEmptyInvoice2.
    // The rows are filled by position, so a change of order here must be repeated where they are
    // read.
    struct Booklet {
        std::string ban, format, e, b, track;
    };
    // The booklets are read completely and the query is closed before generation begins, so no
    // cursor is open on the table during the work.
    std::vector<Booklet> booklets;
    {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(
            "SELECT * FROM VKRDB1_BUY_INVO WHERE BAN = :iBAN ORDER BY INVO_TRACK, INVO_B_NO, INVO_E_NO");
        q.ParamByName("iBAN").SetAsString(Taxpayer.Ban);
        q.Open();
        for (; !q.Eof(); q.Next())
            booklets.push_back({q.FieldByName("BAN")->AsString(), q.FieldByName("FORMAT_CD")->AsString(),
                                q.FieldByName("INVO_E_NO")->AsString(),
                                q.FieldByName("INVO_B_NO")->AsString(),
                                q.FieldByName("INVO_TRACK")->AsString()});
        q.Close();
    }
    long done = 0;
    for (const auto& k : booklets) {
        progress->Step(done++, static_cast<long>(booklets.size()), "");
        host.CreateEmptyInvoice2(k.ban, k.format, k.e, k.b, k.track);
    }
}

// --- used-car vouchers ---------------------------------------------------------------

void TUsedCarEntry::Load(const std::string& ban) {
    Taxpayer.Load(ban);
    // Narrows the list that the shared Load built to the taxpayer's own LOSN, also for a head
    // office. gBranchBan keeps what the shared Load put there.
    Taxpayer.BranchLosn = {Taxpayer.Rec.LOSN};
}

// Finds the stored sale of an invoice and derives the amount and tax to offer for the voucher.
// Both are set to 0 first, so they are defined when nothing is found.
bool TUsedCarEntry::LookupSale(const std::string& track, const std::string& no, std::int64_t& amount,
                               std::int64_t& tax) {
    amount = tax = 0;
    TQuery& q = CreatedDM().qrMotoSale;
    // This query belongs to the data module and is also used by Save. It is closed before new
    // parameters are set, and closed again after reading, so neither user meets the other's open
    // result.
    q.Close();
    q.ParamByName("P_BAN").SetAsString(Taxpayer.Ban);
    q.ParamByName("P_TRACK").SetAsString(track);
    q.ParamByName("P_NO").SetAsString(no);
    q.Open();
    const bool found = !q.Eof();
    if (found)
        UsedCarSaleAmounts(q.FieldByName("SALE_AMT_N12")->AsFloat(), q.FieldByName("BUSI_TAX_N10")->AsFloat(),
                           q.FieldByName("BUYER_BAN")->AsString(), Trim(q.FieldByName("SUMY_MK")->AsString()),
                           gTax[5], amount, tax);
    q.Close();
    return found;
}

// Stores a used-car voucher. There are no single-field checks as for purchases and sales: Format39
// and the comparison with the stored sale supply the findings, which are put to the user together.
SaveOutcome TUsedCarEntry::Save(UsedCarInput& in, double serial) {
    SaveOutcome out;
    const bool update = serial >= 0;
    if (update && !ConfirmUpdate()) return out;
    // Blank amounts become "0" before the record is filled, so the validator sees the same text
    // that is stored.
    for (std::string* a :
         {&in.SALE_AMT, &in.S_ITEM_TAX, &in.BUYER_AMT, &in.PRS_AMT, &in.PRS_TAX, &in.PT_CRD_PURCHS})
        if (a->empty()) *a = "0";
    TRtn list;
    int pos = 0;
    InitErrorArray(list, pos);
    TUsedCarRecord r;
    r.HSN_CD = Taxpayer.Rec.HSN_CD;
    r.BAN = Taxpayer.Ban;
    r.VAT_LOSN = Taxpayer.Rec.LOSN;
    r.DATA_YYMM_X5 = in.DATA_YYMM_X5;
    r.INVO_TRACK = in.INVO_TRACK;
    r.INVO_NO = in.INVO_NO;
    r.CAR_NO = in.CAR_NO;
    r.INVO_DATE = in.INVO_DATE;
    r.SALE_AMT = in.SALE_AMT;
    r.S_ITEM_TAX = in.S_ITEM_TAX;
    r.O_C_OWNER_BAN = in.O_C_OWNER_BAN;
    r.O_C_OWNER_NAME = in.O_C_OWNER_NAME;
    r.BUY_DATE = in.BUY_DATE;
    r.BUYER_AMT = in.BUYER_AMT;
    r.PRS_AMT = in.PRS_AMT;
    r.PRS_TAX = in.PRS_TAX;
    r.PT_CRD_PURCHS = in.PT_CRD_PURCHS;
    r.VOUCH_TP = in.VOUCH_TP;
    r.OTH_VOUCH_NM = in.OTH_VOUCH_NM;
    r.CAR_TYPE = in.CAR_TYPE;
    list = Format39(list, r, Taxpayer.Rec, Taxpayer.BranchLosn);
    // The comparison needs both track and number, and a sale that is not found adds no finding.
    if (!in.INVO_TRACK.empty() && !in.INVO_NO.empty()) {
        TQuery& q = CreatedDM().qrMotoSale;
        q.Close();
        q.ParamByName("P_BAN").SetAsString(Taxpayer.Rec.BAN);
        q.ParamByName("P_TRACK").SetAsString(in.INVO_TRACK);
        q.ParamByName("P_NO").SetAsString(in.INVO_NO);
        q.Open();
        if (!q.Eof()) {
            const double amt = q.FieldByName("SALE_AMT_N12")->AsFloat();
            if (Num(in.SALE_AMT) > static_cast<double>(NewRound(amt))) list.push_back(-28);
            // The limit is the sale amount times gTax[5], rounded. If that rate were 0.05, a sale
            // of 100000 would allow a tax of 5000, and 5001 would add finding -29. Text that is no
            // number counts as 0 and stays within the limit.
            if (Num(in.S_ITEM_TAX) > static_cast<double>(NewRound(amt * gTax[5]))) list.push_back(-29);
        }
        q.Close();
    }
    std::string focus;
    if (!AskFindings(
            list, [&](int c) { return UsedCarErrorRule(c, in.INVO_TRACK); }, focus)) {
        out.focus = focus;
        return out;
    }
    Columns cols = {{"DATA_YYMM_X5", in.DATA_YYMM_X5},
                    {"INVO_TRACK", in.INVO_TRACK},
                    {"INVO_NO", in.INVO_NO},
                    {"CAR_NO", in.CAR_NO},
                    {"INVO_DATE", in.INVO_DATE},
                    {"SALE_AMT", in.SALE_AMT},
                    {"S_ITEM_TAX", in.S_ITEM_TAX},
                    {"O_C_OWNER_NAME", in.O_C_OWNER_NAME},
                    {"O_C_OWNER_BAN", in.O_C_OWNER_BAN},
                    {"BUY_DATE", in.BUY_DATE},
                    {"BUYER_AMT", in.BUYER_AMT},
                    {"PRS_AMT", in.PRS_AMT},
                    {"PRS_TAX", in.PRS_TAX},
                    {"PT_CRD_PURCHS", in.PT_CRD_PURCHS},
                    {"VOUCH_TP", in.VOUCH_TP},
                    {"OTH_VOUCH_NM", in.OTH_VOUCH_NM},
                    {"CAR_TYPE", in.CAR_TYPE},
                    {"BAN", Taxpayer.Ban},
                    {"VAT_LOSN", Taxpayer.Rec.LOSN},
                    {"HSN_CD", Taxpayer.Rec.HSN_CD},
                    {"CREATE_DATE", gSysDate}};
    // No numeric columns are named, so StoreRow does not test the amounts' text itself. Serials
    // come from a counter call of their own, apart from the one for purchases and sales.
    out.saved = StoreRow(
        "VKRDB1_MOTOPRS", cols, serial, Taxpayer.Ban, out.serial,
        [&] { return CreatedDM().GetMotoPrsNewSeqNo(Taxpayer.Ban); }, "");
    return out;
}

bool TUsedCarEntry::Delete(double serial) {
    return StoredDelete("VKRDB1_MOTOPRS", {{"BAN", Taxpayer.Ban}, {"SERIAL_NO_N7", SerialText(serial)}});
}

// --- purchased booklets -----------------------------------------------------------------

std::vector<std::string> TBookletEntry::TrackList(const std::string& format,
                                                  const std::string& description) const {
    // Six parameters in fixed places: the first two are invoice kinds, the other four invoice
    // types.
    const auto p = BookletTrackParams(format, description);
    const auto [low, high] = YMLowHigh(gDATAYM);
    TQuery q;
    q.DatabaseName = "VKRCODE";
    // The months come from the global gDATAYM, so the list changes with the period being worked
    // on. Grouping returns a track once even if several months or types list it.
    q.SQL.Add("SELECT INVO_TRACK FROM VKRDB1_INVOWORD WHERE (INVO_KIND = :PKIND1 OR INVO_KIND = :PKIND2)"
              " AND INVO_TYPE IN (:T1, :T2, :T3, :T4) AND INVO_YYMM BETWEEN :LOW AND :HIGH"
              " GROUP BY INVO_TRACK ORDER BY INVO_TRACK");
    q.ParamByName("PKIND1").SetAsString(p[0]);
    q.ParamByName("PKIND2").SetAsString(p[1]);
    q.ParamByName("T1").SetAsString(p[2]);
    q.ParamByName("T2").SetAsString(p[3]);
    q.ParamByName("T3").SetAsString(p[4]);
    q.ParamByName("T4").SetAsString(p[5]);
    q.ParamByName("LOW").SetAsString(low);
    q.ParamByName("HIGH").SetAsString(high);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next())
        out.push_back(Trim(q.FieldByName("INVO_TRACK")->AsString()));
    q.Close();
    return out;
}

std::string TBookletEntry::VariantOfTrack(const std::string& format, const std::string& track,
                                          const std::string& overMonth) {
    // Uses the booklet's own over-month choice where the sale entry uses the taxpayer's APPY_MK,
    // and the global month where that one is given a month.
    return TrackVariant(format, track, YMLowHighAPPY(gDATAYM, overMonth));
}

bool TBookletEntry::TrackIssued(const std::string& format, const std::string& description,
                                const std::string& track) {
    // The invoice-word table is consulted for formats 31, 32 and 35 alone; other formats pass
    // unchecked.
    if (format != "31" && format != "32" && format != "35") return true;
    const std::string type = SaleTrackInvoiceTypes(format, description)[0];
    // The query already demands this type, so a result equal to it means that at least one row
    // exists. There is no month condition: the track counts as issued whichever months list it. A
    // description without a type fails.
    return !type.empty() && TrackInvoiceType(format, track, "INVO_TYPE = :Y", {{"Y", type}}) == type;
}

std::string TBookletEntry::FindOverlap(const std::string& track, const std::string& begin,
                                       const std::string& end, const std::string& keepBegin,
                                       const std::string& keepEnd) const {
    // A stored booklet clashes when the two ranges share any number, also
    // when the new range starts before it.
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // Two ranges overlap when each starts no later than the other ends. A stored 00000100 to
    // 00000149 clashes with a new 00000090 to 00000100, as 100 <= 100 and 149 >= 90. The search
    // has no condition on BAN, so booklets of other taxpayers count too.
    q.SQL.Add("SELECT BAN, INVO_B_NO, INVO_E_NO FROM VKRDB1_BUY_INVO WHERE INVO_TRACK = :T"
              " AND INVO_B_NO <= :E AND INVO_E_NO >= :B ORDER BY INVO_B_NO");
    q.ParamByName("T").SetAsString(track);
    // The numbers are compared as text, so they are padded to eight digits: unpadded, "99" would
    // sort after "100". A missing end number makes a range of one.
    q.ParamByName("B").SetAsString(LPad(begin, 8, "0"));
    q.ParamByName("E").SetAsString(LPad(end.empty() ? begin : end, 8, "0"));
    q.Open();
    std::string ban;
    for (; !q.Eof() && ban.empty(); q.Next()) {
        const std::string b = q.FieldByName("INVO_B_NO")->AsString(),
                          e = q.FieldByName("INVO_E_NO")->AsString();
        // The booklet being changed would always clash with itself when its numbers stay the same,
        // so its old range is passed over.
        if (!keepBegin.empty() && b == keepBegin && e == keepEnd) continue;
        ban = q.FieldByName("BAN")->AsString();
    }
    q.Close();
    return ban;
}

// Stores a booklet. original holds the old track, begin and end numbers of the row to change; any
// other size means a new booklet. Booklets have no serial, so these three values are the key.
SaveOutcome TBookletEntry::Save(BookletInput& in, const std::vector<std::string>& original) {
    SaveOutcome out;
    const bool update = original.size() == 3;
    if (update && !ConfirmUpdate()) return out;
    // Normalised first, because the lookups and the stored rows compare text: "ab" becomes "AB"
    // and "123" becomes "00000123". Empty numbers stay empty for the end-number check to judge.
    in.INVO_TRACK = UpperAscii(in.INVO_TRACK);
    if (!in.INVO_B_NO.empty()) in.INVO_B_NO = LPad(in.INVO_B_NO, 8, "0");
    if (!in.INVO_E_NO.empty()) in.INVO_E_NO = LPad(in.INVO_E_NO, 8, "0");
    // The fields' own checks, in tab order.
    if (!TrackIssued(in.FORMAT_CD, in.DESCRIPTION, in.INVO_TRACK)) {
        // No track at all for the format: the code data lacks the published
        // tracks, the track typed is not to blame.
        const std::string lacking = MissingTracksMessage(in.FORMAT_CD);
        Refuse(lacking.empty() ? B5("輸入的字軌，不在發票字軌檔，請重新輸入!") : lacking);
        out.focus = "INVO_TRACK";
        return out;
    }
    // Unless the global gApplyByMonth is set, an over-month value other than blank or "0" is
    // refused.
    if (!gApplyByMonth && !in.OVER_MONTH.empty() && in.OVER_MONTH != "0") {
        Refuse(B5("非按月申報營業人，購買發票需當期用畢！"));
        out.focus = "OVER_MONTH";
        return out;
    }
    const std::string endError =
        BookletEndNumberError(in.FORMAT_CD, in.INVO_B_NO, in.INVO_E_NO, in.OVER_MONTH, in.PACK_NUM);
    if (!endError.empty()) {
        Refuse(endError);
        out.focus = "INVO_E_NO";
        return out;
    }
    bool allowed = true;
    const auto tracks = TrackList(in.FORMAT_CD, in.DESCRIPTION);
    bool listed = false;
    for (const auto& t : tracks)
        listed = listed || t == in.INVO_TRACK;
    // A track that was issued at some time can still be absent from the current period's list. The
    // user may keep it, but a No is acted on only after the overlap check, so a clash is reported
    // as well.
    if (!listed) {
        allowed = MessageDlg(B5("輸入的發票字軌不在字軌選單中 ,是否強迫存檔?"), mtConfirmation, mbYesNo, 0) ==
                  mrYes;
        if (!allowed) out.focus = "INVO_TRACK";
    }
    const std::string other = FindOverlap(in.INVO_TRACK, in.INVO_B_NO, in.INVO_E_NO,
                                          update ? original[1] : "", update ? original[2] : "");
    if (!other.empty()) {
        // The owner of the clashing booklet is named only when it is a different taxpayer.
        MessageDlg(other != Ban ? B5("發票號碼重覆輸入，已存在於統編 ") + other + B5(" 的發票資料中．")
                                : B5("發票號碼重覆輸入"),
                   mtError, mbYes, 0);
        out.focus = "INVO_B_NO";
        return out;
    }
    if (!allowed) return out;
    // The last check works on the padded numbers, and its findings cannot be forced.
    const BookletFinding f = BookletCheckData(in.FORMAT_CD, in.DESCRIPTION, in.INVO_TRACK, in.INVO_B_NO,
                                              in.INVO_E_NO, in.OVER_MONTH, in.PACK_NUM);
    if (!f.message.empty()) {
        ShowMessage(f.message);
        out.focus = f.focus;
        return out;
    }
    Columns cols = {{"FORMAT_CD", in.FORMAT_CD},
                    {"INVO_TRACK", in.INVO_TRACK},
                    {"INVO_B_NO", in.INVO_B_NO},
                    {"INVO_E_NO", in.INVO_E_NO},
                    {"OVER_MONTH", in.OVER_MONTH},
                    {"PACK_NUM", in.PACK_NUM},
                    {"BAN", Ban}};
    try {
        // The key uses the old values while the columns carry the new ones, so a booklet is found
        // even when its track or numbers are being changed.
        if (update)
            WriteRow("VKRDB1_BUY_INVO", cols,
                     {{"INVO_TRACK", original[0]}, {"INVO_B_NO", original[1]}, {"INVO_E_NO", original[2]}});
        else
            WriteRow("VKRDB1_BUY_INVO", cols, {});
        // Reached only when the write threw nothing. After a caught error the outcome goes back
        // without this mark and without a field to focus.
        out.saved = true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        if (IsKeyViolation(e))
            ShowMessage(B5("鍵值重複，修改失敗!\r此筆資料可能已經存在,\r請更正輸入的發票資料"));
        else
            ShowMessage(B5("新增資料時, 產生非預期錯誤, 請洽系統管理員.\r訊息內容: \r") +
                        ExceptionMessage(e));
    }
    return out;
}

// The row is picked by exact text, so the numbers must be given as stored, with their leading
// zeros.
bool TBookletEntry::Delete(const std::string& track, const std::string& begin, const std::string& end) {
    return StoredDelete("VKRDB1_BUY_INVO", {{"INVO_TRACK", track}, {"INVO_B_NO", begin}, {"INVO_E_NO", end}});
}

} // namespace vkr
