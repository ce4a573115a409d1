// Speed of the print lists: the purchase list of many rows laid out with no
// output, and laid out and written as a PDF file. Pages per second are the
// "pages" counter; the ratio of the two runs is what the output costs.

#include "entry/invoices/PurchaseSaleLists.h"
#include "platform/core/Big5.h"

#include "ReportBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

vkr::PrintRows PurchaseRows(int n) {
    vkr::PrintRows rows;
    rows.Columns = {"FORMAT_CD",    "INVO_TRACK",   "INVO_B_NO",  "DATA_YYMM_X5", "CREDIT_DED_CD",
                    "SALE_AMT_N12", "BUSI_TAX_N10", "SELLER_BAN", "LEVY_TP",      "SUMY_MK",
                    "SUMY_COPY",    "BUYER_BAN",    "VAT_LOSN_X9"};
    rows.Rows.reserve(static_cast<size_t>(n));
    char no[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(no, sizeof no, "%08d", i);
        const char* fmt = i < n / 2 ? "21" : (i < n * 3 / 4 ? "22" : "25");
        rows.Rows.push_back({fmt, "AB", no, "11405", "1", std::to_string(1000 + i % 977),
                             std::to_string(50 + i % 49), "44444444", i % 10 == 0 ? "2" : "1", "", "",
                             "10000009", "123456789"});
    }
    return rows;
}

const vkr::ListHeader kHeader{vkr::B5("列印日期：114年05月01日"), vkr::B5("版本 1.00"), "11405"};

void BM_PurchaseListLayout(benchmark::State& state) {
    const vkr::PrintRows rows = PurchaseRows(static_cast<int>(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        vkr::TqrVKRWR151 rep(rows, kHeader);
        rep.Prepare();
        pages = rep.PageCount();
    }
    reportbench::CountPages(state, pages);
}
BENCHMARK(BM_PurchaseListLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PurchaseListPdf(benchmark::State& state) {
    const vkr::PrintRows rows = PurchaseRows(static_cast<int>(state.range(0)));
    const std::string path = (std::filesystem::temp_directory_path() / "vkr-bench-report.pdf").string();
    int pages = 0;
    for (auto _ : state) {
        vkr::TqrVKRWR151 rep(rows, kHeader);
        rep.ExportToPDF(path);
        pages = rep.PageCount();
    }
    std::filesystem::remove(path);
    reportbench::CountPages(state, pages);
}
BENCHMARK(BM_PurchaseListPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return reportbench::RunBenchmarks(argc, argv);
}
