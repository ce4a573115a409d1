// Speed of the helpers that run for every field of every media-file record.

#include "Comm/VkrCommon.h"
#include "platform/core/Big5.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A spread of amount fields as a media file holds them.
std::vector<std::string> AmountFields() {
    // The values run from -50000000 at i = 0 to -42088919 at i = 999, so every field holds a
    // negative amount. Each is signed by deSigned, then padded with zeros to ten places.
    std::vector<std::string> fields;
    for (int i = 0; i < 1000; ++i)
        fields.push_back(LPad(deSigned((i * 7919LL) % 100000000 - 50000000), 10, "0"));
    return fields;
}

void BM_unSigned(benchmark::State& state) {
    const auto fields = AmountFields();
    for (auto _ : state)
        for (const std::string& f : fields)
            benchmark::DoNotOptimize(unSigned(f));
    // One pass handles all 1000 fields, so items are passes times 1000 and the rate is per field.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}
BENCHMARK(BM_unSigned);

void BM_LPad(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(LPad("12345", 10, "0"));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LPad);

// Numbers run from 10000000 to 10036963 in steps of 37, built outside the timed loop.
void BM_Verify_Ban(benchmark::State& state) {
    std::vector<std::string> bans;
    for (int i = 0; i < 1000; ++i)
        bans.push_back(LPad(std::to_string(10000000 + i * 37), 8, "0"));
    for (auto _ : state)
        for (const std::string& b : bans)
            benchmark::DoNotOptimize(Verify_Ban(b));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bans.size()));
}
BENCHMARK(BM_Verify_Ban);

void BM_NewRound(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(NewRound(i * 1.05 + 0.5));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NewRound);

void BM_CutChineseWrap(benchmark::State& state) {
    // Each piece is five two-byte characters plus "AB", 12 bytes, so the text is 1200 bytes.
    // Counted in bytes, a cut after 21 would split a character.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += vkr::B5("營業人名稱") + "AB";
    for (auto _ : state)
        benchmark::DoNotOptimize(CutChineseWrap(text, 21));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CutChineseWrap);

} // namespace

// Supplies main, which reads the --benchmark_* options and runs the five benchmarks registered
// above.
BENCHMARK_MAIN();
