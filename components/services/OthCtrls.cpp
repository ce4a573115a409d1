/*
 * Stamps a version record into the program at build time and reads such a record back from a given
 * ELF file. Loaded or SetFileName settles the file name and calls ResetVersionInfo, which has
 * vkr::FindVersionRecord locate the section and then copies the record into the object. The
 * version and flag queries work from that copy alone and do not touch the file, so they give 0 or
 * false until a read has succeeded. A file without a record is an ordinary result, while one that
 * exists but cannot be opened raises Exception.
 */
#include "components/services/OthCtrls.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#ifndef VKR_FILE_VERSION_MAJOR
#error "the suite's version numbers come from the build"
#endif

namespace {

// Must stay equal to the name written out in the section attribute of kVersionRecord; if the two
// differ, FindVersionRecord no longer finds the records of this build.
constexpr char kSection[] = ".vkr_version";

#ifdef NDEBUG
constexpr std::uint32_t kBuildFlags = 0;
#else
constexpr std::uint32_t kBuildFlags = 0x01; // a debug build
#endif

} // namespace

namespace vkr {

// The version record of this build, kept in every program that links this
// unit (the section keeps it, and "used" keeps it from being dropped).
__attribute__((used, section(".vkr_version"))) const FixedFileInfo kVersionRecord = {
    {'V', 'K', 'R', 'V', 'E', 'R', '1', '\0'},
    (static_cast<std::uint32_t>(VKR_FILE_VERSION_MAJOR) << 16) | VKR_FILE_VERSION_MINOR,
    (static_cast<std::uint32_t>(VKR_FILE_VERSION_RELEASE) << 16) | VKR_FILE_VERSION_BUILD,
    (static_cast<std::uint32_t>(VKR_FILE_VERSION_MAJOR) << 16) | VKR_FILE_VERSION_MINOR,
    (static_cast<std::uint32_t>(VKR_FILE_VERSION_RELEASE) << 16) | VKR_FILE_VERSION_BUILD,
    0x3F,
    kBuildFlags,
};

const FixedFileInfo& OwnVersionRecord() {
    return kVersionRecord;
}

} // namespace vkr

bool vkr::FindVersionRecord(const std::string& path, std::uint64_t& offset, std::uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("open");
    Elf64_Ehdr eh{};
    in.read(reinterpret_cast<char*>(&eh), sizeof eh);
    // A file shorter than an ELF header is simply not an ELF file, so this is false and not a read
    // error.
    if (in.gcount() != static_cast<std::streamsize>(sizeof eh)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return false;
    // The table is read in one piece into Elf64_Shdr elements, so the entry size must match
    // exactly. The index check also covers the access to sh[eh.e_shstrndx] below.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return false;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    in.seekg(static_cast<std::streamoff>(eh.e_shoff));
    in.read(reinterpret_cast<char*>(sh.data()), static_cast<std::streamsize>(sh.size() * sizeof(Elf64_Shdr)));
    if (!in) throw std::runtime_error("read");
    const Elf64_Shdr& names = sh[eh.e_shstrndx];
    // Caps the allocation at 16 MiB, so that a damaged header cannot ask for gigabytes.
    if (names.sh_size > (1u << 24)) return false;
    std::string strtab(names.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(names.sh_offset));
    in.read(strtab.data(), static_cast<std::streamsize>(strtab.size()));
    if (!in) throw std::runtime_error("read");
    for (const Elf64_Shdr& s : sh) {
        // The name offset must fall inside the string table before strcmp uses it. A NOBITS
        // section takes up no bytes in the file, so its offset leads to no data.
        if (s.sh_name >= strtab.size() || s.sh_type == SHT_NOBITS) continue;
        if (std::strcmp(strtab.c_str() + s.sh_name, kSection) == 0) {
            offset = s.sh_offset;
            size = s.sh_size;
            return true;
        }
    }
    return false;
}

TVersionControl::TVersionControl(QObject* owner) : QObject(owner) {}

TVersionControl::~TVersionControl() = default;

void TVersionControl::Loaded() {
    if (FFileName.empty()) {
        char buf[4096];
        // readlink adds no terminating zero, so the length comes from n. If it fails, the name
        // stays empty and ResetVersionInfo ends without version data.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) FFileName.assign(buf, static_cast<std::size_t>(n));
    }
    ResetVersionInfo();
}

void TVersionControl::SetFileName(const std::string& value) {
    if (value == FFileName) return;
    // The name is stored before the read: after an Exception the object carries the new name and
    // no version data.
    FFileName = value;
    ResetVersionInfo();
}

void TVersionControl::ResetVersionInfo() {
    // Cleared first, so that no early return or exception below leaves the numbers of the previous
    // file behind.
    FHasInfo = false;
    FFixedFileInfo = vkr::FixedFileInfo{};
    const std::string quoted = "\"" + FFileName + "\"";
    std::uint64_t offset = 0, size = 0;
    {
        // A missing file has no version data; one that exists but cannot be
        // opened is an error.
        std::ifstream probe(FFileName, std::ios::binary);
        if (!probe) {
            if (errno == ENOENT || errno == ENOTDIR || FFileName.empty()) return;
            throw Exception(vkr::B5("無法讀取檔案") + quoted + vkr::B5("的版本資訊."));
        }
    }
    try {
        if (!vkr::FindVersionRecord(FFileName, offset, size)) return;
        if (size < sizeof(vkr::FixedFileInfo)) return;
        std::ifstream in(FFileName, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        vkr::FixedFileInfo info{};
        in.read(reinterpret_cast<char*>(&info), sizeof info);
        // Eight bytes are compared, so the zero byte after VKRVER1 must match too. The members are
        // filled only after this test.
        if (!in || std::memcmp(info.Magic, "VKRVER1", 8) != 0) return;
        FFixedFileInfo = info;
        FHasInfo = true;
    } catch (...) {
        FHasInfo = false;
        FFixedFileInfo = vkr::FixedFileInfo{};
        throw Exception(vkr::B5("讀取檔案") + quoted + vkr::B5("的版本資訊失敗."));
    }
}

// Each 32-bit half holds two numbers: ms 0x00020005 gives major 2 and minor 5.
std::uint16_t TVersionControl::Word(std::uint32_t ms, std::uint32_t ls, TVersionType t) {
    switch (t) {
    case verMajor:
        return static_cast<std::uint16_t>(ms >> 16);
    case verMinor:
        return static_cast<std::uint16_t>(ms & 0xFFFF);
    case verRelease:
        return static_cast<std::uint16_t>(ls >> 16);
    case verBuild:
        return static_cast<std::uint16_t>(ls & 0xFFFF);
    }
    return 0;
}

std::uint16_t TVersionControl::FileVersion(TVersionType t) const {
    return FHasInfo ? Word(FFixedFileInfo.FileVersionMS, FFixedFileInfo.FileVersionLS, t) : 0;
}

std::uint16_t TVersionControl::ProductVersion(TVersionType t) const {
    return FHasInfo ? Word(FFixedFileInfo.ProductVersionMS, FFixedFileInfo.ProductVersionLS, t) : 0;
}

bool TVersionControl::FileFlag(TFileFlagType f) const {
    if (!FHasInfo) return false;
    // Indexed by TFileFlagType, whose order is not that of the bits: flgSpecialBuild is 1 and
    // selects 0x20. A new flag needs its entry at the same position here.
    static const std::uint32_t bits[] = {0x01, 0x20, 0x02, 0x08, 0x04, 0x10};
    // The flags mask is not applied.
    return (FFixedFileInfo.FileFlags & bits[f]) != 0;
}
