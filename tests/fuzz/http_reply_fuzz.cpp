// Any bytes as a server's reply on loopback: the HTTP client completes or
// reports one of its error numbers, never crashes, and what it hands on
// agrees with what it counted.

#include "platform/net/Http.h"

#include "FuzzLoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using vkrfuzz::Listener;
using vkrfuzz::ServeOnce;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int port = 0;
    static int listener = Listener(port);
    if (size == 0) return 0;
    const bool streamed = data[0] & 1; // the body through the callbacks, as the downloader reads it
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::thread server(ServeOnce, listener, reply);

    vkr::net::HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/vkr/reply";
    req.proxyMode = vkr::net::ProxyMode::None;
    req.http10 = data[0] & 2;
    req.timeoutMs = 5000;
    long seenStatus = -1;
    std::int64_t seenLength = -2, streamedBytes = 0;
    if (streamed) {
        req.onHeaders = [&](long status, std::int64_t length) {
            seenStatus = status;
            seenLength = length;
            return true;
        };
        req.onData = [&](const char*, std::size_t n) {
            streamedBytes += static_cast<std::int64_t>(n);
            return true;
        };
    }
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    server.join();

    if (res.Completed()) {
        // the status is whatever number the transfer library reads from the
        // status line ("011" is 11, "HTTP/270404" gives 70404, "HTTP/2-7…" a
        // negative one), or 0 when it cannot read one; callers take only 200
        // for a success, so only the body's accounting is checked here
        if (streamed) {
            if (streamedBytes != res.received || !res.body.empty()) std::abort();
            if (seenStatus != -1 && seenStatus != res.status) std::abort();
            if (seenStatus != -1 && seenLength != res.contentLength) std::abort();
        } else if (static_cast<std::int64_t>(res.body.size()) != res.received) {
            std::abort();
        }
        (void)res.Header("Content-Length");
    } else if (res.error < 12000 || res.error > 12200) {
        std::abort();
    }
    return 0;
}
