// An agent's period in one media folder (the default one, where the error
// lists go too): n taxpayers, each with a purchase/sale file of a few records
// (a tenth of them allowances and returns, formats 23 and 33) and a return
// exported by the data-entry program. The check program's jobs run over all
// of them as the menu starts them, with the data module's look-ups: the
// purchase and sale check, the return check and the cross-check. Prints the
// cost per taxpayer of each at every size.
//
// Arguments: taxpayer counts (1000 10000), "--records N" per file (20),
// "--keep DIR": what the runs left (error lists, failure logs, the files the
// checks wrote into the folder, statistics rows, fingerprints and every
// message shown) is copied to DIR/<count>/ for comparison between builds.
// Each count runs in a fresh child process and installation.

#include "CheckBench.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonIds.h"
#include "check/invoices/VKRWD210.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/shell/VKRWS003.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWS142B.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tax registration number of a tax office of county C.
const std::string kLosn = "010012345";

using checkbench::Exec;

// The n-th BAN with a valid check digit.
std::string NthBan(int n) {
    for (int i = 20000000 + n * 10;; ++i) {
        std::string b = std::to_string(i);
        if (Verify_Ban(b)) return b;
    }
}

void Applyer(const std::string& ban) {
    Exec("VKRCODE",
         "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HSN_CD, BAN_NM_X30,"
         " DCRD_MK, PS_TO_HEAD_MK, DECL_MK, DECLNT_IDN, DECLNT, DECLNT_TEL_AREA_NO, DECLNT_TEL_NO, DECLNT_CER)"
         " VALUES (:p0, :p1, '1', '0', 'C', :p2, 'N', 'N', '1', 'A123456789', :p3, '02', '23456789', '')",
         {ban, kLosn, vkr::B5("測試公司"), vkr::B5("王小明")});
}

void Return(const std::string& ban) {
    Exec("VKRWIN",
         "INSERT INTO VKRDB1_TAX_RTN (BAN, DATA_TP, FLG_TMS, TOTAL_PAID_MK, VAT_LOSN_X9, HSN_CD, VAT_FLG_MODE,"
         " NO_CREDIT_RATE, DECL_MK, DECLNT_IDN, DECLNT, DECLNT_TEL, USE_INVO_COPY_N10)"
         " VALUES (:p0, '1', '1', '0', :p1, 'C', '1', '0', '1', 'A123456789', :p2, '02      23456789', '0')",
         {ban, kLosn, vkr::B5("王小明")});
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines)
        out << l << "\n";
}

// What the runs left, for comparison between builds.
void Keep(const fs::path& dir, const std::string& media, const std::vector<std::string>& bans,
          const std::vector<std::string>& shown) {
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    for (const auto& e : fs::directory_iterator(media))
        fs::copy_file(e.path(), dir / "folder" / e.path().filename());
    // The failure logs by their order (their names hold the time).
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(gBHLogPath))
        if (e.path().filename() != "vkr.log") logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    for (size_t i = 0; i < logs.size(); ++i)
        fs::copy_file(logs[i], dir / ("log-" + std::to_string(i)));
    std::vector<std::string> rows;
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT * FROM VKRDB2_STAT ORDER BY BAN, rowid");
    q.Open();
    for (; !q.Eof(); q.Next()) {
        std::string line;
        for (int f = 0; f < q.FieldCount(); ++f)
            line += (f ? "|" : "") + q.Fields()[f]->AsString();
        rows.push_back(line);
    }
    WriteLines(dir / "stat.txt", rows);
    std::vector<std::string> crcs;
    for (const auto& b : bans)
        crcs.push_back(b + " " + chk::ReadCRCFromReg(b));
    WriteLines(dir / "fingerprints.txt", crcs);
    WriteLines(dir / "shown.txt", shown);
}

int RunOne(int n, int records, const std::string& keep) {
    const fs::path root = fs::temp_directory_path() / ("bench_period_" + std::to_string(getpid()));
    checkbench::Ui ui(mrYes);
    vkr::InteractionScope scope(ui);
    const std::string period = "11203";
    if (!checkbench::Install(root, period)) return 1;
    TDatabase::Find("VKRCODE")->StartTransaction();
    checkbench::AddTracks(period);
    Applyer("04595257");
    std::vector<std::string> bans;
    for (int i = 0; i < n; ++i) {
        bans.push_back(NthBan(i));
        Applyer(bans.back());
    }
    TDatabase::Find("VKRCODE")->Commit();
    TDatabase::Find("VKRWIN")->StartTransaction();
    for (const auto& b : bans)
        Return(b);
    TDatabase::Find("VKRWIN")->Commit();
    gTax.fill(0);
    for (int i = 1; i <= 9; ++i)
        gTax[i] = 0.05;
    const std::string media = gDefault;
    fs::create_directories(media);
    vkr::TReturnExport ex;
    ex.Dir = media;
    for (const auto& b : bans) {
        checkbench::PurchaseSaleFile(media + b + ".TXT", records, b, kLosn, period, checkbench::Mix::Valid, true);
        ex.TranDataTAX_RTN(b);
    }
    TdmVKR dm;
    dm.dmVKRCreate();
    TArrayString picked = {media};
    picked.insert(picked.end(), bans.begin(), bans.end());
    chk::SetMediaPicker([&](int, const std::vector<std::string>&, const std::string&) { return picked; });
    chk::SetTextFileViewer([](const std::string&) {});

    auto t0 = std::chrono::steady_clock::now();
    {
        chk::TDMVKRWD210 job;
        job.RunChosen(media, bans, false);
    }
    const double s210 = Seconds(t0);
    ui.Shown.push_back("--- 220");
    t0 = std::chrono::steady_clock::now();
    {
        chk::TDMVKRWD220 job;
        job.RunVkr220();
    }
    const double s220 = Seconds(t0);
    ui.Shown.push_back("--- 230");
    t0 = std::chrono::steady_clock::now();
    {
        chk::TDMVKRWD220 returns;
        chk::TdmVKRWD230 cross{returns};
        cross.RunVkr230();
    }
    const double s230 = Seconds(t0);
    std::printf("%8d %12.2f %12.2f %12.2f\n", n, s210 * 1000 / n, s220 * 1000 / n, s230 * 1000 / n);
    std::fflush(stdout);
    if (!keep.empty()) Keep(fs::path(keep) / std::to_string(n), media, bans, ui.Shown);
    chk::SetMediaPicker({});
    chk::SetTextFileViewer({});
    fs::remove_all(root);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int records = 20;
    std::string keep;
    int one = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records" && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else if (a == "--one" && i + 1 < argc)
            one = std::atoi(argv[++i]);
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (one > 0) return RunOne(one, records, keep);
    if (counts.empty()) counts = {1000, 10000};
    std::printf("ms per taxpayer (%d records a file)\n%8s %12s %12s %12s\n", records, "payers", "VKR210",
                "VKR220", "VKR230");
    std::fflush(stdout);
    int rc = 0;
    for (int n : counts) {
        std::string cmd = std::string("'") + argv[0] + "' --one " + std::to_string(n) + " --records " +
                          std::to_string(records) + (keep.empty() ? "" : " --keep '" + keep + "'");
        rc |= std::system(cmd.c_str());
    }
    return rc == 0 ? 0 : 1;
}
