/*
 * Runs DES through lookup tables built once from the bit-position tables below, and layers ECB,
 * CBC, password and two-key triple modes on one block routine. A key is first expanded into
 * sixteen round keys, which last as long as their DesKey and are zeroed when it goes. Callers'
 * bytes are then cut into 8-byte blocks, and Crypt handles each block, taking the round keys in
 * reverse order to decipher. Padding and unpadding sit outside the cipher, so the triple mode can
 * add or remove them at just the outer steps. The built tables are the sole state shared between
 * calls, and they stay constant once made.
 */
#include "native/older-client/crypto/QornDes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qorn {

namespace {

const std::uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                              62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                              57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                              61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const std::uint8_t kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                              38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                              36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                              34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
const std::uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                             12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                             22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                             2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The first 28 entries fill the C half and the last 28 the D half. No entry is a multiple of 8, so
// the lowest bit of a key byte never reaches a round key.
const std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                               35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                               46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                               26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                               51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The counts add up to 28, a full turn of each 28-bit half.
const std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 laid end to end, so an entry is found at row * 16 + column.
const std::uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit i (from the most significant, counted from 1) is input bit
// table[i] of an input of `inBits` bits.
std::uint64_t Permute(std::uint64_t in, const std::uint8_t* table, int n, int inBits) {
    std::uint64_t out = 0;
    // Table positions count from 1 at the top bit, hence the shift by inBits - table[i]: the first
    // entry of kIP, 58, in a 64-bit input reads the bit at shift 6.
    for (int i = 0; i < n; ++i)
        out = out << 1 | (in >> (inBits - table[i]) & 1);
    return out;
}

// A permutation applied a byte at a time: the output bits of every value of
// every input byte, ORed together.
struct ByteTable {
    std::uint64_t t[8][256];
    // Fills inBits / 8 rows. For a 32-bit input rows 4 to 7 stay unset, so Apply has to be called
    // with the same width in bytes as was given here.
    ByteTable(const std::uint8_t* table, int n, int inBits) {
        for (int byte = 0; byte < inBits / 8; ++byte)
            for (int v = 0; v < 256; ++v)
                t[byte][v] = Permute(std::uint64_t(v) << (inBits - 8 - 8 * byte), table, n, inBits);
    }
    // ORing the partial results is enough because each output bit comes from exactly one input
    // bit, and therefore from one input byte; the other bytes contribute zero there.
    std::uint64_t Apply(std::uint64_t in, int inBytes) const {
        std::uint64_t out = 0;
        for (int byte = 0; byte < inBytes; ++byte)
            out |= t[byte][in >> (8 * (inBytes - 1 - byte)) & 0xFF];
        return out;
    }
};

// The initial and final permutations, the expansion, and the S-boxes
// followed by P, by box and six-bit input.
struct Tables {
    // The expansion takes 32 bits and yields 48, repeating some input bits; the other two map 64
    // bits to 64.
    ByteTable ip{kIP, 64, 64}, fp{kFP, 64, 64}, e{kE, 48, 32};
    std::uint32_t sp[8][64];
    Tables() {
        for (int box = 0; box < 8; ++box)
            for (int v = 0; v < 64; ++v) {
                // The outer two of the six bits pick the row and the middle four the column. For v
                // = 27 (011011) the row is 1 and the column 13, so box 0 reads entry 29, which is
                // 5.
                int row = (v >> 4 & 2) | (v & 1);
                int col = v >> 1 & 15;
                // Places the four-bit result where the box belongs in the 32-bit word, box 0 in
                // the top four bits and box 7 in the lowest, before P scatters it.
                std::uint32_t s = std::uint32_t(kS[box][row * 16 + col]) << (28 - 4 * box);
                sp[box][v] = std::uint32_t(Permute(s, kP, 32, 32));
            }
    }
};
const Tables& Tab() {
    // Built on the first call and reused afterwards; C++ makes the initialisation of a local
    // static happen once even when threads race to it.
    static const Tables t;
    return t;
}

void Subkeys(const std::uint8_t key[8], std::uint64_t k[16]) {
    std::uint64_t kv = 0;
    for (int i = 0; i < 8; ++i)
        kv = kv << 8 | key[i];
    std::uint64_t cd = Permute(kv, kPC1, 56, 64);
    // Each half is kept in the low 28 bits of a 32-bit word. The mask on d is needed because the
    // cast still carries four bits of c.
    std::uint32_t c = std::uint32_t(cd >> 28) & 0xFFFFFFF, d = std::uint32_t(cd) & 0xFFFFFFF;
    for (int r = 0; r < 16; ++r) {
        for (int s = 0; s < kShifts[r]; ++s) {
            // A 28-bit rotation: the bit leaving at position 27 returns at position 0, and the
            // mask removes its copy at position 28.
            c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
        }
        // The rotations build up from round to round, so round keys can only be derived in
        // ascending order.
        k[r] = Permute(std::uint64_t(c) << 28 | d, kPC2, 48, 56);
    }
}

// The whole input block is loaded before any output byte is stored, so `in` and `out` may be the
// same buffer.
void Crypt(const std::uint64_t k[16], const std::uint8_t in[8], std::uint8_t out[8], bool encipher) {
    const Tables& t = Tab();
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | in[i];
    v = t.ip.Apply(v, 8);
    std::uint32_t l = std::uint32_t(v >> 32), r = std::uint32_t(v);
    for (int round = 0; round < 16; ++round) {
        // Deciphering is the same network with the round keys taken from 15 down to 0; nothing
        // else differs between the directions.
        std::uint64_t e = t.e.Apply(r, 4) ^ k[encipher ? round : 15 - round];
        std::uint32_t f = 0;
        // Box 0 takes the top six of the 48 bits (shift 42) and box 7 the lowest six (shift 0).
        // After P the eight results occupy separate bits, so OR joins them without loss.
        for (int box = 0; box < 8; ++box)
            f |= t.sp[box][e >> (42 - 6 * box) & 63];
        std::uint32_t next = l ^ f;
        l = r;
        r = next;
    }
    // The halves go in as r then l, which undoes the swap of the last round. Without this, running
    // the rounds with reversed keys would not restore the input.
    v = t.fp.Apply(std::uint64_t(r) << 32 | l, 8);
    for (int i = 7; i >= 0; --i, v >>= 8)
        out[i] = std::uint8_t(v);
}

// A DES key with its round keys, used for many blocks.
struct DesKey {
    std::uint64_t k[16];
    explicit DesKey(const std::uint8_t key[8]) { Subkeys(key, k); }
    ~DesKey() {
        // Writing through a volatile pointer keeps the compiler from dropping stores to an object
        // that is about to end.
        volatile std::uint64_t* p = k;
        for (int i = 0; i < 16; ++i)
            p[i] = 0;
    }
};

Bytes Ecb(const DesKey& key, const std::uint8_t* data, std::size_t blocks, bool encipher) {
    Bytes out(blocks * 8);
    for (std::size_t b = 0; b < blocks; ++b)
        Crypt(key.k, data + 8 * b, out.data() + 8 * b, encipher);
    return out;
}

Bytes Padded(const std::uint8_t* data, std::size_t len) {
    // There is always room for the marker: 5 bytes give an 8-byte buffer with 0x80 at index 5, 8
    // bytes give 16 with it at index 8, and no bytes give one block.
    Bytes p((len / 8 + 1) * 8, 0);
    if (len) std::memcpy(p.data(), data, len);
    p[len] = 0x80;
    return p;
}

} // namespace

void DesBlock(const std::uint8_t key[8], const std::uint8_t in[8], std::uint8_t out[8], bool encipher) {
    DesKey k(key);
    Crypt(k.k, in, out, encipher);
}

Bytes DesEcbPad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len) {
    Bytes p = Padded(data, len);
    Bytes out = Ecb(DesKey(key), p.data(), p.size() / 8, true);
    Wipe(p);
    return out;
}

Bytes DesEcbNoPad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len, bool encipher) {
    return Ecb(DesKey(key), data, len / 8, encipher);
}

int DesUnpadLength(const std::uint8_t* data, std::size_t len) {
    // For 41 42 80 00 00 00 00 00 the scan stops at i = 3 and the result is 2. Zeros may run
    // across several blocks, and empty or all-zero input gives -1. Only one 0x80 is removed, so a
    // plain text that itself ends in 0x80 survives.
    std::size_t i = len;
    while (i > 0 && data[i - 1] == 0)
        --i;
    if (i == 0 || data[i - 1] != 0x80) return -1;
    return int(i - 1);
}

int DesEcbDecipherUnpad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len, Bytes& out) {
    // The deciphered bytes are complete before they replace `out`. Input shorter than one block
    // yields nothing here and so ends in -1.
    out = DesEcbNoPad(key, data, len, false);
    int n = DesUnpadLength(out.data(), out.size());
    if (n < 0) {
        Wipe(out);
        return -1;
    }
    out.resize(std::size_t(n));
    return n;
}

int DesCbc(const std::uint8_t key[8], const std::uint8_t iv[8], const std::uint8_t* data, std::size_t len,
           bool encipher, Bytes& out) {
    // `out` is emptied and resized before `data` is read, so `data` must not point into it. A
    // refused length leaves it empty.
    out.clear();
    if (encipher && len % 8 != 0) {
        std::printf("\nError Message Length!\n");
        return -1;
    }
    DesKey k(key);
    std::size_t blocks = len / 8;
    out.resize(blocks * 8);
    // `chain` holds the IV for the first block and afterwards the previous enciphered block, in
    // both directions.
    std::uint8_t chain[8], block[8];
    std::memcpy(chain, iv, 8);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint8_t* in = data + 8 * b;
        std::uint8_t* o = out.data() + 8 * b;
        if (encipher) {
            for (int i = 0; i < 8; ++i)
                block[i] = in[i] ^ chain[i];
            Crypt(k.k, block, o, true);
            std::memcpy(chain, o, 8);
        } else {
            Crypt(k.k, in, block, false);
            for (int i = 0; i < 8; ++i)
                o[i] = block[i] ^ chain[i];
            // The next block needs the enciphered input, not the plain result just written.
            std::memcpy(chain, in, 8);
        }
    }
    return int(out.size());
}

bool DesKeyFromPassword(const char* password, std::uint8_t key[8], std::uint8_t iv[8]) {
    std::uint8_t d[20];
    // A null password takes the same path as a failed hash, and key and iv are then left
    // unwritten.
    if (!password || Sha1(password, std::strlen(password), d) != 0) {
        std::printf("Error for the SHA1, Too large message!\n");
        return false;
    }
    // Digest bytes 8 to 11 go unused, so key and IV share no bytes. On parity, 0x03 has two set
    // bits and becomes 0x02, 0x06 becomes 0x07, and 0x02 stays.
    for (int i = 0; i < 8; ++i) {
        std::uint8_t b = d[i];
        // An even count of set bits flips the lowest bit.
        if (__builtin_popcount(b) % 2 == 0) b = (b & 1) ? std::uint8_t(b - 1) : std::uint8_t(b + 1);
        key[i] = b;
        iv[i] = d[12 + i];
    }
    volatile std::uint8_t* p = d;
    for (int i = 0; i < 20; ++i)
        p[i] = 0;
    return true;
}

int DesCbcPassword(const char* password, const std::uint8_t* data, int len, bool encipher,
                   std::uint8_t** out) {
    // A null `out` also gives -50. Nothing has been derived yet, so there is nothing to clear.
    if (!out || *out) return -50;
    std::uint8_t key[8], iv[8];
    Bytes result;
    // The checks run left to right, so the key is derived only for usable input and the cipher
    // runs only with a derived key. Null `data` fails even when len is 0.
    bool ok = len >= 0 && data && DesKeyFromPassword(password, key, iv) &&
              DesCbc(key, iv, data, std::size_t(len), encipher, result) >= 0;
    // The key is cleared on success and failure alike, before either path returns.
    volatile std::uint8_t* k = key;
    for (int i = 0; i < 8; ++i)
        k[i] = 0;
    if (!ok) {
        if (encipher) std::printf("\n The DEC_CBC Encryption Process Error! \n");
        return encipher ? -51 : -52;
    }
    *out = static_cast<std::uint8_t*>(std::malloc(result.empty() ? 1 : result.size()));
    // An empty result still gets a one-byte allocation, so null here means the allocation failed.
    // On success the caller owns the buffer and releases it with free.
    if (!*out) return encipher ? -51 : -52;
    if (!result.empty()) std::memcpy(*out, result.data(), result.size());
    int n = int(result.size());
    Wipe(result);
    return n;
}

// Enciphers with the first key, deciphers with the second, then enciphers with the first again.
// The middle result is already whole blocks, so the second padding adds a full block: 10 bytes
// become 16, stay 16, and end as 24.
Bytes TripleDesSeal(const std::uint8_t key[16], const std::uint8_t* data, std::size_t len) {
    Bytes a = DesEcbPad(key, data, len);
    Bytes b = DesEcbNoPad(key + 8, a.data(), a.size(), false);
    Bytes c = DesEcbPad(key, b.data(), b.size());
    Wipe(a);
    Wipe(b);
    return c;
}

int TripleDesOpen(const std::uint8_t key[16], const std::uint8_t* data, std::size_t len, Bytes& out) {
    out.clear();
    Bytes a = DesEcbNoPad(key, data, len, false);
    // One block of data and one of outer padding is the least a sealed text can hold; even an
    // empty plain text seals to 16 bytes.
    if (a.size() < 16) {
        Wipe(a);
        return -1;
    }
    // The last block is the outer padding.
    a.resize(a.size() - 8);
    Bytes b = DesEcbNoPad(key + 8, a.data(), a.size(), true);
    // Undoes the first enciphering and strips the inner padding, whose marker decides between a
    // length and -1. A 24-byte text is cut to 16 above and comes out here as, for example, 10.
    int n = DesEcbDecipherUnpad(key, b.data(), b.size(), out);
    Wipe(a);
    Wipe(b);
    return n;
}

} // namespace qorn
