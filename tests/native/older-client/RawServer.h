#pragma once
// A plain TCP server on 127.0.0.1 for the older client's tests: each
// connection gets the request it sent recorded and is answered by a handler
// that writes raw bytes and decides when to close.

#include "platform/net/TestHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorntest {

class RawServer {
public:
    // Gets the connection and what was read of the request (up to the end of
    // its head and its Content-length); writes the reply itself.
    using Handler = std::function<void(int fd, const std::string& request)>;

    explicit RawServer(Handler h) : handler_(std::move(h)) {
        fd_ = vkrtest::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Loop(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

    static void Write(int fd, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            ssize_t w = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return;
            off += static_cast<std::size_t>(w);
        }
    }
    // Waits up to ms for the peer to close; true when it did.
    static bool PeerClosed(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        return ::recv(fd, &c, 1, 0) == 0;
    }

private:
    void Loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            std::string req = ReadRequest(c);
            {
                std::lock_guard<std::mutex> l(m_);
                requests_.push_back(req);
            }
            handler_(c, req);
            ::close(c);
        }
    }
    static std::string ReadRequest(int c) {
        std::string req;
        char buf[4096];
        for (;;) {
            std::size_t head = req.find("\r\n\r\n");
            if (head != std::string::npos) {
                std::size_t want = 0;
                std::size_t cl = req.find("Content-length: ");
                if (cl != std::string::npos && cl < head) want = std::stoul(req.substr(cl + 16));
                if (req.size() >= head + 4 + want) return req;
            }
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return req;
            ssize_t r = ::recv(c, buf, sizeof buf, 0);
            if (r <= 0) return req;
            req.append(buf, static_cast<std::size_t>(r));
        }
    }

    Handler handler_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> requests_;
};

} // namespace qorntest
