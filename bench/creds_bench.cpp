// Base64 of an upload packet through the certificate wrapper and the client
// library, against OpenSSL's encoder as the baseline; and the card-side
// Base64 of the PKI client. Prints MB/s and the ratio to the baseline.
#include "components/services/GCADll.h"
#include "native/signing/Conversions.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class F> double MegabytesPerSecond(std::size_t bytes, int rounds, F&& f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return bytes * static_cast<double>(rounds) / s / 1e6;
}

} // namespace

int main() {
    setenv("VKR_SYSTEM_DIR", VKR_BINARY_DIR "/platform/vexcli/", 0);
    const std::size_t size = 8 << 20; // an 8 MB packet
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    const int rounds = 10;

    std::vector<unsigned char> out(size / 3 * 4 + 8);
    double base = MegabytesPerSecond(
        size, rounds, [&] { EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(size)); });

    TGCACtrl ctrl;
    ctrl.SetDLLFileName("Vexcli.dll");
    ctrl.SetActive(true);
    ctrl.Base64DecodeData().SetData(nullptr, static_cast<std::int32_t>(size));
    std::copy(data.begin(), data.end(), ctrl.Base64DecodeData().Rd.Data);
    double wrapper = MegabytesPerSecond(size, rounds, [&] { ctrl.Base64Encode(); });

    double pki = MegabytesPerSecond(size, rounds, [&] { vsc::Base64::Encode(data.data(), data.size()); });

    std::printf("openssl EVP_EncodeBlock      %8.1f MB/s  (baseline)\n", base);
    std::printf("TGCACtrl.Base64Encode        %8.1f MB/s  ratio %.2f\n", wrapper, wrapper / base);
    std::printf("PKI client Base64 (80 cols)  %8.1f MB/s  ratio %.2f\n", pki, pki / base);
    return 0;
}
