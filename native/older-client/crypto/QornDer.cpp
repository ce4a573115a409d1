/*
 * Reads and writes DER and picks fields out of certificates. DerRead checks one element against
 * the bytes available and returns a view into the caller's buffer, which must outlive it; DerNth
 * steps through siblings with it, and the certificate functions are chains of DerNth calls by
 * position. A failed read gives a false element that passes through later calls, so callers test
 * the end of a chain. On the writing side, DerWrap puts a header before content and the other
 * builders end in it.
 */
#include "native/older-client/crypto/QornDer.h"

#include "native/older-client/crypto/QornRsa.h"

#include <cstring>

namespace qorn {

// Below 128 the length is its own byte; above that, the first byte gives the number of length
// bytes after it. 200 becomes 81 C8 and 300 becomes 82 01 2C.
Bytes DerLengthBytes(std::size_t len) {
    if (len < 128) return {std::uint8_t(len)};
    if (len < 256) return {0x81, std::uint8_t(len)};
    if (len < 65536) return {0x82, std::uint8_t(len >> 8), std::uint8_t(len)};
    if (len < 0xFFFF01) return {0x83, std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)};
    return {0x84, std::uint8_t(len >> 24), std::uint8_t(len >> 16), std::uint8_t(len >> 8),
            std::uint8_t(len)};
}

Bytes DerHeader(std::uint8_t tag, std::size_t contentLen) {
    Bytes h{tag};
    Bytes l = DerLengthBytes(contentLen);
    h.insert(h.end(), l.begin(), l.end());
    return h;
}

// Expects a one-byte tag and at most four length bytes. For 30 82 01 2C, n is 2, the header 4
// bytes and the content 300. A length byte of 0x80, the indefinite form, is refused.
DerElement DerRead(const std::uint8_t* p, std::size_t avail) {
    DerElement e;
    if (!p || avail < 2) return e;
    std::uint8_t first = p[1];
    std::size_t header = 2, len = first;
    if (first >= 0x80) {
        std::size_t n = first & 0x7F;
        if (n < 1 || n > 4 || avail < 2 + n) return e;
        len = 0;
        for (std::size_t i = 0; i < n; ++i)
            len = len << 8 | p[2 + i];
        header = 2 + n;
    }
    // The checks above make avail at least header, so the subtraction cannot wrap, whereas adding
    // header to a huge len could.
    if (len > avail - header) return e;
    e.start = p;
    e.headerLen = header;
    e.contentLen = len;
    return e;
}

// Null means either an unreadable element or one with no content; use DerRead to tell them apart.
const std::uint8_t* DerContent(const std::uint8_t* p, std::size_t avail) {
    DerElement e = DerRead(p, avail);
    return e && e.contentLen ? e.content() : nullptr;
}

std::size_t DerContentLength(const std::uint8_t* p, std::size_t avail) {
    return DerRead(p, avail).contentLen;
}

std::size_t DerElementSize(const std::uint8_t* p, std::size_t avail) {
    return DerRead(p, avail).size();
}

bool DerIsConstructed(std::uint8_t tag) {
    return tag == 0x30 || tag == 0x31 || (tag >= 0xA0 && tag <= 0xAF);
}

// n counts from 0. Each step moves past a whole element of at least two bytes, so the loop ends at
// n or when the remaining bytes no longer form an element. The parent's tag is not looked at;
// DerCount does that itself.
DerElement DerNth(const DerElement& parent, int n) {
    if (!parent || n < 0) return {};
    const std::uint8_t* p = parent.content();
    std::size_t left = parent.contentLen;
    for (int i = 0;; ++i) {
        DerElement e = DerRead(p, left);
        if (!e || i == n) return e;
        p += e.size();
        left -= e.size();
    }
}

// -1 marks an element that cannot hold others, 0 an empty one that can. Counting stops at the
// first malformed child, and each DerNth call starts again from the first.
int DerCount(const DerElement& parent) {
    if (!parent || !DerIsConstructed(parent.tag())) return -1;
    int count = 0;
    while (DerNth(parent, count))
        ++count;
    return count;
}

Bytes DerWrap(std::uint8_t tag, const std::uint8_t* content, std::size_t len) {
    Bytes b = DerHeader(tag, len);
    if (len) b.insert(b.end(), content, content + len);
    return b;
}

// The parts must be complete elements with their own headers, as they are joined unchanged in the
// order given.
Bytes DerConstructed(std::uint8_t tag, std::initializer_list<const Bytes*> elements) {
    Bytes content;
    for (const Bytes* e : elements)
        content.insert(content.end(), e->begin(), e->end());
    return DerWrap(tag, content);
}

Bytes DerOctetString(const Bytes& content) {
    return DerWrap(kDerOctetString, content);
}

// The content is used as it stands, so for a positive number whose top bit is set the caller
// supplies the leading zero byte.
Bytes DerInteger(const Bytes& content) {
    return DerWrap(kDerInteger, content);
}

Bytes DerBitString(const Bytes& content) {
    // The leading 0 says that no bits of the last byte are unused. Code that reads a BIT STRING
    // here skips this byte with + 1.
    Bytes c{0};
    c.insert(c.end(), content.begin(), content.end());
    return DerWrap(kDerBitString, c);
}

// The element keeps its own header inside the new tag. n = 3 gives A3 when constructed, 83
// otherwise.
Bytes DerContextTag(int n, const Bytes& element, bool constructed) {
    return DerWrap(std::uint8_t((constructed ? 0xA0 : 0x80) | (n & 0x1F)), element);
}

namespace {

void Indent(std::FILE* out, int level) {
    for (int i = 0; i < level; ++i)
        std::fputs("   ", out);
}

void DumpLevel(std::FILE* out, const std::uint8_t* p, std::size_t len, int level) {
    std::size_t pos = 0;
    while (pos < len) {
        DerElement e = DerRead(p + pos, len - pos);
        Indent(out, level);
        // A bad element ends this level alone; the callers above go on with the element after the
        // enclosing one.
        if (!e) {
            std::fputs("DECODE ERROR, DUMPING REST OF THE DER CODE\n", out);
            for (std::size_t i = pos; i < len; ++i)
                std::fprintf(out, (i - pos) % 16 == 15 || i + 1 == len ? "%02x\n" : "%02x ", p[i]);
            std::fputs("END OF DUMPING\n\n", out);
            return;
        }
        if (e.contentLen == 0) {
            std::fprintf(out, "%02x %02x\n", e.start[0], e.start[1]);
            pos += e.size();
            continue;
        }
        for (std::size_t i = 0; i < e.headerLen; ++i)
            std::fprintf(out, "%02x ", e.start[i]);
        if (DerIsConstructed(e.tag())) {
            std::fputs("\n", out);
            DumpLevel(out, e.content(), e.contentLen, level + 1);
            pos += e.size();
            continue;
        }
        // Each printed byte and each indent step is three characters wide, so column tracks the
        // position and breaks the line before it passes 74.
        int column = level * 3 + int(e.headerLen) * 3;
        const std::uint8_t* c = e.content();
        if (e.tag() == kDerOid) {
            std::fputs("( ", out);
            // The first byte packs two arcs as 40 times the first plus the second: 2A (42) prints
            // as 1 2.
            std::fprintf(out, "%d %d ", c[0] / 40, c[0] % 40);
            unsigned long arc = 0;
            int arcs = 2;
            for (std::size_t i = 1; i < e.contentLen && arcs < 50; ++i) {
                // Later arcs hold seven bits a byte, with the top bit set on all but the last: 86
                // 48 gives 6 * 128 + 72 = 840. The limit of 50 arcs shortens this text, not the
                // hex below.
                arc = arc << 7 | (c[i] & 0x7F);
                if (!(c[i] & 0x80)) {
                    std::fprintf(out, "%lu ", arc);
                    arc = 0;
                    ++arcs;
                }
            }
            std::fputs(")\n", out);
            Indent(out, level);
            column = level * 3;
        } else if (e.tag() == kDerPrintableString || e.tag() == kDerTeletexString || e.tag() == kDerUtcTime) {
            std::fprintf(out, "'%.*s'\n", int(e.contentLen), reinterpret_cast<const char*>(c));
            Indent(out, level);
            column = level * 3;
        }
        for (std::size_t i = 0; i < e.contentLen; ++i) {
            if (column + 3 > 74) {
                std::fputs("\n", out);
                Indent(out, level);
                column = level * 3;
            }
            std::fprintf(out, "%02x ", c[i]);
            column += 3;
        }
        std::fputs("\n", out);
        pos += e.size();
    }
}

// Positions count from 0 and assume the optional version field is present, which puts the serial
// number at 1; without it, every field would move down by one.
DerElement TbsField(const std::uint8_t* cert, std::size_t avail, int n) {
    return DerNth(CertTbs(cert, avail), n);
}

// The content of the string element `offset` bytes into an element.
bool StringAt(const DerElement& e, std::size_t offset, std::string& text) {
    // The inner read is limited to what remains of e, so the string cannot reach beyond it. Its
    // tag is not tested.
    if (!e || e.size() <= offset) return false;
    DerElement s = DerRead(e.start + offset, e.size() - offset);
    if (!s) return false;
    text.assign(reinterpret_cast<const char*>(s.content()), s.contentLen);
    return true;
}

} // namespace

void DerDump(std::FILE* out, const std::uint8_t* p, std::size_t len) {
    if (out && p) DumpLevel(out, p, len, 0);
}

DerElement CertTbs(const std::uint8_t* cert, std::size_t avail) {
    return DerNth(DerRead(cert, avail), 0);
}

// Gives the key bytes inside the BIT STRING, without the count of unused bits. An empty result
// means the field is absent or has no key bytes.
Bytes CertPublicKey(const std::uint8_t* cert, std::size_t avail) {
    DerElement bits = DerNth(TbsField(cert, avail, 6), 1);
    if (!bits || bits.tag() != kDerBitString || bits.contentLen < 2) return {};
    return Bytes(bits.content() + 1, bits.content() + bits.contentLen);
}

bool CertSerialText(const std::uint8_t* cert, std::size_t avail, std::string& text) {
    DerElement serial = TbsField(cert, avail, 1);
    if (!serial || serial.tag() != kDerInteger || serial.contentLen == 0) return false;
    std::uint32_t v = 0;
    // Keeps the low 32 bits of the serial. Content 01 E2 40 is 123456 and prints as "0000123456";
    // with bit 31 set the number is negative, and its sign takes one of the ten places.
    for (std::size_t i = 0; i < serial.contentLen; ++i)
        v = v << 8 | serial.content()[i];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010d", std::int32_t(v));
    text = buf;
    return true;
}

bool CertHolderName(const std::uint8_t* cert, std::size_t avail, std::string& text) {
    // The 9 counts from the start of the name part, its header included, so it holds only while
    // the headers before the string keep their sizes. The 16 in CertHolderId works the same way.
    return StringAt(DerNth(TbsField(cert, avail, 5), 4), 9, text);
}

bool CertHolderId(const std::uint8_t* cert, std::size_t avail, std::string& text) {
    return StringAt(TbsField(cert, avail, 7), 16, text);
}

DerElement CertIssuer(const std::uint8_t* cert, std::size_t avail) {
    return TbsField(cert, avail, 3);
}

DerElement CertValidity(const std::uint8_t* cert, std::size_t avail) {
    return TbsField(cert, avail, 4);
}

bool CertVerifySignature(const std::uint8_t* cert, std::size_t avail, const std::uint8_t* publicKey,
                         std::size_t keyAvail) {
    DerElement whole = DerRead(cert, avail);
    DerElement tbs = DerNth(whole, 0);
    DerElement sig = DerNth(whole, 2);
    if (!tbs || !sig || sig.tag() != kDerBitString || sig.contentLen < 2) return false;
    std::uint8_t digest[20];
    // The issuer signed the first part with its tag and length, so the digest runs from tbs.start
    // over its full size, not just the content.
    if (Sha1(tbs.start, tbs.size(), digest) != 0) return false;
    return RsaVerifyDigest(sig.content() + 1, sig.contentLen - 1, publicKey, keyAvail, digest);
}

} // namespace qorn
