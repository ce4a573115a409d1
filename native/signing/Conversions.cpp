/*
 * Turns the arguments of callers into bytes and bytes into text, for the classes that work with
 * certificates and messages. A value enters through CONVTARRAYUI1, passes Base64::Decode when it
 * is text, and reaches ParseCertificate when it should be a certificate;
 * CEnvelopedData::AddRecipient takes this path. Results leave through Base64::Encode or Hex. The
 * functions keep no state between calls and show failure in what they return: a code, empty bytes,
 * a null pointer or an empty string.
 */
#include "native/signing/Conversions.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

namespace vsc {

using vkr::com::Variant;

namespace {

// Handles the array forms for CONVTARRAYUI1, choosing by the element type that is left once the
// array flag is masked off. Wider integers are cut to their low eight bits, so 256 becomes 0 and
// -1 becomes 255, with no range error. An array of variants may mix the three accepted element
// types, but one element of another type fails the whole conversion.
bool ArrayElements(const Variant& v, Bytes& out) {
    const std::uint16_t base = v.vt & ~vkr::com::VT_ARRAY;
    switch (base) {
    case vkr::com::VT_UI1:
        out = v.bytes;
        return true;
    case vkr::com::VT_I2:
    case vkr::com::VT_I4:
        out.clear();
        for (std::int32_t n : v.ints)
            out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        return true;
    case vkr::com::VT_VARIANT:
        out.clear();
        for (const Variant& e : v.items) {
            if (e.vt != vkr::com::VT_I2 && e.vt != vkr::com::VT_I4 && e.vt != vkr::com::VT_UI1) return false;
            out.push_back(static_cast<std::uint8_t>(e.lVal & 0xFF));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

// A reference is followed by recursion until a value is reached, and a null reference fails. An
// empty variant succeeds with no bytes, so a caller that needs data must also test out for
// emptiness. Text becomes its UTF-8 bytes and is not decoded here: Base64 text arrives as Base64
// characters.
std::uint32_t CONVTARRAYUI1(const Variant& v, Bytes& out) {
    out.clear();
    if (v.vt & vkr::com::VT_BYREF) {
        if (!v.ref) return kConversionFailed;
        return CONVTARRAYUI1(*v.ref, out);
    }
    if (v.vt == vkr::com::VT_EMPTY) return 0;
    if (v.vt == vkr::com::VT_BSTR) {
        std::string utf8 = vkr::com::Utf16ToUtf8(v.bstrVal);
        out.assign(utf8.begin(), utf8.end());
        return 0;
    }
    if ((v.vt & vkr::com::VT_ARRAY) && ArrayElements(v, out)) return 0;
    // ArrayElements may have stored some elements before it met a bad one, so out is emptied again
    // and a failure leaves no partial data.
    out.clear();
    return kConversionFailed;
}

// Full groups of three bytes go through the loop, and the one or two bytes left over are padded
// below. For 61 bytes the loop writes 80 characters and a line break, then the last byte adds four
// more characters, 86 in all. An input of exactly 60 bytes therefore ends with a line break.
std::u16string Base64::Encode(const std::uint8_t* d, std::size_t len) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string out;
    // Sixty bytes give 80 characters, hence one two-character break for each 60 bytes; the extra 8
    // covers the padded tail. For 61 bytes this reserves 90.
    out.reserve(len / 3 * 4 + len / 60 * 2 + 8);
    std::size_t i = 0, written = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        for (int k = 18; k >= 0; k -= 6) {
            out += static_cast<char16_t>(kAlphabet[(v >> k) & 63]);
            // The counter leaves out the line breaks themselves. As 80 is a multiple of 4, a break
            // falls between groups and does not split one.
            if (++written % 80 == 0) out += u"\r\n";
        }
    }
    if (len - i == 1) {
        // The byte sits at the top of the 24-bit group, so its 8 bits fill one character and a
        // third of the next, and the other four bits of that character are zero.
        unsigned v = d[i] << 16;
        out += static_cast<char16_t>(kAlphabet[(v >> 18) & 63]);
        out += static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
        out += u"==";
    } else if (len - i == 2) {
        unsigned v = (d[i] << 16) | (d[i + 1] << 8);
        out += static_cast<char16_t>(kAlphabet[(v >> 18) & 63]);
        out += static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
        out += static_cast<char16_t>(kAlphabet[(v >> 6) & 63]);
        out += u'=';
    }
    return out;
}

// Characters gather in acc six bits at a time, and each fourth one releases three bytes. Any
// character outside the alphabet, other than those skipped, discards everything decoded so far, so
// the result is not cut short at the bad spot.
Bytes Base64::Decode(const std::uint8_t* t, std::size_t len) {
    Bytes out;
    unsigned acc = 0;
    std::size_t count = 0;
    bool skipping = false;
    for (std::size_t i = 0; i < len; ++i) {
        std::uint8_t c = t[i];
        if (skipping) {
            if (c == '\n') skipping = false;
            continue;
        }
        if (c == '=') break;
        // A dash anywhere, not just at the start of a line, drops the rest of that line. This
        // removes the BEGIN and END lines of PEM text; without a line feed after it, the rest of
        // the input is skipped.
        if (c == '-') {
            skipping = true;
            continue;
        }
        if (c <= ' ') continue;
        int v = vkr::Base64Value(c);
        if (v < 0) return {};
        acc = (acc << 6) | static_cast<unsigned>(v);
        ++count;
        if (count % 4 == 0) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
        }
    }
    // The padding itself is not checked; the number of characters read decides how many bytes
    // remain. A single leftover character carries only six bits, less than a byte, so it counts as
    // failure.
    switch (count % 4) {
    case 1:
        return {};
    case 2:
        // Two characters hold 12 bits, of which the low four are filler. For "TQ" acc is 19 * 64 +
        // 16 = 1232, and 1232 >> 4 is 77, the letter M.
        out.push_back(static_cast<std::uint8_t>(acc >> 4));
        break;
    case 3:
        // Three characters hold 18 bits, of which the low two are filler. For "TWE" acc is 79236,
        // which gives 77 and 97, the letters M and a.
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
        break;
    default:
        break;
    }
    return out;
}

std::string Hex(const std::uint8_t* d, std::size_t len) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        // The high half of the byte comes first, so 0x0A gives "0A" and leading zeros are kept.
        s += kDigits[d[i] >> 4];
        s += kDigits[d[i] & 15];
    }
    return s;
}

std::string ErrorText(std::uint32_t code, std::uint16_t langId) {
    struct Entry {
        std::uint32_t Code;
        const char* En;
        const char* Zh;
    };
    static const Entry kTable[] = {
        {0x00A0, "PIN/SOPIN error.", "PIN錯誤"},
        {0x00A2, "PIN length should be 6~8.", "PIN碼長度應為6-8碼"},
        {0x00A4, "PIN/SOPIN is locked.", "PIN/SOPIN已鎖"},
        {0x6983, "PIN has been locked due to error over 3 times.", "PIN碼輸入錯誤累計達三次已鎖卡"},
        {0x63C1, "PIN error, 1 more chance left.", "PIN碼驗證錯誤,剩1機會"},
        {0x63C2, "PIN error, 2 more chances left.", "PIN碼驗證錯誤,剩2機會"},
        {0x63C3, "PIN erorr, 3 more chances left.", "PIN碼驗證錯誤,剩3機會"},
        {0x63C4, "PIN error, 4 more chances left.", "PIN碼驗證錯誤,剩4機會"},
        {0x7301, "Failed to load DLL.", "指定的DLL無法載入"},
        {0x7302, "Unsupported function.", "此功能未提供"},
        {0x7303, "wrong slot number.", "SLOT指定錯誤."},
        {0x7011, "ID is not found.", "找不到指定的ID"},
        {0x7012, "Repeated certificate ID.", "重覆的憑證ID"},
        {0x7014, "No certificate.", "找不到對應的憑證"},
        {0x8301, "No token slot.", "無Token SLOT"},
        {0x8302, "Invalid context.", "無效的Context"},
        {0x8303, "Wrong data length.", "資料長度錯誤"},
        {0x8304, "Failed to initialize card.", "起始卡片錯誤"},
        {0x8305, "Wrong parameter.", "錯誤的參數"},
        {0x8306, "Invalid PKCS11 version.", "無效的PKCS11版本"},
        {0x8307, "Buffer is too small.", "暫存區太小"},
        {0x8308, "Object is not found.", "未找到物件"},
        {0x8309, "PKCS11 function failed.", "PKCS11功能失敗"},
        {0x830A, "Failed to get slot list.", "取得SLOT列表失敗"},
        {0x830B, "Failed to get slot info.", "取得SLOT資訊錯誤"},
        {0x830C, "Failed to get token info.", "取得TOKEN資訊錯誤"},
        {0x830D, "Failed to create object.", "新增物件失敗"},
        {0x830E, "Failed to set attribute.", "設定屬性失敗"},
        {0x830F, "Failed to get attribute.", "取得屬性失敗"},
        {0x86101001, "wrong to-be-signed data format.", "待簽資料輸入格式錯誤"},
        {0x86101002, "wrong PIN format.", "PIN碼輸入格式錯誤"},
        {0x86101003, "wrong nonce format.", "Nonce輸入錯誤"},
        {0x86101004, "wrong AAData format.", "AAData 輸入錯誤"},
        {0x86102001, "Failed to initialize card.", "初始化卡片錯誤"},
        {0x86103001, "Failed to read certificate in card.", "讀取卡片憑證錯誤"},
        {0x86103002, "Failed to sign.", "簽章錯誤"},
        {0x86103003, "Failed to get card data.", "讀取卡片錯誤"},
        {0x86104001, "Card type is not supported.", "不支援的卡片種類"},
        {0x86200001, "providerName error.", "CryptoAPI ProviderName參數錯誤"},
        {0x86200002, "containerName error.", "CryptoAPI CotainerName參數錯誤"},
        {0x86200003, "wrong KeyHash format.", "KeyHash輸入格式錯誤"},
        {0x86200004, "KeyHash mismatch.", "KeyHash值比對錯誤"},
        {0x86200005, "Failed to open certificate store.", "開啟憑證庫錯誤"},
        {0x86200006, "Failed to find certificate in certificate store.", "無法在憑證庫中找到欲找的憑證"},
        {0x86200007, "Failed to aquire CryptoAPI context.", "取得CryptoAPI context錯誤"},
        {0xE6000006, "Failed to encrypt enveloped data.", "Enveloped data加密失敗"},
        {0xE600000E, "Enveloped data is not set.", "尚未設定enveloped data值"},
        {0xE6000011, "Failed to decrypt enveloped data.", "Enveloped data解密失敗"},
        {0xE6000025, "No matched certificate found in card.", "在IC card 中找不到對應的加密憑證"},
        {0xE6000029, "Wrong PIN length.", "PIN碼長度錯誤"},
        {0xE600100A, "Failed to read encrypted certificate.", "讀取加密憑證失敗"},
        {0x84000001, "Certificate is not set.", "尚未設定憑證"},
        {0x84000002, "Input is not certificate.", "輸入並不是憑證資料"},
        {0x84000008, "Unsupported attribute value type.", "不支援的Subject Directory Attribute 的 OID"},
        {0x81000001, "Failed to get system directory.", "存取系統資料夾路徑失敗"},
        {0x81000002, "Failed to get windows directory.", "存取Windows資料夾路徑失敗"},
        {0x81000003, "Failed to get file name.", "未提供欲查詢的檔案名稱"},
        {0x81000004, "Failed to get file version info.", "呼叫GetFileVersionInfo函式失敗"},
        {0x81000005, "VerQueryValue error.", "呼叫GetFileVersionInfo函式失敗"},
        {0x81000006, "Failed to get file version.", "找不到元件或該元件無版本資訊"},
        {0x89A00001, "Failed to load cryptdlg.dll.", "載入cryptdlg.dll失敗"},
        {0x89A00002, "Failed to open MY system store.", "開啟個人憑證儲存區失敗"},
        {0x89A00003, "GetProcAddress error.", "執行GetProcAddress失敗"},
        {0x89A00004, "CertSelectCertificate error.", "執行CertSelectCertificate失敗"},
        {0x89A00005, "Failed to get length of CRYPT_KEY_PROV_INFO.",
         "執行CertGetCertificateContextProperty，讀取CRYPT_KEY_PROV_INFO時，詢問長度失敗"},
        {0x89A00006, "Failed to get CRYPT_KEY_PROV_INFO.",
         "執行CertGetCertificateContextProperty，讀取CRYPT_KEY_PROV_INFO時失敗"},
        {0x89A00007, "Failed to allocate memory.", "配置記憶體失敗"},
        {0x89A00008, "CONVTARRAYUI1 error.", "將輸入參數轉換成byte array時失敗"},
        {0x89A00009, "Invalid SHA1 value.", "無效的SHA1雜湊值(可能是長度不為20bytes)"},
        {0x89A0000A, "Certificate is not found.", "找不到憑證"},
        {0x89A0000B, "Invalid hex string length.", "Hex字串長度不為偶數"},
        {0x89A0000C, "Invalid hex string character.", "Hex字串包含不合法字元"},
        {0x89A0000D, "Invalid key usage filter format.",
         "selectCertFromMYSystemStoreByDlgEx的keyUsageFilter參數格式錯誤"},
        {0x89A0000E, "CryptAcquireContext error.", "執行CryptAcquireContext時失敗"},
        {0x89A0000F, "CryptCreateHash error.", "執行CryptCreateHash時失敗"},
        {0x89A00010, "CryptHashData error.", "執行CryptHashData時失敗"},
        {0x89A00011, "CryptGetHashParam error.", "執行CryptGetHashParam讀取HP_HASHVAL時失敗"},
    };
    // The table is searched from the top, so its order does not matter as long as no code is
    // entered twice.
    for (const Entry& e : kTable)
        if (e.Code == code) return langId == 0x409 ? e.En : e.Zh;
    return {};
}

X509Ptr ParseCertificate(const Bytes& der) {
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a local copy
    // and not the vector's own pointer.
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The UTF-8 step between is wiped too.
std::string AnsiPin(const vkr::com::BSTR& pin) {
    // The PIN passes through UTF-8 because the Big5 conversion starts from there. Only the
    // intermediate string is wiped here; the returned one still holds the PIN.
    std::string utf8 = vkr::com::Utf16ToUtf8(pin);
    std::string ansi = vkr::Utf8ToBig5(utf8);
    Wipe(utf8);
    return ansi;
}

} // namespace vsc
