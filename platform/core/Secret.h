#pragma once
// Text that holds a secret (a password, a PIN or a form built around one):
// every heap block it lets go of is wiped first, so no freed memory keeps a
// copy, also when the text grows and moves to a larger block.

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace vkr {

// Overwrites n bytes in a way the compiler keeps.
inline void WipeBytes(void* p, std::size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

template <class T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept {
        WipeBytes(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecretText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Overwrites the whole capacity of s and empties it.
inline void Wipe(std::string& s) {
    if (s.capacity()) WipeBytes(s.data(), s.capacity());
    s.clear();
}
inline void Wipe(SecretText& s) {
    if (s.capacity()) WipeBytes(s.data(), s.capacity());
    s.clear();
}

} // namespace vkr
