// The DES, triple-DES and MAC routines of the card-reader driver. Keys,
// blocks and results are hexadecimal text; the caller's texts are read, never
// changed, and every call keeps its cipher state to itself.

#include "native/kardo1/Hex.h"
#include "native/kardo1/Kardo1.h"
#include "native/older-client/crypto/QornDes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using kardo1::PackTo;
using kardo1::UnpackTo;
using qorn::DesBlock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxHexMacBytes = 128;  // Pmac, Pmac1, Tdes_Mac, padding included
constexpr int kMaxByteMacBytes = 256; // Fmac, Pmac2, padding included
// A count of 124 pads to 128 bytes, still a whole number of 8-byte blocks.
constexpr int kPmac3Message = 124;    // 61 characters and 63 bytes given as digits

// Rounds up to whole 8-byte blocks: 13 gives 16, while 16 and 0 stay as they are, so full blocks
// get no extra padding block and empty data gets no block at all.
int Padded(int n) {
    return n % 8 ? n + 8 - n % 8 : n;
}

Bytes PadData(const std::uint8_t* data, int n, std::uint8_t pad) {
    Bytes b(data, data + n);
    b.resize(static_cast<std::size_t>(Padded(n)), pad);
    return b;
}

struct Block {
    std::uint8_t B[8];
};

// Reads exactly 16 characters and needs no terminator; the caller must supply that many, since no
// length is checked here.
Block FromHex(const char* digits) {
    Block b;
    PackTo(digits, 16, b.B);
    return b;
}

// Writes 16 digits and no terminator.
void ToHex(const Block& b, char* out) {
    UnpackTo(b.B, 8, out);
}

// A single-DES key of 16 digits.
Block SingleKey(const char* digits) {
    return FromHex(digits);
}

// A triple-DES key of 48 digits: K1, K2, K3.
struct TdesKey {
    std::uint8_t K[24];
};

TdesKey TripleKey(const char* digits) {
    TdesKey key;
    PackTo(digits, 48, key.K);
    return key;
}

// E(K3, D(K2, E(K1, x))), or its inverse D(K1, E(K2, D(K3, x))).
void TdesBlock(const TdesKey& key, const std::uint8_t in[8], std::uint8_t out[8], bool encipher) {
    // Deciphering swaps the outer keys and reverses all three directions; the middle step runs
    // opposite to the outer ones either way. Steps two and three work in place on out.
    const std::uint8_t* k1 = key.K;
    const std::uint8_t* k3 = key.K + 16;
    DesBlock(encipher ? k1 : k3, in, out, encipher);
    DesBlock(key.K + 8, out, out, !encipher);
    DesBlock(encipher ? k3 : k1, out, out, encipher);
}

int TdesOne(const char* key, const char* block, char* output, bool encipher) {
    if (!key || !block || !output) return KARDO1_BAD_LENGTH;
    // Key and block are copied before anything is written, so output may be the same buffer as
    // either.
    TdesKey k = TripleKey(key);
    Block b = FromHex(block);
    TdesBlock(k, b.B, b.B, encipher);
    ToHex(b, output);
    return 0;
}

// CBC-MAC: the chaining value starts as the start value; each block is
// XORed into it and the value enciphered.
template <typename Encipher> Block CbcMac(const char* start, const Bytes& data, Encipher enc) {
    // The data must already be padded to a multiple of 8, because the inner loop reads whole
    // blocks. With empty data the start value comes back without being enciphered.
    Block c = FromHex(start);
    for (std::size_t at = 0; at < data.size(); at += 8) {
        for (int i = 0; i < 8; ++i)
            c.B[i] ^= data[at + static_cast<std::size_t>(i)];
        enc(c.B);
    }
    return c;
}

// E(key, V xor B1 xor ... xor Bn).
Block XorMac(const char* key, const char* value, const Bytes& data) {
    Block v = FromHex(value);
    // Folds the data into eight bytes, byte 9 landing on v.B[1], so the cipher runs once whatever
    // the length. Empty data gives the plain encipherment of value.
    for (std::size_t at = 0; at < data.size(); ++at)
        v.B[at % 8] ^= data[at];
    Block k = SingleKey(key);
    DesBlock(k.B, v.B, v.B, true);
    return v;
}

// Shared body of Tdes_Mac, Pmac and Pmac1, which differ only in cipher and padding byte. An odd
// last digit is dropped: a count of 5 takes 2 bytes, pads them to 8 and returns 2.
int HexMac(const char* key, const char* start, const char* data, int count, char* output, bool triple,
           std::uint8_t pad) {
    // The limit is tested in digits before padding; as 128 is a multiple of 8, padding cannot push
    // the data past it. A null data pointer is accepted only with a count of 0.
    if (!key || !start || !output || count < 0 || count > 2 * kMaxHexMacBytes || (!data && count > 0))
        return KARDO1_BAD_LENGTH;
    Bytes raw(static_cast<std::size_t>(count / 2));
    PackTo(data, count, raw.data());
    Bytes padded = PadData(raw.data(), count / 2, pad);
    Block mac;
    if (triple) {
        TdesKey k = TripleKey(key);
        mac = CbcMac(start, padded, [&](std::uint8_t* b) { TdesBlock(k, b, b, true); });
    } else {
        Block k = SingleKey(key);
        mac = CbcMac(start, padded, [&](std::uint8_t* b) { DesBlock(k.B, b, b, true); });
    }
    ToHex(mac, output);
    return count / 2;
}

// Used by Fmac and Pmac2, where count is in bytes rather than digits. Null data passes only when
// count is 0.
bool ByteMacArgs(const char* key, const char* start, const void* data, int count, const char* output) {
    return key && start && output && count >= 0 && Padded(count) <= kMaxByteMacBytes && (data || count == 0);
}

// The factors of the session value: the two halves of one byte.
bool SessionFactors(unsigned& f1, unsigned& f2) {
    const char* s = std::getenv("VKR_SESSION_AUTH_BYTE");
    // An unset or empty setting keeps this value, which makes both factors 1.
    unsigned value = 0x11;
    if (s && *s) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        // The length is tested first, so both digits exist when they are looked at. On false, f1
        // and f2 keep the caller's values.
        if (std::strlen(s) != 2 || digit(s[0]) < 0 || digit(s[1]) < 0) return false;
        value = static_cast<unsigned>(digit(s[0]) * 16 + digit(s[1]));
    }
    // A setting of "3A" gives f1 = 3 and f2 = 10.
    f1 = value >> 4;
    f2 = value & 0x0F;
    return true;
}

} // namespace

extern "C" {

int Des(int mode, const char* key, const char* block, char* output) {
    // The mode is tested before the pointers, so a bad mode gives -1 even with null arguments.
    // Since success returns the mode, 0 means a completed decipherment.
    if (mode != 0 && mode != 1) return -1;
    if (!key || !block || !output) return KARDO1_BAD_LENGTH;
    Block k = SingleKey(key);
    Block b = FromHex(block);
    DesBlock(k.B, b.B, b.B, mode == 1);
    ToHex(b, output);
    return mode;
}

int Tdes_Encipher(const char* key, const char* block, char* output) {
    return TdesOne(key, block, output, true);
}

int Tdes_Decipher(const char* key, const char* block, char* output) {
    return TdesOne(key, block, output, false);
}

int Tdes_Divert(const char* key, const char* block, char* output) {
    if (!key || !block || !output) return KARDO1_BAD_LENGTH;
    TdesKey k = TripleKey(key);
    const Block in = FromHex(block);
    for (int i = 0; i < 3; ++i) {
        // Each pass starts again from the original block; the three results are independent, not
        // chained, and land at digits 0, 16 and 32.
        Block b = in;
        DesBlock(k.K + 8 * i, b.B, b.B, false);
        ToHex(b, output + 16 * i);
    }
    return 0;
}

int Tdes_Mac(const char* key, const char* start, const char* data, int count, char* output) {
    return HexMac(key, start, data, count, output, true, 0x00);
}

int Pmac(const char* key, const char* start, const char* data, int count, char* output) {
    return HexMac(key, start, data, count, output, false, 0xFF);
}

int Pmac1(const char* key, const char* start, const char* data, int count, char* output) {
    return HexMac(key, start, data, count, output, false, 0x00);
}

int Fmac(const char* key, const char* start, const unsigned char* data, int count, char* output) {
    if (!ByteMacArgs(key, start, data, count, output)) return KARDO1_BAD_LENGTH;
    Block k = SingleKey(key);
    Block mac =
        CbcMac(start, PadData(data, count, 0xFF), [&](std::uint8_t* b) { DesBlock(k.B, b, b, true); });
    ToHex(mac, output);
    return count;
}

int Pmac2(const char* key, const char* value, const unsigned char* data, int count, char* output) {
    if (!ByteMacArgs(key, value, data, count, output)) return KARDO1_BAD_LENGTH;
    ToHex(XorMac(key, value, PadData(data, count, 0xFF)), output);
    return count;
}

int Pmac3(const char* key, const char* value, const char* record, int count, char* output) {
    if (!key || !value || !output || count < 0 || count > kPmac3Message || (!record && count > 0))
        return KARDO1_BAD_LENGTH;
    // Only the part of the record that the first count bytes come from is read.
    Bytes message(static_cast<std::size_t>(count));
    // Byte 61 comes from characters 61 and 62, byte 123 from 185 and 186, so a full count of 124
    // needs a record of 187 characters.
    for (int i = 0; i < count; ++i)
        message[static_cast<std::size_t>(i)] =
            i < 61 ? static_cast<std::uint8_t>(record[i])
                   : kardo1::HexByte(record[61 + 2 * (i - 61)], record[62 + 2 * (i - 61)]);
    ToHex(XorMac(key, value, PadData(message.data(), count, 0xFF)), output);
    // The result is 512 for every accepted count, unlike Pmac2, which returns the count.
    return 512;
}

int Xorf(const char* a, const char* b, char* output) {
    if (!a || !b || !output) return KARDO1_BAD_LENGTH;
    Block x = FromHex(a);
    Block y = FromHex(b);
    for (int i = 0; i < 8; ++i)
        x.B[i] ^= y.B[i];
    ToHex(x, output);
    return 8;
}

int adjparity(const char* key, char* output) {
    if (!key || !output) return KARDO1_BAD_LENGTH;
    Block k = FromHex(key);
    auto odd = [](std::uint8_t v) { return __builtin_popcount(v) % 2 == 1; };
    for (std::uint8_t& b : k.B) {
        if (odd(b)) continue;
        // One less is tried first, then one more: 0x03 becomes 0x02, 0x06 becomes 0x07, and 0x0C
        // becomes 0x0B rather than 0x0D. Zero wraps to 0xFF, which has eight bits set, and so ends
        // as 0x01. The upward step is reached only for even values, where it sets the lowest bit
        // and makes the parity odd.
        std::uint8_t down = static_cast<std::uint8_t>(b - 1);
        b = odd(down) ? down : static_cast<std::uint8_t>(b + 1);
    }
    ToHex(k, output);
    return 0;
}

int Session_Auth(const char* a, const char* b, char* output) {
    if (!a || !b || !output) return KARDO1_BAD_LENGTH;
    unsigned f1 = 0, f2 = 0;
    // The setting is read on each call, and a malformed one leaves output untouched.
    if (!SessionFactors(f1, f2)) return -1;
    Block x = FromHex(a);
    Block y = FromHex(b);
    auto word = [](const Block& v, int i) {
        return static_cast<std::uint32_t>(v.B[2 * i] << 8 | v.B[2 * i + 1]);
    };
    // The blocks are taken as four 16-bit words, high byte first; sums and products wrap at 32
    // bits. With f1 = 1, words 2 and 3 against 4 and 5 give 8 + 15 = 23, written as 00000017.
    std::uint32_t hi = f1 * (word(x, 0) * word(y, 0) + word(x, 1) * word(y, 1));
    std::uint32_t lo = f2 * (word(x, 2) * word(y, 2) + word(x, 3) * word(y, 3));
    Block out;
    for (int i = 0; i < 4; ++i) {
        out.B[i] = static_cast<std::uint8_t>(hi >> (24 - 8 * i));
        out.B[4 + i] = static_cast<std::uint8_t>(lo >> (24 - 8 * i));
    }
    ToHex(out, output);
    return 0;
}

} // extern "C"
