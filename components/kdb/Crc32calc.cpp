#include "components/kdb/Crc32calc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The step words: word k is made of the bytes k .. k+3 of the standard table
// laid out as 256 little-endian words.
struct StepTable {
    std::uint32_t w[256];
    StepTable() {
        unsigned char bytes[1024 + 4] = {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            for (int b = 0; b < 4; ++b)
                bytes[n * 4 + b] = static_cast<unsigned char>(c >> (8 * b));
        }
        for (int k = 0; k < 256; ++k)
            w[k] = static_cast<std::uint32_t>(bytes[k]) | static_cast<std::uint32_t>(bytes[k + 1]) << 8 |
                   static_cast<std::uint32_t>(bytes[k + 2]) << 16 |
                   static_cast<std::uint32_t>(bytes[k + 3]) << 24;
    }
};

const StepTable& Steps() {
    static const StepTable t;
    return t;
}

// Clears the busy mark on every way out.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

} // namespace

std::uint32_t CRC32R(std::uint32_t crc, const void* data, std::size_t length) {
    if (!data) return crc;
    const std::uint32_t* w = Steps().w;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const unsigned char* end = p + length;
    while (end - p >= 4) {
        crc = (crc >> 8) ^ w[(crc ^ p[0]) & 0xFF];
        crc = (crc >> 8) ^ w[(crc ^ p[1]) & 0xFF];
        crc = (crc >> 8) ^ w[(crc ^ p[2]) & 0xFF];
        crc = (crc >> 8) ^ w[(crc ^ p[3]) & 0xFF];
        p += 4;
    }
    while (p < end)
        crc = (crc >> 8) ^ w[(crc ^ *p++) & 0xFF];
    return crc;
}

TFileMapping::TFileMapping(int fd) {
    if (fd < 0) throw EFileMappingError("InvalidParams");
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) throw EFileMappingError("CreateHandleError");
    size_ = static_cast<std::size_t>(st.st_size);
    void* v = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) throw EFileMappingError("MapViewError");
    ::madvise(v, size_, MADV_SEQUENTIAL);
    base_ = static_cast<const unsigned char*>(v);
}

TFileMapping::~TFileMapping() {
    if (base_) ::munmap(const_cast<unsigned char*>(base_), size_);
}

TCRC32Calc::TCRC32Calc() = default;

TCRC32Calc::~TCRC32Calc() {
    delete[] buffer_;
}

void TCRC32Calc::requireIdle() const {
    if (busy_) throw ECRC32CalcError("CRC Calc is Busy");
}

void TCRC32Calc::SetBufferSize(int size) {
    requireIdle();
    if (size == bufferSize_ || !IsValidBufferSize(size)) return;
    if (buffer_) {
        delete[] buffer_;
        buffer_ = new unsigned char[static_cast<std::size_t>(size)];
    }
    bufferSize_ = size;
}

void TCRC32Calc::SetOnGetData(TGetDataEvent handler) {
    requireIdle();
    onGetData_ = std::move(handler);
}

void TCRC32Calc::GetData(void* pData, int& cbData) {
    if (onGetData_)
        onGetData_(pData, cbData);
    else
        cbData = 0;
}

std::uint32_t TCRC32Calc::CalcMem(const void* p, std::size_t n) {
    requireIdle();
    BusyGuard g(busy_);
    return CRC32R(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu;
}

std::uint32_t TCRC32Calc::CalcFile(int fd) {
    requireIdle();
    BusyGuard g(busy_);
    TFileMapping map(fd);
    return CRC32R(0xFFFFFFFFu, map.Base(), map.Size()) ^ 0xFFFFFFFFu;
}

std::uint32_t TCRC32Calc::CalcGen() {
    requireIdle();
    BusyGuard g(busy_);
    if (!buffer_) buffer_ = new unsigned char[static_cast<std::size_t>(bufferSize_)];
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        int cb = bufferSize_;
        GetData(buffer_, cb);
        if (cb <= 0) break;
        // A supplier that reports more than the buffer holds is held to it.
        if (cb > bufferSize_) cb = bufferSize_;
        crc = CRC32R(crc, buffer_, static_cast<std::size_t>(cb));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string TCRC32Calc::FormatFingerprint(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8X", value);
    return buf;
}

std::string TCRC32Calc::CalcFileByName(const std::string& FileName) {
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    try {
        const std::uint32_t v = CalcFile(fd);
        ::close(fd);
        return FormatFingerprint(v);
    } catch (...) {
        ::close(fd);
        throw;
    }
}
