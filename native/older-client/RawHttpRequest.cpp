/*
 * Sends one HTTP request over a plain TCP socket and hands back the body of the reply.
 * BuildRequest composes the text, then send connects, writes all of it and reads until
 * ReplyComplete sees a whole reply, the server closes or a wait times out. The head is then cut
 * off and a chunked body joined by DecodeChunkedBody. The time-out applies to each wait, not to
 * the exchange as a whole. A result of 0 can mean a failure or an empty body.
 */
#include "native/older-client/RawHttpRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Text that is not a number, zero and negative values all fall back to 30 seconds.
int DefaultTimeoutMs() {
    if (const char* v = std::getenv("VKR_QORN_HTTP_TIMEOUT_MS")) {
        const int ms = std::atoi(v);
        if (ms > 0) return ms;
    }
    return 30000;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// The value of a head field (name without regard to case), or nullopt.
std::optional<std::string> HeadField(std::string_view head, std::string_view name) {
    // Starting after the first line end skips the status line, which is not a field.
    std::size_t pos = head.find('\n');
    while (pos != std::string_view::npos && pos + 1 < head.size()) {
        const std::size_t start = pos + 1;
        std::size_t end = head.find('\n', start);
        std::string_view line = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The colon must follow the name directly, so "Content-Length-X" does not match
        // "Content-Length". The size test comes first to keep the index in range.
        if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name)) {
            std::string_view v = line.substr(name.size() + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
                v.remove_suffix(1);
            return std::string(v);
        }
        pos = end;
    }
    return std::nullopt;
}

bool IsChunked(std::string_view head) {
    auto te = HeadField(head, "Transfer-Encoding");
    return te && StartsWithNoCase(*te, "chunked");
}

// True when what arrived so far is a whole reply.
bool ReplyComplete(const CByteBuffer& got) {
    const std::size_t off = got.BodyOffset();
    if (off == std::string_view::npos) return false;
    const std::string_view head = got.View().substr(0, off);
    if (IsChunked(head)) {
        std::string ignored;
        // The body is decoded from its start after each read just to find its end; send decodes it
        // once more for the result.
        return DecodeChunkedBody(got.View().substr(off), ignored);
    }
    if (auto cl = HeadField(head, "Content-Length")) {
        char* end = nullptr;
        const long long n = std::strtoll(cl->c_str(), &end, 10);
        // With a body starting at offset 50 and "Content-Length: 10", the reply is whole at 60
        // bytes. A value without digits or below zero is ignored, as if the field were absent.
        if (end != cl->c_str() && n >= 0) return got.Length() - off >= static_cast<std::size_t>(n);
    }
    // Without a usable length only the server's close or a time-out ends the reading.
    return false;
}

bool WaitReady(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    // A signal restarts the wait with the full time-out. A socket error also counts as ready, so
    // the next socket call reports it.
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

// "4\r\nabcd\r\n0\r\n\r\n" gives "abcd". False means either malformed or not yet complete, and out
// may then hold the chunks decoded so far.
bool DecodeChunkedBody(std::string_view in, std::string& out) {
    out.clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t eol = in.find('\n', pos);
        if (eol == std::string_view::npos) return false;
        std::string sizeLine(in.substr(pos, eol - pos));
        // Drops a chunk extension: "4;x" is read as size 4.
        if (const std::size_t semi = sizeLine.find(';'); semi != std::string::npos) sizeLine.resize(semi);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(sizeLine.c_str(), &end, 16);
        if (end == sizeLine.c_str()) return false;
        while (*end == ' ' || *end == '\t' || *end == '\r')
            ++end;
        if (*end) return false;
        pos = eol + 1;
        if (n == 0) {
            // Trailer fields up to the closing empty line.
            for (;;) {
                const std::size_t e = in.find('\n', pos);
                if (e == std::string_view::npos) return false;
                std::string_view line = in.substr(pos, e - pos);
                pos = e + 1;
                if (line.empty() || line == "\r") return true;
            }
        }
        // Compared by subtraction because pos + n could overflow with a huge size; pos is never
        // beyond in.size() here.
        if (in.size() - pos < n) return false;
        out.append(in.substr(pos, n));
        pos += n;
        if (in.substr(pos, 2) == "\r\n")
            pos += 2;
        else if (in.substr(pos, 1) == "\n")
            pos += 1;
        else
            return false;
    }
}

CRawHttpRequest::CRawHttpRequest() : timeoutMs_(DefaultTimeoutMs()) {}

void CRawHttpRequest::BuildRequest(int port, const std::string& host, const std::string& requestLine,
                                   const std::string& body) {
    port_ = port;
    host_ = host;
    requestLine_ = requestLine;
    // The body goes only up to its first NUL byte.
    body_ = std::string(body.c_str());
    // A GET request is sent without the body and its two content fields, even if a body was
    // passed.
    const bool get = StartsWithNoCase(requestLine, "GET");
    std::string t = requestLine + "\r\n";
    t += "Connection: Keep-Alive\r\n";
    t += "User-Agent:  KP_IEM_TEST/0.1 Test_Program/0.1\r\n";
    t += "Pragma: no-cache\r\n";
    t += "Host: " + host + ":" + std::to_string(port) + "\r\n";
    if (!get) t += "Content-type: application/x-www-form-urlencoded\r\n";
    t += "Accept: text/plain, */*\r\n";
    t += "Accept-Language: en\r\n";
    t += "Accept-Charset: iso-8859-1,*,utf-8\r\n";
    if (get) {
        t += "\r\n";
    } else {
        // Counts body_, already cut at a NUL, so the announced length equals the bytes sent.
        t += "Content-length: " + std::to_string(body_.size()) + "\r\n\r\n";
        t += body_;
    }
    request_.SetContent(t.data(), t.size());
}

long CRawHttpRequest::send(int port, const std::string& host, const std::string& requestLine,
                           const std::string& body, CByteBuffer& reply) {
    BuildRequest(port, host, requestLine, body);
    reply.Clear();

    in_addr addr{};
    // inet_pton takes only dotted IPv4 addresses, so a host name ends here with 0 and no lookup.
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr) != 1) return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;

    CByteBuffer got;
    bool connected = false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr = addr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS && WaitReady(fd, POLLOUT, timeoutMs_)) {
        // A writable socket only means that the connection attempt has ended; SO_ERROR tells
        // whether it succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }

    bool sent = connected;
    std::size_t off = 0;
    while (sent && off < request_.Length()) {
        // May take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed connection
        // into an error instead of a SIGPIPE that could end the calling program.
        const ssize_t w = ::send(fd, request_.Data() + off, request_.Length() - off, MSG_NOSIGNAL);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            sent = WaitReady(fd, POLLOUT, timeoutMs_);
        } else {
            sent = false;
        }
    }

    if (sent) {
        char chunk[4096];
        for (;;) {
            // What arrived before a time-out is kept and still evaluated below.
            if (!WaitReady(fd, POLLIN, timeoutMs_)) break; // time-out
            const ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
            if (r > 0) {
                got.Append(chunk, static_cast<std::size_t>(r));
                if (ReplyComplete(got)) break;
            } else if (r == 0) {
                break; // the server closed the connection
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);

    const std::size_t bodyAt = got.BodyOffset();
    // Without a complete head there is no body to return, and reply stays empty.
    if (bodyAt == std::string_view::npos) return 0;
    const std::string_view head = got.View().substr(0, bodyAt);
    const std::string_view rest = got.View().substr(bodyAt);
    if (IsChunked(head)) {
        std::string joined;
        if (DecodeChunkedBody(rest, joined)) {
            reply.SetContent(joined.data(), joined.size());
            return static_cast<long>(reply.Length());
        }
    }
    // Reached for unchunked replies and for chunked ones that could not be decoded to the end; the
    // latter are returned as received, chunk size lines included.
    reply.SetContent(rest.data(), rest.size());
    return static_cast<long>(reply.Length());
}
