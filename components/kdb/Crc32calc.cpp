#include "components/kdb/Crc32calc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
    if (!data || length == 0) return crc;
    const std::uint32_t* w = Steps().w;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const unsigned char* last = p + length - 1;
    // Each step's table word depends on the one before. The low byte of the
    // next index is the low byte of (word xor (crc >> 8) xor next byte); the
    // second part is ready before the word is loaded, so the chain from one
    // load to the next is a single xor.
    std::uint32_t k = (crc ^ *p) & 0xFF;
    while (p < last) {
        const std::uint32_t hi = crc >> 8;
        const std::uint32_t ahead = hi ^ p[1];
        const std::uint32_t v = w[k];
        crc = hi ^ v;
        k = static_cast<std::uint8_t>(v ^ ahead);
        ++p;
    }
    return (crc >> 8) ^ w[k];
}

namespace {

// Up to kLanes byte sequences stepped together: the chains are independent,
// so their loads overlap.
constexpr int kLanes = 8;

struct Lane {
    const unsigned char* p;
    std::size_t left;
    std::uint32_t crc;
    std::size_t slot; // where the result goes
};

template <int N> void StepLanes(Lane* lanes, std::size_t n) {
    const std::uint32_t* w = Steps().w;
    std::uint32_t c[N];
    const unsigned char* p[N];
    for (int j = 0; j < N; ++j) {
        c[j] = lanes[j].crc;
        p[j] = lanes[j].p;
    }
    for (std::size_t i = 0; i < n; ++i)
        for (int j = 0; j < N; ++j)
            c[j] = (c[j] >> 8) ^ w[(c[j] ^ p[j][i]) & 0xFF];
    for (int j = 0; j < N; ++j) {
        lanes[j].crc = c[j];
        lanes[j].p += n;
        lanes[j].left -= n;
    }
}

void StepLanes(Lane* lanes, int count, std::size_t n) {
    switch (count) {
    case 1:
        lanes[0].crc = CRC32R(lanes[0].crc, lanes[0].p, n), lanes[0].p += n, lanes[0].left -= n;
        break;
    case 2:
        StepLanes<2>(lanes, n);
        break;
    case 3:
        StepLanes<3>(lanes, n);
        break;
    case 4:
        StepLanes<4>(lanes, n);
        break;
    case 5:
        StepLanes<5>(lanes, n);
        break;
    case 6:
        StepLanes<6>(lanes, n);
        break;
    case 7:
        StepLanes<7>(lanes, n);
        break;
    default:
        StepLanes<8>(lanes, n);
        break;
    }
}

} // namespace

std::vector<std::uint32_t> CRC32RMany(const std::vector<std::pair<const void*, std::size_t>>& blocks) {
    std::vector<std::uint32_t> out(blocks.size(), 0xFFFFFFFFu);
    Lane lanes[kLanes];
    int active = 0;
    std::size_t next = 0;
    for (;;) {
        // Fill the free lanes with the next non-empty blocks.
        while (active < kLanes && next < blocks.size()) {
            const auto& b = blocks[next];
            if (b.first && b.second > 0)
                lanes[active++] = {static_cast<const unsigned char*>(b.first), b.second, 0xFFFFFFFFu, next};
            ++next;
        }
        if (active == 0) break;
        std::size_t n = lanes[0].left;
        for (int j = 1; j < active; ++j)
            n = std::min(n, lanes[j].left);
        StepLanes(lanes, active, n);
        // Finished lanes hand their result over and make room.
        for (int j = 0; j < active;) {
            if (lanes[j].left == 0) {
                out[lanes[j].slot] = lanes[j].crc;
                lanes[j] = lanes[--active];
            } else {
                ++j;
            }
        }
    }
    for (auto& v : out)
        v ^= 0xFFFFFFFFu;
    return out;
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

std::vector<std::string> TCRC32Calc::CalcFilesByName(const std::vector<std::string>& FileNames) {
    requireIdle();
    BusyGuard g(busy_);
    // Every file is opened and mapped first, so that one that cannot be read
    // raises as CalcFileByName would before any work is done.
    struct Open {
        int fd = -1;
        ~Open() {
            if (fd >= 0) ::close(fd);
        }
    };
    std::vector<Open> fds(FileNames.size());
    std::vector<std::unique_ptr<TFileMapping>> maps;
    maps.reserve(FileNames.size());
    std::vector<std::pair<const void*, std::size_t>> blocks;
    blocks.reserve(FileNames.size());
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
        fds[i].fd = ::open(FileNames[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fds[i].fd < 0)
            throw Exception("Cannot open file \"" + FileNames[i] + "\". " + std::strerror(errno));
        maps.push_back(std::make_unique<TFileMapping>(fds[i].fd));
        blocks.emplace_back(maps.back()->Base(), maps.back()->Size());
    }
    std::vector<std::string> out;
    out.reserve(FileNames.size());
    for (std::uint32_t v : CRC32RMany(blocks))
        out.push_back(FormatFingerprint(v));
    return out;
}
