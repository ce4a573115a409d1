/*
 * Builds, writes and reads the fixed-width records of the media files. One field table per record
 * kind gives names, widths, alignment and fill; MediaRecord takes its fields from that table and
 * starts out blank, then is filled through the Put methods or from a read line through Load.
 * Output goes through MediaFileWriter, which writes beside the target and puts the file in place
 * at Commit, so Open, Write and Commit belong in that order. Input comes through MediaLineReader,
 * which cuts blocks into lines. The remaining helpers find files whatever their letter case, clean
 * imported texts and read numbers strictly.
 */
#include "entry/invoices/MediaLayouts.h"

#include "Comm/VkrCommon.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace vkr {

namespace {

// One field of a record. Widths count bytes, so a Big5 Chinese character takes two, and the order
// of the entries is the order in the record: a changed width or a moved entry shifts the fields
// behind it.
struct FieldLayout {
    const char* name;
    unsigned width;
    TParsingAlignment align;
    char fill;
};

constexpr TParsingAlignment L = paLeft;
constexpr TParsingAlignment R = paRight;

// 81 bytes before the line end. As in the other tables, the last entry must be the two-byte line
// end, because MediaRecordLength leaves it out and Reset fills it by position.
constexpr FieldLayout kTxt[] = {
    {"FORMAT_CD", 2, L, ' '},     {"VAT_LOSN_X9", 9, L, ' '},   {"SERIAL_NO_N7", 7, R, '0'},
    {"DATA_YYMM_X5", 5, L, ' '},  {"P_FIELD1", 8, L, ' '},      {"P_FIELD2", 8, L, ' '},
    {"P_FIELD3", 10, L, ' '},     {"SALE_AMT_N12", 12, R, '0'}, {"LEVY_TP", 1, L, ' '},
    {"BUSI_TAX_N10", 10, R, '0'}, {"CREDIT_DED_CD", 1, L, ' '}, {"SPACE", 5, L, ' '},
    {"SP_TAX_RATE", 1, L, ' '},   {"SUMY_MK", 1, L, ' '},       {"PCTS_MODE", 1, L, ' '},
    {"ENTER", 2, L, ' '},
};

// 168 bytes before the line end; the amounts and the sequence number are right-aligned with zeros.
constexpr FieldLayout kT03[] = {
    {"HSN_CD", 1, L, ' '},         {"VAT_LOSN", 9, L, ' '},       {"SEQ_NO", 7, R, '0'},
    {"DATA_YM", 5, L, ' '},        {"SELLER_BAN", 8, L, ' '},     {"INVO_TRACK_NO", 10, L, ' '},
    {"CAR_NO", 10, L, ' '},        {"INVO_DATE", 7, L, ' '},      {"SALE_AMT", 12, R, '0'},
    {"S_ITEM_TAX", 12, R, '0'},    {"O_C_OWNER_BAN", 10, L, ' '}, {"BUY_DATE", 7, L, ' '},
    {"BUYER_AMT", 12, R, '0'},     {"PRS_AMT", 12, R, '0'},       {"PRS_TAX", 12, R, '0'},
    {"PT_CRD_PURCHS", 12, R, '0'}, {"VOUCH_TP", 1, L, ' '},       {"OTH_VOUCH_NM", 20, L, ' '},
    {"CAR_TYPE", 1, L, ' '},       {"ENTER", 2, L, ' '},
};

// 341 bytes before the line end.
constexpr FieldLayout kT09[] = {
    {"HSN_CD", 1, L, ' '},      {"BL_YM", 5, L, ' '},         {"BAN", 8, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '}, {"CB_NO_1", 30, L, ' '},      {"CB_NO_2", 3, L, ' '},
    {"CB_NO_3", 12, L, ' '},    {"CB_NO_4", 6, L, ' '},       {"GOODS_NAME", 150, L, ' '},
    {"OWNER_BAN", 8, L, ' '},   {"OWNER_NAME", 52, L, ' '},   {"AUC_DATE", 7, L, ' '},
    {"AUC_AMT", 14, R, '0'},    {"CERT_DATE", 7, L, ' '},     {"PRS_AMT", 14, R, '0'},
    {"PRS_TAX", 14, R, '0'},    {"CREDIT_DED_CD", 1, L, ' '}, {"ENTER", 2, L, ' '},
};

constexpr FieldLayout kT02[] = {
    {"BAN", 8, L, ' '},
    {"HSN_CD", 1, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '},
    {"DATA_YYMM_X5", 5, L, ' '},
    {"INVO_YM", 5, L, ' '},
    {"INVO_TRACK", 10, L, ' '},
    {"BUYER_BAN", 8, L, ' '},
    {"EXPORT_MODE", 1, L, ' '},
    {"PCTS_MODE", 1, L, ' '},
    {"BILL_OF_SIGHT_TP", 2, L, ' '},
    {"BILL_OF_SIGHT_NO", 14, L, ' '},
    {"ZTX_S_AMT", 12, R, '0'},
    {"FGN_EXCH_DATE", 7, L, ' '},
    {"ENTER", 2, L, ' '},
};

// 528 bytes before the line end. It differs from kT08Old only in INVO_TRACK_NO, 14 bytes here and
// 10 there, so the fields after it start 4 bytes later.
constexpr FieldLayout kT08[] = {
    {"BL_YR", 3, L, ' '},          {"BL_MM", 2, L, ' '},
    {"HSN_CD", 1, L, ' '},         {"BAN", 8, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '},    {"INVO_DATE", 7, L, ' '},
    {"INVO_TRACK_NO", 14, L, ' '}, {"FA_REF_NM", 150, L, ' '},
    {"FA_REF_QTY", 12, R, '0'},    {"FA_REF_AMT", 12, R, '0'},
    {"FA_REF_TAX", 10, R, '0'},    {"USE_NM", 300, L, ' '},
    {"ENTER", 2, L, ' '},
};

// 524 bytes before the line end. A change to a field shared with kT08 has to be made in both
// tables.
constexpr FieldLayout kT08Old[] = {
    {"BL_YR", 3, L, ' '},          {"BL_MM", 2, L, ' '},
    {"HSN_CD", 1, L, ' '},         {"BAN", 8, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '},    {"INVO_DATE", 7, L, ' '},
    {"INVO_TRACK_NO", 10, L, ' '}, {"FA_REF_NM", 150, L, ' '},
    {"FA_REF_QTY", 12, R, '0'},    {"FA_REF_AMT", 12, R, '0'},
    {"FA_REF_TAX", 10, R, '0'},    {"USE_NM", 300, L, ' '},
    {"ENTER", 2, L, ' '},
};

// The first 13 fields have the names and widths of kT02, but ZTX_S_AMT is left-aligned with spaces
// here, so Put cuts a value too long for it, which it does not do for kT02.
constexpr FieldLayout kD02[] = {
    {"BAN", 8, L, ' '},
    {"HSN_CD", 1, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '},
    {"DATA_YYMM_X5", 5, L, ' '},
    {"INVO_YM", 5, L, ' '},
    {"INVO_TRACK", 10, L, ' '},
    {"BUYER_BAN", 8, L, ' '},
    {"EXPORT_MODE", 1, L, ' '},
    {"PCTS_MODE", 1, L, ' '},
    {"BILL_OF_SIGHT_TP", 2, L, ' '},
    {"BILL_OF_SIGHT_NO", 14, L, ' '},
    {"ZTX_S_AMT", 12, L, ' '},
    {"FGN_EXCH_DATE", 7, L, ' '},
    {"FORMAT_CD", 2, L, ' '},
    {"BUYER_NM", 40, L, ' '},
    {"GDSV_NM", 20, L, ' '},
    {"GDSV_QTY", 10, L, ' '},
    {"CERT_DOCU_NM", 24, L, ' '},
    {"CERT_DOCU_NO", 14, L, ' '},
    {"REMARK", 24, L, ' '},
    {"CREATE_DATE", 7, L, ' '},
    {"CRLF", 2, L, ' '},
};

constexpr FieldLayout kApplyer[] = {
    {"BAN", 8, L, ' '},
    {"BAN_NM_X30", 60, L, ' '},
    {"VAT_LOSN_X9", 9, L, ' '},
    {"VAT_FLG_MODE", 1, L, ' '},
    {"TOTAL_PAID_MK", 1, L, ' '},
    {"DCRD_MK", 1, L, ' '},
    {"HEAD_BAN", 8, L, ' '},
    {"RESP_NM_X30", 30, L, ' '},
    {"HSN_CD", 1, L, ' '},
    {"BAN_ADDR_X100", 100, L, ' '},
    {"AGENT_NM_X30", 30, L, ' '},
    {"AGENT_TEL_AREA_NO", 4, L, ' '},
    {"AGENT_TEL_NO", 11, L, ' '},
    {"AGENT_TEL_EXT_NO", 5, L, ' '},
    {"PS_TO_HEAD_MK", 1, L, ' '},
    {"AGENT_BAN_IDN", 10, L, ' '},
    {"UPD_DATE", 13, L, ' '},
    {"DECL_MK", 1, L, ' '},
    {"DECLNT_IDN", 10, L, ' '},
    {"DECLNT", 12, L, ' '},
    {"DECLNT_TEL_AREA_NO", 4, L, ' '},
    {"DECLNT_CER", 50, L, ' '},
    {"DECLNT_TEL_NO", 11, L, ' '},
    {"DECLNT_TEL_EXT_NO", 5, L, ' '},
    {"CRLF", 2, L, ' '},
};

constexpr FieldLayout kAgent[] = {
    {"AGENT_BAN_IDN", 10, L, ' '},
    {"AGENT_BAN_NM", 60, L, ' '},
    {"AGENT_HSNCD", 1, L, ' '},
    {"AGENT_BANADDR", 100, L, ' '},
    {"AGENT_BANTEL_AREA_NO", 4, L, ' '},
    {"AGENT_BANTEL_NO", 11, L, ' '},
    {"AGENT_BANTEL_EXT_NO", 5, L, ' '},
    {"AGENT_BANEMAIL", 40, L, ' '},
    {"AGENT_CONTACTNAME", 20, L, ' '},
    {"AGENT_CONTACTTEL_AREA_NO", 4, L, ' '},
    {"AGENT_CONTACTTEL_NO", 11, L, ' '},
    {"AGENT_CONTACTTEL_EXT_NO", 5, L, ' '},
    {"AGENT_CONTACTEMAIL", 40, L, ' '},
    {"UPD_DATE", 13, L, ' '},
    {"CRLF", 2, L, ' '},
};

// The tables differ in length, so the count travels with the pointer. The arrays are static, which
// keeps the pointer valid for the whole run.
struct LayoutTable {
    const FieldLayout* fields;
    std::size_t count;
};

LayoutTable TableOf(MediaKind kind) {
    switch (kind) {
    case MediaKind::TXT:
        return {kTxt, std::size(kTxt)};
    case MediaKind::T03:
        return {kT03, std::size(kT03)};
    case MediaKind::T09:
        return {kT09, std::size(kT09)};
    case MediaKind::T02:
        return {kT02, std::size(kT02)};
    case MediaKind::T08:
        return {kT08, std::size(kT08)};
    case MediaKind::T08Old:
        return {kT08Old, std::size(kT08Old)};
    case MediaKind::D02:
        return {kD02, std::size(kD02)};
    case MediaKind::DXTApplyer:
        return {kApplyer, std::size(kApplyer)};
    case MediaKind::DXTAgent:
        return {kAgent, std::size(kAgent)};
    }
    // A value without a case above gets the TXT table.
    return {kTxt, std::size(kTxt)};
}

} // namespace

// The bytes of a record without its line end: the loop stops before the last entry. TXT gives 81,
// while its whole record is 83 bytes long.
unsigned MediaRecordLength(MediaKind kind) {
    LayoutTable s = TableOf(kind);
    unsigned n = 0;
    for (std::size_t i = 0; i + 1 < s.count; ++i)
        n += s.fields[i].width;
    return n;
}

void AddMediaFields(TCustomInfoParsing& p, MediaKind kind) {
    LayoutTable s = TableOf(kind);
    for (std::size_t i = 0; i < s.count; ++i)
        p.FieldDefs()->Add(s.fields[i].name, s.fields[i].width, s.fields[i].align, s.fields[i].fill);
}

// The fields must be defined before Reset, which prepares them and writes into the last one.
// lineEnd_ is set in the initializer list because Reset already uses it.
MediaRecord::MediaRecord(MediaKind kind) : kind_(kind), lineEnd_("\r\n") {
    AddMediaFields(*this, kind);
    Reset();
}

// Blanks the record for the next row, so no value of the previous row stays behind. The line end
// is restored last and by position, since the tables name that field ENTER or CRLF.
void MediaRecord::Reset() {
    SetPlainText(std::string());
    PreparePlainText();
    Fields()->Fields(Fields()->Count() - 1)->SetPlainText(lineEnd_);
}

void MediaRecord::Put(const char* field, std::string_view value) {
    TParsingField* f = FieldByName(field);
    // Only left-aligned values are cut to the width. Cutting the tail of a right-aligned one would
    // drop its last digits and change the amount, so it is passed on whole. Big5Prefix makes the
    // cut because a plain byte cut could halve a two-byte character.
    if (f->FieldDef()->Alignment() == paLeft && value.size() > f->Size())
        value = Big5Prefix(value, f->Size());
    f->SetPlainText(std::string(value));
}

void MediaRecord::PutNumber(const char* field, double value) {
    FieldByName(field)->SetPlainText(FloatText15(value));
}

void MediaRecord::PutZoned(const char* field, std::int64_t value) {
    FieldByName(field)->SetPlainText(deSigned(value));
}

std::string MediaRecord::Raw(const char* field) const {
    return FieldByName(field)->PlainText();
}

std::string MediaRecord::Text(const char* field) const {
    return FieldByName(field)->AsString();
}

// Brings a line to the exact record length before the fields are read: for TXT a line of 70 bytes
// gets 11 spaces and one of 90 loses its last 9. The line must come without its line end, as
// MediaLineReader gives it, because one is added here.
void MediaRecord::Load(std::string_view line) {
    std::string text(line);
    const unsigned len = MediaRecordLength(kind_);
    if (text.size() < len) text.append(len - text.size(), ' ');
    text.resize(len);
    text += lineEnd_;
    SetPlainText(std::move(text));
}

// A writer that goes away without Commit, for example through an exception, leaves no temporary
// file open.
MediaFileWriter::~MediaFileWriter() {
    Abandon();
}

// Starts a new file, dropping an unfinished one first. The bytes go to the path with ".~wr" added,
// so an existing target keeps its content until Commit. If opening fails, open_ stays false and a
// later Commit or Abandon does nothing.
void MediaFileWriter::Open(const std::string& path) {
    Abandon();
    path_ = path;
    temp_ = path + ".~wr";
    {
        FolderChange change(temp_);
        // Binary mode keeps the CR LF of the records as it is; text mode on Windows would add a
        // second CR.
        out_.open(temp_, std::ios::binary | std::ios::trunc);
    }
    if (!out_) throw Exception(B5("無法開啟指定的檔案") + " " + path);
    open_ = true;
}

// Errors are not reported here: the stream keeps its failed state and Commit checks it.
void MediaFileWriter::Write(const std::string& record) {
    out_.write(record.data(), static_cast<std::streamsize>(record.size()));
}

void MediaFileWriter::Commit() {
    if (!open_) return;
    // Closing flushes the last bytes, so the stream can be judged only afterwards; a full disk may
    // show only here.
    out_.close();
    bool ok = !out_.fail();
    // Cleared before anything can throw: the failure branch below removes the temporary file
    // itself, and the destructor then has nothing left to do.
    open_ = false;
    std::error_code ec;
    if (ok) {
        // The target may exist under another letter case: that one is replaced.
        std::string target = ExistingFile(path_);
        if (target.empty()) target = path_;
        FolderChange change(target, temp_);
        std::filesystem::rename(temp_, target, ec);
        ok = !ec;
    }
    if (!ok) {
        FolderChange change(temp_);
        std::filesystem::remove(temp_, ec);
        throw Exception(B5("無法開啟指定的檔案") + " " + path_);
    }
}

// Drops the temporary file and leaves the target untouched. The file is closed first because
// Windows does not delete an open one, and a failed removal is ignored since the destructor calls
// this too.
void MediaFileWriter::Abandon() {
    if (!open_) return;
    out_.close();
    open_ = false;
    std::error_code ec;
    FolderChange change(temp_);
    std::filesystem::remove(temp_, ec);
}

// Writes the bytes unchanged, so they must already hold their line ends. When Commit throws, the
// old target has not been replaced.
void WriteMediaFile(const std::string& path, const std::string& bytes) {
    MediaFileWriter w;
    w.Open(path);
    w.Write(bytes);
    w.Commit();
}

// Holds the whole file in memory. Moving from the line is fine because Next assigns it anew before
// it is used again.
std::vector<std::string> ReadMediaLines(const std::string& path) {
    std::vector<std::string> lines;
    MediaLineReader reader(path);
    for (std::string line; reader.Next(line);)
        lines.push_back(std::move(line));
    return lines;
}

// True means a message was shown and the caller should stop the import.
bool RefuseEmptyMedia(const std::string& file, bool noLines) {
    if (!noLines) return false;
    ShowMessage(B5("媒體檔 [ ") + file + B5(" ] 沒有任何資料，未匯入。"));
    return true;
}

bool RefuseEmptyMedia(const std::string& file, const std::vector<std::string>& lines) {
    return RefuseEmptyMedia(file, lines.empty());
}

// Catches a folder that bears the media file's name, which ExistingFile would report just like a
// missing file. A path that does not exist passes with false.
bool RefuseMediaFolder(const std::string& path) {
    const std::string found = FindFileNoCase(path);
    std::error_code ec;
    if (found.empty() || !std::filesystem::is_directory(found, ec)) return false;
    ShowMessage(B5("[ ") + found + B5(" ] 是資料夾，不是媒體檔，請更名或移走後再執行。"));
    return true;
}

// Returns the part of an imported text that can be stored and adds at most one note about what was
// dropped. n counts from 0 and is shown from 1. The label goes through B5 here, so it must not be
// converted beforehand.
std::string StorableText(std::size_t n, const char* label, const std::string& text,
                         std::vector<std::string>& notes) {
    const std::string where = B5("第 < ") + std::to_string(n + 1) + B5(" > 筆：") + B5(label) + " [ ";
    // The half character at the end goes first, then the unreadable ones. Lengths tell which step
    // dropped something, and if both did, only the first note is given.
    const std::string whole(Big5WholeCharacters(text));
    const std::string kept = Big5ReadableCharacters(whole);
    if (whole.size() != text.size())
        notes.push_back(where + kept + B5(" ] 最後一個中文字不完整，已略去"));
    else if (kept.size() != text.size())
        notes.push_back(where + kept + B5(" ] 含有無法辨識的中文字，已略去"));
    return kept;
}

MediaLineReader::MediaLineReader(const std::string& path) {
    const std::string found = ExistingFile(path);
    if (found.empty()) return;
    in_.open(found, std::ios::binary);
    end_ = !in_.is_open();
}

// The clear must come before the seek: reading to the end leaves the stream failed, and a failed
// stream does not seek.
void MediaLineReader::Rewind() {
    buf_.clear();
    pos_ = 0;
    if (!in_.is_open()) return;
    in_.clear();
    in_.seekg(0);
    end_ = false;
}

bool MediaLineReader::More() {
    if (end_) return false;
    const std::size_t added = ReadNextBlock(in_, buf_, pos_);
    // The last block may bring bytes and end the stream at once, so end_ is set while true is
    // still returned for those bytes.
    if (!in_) end_ = true;
    return added > 0;
}

// Gives the next line without its line end; false when nothing is left. Blank lines are kept, and
// a last line without a line end still counts: "A", CR LF, CR LF, "B" gives "A", "" and "B".
bool MediaLineReader::Next(std::string& line) {
    std::size_t from = pos_;
    for (;;) {
        const std::size_t nl = buf_.find_first_of("\r\n", from);
        // A line end at the block's last byte may be the first of a pair.
        if (nl != std::string::npos && (nl + 1 < buf_.size() || end_)) {
            line.assign(buf_, pos_, nl - pos_);
            // CR LF, LF CR or a single line-end byte
            std::size_t next = nl + 1;
            // Two equal bytes are two line ends, so only a differing second byte is skipped.
            if (next < buf_.size() && (buf_[next] == '\r' || buf_[next] == '\n') && buf_[next] != buf_[nl])
                ++next;
            pos_ = next;
            return true;
        }
        // Where the search goes on once the next block is in (More moves
        // the unread rest to the front).
        const std::size_t searched = (nl != std::string::npos ? nl : buf_.size()) - pos_;
        const bool more = More();
        from = pos_ + searched;
        // A line end found earlier goes round again even without new bytes, and is accepted then
        // because end_ is set.
        if (more || nl != std::string::npos) continue;
        if (pos_ >= buf_.size()) return false;
        line.assign(buf_, pos_, std::string::npos);
        pos_ = buf_.size();
        return true;
    }
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "/" + name;
}

// The path as it is really spelled on disk, or "" when nothing is there or the entry is no regular
// file.
std::string ExistingFile(const std::string& path) {
    std::string found = FindFileNoCase(path);
    std::error_code ec;
    if (!found.empty() && std::filesystem::is_regular_file(found, ec)) return found;
    return {};
}

// A missing file is no error, and a failed removal is not reported.
void RemoveFile(const std::string& path) {
    std::string found = ExistingFile(path);
    if (found.empty()) return;
    std::error_code ec;
    FolderChange change(found);
    std::filesystem::remove(found, ec);
}

// Returns false without touching the target when the source is missing. The target is removed
// through RemoveFile because it may exist under another letter case, where a rename to the given
// spelling could leave it beside the new file.
bool MoveOver(const std::string& from, const std::string& target) {
    std::string src = ExistingFile(from);
    if (src.empty()) return false;
    RemoveFile(target);
    std::error_code ec;
    std::filesystem::rename(src, target, ec);
    return !ec;
}

std::string RightTrim(std::string_view s) {
    return std::string(TrimSpaces(s, TrimEnds::Right));
}

std::string TrimBlanks(std::string_view s) {
    return std::string(TrimSpaces(s));
}

// Reads a zero-filled number whose sign may follow the zeros: "000-12.5" gives -12.5. Blanks, a
// plus sign, an exponent, ".5" and "5." are refused, and value then stays unchanged.
bool ReadPlainNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    // Keeps the last zero of "000" and the one before the point in "00.5", since at least one
    // digit is required before the point.
    while (i + 1 < text.size() && text[i] == '0' && text[i + 1] != '.')
        ++i;
    std::string body;
    if (i < text.size() && text[i] == '-') {
        body = "-";
        ++i;
    }
    std::size_t digits = 0, fraction = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++(dot ? fraction : digits);
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
        body += c;
    }
    if (digits == 0 || (dot && fraction == 0)) return false;
    value = std::strtod(body.c_str(), nullptr);
    return true;
}

// The whole-number counterpart: "000-12" gives -12 and "000" gives 0, while an empty text or a
// minus without digits is refused. value is set only on success.
bool ReadPlainInteger(std::string_view text, std::int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == '0')
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
        if (i == text.size()) return false;
    }
    if (i == text.size()) {
        if (text.empty()) return false;
        value = 0;
        return true;
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, since signed overflow is undefined. The digits are gathered
        // without the sign, so the smallest 64-bit value is refused as well.
        if (v > (INT64_MAX - (c - '0')) / 10) return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

} // namespace vkr
