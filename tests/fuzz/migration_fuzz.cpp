// An older installation's database, damaged or of any bytes, given to the
// migration: its code database or its period database is the input, the
// other one as the oldest form leaves it. The upgrade goes through or stops
// with its error shown; a file that is no database is refused and left as it
// was; the master tables are copied from it or the copy is refused.
//
// With VKR_FUZZ_WRITE_SEEDS=<folder> the program writes its seeds there (the
// two databases in their oldest form) and ends.

#include "FuzzRunFolder.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/VkrCodeTables.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"
#include "tools/datrel/Datrel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Sql(const std::string& folder, const std::string& sql) {
    fs::create_directories(folder);
    TQuery q;
    q.DatabaseName = folder;
    q.SQL.SetText(sql);
    q.ExecSQL();
}

struct Templates {
    std::string code, period, newCode;
};

// The oldest form of a code and a period database, and a current code
// database, as files.
Templates Make(const std::string& at) {
    const std::string code = at + "old/Code", period = at + "old/11201", fresh = at + "new/CODE";
    Sql(code, "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(30), VAT_LOSN_X9 Char(9), "
              "HSN_CD Char(1), AGENT_BAN_IDN Char(10), PRIMARY KEY(BAN))");
    Sql(code, "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30, HSN_CD) VALUES ('11111111', 'Old Co', 'A')");
    Sql(code, "CREATE TABLE \"VKRDB1_AgentContact.DB\" (Agent_Ban_Idn Char(10), AGENT_HSNCD Char(1), "
              "PRIMARY KEY(Agent_Ban_Idn))");
    Sql(code, "INSERT INTO VKRDB1_AgentContact VALUES ('A123456789', 'A')");
    Sql(code, "CREATE TABLE \"VKRDB1_CODE.DB\" (KIND Char(2), ID Char(10), DESCRIPTION Char(60), "
              "Reference Char(20), PRIMARY KEY(KIND, ID))");
    for (const auto& sql : vkr::CreateTableStatements('B'))
        Sql(period, sql);
    Sql(period, "ALTER TABLE VKRDB1_BUYSALE DROP PUB_INVO_MK");
    fs::create_directories(fresh);
    vkr::CreateMissingCodeTables(fresh);
    Sql(fresh, "INSERT INTO VKRDB1_APPLYER (BAN, BAN_NM_X30) VALUES ('22222222', 'New Co')");
    Templates t;
    // (the engine's connections are closed once no query holds them)
    t.code = ReadAll(code + "/" + vkr::kDatabaseFileName);
    t.period = ReadAll(period + "/" + vkr::kDatabaseFileName);
    t.newCode = ReadAll(fresh + "/" + vkr::kDatabaseFileName);
    if (t.code.empty() || t.period.empty() || t.newCode.empty()) std::abort();
    return t;
}

bool LooksLikeDatabase(const std::string& bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(), "SQLite format 3", 16) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("migration", true);
    static vkrtest::ScriptedInteraction quietUi(mrOk);
    static const Templates templates = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        Templates t = Make(folder.Path() + "templates/");
        if (const char* seeds = std::getenv("VKR_FUZZ_WRITE_SEEDS")) {
            Put(std::string(seeds) + "/old-code", std::string(1, '\0') + t.code);
            Put(std::string(seeds) + "/old-period", std::string(1, '\1') + t.period);
            std::exit(0);
        }
        return t;
    }();
    if (size == 0) return 0;
    const bool codeIsInput = (data[0] & 1) == 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string run = folder.Path() + "run/";
    std::error_code ec;
    fs::remove_all(run, ec);
    const std::string db = run + "DB/", code = db + "Code/", period = db + "11201/",
                      fresh = run + "new/CODE/";
    const std::string damaged = (codeIsInput ? code : period) + vkr::kDatabaseFileName;
    Put(code + vkr::kDatabaseFileName, codeIsInput ? bytes : templates.code);
    Put(period + vkr::kDatabaseFileName, codeIsInput ? templates.period : bytes);
    Put(fresh + vkr::kDatabaseFileName, templates.newCode);

    vkr::datrel::TFolders f{run + "pf/", run + "root/", "2-10.0.19045", run + "drive"};
    vkr::datrel::TMigration m(
        f, [](const std::string&, const std::string&, const std::string&) { return vkr::datrel::amNo; });
    const bool upgraded = m.UpgradeTables(db);
    (void)upgraded;
    // A file that is no database is refused (or passed over) and left as it was.
    if (!LooksLikeDatabase(bytes) && !bytes.empty() && ReadAll(damaged) != bytes) std::abort();
    m.CopyMasterTables(code, fresh);
    return 0;
}
