#pragma once
// The suite's one HTTP(S) client, on libcurl.
//
// TLS (1.2 at least, whatever the system's policy allows) always verifies
// the server's certificate chain and host name; a CA
// file from the settings is trusted in addition to the system's CAs, never
// instead of verification. A port override keeps the scheme of the address,
// so an https address stays https on any port.
//
// Failures carry the error numbers the programs show and test: 12002
// time-out, 12007 host not found, 12029 no connection, 12030 connection
// lost, 12017 cancelled, 12045 server certificate not trusted, 12037
// server certificate expired or not yet valid, 12038 certificate name
// mismatch, 12157 TLS failure, 12152 bad server reply,
// 12005 bad address, 12016 a local file could not be written, 12000 anything
// else.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vkr::net {

constexpr int kErrTimeout = 12002;
constexpr int kErrBadUrl = 12005;
constexpr int kErrNameNotResolved = 12007;
constexpr int kErrIo = 12016;
constexpr int kErrCancelled = 12017;
constexpr int kErrCannotConnect = 12029;
constexpr int kErrConnectionAborted = 12030;
constexpr int kErrCertDate = 12037;
constexpr int kErrCertName = 12038;
constexpr int kErrCertAuthority = 12045;
constexpr int kErrInvalidResponse = 12152;
constexpr int kErrSecurity = 12157;
constexpr int kErrOther = 12000;

enum class ProxyMode {
    System, // the environment's proxy settings (http_proxy, https_proxy, no_proxy)
    None,   // direct
    Named   // the proxy of HttpRequest::proxy ("host:port")
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Extra header lines, each "Name: value".
    std::vector<std::string> headers;
    // Request body (sent for POST and PUT).
    std::string body;
    // A body the caller holds (one that carries a secret): when not empty it
    // is sent instead of body, the parts in order, read straight from the
    // caller's memory (again from the front when the body must be sent once
    // more); the client makes no copy of it, and libcurl's own blocks are
    // wiped when it frees them.
    std::vector<std::string_view> bodyParts;
    bool http10 = false;
    // Replaces the port of the address when > 0.
    int port = 0;
    ProxyMode proxyMode = ProxyMode::System;
    std::string proxy;
    std::string userName;
    std::string password;
    std::string userAgent;
    std::string referer;
    // "host:port:connect-host:connect-port" entries: the named address is
    // reached at another place while its name is still what TLS verifies
    // (a local stand-in of a remote service in the tests).
    std::vector<std::string> connectTo;
    // Time limits in milliseconds; 0 means none. connectTimeoutMs covers
    // connecting and the TLS handshake. idleTimeoutMs ends a transfer (as a
    // time-out, 12002) once no byte has been sent or received for that long
    // after the connection is made, such as a reply the server holds back;
    // it is checked about once a second.
    long connectTimeoutMs = 0;
    long timeoutMs = 0;
    long idleTimeoutMs = 0;
    // Called once the final response's headers are in, before any body byte,
    // with the status and the Content-Length (-1 when absent); return false
    // to stop without reading the body (the request then completes with
    // that status and an empty body).
    std::function<bool(long status, std::int64_t contentLength)> onHeaders;
    // Asked about once a second and after each block; true stops the
    // request (it then fails as cancelled), also while no data arrives.
    std::function<bool()> cancelled;
    // Receives the body as it arrives instead of HttpResponse::body; return
    // false to stop (the request then fails as cancelled).
    std::function<bool(const char* data, std::size_t size)> onData;
    // Called after each block with the expected total (-1 when unknown) and
    // the bytes received; return false to stop.
    std::function<bool(std::int64_t total, std::int64_t received)> onProgress;
};

struct HttpResponse {
    // 0 when the exchange completed (whatever the status); else an error
    // number of the list above.
    int error = 0;
    std::string errorText; // libcurl's description of the failure
    long status = 0;       // the HTTP status of this request
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::int64_t contentLength = -1; // from Content-Length, -1 when absent
    std::int64_t received = 0;       // body bytes received

    bool Completed() const { return error == 0; }
    // A header's value (name compared without regard to case); "" when absent.
    std::string Header(const std::string& name) const;
};

// A form value percent-encoded: letters, digits and "-._~" stay, every other
// byte becomes %XX (upper-case hexadecimal).
std::string FormValue(std::string_view text);

// Performs one request. Never throws for network failures.
HttpResponse Perform(const HttpRequest& request);

// The extra CA file: $VKR_CA_FILE, else the registry value "CAFile" of
// HKCU Software\Quvo\Vkr; "" when neither is set.
std::string CaFile();

// The proxy of the registry values "proxy_ip" and "proxy_port" of HKCU
// Software\Quvo\Vkr as "host:port"; "" unless both are set.
std::string RegistryProxy();

} // namespace vkr::net
