/*
 * Implements the scriptable signing object on top of CardSession. The signing calls and the
 * getters that read the card all go through Run, which finds the card, obtains a PIN, opens or
 * reuses a session, performs one operation and only on success keeps the new session. Signed text
 * waits in result_ for get_ResultData, and Fail leaves its message in error_ for get_ErrorMessage.
 * safety_ and suiteCaller_ exclude each other; with pinCached_ they decide whether the PIN is
 * asked again.
 */
#include "native/notarel/SarvPki.h"

#include "native/notarel/PassDlg.h"
#include "native/signing/Conversions.h"
#include "native/signing/ObjectBase.h"
#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <cstdio>
#include <cstring>

namespace notarel {

using namespace vkr::com;

namespace {

struct Text {
    int Id;
    const char16_t *Zh, *En, *Cn;
};

// The string table in Traditional Chinese, English and Simplified Chinese.
const Text kTexts[] = {
    {101, u"確定", u"OK", u"确定"},
    {102, u"請輸入PIN", u"PIN", u"请输入密码"},
    {103, u"傳入需簽章資料長度為零", u"data length for sign is zero", u"传入需签章资料长度为零"},
    {104, u"終止密碼對話盒", u"terminate dialog of password", u"终止密码对话盒"},
    {105, u"無法載入P11 Module", u"Load P11 Module Fail", u"无法载入P11 Module"},
    {106, u"無法取得Function List Entry", u"Get Function List Entry Fail", u"无法取得Function List Entry"},
    {107, u"無法取得Finction List", u"Get Finction List Fail", u"无法取得Finction List"},
    {108, u"初始化失敗", u"Initial Fail", u"初始化失败"},
    {109, u"無法取得Slot List", u"Get Slot List Fail", u"无法取得Slot List"},
    {110, u"建立Session失敗", u"Open Session Fail", u"建立Session失败"},
    {111, u"卡片密碼已鎖住", u"Pin locked", u"卡片密码已锁住"},
    {112, u"密碼錯誤", u"Pin incorrect", u"密码错误"},
    {113, u"無法取得金鑰識別", u"Get key ID Fail", u"无法取得金钥识别"},
    {115, u"簽章失敗", u"Sign Fail", u"签章失败"},
    {116, u"憑證格式錯誤", u"Certificate Format Error", u"凭证格式错误"},
    {117, u"憑證名稱", u"NAME", u"凭证名称"},
    {118, u"啟用日期", u"NOT_BEFORE", u"启用日期"},
    {119, u"有效日期", u"NOT_AFTER", u"有效日期"},
    {120, u"憑證用途", u"KEYUSAGE", u"凭证用途"},
    {121, u"認證中心", u"ISSUER", u"认证中心"},
    {122, u"憑證序號", u"SERIAL_NUMBER", u"凭证序号"},
    {123, u"SHA1姆指紋", u"SHA1_FINGERPRINT", u"SHA1姆指纹"},
    {124, u"簽章用", u"Sign", u"签章用"},
    {125, u"加密用", u"Encrypt", u"加密用"},
    {126, u"不限用途", u"no special", u"不限用途"},
    {127, u"無法載入smartcard模組", u"Load winscard Fail", u"无法载入smartcard模组"},
    {128, u"連線smartcard失敗", u"connect smartcard fail", u"连线smartcard失败"},
    {129, u"找不到符合的smartcard", u"no smartcard matched", u"找不到符合的smartcard"},
    {130, u"無法取得winscard Function", u"can't get winscard Function", u"无法取得winscard Function"},
    {131, u"登入失敗", u"Login Fail", u"登入失败"},
};

PinPrompt& Prompt() {
    // One prompt serves all objects of the process; it is set up on first use.
    static PinPrompt p = AskPinInDialog;
    return p;
}

// The data of a signing call, as the variant types allow.
bool TakeData(const Variant& src, std::int32_t size, Bytes& out) {
    out.clear();
    // v is the value behind a reference, and type is the tag without the reference flag, so both
    // forms of a text or an array take the same branch.
    const Variant& v = (src.vt & VT_BYREF) && src.ref ? *src.ref : src;
    const std::uint16_t type = static_cast<std::uint16_t>(src.vt & ~VT_BYREF);
    if (type == VT_BSTR && v.vt == VT_BSTR) {
        // Without a NUL, find gives npos and substr keeps the whole text. A text that starts with
        // NUL yields no bytes and is refused by Run as empty data.
        std::u16string text = v.bstrVal.substr(0, v.bstrVal.find(u'\0'));
        std::string ansi = vkr::Utf8ToBig5(Utf16ToUtf8(text));
        out.assign(ansi.begin(), ansi.end());
        return true;
    }
    if (src.vt == (VT_BYREF | VT_UI1) && src.ref) {
        // A pointer with a size: never more than it holds.
        if (size < 0) return false;
        // size matters in this branch only: 10 on a reference holding 4 bytes gives 4, and 0 gives
        // none.
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), src.ref->bytes.size());
        out.assign(src.ref->bytes.begin(), src.ref->bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return true;
    }
    if (type == (VT_ARRAY | VT_UI1) && v.vt == (VT_ARRAY | VT_UI1)) {
        out = v.bytes;
        return true;
    }
    return false;
}

// The hundreds of the codes of an operation (Sign and P7Sign share theirs).
int Base(int op) {
    // The enumerators of Op feed the published codes: P7Sign is 6 and falls back to Sign's 0,
    // CertInfo is 4 and gives 400. Reordering Op would change the codes.
    return op == 6 ? 0 : op * 100;
}

} // namespace

std::uint16_t UserLanguage() {
    std::string loc;
    // The first variable that is not empty decides, even if its locale is not known here: LC_ALL=C
    // with LANG=zh_TW gives 1033.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        loc = vkr::GetEnv(name);
        if (!loc.empty()) break;
    }
    // rfind from position 0 tests a prefix, so zh_TW.UTF-8 matches too.
    if (loc.rfind("zh_TW", 0) == 0) return 1028;
    if (loc.rfind("zh_CN", 0) == 0) return 2052;
    return 1033;
}

std::u16string LoadLocalString(int id, std::uint16_t language) {
    // Ids are compared, not used as an index, so the gap at 114 does no harm.
    for (const Text& t : kTexts)
        if (t.Id == id) return language == 1028 ? t.Zh : language == 2052 ? t.Cn : t.En;
    return {};
}

PinPrompt SetPinPrompt(PinPrompt prompt) {
    // The old prompt is moved out and its place filled at once. An empty prompt is allowed; Run
    // then reports the same error as for a closed dialog.
    PinPrompt old = std::move(Prompt());
    Prompt() = std::move(prompt);
    return old;
}

CSarvPki::CSarvPki() : language_(UserLanguage()) {
    vsc::ModuleLock();
    // Ids 117 to 123 follow the order of the values in CertSummary::InfoText, and 124 to 126 below
    // are its signing, encryption and unrestricted words. The language is fixed for the life of
    // the object.
    for (int i = 0; i < 7; ++i)
        labels_[static_cast<std::size_t>(i)] = LoadLocalString(117 + i, language_);
    for (int i = 0; i < 3; ++i)
        words_[static_cast<std::size_t>(i)] = LoadLocalString(124 + i, language_);
    RaiseActiveWindow();
}

CSarvPki::~CSarvPki() {
    DropPin();
    vsc::Wipe(result_);
    // Here the module is finalised too, unlike in Run, where another session takes over.
    if (session_) session_->Close(true);
    session_.reset();
    if (site_) site_->Release();
    vsc::ModuleUnlock();
}

bool CSarvPki::Has(const IID& iid) const {
    // The same five interfaces that QueryInterface answers; a new one has to be added in both
    // places.
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISarvPki || iid == IID_IObjectSafety ||
           iid == IID_IObjectWithSite;
}

HRESULT CSarvPki::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    // IUnknown is answered through ISarvPki every time, so that comparing IUnknown pointers
    // identifies the object. Each cast selects the method table of its own base.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISarvPki)
        *out = static_cast<ISarvPki*>(this);
    else if (iid == IID_IObjectSafety)
        *out = static_cast<IObjectSafety*>(this);
    else if (iid == IID_IObjectWithSite)
        *out = static_cast<IObjectWithSite*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t CSarvPki::AddRef() {
    // The count starts at 0, so the creator has to take the first reference before anyone calls
    // Release.
    return ++refs_;
}

std::uint32_t CSarvPki::Release() {
    std::uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT CSarvPki::GetInterfaceSafetyOptions(const IID& iid, std::uint32_t* supported,
                                            std::uint32_t* enabled) {
    if (!supported || !enabled) return E_POINTER;
    if (!Has(iid)) {
        *supported = *enabled = 0;
        return E_NOINTERFACE;
    }
    *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    *enabled = safety_;
    return S_OK;
}

HRESULT CSarvPki::SetInterfaceSafetyOptions(const IID& iid, std::uint32_t mask, std::uint32_t enabled) {
    const std::uint32_t all = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    if (!Has(iid) || (mask & ~all)) return E_FAIL;
    // Only the bits in mask change: with 3 set, mask 1 and enabled 0 leave 2.
    safety_ = (safety_ & ~mask) | (enabled & mask);
    // A host of untrusted callers gets the PIN asked at every signing.
    if (safety_ != 0) {
        suiteCaller_ = false;
        DropPin();
    }
    return S_OK;
}

HRESULT CSarvPki::SetSite(IUnknown* site) {
    // Taking the new reference before dropping the old one keeps a site alive when it is set again
    // while this object holds its last reference.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT CSarvPki::GetSite(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!site_) return E_FAIL;
    return site_->QueryInterface(iid, out);
}

HRESULT CSarvPki::put_SuiteCaller(bool value) {
    // Only switching on can be refused; switching off works in any state and forgets the PIN.
    if (value && safety_ != 0) return E_FAIL;
    suiteCaller_ = value;
    if (!value) DropPin();
    return S_OK;
}

void CSarvPki::DropPin() {
    vsc::Wipe(pin_);
    // The flag is kept apart from the text because an empty PIN can be an entered one.
    pinCached_ = false;
}

HRESULT CSarvPki::Fail(Op op, int offset, int textId) {
    char code[16];
    // Operation hundreds plus offset: CertInfo with offset 21 gives "[E0421]".
    std::snprintf(code, sizeof code, "[E%04d]", Base(static_cast<int>(op)) + offset);
    error_ = Utf8ToUtf16(code) + LoadLocalString(textId, language_);
    // S_FALSE is a success code in COM, so a caller that tests only for failure has to read
    // ErrorMessage.
    return S_FALSE;
}

HRESULT CSarvPki::Run(Op op, const Variant* src, std::int32_t size, BSTR* out) {
    const bool signing = op == Op::Sign || op == Op::P7Sign;
    // The codes of the signing row are one further on than the others.
    const int shift = signing ? 1 : 0;
    // These offsets are the same for signing and reading, so shift is not added.
    auto detectionFailed = [&](int type) {
        switch (type) {
        case -1:
            return Fail(op, 20, 127);
        case -2:
            return Fail(op, 21, 128);
        case -4:
            return Fail(op, 22, 130);
        default:
            return Fail(op, 23, 129);
        }
    };

    // Needs neither PIN nor login, and leaves an open session as it is.
    if (op == Op::CardVersion) {
        DetectedCard card;
        int type = DetectCard(card);
        if (type < 0) return detectionFailed(type);
        static const char16_t* kNames[] = {u"SafeSign", u"Melvo", u"DigiCrypto"};
        if (out) *out = kNames[type];
        error_.clear();
        return S_OK;
    }

    Bytes data;
    if (signing) {
        // Wiped ahead of the checks, so a signing that fails does not leave the previous signature
        // for get_ResultData.
        vsc::Wipe(result_);
        if (!src || !TakeData(*src, size, data) || data.empty()) return Fail(op, 0, 103);
    }

    bool alive = session_ && session_->IsAlive();
    if (!alive) session_.reset();

    // A fact of the certificate may be read on the live session; a signing
    // logs in afresh with the PIN asked now, unless a program of the suite
    // is the caller and the PIN it gave is still at hand.
    CardSession* use = nullptr;
    std::unique_ptr<CardSession> fresh;
    // A suite caller goes the other way even for a fact: a fresh session is opened, but without a
    // prompt while its PIN is cached.
    if (!signing && alive && !suiteCaller_) {
        use = session_.get();
    } else {
        // Reuse also skips DetectCard, so module_ is the name from the last detection.
        const bool reuse = suiteCaller_ && alive && pinCached_;
        std::string pin;
        if (reuse) {
            pin = pin_;
        } else {
            DetectedCard card;
            int type = DetectCard(card);
            if (type < 0) return detectionFailed(type);
            module_ = card.Module;
            // Forgotten before asking, so a cancelled prompt leaves no older PIN behind.
            DropPin();
            if (!Prompt() || !Prompt()(language_, pin)) {
                vsc::Wipe(pin);
                return Fail(op, shift, 104);
            }
            // For the suite the PIN entered is kept, also when the card
            // answers that it is locked.
            if (suiteCaller_) {
                pin_ = pin;
                pinCached_ = true;
            }
        }
        fresh = std::make_unique<CardSession>();
        // Unless the suite is the caller, a login that the process holds
        // already does not stand in for checking the PIN asked now.
        const int r = fresh->Open(pin, module_, !suiteCaller_);
        // The local copy goes before the result is looked at, which covers each return below.
        vsc::Wipe(pin);
        if (r != kOpened) {
            fresh.reset();
            // After a wrong PIN the next call asks again, instead of spending another try on the
            // same one.
            if (r != kPinLocked) DropPin();
            if (r == kLoginFailed) return Fail(op, 10 + shift, 131);
            // Results -1 to -8 map straight to texts 105 to 112: kPinIncorrect while signing gives
            // offset 9 and text 112. kLoginFailed would land on 113, the text for a missing key,
            // and is therefore handled above.
            return Fail(op, -r + shift, 104 - r);
        }
        use = fresh.get();
    }

    // Called only after the operation succeeded. Until then the new session belongs to this call
    // alone, and an error return leaves session_ in place.
    auto finish = [&]() {
        if (fresh) {
            // No finalising here, since the new session may be working on the same module in this
            // process.
            if (session_) session_->Close(false);
            session_ = std::move(fresh);
        }
        error_.clear();
        return S_OK;
    };

    // Repeated on a reused session too, so the certificate read below is the one just found.
    if (use->FindSigningCert() != 0) return Fail(op, 9 + shift, 113);

    switch (op) {
    case Op::Sign:
    case Op::P7Sign: {
        std::string text;
        bool ok = op == Op::Sign ? use->SignRecord(data, text) : use->SignPkcs7(data, text);
        // The shift is already in the 12: signing uses 10 for a missing certificate, 11 for other
        // login failures and 12 here, where the facts use 9, 10 and 11.
        if (!ok) return Fail(op, 12, 115);
        result_ = std::move(text);
        return finish();
    }
    case Op::Sid: {
        std::u16string id;
        if (!ReadSubjectId(use->Certificate(), id)) return Fail(op, 11, 116);
        if (out) *out = id;
        return finish();
    }
    default: {
        CertSummary summary;
        // Load also fails on an unreadable validity, so then even the serial number or subject is
        // not given out.
        if (!summary.Load(use->Certificate())) return Fail(op, 11, 116);
        if (out) {
            if (op == Op::SerialNum)
                *out = Utf8ToUtf16(HexUpper(summary.Serial));
            else if (op == Op::Dn)
                *out = summary.Subject;
            else
                *out = summary.InfoText(labels_, words_);
        }
        return finish();
    }
    }
}

HRESULT CSarvPki::Sign(const Variant& src, std::int32_t size) {
    return Run(Op::Sign, &src, size, nullptr);
}
HRESULT CSarvPki::P7Sign(const Variant& src, std::int32_t size) {
    return Run(Op::P7Sign, &src, size, nullptr);
}
HRESULT CSarvPki::get_SID(BSTR* out) {
    return Run(Op::Sid, nullptr, 0, out);
}
HRESULT CSarvPki::get_SerialNum(BSTR* out) {
    return Run(Op::SerialNum, nullptr, 0, out);
}
HRESULT CSarvPki::get_DN(BSTR* out) {
    return Run(Op::Dn, nullptr, 0, out);
}
HRESULT CSarvPki::get_CertInfo(BSTR* out) {
    return Run(Op::CertInfo, nullptr, 0, out);
}
HRESULT CSarvPki::get_CardVersion(BSTR* out) {
    return Run(Op::CardVersion, nullptr, 0, out);
}

HRESULT CSarvPki::get_ResultData(BSTR* out) {
    // With no result the call still succeeds and *out keeps what the caller put there.
    if (out && !result_.empty()) *out = Utf8ToUtf16(vkr::Big5ToUtf8(result_));
    return S_OK;
}

HRESULT CSarvPki::get_ErrorMessage(BSTR* out) {
    // Run empties error_ on success, so *out is then left untouched.
    if (out && !error_.empty()) *out = error_;
    return S_OK;
}

} // namespace notarel
