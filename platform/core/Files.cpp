/*
 * Repeats read, pread, write and pwrite until the whole transfer is done. After a short transfer
 * the pointer, the remaining count and, for the positional calls, the offset move by what was
 * transferred, so the next call resumes there.
 */
#include "platform/core/Files.h"

#include <cerrno>
#include <unistd.h>

namespace vkr {

bool ReadToEnd(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Bytes appended before the error stay in out.
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool PReadFully(int fd, char* p, std::size_t n, std::int64_t at) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes arrived; the buffer may then be partly filled.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
    return true;
}

bool WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A count of zero also gives up, since retrying without progress might never end.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool PWriteFully(int fd, const char* p, std::size_t n, std::int64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

} // namespace vkr
