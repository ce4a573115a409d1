#pragma once
// A simple archive file: the members' data one after the other (each a zlib
// stream or stored as is), then a registry of 532-byte entries (normally a
// zlib stream itself), then a 36-byte trailer whose CRC-32 protects everything
// before it. The upload archive "<BAN>.arc" holds one member, "<BAN>.PZF".
//
// There is no header: a reader finds its way from the trailer at the end. All
// integers are little-endian. Member names and folders are stored in Big5
// with "\" between folders; on this side they are file-system paths (UTF-8).
// Errors are raised as Exception with English texts.

#include "platform/core/Exception.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

enum TFileStatus : std::uint8_t { fsCompressed = 0, fsStored = 1 };
enum TFileCompressionLevel : std::uint8_t { fcNone = 0, fcFastest = 1, fcDefault = 2, fcMaximum = 3 };
enum TInternalFlags { ifOpening, ifExtracting, ifAdding, ifUpdating, ifWritingRegistry, ifClear };

// One registry entry, decoded.
struct TZLBFileRec {
    std::string name; // Big5, without folder
    std::string path; // Big5, "\"-separated, "" when paths are not saved
    std::int32_t osize = 0;
    std::int32_t csize = 0;
    std::int32_t start = 0;
    std::uint32_t crc = 0;
    TFileStatus status = fsCompressed;
    TFileCompressionLevel level = fcNone;

    static constexpr std::size_t Size = 532;
    void Encode(unsigned char* out) const;
    static TZLBFileRec Decode(const unsigned char* in);
};

// The trailer, decoded.
struct TZLBArchiveRec {
    std::uint32_t crc = 0;
    std::int32_t fileCount = 0;
    std::int32_t version = 0;
    std::int32_t registrySize = 0;
    std::int32_t archiveSize = 0;
    std::uint8_t compressedRegistry = 0;

    static constexpr std::size_t Size = 36;
    void Encode(unsigned char* out) const;
    static TZLBArchiveRec Decode(const unsigned char* in);
};

// One archive file opened or created, its registry held in memory; every
// change rewrites the file through a temporary file in the same folder.
//
// Errors (all Exception, with the English texts given):
// - no archive open: "No archive is currently open"; an index outside the
//   registry: "Index out of bounds"; a name not in it: "File not found in
//   archive".
// - opening: "Archive file not found", "Unable to open file (<name>)", "The
//   archive file appears to be corrupted", "Unable to read archive file list".
// - creating over an existing file, or adding a name the archive holds:
//   "File already exists".
// - a file to add or a member to write that cannot be read or written:
//   "Unable to open file (<name>)"; a destination folder that cannot be made:
//   "Unable to create destination path".
// - a damaged member: "File (<index>) is corrupt" or "... failed CRC check";
//   a member name or folder that would leave the destination is refused.
// A failed change leaves the archive file as it was.
class TZLBArchive {
public:
    TZLBArchive();
    virtual ~TZLBArchive();
    TZLBArchive(const TZLBArchive&) = delete;
    TZLBArchive& operator=(const TZLBArchive&) = delete;

    TFileCompressionLevel CompressionLevel = fcDefault;
    bool ExtractWithPath = false;
    bool CheckCRC = false;
    bool SavePaths = false;
    bool RecursePaths = false;
    // Stores every added member deflated, even when deflating does not make
    // it smaller (the rule of the upload archive).
    bool AlwaysCompress = false;
    // Threads a member added may be deflated on: with more than one, a member
    // above 16 KiB is deflated in parts side by side into one stream of the
    // same level (other bytes than one piece gives, the same when inflated).
    unsigned PackThreads = 1;

    std::function<void(const std::string& Filename, bool& Replace)> OnReplaceFile;
    std::function<void(const std::string& filename)> OnFileExtracted;
    std::function<void(TZLBArchive* Sender)> OnArchiveOpened;
    std::function<void(const std::string& filename)> OnStreamExtracted;
    std::function<void(const std::string& Msg)> OnErrorLogged;
    std::function<void(const std::string& Msg, int Percentage)> OnProgress;

    // "" when no archive is open.
    const std::string& ArchiveName() const { return archiveName_; }
    int FileCount() const { return GetFileCount(); }
    int GetFileCount() const;
    TZLBFileRec GetFileItem(int index) const;
    const TZLBArchiveRec& Trailer() const { return trailer_; }

    bool OpenArchive(const std::string& name);
    void CreateArchive(const std::string& name);
    void CloseArchive();

    // Index of the member whose key equals that of name (ignoring case), -1.
    int FileInArchive(const std::string& name) const;

    void AddFile(const std::string& FileName);
    void AddStream(const std::string& Name, std::istream& Stream);
    // Adds every listed file, consuming the list; files that are already
    // members or cannot be read are reported through OnErrorLogged.
    void AddFiles(std::vector<std::string>& List);

    void UpdateFile(const std::string& FileName, int Index);
    void UpdateStream(const std::string& Name, std::istream& Stream);
    void UpdateFiles(std::vector<std::string>& List);
    void DeleteFiles(std::vector<std::string>& List);

    void ExtractAll(const std::string& DestFolder);
    void ExtractFileByIndex(const std::string& DestFolder, int Index);
    void ExtractFileByName(const std::string& DestFolder, const std::string& Name);
    void ExtractStreamByIndex(std::ostream& Stream, int Index);
    void ExtractStreamByName(std::ostream& Stream, const std::string& Name);

protected:
    // A new empty file beside the archive that its next content is written
    // to (so that it can take the archive's place in one step).
    virtual void GetTmpFileName(std::string& name);
    // Lists folder: every file, and subfolders as RecursePaths and SavePaths
    // say.
    virtual void SearchTree(const std::string& folder, std::vector<std::string>& list);

private:
    struct NewMember;
    struct PlanItem;

    void requireOpen() const;
    std::string Key(const std::string& fileName) const;
    static std::string EntryKey(const TZLBFileRec& e);
    void ReadArchive();
    NewMember Pack(const std::string& fileName, const std::string& content, TInternalFlags kind);
    void Rewrite(const std::vector<PlanItem>& plan, bool progress);
    std::string Unpack(int index, bool all);
    void ExtractTo(const std::string& folder, int index, bool createFolder, bool all);
    void ExpandFolders(std::vector<std::string>& list);
    void Progress(TInternalFlags kind, const std::string& msg, std::uint64_t done, std::uint64_t total);

    std::string archiveName_;
    std::vector<TZLBFileRec> registry_;
    TZLBArchiveRec trailer_;
    bool isNew_ = false;
    bool open_ = false;
};
