// Any bytes through the readers of the older filing client's crypto core: a
// reply is outside input, so none of them may read past what it is given.

#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornRsa.h"
#include "native/older-client/crypto/QornSecurity.h"
#include "native/older-client/crypto/QornTestCredentials.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

qorntest::TestCredentials* gCreds = nullptr;
std::FILE* gNull = nullptr;

void Walk(const qorn::DerElement& e, int depth) {
    if (depth > 64 || !qorn::DerIsConstructed(e.tag())) return;
    for (int i = 0;; ++i) {
        qorn::DerElement c = qorn::DerNth(e, i);
        if (!c) break;
        if (c.content() + c.contentLen > e.content() + e.contentLen) std::abort();
        Walk(c, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gCreds = new qorntest::TestCredentials;
    gNull = std::fopen("/dev/null", "w");
    QORN_clientInitLib(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers get an exact copy, so that a read past its end is caught.
    qorn::Bytes in(data, data + size);
    Walk(qorn::DerRead(in), 0);
    qorn::DerDump(gNull, in.data(), in.size());
    std::string text;
    qorn::CertSerialText(in.data(), in.size(), text);
    qorn::CertHolderName(in.data(), in.size(), text);
    qorn::CertHolderId(in.data(), in.size(), text);
    qorn::CertPublicKey(in.data(), in.size());
    const qorn::Bytes& authority = gCreds->authority.publicDer;
    qorn::CertVerifySignature(in.data(), in.size(), authority.data(), authority.size());

    const auto& server = gCreds->server;
    unsigned char *c = nullptr, *s = nullptr, *cert = nullptr;
    int cl = 0, sl = 0, certl = 0;
    if (QORN_clientUnsealSDE(in.data(), int(in.size()), server.keyFile.data(), int(server.keyFile.size()),
                             server.password.c_str(), &c, &cl, &s, &sl, &cert, &certl) == 0 &&
        (!c || !s || !cert))
        std::abort();
    std::free(c);
    std::free(s);
    std::free(cert);
    c = s = cert = nullptr;
    if (QORN_clientUnsignData(in.data(), int(in.size()), &c, &cl, &cert, &s, &sl) == 0 && c[cl] != 0)
        std::abort();
    std::free(c);
    std::free(s);
    std::free(cert);

    std::uint8_t* out = nullptr;
    int n = qorn::RsaUnblock(1, in.data(), in.size(), authority.data(), authority.size(), &out);
    if (n > 117) std::abort();
    std::free(out);
    // The input as a key: RSA on a key of any shape fails or stays within the modulus.
    out = nullptr;
    const std::uint8_t block[20] = {1};
    n = qorn::RsaBlock(2, block, 20, in.data(), in.size(), &out);
    if (n > int(size)) std::abort();
    std::free(out);

    qorn::Bytes decoded;
    int d = qorn::Base64Decode(reinterpret_cast<const char*>(in.data()), in.size(), decoded);
    if (d >= 0 && (std::size_t(d) != decoded.size() || decoded.size() > size * 3 / 4 + 3)) std::abort();
    return 0;
}
