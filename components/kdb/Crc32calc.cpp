#include "components/kdb/Crc32calc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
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

// Up to four byte sequences stepped together: the chains are independent, so
// their loads overlap. Each lane's register stays in a register of its own.
constexpr int kLanes = 4;

struct Lane {
    const unsigned char* p;
    std::size_t left;
    std::uint32_t crc;
    std::size_t slot; // where the result goes
};

inline std::uint32_t Step(const std::uint32_t* w, std::uint32_t c, unsigned char b) {
    return (c >> 8) ^ w[(c ^ b) & 0xFF];
}

void Step2(Lane* l, std::size_t n) {
    const std::uint32_t* w = Steps().w;
    std::uint32_t c0 = l[0].crc, c1 = l[1].crc;
    const unsigned char *p0 = l[0].p, *p1 = l[1].p;
    for (std::size_t i = 0; i < n; ++i) {
        c0 = Step(w, c0, p0[i]);
        c1 = Step(w, c1, p1[i]);
    }
    l[0].crc = c0;
    l[1].crc = c1;
}

void Step4(Lane* l, std::size_t n) {
    const std::uint32_t* w = Steps().w;
    std::uint32_t c0 = l[0].crc, c1 = l[1].crc, c2 = l[2].crc, c3 = l[3].crc;
    const unsigned char *p0 = l[0].p, *p1 = l[1].p, *p2 = l[2].p, *p3 = l[3].p;
    for (std::size_t i = 0; i < n; ++i) {
        c0 = Step(w, c0, p0[i]);
        c1 = Step(w, c1, p1[i]);
        c2 = Step(w, c2, p2[i]);
        c3 = Step(w, c3, p3[i]);
    }
    l[0].crc = c0;
    l[1].crc = c1;
    l[2].crc = c2;
    l[3].crc = c3;
}

void StepLanes(Lane* lanes, int count, std::size_t n) {
    switch (count) {
    case 4:
        Step4(lanes, n);
        break;
    case 3:
        Step2(lanes, n);
        lanes[2].crc = CRC32R(lanes[2].crc, lanes[2].p, n);
        break;
    case 2:
        Step2(lanes, n);
        break;
    default:
        lanes[0].crc = CRC32R(lanes[0].crc, lanes[0].p, n);
        break;
    }
    for (int j = 0; j < count; ++j) {
        lanes[j].p += n;
        lanes[j].left -= n;
    }
}

// The blocks whose numbers are listed, into out (each slot written once).
void RunLanes(const std::vector<std::pair<const void*, std::size_t>>& blocks,
              const std::vector<std::size_t>& which, std::vector<std::uint32_t>& out) {
    Lane lanes[kLanes];
    int active = 0;
    std::size_t next = 0;
    for (;;) {
        // Fill the free lanes with the next non-empty blocks.
        while (active < kLanes && next < which.size()) {
            const std::size_t k = which[next++];
            const auto& b = blocks[k];
            if (b.first && b.second > 0)
                lanes[active++] = {static_cast<const unsigned char*>(b.first), b.second, 0xFFFFFFFFu, k};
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
}

// Below this many bytes in all, starting threads costs more than it saves.
constexpr std::size_t kThreadedBytes = 1u << 20;

} // namespace

std::vector<std::uint32_t> CRC32RMany(const std::vector<std::pair<const void*, std::size_t>>& blocks) {
    std::vector<std::uint32_t> out(blocks.size(), 0xFFFFFFFFu);
    std::size_t total = 0;
    for (const auto& b : blocks)
        total += b.first ? b.second : 0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Four lanes keep one core busy; more blocks than that share more cores.
    const std::size_t threads =
        total < kThreadedBytes ? 1
                               : std::min<std::size_t>({cores, (blocks.size() + kLanes - 1) / kLanes, 16});
    // Blocks dealt out to the threads largest first, each to the least loaded.
    std::vector<std::vector<std::size_t>> share(threads);
    std::vector<std::size_t> load(threads, 0);
    std::vector<std::size_t> order(blocks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return blocks[a].second > blocks[b].second; });
    for (std::size_t k : order) {
        const std::size_t t =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        share[t].push_back(k);
        load[t] += blocks[k].second;
    }
    if (threads == 1) {
        RunLanes(blocks, share[0], out);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back([&, t] { RunLanes(blocks, share[t], out); });
        RunLanes(blocks, share[0], out);
        for (auto& th : pool)
            th.join();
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
