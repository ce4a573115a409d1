/*
 * Signs data with a card certificate through three COM components and turns their result codes
 * into messages. The component pointers, the last result code, the PIN and the cancel flag are
 * globals that the routines share, with no locking. CertSingDataB64_2 asks for the PIN, signs
 * through CertSingDataB64 and repeats until the code is 0 or the user cancels. CreateCertInfo must
 * run before GetCertSID. Signing replaces and then releases the same component pointers, so
 * certificate information has to be created again afterwards.
 */
#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Secret.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace com = vkr::com;

// Each pointer owns one reference or is null; Create and Destroy keep it so.
vsc::ISignedData* vSignedData = nullptr;
vsc::IAuthUser* vAuthUser = nullptr;
vsc::ICertTool* vCertTool = nullptr;
// The result of the last component call or PIN question; 0 means success. The error code and error
// text are both derived from it, so read them before the next call changes it.
std::int32_t viSARVErrCode = 0;
// Holds the PIN only between AskPin and the end of the signing attempt.
std::u16string vwsPIN;
bool vbUserCancel = false;

// Each entry is the code in upper-case hex without leading zeros, "=", and the text, matching what
// GetSARVErrorCode prints. The array size must equal the number of entries, since a larger one
// would leave null pointers that the lookups dereference. Order matters too: the partial search
// keeps the last match.
const char* const casSARVErrCode[147] = {
    "56=PIN 錯誤",
    "A2=PIN 碼長度不正確",
    "63C1=PIN 碼驗證錯誤剩 1 機會",
    "63C2=PIN 碼驗證錯誤剩 2 次機會",
    "6983=PIN 碼已鎖死",
    "7301=指定的 DLL 無法載入",
    "7302=此功能未提供",
    "7303=SLOT 指定錯誤",
    "7011=找不到指定的 ID",
    "7012=重覆的憑證 ID",
    "7014=找不到對應的憑證",
    "8301=無 Token SLOT",
    "8302=無效的 Context",
    "8303=資料長度錯誤",
    "8304=起始卡片錯誤",
    "8305=錯誤的參數",
    "8306=無效的 PKCS11 版本",
    "8307=暫存區太小",
    "8308=未找到物件",
    "8309=PKCS11 功能失敗",
    "830A=取得 SLOT 列表失敗",
    "830B=取得 SLOT 資訊錯誤",
    "830C=取得 TOKEN 資訊錯誤",
    "830D=新增物件失敗",
    "830E=設定屬性失敗",
    "830F=取得屬性失敗",
    "FFFF=使用者取消",
    "720000F1=讀卡元件執行錯誤",
    "8010002E=找不到智慧卡讀取裝置",
    "8010006E=未讀取到 IC 卡",
    "81000001=存取系統資料夾路徑失敗",
    "81000002=存取 Windows 資料夾路徑失敗",
    "81000003=未提供欲查詢的檔案名稱",
    "81000004=呼叫 GetFileVersionInfo 函式失敗",
    "81000005=呼叫 VerQueryValue 函式失敗",
    "81000006=找不到元件或該元件無版本資訊",
    "84000001=憑證尚未設定",
    "84000002=輸入並不是憑證資料",
    "84000003=憑證屬性不存在",
    "84000004=憑證屬性讀取錯誤",
    "84000005=憑證屬性格式錯誤",
    "84000006=憑證屬性長度錯誤",
    "84000007=憑證屬性解碼錯誤",
    "84000008=不支援的憑證屬性種類",
    "86001002=參數錯誤: 輸入資料為空",
    "86001003=參數錯誤: 輸入資料格式錯誤",
    "86001004=參數錯誤: 輸入資料長度錯誤",
    "86001005=參數錯誤: PFX 檔案不存在",
    "86001006=參數錯誤: PFX 檔案讀取錯誤",
    "86001007=參數錯誤: PFX 檔案格式錯誤",
    "86001008=參數錯誤: PFX 密碼錯誤",
    "86001009=參數錯誤: PFX 私密金鑰讀取錯誤",
    "86001010=參數錯誤: PFX 憑證讀取錯誤",
    "86001011=參數錯誤: 憑證格式錯誤",
    "86001012=參數錯誤: 私密金鑰格式錯誤",
    "86001013=參數錯誤: PIN 碼格式錯誤",
    "86001014=PIN 碼長度為 0",
    "86101001=待簽資料輸入格式錯誤",
    "86102001=初始化卡片錯誤",
    "86103001=讀取卡片憑證錯誤",
    "86103002=簽章錯誤",
    "86103003=讀取卡片錯誤",
    "86104001=不支援的卡片種類",
    "89001005=參數錯誤: 輸入資料為空",
    "89001006=參數錯誤: 輸入資料格式錯誤",
    "89001007=參數錯誤: 輸入資料長度錯誤",
    "89001008=參數錯誤: PFX 檔案不存在",
    "89001009=參數錯誤: PFX 檔案讀取錯誤",
    "89001010=參數錯誤: PFX 檔案格式錯誤",
    "89001011=參數錯誤: PFX 密碼錯誤",
    "89001012=參數錯誤: PFX 私密金鑰讀取錯誤",
    "89001013=參數錯誤: PFX 憑證讀取錯誤",
    "89001014=參數錯誤: PIN 碼格式錯誤",
    "89A00001=載入 cryptdlg.dll 失敗",
    "89A00002=開啟個人憑證儲存區失敗",
    "89A00003=執行 GetProcAddress 失敗",
    "89A00004=執行 CertSelectCertificate 失敗",
    "89A00005=讀取憑證金鑰資訊時詢問長度失敗",
    "89A00006=讀取憑證金鑰資訊失敗",
    "89A00007=配置記憶體失敗",
    "89A00008=將輸入參數轉換成 byte array 時失敗",
    "89A00009=無效的 SHA1 雜湊值",
    "89A0000A=找不到憑證",
    "89A0000B=Hex 字串長度不為偶數",
    "89A0000C=Hex 字串包含不合法字元",
    "89A0000D=憑證用途篩選參數格式錯誤",
    "89A0000E=執行 CryptAcquireContext 時失敗",
    "89A0000F=執行 CryptCreateHash 時失敗",
    "89A00010=執行 CryptHashData 時失敗",
    "89A00011=執行 CryptGetHashParam 時失敗",
    "90000001=CertificateTool_Init_Error",
    "90000002=CertificateTool_Cert_not_Loaded_Error",
    "90000003=CertificateTool_Get_Attribute_Error",
    "90000004=CertificateTool_Parameter_Error",
    "A000008B=元件執行錯誤",
    "E6000000=Enveloped data 初始化失敗",
    "E6000001=Enveloped data 參數錯誤",
    "E6000002=Enveloped data 配置記憶體失敗",
    "E6000003=Enveloped data 收件者憑證錯誤",
    "E6000004=Enveloped data 收件者憑證格式錯誤",
    "E6000005=Enveloped data 未設定收件者",
    "E6000006=Enveloped data 加密失敗",
    "E6000007=Enveloped data 編碼失敗",
    "E6000008=Enveloped data 解碼失敗",
    "E6000009=Enveloped data 格式錯誤",
    "E600000A=Enveloped data 內容長度錯誤",
    "E600000B=Enveloped data 內容為空",
    "E600000C=Enveloped data 演算法不支援",
    "E600000D=Enveloped data 金鑰錯誤",
    "E600000E=尚未設定 enveloped data 值",
    "E600000F=Enveloped data 收件者不符",
    "E6000010=Enveloped data 取得內容失敗",
    "E6000011=Enveloped data 解密失敗",
    "E6000012=智慧卡初始化錯誤",
    "E6000013=無法連結讀卡機錯誤",
    "E6000014=智慧卡未插入錯誤",
    "E6000015=智慧卡讀取錯誤",
    "E6000016=智慧卡寫入錯誤",
    "E6000017=智慧卡指令錯誤",
    "E6000018=智慧卡回應錯誤",
    "E6000019=智慧卡連線中斷",
    "E600001A=智慧卡種類錯誤",
    "E600001B=智慧卡憑證讀取錯誤",
    "E600001C=智慧卡金鑰讀取錯誤",
    "E600001D=智慧卡簽章錯誤",
    "E600001E=智慧卡解密錯誤",
    "E600001F=智慧卡工作階段錯誤",
    "E6000020=智慧卡登入錯誤",
    "E6000021=智慧卡登出錯誤",
    "E6000022=智慧卡 PIN 碼格式錯誤",
    "E6000023=智慧卡 PIN 碼變更錯誤",
    "E6000024=智慧卡 PIN 碼驗證錯誤",
    "E6000025=在 IC card 中找不到對應的加密憑證",
    "E6000026=智慧卡資料長度錯誤",
    "E6000027=智慧卡暫存區太小",
    "E6000028=智慧卡物件不存在",
    "E6000029=PIN 碼長度錯誤",
    "E6001005=讀取智慧卡資料失敗",
    "E6001006=讀取智慧卡序號失敗",
    "E6001007=讀取智慧卡憑證失敗",
    "E6001008=讀取簽章憑證失敗",
    "E6001009=讀取智慧卡金鑰失敗",
    "E600100A=讀取加密憑證失敗",
    "E6001010=智慧卡解密失敗",
    "E6001011=智慧卡簽章失敗",
    "E6001012=智慧卡 PIN 碼驗證失敗",
    "E6001013=智慧卡工作階段開啟失敗",
};

namespace {

template <class T> void Create(T*& slot, const com::CLSID& clsid, const com::IID& iid, const char* name) {
    // An object from an earlier call is released first, so repeated creation leaks no reference.
    if (slot) {
        slot->Release();
        slot = nullptr;
    }
    com::HRESULT hr = com::CoCreateInstance(clsid, nullptr, iid, reinterpret_cast<void**>(&slot));
    if (!com::Succeeded(hr) || !slot) {
        // The slot is null again before the exception leaves, so Destroy can be called on it
        // afterwards.
        slot = nullptr;
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        throw Exception(std::string(name) + vkr::B5(" 元件無法建立 (") + code + ")");
    }
}

template <class T> void Destroy(T*& slot) {
    // A null slot is accepted, which lets the clean-up run after only some of the objects were
    // created.
    if (slot) slot->Release();
    slot = nullptr;
}

} // namespace

void CreateSignedData() {
    Create(vSignedData, vsc::CLSID_SignedData, vsc::IID_ISignedData, "SignedData");
}
void CreateAuthUser() {
    Create(vAuthUser, vsc::CLSID_AuthUser, vsc::IID_IAuthUser, "AuthUser");
}
void CreateCertTool() {
    Create(vCertTool, vsc::CLSID_CertTool, vsc::IID_ICertTool, "CertTool");
}
void DestroySignedData() {
    Destroy(vSignedData);
}
void DestroyAuthUser() {
    Destroy(vAuthUser);
}
void DestroyCertTool() {
    Destroy(vCertTool);
}

// On success both objects stay alive for GetCertSID until DestroyCertInfo. An exception releases
// both and is not passed on, so a null vCertTool is the sign of it.
void CreateCertInfo() {
    try {
        CreateSignedData();
        CreateCertTool();
        std::int32_t rc = 0;
        // The certificate must be read from the card before it can be fetched and handed to
        // vCertTool.
        vSignedData->ReadSignatureCert(&rc);
        viSARVErrCode = rc;
        com::Variant cert;
        vSignedData->get_SignatureCert(&cert);
        vCertTool->SetCertificate(cert, &rc);
        viSARVErrCode = rc;
    } catch (...) {
        DestroySignedData();
        DestroyCertTool();
    }
}

void DestroyCertInfo() {
    DestroySignedData();
    DestroyCertTool();
}

std::string CertSingDataB64(const std::u16string& isData, const std::u16string& isPIN) {
    std::string result;
    viSARVErrCode = 0;
    try {
        CreateSignedData();
        CreateAuthUser();
        CreateCertTool();
        // The content has to be in place before MakeSignedData, and the Base64 text is fetched
        // only after it.
        vSignedData->put_content(com::Variant::Text(isData));
        std::int32_t rc = 0;
        vSignedData->MakeSignedData(isPIN, &rc);
        viSARVErrCode = rc;
        com::Variant b64;
        vSignedData->get_signedDataB64(&b64);
        // Anything but a string in the variant leaves the result empty.
        if (b64.vt == com::VT_BSTR) result = com::Utf16ToUtf8(b64.bstrVal);
    } catch (...) {
        result.clear();
    }
    // Reached on success and after an exception alike, so no component outlives the call.
    DestroySignedData();
    DestroyAuthUser();
    DestroyCertTool();
    return result;
}

namespace {

// Asks the PIN into vwsPIN; a cancelled question sets vbUserCancel and the
// cancel code 0xFFFF.
bool AskPin() {
    vkr::TextRequest req;
    req.Prompt = vkr::B5(kPinPrompt);
    req.Secret = true;
    std::optional<std::string> pin = vkr::UI().Text(req);
    // No value means the question was cancelled; an empty PIN that was confirmed is still a value
    // and goes on to the signing.
    if (!pin) {
        vbUserCancel = true;
        // GetSARVErrorCode prints this as "FFFF", which has its own entry in the table.
        viSARVErrCode = 0xFFFF;
        vkr::Wipe(vwsPIN);
        return false;
    }
    vbUserCancel = false;
    vkr::Wipe(vwsPIN);
    // A PIN is digits: widened in place, with no copy left behind; any other
    // text goes through a conversion whose buffer is zeroed afterwards.
    if (std::all_of(pin->begin(), pin->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        vwsPIN.assign(pin->begin(), pin->end());
    } else {
        QString wide = vkr::Big5ToQString(*pin);
        // The characters are copied into vwsPIN before the conversion buffer is zeroed.
        vwsPIN.assign(reinterpret_cast<const char16_t*>(wide.constData()), static_cast<std::size_t>(wide.size()));
        // constData avoids the detach that data() could cause, which would zero a fresh copy
        // instead of this buffer. The isMutable test keeps the write away from read-only string
        // data.
        if (wide.data_ptr().isMutable()) std::fill_n(const_cast<QChar*>(wide.constData()), wide.size(), QChar(0));
    }
    // Overwrites the answer itself, since vwsPIN now holds the PIN.
    std::fill(pin->begin(), pin->end(), '\0');
    return true;
}

} // namespace

// Any code other than 0, not just a wrong PIN, shows the message and asks again, so the loop ends
// by success, cancelling or an Exception. After a cancel viSARVErrCode stays 0xFFFF, which lets
// the caller tell it from a failure.
std::string CertSingDataB64_2(const std::u16string& isData) {
    std::string result;
    vbUserCancel = false;
    try {
        while (!vbUserCancel) {
            if (!AskPin()) break;
            result = CertSingDataB64(isData, vwsPIN);
            // Wiped after every attempt, before the message box can keep the program waiting.
            vkr::Wipe(vwsPIN);
            if (viSARVErrCode == 0) break;
            MessageDlgCaption("[" + GetSARVErrorCode() + "]" + GetSARVErrorMsg(), vkr::B5("憑證錯誤"),
                              mtError, mbOK);
        }
    } catch (const Exception&) {
        vkr::Wipe(vwsPIN);
        return {};
    }
    return result;
}

std::u16string GetCertSID() {
    try {
        // Without a preceding CreateCertInfo that succeeded there is no certificate to ask, and
        // the result is empty.
        if (!vCertTool) return {};
        com::Variant id;
        vCertTool->get_bstrGPKICertHolderID(&id);
        return id.vt == com::VT_BSTR ? id.bstrVal : std::u16string();
    } catch (...) {
        return {};
    }
}

std::string GetSARVErrorCode() {
    char buf[16];
    // The cast to unsigned prints negative codes as their eight digits, such as "E6000012"; small
    // codes get no leading zeros, so 0x56 prints as "56".
    std::snprintf(buf, sizeof buf, "%X", static_cast<std::uint32_t>(viSARVErrCode));
    return buf;
}

namespace {

// The PIN results of the card's PKCS#11 module, which the card layer passes
// through as they are: their own texts, never a table entry that merely
// contains the digits.
const char* PinResultText(std::uint32_t code) {
    // Without these texts 0xA0 would fall through to the partial search, where "A0" last occurs in
    // "A000008B", an unrelated component error.
    switch (code) {
    case 0xA0: // CKR_PIN_INCORRECT
        return "PIN 碼錯誤";
    case 0xA1: // CKR_PIN_INVALID
        return "PIN 碼格式錯誤";
    case 0xA2: // CKR_PIN_LEN_RANGE
        return "PIN 碼長度不正確";
    case 0xA3: // CKR_PIN_EXPIRED
        return "PIN 碼已過期";
    case 0xA4: // CKR_PIN_LOCKED
        return "PIN 碼已鎖死";
    default:
        return nullptr;
    }
}

} // namespace

std::string GetSARVErrorMsg() {
    if (viSARVErrCode == 0) return {};
    const std::string code = GetSARVErrorCode();
    const char* found = nullptr;
    // A code of the table is its own entry; a PIN result its PIN text; any
    // other code the last entry that contains it.
    for (const char* entry : casSARVErrCode)
        if (std::strncmp(entry, code.c_str(), code.size()) == 0 && entry[code.size()] == '=') found = entry;
    // The table comes first: 0xA2 has an entry there, so its case in PinResultText is not reached
    // from here.
    const char* text8 =
        found ? std::strchr(found, '=') + 1 : PinResultText(static_cast<std::uint32_t>(viSARVErrCode));
    // The partial search covers whole entries and keeps the last hit: 0x12 prints as "12" and ends
    // at "E6001012".
    if (!text8) {
        for (const char* entry : casSARVErrCode)
            if (std::strstr(entry, code.c_str())) found = entry;
        if (!found) return {};
        text8 = std::strchr(found, '=') + 1;
    }
    const std::string text = vkr::B5(text8);
    // The limit of 100 applies to the Big5 text, after the conversion from UTF-8.
    return std::string(vkr::Big5Prefix(text, 100));
}
