/*
 * Loads a card reader library at run time, binds its six entry points and drives them in the order
 * library, port, card, with closing in reverse. Calls pass their outcome through Result or
 * Unbound, which store the number in FStatus and turn it into a bool. FPortOpen and FActive record
 * how far opening got, so the destructor knows what is left to close. VerifyPin and ReadFile need
 * the library bound and otherwise fail through Unbound.
 */
#include "components/services/IccUtil.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Secret.h"
#include "platform/win/Paths.h"

#include <dlfcn.h>

#include <cstring>
#include <type_traits>
#include <vector>

using vkr::B5;

namespace {

constexpr int kOk = 9000;
// The two negative numbers are set by this wrapper, not by the reader library, and have their own
// texts in GetErrorMessage.
constexpr int kLoadFailed = -1;
constexpr int kReleaseFailed = -2;

} // namespace

TSRC120ICCardReader::TSRC120ICCardReader() = default;

TSRC120ICCardReader::~TSRC120ICCardReader() {
    if (FHandle) {
        // The close functions live in the library, so they must run before dlclose unmaps it.
        if (FActive && FCloseIcc) FCloseIcc();
        if (FPortOpen && FCloseComm) FCloseComm();
        dlclose(FHandle);
    }
    vkr::Wipe(FPinCode);
}

void TSRC120ICCardReader::SetComPort(TICCComPort value) {
    // Comes before the active check, so setting the current port again is harmless while the card
    // is open.
    if (value == FComPort) return;
    if (FActive) throw Exception(B5("ICCardReader已經啟動, 無法設定ComPort"));
    if (value < 0 || value > 6) return;
    FComPort = value;
}

void TSRC120ICCardReader::SetDLLFileName(const std::string& value) {
    std::string name = value;
    // Cuts after the last backslash, slash or colon: "C:\lib\reader.dll" becomes "reader.dll". The
    // comparison below uses the cut name, so a different folder with the same file name is no
    // change and does not raise.
    auto cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name == FDLLFileName) return;
    if (FHandle) throw Exception(B5("DLL已經啟動, 無法設定DLLFileName"));
    FDLLFileName = name;
}

void TSRC120ICCardReader::SetActive(bool value) {
    if (value == FActive) return;
    if (value) {
        // A failed Open raises nothing here; FActive stays false and Status holds the reason.
        FActive = Open();
    } else {
        Close();
        FActive = false;
    }
}

void TSRC120ICCardReader::SetPinCode(const std::string& pin) {
    // Wiped first, because the assignment may move to a new buffer and leave the old PIN in freed
    // memory.
    vkr::Wipe(FPinCode);
    FPinCode = pin;
}

bool TSRC120ICCardReader::Result(int status) {
    FStatus = status;
    return status == kOk;
}

// A call into a library that is not loaded, or lacks the entry point.
bool TSRC120ICCardReader::Unbound() {
    FStatus = kLoadFailed;
    return false;
}

bool TSRC120ICCardReader::OpenDLL() {
    // A library already loaded is kept, and its entry points are simply bound again.
    if (!FHandle) {
        std::string path = vkr::FindSharedLibrary(vkr::ProgramFolder(), FDLLFileName);
        if (path.empty()) path = vkr::FindSharedLibrary(vkr::SystemLibraryFolder(), FDLLFileName);
        if (path.empty()) return Unbound();
        FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) return Unbound();
    }
    auto bind = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(FHandle, name));
        return fn != nullptr;
    };
    bool ok = bind(FOpenComm, "EG_open_comm");
    // bind stands left of && so that it runs even after an earlier name was missing; each pointer
    // is then either valid or null, which the later null checks rely on.
    ok = bind(FCloseComm, "EG_close_comm") && ok;
    ok = bind(FOpenIcc, "EG_open_icc") && ok;
    ok = bind(FCloseIcc, "EG_close_icc") && ok;
    ok = bind(FVerPin, "EG_ver_pin") && ok;
    ok = bind(FReadIcc, "EG_read_icc") && ok;
    // With an entry point missing the library stays loaded, but the call fails.
    return ok ? Result(kOk) : Unbound();
}

bool TSRC120ICCardReader::CloseDLL() {
    FActive = false;
    FPortOpen = false;
    if (!FHandle) return Result(kOk);
    int rc = dlclose(FHandle);
    // Clearing the handle and pointers makes later calls end in Unbound instead of jumping into
    // unmapped code.
    FHandle = nullptr;
    FOpenComm = nullptr;
    FCloseComm = nullptr;
    FOpenIcc = nullptr;
    FCloseIcc = nullptr;
    FVerPin = nullptr;
    FReadIcc = nullptr;
    return Result(rc == 0 ? kOk : kReleaseFailed);
}

bool TSRC120ICCardReader::OpenCommPort() {
    if (!FOpenComm) return Unbound();
    bool ok = Result(FOpenComm(static_cast<unsigned char>(FComPort)));
    if (ok) FPortOpen = true;
    return ok;
}

bool TSRC120ICCardReader::CloseCommPort() {
    // Closing the port also ends the card session, so the flag drops whether or not the call
    // succeeds.
    FActive = false;
    if (!FCloseComm) return Unbound();
    FPortOpen = false;
    return Result(FCloseComm());
}

bool TSRC120ICCardReader::OpenICC() {
    if (!FOpenIcc) {
        FActive = false;
        return Unbound();
    }
    FActive = Result(FOpenIcc());
    return FActive;
}

bool TSRC120ICCardReader::CloseICC() {
    FActive = false;
    if (!FCloseIcc) return Unbound();
    return Result(FCloseIcc());
}

bool TSRC120ICCardReader::VerifyPin() {
    if (!FVerPin) return Unbound();
    unsigned char block[8];
    // The block has a fixed eight bytes, and a shorter PIN is padded with 0xFF: "1234" gives 31 32
    // 33 34 FF FF FF FF. Bytes past the eighth are not sent.
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, FPinCode.data(), FPinCode.size() < 8 ? FPinCode.size() : 8);
    bool ok = Result(FVerPin(block));
    // The volatile pointer keeps the compiler from dropping these writes to a buffer that is about
    // to go out of scope.
    volatile unsigned char* wipe = block;
    for (std::size_t i = 0; i < sizeof block; ++i)
        wipe[i] = 0;
    return ok;
}

bool TSRC120ICCardReader::ReadFile(std::uint8_t fileId1, std::uint8_t fileId2) {
    if (!FReadIcc) return Unbound();
    unsigned char fileId[2] = {fileId1, fileId2};
    unsigned char head[2] = {0, 0};
    if (!Result(FReadIcc(fileId, head, 0, 2))) return false;
    // The file starts with its length in two bytes, low byte first: 0x2C 0x01 gives 44 + 256 =
    // 300. The second read starts at offset 0 again and so asks for 302 bytes, of which the first
    // two are skipped when copying.
    int length = head[0] + 256 * head[1];
    if (length == 0) return true;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(length) + 2, 0);
    if (!Result(FReadIcc(fileId, buffer.data(), 0, length + 2))) return false;
    try {
        FData.AllocData(length);
        std::memcpy(FData.Rd.Data, buffer.data() + 2, static_cast<std::size_t>(length));
    } catch (const Exception&) {
        FData.FreeData();
    }
    return true;
}

bool TSRC120ICCardReader::Open() {
    if (!OpenDLL()) return false;
    if (FComPort >= 1 && FComPort <= 6) return OpenCommPort() && OpenICC();
    // With port 0, ports 1 to 6 are tried until one has a reader with a card that opens.
    // OpenCommPort takes its port from FComPort, so the loop sets it first; a port found stays
    // there and the next Open goes straight to it.
    for (int port = 1; port <= 6; ++port) {
        FComPort = port;
        if (!OpenCommPort()) continue;
        if (OpenICC()) return true;
        // Releases a port whose card did not open before the next one is tried.
        CloseCommPort();
    }
    // Back to 0, so that the next Open searches again.
    FComPort = 0;
    return false;
}

bool TSRC120ICCardReader::Close() {
    // A step that fails ends the chain, and its number stays in Status.
    return CloseICC() && CloseCommPort() && CloseDLL();
}

std::string TSRC120ICCardReader::GetErrorMessage(int code) const {
    static const struct {
        int Code;
        const char* Text;
    } kTexts[] = {
        {1000, "其他 error 請通知卡片供給商"},
        {6100, "File not found 檔案不存在"},
        {6181, "Function not support 請通知卡片供給商"},
        {6189, "Response data still available 請通知卡片供給商"},
        {6190, "Incorrect offsset 資料起始位址不對"},
        {6191, "Data size error 資料長度不對"},
        {6300, "Instruction code not support  請通知卡片供給商"},
        {6388, "PIN error 檢查輸入密碼是否正確"},
        {6400, "Class not support 請通知卡片供給商"},
        {6581, "memory fail 請通知卡片供給商"},
        {6601, "Time out 確任讀卡機接線有無接好"},
        {6602, "No card present 卡片沒插入"},
        {6700, "Wrong length 請通知卡片供給商"},
        {6881, "System error 請通知卡片供給商"},
        {6982, "Security status not correct 請使用EG_ver_pin通過安全權限"},
        {6984, "Pin lock 密鑰已鎖住，請通知卡片供給商"},
        {6985, "Pin type incorrect 密鑰狀態錯誤"},
        {6986, "Command not allowedl 請通知卡片供給商"},
        {9000, "正確 執行成功"},
        {9999, "Command fail 命令執行失敗"},
        {-1, "無法載入DLL"},
        {-2, "無法釋放DLL"},
    };
    // The first entry doubles as the text for unknown codes, so it must stay first: 1234 gets its
    // text followed by " (#1234)".
    const char* text = kTexts[0].Text;
    for (const auto& t : kTexts)
        if (t.Code == code) text = t.Text;
    return B5(text) + " (#" + std::to_string(code) + ")";
}
