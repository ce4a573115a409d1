#pragma once
// INI files with the behaviour of the Windows profile functions.
//
// - Section and key names are compared without regard to the case of ASCII
//   letters (bytes of double-byte Big5 characters are compared as they are).
// - The first section of a name and the first key of a name in it count.
// - Values are Big5 texts; blanks around a value are dropped, and a value held
//   in a pair of double quotation marks loses them.
// - Reading a missing file, section or key gives the default.
// - Writing creates the file (its folder must exist) and keeps every other
//   line as it was; a new key goes after the last entry of its section, a new
//   section at the end of the file. Lines end in CR LF.
// - Every write goes to a temporary file in the same folder that is renamed
//   over the file, under a lock of the folder, so a reader sees the old or
//   the new file and two writers never lose each other's values.
// - Lines starting with ";" are comments and are kept.
// - The file is found without regard to the case of its name, as on Windows.

#include "platform/core/Exception.h"

#include <string>
#include <vector>

// A write that could not be done (folder missing or not writable).
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// One INI file, read on every call and rewritten on every write.
//
// Errors:
// - EIniFileException: a write that cannot be done (folder missing or not
//   writable, the temporary file cannot be written or renamed).
// Reading never raises: a missing or unreadable file gives the defaults.
class TIniFile {
public:
    // FileName is a path of the file system (see platform/win/Paths.h).
    explicit TIniFile(std::string FileName);
    virtual ~TIniFile() = default;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // The value read as a whole number (decimal, or hexadecimal after "0x"),
    // Default when missing or unreadable.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    // "0" is false, any other number true; Default when missing or unreadable.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;
    // Key names of the section, in file order.
    std::vector<std::string> ReadSection(const std::string& Section) const;
    // Section names, in file order.
    std::vector<std::string> ReadSections() const;
    // "key=value" lines of the section, in file order.
    std::vector<std::string> ReadSectionValues(const std::string& Section) const;
    // Removes the section with all its keys (nothing when it is missing).
    void EraseSection(const std::string& Section);
    // Removes one key (nothing when it is missing).
    void DeleteKey(const std::string& Section, const std::string& Ident);

private:
    std::string fileName_;
};
