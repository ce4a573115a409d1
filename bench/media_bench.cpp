// Speed of the purchase/sale media file: export and import of one taxpayer's
// rows against the engine itself (one prepared statement inserting the same
// rows into the same table and indexes; one reading them in the export's
// order and writing the export's bytes, a record a row), and the export's
// peak memory and the import's growth of it. Arguments: the row count (1,000,000 by default) and the
// repetitions (3). Prints the best and the median of each and the ratios.

#include "BenchSetup.h"
#include "Repeat.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWS141.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/Connection.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

sqlite3* RawOpen(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_busy_timeout(db, 30000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(vkr::PageCacheKiB())).c_str(), nullptr, nullptr,
                 nullptr);
    return db;
}

// The rows the import writes from the exported file, straight into the
// engine: one statement, prepared once, one transaction.
void RawInsert(const std::string& file, int n) {
    sqlite3* db = RawOpen(file);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, vkr::kBuySaleInsert, -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    char no[16];
    auto text = [&](int i, const char* v) { sqlite3_bind_text(st, i, v, -1, SQLITE_TRANSIENT); };
    for (int i = 0; i < n; ++i) {
        std::snprintf(no, sizeof no, "%08d", i);
        const bool sale = i % 2;
        text(1, "11111111");
        sqlite3_bind_double(st, 2, i + 1);
        text(3, sale ? "31" : "21");
        text(4, "123456789");
        text(5, "10208");
        text(6, sale ? "55555555" : "11111111");
        sqlite3_bind_null(st, 7);
        text(8, sale ? "11111111" : "44444444");
        text(9, "AB");
        text(10, no);
        sqlite3_bind_null(st, 11);
        sqlite3_bind_null(st, 12);
        sqlite3_bind_null(st, 13);
        sqlite3_bind_double(st, 14, 1000 + i % 5000);
        sqlite3_bind_double(st, 15, 50);
        text(16, "1");
        text(17, "1");
        sqlite3_bind_null(st, 18);
        sqlite3_bind_null(st, 19);
        sqlite3_bind_null(st, 20);
        text(21, "1020820");
        sqlite3_bind_null(st, 22);
        if (sqlite3_step(st) != SQLITE_DONE) std::printf("raw insert failed: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Every column of every row in the export's order, each taken out as text,
// and for each row the next record of `records` (the exported file's bytes)
// written to `out`: the reading and writing the export does, nothing more.
long RawRead(const std::string& file, const std::string& records, const std::string& out) {
    sqlite3* db = RawOpen(file);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = ?"
                       " ORDER BY BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO, SERIAL_NO_N7",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "11111111", -1, SQLITE_STATIC);
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    const std::size_t rec = records.find('\n') == std::string::npos ? records.size() : records.find('\n') + 1;
    std::size_t at = 0;
    long bytes = 0;
    std::vector<std::string> row(static_cast<std::size_t>(sqlite3_column_count(st)));
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            row[static_cast<std::size_t>(c)].assign(t ? reinterpret_cast<const char*>(t) : "",
                                                    static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            bytes += static_cast<long>(row[static_cast<std::size_t>(c)].size());
        }
        if (at < records.size()) {
            o.write(records.data() + at, static_cast<std::streamsize>(std::min(rec, records.size() - at)));
            at += rec;
        }
    }
    o.close();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

// The highest resident memory since the last ResetPeak, in MB (Linux).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double StatusMB(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}
double PeakMB() {
    return StatusMB("VmHWM:");
}

// The same read through the dataset layer, every column as text: the part of
// the export that is the layer's.
long LayerRead() {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :PBAN"
              " ORDER BY BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO, SERIAL_NO_N7");
    q.ParamByName("PBAN").SetAsString("11111111");
    q.Open();
    long bytes = 0;
    for (; !q.Eof(); q.Next())
        for (TField* f : q.Fields())
            bytes += static_cast<long>(f->AsString().size());
    return bytes;
}

using benchsetup::Figures;

// Empties the table between the steps, so that each insert starts from the
// same compact file.
void EmptyBuySale() {
    benchsetup::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE");
    benchsetup::Exec("VKRWIN", "VACUUM");
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string root = benchsetup::FreshInstallation("vkrmedia-bench", "10208");
    const std::string mediaFolder = root + "/media/";
    std::filesystem::create_directories(mediaFolder);
    TDatabase code("VKRCODE", root + "/DB/CODE");
    TDatabase win("VKRWIN", root + "/DB/10208");
    for (char c : std::string("B"))
        for (const auto& sql : vkr::CreateTableStatements(c))
            benchsetup::Exec("VKRWIN", sql);
    for (const char* ban : {"11111111", "44444444", "55555555"})
        benchsetup::Exec(
            "VKRCODE",
            std::string("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK,"
                        " PS_TO_HEAD_MK) VALUES ('") +
                ban + "', '123456789', '1', '0', 'N')");
    gDBPath = root + "/DB/";
    gDATAYM = "10208";
    gSysDate = "1020820";
    static vkrtest::ScriptedInteraction quietUi(mrYes);
    TdmVKR dm;
    dm.dmVKRCreate();

    const std::string file = root + "/DB/10208/" + vkr::kDatabaseFileName;
    Figures rawInsert, rawRead, layerRead, exportTime, importTime, exportPeak, beforeExport, importGrowth;
    long bytes = 0;
    bool ok = true;
    const std::string exported = mediaFolder + "11111111.TXT";
    for (int rep = 0; rep < reps; ++rep) {
        auto t = std::chrono::steady_clock::now();
        RawInsert(file, n);
        rawInsert.v.push_back(Seconds(t));

        vkr::TMediaExport exporter;
        exporter.Dir = mediaFolder;
        ResetPeak();
        beforeExport.v.push_back(StatusMB("VmRSS:"));
        t = std::chrono::steady_clock::now();
        exporter.TranData("11111111");
        exportTime.v.push_back(Seconds(t));
        exportPeak.v.push_back(PeakMB());
        std::string records;
        {
            std::ifstream in(exported, std::ios::binary);
            records.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ok = records.size() == static_cast<std::size_t>(n) * 83 && ok; // 81 bytes and CR LF a record

        t = std::chrono::steady_clock::now();
        bytes = RawRead(file, records, root + "/raw.TXT");
        rawRead.v.push_back(Seconds(t));
        t = std::chrono::steady_clock::now();
        LayerRead();
        layerRead.v.push_back(Seconds(t));
        EmptyBuySale();

        TDMVKRWD160 importer;
        ResetPeak();
        const double beforeImport = StatusMB("VmRSS:");
        t = std::chrono::steady_clock::now();
        ok = importer.InsertDBBuySale(mediaFolder, "11111111") && ok;
        importTime.v.push_back(Seconds(t));
        importGrowth.v.push_back(PeakMB() - beforeImport);
        EmptyBuySale();
    }

    std::printf("rows: %d (%ld bytes read), %d repetitions, best / median%s\n", n, bytes, reps,
                ok ? "" : "  EXPORT OR IMPORT FAILED");
    std::printf("raw insert, one prepared statement:        %.2f / %.2f s\n", rawInsert.Best(),
                rawInsert.Median());
    std::printf("raw read in the export's order, bytes out: %.2f / %.2f s\n", rawRead.Best(), rawRead.Median());
    std::printf("dataset layer read, same rows:             %.2f / %.2f s, ratio to raw read: %.2f\n",
                layerRead.Best(), layerRead.Median(), layerRead.Best() / rawRead.Best());
    std::printf("export .TXT: %.2f / %.2f s, ratio to raw read:   %.2f (aim <= 2), peak memory %.0f / %.0f MB\n",
                exportTime.Best(), exportTime.Median(), exportTime.Best() / rawRead.Best(), exportPeak.Best(),
                exportPeak.Median());
    std::printf("resident memory when the export starts: %.0f / %.0f MB\n", beforeExport.Best(),
                beforeExport.Median());
    std::printf("import .TXT: %.2f / %.2f s, ratio to raw insert: %.2f (aim <= 2), memory growth %.0f / %.0f MB\n",
                importTime.Best(), importTime.Median(), importTime.Best() / rawInsert.Best(), importGrowth.Best(),
                importGrowth.Median());
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
