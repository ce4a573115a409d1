/*
 * Packs and unpacks data with zlib, either in a string in memory or from one file to another. The
 * two file routines share one path: the source is read whole into memory, the matching stream
 * routine transforms that buffer in place, and the result goes to a sibling file that is renamed
 * over the destination. The stream routines report failure by throwing EZipFunctionError, which
 * the file routines catch and turn into the error text of a FileResult. Input and output are both
 * held in memory, so the size limit on unpacking also bounds what a small packed file can make the
 * program allocate.
 */
#include "tools/update/ZLibTool.h"

#include "platform/core/Big5.h"
#include "platform/core/Files.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ZLibTool {
namespace {

std::string CompressFailed() {
    return vkr::B5("壓縮失敗");
}
std::string DecompressFailed() {
    return vkr::B5("解壓縮失敗");
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = vkr::B5("無法讀取檔案：") + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    out.clear();
    const bool ok = vkr::ReadToEnd(fd, out);
    // Taken before close, which may set errno itself and so hide the reason the read failed.
    const int saved = errno;
    ::close(fd);
    if (!ok) error = vkr::B5("無法讀取檔案：") + path + " (" + std::strerror(saved) + ")";
    return ok;
}

// Writes under a temporary name beside the destination and renames it into
// place, so that a failed write never leaves a partial destination.
bool WriteWholeFile(const std::string& path, const std::string& data, std::string& error) {
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && vkr::WriteFully(fd, data.data(), data.size());
    int saved = errno;
    // A write error can surface only at close, so a failed close counts as a failed write. Testing
    // ok keeps the errno of an earlier failure instead of replacing it.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        // With fd negative the open failed and this call has no temporary file to remove. After a
        // failed rename the file is still there and goes here.
        if (fd >= 0) ::unlink(temp.c_str());
        error = vkr::B5("無法寫入檔案：") + path + " (" + std::strerror(saved) + ")";
    }
    return ok;
}

} // namespace

void CompressStream(std::string& stream) {
    // bound has two roles: it goes in as the worst-case packed size, which is the room in the
    // buffer, and compress2 sets it to the length really used, to which packed is then cut.
    uLongf bound = compressBound(static_cast<uLong>(stream.size()));
    std::string packed(bound, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                             reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()),
                             Z_BEST_COMPRESSION);
    if (rc != Z_OK) throw EZipFunctionError(CompressFailed());
    packed.resize(bound);
    stream.swap(packed);
}

void DecompressStream(std::string& stream, std::size_t maxPlainSize) {
    // avail_in is an unsigned int, so a longer input would be cut silently by the cast below.
    if (stream.size() > UINT_MAX) throw EZipFunctionError(DecompressFailed());
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EZipFunctionError(DecompressFailed());
    zs.next_in = reinterpret_cast<Bytef*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    std::string plain;
    char block[4096];
    int rc = Z_OK;
    // Each pass empties at most one block. 10000 plain bytes arrive as 4096, 4096 and 1808, the
    // last together with Z_STREAM_END.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(block);
        zs.avail_out = sizeof block;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR here means the input ended before the stream did.
            inflateEnd(&zs);
            throw EZipFunctionError(DecompressFailed() + (zs.msg ? vkr::B5("：") + zs.msg : std::string()));
        }
        const std::size_t got = sizeof block - zs.avail_out;
        // Tested before the append, so plain stays within the limit; a result of exactly
        // maxPlainSize bytes passes.
        if (plain.size() + got > maxPlainSize) {
            inflateEnd(&zs);
            throw EZipFunctionError(DecompressFailed() + vkr::B5("：解壓後超過 ") +
                                    std::to_string(maxPlainSize) + vkr::B5(" 位元組"));
        }
        plain.append(block, got);
    }
    inflateEnd(&zs);
    // The caller's string changes only here, after the last throw.
    stream.swap(plain);
}

FileResult CompressFile(const std::string& source, const std::string& destination) {
    FileResult result;
    std::string data;
    if (!ReadWholeFile(source, data, result.error)) return result;
    try {
        CompressStream(data);
    } catch (const EZipFunctionError& e) {
        result.error = e.Message();
        return result;
    }
    result.ok = WriteWholeFile(destination, data, result.error);
    return result;
}

FileResult DecompressFile(const std::string& source, const std::string& destination,
                          std::size_t maxPlainSize) {
    FileResult result;
    std::string data;
    if (!ReadWholeFile(source, data, result.error)) return result;
    try {
        DecompressStream(data, maxPlainSize);
    } catch (const EZipFunctionError& e) {
        result.error = e.Message();
        return result;
    }
    result.ok = WriteWholeFile(destination, data, result.error);
    return result;
}

} // namespace ZLibTool
