/*
 * Converts text between code page 950 and UTF-8 through iconv, and cuts double-byte strings at
 * character boundaries. Pure ASCII skips the conversion; other text runs through a per-thread
 * converter whose callback supplies the substitute for bad input and says how far to skip. The
 * cutting functions find boundaries by scanning from the start of the string, because a trail byte
 * can have the value of a lead byte or of an ASCII letter.
 */
#include "platform/core/Big5.h"

#include <QString>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vkr {
namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One converter per thread and direction, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) {
        cd_ = iconv_open(to, from);
        // A throw here means the destructor does not run, so iconv_close never gets the invalid
        // descriptor; the next call on the thread tries to open it again.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in, calling onBad(out, badBytes) for each input position that
    // cannot be converted; onBad returns the number of input bytes to skip.
    template <class OnBad> std::string run(std::string_view in, OnBad onBad) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        // Null buffers put the descriptor back in its initial state, so nothing left by an earlier
        // run affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only says that buf is full: its content is already in out and src has
                // advanced, so the next round goes on with an empty buffer.
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL (truncated sequence at the end)
                size_t skip = onBad(out, std::string_view(src, srcLeft));
                // Without this limit an oversized skip would wrap the unsigned srcLeft.
                if (skip > srcLeft) skip = srcLeft;
                src += skip;
                srcLeft -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

Converter& fromBig5() {
    thread_local Converter c("UTF-8", "CP950");
    return c;
}
Converter& toBig5() {
    thread_local Converter c("CP950", "UTF-8");
    return c;
}

size_t utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    // A continuation byte or 0xF8 and above cannot start a sequence and counts as a single byte.
    return 1;
}

} // namespace

std::string Big5ToUtf8(std::string_view big5) {
    if (isAscii(big5)) return std::string(big5);
    return fromBig5().run(big5, [](std::string& out, std::string_view) {
        out += "\xEF\xBF\xBD"; // U+FFFD
        return size_t{1};
    });
}

std::string Utf8ToBig5(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return toBig5().run(utf8, [](std::string& out, std::string_view rest) {
        out += '?';
        // For E4 41, n is 3 but 41 is no continuation byte, so only E4 is skipped and the "A" is
        // still converted.
        size_t n = utf8SequenceLength(static_cast<unsigned char>(rest[0]));
        // a broken sequence skips only its first byte
        for (size_t i = 1; i < n; ++i)
            if (i >= rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return size_t{1};
        return n;
    });
}

QString Big5ToQString(std::string_view big5) {
    std::string u = Big5ToUtf8(big5);
    return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

std::string QStringToBig5(const QString& text) {
    QByteArray u = text.toUtf8();
    return Utf8ToBig5(std::string_view(u.constData(), static_cast<size_t>(u.size())));
}

// i moves by whole characters and so rests only on character starts. In A4 A4 A4, position 1 is a
// trail byte, but position 2 is not: it opens a new character. A position past the end gives
// false.
bool IsBig5TrailAt(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < pos && i < s.size()) {
        if (IsBig5LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            if (i + 1 == pos) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

std::string_view Big5Prefix(std::string_view s, std::size_t maxBytes) {
    if (maxBytes >= s.size()) return s;
    // With A4 A4 A4 A4 and a limit of 3, byte 3 is a trail byte, so the cut moves back to 2.
    // Position 0 is never a trail byte, so the subtraction cannot wrap.
    return s.substr(0, IsBig5TrailAt(s, maxBytes) ? maxBytes - 1 : maxBytes);
}

std::string_view Big5WholeCharacters(std::string_view s) {
    // The range test alone is not enough: the last byte of A4 A4 looks like a lead byte but
    // completes a character.
    if (!s.empty() && IsBig5LeadByte(static_cast<unsigned char>(s.back())) && !IsBig5TrailAt(s, s.size() - 1))
        s.remove_suffix(1);
    return s;
}

std::string Big5ReadableCharacters(std::string_view s) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    if (isAscii(s) || Big5ToUtf8(s).find(kReplacement) == std::string::npos) return std::string(s);
    std::string kept;
    kept.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            kept += s[i++];
            continue;
        }
        if (!IsBig5LeadByte(c) || i + 1 == s.size()) {
            ++i; // a byte of no character, or a lead byte at the end
            continue;
        }
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        const bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
        if (!trail) {
            // For A4 31 only A4 is dropped, and the "1" is kept on the next round.
            ++i; // the next byte starts a character of its own
            continue;
        }
        const std::string_view pair = s.substr(i, 2);
        if (Big5ToUtf8(pair) != kReplacement) kept += pair;
        i += 2;
    }
    return kept;
}

} // namespace vkr
