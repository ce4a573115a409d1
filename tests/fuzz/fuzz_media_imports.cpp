// Feeds arbitrary bytes to the media and transfer imports, on real period and
// code tables. The first byte picks the import (.TXT, .T03, .T09, .TET, .T01,
// .T07, .T02, .T08, .D02, .DXT), the second the answers to its questions and
// whether the taxpayer already has rows; the rest is the file. An import that
// reports the file refused must leave the row count of its table as it was.

#include "entry/invoices/RefundListImport.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWD162.h"
#include "entry/invoices/VKRWD163.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"
#include "tests/fuzz/FuzzRunFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kBan = "11111111";

void Exec(const std::string& db, const std::string& sql, const std::vector<std::string>& values = {}) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    for (std::size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

std::int64_t Count(const std::string& db, const std::string& table) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add("SELECT COUNT(*) AS N FROM " + table);
    q.Open();
    return q.FieldByName("N")->AsInteger();
}

int gAnswer = mrYes;

// The period and code databases of the run, with two taxpayers.
struct World {
    vkrfuzz::RunFolder root{"media", true};
    std::unique_ptr<TDatabase> code, win;
    std::unique_ptr<TdmVKR> dm;
    std::string media;

    World() {
        setenv("ALLUSERSPROFILE", (root.Path() + "profile").c_str(), 1);
        gDBPath = root.Path() + "DB/";
        gDATAYM = "10208";
        gSysDate = "1020820";
        const std::string codeFolder = root.Path() + "DB/CODE", periodFolder = root.Path() + "DB/10208";
        media = root.Path() + "media/";
        for (const std::string& d : {codeFolder, periodFolder, media})
            std::filesystem::create_directories(d);
        if (!vkr::InstallCodeData(codeFolder, std::string(VKR_SOURCE_DIR) + "/data/")) std::abort();
        code = std::make_unique<TDatabase>("VKRCODE", codeFolder);
        win = std::make_unique<TDatabase>("VKRWIN", periodFolder);
        for (char c : std::string("DTBIZMXLPAFG"))
            for (const auto& sql : vkr::CreateTableStatements(c))
                Exec("VKRWIN", sql);
        static vkrtest::ScriptedInteraction ui;
        ui.OnMessage = [](const vkr::MessageRequest&) { return gAnswer; };
        TSchemaUpgradeContext ctx;
        CheckAUC_Table(ctx);
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
             " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK) VALUES ('11111111', '010012345', '1', '1', '',"
             " 'C', 'HEAD', 'N', 'Y')");
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
             " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK) VALUES ('22222222', '010012346', '1', '2', '11111111',"
             " 'C', 'BRANCH', 'N', 'N')");
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
    }
};

World& TheWorld() {
    static World w;
    return w;
}

struct Import {
    const char* file;  // in the media folder
    const char* db;    // of the table
    const char* table; // whose row count a refusal keeps
    const char* prior; // a row of the taxpayer to be replaced, or nullptr
};

const Import kImports[] = {
    {"11111111.TXT", "VKRWIN", "VKRDB1_BUYSALE",
     "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD) VALUES ('11111111', 99, '21')"},
    {"11111111.T03", "VKRWIN", "VKRDB1_MOTOPRS",
     "INSERT INTO VKRDB1_MOTOPRS (BAN, SERIAL_NO_N7) VALUES ('11111111', 99)"},
    {"11111111.T09", "VKRWIN", "VKRDB1_AUC_EVIDENCE",
     "INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO) VALUES ('11111111', 1)"},
    {"11111111.TET", "VKRWIN", "VKRDB1_TAX_RTN",
     "INSERT INTO VKRDB1_TAX_RTN (BAN, DATA_TP, DATA_YYMM_X5) VALUES ('11111111', '9', '10101')"},
    {"11111111.T01", "VKRWIN", "VKRDB1_DEDUCT",
     "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, DATA_YYMM_X5) VALUES ('11111111', 99, '10101')"},
    {"11111111.T07", "VKRWIN", "VKRDB1_ADJU_TAX",
     "INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM) VALUES ('11111111', '101', '01')"},
    {"11111111.T02", "VKRWIN", "VKRDB1_ZTX_S_AMT",
     "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO) VALUES ('11111111', 1)"},
    {"11111111.T08", "VKRWIN", "VKRDB1_FIXED_ASSETS_REFUND",
     "INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO) VALUES ('11111111', 1)"},
    {"11111111.D02", "VKRWIN", "VKRDB1_ZTX_S_AMT",
     "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO) VALUES ('11111111', 1)"},
    {"VKRDBT_APPLYER.DXT", "VKRCODE", "VKRDB1_APPLYER", nullptr},
    {"VKRDBT_AGENTCONTACT.DXT", "VKRCODE", "VKRDB1_AGENTCONTACT",
     "INSERT INTO VKRDB1_AGENTCONTACT (AGENT_BAN_IDN, AGENT_BAN_NM) VALUES ('Z999999999', 'X')"},
};

} // namespace

// The registry store keeps its connection for the whole process on purpose;
// its map is gone by the time the leak check runs at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vkr::Registry::store\nleak:libsqlite3.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    World& w = TheWorld();
    const Import& imp = kImports[data[0] % std::size(kImports)];
    gAnswer = (data[1] & 1) ? mrYes : mrNo;
    const bool withPrior = (data[1] & 2) != 0;

    // the tables as the fixture has them, and the file
    for (const Import& i : kImports)
        if (std::string(i.db) == "VKRWIN") Exec("VKRWIN", std::string("DELETE FROM ") + i.table);
    Exec("VKRCODE", "DELETE FROM VKRDB1_APPLYER WHERE BAN NOT IN ('11111111', '22222222')");
    Exec("VKRCODE", "DELETE FROM VKRDB1_AGENTCONTACT");
    if (withPrior && imp.prior) Exec(imp.db, imp.prior);
    for (const auto& e : std::filesystem::directory_iterator(w.media))
        std::filesystem::remove(e.path());
    {
        std::ofstream(w.media + imp.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
    }

    const std::int64_t before = Count(imp.db, imp.table);
    bool ok = true;
    TDMVKRWD160 dm160;
    TDMVKRWD163 d02;
    switch (data[0] % std::size(kImports)) {
    case 0:
        ok = dm160.InsertDBBuySale(w.media, kBan);
        break;
    case 1:
        dm160.YorN = gAnswer == mrYes;
        ok = dm160.InsertDBMotoPS(w.media, kBan);
        break;
    case 2:
        // an error of this import goes on to the program's exception handler
        try {
            ok = dm160.InsertDB_AUC(w.media, kBan);
        } catch (const std::exception&) {
            ok = false;
        }
        break;
    case 3:
        ok = dm160.InsertDBTaxRtn(w.media, kBan);
        break;
    case 4:
        ok = dm160.InsertDBDedu(w.media, kBan);
        break;
    case 5:
        ok = dm160.InsertDBAdjuTax(w.media, kBan);
        break;
    case 6: {
        const vkr::RefundImportResult r = vkr::ImportZtxMedia(w.media, {kBan});
        ok = r.imported == 1;
        break;
    }
    case 7: {
        const vkr::RefundImportResult r = vkr::ImportFixedAssetsMedia(w.media, {kBan});
        ok = r.imported == 1;
        break;
    }
    case 8:
        ok = d02.InsertDbZTX(w.media, kBan);
        break;
    case 9:
        ok = vkr::TranApplyerData(w.media);
        break;
    default:
        ok = vkr::TranAgentData(w.media);
        break;
    }
    // a file reported as refused has changed nothing
    if (!ok && Count(imp.db, imp.table) != before) std::abort();
    return 0;
}
