#pragma once
// Certificates, keys and key files for the older client's tests, made by the
// test with OpenSSL in the issuing authority's layout: the holder's name in
// the fifth relative name of the subject, the holder's ID as the first
// extension's string, 16 bytes into the extensions.

#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornSecurity.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace qorntest {

using qorn::Bytes;

// A DER INTEGER of a positive number (a zero byte before a set high bit).
inline Bytes PositiveInteger(const BIGNUM* b) {
    Bytes m(static_cast<std::size_t>(BN_num_bytes(b)) + 1, 0);
    BN_bn2bin(b, m.data() + 1);
    if (m.size() > 1 && !(m[1] & 0x80)) m.erase(m.begin());
    return qorn::DerInteger(m);
}

// An RSA key: OpenSSL's, its RSAPublicKey and the RSAPrivateKey in the
// client's convention (prime 1 below prime 2, coefficient = prime 1 inverse
// modulo prime 2).
struct Key {
    EVP_PKEY* pkey = nullptr;
    Bytes publicDer, privateDer;
    Key() {
        pkey = EVP_RSA_gen(1024);
        if (!pkey) throw std::runtime_error("EVP_RSA_gen");
        auto get = [&](const char* name) {
            BIGNUM* b = nullptr;
            EVP_PKEY_get_bn_param(pkey, name, &b);
            return b;
        };
        BIGNUM *n = get(OSSL_PKEY_PARAM_RSA_N), *e = get(OSSL_PKEY_PARAM_RSA_E),
               *d = get(OSSL_PKEY_PARAM_RSA_D);
        BIGNUM *p = get(OSSL_PKEY_PARAM_RSA_FACTOR1), *q = get(OSSL_PKEY_PARAM_RSA_FACTOR2);
        if (BN_cmp(p, q) > 0) std::swap(p, q);
        BN_CTX* ctx = BN_CTX_new();
        BIGNUM *pm = BN_dup(p), *qm = BN_dup(q), *d1 = BN_new(), *d2 = BN_new(), *c = BN_new();
        BN_sub_word(pm, 1);
        BN_sub_word(qm, 1);
        BN_mod(d1, d, pm, ctx);
        BN_mod(d2, d, qm, ctx);
        BN_mod_inverse(c, p, q, ctx);
        const Bytes version{0x02, 0x01, 0x00};
        const Bytes in = PositiveInteger(n), ie = PositiveInteger(e), id = PositiveInteger(d),
                    ip = PositiveInteger(p), iq = PositiveInteger(q), i1 = PositiveInteger(d1),
                    i2 = PositiveInteger(d2), ic = PositiveInteger(c);
        publicDer = qorn::DerConstructed(qorn::kDerSequence, {&in, &ie});
        privateDer =
            qorn::DerConstructed(qorn::kDerSequence, {&version, &in, &ie, &id, &ip, &iq, &i1, &i2, &ic});
        for (BIGNUM* b : {n, e, d, p, q, pm, qm, d1, d2, c})
            BN_free(b);
        BN_CTX_free(ctx);
    }
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // The private-key file of this key under a password.
    Bytes KeyFile(const std::string& password) const {
        Bytes file;
        if (!qorn::MakeKeyFile(privateDer, password.c_str(), file)) throw std::runtime_error("MakeKeyFile");
        return file;
    }
};

struct CertSpec {
    long serial = 0x1234;
    std::string holderName = "WANG DA MING";
    std::string holderId = "A123456789";
    std::time_t notBefore = std::time(nullptr) - 86400;
    std::time_t notAfter = std::time(nullptr) + 86400;
    std::string issuerCn = "Test Authority";
};

// A certificate of key's public key, signed by issuer (SHA-1 with RSA).
inline Bytes MakeCertificate(const Key& key, const Key& issuer, const CertSpec& spec = {}) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), spec.serial);
    X509_NAME* in = X509_NAME_new();
    X509_NAME_add_entry_by_txt(in, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("TW"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(in, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.issuerCn.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, in);
    ASN1_TIME_set(X509_getm_notBefore(x), spec.notBefore);
    ASN1_TIME_set(X509_getm_notAfter(x), spec.notAfter);
    X509_NAME* sn = X509_NAME_new();
    const char* fields[][2] = {{"C", "TW"}, {"O", "Filing"}, {"OU", "Holders"}, {"OU", "Individuals"}};
    for (auto& f : fields)
        X509_NAME_add_entry_by_txt(sn, f[0], MBSTRING_ASC, reinterpret_cast<const unsigned char*>(f[1]), -1,
                                   -1, 0);
    X509_NAME_add_entry_by_txt(sn, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.holderName.c_str()), -1, -1, 0);
    X509_set_subject_name(x, sn);
    X509_set_pubkey(x, key.pkey);
    // SEQUENCE { PrintableString holderId } in an extension of OID 1.2.3.4.5.
    Bytes idString =
        qorn::DerWrap(qorn::kDerPrintableString, Bytes(spec.holderId.begin(), spec.holderId.end()));
    Bytes value = qorn::DerWrap(qorn::kDerSequence, idString);
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, value.data(), static_cast<int>(value.size()));
    ASN1_OBJECT* oid = OBJ_txt2obj("1.2.3.4.5", 1);
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, os);
    X509_add_ext(x, ext, -1);
    if (!X509_sign(x, issuer.pkey, EVP_sha1())) throw std::runtime_error("X509_sign");
    unsigned char* der = nullptr;
    const int len = i2d_X509(x, &der);
    Bytes out(der, der + len);
    OPENSSL_free(der);
    X509_EXTENSION_free(ext);
    ASN1_OBJECT_free(oid);
    ASN1_OCTET_STRING_free(os);
    X509_NAME_free(in);
    X509_NAME_free(sn);
    X509_free(x);
    return out;
}

} // namespace qorntest
