// The serial-port layer of the card-reader driver: sixteen port entries on
// the serial devices of platform/win/SerialLine.

#include "native/kardo1/Kardo1.h"
#include "native/kardo1/SioPorts.h"
#include "platform/win/SerialLine.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

using vkr::serial::CurrentDevice;
using vkr::serial::ErrorCounts;
using vkr::serial::LineSettings;
using vkr::serial::ReadTimeouts;

constexpr int kPorts = 16;
constexpr std::uint8_t kDtrRaised = 1;
constexpr std::uint8_t kRtsRaised = 2;

// A negative Fd marks a closed port. Line holds the settings last accepted by the device, and
// changes start from a copy of it. Saved holds the read time-outs found at opening, for SioDone to
// put back.
struct PortEntry {
    int Fd = -1;
    std::uint8_t LineFlags = 0;
    std::uint8_t PushedBack = 0; // 0: none
    LineSettings Line;
    ReadTimeouts Saved;
    ErrorCounts Errors; // the counts at the last look, to tell new errors
};

PortEntry gPorts[kPorts];
int gLastError = 0;
int gStatusWord = 0; // reported by SioDebug; nothing sets it

// 0 when the port can be used, else its code.
int Check(int port) {
    // The range is tested first because the next line uses port as an index.
    if (port < 0 || port >= kPorts) return SIO_BAD_PORT;
    if (gPorts[port].Fd < 0) return SIO_NOT_OPEN;
    return 0;
}

int SystemError() {
    // errno must be read before any other call can change it, so this has to come straight after
    // the failing device call.
    gLastError = errno;
    return SIO_SYSTEM_ERROR;
}

// Raises DTR and RTS again where SioDTR / SioRTS raised them.
void RaiseFlaggedLines(PortEntry& e) {
    auto& dev = CurrentDevice();
    if (e.LineFlags & kDtrRaised) dev.SetModemLines(e.Fd, vkr::serial::kDtr, true);
    if (e.LineFlags & kRtsRaised) dev.SetModemLines(e.Fd, vkr::serial::kRts, true);
}

// Applies changed line settings, keeping the old ones when the device
// refuses (and, where asked, the system's error for SioWinError).
bool ApplyLine(PortEntry& e, const LineSettings& next, bool keepError = true) {
    if (!CurrentDevice().Apply(e.Fd, next)) {
        // The error is taken before the old settings are applied again, as that second call may
        // change errno.
        if (keepError) gLastError = errno;
        CurrentDevice().Apply(e.Fd, e.Line);
        return false;
    }
    e.Line = next;
    return true;
}

// result is the value reported for a raised line. A line that is down and a failed query both give
// 0.
int ModemBit(int port, int line, int result) {
    if (int c = Check(port)) return c;
    int bits = 0;
    if (!CurrentDevice().GetModemLines(gPorts[port].Fd, bits)) return 0;
    return (bits & line) ? result : 0;
}

// Commands are 'S' to raise, 'C' to drop and 'R' to report. The flag changes only after the device
// has accepted the change, so it records the last successful command. 'R' returns that flag (1 for
// DTR, 2 for RTS) without asking the device.
int LineCommand(int port, int command, int line, std::uint8_t flag) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    switch (command) {
    case 'S':
        if (!CurrentDevice().SetModemLines(e.Fd, line, true)) return 0;
        e.LineFlags |= flag;
        return 1;
    case 'C':
        if (!CurrentDevice().SetModemLines(e.Fd, line, false)) return 0;
        e.LineFlags &= static_cast<std::uint8_t>(~flag);
        return 1;
    case 'R':
        return e.LineFlags & flag;
    default:
        return SIO_BAD_COMMAND;
    }
}

} // namespace

namespace kardo1 {

std::string PortDevice(int port) {
    std::string name = "COM" + std::to_string(port + 1);
    if (const char* map = std::getenv("VKR_SERIAL_PORTS")) {
        std::string list = map;
        std::size_t at = 0;
        // Take port 1 and the list "COM1=/dev/ttyUSB0;COM2=/dev/ttyUSB1". The name is COM2, the
        // first item differs, at moves to 18 behind the semicolon, and the second item yields
        // /dev/ttyUSB1. Once end reaches the list's size, at becomes one more and the loop ends.
        while (at <= list.size()) {
            std::size_t end = list.find(';', at);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(at, end - at);
            std::size_t eq = item.find('=');
            // The equals sign must come right after the name, which keeps COM1 from matching an
            // entry for COM10. Case is ignored, and the first match wins.
            if (eq != std::string::npos && eq == name.size() &&
                strncasecmp(item.c_str(), name.c_str(), name.size()) == 0)
                return item.substr(eq + 1);
            at = end + 1;
        }
    }
    return "/dev/ttyS" + std::to_string(port);
}

int ReadByteWithin(int port, int ms) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the deadline right when the system time is changed.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The read comes before the time check, so a byte already waiting is returned even with ms
        // at 0. Port errors also leave at once, since only SIO_NO_DATA leads to waiting.
        int b = SioGetc(port);
        if (b != SIO_NO_DATA) return b;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return SIO_NO_DATA;
        // The result is not needed: whether input came or the wait ended early, the next turn
        // reads again and works out the time left.
        CurrentDevice().WaitReadable(gPorts[port].Fd, static_cast<int>(left));
    }
}

bool WaitInput(int port, int ms) {
    if (Check(port)) return false;
    // The pushed-back byte lives in the port entry and the device knows nothing of it, so it has
    // to be tested apart.
    if (gPorts[port].PushedBack) return true;
    int waiting = 0;
    if (CurrentDevice().InputQueue(gPorts[port].Fd, waiting) && waiting > 0) return true;
    return CurrentDevice().WaitReadable(gPorts[port].Fd, ms);
}

} // namespace kardo1

extern "C" {

// Opens the port and brings it to a known state. A port already open is refused with EBUSY, so
// SioDone must come before a second call.
int SioReset(int port, int inQueue, int outQueue) {
    (void)outQueue; // the system sizes its own queues
    if (port < 0 || port >= kPorts) return SIO_BAD_PORT;
    PortEntry& e = gPorts[port];
    if (e.Fd >= 0) {
        gLastError = EBUSY;
        return SIO_SYSTEM_ERROR;
    }
    auto& dev = CurrentDevice();
    int fd = dev.Open(kardo1::PortDevice(port));
    if (fd < 0) return SystemError();
    e.Fd = fd;

    LineSettings s;
    s.BaudRate = 9600;
    s.ByteSize = 8;
    s.Parity = 2;
    s.StopBits = 0;
    s.DtrControl = 1;
    s.RtsControl = 1;
    // The flow-control limits follow the requested input queue: 400 gives 100, anything above 512
    // gives 128, and zero or less gives 0.
    int limit = inQueue > 512 ? 128 : (inQueue > 0 ? inQueue / 4 : 0);
    s.XonLim = s.XoffLim = static_cast<std::uint16_t>(limit);

    // The chain stops at the first failure, so errno still belongs to that step. The old time-outs
    // are read before the new ones are set, or SioDone would have nothing to restore.
    bool ok = dev.GetReadTimeouts(fd, e.Saved) && dev.Apply(fd, s) && dev.Flush(fd) &&
              dev.SetReadTimeouts(fd, ReadTimeouts{0, 0});
    if (!ok) {
        // A port that cannot be set up is not left open.
        int code = SystemError();
        dev.Close(fd);
        e.Fd = -1;
        return code;
    }
    e.Line = s;
    ErrorCounts now;
    // Errors counted before opening become the baseline, so SioStatus does not report them.
    if (dev.GetErrorCounts(fd, now)) e.Errors = now;
    return 0;
}

int SioDone(int port) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    auto& dev = CurrentDevice();
    dev.SetReadTimeouts(e.Fd, e.Saved);
    int fd = e.Fd;
    // The entry is marked closed before the device call, so the port can be opened again even when
    // Close reports failure, which is returned as 0.
    e.Fd = -1;
    return dev.Close(fd) ? 1 : 0;
}

int SioParms(int port, int parity, int stopBits, int dataBits) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    // All three values are checked before any is used, so a bad one leaves the line untouched and
    // sets EINVAL for SioWinError.
    if (parity < 0 || parity > 4 || stopBits < 0 || stopBits > 2 || dataBits < 5 || dataBits > 8) {
        gLastError = EINVAL;
        return SIO_SYSTEM_ERROR;
    }
    LineSettings next = e.Line;
    next.Parity = static_cast<std::uint8_t>(parity);
    next.StopBits = static_cast<std::uint8_t>(stopBits);
    next.ByteSize = static_cast<std::uint8_t>(dataBits);
    if (!ApplyLine(e, next)) return SIO_SYSTEM_ERROR;
    RaiseFlaggedLines(e);
    return 0;
}

// Codes 0 to 9 pick from the table, larger values are the speed itself: 5 and 9600 both give 9600
// baud. Returns 1 when set and 0 when not; a refused speed does not change the error SioWinError
// reports.
int SioBaud(int port, int code) {
    static const std::uint32_t kSpeeds[10] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (int c = Check(port)) return c;
    if (code < 0) return 0;
    PortEntry& e = gPorts[port];
    LineSettings next = e.Line;
    next.BaudRate = code < 10 ? kSpeeds[code] : static_cast<std::uint32_t>(code);
    return ApplyLine(e, next, false) ? 1 : 0;
}

// An unknown mode applies the present settings once more and changes nothing in them.
int SioFlow(int port, int mode) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    LineSettings next = e.Line;
    switch (mode) {
    case 'H':
        next.OutxCtsFlow = true;
        next.RtsControl = 2;
        next.OutX = next.InX = false;
        break;
    case 'S':
        next.OutxCtsFlow = false;
        next.RtsControl = 0;
        next.OutX = next.InX = true;
        break;
    case 'N':
        next.OutxCtsFlow = false;
        next.RtsControl = 0;
        next.OutX = next.InX = false;
        break;
    default:
        break;
    }
    if (!ApplyLine(e, next)) return SIO_SYSTEM_ERROR;
    RaiseFlaggedLines(e);
    return 0;
}

int SioPutc(int port, int byte) {
    if (int c = Check(port)) return c;
    char b = static_cast<char>(byte);
    if (CurrentDevice().Write(gPorts[port].Fd, &b, 1) != 1) return SystemError();
    return 0;
}

// The count returned may be smaller than the count asked for; the caller has to send the rest.
int SioPuts(int port, const char* buffer, int count) {
    if (int c = Check(port)) return c;
    if (!buffer || count <= 0) return 0;
    long n = CurrentDevice().Write(gPorts[port].Fd, buffer, static_cast<unsigned long>(count));
    if (n < 0) return SystemError();
    return static_cast<int>(n);
}

int SioGetc(int port) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    if (e.PushedBack) {
        int b = e.PushedBack;
        e.PushedBack = 0;
        return b;
    }
    // Reading into an unsigned byte keeps 0xFF as 255, apart from the negative codes.
    unsigned char b = 0;
    long n = CurrentDevice().Read(e.Fd, &b, 1);
    if (n < 0) return SystemError();
    if (n == 0) return SIO_NO_DATA;
    return b;
}

int SioGets(int port, char* buffer, int count) {
    if (int c = Check(port)) return c;
    if (!buffer || count <= 0) return 0;
    PortEntry& e = gPorts[port];
    // A pushed-back byte is returned alone, even when more input is waiting, so a result of 1 does
    // not mean the queue is empty. No input gives 0 here, not SIO_NO_DATA.
    if (e.PushedBack) {
        buffer[0] = static_cast<char>(e.PushedBack);
        e.PushedBack = 0;
        return 1;
    }
    long n = CurrentDevice().Read(e.Fd, buffer, static_cast<unsigned long>(count));
    if (n < 0) return SystemError();
    return static_cast<int>(n);
}

// There is one slot: a second byte replaces the first, and since 0 marks the slot empty, pushing
// back 0 clears it.
int SioUnGetc(int port, int byte) {
    if (int c = Check(port)) return c;
    gPorts[port].PushedBack = static_cast<std::uint8_t>(byte);
    return 0;
}

int SioRxClear(int port) {
    if (int c = Check(port)) return c;
    // SioGetc also takes the pushed-back byte, so that goes too. A read error ends the loop like
    // an empty queue does.
    while (SioGetc(port) >= 0) {
    }
    return 0;
}

int SioTxClear(int port) {
    if (int c = Check(port)) return c;
    return 0;
}

int SioRxQue(int port) {
    if (int c = Check(port)) return c;
    int n = 0;
    return CurrentDevice().InputQueue(gPorts[port].Fd, n) ? n : 0;
}

int SioTxQue(int port) {
    if (int c = Check(port)) return c;
    int n = 0;
    return CurrentDevice().OutputQueue(gPorts[port].Fd, n) ? n : 0;
}

// Reports which error counts changed since the last look. If the parity count went from 3 to 5,
// this call returns 0x04 and the next one 0.
int SioStatus(int port, int mask) {
    if (int c = Check(port)) return c;
    PortEntry& e = gPorts[port];
    ErrorCounts now;
    if (!CurrentDevice().GetErrorCounts(e.Fd, now)) return 0;
    int bits = 0;
    if (now.BufferOverrun != e.Errors.BufferOverrun) bits |= 0x01;
    if (now.Overrun != e.Errors.Overrun) bits |= 0x02;
    if (now.Parity != e.Errors.Parity) bits |= 0x04;
    if (now.Frame != e.Errors.Frame) bits |= 0x08;
    if (now.Break != e.Errors.Break) bits |= 0x10;
    // All counts are taken over, so errors hidden by mask are not reported by a later call either.
    e.Errors = now;
    return bits & mask;
}

int SioDTR(int port, int command) {
    return LineCommand(port, command, vkr::serial::kDtr, kDtrRaised);
}

int SioRTS(int port, int command) {
    return LineCommand(port, command, vkr::serial::kRts, kRtsRaised);
}

int SioCTS(int port) {
    return ModemBit(port, vkr::serial::kCts, 0x10);
}

int SioDSR(int port) {
    return ModemBit(port, vkr::serial::kDsr, 0x20);
}

int SioRI(int port) {
    return ModemBit(port, vkr::serial::kRi, 0x40);
}

int SioDCD(int port) {
    return ModemBit(port, vkr::serial::kDcd, 0x80);
}

// 'A' starts a break and 'C' ends it, each giving 1 when the device agrees. 'D' returns 0 without
// touching the device.
int SioBrkSig(int port, int command) {
    if (int c = Check(port)) return c;
    switch (command) {
    case 'A':
        return CurrentDevice().SetBreak(gPorts[port].Fd, true) ? 1 : 0;
    case 'C':
        return CurrentDevice().SetBreak(gPorts[port].Fd, false) ? 1 : 0;
    case 'D':
        return 0;
    default:
        return SIO_BAD_COMMAND;
    }
}

int SioRead(int port, int offset) {
    (void)offset;
    if (int c = Check(port)) return c;
    // Processor port input needs privileges a program does not have here.
    gLastError = EOPNOTSUPP;
    return SIO_SYSTEM_ERROR;
}

int SioInfo(int what) {
    switch (what) {
    case 'V':
    case '3':
        return 34;
    case 'I':
        return 1;
    case '?':
        return 0;
    default:
        return -1;
    }
}

// The text is cut to size - 1 characters and always terminated. The code is returned even without
// a buffer, and a successful call elsewhere does not reset it.
int SioWinError(char* buffer, int size) {
    if (buffer && size > 0) {
        const char* text = std::strerror(gLastError);
        std::size_t n = std::strlen(text);
        if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return gLastError;
}

int SioDebug(int port) {
    (void)port;
    return gStatusWord;
}

} // extern "C"
