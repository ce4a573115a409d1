/*
 * Drives a serial line through Linux terminal requests on a plain file descriptor. Open returns
 * the descriptor that the other Device calls take, Apply turns a set of line settings into kernel
 * flags, and Read, Write and WaitReadable move the bytes on a descriptor that is kept
 * non-blocking. Failing system calls leave their reason in errno. The one piece of shared state is
 * the pointer behind CurrentDevice, which SetDevice can turn to another Device.
 */
#include "platform/win/SerialLine.h"

// The kernel's own termios (termios2) is used so that any speed can be set,
// not only the standard ones; it cannot be mixed with the C library's
// <termios.h> in one file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vkr::serial {

namespace {

bool GetLine(int fd, termios2& t) {
    return ::ioctl(fd, TCGETS2, &t) == 0;
}

bool SetLine(int fd, const termios2& t) {
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

// A device without modem control lines (a pseudo-terminal, some adapters)
// refuses these requests; that is no failure of the settings.
bool LineMissing() {
    return errno == ENOTTY || errno == EINVAL;
}

// Gives a refused argument the same shape as a failed system call, false with errno set.
bool Fail(int err) {
    errno = err;
    return false;
}

Device gSystemDevice;
Device* gDevice = &gSystemDevice;

} // namespace

int Device::Open(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal and stays in force afterwards,
    // which is why Read and Write handle EAGAIN. O_NOCTTY keeps the line from becoming the
    // process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0) {
        // The reason is saved before close, which may overwrite errno.
        int err = ::isatty(fd) ? errno : ENOTTY;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool Device::Close(int fd) {
    return ::close(fd) == 0;
}

bool Device::GetReadTimeouts(int fd, ReadTimeouts& out) {
    termios2 t{};
    if (!GetLine(fd, t)) return false;
    out.Min = t.c_cc[VMIN];
    out.Time = t.c_cc[VTIME];
    return true;
}

bool Device::SetReadTimeouts(int fd, const ReadTimeouts& rt) {
    termios2 t{};
    // The current settings are read first so that only the two timing values change; Apply in turn
    // leaves these two alone. VTIME counts tenths of a second.
    if (!GetLine(fd, t)) return false;
    t.c_cc[VMIN] = rt.Min;
    t.c_cc[VTIME] = rt.Time;
    return SetLine(fd, t);
}

bool Device::Apply(int fd, const LineSettings& s) {
    // All arguments are checked before the line is touched, so refused settings change nothing.
    if (s.BaudRate == 0) return Fail(EINVAL);
    tcflag_t size = 0;
    switch (s.ByteSize) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return Fail(EINVAL);
    }
    tcflag_t parity = 0;
    switch (s.Parity) {
    case 0:
        break;
    case 1:
        parity = PARENB | PARODD;
        break;
    case 2:
        parity = PARENB;
        break;
    case 3:
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), and without PARODD it
        // is 0 (space).
        parity = PARENB | PARODD | CMSPAR;
        break;
    case 4:
        parity = PARENB | CMSPAR;
        break;
    default:
        return Fail(EINVAL);
    }
    if (s.StopBits > 2) return Fail(EINVAL);

    termios2 t{};
    if (!GetLine(fd, t)) return false;
    // Switches off the translations, echo, line editing and signal characters of a terminal, so
    // that bytes pass unchanged; software flow control is put back only where asked for.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    if (s.OutX) t.c_iflag |= IXON;
    if (s.InX) t.c_iflag |= IXOFF;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    // BOTHER, given for output and, shifted, for input, tells the kernel to take the speeds from
    // c_ospeed and c_ispeed as plain numbers. CLOCAL ignores the carrier line and CREAD enables
    // receiving.
    t.c_cflag |= CREAD | CLOCAL | size | parity | BOTHER | (BOTHER << IBSHIFT);
    if (s.StopBits != 0) t.c_cflag |= CSTOPB; // one and a half stop bits are sent as two
    if (s.OutxCtsFlow || s.RtsControl == 2) t.c_cflag |= CRTSCTS;
    t.c_ispeed = t.c_ospeed = s.BaudRate;
    t.c_cc[VSTART] = static_cast<cc_t>(s.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.XoffChar);
    if (!SetLine(fd, t)) return false;

    // Runs after the speed and format are in force. LineMissing reads the errno of the request
    // that has just failed, so no other call may come between them.
    auto line = [&](int bit, std::uint8_t control) {
        if (control == 2 && bit == kRts) return true; // the handshake drives it
        if (SetModemLines(fd, bit, control != 0)) return true;
        return LineMissing();
    };
    return line(kDtr, s.DtrControl) && line(kRts, s.RtsControl);
}

bool Device::Flush(int fd) {
    return ::ioctl(fd, TCFLSH, TCIOFLUSH) == 0;
}

bool Device::InputQueue(int fd, int& count) {
    return ::ioctl(fd, FIONREAD, &count) == 0;
}

bool Device::OutputQueue(int fd, int& count) {
    return ::ioctl(fd, TIOCOUTQ, &count) == 0;
}

long Device::Read(int fd, void* buf, unsigned long count) {
    for (;;) {
        ssize_t n = ::read(fd, buf, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // An empty queue is reported as 0 bytes, not as an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

long Device::Write(int fd, const void* buf, unsigned long count) {
    const char* p = static_cast<const char*>(buf);
    unsigned long done = 0;
    // Goes on until all bytes are handed over: if 6 of 10 are taken, the next write starts at p +
    // 6 with 4 left. A full queue is waited for without a time limit. On -1, earlier bytes may
    // already have been accepted.
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<unsigned long>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd w{fd, POLLOUT, 0};
            if (::poll(&w, 1, -1) < 0 && errno != EINTR) return -1;
            continue;
        }
        return -1;
    }
    return static_cast<long>(done);
}

bool Device::WaitReadable(int fd, int ms) {
    using Clock = std::chrono::steady_clock;
    // A fixed end time keeps signals from stretching the wait: of 500 ms, an interruption after
    // 200 leaves about 300 for the next poll. A negative ms only looks once.
    auto end = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd r{fd, POLLIN, 0};
        int n = ::poll(&r, 1, left > 0 ? static_cast<int>(left) : 0);
        // A hang-up or line error also counts as readable, so that the caller goes on to Read and
        // meets it there.
        if (n > 0) return (r.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool Device::GetModemLines(int fd, int& bits) {
    return ::ioctl(fd, TIOCMGET, &bits) == 0;
}

bool Device::SetModemLines(int fd, int bits, bool on) {
    // These requests set or clear just the given bits, so DTR and RTS can be switched without
    // disturbing each other.
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool Device::SetBreak(int fd, bool on) {
    return ::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0;
}

bool Device::GetErrorCounts(int fd, ErrorCounts& out) {
    // The driver keeps running totals, so new errors are the difference between two calls.
    serial_icounter_struct c{};
    if (::ioctl(fd, TIOCGICOUNT, &c) != 0) return false;
    out.Frame = static_cast<std::uint32_t>(c.frame);
    out.Overrun = static_cast<std::uint32_t>(c.overrun);
    out.Parity = static_cast<std::uint32_t>(c.parity);
    out.Break = static_cast<std::uint32_t>(c.brk);
    out.BufferOverrun = static_cast<std::uint32_t>(c.buf_overrun);
    return true;
}

Device& CurrentDevice() {
    return *gDevice;
}

void SetDevice(Device* device) {
    // The device is borrowed, not owned, and must outlive its use here; null brings back the
    // system device.
    gDevice = device ? device : &gSystemDevice;
}

} // namespace vkr::serial
