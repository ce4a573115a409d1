/*
 * Keeps files in one archive laid out as member data, a registry of fixed-size records, and a
 * trailer with sizes, counts and a CRC-32 of everything before it. Opening or creating comes
 * first; the other operations refuse to run without it. Adding, updating and deleting each build a
 * plan of members to copy or write, which Rewrite turns into a temporary file that replaces the
 * archive and is read back. Extraction unpacks one member in memory and then writes it out.
 * registry_, trailer_ and archiveName_ describe the same file and must change together.
 */
#include "components/kdb/ZLIBArchive.h"

#include "platform/core/Big5.h"
#include "platform/core/Files.h"
#include "platform/win/Paths.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 4096;

// Writes the lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t Get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A length byte is followed by the text, so the length cannot exceed 255 and longer text is cut.
// The caller must provide 256 bytes.
void PutShortString(unsigned char* p, const std::string& s) {
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, s.data(), n);
}

std::string GetShortString(const unsigned char* p) {
    // The length byte is at most 255, so the read stays inside a 256-byte field whatever that byte
    // holds.
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

int ZLevel(TFileCompressionLevel l) {
    switch (l) {
    case fcNone:
        return 0;
    case fcFastest:
        return 1;
    case fcMaximum:
        return 9;
    // The remaining levels go to zlib's default, which is -1; code that compares levels must allow
    // for a negative one.
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only the bytes a to z are folded, so the result does not depend on the locale.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The folder of a file-system path in the stored form: Big5, "\" between
// folders and at the end, everything up to the first ":" removed.
std::string StoredFolder(const std::string& path) {
    std::string folder = vkr::ExtractFilePath(vkr::NativePath(path));
    std::replace(folder.begin(), folder.end(), '/', '\\');
    // Cutting at the colon removes the drive: "C:\data\" is stored as "\data\".
    const auto colon = folder.find(':');
    if (colon != std::string::npos) folder.erase(0, colon + 1);
    return vkr::Utf8ToBig5(folder);
}

std::string StoredName(const std::string& path) {
    return vkr::Utf8ToBig5(vkr::ExtractFileName(vkr::NativePath(path)));
}

[[noreturn]] void Fail(const std::string& msg) {
    throw Exception(msg);
}

std::string UnableToOpen(const std::string& name) {
    return "Unable to open file (" + name + ")";
}

bool ReadAll(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Checked on the open descriptor, so the test concerns the very file that is read. Folders and
    // devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    const bool ok = vkr::ReadToEnd(fd, out);
    ::close(fd);
    return ok;
}

// Writes the whole buffer and keeps the running CRC-32 of what was written.
struct Sink {
    int fd;
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
    std::int64_t size = 0;
    bool Write(const void* data, std::size_t n) {
        const char* p = static_cast<const char*>(data);
        // The CRC and size advance before the write is known to succeed, so after a failed write
        // the sink no longer describes the file and the output must be given up.
        crc =
            static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
        size += static_cast<std::int64_t>(n);
        return vkr::WriteFully(fd, p, n);
    }
};

std::uint32_t Crc32Of(const std::string& s) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    while (done < s.size()) {
        // zlib takes a 32-bit length, so larger data goes in pieces of at most 1 GiB with the CRC
        // carried along.
        const std::size_t n = std::min<std::size_t>(s.size() - done, 1u << 30);
        c = ::crc32(c, reinterpret_cast<const Bytef*>(s.data() + done), static_cast<uInt>(n));
        done += n;
    }
    return static_cast<std::uint32_t>(c);
}

// Deflates src at level into a zlib stream; progress gets the bytes consumed.
bool Deflate(const std::string& src, int level, std::string& out,
             const std::function<void(std::uint64_t)>& progress = nullptr) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) return false;
    out.clear();
    // The buffer holds the worst-case output from the start, so the loop below has no need to grow
    // or drain it.
    out.resize(deflateBound(&z, static_cast<uLong>(src.size())) + 64);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t fed = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::size_t n = std::min<std::size_t>(src.size() - fed, 65536);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src.data() + fed));
        z.avail_in = static_cast<uInt>(n);
        fed += n;
        // The piece that reaches the end of src asks zlib to finish. An empty src does so on the
        // first pass and still gives a complete stream.
        const int flush = fed >= src.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            rc = deflate(&z, flush);
        } while (rc == Z_OK && z.avail_in > 0);
        if (progress) progress(fed);
        if (flush == Z_FINISH && rc == Z_OK) rc = Z_BUF_ERROR; // output did not fit
    }
    const bool ok = rc == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

// Deflates src at level into one zlib stream whose parts are packed side by
// side on up to threads threads: each part of kPart bytes (16 KiB) is deflated on its
// own, primed with the 32 KiB before it as the inflater's window will hold
// them, and ends on a byte boundary (a sync flush) so that the parts follow
// each other in one stream; the last one ends the stream. Inflating it gives
// src. The header says the level as a single deflate would. progress gets the
// bytes consumed, on the calling thread.
bool DeflateSideBySide(const std::string& src, int level, unsigned threads, std::string& out,
                       const std::function<void(std::uint64_t)>& progress = nullptr) {
    constexpr std::size_t kPart = 16 * 1024, kWindow = 32 * 1024;
    // Rounds up: 40000 bytes give three parts of 16384, 16384 and 7232 bytes.
    const std::size_t parts = (src.size() + kPart - 1) / kPart;
    // One thread, a single part or level 0 gains nothing from splitting and takes the plain path.
    if (threads < 2 || parts < 2 || level == 0) return Deflate(src, level, out, progress);
    std::vector<std::string> packed(parts);
    // One char per part lets threads write their own flags without a lock; the packed bits of
    // vector<bool> would share bytes between them.
    std::vector<char> ok(parts, 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter gives each index to exactly one worker, so packed[i] and ok[i] have a
        // single writer.
        for (std::size_t i; (i = next.fetch_add(1)) < parts;) {
            const std::size_t from = i * kPart, n = std::min(kPart, src.size() - from);
            const bool last = i + 1 == parts;
            z_stream z{};
            // Negative window bits produce raw deflate data, because the header and checksum are
            // written once around all parts. A failed start leaves ok[i] at 0.
            if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) continue;
            bool good = true;
            if (from > 0) {
                // Part 1 has only the 16 KiB before it to use; from part 2 on the full 32 KiB
                // window is available.
                const std::size_t w = std::min(kWindow, from);
                good = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(src.data() + from - w),
                                            static_cast<uInt>(w)) == Z_OK;
            }
            std::string& o = packed[i];
            o.resize(deflateBound(&z, static_cast<uLong>(n)) + 64);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src.data() + from));
            z.avail_in = static_cast<uInt>(n);
            z.next_out = reinterpret_cast<Bytef*>(o.data());
            z.avail_out = static_cast<uInt>(o.size());
            const int rc = good ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
            // A sync flush is known to be complete only if all input was taken and output room
            // remains; a full buffer could mean that bytes are still held back inside zlib.
            good = good && (last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
            o.resize(z.total_out);
            deflateEnd(&z);
            ok[i] = good ? 1 : 0;
        }
    };
    std::vector<std::thread> pool;
    // The count includes the calling thread, which is why the loop below starts at 1.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(threads, parts));
    for (unsigned t = 1; t < n; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are take the rest
        }
    }
    // The caller takes parts too, so the work gets done even if no thread could be started.
    work();
    // Joining comes before packed and ok are read, so the workers' results are complete and
    // visible here.
    for (std::thread& t : pool)
        t.join();
    // The zlib header of the level, as deflateInit writes it.
    const unsigned flags = level < 0 ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = ((Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8) | (flags << 6);
    // The two header bytes must form a multiple of 31. At the default level 0x7880 leaves
    // remainder 3, so 28 is added and the result is 0x789C.
    header += 31 - header % 31;
    out.clear();
    out += static_cast<char>(header >> 8);
    out += static_cast<char>(header & 0xFF);
    uLong adler = ::adler32(0L, Z_NULL, 0);
    for (std::size_t i = 0; i < parts; ++i) {
        // One failed part makes the whole stream useless, and out then holds only a beginning that
        // the caller must not use.
        if (!ok[i]) return false;
        out += packed[i];
        // Swapping with an empty string frees each part once it is copied, which keeps peak memory
        // down.
        std::string().swap(packed[i]);
        const std::size_t from = i * kPart, len = std::min(kPart, src.size() - from);
        // The checksum covers the unpacked source in order, so it is built here and not in the
        // workers.
        adler = ::adler32(adler, reinterpret_cast<const Bytef*>(src.data() + from), static_cast<uInt>(len));
        if (progress) progress(from + len);
    }
    // zlib's checksum goes out highest byte first, the opposite of the archive's own Put32 fields.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return true;
}

// Inflates exactly want bytes from a zlib stream, in pieces of at most 4096.
bool Inflate(const char* src, std::size_t n, std::size_t want, std::string& out,
             const std::function<void(std::uint64_t)>& progress = nullptr) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // The full result is allocated up front, so callers must limit want before they pass a size
    // read from a file.
    out.assign(want, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
    z.avail_in = static_cast<uInt>(n);
    std::size_t done = 0;
    int rc = Z_OK;
    while (done < want) {
        const std::size_t piece = std::min(want - done, kPiece);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = static_cast<uInt>(piece);
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = piece - z.avail_out;
        done += got;
        if (progress) progress(done);
        if (rc == Z_STREAM_END) break;
        // Stopping when no byte was produced keeps a truncated stream from looping forever.
        if (rc != Z_OK || got == 0) break;
    }
    inflateEnd(&z);
    // Success depends on the byte count alone; a stream that ends early fails here, and a want of
    // 0 succeeds without reading anything.
    return done == want;
}

// True for a stored member name that names a file inside its folder.
bool SafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 keeps the NUL in the set; without it the string would end before that
    // character.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// The relative folder of a stored path ("\a\b\" gives "a/b"), or false when a
// part would climb out of the folder it is joined to.
bool SafeRelativeFolder(const std::string& stored, std::string& rel) {
    rel.clear();
    std::string part;
    auto flush = [&]() {
        // Leading or doubled separators give empty parts, which are skipped like ".": "\a\\.\b\"
        // becomes "a/b".
        if (part.empty() || part == ".") {
            part.clear();
            return true;
        }
        if (part == ".." || part.find(':') != std::string::npos) return false;
        if (!rel.empty()) rel += '/';
        rel += part;
        part.clear();
        return true;
    };
    for (char c : stored) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else if (c == '\0') {
            return false;
        } else {
            part += c;
        }
    }
    // Handles a last part that has no separator after it.
    return flush();
}

} // namespace

// --- records ---------------------------------------------------------------

void TZLBFileRec::Encode(unsigned char* out) const {
    // Zeroing first gives the bytes behind short texts and the unused tail a fixed value, so equal
    // records encode to equal bytes.
    std::memset(out, 0, Size);
    PutShortString(out, name);
    PutShortString(out + 256, path);
    Put32(out + 512, static_cast<std::uint32_t>(osize));
    Put32(out + 516, static_cast<std::uint32_t>(csize));
    Put32(out + 520, static_cast<std::uint32_t>(start));
    Put32(out + 524, crc);
    out[528] = status;
    out[529] = level;
}

TZLBFileRec TZLBFileRec::Decode(const unsigned char* in) {
    TZLBFileRec e;
    e.name = GetShortString(in);
    e.path = GetShortString(in + 256);
    e.osize = static_cast<std::int32_t>(Get32(in + 512));
    e.csize = static_cast<std::int32_t>(Get32(in + 516));
    e.start = static_cast<std::int32_t>(Get32(in + 520));
    e.crc = Get32(in + 524);
    // Values are taken over unchecked, enums included; Unpack tests them before it uses a member,
    // and Rewrite tests the range before it copies one.
    e.status = static_cast<TFileStatus>(in[528]);
    e.level = static_cast<TFileCompressionLevel>(in[529]);
    return e;
}

void TZLBArchiveRec::Encode(unsigned char* out) const {
    std::memset(out, 0, Size);
    Put32(out, crc);
    Put32(out + 4, static_cast<std::uint32_t>(fileCount));
    Put32(out + 8, static_cast<std::uint32_t>(version));
    Put32(out + 12, static_cast<std::uint32_t>(registrySize));
    Put32(out + 16, static_cast<std::uint32_t>(archiveSize));
    out[20] = compressedRegistry;
}

TZLBArchiveRec TZLBArchiveRec::Decode(const unsigned char* in) {
    TZLBArchiveRec t;
    t.crc = Get32(in);
    // The offsets here mirror TZLBArchiveRec::Encode; a change on one side alone makes existing
    // archives unreadable.
    t.fileCount = static_cast<std::int32_t>(Get32(in + 4));
    t.version = static_cast<std::int32_t>(Get32(in + 8));
    t.registrySize = static_cast<std::int32_t>(Get32(in + 12));
    t.archiveSize = static_cast<std::int32_t>(Get32(in + 16));
    t.compressedRegistry = in[20];
    return t;
}

// --- archive ---------------------------------------------------------------

struct TZLBArchive::NewMember {
    // The start offset is not known yet; Rewrite sets it in its own copy of the entry.
    TZLBFileRec entry;
    std::string data; // the bytes that go into the archive
};

// An index of 0 or more selects an old member; otherwise fresh must be set. The pointer is
// borrowed, so the member must stay in place until Rewrite returns.
struct TZLBArchive::PlanItem {
    int existing = -1;                // copy this member unchanged
    const NewMember* fresh = nullptr; // or write this one
};

TZLBArchive::TZLBArchive() = default;

TZLBArchive::~TZLBArchive() {
    // Closing calls the progress handler, which may throw, and an exception must not leave a
    // destructor.
    try {
        CloseArchive();
    } catch (...) {
    }
}

void TZLBArchive::Progress(TInternalFlags kind, const std::string& msg, std::uint64_t done,
                           std::uint64_t total) {
    if (!OnProgress) return;
    int pct = 0;
    // A total of 0 reports 0 percent and avoids the division; otherwise 1 of 3 bytes reports 33.
    if (kind != ifClear && total > 0)
        pct = static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(total) * 100.0));
    OnProgress(msg, pct);
}

void TZLBArchive::requireOpen() const {
    if (!open_) Fail("No archive is currently open");
}

int TZLBArchive::GetFileCount() const {
    requireOpen();
    return static_cast<int>(registry_.size());
}

TZLBFileRec TZLBArchive::GetFileItem(int index) const {
    requireOpen();
    if (index < 0 || index >= static_cast<int>(registry_.size())) Fail("Index out of bounds");
    return registry_[static_cast<std::size_t>(index)];
}

std::string TZLBArchive::Key(const std::string& fileName) const {
    // Lookup follows the present SavePaths setting: with it off only the bare name is compared,
    // and a member stored with a folder does not match.
    return (SavePaths ? StoredFolder(fileName) : std::string()) + StoredName(fileName);
}

std::string TZLBArchive::EntryKey(const TZLBFileRec& e) {
    return e.path + e.name;
}

int TZLBArchive::FileInArchive(const std::string& name) const {
    requireOpen();
    const std::string key = Key(name);
    // Comparison ignores ASCII case, and the first match wins.
    for (std::size_t i = 0; i < registry_.size(); ++i)
        if (SameNoCase(EntryKey(registry_[i]), key)) return static_cast<int>(i);
    return -1;
}

bool TZLBArchive::OpenArchive(const std::string& name) {
    // The previous archive is closed before the new one is tried, so a failed open leaves none
    // open.
    CloseArchive();
    if (name.empty()) return false;
    archiveName_ = name;
    ReadArchive();
    if (OnArchiveOpened) OnArchiveOpened(this);
    Progress(ifClear, archiveName_, 0, 0);
    return true;
}

// Fills trailer_ and registry_ from archiveName_. Any failure closes the descriptor, clears the
// name and throws, so open_ becomes true only after the whole registry was read.
void TZLBArchive::ReadArchive() {
    struct stat st;
    if (::stat(archiveName_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        archiveName_.clear();
        Fail("Archive file not found");
    }
    const int fd = ::open(archiveName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The message needs the name after the member has been cleared, hence the copy.
        const std::string n = archiveName_;
        archiveName_.clear();
        Fail(UnableToOpen(n));
    }
    // This helper does not return, because Fail throws; the checks that call it rely on that and
    // have no return of their own.
    auto corrupted = [&]() {
        ::close(fd);
        archiveName_.clear();
        trailer_ = TZLBArchiveRec();
        Fail("The archive file appears to be corrupted");
    };
    const std::int64_t size = st.st_size;
    // A file shorter than the trailer cannot be an archive; the test also keeps body from going
    // negative.
    if (size < static_cast<std::int64_t>(TZLBArchiveRec::Size)) corrupted();
    const std::int64_t body = size - static_cast<std::int64_t>(TZLBArchiveRec::Size);

    // CRC of everything before the trailer, read in blocks.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::vector<char> block(10240);
    for (std::int64_t at = 0; at < body;) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), body - at));
        if (!vkr::PReadFully(fd, block.data(), n, at)) corrupted();
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n));
        at += static_cast<std::int64_t>(n);
    }
    unsigned char tr[TZLBArchiveRec::Size];
    if (!vkr::PReadFully(fd, reinterpret_cast<char*>(tr), sizeof tr, body)) corrupted();
    trailer_ = TZLBArchiveRec::Decode(tr);
    // The CRC covers the bytes before the trailer but not the trailer's own fields, so their
    // values still need the range checks that follow.
    if (trailer_.crc != static_cast<std::uint32_t>(crc)) corrupted();

    // The registry.
    auto unreadable = [&]() {
        ::close(fd);
        registry_.clear();
        archiveName_.clear();
        trailer_ = TZLBArchiveRec();
        open_ = false;
        Fail("Unable to read archive file list");
    };
    const TZLBArchiveRec& t = trailer_;
    if (t.fileCount < 0 || t.archiveSize < 0 || t.registrySize < 0 || t.archiveSize > body) unreadable();
    // Multiplied in 64 bits so that a large file count cannot wrap around to a small size.
    const std::uint64_t want = static_cast<std::uint64_t>(t.fileCount) * TZLBFileRec::Size;
    // Room between the end of the member data and the trailer; the registry has to fit in it.
    const std::int64_t regSpace = body - t.archiveSize;
    std::string raw;
    if (t.compressedRegistry == 1) {
        if (t.registrySize > regSpace) unreadable();
        // deflate shrinks at most about 1032 to 1
        if (want > static_cast<std::uint64_t>(t.registrySize) * 1032u + 1024u) unreadable();
        std::string packed(static_cast<std::size_t>(t.registrySize), '\0');
        if (!vkr::PReadFully(fd, packed.data(), packed.size(), t.archiveSize)) unreadable();
        const std::string msg = "Extracting archive registry";
        if (!Inflate(packed.data(), packed.size(), static_cast<std::size_t>(want), raw,
                     [&](std::uint64_t done) { Progress(ifOpening, msg, done, want); }))
            unreadable();
    } else {
        // An uncompressed registry takes exactly the record size times the count, so registrySize
        // is not consulted here.
        if (static_cast<std::int64_t>(want) > regSpace) unreadable();
        raw.assign(static_cast<std::size_t>(want), '\0');
        if (!vkr::PReadFully(fd, raw.data(), raw.size(), t.archiveSize)) unreadable();
    }
    ::close(fd);
    registry_.clear();
    for (std::int32_t i = 0; i < t.fileCount; ++i)
        registry_.push_back(TZLBFileRec::Decode(reinterpret_cast<const unsigned char*>(raw.data()) +
                                                static_cast<std::size_t>(i) * TZLBFileRec::Size));
    open_ = true;
    isNew_ = false;
}

// Sets up an empty archive in memory only; the file appears with the first Rewrite. The current
// archive is closed even if the new name is then refused.
void TZLBArchive::CreateArchive(const std::string& name) {
    CloseArchive();
    if (name.empty()) return;
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) Fail("File already exists");
    archiveName_ = name;
    open_ = true;
    isNew_ = true;
    if (OnArchiveOpened) OnArchiveOpened(this);
}

// Nothing has to be saved here, because each change was already written by its own Rewrite.
void TZLBArchive::CloseArchive() {
    registry_.clear();
    isNew_ = false;
    open_ = false;
    trailer_ = TZLBArchiveRec();
    archiveName_.clear();
    Progress(ifClear, archiveName_, 0, 0);
}

void TZLBArchive::GetTmpFileName(std::string& name) {
    // The temporary file sits in the archive's own folder, since rename can replace a file only
    // within one file system.
    std::string tmpl = vkr::ExtractFilePath(archiveName_) + "ZLBXXXXXX";
    if (vkr::ExtractFilePath(archiveName_).empty()) tmpl = "./ZLBXXXXXX";
    // mkostemp creates the file and puts its real name into tmpl. The descriptor is closed at once
    // because Rewrite opens the file by name.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) Fail(UnableToOpen(tmpl));
    ::close(fd);
    name = tmpl;
}

TZLBArchive::NewMember TZLBArchive::Pack(const std::string& fileName, const std::string& content,
                                         TInternalFlags kind) {
    // Sizes are stored as signed 32-bit numbers, so content above 2147483647 bytes is refused.
    if (content.size() > 0x7FFFFFFFu) Fail(UnableToOpen(fileName));
    NewMember m;
    TZLBFileRec& e = m.entry;
    // Taken over the unpacked content, which is what Unpack compares after inflating.
    e.crc = Crc32Of(content);
    e.name = StoredName(fileName);
    if (SavePaths) e.path = StoredFolder(fileName);
    e.osize = static_cast<std::int32_t>(content.size());
    const std::string msg = "Updating " + vkr::ExtractFileName(fileName);
    std::string packed;
    const bool deflated =
        DeflateSideBySide(content, ZLevel(CompressionLevel), PackThreads, packed,
                          [&](std::uint64_t fed) { Progress(kind, msg, fed, content.size()); });
    if (!deflated) Fail(UnableToOpen(fileName));
    // Content that does not shrink is kept raw: 100 bytes that pack to 108 are stored as 100,
    // unless AlwaysCompress is set.
    if (AlwaysCompress || packed.size() < content.size()) {
        e.status = fsCompressed;
        e.level = CompressionLevel;
        m.data = std::move(packed);
    } else {
        e.status = fsStored;
        e.level = fcNone;
        m.data = content;
    }
    e.csize = static_cast<std::int32_t>(m.data.size());
    return m;
}

// Writes the planned members, a new registry and a trailer to a temporary file, renames it over
// the archive and reads it back. The old archive file is only read until the rename, so an earlier
// failure leaves its contents as they were.
void TZLBArchive::Rewrite(const std::vector<PlanItem>& plan, bool progress) {
    std::string tmp;
    GetTmpFileName(tmp);
    const int out = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int in = -1;
    try {
        if (out < 0) Fail(UnableToOpen(tmp));
        // A newly created archive has no file yet, so the old one is opened only if the plan
        // copies something from it.
        bool needOld = false;
        for (const PlanItem& p : plan)
            needOld = needOld || p.existing >= 0;
        if (needOld) {
            in = ::open(archiveName_.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) Fail(UnableToOpen(archiveName_));
        }
        Sink sink{out};
        std::vector<TZLBFileRec> entries;
        std::string buf;
        for (const PlanItem& p : plan) {
            TZLBFileRec e;
            if (p.existing >= 0) {
                e = registry_[static_cast<std::size_t>(p.existing)];
                // The offsets are checked against the member data of the old file, with the sum in
                // 64 bits so that two large values cannot overflow.
                if (e.csize < 0 || e.start < 0 ||
                    static_cast<std::int64_t>(e.start) + e.csize >
                        static_cast<std::int64_t>(trailer_.archiveSize))
                    Fail("File (" + std::to_string(p.existing) + ") is corrupt");
                buf.resize(static_cast<std::size_t>(e.csize));
                if (!vkr::PReadFully(in, buf.data(), buf.size(), e.start)) Fail(UnableToOpen(archiveName_));
                // Old members are copied in packed form, and only their position changes: after a
                // first member of 100 bytes is deleted, the next one moves from 100 to 0.
                e.start = static_cast<std::int32_t>(sink.size);
                if (!sink.Write(buf.data(), buf.size())) Fail(UnableToOpen(tmp));
            } else {
                e = p.fresh->entry;
                e.start = static_cast<std::int32_t>(sink.size);
                if (!sink.Write(p.fresh->data.data(), p.fresh->data.size())) Fail(UnableToOpen(tmp));
            }
            // Registry offsets and the archive size are signed 32-bit numbers, so the member data
            // must stay within that limit.
            if (sink.size > 0x7FFFFFFF) Fail(UnableToOpen(tmp));
            entries.push_back(std::move(e));
        }
        // Registry and trailer.
        TZLBArchiveRec t;
        // Must be taken before the registry is written, because it marks the end of the member
        // data and is also where ReadArchive looks for the registry.
        t.archiveSize = static_cast<std::int32_t>(sink.size);
        t.fileCount = static_cast<std::int32_t>(entries.size());
        t.version = 1;
        std::string raw(entries.size() * TZLBFileRec::Size, '\0');
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].Encode(reinterpret_cast<unsigned char*>(raw.data()) + i * TZLBFileRec::Size);
        std::string packed;
        if (progress) Progress(ifWritingRegistry, "Writing archive registry", 0, raw.size());
        // With fcNone the registry still becomes a zlib stream, at level 0, and is therefore
        // marked as compressed.
        if (Deflate(raw, ZLevel(CompressionLevel), packed)) {
            t.registrySize = static_cast<std::int32_t>(packed.size());
            t.compressedRegistry = 1;
            if (!sink.Write(packed.data(), packed.size())) Fail(UnableToOpen(tmp));
        } else {
            t.registrySize = 0;
            t.compressedRegistry = 0;
            if (!sink.Write(raw.data(), raw.size())) Fail(UnableToOpen(tmp));
        }
        // Copied before the trailer goes through the same sink, which would otherwise mix the
        // trailer into its own checksum.
        t.crc = sink.crc;
        unsigned char tr[TZLBArchiveRec::Size];
        t.Encode(tr);
        // Synced before the rename, so that the archive's name does not come to point at data that
        // has not reached the disk.
        if (!sink.Write(tr, sizeof tr) || ::fsync(out) != 0) Fail(UnableToOpen(tmp));
        if (in >= 0) ::close(in);
        in = -1;
        const int rc = ::close(out);
        if (rc != 0 || ::rename(tmp.c_str(), archiveName_.c_str()) != 0) {
            ::unlink(tmp.c_str());
            Fail(UnableToOpen(archiveName_));
        }
    } catch (...) {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        ::unlink(tmp.c_str());
        throw;
    }
    // Reopen the new archive.
    const std::string name = archiveName_;
    registry_.clear();
    archiveName_ = name;
    // Reading the file back refreshes the offsets and the trailer, and checks the CRC of what was
    // just written.
    ReadArchive();
}

void TZLBArchive::AddFile(const std::string& FileName) {
    requireOpen();
    if (FileInArchive(FileName) >= 0) Fail("File already exists");
    std::string content;
    if (!ReadAll(FileName, content)) Fail(UnableToOpen(FileName));
    const NewMember m = Pack(FileName, content, ifAdding);
    // Old members keep their order and the new one goes last, so existing indexes stay valid.
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i)
        plan.push_back({static_cast<int>(i), nullptr});
    plan.push_back({-1, &m});
    Rewrite(plan, true);
}

void TZLBArchive::AddStream(const std::string& Name, std::istream& Stream) {
    requireOpen();
    if (FileInArchive(Name) >= 0) Fail("File already exists");
    // A stream read to its end carries state flags that would make the reads below fail; they are
    // cleared and the content is taken from the start.
    Stream.clear();
    Stream.seekg(0);
    std::string content((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    const NewMember m = Pack(Name, content, ifAdding);
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i)
        plan.push_back({static_cast<int>(i), nullptr});
    plan.push_back({-1, &m});
    Rewrite(plan, true);
}

void TZLBArchive::SearchTree(const std::string& folder, std::vector<std::string>& list) {
    const std::string base = vkr::ExcludeTrailingSeparator(vkr::NativePath(folder));
    // This folder's own entries are held back and appended last, so files from its subfolders come
    // first in the list.
    std::vector<std::string> mine;
    DIR* d = ::opendir(base.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* ent = ::readdir(d))
        names.push_back(ent->d_name);
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the same tree produce the same list.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (n == "." || n == "..") continue;
        const std::string full = base + "/" + n;
        struct stat st;
        // lstat does not follow links, so a link to a folder is listed as an entry and cannot lead
        // the search in a circle.
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (RecursePaths) SearchTree(full, list);
            if (SavePaths) mine.push_back(full);
        } else {
            mine.push_back(full);
        }
    }
    list.insert(list.end(), mine.begin(), mine.end());
}

void TZLBArchive::ExpandFolders(std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const std::string& item : list) {
        struct stat st;
        if (::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Without RecursePaths a folder is dropped from the list. Paths that cannot be
            // examined are kept below, so the caller's own read reports them.
            if (RecursePaths) SearchTree(item, out);
        } else {
            out.push_back(item);
        }
    }
    list.swap(out);
}

// Adds many files with one rewrite. A duplicate or unreadable file is logged and skipped, the rest
// go in, and List is empty afterwards.
void TZLBArchive::AddFiles(std::vector<std::string>& List) {
    requireOpen();
    ExpandFolders(List);
    std::vector<NewMember> fresh;
    std::vector<std::string> keys;
    for (const std::string& f : List) {
        const std::string key = Key(f);
        bool dup = FileInArchive(f) >= 0;
        // Also catches two list items with the same key. A key is recorded only after its file was
        // packed, so a failed file does not block a later one.
        for (const std::string& k : keys)
            dup = dup || SameNoCase(k, key);
        if (dup) {
            if (OnErrorLogged) OnErrorLogged(f + " already exists in the archive");
            continue;
        }
        std::string content;
        try {
            if (!ReadAll(f, content)) Fail(UnableToOpen(f));
            fresh.push_back(Pack(f, content, ifAdding));
            keys.push_back(key);
        } catch (const Exception&) {
            if (OnErrorLogged) OnErrorLogged(UnableToOpen(f));
        }
    }
    List.clear();
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i)
        plan.push_back({static_cast<int>(i), nullptr});
    // Pointers are taken only now that fresh is complete, since a growing vector moves its
    // elements.
    for (const NewMember& m : fresh)
        plan.push_back({-1, &m});
    Rewrite(plan, true);
}

void TZLBArchive::UpdateFile(const std::string& FileName, int Index) {
    requireOpen();
    // The index alone is not enough: the member at that place must also match the file's key,
    // which guards against an outdated index.
    if (Index < 0 || Index >= static_cast<int>(registry_.size()) ||
        !SameNoCase(EntryKey(registry_[static_cast<std::size_t>(Index)]), Key(FileName)))
        Fail("File not found in archive");
    std::string content;
    if (!ReadAll(FileName, content)) Fail(UnableToOpen(FileName));
    NewMember m = Pack(FileName, content, ifUpdating);
    // Keeps the folder as the archive has it; the match ignores case, so the new path could be
    // spelled differently.
    m.entry.path = registry_[static_cast<std::size_t>(Index)].path;
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i)
        plan.push_back(static_cast<int>(i) == Index ? PlanItem{-1, &m}
                                                    : PlanItem{static_cast<int>(i), nullptr});
    Rewrite(plan, true);
}

void TZLBArchive::UpdateStream(const std::string& Name, std::istream& Stream) {
    requireOpen();
    const int index = FileInArchive(Name);
    if (index < 0) Fail("File not found in archive");
    Stream.clear();
    Stream.seekg(0);
    std::string content((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    NewMember m = Pack(Name, content, ifUpdating);
    // The stored folder is kept here as well, while the member's name takes the spelling just
    // passed in.
    m.entry.path = registry_[static_cast<std::size_t>(index)].path;
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i)
        plan.push_back(static_cast<int>(i) == index ? PlanItem{-1, &m}
                                                    : PlanItem{static_cast<int>(i), nullptr});
    Rewrite(plan, true);
}

void TZLBArchive::UpdateFiles(std::vector<std::string>& List) {
    requireOpen();
    ExpandFolders(List);
    std::vector<NewMember> fresh;
    // Needed for correctness: plan holds pointers into fresh, and with at most one new element per
    // member the reserved space keeps them from moving.
    fresh.reserve(registry_.size());
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i) {
        auto it = std::find_if(List.begin(), List.end(), [&](const std::string& f) {
            return SameNoCase(EntryKey(registry_[i]), Key(f));
        });
        if (it == List.end()) {
            plan.push_back({static_cast<int>(i), nullptr});
            continue;
        }
        std::string content;
        // In contrast to AddFiles, one unreadable file ends the whole update before anything is
        // written.
        if (!ReadAll(*it, content)) Fail(UnableToOpen(*it));
        fresh.push_back(Pack(*it, content, ifUpdating));
        fresh.back().entry.path = registry_[i].path;
        plan.push_back({-1, &fresh.back()});
        // Used names are removed, so on return List holds those that updated nothing.
        List.erase(it);
    }
    Rewrite(plan, true);
}

void TZLBArchive::DeleteFiles(std::vector<std::string>& List) {
    requireOpen();
    std::vector<PlanItem> plan;
    for (std::size_t i = 0; i < registry_.size(); ++i) {
        bool gone = false;
        // The scan goes on after a match so that repeated names for the same member are removed
        // too; names left in List matched no member.
        for (auto it = List.begin(); it != List.end();) {
            if (SameNoCase(EntryKey(registry_[i]), Key(*it))) {
                gone = true;
                it = List.erase(it);
            } else {
                ++it;
            }
        }
        if (!gone) plan.push_back({static_cast<int>(i), nullptr});
    }
    Rewrite(plan, false);
}

std::string TZLBArchive::Unpack(int index, bool all) {
    const TZLBFileRec& e = registry_[static_cast<std::size_t>(index)];
    const std::string corrupt = "File (" + std::to_string(index) + ") is corrupt";
    // Registry values come from the file, so sizes, position and status are checked before they
    // size a buffer or steer a read.
    if (e.osize < 0 || e.csize < 0 || e.start < 0 ||
        static_cast<std::int64_t>(e.start) + e.csize > static_cast<std::int64_t>(trailer_.archiveSize) ||
        (e.status != fsCompressed && e.status != fsStored))
        Fail(corrupt);
    // The raw copy below takes osize bytes out of a buffer of csize bytes, so the buffer must be
    // at least that long.
    if (e.status == fsStored && e.csize < e.osize) Fail(corrupt);
    // Same ratio limit as for the registry: 10 packed bytes may claim at most 10 * 1032 + 1024 =
    // 11344 bytes.
    if (e.status == fsCompressed &&
        static_cast<std::uint64_t>(e.osize) > static_cast<std::uint64_t>(e.csize) * 1032u + 1024u)
        Fail(corrupt);
    const int fd = ::open(archiveName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(UnableToOpen(archiveName_));
    std::string packed(static_cast<std::size_t>(e.csize), '\0');
    const bool read = vkr::PReadFully(fd, packed.data(), packed.size(), e.start);
    ::close(fd);
    if (!read) Fail(corrupt);
    const std::string msg = "Extracting " + vkr::Big5ToUtf8(e.name);
    const std::uint64_t total = static_cast<std::uint64_t>(e.osize);
    std::string out;
    if (e.status == fsStored) {
        out.assign(packed.data(), static_cast<std::size_t>(e.osize));
        Progress(ifExtracting, msg, total, total);
    } else if (!Inflate(packed.data(), packed.size(), static_cast<std::size_t>(e.osize), out,
                        [&](std::uint64_t done) { Progress(ifExtracting, msg, done, total); })) {
        Fail(corrupt);
    }
    // Without CheckCRC, content that has the right length but altered bytes is returned with no
    // error.
    if (CheckCRC && Crc32Of(out) != e.crc)
        Fail(all ? corrupt : "File (" + std::to_string(index) + ") failed CRC check");
    return out;
}

void TZLBArchive::ExtractTo(const std::string& folder, int index, bool createFolder, bool all) {
    const TZLBFileRec& e = registry_[static_cast<std::size_t>(index)];
    // Names and folders come from the archive: nothing may leave DestFolder.
    const std::string unsafe =
        "File (" + std::to_string(index) + ") has an unsafe name and was not extracted";
    if (!SafeName(e.name)) Fail(unsafe);
    std::string rel;
    if (ExtractWithPath && !SafeRelativeFolder(e.path, rel)) Fail(unsafe);
    const std::string relUtf8 = vkr::Big5ToUtf8(rel);
    const std::string nameUtf8 = vkr::Big5ToUtf8(e.name);
    const std::string base = vkr::ExcludeTrailingSeparator(vkr::NativePath(folder));
    std::string target = relUtf8.empty() ? base : base + "/" + relUtf8;
    // When neither flag is set, no folder is created and the destination must already exist.
    if (createFolder || ExtractWithPath) {
        std::error_code ec;
        fs::create_directories(target, ec);
        // The outcome is judged by looking at the folder itself, so one that already existed is
        // accepted whatever ec says.
        struct stat st;
        if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fail("Unable to create destination path");
    }
    const std::string relFile = relUtf8.empty() ? nameUtf8 : relUtf8 + "/" + nameUtf8;
    // The earlier checks looked at the Big5 bytes; this one looks at the converted path that is
    // really used.
    if (!vkr::StaysInside(base.empty() ? "." : base, relFile)) Fail(unsafe);
    const std::string file = target + "/" + nameUtf8;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && OnReplaceFile) {
        // Starts as false, so a handler that leaves it alone keeps the old file. Without a handler
        // an existing file is replaced.
        bool replace = false;
        OnReplaceFile(file, replace);
        if (!replace) return;
    }
    // Unpacking comes before any file is created, so a corrupt member leaves the existing target
    // untouched.
    const std::string content = Unpack(index, all);
    // The new file takes the place of an old one in one step.
    std::string tmpl = target + "/.ZLBXXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) Fail(UnableToOpen(file));
    Sink sink{fd};
    const bool ok = sink.Write(content.data(), content.size());
    (void)::fchmod(fd, 0644);
    // close is evaluated first, so the descriptor is released even when the write had failed.
    if (::close(fd) != 0 || !ok || ::rename(tmpl.c_str(), file.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        Fail(UnableToOpen(file));
    }
    if (OnFileExtracted) OnFileExtracted(folder + nameUtf8);
    Progress(ifClear, archiveName_, 0, 0);
}

void TZLBArchive::ExtractAll(const std::string& DestFolder) {
    requireOpen();
    // An exception from one member ends the loop; files extracted before it stay on disk.
    for (int i = 0; i < static_cast<int>(registry_.size()); ++i)
        ExtractTo(DestFolder, i, true, true);
}

void TZLBArchive::ExtractFileByIndex(const std::string& DestFolder, int Index) {
    requireOpen();
    if (Index < 0 || Index >= static_cast<int>(registry_.size())) Fail("Index out of bounds");
    ExtractTo(DestFolder, Index, false, false);
}

namespace {

// Does not look at SavePaths or cut a drive, so the caller gives the full stored key:
// "/data/x.txt" finds name "x.txt" in folder "\data\".
std::string StoredKeyOf(const std::string& name) {
    std::string k = vkr::Utf8ToBig5(name);
    std::replace(k.begin(), k.end(), '/', '\\');
    return k;
}

} // namespace

void TZLBArchive::ExtractFileByName(const std::string& DestFolder, const std::string& Name) {
    requireOpen();
    const std::string key = StoredKeyOf(Name);
    for (std::size_t i = 0; i < registry_.size(); ++i)
        if (SameNoCase(EntryKey(registry_[i]), key))
            return ExtractTo(DestFolder, static_cast<int>(i), true, false);
    Fail("File not found in archive");
}

void TZLBArchive::ExtractStreamByIndex(std::ostream& Stream, int Index) {
    requireOpen();
    if (Index < 0 || Index >= static_cast<int>(registry_.size())) Fail("Index out of bounds");
    // The member is unpacked and checked completely first, so a corrupt one puts nothing into the
    // stream.
    const std::string content = Unpack(Index, false);
    Stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    const TZLBFileRec& e = registry_[static_cast<std::size_t>(Index)];
    if (OnStreamExtracted) OnStreamExtracted(vkr::Big5ToUtf8(e.path + e.name));
    Progress(ifClear, archiveName_, 0, 0);
}

void TZLBArchive::ExtractStreamByName(std::ostream& Stream, const std::string& Name) {
    requireOpen();
    const std::string key = StoredKeyOf(Name);
    // Only the search happens here; unpacking, events and progress are left to
    // ExtractStreamByIndex.
    for (std::size_t i = 0; i < registry_.size(); ++i)
        if (SameNoCase(EntryKey(registry_[i]), key)) return ExtractStreamByIndex(Stream, static_cast<int>(i));
    Fail("File not found in archive");
}
