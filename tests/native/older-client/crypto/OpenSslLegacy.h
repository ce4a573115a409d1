// Single DES of OpenSSL, which lives in its legacy provider, in a library
// context of its own so that the rest of the test process is unaffected.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <stdexcept>

namespace qorntest {

inline OSSL_LIB_CTX* LegacyContext() {
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        if (!OSSL_PROVIDER_load(c, "legacy") || !OSSL_PROVIDER_load(c, "default"))
            throw std::runtime_error("OpenSSL legacy provider not available");
        return c;
    }();
    return ctx;
}

// name: "DES-ECB" or "DES-CBC"; no padding, whole blocks.
inline qorn::Bytes OpenSslDes(const char* name, const std::uint8_t* key, const std::uint8_t* iv,
                              const qorn::Bytes& in, bool encipher) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(LegacyContext(), name, nullptr);
    if (!cipher) throw std::runtime_error("no DES in OpenSSL");
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    qorn::Bytes out(in.size() + 16);
    int n = 0, m = 0;
    EVP_CipherInit_ex2(c, cipher, key, iv, encipher ? 1 : 0, nullptr);
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_CipherUpdate(c, out.data(), &n, in.data(), int(in.size()));
    EVP_CipherFinal_ex(c, out.data() + n, &m);
    out.resize(std::size_t(n + m));
    EVP_CIPHER_CTX_free(c);
    EVP_CIPHER_free(cipher);
    return out;
}

} // namespace qorntest
