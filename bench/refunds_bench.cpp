// Speed of the refund list prints on many rows, laid out with no output:
// the zero-rate list of two customs groups and the fixed-asset list. Pages
// per second are the "pages" counter.

#include "entry/refunds/RefundListPrints.h"
#include "platform/core/Big5.h"

#include "ReportBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The rows fall into two unbroken groups by PCTS_MODE: for n = 10000, rows 0 to 4999 carry "1" and
// the rest "2". Interleaving the values would no longer give the list two contiguous groups.
vkr::PrintRows ZeroRateRows(int n) {
    vkr::PrintRows rows;
    rows.Columns = {"EXPORT_MODE", "PCTS_MODE", "INVO_YM",      "INVO_TRACK", "INVO_NO",
                    "BUYER_NM",    "GDSV_NM",   "CERT_DOCU_NM", "ZTX_S_AMT"};
    rows.Rows.reserve(static_cast<size_t>(n));
    char no[16];
    // Converted to Big5 once here, so the row loop only copies the bytes.
    const std::string buyer = vkr::B5("海外買主股份有限公司海外分公司"), goods = vkr::B5("機械零件");
    for (int i = 0; i < n; ++i) {
        std::snprintf(no, sizeof no, "%08d", i);
        // Values are matched to Columns by position, so the nine here must keep the order of the
        // nine names. The amount cycles from 1000 to 1976.
        rows.Rows.push_back({"1", i < n / 2 ? "1" : "2", "11405", "AB", no, buyer, goods, "",
                             std::to_string(1000 + i % 977)});
    }
    return rows;
}

vkr::PrintRows FixedAssetRows(int n) {
    vkr::PrintRows rows;
    rows.Columns = {"INVO_YMD",         "INVO_TRACK",       "INVO_NO",         "FIXED_ASSETS_NM",
                    "FIXED_ASSETS_AMT", "FIXED_ASSETS_TAX", "FIXED_ASSETS_USE"};
    rows.Rows.reserve(static_cast<size_t>(n));
    char no[16];
    const std::string name = vkr::B5("數值控制車床含周邊設備"), use = vkr::B5("生產線擴充使用");
    for (int i = 0; i < n; ++i) {
        std::snprintf(no, sizeof no, "%08d", i);
        rows.Rows.push_back({"1140501", "AB", no, name, std::to_string(10000 + i % 977), "500", use});
    }
    return rows;
}

void BM_ZeroRateListLayout(benchmark::State& state) {
    // Rows are built before the timed loop; only the report's own work is measured.
    const vkr::PrintRows rows = ZeroRateRows(static_cast<int>(state.range(0)));
    vkr::ZeroRateReportTexts t;
    t.Ban = "10000009";
    t.Period = "11405";
    t.WithCover = true;
    int pages = 0;
    for (auto _ : state) {
        // A new report for each pass, so no pages carry over from the last one; building and
        // destroying it is part of the measured time.
        vkr::TVKRWS182_Rep_f rep(rows, t);
        rep.Prepare();
        pages = rep.PageCount();
    }
    reportbench::CountPages(state, pages);
}
BENCHMARK(BM_ZeroRateListLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FixedAssetListLayout(benchmark::State& state) {
    const vkr::PrintRows rows = FixedAssetRows(static_cast<int>(state.range(0)));
    vkr::PrintRows taxpayer;
    // The taxpayer data is a single row, given as name and value pairs rather than by position.
    taxpayer.Add({{"BAN_NM_X30", vkr::B5("測試商行")}, {"VAT_LOSN_X9", "123456789"}});
    int pages = 0;
    for (auto _ : state) {
        vkr::TqrVKRWR156_029 rep(rows, taxpayer, "10000009");
        rep.PrepareWithTotal();
        // Read after the layout; each pass lays out the same rows, so the last count stands for
        // all.
        pages = rep.PageCount();
    }
    reportbench::CountPages(state, pages);
}
BENCHMARK(BM_FixedAssetListLayout)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return reportbench::RunBenchmarks(argc, argv);
}
