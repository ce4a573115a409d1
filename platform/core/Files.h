#pragma once
// Whole reads and writes on a file descriptor: interrupted calls are
// retried, short transfers go on until everything has moved. On failure
// errno tells why.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vkr {

// Appends what is left of fd to out, up to the end of the file.
bool ReadToEnd(int fd, std::string& out);
// Exactly n bytes at offset at; false on an error or an early end of file.
bool PReadFully(int fd, char* p, std::size_t n, std::int64_t at);
// All n bytes, at the current position or at offset at.
bool WriteFully(int fd, const char* p, std::size_t n);
bool PWriteFully(int fd, const char* p, std::size_t n, std::int64_t at);

} // namespace vkr
