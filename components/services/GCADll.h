#pragma once
// The certificate client wrapper: loads the certificate client library by
// file name, keeps every input and output in byte buffers of its own and
// turns each result into an error number with a message.

#include "platform/vexcli/Vexcli.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class TGCACtrl;

// One byte buffer. Bytes allocated here carry two zero bytes after Length,
// so the content can be read as a zero-terminated text; bytes filled in by
// the client library are released through it.
class TParamRecord {
public:
    explicit TParamRecord(TGCACtrl* owner = nullptr);
    ~TParamRecord();
    TParamRecord(const TParamRecord&) = delete;
    TParamRecord& operator=(const TParamRecord&) = delete;

    std::function<void(TParamRecord*)> OnChange;
    bool IsDLLAlloc = true;
    TGCACtrl* GCACtrl = nullptr;
    TParamRd Rd{nullptr, 0};

    bool RdIsNull() const { return Rd.Length == 0 || Rd.Data == nullptr; }
    // File names are Big5 texts.
    void LoadFromFile(const std::string& name);
    void LoadFromStream(std::istream& s);
    void SaveToStream(std::ostream& s) const;
    void SaveToFile(const std::string& name) const;
    void SaveToFileWithPrefixPostfix(const std::string& name, const std::string& prefix,
                                     const std::string& postfix) const;
    void AllocData(std::int32_t n);
    void FreeData();
    void Clear() { FreeData(); }
    void Assign(const TParamRecord* source);
    void SetData(const char* source, std::int32_t maxLen);
    void GetData(char* dest, std::int32_t maxLen) const;
    std::string Text() const;
    void SetText(const std::string& text);
    void IsChanged();
    // The Length bytes as they are.
    std::string Bytes() const;
};

enum TGCADllMode { gdmServer, gdmClient };
inline constexpr int DllModeToInt[2] = {0, 1};

// Bases of ErrorNo by operation; ErrorNo equal to the base means success.
inline constexpr int ErrCertOnlineCheck = 0;
inline constexpr int ErrGetCertInfo = 16;
inline constexpr int ErrVerifyKeypair = 32;
inline constexpr int ErrSignData = 48;
inline constexpr int ErrVerifySignData = 64;
inline constexpr int ErrSealData = 80;
inline constexpr int ErrUnsealData = 96;
inline constexpr int ErrBase64Encode = 112;
inline constexpr int ErrBase64Decode = 128;

class TGCACtrl {
public:
    TGCACtrl();
    ~TGCACtrl();
    TGCACtrl(const TGCACtrl&) = delete;
    TGCACtrl& operator=(const TGCACtrl&) = delete;

    // Stored properties.
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v) { FAutoSave = v; }
    const std::string& DLLFileName() const { return FDLLFileName; }
    void SetDLLFileName(const std::string& value);
    const std::string& InitMessage() const { return FInitMessage; }
    void SetInitMessage(const std::string& v) { FInitMessage = v; }
    TGCADllMode DLLMode() const { return FDLLMode; }
    void SetDLLMode(TGCADllMode mode);
    bool Active() const { return FDLLHandle != nullptr; }
    void SetActive(bool value);
    // The password is kept in memory only and wiped when replaced.
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& v);

    const std::string& CertFileName() const { return FCertFileName; }
    void SetCertFileName(const std::string& v) { SetFileName(FCertFileName, *FCert, v); }
    const std::string& PvkFileName() const { return FPvkFileName; }
    void SetPvkFileName(const std::string& v) { SetFileName(FPvkFileName, *FPvk, v); }
    const std::string& GcaCertFileName() const { return FGcaCertFileName; }
    void SetGcaCertFileName(const std::string& v) { SetFileName(FGcaCertFileName, *FGcaCert, v); }
    const std::string& SenderReceiveCertFileName() const { return FSenderReceiveCertFileName; }
    void SetSenderReceiveCertFileName(const std::string& v) {
        SetFileName(FSenderReceiveCertFileName, *FSenderReceiveCert, v);
    }
    const std::string& SignedFileName() const { return FSignedFileName; }
    void SetSignedFileName(const std::string& v) { SetFileName(FSignedFileName, *FSigned, v); }
    const std::string& SealedFileName() const { return FSealedFileName; }
    void SetSealedFileName(const std::string& v) { SetFileName(FSealedFileName, *FSealed, v); }
    const std::string& SignatureFileName() const { return FSignatureFileName; }
    void SetSignatureFileName(const std::string& v) { SetFileName(FSignatureFileName, *FSignature, v); }
    const std::string& ContentFileName() const { return FContentFileName; }
    void SetContentFileName(const std::string& v) { SetFileName(FContentFileName, *FContent, v); }
    const std::string& Base64EncodeFileName() const { return FBase64EncodeFileName; }
    void SetBase64EncodeFileName(const std::string& v) {
        SetFileName(FBase64EncodeFileName, *FBase64Encode, v);
    }
    const std::string& Base64DecodeFileName() const { return FBase64DecodeFileName; }
    void SetBase64DecodeFileName(const std::string& v) {
        SetFileName(FBase64DecodeFileName, *FBase64Decode, v);
    }

    // True while the component sits in a designer: file names are then only
    // stored, and the client library is not initialised.
    void SetDesigning(bool v) { FDesigning = v; }

    // Read-only.
    const std::string& CommonName() const { return FCommonName; }
    const std::string& ID() const { return FID; }
    const std::string& SerialNo() const { return FSerialNo; }
    int ErrorNo() const { return FErrorNo; }
    TParamRecord& Cert() { return *FCert; }
    TParamRecord& Pvk() { return *FPvk; }
    TParamRecord& GcaCert() { return *FGcaCert; }
    TParamRecord& SenderReceiveCert() { return *FSenderReceiveCert; }
    TParamRecord& Sealed() { return *FSealed; }
    TParamRecord& Signed() { return *FSigned; }
    TParamRecord& Signature() { return *FSignature; }
    TParamRecord& Content() { return *FContent; }
    TParamRecord& Base64EncodeData() { return *FBase64Encode; }
    TParamRecord& Base64DecodeData() { return *FBase64Decode; }

    bool CertOnlineCheck(const std::string& host, const std::string& port, const std::string& third,
                         const std::string& fourth, const std::string& cgiPath);
    bool GetCertInfo();
    bool VerifyKeypair();
    bool SignData();
    bool VerifySignData();
    bool SealData();
    bool UnsealData();
    bool Base64Encode();
    bool Base64EncodeWithPrefixPostFix(const std::string& prefix, const std::string& postfix);
    bool Base64Decode();
    bool Base64EncodeWithFile(const std::string& postPrefixStr, const std::string& fileName);

    std::string GetErrorMessage(int errNo) const;

    // Releases a block the client library allocated (nothing once unloaded).
    void FreeDllMem(void* p);

private:
    struct CertKey {
        std::string Password;
        std::string Cert; // the certificate's bytes and a zero byte
        std::string PvkBytes;
        TParamRd Pvk{nullptr, 0};
        bool Set = false;
    };

    bool InitDll();
    void UnloadDll();
    void SetFileName(std::string& field, TParamRecord& buffer, const std::string& value);
    void RecordCertKey();
    bool Finish(int base, int result);
    bool Missing(int base);
    bool NotLoaded(int base);
    void AutoSaveTo(const TParamRecord& buffer, const std::string& fileName) const;
    bool EncodeCommon();

    std::string FCommonName, FID, FSerialNo;
    std::string FPassword;
    TParamRecord *FCert, *FPvk, *FGcaCert, *FSenderReceiveCert, *FSealed, *FSigned, *FSignature, *FContent,
        *FBase64Encode, *FBase64Decode;
    std::string FDLLFileName;
    void* FDLLHandle = nullptr;
    TGCADllMode FDLLMode = gdmClient;
    std::string FInitMessage;
    CertKey FCertKey;
    std::int32_t FErrorNo = 0;
    bool FAutoSave = false;
    bool FDesigning = false;
    std::string FCertFileName, FPvkFileName, FGcaCertFileName, FSenderReceiveCertFileName, FSignedFileName,
        FSealedFileName, FSignatureFileName, FContentFileName, FBase64EncodeFileName, FBase64DecodeFileName;

    TQornGCACheckVersion FCheckVersion = nullptr;
    TQornGCAInitLib FInitLib = nullptr;
    TQornFreeMem FFreeMem = nullptr;
    TQornGCACertOnlineCheck FCertOnlineCheck = nullptr;
    TQornGCAGetCertInfo FGetCertInfo = nullptr;
    TQornGCAVerifyKeypair FVerifyKeypair = nullptr;
    TQornGCASignData FSignData = nullptr;
    TQornGCAVerifySignData FVerifySignData = nullptr;
    TQornGCASealData FSealData = nullptr;
    TQornGCAUnsealData FUnsealData = nullptr;
    TQornBase64Encode FBase64EncodeFn = nullptr;
    TQornBase64Decode FBase64DecodeFn = nullptr;
};

namespace vkr {

// The file of a shared library named the Windows way ("Vexcli.dll") in a
// folder: the name itself, else "lib<stem>.so"; "" when neither exists.
std::string FindSharedLibrary(const std::string& folder, const std::string& dllName);
// The folder searched after the program folder: $VKR_SYSTEM_DIR, else the
// system's library folder. Ends in "/".
std::string SystemLibraryFolder();

} // namespace vkr
