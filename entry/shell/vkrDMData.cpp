#include "entry/shell/vkrDMData.h"

#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/LocalSql.h"
#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vkr {

namespace {

// Creation statements of the code folder's tables.
const std::map<std::string, std::string>& TableStatements() {
    static const std::map<std::string, std::string> m = {
        {"VKRDB1_CODE", "CREATE TABLE \"VKRDB1_CODE.DB\" (KIND Char(2), ID Char(10), DESCRIPTION Char(100),"
                        " Reference Char(20), SERIAL Integer)"},
        {"VKRDB1_ERROR", "CREATE TABLE \"VKRDB1_ERROR.DB\" (ERR_CODE Char(7), ERR_DESC Char(255),"
                         " PRIMARY KEY(ERR_CODE))"},
        {"VKRDB1_INVOWORD", "CREATE TABLE \"VKRDB1_INVOWORD.DB\" (INVO_YYMM Char(5), INVO_TRACK Char(2),"
                            " INVO_KIND Char(1), FORMAT_CD Char(2), INVO_TYPE Char(1))"},
        {"VKRDB1_HEAD_BANK", "CREATE TABLE \"VKRDB1_HEAD_BANK.DB\" (BANK_KIND Char(1), HEAD_BANK Char(3),"
                             " HEAD_BANKNM Char(60), PRIMARY KEY(BANK_KIND, HEAD_BANK))"},
        {"VKRDB1_HBRANCH_BANK",
         "CREATE TABLE \"VKRDB1_HBRANCH_BANK.DB\" (BANK_KIND Char(1), BANK_HSN_CD Char(1),"
         " HEAD_BANK Char(3), BRANCH_BANK Char(4), BANK_NAME Char(60),"
         " PRIMARY KEY(BANK_KIND, HEAD_BANK, BRANCH_BANK))"},
        {"VKRDB1_AUC_CODE",
         "CREATE TABLE \"VKRDB1_AUC_CODE.DB\" (CODE_1 Char(2), CODE_1_NM Char(20), CODE_2 Char(3),"
         " CODE_2_NM Char(60), ORG_NM Char(30), HSN_CD Char(1), ORDER_TYPE Char(2),"
         " ORDER_NO Integer)"},
        {"VKRDB1_APPLYER",
         "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(60), VAT_LOSN_X9 Char(9),"
         " RESP_NM_X30 Char(30), VAT_FLG_MODE Char(1), TOTAL_PAID_MK Char(1), DCRD_MK Char(1),"
         " PS_TO_HEAD_MK Char(1), HEAD_BAN Char(8), HSN_CD Char(1), BAN_ADDR_X100 Char(100),"
         " AGENT_NM_X30 Char(30), AGENT_TEL_AREA_NO Char(4), AGENT_TEL_NO Char(11), AGENT_TEL_EXT_NO Char(5),"
         " AGENT_BAN_IDN Char(10), UPD_DATE Char(13), DECL_MK Char(1), DECLNT_IDN Char(10), DECLNT Char(12),"
         " DECLNT_TEL_AREA_NO Char(4), DECLNT_CER Char(50), DECLNT_TEL_NO Char(11), DECLNT_TEL_EXT_NO "
         "Char(5),"
         " PRIMARY KEY(BAN))"},
        {"VKRDB1_AgentContact",
         "CREATE TABLE \"VKRDB1_AgentContact.DB\" (Agent_Ban_Idn Char(10), Agent_Ban_NM Char(60),"
         " Agent_BanTel_Area_No Char(4), Agent_BanTel_No Char(11), Agent_BanTel_Ext_No Char(5), AGENT_HSNCD "
         "Char(1),"
         " Agent_BanAddr Char(100), Agent_BanEMail Char(40), Agent_ContactName Char(20),"
         " Agent_ContactTel_Area_No Char(4), Agent_ContactTel_No Char(11), Agent_Contacttel_Ext_No Char(5),"
         " Agent_ContactEmail Char(40), Upd_Date Char(13), PRIMARY KEY(Agent_Ban_Idn))"},
        {"VKRDB0_DATA_VERSION", "CREATE TABLE \"VKRDB0_DATA_VERSION.DB\" (NAME Char(20), VERSION Integer,"
                                " PRIMARY KEY(NAME))"},
    };
    return m;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A database name of our own for the folder being installed.
class FolderDatabase {
public:
    explicit FolderDatabase(const std::string& folder) {
        static int serial = 0;
        name_ = "VKR_CODE_DATA_" + std::to_string(++serial);
        db_.SetDatabaseName(name_);
        db_.SetPath(folder);
        db_.Open();
    }
    TDatabase& db() { return db_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    TDatabase db_;
};

} // namespace

const std::vector<std::string>& InstalledCodeTables() {
    static const std::vector<std::string> t = {"VKRDB1_CODE",      "VKRDB1_ERROR",        "VKRDB1_INVOWORD",
                                               "VKRDB1_HEAD_BANK", "VKRDB1_HBRANCH_BANK", "VKRDB1_AUC_CODE"};
    return t;
}

std::string CodeDataFolder() {
    std::string env = GetEnv("VKR_DATA_DIR");
    if (!env.empty()) return IncludeTrailingSeparator(env);
    std::string beside = PathJoin(ProgramFolder(), "data/");
    if (std::filesystem::is_directory(beside)) return beside;
#ifdef VKR_SOURCE_DATA_DIR
    return IncludeTrailingSeparator(VKR_SOURCE_DATA_DIR);
#else
    return beside;
#endif
}

int ShippedCodeDataVersion(const std::string& dataFolder) {
    std::string text = ReadFile(PathJoin(dataFolder, "VERSION"));
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

int InstalledCodeDataVersion(const std::string& codeFolder) {
    FolderDatabase fd(codeFolder);
    if (!fd.db().TableExists("VKRDB0_DATA_VERSION")) return 0;
    TQuery q;
    q.DatabaseName = fd.name();
    q.SQL.Add("SELECT VERSION FROM VKRDB0_DATA_VERSION WHERE NAME = :N");
    q.ParamByName("N").SetAsString("CODE");
    q.Open();
    int v = q.Eof() ? 0 : static_cast<int>(q.FieldByName("VERSION")->AsInteger());
    q.Close();
    return v;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false, started = false;
    size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !started) {
            // A quote opens a quoted field only at the field's start.
            quoted = true;
            started = true;
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            started = false;
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                row.push_back(field);
                rows.push_back(row);
            }
            row.clear();
            field.clear();
            started = false;
            any = false;
        } else {
            field += c;
            started = true;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

bool InstallCodeData(const std::string& codeFolder, const std::string& dataFolder) {
    std::filesystem::create_directories(NativePath(codeFolder));
    FolderDatabase fd(codeFolder);
    TDatabase& db = fd.db();
    for (const auto& [table, sql] : TableStatements())
        if (!db.TableExists(table)) db.Execute(sql);

    int shipped = ShippedCodeDataVersion(dataFolder);
    int installed = InstalledCodeDataVersion(codeFolder);
    bool empty = true;
    {
        TQuery q;
        q.DatabaseName = fd.name();
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_CODE");
        q.Open();
        empty = q.FieldByName("N")->AsInteger() == 0;
        q.Close();
    }
    if (!empty && installed >= shipped) return false;

    // Read every file before anything is changed.
    struct Load {
        std::string table;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Load> loads;
    for (const std::string& table : InstalledCodeTables()) {
        std::string path = PathJoin(dataFolder, table + ".csv");
        if (!std::filesystem::exists(path)) throw Exception(B5("找不到資料檔:") + path);
        auto rows = ParseCsv(ReadFile(path));
        if (rows.empty()) throw Exception(B5("資料檔格式錯誤:") + path);
        Load l;
        l.table = table;
        auto def = db.Connection()->Table(table);
        std::vector<std::string> header = rows.front();
        std::vector<int> use;
        for (size_t c = 0; c < header.size(); ++c) {
            bool known = false;
            for (const auto& col : def->columns)
                if (SameText(col.name, header[c])) known = true;
            if (known) {
                l.columns.push_back(header[c]);
                use.push_back(static_cast<int>(c));
            }
        }
        for (size_t r = 1; r < rows.size(); ++r) {
            if (rows[r].size() != header.size())
                throw Exception(B5("資料檔格式錯誤:") + path + " (" + std::to_string(r + 1) + ")");
            std::vector<std::string> values;
            for (int c : use)
                values.push_back(Utf8ToBig5(rows[r][static_cast<size_t>(c)]));
            l.rows.push_back(std::move(values));
        }
        loads.push_back(std::move(l));
    }

    db.StartTransaction();
    try {
        for (const Load& l : loads) {
            TQuery del;
            del.DatabaseName = fd.name();
            del.SQL.Add("DELETE FROM " + l.table);
            del.ExecSQL();
            std::string cols, marks;
            for (size_t c = 0; c < l.columns.size(); ++c) {
                cols += (c ? ", " : "") + l.columns[c];
                marks += (c ? ", :p" : ":p") + std::to_string(c);
            }
            TQuery ins;
            ins.DatabaseName = fd.name();
            ins.SQL.Add("INSERT INTO " + l.table + " (" + cols + ") VALUES (" + marks + ")");
            for (const auto& row : l.rows) {
                for (size_t c = 0; c < row.size(); ++c) {
                    TParam& p = ins.ParamByName("p" + std::to_string(c));
                    if (row[c].empty())
                        p.Clear();
                    else
                        p.SetAsString(row[c]);
                }
                ins.ExecSQL();
            }
        }
        TQuery ver;
        ver.DatabaseName = fd.name();
        ver.SQL.Add("DELETE FROM VKRDB0_DATA_VERSION WHERE NAME = :N");
        ver.ParamByName("N").SetAsString("CODE");
        ver.ExecSQL();
        ver.SQL.Clear();
        ver.SQL.Add("INSERT INTO VKRDB0_DATA_VERSION (NAME, VERSION) VALUES (:N, :V)");
        ver.ParamByName("N").SetAsString("CODE");
        ver.ParamByName("V").SetAsInteger(shipped);
        ver.ExecSQL();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return true;
}

} // namespace vkr
