/*
 * Computes MD5 digests over byte ranges, strings and files, and turns them into hexadecimal text.
 * A digest takes one MD5Init, then MD5Update calls in the order of the data, then one MD5Final.
 * Between them the context carries the chaining values, the message length in bits and the bytes
 * that do not yet fill a 64-byte block. Transform folds one block into the chaining values;
 * MD5Update calls it, also for the padding that MD5Final appends. MD5Final zeroes the context, so
 * the next digest has to begin with MD5Init again.
 */
#include "components/services/md5.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The four round functions, in the forms that compile to the fewest
// dependent steps.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // Selects bit by bit: where x has a 1 the result is y's bit, where it has a 0 it is z's bit.
    return z ^ (x & (y ^ z));
}
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // The same selection as F with z as the selector: a 1 in z takes x's bit, a 0 takes y's bit.
    return y ^ (z & (x ^ y));
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return x ^ y ^ z;
}
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return y ^ (x | ~z);
}
// n must lie between 1 and 31, because a shift by 32 is undefined for a 32-bit value. The
// rotations passed by the steps run from 4 to 23.
inline std::uint32_t Rol(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Builds the word from single bytes, lowest first, so the result depends neither on the host's
// byte order nor on the alignment of p. The bytes 01 02 03 04 give 0x04030201.
inline std::uint32_t Word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// One step: a := b + ((a + f(b, c, d) + x + k) <<< s).
#define MD5_STEP(f, a, b, c, d, x, k, s)                                                                     \
    a += f(b, c, d) + (x) + (k);                                                                             \
    a = Rol(a, s) + b

// The 64 steps written out, with their message words, sine constants and
// rotations fixed.
void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Word(block + 4 * i);
    // The steps work on copies, because the old chaining values are still needed for the additions
    // at the end.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The registers trade roles from line to line instead of moving their values, and after four
    // lines they are back in their first order. This round reads the words in sequence.
    MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22);

    // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
    MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Here the index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
    MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Here the index starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5, 12.
    MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding the result to the old values, modulo 2^32, chains this block to the ones before it,
    // so blocks must arrive in message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP

} // namespace

void MD5Init(MD5Context& Context) {
    Context.State[0] = 0x67452301;
    Context.State[1] = 0xefcdab89;
    Context.State[2] = 0x98badcfe;
    Context.State[3] = 0x10325476;
    Context.Count[0] = Context.Count[1] = 0;
    std::memset(Context.Buffer, 0, sizeof Context.Buffer);
}

void MD5Update(MD5Context& Context, const void* Input, std::uint32_t Length) {
    const auto* in = static_cast<const std::uint8_t*>(Input);
    // The fill level of Buffer is not stored but derived from the bit count: bits / 8 modulo 64.
    std::uint32_t index = (Context.Count[0] >> 3) & 0x3F;
    std::uint32_t bits = Length << 3;
    Context.Count[0] += bits;
    // A sum smaller than what was added means the low word wrapped, so one is carried into the
    // high word.
    if (Context.Count[0] < bits) ++Context.Count[1];
    // These are the three bits that Length << 3 pushed out. A Length of 0x20000000 adds 0 to the
    // low word and 1 to the high word.
    Context.Count[1] += Length >> 29;

    std::uint32_t partLen = 64 - index;
    std::uint32_t i = 0;
    if (Length >= partLen) {
        // Complete the pending block, then take whole blocks straight from the input.
        std::memcpy(Context.Buffer + index, in, partLen);
        Transform(Context.State, Context.Buffer);
        // With 10 bytes pending and Length 200, 54 bytes complete the buffer, blocks are taken at
        // offsets 54 and 118, and the 18 bytes from offset 182 stay for later.
        for (i = partLen; i + 63 < Length; i += 64)
            Transform(Context.State, in + i);
        index = 0;
    }
    // The rest is less than a block. The test also skips the copy when nothing is left, as with a
    // Length of 0.
    if (Length > i) std::memcpy(Context.Buffer + index, in + i, Length - i);
}

void MD5Final(MD5Context& Context, MD5Digest& Digest) {
    std::uint8_t bits[8];
    // The length must be saved before padding, because the MD5Update calls below count the padding
    // as message bits too.
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<std::uint8_t>(Context.Count[0] >> (8 * i));
        bits[4 + i] = static_cast<std::uint8_t>(Context.Count[1] >> (8 * i));
    }
    std::uint32_t index = (Context.Count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. At least one byte is added:
    // index 55 gives 1, index 56 gives 64, which is the full table, and index 60 gives 60, so that
    // 60 + 60 + 8 fills two blocks.
    std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    static const std::uint8_t padding[64] = {0x80};
    MD5Update(Context, padding, padLen);
    // These 8 bytes complete the last block, so State is final once the call returns.
    MD5Update(Context, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            Digest[i * 4 + j] = static_cast<std::uint8_t>(Context.State[i] >> (8 * j));
    std::memset(&Context, 0, sizeof Context);
}

MD5Digest MD5String(const std::string& S) {
    MD5Context c;
    MD5Digest d;
    MD5Init(c);
    MD5Update(c, S.data(), static_cast<std::uint32_t>(S.size()));
    MD5Final(c, d);
    return d;
}

MD5Digest MD5File(const std::string& FileName) {
    int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception(vkr::B5("無法開啟檔案：") + vkr::Utf8ToBig5(FileName));
    MD5Context c;
    MD5Digest d;
    MD5Init(c);
    struct stat st {};
    // An empty file is not mapped, since mmap refuses a length of 0; the context then goes to
    // MD5Final without any data.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            throw Exception(vkr::B5("無法讀取檔案：") + vkr::Utf8ToBig5(FileName));
        }
        // Fed in pieces, as the length of one update is a 32-bit count.
        const auto* p = static_cast<const std::uint8_t*>(map);
        for (std::size_t off = 0; off < size;) {
            // A piece is at most 1 GiB, which is a multiple of 64, so every full piece ends on a
            // block boundary and leaves nothing pending in the buffer.
            std::size_t n = std::min<std::size_t>(size - off, 0x40000000);
            MD5Update(c, p + off, static_cast<std::uint32_t>(n));
            off += n;
        }
        ::munmap(map, size);
    }
    ::close(fd);
    MD5Final(c, d);
    return d;
}

std::string MD5Print(const MD5Digest& Digest) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : Digest) {
        // The high half comes first, so a byte of 0x0A prints as 0a and each byte keeps its two
        // digits.
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

bool MD5Match(const MD5Digest& D1, const MD5Digest& D2) {
    return D1 == D2;
}
