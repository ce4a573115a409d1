// Digests and Base64 of the older filing client.
#pragma once

#include "platform/core/Secret.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorn {

using Bytes = std::vector<std::uint8_t>;

// Overwrites the bytes with zeros (not optimised away) and empties them.
using vkr::Wipe;

// Longest message the SHA-1 routine takes (2^29 - 65 bytes).
inline constexpr std::size_t kSha1MaxLength = 536870847;

// SHA-1 of `len` bytes into `digest` (20 bytes): 0, or -1 when the message is
// longer than kSha1MaxLength (nothing is read then).
int Sha1(const void* data, std::size_t len, std::uint8_t digest[20]);
Bytes Sha1(const Bytes& data);

// MD5 with its parts exposed, as the random pool of the key generation
// stirs with the compression function alone.
struct Md5Context {
    std::uint32_t state[4];
    std::uint64_t count; // bytes hashed so far
    std::uint8_t buffer[64];
};
void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const void* data, std::size_t len);
void Md5Final(Md5Context& ctx, std::uint8_t digest[16]);
// The compression function: folds one 64-byte block (sixteen words, least
// significant byte first) into the four state words.
void Md5Transform(std::uint32_t state[4], const std::uint32_t block[16]);

// Base64 without line breaks ("=" padding, no NUL).
std::string Base64Encode(const void* data, std::size_t len);
// Base64 with CR LF after every 76th character, also after the last one when
// the text length is a multiple of 76.
std::string Base64EncodeLines(const void* data, std::size_t len);
// Strict decoder: reads `len` characters or up to a NUL, skips white space,
// refuses characters outside the alphabet, a last group without padding,
// padding that is not at the end of a group of two or three characters,
// anything but white space after the padding and padding whose unused bits
// are not zero. Returns the byte count, or -1 (out is then cleared).
int Base64Decode(const char* text, std::size_t len, Bytes& out);

} // namespace qorn

extern "C" {
// Encodes `len` bytes into a malloc'ed NUL-terminated text; `textLen`
// counts the NUL (an empty input gives just the NUL, length 1). 0 or -1.
int CA_EncodeBase64(const void* data, int len, char** text, unsigned* textLen);
// Decodes a NUL-terminated text (at most `len` characters are read) into a
// malloc'ed buffer of exactly the decoded bytes (no NUL added). 0 or -1.
int CA_DecodeBase64(const char* text, int len, void** data, unsigned* dataLen);
}
