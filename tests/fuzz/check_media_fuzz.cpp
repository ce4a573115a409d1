// Whole media files of any bytes through the check program's file passes,
// on a check installation with its code data: a purchase-and-sale file
// through the invoice check (the sort, every record, the duplicate scan and
// the statistics), which passes or fails it, never changes it and leaves no
// sorted copy beside it; a return file through the return check, which
// leaves a file it fails as it was, and through the cross-check against a
// checked purchase-and-sale file, whose package list has no gaps.
//
// With VKR_FUZZ_WRITE_SEEDS=<folder> the program writes its seeds there
// (files of the export's layout as the check tests compose them) and ends.

#include "Comm/ServicesContext.h"
#include "Comm/ValidatorFixtures.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrFolders.h"
#include "FuzzRunFolder.h"
#include "check/invoices/VKRWD210.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/shell/VKRWS003.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <QGuiApplication>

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
    return Txt({{"FORMAT_CD", "31"},
                {"VAT_LOSN_X9", "1" + kBan},
                {"SERIAL_NO_N7", serial},
                {"DATA_YYMM_X5", kPeriod},
                {"P_FIELD1", kBuyer},
                {"P_FIELD2", kBan},
                {"P_FIELD3", invoice},
                {"SALE_AMT_N12", amount},
                {"LEVY_TP", "1"},
                {"BUSI_TAX_N10", tax}});
}

std::string Purchase(const std::string& serial, const std::string& invoice) {
    return Txt({{"FORMAT_CD", "21"},
                {"VAT_LOSN_X9", "1" + kBan},
                {"SERIAL_NO_N7", serial},
                {"DATA_YYMM_X5", kPeriod},
                {"P_FIELD1", kBan},
                {"P_FIELD2", kBuyer},
                {"P_FIELD3", invoice},
                {"SALE_AMT_N12", "000000000500"},
                {"LEVY_TP", "1"},
                {"BUSI_TAX_N10", "0000000025"},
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
    for (const auto& sql : chk::CreateTableStatements('S')) {
        try {
            Exec("VKRWIN", sql, {});
        } catch (const std::exception&) {
            // a table the period set-up made already
        }
    }
    gTax.fill(0);
    gTax[0] = 0.05;
    gTax[5] = 0.05;
    for (const std::string& b : {kBan, kBuyer})
        Exec(
            "VKRCODE",
            "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD, "
            "BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK, DECL_MK, AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO) "
            "VALUES (:p0, :p1, '1', '0', '', 'A', :p2, 'N', 'N', '1', '02', '23456789', '12')",
            {b, "1" + b, "Test " + b});
    // The data module the check program holds while it checks returns.
    static TdmVKR dm;
    dm.dmVKRCreate();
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
        // The return check's reports are laid out on the offscreen platform.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_check_media";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
        Setup(folder.Path());
        vkr::Services().ValidatorLookups = &lookups;
        lookups.AddWord("AB", "31", kPeriod);
        lookups.AddWord("AB", "21", kPeriod);
        if (const char* seeds = std::getenv("VKR_FUZZ_WRITE_SEEDS")) {
            const std::string s = seeds;
            fs::create_directories(s);
            // A return line of the receipt tests: BAN at 12, period at 20, tax
            // registration number at 26, tax payable at 1000.
            std::string tet(1266, '0');
            tet.replace(0, 3, "1  ");
            tet.replace(11, 8, kBan);
            tet.replace(19, 5, kPeriod);
            tet.replace(25, 9, "1" + kBan);
            tet.replace(999, 10, "000000150{");
            std::ofstream(s + "/return", std::ios::binary) << '\x01' << tet << "\r\n";
            std::ofstream(s + "/cross-check", std::ios::binary) << '\x02' << tet << "\r\n";
            std::ofstream(s + "/clean", std::ios::binary)
                << '\x00' << Sale("0000002", "AB00000002", "000000002000", "0000000100") << "\r\n"
                << Sale("0000001", "AB00000001", "000000001000", "0000000050") << "\r\n"
                << Purchase("0000003", "AB00000003") << "\r\n";
            std::string bad = Sale("0000002", "AB00000002", "000000002000", "0000000100");
            bad.replace(0, 2, "39");
            std::ofstream(s + "/fatal-and-duplicate", std::ios::binary)
                << '\x03' << Sale("0000001", "AB00000001", "000000001000", "0000000050") << "\r\n"
                << bad << "\r\n"
                << Sale("0000003", "AB00000001", "000000001000", "0000000050") << "\n";
            std::exit(0);
        }
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const std::string media = folder.Path() + "media/";
    std::error_code ec;
    fs::remove_all(media, ec);
    fs::create_directories(media);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 3 == 2) {
        std::ofstream(media + kBan + ".TET", std::ios::binary | std::ios::trunc) << bytes;
        std::string txt;
        for (int i = 0; i < 2; ++i)
            txt += "31" + ("1" + kBan) + std::string(70, '0') + "\r\n";
        std::ofstream(media + kBan + ".TXT", std::ios::binary | std::ios::trunc) << txt;
        chk::AddCRCToReg(kBan, chk::CrcOfFile(media + kBan + ".TXT"));
        chk::TDMVKRWD220 returns;
        chk::TdmVKRWD230 cross(returns);
        const auto rec = GetBanRec(kBan);
        try {
            const TArrayString list = cross.CheckData(media, kBan, *rec);
            bool gap = false;
            for (const std::string& f : list) {
                if (f.empty())
                    gap = true;
                else if (gap)
                    std::abort();
            }
        } catch (const Exception&) {
            // a cancel, a record-count mismatch or an unreadable file: the run's caller shows it
        }
        return 0;
    }
    if (data[0] % 3 == 1) {
        const std::string tet = media + kBan + ".TET";
        std::ofstream(tet, std::ios::binary | std::ios::trunc) << bytes;
        chk::TDMVKRWD220 dm220;
        const auto rec = GetBanRec(kBan);
        bool passed = false;
        try {
            passed = dm220.CheckData(media, kBan, rec.get());
        } catch (const EVkrCancel&) {
        }
        // (A writable text file opened empty gets one blank record, as the
        // file component keeps at least one; only that is let pass.)
        if (!passed && ReadAll(tet) != bytes && !bytes.empty()) std::abort();
        return 0;
    }
    const std::string file = media + kBan + ".TXT";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    chk::TDMVKRWD210 job;
    job.RunChosen(media, {kBan}, false);
    if (ReadAll(file) != bytes) std::abort();
    if (fs::exists(media + kBan + "_SORT.TXT")) std::abort();
    if (job.slCheckOK.size() + job.slCheckFail.size() > 1) std::abort();
    return 0;
}
