#pragma once
// Serial devices on termios: the line settings a serial port takes (speed,
// format, flow control, modem lines), its queues and line errors.
//
// Every device call goes through one device interface, so that a test can
// stand in for the modem lines, the break and the error counters, which a
// pseudo-terminal does not have. The default device is the system's.
//
// Errors: no function throws; a failure returns false (or -1) and leaves the
// system's error number in errno.

#include <cstdint>
#include <string>

namespace vkr::serial {

// The line settings of a port, in the terms serial-port callers use.
struct LineSettings {
    std::uint32_t BaudRate = 9600;
    std::uint8_t ByteSize = 8; // 5 to 8
    std::uint8_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits = 0; // 0 one, 1 one and a half, 2 two
    bool Binary = true;
    bool Null = false; // discard NUL bytes
    bool OutxCtsFlow = false;
    bool OutxDsrFlow = false;
    std::uint8_t DtrControl = 1; // 0 off, 1 on, 2 handshake
    std::uint8_t RtsControl = 1; // 0 off, 1 on, 2 handshake
    bool OutX = false;           // XON/XOFF on output
    bool InX = false;            // XON/XOFF on input
    bool TxContinueOnXoff = true;
    bool DsrSensitivity = false;
    bool AbortOnError = false;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    std::uint16_t XonLim = 0;  // kept with the settings; termios has no counterpart
    std::uint16_t XoffLim = 0; // likewise
};

// The two values of the read time-outs termios has.
struct ReadTimeouts {
    std::uint8_t Min = 0;
    std::uint8_t Time = 0;
};

// Counts of line errors since the device was opened.
struct ErrorCounts {
    std::uint32_t Frame = 0, Overrun = 0, Parity = 0, Break = 0, BufferOverrun = 0;
};

// Modem line bits of GetModemLines / SetModemLines.
inline constexpr int kDtr = 0x002;
inline constexpr int kRts = 0x004;
inline constexpr int kCts = 0x020;
inline constexpr int kDcd = 0x040;
inline constexpr int kRi = 0x080;
inline constexpr int kDsr = 0x100;

class Device {
public:
    virtual ~Device() = default;
    // Opens a device for exclusive use, without making it the controlling
    // terminal, with reads that return at once: the descriptor or -1.
    virtual int Open(const std::string& path);
    virtual bool Close(int fd);
    virtual bool GetReadTimeouts(int fd, ReadTimeouts& out);
    virtual bool SetReadTimeouts(int fd, const ReadTimeouts& t);
    // Speed, format and flow control; then the DTR and RTS lines that the
    // settings switch on or off (a device without modem lines passes).
    virtual bool Apply(int fd, const LineSettings& s);
    virtual bool Flush(int fd);
    // Bytes waiting to be read, or waiting to go out.
    virtual bool InputQueue(int fd, int& count);
    virtual bool OutputQueue(int fd, int& count);
    // Reads without waiting: the count read, 0 when nothing waits, -1 on failure.
    virtual long Read(int fd, void* buf, unsigned long count);
    // Writes all count bytes, waiting while the output is full: the count
    // written, -1 on failure.
    virtual long Write(int fd, const void* buf, unsigned long count);
    // Waits up to ms milliseconds for input: true when there is some.
    virtual bool WaitReadable(int fd, int ms);
    virtual bool GetModemLines(int fd, int& bits);
    virtual bool SetModemLines(int fd, int bits, bool on);
    virtual bool SetBreak(int fd, bool on);
    virtual bool GetErrorCounts(int fd, ErrorCounts& out);
};

// The device all serial ports go through (the system's unless replaced).
Device& CurrentDevice();
// Replaces the device (nullptr: the system's again); the caller keeps it alive.
void SetDevice(Device* device);

} // namespace vkr::serial
