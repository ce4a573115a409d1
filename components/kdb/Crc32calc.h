#pragma once
// The 32-bit fingerprint of a file or a block of memory that proves a checked
// media file has not changed before it is packed and uploaded.
//
// The fingerprint is a CRC-32 variant of the suite's own: each step takes the
// 32-bit word that starts at byte offset ((crc xor byte) and 0xFF) of the
// standard 1,024-byte CRC-32 table, not table entry number
// ((crc xor byte) and 0xFF). Stored fingerprints depend on it, so it must not
// be "corrected". The text form is "%8x" in upper case: eight positions,
// leading blanks.

#include "platform/core/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class EFileMappingError : public Exception {
public:
    using Exception::Exception;
};

class ECRC32CalcError : public Exception {
public:
    using Exception::Exception;
};

// Supplies the next piece of data: at most cbData bytes into pData; cbData
// becomes the number of bytes supplied (0 at the end).
using TGetDataEvent = std::function<void(void* pData, int& cbData)>;

// A read-only view of a whole open file.
class TFileMapping {
public:
    // Raises EFileMappingError: "InvalidParams" for no file, "CreateHandleError"
    // when the file cannot be mapped (an empty file cannot), "MapViewError".
    explicit TFileMapping(int fd);
    ~TFileMapping();
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    const unsigned char* Base() const { return base_; }
    std::size_t Size() const { return size_; }

private:
    const unsigned char* base_ = nullptr;
    std::size_t size_ = 0;
};

// The fingerprint variant of one step over a byte sequence, from crc (start
// 0xFFFFFFFF, complement at the end).
std::uint32_t CRC32R(std::uint32_t crc, const void* data, std::size_t length);
// The finished fingerprints of several byte sequences, worked side by side
// (each as CRC32R from 0xFFFFFFFF, complemented); no data or none gives 0.
std::vector<std::uint32_t> CRC32RMany(const std::vector<std::pair<const void*, std::size_t>>& blocks);

// The file fingerprint: the CRC-32 of a file, of memory or of data supplied
// piece by piece.
//
// Errors:
// - ECRC32CalcError "CRC Calc is Busy": a setting changed during a run.
// - EFileMappingError: a file that cannot be mapped ("CreateHandleError",
//   also for an empty file; "InvalidParams", "MapViewError").
// - Exception naming the file: a file that cannot be opened.
// - whatever OnGetData raises, after the run has ended.
class TCRC32Calc {
public:
    TCRC32Calc();
    virtual ~TCRC32Calc();
    TCRC32Calc(const TCRC32Calc&) = delete;
    TCRC32Calc& operator=(const TCRC32Calc&) = delete;

    // 4096 to 1048576 bytes; other values are ignored. Raises while busy.
    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int size);
    const TGetDataEvent& OnGetData() const { return onGetData_; }
    // Raises while busy.
    void SetOnGetData(TGetDataEvent handler);
    bool Busy() const { return busy_; }
    bool BufferAllocated() const { return buffer_ != nullptr; }

    // The fingerprint text of a file ("%8x", upper case). An empty file
    // raises "CreateHandleError"; a file that cannot be opened raises an
    // Exception naming it.
    std::string CalcFileByName(const std::string& FileName);
    // The fingerprint texts of several files, worked side by side, in the
    // order given; raises as CalcFileByName does for the first file that
    // cannot be opened or is empty.
    std::vector<std::string> CalcFilesByName(const std::vector<std::string>& FileNames);
    // The fingerprint of an open file, read through a mapping of it.
    std::uint32_t CalcFile(int fd);
    std::uint32_t CalcMem(const void* p, std::size_t n);
    // The fingerprint of the data that GetData supplies piece by piece.
    std::uint32_t CalcGen();

    // The "%8x" text of a fingerprint: "  ABCDEF" for 0x00ABCDEF.
    static std::string FormatFingerprint(std::uint32_t value);

protected:
    virtual void GetData(void* pData, int& cbData);
    virtual bool IsValidBufferSize(int size) const { return size >= 4096 && size <= 1048576; }

private:
    void requireIdle() const;

    int bufferSize_ = 4096;
    TGetDataEvent onGetData_;
    unsigned char* buffer_ = nullptr;
    bool busy_ = false;
};
