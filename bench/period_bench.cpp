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

std::vector<std::string> gShown;
// A tax registration number of a tax office of county C.
const std::string kLosn = "010012345";

class RecordingUi final : public vkr::IInteraction {
public:
    int Message(const vkr::MessageRequest& r) override {
        gShown.push_back(r.Text);
        return mrYes;
    }
    std::optional<std::string> Text(const vkr::TextRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFile(const vkr::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(const vkr::FolderRequest&) override { return std::nullopt; }
    std::optional<int> PickItem(const vkr::ItemRequest&) override { return std::nullopt; }
    std::unique_ptr<vkr::IProgress> Progress(const vkr::ProgressRequest&) override { return nullptr; }
};

std::string Num(long v, size_t w) {
    std::string s = std::to_string(v);
    return std::string(w > s.size() ? w - s.size() : 0, '0') + s;
}

void Exec(const char* db, const std::string& sql, const std::vector<std::string>& values = {}) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

// The n-th BAN with a valid check digit.
std::string NthBan(int n) {
    for (int i = 20000000 + n * 10;; ++i) {
        std::string b = std::to_string(i);
        if (Verify_Ban(b)) return b;
    }
}

// A purchase/sale file of n records; every tenth is an allowance or return.
void PurchaseSaleFile(const std::string& file, long n, const std::string& ban, const std::string& period) {
    std::ofstream out(file, std::ios::binary);
    vkr::MediaRecord r(vkr::MediaKind::TXT);
    const char* tracks[] = {"AB", "CD"};
    for (long i = 0; i < n; ++i) {
        r.Reset();
        const long kind = i % 20;
        const bool sale = kind < 12;
        const std::string fmt = kind == 19   ? "33"
                                : kind == 18 ? "23"
                                : sale       ? (kind % 3 == 0 ? "32" : "31")
                                             : (kind % 2 ? "21" : "25");
        const long amount = 20 * (50 + (i * 37) % 4500); // its tax exactly 5 %
        r.Put("FORMAT_CD", fmt);
        r.Put("VAT_LOSN_X9", kLosn);
        r.Put("SERIAL_NO_N7", Num(i + 1, 7));
        r.Put("DATA_YYMM_X5", period);
        const bool purchase = fmt[0] == '2';
        r.Put("P_FIELD1", purchase ? ban : "04595257");
        r.Put("P_FIELD2", purchase ? "04595257" : ban);
        r.Put("P_FIELD3", std::string(tracks[i % 2]) + Num((i * 7919) % 99999999 + 1, 8));
        r.Put("SALE_AMT_N12", Num(amount, 12));
        r.Put("LEVY_TP", "1");
        r.Put("BUSI_TAX_N10", Num(fmt == "32" ? 0 : amount / 20, 10));
        if (purchase) r.Put("CREDIT_DED_CD", "1");
        out << r.PlainText().substr(0, 81) << "\r\n";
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
void Keep(const fs::path& dir, const std::string& media, const std::vector<std::string>& bans) {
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
    WriteLines(dir / "shown.txt", gShown);
}

int RunOne(int n, int records, const std::string& keep) {
    const fs::path root = fs::temp_directory_path() / ("bench_period_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* d : {"profile", "reg", "tmp", "bin"})
        fs::create_directories(root / d);
    setenv("ALLUSERSPROFILE", (root / "profile").c_str(), 1);
    setenv("VKR_REGISTRY_DIR", (root / "reg").c_str(), 1);
    setenv("VKR_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TEMP", (root / "tmp").c_str(), 1);
    RecordingUi ui;
    vkr::InteractionScope scope(ui);
    const std::string period = "11203";
    const std::string code = GetALLUSERSPROFILEPath() + "DB/CODE";
    fs::create_directories(code);
    fs::create_directories(GetALLUSERSPROFILEPath() + "BIN");
    vkr::InstallCodeData(code, vkr::CodeDataFolder());
    if (!chk::IniCheck(period)) {
        std::puts("period set-up failed");
        return 1;
    }
    for (const auto& sql : chk::CreateTableStatements('S'))
        try {
            Exec("VKRWIN", sql);
        } catch (const std::exception&) {
            // the period set-up made it already
        }
    TDatabase::Find("VKRCODE")->StartTransaction();
    for (const char* t : {"AB", "CD"})
        for (const char* f : {"21", "23", "25", "31", "32", "33"})
            Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                 " VALUES (:p0, :p1, '1', :p2, '1')",
                 {period, t, f});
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
        PurchaseSaleFile(media + b + ".TXT", records, b, period);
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
    gShown.push_back("--- 220");
    t0 = std::chrono::steady_clock::now();
    {
        chk::TDMVKRWD220 job;
        job.RunVkr220();
    }
    const double s220 = Seconds(t0);
    gShown.push_back("--- 230");
    t0 = std::chrono::steady_clock::now();
    {
        chk::TDMVKRWD220 returns;
        chk::TdmVKRWD230 cross{returns};
        cross.RunVkr230();
    }
    const double s230 = Seconds(t0);
    std::printf("%8d %12.2f %12.2f %12.2f\n", n, s210 * 1000 / n, s220 * 1000 / n, s230 * 1000 / n);
    std::fflush(stdout);
    if (!keep.empty()) Keep(fs::path(keep) / std::to_string(n), media, bans);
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
