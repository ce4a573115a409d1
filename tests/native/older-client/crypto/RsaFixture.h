// RSA keys for the tests, made by OpenSSL and written in the key layout of
// the older filing client (prime 1 below prime 2, coefficient = prime 1
// inverse modulo prime 2), with OpenSSL's own key beside them.
#pragma once

#include "native/older-client/crypto/QornDer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace qorntest {

// A signed INTEGER as DER writes it (a zero byte before a set high bit).
inline qorn::Bytes SignedInteger(const BIGNUM* b) {
    qorn::Bytes m(std::size_t(BN_num_bytes(b)) + 1, 0);
    BN_bn2bin(b, m.data() + 1);
    if (m.size() > 1 && !(m[1] & 0x80)) m.erase(m.begin());
    return qorn::DerInteger(m);
}

struct TestKey {
    EVP_PKEY* pkey = nullptr;
    qorn::Bytes publicDer;          // RSAPublicKey
    qorn::Bytes privateDer;         // RSAPrivateKey, our coefficient convention
    qorn::Bytes otherConventionDer; // the same with the coefficient prime 2 inverse mod prime 1
    TestKey() = default;
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;
    ~TestKey() { EVP_PKEY_free(pkey); }
};

inline BIGNUM* Param(EVP_PKEY* k, const char* name) {
    BIGNUM* b = nullptr;
    if (!EVP_PKEY_get_bn_param(k, name, &b)) throw std::runtime_error(name);
    return b;
}

inline void MakeTestKey(TestKey& key, unsigned bits = 1024) {
    key.pkey = EVP_RSA_gen(bits);
    if (!key.pkey) throw std::runtime_error("EVP_RSA_gen");
    BIGNUM* n = Param(key.pkey, OSSL_PKEY_PARAM_RSA_N);
    BIGNUM* e = Param(key.pkey, OSSL_PKEY_PARAM_RSA_E);
    BIGNUM* d = Param(key.pkey, OSSL_PKEY_PARAM_RSA_D);
    BIGNUM* p = Param(key.pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
    BIGNUM* q = Param(key.pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
    if (BN_cmp(p, q) > 0) std::swap(p, q);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *pm = BN_dup(p), *qm = BN_dup(q), *d1 = BN_new(), *d2 = BN_new(), *c = BN_new(), *c2 = BN_new();
    BN_sub_word(pm, 1);
    BN_sub_word(qm, 1);
    BN_mod(d1, d, pm, ctx);
    BN_mod(d2, d, qm, ctx);
    BN_mod_inverse(c, p, q, ctx);
    BN_mod_inverse(c2, q, p, ctx);
    qorn::Bytes version{0x02, 0x01, 0x00};
    qorn::Bytes in = SignedInteger(n), ie = SignedInteger(e), id = SignedInteger(d), ip = SignedInteger(p),
                iq = SignedInteger(q), i1 = SignedInteger(d1), i2 = SignedInteger(d2), ic = SignedInteger(c),
                ic2 = SignedInteger(c2);
    key.publicDer = qorn::DerConstructed(qorn::kDerSequence, {&in, &ie});
    key.privateDer =
        qorn::DerConstructed(qorn::kDerSequence, {&version, &in, &ie, &id, &ip, &iq, &i1, &i2, &ic});
    key.otherConventionDer =
        qorn::DerConstructed(qorn::kDerSequence, {&version, &in, &ie, &id, &ip, &iq, &i1, &i2, &ic2});
    for (BIGNUM* b : {n, e, d, p, q, pm, qm, d1, d2, c, c2})
        BN_clear_free(b);
    BN_CTX_free(ctx);
}

// OpenSSL's RSA with a padding mode on the test key: sign (private), verify
// recover (public), encrypt (public), decrypt (private).
enum class RsaOp { Sign, Recover, Encrypt, Decrypt };
inline qorn::Bytes OpenSslRsa(EVP_PKEY* key, RsaOp op, int padding, const qorn::Bytes& in) {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key, nullptr);
    int ok = op == RsaOp::Sign      ? EVP_PKEY_sign_init(c)
             : op == RsaOp::Recover ? EVP_PKEY_verify_recover_init(c)
             : op == RsaOp::Encrypt ? EVP_PKEY_encrypt_init(c)
                                    : EVP_PKEY_decrypt_init(c);
    if (ok <= 0 || EVP_PKEY_CTX_set_rsa_padding(c, padding) <= 0) throw std::runtime_error("EVP_PKEY init");
    qorn::Bytes out(std::size_t(EVP_PKEY_get_size(key)) + 1);
    std::size_t len = out.size();
    ok = op == RsaOp::Sign      ? EVP_PKEY_sign(c, out.data(), &len, in.data(), in.size())
         : op == RsaOp::Recover ? EVP_PKEY_verify_recover(c, out.data(), &len, in.data(), in.size())
         : op == RsaOp::Encrypt ? EVP_PKEY_encrypt(c, out.data(), &len, in.data(), in.size())
                                : EVP_PKEY_decrypt(c, out.data(), &len, in.data(), in.size());
    EVP_PKEY_CTX_free(c);
    if (ok <= 0) return {};
    out.resize(len);
    return out;
}

} // namespace qorntest
