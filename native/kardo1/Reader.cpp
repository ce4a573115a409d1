// The reader's block protocol: hexadecimal conversions, single reader frames,
// and card commands in T=1 information blocks.
//
// A block on the line is NAD PCB LEN INF LRC, the LRC being the XOR of all
// bytes before it. A reply byte that does not come in time ends the
// exchange as a faulty reply; it is never taken as a value.

#include "native/kardo1/Hex.h"
#include "native/kardo1/Kardo1.h"
#include "native/kardo1/SioPorts.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using kardo1::PackTo;
using kardo1::UnpackTo;

constexpr int kFirstReplyMs = 2000;
constexpr int kByteMs = 50;
constexpr int kLastByteMs = 27;
// 512 digits make 256 bytes, which is the size of the array Exchange packs into, so the length
// check there keeps PackTo inside it.
constexpr int kMaxFrameDigits = 512;
constexpr int kChainFirst = 60;
constexpr int kMaxCommand = kChainFirst + 255; // the rest must fit one block

// The send-sequence bit of the next information block.
std::uint8_t gSequence = 0x40;

struct Block {
    std::uint8_t Nad = 0, Pcb = 0, Len = 0, Lrc = 0;
    std::uint8_t Inf[255] = {};
};

// Sends a block after clearing both queues; false when a write failed.
bool SendBlock(int port, const std::uint8_t* bytes, int n) {
    // Late bytes of an earlier reply would otherwise be read as the NAD of the new one, and the
    // LRC check would then fail.
    SioTxClear(port);
    SioRxClear(port);
    std::uint8_t lrc = 0;
    // For the poll frame 00 00 05 80 61 00 00 1A the XOR comes to 0xFE, which goes out as the
    // ninth byte.
    for (int i = 0; i < n; ++i) {
        lrc ^= bytes[i];
        if (SioPutc(port, bytes[i]) != 0) return false;
    }
    return SioPutc(port, lrc) == 0;
}

// LEN is a single byte, so len must lie in 0..255; FreeSR keeps to this by splitting longer
// commands.
bool SendInfoBlock(int port, std::uint8_t pcb, const std::uint8_t* inf, int len) {
    std::vector<std::uint8_t> b{0x00, pcb, static_cast<std::uint8_t>(len)};
    b.insert(b.end(), inf, inf + len);
    return SendBlock(port, b.data(), static_cast<int>(b.size()));
}

enum class Read { Ok, NoAnswer, Faulty };

// One reply block: its first byte within 2 s, the others close behind.
Read ReadBlock(int port, Block& b) {
    if (!kardo1::WaitInput(port, kFirstReplyMs)) return Read::NoAnswer;
    auto next = [port](int ms, std::uint8_t& out) {
        int v = kardo1::ReadByteWithin(port, ms);
        // Zero is a valid byte. A negative value is either a time-out or a port error, and both
        // end the block.
        if (v < 0) return false;
        out = static_cast<std::uint8_t>(v);
        return true;
    };
    if (!next(kByteMs, b.Nad) || !next(kByteMs, b.Pcb) || !next(kByteMs, b.Len)) return Read::Faulty;
    for (int i = 0; i < b.Len; ++i)
        if (!next(kByteMs, b.Inf[i])) return Read::Faulty;
    if (!next(b.Len == 0 ? kByteMs : kLastByteMs, b.Lrc)) return Read::Faulty;
    std::uint8_t x = b.Nad ^ b.Pcb ^ b.Len;
    for (int i = 0; i < b.Len; ++i)
        x ^= b.Inf[i];
    return x == b.Lrc ? Read::Ok : Read::Faulty;
}

// Returns the number of hex digits written to reply, 0 when sending failed or no answer came, -1
// for a faulty block. The digits are not terminated here, and reply needs room for 516 of them (3
// + 255 bytes).
int Exchange(int port, const char* frame, int count, char* reply) {
    if (!frame || !reply || count < 0 || count > kMaxFrameDigits) return KARDO1_BAD_LENGTH;
    std::uint8_t bytes[kMaxFrameDigits / 2];
    PackTo(frame, count, bytes);
    if (!SendBlock(port, bytes, count / 2)) return 0;
    Block b;
    switch (ReadBlock(port, b)) {
    case Read::NoAnswer:
        return 0;
    case Read::Faulty:
        return -1;
    case Read::Ok:
        break;
    }
    std::uint8_t out[3 + 255];
    out[0] = b.Nad;
    out[1] = b.Pcb;
    out[2] = b.Len;
    // An empty block is given with its LRC, so the result is 8 digits. With INF bytes the LRC is
    // left out: LEN 2 gives 2 * 2 + 6 = 10 digits.
    if (b.Len == 0) {
        out[3] = b.Lrc;
        UnpackTo(out, 4, reply);
        return 8;
    }
    std::memcpy(out + 3, b.Inf, b.Len);
    UnpackTo(out, 3 + b.Len, reply);
    return 2 * b.Len + 6;
}

// Turns the digit count of Exchange into 0 for success and -1 for anything else, silence included.
// The frame must be zero-terminated, as its length is taken with strlen.
int ReaderCommand(int port, const char* frame, char* reply) {
    char buffer[2 * (3 + 255)];
    int r = Exchange(port, frame, static_cast<int>(std::strlen(frame)), buffer);
    if (r <= 0) return -1;
    if (reply) std::memcpy(reply, buffer, static_cast<std::size_t>(r));
    return 0;
}

// LEN is at most 255, so a reply buffer of 255 bytes holds any block.
int CopyReply(const Block& b, unsigned char* reply) {
    std::memcpy(reply, b.Inf, b.Len);
    return b.Len;
}

} // namespace

extern "C" {

// Packs in place: byte i is written only after digits 2i and 2i + 1 have been read, so the forward
// pass never overwrites a digit it still needs. The digit left over from an odd count becomes a
// high nibble. The result is the digit count, not the byte count.
int Pack(char* buffer, int count) {
    if (!buffer || count <= 0) return count;
    int n = count / 2;
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(kardo1::HexByte(buffer[2 * i], buffer[2 * i + 1]));
    if (count % 2) buffer[n] = static_cast<char>(kardo1::Nibble(buffer[2 * n]) << 4);
    return count;
}

// The input buffer is packed too, so its digits are lost. With an odd count the last half byte
// stays in buffer and is not copied.
int Pack_Dat(char* buffer, char* output, int count) {
    if (count <= 0) return count / 2;
    if (!buffer || !output) return KARDO1_BAD_LENGTH;
    Pack(buffer, count);
    std::memmove(output, buffer, static_cast<std::size_t>(count / 2));
    return count / 2;
}

// The buffer must have room for 2 * count characters, since each byte grows into two digits.
int Unpack(char* buffer, int count) {
    if (!buffer || count <= 0) return count;
    UnpackTo(reinterpret_cast<std::uint8_t*>(buffer), count, buffer);
    return count;
}

// Overwrites text with its packed bytes. A leftover odd digit does not enter the XOR.
int Lrcf(char* text, int count) {
    if (!text || count <= 0) return 0;
    Pack(text, count);
    std::uint8_t x = 0;
    for (int i = 0; i < count / 2; ++i)
        x ^= static_cast<std::uint8_t>(text[i]);
    return x;
}

int init_reader(int port) {
    if (int r = SioReset(port, 1024, 1024)) return r;
    if (int r = SioParms(port, 2, 0, 8)) return r;
    SioBaud(port, 5);
    return 0;
}

// Success is 1 here, as SioDone reports it, while init_reader reports success as 0.
int exit_reader(int port) {
    return SioDone(port);
}

int Free800(int port, const char* frame, int count, char* reply) {
    return Exchange(port, frame, count, reply);
}

int Free900(int port, const char* frame, int count, char* reply) {
    return Exchange(port, frame, count, reply);
}

int sc_poll(int port, char* reply, int unused) {
    (void)unused;
    if (ReaderCommand(port, "000005806100001A", reply) != 0) return -1;
    // FreeSR flips the bit before use, so the first information block after a poll carries 0x00.
    gSequence = 0x40;
    return 0;
}

int sc_can(int port) {
    return ReaderCommand(port, "00000480630000", nullptr);
}

// Returns the number of INF bytes copied to reply, or a negative code. A command of 100 bytes goes
// out as 60 bytes with the chaining bit 0x20 set, then the other 40 when the reader asks for them.
int FreeSR(int port, const unsigned char* command, int count, unsigned char* reply) {
    if (!reply || count < 0 || count > kMaxCommand || (!command && count > 0)) return KARDO1_BAD_LENGTH;
    // The flip comes before sending, so a failed exchange uses up its sequence value as well.
    gSequence ^= 0x40;
    int first = count > kChainFirst ? kChainFirst : count;
    std::uint8_t pcb = gSequence | (count > kChainFirst ? 0x20 : 0x00);
    if (!SendInfoBlock(port, pcb, command, first)) return -1;
    Block b;
    if (ReadBlock(port, b) != Read::Ok) return -1;
    switch (b.Pcb) {
    case 0x00:
    case 0x20:
    case 0x40:
    case 0x60:
        return CopyReply(b, reply);
    case 0x80:
    case 0x90: {
        // The reader asks for the next block: the rest of the command.
        std::uint8_t next = b.Pcb == 0x80 ? 0x00 : 0x40;
        if (!SendInfoBlock(port, next, command + first, count - first)) return -1;
        Block more;
        if (ReadBlock(port, more) != Read::Ok) return -1;
        return CopyReply(more, reply);
    }
    // In T=1 the low bits of a receive-ready block tell the error: 1 for a wrong check byte, 2 for
    // any other. Each case gets its own code and nothing is sent again.
    case 0x81:
        return -6;
    case 0x82:
        return -7;
    case 0x91:
        return -8;
    case 0x92:
        return -9;
    default:
        return -2;
    }
}

// data holds lc bytes as hex digits on entry and the answer as hex digits on return, so it needs
// room for 2 * lc and 2 * le characters, whichever is more.
int T1_apdu(int port, int cla, int ins, int p1, int p2, int lc, char* data, int le, unsigned char* sw1,
            unsigned char* sw2) {
    // Both lengths are single bytes on the line; 256 becomes 0 and counts as absent.
    lc &= 0xFF;
    le &= 0xFF;
    if (!sw1 || !sw2 || (!data && (lc || le))) return KARDO1_BAD_LENGTH;
    // Four header bytes, lc, up to 255 data bytes and le make 261, well under the limit of FreeSR.
    std::uint8_t command[6 + 255];
    int n = 0;
    for (int b : {cla, ins, p1, p2})
        command[n++] = static_cast<std::uint8_t>(b);
    if (lc) {
        command[n++] = static_cast<std::uint8_t>(lc);
        PackTo(data, 2 * lc, command + n);
        n += lc;
    }
    if (le) command[n++] = static_cast<std::uint8_t>(le);

    std::uint8_t reply[255];
    int r = FreeSR(port, command, n, reply);
    // Without its two status bytes a reply is no answer to the command.
    if (r < 2) {
        if (lc && le) return -12;
        if (lc) return -11;
        if (le) return r < 0 ? r : -10;
        return -9;
    }
    *sw1 = reply[r - 2];
    *sw2 = reply[r - 1];
    if (le) {
        // With le 8 and a reply of 6 bytes, got is 4: eight digits are written and the terminator
        // goes to data[8]. A full answer gets no terminator, so nothing is written past 2 * le
        // characters.
        int got = r - 2 < le ? r - 2 : le;
        UnpackTo(reply, got, data);
        if (got < le) data[2 * got] = '\0';
    } else if (data) {
        data[0] = '\0';
    }
    return 0;
}

} // extern "C"
