// The driver's serial layer on a pseudo-terminal. Modem lines, the break and
// line errors go through a stand-in device, as a pseudo-terminal has none.
#include "PtyPair.h"
#include "native/kardo1/Kardo1.h"
#include "platform/win/SerialLine.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kardo1test::Bytes;
using kardo1test::PtyPair;
namespace serial = vkr::serial;

namespace {

// The tests call the Sio functions on port 2, which the fixture maps through VKR_SERIAL_PORTS to
// the slave of a new pseudo-terminal, while the test reads and writes on the master. A device put
// under the driver records settings, closes and line switches, and refuses them when told to.
// Results are therefore judged by return codes, by what the device recorded and by the bytes on
// the master. Map and device must be in place before a port opens, and the port closes while that
// device is still installed.
constexpr int kPort = 2; // COM3

// The system device underneath; modem lines, break and error counters are
// the test's, and applying settings or opening can be made to fail.
class LineStandIn : public serial::Device {
public:
    // Keeps the descriptor so that tests can question the real terminal by ioctl and match it
    // against the closed ones.
    int Open(const std::string& path) override {
        LastFd = serial::Device::Open(path);
        return LastFd;
    }
    bool Close(int fd) override {
        Closed.push_back(fd);
        return serial::Device::Close(fd);
    }
    bool Apply(int fd, const serial::LineSettings& s) override {
        // The refusal comes before the recording, so Applied.back() stays the last settings handed
        // to the real device. EIO is the code the tests then expect from SioWinError.
        if (FailApply) {
            errno = EIO;
            return false;
        }
        Applied.push_back(s);
        return serial::Device::Apply(fd, s);
    }
    // FailLines has no effect here: lines can still be read when they cannot be switched.
    bool GetModemLines(int, int& bits) override {
        bits = Lines;
        return true;
    }
    bool SetModemLines(int, int bits, bool on) override {
        if (FailLines) return false;
        // A refused switch leaves both Lines and the log untouched. With Lines at 6, switching bit
        // 2 off gives 6 & ~2 = 4 and logs "-2".
        Lines = on ? (Lines | bits) : (Lines & ~bits);
        LineCalls.push_back((on ? "+" : "-") + std::to_string(bits));
        return true;
    }
    bool SetBreak(int, bool on) override {
        if (FailLines) return false;
        Break = on;
        return true;
    }
    // Hands out running totals and does not reset them, so a caller that wants only new errors has
    // to compare with its previous look.
    bool GetErrorCounts(int, serial::ErrorCounts& out) override {
        out = Counts;
        return true;
    }

    int LastFd = -1;
    std::vector<int> Closed;
    std::vector<serial::LineSettings> Applied;
    std::vector<std::string> LineCalls;
    bool FailApply = false, FailLines = false, Break = false;
    int Lines = 0;
    serial::ErrorCounts Counts;
};

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        // Replaced for each test, since each has its own slave name. COM1, port 0, names a missing
        // path on purpose, for the test of a failing open.
        setenv("VKR_SERIAL_PORTS", ("COM1=/nonexistent/tty;COM3=" + pty.Slave()).c_str(), 1);
        serial::SetDevice(&dev);
    }
    void TearDown() override {
        // Closing comes first so that it still goes through dev; the device is then taken out
        // before dev is destroyed with the fixture. Where a test left the port closed, the result
        // is simply ignored.
        SioDone(kPort);
        serial::SetDevice(nullptr);
    }
    // A failed ASSERT_EQ leaves only this helper; the calling test is marked failed but runs on.
    void Open(int inQueue = 1024) { ASSERT_EQ(SioReset(kPort, inQueue, 1024), 0); }

    PtyPair pty;
    LineStandIn dev;
};

TEST_F(SerialPortTest, EveryPortFunctionChecksThePortNumberAndThatItIsOpen) {
    // SioReset is not in the table because on port 2 it would open the port, and the later entries
    // would no longer see SIO_NOT_OPEN.
    const std::vector<std::pair<const char*, std::function<int(int)>>> calls = {
        {"SioDone", [](int p) { return SioDone(p); }},
        {"SioParms", [](int p) { return SioParms(p, 2, 0, 8); }},
        {"SioBaud", [](int p) { return SioBaud(p, 5); }},
        {"SioFlow", [](int p) { return SioFlow(p, 'N'); }},
        {"SioPutc", [](int p) { return SioPutc(p, 'x'); }},
        {"SioPuts", [](int p) { return SioPuts(p, "ab", 2); }},
        {"SioGetc", [](int p) { return SioGetc(p); }},
        {"SioGets",
         [](int p) {
             char b[4];
             return SioGets(p, b, 4);
         }},
        {"SioUnGetc", [](int p) { return SioUnGetc(p, 1); }},
        {"SioRxClear", [](int p) { return SioRxClear(p); }},
        {"SioTxClear", [](int p) { return SioTxClear(p); }},
        {"SioRxQue", [](int p) { return SioRxQue(p); }},
        {"SioTxQue", [](int p) { return SioTxQue(p); }},
        {"SioStatus", [](int p) { return SioStatus(p, 0xFF); }},
        {"SioDTR", [](int p) { return SioDTR(p, 'R'); }},
        {"SioRTS", [](int p) { return SioRTS(p, 'R'); }},
        {"SioCTS", [](int p) { return SioCTS(p); }},
        {"SioDSR", [](int p) { return SioDSR(p); }},
        {"SioRI", [](int p) { return SioRI(p); }},
        {"SioDCD", [](int p) { return SioDCD(p); }},
        {"SioBrkSig", [](int p) { return SioBrkSig(p, 'D'); }},
        {"SioRead", [](int p) { return SioRead(p, 0); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(16), SIO_BAD_PORT);
        EXPECT_EQ(call(-1), SIO_BAD_PORT);
        // The fixture opens nothing, so a valid number must still be told apart from a bad one.
        EXPECT_EQ(call(kPort), SIO_NOT_OPEN);
    }
    EXPECT_EQ(SioReset(16, 1024, 1024), SIO_BAD_PORT);
    EXPECT_EQ(SioReset(-1, 1024, 1024), SIO_BAD_PORT);
}

TEST_F(SerialPortTest, ResetAppliesTheReaderLineAndTheFlowLimitsOfTheInputQueue) {
    Open(1024);
    ASSERT_EQ(dev.Applied.size(), 1u);
    const serial::LineSettings& s = dev.Applied.back();
    EXPECT_EQ(s.BaudRate, 9600u);
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.Parity, 2);
    EXPECT_EQ(s.StopBits, 0);
    EXPECT_FALSE(s.OutxCtsFlow || s.OutxDsrFlow || s.OutX || s.InX || s.Null);
    EXPECT_EQ(s.DtrControl, 1);
    EXPECT_EQ(s.RtsControl, 1);
    EXPECT_EQ(s.XonChar, 0x11);
    EXPECT_EQ(s.XoffChar, 0x13);
    EXPECT_EQ(s.XonLim, 128);
    EXPECT_EQ(s.XoffLim, 128);
    // The line is raised by the settings, not recorded as raised by SioDTR.
    EXPECT_EQ(dev.Lines & (serial::kDtr | serial::kRts), serial::kDtr | serial::kRts);
    EXPECT_EQ(SioDTR(kPort, 'R'), 0);

    // The real device took speed and raw mode (a pseudo-terminal keeps no
    // parity, so the format is seen above only).
    termios2 t{};
    // LastFd is the driver's own descriptor, and termios2 holds the speed as a plain number that
    // can be compared with 9600.
    ASSERT_EQ(ioctl(dev.LastFd, TCGETS2, &t), 0);
    EXPECT_EQ(t.c_ospeed, 9600u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    // With VMIN and VTIME both 0 a read returns at once even when no byte is waiting, which keeps
    // SioGetc from blocking.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // A second reset of an open port is refused and leaves it usable.
    EXPECT_EQ(SioReset(kPort, 1024, 1024), SIO_SYSTEM_ERROR);
    // Without a buffer SioWinError still returns the code; the text is optional.
    EXPECT_EQ(SioWinError(nullptr, 0), EBUSY);
    EXPECT_EQ(SioPutc(kPort, 'k'), 0);
    EXPECT_EQ(pty.Read(1, 500), Bytes{'k'});

    EXPECT_EQ(SioDone(kPort), 1);
    EXPECT_EQ(SioGetc(kPort), SIO_NOT_OPEN);
    // A different queue size shows that the limits follow it. Both results agree with a quarter of
    // the queue, held to 128: 400 / 4 = 100, while 1024 / 4 = 256 is cut to 128.
    Open(400);
    EXPECT_EQ(dev.Applied.back().XonLim, 100);
    EXPECT_EQ(dev.Applied.back().XoffLim, 100);
}

TEST_F(SerialPortTest, AFailedResetClosesThePortAndKeepsTheSystemError) {
    dev.FailApply = true;
    EXPECT_EQ(SioReset(kPort, 1024, 1024), SIO_SYSTEM_ERROR);
    // Exactly one close, of the descriptor just opened: a failed reset neither leaks it nor closes
    // it twice.
    ASSERT_EQ(dev.Closed.size(), 1u);
    EXPECT_EQ(dev.Closed[0], dev.LastFd);
    EXPECT_EQ(SioGetc(kPort), SIO_NOT_OPEN);
    char text[256] = {};
    EXPECT_EQ(SioWinError(text, sizeof text), EIO);
    EXPECT_STREQ(text, std::strerror(EIO));
    // Filled with x so that the end of the text must come from the call: of 4 bytes, 3 hold text
    // and the last the terminator.
    char small[4] = {'x', 'x', 'x', 'x'};
    SioWinError(small, 4);
    EXPECT_EQ(std::strlen(small), 3u);

    // The port opens again once the device accepts the settings.
    dev.FailApply = false;
    Open();
    // A device that does not exist is a system error too.
    EXPECT_EQ(SioReset(0, 1024, 1024), SIO_SYSTEM_ERROR);
    EXPECT_EQ(SioWinError(nullptr, 0), ENOENT);
}

TEST_F(SerialPortTest, LineSettingsReportWhetherTheDeviceTookThem) {
    Open();
    // Speeds by code and by value, on the real device.
    struct {
        // Either a small code or the speed itself: 5 selects 9600, while 14400 is taken literally.
        int code;
        std::uint32_t speed;
    } speeds[] = {{0, 110}, {5, 9600}, {9, 115200}, {14400, 14400}};
    for (auto [code, speed] : speeds) {
        SCOPED_TRACE(code);
        // SioBaud reports the other way round from SioParms and SioFlow: nonzero is success and 0
        // is failure.
        EXPECT_NE(SioBaud(kPort, code), 0);
        termios2 t{};
        ASSERT_EQ(ioctl(dev.LastFd, TCGETS2, &t), 0);
        EXPECT_EQ(t.c_ospeed, speed);
    }
    EXPECT_EQ(SioBaud(kPort, -1), 0);

    // The arguments are parity, stop bits and data bits, in that order.
    EXPECT_EQ(SioParms(kPort, 1, 2, 7), 0);
    EXPECT_EQ(dev.Applied.back().Parity, 1);
    EXPECT_EQ(dev.Applied.back().StopBits, 2);
    EXPECT_EQ(dev.Applied.back().ByteSize, 7);
    EXPECT_EQ(SioParms(kPort, 5, 0, 8), SIO_SYSTEM_ERROR);
    EXPECT_EQ(SioParms(kPort, 2, 0, 9), SIO_SYSTEM_ERROR);

    EXPECT_EQ(SioFlow(kPort, 'H'), 0);
    EXPECT_TRUE(dev.Applied.back().OutxCtsFlow);
    EXPECT_EQ(dev.Applied.back().RtsControl, 2);
    EXPECT_EQ(SioFlow(kPort, 'S'), 0);
    EXPECT_TRUE(dev.Applied.back().OutX && dev.Applied.back().InX);
    // The modes replace each other: choosing 'S' must also drop the CTS flow that 'H' had set.
    EXPECT_FALSE(dev.Applied.back().OutxCtsFlow);
    EXPECT_EQ(SioFlow(kPort, 'N'), 0);
    EXPECT_FALSE(dev.Applied.back().OutX || dev.Applied.back().InX || dev.Applied.back().OutxCtsFlow);

    // A device that refuses the settings is reported, not passed over.
    dev.FailApply = true;
    EXPECT_EQ(SioParms(kPort, 0, 0, 8), SIO_SYSTEM_ERROR);
    EXPECT_EQ(SioWinError(nullptr, 0), EIO);
    EXPECT_EQ(SioFlow(kPort, 'H'), SIO_SYSTEM_ERROR);
    EXPECT_EQ(SioBaud(kPort, 5), 0);
    dev.FailApply = false;
    // The refused values were not kept.
    EXPECT_EQ(SioFlow(kPort, 'X'), 0);
    // Parity is still 1 from the accepted SioParms(1, 2, 7), not 0 from the refused call; this
    // later SioFlow would have sent a wrongly kept value to the device.
    EXPECT_EQ(dev.Applied.back().Parity, 1);
    EXPECT_FALSE(dev.Applied.back().OutxCtsFlow);
}

TEST_F(SerialPortTest, BytesGoOutAndComeInWithoutWaiting) {
    Open();
    EXPECT_EQ(SioGetc(kPort), SIO_NO_DATA);
    char buf[16] = {};
    EXPECT_EQ(SioGets(kPort, buf, sizeof buf), 0);

    EXPECT_EQ(SioPutc(kPort, 0xA5), 0);
    // The zero in the middle shows that the given length counts, not a terminator.
    EXPECT_EQ(SioPuts(kPort, "\x01\x00\x02", 3), 3);
    // Clearing the output queue leaves what was written in place.
    EXPECT_EQ(SioTxClear(kPort), 0);
    EXPECT_EQ(pty.Read(4, 500), (Bytes{0xA5, 0x01, 0x00, 0x02}));

    pty.Write({0x10, 0x20, 0x30});
    // Bytes written on the master may not have reached the slave yet, so the count is taken only
    // after waiting.
    ASSERT_TRUE(serial::CurrentDevice().WaitReadable(dev.LastFd, 1000));
    EXPECT_EQ(SioRxQue(kPort), 3);
    EXPECT_EQ(SioGetc(kPort), 0x10);
    // A pushed-back byte comes first and alone.
    EXPECT_EQ(SioUnGetc(kPort, 0x41), 0);
    EXPECT_EQ(SioGets(kPort, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 0x41);
    EXPECT_EQ(SioUnGetc(kPort, 0), 0); // a zero byte is no byte
    // The pushed-back zero is dropped, so this call goes straight to the two bytes left after 0x10
    // was taken.
    EXPECT_EQ(SioGets(kPort, buf, sizeof buf), 2);
    EXPECT_EQ(buf[0], 0x20);
    EXPECT_EQ(buf[1], 0x30);

    pty.Write({0x01, 0x02});
    ASSERT_TRUE(serial::CurrentDevice().WaitReadable(dev.LastFd, 1000));
    // Leaves a pushed-back byte as well as two queued ones, because SioRxClear has to drop both
    // kinds.
    SioUnGetc(kPort, 0x7F);
    EXPECT_EQ(SioRxClear(kPort), 0);
    EXPECT_EQ(SioGetc(kPort), SIO_NO_DATA);
    EXPECT_EQ(SioRxQue(kPort), 0);
}

TEST_F(SerialPortTest, ModemLinesBreakAndLineErrors) {
    Open();
    // The reset has already raised both lines through the device; those calls must not count
    // below.
    dev.LineCalls.clear();
    EXPECT_EQ(SioDTR(kPort, 'S'), 1);
    EXPECT_EQ(SioDTR(kPort, 'R'), 1);
    EXPECT_EQ(SioDTR(kPort, 'C'), 1);
    EXPECT_EQ(SioDTR(kPort, 'R'), 0);
    EXPECT_EQ(SioRTS(kPort, 'S'), 1);
    // 'R' returns the recorded flag, which is 1 for DTR but 2 for RTS.
    EXPECT_EQ(SioRTS(kPort, 'R'), 2);
    EXPECT_EQ(SioDTR(kPort, 'x'), SIO_BAD_COMMAND);
    EXPECT_EQ(SioRTS(kPort, 'x'), SIO_BAD_COMMAND);
    // Three entries for eight calls: asking with 'R' and unknown commands do not touch the device.
    EXPECT_EQ(dev.LineCalls, (std::vector<std::string>{"+2", "-2", "+4"}));

    // Settings that switch RTS off are followed by raising it again.
    dev.LineCalls.clear();
    EXPECT_EQ(SioFlow(kPort, 'N'), 0);
    // The settings raise DTR, bit 2, although SioDTR had lowered it, and drop RTS, bit 4; the last
    // entry restores RTS because its flag is still set.
    EXPECT_EQ(dev.LineCalls, (std::vector<std::string>{"+2", "-4", "+4"}));

    // A line that cannot be switched keeps its flag.
    dev.FailLines = true;
    EXPECT_EQ(SioDTR(kPort, 'S'), 0);
    EXPECT_EQ(SioDTR(kPort, 'R'), 0);
    EXPECT_EQ(SioRTS(kPort, 'C'), 0);
    EXPECT_EQ(SioRTS(kPort, 'R'), 2);
    EXPECT_EQ(SioBrkSig(kPort, 'A'), 0);
    dev.FailLines = false;

    dev.Lines = serial::kCts | serial::kRi;
    // Each input line answers with a bit of its own or 0, so callers must test for nonzero rather
    // than for 1.
    EXPECT_EQ(SioCTS(kPort), 0x10);
    EXPECT_EQ(SioDSR(kPort), 0);
    EXPECT_EQ(SioRI(kPort), 0x40);
    EXPECT_EQ(SioDCD(kPort), 0);
    dev.Lines = serial::kDsr | serial::kDcd;
    EXPECT_EQ(SioDSR(kPort), 0x20);
    EXPECT_EQ(SioDCD(kPort), 0x80);

    EXPECT_EQ(SioBrkSig(kPort, 'A'), 1);
    EXPECT_TRUE(dev.Break);
    EXPECT_EQ(SioBrkSig(kPort, 'C'), 1);
    EXPECT_FALSE(dev.Break);
    EXPECT_EQ(SioBrkSig(kPort, 'D'), 0);
    EXPECT_EQ(SioBrkSig(kPort, 'Z'), SIO_BAD_COMMAND);

    // Errors since the last look, masked; the look clears them.
    dev.Counts.Frame = 1;
    dev.Counts.Parity = 2;
    // Two kinds of error give two bits, 0x04 and 0x08; that parity was counted twice makes no
    // difference.
    EXPECT_EQ(SioStatus(kPort, 0xFF), 0x0C);
    EXPECT_EQ(SioStatus(kPort, 0xFF), 0);
    dev.Counts.Break = 1;
    dev.Counts.Overrun = 1;
    // Two kinds of error are new here, but the mask lets only one bit through.
    EXPECT_EQ(SioStatus(kPort, 0x10), 0x10);
}

TEST_F(SerialPortTest, ModuleFacts) {
    EXPECT_EQ(SioInfo('V'), 34);
    EXPECT_EQ(SioInfo('3'), 34);
    EXPECT_EQ(SioInfo('I'), 1);
    EXPECT_EQ(SioInfo('?'), 0);
    EXPECT_EQ(SioInfo('x'), -1);
    // Asked while the port is still closed: unlike the functions in the table, SioDebug does not
    // answer SIO_NOT_OPEN.
    EXPECT_EQ(SioDebug(kPort), 0);
    Open();
    // Even on an open port this read is refused, with a system error that names it as unsupported.
    EXPECT_EQ(SioRead(kPort, 0x3F8), SIO_SYSTEM_ERROR);
    EXPECT_EQ(SioWinError(nullptr, 0), EOPNOTSUPP);
}

} // namespace
