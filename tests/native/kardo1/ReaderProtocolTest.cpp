// The reader protocol against a simulated reader: a thread on the master
// side of a pseudo-terminal that takes each block the driver sends and
// answers as scripted (on time, late, cut short or not at all).
#include "PtyPair.h"
#include "native/kardo1/Kardo1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kardo1test::Bytes;
using kardo1test::Hex;
using kardo1test::PtyPair;

namespace {

constexpr int kPort = 5; // COM6

// A block with its LRC.
Bytes Blk(std::uint8_t pcb, const Bytes& inf = {}, std::uint8_t nad = 0) {
    Bytes b(inf.size() + 3);
    b[0] = nad;
    b[1] = pcb;
    b[2] = static_cast<std::uint8_t>(inf.size());
    std::copy(inf.begin(), inf.end(), b.begin() + 3);
    std::uint8_t x = 0;
    for (auto v : b)
        x ^= v;
    b.push_back(x);
    return b;
}

Bytes Cut(Bytes b, std::size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

Bytes Seq(std::size_t n, std::uint8_t first = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

// One answer of the reader: what it sends back after a block, and after how
// long (no bytes: it stays silent).
struct Answer {
    Bytes Reply;
    int DelayMs = 0;
};

class SimulatedReader {
public:
    explicit SimulatedReader(const PtyPair& pty) : pty_(pty) {}
    ~SimulatedReader() { Stop(); }

    void Start(std::vector<Answer> script) {
        Stop();
        {
            std::lock_guard lock(mu_);
            received_.clear();
        }
        thread_ = std::thread([this, script = std::move(script)] {
            for (const Answer& a : script) {
                Bytes head = pty_.Read(3, 5000);
                if (head.size() < 3) return;
                Bytes rest = pty_.Read(static_cast<std::size_t>(head[2]) + 1, 1000);
                head.insert(head.end(), rest.begin(), rest.end());
                {
                    std::lock_guard lock(mu_);
                    received_.push_back(head);
                }
                if (a.DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.DelayMs));
                pty_.Write(a.Reply);
            }
        });
    }
    void Stop() {
        if (thread_.joinable()) thread_.join();
    }
    // The blocks the driver sent, each with its LRC.
    std::vector<Bytes> Received() {
        Stop();
        std::lock_guard lock(mu_);
        return received_;
    }

private:
    const PtyPair& pty_;
    std::thread thread_;
    std::mutex mu_;
    std::vector<Bytes> received_;
};

class ReaderProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        setenv("VKR_SERIAL_PORTS", ("COM6=" + pty.Slave()).c_str(), 1);
        ASSERT_EQ(init_reader(kPort), 0);
    }
    void TearDown() override {
        reader.Stop();
        exit_reader(kPort);
    }
    // A poll answered with an empty block, so the next block carries 0x00.
    void Poll() {
        reader.Start({{Blk(0x00)}});
        char reply[600];
        ASSERT_EQ(sc_poll(kPort, reply, 0), 0);
        reader.Stop();
    }

    PtyPair pty;
    SimulatedReader reader{pty};
};

TEST(ReaderHexTest, ConversionsInPlace) {
    char lrc[] = "0102030400";
    EXPECT_EQ(Lrcf(lrc, 10), 0x04);
    EXPECT_EQ(std::memcmp(lrc, "\x01\x02\x03\x04\x00", 5), 0);

    char bytes[5] = {'\x0A', '\xF0'};
    EXPECT_EQ(Unpack(bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 4), "0AF0");

    char odd[] = "A1B";
    EXPECT_EQ(Pack(odd, 3), 3);
    EXPECT_EQ(std::memcmp(odd, "\xA1\xB0", 2), 0);

    char text[] = "FF0010";
    char out[4] = {};
    EXPECT_EQ(Pack_Dat(text, out, 6), 3);
    EXPECT_EQ(std::memcmp(out, "\xFF\x00\x10", 3), 0);
}

TEST_F(ReaderProtocolTest, FrameExchangeSendsTheFrameWithItsLrcAndReturnsTheReplyDigits) {
    // Poll: the fixed frame, its LRC; a reply with an information field comes
    // back without its LRC.
    reader.Start({{Blk(0x00, {0x90, 0x00})}});
    char reply[600] = {};
    ASSERT_EQ(sc_poll(kPort, reply, 0), 0);
    EXPECT_EQ(std::string(reply, 10), "0000029000");
    auto got = reader.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Hex(got[0]), "000005806100001A" + Hex({0x00 ^ 0x05 ^ 0x80 ^ 0x61 ^ 0x1A}));

    // Cancel, answered with an empty block: 8 digits with the LRC.
    reader.Start({{Blk(0x00)}, {Blk(0x40)}});
    EXPECT_EQ(sc_can(kPort), 0);
    EXPECT_EQ(Free900(kPort, "00000480630000", 14, reply), 8);
    EXPECT_EQ(std::string(reply, 8), "00400040");
    got = reader.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Hex(got[0]), "00000480630000" + Hex({0x04 ^ 0x80 ^ 0x63}));
    EXPECT_EQ(got[1], got[0]);
}

TEST_F(ReaderProtocolTest, FrameExchangeFailures) {
    char reply[600] = {};
    // A wrong LRC.
    Bytes bad = Blk(0x00, {0x01, 0x02});
    bad.back() ^= 0xFF;
    reader.Start({{bad}});
    EXPECT_EQ(Free800(kPort, "0000028000", 10, reply), -1);
    reader.Stop();

    // A reply whose LRC never comes: the missing byte is not taken as a value
    // (the XOR of this block is 0x9C, the low byte of "nothing waiting").
    reader.Start({{Cut(Blk(0x9C), 1)}});
    EXPECT_EQ(Free800(kPort, "0000028000", 10, reply), -1);
    reader.Stop();
    // Cut inside the information field.
    reader.Start({{Cut(Blk(0x00, Seq(8)), 5)}});
    EXPECT_EQ(Free800(kPort, "0000028000", 10, reply), -1);
    reader.Stop();

    // Silence for more than two seconds is no answer; a late reply does not
    // count for the next exchange either, as the queues are cleared first.
    auto t0 = std::chrono::steady_clock::now();
    reader.Start({{Blk(0x00), 2300}, {Blk(0x00, {0x55})}});
    EXPECT_EQ(sc_poll(kPort, reply, 0), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900));
    for (int i = 0; i < 300 && SioRxQue(kPort) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(SioRxQue(kPort), 0);
    EXPECT_EQ(Free800(kPort, "0000028000", 10, reply), 8);
    EXPECT_EQ(std::string(reply, 8), "00000155");

    // A frame over 512 digits is refused before anything is sent.
    std::string longFrame(514, '0');
    EXPECT_EQ(Free800(kPort, longFrame.c_str(), 514, reply), KARDO1_BAD_LENGTH);
    EXPECT_EQ(pty.Read(1, 100), Bytes{});
    // A port that is not open shows no answer, at once.
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Free800(9, "0000028000", 10, reply), 0);
    unsigned char r[255];
    EXPECT_EQ(FreeSR(9, r, 1, r), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST_F(ReaderProtocolTest, InformationBlocksAlternateAndChainAfterSixtyBytes) {
    Poll();
    unsigned char reply[255];
    Bytes cmd = Seq(61);
    // The reader asks for the rest with R(0), then answers.
    reader.Start({{Blk(0x80)}, {Blk(0x40, {0x90, 0x00})}, {Blk(0x00, {0x6A, 0x82})}});
    EXPECT_EQ(FreeSR(kPort, cmd.data(), 61, reply), 2);
    EXPECT_EQ(reply[0], 0x90);
    Bytes small = {0x00, 0xA4};
    EXPECT_EQ(FreeSR(kPort, small.data(), 2, reply), 2);
    EXPECT_EQ(reply[0], 0x6A);
    auto got = reader.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], Blk(0x20, Bytes(cmd.begin(), cmd.begin() + 60)));
    EXPECT_EQ(got[1], Blk(0x00, {61}));
    EXPECT_EQ(got[2], Blk(0x40, small)); // the plain alternation, no more-data bit

    // R(1) continues with 0x40; a short command asked to go on sends an empty
    // block; a reply with the more-data bit comes back as it is.
    reader.Start({{Blk(0x90)}, {Blk(0x20, {0x01, 0x02, 0x03})}});
    EXPECT_EQ(FreeSR(kPort, small.data(), 2, reply), 3);
    got = reader.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Blk(0x00, small));
    EXPECT_EQ(got[1], Blk(0x40));

    // The rest of a long command is cut short by the reader: -1.
    reader.Start({{Blk(0x80)}, {Cut(Blk(0x00, {0x90, 0x00}), 2)}});
    EXPECT_EQ(FreeSR(kPort, cmd.data(), 61, reply), -1);
    reader.Stop();
    // Over the limit, nothing goes out.
    Bytes huge(316);
    EXPECT_EQ(FreeSR(kPort, huge.data(), 316, reply), KARDO1_BAD_LENGTH);
    EXPECT_EQ(pty.Read(1, 100), Bytes{});
}

TEST_F(ReaderProtocolTest, ReplyBlocksOtherThanInformation) {
    struct {
        std::uint8_t pcb;
        int result;
    } cases[] = {{0x81, -6}, {0x82, -7}, {0x91, -8}, {0x92, -9}, {0xC1, -2}, {0xE3, -2}};
    unsigned char reply[255];
    Bytes cmd = {0x00, 0xB0, 0x00, 0x00, 0x04};
    for (auto [pcb, result] : cases) {
        SCOPED_TRACE(pcb);
        reader.Start({{Blk(pcb)}});
        EXPECT_EQ(FreeSR(kPort, cmd.data(), 5, reply), result);
        reader.Stop();
    }
    reader.Start({{Cut(Blk(0x00, {0x90, 0x00}), 1)}});
    EXPECT_EQ(FreeSR(kPort, cmd.data(), 5, reply), -1);
}

TEST_F(ReaderProtocolTest, TheFourCommandCases) {
    Bytes data16 = Seq(16, 0x30);
    Bytes reply16 = data16;
    reply16.push_back(0x90);
    reply16.push_back(0x00);
    struct Case {
        const char* name;
        int lc, le;
        std::string dataIn;
        Bytes sent; // the command as it reaches the card
        Bytes answer;
        std::string dataOut; // what the data argument holds afterwards
        char after;          // the byte after it: 0 when the text is ended there
        std::uint8_t sw1, sw2;
    } cases[] = {
        {"none", 0, 0, "", {0x80, 0xCA, 0x01, 0x02}, {0x90, 0x00}, "", 0, 0x90, 0x00},
        {"le only", 0, 0x10, "", {0x80, 0xCA, 0x01, 0x02, 0x10}, reply16, Hex(data16), 'z', 0x90, 0x00},
        {"lc only",
         3,
         0,
         "A1B2C3",
         {0x80, 0xCA, 0x01, 0x02, 0x03, 0xA1, 0xB2, 0xC3},
         {0x63, 0xC2},
         "",
         0,
         0x63,
         0xC2},
        {"lc and le",
         2,
         4,
         "0102",
         {0x80, 0xCA, 0x01, 0x02, 0x02, 0x01, 0x02, 0x04},
         {0xDE, 0xAD, 0xBE, 0xEF, 0x61, 0x10},
         "DEADBEEF",
         'z',
         0x61,
         0x10},
        // A card that gives fewer bytes than asked: the digits it gave, ended.
        {"short", 0, 8, "", {0x80, 0xCA, 0x01, 0x02, 0x08}, {0x11, 0x22, 0x62, 0x82}, "1122", 0, 0x62, 0x82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Poll();
        reader.Start({{Blk(0x00, c.answer)}});
        char data[520];
        std::memset(data, 'z', sizeof data);
        std::memcpy(data, c.dataIn.data(), c.dataIn.size());
        data[c.dataIn.size()] = '\0';
        unsigned char sw1 = 0, sw2 = 0;
        EXPECT_EQ(T1_apdu(kPort, 0x80, 0xCA, 0x01, 0x02, c.lc, data, c.le, &sw1, &sw2), 0);
        EXPECT_EQ(std::string(data, c.dataOut.size()), c.dataOut);
        EXPECT_EQ(data[c.dataOut.size()], c.after);
        EXPECT_EQ(sw1, c.sw1);
        EXPECT_EQ(sw2, c.sw2);
        auto got = reader.Received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], Blk(0x00, c.sent));
    }
}

TEST_F(ReaderProtocolTest, ACommandWithoutAStatusWordFails) {
    struct {
        int lc, le, result;
    } cases[] = {{0, 0, -9}, {0, 4, -10}, {1, 0, -11}, {1, 4, -12}};
    for (auto [lc, le, result] : cases) {
        for (const Bytes& answer : {Bytes{}, Bytes{0x90}}) {
            SCOPED_TRACE(std::to_string(lc) + "/" + std::to_string(le) + "/" + std::to_string(answer.size()));
            reader.Start({{Blk(0x00, answer)}});
            char data[520] = "AA";
            unsigned char sw1 = 0x11, sw2 = 0x22;
            EXPECT_EQ(T1_apdu(kPort, 0, 0xB0, 0, 0, lc, data, le, &sw1, &sw2), result);
            EXPECT_EQ(sw1, 0x11);
            EXPECT_EQ(sw2, 0x22);
            reader.Stop();
        }
    }
    // Le only passes the exchange's own failure on.
    reader.Start({{Blk(0x82)}});
    char data[520];
    unsigned char sw1, sw2;
    EXPECT_EQ(T1_apdu(kPort, 0, 0xB0, 0, 0, 0, data, 4, &sw1, &sw2), -7);
}

} // namespace
