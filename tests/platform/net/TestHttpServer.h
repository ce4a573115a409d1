/*
 * Runs a loopback server in which an acceptor thread polls the listening socket and hands each
 * accepted connection to a thread of its own. That thread does the optional TLS handshake, reads
 * one request, records it, asks the handler for a reply, sends it and closes. One mutex guards the
 * recorded requests and the list of threads, but the handler runs outside it, so a handler that
 * touches shared test state must do its own locking. Set a handshake delay or TLS limit before the
 * client connects.
 */
#pragma once
// A small HTTP and HTTPS server on 127.0.0.1 for the network tests, with a
// test CA made by the test itself (openssl req / x509).
//
// Each connection is answered by a handler that decides the status, headers
// and body, and may announce more bytes than it sends, leave out the length,
// or send slowly.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vkrtest {

struct HttpSeen {
    // head is the request line and the headers without the blank line that ends them; body may be
    // shorter than announced if the client stopped sending.
    std::string method, path, version, head, body;
};

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers;
    std::string body;
    bool contentLength = true;
    // Ignored when contentLength is false. With announce 10 and the body "hello", the client is
    // promised five bytes that never come.
    long long announce = -1; // Content-Length to announce; -1: the body size
    // At 0 the body goes out in one piece and delayMs has no effect.
    int chunk = 0;           // send the body in pieces of this size...
    int delayMs = 0;         // ...with this pause before each piece
};

// Makes the files of a test CA and of one server certificate it signs (for
// the address 127.0.0.1) in folder: <name>-ca.pem, <name>-server.pem,
// <name>-server.key. True when openssl succeeded.
inline bool MakeTestCa(const std::string& folder, const std::string& name) {
    // Joined with no separator, so folder must end in a slash.
    const std::string p = folder + name;
    const std::string q = " >/dev/null 2>&1";
    std::string ext = p + "-ext.cnf";
    if (FILE* f = std::fopen(ext.c_str(), "w")) {
        std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", f);
        std::fclose(f);
    }
    // The order matters: the third command signs the request made by the second with the key and
    // certificate made by the first. The paths reach the shell unquoted, so they must hold no
    // spaces.
    const std::string cmds[] = {
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + p +
            "-ca.key -out " + p + "-ca.pem -days 2 -subj /CN=" + name + "-TestCA" + q,
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + p +
            "-server.key -out " + p + "-server.csr -subj /CN=127.0.0.1" + q,
        "openssl x509 -req -in " + p + "-server.csr -CA " + p + "-ca.pem -CAkey " + p +
            "-ca.key -CAcreateserial -out " + p + "-server.pem -days 2 -extfile " + ext + q,
    };
    for (const auto& c : cmds)
        if (std::system(c.c_str()) != 0) return false;
    return true;
}

// A listening TCP socket on 127.0.0.1 at a free port.
inline int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0 from the zero initialisation, so bind picks a free one and getsockname
    // below reads back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

class TestHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpSeen&)>;

    // certFile/keyFile empty: plain HTTP.
    explicit TestHttpServer(Handler h, const std::string& certFile = {}, const std::string& keyFile = {})
        : handler_(std::move(h)) {
        if (!certFile.empty()) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str());
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM);
        }
        // The socket already listens before the acceptor starts, so a client that connects as soon
        // as the constructor returns waits in the queue instead of being refused.
        fd_ = ListenOnLoopback(port_);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TestHttpServer() {
        stop_ = true;
        // The acceptor sees stop_ after at most one 50 ms poll. Once it is joined, nothing can add
        // to conns_ any more.
        acceptor_.join();
        // Swapped out so that the joins run without m_: a Serve thread that still has to record
        // its request needs that mutex, and holding it here would deadlock.
        std::vector<std::thread> ts;
        {
            std::lock_guard<std::mutex> l(m_);
            ts.swap(conns_);
        }
        for (auto& t : ts)
            t.join();
        ::close(fd_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<HttpSeen> Seen() {
        // Returns a copy made under the lock, because connection threads may still be appending.
        std::lock_guard<std::mutex> l(m_);
        return seen_;
    }
    // A pause after accepting a connection before the TLS handshake (a slow
    // handshake).
    void SetHandshakeDelayMs(int ms) { handshakeDelayMs_ = ms; }
    // A server that speaks no protocol newer than maxVersion (TLS1_VERSION,
    // TLS1_1_VERSION …), older ones included whatever the system's policy.
    void LimitTls(int maxVersion) {
        // Needs the HTTPS form of the server, since ctx_ is null for plain HTTP. The level drops
        // to 0 because higher ones can rule out the old signatures that TLS 1.0 and 1.1 depend on.
        SSL_CTX_set_security_level(ctx_, 0);
        SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, maxVersion);
    }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout brings the loop back to stop_ even when no client ever connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard<std::mutex> l(m_);
            conns_.emplace_back([this, c] { Serve(c); });
        }
    }

    // Reads or writes through TLS when on.
    long Io(SSL* ssl, int c, char* buf, std::size_t n, bool write) {
        if (ssl)
            return write ? SSL_write(ssl, buf, static_cast<int>(n)) : SSL_read(ssl, buf, static_cast<int>(n));
        // MSG_NOSIGNAL turns a write to a client that has gone away into an error return; without
        // it SIGPIPE could end the whole test process.
        return write ? ::send(c, buf, n, MSG_NOSIGNAL) : ::recv(c, buf, n, 0);
    }
    bool Send(SSL* ssl, int c, const std::string& s) {
        std::size_t off = 0;
        // One write may take only part of the data, so the loop goes on from off until all of it
        // is out. An empty string succeeds without a write.
        while (off < s.size()) {
            long w = Io(ssl, c, const_cast<char*>(s.data() + off), s.size() - off, true);
            if (w <= 0) return false;
            off += static_cast<std::size_t>(w);
        }
        return true;
    }

    void Serve(int c) {
        // Limits each wait for data, not the whole request, so a silent client cannot keep this
        // thread, and the destructor joining it, waiting forever.
        timeval tv{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = nullptr;
        if (ctx_) {
            if (handshakeDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(handshakeDelayMs_));
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            // A failed handshake ends here, before anything is recorded or the handler is called,
            // so a client that refuses the server leaves Seen() empty.
            if (SSL_accept(ssl) <= 0) {
                SSL_free(ssl);
                ::close(c);
                return;
            }
        }
        std::string in;
        char buf[4096];
        std::size_t headEnd;
        // Searches everything read so far, because the blank line may be split between two reads.
        // If the client stops before it arrives, the connection closes with no record and no
        // reply.
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            long r = Io(ssl, c, buf, sizeof buf, false);
            if (r <= 0) break;
            in.append(buf, static_cast<std::size_t>(r));
        }
        if (headEnd != std::string::npos) {
            HttpSeen s;
            s.head = in.substr(0, headEnd);
            // For "GET /x HTTP/1.1" sp1 is 3 and sp2 is 6, so the path is the two characters from
            // 4 and the version starts at 7. eol is npos when no header follows the request line.
            std::size_t sp1 = s.head.find(' '), sp2 = s.head.find(' ', sp1 + 1), eol = s.head.find("\r\n");
            s.method = s.head.substr(0, sp1);
            s.path = s.head.substr(sp1 + 1, sp2 - sp1 - 1);
            s.version = s.head.substr(sp2 + 1, eol == std::string::npos ? std::string::npos : eol - sp2 - 1);
            std::size_t want = 0;
            // The leading line break ties the match to the start of a header line. Only these two
            // spellings are found; with neither, want stays 0 and the body is whatever came along
            // with the head.
            for (const char* key : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
                std::size_t k = s.head.find(key);
                if (k != std::string::npos)
                    want = std::strtoul(s.head.c_str() + k + std::strlen(key), nullptr, 10);
            }
            s.body = in.substr(headEnd + 4);
            while (s.body.size() < want) {
                long r = Io(ssl, c, buf, sizeof buf, false);
                if (r <= 0) break;
                s.body.append(buf, static_cast<std::size_t>(r));
            }
            {
                // Recorded before the reply is sent, so a test that has received its answer finds
                // the request in Seen().
                std::lock_guard<std::mutex> l(m_);
                seen_.push_back(s);
            }
            HttpReply rep = handler_(s);
            std::string out = "HTTP/1.0 " + std::to_string(rep.status) + " " + rep.reason + "\r\n";
            for (const auto& h : rep.headers)
                out += h + "\r\n";
            if (rep.contentLength)
                out += "Content-Length: " +
                       std::to_string(rep.announce >= 0 ? rep.announce
                                                        : static_cast<long long>(rep.body.size())) +
                       "\r\n";
            out += "Connection: close\r\n\r\n";
            bool ok = Send(ssl, c, out);
            if (rep.chunk <= 0) {
                ok = ok && Send(ssl, c, rep.body);
            } else {
                // A body of 12 bytes with chunk 5 goes out as 5, 5 and 2, with the pause before
                // the first piece too. Checking stop_ between pieces lets the destructor cut a
                // slow reply short.
                for (std::size_t off = 0; ok && off < rep.body.size() && !stop_; off += rep.chunk) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(rep.delayMs));
                    ok = Send(ssl, c, rep.body.substr(off, static_cast<std::size_t>(rep.chunk)));
                }
            }
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(c);
    }

    Handler handler_;
    // Null means plain HTTP; Url and Serve both choose by it.
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakeDelayMs_{0};
    std::thread acceptor_;
    std::mutex m_;
    std::vector<std::thread> conns_;
    std::vector<HttpSeen> seen_;
};

} // namespace vkrtest
