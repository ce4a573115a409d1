// The record engine (InfoCenter.h): position lists, the storage of an open
// record file and the file components TFileParsing, TRecordParsing and
// TFileMultiParsing. Values and fields: InfoCenterValues.cpp, InfoCenterFields.cpp.

#include "components/services/InfoCenter.h"
#include "components/services/InfoCenterDetail.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace infocenter_detail;

// --- position lists ------------------------------------------------------

namespace vkr {

// A position equal to or below the last one clears sorted_ for good, until Clear: adding 0, 80, 40
// turns later look-ups into linear scans. Deleting marks out of file order leads here.
void TPosList::Add(std::int64_t position) {
    if (!items_.empty() && position <= items_.back()) sorted_ = false;
    items_.push_back(position);
}

// An index outside the list is ignored. Taking an entry out keeps the rest in order, so sorted_
// can stay as it is.
void TPosList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

// Gives the index of the entry equal to position, or -1. Bisecting is valid only while sorted_
// holds; the scan below serves lists filled out of order.
int TPosList::FindRecNo(std::int64_t position) const {
    if (sorted_) {
        auto it = std::lower_bound(items_.begin(), items_.end(), position);
        return (it != items_.end() && *it == position) ? static_cast<int>(it - items_.begin()) : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == position) return static_cast<int>(i);
    return -1;
}

// Unlike FindRecNo this gives an index even without a match: the last one when position lies
// beyond the last entry, otherwise 0. An empty list also gives 0, which is then no valid index.
int TPosList::GetRecNo(std::int64_t position) const {
    const int i = FindRecNo(position);
    if (i >= 0) return i;
    if (!items_.empty() && items_.back() < position) return Count() - 1;
    return 0;
}

// The index is clamped to the list and an empty list answers 0. RecordStore::Bof, Eof and SetLine
// rely on this for a text without lines, where position 0 has to count as both first and last.
std::int64_t TPosList::Items(int index) const {
    if (items_.empty()) return 0;
    if (index < 0) return items_.front();
    if (index >= Count()) return items_.back();
    return items_[static_cast<std::size_t>(index)];
}

// RecNo subtracts this count from the physical record number, so an entry equal to position is
// included: with entries 0 and 20, position 20 gives 2 and position 19 gives 1.
int TPosList::CountAtOrBefore(std::int64_t position) const {
    if (sorted_)
        return static_cast<int>(std::upper_bound(items_.begin(), items_.end(), position) - items_.begin());
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [&](std::int64_t p) { return p <= position; }));
}

} // namespace vkr

// --- file storage ------------------------------------------------------------

namespace vkr {
namespace {

// CR and LF both end a line, alone or in a run; Ctrl-Z ends the text, and what follows it is not
// read as lines.
constexpr char CR = 13, LF = 10, CTRLZ = 26;
// Size of the in-memory window of RecordStore and of the chunks CopyLive writes. The window grows
// beyond it when a single record is larger.
constexpr std::size_t kWindow = 256 * 1024;

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The size from fstat serves as a reservation; the content is what ReadToEnd delivers. When the
// open fails, out is left as it was.
bool ReadWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    const bool ok = vkr::ReadToEnd(fd, out);
    ::close(fd);
    return ok;
}

// The first of the variables that is set and not empty wins. The result ends in a slash because
// CreateNumberedTemp appends the file name directly.
std::string TempFolder() {
    for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = v;
            if (s.back() != '/') s += '/';
            return s;
        }
    }
    return "/tmp/";
}

// Keeps the slash: "data/a.txt" gives "data/", and a bare "a.txt" gives "./".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Index of the first byte at or after p that is below 0x20 (a candidate for
// CR, LF, Ctrl-Z or NUL), or size. Eight bytes are tested at a time.
std::size_t NextControl(const char* d, std::size_t size, std::size_t p) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (p + 8 <= size) {
        std::uint64_t x;
        // memcpy loads the eight bytes without needing p to be aligned.
        std::memcpy(&x, d + p, 8);
        // Subtracting 0x20 from each byte sets the high bit of a byte below 0x20; masking with ~x
        // rules out bytes that had it already, such as the halves of Big5 characters. A borrow can
        // start only at a byte that really is below 0x20, so a nonzero result means one is
        // present. Its place is left to the byte loop below.
        if (((x - ones * 0x20) & ~x & highs) != 0) break;
        p += 8;
    }
    while (p < size && static_cast<unsigned char>(d[p]) >= 0x20)
        ++p;
    return p;
}

// Reads one line at p into a record of rs bytes (see the normalisation rules:
// leading line ends skipped, NUL and 0xFF stored as fill, the tail of a long
// line dropped, CR LF in the last two bytes). True when more lines follow.
bool ReadLine(const char* d, std::size_t size, std::size_t& p, std::size_t rs, char fill, char* out) {
    // Filling the whole record first is what pads a short line. With rs 6 and a blank fill, "AB",
    // CR, LF, "C" gives "AB", two blanks, CR, LF; p then stands on "C" and the result is true.
    std::memset(out, fill, rs);
    while (p < size && (d[p] == CR || d[p] == LF))
        ++p;
    std::size_t stored = 0;
    int ended = 0; // 0 end of data, 1 line end, 2 Ctrl-Z
    while (p < size) {
        // Copy the run of ordinary bytes up to the next control byte.
        const std::size_t q = NextControl(d, size, p);
        // Once the record is full, bytes are still walked over but not stored, so p reaches the
        // real end of a long line and the next call starts on the next line.
        if (stored < rs) {
            const std::size_t n = std::min(q - p, rs - stored);
            std::memcpy(out + stored, d + p, n);
            char* const end = out + stored + n;
            // The search resumes behind each replaced byte, so it ends even when fill is itself
            // 0xFF.
            for (char* x = out + stored; (x = static_cast<char*>(std::memchr(x, 0xFF, end - x))) != nullptr;)
                *x++ = fill;
            stored += n;
        }
        p = q;
        if (p >= size) break;
        const char c = d[p];
        if (c == CR || c == LF) {
            ended = 1;
            break;
        }
        if (c == CTRLZ) {
            ended = 2;
            break;
        }
        // Other control bytes, a tab for instance, belong to the line and are kept; NUL becomes
        // fill because Current cuts a record at its first NUL.
        if (stored < rs) out[stored++] = c == 0 ? fill : c;
        ++p;
    }
    // The whole run of line ends is consumed, so blank lines yield no records and a line end
    // closing the file does not announce a further line.
    if (ended == 1)
        while (p < size && (d[p] == CR || d[p] == LF))
            ++p;
    // The line end overwrites the last two bytes, so a line has room for rs - 2 bytes of text:
    // with rs 82, 80 bytes survive.
    if (rs >= 2) {
        out[rs - 2] = CR;
        out[rs - 1] = LF;
    }
    return ended == 1 && p < size;
}

// The normalised text of a whole file.
std::string Normalise(const std::string& src, std::size_t rs, char fill) {
    std::string out;
    std::string rec(rs, fill);
    std::size_t p = 0;
    // ReadLine runs once before the test, so an empty source still yields one record of fill
    // ending in CR LF (for rs of 2 or more).
    bool more = true;
    while (more) {
        more = ReadLine(src.data(), src.size(), p, rs, fill, rec.data());
        out.append(rec);
    }
    return out;
}

// Creates a new file in folder named prefix + n in hexadecimal + ".TMP" for
// the first n that is free. Returns the open descriptor, -1 on failure.
int CreateNumberedTemp(const std::string& folder, const char* prefix, std::string& name) {
    if (folder.empty() || folder.size() >= 1024) return -1;
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%X.TMP", prefix, n);
        name = folder + buf;
        // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
        // end up with the same file. Only EEXIST moves on to the next number; another error, such
        // as a missing folder, would repeat for every name.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

// Writes a new content for target into a temporary file beside it and renames
// it over the target, so that a crash leaves either the old or the new file.
// fill(fd) writes the content and answers whether it succeeded.
static bool ReplaceFile(const std::string& target, const std::function<bool(int)>& fill) {
    // The temporary file comes and goes; a kept index of the folder stays.
    vkr::FolderChange change(target);
    // The temporary file has to lie in the target's own folder, because rename replaces a file in
    // one step only within one file system. For a target without a slash, rfind gives npos and
    // npos + 1 wraps to 0, which takes the whole name.
    std::string tmpl = FolderOf(target) + ".~" + target.substr(target.rfind('/') + 1) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // mkostemp creates the file with owner-only access; without this the replaced file would lose
    // its permission bits. A target that does not exist yet is simply skipped.
    if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    // The data must be on disk before the rename, otherwise a crash could leave the new name on
    // incomplete content. The close below runs even after a failure, and its own result counts
    // too.
    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), target.c_str()) == 0) return true;
    ::unlink(tmpl.c_str());
    return false;
}

// The storage of an open record file, in one of three modes: binary (records
// read and written in the file itself), writable text-line (the same over a
// normalised working copy, written back when closed) and read-only text-line
// (the whole file in memory with a list of line starts).
class RecordStore {
public:
    enum Mode { Binary, TextWritable, TextReadOnly };

    RecordStore(const std::string& fileName, std::size_t recordSize, bool readOnly, bool textLineMode)
        : fileName_(fileName), rs_(recordSize), readOnly_(readOnly) {
        mode_ = !textLineMode ? Binary : (readOnly ? TextReadOnly : TextWritable);
        // A text record needs two bytes for its CR LF.
        if (textLineMode && rs_ < 2) RaiseOpenError(fileName_);
        if (rs_ == 0) RaiseOpenError(fileName_);
        if (mode_ == TextReadOnly) {
            if (!ReadWholeFile(fileName_, data_)) RaiseOpenError(fileName_);
            ListLineStarts();
            // This mode keeps no descriptor: fd_ stays -1, so the destructor has nothing to flush
            // and WriteCurrent does nothing.
            return;
        }
        workName_ = fileName_;
        if (mode_ == TextWritable) {
            workName_ = GetPrepareTextFile(fileName_, ' ', static_cast<unsigned>(rs_));
            if (workName_.empty()) RaiseOpenError(fileName_);
        }
        fd_ = ::open(workName_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            // The destructor does not run when a constructor throws, so the descriptor and the
            // working copy are released here by hand.
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            if (mode_ == TextWritable) ::unlink(workName_.c_str());
            RaiseOpenError(fileName_);
        }
        fileSize_ = st.st_size;
        // The window must hold at least one whole record, since Read hands out a pointer into it
        // and Write copies a record in one piece.
        buf_.resize(std::max(kWindow, rs_));
    }

    // After Finish fd_ is -1 and nothing is left to do. Otherwise pending bytes are flushed, with
    // a failure going unreported because a destructor must not throw.
    ~RecordStore() {
        if (fd_ >= 0) {
            Flush();
            ::close(fd_);
        }
    }

    Mode GetMode() const { return mode_; }
    std::int64_t Pos() const { return pos_; }
    // In the file modes this includes bytes written to the window but not yet flushed.
    std::int64_t FileSize() const {
        return mode_ == TextReadOnly ? static_cast<std::int64_t>(data_.size()) : fileSize_;
    }
    const std::string& WorkName() const { return workName_; }
    TPosList& Deleted() { return deleted_; }

    // --- navigation ---
    void First() {
        if (mode_ == TextReadOnly) {
            SetLine(0);
            return;
        }
        // Position 0 may itself be marked, so the first live record is looked for from there.
        pos_ = 0;
        SkipForward();
    }
    void Next() {
        if (mode_ == TextReadOnly) {
            SetLine(line_ + 1);
            return;
        }
        // Moves on only when at least one byte lies beyond the current record: with 30 bytes and
        // records of 10, position 20 stays put. SkipForward may still run to the end of the file
        // when all records after this one are marked.
        if (pos_ + static_cast<std::int64_t>(rs_) < fileSize_) {
            pos_ += static_cast<std::int64_t>(rs_);
            SkipForward();
        }
    }
    void Prior() {
        if (mode_ == TextReadOnly) {
            SetLine(line_ - 1);
            return;
        }
        if (pos_ > 0) {
            pos_ = std::max<std::int64_t>(0, pos_ - static_cast<std::int64_t>(rs_));
            SkipBackward();
        }
    }
    void Last() {
        if (mode_ == TextReadOnly) {
            SetLine(lines_.Count() - 1);
            return;
        }
        // The last whole record (a partial record at the end is not one).
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        // Rounds down to a record boundary: 25 bytes in records of 10 give (25 - 10) / 10 * 10 =
        // 10, the second record, and the 5 odd bytes are left out.
        pos_ = fileSize_ >= rs ? (fileSize_ - rs) / rs * rs : 0;
        SkipBackward();
    }
    void ToEnd() {
        pos_ = fileSize_;
        // A cancelled append leaves a mark at this very position. It has to go, or the record
        // about to be written here would count as deleted and be dropped by Finish.
        const int i = deleted_.FindRecNo(pos_);
        if (i >= 0) deleted_.Delete(i);
    }

    bool Bof() const {
        if (mode_ == TextReadOnly) return pos_ <= lines_.Items(0);
        return pos_ == 0;
    }
    // True while the last record is current, not after passing it. A loop that tests Eof before
    // handling the record would miss the last one.
    bool Eof() const {
        if (mode_ == TextReadOnly) return pos_ >= lines_.Items(lines_.Count() - 1);
        return pos_ >= fileSize_ - static_cast<std::int64_t>(rs_);
    }
    int RecordCount() const {
        if (mode_ == TextReadOnly) return lines_.Count();
        // Only marks that stand on a whole record count: the mark of a
        // cancelled append lies beyond the end of the file.
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        // With 50 bytes, records of 10 and marks at 10 and 50, only the first mark counts: 5 - 1 =
        // 4 records.
        int marks = 0;
        for (int i = 0; i < deleted_.Count(); ++i)
            if (deleted_.Items(i) + rs <= fileSize_) ++marks;
        return static_cast<int>(fileSize_ / rs) - marks;
    }
    // Zero-based among the live records: with records of 10 and marks at 0 and 20, position 30
    // gives 3 - 2 = 1, the second live record.
    int RecNo() const {
        if (mode_ == TextReadOnly) return line_;
        return static_cast<int>(pos_ / static_cast<std::int64_t>(rs_)) - deleted_.CountAtOrBefore(pos_);
    }

    // The record text at the current position, into rec (its buffer reused).
    void Current(std::string& rec) {
        if (mode_ == TextReadOnly) {
            rec.resize(rs_);
            std::size_t p = static_cast<std::size_t>(
                std::min<std::int64_t>(pos_, static_cast<std::int64_t>(data_.size())));
            ReadLine(data_.data(), data_.size(), p, rs_, ' ', rec.data());
            return;
        }
        const char* p = nullptr;
        const std::size_t n = Read(pos_, rs_, p);
        const void* nul = n ? std::memchr(p, 0, n) : nullptr;
        rec.assign(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : n);
    }

    // Writes one record of exactly the record size at the current position.
    void WriteCurrent(const std::string& text) {
        if (readOnly_ || fd_ < 0) return;
        if (text.size() >= rs_) {
            Write(pos_, text.data(), rs_);
            return;
        }
        std::string rec = text;
        rec.resize(rs_, ' ');
        Write(pos_, rec.data(), rs_);
    }

    void MarkDeleted() {
        // RecordCount and RecNo subtract the marks by number, so a position must be marked no more
        // than once. The record's bytes stay in the file until Finish.
        if (!deleted_.Contains(pos_)) deleted_.Add(pos_);
    }

    // Removes the marked records and, for a working copy, puts the result in
    // place of the file. Raises on failure (the file keeps its old content).
    void Finish() {
        if (mode_ == TextReadOnly || readOnly_) return;
        // The mark of a cancelled append stands for no stored record; left in, it would force a
        // rewrite of a binary file that lost nothing.
        const int atEnd = deleted_.FindRecNo(fileSize_);
        if (atEnd >= 0) deleted_.Delete(atEnd);
        // The flush has to come before CopyLive, which reads through the descriptor and does not
        // see the window.
        bool ok = Flush();
        const bool compact = deleted_.Count() > 0;
        // A binary file without marks already holds its final content after the flush. A working
        // copy must be written back in any case, as the edits went into the copy.
        if (ok && (compact || mode_ == TextWritable)) {
            ok = ReplaceFile(fileName_, [this](int out) { return CopyLive(out); });
        }
        ::close(fd_);
        fd_ = -1;
        // Thrown after the descriptor is closed and before the unlink below, so after a failure
        // the working copy named in the message is still there with its edits.
        if (!ok) throw Exception(Quoted("進行檔案重整時產生錯誤", NameForMessage(workName_)));
        if (mode_ == TextWritable) ::unlink(workName_.c_str());
    }

private:
    // Read-only text-line mode: the current line, clamped to the list.
    void SetLine(int i) {
        // Taking the minimum first and the maximum with 0 last matters for an empty list: the
        // minimum is then -1, and line_ must still become 0.
        line_ = std::max(0, std::min(i, lines_.Count() - 1));
        pos_ = lines_.Items(line_);
    }

    // Expects pos_ on a record boundary. It stops at the end of the file when no live record
    // follows.
    void SkipForward() {
        if (deleted_.Count() == 0) return;
        while (pos_ < fileSize_ && deleted_.Contains(pos_))
            pos_ += static_cast<std::int64_t>(rs_);
    }
    void SkipBackward() {
        if (deleted_.Count() == 0) return;
        while (pos_ > 0 && deleted_.Contains(pos_))
            pos_ = std::max<std::int64_t>(0, pos_ - static_cast<std::int64_t>(rs_));
        // Every record before was deleted: settle on the first live one.
        if (deleted_.Contains(pos_)) SkipForward();
    }

    // Has to split lines exactly as ReadLine does, since Current later calls ReadLine at these
    // positions. Blank lines get no entry: "A", CR, LF, CR, LF, "B" lists 0 and 5. Positions are
    // added in ascending order, so the list stays sorted.
    void ListLineStarts() {
        const char* d = data_.data();
        const std::size_t size = data_.size();
        std::size_t p = 0;
        while (p < size) {
            while (p < size && (d[p] == CR || d[p] == LF))
                ++p;
            if (p >= size || d[p] == CTRLZ) break;
            lines_.Add(static_cast<std::int64_t>(p));
            while (p < size) {
                p = NextControl(d, size, p);
                if (p >= size || d[p] == CR || d[p] == LF || d[p] == CTRLZ) break;
                // Steps over a control byte that does not end the line, such as NUL or a tab;
                // without it NextControl would stop on the same byte forever.
                ++p;
            }
            if (p < size && d[p] == CTRLZ) break;
        }
    }

    // Makes [at, at+n) readable from the window; p points at it. Answers the
    // bytes available (fewer at the end of the file).
    std::size_t Read(std::int64_t at, std::size_t n, const char*& p) {
        if (at < 0 || at >= fileSize_) return 0;
        n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), fileSize_ - at));
        if (!(at >= winStart_ &&
              at + static_cast<std::int64_t>(n) <= winStart_ + static_cast<std::int64_t>(winLen_))) {
            // The window is about to be overwritten, so changed bytes must reach the file first.
            // This also makes the pread below see them.
            if (!Flush()) throw Exception(Quoted("無法寫入檔案", NameForMessage(fileName_)));
            winStart_ = at;
            winLen_ = 0;
            // pread may deliver less than asked for or be interrupted, so it repeats until the
            // window is full or nothing more comes.
            while (winLen_ < buf_.size()) {
                const ssize_t r = ::pread(fd_, buf_.data() + winLen_, buf_.size() - winLen_,
                                          winStart_ + static_cast<std::int64_t>(winLen_));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                winLen_ += static_cast<std::size_t>(r);
            }
            n = std::min(n, winLen_);
        }
        p = buf_.data() + (at - winStart_);
        return n;
    }

    void Write(std::int64_t at, const char* data, std::size_t n) {
        const std::int64_t winEnd = winStart_ + static_cast<std::int64_t>(winLen_);
        // A record may overwrite window bytes or continue right behind them, but not leave a gap,
        // because the bytes between would hold leftovers of an earlier window. Appended records
        // thus collect in memory: at 80 bytes each, 3276 fit into 262144 bytes before a flush.
        const bool fits =
            at >= winStart_ && at <= winEnd &&
            at + static_cast<std::int64_t>(n) <= winStart_ + static_cast<std::int64_t>(buf_.size());
        if (!fits) {
            if (!Flush()) throw Exception(Quoted("無法寫入檔案", NameForMessage(fileName_)));
            winStart_ = at;
            winLen_ = 0;
        }
        const std::size_t off = static_cast<std::size_t>(at - winStart_);
        std::memcpy(buf_.data() + off, data, n);
        winLen_ = std::max(winLen_, off + n);
        if (!dirty_) {
            dirtyFrom_ = off;
            dirtyTo_ = off + n;
            dirty_ = true;
        } else {
            // One span covers all changes: records written at offsets 0 and 160, 80 bytes each,
            // give the span 0 to 240. The bytes between are valid window content, so writing them
            // again changes nothing.
            dirtyFrom_ = std::min(dirtyFrom_, off);
            dirtyTo_ = std::max(dirtyTo_, off + n);
        }
        // The size grows at once, so navigation and RecordCount see an appended record before it
        // is on disk.
        fileSize_ = std::max(fileSize_, at + static_cast<std::int64_t>(n));
    }

    bool Flush() {
        if (!dirty_) return true;
        // Cleared before the write, so a failed write is reported once and not tried again by a
        // later call or the destructor.
        dirty_ = false;
        return vkr::PWriteFully(fd_, buf_.data() + dirtyFrom_, dirtyTo_ - dirtyFrom_,
                                winStart_ + static_cast<std::int64_t>(dirtyFrom_));
    }

    // Writes the unmarked records of the working file, in order, to out (a
    // partial record at the end is kept as it is).
    bool CopyLive(int out) {
        std::string chunk;
        chunk.reserve(kWindow + rs_);
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        std::vector<char> rec(rs_);
        for (std::int64_t at = 0; at < fileSize_; at += rs) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(rs, fileSize_ - at));
            // Marks hold positions in the working file, so they are compared with at, not with the
            // place in the output.
            if (deleted_.Count() && deleted_.Contains(at)) continue;
            std::size_t got = 0;
            while (got < want) {
                const ssize_t r =
                    ::pread(fd_, rec.data() + got, want - got, at + static_cast<std::int64_t>(got));
                if (r < 0 && errno == EINTR) continue;
                // An early end of the file counts as failure too; ReplaceFile then discards the
                // copy instead of installing a shortened file.
                if (r <= 0) return false;
                got += static_cast<std::size_t>(r);
            }
            chunk.append(rec.data(), want);
            if (chunk.size() >= kWindow) {
                if (!vkr::WriteFully(out, chunk.data(), chunk.size())) return false;
                chunk.clear();
            }
        }
        return vkr::WriteFully(out, chunk.data(), chunk.size());
    }

    std::string fileName_;
    std::string workName_;
    // Record length in bytes, including CR LF in the text modes. It is fixed at opening; changing
    // the layout afterwards does not alter it.
    std::size_t rs_;
    bool readOnly_;
    Mode mode_;
    // -1 in read-only text-line mode and after Finish; WriteCurrent and the destructor test it.
    int fd_ = -1;
    std::int64_t fileSize_ = 0;
    std::int64_t pos_ = 0;
    // Start positions of records to leave out, held in memory until Finish applies them. An entry
    // equal to fileSize_ comes from a cancelled append.
    TPosList deleted_;
    // read-only text-line mode
    std::string data_;
    TPosList lines_;
    int line_ = 0;
    // the window of the file held in memory
    std::vector<char> buf_;
    // buf_[0] corresponds to this file position, and the winLen_ bytes from there are valid.
    std::int64_t winStart_ = 0;
    std::size_t winLen_ = 0;
    bool dirty_ = false;
    // Offsets within the window, not file positions; they mean something only while dirty_ is set.
    std::size_t dirtyFrom_ = 0, dirtyTo_ = 0;
};

} // namespace vkr

// The caller owns the copy and has to remove it, as RecordStore::Finish does. No exception leaves
// this function; callers test for an empty name.
std::string GetPrepareTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize) {
    try {
        std::string src;
        if (ARecordSize == 0 || !vkr::ReadWholeFile(AFileName, src)) return std::string();
        const std::string out = vkr::Normalise(src, ARecordSize, AFillChar);
        std::string name;
        const int fd = vkr::CreateNumberedTemp(vkr::TempFolder(), "~FP", name);
        if (fd < 0) return std::string();
        const bool ok = vkr::WriteFully(fd, out.data(), out.size());
        // A write error can show up as late as the close, so both results count, and an incomplete
        // copy is removed.
        if (::close(fd) != 0 || !ok) {
            ::unlink(name.c_str());
            return std::string();
        }
        return name;
    } catch (...) {
        return std::string();
    }
}

// The whole text is normalised in memory before the file is touched, so source and target can be
// the same file.
bool ResetTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize) {
    try {
        std::string src;
        if (ARecordSize == 0 || !vkr::ReadWholeFile(AFileName, src)) return false;
        const std::string out = vkr::Normalise(src, ARecordSize, AFillChar);
        return vkr::ReplaceFile(AFileName,
                                [&](int fd) { return vkr::WriteFully(fd, out.data(), out.size()); });
    } catch (...) {
        return false;
    }
}

namespace {

// Makes a missing file (empty) when allowed; raises the open error when the
// file is still missing.
void EnsureFile(const std::string& name, bool allowCreate) {
    if (!vkr::FileExists(name) && allowCreate && !name.empty()) {
        // Opened without O_TRUNC, so a file that another process creates after the test above
        // keeps its content. A failed open is not reported here; the test below decides, and it
        // also refuses a folder or other non-regular file.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    }
    if (!vkr::FileExists(name)) RaiseOpenError(name);
}

} // namespace

// --- TFileParsing --------------------------------------------------------

TFileParsing::TFileParsing() = default;

// An exception leaving a destructor would end the program, so errors from writing back are dropped
// here. Code that must know whether the file was saved has to call Close itself.
TFileParsing::~TFileParsing() {
    try {
        Close();
    } catch (...) {
    }
}

void TFileParsing::SetFileName(const std::string& name) {
    if (name == fileName_) return;
    // Closing comes before the new name is stored; if it raises, the old name stays, though the
    // store is already gone.
    Close();
    fileName_ = name;
}

// The store copies this setting when it is created; a change while open would make the two
// disagree.
void TFileParsing::SetReadOnly(bool b) {
    if (!store_) readOnly_ = b;
}

void TFileParsing::SetTextLineMode(bool b) {
    if (!store_) textLineMode_ = b;
}

bool TFileParsing::GetActive() const {
    return store_ != nullptr;
}

void TFileParsing::DoSetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TFileParsing::Open() {
    if (store_) {
        Close();
        // Close is virtual, and an override may leave the store in place; the open file is then
        // kept.
        if (store_) return;
    }
    EnsureFile(fileName_, allowCreate_);
    try {
        // The layout must be complete by now: its record size is handed over once and used for the
        // whole session.
        store_ = std::make_unique<vkr::RecordStore>(fileName_, RecordSize(), readOnly_, textLineMode_);
    } catch (...) {
        // Whatever went wrong, a failed copy or lack of memory included, reaches the caller as the
        // one open error, with the component closed.
        store_.reset();
        RaiseOpenError(fileName_);
    }
    appending_ = false;
    First();
}

void TFileParsing::Close() {
    if (!store_) return;
    // The store is moved out first, so the component counts as closed even when Finish raises, and
    // the destructor does not attempt it again.
    std::unique_ptr<vkr::RecordStore> store = std::move(store_);
    appending_ = false;
    store->Finish();
}

// Loads the record at the store's position and keeps a second copy in savedText_ for Cancel.
// Without a store both texts become empty.
void TFileParsing::ResetPlainText() {
    if (!store_) {
        SetPlainText(std::string());
        savedText_.clear();
        return;
    }
    std::string text = TakePlainText(); // its buffer is reused
    try {
        store_->Current(text);
    } catch (...) {
        SetPlainText(std::move(text)); // a failed read leaves the record as it was
        throw;
    }
    savedText_ = text;
    SetPlainText(std::move(text));
}

int TFileParsing::GetRecordCount() const {
    return store_ ? store_->RecordCount() : 0;
}
int TFileParsing::GetRecNo() const {
    return store_ ? store_->RecNo() : 0;
}
bool TFileParsing::GetBof() const {
    return store_ ? store_->Bof() : true;
}
// A closed file answers true to both Bof and Eof, so loops that run until Eof end at once.
bool TFileParsing::GetEof() const {
    return store_ ? store_->Eof() : true;
}

// Like the other moves, this replaces the record text from the store; field changes not passed to
// Post are lost.
void TFileParsing::First() {
    if (store_) store_->First();
    ResetPlainText();
}

void TFileParsing::Next() {
    if (store_) store_->Next();
    ResetPlainText();
}

void TFileParsing::Prior() {
    if (store_) store_->Prior();
    ResetPlainText();
}

void TFileParsing::Last() {
    if (store_) store_->Last();
    ResetPlainText();
}

// Nothing is stored yet: the position moves to the end of the file and the fields are blanked. The
// record comes into being when Post writes at that position.
void TFileParsing::Append() {
    if (readOnly_ || !store_) return;
    appending_ = true;
    store_->ToEnd();
    Fields()->Clear();
}

void TFileParsing::Post() {
    if (readOnly_) {
        appending_ = false;
        return;
    }
    // Comes first because the saved copy and the written record have to be the same prepared text.
    PreparePlainText();
    savedText_ = PlainText();
    appending_ = false;
    if (store_) store_->WriteCurrent(PlainText());
}

void TFileParsing::Cancel() {
    if (readOnly_) return;
    if (appending_) {
        appending_ = false;
        // The position is still the end of the file, so this marks a place where no record stands;
        // ToEnd or Finish removes the mark later.
        Delete();
        return;
    }
    SetPlainText(savedText_);
}

void TFileParsing::Delete() {
    if (readOnly_ || !store_) return;
    // The mark uses the current position, so it must be set before Next moves on.
    store_->MarkDeleted();
    Next();
}

// --- several layouts -----------------------------------------------------

TRecordParsing::~TRecordParsing() {
    // The file may have switched to another layout in the meantime, so its pointer is cleared only
    // if it still names this one.
    if (file_ && file_->recordParsing_ == this) file_->recordParsing_ = nullptr;
}

void TRecordParsing::SetPlainText(std::string text) {
    // Stores a copy, because the handler reads the fields of this layout while the original text
    // is still needed for the redirection.
    TCustomInfoParsing::SetPlainText(text);
    TFileMultiParsing* file = file_;
    if (!file || !file->AutoRedirect() || !ParsingEvent) return;
    TRecordParsing* redirect = this;
    ParsingEvent(this, Fields(), redirect);
    // A chain of redirections is followed to its end; handlers that send a
    // record round in a circle stop after a generous number of steps.
    if (!redirect || redirect == this || redirectDepth_ > 64) return;
    // The file changes over before the text is handed on, so TFileMultiParsing::ResetPlainText
    // finds the layout that finally took the record. The layout left behind loses its file and
    // raises no further events until it is attached again.
    file->recordParsing_ = redirect;
    redirect->file_ = file;
    file_ = nullptr;
    // Each hop counts one more, starting at 0, so a circle ends after 65 hops. The count is reset
    // on the way back, also after an exception, which leaves the next record a fresh allowance.
    redirect->redirectDepth_ = redirectDepth_ + 1;
    try {
        redirect->SetPlainText(std::move(text));
    } catch (...) {
        redirect->redirectDepth_ = 0;
        throw;
    }
    redirect->redirectDepth_ = 0;
}

TFileMultiParsing::TFileMultiParsing() = default;

TFileMultiParsing::~TFileMultiParsing() {
    try {
        Close();
    } catch (...) {
    }
    // The layout is not owned here and may outlive the file, so its back pointer must not stay.
    if (recordParsing_ && recordParsing_->file_ == this) recordParsing_->file_ = nullptr;
}

// Gives the current layout or raises. Since a redirection can replace the layout, callers ask
// again after setting a text rather than keep the old pointer.
TRecordParsing* TFileMultiParsing::requireLayout() const {
    if (!recordParsing_) throw Exception(vkr::B5("尚未設定 RecordParsing 屬性!"));
    return recordParsing_;
}

void TFileMultiParsing::SetFileName(const std::string& name) {
    if (name == fileName_) return;
    Close();
    fileName_ = name;
}

void TFileMultiParsing::SetReadOnly(bool b) {
    if (!store_) readOnly_ = b;
}

void TFileMultiParsing::SetTextLineMode(bool b) {
    if (!store_) textLineMode_ = b;
}

void TFileMultiParsing::SetRecordSize(unsigned size) {
    if (!store_) recordSize_ = size;
}

void TFileMultiParsing::SetRecordParsing(TRecordParsing* layout) {
    // The former layout is released only if it still belongs to this file; another file may have
    // taken it over.
    if (recordParsing_ && recordParsing_ != layout && recordParsing_->file_ == this)
        recordParsing_->file_ = nullptr;
    recordParsing_ = layout;
    if (!layout) return;
    layout->file_ = this;
    // With a file open, the current record is read into the new layout at once, and its handler
    // may redirect further, so RecordParsing need not equal the argument afterwards.
    ResetPlainText();
}

bool TFileMultiParsing::GetActive() const {
    return store_ != nullptr;
}
bool TFileMultiParsing::GetBof() const {
    return store_ ? store_->Bof() : true;
}
bool TFileMultiParsing::GetEof() const {
    return store_ ? store_->Eof() : true;
}
int TFileMultiParsing::GetRecordCount() const {
    return store_ ? store_->RecordCount() : 0;
}
int TFileMultiParsing::GetRecNo() const {
    return store_ ? store_->RecNo() : 0;
}

void TFileMultiParsing::DoSetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TFileMultiParsing::ResetPlainText() {
    if (!store_) return;
    std::string text;
    store_->Current(text);
    requireLayout()->SetPlainText(std::move(text));
    // Asked for again because SetPlainText may have passed the record to another layout, whose
    // text Cancel must restore.
    savedText_ = requireLayout()->PlainText();
}

void TFileMultiParsing::Open() {
    // Checked before EnsureFile, so a missing layout does not leave a newly created empty file
    // behind.
    requireLayout();
    if (store_) {
        Close();
        if (store_) return;
    }
    EnsureFile(fileName_, allowCreate_);
    try {
        // The length comes from SetRecordSize, not from a layout, since layouts of different
        // widths share the file.
        store_ = std::make_unique<vkr::RecordStore>(fileName_, recordSize_, readOnly_, textLineMode_);
    } catch (...) {
        store_.reset();
        RaiseOpenError(fileName_);
    }
    appending_ = false;
    First();
}

void TFileMultiParsing::Close() {
    if (!store_) return;
    std::unique_ptr<vkr::RecordStore> store = std::move(store_);
    appending_ = false;
    try {
        store->Finish();
    } catch (...) {
        // Replaces the store's message, which may name the temporary working copy, with one that
        // names the file the user knows.
        throw Exception(Quoted("進行檔案重整時產生錯誤", NameForMessage(fileName_)));
    }
}

// Without an open file this does nothing, whereas Next, Prior and Last demand a layout even then.
void TFileMultiParsing::First() {
    if (store_) {
        requireLayout();
        store_->First();
    }
    ResetPlainText();
}

void TFileMultiParsing::Next() {
    requireLayout();
    if (store_) store_->Next();
    ResetPlainText();
}

void TFileMultiParsing::Prior() {
    requireLayout();
    if (store_) store_->Prior();
    ResetPlainText();
}

void TFileMultiParsing::Last() {
    requireLayout();
    if (store_) store_->Last();
    ResetPlainText();
}

void TFileMultiParsing::Append() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    appending_ = true;
    if (store_) store_->ToEnd();
    // Blanks the layout that is current now. Another layout has to be set before Append, because
    // SetRecordParsing reloads the text from the store.
    layout->Clear();
}

void TFileMultiParsing::Post() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    // Taken as it stands, without the PreparePlainText step that TFileParsing::Post makes.
    savedText_ = layout->PlainText();
    appending_ = false;
    // A record text shorter than the record size is padded with blanks, so
    // that no bytes beyond the text reach the file.
    if (store_) store_->WriteCurrent(savedText_);
}

void TFileMultiParsing::Cancel() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    if (appending_) {
        appending_ = false;
        Delete();
        return;
    }
    // Goes through the layout's SetPlainText, so ParsingEvent runs again for the restored text and
    // may redirect it.
    layout->SetPlainText(savedText_);
}

// As in TFileParsing, the record is only marked; its bytes leave the file when Close rewrites it.
void TFileMultiParsing::Delete() {
    if (readOnly_ || !store_) return;
    store_->MarkDeleted();
    Next();
}
