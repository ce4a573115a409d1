#include "native/older-client/crypto/QornRsa.h"

#include "native/older-client/crypto/QornDer.h"

#include <openssl/bn.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace qorn {

namespace {

constexpr int kMaxKeyBits = 4159;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn NewBn() {
    return Bn(BN_new());
}

Bn FromInteger(const DerElement& e) {
    if (!e || e.tag() != kDerInteger) return nullptr;
    return Bn(BN_bin2bn(e.content(), int(e.contentLen), nullptr));
}

// A key read from DER; the private parts are empty for a public key.
struct RsaKey {
    Bn n, e, d, p1, p2, coef;
    std::size_t k = 0;      // modulus bytes
    std::size_t outLen = 0; // content length of the modulus INTEGER
};

bool ReadKey(const std::uint8_t* der, std::size_t avail, bool isPrivate, RsaKey& key) {
    DerElement seq = DerRead(der, avail);
    if (!seq || seq.tag() != kDerSequence) return false;
    int base = isPrivate ? 1 : 0;
    DerElement n = DerNth(seq, base);
    key.n = FromInteger(n);
    key.e = FromInteger(DerNth(seq, base + 1));
    // Keys fit 4,159 bits, so a key from outside cannot make the arithmetic
    // run for ever.
    if (!key.n || !key.e || BN_is_zero(key.n.get()) || BN_is_zero(key.e.get()) ||
        BN_num_bits(key.n.get()) > kMaxKeyBits || BN_num_bits(key.e.get()) > BN_num_bits(key.n.get()))
        return false;
    if (isPrivate) {
        key.d = FromInteger(DerNth(seq, 3));
        key.p1 = FromInteger(DerNth(seq, 4));
        key.p2 = FromInteger(DerNth(seq, 5));
        key.coef = FromInteger(DerNth(seq, 8));
        if (!key.d || !key.p1 || !key.p2 || !key.coef || BN_is_zero(key.p1.get()) || BN_is_zero(key.p2.get()))
            return false;
        BN_set_flags(key.d.get(), BN_FLG_CONSTTIME);
    }
    key.k = std::size_t(BN_num_bytes(key.n.get()));
    key.outLen = std::max(key.k, n.contentLen);
    return key.k > 0;
}

// x^e mod n.
bool PublicOp(const RsaKey& key, const BIGNUM* x, BIGNUM* r, BN_CTX* ctx) {
    return BN_mod_exp(r, x, key.e.get(), key.n.get(), ctx) == 1;
}

// x^d mod n in the Chinese-remainder form, the coefficient being prime 1
// inverse modulo prime 2.
bool PrivateOp(const RsaKey& key, const BIGNUM* x, BIGNUM* r, BN_CTX* ctx) {
    Bn d1 = NewBn(), d2 = NewBn(), m1 = NewBn(), m2 = NewBn(), t = NewBn(), x1 = NewBn(), x2 = NewBn();
    Bn p1m = Bn(BN_dup(key.p1.get())), p2m = Bn(BN_dup(key.p2.get()));
    if (!d1 || !d2 || !m1 || !m2 || !t || !x1 || !x2 || !p1m || !p2m) return false;
    BN_set_flags(d1.get(), BN_FLG_CONSTTIME);
    BN_set_flags(d2.get(), BN_FLG_CONSTTIME);
    bool ok = BN_sub_word(p1m.get(), 1) && BN_sub_word(p2m.get(), 1) && !BN_is_zero(p1m.get()) &&
              !BN_is_zero(p2m.get()) && BN_nnmod(d1.get(), key.d.get(), p1m.get(), ctx) &&
              BN_nnmod(d2.get(), key.d.get(), p2m.get(), ctx) && BN_nnmod(x1.get(), x, key.p1.get(), ctx) &&
              BN_nnmod(x2.get(), x, key.p2.get(), ctx) &&
              BN_mod_exp(m1.get(), x1.get(), d1.get(), key.p1.get(), ctx) &&
              BN_mod_exp(m2.get(), x2.get(), d2.get(), key.p2.get(), ctx) &&
              BN_sub(t.get(), m2.get(), m1.get()) &&
              BN_mod_mul(t.get(), t.get(), key.coef.get(), key.p2.get(), ctx) &&
              BN_mul(t.get(), t.get(), key.p1.get(), ctx) && BN_add(r, t.get(), m1.get());
    return ok;
}

// The result in its output form: k bytes big-endian, then zeros up to the
// modulus content length. Empty when the value does not fit k bytes.
Bytes OutputForm(const RsaKey& key, const BIGNUM* r) {
    if (std::size_t(BN_num_bytes(r)) > key.k) return {};
    Bytes out(key.outLen, 0);
    BN_bn2binpad(r, out.data(), int(key.k));
    return out;
}

bool HandOut(const Bytes& b, std::uint8_t** out) {
    *out = static_cast<std::uint8_t*>(std::malloc(b.empty() ? 1 : b.size()));
    if (!*out) return false;
    if (!b.empty()) std::memcpy(*out, b.data(), b.size());
    return true;
}

// Prefix of a SHA-1 DigestInfo.
const std::uint8_t kSha1DigestInfo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                          0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

} // namespace

int RsaBlock(int blockType, const std::uint8_t* data, int len, const std::uint8_t* keyDer,
             std::size_t keyAvail, std::uint8_t** out) {
    if (!data || len < 0) return -1;
    if (!out || *out) return -2;
    if (blockType < 0 || blockType > 2) return -11;
    RsaKey key;
    if (!ReadKey(keyDer, keyAvail, blockType != 2, key)) return -3;
    if (key.k < 11 || std::size_t(len) > key.k - 11) return -10;
    Bytes eb(key.k, 0);
    eb[1] = std::uint8_t(blockType);
    std::size_t ps = key.k - 3 - std::size_t(len);
    if (blockType == 1)
        std::memset(eb.data() + 2, 0xFF, ps);
    else if (blockType == 2) {
        for (std::size_t i = 0; i < ps; ++i) {
            std::uint8_t b = 0;
            while (b == 0)
                if (RAND_bytes(&b, 1) != 1) return -31;
            eb[2 + i] = b;
        }
    }
    if (len) std::memcpy(eb.data() + 3 + ps, data, std::size_t(len));
    Ctx ctx(BN_CTX_new());
    Bn x(BN_bin2bn(eb.data(), int(eb.size()), nullptr)), r = NewBn();
    Wipe(eb);
    if (!ctx || !x || !r) return -31;
    bool ok = blockType == 2 ? PublicOp(key, x.get(), r.get(), ctx.get())
                             : PrivateOp(key, x.get(), r.get(), ctx.get());
    Bytes result = ok ? OutputForm(key, r.get()) : Bytes();
    if (result.empty() || !HandOut(result, out)) return -31;
    return int(result.size());
}

int RsaUnblock(int blockType, const std::uint8_t* block, std::size_t blockLen, const std::uint8_t* keyDer,
               std::size_t keyAvail, std::uint8_t** out) {
    if (!block) return -1;
    if (!out || *out) return -2;
    if (blockType != 1 && blockType != 2) return -10;
    RsaKey key;
    if (!ReadKey(keyDer, keyAvail, blockType == 2, key) || blockLen < key.k) return -3;
    Ctx ctx(BN_CTX_new());
    Bn x(BN_bin2bn(block, int(key.k), nullptr)), r = NewBn();
    if (!ctx || !x || !r) return blockType == 2 ? -21 : -31;
    bool ok = blockType == 2 ? PrivateOp(key, x.get(), r.get(), ctx.get())
                             : PublicOp(key, x.get(), r.get(), ctx.get());
    Bytes eb = ok ? OutputForm(key, r.get()) : Bytes();
    if (eb.empty()) return blockType == 2 ? -21 : -31;
    eb.resize(key.k);
    int code = 0;
    std::size_t start = 0;
    if (eb[0] != 0) {
        code = -41;
    } else if (blockType == 2) {
        // 02, nonzero padding of at least 8 bytes, 00, data.
        std::size_t i = 2;
        while (i < eb.size() && eb[i] != 0)
            ++i;
        if (eb[1] != 2)
            code = -42;
        else if (i == eb.size() || i - 2 < 8)
            code = -43;
        start = i + 1;
    } else if (eb[1] == 1) {
        // FF padding of at least 8 bytes, then the 00 separator.
        std::size_t i = 2;
        while (i < eb.size() && eb[i] == 0xFF)
            ++i;
        if (i == eb.size() || eb[i] != 0)
            code = -42;
        else if (i - 2 < 8)
            code = -43;
        start = i + 1;
    } else if (eb[1] == 0) {
        // Zero padding: the data starts at the first nonzero byte.
        std::size_t i = 2;
        while (i < eb.size() && eb[i] == 0)
            ++i;
        if (i - 2 < 8) code = -43;
        start = i;
    } else {
        code = -42;
    }
    if (code == 0) {
        Bytes data(eb.begin() + std::ptrdiff_t(std::min(start, eb.size())), eb.end());
        if (!HandOut(data, out))
            code = blockType == 2 ? -21 : -31;
        else
            code = int(data.size());
        Wipe(data);
    }
    Wipe(eb);
    return code;
}

int RsaSignDigest(const std::uint8_t* data, std::size_t len, const std::uint8_t* key, std::size_t keyAvail,
                  std::uint8_t** out) {
    std::uint8_t digest[20];
    if (!data || Sha1(data, len, digest) != 0) return -1;
    return RsaBlock(1, digest, 20, key, keyAvail, out);
}

bool RsaVerifyDigest(const std::uint8_t* signature, std::size_t sigLen, const std::uint8_t* publicKey,
                     std::size_t keyAvail, const std::uint8_t digest[20]) {
    RsaKey key;
    if (!signature || !digest || !ReadKey(publicKey, keyAvail, false, key) || sigLen < key.k ||
        key.k < 11 + 35)
        return false;
    Ctx ctx(BN_CTX_new());
    Bn x(BN_bin2bn(signature, int(key.k), nullptr)), r = NewBn();
    if (!ctx || !x || !r || BN_cmp(x.get(), key.n.get()) >= 0 || !PublicOp(key, x.get(), r.get(), ctx.get()))
        return false;
    Bytes eb = OutputForm(key, r.get());
    if (eb.empty()) return false;
    eb.resize(key.k);
    // The whole block must be 00 01 FF..FF 00 followed by the digest, raw or
    // inside a SHA-1 DigestInfo.
    auto expect = [&](bool withInfo) {
        Bytes want(key.k, 0xFF);
        want[0] = 0;
        want[1] = 1;
        std::size_t dataLen = withInfo ? 35 : 20;
        want[key.k - dataLen - 1] = 0;
        if (withInfo) std::memcpy(want.data() + key.k - 35, kSha1DigestInfo, 15);
        std::memcpy(want.data() + key.k - 20, digest, 20);
        return want == eb;
    };
    return expect(false) || expect(true);
}

// ---- Key generation -------------------------------------------------------

namespace {

// The 1,028 primes from 2 to 8,191.
const std::vector<unsigned>& SmallPrimes() {
    static const std::vector<unsigned> primes = [] {
        std::vector<unsigned> p;
        std::vector<bool> composite(8192, false);
        for (unsigned i = 2; i < 8192; ++i) {
            if (composite[i]) continue;
            p.push_back(i);
            for (unsigned j = i * i; j < 8192; j += i)
                composite[j] = true;
        }
        return p;
    }();
    return primes;
}

bool Fermat(const BIGNUM* x, BN_CTX* ctx) {
    Bn xm1(BN_dup(x)), r = NewBn(), base = NewBn();
    if (!xm1 || !r || !base || !BN_sub_word(xm1.get(), 1)) return false;
    for (unsigned b : {2u, 3u, 5u, 7u}) {
        if (!BN_set_word(base.get(), b) || !BN_mod_exp(r.get(), base.get(), xm1.get(), x, ctx) ||
            !BN_is_one(r.get()))
            return false;
    }
    return true;
}

bool IsPrime(const BIGNUM* x, BN_CTX* ctx) {
    const auto& primes = SmallPrimes();
    if (BN_num_bits(x) <= 13) {
        BN_ULONG v = BN_get_word(x);
        return std::binary_search(primes.begin(), primes.end(), unsigned(v));
    }
    if (!BN_is_odd(x)) return false;
    for (unsigned p : primes) {
        if (p == 2) continue;
        if (BN_mod_word(x, p) == 0) return false;
    }
    return Fermat(x, ctx);
}

// The first prime above x, searched among values 3 mod 4: x, or -13 when
// no candidate passed the sieve and -14 when some failed the Fermat test.
int NextPrime(BIGNUM* x, BN_CTX* ctx) {
    const auto& primes = SmallPrimes();
    if (!BN_add_word(x, 1)) return -13;
    if (BN_num_bits(x) <= 13) {
        auto it = std::lower_bound(primes.begin(), primes.end(), unsigned(BN_get_word(x)));
        if (it != primes.end()) return BN_set_word(x, *it) ? 0 : -13;
    }
    BN_set_bit(x, 0);
    BN_set_bit(x, 1);
    std::vector<unsigned> rest(primes.size());
    for (std::size_t i = 1; i < primes.size(); ++i)
        rest[i] = unsigned(BN_mod_word(x, primes[i]));
    long limit = 256L * ((BN_num_bits(x) + 35) / 32 + 1);
    bool tested = false;
    for (long offset = 0; offset <= limit; offset += 4) {
        bool divisible = false;
        for (std::size_t i = 1; i < primes.size() && !divisible; ++i)
            divisible = rest[i] == 0;
        if (!divisible) {
            tested = true;
            if (Fermat(x, ctx)) return 0;
        }
        BN_add_word(x, 4);
        for (std::size_t i = 1; i < primes.size(); ++i)
            rest[i] = (rest[i] + 4) % primes[i];
    }
    return tested ? -14 : -13;
}

// The first 2 * d * q + 1 that is prime, d running through the table primes
// from 67 on, within `bound` bits; false when q is too long or none fits.
bool ChainStep(const BIGNUM* q, int bound, BIGNUM* out, BN_CTX* ctx) {
    if (BN_num_bits(q) >= bound - 6) return false;
    for (unsigned d : SmallPrimes()) {
        if (d < 67) continue;
        if (!BN_copy(out, q) || !BN_mul_word(out, static_cast<BN_ULONG>(2) * d) || !BN_add_word(out, 1))
            return false;
        if (BN_num_bits(out) > bound) return false;
        if (IsPrime(out, ctx)) return true;
    }
    return false;
}

// The random pool of the key generation: 768 bytes with an estimate of the
// random bits they hold. Events mix a value and clock noise in; the pool is
// stirred with the MD5 compression function as a block cipher in
// cipher-feedback mode. Events are drawn from the system's random source, so
// the estimate is a floor.
class RandomPool {
public:
    static constexpr std::size_t kSize = 768;
    static constexpr int kMaxBits = 6144;

    RandomPool() { Noise(); }
    ~RandomPool() {
        OPENSSL_cleanse(pool_, sizeof pool_);
        OPENSSL_cleanse(key_, sizeof key_);
    }

    int Estimate() const { return bits_; }

    // Mixes a value and fresh noise in; credits the noise's timing when the
    // value differs from the last two.
    void Event(std::uint32_t value) {
        Mix(value);
        int credit = Noise();
        if (value != last_[0] && value != last_[1]) bits_ = std::min(kMaxBits, bits_ + credit);
        last_[1] = last_[0];
        last_[0] = value;
    }

    // Feeds events from the system's random source until the pool holds `bits`.
    bool Fill(int bits) {
        bits = std::min(bits, kMaxBits);
        while (bits_ < bits) {
            std::uint32_t v = 0;
            if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) return false;
            Event(v);
        }
        return true;
    }

    // `n` random bytes; refills first rather than take more than it holds.
    bool Take(std::uint8_t* out, std::size_t n) {
        if (!Fill(int(n * 8))) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (outPos_ >= kSize) Stir();
            out[i] = pool_[outPos_++];
        }
        bits_ -= int(n * 8);
        return true;
    }

    // Fresh noise, then four stirs, once a key's numbers are derived.
    void Refresh() {
        Noise();
        for (int i = 0; i < 4; ++i)
            Stir();
    }

    void Stir() {
        std::uint32_t iv[4];
        for (int i = 0; i < 4; ++i)
            iv[i] = ReadWord(pool_ + kSize - 16 + 4 * i);
        std::uint32_t key[16];
        for (int i = 0; i < 16; ++i)
            key[i] = ReadWord(key_ + 4 * i);
        for (std::size_t block = 0; block < kSize / 16; ++block) {
            std::uint32_t out[4] = {iv[0], iv[1], iv[2], iv[3]};
            Md5Transform(out, key);
            for (int i = 0; i < 4; ++i) {
                std::uint8_t* w = pool_ + 16 * block + 4 * i;
                iv[i] = ReadWord(w) ^ out[i];
                WriteWord(w, iv[i]);
            }
        }
        std::memcpy(key_, pool_, sizeof key_);
        OPENSSL_cleanse(key, sizeof key);
        outPos_ = 64;
        inPos_ = 0;
    }

private:
    static std::uint32_t ReadWord(const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
    static void WriteWord(std::uint8_t* p, std::uint32_t v) {
        p[0] = std::uint8_t(v >> 24);
        p[1] = std::uint8_t(v >> 16);
        p[2] = std::uint8_t(v >> 8);
        p[3] = std::uint8_t(v);
    }
    void Mix(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            pool_[inPos_++] ^= std::uint8_t(v >> (8 * i));
            if (inPos_ >= kSize) Stir();
        }
    }
    // Mixes the process clock, the time and the counter in; the bit length of
    // the counter's step since the last noise, at most 8.
    int Noise() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::uint32_t counter =
            std::uint32_t(std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec));
        Mix(std::uint32_t(std::clock()));
        Mix(std::uint32_t(std::time(nullptr)));
        Mix(counter);
        std::uint32_t step = counter - lastCounter_;
        lastCounter_ = counter;
        int bits = 0;
        while (step && bits < 8) {
            step >>= 1;
            ++bits;
        }
        return bits;
    }

    std::uint8_t pool_[kSize] = {};
    std::uint8_t key_[64] = {};
    std::size_t inPos_ = 0;
    std::size_t outPos_ = kSize;
    int bits_ = 0;
    std::uint32_t last_[2] = {0, 0};
    std::uint32_t lastCounter_ = 0;
};

// A prime of at most `bits` bits grown from a random start of `start` bits.
int ChainPrime(int bits, int start, BIGNUM* p, BN_CTX* ctx, RandomPool& pool) {
    int b1 = (bits + start - 12) / 2;
    Bn q0 = NewBn(), q1 = NewBn();
    if (!q0 || !q1) return -13;
    for (int round = 0; round < 10000; ++round) {
        // A random number of start - 13 bits whose two highest bits are set.
        int seedBits = std::max(start - 13, 2);
        Bytes r(std::size_t(seedBits + 7) / 8);
        if (!pool.Take(r.data(), r.size()) || !BN_bin2bn(r.data(), int(r.size()), q0.get()) ||
            !BN_mask_bits(q0.get(), seedBits) || !BN_set_bit(q0.get(), seedBits - 1) ||
            !BN_set_bit(q0.get(), seedBits - 2))
            return -13;
        Wipe(r);
        int code = NextPrime(q0.get(), ctx);
        if (code < 0) return code;
        if (ChainStep(q0.get(), b1, q1.get(), ctx) && ChainStep(q1.get(), bits, p, ctx)) return 0;
    }
    return -13;
}

Bytes Magnitude(const BIGNUM* b) {
    Bytes m(std::size_t(BN_num_bytes(b)));
    if (!m.empty())
        BN_bn2bin(b, m.data());
    else
        m.push_back(0);
    return m;
}

Bytes IntegerOf(const BIGNUM* b) {
    Bytes m = Magnitude(b);
    Bytes e = DerInteger(m);
    Wipe(m);
    return e;
}

const int kAttemptFailed = 1;

int Attempt(int bits, int askedBytes, const Bytes& testText, Bytes& publicKey, Bytes& privateKey, BN_CTX* ctx,
            RandomPool& pool) {
    Bn p1 = NewBn(), p2 = NewBn(), phi = NewBn(), g = NewBn(), f = NewBn(), e = NewBn(), d = NewBn(),
       coef = NewBn(), n = NewBn(), a = NewBn(), b = NewBn(), diff = NewBn();
    if (!p1 || !p2 || !phi || !g || !f || !e || !d || !coef || !n || !a || !b || !diff) return -13;
    int b1 = bits / 2;
    int code = ChainPrime(b1, b1 - std::max(std::min(bits / 32, 12), 4), p1.get(), ctx, pool);
    if (code < 0) return code;
    int b2 = bits - BN_num_bits(p1.get());
    int t2 = b2 - std::max(std::min(b2 / 16, 12), 4);
    for (;;) {
        code = ChainPrime(b2, t2, p2.get(), ctx, pool);
        if (code < 0) return code;
        if (BN_cmp(p1.get(), p2.get()) > 0) BN_swap(p1.get(), p2.get());
        if (!BN_sub(diff.get(), p2.get(), p1.get())) return -13;
        if (BN_num_bits(diff.get()) >= BN_num_bits(p2.get()) - 7) break;
    }
    if (!BN_copy(a.get(), p1.get()) || !BN_sub_word(a.get(), 1) || !BN_copy(b.get(), p2.get()) ||
        !BN_sub_word(b.get(), 1) || !BN_mul(phi.get(), a.get(), b.get(), ctx) ||
        !BN_gcd(g.get(), a.get(), b.get(), ctx) || !BN_div(f.get(), nullptr, phi.get(), g.get(), ctx))
        return -13;
    if (BN_num_bits(g.get()) > 12) std::printf(" G TOO SMALL ");
    // 2^16 + 1, grown by 2 until prime to phi.
    if (!BN_set_word(e.get(), 65537)) return -13;
    for (;;) {
        if (!BN_gcd(diff.get(), e.get(), phi.get(), ctx)) return -13;
        if (BN_is_one(diff.get())) break;
        BN_add_word(e.get(), 2);
    }
    if (!BN_mod_inverse(d.get(), e.get(), f.get(), ctx) ||
        !BN_mod_inverse(coef.get(), p1.get(), p2.get(), ctx) || !BN_mul(n.get(), p1.get(), p2.get(), ctx))
        return -13;
    pool.Refresh();
    if (BN_num_bytes(n.get()) < askedBytes) return kAttemptFailed;
    Bn d1 = NewBn(), d2 = NewBn();
    if (!d1 || !d2 || !BN_nnmod(d1.get(), d.get(), a.get(), ctx) ||
        !BN_nnmod(d2.get(), d.get(), b.get(), ctx))
        return -13;
    Bytes version{0x02, 0x01, 0x00};
    Bytes in = IntegerOf(n.get()), ie = IntegerOf(e.get()), id = IntegerOf(d.get()),
          ip1 = IntegerOf(p1.get()), ip2 = IntegerOf(p2.get()), id1 = IntegerOf(d1.get()),
          id2 = IntegerOf(d2.get()), ic = IntegerOf(coef.get());
    Bytes pub = DerConstructed(kDerSequence, {&in, &ie});
    Bytes priv = DerConstructed(kDerSequence, {&version, &in, &ie, &id, &ip1, &ip2, &id1, &id2, &ic});
    for (Bytes* x : {&id, &ip1, &ip2, &id1, &id2, &ic})
        Wipe(*x);
    // The test text must change under the public key and come back under
    // the private one (shortened below the modulus for the smallest keys).
    RsaKey pk, sk;
    ReadKey(pub.data(), pub.size(), false, pk);
    ReadKey(priv.data(), priv.size(), true, sk);
    std::size_t testLen = std::min(testText.size(), pk.k - 1);
    Bn m(BN_bin2bn(testText.data() + testText.size() - testLen, int(testLen), nullptr)), c = NewBn(),
                                                                                         back = NewBn();
    bool good = m && c && back && PublicOp(pk, m.get(), c.get(), ctx) && BN_cmp(c.get(), m.get()) != 0 &&
                PrivateOp(sk, c.get(), back.get(), ctx) && BN_cmp(back.get(), m.get()) == 0;
    if (!good) {
        Wipe(priv);
        return kAttemptFailed;
    }
    publicKey = std::move(pub);
    privateKey = std::move(priv);
    return 0;
}

} // namespace

int RsaGenerateKey(int bits, const std::uint8_t* seed, std::size_t seedLen, Bytes& publicKey,
                   Bytes& privateKey) {
    if (!publicKey.empty() || !privateKey.empty()) return -20;
    int askedBytes = std::max(bits, 0) / 8;
    bits = std::clamp(bits, 64, kMaxKeyBits);
    // A size past the largest key can never be reached: every attempt fails.
    if ((bits + 7) / 8 < askedBytes) return -30;
    // The seed bytes after the first, then the system's random source, until
    // the pool holds the key's bits and 64 more.
    RandomPool pool;
    for (std::size_t i = 1; seed && i < seedLen; ++i)
        pool.Event(seed[i]);
    if (!pool.Fill(bits + 64)) return -13;
    static const char kTestText[] = "key check text16";
    Bytes testText(kTestText, kTestText + 16);
    Ctx ctx(BN_CTX_new());
    if (!ctx) return -13;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        int r = Attempt(bits, askedBytes, testText, publicKey, privateKey, ctx.get(), pool);
        if (r == 0) return attempt;
        if (r < 0) return r;
    }
    return -30;
}

} // namespace qorn
