// Writing and reading invoice rows through the dataset layer and, for
// comparison, through the engine directly with one prepared statement and
// the same page cache. Arguments: the row count (1,000,000 by default) and
// the repetitions (3); prints the best and the median of each, the cost per
// row and the ratios.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Repeat.h"

#include "entry/shell/VKRWS003.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/LocalSql.h"

namespace {

// Set by main before the first run; both insert loops and the cost per row depend on it, so it
// must not change between runs.
int kRows = 1000000;

struct Invoice {
    std::string ban, fmt, track, bno, eno, buyer, seller;
    double serial, amount, tax;
};

// The values depend on i alone, so the layer and the raw engine write identical rows. For i =
// 12345 the BAN is 10002345, the serial 2, both invoice numbers 00012345, the amount 1026 and the
// tax 54. Each i gives its own pair of BAN and serial, and successive rows belong to different
// BANs, so rows are not inserted in the order the reads ask for.
Invoice Make(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%08d", 10000000 + i % 5000);
    char no[16];
    std::snprintf(no, sizeof no, "%08d", i);
    return {b,           "21", "AB", no, no, "12345678", b, static_cast<double>(i / 5000), 1000.0 + i % 97,
            50.0 + i % 7};
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both folders get their tables through the layer, the raw one too, so that the two sides write to
// the same schema.
void CreateBuySale(const std::string& folder) {
    TDatabase db("BENCH_SETUP", folder);
    for (const auto& sql : vkr::CreateTableStatements('B'))
        db.Execute(sql);
}

// ---- through the layer
double LayerInsert(const std::string& folder) {
    // Declared before the table that finds it by the name BENCH, so it is destroyed after that
    // table.
    TDatabase db("BENCH", folder);
    TTable t;
    t.DatabaseName = "BENCH";
    t.TableName = "VKRDB1_BUYSALE.DB";
    t.Open();
    // Opening the table stays outside the measured time, just as RawInsert prepares its statement
    // before its clock starts.
    auto t0 = std::chrono::steady_clock::now();
    db.StartTransaction();
    for (int i = 0; i < kRows; ++i) {
        Invoice v = Make(i);
        t.Append();
        t.FieldByName("BAN")->SetAsString(v.ban);
        t.FieldByName("SERIAL_NO_N7")->SetAsFloat(v.serial);
        t.FieldByName("FORMAT_CD")->SetAsString(v.fmt);
        t.FieldByName("INVO_TRACK")->SetAsString(v.track);
        t.FieldByName("INVO_B_NO")->SetAsString(v.bno);
        t.FieldByName("INVO_E_NO")->SetAsString(v.eno);
        t.FieldByName("BUYER_BAN")->SetAsString(v.buyer);
        t.FieldByName("SELLER_BAN")->SetAsString(v.seller);
        t.FieldByName("SALE_AMT_N12")->SetAsFloat(v.amount);
        t.FieldByName("BUSI_TAX_N10")->SetAsFloat(v.tax);
        t.FieldByName("LEVY_TP")->SetAsString("1");
        t.FieldByName("DATA_YYMM_X5")->SetAsString("11201");
        t.Post();
    }
    // The commit is part of the measured time, as it is in RawInsert.
    db.Commit();
    return Seconds(t0);
}

double LayerRead(const std::string& folder, double& sum) {
    TDatabase db("BENCH", folder);
    TTable t;
    t.DatabaseName = "BENCH";
    t.TableName = "VKRDB1_BUYSALE.DB";
    // The clock starts before Open, so the cost of starting the read counts, as the prepare does
    // in RawRead.
    auto t0 = std::chrono::steady_clock::now();
    t.Open();
    // The fields are looked up once; the same pointers give the values of whichever row the table
    // stands on, which keeps the name search out of the loop.
    TField* ban = t.FieldByName("BAN");
    TField* bno = t.FieldByName("INVO_B_NO");
    TField* amt = t.FieldByName("SALE_AMT_N12");
    TField* tax = t.FieldByName("BUSI_TAX_N10");
    size_t bytes = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        bytes += ban->AsString().size() + bno->AsString().size();
        sum += amt->AsFloat() + tax->AsFloat();
    }
    // The text lengths go into the sum so that main can compare the texts read as well as the
    // numbers. Rows from Make add 16 bytes each while the invoice number has 8 digits.
    sum += static_cast<double>(bytes);
    return Seconds(t0);
}

// A forward-only query over every row (as the media exports read), with or
// without a write on the same connection after the first row: the write
// moves the rest of the result to the temporary store, and the read stays
// one row at a time.
double LayerForwardRead(const std::string& folder, double& sum, bool writeMidRead) {
    TDatabase db("BENCH", folder);
    TQuery q;
    q.DatabaseName = "BENCH";
    q.UniDirectional = true;
    q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE ORDER BY BAN, SERIAL_NO_N7");
    auto t0 = std::chrono::steady_clock::now();
    q.Open();
    TField* amt = q.FieldByName("SALE_AMT_N12");
    bool first = true;
    for (; !q.Eof(); q.Next()) {
        sum += amt->AsFloat();
        if (first && writeMidRead) {
            TQuery w;
            w.DatabaseName = "BENCH";
            // No generated BAN is 'none', so the statement changes no row and both variants of the
            // read must reach the same sum.
            w.SQL.Add("UPDATE VKRDB1_BUYSALE SET LEVY_TP = '2' WHERE BAN = 'none'");
            w.ExecSQL();
        }
        first = false;
    }
    return Seconds(t0);
}

// ---- straight to the engine
// cacheKiB 0: the engine's own default page cache.
sqlite3* RawOpen(const std::string& folder, int cacheKiB = vkr::PageCacheKiB()) {
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/" + vkr::kDatabaseFileName).c_str(), &db);
    // With a write-ahead log, NORMAL syncs at checkpoints instead of at each commit. The settings
    // are made before any timing starts.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (cacheKiB > 0)
        sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKiB)).c_str(), nullptr, nullptr,
                     nullptr);
    return db;
}

double RawInsert(const std::string& folder, int cacheKiB = vkr::PageCacheKiB()) {
    sqlite3* db = RawOpen(folder, cacheKiB);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, INVO_TRACK, INVO_B_NO, "
                       "INVO_E_NO, BUYER_BAN, SELLER_BAN, "
                       "SALE_AMT_N12, BUSI_TAX_N10, LEVY_TP, DATA_YYMM_X5) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
        Invoice v = Make(i);
        // SQLITE_TRANSIENT makes the engine take its own copy of the text. The strings of v end
        // with each pass of the loop, while the statement keeps its bindings beyond it.
        sqlite3_bind_text(st, 1, v.ban.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 2, v.serial);
        sqlite3_bind_text(st, 3, v.fmt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, v.track.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, v.bno.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, v.eno.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, v.buyer.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 8, v.seller.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 9, v.amount);
        sqlite3_bind_double(st, 10, v.tax);
        // The literals outlive the statement, so no copy is needed here.
        sqlite3_bind_text(st, 11, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 12, "11201", -1, SQLITE_STATIC);
        sqlite3_step(st);
        // The statement must be reset before it can take new values and run again. A reset keeps
        // the old bindings, which does no harm because all twelve are bound anew for each row.
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double s = Seconds(t0);
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinished statements. Both steps come after the time is taken.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

// wholeRow: every column is taken out of the engine, as a record-at-a-time
// reader needs it; otherwise only the four columns the loop uses.
double RawRead(const std::string& folder, double& sum, bool wholeRow) {
    sqlite3* db = RawOpen(folder);
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM VKRDB1_BUYSALE ORDER BY BAN, SERIAL_NO_N7", -1, &st, nullptr);
    size_t bytes = 0;
    // The buffers are made once and reused for each row, so the loop measures copying the values
    // out rather than allocating vectors.
    std::vector<std::string> texts(static_cast<size_t>(sqlite3_column_count(st)));
    std::vector<double> numbers(texts.size());
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (wholeRow) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Everything that is not text is read as a double; a NULL comes out as 0.
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    texts[static_cast<size_t>(c)].assign(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                        static_cast<size_t>(sqlite3_column_bytes(st, c)));
                else
                    numbers[static_cast<size_t>(c)] = sqlite3_column_double(st, c);
            }
            // With SELECT * the positions follow the table's column order: 0 and 4 are the texts
            // BAN and INVO_B_NO, 11 and 13 the amount and the tax. A change to the table's columns
            // must be carried over here and in the branch below.
            bytes += texts[0].size() + texts[4].size();
            sum += numbers[11] + numbers[13];
        } else {
            std::string ban(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            std::string bno(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
            bytes += ban.size() + bno.size();
            sum += sqlite3_column_double(st, 11) + sqlite3_column_double(st, 13);
        }
    }
    sum += static_cast<double>(bytes);
    sqlite3_finalize(st);
    double s = Seconds(t0);
    sqlite3_close(db);
    return s;
}

using benchsetup::Figures;

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    kRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // At least one repetition is needed, because the best and the median are taken from a list
    // that must not be empty.
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The process number keeps two benchmarks running at the same time out of each other's
    // folders.
    fs::path root = fs::temp_directory_path() / ("vkr-db-bench-" + std::to_string(::getpid()));
    Figures li, ri, lr, rr, rr4, fw, fww;
    double ls = 0, rs = 0, rs4 = 0, fs1 = 0, fs2 = 0;
    for (int rep = 0; rep < reps; ++rep) {
        // Each repetition starts from empty tables; otherwise the inserts would add to the rows of
        // the one before and the reads would grow with every round.
        fs::remove_all(root);
        std::string layerDir = (root / "layer").string(), rawDir = (root / "raw").string();
        fs::create_directories(layerDir);
        fs::create_directories(rawDir);
        CreateBuySale(layerDir);
        CreateBuySale(rawDir);
        // alternate which goes first, so that neither always meets a cold disk cache
        if (rep % 2) {
            ri.v.push_back(RawInsert(rawDir));
            li.v.push_back(LayerInsert(layerDir));
        } else {
            li.v.push_back(LayerInsert(layerDir));
            ri.v.push_back(RawInsert(rawDir));
        }
        // The reads add to the sums they are given, so these start at zero each time. The
        // comparison at the end therefore covers the last repetition only.
        ls = rs = rs4 = 0;
        lr.v.push_back(LayerRead(layerDir, ls));
        rr.v.push_back(RawRead(rawDir, rs, true));
        rr4.v.push_back(RawRead(rawDir, rs4, false));
        fs1 = fs2 = 0;
        fw.v.push_back(LayerForwardRead(layerDir, fs1, false));
        fww.v.push_back(LayerForwardRead(layerDir, fs2, true));
    }
    // The engine's default page cache, once, to show what the larger cache is for.
    fs::remove_all(root);
    const std::string plainDir = (root / "plain").string();
    fs::create_directories(plainDir);
    CreateBuySale(plainDir);
    const double plain = RawInsert(plainDir, 0);

    // Turns seconds for a whole run into microseconds per row: with 1,000,000 rows the factor is
    // 1, so 2.5 s is 2.5 us/row; with 100,000 rows it is 10.
    const double perRow = 1e6 / kRows;
    std::printf("rows %d, %d repetitions, page cache %d MiB (best / median)\n", kRows, reps,
                vkr::PageCacheKiB() / 1024);
    // The ratios divide the best times, layer by raw, so a figure above 1 means that the layer is
    // slower.
    std::printf(
        "insert, one transaction: layer %.3f / %.3f s (%.2f us/row), raw %.3f / %.3f s (%.2f us/row), "
        "ratio %.2f (aim <= 1.5)\n",
        li.Best(), li.Median(), li.Best() * perRow, ri.Best(), ri.Median(), ri.Best() * perRow,
        li.Best() / ri.Best());
    std::printf("  (raw with the engine's default cache: %.3f s, %.2f us/row)\n", plain, plain * perRow);
    std::printf(
        "read in key order, whole rows: layer %.3f / %.3f s, raw %.3f / %.3f s, ratio %.2f (aim <= 1.5)\n",
        lr.Best(), lr.Median(), rr.Best(), rr.Median(), lr.Best() / rr.Best());
    std::printf("  (raw taking only the 4 columns used: %.3f s, ratio %.2f)\n", rr4.Best(),
                lr.Best() / rr4.Best());
    std::printf("forward-only query, key order: %.3f / %.3f s; with a write after the first row %.3f / %.3f s, "
                "ratio %.2f\n",
                fw.Best(), fw.Median(), fww.Best(), fww.Median(), fww.Best() / fw.Best());
    if (fs1 != fs2) std::printf("warning: the forward-only reads saw different data (%.0f, %.0f)\n", fs1, fs2);
    // Comparing doubles for equality works here because every value added is a whole number and
    // the totals stay far below the point where a double loses whole numbers, so the order of
    // adding does not matter.
    if (ls != rs || rs != rs4)
        std::printf("warning: the reads saw different data (%.0f, %.0f, %.0f)\n", ls, rs, rs4);
    fs::remove_all(root);
    return 0;
}
