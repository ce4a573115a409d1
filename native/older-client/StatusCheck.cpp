/*
 * Decides whether a certificate is still good, first from the certificate itself and then by
 * asking a status service. The authority's signature and the validity period are checked before
 * anything is sent. The request is then signed, Base64 encoded and posted, and the DER reply
 * counts once its responder key and signature match the settings. Negative results tell which step
 * failed; positive ones are the service's status code, which StatusResult translates in a separate
 * call.
 */
#include "native/older-client/StatusCheck.h"

#include "native/older-client/QornConfig.h"
#include "native/older-client/RawHttpRequest.h"
#include "native/older-client/crypto/QornCodec.h"
#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornRsa.h"
#include "platform/win/Paths.h"

#include <cstdlib>
#include <cstring>

namespace qorn {

namespace {

// An unset path and an unreadable file both give an empty key; CheckCertificateStatus tests the
// authority and requester keys for that before using them.
std::vector<std::uint8_t> KeyFile(const char* env, const char* name) {
    const std::string path = Setting(env, name);
    std::string bytes;
    if (path.empty() || !vkr::ReadFileNoCase(vkr::NativePath(path), bytes)) return {};
    return {bytes.begin(), bytes.end()};
}

// "YYYYMMDDHHMMSSZ" of a UTCTime content "YYMMDDHHMMSSZ".
std::string FullYear(const DerElement& t) {
    const std::string s(reinterpret_cast<const char*>(t.content()), t.contentLen);
    if (s.empty()) return {};
    // One digit settles the century: "491231235959Z" falls in 2049, "500101000000Z" in 1950.
    return (s[0] < '5' ? "20" : "19") + s;
}

const Bytes kSha1WithRsa = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D, 0x05, 0x00};

} // namespace

StatusSettings LoadStatusSettings() {
    StatusSettings s;
    s.address = Setting("VKR_QORN_OCS_ADDRESS", "OcsAddress");
    s.port = PortSetting("VKR_QORN_OCS_PORT", "OcsPort", 80);
    s.requesterId = Setting("VKR_QORN_REQUESTER_ID", "RequesterId");
    if (s.requesterId.empty()) s.requesterId = "7776489177";
    s.requesterKey = KeyFile("VKR_QORN_REQUESTER_KEY", "RequesterKeyFile");
    s.authorityKey = KeyFile("VKR_QORN_AUTHORITY_KEY", "AuthorityKeyFile");
    s.responderKey = KeyFile("VKR_QORN_RESPONDER_KEY", "ResponderKeyFile");
    return s;
}

int StatusCodeOf(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    // These characters follow '9' in ASCII, so ';' (0x3B) less '0' (0x30) gives 11. ':' would give
    // 10, which the fallback returns anyway.
    if (c >= ';' && c <= '>') return c - '0';
    return 10;
}

// Negative local failures land in the default: a -6 from CheckCertificateStatus becomes -11 here,
// while a returned -6 stands for status 14.
int StatusResult(int code) {
    switch (code) {
    case 1:
        return 0;
    case 2:
        return -7;
    case 3:
        return -4;
    case 6:
    case 7:
        return -9;
    case 13:
        return -5;
    case 14:
        return -6;
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        return -10;
    default:
        return -11;
    }
}

bool CertificateValidAt(const std::uint8_t* cert, std::size_t certLen, std::time_t now) {
    const DerElement validity = CertValidity(cert, certLen);
    if (!validity) return false;
    const DerElement nb = DerNth(validity, 0), na = DerNth(validity, 1);
    if (!nb || !na || nb.contentLen != na.contentLen || nb.contentLen == 0) return false;
    std::tm t{};
    if (!::gmtime_r(&now, &t)) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    const std::string current = text;
    // Fixed-width digits with the year first make text order equal time order. A notAfter of
    // "300101000000Z" becomes "20300101000000Z", and a clock at that very second is already
    // refused.
    return current >= FullYear(nb) && current < FullYear(na);
}

bool BuildStatusRequest(const std::uint8_t* cert, std::size_t certLen, const StatusSettings& s,
                        Bytes& request) {
    const DerElement issuer = CertIssuer(cert, certLen);
    std::string serial;
    if (!issuer || issuer.contentLen > 255 || !CertSerialText(cert, certLen, serial)) return false;
    const Bytes version{0x02, 0x01, 0x00};
    const Bytes id = DerWrap(kDerTeletexString, Bytes(s.requesterId.begin(), s.requesterId.end()));
    const Bytes name = DerWrap(kDerSequence, issuer.content(), issuer.contentLen);
    const Bytes serialText = DerWrap(kDerTeletexString, Bytes(serial.begin(), serial.end()));
    const Bytes tbs = DerConstructed(kDerSequence, {&version, &id, &name, &serialText});
    std::uint8_t* sig = nullptr;
    // The signature covers tbs with its tag and length. The buffer handed back in sig must be
    // freed here, so both exits do it, the successful one after copying the bytes.
    const int sigLen =
        RsaSignDigest(tbs.data(), tbs.size(), s.requesterKey.data(), s.requesterKey.size(), &sig);
    if (sigLen <= 0) {
        std::free(sig);
        return false;
    }
    const Bytes bits = DerBitString(Bytes(sig, sig + sigLen));
    std::free(sig);
    request = DerConstructed(kDerSequence, {&tbs, &kSha1WithRsa, &bits});
    return true;
}

int CheckCertificateStatus(const std::uint8_t* cert, std::size_t certLen, const std::string& host, int port,
                           const std::string& proxyHost, int proxyPort, const std::string& requestLine,
                           const StatusSettings& s, std::time_t now) {
    // Without an authority key the signature cannot be confirmed, which counts the same as a bad
    // one.
    if (!cert || s.authorityKey.empty() ||
        !CertVerifySignature(cert, certLen, s.authorityKey.data(), s.authorityKey.size()))
        return -6;
    if (!CertificateValidAt(cert, certLen, now)) return -4;
    Bytes request;
    {
        // BuildStatusRequest reads these fields too, but its failure is reported as -3; testing
        // them first gives an unreadable issuer or serial the result -6.
        const DerElement issuer = CertIssuer(cert, certLen);
        std::string serial;
        if (!issuer || !CertSerialText(cert, certLen, serial)) return -6;
    }
    if (s.requesterKey.empty() || !BuildStatusRequest(cert, certLen, s, request)) return -3;
    const std::string body = Base64EncodeLines(request.data(), request.size());

    std::string line = requestLine;
    std::string connectHost = host;
    int connectPort = port;
    if (!proxyHost.empty() && proxyPort != 0) {
        // Through a proxy the request names the service in full.
        const std::size_t sp = requestLine.find(' ');
        const std::string tail = sp == std::string::npos ? std::string() : requestLine.substr(sp + 1);
        line = "POST http://" + host + ":" + std::to_string(port) + tail;
        connectHost = proxyHost;
        connectPort = proxyPort;
    }
    CRawHttpRequest http;
    CByteBuffer reply;
    if (http.send(connectPort, connectHost, line, body, reply) <= 0) return -3;

    // DerNth of a false element is false again, so a truncated reply needs no test at each step;
    // the one below catches it as -1.
    const DerElement top = DerRead(reply.Data(), reply.Length());
    const DerElement tbs = DerNth(top, 0);
    const DerElement status = DerNth(tbs, 3), responder = DerNth(tbs, 4);
    if (!tbs || !DerNth(tbs, 1) || !status || !responder) return -1;
    const DerElement sigBits = DerNth(top, 2);
    if (responder.bytes() != s.responderKey || !sigBits || sigBits.contentLen < 2) return -2;
    std::uint8_t digest[20];
    if (Sha1(tbs.start, tbs.size(), digest) != 0) return -2;
    // The first content byte of a BIT STRING counts unused bits and is not part of the signature,
    // hence the + 1.
    if (!RsaVerifyDigest(sigBits.content() + 1, sigBits.contentLen - 1, s.responderKey.data(),
                         s.responderKey.size(), digest))
        return -2;
    if (status.contentLen == 0) return 10;
    return StatusCodeOf(static_cast<char>(status.content()[0]));
}

} // namespace qorn
