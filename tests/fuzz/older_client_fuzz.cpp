// Any bytes as the replies of the older filing client's services: the
// hand-written HTTP client's reply on loopback (plain or chunked), the
// protocol's result tags, and the certificate-status reply, once as sent
// and once signed by the responder so that its status is read. Every result
// is one of the documented codes.

#include "ClientFixture.h"
#include "native/older-client/ByteBuffer.h"
#include "native/older-client/OlderProtocol.h"
#include "native/older-client/RawHttpRequest.h"
#include "native/older-client/StatusCheck.h"
#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornRsa.h"

#include "FuzzLoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

using qorn::Bytes;

using vkrfuzz::Listener;
using vkrfuzz::ServeOnce;

struct Keys {
    qorntest::Key authority, user, requester, responder;
    Bytes cert;
    qorn::StatusSettings settings;
    Keys() {
        cert = qorntest::Certificate(user, authority);
        settings.requesterId = "7776489177";
        settings.requesterKey = requester.privateDer;
        settings.authorityKey = authority.publicDer;
        settings.responderKey = responder.publicDer;
    }
};

// The status reply's fields around a fuzzed status text, signed by the
// responder.
std::string SignedStatusReply(const Keys& k, const std::string& status) {
    const Bytes v{0x02, 0x01, 0x00};
    const Bytes id = qorn::DerWrap(qorn::kDerPrintableString, Bytes{'O', 'C', 'S'});
    const Bytes when = qorn::DerWrap(qorn::kDerUtcTime,
                                     Bytes{'2', '6', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});
    const Bytes st = qorn::DerWrap(qorn::kDerPrintableString, Bytes(status.begin(), status.end()));
    const Bytes tbs = qorn::DerConstructed(qorn::kDerSequence, {&v, &id, &when, &st, &k.responder.publicDer});
    std::uint8_t* sig = nullptr;
    const int n = qorn::RsaSignDigest(tbs.data(), tbs.size(), k.responder.privateDer.data(),
                                      k.responder.privateDer.size(), &sig);
    if (n <= 0) std::abort();
    const Bytes bits = qorn::DerBitString(Bytes(sig, sig + n));
    std::free(sig);
    const Bytes alg{0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D, 0x05, 0x00};
    const Bytes all = qorn::DerConstructed(qorn::kDerSequence, {&tbs, &alg, &bits});
    return std::string(all.begin(), all.end());
}

std::string Http(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int port = 0;
    static int listener = Listener(port);
    static Keys keys;
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The protocol's reply readers on the bytes as a reply text.
    std::string sealed, value, rest;
    int length = -7;
    const int result = qorn::CA_Parse_Result(bytes, sealed, length);
    if (result >= 0 && length != static_cast<int>(sealed.size()) + 1) std::abort();
    qorn::CStringProc p;
    if (p.extract(bytes, "<a>", "</a>", value, rest) && value.size() + rest.size() > bytes.size())
        std::abort();
    if (p.after(bytes, "seal=", 2, rest) && rest.size() > bytes.size()) std::abort();
    std::string joined;
    if (DecodeChunkedBody(bytes, joined) && joined.size() > bytes.size()) std::abort();

    if (mode <= 1) {
        // The bytes as the whole reply of the raw client.
        std::thread server(ServeOnce, listener, bytes);
        CRawHttpRequest http;
        http.SetTimeoutMs(2000);
        CByteBuffer reply;
        const long n =
            http.send(port, "127.0.0.1", "POST /OCS_Cgi/OCS_Server_CGI.exe HTTP/1.0", "x=1", reply);
        server.join();
        if (n < 0 || static_cast<std::size_t>(n) != reply.Length() || reply.Length() > bytes.size())
            std::abort();
        return 0;
    }
    // The bytes as the status reply's body, or as its status text in a
    // reply the responder signed.
    const std::string body = mode == 2 ? bytes : SignedStatusReply(keys, bytes.substr(0, 64));
    std::thread server(ServeOnce, listener, Http(body));
    const int code =
        qorn::CheckCertificateStatus(keys.cert.data(), keys.cert.size(), "127.0.0.1", port, "", 0,
                                     qorn::kStatusRequestLine, keys.settings, std::time(nullptr));
    server.join();
    if (!(code == -1 || code == -2 || code == -3 || (code >= 1 && code <= 14))) std::abort();
    if (mode == 3 && (code < 1 || code > 14)) std::abort();
    (void)qorn::StatusResult(code);
    return 0;
}
