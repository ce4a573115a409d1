#pragma once
// A pseudo-terminal pair standing in for a serial cable: the driver opens the
// slave as its port, the test speaks on the master.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HexText.h"

namespace kardo1test {

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
    }
    ~PtyPair() {
        if (master_ >= 0) ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && !slave_.empty(); }
    int Master() const { return master_; }
    const std::string& Slave() const { return slave_; }

    void Write(const Bytes& b) const {
        std::size_t done = 0;
        while (done < b.size()) {
            ssize_t n = ::write(master_, b.data() + done, b.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Up to n bytes that come within ms of each other.
    Bytes Read(std::size_t n, int ms) const {
        Bytes out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) break;
            std::uint8_t buf[512];
            std::size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
            ssize_t got = ::read(master_, buf, want);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
};

} // namespace kardo1test
