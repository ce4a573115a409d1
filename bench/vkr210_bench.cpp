// The purchase and sale check VKR210 on one taxpayer's generated .TXT (a mix
// of sales, purchases and returns) against reading the same file through
// TFileParsing field by field, the record engine's own reading of it. The
// validators ask the data module, as in the check program.
//
// Three files for each size: a valid one with 10 % allowances and returns
// (formats 23 and 33), whose run writes the statistics and stores the file's
// fingerprint (both checked after every run: the statistics count every
// record, the fingerprint is the file's), the same without allowances, and
// one with 1 % faulty records, which lists them and so writes neither.
//
// Arguments: record counts (100000 by default; the closing note's figures use
// 1000000), "--reps N" (3), "--keep DIR" (the error lists of the last faulty
// run are copied there, and the statistics rows of the last valid run). Prints the best and the median seconds and the ratio
// of the bests.

#include "Comm/ServicesContext.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRWS003.h"
#include "components/services/InfoCenter.h"
#include "components/kdb/Crc32calc.h"
#include "platform/win/Registry.h"
#include "CheckBench.h"
#include "Repeat.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using checkbench::Mix;

double ReadThroughTFileParsing(const std::string& file) {
    const auto t0 = std::chrono::steady_clock::now();
    TFileParsing f;
    vkr::AddMediaFields(f, vkr::MediaKind::TXT);
    f.SetFileName(file);
    f.SetReadOnly(true);
    f.Open();
    std::vector<TParsingField*> fields;
    for (int i = 0; i < f.Fields()->Count(); ++i)
        fields.push_back(f.Fields()->Fields(i));
    size_t bytes = 0;
    const int n = f.RecordCount();
    for (int i = 0; i < n; ++i) {
        for (auto* fld : fields)
            bytes += fld->AsString().size();
        f.Next();
    }
    f.Close();
    if (bytes == 0) std::puts("");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Scalar(const std::string& sql) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields()[0]->AsString();
}

} // namespace

int main(int argc, char** argv) {
    const checkbench::Args args = checkbench::ParseArgs(argc, argv);
    std::vector<long> counts = args.numbers;
    const int reps = args.reps;
    const std::string keep = args.keep;
    if (counts.empty()) counts = {100000};
    const fs::path root = fs::temp_directory_path() / "bench_vkr210";
    checkbench::Ui ui(mrNo);
    vkr::InteractionScope scope(ui);
    if (!checkbench::Install(root, "11203")) return 1;
    fs::create_directories(root / "media");
    const std::string period = "11203", ban = "12345675";
    for (const std::string& b : {ban, std::string("04595257")}) {
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HSN_CD, "
                  "PS_TO_HEAD_MK, "
                  "DECL_MK) VALUES (:p0, :p1, '1', '0', 'A', 'N', '1')");
        q.ParamByName("p0").SetAsString(b);
        q.ParamByName("p1").SetAsString("1" + b);
        q.ExecSQL();
    }
    checkbench::AddTracks(period);
    // The data module gives the validators their look-ups.
    TdmVKR dm;
    dm.dmVKRCreate();
    gTax.fill(0);
    gTax[0] = gTax[5] = 0.05;
    const std::string folder = (root / "media").string() + "/";
    const std::string txt = folder + ban + ".TXT";
    bool allOk = true;
    std::printf("%d repetitions, best / median seconds\n", reps);
    std::printf("%10s %-7s %17s %17s %8s  %s\n", "records", "file", "check", "read", "ratio", "outcome");
    for (long n : counts) {
        for (Mix mix : {Mix::Valid, Mix::NoAllowances, Mix::Faulty}) {
            const bool faulty = mix == Mix::Faulty;
            checkbench::PurchaseSaleFile(txt, n, ban, "1" + ban, period, mix, false);
            benchsetup::Figures check, read;
            std::string outcome;
            for (int rep = 0; rep < reps; ++rep) {
                read.v.push_back(ReadThroughTFileParsing(txt));
                checkbench::Exec("VKRWIN", "DELETE FROM VKRDB2_STAT");
                {
                    vkr::Registry reg;
                    if (reg.OpenKey(chk::kCrcKey, false) && reg.ValueExists(ban)) reg.DeleteValue(ban);
                }
                chk::TDMVKRWD210 job;
                const auto t0 = std::chrono::steady_clock::now();
                job.RunChosen(folder, {ban}, false);
                check.v.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                // What the run left: statistics counting every record and the
                // file's fingerprint for a valid file, neither for a faulty one.
                const std::string items =
                    Scalar("SELECT SUM(CAST(P_S_ITEM_NUMS AS INTEGER)) FROM VKRDB2_STAT");
                TCRC32Calc crc;
                const std::string stored = chk::ReadCRCFromReg(ban);
                const bool ok = faulty ? items.empty() && stored.empty()
                                       : items == std::to_string(n) && stored == crc.CalcFileByName(txt);
                outcome = ok ? (faulty ? "no statistics, no fingerprint" : "statistics and fingerprint right")
                             : "WRONG: statistics " + items + ", fingerprint '" + stored + "'";
                allOk = allOk && ok;
            }
            std::printf("%10ld %-7s %8.2f /%7.2f %8.2f /%7.2f %8.2f  %s\n", n,
                        faulty ? "faulty" : mix == Mix::Valid ? "valid" : "no-allw",
                        check.Best(), check.Median(), read.Best(), read.Median(), check.Best() / read.Best(),
                        outcome.c_str());
            if (mix == Mix::Valid && !keep.empty()) {
                // The statistics rows the last valid run wrote, one line each.
                fs::create_directories(keep);
                std::ofstream rows(fs::path(keep) / (std::to_string(n) + "-stat.txt"), std::ios::binary);
                TQuery q;
                q.DatabaseName = "VKRWIN";
                q.SQL.Add("SELECT * FROM VKRDB2_STAT ORDER BY rowid");
                q.Open();
                while (!q.Eof()) {
                    for (int f = 0; f < q.FieldCount(); ++f)
                        rows << (f ? "|" : "") << q.Fields()[f]->AsString();
                    rows << "\n";
                    q.Next();
                }
            }
            if (faulty && !keep.empty()) {
                fs::create_directories(keep);
                for (const auto& e : fs::directory_iterator(gDefault))
                    if (e.path().filename().string().rfind(ban + ".ERR", 0) == 0)
                        fs::copy_file(e.path(), fs::path(keep) / (std::to_string(n) + "-" +
                                                                  e.path().filename().string()),
                                      fs::copy_options::overwrite_existing);
            }
        }
    }
    fs::remove_all(root);
    return allOk ? 0 : 1;
}
