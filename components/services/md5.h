#pragma once
// The MD5 message digest (RFC 1321).

#include <array>
#include <cstdint>
#include <string>

struct MD5Context {
    std::uint32_t State[4];  // chaining values
    std::uint32_t Count[2];  // number of message bits, low word first
    std::uint8_t Buffer[64]; // pending input
};

using MD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(MD5Context& Context);
void MD5Update(MD5Context& Context, const void* Input, std::uint32_t Length);
// Pads, stores the digest and wipes the context.
void MD5Final(MD5Context& Context, MD5Digest& Digest);

// Digest of the bytes of S.
MD5Digest MD5String(const std::string& S);
// Digest of the whole file (an empty file gives the digest of no bytes).
// Raises Exception when the file cannot be opened.
MD5Digest MD5File(const std::string& FileName);
// 32 lower-case hexadecimal digits, first byte first.
std::string MD5Print(const MD5Digest& Digest);
bool MD5Match(const MD5Digest& D1, const MD5Digest& D2);
