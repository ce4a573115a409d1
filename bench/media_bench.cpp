// Speed of the purchase/sale media file: export and import of one taxpayer's
// rows against the dataset layer's own insert and read of the same rows.
// Prints seconds for each and the ratios. The row count is the first argument
// (1,000,000 by default).

#include "BenchSetup.h"

#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWS141.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDM.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The dataset layer's raw insert: the same columns the import fills, one
// transaction.
void RawInsert(int n) {
    TDatabase::Find("VKRWIN")->StartTransaction();
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    ins.SQL.Add(vkr::kBuySaleInsert);
    char no[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(no, sizeof no, "%08d", i);
        const bool sale = i % 2;
        ins.ParamByName("BAN").SetAsString("11111111");
        ins.ParamByName("SERIAL_NO_N7").SetAsFloat(i + 1);
        ins.ParamByName("FORMAT_CD").SetAsString(sale ? "31" : "21");
        ins.ParamByName("VAT_LOSN_X9").SetAsString("123456789");
        ins.ParamByName("DATA_YYMM_X5").SetAsString("10208");
        ins.ParamByName("BUYER_BAN").SetAsString(sale ? "55555555" : "11111111");
        ins.ParamByName("INVO_E_NO").Clear();
        ins.ParamByName("SELLER_BAN").SetAsString(sale ? "11111111" : "44444444");
        ins.ParamByName("INVO_TRACK").SetAsString("AB");
        ins.ParamByName("INVO_B_NO").SetAsString(no);
        ins.ParamByName("OTH_VOUCH_NO").Clear();
        ins.ParamByName("SUMY_COPY").Clear();
        ins.ParamByName("CS_COLL_VAT_NO").Clear();
        ins.ParamByName("SALE_AMT_N12").SetAsFloat(1000 + i % 5000);
        ins.ParamByName("BUSI_TAX_N10").SetAsFloat(50);
        ins.ParamByName("LEVY_TP").SetAsString("1");
        ins.ParamByName("CREDIT_DED_CD").SetAsString("1");
        ins.ParamByName("SP_TAX_RATE").Clear();
        ins.ParamByName("SUMY_MK").Clear();
        ins.ParamByName("PCTS_MODE").Clear();
        ins.ParamByName("CREATE_DATE").SetAsString("1020820");
        ins.ParamByName("PUB_INVO_MK").Clear();
        ins.ExecSQL();
    }
    TDatabase::Find("VKRWIN")->Commit();
}

// The dataset layer's raw read: every column of every row, in the export's order.
long RawRead() {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :PBAN"
              " ORDER BY BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO, SERIAL_NO_N7");
    q.ParamByName("PBAN").SetAsString("11111111");
    q.Open();
    long bytes = 0;
    for (; !q.Eof(); q.Next())
        for (TField* f : q.Fields())
            bytes += static_cast<long>(f->AsString().size());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string root = benchsetup::FreshInstallation("vkrmedia-bench", "10208");
    const std::string mediaFolder = root + "/media/";
    std::filesystem::create_directories(mediaFolder);
    TDatabase code("VKRCODE", root + "/DB/CODE");
    TDatabase win("VKRWIN", root + "/DB/10208");
    for (char c : std::string("B"))
        for (const auto& sql : vkr::CreateTableStatements(c))
            benchsetup::Exec("VKRWIN", sql);
    for (const char* ban : {"11111111", "44444444", "55555555"})
        benchsetup::Exec(
            "VKRCODE",
            std::string("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK,"
                        " PS_TO_HEAD_MK) VALUES ('") +
                ban + "', '123456789', '1', '0', 'N')");
    gDBPath = root + "/DB/";
    gDATAYM = "10208";
    gSysDate = "1020820";
    vkr::SetMessageHandler([](const vkr::MessageRequest&) { return mrYes; });
    TdmVKR dm;
    dm.dmVKRCreate();

    auto t = std::chrono::steady_clock::now();
    RawInsert(n);
    const double rawInsert = Seconds(t);
    t = std::chrono::steady_clock::now();
    const long bytes = RawRead();
    const double rawRead = Seconds(t);

    vkr::TMediaExport exporter;
    exporter.Dir = mediaFolder;
    t = std::chrono::steady_clock::now();
    exporter.TranData("11111111");
    const double exportTime = Seconds(t);

    TDMVKRWD160 importer;
    t = std::chrono::steady_clock::now();
    const bool ok = importer.InsertDBBuySale(mediaFolder, "11111111");
    const double importTime = Seconds(t);

    std::printf("rows: %d (%ld bytes read)%s\n", n, bytes, ok ? "" : "  IMPORT FAILED");
    std::printf("dataset raw insert (baseline): %.2f s\n", rawInsert);
    std::printf("dataset raw read   (baseline): %.2f s\n", rawRead);
    std::printf("export .TXT: %.2f s, ratio to raw read:   %.2f\n", exportTime, exportTime / rawRead);
    std::printf("import .TXT: %.2f s, ratio to raw insert: %.2f\n", importTime, importTime / rawInsert);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
