#pragma once
// Keys and certificates of the client's tests, on the cryptography tests'
// credentials: a key made at once, and certificates of the authority's
// layout signed by any key.

#include "native/older-client/crypto/QornTestCredentials.h"

#include <ctime>
#include <string>

namespace qorntest {

using qorn::Bytes;

struct Key : TestKey {
    Key() { MakeTestKey(*this); }
    // Its private-key file under a password.
    Bytes KeyFile(const std::string& password) const { return MakeKeyFile(privateDer, password); }
};

// The UTCTime text of a moment.
inline std::string UtcTime(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%y%m%d%H%M%SZ", &tm);
    return b;
}

inline Bytes Certificate(const TestKey& subject, const TestKey& issuer,
                         const CertOptions& o = CertOptions{}) {
    return MakeCertificate(subject.pkey, issuer.pkey, "Test Authority", o);
}

} // namespace qorntest
