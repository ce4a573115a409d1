// The signature wrapper on a SoftHSM2 token that stands for the card, with
// the tests' PC/SC library giving the card's answer-to-reset; openssl checks
// what comes out.
#include "QtTestMain.h"
#include "native/notarel/PassDlg.h"
#include "native/notarel/SarvPki.h"
#include "native/signing/Conversions.h"
#include "native/signing/SoftToken.h"
#include "platform/win/Registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

using notarel::Bytes;
using notarel::CSarvPki;
using testpki::Der;
using testpki::ReadFile;
using testpki::WriteFile;
using vkr::com::HRESULT;
using vkr::com::Variant;
namespace com = vkr::com;

const std::string kBuild = VKR_BINARY_DIR;
// Gives the answer-to-reset set in FAKE_PCSC_ATR. The failure table also uses it as a library that
// loads but has no PKCS#11 entry point.
const std::string kFakePcsc = kBuild + "/tests/native/signing/libFakePcsc.so";
// A PKCS#11 module that passes calls on to SoftHSM2 and can be told through SHIM_ variables to
// fail at one chosen step.
const std::string kShim = kBuild + "/tests/native/signing/libShimPkcs11.so";
const std::string kType0Atr = "3BB794008131FE6553504B32339000D1";

std::string Utf8(const std::u16string& s) {
    return com::Utf16ToUtf8(s);
}

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// ------------------------------------------------------------ no card

TEST(SignedRecord, LengthPrefixes) {
    // The prefix is a two-digit count of digits followed by the length itself: 35 has two digits,
    // so "02" and "35" give "0235", and 1234 gives "04" and "1234". Zero still takes one digit, so
    // an empty item is written as "010" and not left out.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "010"}, {7, "017"}, {35, "0235"}, {1234, "041234"}};
    for (const auto& [len, text] : cases)
        EXPECT_EQ(notarel::FormatLengthPrefix(len), text) << len;
    // Four items, the certificate twice.
    Bytes rec = notarel::SignedRecord(ToBytes("ab"), ToBytes(""), ToBytes("XYZ"));
    // Read as 01|2|ab, 01|0|, 01|3|XYZ, 01|3|XYZ. The empty signature keeps its place, so a reader
    // can still count on four items.
    EXPECT_EQ(std::string(rec.begin(), rec.end()), "012ab010013XYZ013XYZ");
}

TEST(SignedRecord, MimeBodyLinesOf76) {
    // Checks the header block and returns only the Base64 part, so the sizes below count nothing
    // else.
    auto body = [](std::size_t recordBytes) {
        std::string text = notarel::SignedRecordText(Bytes(recordBytes, 'x'));
        const std::string head = "MIME-Version: 1.0\r\nContent-Type: application/x-cvscef\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
        return text.substr(head.size());
    };
    // 114 bytes give 152 characters: two full lines.
    std::string two = body(114);
    // Each line brings its own CR LF, the last one too, which makes the four extra bytes. Text
    // that ends exactly on a line border is not followed by an empty third line.
    EXPECT_EQ(two.size(), 152u + 4u);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_EQ(two.substr(154), "\r\n");
    // 117 bytes give 156 characters: a third line of four.
    std::string three = body(117);
    EXPECT_EQ(three.size(), 156u + 6u);
    // 117 bytes are 39 groups of three and so 156 characters, four more than two full lines hold.
    // Those four are the last three "x" bytes, 78 78 78, which encode to "eHh4".
    EXPECT_EQ(three.substr(three.size() - 6), "eHh4\r\n");
}

TEST(DetectCard, AnswerToResetTable) {
    // The setting holds, in hexadecimal, the last eight bytes a type 1 answer must have. The row
    // that ends in 32 instead of 31 differs from it in the last byte only and is refused.
    setenv("VKR_MELVO_ATR_HISTORY", "4D454C564F303031", 1);
    // Turns each pair of hexadecimal digits into one byte; an odd digit at the end would be
    // dropped.
    auto atr = [](const std::string& hex) {
        Bytes b;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return b;
    };
    // Type -3 means that no card is recognised, and it goes with an empty module name. Types 0 and
    // 1 share one module, so the type and not the module tells them apart. A type 0 answer still
    // matches with an extra byte FF behind it, while the type 2 answer is refused once its last
    // byte is missing.
    struct Case {
        const char* Atr;
        int Type;
        const char* Module;
    } cases[] = {
        {"3BB794008131FE6553504B32339000D1", 0, "MelvoPKCS11.dll"},
        {"3BB794008131FE6553504B32339000D1FF", 0, "MelvoPKCS11.dll"},
        {"3BB894008131FE6553504B32339000D1", -3, ""}, // type 0 bytes out of order
        {"3BB800008131FA524D454C564F303031", 1, "MelvoPKCS11.dll"},
        {"3BB8AB428131FA524D454C564F303031", 1, "MelvoPKCS11.dll"}, // third and fourth byte ignored
        {"3BB800008131FA524D454C564F303032", -3, ""},
        {"3BD71300403A57696E43617264", 2, "dccrypto.dll"},
        {"3BD71300403A57696E436172", -3, ""}, // too short
    };
    for (const Case& c : cases) {
        // A new string for each row, so a module name found for the row before cannot make this
        // one pass.
        std::string module;
        EXPECT_EQ(notarel::CardTypeOfAtr(atr(c.Atr), module), c.Type) << c.Atr;
        EXPECT_EQ(module, c.Type < 0 ? "" : c.Module) << c.Atr;
    }
    // Without the setting no card is taken for type 1.
    unsetenv("VKR_MELVO_ATR_HISTORY");
    std::string module;
    // The same answer was type 1 a moment ago, so the setting is read at each call and not kept
    // from the first one.
    EXPECT_EQ(notarel::CardTypeOfAtr(atr("3BB800008131FA524D454C564F303031"), module), -3);
}

TEST(CertSummary, InfoTextShowsTaipeiTimeAndUsage) {
    notarel::CertSummary s;
    s.Subject = u"CN=Holder, C=TW";
    s.Issuer = u"CN=CA";
    s.Serial = {0x00, 0x8A};
    s.Fingerprint = "AB";
    // The certificate's times are UTC and the text shows them eight hours later: 20:15 on 5 March
    // becomes 4:15 on 6 March, so the day must roll over with the hour. The numbers are written
    // without leading zeros, hence "4:15:0".
    s.NotBefore = {2010, 3, 5, 20, 15, 0};
    // The last second that stays on the same day: 15:59:59 plus eight hours is 23:59:59, and the
    // year does not change.
    s.NotAfter = {2012, 12, 31, 15, 59, 59};
    // The labels come in the order of the printed lines: subject, start, end, usage, issuer,
    // serial number, fingerprint.
    const std::array<std::u16string, 7> labels = {u"N", u"B", u"A", u"U", u"I", u"S", u"F"};
    const std::array<std::u16string, 3> words = {u"Sign", u"Encrypt", u"no special"};
    // Usage is the first byte of the X.509 key usage bits, with 0x80 for signing and 0x20 for key
    // encipherment; 0xA0 has both and joins the two words. 0x86 also has the signing bit, yet the
    // authority bits win and the text is only "CA", which is not one of the words passed in. 0x40
    // matches none of these and gets the third word.
    struct Case {
        std::uint8_t Usage;
        const char* Text;
    } usages[] = {
        {0xA0, "Sign,Encrypt"}, {0x80, "Sign"}, {0x20, "Encrypt"}, {0x86, "CA"}, {0x40, "no special"}};
    for (const Case& c : usages) {
        s.KeyUsage = c.Usage;
        EXPECT_EQ(Utf8(s.InfoText(labels, words)),
                  std::string("N  CN=Holder, C=TW\r\n\r\nB  2010/3/6 at 4:15:0\r\n\r\nA  2012/12/31 at "
                              "23:59:59\r\n\r\nU  ") +
                      c.Text + "\r\n\r\nI  CN=CA\r\n\r\nS  008A\r\n\r\nF  AB")
            << int(c.Usage);
    }
}

// The texts and codes of the string table, by language.
TEST(SarvPkiTexts, ThreeLanguages) {
    // The second argument is a Windows language identifier: 1028 is Traditional Chinese, 2052
    // Simplified Chinese and 1033 English.
    EXPECT_EQ(Utf8(notarel::LoadLocalString(112, 1028)), "密碼錯誤");
    EXPECT_EQ(Utf8(notarel::LoadLocalString(112, 1033)), "Pin incorrect");
    EXPECT_EQ(Utf8(notarel::LoadLocalString(107, 2052)), "无法取得Finction List");
    EXPECT_EQ(Utf8(notarel::LoadLocalString(123, 1028)), "SHA1姆指紋");
    // 1041 is Japanese, which has no texts of its own here, so the English one is given.
    EXPECT_EQ(Utf8(notarel::LoadLocalString(105, 1041)), "Load P11 Module Fail");
    const std::pair<const char*, std::uint16_t> locales[] = {
        {"zh_TW.UTF-8", 1028}, {"zh_CN.UTF-8", 2052}, {"en_US.UTF-8", 1033}, {"ja_JP", 1033}, {"C", 1033}};
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value left in the environment of the
    // test run would hide the locales set below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const auto& [loc, lang] : locales) {
        setenv("LANG", loc, 1);
        EXPECT_EQ(notarel::UserLanguage(), lang) << loc;
    }
}

// ------------------------------------------------------------ on the card

class SarvPkiCard : public ::testing::Test {
protected:
    // Runs once for the whole suite, since the 4096-bit key and the token are slow to make. The
    // tests share both, so none of them may change what is on the token.
    static void SetUpTestSuite() {
        pki = new testpki::Pki("notarel");
        // The holder identifier is the last attribute, a UTF8String; the key
        // is longer than 2048 bits.
        std::string attrs = testpki::Attr(51, "12345678") +
                            Der(0x30, testpki::GpkiOid(101) + Der(0x31, Der(0x0C, "A123456789")));
        // The serial number 8A01 has its top bit set, so its DER form needs a zero byte in front,
        // and the tests below expect "008A01". The 4096-bit key is what makes a signature 512
        // bytes long.
        holder = pki->Issue("card", "/C=TW/O=Test Co/CN=Card Holder", attrs, 4096, "", "0x8A01");
        token = new testtoken::SoftToken(pki->Dir / "hsm", holder);
        // An authority's certificate on the card is never the signing one.
        testpki::Must("pkcs11-tool --module " + testtoken::kSoftHsm +
                      " --token-label vkrcard --login --pin " + token->Pin + " --write-object " +
                      pki->CaDer.string() + " --type cert --id 09 --label ca");
        // The slot description serves as the name of the reader that holds the card. SetUp stops a
        // test when it is empty, because then the token was not found.
        reader = testtoken::SoftToken::SlotDescription();
    }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }

    // Puts a queue in the place of the PIN dialog. Each prompt is counted, a cancelled one
    // included, and takes the next PIN; an empty queue answers false, which is how a test plays a
    // user who cancels.
    void SetUp() override {
        ASSERT_FALSE(reader.empty());
        old = notarel::SetPinPrompt([this](std::uint16_t, std::string& pin) {
            ++asked;
            if (pins.empty()) return false;
            pin = pins.front();
            pins.pop_front();
            return true;
        });
        Fresh();
    }
    // The prompt captures this fixture, so the former one must be back before the fixture is
    // destroyed.
    void TearDown() override {
        if (obj) obj->Release();
        obj = nullptr;
        notarel::SetPinPrompt(old);
    }
    // The card in its reader, no PIN queued, a new object.
    void Fresh() {
        // The failure table overwrites the reader, the PC/SC library and the module setting. The
        // list of variables cleared below does not name them, so each row depends on this call to
        // set them again.
        testtoken::UseCard(reader, kFakePcsc);
        setenv("FAKE_PCSC_ATR", kType0Atr.c_str(), 1);
        // Selects the English texts, which the expected messages are written in.
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        for (const char* v :
             {"FAKE_PCSC_NO_SERVICE", "SHIM_LOGIN_RV", "SHIM_SLOT_LIST_FAIL", "SHIM_SESSION_GONE"})
            unsetenv(v);
        pins.clear();
        asked = 0;
        if (obj) obj->Release();
        obj = new CSarvPki();
        // The object's count starts at zero, so this is its only reference, and the Release in
        // TearDown or in the next Fresh destroys it.
        obj->AddRef();
    }
    // Puts the shim in the place of the card's module and SoftHSM2 behind it. Call it after Fresh,
    // which sets up the plain card.
    void UseShim() {
        setenv("VKR_PKCS11_MODULES", ("MelvoPKCS11.dll=" + kShim).c_str(), 1);
        setenv("SHIM_TARGET", testtoken::kSoftHsm.c_str(), 1);
    }
    // The text is a code in brackets followed by the message, as in "[E0009]Pin incorrect", and it
    // is empty after a call that succeeded.
    std::string Error() {
        std::u16string e;
        obj->get_ErrorMessage(&e);
        return Utf8(e);
    }
    std::string Result() {
        std::u16string r;
        obj->get_ResultData(&r);
        return Utf8(r);
    }
    // The content openssl finds in Base64 PKCS#7 (one line) that it verifies
    // against the test CA.
    std::string VerifiedPkcs7(const std::string& b64, const std::string& name) {
        EXPECT_EQ(b64.find('\n'), std::string::npos);
        Bytes der = vsc::Base64::Decode(b64);
        return testtoken::VerifiedContent(*pki, std::string(der.begin(), der.end()), name);
    }

    // Static because gtest makes a new fixture object for every test, while the keys and the token
    // have to last for the suite. They are freed in TearDownTestSuite.
    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
    // A PIN is taken out when it is handed over, so a test fills the queue again before each call
    // that should get one.
    std::deque<std::string> pins;
    // Prompts since Fresh or since a test last set it to zero.
    int asked = 0;
    notarel::PinPrompt old;
    CSarvPki* obj = nullptr;
};
testpki::Pki* SarvPkiCard::pki = nullptr;
testpki::Holder SarvPkiCard::holder;
testtoken::SoftToken* SarvPkiCard::token = nullptr;
std::string SarvPkiCard::reader;

TEST_F(SarvPkiCard, SignedRecordCarriesDataSignatureAndCertificateTwice) {
    pins = {"123456"};
    // The zero byte and the 0xFF show that the data is signed as bytes: it is neither cut at the
    // zero nor converted as text.
    const Bytes data = {'d', 0, 'a', 0xFF, 't', 'a'};
    Variant src = Variant::Bytes(data);
    ASSERT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    const std::string text = Result();
    const std::string head = "MIME-Version: 1.0\r\nContent-Type: application/x-cvscef\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string b64;
    // Takes the lines apart while checking their form: each one, the last included, must end in CR
    // LF and hold at most 76 characters. The joined text is then decoded in one piece.
    for (std::size_t p = head.size(); p < text.size();) {
        std::size_t e = text.find("\r\n", p);
        ASSERT_NE(e, std::string::npos);
        ASSERT_LE(e - p, 76u);
        b64 += text.substr(p, e - p);
        p = e + 2;
    }
    Bytes rec = vsc::Base64::Decode(b64);
    std::string r(rec.begin(), rec.end());
    std::vector<std::string> items;
    // Reads each item by its own prefix. The six data bytes start with "016", so the position
    // moves by 2 + 1 + 6 = 9; the signature starts with "03512" and moves it by 2 + 3 + 512.
    for (std::size_t p = 0; p < r.size();) {
        std::size_t digits = std::stoul(r.substr(p, 2));
        std::size_t len = std::stoul(r.substr(p + 2, digits));
        items.push_back(r.substr(p + 2 + digits, len));
        p += 2 + digits + len;
    }
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], std::string(data.begin(), data.end()));
    EXPECT_EQ(items[1].size(), 512u); // the whole signature of a 4096-bit key
    EXPECT_EQ(items[2], ReadFile(holder.CertDer));
    EXPECT_EQ(items[3], items[2]);
    WriteFile(pki->Dir / "rec.dat", items[0]);
    WriteFile(pki->Dir / "rec.sig", items[1]);
    testpki::Must("openssl x509 -in " + holder.CertPem.string() + " -pubkey -noout -out " +
                  (pki->Dir / "pub.pem").string());
    // The public key comes from the holder's certificate, so exit code 0 shows that the signature
    // covers exactly the data item, is made over SHA-1, and belongs to the certificate in the
    // record.
    EXPECT_EQ(testpki::Run("openssl dgst -sha1 -verify " + (pki->Dir / "pub.pem").string() + " -signature " +
                           (pki->Dir / "rec.sig").string() + " " + (pki->Dir / "rec.dat").string()),
              0);
    EXPECT_EQ(Error(), "");
}

TEST_F(SarvPkiCard, P7SignSignsTheAnsiBytesOfAText) {
    pins = {"123456"};
    Variant text = Variant::Text(u"稅額abc");
    // The string goes on after this NUL, but the signed text ends before it.
    text.bstrVal += u'\0';
    text.bstrVal += u"not signed";
    // Passes the text by reference, as script hosts often hand over a variable, so the wrapper has
    // to follow the reference to find the string.
    Variant ref = Variant::Ref(text);
    ASSERT_EQ(obj->P7Sign(ref, 0), com::S_OK) << Error();
    // The two characters are signed as Big5, two bytes each: B5 7C and C3 42. The literal is split
    // because "abc" directly after \x42 would be read as more hexadecimal digits.
    EXPECT_EQ(VerifiedPkcs7(Result(), "ansi"), "\xB5\x7C\xC3\x42"
                                               "abc");
    // A byte pointer gives size bytes, never more than it holds.
    pins = {"123456"};
    Variant bytes = Variant::Bytes(std::string("0123456789"));
    Variant ptr;
    // The type says pointer to a byte, and the pointer leads to a Variant holding ten bytes. With
    // this type the size argument counts: 4 signs "0123", and 400 is cut to the ten bytes there
    // are.
    ptr.vt = com::VT_BYREF | com::VT_UI1;
    ptr.ref = &bytes;
    ASSERT_EQ(obj->P7Sign(ptr, 4), com::S_OK) << Error();
    EXPECT_EQ(VerifiedPkcs7(Result(), "ptr"), "0123");
    pins = {"123456"};
    ASSERT_EQ(obj->P7Sign(ptr, 400), com::S_OK) << Error();
    EXPECT_EQ(VerifiedPkcs7(Result(), "ptr2"), "0123456789");
}

TEST_F(SarvPkiCard, EverySigningAsksForThePinUnlessTheSuiteCalls) {
    Variant src = Variant::Text(u"x");
    pins = {"123456", "123456"};
    ASSERT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    ASSERT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    EXPECT_EQ(asked, 2);
    // A wrong PIN on the second signing is refused although the first
    // session is still logged in.
    pins = {"000000"};
    // The data is fine and the card is logged in, so only checking the PIN anew can refuse this
    // call. The result of the earlier signing must not remain either.
    EXPECT_EQ(obj->Sign(src, 0), com::S_FALSE);
    EXPECT_EQ(Error(), "[E0009]Pin incorrect");
    EXPECT_EQ(Result(), "");
    // Facts of the certificate are read on the live session.
    std::u16string serial;
    // The refused signing took the last PIN from the queue, so a prompt from here on would count
    // as cancelled and make the read fail.
    asked = 0;
    EXPECT_EQ(obj->get_SerialNum(&serial), com::S_OK);
    EXPECT_EQ(Utf8(serial), "008A01");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Error(), "") << "a success clears the error";

    // The suite as the caller: the PIN is asked once while the card stays.
    CSarvPki* suite = new CSarvPki();
    suite->AddRef();
    ASSERT_EQ(suite->put_SuiteCaller(true), com::S_OK);
    asked = 0;
    pins = {"123456"};
    EXPECT_EQ(suite->Sign(src, 0), com::S_OK);
    // The one queued PIN is already used, so this succeeds only with the PIN kept from the call
    // before.
    EXPECT_EQ(suite->P7Sign(src, 0), com::S_OK);
    EXPECT_EQ(asked, 1);
    // A host of untrusted callers cannot claim to be the suite.
    com::IObjectSafety* safety = nullptr;
    ASSERT_EQ(suite->QueryInterface(com::IID_IObjectSafety, reinterpret_cast<void**>(&safety)), com::S_OK);
    // Bit 1 is the COM option for untrusted callers; the two arguments are the mask of options to
    // change and their new values.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(notarel::IID_ISarvPki, 1, 1), com::S_OK);
    EXPECT_EQ(suite->put_SuiteCaller(true), com::E_FAIL);
    pins = {"123456"};
    // The claim made before the option was set no longer counts: the object asks again, which
    // makes two prompts.
    EXPECT_EQ(suite->Sign(src, 0), com::S_OK);
    EXPECT_EQ(asked, 2);
    safety->Release();
    suite->Release();
}

// The suite's kept PIN: a locked card keeps it, a wrong PIN drops it.
TEST_F(SarvPkiCard, SuiteCallerKeepsThePinOnlyAsTheCardAllows) {
    UseShim();
    std::u16string serial;
    ASSERT_EQ(obj->put_SuiteCaller(true), com::S_OK);
    Variant src = Variant::Text(u"x");
    pins = {"123456"};
    ASSERT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    // PKCS#11 return codes in hexadecimal: A4 is a locked PIN and A0 an incorrect one.
    setenv("SHIM_LOGIN_RV", "A4", 1);
    EXPECT_EQ(obj->Sign(src, 0), com::S_FALSE);
    EXPECT_EQ(Error(), "[E0008]Pin locked");
    unsetenv("SHIM_LOGIN_RV");
    // Nothing is queued, so this succeeds only if the refusal as locked left the kept PIN in
    // place.
    EXPECT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    EXPECT_EQ(asked, 1) << "the kept PIN served again";
    setenv("SHIM_LOGIN_RV", "A0", 1);
    // The kept PIN is tried without a prompt and refused. The count of two further down shows that
    // only the next signing asked.
    EXPECT_EQ(obj->Sign(src, 0), com::S_FALSE);
    EXPECT_EQ(Error(), "[E0009]Pin incorrect");
    unsetenv("SHIM_LOGIN_RV");
    pins = {"123456"};
    EXPECT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    EXPECT_EQ(asked, 2) << "a dropped PIN is asked again";
    // The card pulled and put back: the dead session is let go, the card
    // detected and the PIN asked again.
    setenv("SHIM_SESSION_GONE", "1", 1);
    pins = {"123456"};
    // Reading a fact normally needs no PIN while the session lives. Here the session is dead, so
    // the read has to log in again and brings the third prompt.
    EXPECT_EQ(obj->get_SerialNum(&serial), com::S_OK) << Error();
    unsetenv("SHIM_SESSION_GONE");
    EXPECT_EQ(asked, 3);
    // The PIN typed for the read is kept as well, so this signing does not ask.
    EXPECT_EQ(obj->Sign(src, 0), com::S_OK) << Error();
    EXPECT_EQ(asked, 3);
}

TEST_F(SarvPkiCard, FailuresCarryTheirCodesAndTexts) {
    Variant src = Variant::Text(u"x");
    Variant empty = Variant::Text(u"");
    // A failed getter must leave the caller's string as it was, and this marker makes any writing
    // to it visible.
    std::u16string out = u"untouched";
    // The first two digits of a code tell the method and the last two the step: a failed
    // connection is E0021 from Sign, E0221 from get_SerialNum and E0521 from get_CardVersion. In
    // the signing methods 00 stands for empty data, so their login steps lie one higher: a
    // cancelled PIN is E0001 there and E0400 in get_CertInfo, an incorrect one E0009 against E0108
    // in get_SID.
    struct Case {
        const char* Name;
        std::function<void()> Setup;
        std::function<HRESULT()> Call;
        const char* Error;
        // Shows how far the call came. Empty data and a missing or unknown card are refused before
        // the prompt, with 0; the module is loaded after it, so the module, slot and login
        // failures have 1.
        int Asked;
    } cases[] = {
        {"empty data", [] {}, [&] { return obj->Sign(empty, 0); }, "[E0000]data length for sign is zero", 0},
        {"empty array", [] {}, [&] { return obj->P7Sign(Variant::Bytes(Bytes{}), 0); },
         "[E0000]data length for sign is zero", 0},
        {"cancel in CertInfo", [] {}, [&] { return obj->get_CertInfo(&out); },
         "[E0400]terminate dialog of password", 1},
        {"cancel in P7Sign", [] {}, [&] { return obj->P7Sign(src, 0); },
         "[E0001]terminate dialog of password", 1},
        {"wrong PIN in SID", [&] { pins = {"999999"}; }, [&] { return obj->get_SID(&out); },
         "[E0108]Pin incorrect", 1},
        {"no card in SerialNum", [] { setenv("FAKE_PCSC_READERS", "", 1); },
         [&] { return obj->get_SerialNum(&out); }, "[E0221]connect smartcard fail", 0},
        {"no card in CardVersion", [] { setenv("FAKE_PCSC_READERS", "", 1); },
         [&] { return obj->get_CardVersion(&out); }, "[E0521]connect smartcard fail", 0},
        {"no service", [] { setenv("FAKE_PCSC_NO_SERVICE", "1", 1); }, [&] { return obj->Sign(src, 0); },
         "[E0021]connect smartcard fail", 0},
        {"unknown card", [] { setenv("FAKE_PCSC_ATR", "3B00", 1); }, [&] { return obj->get_DN(&out); },
         "[E0323]no smartcard matched", 0},
        {"no PC/SC library", [] { setenv("VKR_PCSC_LIBRARY", "/nonexistent/libpcsc.so", 1); },
         [&] { return obj->Sign(src, 0); }, "[E0020]Load winscard Fail", 0},
        {"PC/SC library without its functions", [] { setenv("VKR_PCSC_LIBRARY", kShim.c_str(), 1); },
         [&] { return obj->get_CardVersion(&out); }, "[E0522]can't get winscard Function", 0},
        {"no module",
         [&] {
             // A PIN has to be queued although the module cannot be loaded, because the prompt
             // comes first; without it the row would end as a cancel.
             pins = {"123456"};
             setenv("VKR_PKCS11_MODULES", "MelvoPKCS11.dll=/nonexistent.so", 1);
         },
         [&] { return obj->get_SID(&out); }, "[E0101]Load P11 Module Fail", 1},
        {"module without its entry",
         [&] {
             // This library exists and loads, so the failure moves one step on, from loading the
             // module to finding its entry point.
             pins = {"123456"};
             setenv("VKR_PKCS11_MODULES", ("MelvoPKCS11.dll=" + kFakePcsc).c_str(), 1);
         },
         [&] { return obj->Sign(src, 0); }, "[E0003]Get Function List Entry Fail", 1},
        {"slot list",
         [&] {
             pins = {"123456"};
             UseShim();
             setenv("SHIM_SLOT_LIST_FAIL", "1", 1);
         },
         [&] { return obj->Sign(src, 0); }, "[E0006]Get Slot List Fail", 1},
        {"PIN locked",
         [&] {
             pins = {"123456"};
             UseShim();
             setenv("SHIM_LOGIN_RV", "A4", 1);
         },
         [&] { return obj->get_SID(&out); }, "[E0107]Pin locked", 1},
        {"other login failure",
         [&] {
             // A login code that is neither locked nor incorrect gets the general message.
             pins = {"123456"};
             UseShim();
             setenv("SHIM_LOGIN_RV", "30", 1);
         },
         [&] { return obj->Sign(src, 0); }, "[E0011]Login Fail", 1},
    };
    for (const Case& c : cases) {
        // Must come before Setup, since it empties the PIN queue and undoes the settings of the
        // row before.
        Fresh();
        c.Setup();
        out = u"untouched";
        HRESULT hr = c.Call();
        EXPECT_EQ(hr, com::S_FALSE) << c.Name;
        EXPECT_EQ(Error(), c.Error) << c.Name;
        EXPECT_EQ(Utf8(out), "untouched") << c.Name;
        EXPECT_EQ(Result(), "") << c.Name;
        EXPECT_EQ(asked, c.Asked) << c.Name;
    }
}

TEST_F(SarvPkiCard, FactsOfTheSigningCertificate) {
    pins = {"123456"};
    std::u16string sid, dn, info;
    // This first getter logs in and uses the only PIN. The others read on the same session, so the
    // count at the end is one.
    ASSERT_EQ(obj->get_SID(&sid), com::S_OK) << Error();
    EXPECT_EQ(Utf8(sid), "A123456789");
    ASSERT_EQ(obj->get_DN(&dn), com::S_OK);
    // The name is shown from its last part to its first: it was issued as C, O, CN.
    EXPECT_EQ(Utf8(dn), "CN=Card Holder, O=Test Co, C=TW");
    ASSERT_EQ(obj->get_CardVersion(&info), com::S_OK);
    EXPECT_EQ(Utf8(info), "SafeSign");
    ASSERT_EQ(obj->get_CertInfo(&info), com::S_OK);
    const std::string text = Utf8(info);
    // openssl prints a label, an equals sign, then pairs of digits with colons and a line end.
    // Only the bare digits are kept, the form the certificate text uses.
    std::string fp =
        testtoken::Output("openssl x509 -in " + holder.CertPem.string() + " -noout -fingerprint -sha1");
    fp = fp.substr(fp.find('=') + 1);
    fp.erase(std::remove(fp.begin(), fp.end(), ':'), fp.end());
    fp.erase(std::remove(fp.begin(), fp.end(), '\n'), fp.end());
    // 39 is the length of this first line with its CR LF. The dates that follow it are not
    // compared.
    EXPECT_EQ(text.substr(0, 39), "NAME  CN=Card Holder, O=Test Co, C=TW\r\n");
    EXPECT_NE(
        text.find(
            "\r\n\r\nKEYUSAGE  Sign,Encrypt\r\n\r\nISSUER  CN=Test Root CA, O=Test Authority, C=TW\r\n\r\n"
            "SERIAL_NUMBER  008A01\r\n\r\nSHA1_FINGERPRINT  " +
            fp),
        std::string::npos)
        << text;
    EXPECT_EQ(asked, 1);

    // A holder identifier that is no UTF8String is unreadable.
    notarel::Bytes der = ToBytes(ReadFile(holder.CertDer));
    std::u16string id;
    EXPECT_TRUE(notarel::ReadSubjectId(der, id));
    testpki::Holder printable = pki->Issue("printable", "/CN=P", testpki::Attr(51, "12345678"));
    // Has no holder attributes at all, so a missing identifier is refused just like an unreadable
    // one.
    testpki::Holder none = pki->Issue("none", "/CN=N", "");
    EXPECT_FALSE(notarel::ReadSubjectId(ToBytes(ReadFile(printable.CertDer)), id));
    EXPECT_FALSE(notarel::ReadSubjectId(ToBytes(ReadFile(none.CertDer)), id));
    notarel::CertSummary ca;
    EXPECT_TRUE(ca.Load(ToBytes(ReadFile(pki->CaDer))));
    EXPECT_TRUE(ca.KeyUsage & notarel::kKeyCertSign);
    // The same object is loaded again on purpose: a failed Load must also clear the authority's
    // key usage that the good one left there.
    EXPECT_FALSE(ca.Load(ToBytes("not a certificate")));
    EXPECT_EQ(ca.KeyUsage, 0);
}

TEST_F(SarvPkiCard, ChineseLocaleGivesChineseTexts) {
    setenv("LANG", "zh_TW.UTF-8", 1);
    // A new object is made after the change of LANG, because the fixture's own was created under
    // the C locale.
    CSarvPki* zh = new CSarvPki();
    zh->AddRef();
    pins = {"999999"};
    std::u16string out;
    EXPECT_EQ(zh->get_SID(&out), com::S_FALSE);
    std::u16string e;
    zh->get_ErrorMessage(&e);
    // Only the text follows the language; the code is the same as in English.
    EXPECT_EQ(Utf8(e), "[E0108]密碼錯誤");
    zh->Release();
}

// The library registered and created by class identifier; the PIN typed into
// its own dialog.
TEST_F(SarvPkiCard, RegisteredLibrarySignsThroughItsPinDialog) {
    // Registration writes to a registry folder of the test's own, so the class is not looked up
    // anywhere else.
    auto regDir = pki->Dir / "registry";
    std::filesystem::create_directories(regDir);
    setenv("VKR_REGISTRY_DIR", regDir.c_str(), 1);
    const std::string lib = kBuild + "/native/notarel/libNotarel.so";
    ASSERT_EQ(com::RegisterServer(lib), com::S_OK);
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID("Notarel.SarvPki", clsid), com::S_OK);
    EXPECT_EQ(clsid, notarel::CLSID_SarvPki);
    {
        vkr::Registry reg(vkr::RegRoot::ClassesRoot);
        ASSERT_TRUE(reg.OpenKey("Notarel.SarvPki\\CurVer", false));
        EXPECT_EQ(reg.ReadString(""), "Notarel.SarvPki.1");
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey("CLSID\\{782C3F53-C15C-11D7-9B82-0000E2384C92}\\InprocServer32", false));
        EXPECT_EQ(reg.ReadString(""), lib);
        EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");
    }
    // Hides the fixture's pki of the same name in this test. VerifiedPkcs7 is a member and still
    // uses the fixture's authority.
    notarel::ISarvPki* pki = nullptr;
    ASSERT_EQ(com::CoCreateInstance(notarel::CLSID_SarvPki, nullptr, notarel::IID_ISarvPki,
                                    reinterpret_cast<void**>(&pki)),
              com::S_OK);

    com::IObjectSafety* safety = nullptr;
    ASSERT_EQ(pki->QueryInterface(com::IID_IObjectSafety, reinterpret_cast<void**>(&safety)), com::S_OK);
    // The 9 is a value the call has to overwrite, so the 0 expected below cannot be a leftover.
    std::uint32_t supported = 0, enabled = 9;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(notarel::IID_ISarvPki, &supported, &enabled), com::S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 0u);
    // Mask 3 with value 2 switches the second option on and the first off. The options can be set
    // through this interface as well as through ISarvPki.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(com::IID_IDispatch, 3, 2), com::S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(com::IID_IDispatch, &supported, &enabled), com::S_OK);
    EXPECT_EQ(enabled, 2u);
    // Bit 4 lies outside the supported mask of 3, so the request is refused.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(com::IID_IDispatch, 4, 4), com::E_FAIL);
    // The object does not offer this interface, so the call fails and also sets the supported
    // options back to zero.
    EXPECT_NE(safety->GetInterfaceSafetyOptions(com::IID_IClassFactory, &supported, &enabled), com::S_OK);
    EXPECT_EQ(supported, 0u);
    safety->Release();

    vkrtest::SharedApp();
    int shown = 0;
    // P7Sign does not return while its modal dialog is open, so the typing must be scheduled
    // beforehand and runs inside the dialog's own event loop. If no dialog is up yet, it tries
    // again after 10 ms.
    std::function<void()> typePin = [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(10, typePin);
            return;
        }
        ++shown;
        auto* edit = dlg->findChild<QLineEdit*>();
        EXPECT_EQ(edit->maxLength(), 8);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("PIN"));
        edit->setText(QStringLiteral("123456"));
        // Presses the first button found, which has to be the confirming one, since the signing is
        // expected to succeed.
        dlg->findChild<QPushButton*>()->click();
    };
    // A delay of zero only queues the call; it runs once P7Sign starts to process events.
    QTimer::singleShot(0, typePin);
    Variant src = Variant::Text(u"abc");
    EXPECT_EQ(pki->P7Sign(src, 0), com::S_OK);
    std::u16string result;
    pki->get_ResultData(&result);
    EXPECT_EQ(VerifiedPkcs7(Utf8(result), "dialog"), "abc");
    EXPECT_EQ(shown, 1);
    pki->Release();
    // Done after the last Release, so no object of the library is in use when its entries are
    // removed. The program name must then no longer lead to a class.
    EXPECT_EQ(com::RegisterServer(lib, true), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID("Notarel.SarvPki", clsid) == com::S_OK, false);
}

// The site given by the host is held until the object goes.
TEST(SarvPkiSite, KeptAndReleasedWithTheObject) {
    // Lives on the stack and starts with the test's own reference, so Release only counts and
    // deletes nothing. The count runs 1, then 2 with SetSite, 3 with GetSite, 2 when the test
    // gives that one back, and 1 when the object goes.
    struct Site : com::IUnknown {
        int Refs = 1;
        HRESULT QueryInterface(const com::IID& iid, void** out) override {
            if (!(iid == com::IID_IUnknown)) return com::E_NOINTERFACE;
            *out = this;
            ++Refs;
            return com::S_OK;
        }
        std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++Refs); }
        std::uint32_t Release() override { return static_cast<std::uint32_t>(--Refs); }
    } site;
    auto* obj = new CSarvPki();
    obj->AddRef();
    notarel::IObjectWithSite* ows = nullptr;
    ASSERT_EQ(obj->QueryInterface(notarel::IID_IObjectWithSite, reinterpret_cast<void**>(&ows)), com::S_OK);
    void* got = nullptr;
    // With no site set, GetSite fails instead of giving a null pointer with success.
    EXPECT_EQ(ows->GetSite(com::IID_IUnknown, &got), com::E_FAIL);
    ows->SetSite(&site);
    EXPECT_EQ(site.Refs, 2);
    EXPECT_EQ(ows->GetSite(com::IID_IUnknown, &got), com::S_OK);
    EXPECT_EQ(got, &site);
    site.Release();
    ows->Release();
    obj->Release();
    EXPECT_EQ(site.Refs, 1);
}

TEST(Cpassdlg, TextsLimitAndCancel) {
    vkrtest::SharedApp();
    notarel::Cpassdlg zh(1028);
    EXPECT_EQ(zh.windowTitle(), QStringLiteral("請輸入PIN"));
    EXPECT_EQ(zh.Label()->text(), QStringLiteral("請輸入PIN"));
    EXPECT_EQ(zh.OkButton()->text(), QStringLiteral("確定"));
    zh.Edit()->setText(QStringLiteral("1234567890"));
    // The limit of eight also cuts text set by the program, so ten digits end as the first eight.
    EXPECT_EQ(zh.Edit()->text(), QStringLiteral("12345678"));
    zh.reject();
    EXPECT_FALSE(zh.Accepted());

    notarel::Cpassdlg en(1033);
    en.Edit()->setText(QString());
    en.OkButton()->click();
    // An empty PIN that is confirmed counts as accepted, so only Accepted() tells it from a
    // cancel; the text is empty in both cases.
    EXPECT_TRUE(en.Accepted());
    EXPECT_EQ(en.TakePin(), "");
    notarel::Cpassdlg pin(2052);
    EXPECT_EQ(pin.windowTitle(), QStringLiteral("请输入密码"));
    pin.Edit()->setText(QStringLiteral("12ab"));
    // Accepting moves the PIN out of the edit field into the dialog, and TakePin then hands it
    // over and keeps nothing.
    pin.accept();
    EXPECT_EQ(pin.Edit()->text(), QString()) << "the edit is emptied";
    EXPECT_EQ(pin.TakePin(), "12ab");
    EXPECT_EQ(pin.TakePin(), "") << "handed over once";
}

} // namespace
