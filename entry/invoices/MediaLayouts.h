#pragma once
// The fixed-width record layouts of the media files and the small helpers the
// writers and readers share: filling a record field by field, reading it back
// raw or with its fill characters removed, writing a file so that a crash never
// leaves half a file under its real name, and reading a file's lines without
// changing it.

#include "components/services/InfoCenter.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

enum class MediaKind {
    TXT,        // purchase and sale invoices, 81 bytes
    T03,        // used cars and motorcycles, 168 bytes
    T09,        // court-auction purchases, 341 bytes
    T02,        // zero-rate sales list, 83 bytes
    T08,        // fixed-asset refund list, 528 bytes
    T08Old,     // fixed-asset refund list, older 524-byte records
    D02,        // zero-rate list transfer file, 224 bytes
    DXTApplyer, // taxpayer master transfer file, 386 bytes
    DXTAgent,   // agent transfer file, 324 bytes
};

// The record length of a kind without its CR LF.
unsigned MediaRecordLength(MediaKind kind);

// Adds the fields of a kind's layout to a record buffer or record file.
void AddMediaFields(TCustomInfoParsing& p, MediaKind kind);

// A record buffer holding one layout; every record ends with its own CR LF in
// the last field "ENTER" (".D02": "CRLF").
class MediaRecord : public TCustomInfoParsing {
public:
    explicit MediaRecord(MediaKind kind);
    MediaKind Kind() const { return kind_; }

    // Starts a new record: every field holds its fill character, the line
    // end is in place.
    void Reset();
    // Stores a text in a field: cut to the field width at a character
    // boundary (a double-byte character never split), then filled.
    void Put(const char* field, std::string_view value);
    // Stores a number in its shortest decimal form.
    void PutNumber(const char* field, double value);
    // Stores an integer as a signed zoned number.
    void PutZoned(const char* field, std::int64_t value);
    // The field's bytes as they stand in the record.
    std::string Raw(const char* field) const;
    // The field's text with its fill characters removed (a left-aligned field
    // loses every fill character, a right-aligned one its leading ones).
    std::string Text(const char* field) const;
    // Loads a line (without its line end).
    void Load(std::string_view line);

private:
    MediaKind kind_;
    std::string lineEnd_;
};

// Writes a media file into "<name>.~wr" beside it and puts it in place only on
// Commit, replacing what stood there; without Commit the partial file is
// removed and the target stays as it was.
class MediaFileWriter {
public:
    MediaFileWriter() = default;
    ~MediaFileWriter();
    MediaFileWriter(const MediaFileWriter&) = delete;
    MediaFileWriter& operator=(const MediaFileWriter&) = delete;

    // Raises Exception "無法開啟指定的檔案" when the file cannot be created.
    void Open(const std::string& path);
    bool IsOpen() const { return open_; }
    void Write(const std::string& record);
    void Commit();
    void Abandon();

private:
    std::string path_, temp_;
    std::ofstream out_;
    bool open_ = false;
};

// Writes bytes as the whole content of a media file through MediaFileWriter:
// the old file stays as it was when the write fails.
void WriteMediaFile(const std::string& path, const std::string& bytes);

// The lines of a file, each without its CR LF (LF CR, LF alone); the file is
// only read. A missing file gives none.
std::vector<std::string> ReadMediaLines(const std::string& path);

// An import's checks on a file before anything is asked or changed. Each
// says what is wrong, naming the file, and answers true when the file is
// refused: a file without a line (it would only delete stored rows), and a
// folder that carries a media file's name.
bool RefuseEmptyMedia(const std::string& file, const std::vector<std::string>& lines);
// The same for a file read line by line: noLines when it has no first line.
bool RefuseEmptyMedia(const std::string& file, bool noLines);
bool RefuseMediaFolder(const std::string& path);

// A text field of record n (zero-based) as it may be stored: a last
// character cut in half, and characters code page 950 cannot read, are left
// out (they would come back as "?" in the next export), and the record and
// field are named in notes.
std::string StorableText(std::size_t n, const char* label, const std::string& text,
                         std::vector<std::string>& notes);

// The lines of a file as ReadMediaLines gives them, one at a time, read in
// blocks so that a file of any size takes the same memory. Rewind starts
// again at the first line of the file as it was opened (a file put in its
// place meanwhile is not read).
class MediaLineReader {
public:
    explicit MediaLineReader(const std::string& path);
    // The next line into line; false at the end (a missing file has none).
    bool Next(std::string& line);
    void Rewind();

private:
    // Reads the next block behind what is left unread; false at the end.
    bool More();
    std::ifstream in_;
    std::string buf_;
    std::size_t pos_ = 0;
    bool end_ = true;
};

// "<dir><name>", dir ending in "/" or "\" or not.
std::string JoinPath(const std::string& dir, const std::string& name);
// The file as found on disk without regard to letter case, "" when missing.
std::string ExistingFile(const std::string& path);
// Deletes the file (any letter case) when it exists.
void RemoveFile(const std::string& path);
// Renames an existing file to target, deleting an existing target first.
// False when from does not exist or the rename fails.
bool MoveOver(const std::string& from, const std::string& target);

// Trailing blanks removed, as the tables keep texts.
std::string RightTrim(std::string_view s);
// Blanks removed at both ends.
std::string TrimBlanks(std::string_view s);

// A plain-number field read back: digits with an optional "-" after the
// leading fill zeros (the writers' form of a negative amount); false for
// anything else (blank, zoned, decimals, other characters).
bool ReadPlainInteger(std::string_view text, std::int64_t& value);
// A plain number as the writers store it in a zero-filled field: fill zeros,
// an optional "-", digits with an optional fraction ("0000001234.5",
// "0000000-12.5"); false for anything else (blank, zoned, other characters).
bool ReadPlainNumber(std::string_view text, double& value);

} // namespace vkr
