/*
 * Keeps bytes in one owned block with a separate length and capacity, where len_ never exceeds
 * cap_. Setting and appending go through Reserve when the block is too small; reading, text
 * conversion and the HTTP split work on the first len_ bytes. Copies are deep, and Header and Body
 * return new buffers that don't depend on their source.
 */
#include "native/older-client/ByteBuffer.h"

#include <cstring>

namespace {

std::size_t RoundUp10(std::size_t n) {
    // 11 gives 20 / 10 * 10 = 20, while 10 stays 10 and 0 stays 0.
    return (n + 9) / 10 * 10;
}

} // namespace

CByteBuffer::CByteBuffer() {
    // Storage exists from the start, so Data() isn't null even for an empty new buffer.
    Reserve(10);
}

CByteBuffer::CByteBuffer(const void* data, std::size_t len) : CByteBuffer() {
    SetContent(data, len);
}

CByteBuffer::CByteBuffer(const CByteBuffer& other) : CByteBuffer() {
    SetContent(other.Data(), other.Length());
}

CByteBuffer& CByteBuffer::operator=(const CByteBuffer& other) {
    if (this != &other) SetContent(other.Data(), other.Length());
    return *this;
}

// cap must be at least len_, since the whole content is copied into the new block; the bytes
// behind it are zero.
void CByteBuffer::Reserve(std::size_t cap) {
    auto fresh = std::make_unique<std::uint8_t[]>(cap);
    if (len_) std::memcpy(fresh.get(), data_.get(), len_);
    data_ = std::move(fresh);
    cap_ = cap;
}

void CByteBuffer::SetContent(const void* data, std::size_t len) {
    if (len > cap_) {
        // The old content is about to be replaced, so a zero length spares Reserve from copying
        // it.
        len_ = 0;
        Reserve(RoundUp10(len));
    }
    // memmove, as data may overlap this buffer; the test keeps a null pointer with length 0 out of
    // the call.
    if (len) std::memmove(data_.get(), data, len);
    len_ = len;
}

void CByteBuffer::Append(const void* data, std::size_t len) {
    if (len == 0) return;
    if (len_ + len > cap_) {
        // data may lie inside this buffer: copy it out before the storage moves.
        std::string keep(static_cast<const char*>(data), len);
        Reserve(RoundUp10(len_ + len));
        std::memcpy(data_.get() + len_, keep.data(), len);
    } else {
        std::memmove(data_.get() + len_, data, len);
    }
    len_ += len;
}

void CByteBuffer::Clear() {
    std::memset(data_.get(), 0, cap_);
    len_ = 0;
}

void CByteBuffer::Truncate(std::size_t len) {
    if (len < len_) len_ = len;
}

// The byte 0x3F becomes "DP" with base 'A' (3 and 15 steps on) and "3?" with base '0'.
std::string CByteBuffer::NibbleText(char base) const {
    std::string out;
    out.reserve(len_ * 2);
    for (std::size_t i = 0; i < len_; ++i) {
        out += static_cast<char>(base + (data_[i] >> 4));
        out += static_cast<char>(base + (data_[i] & 0x0F));
    }
    return out;
}

bool CByteBuffer::SetFromAText(std::string_view text) {
    if (text.size() % 2) return false;
    // Decoded aside first, so a bad character late in the text leaves the buffer as it was.
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = text[i] - 'A', lo = text[i + 1] - 'A';
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return false;
        bytes += static_cast<char>(hi << 4 | lo);
    }
    SetContent(bytes.data(), bytes.size());
    return true;
}

std::size_t CByteBuffer::BodyOffset() const {
    const std::string_view v = View();
    const std::size_t crlf = v.find("\r\n\r\n");
    const std::size_t lf = v.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
    // The two patterns can't overlap, so the smaller position wins. In "A\r\n\r\nB" the blank line
    // is found at 1 and the body starts at 1 + 4 = 5.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
    return lf + 2;
}

CByteBuffer CByteBuffer::Header() const {
    const std::size_t off = BodyOffset();
    return CByteBuffer(Data(), off == std::string_view::npos ? len_ : off);
}

CByteBuffer CByteBuffer::Body() const {
    const std::size_t off = BodyOffset();
    if (off == std::string_view::npos) return CByteBuffer();
    return CByteBuffer(Data() + off, len_ - off);
}
