/*
 * Recognises the smart card in a reader by its ATR and signs data with the card's RSA key through
 * a PKCS#11 module loaded at run time. Detection is separate from signing: it uses PC/SC only and
 * names the module that suits the card, which a caller can hand to Open. A session has to be
 * opened first, then a signing certificate found, and only then can data be signed, because the
 * certificate's ID selects the private key. The signed result is either a length-prefixed record
 * in a MIME text or a base64 PKCS#7 structure. The session keeps the last PKCS#11 result in last_,
 * and closing it drops the certificate and key ID as well.
 */
#include "native/notarel/CardSession.h"

#include "native/signing/SignedData.h"
#include "native/signing/icclibP11.h"
#include "platform/win/Paths.h"

#include <dlfcn.h>
#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <cstring>

namespace notarel {

namespace {

// The six PC/SC functions of a detection, bound afresh each time.
struct PcscFunctions {
    // A pointer left null means the library lacks that function; DetectCard tests all of them
    // before the first call.
    LONG (*Establish)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT) = nullptr;
    LONG (*List)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD) = nullptr;
    LONG (*Connect)(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE, LPDWORD) = nullptr;
    LONG (*GetAttrib)(SCARDHANDLE, DWORD, LPBYTE, LPDWORD) = nullptr;
    LONG (*Disconnect)(SCARDHANDLE, DWORD) = nullptr;
    LONG (*Release)(SCARDCONTEXT) = nullptr;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The eight historical bytes of the type 1 card, from its setting.
bool Type1History(Bytes& out) {
    // Without this setting, or with one that is not exactly 16 hex digits, no card is recognised
    // as type 1.
    std::string hex = vkr::GetEnv("VKR_MELVO_ATR_HISTORY");
    if (hex.size() != 16) return false;
    out.clear();
    for (std::size_t i = 0; i < 16; i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        // out may already hold some bytes here, so it is only meaningful when the result is true.
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool StartsWith(const Bytes& atr, std::initializer_list<std::uint8_t> prefix) {
    // The size test must come first, as std::equal would read past the end of a shorter ATR.
    return atr.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), atr.begin());
}

} // namespace

// Returns the card type (0, 1 or 2) and sets module, or returns -3 and leaves module as it was.
// Bytes after the compared ones are ignored.
int CardTypeOfAtr(const Bytes& atr, std::string& module) {
    Bytes history;
    // Sixteen bytes are compared, eight fixed ones and eight from the setting, so a shorter ATR is
    // turned away before atr[2] and atr[3] are read.
    if (atr.size() >= 16 && Type1History(history)) {
        // Bytes three and four are not compared.
        Bytes want = {0x3B, 0xB8, atr[2], atr[3], 0x81, 0x31, 0xFA, 0x52};
        want.insert(want.end(), history.begin(), history.end());
        if (std::equal(want.begin(), want.end(), atr.begin())) {
            module = "MelvoPKCS11.dll";
            return 1;
        }
    }
    if (StartsWith(atr, {0x3B, 0xB7, 0x94, 0x00, 0x81, 0x31, 0xFE, 0x65, 0x53, 0x50, 0x4B, 0x32, 0x33, 0x90,
                         0x00, 0xD1})) {
        module = "MelvoPKCS11.dll";
        return 0;
    }
    if (StartsWith(atr, {0x3B, 0xD7, 0x13, 0x00, 0x40, 0x3A, 0x57, 0x69, 0x6E, 0x43, 0x61, 0x72, 0x64})) {
        module = "dccrypto.dll";
        return 2;
    }
    return -3;
}

// The result is also stored in card.Type. -1 means the PC/SC library did not load, -4 that it
// lacks a function, -2 that no ATR could be read, and -3 that the ATR is unknown.
int DetectCard(DetectedCard& card) {
    card = DetectedCard{};
    void* lib = dlopen(vkr::card::PcscLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return card.Type = -1;
    PcscFunctions f;
    f.Establish = reinterpret_cast<decltype(f.Establish)>(dlsym(lib, "SCardEstablishContext"));
    f.List = reinterpret_cast<decltype(f.List)>(dlsym(lib, "SCardListReaders"));
    f.Connect = reinterpret_cast<decltype(f.Connect)>(dlsym(lib, "SCardConnect"));
    f.GetAttrib = reinterpret_cast<decltype(f.GetAttrib)>(dlsym(lib, "SCardGetAttrib"));
    f.Disconnect = reinterpret_cast<decltype(f.Disconnect)>(dlsym(lib, "SCardDisconnect"));
    f.Release = reinterpret_cast<decltype(f.Release)>(dlsym(lib, "SCardReleaseContext"));
    if (!f.Establish || !f.List || !f.Connect || !f.GetAttrib || !f.Disconnect || !f.Release) {
        dlclose(lib);
        return card.Type = -4;
    }
    // This stays the answer unless every step down to the ATR succeeds.
    int result = -2;
    SCARDCONTEXT ctx = 0;
    if (f.Establish(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) == SCARD_S_SUCCESS) {
        DWORD len = 0;
        // The first call only asks for the length of the reader list, the second fills the buffer.
        if (f.List(ctx, nullptr, nullptr, &len) == SCARD_S_SUCCESS && len > 0) {
            // The extra zero byte guarantees an end for the walk below.
            std::string readers(len + 1, '\0');
            if (f.List(ctx, nullptr, readers.data(), &len) == SCARD_S_SUCCESS) {
                readers.resize(std::min<std::size_t>(len, readers.size()));
                SCARDHANDLE h = 0;
                bool connected = false;
                // The list is a row of zero-terminated names closed by an empty one. For
                // "A\0B\0\0" p goes 0, 2, 4 and stops at the empty name. The walk ends at the
                // first reader that lets itself be connected; later ones are not tried.
                for (std::size_t p = 0; p < readers.size() && readers[p] != '\0' && !connected;) {
                    std::string name(readers.c_str() + p);
                    DWORD protocol = 0;
                    connected =
                        f.Connect(ctx, name.c_str(), SCARD_SHARE_SHARED,
                                  SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &h, &protocol) == SCARD_S_SUCCESS;
                    p += name.size() + 1;
                }
                if (connected) {
                    Bytes atr(32);
                    DWORD n = static_cast<DWORD>(atr.size());
                    bool have =
                        f.GetAttrib(h, SCARD_ATTR_ATR_STRING, atr.data(), &n) == SCARD_S_SUCCESS && n > 0;
                    // The card is left as it is, without a reset, so other programs sharing it are
                    // not disturbed.
                    f.Disconnect(h, SCARD_LEAVE_CARD);
                    if (have) {
                        atr.resize(std::min<std::size_t>(n, atr.size()));
                        result = CardTypeOfAtr(atr, card.Module);
                    }
                }
            }
        }
        f.Release(ctx);
    }
    // The pointers in f lead into this library, so it is closed only after the context has been
    // released.
    dlclose(lib);
    if (result < 0) card.Module.clear();
    return card.Type = result;
}

// Writes the number of digits as two characters, then the digits: 1234 becomes "041234", and 5
// becomes "015". A reader of the record can so tell where the length ends and the data begins.
std::string FormatLengthPrefix(std::size_t length) {
    std::string digits = std::to_string(length);
    std::string count = std::to_string(digits.size());
    if (count.size() < 2) count.insert(0, 1, '0');
    return count + digits;
}

Bytes SignedRecord(const Bytes& data, const Bytes& signature, const Bytes& cert) {
    Bytes out;
    // The certificate is written twice on purpose of the layout: data, signature, certificate,
    // certificate, each behind its own length prefix.
    for (const Bytes* item : {&data, &signature, &cert, &cert}) {
        std::string prefix = FormatLengthPrefix(item->size());
        out.insert(out.end(), prefix.begin(), prefix.end());
        out.insert(out.end(), item->begin(), item->end());
    }
    return out;
}

std::string SignedRecordText(const Bytes& record) {
    std::string text = "MIME-Version: 1.0\r\nContent-Type: application/x-cvscef\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string b64 = Base64Encode(record);
    // Lines hold 76 characters, the MIME limit for base64. The last line may be shorter and still
    // ends in CRLF: 100 characters make lines of 76 and 24.
    for (std::size_t p = 0; p < b64.size(); p += 76)
        text += b64.substr(p, 76) + "\r\n";
    return text;
}

// ------------------------------------------------------------ CardSession

CardSession::~CardSession() {
    // The module is not finalised here, since C_Finalize acts on the whole process and would end
    // other sessions using the same module.
    Close(false);
}

void CardSession::Unload(bool finalize) {
    // fn_ points into the loaded module, so C_Finalize has to run before dlclose, and both
    // pointers are cleared afterwards.
    if (fn_ && finalize) fn_->C_Finalize(nullptr);
    if (module_) dlclose(module_);
    module_ = nullptr;
    fn_ = nullptr;
    initialisedHere_ = false;
}

void CardSession::Close(bool finalize) {
    // The session is closed while fn_ is still valid. Without an open session last_ is left alone,
    // and calling this twice does no harm.
    if (fn_ && session_) last_ = fn_->C_CloseSession(session_);
    session_ = 0;
    Unload(finalize);
    cert_.clear();
    keyId_.clear();
}

// Loads the module, initialises it, opens a session on the first slot with a token and logs in.
// Returns kOpened or a code for the step that failed; last_ then holds the PKCS#11 result where
// one was obtained.
int CardSession::Open(const std::string& pin, const std::string& moduleName, bool verifyPin) {
    Close(false);
    module_ = dlopen(vkr::card::Pkcs11ModulePath(moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) return kNoModule;
    // A failure after the module was initialised here finalises it again; a
    // module another session of this process initialised stays as it is.
    auto fail = [this](int code) {
        Unload(initialisedHere_);
        return code;
    };
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module_, "C_GetFunctionList"));
    if (!getList) return fail(kNoGetFunctionList);
    if ((last_ = getList(&fn_)) != CKR_OK || !fn_) {
        fn_ = nullptr;
        return fail(kGetFunctionListFailed);
    }
    last_ = fn_->C_Initialize(nullptr);
    // Another part of the process may have initialised the module already; that counts as success,
    // but initialisedHere_ then stays false.
    if (last_ != CKR_OK && last_ != CKR_CRYPTOKI_ALREADY_INITIALIZED) return fail(kInitializeFailed);
    initialisedHere_ = last_ == CKR_OK;
    // Only a slot the module lists with a token is used.
    CK_ULONG count = 0;
    // The count covers slots without a token too, so it is an upper bound for the second call,
    // which lists only slots with one.
    if ((last_ = fn_->C_GetSlotList(CK_FALSE, nullptr, &count)) != CKR_OK) return fail(kSlotListFailed);
    // At least one element keeps slots.data() a usable buffer when the count is 0.
    std::vector<CK_SLOT_ID> slots(std::max<CK_ULONG>(count, 1));
    CK_ULONG withToken = slots.size();
    if ((last_ = fn_->C_GetSlotList(CK_TRUE, slots.data(), &withToken)) != CKR_OK || withToken == 0)
        return fail(kSlotListFailed);
    if ((last_ = fn_->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION | 1, nullptr, nullptr,
                                    &session_)) != CKR_OK) {
        session_ = 0;
        return fail(kOpenSessionFailed);
    }
    auto login = [&] {
        return fn_->C_Login(session_, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())),
                            pin.size());
    };
    last_ = login();
    // A module that is already logged in has not checked this PIN. When the caller wants it
    // verified, the user is logged out and the login repeated; otherwise the existing login is
    // accepted.
    if (last_ == CKR_USER_ALREADY_LOGGED_IN && verifyPin) {
        fn_->C_Logout(session_);
        last_ = login();
    }
    if (last_ == CKR_OK || last_ == CKR_USER_ALREADY_LOGGED_IN) return kOpened;
    int code = last_ == CKR_PIN_LOCKED                                      ? kPinLocked
               : (last_ == CKR_PIN_INCORRECT || last_ == CKR_PIN_LEN_RANGE) ? kPinIncorrect
                                                                            : kLoginFailed;
    // The session is closed by hand because fail finalises only a module initialised here;
    // elsewhere the session would stay open. The result is not stored, so last_ still tells why
    // the login failed.
    fn_->C_CloseSession(session_);
    session_ = 0;
    return fail(code);
}

// Asks the module for the session's state. If that fails, the session is closed and the module
// finalised and unloaded, so Open must be called again.
bool CardSession::IsAlive() {
    if (!fn_ || !session_) return false;
    CK_SESSION_INFO info{};
    if ((last_ = fn_->C_GetSessionInfo(session_, &info)) == CKR_OK) return true;
    Close(true);
    return false;
}

namespace {

bool Attribute(CK_FUNCTION_LIST* fn, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type,
               Bytes& v, CK_RV& last) {
    CK_ATTRIBUTE a{type, nullptr, 0};
    // The first call has no buffer and only obtains the length. A value the module will not give
    // is reported with a special length, which must not reach assign.
    if ((last = fn->C_GetAttributeValue(s, obj, &a, 1)) != CKR_OK ||
        a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    v.assign(a.ulValueLen, 0);
    a.pValue = v.data();
    return (last = fn->C_GetAttributeValue(s, obj, &a, 1)) == CKR_OK;
}

} // namespace

// Takes the first certificate that may sign data and may not sign other certificates, and keeps it
// with its ID for Signature. Returns 0 when found, else -1; last_ can then still be CKR_OK, as
// when the list simply ended.
int CardSession::FindSigningCert() {
    if (!fn_ || !session_) return -1;
    CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
    CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls}};
    if ((last_ = fn_->C_FindObjectsInit(session_, tmpl, 1)) != CKR_OK) return -1;
    int result = -1;
    for (;;) {
        CK_OBJECT_HANDLE obj = 0;
        CK_ULONG found = 0;
        if ((last_ = fn_->C_FindObjects(session_, &obj, 1, &found)) != CKR_OK || found == 0) break;
        Bytes value;
        // An unreadable value ends the whole search, while an unsuitable certificate is only
        // passed over.
        if (!Attribute(fn_, session_, obj, CKA_VALUE, value, last_)) break;
        CertSummary summary;
        summary.Load(value);
        if ((summary.KeyUsage & kKeyCertSign) || !(summary.KeyUsage & kDigitalSignature)) continue;
        Bytes id;
        if (!Attribute(fn_, session_, obj, CKA_ID, id, last_)) break;
        cert_ = std::move(value);
        keyId_ = std::move(id);
        result = 0;
        break;
    }
    // The search is ended in every case, so that the next one can start.
    CK_RV fin = fn_->C_FindObjectsFinal(session_);
    // A search that did not end properly counts as failed, so the certificate just stored is
    // dropped again.
    if (result == 0 && fin != CKR_OK) {
        last_ = fin;
        cert_.clear();
        keyId_.clear();
        return -1;
    }
    return result;
}

// Needs an open session and a certificate from FindSigningCert. The private key is the RSA key
// with the same CKA_ID as that certificate.
bool CardSession::Signature(const Bytes& data, Bytes& signature) {
    if (!fn_ || !session_ || cert_.empty()) return false;
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_KEY_TYPE kt = CKK_RSA;
    CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls},
                           {CKA_KEY_TYPE, &kt, sizeof kt},
                           {CKA_ID, keyId_.data(), keyId_.size()}};
    if ((last_ = fn_->C_FindObjectsInit(session_, tmpl, 3)) != CKR_OK) return false;
    CK_OBJECT_HANDLE key = 0;
    CK_ULONG found = 0;
    CK_RV rv = fn_->C_FindObjects(session_, &key, 1, &found);
    // The search is ended before its result is judged, since an active search would block the next
    // C_FindObjectsInit on this session.
    CK_RV fin = fn_->C_FindObjectsFinal(session_);
    if ((last_ = rv) != CKR_OK || (last_ = fin) != CKR_OK || found == 0) return false;

    CK_MECHANISM sha1{CKM_SHA_1, nullptr, 0};
    if ((last_ = fn_->C_DigestInit(session_, &sha1)) != CKR_OK) return false;
    unsigned char digest[20];
    CK_ULONG dlen = sizeof digest;
    if ((last_ = fn_->C_Digest(session_, const_cast<unsigned char*>(data.data()), data.size(), digest,
                               &dlen)) != CKR_OK ||
        dlen != sizeof digest)
        return false;
    Bytes info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    // CKM_RSA_PKCS only pads what it is given, so the hash has to be wrapped here: 15 bytes of
    // SHA-1 DigestInfo header and 20 of digest make 35 bytes to sign.
    info.insert(info.end(), digest, digest + sizeof digest);

    CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
    if ((last_ = fn_->C_SignInit(session_, &rsa, key)) != CKR_OK) return false;
    // The buffer is as long as the key's signature, whatever the key size.
    CK_ULONG slen = 0;
    // Asking for the length with a null buffer leaves the signing operation active, so the second
    // C_Sign needs no new C_SignInit.
    if ((last_ = fn_->C_Sign(session_, info.data(), info.size(), nullptr, &slen)) != CKR_OK || slen == 0)
        return false;
    signature.assign(slen, 0);
    if ((last_ = fn_->C_Sign(session_, info.data(), info.size(), signature.data(), &slen)) != CKR_OK)
        return false;
    // The module reports the length really written, which may be less than the length it
    // announced.
    signature.resize(slen);
    return true;
}

// text is assigned only on success; after a failure it keeps its old content.
bool CardSession::SignRecord(const Bytes& data, std::string& text) {
    Bytes signature;
    if (!Signature(data, signature)) return false;
    text = SignedRecordText(SignedRecord(data, signature, cert_));
    return true;
}

bool CardSession::SignPkcs7(const Bytes& data, std::string& text) {
    Bytes signature, der;
    // The signature must exist before the structure is built around it; a failure of either step
    // leaves text unchanged. Unlike SignRecord, the result is bare base64 without MIME headers.
    if (!Signature(data, signature) || !vsc::BuildSignedData(data, cert_, signature, der)) return false;
    text = Base64Encode(der);
    return true;
}

} // namespace notarel
