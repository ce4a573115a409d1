#include "entry/shell/vkrDMUpgrades.h"

#include <cctype>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"

using vkr::B5;

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

void Run(const std::string& db, const std::string& sql, const Params& params = {}) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    for (const auto& [name, value] : params)
        q.ParamByName(name).SetAsString(value);
    q.ExecSQL();
}

// All columns and no rows of a table: its field list tells which columns it has.
class ColumnProbe {
public:
    ColumnProbe(const std::string& db, const std::string& table) {
        q_.DatabaseName = db;
        q_.SQL.Add("SELECT * FROM \"" + table + ".DB\" WHERE 1 = 2");
        q_.Open();
    }
    bool Has(const std::string& column) const { return q_.FindField(column) != nullptr; }
    int Size(const std::string& column) const {
        TField* f = q_.FindField(column);
        return f ? f->Size() : 0;
    }
    void Reopen() {
        q_.Close();
        q_.Open();
    }

private:
    TQuery q_;
};

void AddColumns(const std::string& db, const std::string& table,
                const std::vector<std::pair<const char*, const char*>>& cols) {
    for (const auto& [name, type] : cols)
        Run(db, "ALTER TABLE \"" + table + ".DB\" ADD " + name + " " + type);
}

void CloseApplyer(TSchemaUpgradeContext& ctx) {
    if (ctx.tbApplyer) ctx.tbApplyer->Close();
}

void OpenApplyer(TSchemaUpgradeContext& ctx) {
    if (ctx.tbApplyer) ctx.tbApplyer->Open();
}

void Warn(TSchemaUpgradeContext& ctx, const std::string& text) {
    if (ctx.Warning)
        ctx.Warning(B5("資料更新"), text);
    else
        MessageDlgCaption(text, B5("資料更新"), mtWarning, mbOK);
}

std::string Today(const TSchemaUpgradeContext& ctx) {
    if (!ctx.Today.empty()) return ctx.Today;
    return vkr::LocalTimeText("%Y%m%d");
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Runs fn inside one transaction of the database, undoing it all on failure.
template <class Fn> void InTransaction(const std::string& db, Fn fn) {
    auto conn = TDatabase::ConnectionFor(db);
    if (conn->InTransaction()) {
        fn();
        return;
    }
    conn->Begin();
    try {
        fn();
    } catch (...) {
        conn->Rollback();
        conn->SchemaChanged();
        throw;
    }
    conn->Commit();
}

bool PeriodTableExists(const TSchemaUpgradeContext& ctx, const std::string& table) {
    return TDatabase::ConnectionFor(ctx.PeriodDatabase)->Table(table) != nullptr;
}

} // namespace

bool CheckATBANKPAYTable(TSchemaUpgradeContext& ctx) {
    ColumnProbe probe(ctx.PeriodDatabase, "VKRDB1_ATBANKPAY");
    if (probe.Has("BILL_MK")) return false;
    InTransaction(ctx.PeriodDatabase, [&] {
        AddColumns(ctx.PeriodDatabase, "VKRDB1_ATBANKPAY", {{"BILL_MK", "Char(1)"}});
        Run(ctx.PeriodDatabase, "UPDATE \"VKRDB1_ATBANKPAY.DB\" SET BILL_MK = :mk", {{"mk", "N"}});
        Run(ctx.PeriodDatabase, "UPDATE \"VKRDB1_ATBANKPAY.DB\" SET BILL_MK = :mk WHERE PAY_MODE = :mode",
            {{"mk", "Y"}, {"mode", "W"}});
    });
    return true;
}

bool CheckAPPLYERTable(TSchemaUpgradeContext& ctx) {
    CloseApplyer(ctx);
    const std::string& db = ctx.CodeDatabase;
    bool changed = false;
    ColumnProbe probe(db, "VKRDB1_APPLYER");
    if (!probe.Has("DECL_MK")) {
        InTransaction(db, [&] {
            AddColumns(db, "VKRDB1_APPLYER",
                       {{"DECL_MK", "Char(1)"},
                        {"DECLNT_IDN", "Char(10)"},
                        {"DECLNT", "Char(12)"},
                        {"DECLNT_TEL_AREA_NO", "Char(4)"},
                        {"DECLNT_CER", "Char(50)"},
                        {"DECLNT_TEL_NO", "Char(11)"},
                        {"DECLNT_TEL_EXT_NO", "Char(5)"}});
        });
        changed = true;
    }
    if (probe.Size("BAN_NM_X30") == 30) {
        // The names move to a wider column and back, all or nothing.
        InTransaction(db, [&] {
            Run(db, "ALTER TABLE \"VKRDB1_APPLYER.DB\" ADD BAN_NM_X60 Char(60)");
            Run(db, "UPDATE \"VKRDB1_APPLYER.DB\" SET BAN_NM_X60 = BAN_NM_X30");
            Run(db, "ALTER TABLE \"VKRDB1_APPLYER.DB\" DROP BAN_NM_X30");
            Run(db, "ALTER TABLE \"VKRDB1_APPLYER.DB\" ADD BAN_NM_X30 Char(60)");
            Run(db, "UPDATE \"VKRDB1_APPLYER.DB\" SET BAN_NM_X30 = BAN_NM_X60");
            Run(db, "ALTER TABLE \"VKRDB1_APPLYER.DB\" DROP BAN_NM_X60");
        });
        changed = true;
    }
    Run(db, "UPDATE \"VKRDB1_APPLYER.DB\" SET DECL_MK = :to WHERE DECL_MK = :a OR DECL_MK = :b",
        {{"to", "2"}, {"a", "3"}, {"b", "4"}});
    return changed;
}

bool CheckMOTOPRSTable(TSchemaUpgradeContext& ctx) {
    const std::string& db = ctx.PeriodDatabase;
    bool changed = false;
    {
        ColumnProbe moto(db, "VKRDB1_MOTOPRS");
        if (!moto.Has("CAR_TYPE")) {
            AddColumns(db, "VKRDB1_MOTOPRS", {{"CAR_TYPE", "Char(1)"}});
            changed = true;
        }
    }
    ColumnProbe rtn(db, "VKRDB1_TAX_RTN");
    if (!rtn.Has("DECL_MK")) {
        AddColumns(db, "VKRDB1_TAX_RTN",
                   {{"DECL_MK", "Char(1)"},
                    {"DECLNT_IDN", "Char(10)"},
                    {"DECLNT", "Char(12)"},
                    {"DECLNT_TEL", "Char(20)"},
                    {"DECLNT_CER", "Char(50)"}});
        changed = true;
    }
    if (!rtn.Has("FRN_INS_RVNU_AMT")) {
        AddColumns(db, "VKRDB1_TAX_RTN",
                   {{"FRN_INS_RVNU_AMT", "Numeric"},
                    {"FRN_INS_RVNU_TAX", "Numeric"},
                    {"FRN_ELEVEN_INDUS_AMT", "Numeric"},
                    {"FRN_ELEVEN_INDUS_TAX", "Numeric"},
                    {"FRN_OTH_AMT", "Numeric"},
                    {"FRN_OTH_TAX", "Numeric"}});
        changed = true;
    }
    if (!rtn.Has("SP_BK_5_AMT")) {
        AddColumns(db, "VKRDB1_TAX_RTN", {{"SP_BK_5_AMT", "Numeric"}, {"SP_BK_5_TAX", "Numeric"}});
        changed = true;
    }
    OpenApplyer(ctx);
    return changed;
}

bool CheckSTATTable(TSchemaUpgradeContext& ctx) {
    if (!PeriodTableExists(ctx, "VKRDB2_STAT")) return false;
    ColumnProbe probe(ctx.PeriodDatabase, "VKRDB2_STAT");
    if (probe.Has("REFUND_NUMS")) return false;
    AddColumns(ctx.PeriodDatabase, "VKRDB2_STAT",
               {{"REFUND_NUMS", "Numeric"},
                {"REFUND_TOTAL", "Numeric"},
                {"DEBIT_NUMS", "Numeric"},
                {"PAY_NUMS", "Numeric"}});
    return true;
}

bool CheckLAST_UPLOADTable(TSchemaUpgradeContext& ctx) {
    const std::string& db = ctx.PeriodDatabase;
    struct Step {
        const char* test;
        std::vector<std::pair<const char*, const char*>> cols;
    };
    const Step steps[] = {
        {"REFUND_NUMS",
         {{"REFUND_NUMS", "Char(8)"}, {"REFUND_DEBIT_NUMS", "Char(8)"}, {"REFUND_PAY_NUMS", "Char(8)"}}},
        {"ADJU_TAX_NUMS", {{"ADJU_TAX_NUMS", "Char(2)"}}},
        {"FAR_APLY_NUMS", {{"FAR_APLY_NUMS", "Char(8)"}}},
        {"AUC_APLY_NUMS", {{"AUC_APLY_NUMS", "Char(8)"}}},
        {"T02_CRC", {{"T02_CRC", "Char(8)"}}},
        {"T08_CRC", {{"T08_CRC", "Char(8)"}}},
        {"UPD_SUCCESS_NO", {{"UPD_SUCCESS_NO", "Char(14)"}}},
    };
    bool changed = false;
    ColumnProbe probe(db, "VKRDB1_LAST_UPLOAD");
    for (const auto& s : steps) {
        if (probe.Has(s.test)) continue;
        AddColumns(db, "VKRDB1_LAST_UPLOAD", s.cols);
        probe.Reopen();
        changed = true;
    }
    return changed;
}

bool CheckAUC_Table(TSchemaUpgradeContext& ctx) {
    ColumnProbe probe(ctx.PeriodDatabase, "VKRDB1_AUC_EVIDENCE");
    if (probe.Has("CREDIT_DED_CD")) return false;
    AddColumns(ctx.PeriodDatabase, "VKRDB1_AUC_EVIDENCE", {{"CREDIT_DED_CD", "Char(1)"}});
    return true;
}

bool CheckVKRDB1_DEDUCTTable(TSchemaUpgradeContext& ctx) {
    if (!PeriodTableExists(ctx, "VKRDB1_DEDUCT")) return false;
    ColumnProbe probe(ctx.PeriodDatabase, "VKRDB1_DEDUCT");
    if (probe.Has("MJXMP_IM_SRV_B_AMT")) return false;
    AddColumns(ctx.PeriodDatabase, "VKRDB1_DEDUCT",
               {{"MJXMP_IM_SRV_B_AMT", "Numeric"},
                {"MJXMP_IM_SRV_C_AMT", "Numeric"},
                {"SJXMP_IM_SRV_E_AMT", "Numeric"},
                {"SJXMP_IM_SRV_F_AMT", "Numeric"},
                {"MJXMP_IM_SRV_H_TAX", "Numeric"},
                {"MJXMP_IM_SRV_I_TAX", "Numeric"},
                {"SJXMP_IM_SRV_K_TAX", "Numeric"},
                {"SJXMP_IM_SRV_L_TAX", "Numeric"}});
    return true;
}

bool CheckBUYSALETable(TSchemaUpgradeContext& ctx) {
    ColumnProbe probe(ctx.PeriodDatabase, "VKRDB1_BUYSALE");
    if (probe.Has("PUB_INVO_MK")) return false;
    AddColumns(ctx.PeriodDatabase, "VKRDB1_BUYSALE", {{"PUB_INVO_MK", "Char(1)"}});
    return true;
}

bool UpdateTaoyunCity(TSchemaUpgradeContext& ctx) {
    std::string name = Today(ctx) < "20141225" ? B5("桃園縣") : B5("桃園市");
    Run(ctx.CodeDatabase, "UPDATE \"VKRDB1_CODE.DB\" SET DESCRIPTION = :d WHERE KIND = :k AND ID = :i",
        {{"d", name}, {"k", "CT"}, {"i", "H"}});
    return true;
}

void UpdateHSN_CD(TSchemaUpgradeContext& ctx) {
    CloseApplyer(ctx);
    {
        TQuery q;
        q.DatabaseName = ctx.CodeDatabase;
        q.SQL.Add("SELECT BAN FROM \"VKRDB1_APPLYER.DB\" WHERE HSN_CD = :l OR HSN_CD = :r OR HSN_CD = :s");
        q.ParamByName("l").SetAsString("L");
        q.ParamByName("r").SetAsString("R");
        q.ParamByName("s").SetAsString("S");
        q.Open();
        if (!q.IsEmpty())
            Warn(ctx, B5("配合臺北縣、臺中縣、臺南縣、高雄縣改制，將進行步驟一基本資料的「縣市別」更新；\n\r"
                         "另請自行釐正改制後的正確地址（如鄉、鎮、市改為區，村改為里）。"));
    }
    const std::pair<const char*, const char*> moves[] = {{"L", "B"}, {"R", "D"}, {"S", "E"}};
    auto replace = [&](const std::string& db, const std::string& table, const std::string& column) {
        for (const auto& [from, to] : moves)
            Run(db, "UPDATE \"" + table + ".DB\" SET " + column + " = :to WHERE " + column + " = :from",
                {{"to", to}, {"from", from}});
    };
    replace(ctx.CodeDatabase, "VKRDB1_APPLYER", "HSN_CD");
    replace(ctx.CodeDatabase, "VKRDB1_AGENTCONTACT", "AGENT_HSNCD");
    OpenApplyer(ctx);
    for (const char* table : {"VKRDB1_ATBANKPAY", "VKRDB1_LAST_UPLOAD", "VKRDB1_MOTOPRS", "VKRDB1_TAX_RTN"})
        replace(ctx.PeriodDatabase, table, "HSN_CD");
}

bool UpdateLOSN(TSchemaUpgradeContext& ctx) {
    CloseApplyer(ctx);
    std::vector<std::string> numbers;
    {
        TQuery q;
        q.DatabaseName = ctx.CodeDatabase;
        q.SQL.Add("SELECT DISTINCT VAT_LOSN_X9 FROM \"VKRDB1_APPLYER.DB\" WHERE HSN_CD = :e AND "
                  "(VAT_LOSN_X9 LIKE :a OR VAT_LOSN_X9 LIKE :b)");
        q.ParamByName("e").SetAsString("E");
        q.ParamByName("a").SetAsString("0501%");
        q.ParamByName("b").SetAsString("0901%");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            numbers.push_back(q.FieldByName("VAT_LOSN_X9")->AsString());
    }
    if (numbers.empty()) return false;
    Warn(ctx, B5("配合高雄市國稅局組織調整，凡高加、楠加稽徵所轄下營業單位，且稅籍前4碼為0501者將\n\r"
                 "改為0808，0901者將改為0703。資料修改完畢後，請確認稅籍正確性。如已產生相關媒體檔\n\r"
                 "，請依新稅籍資料進行修改。如有相關問題，請洽詢高雄市國稅局。"));
    for (const std::string& old : numbers) {
        std::string prefix = old.compare(0, 4, "0501") == 0 ? "0808" : "0703";
        std::string renumbered = prefix + (old.size() > 4 ? old.substr(4, 5) : std::string());
        Run(ctx.CodeDatabase,
            "UPDATE \"VKRDB1_APPLYER.DB\" SET VAT_LOSN_X9 = :new WHERE HSN_CD = :e AND VAT_LOSN_X9 = :old",
            {{"new", renumbered}, {"e", "E"}, {"old", old}});
    }
    return true;
}

void CreateVKRDB1ATBANKPAYTable(const std::string& periodDatabase) {
    Run(periodDatabase, "CREATE TABLE \"VKRDB1_ATBANKPAY.DB\"(\r\n"
                        "DATA_YYMM               Char(5),\r\n"
                        "HSN_CD                  Char(1),\r\n"
                        "BAN                     Char(8),\r\n"
                        "PAY_MODE                Char(1),\r\n"
                        "PAY_DATE                Char(8),\r\n"
                        "BANK_HSN_CD             Char(1),\r\n"
                        "HEAD_BANK               Char(3),\r\n"
                        "BRANCH_BAN              Char(4),\r\n"
                        "BANK_KIND               Char(1),\r\n"
                        "BANK_PAY_AMT            Numeric,\r\n"
                        "BANK_ACCOUNT            Char(30),\r\n"
                        "UPD_DATE                Char(14),\r\n"
                        "BILL_MK                 Char(1),\r\n"
                        "PRIMARY KEY(DATA_YYMM, HSN_CD, BAN))");
}

namespace vkr {

bool NeedsUpdateHSN_CD(const std::string& dataYM) {
    return dataYM == "09912" || dataYM == "10001" || dataYM == "10002";
}

bool NeedsUpdateLOSN(const std::string& dataYM) {
    if (!AllDigits(dataYM)) return false;
    long ym = std::stol(dataYM);
    return ym > 10011 && ym <= 10106;
}

void RunSchemaUpgrades(TSchemaUpgradeContext& ctx) {
    CheckATBANKPAYTable(ctx);
    CheckAPPLYERTable(ctx);
    CheckMOTOPRSTable(ctx);
    CheckSTATTable(ctx);
    CheckLAST_UPLOADTable(ctx);
    CheckAUC_Table(ctx);
    CheckVKRDB1_DEDUCTTable(ctx);
    UpdateTaoyunCity(ctx);
    CheckBUYSALETable(ctx);
    if (NeedsUpdateHSN_CD(ctx.DataYM)) UpdateHSN_CD(ctx);
    if (NeedsUpdateLOSN(ctx.DataYM)) UpdateLOSN(ctx);
}

void RunPeriodChangeUpgrades(TSchemaUpgradeContext& ctx) {
    RunSchemaUpgrades(ctx);
}

} // namespace vkr
