// Speed of the older filing client's envelope: two-key triple DES and SHA-1
// of an 8 MB payload, and a whole seal and open, against OpenSSL's DES-EDE
// and SHA-1 as the baseline. Prints MB/s and the ratio to the baseline.
#include "native/older-client/crypto/QornDes.h"
#include "native/older-client/crypto/QornSecurity.h"

#include "Repeat.h"
#include "native/older-client/crypto/QornTestCredentials.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Times five runs of f and returns their median in seconds, so a single slow or fast run does not
// move the figure. f has to leave its data fit for another run, which is why the seal run below
// releases its earlier envelope itself.
template <class F> double Seconds(F&& f) {
    benchsetup::Figures t;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        t.v.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return t.Median();
}

} // namespace

int main() {
    const std::size_t size = 8 << 20;
    qorn::Bytes data(size);
    // The cast keeps the low eight bits, so the bytes begin 7, 138, 13. As 131 is odd, all 256
    // values occur before the pattern repeats.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    double mb = double(size) / 1e6;

    qorn::Bytes out(size + 32);
    double baseDes = Seconds([&] {
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(c, EVP_des_ede_ecb(), nullptr, key, nullptr);
        // Padding is set after the init call, which sets up the context. The payload is a multiple
        // of the 8-byte block, so without padding the update call writes all of it and no final
        // call is needed.
        EVP_CIPHER_CTX_set_padding(c, 0);
        EVP_EncryptUpdate(c, out.data(), &n, data.data(), int(size));
        EVP_CIPHER_CTX_free(c);
    });
    double ourDes = Seconds([&] { qorn::TripleDesSeal(key, data.data(), size); });
    // Each ratio is baseline time over own time: 0.50 means half the speed of OpenSSL.
    std::printf("two-key triple DES: %.1f MB/s, OpenSSL DES-EDE %.1f MB/s, ratio %.2f\n", mb / ourDes,
                mb / baseDes, baseDes / ourDes);

    std::uint8_t d[20];
    unsigned dl = 0;
    double baseSha = Seconds([&] { EVP_Digest(data.data(), size, d, &dl, EVP_sha1(), nullptr); });
    double ourSha = Seconds([&] { qorn::Sha1(data.data(), size, d); });
    std::printf("SHA-1: %.1f MB/s, OpenSSL %.1f MB/s, ratio %.2f\n", mb / ourSha, mb / baseSha,
                baseSha / ourSha);

    qorntest::TestCredentials creds;
    QORN_clientInitLib(nullptr);
    auto& h = creds.holder;
    auto& s = creds.server;
    QORN_clientCheckKeyPair(h.cert.data(), h.keyFile.data(), int(h.keyFile.size()), h.password.c_str());
    unsigned char* env = nullptr;
    int envLen = 0;
    double seal = Seconds([&] {
        // Frees the envelope of the previous run; on the first run env is null and free does
        // nothing. The last envelope stays allocated, because the open runs below read it.
        std::free(env);
        env = nullptr;
        envLen = QORN_clientSealSDE(&env, data.data(), int(size), s.cert.data(), h.cert.data(),
                                    h.keyFile.data(), int(h.keyFile.size()), h.password.c_str());
    });
    double open = Seconds([&] {
        unsigned char *c = nullptr, *sig = nullptr, *cert = nullptr;
        int cl = 0, sl = 0, certl = 0;
        // The envelope was sealed to the server's certificate, so it is opened with the server's
        // key file and password, not the holder's.
        QORN_clientUnsealSDE(env, envLen, s.keyFile.data(), int(s.keyFile.size()), s.password.c_str(), &c,
                             &cl, &sig, &sl, &cert, &certl);
        std::free(c);
        std::free(sig);
        std::free(cert);
    });
    std::printf("envelope of 8 MB: seal %.1f MB/s, open %.1f MB/s\n", mb / seal, mb / open);
    std::free(env);
    return envLen > 0 ? 0 : 1;
}
