#pragma once
// What the check program's benchmarks share: a fresh installation of the
// program for one period, the interaction that answers every message, their
// arguments, statements on the databases and the invoice tracks of the
// generated files.

#include "Comm/VkrCommon.h"
#include "check/shell/VKRWS003.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace checkbench {

// Answers every message with answer and keeps its text.
class Ui final : public vkr::IInteraction {
public:
    explicit Ui(int answer) : answer_(answer) {}
    int Message(const vkr::MessageRequest& r) override {
        Shown.push_back(r.Text);
        return answer_;
    }
    std::optional<std::string> Text(const vkr::TextRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFile(const vkr::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(const vkr::FolderRequest&) override { return std::nullopt; }
    std::optional<int> PickItem(const vkr::ItemRequest&) override { return std::nullopt; }
    std::unique_ptr<vkr::IProgress> Progress(const vkr::ProgressRequest&) override { return nullptr; }
    std::vector<std::string> Shown;

private:
    int answer_;
};

// The plain numbers of the command line, "--reps N" and "--keep DIR".
struct Args {
    std::vector<long> numbers;
    int reps = 3;
    std::string keep;
};

inline Args ParseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--reps" && i + 1 < argc)
            a.reps = std::max(1, std::atoi(argv[++i]));
        else if (s == "--keep" && i + 1 < argc)
            a.keep = argv[++i];
        else
            a.numbers.push_back(std::atol(argv[i]));
    }
    return a;
}

// Runs a statement with the parameters :p0, :p1, … on the named database.
inline void Exec(const char* db, const std::string& sql, const std::vector<std::string>& values = {}) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

// A fresh installation below root (made afresh): the folders, registry and
// temporary folder there, the code data, the period set up as the program
// does and its tables. False (after saying so) when the period is refused.
inline bool Install(const std::filesystem::path& root, const std::string& period) {
    namespace fs = std::filesystem;
    fs::remove_all(root);
    for (const char* d : {"profile", "reg", "tmp", "bin"})
        fs::create_directories(root / d);
    setenv("ALLUSERSPROFILE", (root / "profile").c_str(), 1);
    setenv("VKR_REGISTRY_DIR", (root / "reg").c_str(), 1);
    setenv("VKR_PROGRAM_DIR", (root / "bin").c_str(), 1);
    setenv("TEMP", (root / "tmp").c_str(), 1);
    const std::string code = GetALLUSERSPROFILEPath() + "DB/CODE";
    fs::create_directories(code);
    fs::create_directories(GetALLUSERSPROFILEPath() + "BIN");
    vkr::InstallCodeData(code, vkr::CodeDataFolder());
    if (!chk::IniCheck(period)) {
        std::puts("period set-up failed");
        return false;
    }
    for (const auto& sql : chk::CreateTableStatements('S'))
        try {
            Exec("VKRWIN", sql);
        } catch (const std::exception&) {
            // the period set-up made it already
        }
    return true;
}

// The tracks AB and CD of the generated files, issued in the period for the
// purchase, sale, allowance and return formats they use.
inline void AddTracks(const std::string& period) {
    for (const char* t : {"AB", "CD"})
        for (const char* f : {"21", "23", "25", "31", "32", "33"})
            Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                 " VALUES (:p0, :p1, '1', :p2, '1')",
                 {period, t, f});
}

inline std::string Num(long v, size_t w) {
    std::string s = std::to_string(v);
    return std::string(w > s.size() ? w - s.size() : 0, '0') + s;
}

// What a generated purchase/sale file holds besides sales and purchases:
// every tenth record an allowance or return (formats 23 and 33), none, or
// those and 1 % faulty records.
enum class Mix { Valid, NoAllowances, Faulty };

// A purchase/sale file of n records of the taxpayer ban (registration number
// losn) with the customer 04595257; amounts multiples of 20 when exactTax
// (the tax exactly 5 %, else cut to the dollar).
inline void PurchaseSaleFile(const std::string& file, long n, const std::string& ban, const std::string& losn,
                             const std::string& period, Mix mix, bool exactTax) {
    std::ofstream out(file, std::ios::binary);
    vkr::MediaRecord r(vkr::MediaKind::TXT);
    const char* tracks[] = {"AB", "CD"};
    for (long i = 0; i < n; ++i) {
        r.Reset();
        const long kind = mix == Mix::NoAllowances && i % 20 >= 18 ? i % 18 : i % 20;
        const bool sale = kind < 12;
        const std::string fmt = kind == 19   ? "33"
                                : kind == 18 ? "23"
                                : sale       ? (kind % 3 == 0 ? "32" : "31")
                                             : (kind % 2 ? "21" : "25");
        const long amount = exactTax ? 20 * (50 + (i * 37) % 4500) : 1000 + (i * 37) % 90000;
        r.Put("FORMAT_CD", mix == Mix::Faulty && i % 100 == 7 ? "30" : fmt); // 1 % faulty
        r.Put("VAT_LOSN_X9", losn);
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

} // namespace checkbench
