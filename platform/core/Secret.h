#pragma once
// Wiping what held a secret (a password, a PIN, a key or a form built around
// one) before its memory is let go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

// Overwrites n bytes in a way the compiler keeps.
inline void WipeBytes(void* p, std::size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

// Overwrites the whole capacity of a text (of any character type) and
// empties it, so no byte of it stays behind in the block it keeps.
template <class C, class T, class A> void Wipe(std::basic_string<C, T, A>& s) {
    if (s.capacity()) WipeBytes(s.data(), s.capacity() * sizeof(C));
    s.clear();
}

// The same for bytes.
inline void Wipe(std::vector<std::uint8_t>& b) {
    if (b.capacity()) WipeBytes(b.data(), b.capacity());
    b.clear();
}

} // namespace vkr
