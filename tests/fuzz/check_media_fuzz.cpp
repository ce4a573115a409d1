// Whole purchase-and-sale media files of any bytes through the check
// program's file pass (the sort, every record, the duplicate scan and the
// statistics), on a check installation with its code data: the file is
// passed or failed, never changed, and no sorted copy is left beside it.
//
// With VKR_FUZZ_WRITE_SEEDS=<folder> the program writes its seeds there
// (files of the export's layout as the check tests compose them) and ends.

#include "Comm/ValidatorFixtures.h"
#include "Comm/ServicesContext.h"
#include "Comm/VkrFolders.h"
#include "FuzzRunFolder.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRWS003.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"
#include "tests/ScriptedInteraction.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kBan = "12345675", kBuyer = "04595257", kPeriod = "11203";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Exec(const std::string& db, const std::string& sql, const std::vector<std::string>& values) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.SetText(sql);
    for (std::size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

std::string Txt(const std::map<std::string, std::string>& f) {
    vkr::MediaRecord r(vkr::MediaKind::TXT);
    r.Reset();
    for (const auto& [k, v] : f)
        r.Put(k.c_str(), v);
    return r.PlainText().substr(0, 81);
}

std::string Sale(const std::string& serial, const std::string& invoice, const std::string& amount,
                 const std::string& tax) {
    return Txt({{"FORMAT_CD", "31"}, {"VAT_LOSN_X9", "1" + kBan}, {"SERIAL_NO_N7", serial},
                {"DATA_YYMM_X5", kPeriod}, {"P_FIELD1", kBuyer}, {"P_FIELD2", kBan}, {"P_FIELD3", invoice},
                {"SALE_AMT_N12", amount}, {"LEVY_TP", "1"}, {"BUSI_TAX_N10", tax}});
}

std::string Purchase(const std::string& serial, const std::string& invoice) {
    return Txt({{"FORMAT_CD", "21"}, {"VAT_LOSN_X9", "1" + kBan}, {"SERIAL_NO_N7", serial},
                {"DATA_YYMM_X5", kPeriod}, {"P_FIELD1", kBan}, {"P_FIELD2", kBuyer}, {"P_FIELD3", invoice},
                {"SALE_AMT_N12", "000000000500"}, {"LEVY_TP", "1"}, {"BUSI_TAX_N10", "0000000025"},
                {"CREDIT_DED_CD", "1"}});
}

void Setup(const std::string& at) {
    setenv("ALLUSERSPROFILE", (at + "profile").c_str(), 1);
    setenv("VKR_PROGRAM_DIR", (at + "home/Bin/").c_str(), 1);
    setenv("VKR_REGISTRY_DIR", (at + "reg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (at + "run").c_str(), 1);
    setenv("VKR_MAIN_SERVER", "filing.example.test", 1);
    for (const char* d : {"profile", "home/Bin", "reg", "run"})
        fs::create_directories(at + d);
    fs::permissions(at + "run", fs::perms::owner_all);
    const std::string code = GetALLUSERSPROFILEPath() + "DB/CODE";
    fs::create_directories(code);
    if (!vkr::InstallCodeData(code, vkr::CodeDataFolder())) std::abort();
    if (!chk::IniCheck(kPeriod)) std::abort();
    fs::create_directories(GetALLUSERSPROFILEPath() + "BIN");
    gTax.fill(0);
    gTax[0] = 0.05;
    gTax[5] = 0.05;
    for (const std::string& b : {kBan, kBuyer})
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD, "
             "BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK, DECL_MK, AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO) "
             "VALUES (:p0, :p1, '1', '0', '', 'A', :p2, 'N', 'N', '1', '02', '23456789', '12')",
             {b, "1" + b, "Test " + b});
    chk::InvoiceCheckHooks() = {};
    chk::InvoiceCheckHooks().ShowTextFile = [](const std::string&) {};
    chk::InvoiceCheckHooks().Notice = [](const std::string&, const std::string&, int) {};
    chk::InvoiceCheckHooks().OpenLog = [](const std::string&) {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("check-media", true);
    static vkrtest::ScriptedInteraction quietUi(mrNo);
    static vkr::test::MemoryLookups lookups;
    static const bool ready = [] {
        Setup(folder.Path());
        vkr::Services().ValidatorLookups = &lookups;
        lookups.AddWord("AB", "31", kPeriod);
        lookups.AddWord("AB", "21", kPeriod);
        if (const char* seeds = std::getenv("VKR_FUZZ_WRITE_SEEDS")) {
            const std::string s = seeds;
            fs::create_directories(s);
            std::ofstream(s + "/clean", std::ios::binary)
                << Sale("0000002", "AB00000002", "000000002000", "0000000100") << "\r\n"
                << Sale("0000001", "AB00000001", "000000001000", "0000000050") << "\r\n"
                << Purchase("0000003", "AB00000003") << "\r\n";
            std::string bad = Sale("0000002", "AB00000002", "000000002000", "0000000100");
            bad.replace(0, 2, "39");
            std::ofstream(s + "/fatal-and-duplicate", std::ios::binary)
                << Sale("0000001", "AB00000001", "000000001000", "0000000050") << "\r\n"
                << bad << "\r\n"
                << Sale("0000003", "AB00000001", "000000001000", "0000000050") << "\n";
            std::exit(0);
        }
        return true;
    }();
    (void)ready;
    const std::string media = folder.Path() + "media/";
    std::error_code ec;
    fs::remove_all(media, ec);
    fs::create_directories(media);
    const std::string file = media + kBan + ".TXT";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    chk::TDMVKRWD210 job;
    job.RunChosen(media, {kBan}, false);
    if (ReadAll(file) != bytes) std::abort();
    if (fs::exists(media + kBan + "_SORT.TXT")) std::abort();
    if (job.slCheckOK.size() + job.slCheckFail.size() > 1) std::abort();
    return 0;
}
