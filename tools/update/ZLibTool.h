#pragma once
// Compression of the updater's downloads. A compressed file (".zcv") is the
// whole plain file as one zlib stream at level 9, with nothing before or
// after it; the list's CRC applies to the plain file.

#include "platform/core/Exception.h"

#include <cstddef>
#include <string>

// "壓縮失敗" or "解壓縮失敗", with the reason after it where one is known.
class EZipFunctionError : public Exception {
public:
    using Exception::Exception;
};

namespace ZLibTool {

// Largest plain size a decompression produces before it gives up: a
// download that would grow past it is refused rather than filling memory.
inline constexpr std::size_t kDefaultMaxPlainSize = std::size_t(512) * 1024 * 1024;

// Replaces the whole content by its compressed form.
void CompressStream(std::string& stream);
// Replaces the whole content by the decompressed data; a stream that is not
// a complete zlib stream, or whose plain data would exceed maxPlainSize,
// raises EZipFunctionError and leaves the stream as it was.
void DecompressStream(std::string& stream, std::size_t maxPlainSize = kDefaultMaxPlainSize);

// The outcome of a file routine: ok, or the Big5 text of what went wrong.
struct FileResult {
    bool ok = false;
    std::string error;
};

// Reads the whole source, (de)compresses it and writes the destination
// (created or replaced). The destination is written under a temporary name
// and renamed into place, so on any error it is not created and an existing
// one is left as it was.
FileResult CompressFile(const std::string& source, const std::string& destination);
FileResult DecompressFile(const std::string& source, const std::string& destination,
                          std::size_t maxPlainSize = kDefaultMaxPlainSize);

} // namespace ZLibTool
