/*
 * Loads a certificate library at run time and drives it through function pointers, with byte
 * buffers as its inputs and outputs. An operation checks its inputs, then checks that the library
 * is loaded, prepares its output buffers if it has any, calls the library and turns the result
 * into an error number through Finish. A buffer remembers who allocated its block, since library
 * blocks have to go back through the library while it is still loaded. SetActive must succeed
 * before an operation can run, and changing the library name or mode unloads it again. With
 * auto-save on, successful results also go to their configured files.
 */
#include "components/services/GCADll.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Secret.h"
#include "platform/win/Paths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

namespace fs = std::filesystem;
using vkr::B5;

namespace {

// Buffer file names arrive as Big5 bytes, while the disk path is built from UTF-8, so they pass
// through here before reaching the file system.
fs::path DiskPath(const std::string& big5Name) {
    return fs::path(vkr::Big5ToUtf8(big5Name));
}

// Cuts at the last dot only: "tools.v2.dll" gives "tools.v2", and a name without a dot comes back
// whole.
std::string StemOf(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

namespace vkr {

// The given name is tried before the "lib" form, so it wins when both files exist; for
// "Vexcli.dll" the second candidate is "libVexcli.so". A folder carrying the name is passed over,
// and the error_code keeps a failed check from throwing.
std::string FindSharedLibrary(const std::string& folder, const std::string& dllName) {
    if (folder.empty() || dllName.empty()) return {};
    for (const std::string& candidate : {dllName, "lib" + StemOf(dllName) + ".so"}) {
        std::string found = FindFileNoCase(folder, candidate);
        std::error_code ec;
        if (!found.empty() && fs::is_regular_file(found, ec)) return found;
    }
    return {};
}

std::string SystemLibraryFolder() {
    std::string dir = GetEnv("VKR_SYSTEM_DIR");
    if (dir.empty()) dir = "/usr/local/lib/";
    return IncludeTrailingSeparator(NativePath(dir));
}

} // namespace vkr

// ---------------------------------------------------------------- TParamRecord

TParamRecord::TParamRecord(TGCACtrl* owner) : GCACtrl(owner) {}

// Releasing a library block calls foreign code, and an exception leaving a destructor would end
// the program, so it is swallowed here.
TParamRecord::~TParamRecord() {
    try {
        FreeData();
    } catch (...) {
    }
}

// A missing or unopenable file throws before LoadFromStream runs, so the old content survives
// those two cases; once reading has begun it is gone. Errors from LoadFromStream are rethrown with
// the file name added.
void TParamRecord::LoadFromFile(const std::string& name) {
    fs::path p = DiskPath(name);
    std::error_code ec;
    if (!fs::exists(p, ec)) throw Exception(B5("TParamRecord:檔案不存在") + name + ".");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Exception(B5("TParamRecord:無法自檔案") + name + B5("讀取資料.\r") + B5("無法開啟檔案"));
    try {
        LoadFromStream(in);
    } catch (const Exception& e) {
        throw Exception(B5("TParamRecord:無法自檔案") + name + B5("讀取資料.\r") + e.Message());
    }
}

// The size is taken from the end position, so the stream must be seekable; one that cannot seek
// reports -1 and counts as empty. The early return for empty input is needed because AllocData
// throws on a length of 0.
void TParamRecord::LoadFromStream(std::istream& s) {
    FreeData();
    s.seekg(0, std::ios::end);
    std::streamoff size = s.tellg();
    s.seekg(0, std::ios::beg);
    if (size <= 0) return;
    AllocData(static_cast<std::int32_t>(size));
    std::int32_t n = 0;
    char c;
    while (n < Rd.Length && s.get(c))
        Rd.Data[n++] = static_cast<unsigned char>(c);
    if (s.bad()) {
        Rd.Length = 0;
        throw Exception(B5("TParamRecord:無法自串流讀取資料."));
    }
    // Length shrinks to the bytes really read: if 100 were announced and 80 arrived, it becomes
    // 80.
    Rd.Length = n;
}

void TParamRecord::SaveToStream(std::ostream& s) const {
    if (RdIsNull()) return;
    s.write(reinterpret_cast<const char*>(Rd.Data), Rd.Length);
    if (!s) throw Exception(B5("TParamRecord:無法寫入資料至串流."));
}

void TParamRecord::SaveToFile(const std::string& name) const {
    SaveToFileWithPrefixPostfix(name, {}, {});
}

// Opening truncates the file, so a later failure loses its former content. An empty buffer is no
// error: the file then holds just the prefix and postfix.
void TParamRecord::SaveToFileWithPrefixPostfix(const std::string& name, const std::string& prefix,
                                               const std::string& postfix) const {
    std::ofstream out(DiskPath(name), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(B5("無法自寫入資料至檔案") + name + "\r" + B5("無法開啟檔案"));
    try {
        out << prefix;
        SaveToStream(out);
        out << postfix;
        // Small writes can still sit in the stream's own buffer; flushing before the test makes a
        // full disk show up here as an exception, where the destructor would drop it silently.
        out.flush();
        if (!out) throw Exception(B5("TParamRecord:無法寫入資料至串流."));
    } catch (const Exception& e) {
        throw Exception(B5("無法自寫入資料至檔案") + name + "\r" + e.Message());
    }
}

// The old content is released first, so it is lost even when this throws, which happens for n of 0
// or less as well as for lack of memory. calloc supplies the zero bytes behind the data: n = 5
// reserves 7 bytes while Length stays 5.
void TParamRecord::AllocData(std::int32_t n) {
    FreeData();
    void* p = n > 0 ? std::calloc(static_cast<std::size_t>(n) + 2, 1) : nullptr;
    if (!p) {
        Rd.Data = nullptr;
        Rd.Length = 0;
        throw Exception(B5("TParamRecord:無法Alloc暫存記憶體."));
    }
    Rd.Data = static_cast<unsigned char*>(p);
    Rd.Length = n;
    IsDLLAlloc = false;
}

// The fields are reset before the block is released, so an exception from the library cannot leave
// a dangling pointer behind. IsDLLAlloc returns to true because a block put into Rd without
// AllocData comes from the library; operations therefore call FreeData on such outputs first.
void TParamRecord::FreeData() {
    Rd.Length = 0;
    unsigned char* p = Rd.Data;
    bool dll = IsDLLAlloc;
    Rd.Data = nullptr;
    IsDLLAlloc = true;
    if (!p) return;
    if (dll) {
        if (GCACtrl) GCACtrl->FreeDllMem(p);
    } else {
        std::free(p);
    }
}

// A null or empty source leaves the present content untouched rather than clearing it. The bytes
// are copied out before AllocData frees the old block, so assigning a record to itself works.
void TParamRecord::Assign(const TParamRecord* source) {
    if (!source || source->RdIsNull()) return;
    std::string copy = source->Bytes();
    AllocData(static_cast<std::int32_t>(copy.size()));
    std::memcpy(Rd.Data, copy.data(), copy.size());
}

// Length is maxLen even for a shorter text: SetData("AB", 10) leaves 10 bytes of which 8 are zero,
// so Text() gives "AB" and Bytes() all 10. A null source yields a zero-filled buffer.
void TParamRecord::SetData(const char* source, std::int32_t maxLen) {
    AllocData(maxLen);
    if (!source) return;
    for (std::int32_t i = 0; i < maxLen && source[i]; ++i)
        Rd.Data[i] = static_cast<unsigned char>(source[i]);
}

// Copying ends at the first zero byte, at Length or at maxLen, whichever comes first. No
// terminator is written, so a caller that reads dest as text has to zero it beforehand.
void TParamRecord::GetData(char* dest, std::int32_t maxLen) const {
    if (!dest || RdIsNull()) return;
    std::int32_t n = std::min(maxLen, Rd.Length);
    for (std::int32_t i = 0; i < n && Rd.Data[i]; ++i)
        dest[i] = static_cast<char>(Rd.Data[i]);
}

// The scan is bounded by Length because a block filled by the library need not end in a zero byte.
std::string TParamRecord::Text() const {
    if (RdIsNull()) return {};
    const char* p = reinterpret_cast<const char*>(Rd.Data);
    return std::string(p, strnlen(p, static_cast<std::size_t>(Rd.Length)));
}

void TParamRecord::SetText(const std::string& text) {
    AllocData(static_cast<std::int32_t>(text.size()));
    std::memcpy(Rd.Data, text.data(), text.size());
}

void TParamRecord::IsChanged() {
    if (OnChange) OnChange(this);
}

std::string TParamRecord::Bytes() const {
    if (RdIsNull()) return {};
    return std::string(reinterpret_cast<const char*>(Rd.Data), static_cast<std::size_t>(Rd.Length));
}

// -------------------------------------------------------------------- TGCACtrl

TGCACtrl::TGCACtrl()
    : FCert(new TParamRecord(this)), FPvk(new TParamRecord(this)), FGcaCert(new TParamRecord(this)),
      FSenderReceiveCert(new TParamRecord(this)), FSealed(new TParamRecord(this)),
      FSigned(new TParamRecord(this)), FSignature(new TParamRecord(this)), FContent(new TParamRecord(this)),
      FBase64Encode(new TParamRecord(this)), FBase64Decode(new TParamRecord(this)) {}

TGCACtrl::~TGCACtrl() {
    for (TParamRecord* b : {FCert, FPvk, FGcaCert, FSenderReceiveCert, FSealed, FSigned, FSignature, FContent,
                            FBase64Encode, FBase64Decode})
        delete b;
    UnloadDll();
    vkr::Wipe(FPassword);
    vkr::Wipe(FCertKey.Password);
    vkr::Wipe(FCertKey.PvkBytes);
}

// Keeps the part after the last separator or drive colon, so "C:\app\Vexcli.dll" is stored as
// "Vexcli.dll" and the search folders alone decide the location. A changed name unloads the
// current library but does not load the new one; that takes another SetActive(true).
void TGCACtrl::SetDLLFileName(const std::string& value) {
    std::string name = value;
    auto cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name != FDLLFileName && Active()) UnloadDll();
    FDLLFileName = name;
}

void TGCACtrl::SetDLLMode(TGCADllMode mode) {
    if (mode != FDLLMode && Active()) UnloadDll();
    FDLLMode = mode;
}

// A failed load reaches the caller as an exception either way: InitDll throws when it finds no
// file, and its false result for a failed open, version check, start-up or binding is turned into
// one here.
void TGCACtrl::SetActive(bool value) {
    if (!value) {
        UnloadDll();
        return;
    }
    if (Active()) return;
    if (!InitDll()) throw Exception(B5("TGCACtrl:無法成功載入GCA DLL."));
}

void TGCACtrl::SetPassword(const std::string& v) {
    vkr::Wipe(FPassword);
    FPassword = v;
}

// The name is stored even when nothing is loaded. A file that does not exist yet is accepted,
// since the same name also serves as an auto-save target; the buffer then keeps its former
// content.
void TGCACtrl::SetFileName(std::string& field, TParamRecord& buffer, const std::string& value) {
    field = value;
    if (FDesigning || value.empty()) return;
    std::error_code ec;
    if (fs::exists(DiskPath(value), ec)) buffer.LoadFromFile(value);
}

void TGCACtrl::FreeDllMem(void* p) {
    if (FFreeMem && FDLLHandle) FFreeMem(p);
}

void TGCACtrl::UnloadDll() {
    if (!FDLLHandle) return;
    // Library blocks must go back while the code behind FFreeMem is still mapped, hence before
    // dlclose. Blocks from AllocData are kept, so inputs read from files survive an unload.
    for (TParamRecord* b : {FCert, FPvk, FGcaCert, FSenderReceiveCert, FSealed, FSigned, FSignature, FContent,
                            FBase64Encode, FBase64Decode})
        if (b->IsDLLAlloc && b->Rd.Data) {
            try {
                b->FreeData();
            } catch (...) {
            }
        }
    dlclose(FDLLHandle);
    FDLLHandle = nullptr;
    FCheckVersion = nullptr;
    FInitLib = nullptr;
    FFreeMem = nullptr;
    FCertOnlineCheck = nullptr;
    FGetCertInfo = nullptr;
    FVerifyKeypair = nullptr;
    FSignData = nullptr;
    FVerifySignData = nullptr;
    FSealData = nullptr;
    FUnsealData = nullptr;
    FBase64EncodeFn = nullptr;
    FBase64DecodeFn = nullptr;
}

bool TGCACtrl::InitDll() {
    UnloadDll();
    std::string path = vkr::FindSharedLibrary(vkr::ProgramFolder(), FDLLFileName);
    if (path.empty()) path = vkr::FindSharedLibrary(vkr::SystemLibraryFolder(), FDLLFileName);
    if (path.empty()) throw Exception(B5("無法取得DLL位置."));
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call, and
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    auto bind = [h](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
        return fn != nullptr;
    };
    // The library has to report the number of the chosen mode, 1 for client and 0 for server; on a
    // mismatch the remaining binding is skipped.
    bool ok = bind(FCheckVersion, "QornGCACheckVersion") && FCheckVersion() == DllModeToInt[FDLLMode];
    // Only client mode has a start-up call, which must return 0 before the remaining functions are
    // bound. In a designer the function must exist but is not called.
    if (ok && FDLLMode == gdmClient) {
        ok = bind(FInitLib, "QornGCAInitLib");
        if (ok && !FDesigning) ok = FInitLib(FInitMessage.c_str()) == 0;
    }
    ok = ok && bind(FFreeMem, "QornFreeMem") && bind(FCertOnlineCheck, "QornGCACertOnlineCheck") &&
         bind(FGetCertInfo, "QornGCAGetCertInfo") && bind(FVerifyKeypair, "QornGCAVerifyKeypair") &&
         bind(FSignData, "QornGCASignData") && bind(FVerifySignData, "QornGCAVerifySignData") &&
         bind(FSealData, "QornGCASealData") && bind(FUnsealData, "QornGCAUnsealData") &&
         bind(FBase64EncodeFn, "QornBase64Encode") && bind(FBase64DecodeFn, "QornBase64Decode");
    // The handle is stored even after a failure, because UnloadDll does nothing without it and the
    // library would stay open.
    FDLLHandle = h;
    if (!ok) {
        UnloadDll();
        return false;
    }
    return true;
}

// Failures count down from the base of the operation: -2 from the key-pair check gives 32 - 2 =
// 30, while 0 gives 32 itself.
bool TGCACtrl::Finish(int base, int result) {
    FErrorNo = result + base;
    return result >= 0;
}

// Missing input has its own number, 14 below the base: signing without content yields 48 - 14 =
// 34.
bool TGCACtrl::Missing(int base) {
    FErrorNo = base - 14;
    return false;
}

// Operations on an unloaded library fail with the "library not initialised"
// number of their group.
bool TGCACtrl::NotLoaded(int base) {
    if (Active()) return false;
    FErrorNo = base - 9;
    return true;
}

// A failed save throws out of an operation whose library call succeeded; ErrorNo then already
// holds the success number.
void TGCACtrl::AutoSaveTo(const TParamRecord& buffer, const std::string& fileName) const {
    if (FAutoSave && !fileName.empty()) buffer.SaveToFile(fileName);
}

// The recorded key material is a copy, so that later loads of the buffers
// cannot leave it pointing at released memory.
void TGCACtrl::RecordCertKey() {
    // The old secrets are wiped before the assignments below, which may release or reuse their
    // memory.
    vkr::Wipe(FCertKey.Password);
    vkr::Wipe(FCertKey.PvkBytes);
    FCertKey.Password = FPassword;
    FCertKey.Cert = FCert->Bytes();
    // The library receives the certificate as a bare pointer without a length, so the copy needs
    // its own end mark; Bytes() leaves out the zeros behind the buffer.
    FCertKey.Cert.push_back('\0');
    FCertKey.PvkBytes = FPvk->Bytes();
    // This points into PvkBytes, so it has to be set after that string is filled and again
    // whenever the string changes.
    FCertKey.Pvk.Data =
        FCertKey.PvkBytes.empty() ? nullptr : reinterpret_cast<unsigned char*>(FCertKey.PvkBytes.data());
    FCertKey.Pvk.Length = static_cast<std::int32_t>(FCertKey.PvkBytes.size());
    FCertKey.Set = true;
}

bool TGCACtrl::CertOnlineCheck(const std::string& host, const std::string& port, const std::string& third,
                               const std::string& fourth, const std::string& cgiPath) {
    if (FGcaCert->RdIsNull() || FCert->RdIsNull() || host.empty() || port.empty() || cgiPath.empty())
        return Missing(ErrCertOnlineCheck);
    if (NotLoaded(ErrCertOnlineCheck)) return false;
    // Accepts a whole decimal number only: "443" gives 443, while "80x" and an empty text give 0.
    auto toInt = [](const std::string& s) {
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        return (end && *end == '\0' && !s.empty()) ? static_cast<int>(v) : 0;
    };
    return Finish(ErrCertOnlineCheck,
                  FCertOnlineCheck(FGcaCert->Rd.Data, FCert->Rd.Data, host.c_str(), toInt(port),
                                   third.c_str(), toInt(fourth), cgiPath.c_str()));
}

bool TGCACtrl::GetCertInfo() {
    if (FCert->RdIsNull()) return Missing(ErrGetCertInfo);
    if (NotLoaded(ErrGetCertInfo)) return false;
    char* cn = nullptr;
    char* id = nullptr;
    char* sn = nullptr;
    int r = FGetCertInfo(FCert->Rd.Data, &cn, &id, &sn);
    // A failed call leaves the values of the last successful one in place.
    if (r >= 0) {
        FCommonName = cn ? cn : "";
        FID = id ? id : "";
        FSerialNo = sn ? sn : "";
    }
    // The texts were allocated by the library and are copied by now. Each release has its own try,
    // so a failure on one does not keep the others from being returned.
    for (char* p : {cn, id, sn}) {
        try {
            FFreeMem(p);
        } catch (...) {
        }
    }
    return Finish(ErrGetCertInfo, r);
}

bool TGCACtrl::VerifyKeypair() {
    if (FCert->RdIsNull() || FPvk->RdIsNull()) return Missing(ErrVerifyKeypair);
    if (NotLoaded(ErrVerifyKeypair)) return false;
    // The recorded copy stays behind for SealData, even if the pair turns out not to match.
    RecordCertKey();
    return Finish(ErrVerifyKeypair,
                  FVerifyKeypair(FCertKey.Password.c_str(),
                                 reinterpret_cast<const unsigned char*>(FCertKey.Cert.data()),
                                 &FCertKey.Pvk));
}

bool TGCACtrl::SignData() {
    if (FPvk->RdIsNull() || FCert->RdIsNull() || FContent->RdIsNull()) return Missing(ErrSignData);
    if (NotLoaded(ErrSignData)) return false;
    // Emptying the output first releases the previous result and marks the buffer as
    // library-owned, so the block the library stores in Rd is later returned through FreeDllMem.
    FSigned->FreeData();
    RecordCertKey();
    bool ok =
        Finish(ErrSignData, FSignData(FCertKey.Password.c_str(),
                                      reinterpret_cast<const unsigned char*>(FCertKey.Cert.data()),
                                      &FCertKey.Pvk, FContent->Rd.Data, FContent->Rd.Length, &FSigned->Rd));
    if (ok) AutoSaveTo(*FSigned, FSignedFileName);
    return ok;
}

bool TGCACtrl::VerifySignData() {
    if (FSigned->RdIsNull()) return Missing(ErrVerifySignData);
    if (NotLoaded(ErrVerifySignData)) return false;
    // The earlier results go before the call, so after a failed verification no content from a
    // previous message is left to be taken for this one. FSigned is the input and must stay.
    FContent->FreeData();
    FSenderReceiveCert->FreeData();
    FSignature->FreeData();
    bool ok = Finish(ErrVerifySignData, FVerifySignData(FSigned->Rd.Data, FSigned->Rd.Length, &FContent->Rd,
                                                        &FSenderReceiveCert->Rd, &FSignature->Rd));
    if (ok) {
        AutoSaveTo(*FContent, FContentFileName);
        AutoSaveTo(*FSenderReceiveCert, FSenderReceiveCertFileName);
        AutoSaveTo(*FSigned, FSignedFileName);
        AutoSaveTo(*FSignature, FSignatureFileName);
    }
    return ok;
}

bool TGCACtrl::SealData() {
    if (FPvk->RdIsNull() || FCert->RdIsNull() || FContent->RdIsNull() || FSenderReceiveCert->RdIsNull())
        return Missing(ErrSealData);
    if (NotLoaded(ErrSealData)) return false;
    FSealed->FreeData();
    // Sealing uses the key material recorded by the last key-pair check.
    static const unsigned char kNone[2] = {0, 0};
    // SignData and UnsealData record key material too, so whichever of the three ran last decides.
    // A certificate, key or password set since then has no effect here until one of them runs
    // again.
    const unsigned char* cert =
        FCertKey.Set ? reinterpret_cast<const unsigned char*>(FCertKey.Cert.data()) : kNone;
    TParamRd none{nullptr, 0};
    bool ok = Finish(ErrSealData, FSealData(FCertKey.Password.c_str(), cert,
                                            FCertKey.Set ? &FCertKey.Pvk : &none, FSenderReceiveCert->Rd.Data,
                                            FContent->Rd.Data, FContent->Rd.Length, &FSealed->Rd));
    if (ok) AutoSaveTo(*FSealed, FSealedFileName);
    return ok;
}

bool TGCACtrl::UnsealData() {
    if (FPvk->RdIsNull() || FCert->RdIsNull() || FSealed->RdIsNull()) return Missing(ErrUnsealData);
    if (NotLoaded(ErrUnsealData)) return false;
    FContent->FreeData();
    FSenderReceiveCert->FreeData();
    // The library call does not refill this buffer, so after unsealing VerifySignData reports
    // missing data, 64 - 14 = 50, until FSigned is filled again.
    FSigned->FreeData();
    FSignature->FreeData();
    RecordCertKey();
    bool ok = Finish(ErrUnsealData, FUnsealData(FCertKey.Password.c_str(),
                                                reinterpret_cast<const unsigned char*>(FCertKey.Cert.data()),
                                                &FCertKey.Pvk, FSealed->Rd.Data, FSealed->Rd.Length,
                                                &FContent->Rd, &FSenderReceiveCert->Rd, &FSignature->Rd));
    if (ok) {
        AutoSaveTo(*FContent, FContentFileName);
        AutoSaveTo(*FSenderReceiveCert, FSenderReceiveCertFileName);
        AutoSaveTo(*FSignature, FSignatureFileName);
    }
    return ok;
}

// The buffers are named after the operation that produces them: encoding reads FBase64Decode and
// writes FBase64Encode. The output is allocated here, with ample room: 3 input bytes reserve 13,
// where Base64 text needs 4.
bool TGCACtrl::EncodeCommon() {
    if (FBase64Decode->RdIsNull()) return Missing(ErrBase64Encode);
    if (NotLoaded(ErrBase64Encode)) return false;
    FBase64Encode->AllocData(FBase64Decode->Rd.Length * 3 + 4);
    unsigned char* before = FBase64Encode->Rd.Data;
    int r = FBase64EncodeFn(FBase64Decode->Rd.Data, FBase64Decode->Rd.Length, &FBase64Encode->Rd);
    // The buffer is ours; a library must not replace it.
    if (FBase64Encode->Rd.Data != before) {
        // AllocData marked this buffer as ours, so FreeData would pass a foreign pointer to
        // std::free. Putting the old one back prevents that, and the result -1 becomes error 111.
        FBase64Encode->Rd.Data = before;
        r = -1;
    }
    return Finish(ErrBase64Encode, r);
}

bool TGCACtrl::Base64Encode() {
    bool ok = EncodeCommon();
    if (ok) AutoSaveTo(*FBase64Encode, FBase64EncodeFileName);
    return ok;
}

// The prefix and postfix go only into the saved file; the buffer holds the bare encoding, and with
// auto-save off they are not used at all.
bool TGCACtrl::Base64EncodeWithPrefixPostFix(const std::string& prefix, const std::string& postfix) {
    bool ok = EncodeCommon();
    if (ok && FAutoSave && !FBase64EncodeFileName.empty())
        FBase64Encode->SaveToFileWithPrefixPostfix(FBase64EncodeFileName, prefix, postfix);
    return ok;
}

bool TGCACtrl::Base64Decode() {
    if (FBase64Encode->RdIsNull()) return Missing(ErrBase64Decode);
    if (NotLoaded(ErrBase64Decode)) return false;
    // Decoding never lengthens the data, as 4 characters give at most 3 bytes, so the input length
    // is room enough.
    FBase64Decode->AllocData(FBase64Encode->Rd.Length);
    unsigned char* before = FBase64Decode->Rd.Data;
    int r = FBase64DecodeFn(FBase64Encode->Rd.Data, FBase64Encode->Rd.Length, &FBase64Decode->Rd);
    if (FBase64Decode->Rd.Data != before) {
        FBase64Decode->Rd.Data = before;
        r = -1;
    }
    bool ok = Finish(ErrBase64Decode, r);
    if (ok) AutoSaveTo(*FBase64Decode, FBase64DecodeFileName);
    return ok;
}

// Encodes a file into a sibling with the extension ".En64", whatever the auto-save setting. Both
// Base64 buffers are overwritten on the way. An empty file returns false without touching ErrorNo,
// so the number there belongs to an earlier operation.
bool TGCACtrl::Base64EncodeWithFile(const std::string& postPrefixStr, const std::string& fileName) {
    std::error_code ec;
    if (!fs::exists(DiskPath(fileName), ec)) throw Exception(B5("TParamRecord:檔案不存在") + fileName + ".");
    if (fs::file_size(DiskPath(fileName), ec) == 0) return false;
    FBase64Decode->LoadFromFile(fileName);
    if (!EncodeCommon()) return false;
    std::string target = fileName;
    auto dot = target.rfind('.');
    auto slash = target.find_last_of("\\/");
    // Only a dot after the last separator starts an extension: "a/b.txt" becomes "a/b.En64", but
    // "in.d/list" becomes "in.d/list.En64".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) target.resize(dot);
    target += ".En64";
    std::ofstream out(DiskPath(target), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(B5("無法自寫入資料至檔案") + target + "\r" + B5("無法開啟檔案"));
    out << postPrefixStr;
    const TParamRd& rd = FBase64Encode->Rd;
    // The last counted byte is left out, and "=" is written in its percent-encoded form: the five
    // bytes T, Q, =, = and zero come out as "TQ%3D%3D".
    for (std::int32_t i = 0; i + 1 < rd.Length; ++i) {
        if (rd.Data[i] == '=')
            out << "%3D";
        else
            out.put(static_cast<char>(rd.Data[i]));
    }
    out.flush();
    if (!out) throw Exception(B5("TParamRecord:無法寫入資料至串流."));
    return true;
}

// Takes a number as Finish, Missing or NotLoaded stored it, already shifted by its base, so one
// table serves all operations.
std::string TGCACtrl::GetErrorMessage(int errNo) const {
    struct Entry {
        int No;
        const char* Text;
    };
    static const Entry kTexts[] = {
        {0, "憑證為有效, 可以使用。"},
        {-1, "憑證為無效, 憑證已過期。"},
        {-2, "憑證為無效, 憑證尚未被啟用。"},
        {-3, "憑證為無效, 憑證廢止中。"},
        {-4, "憑證為無效, 憑證已被廢止。"},
        {-5, "憑證為無效, 此憑證為舊GCA所發之客戶憑證，請更新。"},
        {-6, "憑證為無效, 憑證資料格式錯誤。"},
        {-7, "憑證為無效, 無法服務該憑證，可能是GCA 憑證並非新版或為其他CA所發之客戶憑證。"},
        {-8, "憑證為無效, OCS Server端傳回資料有誤，無法處理。"},
        {-14, "缺乏GCA憑證、受檢憑證、檢驗主機IP、檢驗主機Port或CGI程式路徑, 資料不足, 無法驗證憑證。"},
        {2, "缺乏憑證資料, 資料不足, 無法取得憑證使用者資訊。"},
        {13, "取得憑證使用者資訊失敗, 憑證錯誤。"},
        {14, "取得憑證使用者資訊失敗, 無法配置記憶體。"},
        {15, "取得憑證使用者資訊失敗, 參數非NULL錯誤。"},
        {16, "取得憑證使用者資訊成功。"},
        {18, "缺乏憑證資料、私密金鑰或密碼, 資料不足, 無法驗對憑證。"},
        {21, "憑證已經過期。"},
        {23, "憑證驗對失敗, 尚未呼叫QORN_clientInitLib。"},
        {29, "憑證驗對失敗, 憑證不成對。"},
        {30, "憑證驗對失敗, 密碼錯誤。"},
        {31, "憑證驗對失敗, 憑證格式有誤。"},
        {32, "憑證驗對成功。"},
        {34, "缺乏私密金鑰或原文資料, 資料不足, 無法製作數位簽章。"},
        {39, "數位簽章製作失敗, 尚未呼叫QORN_clientInitLib。"},
        {42, "數位簽章製作失敗, 憑證資料錯誤。"},
        {43, "數位簽章製作失敗, 資料長度錯誤。"},
        {44, "數位簽章製作失敗, 簽章錯誤。"},
        {45, "數位簽章製作失敗, 密碼錯誤。"},
        {46, "數位簽章製作失敗, 無法配置記憶體。"},
        {47, "數位簽章製作失敗, 參數非NULL錯誤。"},
        {48, "數位簽章製作成功。"},
        {50, "缺乏已加簽之資料, 資料不足, 無法驗證簽章。"},
        {55, "驗證簽章失敗, 尚未呼叫QORN_clientInitLib。"},
        {59, "驗證簽章失敗, 簽章錯誤。"},
        {60, "驗證簽章失敗, 無法取出所加簽的本文。"},
        {61, "驗證簽章失敗, 數位簽章格式有誤。"},
        {62, "驗證簽章失敗, 參數非NULL錯誤。"},
        {63, "驗證簽章失敗, 傳入之數位簽章長度為 0。"},
        {64, "驗證簽章成功。"},
        {66, "缺乏收方憑證、送方憑證、私密金鑰或原文資料, 資料不足, 無法製作數位信封。"},
        {71, "數位信封製作失敗, 尚未呼叫QORN_clientInitLib。"},
        {75, "數位信封製作失敗, 密碼錯誤。"},
        {76, "數位信封製作失敗, 送方憑證格式錯誤。"},
        {77, "數位信封製作失敗, 收方憑證格式錯誤。"},
        {78, "數位信封製作失敗, 無法配置記憶體。"},
        {79, "數位信封製作失敗, 參數非NULL錯誤。"},
        {80, "數位信封製作成功。"},
        {82, "缺乏收方憑證或原文資料, 資料不足, 無法解數位信封。"},
        {87, "解數位信封失敗, 尚未呼叫QORN_clientInitLib。"},
        {90, "解數位信封失敗, 參數非NULL錯誤。"},
        {91, "解數位信封失敗, 送方憑證資料無法配置記憶體。"},
        {92, "解數位信封失敗, 簽章資料無法配置記憶體。"},
        {93, "解數位信封失敗, 明文資料無法配置記憶體。"},
        {94, "解數位信封失敗, 密碼錯誤。"},
        {95, "解數位信封失敗, 無法分解數位信封。"},
        {96, "解數位信封成功。"},
        {98, "缺乏原文資料, 資料不足, 無法Base64編碼。"},
        {111, "Base64編碼失敗。"},
        {112, "Base64編碼成功。"},
        {114, "缺乏原文資料, 資料不足, 無法Base64解碼。"},
        {127, "Base64解碼失敗。"},
        {128, "Base64解碼成功。"},
    };
    for (const Entry& e : kTexts)
        if (e.No == errNo) return B5(e.Text);
    // Not every number has an entry: an online check without a loaded library gives 0 - 9 = -9,
    // which ends here with the number appended.
    return B5("不明原因的錯誤#") + std::to_string(errNo);
}
