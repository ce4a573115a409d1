/*
 * Keeps one value in four parallel forms (bytes, text, hexadecimal, Base64) and, apart from that,
 * the facts of a certificate picked from the user's store. The data setters go through SetDecoded,
 * which clears the forms, takes the bytes and lets Fill write the four together, so the getters
 * agree with each other. The pick can first narrow the store's entries with a key-usage filter and
 * then asks the current chooser. Methods answer S_OK even on failure: the outcome is in rcode, and
 * a null rcode or out pointer is accepted.
 */
#include "native/signing/Utility.h"

#include "native/signing/CardChooser.h"
#include "native/signing/icclibP11.h"

#include <openssl/x509v3.h>

#include <cstdio>

namespace vsc {

using namespace vkr::com;

namespace {

// Bit is the usage's place in the 16-bit value that Passes builds from the certificate: the first
// byte of the bit string is the low byte, the second the high one. So "do", the top bit of the
// second byte, is 0x80 << 8 = 0x8000.
struct UsageCode {
    const char* Code;
    std::uint16_t Bit;
};
const UsageCode kUsageCodes[] = {{"ds", 0x80}, {"nr", 0x40}, {"ke", 0x20}, {"de", 0x10},  {"ka", 0x08},
                                 {"ks", 0x04}, {"cs", 0x02}, {"eo", 0x01}, {"do", 0x8000}};

// Exact and case-sensitive. An empty string matches no code, which is how ValidFilter turns down
// an empty part.
bool IsCode(const std::string& s) {
    for (const UsageCode& c : kUsageCodes)
        if (s == c.Code) return true;
    return false;
}

CertChooser& Chooser() {
    static CertChooser c = ChooseCertInDialog;
    return c;
}

// A character that is no hexadecimal digit counts as 0, so the conversion cannot fail: "G1"
// becomes the byte 0x01.
int HexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

} // namespace

// Splits at the one joiner in use and tests each part. "ds|ke" gives "ds" and "ke" and is valid;
// "ds|" ends in an empty part and is not; a filter that mixes "|" and "&" is refused at once.
bool KeyUsageUtil::ValidFilter(const std::string& filter) {
    const bool any = filter.find('|') != std::string::npos, all = filter.find('&') != std::string::npos;
    if (filter.empty() || (any && all)) return false;
    const char joiner = any ? '|' : '&';
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = filter.find(joiner, pos);
        if (!IsCode(filter.substr(pos, end == std::string::npos ? std::string::npos : end - pos)))
            return false;
        if (end == std::string::npos) return true;
        pos = end + 1;
    }
}

bool KeyUsageUtil::Passes(const std::string& filter, bool hasKeyUsage, std::uint16_t usage) {
    if (!hasKeyUsage) return true;
    std::uint16_t wanted = 0;
    // A plain substring search is enough after ValidFilter: a joiner stands between codes, so no
    // match can span two of them. "ds|ke" gives wanted = 0x80 | 0x20 = 0xA0; a usage of 0x80
    // passes it, but fails "ds&ke".
    for (const UsageCode& c : kUsageCodes)
        if (filter.find(c.Code) != std::string::npos) wanted |= c.Bit;
    if (filter.find('|') != std::string::npos) return (usage & wanted) != 0;
    return (usage & wanted) == wanted;
}

bool KeyUsageUtil::Passes(const std::string& filter, X509* cert) {
    int crit = 0;
    auto* bits = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(cert, NID_key_usage, &crit, nullptr));
    // A null result counts as a certificate without key usage, which passes.
    if (!bits) return Passes(filter, false, 0);
    std::uint16_t usage = 0;
    const int n = ASN1_STRING_length(bits);
    const unsigned char* d = ASN1_STRING_get0_data(bits);
    if (n > 0) usage = d[0];
    // The second byte is often left out of the encoding, hence the length test. Bytes 0x08 0x80
    // become 0x8008, "ka" with "do".
    if (n > 1) usage |= static_cast<std::uint16_t>(d[1] << 8);
    ASN1_BIT_STRING_free(bits);
    return Passes(filter, true, usage);
}

// Hands the replaced chooser back so that the caller can restore it. An empty chooser may be set:
// the pick then ends as if the user had cancelled.
CertChooser SetCertChooser(CertChooser chooser) {
    CertChooser old = std::move(Chooser());
    Chooser() = std::move(chooser);
    return old;
}

int ChooseCertInDialog(const std::string& title, const std::vector<StoreEntry>& certs) {
    std::vector<std::string> names;
    // Each entry adds a name, an empty one if its certificate does not parse, because the returned
    // index must fit certs.
    for (const StoreEntry& e : certs) {
        X509Ptr x = ParseCertificate(e.CertDer);
        char name[512] = {};
        if (x) X509_NAME_oneline(X509_get_subject_name(x.get()), name, sizeof name);
        names.push_back(name);
    }
    return vkr::card::ChooseFromList("CertChooser", title, "", names);
}

// ------------------------------------------------------------------ CUtility

HRESULT CUtility::Copy(const Variant& field, Variant* out) {
    if (out) *out = field;
    return S_OK;
}

void CUtility::Clear() {
    base64Data_ = hexData_ = data_ = textData_ = Variant::Empty();
}

void CUtility::Fill(const Bytes& bytes) {
    data_ = Variant::Bytes(bytes);
    textData_ = Variant::Text(
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    hexData_ = Variant::Text(Utf8ToUtf16(Hex(bytes)));
    base64Data_ = Variant::Text(Base64::Encode(bytes));
}

HRESULT CUtility::get_varData(Variant* out) {
    return Copy(data_, out);
}
HRESULT CUtility::get_bstrHexData(Variant* out) {
    return Copy(hexData_, out);
}
HRESULT CUtility::get_bstrBase64Data(Variant* out) {
    return Copy(base64Data_, out);
}
HRESULT CUtility::get_bstrData(Variant* out) {
    return Copy(textData_, out);
}
HRESULT CUtility::get_ProviderType(Variant* out) {
    return Copy(providerType_, out);
}
HRESULT CUtility::get_KeyHash(Variant* out) {
    return Copy(keyHash_, out);
}
HRESULT CUtility::get_ProviderName(Variant* out) {
    return Copy(providerName_, out);
}
HRESULT CUtility::get_ContainerName(Variant* out) {
    return Copy(containerName_, out);
}
HRESULT CUtility::get_KeySpec(Variant* out) {
    return Copy(keySpec_, out);
}
HRESULT CUtility::get_bstrFileVersion(Variant* out) {
    return Copy(fileVersion_, out);
}

// Clear runs before the bytes are taken, so after a failure the old value is gone and the four
// forms are empty. decode is a plain function pointer, so the lambdas passed in cannot capture,
// and it has no way to report an error.
HRESULT CUtility::SetDecoded(const Variant& v, std::int32_t* rcode, Bytes (*decode)(const Bytes&)) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    Clear();
    Bytes b;
    *rcode = static_cast<std::int32_t>(CONVTARRAYUI1(v, b));
    if (*rcode == 0) Fill(decode(b));
    return S_OK;
}

HRESULT CUtility::SetData(const Variant& v, std::int32_t* rcode) {
    return SetDecoded(v, rcode, [](const Bytes& b) { return b; });
}

HRESULT CUtility::SetBase64Data(const Variant& v, std::int32_t* rcode) {
    return SetDecoded(v, rcode, [](const Bytes& b) { return Base64::Decode(b.data(), b.size()); });
}

// Reads two characters per byte and drops a last single one: "4A6" gives only 4 * 16 + 10 = 0x4A.
HRESULT CUtility::SetHexData(const Variant& v, std::int32_t* rcode) {
    return SetDecoded(v, rcode, [](const Bytes& text) {
        Bytes b;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            b.push_back(static_cast<std::uint8_t>(HexValue(text[i]) * 16 + HexValue(text[i + 1])));
        return b;
    });
}

HRESULT CUtility::SelectCertFromMYSystemStoreByDlg(std::int32_t filterEnabled, const Variant& filter,
                                                   std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    auto done = [&](std::uint32_t code) {
        *rcode = static_cast<std::int32_t>(code);
        return S_OK;
    };
    std::vector<StoreEntry> entries;
    std::uint32_t err = 0;
    if (!OpenStore(entries, err)) {
        char text[64];
        std::snprintf(text, sizeof text, "Error in open,code=%x", err);
        ShowMessageBox(text, "Error");
        return done(0x89A00002);
    }
    if (filterEnabled != 0) {
        Bytes f;
        if (CONVTARRAYUI1(filter, f) != 0) return done(0x89A00008);
        // The text ends at the first zero byte, so a filter passed with its terminator is still
        // valid.
        const std::string text(f.begin(), std::find(f.begin(), f.end(), 0));
        if (!KeyUsageUtil::ValidFilter(text)) return done(0x89A0000D);
        std::vector<StoreEntry> passing;
        for (StoreEntry& e : entries) {
            X509Ptr x = ParseCertificate(e.CertDer);
            // With the filter on, a certificate that does not parse is dropped; with it off, it
            // stays in the list.
            if (x && KeyUsageUtil::Passes(text, x.get())) passing.push_back(std::move(e));
        }
        entries = std::move(passing);
    }
    // An empty list gives the same code as a cancelled choice, and no window opens.
    const int pick = entries.empty() || !Chooser() ? -1 : Chooser()("select one certificate", entries);
    if (pick < 0 || pick >= static_cast<int>(entries.size())) return done(0x89A00004);
    const StoreEntry& e = entries[static_cast<std::size_t>(pick)];
    providerType_ = Variant::Int(kStoreProviderType);
    providerName_ = Variant::Text(Utf8ToUtf16(kStoreProviderName));
    containerName_ = Variant::Text(Utf8ToUtf16(e.Name));
    keySpec_ = Variant::Int(kStoreKeySpec);
    if (e.KeyHash.size() != 20) {
        ShowMessageBox("Fail to get key hash", "Error");
        return done(0x89A00009);
    }
    keyHash_ = Variant::Bytes(e.KeyHash);
    return done(0);
}

// Programs of this system carry no version resources to read.
HRESULT CUtility::GetFileVersion(const BSTR& fileName, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    // rcode is never 0 here: the empty text is the only version a caller gets.
    fileVersion_ = Variant::Text(u"");
    *rcode = static_cast<std::int32_t>(fileName.empty() ? 0x81000003 : 0x81000006);
    return S_OK;
}

HRESULT CUtility::CheckSCEnv(std::int32_t* rcode) {
    if (rcode) *rcode = static_cast<std::int32_t>(icclibP11::CheckSmartCardService());
    return S_OK;
}

HRESULT CUtility::GetErrorMessage(std::uint32_t code, Variant* out) {
    // The member starts as 0x401, so until SetDisplayLang(1) is called the texts are those of
    // 0x404.
    std::string text = ErrorText(code, displayLanguage_ == 0x409 ? 0x409 : 0x404);
    if (text.empty()) text = "Unknown Error Message";
    if (out) *out = Variant::Text(Utf8ToUtf16(text));
    return S_OK;
}

HRESULT CUtility::SetDisplayLang(std::uint32_t lang) {
    displayLanguage_ = lang == 1 ? 0x409 : 0x404;
    return S_OK;
}

} // namespace vsc
