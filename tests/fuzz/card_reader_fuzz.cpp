// The card reader's replies of any bytes, through the serial layer on a
// pseudo-terminal that stands in for the reader's cable: a stand-in reader
// takes each block the driver sends and answers with the next piece of the
// input. Every result is one of the documented codes and no reply is longer
// than its limit.

#include "native/kardo1/Kardo1.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPort = 0; // COM1

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        slave = ::ptsname(master);
    }
};

// Up to n bytes, each within ms of the one before; none once stop is readable
// (the driver call has returned).
std::size_t ReadN(int fd, int stop, std::uint8_t* out, std::size_t n, int ms) {
    std::size_t got = 0;
    while (got < n) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(p, 2, ms) <= 0 || !(p[0].revents & POLLIN)) break;
        ssize_t k = ::read(fd, out + got, n - got);
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    return got;
}

// The stand-in reader: for each block that comes it answers with the next
// piece of the script (a length byte, then that many bytes); a block that
// finds the script at its end is answered with one zero byte, which the
// driver takes for a reply cut short.
void Answer(int master, int stop, const std::vector<std::string>& pieces) {
    for (std::size_t i = 0;; ++i) {
        std::uint8_t head[3];
        if (ReadN(master, stop, head, 3, 3000) < 3) return;
        std::uint8_t rest[256];
        ReadN(master, stop, rest, static_cast<std::size_t>(head[2]) + 1, 200);
        const std::string reply = i < pieces.size() ? pieces[i] : std::string(1, '\0');
        const std::string& r = reply.empty() ? std::string(1, '\0') : reply;
        if (::write(master, r.data(), r.size()) < 0) return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Pty pty;
    static const bool ready = [] {
        setenv("VKR_SERIAL_PORTS", ("COM1=" + pty.slave).c_str(), 1);
        return init_reader(kPort) == 0;
    }();
    if (!ready) std::abort();
    if (size < 2) return 0;
    const int op = data[0] % 3;
    std::vector<std::string> pieces;
    for (std::size_t at = 1; at < size && pieces.size() < 2;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        pieces.emplace_back(reinterpret_cast<const char*>(data) + at + 1, n);
        at += 1 + n;
    }
    // A command long enough to need a second block when op says so.
    std::vector<unsigned char> command(data[0] & 0x80 ? 100 : 8, 0x5A);
    int stop[2];
    if (::pipe(stop) != 0) std::abort();
    std::thread reader(Answer, pty.master, stop[0], pieces);
    if (op == 0) {
        unsigned char reply[300];
        const int r = FreeSR(kPort, command.data(), static_cast<int>(command.size()), reply);
        if (!(r == -1 || r == -2 || (r >= -9 && r <= -6) || (r >= 0 && r <= 255))) std::abort();
    } else if (op == 1) {
        char io[600];
        std::memset(io, '0', sizeof io);
        unsigned char sw1 = 0, sw2 = 0;
        const int r = T1_apdu(kPort, 0x00, 0xB0, 0x00, 0x00, 0, io, 16, &sw1, &sw2);
        if (!(r == 0 || r == -10 || r == -1 || r == -2 || (r >= -9 && r <= -6))) std::abort();
    } else {
        char reply[600];
        const int r = sc_poll(kPort, reply, 0);
        if (r != 0 && r != -1) std::abort();
    }
    if (::write(stop[1], "x", 1) != 1) std::abort();
    reader.join();
    ::close(stop[0]);
    ::close(stop[1]);
    tcflush(pty.master, TCIOFLUSH);
    return 0;
}
