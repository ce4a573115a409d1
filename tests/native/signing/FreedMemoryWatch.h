#pragma once
// For a test program of its own: replaces the allocation functions so that
// every block freed while watching is searched for a secret's bytes. The
// program sets gSecret (long enough that every copy lives in a block of its
// own) and includes this header once.
//
// A program that defines FREEDWATCH_C_HEAP before the include also watches
// the C heap (free and realloc, as libraries such as libcurl use it); with
// gOneThread set, only blocks freed on the thread that set tWatcher count (a
// local test server on other threads sees the secret by design).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef FREEDWATCH_C_HEAP
#include <malloc.h>
#endif

namespace freedwatch {

inline const char* gSecret = "";
inline std::atomic<bool> gWatching{false};
inline std::atomic<bool> gOneThread{false};
inline thread_local bool tWatcher = false;
inline std::atomic<int> gLeftBehind{0};

inline bool Watched() {
    return gWatching && (!gOneThread || tWatcher);
}

inline void Search(const void* p, std::size_t n) {
    const std::size_t k = std::strlen(gSecret);
    if (k && n >= k && memmem(p, n, gSecret, k)) ++gLeftBehind;
}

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
#ifndef FREEDWATCH_C_HEAP
    // (With the C heap watched, free searches the whole block.)
    std::size_t n;
    std::memcpy(&n, base, sizeof n);
    if (Watched()) Search(p, n);
#endif
    std::free(base);
}

} // namespace freedwatch

#ifdef FREEDWATCH_C_HEAP
extern "C" void __libc_free(void*);
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

// A block freed unwatched (before or after the watch, or on another thread)
// is cleared, so that what it held cannot turn up later in a block the
// watched code gets and frees.
extern "C" void free(void* p) noexcept {
    if (!p) return;
    if (freedwatch::Watched())
        freedwatch::Search(p, malloc_usable_size(p));
    else
        std::memset(p, 0, malloc_usable_size(p));
    __libc_free(p);
}

// A block that moves is searched (or cleared) as it is let go.
extern "C" void* realloc(void* p, std::size_t n) noexcept {
    if (!p || n == 0) return __libc_realloc(p, n);
    const std::size_t had = malloc_usable_size(p);
    if (n <= had) return p;
    void* q = __libc_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, had);
    free(p);
    return q;
}
#endif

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
