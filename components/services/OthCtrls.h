#pragma once
// TVersionControl: the version record of a program file of the suite (by
// default the running program): file and product version numbers and the
// build flags.
//
// Every program of the suite carries one version record, written at build
// time from the suite's version numbers into the section ".vkr_version" of
// its ELF file. A file without that section (a text file, a program of
// another vendor) has no version data: all numbers 0, all flags false.

#include <QObject>

#include <cstdint>
#include <string>

enum TVersionType { verMajor, verMinor, verRelease, verBuild };

enum TFileFlagType {
    flgDebugBuild,   // 0x01
    flgSpecialBuild, // 0x20
    flgPreRelease,   // 0x02
    flgPrivateBuild, // 0x08
    flgPatched,      // 0x04
    flgInfoInferred  // 0x10
};

namespace vkr {

// The fixed part of a version record, as it lies in the file.
struct FixedFileInfo {
    char Magic[8];               // "VKRVER1" and a zero byte
    std::uint32_t FileVersionMS; // major << 16 | minor
    std::uint32_t FileVersionLS; // release << 16 | build
    std::uint32_t ProductVersionMS;
    std::uint32_t ProductVersionLS;
    std::uint32_t FileFlagsMask;
    std::uint32_t FileFlags;
};

// Where the version record lies in an ELF file. False when the file is not
// an ELF file or has no record; raises std::runtime_error when it cannot be
// read.
bool FindVersionRecord(const std::string& path, std::uint64_t& offset, std::uint64_t& size);

// The record this build puts into its programs.
const FixedFileInfo& OwnVersionRecord();

} // namespace vkr

class TVersionControl : public QObject {
public:
    explicit TVersionControl(QObject* owner = nullptr);
    ~TVersionControl() override;

    // Called once the component's settings are in place: an empty FileName
    // becomes the running program, then the version data is read.
    void Loaded();

    const std::string& FileName() const { return FFileName; }
    // Stores a different name and reads its version data again.
    void SetFileName(const std::string& value);

    std::uint16_t FileVersion(TVersionType t) const;
    std::uint16_t ProductVersion(TVersionType t) const;
    bool FileFlag(TFileFlagType f) const;

    std::uint16_t FileVersionMajor() const { return FileVersion(verMajor); }
    std::uint16_t FileVersionMinor() const { return FileVersion(verMinor); }
    std::uint16_t FileVersionRelease() const { return FileVersion(verRelease); }
    std::uint16_t FileVersionBuild() const { return FileVersion(verBuild); }
    std::uint16_t ProductVersionMajor() const { return ProductVersion(verMajor); }
    std::uint16_t ProductVersionMinor() const { return ProductVersion(verMinor); }
    std::uint16_t ProductVersionRelease() const { return ProductVersion(verRelease); }
    std::uint16_t ProductVersionBuild() const { return ProductVersion(verBuild); }
    bool DebugBuild() const { return FileFlag(flgDebugBuild); }
    bool SpecialBuild() const { return FileFlag(flgSpecialBuild); }
    bool PreRelease() const { return FileFlag(flgPreRelease); }
    bool PrivateBuild() const { return FileFlag(flgPrivateBuild); }
    bool Patched() const { return FileFlag(flgPatched); }
    bool InfoInferred() const { return FileFlag(flgInfoInferred); }

    // Reads the version data of FileName again. Raises Exception
    // "無法讀取檔案"<name>"的版本資訊." when the file cannot be opened and
    // "讀取檔案"<name>"的版本資訊失敗." when reading it fails.
    void ResetVersionInfo();

private:
    static std::uint16_t Word(std::uint32_t ms, std::uint32_t ls, TVersionType t);

    std::string FFileName;
    bool FHasInfo = false;
    vkr::FixedFileInfo FFixedFileInfo{};
};
