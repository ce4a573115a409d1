// Speed of the digests against OpenSSL's MD5 and zlib's CRC-32 (the baselines),
// and of the settings store's reads and writes. Each digest runs in several
// repetitions; the medians are compared at the end (ours / baseline). The
// usual --benchmark_* options apply (a size: --benchmark_filter=/1048576).

#include "components/services/CRC32.h"
#include "components/services/md5.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed yields the same bytes on every call, so a digest and its baseline hash identical
// input. Each character keeps the low eight bits of one generator value.
std::string Data(std::size_t n) {
    std::mt19937 gen(1);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

void BM_MD5String(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
    // DoNotOptimize keeps the compiler from dropping a digest whose result is otherwise unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5String(s));
    // Iterations times input size lets the library print bytes per second, comparable between the
    // two sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslMd5(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
    // EVP_MAX_MD_SIZE has room for the largest OpenSSL digest; MD5 fills only 16 bytes.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n;
    for (auto _ : state) {
        EVP_Digest(s.data(), s.size(), md, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vkr::Crc32(s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The start value 0 begins a new checksum. zlib takes the length as uInt, which the sizes
// registered below fit.
void BM_ZlibCrc32(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A fingerprint written and read back, each through a fresh object, as the
// check jobs do once per file.
void BM_RegistryWriteRead(benchmark::State& state) {
    // The store is pointed at a scratch folder before the first Registry object exists; the folder
    // is deleted after the loop.
    std::string dir = (std::filesystem::temp_directory_path() / "vkr-bench-registry").string();
    ::setenv("VKR_REGISTRY_DIR", dir.c_str(), 1);
    int i = 0;
    for (auto _ : state) {
        // Names cycle from 10000000TET to 10004999TET, so after 5000 passes existing values are
        // overwritten and the store stops growing.
        std::string name = std::to_string(10000000 + (i++ % 5000)) + "TET";
        {
            // The inner scope destroys the writer before the reader is created, so the value has
            // to come back through the store and not from the same object.
            vkr::Registry reg;
            reg.OpenKey("Software\\Quvo\\Vkr\\CRC", true);
            reg.WriteString(name, "0A1B2C3D");
        }
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr\\CRC", false);
        benchmark::DoNotOptimize(reg.ReadString(name));
    }
    std::filesystem::remove_all(dir);
}

// The library reports a median only for repeated runs, and the ratios depend on it. The sizes 64
// and 1 << 20 (1048576) must match the strings listed in main.
BENCHMARK(BM_MD5String)->Arg(64)->Arg(1 << 20)->Repetitions(7);
BENCHMARK(BM_OpenSslMd5)->Arg(64)->Arg(1 << 20)->Repetitions(7);
BENCHMARK(BM_Crc32)->Arg(64)->Arg(1 << 20)->Repetitions(7);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(1 << 20)->Repetitions(7);
// Has no baseline and no repetitions, so it never enters the ratio table.
BENCHMARK(BM_RegistryWriteRead);

// Shows every run as usual and keeps the medians for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Stores each median under function name and argument, such as "BM_MD5String/64", the form
    // main looks up. The runs are then passed on, or the console would show nothing.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // The aim is text for the printed line only; missing it does not change the exit code.
    const struct {
        const char* ours;
        const char* base;
        const char* aim;
    } pairs[] = {{"BM_MD5String", "BM_OpenSslMd5", "1.3"}, {"BM_Crc32", "BM_ZlibCrc32", "1.1"}};
    for (const auto& p : pairs)
        for (const char* size : {"64", "1048576"}) {
            // Uses find because a filter may have left a benchmark out. A ratio is printed only
            // when both medians exist: 300 against 250 gives 1.20.
            auto a = rep.medians.find(std::string(p.ours) + "/" + size);
            auto b = rep.medians.find(std::string(p.base) + "/" + size);
            if (a != rep.medians.end() && b != rep.medians.end())
                std::printf("%s / %s at %s bytes: median ratio %.2f (aim <= %s)\n", p.ours, p.base, size,
                            a->second / b->second, p.aim);
        }
    benchmark::Shutdown();
    return 0;
}
