/*
 * Works with smart cards on two levels: PC/SC, bound at run time, tells which readers there are
 * and which hold a card, and a PKCS#11 module does the sessions, logins, certificate reads and key
 * operations. The module handle, function list and slot table are shared by the calls, so the
 * order is OpenModule (or a slot search, which calls it), OpenSession, the card work,
 * CloseSession, CloseModule. Slots, keys and certificates are numbered from 1. Functions that fill
 * a buffer give the needed length when the buffer is null.
 */
#include "native/signing/icclibP11.h"

#include "native/signing/CardChooser.h"

#include "platform/win/Paths.h"

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <winscard.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vkr::card {

namespace {
// The selection window unless a caller put another chooser in its place.
CardChooser& Chooser() {
    static CardChooser c = ChooseCardInDialog;
    return c;
}
} // namespace

// Looks name up in an environment list of the form name=path;name=path, ignoring case; the first
// match wins. With "a.dll=/x/a.so;b.dll=/x/b.so", "B.DLL" gives "/x/b.so". A name that is not
// listed comes back unchanged, and dlopen then gets it as it is.
std::string Pkcs11ModulePath(const std::string& name) {
    auto lower = [](std::string s) {
        // The parameter is unsigned char because tolower is undefined for negative values other
        // than EOF.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string map = GetEnv("VKR_PKCS11_MODULES");
    std::size_t pos = 0;
    // With pos equal to the size the round sees an empty entry, which has no "=" and is skipped;
    // the next pos is past the end and stops the loop.
    while (pos <= map.size()) {
        std::size_t end = map.find(';', pos);
        if (end == std::string::npos) end = map.size();
        std::string entry = map.substr(pos, end - pos);
        std::size_t eq = entry.find('=');
        // Only the first "=" splits the entry, so a path may contain that character.
        if (eq != std::string::npos && lower(entry.substr(0, eq)) == lower(name)) return entry.substr(eq + 1);
        pos = end + 1;
    }
    return name;
}

std::string PcscLibraryPath() {
    std::string p = GetEnv("VKR_PCSC_LIBRARY");
    return p.empty() ? "libpcsclite.so.1" : p;
}

// Returns the former chooser for a later restore. With an empty one set, SelectSlotByDialog
// answers "cancelled" whenever it would have to ask.
CardChooser SetCardChooser(CardChooser chooser) {
    CardChooser old = std::move(Chooser());
    Chooser() = std::move(chooser);
    return old;
}

// Cuts at the first zero byte, or at size when there is none, and then strips the padding blanks
// from the end: "Reader 1    " gives "Reader 1". Blanks inside the text stay.
std::string FixedField(const unsigned char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    while (n > 0 && field[n - 1] == ' ')
        --n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

} // namespace vkr::card

namespace icclibP11 {

namespace {

constexpr int kMaxSlots = 40;
// Upper bound of one object search, so that a module that never reports the end cannot keep
// FindObjects looping.
constexpr std::size_t kMaxHandles = 64;

void* gModule = nullptr;
bool gInitialised = false;
CK_FUNCTION_LIST* gFn = nullptr;
// Rebuilt by each OpenModule that gets as far as listing; slot number i is gSlots[i - 1]. A number
// is therefore good only until the next OpenModule, which may order the slots differently.
CK_SLOT_ID gSlots[kMaxSlots];
int gSlotCount = 0;

// The PC/SC functions the layer uses, bound from the PC/SC library.
struct Pcsc {
    void* Lib = nullptr;
    LONG (*Establish)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT) = nullptr;
    LONG (*Release)(SCARDCONTEXT) = nullptr;
    LONG (*List)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD) = nullptr;
    LONG (*StatusChange)(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD) = nullptr;
    // All or nothing: a set Lib means that the four functions are bound. If one is missing the
    // library is unloaded again, and the next call makes a new attempt.
    bool Load() {
        if (Lib) return true;
        Lib = dlopen(vkr::card::PcscLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Lib) return false;
        Establish = reinterpret_cast<decltype(Establish)>(dlsym(Lib, "SCardEstablishContext"));
        Release = reinterpret_cast<decltype(Release)>(dlsym(Lib, "SCardReleaseContext"));
        List = reinterpret_cast<decltype(List)>(dlsym(Lib, "SCardListReaders"));
        StatusChange = reinterpret_cast<decltype(StatusChange)>(dlsym(Lib, "SCardGetStatusChange"));
        if (Establish && Release && List && StatusChange) return true;
        dlclose(Lib);
        Lib = nullptr;
        return false;
    }
};

// One instance for the process; once loaded, the library stays loaded.
Pcsc& PcscLib() {
    static Pcsc p;
    return p;
}

// The readers of a context, from a multi-string.
std::vector<std::string> SplitReaders(const char* buf, DWORD len) {
    std::vector<std::string> out;
    const char* p = buf;
    const char* end = buf + len;
    // The list is a run of zero-terminated names closed by an empty one: "A\0B\0\0" gives "A" and
    // "B" and stops at the last zero. strnlen keeps the read inside len when a terminator is
    // missing.
    while (p < end && *p) {
        std::size_t n = strnlen(p, static_cast<std::size_t>(end - p));
        out.emplace_back(p, n);
        p += n + 1;
    }
    return out;
}

// Prefers the card's own status word over the general PKCS#11 code, as it tells more. 0x63C2 has
// both bits of 0x6000 and is returned; 0x9000 has neither, so rv is returned instead. rv is also
// the answer when the session info cannot be read.
Status DeviceError(CK_SESSION_HANDLE h, CK_RV rv) {
    CK_SESSION_INFO info{};
    if (gFn && gFn->C_GetSessionInfo(h, &info) == CKR_OK) {
        CK_ULONG err = info.ulDeviceError;
        if ((err & 0x6000) == 0x6000 || (err & 0x80000000UL)) return static_cast<Status>(err);
    }
    return static_cast<Status>(rv);
}

// Collects handles one by one in the order the module gives them; that order is what key and
// certificate numbers count. callFailed tells a failed search from one that found nothing. Handles
// found before a failure stay in out.
bool FindObjects(CK_SESSION_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count, std::vector<CK_OBJECT_HANDLE>& out,
                 bool& callFailed) {
    out.clear();
    callFailed = false;
    if (gFn->C_FindObjectsInit(h, tmpl, count) != CKR_OK) {
        callFailed = true;
        return false;
    }
    while (out.size() < kMaxHandles) {
        CK_OBJECT_HANDLE obj;
        CK_ULONG found = 0;
        if (gFn->C_FindObjects(h, &obj, 1, &found) != CKR_OK) {
            callFailed = true;
            break;
        }
        if (found == 0) break;
        out.push_back(obj);
    }
    // Has to run after a failed C_FindObjects too: a session holds one active search, and the next
    // C_FindObjectsInit would be refused. After a failed init there is no search to end, hence the
    // early return above.
    gFn->C_FindObjectsFinal(h);
    return !callFailed;
}

// Asks for the length with a null pointer first, then reads into a buffer of that size. A length
// of -1 is the module's sign that the attribute cannot be given out.
bool ReadAttribute(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type,
                   std::vector<unsigned char>& v) {
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (gFn->C_GetAttributeValue(h, obj, &a, 1) != CKR_OK || a.ulValueLen == static_cast<CK_ULONG>(-1))
        return false;
    v.resize(a.ulValueLen);
    a.pValue = v.data();
    return gFn->C_GetAttributeValue(h, obj, &a, 1) == CKR_OK;
}

// Modules commonly show private keys only after a login, so RsaKeyOperation logs in before it
// calls this.
std::vector<CK_OBJECT_HANDLE> PrivateRsaKeys(CK_SESSION_HANDLE h, bool& callFailed) {
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_KEY_TYPE kt = CKK_RSA;
    CK_ATTRIBUTE tmpl[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &kt, sizeof kt}};
    std::vector<CK_OBJECT_HANDLE> keys;
    FindObjects(h, tmpl, 2, keys, callFailed);
    return keys;
}

} // namespace

// Answers 0 when there is a reader, 0x8402 without library or context, 0x8403 when listing fails
// and 0x8401 for an empty list. It does not ask whether a card is inserted.
Status CheckReaders() {
    Pcsc& p = PcscLib();
    if (!p.Load()) return 0x8402;
    SCARDCONTEXT ctx = 0;
    if (p.Establish(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return 0x8402;
    char buf[1000];
    DWORD len = sizeof buf;
    LONG rv = p.List(ctx, nullptr, buf, &len);
    // Released before rv is judged, so that the context is given back on the failure path too.
    p.Release(ctx);
    if (rv != SCARD_S_SUCCESS) return 0x8403;
    if (len <= 1 || buf[0] == '\0') return 0x8401;
    return 0;
}

// Unlike CheckReaders, hands the PC/SC code on as it is. The null buffer asks only for the length
// of the list: the names are not needed to learn whether the service answers.
Status CheckSmartCardService() {
    Pcsc& p = PcscLib();
    if (!p.Load()) return static_cast<Status>(SCARD_E_NO_SERVICE);
    SCARDCONTEXT ctx = 0;
    LONG rv = p.Establish(SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
    if (rv != SCARD_S_SUCCESS) return static_cast<Status>(rv);
    DWORD len = 0;
    rv = p.List(ctx, nullptr, nullptr, &len);
    p.Release(ctx);
    return static_cast<Status>(rv);
}

// Loads and initialises the module only when it is not loaded, but lists the slots again on each
// successful pass. index becomes the number of slots kept, which is also the number of the last
// one; with no slot it is 0 and the status is still kOk, so callers have to look at index as well.
Status OpenModule(int& index) {
    index = 0;
    if (Status s = CheckReaders(); s != 0) return s;
    if (!gModule) {
        gModule = dlopen(vkr::card::Pkcs11ModulePath("MelvoPKCS11.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!gModule) return 0x7301;
        auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(gModule, "C_GetFunctionList"));
        if (!getList || getList(&gFn) != CKR_OK || !gFn) {
            // Undoes the load, so that the next call starts from the beginning and gFn is never
            // used without its library.
            dlclose(gModule);
            gModule = nullptr;
            gFn = nullptr;
            return 0x8309;
        }
        gInitialised = true;
        CK_C_INITIALIZE_ARGS args{};
        // Lets the module use the system's locks, which it needs when several threads call it.
        args.flags = CKF_OS_LOCKING_OK;
        CK_RV rv = gFn->C_Initialize(&args);
        // A module that another user in this process initialised already
        // serves as it is.
        if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
            std::printf("icclibP11::C_Initialize FAILE(%08lx)\n", static_cast<unsigned long>(rv));
            return 0x8309;
        }
    }
    CK_ULONG count = 0;
    gSlotCount = 0;
    // CK_TRUE restricts the list to slots that have a token; empty readers get no number.
    if (gFn->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return kOk;
    CK_SLOT_ID all[kMaxSlots * 2];
    CK_ULONG cap = kMaxSlots * 2;
    if (count > cap) count = cap;
    // A failed list leaves no slot, whatever count the module left behind.
    if (gFn->C_GetSlotList(CK_TRUE, all, &count) != CKR_OK) return kOk;
    // The list may hold twice as many slots as the table: with 50 reported, the first 40 are kept
    // and index is 40.
    gSlotCount = static_cast<int>(std::min<CK_ULONG>(count, kMaxSlots));
    std::copy(all, all + gSlotCount, gSlots);
    index = gSlotCount;
    return kOk;
}

// Turns a PC/SC reader name into a slot number. It calls OpenModule itself, so the module need not
// be open, and slot numbers handed out earlier may no longer hold.
Status FindSlotByReaderName(const std::string& reader, int& index) {
    index = 0;
    if (Status s = OpenModule(index); s != kOk) return s;
    // OpenModule left the last slot's number here; without the reset a failed search would return
    // it as if it were the match.
    index = 0;
    if (gSlotCount == 0) return 0x8301;
    for (int i = 1; i <= gSlotCount; ++i) {
        CK_SLOT_INFO info{};
        if (gFn->C_GetSlotInfo(gSlots[i - 1], &info) != CKR_OK) return 0x830b;
        // The description is a blank-padded field of fixed length.
        if (vkr::card::FixedField(info.slotDescription, sizeof info.slotDescription) == reader) {
            index = i;
            return kOk;
        }
    }
    return 0x8301;
}

// Lists the readers through PC/SC, keeps those with a card, and takes the only one or asks the
// chooser. Failures before the slot search are PC/SC codes, later ones codes of this layer, so a
// caller has to expect both kinds.
Status SelectSlotByDialog(int& index) {
    index = 0;
    Pcsc& p = PcscLib();
    if (!p.Load()) return static_cast<Status>(SCARD_E_NO_SERVICE);
    SCARDCONTEXT ctx = 0;
    LONG rv = p.Establish(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx);
    if (rv != SCARD_S_SUCCESS) return static_cast<Status>(rv);
    // The card types of the card maker are known to the service through its
    // own configuration; nothing is introduced here.
    char buf[4096];
    DWORD len = sizeof buf;
    rv = p.List(ctx, nullptr, buf, &len);
    std::vector<std::string> withCard;
    if (rv == SCARD_S_SUCCESS) {
        std::vector<std::string> readers = SplitReaders(buf, len);
        std::vector<SCARD_READERSTATE> states(readers.size());
        for (std::size_t i = 0; i < readers.size(); ++i) {
            states[i] = SCARD_READERSTATE{};
            // Points into the strings of readers, which therefore must stay unchanged until the
            // states have been used.
            states[i].szReader = readers[i].c_str();
            // With this state and a timeout of 0 the status call reports the present state at once
            // and does not wait for a change.
            states[i].dwCurrentState = SCARD_STATE_UNAWARE;
        }
        rv = p.StatusChange(ctx, 0, states.data(), static_cast<DWORD>(states.size()));
        if (rv == SCARD_S_SUCCESS)
            for (std::size_t i = 0; i < readers.size(); ++i)
                if (states[i].dwEventState & SCARD_STATE_PRESENT) withCard.push_back(readers[i]);
    }
    p.Release(ctx);
    if (rv != SCARD_S_SUCCESS) return static_cast<Status>(rv);
    if (withCard.empty()) return static_cast<Status>(SCARD_E_NO_SMARTCARD);
    // The user is asked only when the card cannot be chosen without him.
    std::string chosen = withCard[0];
    if (withCard.size() > 1) {
        const vkr::card::CardChooser& c = vkr::card::Chooser();
        int pick = c ? c(withCard) : -1;
        // An index outside the list is treated like a cancelled choice, so a chooser cannot cause
        // a read beyond withCard.
        if (pick < 0 || pick >= static_cast<int>(withCard.size()))
            return static_cast<Status>(SCARD_W_CANCELLED_BY_USER);
        chosen = withCard[static_cast<std::size_t>(pick)];
    }
    chosen = chosen.substr(0, 250);
    // The names come from PC/SC but sessions need a PKCS#11 slot, so the reader is looked up again
    // by its slot description.
    Status s = FindSlotByReaderName(chosen, index);
    if (s != kOk) index = 0;
    return s;
}

// Gives the caller a heap object that CloseSession has to free. A number above 40 is 0x7303; one
// outside the current slot table, or a closed module, is 0x8304. On failure session is null.
Status OpenSession(int index, Session*& session) {
    session = nullptr;
    if (index > kMaxSlots) return 0x7303;
    if (index <= 0 || index > gSlotCount || !gFn) return 0x8304;
    CK_SESSION_HANDLE h = 0;
    // Read-write because ChangeUserPin needs it: C_SetPIN is refused in a read-only session.
    // PKCS#11 requires the serial flag in every case.
    if (gFn->C_OpenSession(gSlots[index - 1], CKF_RW_SESSION | CKF_SERIAL_SESSION, nullptr, nullptr, &h) !=
        CKR_OK)
        return 0x8304;
    session = new Session{static_cast<long>(gSlots[index - 1]), h};
    return kOk;
}

// Frees the object and sets the caller's pointer to null, so a second call with it answers 0x8302.
// With the module already closed only the object is freed.
Status CloseSession(Session*& session) {
    if (!session || session->Slot == -1) return 0x8302;
    if (gFn) gFn->C_CloseSession(session->Handle);
    session->Slot = -1;
    delete session;
    session = nullptr;
    return kOk;
}

// Finalises before unloading, as the function list lies inside the library. The slot count of 0
// makes OpenSession refuse old numbers. Session objects are not freed here, so close them first.
Status CloseModule() {
    if (!gModule || !gInitialised) return 0x7301;
    gFn->C_Finalize(nullptr);
    gInitialised = false;
    dlclose(gModule);
    gModule = nullptr;
    gFn = nullptr;
    gSlotCount = 0;
    return kOk;
}

Status LoginUser(Session* session, const char* pin, unsigned long pinLen) {
    if (!session || session->Slot == -1) return 0x8302;
    CK_RV rv = gFn->C_Login(session->Handle, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin)),
                            pinLen);
    if (rv == CKR_OK) return kOk;
    // The module does not check the PIN while a login is in place. Logging out and in again makes
    // the answer depend on the PIN passed in.
    if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        gFn->C_Logout(session->Handle);
        rv = gFn->C_Login(session->Handle, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin)),
                          pinLen);
        return rv == CKR_OK ? kOk : DeviceError(session->Handle, rv);
    }
    // Only for these two PIN errors is the card's status word fetched, here and after the second
    // login; other errors keep their PKCS#11 code.
    if (rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LOCKED) return DeviceError(session->Handle, rv);
    return static_cast<Status>(rv);
}

// Needs no login before it, because C_SetPIN checks the old PIN itself. Failures go through
// DeviceError, so the card's status word is reported when there is one.
Status ChangeUserPin(Session* session, const char* oldPin, unsigned long oldLen, const char* newPin,
                     unsigned long newLen) {
    if (!session || session->Slot == -1) return 0x8302;
    CK_RV rv = gFn->C_SetPIN(session->Handle, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(oldPin)),
                             oldLen, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(newPin)), newLen);
    return rv == CKR_OK ? kOk : DeviceError(session->Handle, rv);
}

// index counts the public keys, not the certificates: the key's CKA_ID leads to the certificate
// with the same ID. No login is made, so the objects must be readable without a PIN.
Status ReadCertificate(Session* session, int index, unsigned char* buffer, unsigned long& length) {
    if (!session || session->Slot == -1) return 0x8302;
    CK_SLOT_INFO si;
    // The slot and token infos are not used further; the calls show that reader and card still
    // answer, so a removed card gives 0x830b or 0x830c before the search starts.
    if (gFn->C_GetSlotInfo(static_cast<CK_SLOT_ID>(session->Slot), &si) != CKR_OK) return 0x830b;
    CK_TOKEN_INFO ti;
    if (gFn->C_GetTokenInfo(static_cast<CK_SLOT_ID>(session->Slot), &ti) != CKR_OK) return 0x830c;
    if (index < 1 || index > 6) return 0x8310;
    CK_OBJECT_CLASS pub = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE ptmpl[] = {{CKA_CLASS, &pub, sizeof pub}};
    std::vector<CK_OBJECT_HANDLE> keys;
    bool failed = false;
    FindObjects(session->Handle, ptmpl, 1, keys, failed);
    if (failed || keys.size() < static_cast<std::size_t>(index)) return 0x8308;
    std::vector<unsigned char> id;
    if (!ReadAttribute(session->Handle, keys[static_cast<std::size_t>(index) - 1], CKA_ID, id)) return 0x830f;
    // Only for key 3 with an ID of exactly "SIGN" is the certificate looked up under "SIGN02";
    // other numbers and IDs are used as read.
    if (index == 3 && id == std::vector<unsigned char>{'S', 'I', 'G', 'N'})
        id = {'S', 'I', 'G', 'N', '0', '2'};
    CK_OBJECT_CLASS certCls = CKO_CERTIFICATE;
    CK_ATTRIBUTE ctmpl[] = {{CKA_CLASS, &certCls, sizeof certCls}, {CKA_ID, id.data(), id.size()}};
    std::vector<CK_OBJECT_HANDLE> certs;
    FindObjects(session->Handle, ctmpl, 2, certs, failed);
    // Covers a failed search as well as one without a match. If several certificates share the ID,
    // the first one is taken.
    if (certs.empty()) return 0x7014;
    std::vector<unsigned char> value;
    if (!ReadAttribute(session->Handle, certs[0], CKA_VALUE, value)) return 0x830f;
    if (!buffer) {
        length = value.size();
        return kOk;
    }
    // Nothing is copied into a short buffer; length tells the caller what to allocate for the next
    // try.
    if (length < value.size()) {
        length = value.size();
        return 0x8307;
    }
    std::memcpy(buffer, value.data(), value.size());
    length = value.size();
    return kOk;
}

namespace {

// Logs in, finds private RSA key number keyIndex (from 1), and runs one
// CKM_RSA_PKCS operation whose output is as long as the key's modulus; a null
// buffer asks for that length. listFailed is the status of a key search that
// fails (the signing reports it as a missing key).
template <class Init, class Run>
Status RsaKeyOperation(Session* session, int keyIndex, unsigned char* buffer, unsigned long& length,
                       const char* pin, unsigned long pinLen, Status listFailed, Init init, Run run) {
    // Tested before the login, so a wrong key number cannot use up a PIN try.
    if (keyIndex < 1 || keyIndex > 6) return 0x8310;
    if (!session || session->Slot == -1) return 0x8302;
    CK_SESSION_HANDLE h = session->Handle;
    CK_RV rv = gFn->C_Login(h, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin)), pinLen);
    // A login already in place is used as it is. The C_Logout at the end closes that one too, so
    // after this call a caller that had used LoginUser is logged out.
    if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN) return DeviceError(h, rv);
    Status result = kOk;
    // Runs once; the break statements lead each later failure to the C_Logout below, so the card
    // is not left logged in.
    do {
        bool failed = false;
        std::vector<CK_OBJECT_HANDLE> keys = PrivateRsaKeys(h, failed);
        if (failed) {
            result = listFailed;
            break;
        }
        if (keys.size() < static_cast<std::size_t>(keyIndex)) {
            result = 0x8308;
            break;
        }
        CK_OBJECT_HANDLE key = keys[static_cast<std::size_t>(keyIndex) - 1];
        std::vector<unsigned char> modulus;
        if (!ReadAttribute(h, key, CKA_MODULUS, modulus)) {
            result = 0x830f;
            break;
        }
        // The length is read from the private key, so even this query needs the PIN and a full
        // login. A 2048-bit key gives 256.
        if (!buffer) {
            length = modulus.size();
            break;
        }
        if (length < modulus.size()) {
            length = modulus.size();
            result = 0x8307;
            break;
        }
        // This mechanism pads but does not hash, which is why SignHash has to bring the complete
        // DigestInfo.
        CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
        if ((rv = init(h, &mech, key)) != CKR_OK) {
            result = static_cast<Status>(rv);
            break;
        }
        CK_ULONG out = length;
        if ((rv = run(h, buffer, &out)) != CKR_OK) {
            result = static_cast<Status>(rv);
            break;
        }
        // The output can be shorter than the modulus: a decryption into 256 bytes may return 24,
        // and length then becomes 24.
        length = out;
    } while (false);
    gFn->C_Logout(h);
    return result;
}

} // namespace

// Signs 15 prefix bytes and the hash, 35 bytes for SHA-1. The prefix is fixed, so hash must be a
// SHA-1 value of 20 bytes; hashLen is not compared with that.
Status SignHash(Session* session, int keyIndex, const unsigned char* hash, unsigned long hashLen,
                unsigned char* buffer, unsigned long& length, const char* pin, unsigned long pinLen) {
    // The SHA-1 DigestInfo prefix goes before the hash.
    static const unsigned char kPrefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                              0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    std::vector<unsigned char> input(kPrefix, kPrefix + 15);
    // A null hash is allowed for the length query, where the input is not used.
    if (hash) input.insert(input.end(), hash, hash + hashLen);
    return RsaKeyOperation(
        session, keyIndex, buffer, length, pin, pinLen, 0x8308,
        [](CK_SESSION_HANDLE h, CK_MECHANISM* mech, CK_OBJECT_HANDLE key) { return gFn->C_SignInit(h, mech, key); },
        [&input](CK_SESSION_HANDLE h, unsigned char* out, CK_ULONG* outLen) {
            return gFn->C_Sign(h, input.data(), input.size(), out, outLen);
        });
}

// The buffer has to be as long as the modulus although the plain data is shorter: with a 2048-bit
// key the padding leaves at most 256 - 11 = 245 bytes. A failed key search is 0x8309 here, while
// SignHash reports 0x8308.
Status Decrypt(Session* session, int keyIndex, const unsigned char* input, unsigned long inputLen,
               unsigned char* buffer, unsigned long& length, const char* pin, unsigned long pinLen) {
    return RsaKeyOperation(
        session, keyIndex, buffer, length, pin, pinLen, 0x8309,
        [](CK_SESSION_HANDLE h, CK_MECHANISM* mech, CK_OBJECT_HANDLE key) { return gFn->C_DecryptInit(h, mech, key); },
        [input, inputLen](CK_SESSION_HANDLE h, unsigned char* out, CK_ULONG* outLen) {
            return gFn->C_Decrypt(h, const_cast<unsigned char*>(input), inputLen, out, outLen);
        });
}

// The buffer must hold 16 bytes and gets no terminator, so use length to find the end. Padding
// blanks are kept; a zero at position 10 gives a length of 10.
Status GetTokenSerial(Session* session, char* buffer, unsigned long& length) {
    if (!session || session->Slot == -1) return 0x8302;
    if (!buffer) {
        length = 16;
        return kOk;
    }
    if (length < 16) {
        length = 16;
        return 0x8307;
    }
    CK_TOKEN_INFO ti;
    if (gFn->C_GetTokenInfo(static_cast<CK_SLOT_ID>(session->Slot), &ti) != CKR_OK) return 0x830c;
    std::memcpy(buffer, ti.serialNumber, 16);
    // The field has no terminating zero: its text ends at a zero within it.
    length = static_cast<unsigned long>(strnlen(buffer, 16));
    return kOk;
}

} // namespace icclibP11
