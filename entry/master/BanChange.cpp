/*
 * Moves the rows of one filing period from an old taxpayer number to a new one, driven by a fixed
 * plan of tables, columns and conditions. RunBanChange checks the input, reads the new taxpayer's
 * master row and hands both to ConvertPeriodBan, which turns each plan entry into UPDATE
 * statements inside a single transaction. A key clash comes back as a result, other errors as
 * exceptions, and RunBanChange turns them into messages. Plan() is built once and shared by the
 * conversion and by BanChangePlan.
 */
#include "entry/master/BanChange.h"

#include "Comm/VkrCommonIds.h"
#include "Comm/VkrFolders.h"
#include "entry/master/MasterData.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <filesystem>
#include <set>

namespace vkr {

namespace {

// A column set from a value of the master row (or, with an empty Param, the
// text given in Expr).
struct Assign {
    // Must be in upper case, because it is looked up in the upper-cased set that Columns returns.
    const char* Column;
    // SQL pasted into the SET clause as it stands; master values enter through parameters such as
    // :nb, never as literal text.
    const char* Expr;
};

struct PlanEntry {
    BanChangeStep Step;
    // Statements over the rows of the old number: the columns to set and an
    // extra condition.
    struct Statement {
        // Columns the table does not have are left out when the statement is built.
        std::vector<Assign> Set;
        // Follows "WHERE BAN = :ob" directly, so it is either empty or starts with " AND".
        const char* Where;
    };
    // Run in order. An earlier statement has already given its rows the new number, so with two
    // different numbers a later one sees only the rows left over. That is how the empty condition
    // after the '3%' one picks up just the other formats.
    std::vector<Statement> Statements;
};

// The new consolidated-payment mark of a return row: the master's when the
// row's mark is "1", else the row's own.
constexpr const char* kNewPaidMk = "CASE WHEN TOTAL_PAID_MK = '1' THEN :mk ELSE TOTAL_PAID_MK END";

const std::vector<PlanEntry>& Plan() {
    static const std::vector<PlanEntry> plan = [] {
        const Assign ban{"BAN", ":nb"}, losn{"VAT_LOSN_X9", ":losn"}, hsn{"HSN_CD", ":hsn"};
        // In the TAX_RTN entry, FLG_TMS works out the new paid mark again, because the right-hand
        // sides of an UPDATE read the row as it was before. A row mark of '1' with a master mark
        // of '2' becomes '2' and gives FLG_TMS 1; '1' with master '1' stays '1' and gives 5; a row
        // mark of '0' gives 1 whatever the master says. Any other mark leaves FLG_TMS alone.
        std::vector<PlanEntry> p = {
            {{"VKRDB1_BUY_INVO", B5("[購買發票]資料轉換中,請稍後....."), true}, {{{ban}, ""}}},
            {{"VKRDB1_BUYSALE", B5("[進項]資料轉換中,請稍後....."), true},
             {{{ban, losn, {"BUYER_BAN", ":nb"}}, " AND FORMAT_CD LIKE '2%'"}}},
            // Rows of any other format code go along, so that none stays behind.
            {{"VKRDB1_BUYSALE", B5("[銷項]資料轉換中,請稍後....."), true},
             {{{ban, losn, {"SELLER_BAN", ":nb"}}, " AND FORMAT_CD LIKE '3%'"}, {{ban, losn}, ""}}},
            {{"VKRDB1_TAX_RTN", B5("[申報書]資料轉換中,請稍後....."), true},
             {{{ban,
                losn,
                hsn,
                {"VAT_FLG_MODE", ":mode"},
                {"TOTAL_PAID_MK", kNewPaidMk},
                {"FLG_TMS", "CASE CASE WHEN TOTAL_PAID_MK = '1' THEN :mk2 ELSE TOTAL_PAID_MK END"
                            " WHEN '0' THEN 1 WHEN '2' THEN 1 WHEN '1' THEN 5 ELSE FLG_TMS END"}},
               ""}}},
            {{"VKRDB1_DEDUCT", B5("[直接扣抵]資料轉換中,請稍後....."), true}, {{{ban, losn}, ""}}},
            {{"VKRDB1_ZTX_S_AMT", B5("[零稅率]資料轉換中,請稍後....."), true}, {{{ban, losn}, ""}}},
            {{"VKRDB1_MOTOPRS", B5("[舊乘人小汽車及機車進項憑證]資料轉換中,請稍後....."), true},
             {{{ban, {"VAT_LOSN", ":losn"}, hsn}, ""}}},
            {{"VKRDB1_FIXED_ASSETS_REFUND", B5("[固定資產退稅]資料轉換中,請稍後....."), false},
             {{{ban, losn, hsn}, ""}}},
            {{"VKRDB1_AUC_EVIDENCE", B5("[法院拍賣]資料轉換中,請稍後....."), false},
             {{{ban, losn, hsn}, ""}}},
            {{"VKRDB1_ATBANKPAY", B5("[繳稅方式]資料轉換中,請稍後....."), false}, {{{ban, hsn}, ""}}},
            {{"VKRDB1_LAST_UPLOAD", B5("[上傳記錄]資料轉換中,請稍後....."), false}, {{{ban, hsn}, ""}}},
            {{"VKRDB2_STAT", B5("[統計]資料轉換中,請稍後....."), false}, {{{ban, losn, hsn}, ""}}},
            {{"VKRDB1_ADJU_TAX", B5("[調整]資料轉換中,請稍後....."), false}, {{{ban, losn, hsn}, ""}}},
        };
        // The checks' work tables carry the number too.
        for (const char* t : {"VKRDB1_BUYSALETEMP", "VKRDB1_TXTTP", "VKRDB1_T03TP"})
            p.push_back({{t, B5("[檢查暫存]資料轉換中,請稍後....."), false}, {{{ban}, ""}}});
        return p;
    }();
    return plan;
}

constexpr const char* kDatabase = "VKRUPD";

// Reads the table's column names from the database, one result row per column, in upper case so
// that the case used in the table does not matter.
std::set<std::string> Columns(const std::string& table) {
    TQuery q;
    q.DatabaseName = kDatabase;
    q.SQL.SetText("PRAGMA table_info(\"" + table + "\")");
    q.Open();
    std::set<std::string> out;
    for (q.First(); !q.Eof(); q.Next())
        out.insert(UpperAscii(q.FieldByName("name")->AsString()));
    return out;
}

// Accepts exactly five digits, a three-digit year and a month from 01 to 12: "11302" passes as
// month 2, "11313" is refused. The length test comes first because the month is read from
// positions 3 and 4.
bool IsPeriodText(const std::string& ym) {
    if (ym.size() != 5) return false;
    for (char c : ym)
        if (!IsAsciiDigit(static_cast<unsigned char>(c))) return false;
    int month = (ym[3] - '0') * 10 + (ym[4] - '0');
    return month >= 1 && month <= 12;
}

} // namespace

const std::vector<BanChangeStep>& BanChangePlan() {
    static const std::vector<BanChangeStep> steps = [] {
        std::vector<BanChangeStep> s;
        for (const PlanEntry& e : Plan())
            s.push_back(e.Step);
        return s;
    }();
    return steps;
}

// RowsChanged adds up the rows of every statement, so it counts updates over all tables.
BanChangeResult ConvertPeriodBan(const std::string& folder, const std::string& oldBan,
                                 const BanChangeMaster& master,
                                 const std::function<void(const std::string&)>& progress) {
    BanChangeResult result;
    TDatabase db(kDatabase, folder);
    db.Open();
    // All tables share this transaction; a commit per table could leave a period split between the
    // two numbers.
    db.StartTransaction();
    try {
        for (const PlanEntry& e : Plan()) {
            // Tables the period lacks are skipped here whatever their Required mark; RunBanChange
            // tests for its required tables beforehand.
            if (!db.TableExists(e.Step.Table)) continue;
            if (progress) progress(e.Step.Progress);
            std::set<std::string> cols = Columns(e.Step.Table);
            for (const auto& st : e.Statements) {
                // Builds for example "BAN = :nb, VAT_LOSN_X9 = :losn", with a comma only once
                // something stands before it.
                std::string set;
                for (const Assign& a : st.Set) {
                    if (!cols.count(a.Column)) continue;
                    set += (set.empty() ? "" : ", ") + std::string(a.Column) + " = " + a.Expr;
                }
                TQuery q;
                q.DatabaseName = kDatabase;
                q.SQL.SetText("UPDATE \"" + e.Step.Table + ".DB\" SET " + set + " WHERE BAN = :ob" +
                              st.Where);
                // Offers every value to every statement and binds only those its text names; the
                // BUY_INVO update, for one, uses just nb and ob.
                for (auto [name, value] : {std::pair<const char*, const std::string*>{"nb", &master.BAN},
                                           {"losn", &master.VAT_LOSN_X9},
                                           {"hsn", &master.HSN_CD},
                                           {"mode", &master.VAT_FLG_MODE},
                                           {"mk", &master.TOTAL_PAID_MK},
                                           {"mk2", &master.TOTAL_PAID_MK},
                                           {"ob", &oldBan}})
                    if (TParam* p = q.Params().FindParam(name)) p->SetAsString(*value);
                try {
                    q.ExecSQL();
                } catch (const std::exception& ex) {
                    // Only a duplicate key is answered as a result; anything else goes on to the
                    // outer handler, which rolls back.
                    if (!IsKeyViolation(ex)) throw;
                    result.ClashTable = e.Step.Table;
                    db.Rollback();
                    // The rollback also undid the tables converted earlier, so their count must go
                    // too.
                    result.RowsChanged = 0;
                    return result;
                }
                result.RowsChanged += q.RowsAffected();
            }
        }
        db.Commit();
    } catch (...) {
        // The transaction may already have ended when the exception arrives, hence the test before
        // rolling back.
        if (db.InTransaction()) db.Rollback();
        throw;
    }
    return result;
}

bool RunBanChange(const std::string& dataYM, const std::string& oldBan, const std::string& newBan,
                  const std::function<void(const std::string&)>& progress) {
    // Returns false so that each check can show its text and leave in one statement.
    auto error = [](const std::string& text) {
        MessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0);
        return false;
    };
    if (!IsPeriodText(dataYM)) return error(B5("修正資料年月錯誤，請輸入民國年三碼及月份兩碼！"));
    if (!Verify_Ban(oldBan)) return error(B5("[修正前營業人統編]") + GetError("ERR2102"));
    if (!Verify_Ban(newBan)) return error(B5("[修正後營業人統編]") + GetError("ERR2102"));
    std::string folder = gDBPath;
    // Adds a separator only when the base path lacks one: "data" and "11302" give "data/11302/".
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
    folder += dataYM + "/";
    std::error_code ec;
    // The error_code form reports an unreadable path as false instead of throwing.
    if (!std::filesystem::is_directory(folder, ec)) return error(B5("找不到該目錄:") + folder);
    // Collects the paths of all six required tables, present or not; it is shown only when
    // allThere ends up false.
    std::string missing;
    const char* const required[] = {"VKRDB1_BUYSALE", "VKRDB1_BUY_INVO",  "VKRDB1_TAX_RTN",
                                    "VKRDB1_DEDUCT",  "VKRDB1_ZTX_S_AMT", "VKRDB1_MOTOPRS"};
    bool allThere = true;
    for (size_t i = 0; i < std::size(required); ++i) {
        allThere = allThere && TableFileExists(folder + required[i] + ".DB");
        missing += (i ? "\r" : "") + folder + required[i] + ".DB" + (i < 4 ? " or" : "");
    }
    if (!allThere) return error(B5("找不到資料檔:") + missing);

    BanChangeMaster master;
    {
        // The inner block ends the life of this row, closing its table before the conversion
        // starts.
        ApplyerRow t(newBan);
        if (!t.Row())
            return error(B5("此營業人") + "\"" + newBan + "\"" +
                         B5("基本資料不存在，請先至營業人基本資料檔建立!"));
        master.BAN = newBan;
        master.VAT_LOSN_X9 = t.Value("VAT_LOSN_X9");
        master.HSN_CD = t.Value("HSN_CD");
        master.VAT_FLG_MODE = t.Value("VAT_FLG_MODE");
        master.TOTAL_PAID_MK = t.Value("TOTAL_PAID_MK");
    }
    BanChangeResult r;
    try {
        // A cancel is passed on to the caller by the first handler, so it is not reported as a
        // failed run. By then ConvertPeriodBan has rolled back.
        r = ConvertPeriodBan(folder, oldBan, master, progress);
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        return error(B5("處理失敗\r") + ExceptionMessage(e));
    }
    // The empty text clears the progress display after a normal return, clash included; an
    // exception skips it.
    if (progress) progress("");
    if (!r.ClashTable.empty())
        return error(B5("處理失敗\r修正後營業人統編在") + r.ClashTable +
                     B5("已有相同鍵值的資料，所有資料均未轉換。"));
    // No rows under the old number is no error, but the answer is still false because nothing
    // changed.
    if (r.RowsChanged == 0) {
        MessageDlg(B5("修正前營業人統編在此期別沒有資料，未轉換任何資料。"), mtInformation,
                   TMsgDlgButtons{mbOK}, 0);
        return false;
    }
    MessageDlg(B5("處理成功"), mtInformation, TMsgDlgButtons{mbOK}, 0);
    return true;
}

} // namespace vkr
