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

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (~x & z);
}
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & z) | (y & ~z);
}
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return x ^ y ^ z;
}
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return y ^ (x | ~z);
}
constexpr std::uint32_t Rol(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The sine constants of the four rounds.
constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8 |
               std::uint32_t(block[i * 4 + 2]) << 16 | std::uint32_t(block[i * 4 + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        std::uint32_t f;
        int g;
        switch (round) {
        case 0:
            f = F(b, c, d);
            g = i;
            break;
        case 1:
            f = G(b, c, d);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = H(b, c, d);
            g = (3 * i + 5) % 16;
            break;
        default:
            f = I(b, c, d);
            g = (7 * i) % 16;
            break;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rol(a + f + K[i] + x[g], S[round][i % 4]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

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
    std::uint32_t index = (Context.Count[0] >> 3) & 0x3F;
    std::uint32_t bits = Length << 3;
    Context.Count[0] += bits;
    if (Context.Count[0] < bits) ++Context.Count[1];
    Context.Count[1] += Length >> 29;

    std::uint32_t partLen = 64 - index;
    std::uint32_t i = 0;
    if (Length >= partLen) {
        // Complete the pending block, then take whole blocks straight from the input.
        std::memcpy(Context.Buffer + index, in, partLen);
        Transform(Context.State, Context.Buffer);
        for (i = partLen; i + 63 < Length; i += 64)
            Transform(Context.State, in + i);
        index = 0;
    }
    if (Length > i) std::memcpy(Context.Buffer + index, in + i, Length - i);
}

void MD5Final(MD5Context& Context, MD5Digest& Digest) {
    std::uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<std::uint8_t>(Context.Count[0] >> (8 * i));
        bits[4 + i] = static_cast<std::uint8_t>(Context.Count[1] >> (8 * i));
    }
    std::uint32_t index = (Context.Count[0] >> 3) & 0x3F;
    std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    static const std::uint8_t padding[64] = {0x80};
    MD5Update(Context, padding, padLen);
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
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

bool MD5Match(const MD5Digest& D1, const MD5Digest& D2) {
    return D1 == D2;
}
