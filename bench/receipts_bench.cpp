// Speed of the receipt files: a receipt file of many records decoded and
// brought to the current length ("records" per second), a receipts folder of
// many taxpayers listed ("files" per second), and one page saved as a
// password-protected PDF (the page rendered at 300 dots per inch).

#include "platform/pdf/TAXImage2PDF.h"
#include "platform/report/QuickRpt.h"
#include "receipts/ReceiptRecords.h"
#include "receipts/VKRPRINT.h"

#include "ReportBench.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Gives an empty folder under the temporary directory. Whatever an earlier run left is removed
// first, so it cannot be listed or read as part of this one. The path ends in a slash, and callers
// append bare file names to it.
std::string Scratch(const char* name) {
    const std::string d = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d + "/";
}

void WriteB64(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a benchmark reads it.
    std::ofstream(path, std::ios::binary)
        << QByteArray(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString();
}

void BM_ReadReceiptFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = Scratch("vkr-bench-receipts");
    std::string text;
    // Even records have 1422 characters and odd ones 1446, each followed by CR LF. With 1000
    // records half the file needs lengthening, and the text is 1,436,000 bytes before Base64.
    for (int i = 0; i < n; ++i)
        text += std::string(i % 2 ? 1446 : 1422, '0') + "\r\n"; // current and middle layouts
    WriteB64(dir + "1234567810209.b64", text);
    for (auto _ : state)
        benchmark::DoNotOptimize(vkr::ReadReceiptFile(dir + "1234567810209.b64"));
    // kIsRate divides the total by the measured time: 1000 records over 50 iterations in one
    // second show as 50,000 a second.
    state.counters["records"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadReceiptFile)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListReceiptFiles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = Scratch("vkr-bench-receipt-list");
    char name[32];
    // Writes two files for each number, one with a b after the month digits. An argument of 3000
    // thus makes 6000 files, which is why the counter below multiplies by 2.
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "%08d10209.b64", 10000000 + i);
        std::ofstream(dir + name) << "x";
        std::snprintf(name, sizeof name, "%08d10209b.b64", 10000000 + i);
        std::ofstream(dir + name) << "x";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(vkr::ListReceiptFiles(dir, {"*.b64"}, "10209"));
    state.counters["files"] =
        benchmark::Counter(2.0 * n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListReceiptFiles)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ProtectedPdfPage(benchmark::State& state) {
    const std::string dir = Scratch("vkr-bench-receipt-pdf");
    TQuickRep rep;
    rep.AddBand(rbTitle)->Add<TQRLabel>()->Caption = "page";
    // Laid out once, outside the loop; each iteration draws the page and overwrites the same file.
    rep.Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(QReportSavePDF(rep, dir + "page.pdf", "bench-pw1", 300, 3, 0));
}
BENCHMARK(BM_ProtectedPdfPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return reportbench::RunBenchmarks(argc, argv);
}
