#pragma once
// A growable byte buffer, the collecting buffer of the raw HTTP client.
//
// Storage grows in steps of 10 bytes. Besides content and appending it offers
// comparison, truncation, two nibble text forms and the header/body split of
// an HTTP reply.
//
// Errors: none (std::bad_alloc only).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CByteBuffer {
public:
    CByteBuffer();
    CByteBuffer(const void* data, std::size_t len);
    CByteBuffer(const CByteBuffer& other);
    CByteBuffer& operator=(const CByteBuffer& other);
    ~CByteBuffer() = default;

    const std::uint8_t* Data() const { return data_.get(); }
    std::size_t Length() const { return len_; }
    std::size_t Capacity() const { return cap_; }
    std::string_view View() const { return {reinterpret_cast<const char*>(data_.get()), len_}; }
    std::string Str() const { return std::string(View()); }

    // The content becomes len bytes of data; the storage is kept when it is
    // large enough, else replaced by one of the next multiple of 10.
    void SetContent(const void* data, std::size_t len);
    // Appends len bytes, growing to the smallest multiple of 10 that holds all.
    void Append(const void* data, std::size_t len);
    void Append(std::string_view s) { Append(s.data(), s.size()); }
    // Zeros over the whole storage; the length becomes 0.
    void Clear();
    // Cuts the content to len bytes (nothing when it is not shorter).
    void Truncate(std::size_t len);

    bool operator==(const CByteBuffer& other) const { return View() == other.View(); }

    // Each byte as two characters, high nibble first, each nibble added to
    // base: '0' gives the characters "0" to "?", 'A' the characters "A" to "P".
    std::string NibbleText(char base) const;
    // The reverse of the 'A' form; False (content unchanged) when the text
    // has an odd length or a character outside "A" to "P".
    bool SetFromAText(std::string_view text);

    // The reply's head: up to and including the first blank line (CR LF CR
    // LF, or LF LF, whichever comes first); all of it when there is none.
    CByteBuffer Header() const;
    // What follows the first blank line; empty when there is none.
    CByteBuffer Body() const;
    // Where the body starts; npos when there is no blank line.
    std::size_t BodyOffset() const;

private:
    void Reserve(std::size_t cap);

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
};
