// The structured data file: reading records one way or into a cache, handing
// them to the record types, and the change log of the cache.

#include "components/services/StructFile.h"

#include "components/services/CRC32.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A frame of the change-log file: "SFCL", the operation (1 byte), the cursor
// (4 bytes), the length of the data (4 bytes), the data, and the CRC-32 of
// everything before it in the frame (4 bytes); numbers little-endian.
constexpr char kMagic[4] = {'S', 'F', 'C', 'L'};
// 4 + 1 + 4 + 4 bytes before the data. With the CRC behind it, a frame holding "AB" takes 13 + 2 +
// 4 = 19 bytes.
constexpr std::size_t kHead = 13;

void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes exist at this place. The step through unsigned char keeps
// bytes from 0x80 up from spreading their sign into the higher bits.
std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

std::string Frame(const TCacheRecord& e) {
    std::string f(kMagic, 4);
    f.push_back(static_cast<char>(e.OpMode));
    Put32(f, static_cast<std::uint32_t>(e.RecNo));
    Put32(f, static_cast<std::uint32_t>(e.Data.size()));
    f += e.Data;
    // The checksum is worked out before Put32 adds to f, so it covers the head and the data but
    // not itself.
    Put32(f, vkr::Crc32(f));
    return f;
}

// The whole frames at the start of bytes; end is where the last one ends.
std::vector<TCacheRecord> Frames(const std::string& bytes, std::vector<std::int64_t>* starts,
                                 std::int64_t& end) {
    std::vector<TCacheRecord> out;
    std::size_t at = 0;
    end = 0;
    // Cannot wrap below zero, because at only moves to the end of a frame already found to lie
    // inside bytes.
    while (bytes.size() - at >= kHead + 4) {
        if (std::memcmp(bytes.data() + at, kMagic, 4) != 0) break;
        const auto op = static_cast<unsigned char>(bytes[at + 4]);
        const std::uint32_t len = Get32(bytes, at + 9);
        // The length is compared with what is left, not added to the offset first, so a damaged
        // length cannot lead past the end. The loop condition guarantees that the subtraction
        // stays at 0 or above.
        if (op > opNone || len > bytes.size() - at - kHead - 4) break;
        const std::size_t crcAt = at + kHead + len;
        // The first bad frame ends the scan; whole frames behind it are not looked for, since
        // their start is no longer certain.
        if (vkr::Crc32(std::string_view(bytes).substr(at, kHead + len)) != Get32(bytes, crcAt)) break;
        TCacheRecord e;
        e.OpMode = static_cast<TOpMode>(op);
        e.RecNo = static_cast<std::int32_t>(Get32(bytes, at + 5));
        e.Data = bytes.substr(at + kHead, len);
        out.push_back(std::move(e));
        if (starts) starts->push_back(static_cast<std::int64_t>(at));
        at = crcAt + 4;
        end = static_cast<std::int64_t>(at);
    }
    return out;
}

std::string SysError(const std::string& path) {
    return vkr::B5("變更記錄檔寫入失敗:") + vkr::Utf8ToBig5(path) + " (" + std::strerror(errno) + ")";
}

} // namespace

// --- change-log file ----------------------------------------------------------

TChangeLogFile::~TChangeLogFile() {
    Close();
}

// Keeps the whole frames already in the file and rebuilds starts_ and end_ from them. Returns
// false when the file cannot be opened or read.
bool TChangeLogFile::Open(const std::string& path) {
    Close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    std::string bytes;
    if (!vkr::ReadToEnd(fd_, bytes)) {
        Close();
        return false;
    }
    starts_.clear();
    Frames(bytes, &starts_, end_);
    // Cuts off a tail that is no whole frame, such as half a write, so that the next Append
    // follows directly on a readable one.
    if (static_cast<std::int64_t>(bytes.size()) != end_) Truncate(end_);
    return true;
}

void TChangeLogFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    starts_.clear();
    end_ = 0;
}

void TChangeLogFile::Append(const TCacheRecord& entry) {
    if (fd_ < 0) return;
    const std::string f = Frame(entry);
    // The frame goes to end_ and is flushed to disk before starts_ and end_ move. On failure both
    // still describe the log without this entry.
    if (!vkr::PWriteFully(fd_, f.data(), f.size(), end_) || ::fdatasync(fd_) != 0) {
        // The message is built before Truncate, whose system calls may change errno.
        const std::string msg = SysError(path_);
        Truncate(end_); // no half entry stays behind
        throw Exception(msg);
    }
    starts_.push_back(end_);
    end_ += static_cast<std::int64_t>(f.size());
}

void TChangeLogFile::DropLast() {
    if (fd_ < 0 || starts_.empty()) return;
    // The start of the last frame becomes the new end: with starts_ {0, 19} and end_ 40, the file
    // shrinks to 19 bytes.
    end_ = starts_.back();
    starts_.pop_back();
    Truncate(end_);
}

void TChangeLogFile::Clear() {
    if (fd_ < 0) return;
    starts_.clear();
    end_ = 0;
    Truncate(0);
}

void TChangeLogFile::Truncate(std::int64_t size) {
    if (::ftruncate(fd_, size) == 0) ::fdatasync(fd_);
}

// Does not alter the file: a damaged tail is left in place and its frames are left out. A missing
// file gives the same empty list as an empty one.
std::vector<TCacheRecord> TChangeLogFile::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::int64_t end = 0;
    return Frames(bytes, nullptr, end);
}

// --- TStructFile ----------------------------------------------------------------

TStructFile::TStructFile() = default;

TStructFile::~TStructFile() {
    if (CacheUpdate) ClearDirtyInfo();
    CloseFile();
    std::vector<TStructRecord*> refs = types_;
    // The record types are not owned here and can outlive this object, so their pointers back to
    // it have to go. A record may stand in this list twice; the second pass then finds nothing to
    // erase.
    refs.push_back(leaked_);
    refs.push_back(loadingError_);
    for (TStructRecord* r : refs) {
        if (!r) continue;
        if (r->structFile_ == this) r->structFile_ = nullptr;
        std::erase(r->watchers_, this);
    }
}

void TStructFile::Watch(TStructRecord* r) {
    if (r && std::find(r->watchers_.begin(), r->watchers_.end(), this) == r->watchers_.end())
        r->watchers_.push_back(this);
}

// One record can be a type, the leaked record and the error record at once, yet is watched only
// once. The entry goes when the last role is gone, so callers change their own member first and
// call this afterwards.
void TStructFile::Unwatch(TStructRecord* r) {
    if (!r) return;
    const bool still =
        r == leaked_ || r == loadingError_ || std::find(types_.begin(), types_.end(), r) != types_.end();
    if (!still) std::erase(r->watchers_, this);
}

// Turning the cache on also allows logging, but edits are logged only once CacheUpdate is set as
// well. Turning it off clears CacheUpdate. An open file is not read again.
void TStructFile::SetBiDirection(bool b) {
    biDirection_ = b;
    logMode_ = b;
    if (!b) CacheUpdate = false;
}

void TStructFile::SetFileRecordLength(int n) {
    recordLength_ = n;
}

void TStructFile::SetDataFileName(const std::string& name) {
    if (name == dataFileName_) return;
    // The loaded data belongs to the old name, so it is closed first. The new file is not opened
    // here.
    if (active_) Close();
    dataFileName_ = name;
}

void TStructFile::SetLeakedRecord(TStructRecord* r) {
    TStructRecord* old = leaked_;
    leaked_ = r;
    Unwatch(old);
    Watch(r);
}

void TStructFile::SetLoadingErrorRecord(TStructRecord* r) {
    TStructRecord* old = loadingError_;
    loadingError_ = r;
    Unwatch(old);
    Watch(r);
}

// Null and repeated types are ignored. The order of adding is the order in which RecordScroll
// offers records.
void TStructFile::AddFeedBack(TStructRecord* type) {
    if (!type || std::find(types_.begin(), types_.end(), type) != types_.end()) return;
    types_.push_back(type);
    Watch(type);
    if (type->structFile_ != this) {
        // A type belongs to one file at a time, so it leaves its former file, which also resets
        // structFile_, before this one claims it.
        if (type->structFile_) type->structFile_->DelFeedBack(type);
        type->structFile_ = this;
    }
}

void TStructFile::DelFeedBack(TStructRecord* type) {
    const auto it = std::find(types_.begin(), types_.end(), type);
    if (it == types_.end()) return;
    types_.erase(it);
    if (type->structFile_ == this) type->structFile_ = nullptr;
    Unwatch(type);
}

// Removes the record from all its roles at once. Unlike DelFeedBack it needs a non-null pointer
// and leaves the record's structFile_ alone.
void TStructFile::Forget(TStructRecord* type) {
    std::erase(types_, type);
    if (leaked_ == type) leaked_ = nullptr;
    if (loadingError_ == type) loadingError_ = nullptr;
    std::erase(type->watchers_, this);
}

// --- opening and reading ------------------------------------------------------------

void TStructFile::SetActive(bool on) {
    if (on) {
        if (!active_) DoOpen();
        return;
    }
    ClearRecord();
    CloseFile();
}

void TStructFile::Open() {
    if (active_) Close();
    DoOpen();
}

// Leaves the cache and its counters as they are; where those must go too, ClearRecord is called
// beside it.
void TStructFile::CloseFile() {
    active_ = false;
    data_.clear();
    pos_ = 0;
    cursor_ = 0;
    current_.clear();
}

void TStructFile::DoOpen() {
    stop_ = false;
    std::ifstream in(dataFileName_, std::ios::binary);
    // A missing or unnamed file raises nothing; the object just stays inactive.
    if (dataFileName_.empty() || !in) {
        active_ = false;
        return;
    }
    try {
        // A block of no bytes would never reach the end of the file.
        if (FileReadMode == fmFixedLength && recordLength_ <= 0) throw Exception("FileRecordLength");
        data_.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw Exception("read");
        pos_ = 0;
        cursor_ = 0;
        // Set before the loading loop, because GetNextLine returns at once while inactive.
        active_ = true;
        if (!ChangeLogFileName.empty()) {
            if (!logFile_.Open(ChangeLogFileName)) throw Exception(SysError(ChangeLogFileName));
            // Entries left from an earlier run are dropped at each opening; whoever needs them
            // must call TChangeLogFile::Read before this.
            logFile_.Clear();
        }
        log_.clear();
        // One-way reading stops here with no current record; the first Next reads one.
        if (!biDirection_) return;
        while (active_ && pos_ < data_.size()) {
            GetNextLine();
            if (stop_) {
                SetActive(false);
                return;
            }
        }
        // On an empty cache the cursor is 1 while count_ is 0: OnDataScroll is then called with an
        // empty text, but no type receives anything.
        cursor_ = 1;
        RecordScroll();
    } catch (...) {
        // Failures while opening or loading do not leave this method. The caller sees them only as
        // an inactive file with an empty cache.
        ClearRecord();
        CloseFile();
    }
}

bool TStructFile::ReadOne(std::string& out) {
    if (pos_ >= data_.size()) return false;
    if (FileReadMode == fmFixedLength) {
        // The last block may be shorter: 25 bytes at length 10 give records of 10, 10 and 5 bytes.
        const std::size_t n = std::min(static_cast<std::size_t>(recordLength_), data_.size() - pos_);
        out = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    // CR, LF and CR LF each end a line. For "A\r\nB" the first call returns "A" and moves pos_ to
    // 3, past both bytes. A line end at the very end of the data adds no empty record.
    const std::size_t e = data_.find_first_of("\r\n", pos_);
    if (e == std::string::npos) {
        out = data_.substr(pos_);
        pos_ = data_.size();
        return true;
    }
    out = data_.substr(pos_, e - pos_);
    pos_ = e + 1;
    if (data_[e] == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    return true;
}

// Text ends at its first zero byte and then at recordLength_, where 0 or less means no limit. At
// length 5, "ABCDEFG" becomes "ABCDE".
std::string TStructFile::Cut(const std::string& text) const {
    std::string t = text.substr(0, text.find('\0'));
    if (recordLength_ > 0 && t.size() > static_cast<std::size_t>(recordLength_))
        t.resize(static_cast<std::size_t>(recordLength_));
    return t;
}

void TStructFile::GetNextLine() {
    accepted_ = true;
    if (!active_) return;
    try {
        std::string text;
        if (!ReadOne(text)) {
            accepted_ = false;
            return;
        }
        // Rejected records count too: with 3 kept and 2 rejected, the next is number 6. The
        // handler gets the text before Cut shortens it.
        const int lineNo = count_ + rejected_ + 1;
        bool accept = true;
        LoadingRecord(lineNo, text, accept);
        // After a rejection in one-way mode current_ still holds the record before it; accepted_
        // keeps RecordScroll from handing that one to the types again.
        accepted_ = accept;
        if (accept) {
            if (biDirection_)
                cache_.push_back(Cut(text));
            else
                current_ = Cut(text);
            ++count_;
        } else {
            ++rejected_;
        }
    } catch (const std::exception& e) {
        throw Exception(vkr::ExceptionMessage(e));
    }
}

void TStructFile::LoadingRecord(int lineNo, const std::string& text, bool& accept) {
    bool force = false;
    if (OnLoadingRecord) OnLoadingRecord(*this, lineNo, text, accept, force);
    if (!accept && loadingError_) loadingError_->AddGarbageData(lineNo, text);
    // Only a request: the record at hand is still stored or counted, and the callers of
    // GetNextLine test stop_ and close the file.
    if (force) stop_ = true;
}

void TStructFile::RecordScroll() {
    // With a cache this is the position among the kept records; in one-way mode it is the position
    // in the file, rejected records included.
    const int lineNo = biDirection_ ? cursor_ : count_ + rejected_;
    const std::string rec = CurrentRecord();
    if (OnDataScroll) OnDataScroll(*this, lineNo, rec);
    if (!accepted_ || (biDirection_ && (cursor_ < 1 || cursor_ > count_))) return;
    bool notTaken = true;
    // Runs over a copy, because a type may be added or removed during FetchData, which would
    // invalidate iterators into types_.
    for (TStructRecord* t : std::vector<TStructRecord*>(types_))
        t->FetchData(lineNo, rec, notTaken);
    // The leaked record gets only what is still untaken after all types have seen it.
    if (notTaken && leaked_) leaked_->AddGarbageData(lineNo, rec);
}

bool TStructFile::Execute() {
    try {
        // An open file is closed first, so the run starts again from the beginning of the data.
        if (active_) Close();
        DoOpen();
        // Until the end of the file, or the last cached record (an empty
        // cache has none to reach).
        while (active_ && !Eof() && (!biDirection_ || cursor_ < count_)) {
            const std::size_t before = pos_;
            Next();
            // Ends the loop if a one-way Next read nothing, which would otherwise repeat forever.
            if (!biDirection_ && pos_ == before) break;
        }
        return true;
    } catch (const std::exception& e) {
        std::string m = vkr::B5("批次載入資料檔:%s有誤");
        m.replace(m.find("%s"), 2, vkr::Utf8ToBig5(dataFileName_));
        throw Exception(vkr::ExceptionMessage(e) + "\r" + m);
    }
}

// --- the current record and moving ---------------------------------------------

std::string TStructFile::Items(int i) const {
    // i counts from 0 while cursor_ counts from 1, hence the cursor_ - 1 in CurrentRecord. Outside
    // the cache the answer is an empty text.
    if (i < 0 || i >= static_cast<int>(cache_.size())) return {};
    return cache_[static_cast<std::size_t>(i)];
}

// Writes straight into the cache: no log entry is made, so RollBack cannot restore the old text,
// and no scroll follows. Update does both.
void TStructFile::SetItems(int i, const std::string& text) {
    if (i < 0 || i >= static_cast<int>(cache_.size())) return;
    cache_[static_cast<std::size_t>(i)] = Cut(text);
}

std::string TStructFile::CurrentRecord() const {
    if (!active_) return {};
    if (!biDirection_) return current_;
    return Items(cursor_ - 1);
}

void TStructFile::SetCurrentRecord(const std::string& text) {
    if (biDirection_)
        Update(text);
    else if (active_)
        current_ = Cut(text);
}

bool TStructFile::Bof() const {
    return !biDirection_ || (cursor_ == 1 && active_);
}

bool TStructFile::Eof() const {
    if (biDirection_) return cursor_ == count_ && active_;
    // Tells whether bytes are left to read, so it is already true while the last record is the
    // current one.
    return pos_ >= data_.size();
}

void TStructFile::First() {
    if (!biDirection_ || !active_ || count_ == 0) return;
    cursor_ = 1;
    RecordScroll();
}

void TStructFile::Last() {
    if (!biDirection_ || !active_ || count_ == 0) return;
    cursor_ = count_;
    RecordScroll();
}

void TStructFile::Next() {
    if (!biDirection_) {
        if (!active_ || pos_ >= data_.size()) return; // nothing more to read
        try {
            GetNextLine();
        } catch (const std::exception& e) {
            throw Exception(vkr::ExceptionMessage(e));
        }
        // The record at which the handler asked to stop is not announced; closing comes instead.
        if (stop_)
            SetActive(false);
        else
            RecordScroll();
        return;
    }
    if (!active_ || count_ == 0) return; // no record to move to
    ++cursor_;
    if (cursor_ >= count_) Last();
    RecordScroll();
}

void TStructFile::Prior() {
    if (!biDirection_ || !active_ || count_ == 0) return;
    --cursor_;
    if (cursor_ <= 0) First();
    RecordScroll();
}

// --- editing the cache ------------------------------------------------------------

void TStructFile::Append(const std::string& text) {
    if (!biDirection_ || !active_) return;
    cache_.push_back(Cut(text));
    ++count_;
    // Must come before InsertDirtyInfo, which logs cursor_ as the place where RollBack later
    // deletes the record.
    cursor_ = count_;
    InsertDirtyInfo(opAppendData, cache_.back());
    RecordScroll();
}

void TStructFile::Insert(const std::string& text) {
    if (!biDirection_ || !active_) return;
    // Before the current record; on an empty cache the new record becomes
    // record 1, so that a rollback finds it.
    if (cursor_ <= 0) cursor_ = 1;
    // The limit serves RollBack: if record 3 of 3 was deleted, the cursor returns to 3 with two
    // records left, and the text goes back in at index 2, the end.
    const auto at = std::min(static_cast<std::size_t>(cursor_ - 1), cache_.size());
    cache_.insert(cache_.begin() + static_cast<std::ptrdiff_t>(at), Cut(text));
    ++count_;
    InsertDirtyInfo(opInsertData, cache_[at]);
    RecordScroll();
}

void TStructFile::Update(const std::string& text) {
    if (!biDirection_ || !active_ || cursor_ < 1 || cursor_ > count_) return;
    std::string& rec = cache_[static_cast<std::size_t>(cursor_ - 1)];
    // Logs the old text, which RollBack writes back, so it must precede the assignment. If the log
    // file fails, the exception leaves the record unchanged.
    InsertDirtyInfo(opUpdateData, rec);
    rec = Cut(text);
    RecordScroll();
}

void TStructFile::Delete() {
    if (!biDirection_ || !active_ || count_ <= 0 || cursor_ <= 0 || cursor_ > count_) return;
    const auto at = static_cast<std::size_t>(cursor_ - 1);
    // Logged while the text and the original cursor still exist, since RollBack needs both to put
    // the record back.
    InsertDirtyInfo(opDeleteData, cache_[at]);
    cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(at));
    --count_;
    // After deleting the last record the cursor moves to the new last one, or to 0 when the cache
    // is empty.
    if (cursor_ > count_) cursor_ = count_;
    RecordScroll();
}

void TStructFile::InsertDirtyInfo(TOpMode op, const std::string& data) {
    // Undoing runs through the same editing methods, so without the rollingBack_ test each undo
    // would log a new entry and RollBack would not come to an end.
    if (!logMode_ || !CacheUpdate || rollingBack_) return;
    TCacheRecord e{cursor_, op, data};
    // The file comes first: if it throws, log_ has no entry either and the two stay in step.
    logFile_.Append(e);
    log_.push_back(std::move(e));
}

void TStructFile::ClearDirtyInfo() {
    log_.clear();
    logFile_.Clear();
}

// Writes nothing to the data file; it only gives up the means to undo the edits made so far.
void TStructFile::Commit() {
    if (logMode_) ClearDirtyInfo();
}

void TStructFile::RollBack() {
    if (!logMode_) return;
    rollingBack_ = true;
    try {
        // Newest first, because each RecNo is valid only for the cache as it stood at that edit.
        // With A, B, C, changing record 2 to X and deleting it logs (2, update, B) and (2, delete,
        // X); undoing inserts X at 2, then turns it back into B.
        while (!log_.empty()) {
            const TCacheRecord e = log_.back();
            cursor_ = e.RecNo;
            switch (e.OpMode) {
            case opInsertData:
            case opAppendData:
                Delete();
                break;
            case opDeleteData:
                Insert(e.Data);
                break;
            case opUpdateData:
                Update(e.Data);
                break;
            case opNone:
                break;
            }
            // Removed only after its undo has succeeded, from memory and file alike, so an
            // exception leaves the entry for another try.
            log_.pop_back();
            logFile_.DropLast();
        }
    } catch (...) {
        // Without this reset, later edits would go unlogged after a failed rollback.
        rollingBack_ = false;
        throw;
    }
    rollingBack_ = false;
}

// The counters must fall with the cache, as line numbers and Eof are worked out from them. cursor_
// is left to CloseFile.
void TStructFile::ClearRecord() {
    cache_.clear();
    count_ = 0;
    rejected_ = 0;
}
