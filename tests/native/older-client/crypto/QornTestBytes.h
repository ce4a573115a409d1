// Random bytes and concatenation for the crypto tests.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <openssl/rand.h>

namespace qorntest {

inline qorn::Bytes Random(std::size_t n) {
    qorn::Bytes b(n);
    if (n) RAND_bytes(b.data(), int(n));
    return b;
}

inline qorn::Bytes Cat(qorn::Bytes a, const qorn::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace qorntest
