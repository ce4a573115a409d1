// Certificates and private-key files of the older filing client's layout,
// made with OpenSSL alone, for tests of the client and of its stand-in
// services: an authority, a holder and a server, each with its key.
#pragma once

#include "OpenSslLegacy.h"
#include "RsaFixture.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace qorntest {

// Builds throwaway credentials in memory: MakeCertificate issues an X.509 certificate for a
// subject key and signs it with an issuer key, and MakeKeyFile encrypts an RSA private key under a
// password. TestCredentials applies both to a holder and a server, whose certificates are signed
// by the same authority key. Keys must be made first, since the certificates need their OpenSSL
// handles and the key files need the DER that MakeTestKey writes. CertOptions carries what may
// vary between certificates; its defaults describe the holder.
struct CertOptions {
    qorn::Bytes serial{0x01, 0x23, 0x45, 0x67};
    std::string holderName = "Test Holder";
    std::string holderId = "A123456789";
    std::string notBefore = "200101000000Z"; // UTCTime
    // UTCTime has a two-digit year, and X.509 reads 50 and above as 19xx, so 49 means 2049 and
    // this is the last second the format can express.
    std::string notAfter = "491231235959Z";
};

// A certificate whose subject's fifth name is the holder name and whose only
// extension carries the holder ID, 16 bytes into the extensions element.
inline qorn::Bytes MakeCertificate(EVP_PKEY* subjectKey, EVP_PKEY* issuerKey, const std::string& issuerName,
                                   const CertOptions& o) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    BIGNUM* sn = BN_bin2bn(o.serial.data(), int(o.serial.size()), nullptr);
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(sn, nullptr);
    // The X509 setters used here copy their argument, so the serial, names, times and extension
    // are freed by this function once handed over.
    X509_set_serialNumber(x, serial);
    ASN1_INTEGER_free(serial);
    BN_free(sn);
    X509_NAME* issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("TW"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(issuerName.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, issuer);
    X509_NAME_free(issuer);
    ASN1_TIME* t = ASN1_UTCTIME_new();
    ASN1_UTCTIME_set_string(t, o.notBefore.c_str());
    X509_set1_notBefore(x, t);
    ASN1_UTCTIME_set_string(t, o.notAfter.c_str());
    X509_set1_notAfter(x, t);
    ASN1_TIME_free(t);
    X509_NAME* subject = X509_NAME_new();
    // Order matters: these four entries go in first so that the CN appended after them is the
    // fifth.
    const char* fields[][2] = {{"C", "TW"}, {"O", "Test Org"}, {"OU", "Unit A"}, {"OU", "Unit B"}};
    for (auto& f : fields)
        X509_NAME_add_entry_by_txt(subject, f[0], MBSTRING_ASC, reinterpret_cast<const unsigned char*>(f[1]),
                                   -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(o.holderName.c_str()), -1, -1, 0);
    X509_set_subject_name(x, subject);
    X509_NAME_free(subject);
    X509_set_pubkey(x, subjectKey);
    // Extension value SEQUENCE { PrintableString holder ID } under a four-byte OID.
    qorn::Bytes id(o.holderId.begin(), o.holderId.end());
    qorn::Bytes idString = qorn::DerWrap(qorn::kDerPrintableString, id);
    qorn::Bytes value = qorn::DerWrap(qorn::kDerSequence, idString);
    ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.4", 1);
    ASN1_OCTET_STRING* octet = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octet, value.data(), int(value.size()));
    // Critical is 0, and DER omits that default. The ID then starts after 2 (extensions SEQUENCE)
    // + 2 (extension SEQUENCE) + 6 (OID) + 2 (OCTET STRING) + 2 (SEQUENCE) + 2 (PrintableString) =
    // 16 bytes. This holds while the lengths take one byte, so for IDs up to 113 characters; a
    // critical flag would shift it by three.
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, octet);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octet);
    ASN1_OBJECT_free(oid);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(x, issuerKey, EVP_sha1());
    int len = i2d_X509(x, nullptr);
    qorn::Bytes der(std::size_t(len > 0 ? len : 0));
    // i2d_X509 advances the pointer it writes through, so it gets a copy of the buffer's start.
    unsigned char* p = der.data();
    i2d_X509(x, &p);
    X509_free(x);
    return der;
}

// A private-key file: DES-CBC under the password's SHA-1 key (odd parity)
// and IV of a PrivateKeyInfo with two-byte lengths, padded to whole blocks.
inline qorn::Bytes MakeKeyFile(const qorn::Bytes& rsaPrivateKey, const std::string& password) {
    // The header below is 26 bytes, and the outer length leaves out its own four. A 608-byte key
    // gives total 634, outer length 630 (02 76) and key length 608 (02 60). Both must fit 16 bits,
    // so the key may have at most 65513 bytes.
    std::size_t total = 26 + rsaPrivateKey.size();
    qorn::Bytes plain{0x30,
                      std::uint8_t(0x82),
                      std::uint8_t((total - 4) >> 8),
                      std::uint8_t(total - 4),
                      0x02,
                      0x01,
                      0x00,
                      0x30,
                      0x0D,
                      0x06,
                      0x09,
                      0x2A,
                      0x86,
                      0x48,
                      0x86,
                      0xF7,
                      0x0D,
                      0x01,
                      0x01,
                      0x01,
                      0x05,
                      0x00,
                      0x04,
                      0x82,
                      std::uint8_t(rsaPrivateKey.size() >> 8),
                      std::uint8_t(rsaPrivateKey.size())};
    plain.insert(plain.end(), rsaPrivateKey.begin(), rsaPrivateKey.end());
    // The padding is 1 to 8 bytes, each holding the count: total 634 gets six bytes of 06, and a
    // total already divisible by 8 gets a full block of 08.
    std::size_t pad = 8 - total % 8;
    plain.insert(plain.end(), pad, std::uint8_t(pad));
    unsigned char digest[20];
    unsigned dl = 0;
    EVP_Digest(password.data(), password.size(), digest, &dl, EVP_sha1(), nullptr);
    unsigned char key[8];
    for (int i = 0; i < 8; ++i) {
        key[i] = digest[i];
        // An even number of set bits flips the lowest one, so 0x03 becomes 0x02. DES ignores that
        // bit when encrypting.
        if (__builtin_popcount(key[i]) % 2 == 0) key[i] ^= 1;
    }
    // The key took digest bytes 0 to 7; the IV is the last eight, 12 to 19.
    return OpenSslDes("DES-CBC", key, digest + 12, plain, true);
}

// One party: its key, certificate and key file.
struct Party {
    TestKey key;
    qorn::Bytes cert;
    qorn::Bytes keyFile;
    std::string password;
};

struct TestCredentials {
    TestKey authority;
    Party holder, server;
    explicit TestCredentials(const CertOptions& holderOptions = {}) {
        MakeTestKey(authority);
        MakeTestKey(holder.key);
        MakeTestKey(server.key);
        holder.password = "123456";
        server.password = "server-pass";
        holder.cert = MakeCertificate(holder.key.pkey, authority.pkey, "Test Authority", holderOptions);
        // The caller's options shape the holder alone; the server keeps the default validity but
        // has its own serial, name and ID, so the two can be told apart.
        CertOptions serverOptions;
        serverOptions.serial = {0x7E, 0x01};
        serverOptions.holderName = "Filing Server";
        serverOptions.holderId = "SERVER0001";
        server.cert = MakeCertificate(server.key.pkey, authority.pkey, "Test Authority", serverOptions);
        holder.keyFile = MakeKeyFile(holder.key.privateDer, holder.password);
        server.keyFile = MakeKeyFile(server.key.privateDer, server.password);
    }
};

} // namespace qorntest
