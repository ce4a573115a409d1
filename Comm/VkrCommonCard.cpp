/*
 * Converts between bytes and Base64, with strings used as byte buffers, and reads the card
 * holder's ID through the PKI client. B64EnDecode loads a file or takes its argument as the data,
 * hands it to Encode or Decode, and returns the result or writes it out. transB64Code is a
 * separate pass over finished Base64. chkCaPW stands apart: CreateCertInfo comes before the ID and
 * error details are read, DestroyCertInfo after.
 */
#include "Comm/VkrCommonCard.h"

#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonExec.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Registry.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Three bytes form 24 bits, cut into four 6-bit indexes from the top: "Man" (77, 97, 110) gives
// 19, 22, 5, 46, which is "TWFu".
std::string Encode(const std::string& in) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the cast, a Big5 byte above 127 could be negative and its sign bits would overwrite
    // the rest of the group.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    for (; i + 3 <= in.size(); i += 3) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s = 18; s >= 0; s -= 6)
            out += kAlphabet[(v >> s) & 63];
    }
    if (in.size() - i == 1) {
        unsigned v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (in.size() - i == 2) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// acc is never cleared: old bits shift out at the top and the mask takes the eight wanted. "TQ=="
// gives 19 and 16, so acc is 1232, and 1232 >> 4 is 77, "M"; the four bits left over are dropped.
std::string Decode(const std::string& in) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        if (c == '=') break;
        const int v = vkr::Base64Value(c);
        if (v < 0) continue; // line breaks and blanks
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace

std::string chkCaPW() {
    std::string result;
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (reg.OpenKey("\\SOFTWARE\\Quvo\\VKR", true) && reg.ReadString("CheckTWCACom") != "Yes") {
            // The signature wrapper and the PKI client whose classes the
            // programs create; the mark is written only once both are
            // registered, so a failed registration is tried again next time.
            const bool wrapper = CheckCom("Notarel.dll");
            const bool client = wrapper && CheckCom("VortakSecurityClient.dll");
            if (client) reg.WriteString("CheckTWCACom", "Yes");
        }
    } catch (const EVkrCancel&) {
        // A cancel must reach the caller; other registration errors are dropped so that the card
        // is still read.
        throw;
    } catch (...) {
    }
    CreateCertInfo();
    result = vkr::Utf8ToBig5(vkr::com::Utf16ToUtf8(GetCertSID()));
    if (result.empty())
        MessageDlg(vkr::B5("工商憑證驗證時,發生錯誤 : ") + GetSARVErrorCode() + GetSARVErrorMsg(), mtError,
                   mbOK, 0);
    DestroyCertInfo();
    return result;
}

std::string B64EnDecode(const std::string& isSou, const std::string& isDes, int iiEnDe, int iiType,
                        bool ibDelete) {
    std::string data;
    const fs::path source(vkr::Big5ToUtf8(isSou));
    std::error_code ec;
    if (iiType == 0) {
        // A missing source gives an empty result and leaves the target untouched; a source that
        // exists but cannot be opened raises EFileErr below.
        if (!fs::exists(source, ec)) return {};
        std::ifstream in(source, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in && !in.eof()) throw EFileErr(vkr::B5("無法讀取檔案：") + isSou);
        data = ss.str();
    } else {
        data = isSou;
    }
    std::string result = iiEnDe == 0 ? Encode(data) : Decode(data);
    if (!isDes.empty()) {
        const fs::path target(vkr::Big5ToUtf8(isDes));
        fs::remove(target, ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << result << "\r\n";
        out.flush();
        if (!out) throw EFileErr(vkr::B5("無法寫入檔案：") + isDes);
        result = isDes;
    }
    // Reached only after a successful write, since a failed one has already thrown and kept the
    // source.
    if (ibDelete && iiType == 0 && fs::exists(source, ec)) fs::remove(source, ec);
    return result;
}

// "%" is not escaped, so a second pass changes nothing: "a+/" becomes "a%2B%2F" and stays so.
std::string transB64Code(const std::string& intStr) {
    std::string out;
    out.reserve(intStr.size());
    for (char c : intStr) {
        switch (c) {
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case '+':
            out += "%2B";
            break;
        case '/':
            out += "%2F";
            break;
        case '=':
            out += "%3D";
            break;
        default:
            out += c;
        }
    }
    return out;
}
