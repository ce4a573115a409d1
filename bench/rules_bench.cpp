// The return vector of a head office with many branches computed from the
// period's statistics, and the rules run over it, on a scratch period.
// Prints the times and their ratio to one plain aggregate pass over the
// whole statistics table through the engine (the least any reading can cost).

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Comm/VKRU202.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

namespace {

// With the head office this makes 1201 businesses, and at twelve rows each 14412 statistics rows.
constexpr int kBranches = 1200;

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs one statement with its values bound by position: values[0] goes to :p0, values[1] to :p1
// and so on. The SQL must number its parameters from zero without gaps. All values are bound as
// strings.
void Exec(TDatabase& db, const std::string& sql, const std::vector<std::string>& values) {
    TQuery q;
    q.DatabaseName = db.DatabaseName();
    q.SQL.Add(sql);
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "vkr-rules-bench";
    // The folder name is fixed, so anything left by an interrupted run is cleared before the
    // tables are created.
    fs::remove_all(root);
    fs::create_directories(root / "profile");
    fs::create_directories(root / "DB/CODE");
    fs::create_directories(root / "DB/10208");
    // Set ahead of the library calls below, so that whatever reads this variable finds the scratch
    // profile.
    setenv("ALLUSERSPROFILE", (root / "profile").c_str(), 1);
    gDBPath = (root / "DB").string() + "/";
    // The period must agree with the DB/10208 folder and with the DATA_YYMM_X5 value of the
    // inserted rows.
    gDATAYM = "10208";
    vkr::InstallCodeData((root / "DB/CODE").string(), VKR_SOURCE_DATA);
    TDatabase code("VKRCODE", (root / "DB/CODE").string());
    TDatabase win("VKRWIN", (root / "DB/10208").string());
    // Each letter is passed on its own and may yield several statements, all run in the period's
    // database.
    for (char c : std::string("DTBIZMXLPAFG"))
        for (const auto& sql : vkr::CreateTableStatements(c))
            win.Execute(sql);
    // The inserts below leave SP_TAX_RATE and INCLUDE_TAX out, so both are NULL in every row.
    win.Execute(
        "CREATE TABLE VKRDB2_STAT (BAN Char(8), DATA_YYMM_X5 Char(5), FORMAT_CD Char(2), LEVY_TP Char(1),"
        " CREDIT_DED_CD Char(1), SP_TAX_RATE Char(1), INCLUDE_TAX Char(1), PCTS_MODE Char(1),"
        " P_S_ITEM_NUMS Char(8), TXL_S_AMT Numeric, TXL_TAX Numeric, ZTX_AMT Numeric, XMP_AMT Numeric,"
        " REFUND_TOTAL Numeric)");
    static vkrtest::ScriptedInteraction quietUi(1);

    // A head office and its branches, each with sale, purchase, auction and
    // refund statistics.
    TArrayString bans{"12345675"};
    // Numbers run from 20000000 to 20001199, always eight digits. The head office stays at index
    // 0, which later steps rely on.
    for (int i = 0; i < kBranches; ++i)
        bans.push_back(std::to_string(20000000 + i));
    // One transaction per database covers the 15613 inserts; otherwise SQLite would commit each
    // one separately and the setup would take far longer.
    win.StartTransaction();
    code.StartTransaction();
    // Columns are FORMAT_CD, LEVY_TP, CREDIT_DED_CD and PCTS_MODE, in the order bound to :p1 to
    // :p4.
    const char* rows[][4] = {{"31", "1", "", ""},  {"31", "2", "", "1"}, {"35", "1", "", ""},
                             {"32", "1", "", ""},  {"33", "1", "", ""},  {"21", "1", "1", ""},
                             {"25", "1", "2", ""}, {"22", "1", "3", ""}, {"28", "1", "1", ""},
                             {"AU", "1", "1", ""}, {"98", "1", "", ""},  {"37", "1", "", ""}};
    // Index 0 is the head office, with TOTAL_PAID_MK "1" and an empty HEAD_BAN; every other index
    // gets "2" and points to bans[0].
    for (size_t b = 0; b < bans.size(); ++b) {
        Exec(code,
             "INSERT INTO VKRDB1_APPLYER (BAN, TOTAL_PAID_MK, HEAD_BAN, PS_TO_HEAD_MK) VALUES (:p0, :p1, "
             ":p2, 'Y')",
             {bans[b], b ? "2" : "1", b ? bans[0] : ""});
        for (auto& r : rows)
            Exec(win,
                 "INSERT INTO VKRDB2_STAT (BAN, DATA_YYMM_X5, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, PCTS_MODE,"
                 " P_S_ITEM_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT, REFUND_TOTAL)"
                 " VALUES (:p0, '10208', :p1, :p2, :p3, :p4, '10', 1000, 50, 0, 0, 5)",
                 {bans[b], r[0], r[1], r[2], r[3]});
    }
    // Committed before any timing, as the separate SQLite connection used for the baseline sees
    // only committed rows.
    code.Commit();
    win.Commit();

    TdmVKR dm;
    dm.dmVKRCreate();
    vkr::InstallReturnRuleSource();
    vbTotPaidMK = true;

    auto t0 = std::chrono::steady_clock::now();
    // Computes the vector for all 1201 businesses in one call. The result is the input of the rule
    // check below, so this must run first.
    TRtn v = GetStat(3, bans, true);
    const double getStat = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    // The vector already exists, so this time covers the rules and not the cost of GetStat.
    TRtn errors = CheckTaxRtnDatas(bans[0], 3, 0, v, true, true, true);
    const double check = Seconds(t0);

    // Baseline: the six sums of every row in one pass through the engine.
    sqlite3* raw = nullptr;
    // A direct connection to the same database file, bypassing TQuery. It is opened before the
    // clock starts.
    sqlite3_open((root / "DB/10208" / vkr::kDatabaseFileName).c_str(), &raw);
    t0 = std::chrono::steady_clock::now();
    // Without a WHERE clause every row is visited, and with no callback the result row is dropped.
    // P_S_ITEM_NUMS is text, which SUM converts to numbers.
    sqlite3_exec(raw,
                 "SELECT SUM(P_S_ITEM_NUMS), SUM(TXL_S_AMT), SUM(TXL_TAX), SUM(ZTX_AMT), SUM(XMP_AMT),"
                 " SUM(REFUND_TOTAL) FROM VKRDB2_STAT",
                 nullptr, nullptr, nullptr);
    const double baseline = Seconds(t0);
    sqlite3_close(raw);

    std::printf("statistics rows            %zu\n", bans.size() * std::size(rows));
    std::printf("GetStat, %d branches     %.3f s\n", kBranches, getStat);
    std::printf("CheckTaxRtnDatas, all boxes %.3f s (%zu entries)\n", check, errors.size());
    std::printf("one aggregate pass          %.4f s\n", baseline);
    // A baseline of zero prints 0.0 instead of dividing by it. A pass of 0.002 s against 0.1 s for
    // GetStat would print 50.0.
    std::printf("ratio GetStat / pass        %.1f\n", baseline > 0 ? getStat / baseline : 0.0);
    std::printf("ratio check / pass          %.1f\n", baseline > 0 ? check / baseline : 0.0);
    fs::remove_all(root);
    return 0;
}
