// Speed of the digests against OpenSSL's MD5 and zlib's CRC-32 (the baselines),
// and of the settings store's reads and writes.

#include "components/services/CRC32.h"
#include "components/services/md5.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

std::string Data(std::size_t n) {
    std::mt19937 gen(1);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

void BM_MD5String(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5String(s));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslMd5(benchmark::State& state) {
    std::string s = Data(static_cast<std::size_t>(state.range(0)));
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
    std::string dir = (std::filesystem::temp_directory_path() / "vkr-bench-registry").string();
    ::setenv("VKR_REGISTRY_DIR", dir.c_str(), 1);
    int i = 0;
    for (auto _ : state) {
        std::string name = std::to_string(10000000 + (i++ % 5000)) + "TET";
        {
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

BENCHMARK(BM_MD5String)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_OpenSslMd5)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Crc32)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_RegistryWriteRead);

} // namespace

BENCHMARK_MAIN();
