#pragma once
// What the report benchmarks share: pages laid out per second as a counter,
// and a main that runs the benchmarks on Qt's offscreen platform unless
// another one is asked for.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace reportbench {

// The pages of one layout as a rate over all iterations.
inline void CountPages(benchmark::State& state, int pages) {
    state.counters["pages"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

inline int RunBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace reportbench
