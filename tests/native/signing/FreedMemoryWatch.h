#pragma once
// For a test program of its own: replaces the allocation functions so that
// every block freed while watching is searched for a secret's bytes. The
// program sets gSecret (long enough that every copy lives in a block of its
// own) and includes this header once.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace freedwatch {

inline const char* gSecret = "";
inline std::atomic<bool> gWatching{false};
inline std::atomic<int> gLeftBehind{0};

// Blocks carry their size in front, so that a freed block can be searched.
constexpr std::size_t kHead = 16;

inline void* Allocate(std::size_t n) {
    auto* base = static_cast<unsigned char*>(std::malloc(n + kHead));
    if (!base) throw std::bad_alloc();
    std::memcpy(base, &n, sizeof n);
    return base + kHead;
}

inline void Release(void* p) noexcept {
    if (!p) return;
    auto* base = static_cast<unsigned char*>(p) - kHead;
    std::size_t n;
    std::memcpy(&n, base, sizeof n);
    if (gWatching && memmem(p, n, gSecret, std::strlen(gSecret))) ++gLeftBehind;
    std::free(base);
}

} // namespace freedwatch

void* operator new(std::size_t n) {
    return freedwatch::Allocate(n);
}
void* operator new[](std::size_t n) {
    return freedwatch::Allocate(n);
}
void operator delete(void* p) noexcept {
    freedwatch::Release(p);
}
void operator delete[](void* p) noexcept {
    freedwatch::Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    freedwatch::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    freedwatch::Release(p);
}
