/*
 * Computes SHA-1 and MD5 digests and converts between bytes and Base64. SHA-1 is handed to
 * OpenSSL, while MD5 is worked out here: Md5Init sets up a context, Md5Update feeds it in pieces
 * of any size, and Md5Final pads and writes the digest, with Md5Transform doing the mixing for
 * each 64-byte block. Both Base64 encoders share one loop, and the decoder checks as it goes. The
 * two C functions at the end wrap these for callers who take malloc'ed buffers and release them
 * with free.
 */
#include "native/older-client/crypto/QornCodec.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/evp.h>

namespace qorn {

namespace {

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the MD5 shifts
// run from 4 to 23.
std::uint32_t Rol(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The cast keeps characters above 127 from turning into negative arguments where char is signed.
// The decoder takes a negative result as "not in the alphabet".
int Sextet(char c) {
    return vkr::Base64Value(static_cast<unsigned char>(c));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Encode(const std::uint8_t* p, std::size_t len, bool lines) {
    std::string s;
    // 57 bytes fill one 76-character line, so len / 57 + 1 covers the breaks. For 100 bytes this
    // reserves 136 + 4, and 138 are used.
    s.reserve((len + 2) / 3 * 4 + (lines ? (len / 57 + 1) * 2 : 0));
    std::size_t column = 0;
    auto put = [&](char c) {
        s += c;
        if (lines && ++column == 76) {
            s += "\r\n";
            column = 0;
        }
    };
    for (std::size_t i = 0; i < len; i += 3) {
        // Bytes absent from the last group leave zero bits. A lone 0x4D gives v = 0x4D0000, whose
        // first two sextets are 19 and 16, hence "TQ==".
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        std::size_t n = len - i;
        if (n > 1) v |= std::uint32_t(p[i + 1]) << 8;
        if (n > 2) v |= p[i + 2];
        put(kAlphabet[v >> 18 & 63]);
        put(kAlphabet[v >> 12 & 63]);
        put(n > 1 ? kAlphabet[v >> 6 & 63] : '=');
        put(n > 2 ? kAlphabet[v & 63] : '=');
    }
    return s;
}

} // namespace


int Sha1(const void* data, std::size_t len, std::uint8_t digest[20]) {
    if (len > kSha1MaxLength) return -1;
    // An empty vector may give a null data pointer, so an empty message is hashed from a valid one
    // instead.
    return EVP_Digest(len ? data : "", len, digest, nullptr, EVP_sha1(), nullptr) == 1 ? 0 : -1;
}

Bytes Sha1(const Bytes& data) {
    Bytes d(20);
    // A failure shows as an empty result, as a real digest has 20 bytes.
    if (Sha1(data.data(), data.size(), d.data()) != 0) d.clear();
    return d;
}

void Md5Transform(std::uint32_t state[4], const std::uint32_t x[16]) {
    static const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // The sine table: the integer part of 2^32 * |sin(i + 1)|.
    static const auto kSine = [] {
        struct T {
            std::uint32_t v[64];
        } t{};
        for (int i = 0; i < 64; ++i)
            t.v[i] = std::uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return t;
    }();
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each round of sixteen steps uses every word of the block once, in its own order: the second
    // starts with words 1, 6 and 11, the third with 5, 8 and 11.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = 7 * i % 16;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rol(a + f + kSine.v[i] + x[g], kShift[i]);
        a = t;
    }
    // The old state is added to the mixed words, not replaced by them, which chains each block to
    // those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

namespace {
void Md5Block(Md5Context& ctx, const std::uint8_t* p) {
    std::uint32_t x[16];
    // Assembling words from single bytes gives the same result on any host byte order and needs no
    // alignment of p.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 |
               std::uint32_t(p[4 * i + 2]) << 16 | std::uint32_t(p[4 * i + 3]) << 24;
    Md5Transform(ctx.state, x);
}
} // namespace

void Md5Init(Md5Context& ctx) {
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xEFCDAB89;
    ctx.state[2] = 0x98BADCFE;
    ctx.state[3] = 0x10325476;
    ctx.count = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

// Tops up a partly filled buffer first, then hashes whole blocks straight from the input and keeps
// the rest. With 10 bytes waiting and 100 arriving, 54 complete a block and 46 stay in the buffer.
void Md5Update(Md5Context& ctx, const void* data, std::size_t len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t have = ctx.count % 64;
    ctx.count += len;
    if (have) {
        std::size_t take = std::min<std::size_t>(64 - have, len);
        std::memcpy(ctx.buffer + have, p, take);
        p += take;
        len -= take;
        if (have + take < 64) return;
        Md5Block(ctx, ctx.buffer);
    }
    for (; len >= 64; p += 64, len -= 64)
        Md5Block(ctx, p);
    if (len) std::memcpy(ctx.buffer, p, len);
}

void Md5Final(Md5Context& ctx, std::uint8_t digest[16]) {
    // The length has to be taken before padding, because Md5Update adds the padding to count as
    // well.
    std::uint64_t bits = ctx.count * 8;
    std::uint8_t pad[72] = {0x80};
    std::size_t have = ctx.count % 64;
    // Padding ends 8 bytes short of a block, leaving room for the length. With 55 bytes waiting it
    // is 1 byte, with 56 it is 64, so the 0x80 marker is always included.
    std::size_t padLen = (have < 56 ? 56 : 120) - have;
    std::uint8_t lenBytes[8];
    for (int i = 0; i < 8; ++i)
        lenBytes[i] = std::uint8_t(bits >> (8 * i));
    Md5Update(ctx, pad, padLen);
    Md5Update(ctx, lenBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = std::uint8_t(ctx.state[i] >> (8 * j));
}

std::string Base64Encode(const void* data, std::size_t len) {
    return Encode(static_cast<const std::uint8_t*>(data), len, false);
}

std::string Base64EncodeLines(const void* data, std::size_t len) {
    return Encode(static_cast<const std::uint8_t*>(data), len, true);
}

int Base64Decode(const char* text, std::size_t len, Bytes& out) {
    out.clear();
    if (!text) return -1;
    int group[4] = {};
    int have = 0;           // characters of the current group, "=" included
    int pads = 0;           // "=" of the current group
    bool secondPad = false; // "=" after two characters: a second one must follow
    bool done = false;      // a padded group ended: only white space may follow
    for (std::size_t i = 0; i < len && text[i] != '\0'; ++i) {
        char c = text[i];
        if (IsBlank(c)) continue;
        if (done) return out.clear(), -1;
        if (c == '=') {
            // The first "=" may stand third, when a second must follow, or fourth. "TQ==" takes
            // both branches in turn, while "T===" is refused.
            if (have == 2 && pads == 0) {
                secondPad = true;
            } else if (have == 3 && (secondPad || pads == 0)) {
                secondPad = false;
            } else {
                return out.clear(), -1;
            }
            group[have++] = 0;
            ++pads;
        } else {
            int v = Sextet(c);
            if (v < 0 || pads > 0) return out.clear(), -1;
            group[have++] = v;
        }
        if (have == 4) {
            // "TQ==" gives 0x4D0000 and one byte, 0x4D. "TR==" gives 0x4D1000, whose low 16 bits
            // are not zero, so a second spelling of the same byte is refused.
            std::uint32_t v = std::uint32_t(group[0]) << 18 | std::uint32_t(group[1]) << 12 |
                              std::uint32_t(group[2]) << 6 | std::uint32_t(group[3]);
            // The bits the padding leaves unused must be zero.
            if ((pads == 1 && (v & 0xFF) != 0) || (pads == 2 && (v & 0xFFFF) != 0)) return out.clear(), -1;
            out.push_back(std::uint8_t(v >> 16));
            if (pads < 2) out.push_back(std::uint8_t(v >> 8));
            if (pads < 1) out.push_back(std::uint8_t(v));
            done = pads > 0;
            have = 0;
        }
    }
    // Characters left over mean a group was cut short. Empty or blank text has none and decodes to
    // 0 bytes.
    if (have != 0) return out.clear(), -1;
    return int(out.size());
}

} // namespace qorn

// The outputs are written only on success, so after -1 the caller has nothing to free.
int CA_EncodeBase64(const void* data, int len, char** text, unsigned* textLen) {
    if (!text || !textLen || len < 0 || (!data && len > 0)) {
        std::printf("Encodebsae64 fail !\n");
        return -1;
    }
    std::string s = qorn::Base64Encode(data, std::size_t(len));
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    if (!copy) {
        std::printf("Encodebsae64 fail !\n");
        return -1;
    }
    std::memcpy(copy, s.c_str(), s.size() + 1);
    *text = copy;
    *textLen = unsigned(s.size() + 1);
    return 0;
}

int CA_DecodeBase64(const char* text, int len, void** data, unsigned* dataLen) {
    qorn::Bytes out;
    if (!text || !data || !dataLen || len < 0 || qorn::Base64Decode(text, std::size_t(len), out) < 0) {
        std::printf("Decode Base64 fail !\n");
        return -1;
    }
    // malloc(0) may return null, which would look like a failure; asking for one byte gives empty
    // data a real pointer to free.
    void* copy = std::malloc(out.empty() ? 1 : out.size());
    if (!copy) {
        std::printf("Decode Base64 fail !\n");
        return -1;
    }
    if (!out.empty()) std::memcpy(copy, out.data(), out.size());
    *data = copy;
    *dataLen = unsigned(out.size());
    return 0;
}
