// The authentication record signed on a SoftHSM2 token and with a key of the
// user's key store, the PIN change, and the key store itself.
#include "native/signing/AuthUser.h"
#include "native/signing/SignedData.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace {

using testpki::ReadFile;
using testpki::WriteFile;
using vkr::com::Variant;
namespace com = vkr::com;

// Drives CAuthUser end to end: a test asks for a credential, checks the returned code, then
// verifies the signed data and compares the record inside byte for byte. The card is made once for
// the suite and shared, so a test that changes its PIN must put it back. The key store folder and
// the CAuthUser object are new for each test. Signing starts out on the card and moves to a key of
// the store after a successful InitializeCAPI, which CSignedData is also shown to use.
const std::string kFakePcsc = VKR_BINARY_DIR "/tests/native/signing/libFakePcsc.so";

class AuthUserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testtoken::MakeCard("auth", pki, holder, token, reader); }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        ASSERT_FALSE(reader.empty());
        testtoken::UseCard(reader, kFakePcsc);
        // The folder is named after the running test, so entries stored by one test do not show up
        // in another. It is only named here, not created.
        store = pki->Dir /
                ("store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        setenv("VKR_CERT_STORE_DIR", store.c_str(), 1);
        // The reference taken here is given back in TearDown.
        au = new vsc::CAuthUser();
        au->AddRef();
    }
    void TearDown() override { au->Release(); }

    std::uint32_t Make(const Variant& nonce, const Variant& aa, const std::u16string* pin) {
        // Starting from -1 keeps a result that was never written from passing as 0. The cast lets
        // codes with the high bit set, such as 0x86200001, compare as unsigned.
        std::int32_t rc = -1;
        au->MakeCredential(nonce, aa, pin, &rc);
        return static_cast<std::uint32_t>(rc);
    }
    std::string Signed(const vsc::Bytes& der, const std::string& name) {
        // Building the string from a range keeps zero bytes, which binary DER may contain.
        return testtoken::VerifiedContent(*pki, std::string(der.begin(), der.end()), name);
    }
    std::string Credential(const std::string& name) {
        Variant c;
        au->get_Credential(&c);
        return Signed(c.bytes, name);
    }
    // The holder's key put into the store under a password.
    vsc::StoreEntry Stored(const std::string& password) {
        vsc::StoreEntry e;
        // The PKCS#12 file stays in the PKI folder, where the key store test compares it with the
        // stored copy.
        std::string p12 = testtoken::Pkcs12(holder, pki->Dir / "holder.p12", password);
        EXPECT_EQ(vsc::AddToStore(vsc::Bytes(p12.begin(), p12.end()), password, e), 0u);
        return e;
    }

    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
    std::filesystem::path store;
    vsc::CAuthUser* au = nullptr;
    // The PIN the shared card has at the start of a test.
    const std::u16string pin = u"123456";
};
testpki::Pki* AuthUserTest::pki = nullptr;
testpki::Holder AuthUserTest::holder;
testtoken::SoftToken* AuthUserTest::token = nullptr;
std::string AuthUserTest::reader;

TEST_F(AuthUserTest, CredentialSignsTheRecordWithItsClosingNul) {
    ASSERT_EQ(Make(Variant::Text(u"12345"), Variant(), &pin), 0u);
    const std::string record = Credential("plain");
    // The text is 48 characters and the NUL makes 49. The explicit length is needed because a
    // string built from a plain literal would stop before that NUL.
    EXPECT_EQ(record, std::string("<TBS><Nonce>12345</Nonce><AAData></AAData></TBS>\0", 49));
    Variant b64, der;
    au->get_CredentialB64(&b64);
    au->get_Credential(&der);
    ASSERT_EQ(b64.vt, com::VT_BSTR);
    EXPECT_EQ(vsc::Base64::Decode(com::Utf16ToUtf8(b64.bstrVal)), der.bytes);

    ASSERT_EQ(Make(Variant::Text(u"n"), Variant::Text(u"abc"), &pin), 0u);
    // Additional data goes in as Base64, unlike the nonce: "abc" becomes YWJj. With a
    // one-character nonce the record is again 49 bytes.
    EXPECT_EQ(Credential("abc"), std::string("<TBS><Nonce>n</Nonce><AAData>YWJj</AAData></TBS>\0", 49));
    // Sixty bytes of additional data end their 80 characters with CR LF.
    Variant text = Variant::Text(std::u16string(60, u'z'));
    // Additional data may also arrive as a reference to another variant; the record must hold the
    // text it refers to.
    Variant ref = Variant::Ref(text);
    ASSERT_EQ(Make(Variant::Text(u"n"), ref, &pin), 0u);
    std::string zs;
    // Three z's encode to "enp6", so 60 of them give 20 such groups, 80 characters.
    for (int i = 0; i < 20; ++i)
        zs += "enp6";
    EXPECT_EQ(Credential("sixty"), "<TBS><Nonce>n</Nonce><AAData>" + zs + "\r\n</AAData></TBS>" + '\0');

    // A nonce cannot close its element.
    ASSERT_EQ(Make(Variant::Text(u"a</Nonce><AAData>x&"), Variant(), &pin), 0u);
    // Escaping turns the 19-character nonce into 35: four angle brackets grow by 3 each and the
    // ampersand by 4. With 43 characters of tags and the NUL that makes 79.
    EXPECT_EQ(
        Credential("escaped"),
        std::string("<TBS><Nonce>a&lt;/Nonce&gt;&lt;AAData&gt;x&amp;</Nonce><AAData></AAData></TBS>\0", 79));
}

TEST_F(AuthUserTest, CardSerialNumberJoinsTheRecord) {
    ASSERT_EQ(au->put_withCardSN(u"TRUE"), com::S_OK);
    ASSERT_EQ(Make(Variant::Text(u"12345"), Variant(), &pin), 0u);
    const std::string record = Credential("cardsn");
    // The 49 bytes of the plain record, 16 hex digits and 17 characters of CardSN tags make 82.
    // The element stands between AAData and the closing TBS tag.
    EXPECT_EQ(record.size(), 49u + 16u + 17u);
    EXPECT_TRUE(std::regex_match(record, std::regex(std::string("<TBS><Nonce>12345</Nonce><AAData></AAData>"
                                                                "<CardSN>[0-9a-f]{16}</CardSN></TBS>") +
                                                    '\0')))
        << record;
}

TEST_F(AuthUserTest, ArgumentsThatAreRefused) {
    // A success first, so that the end of the test can show the refused calls did not replace its
    // credential.
    ASSERT_EQ(Make(Variant::Text(u"keep"), Variant(), &pin), 0u);
    Variant null;
    null.vt = com::VT_NULL;
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant(), nullptr), vsc::kWrongPinFormat);
    EXPECT_EQ(Make(null, Variant(), &pin), vsc::kWrongNonceFormat);
    // An error variant as nonce is refused like a null one, while an empty variant as additional
    // data is accepted and gives an empty element.
    EXPECT_EQ(Make(Variant::Error(), Variant(), &pin), vsc::kWrongNonceFormat);
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant::Int(5), &pin), vsc::kWrongAADataFormat);
    const std::u16string wrong = u"000000";
    // A PIN that is present but wrong gets a code of its own, apart from the format error for no
    // PIN.
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant(), &wrong), 0xA0u);
    // The credential of the last success stays.
    EXPECT_EQ(Credential("kept"), std::string("<TBS><Nonce>keep</Nonce><AAData></AAData></TBS>\0", 48));
}

TEST_F(AuthUserTest, ChangePinOnTheCard) {
    const std::u16string next = u"654321", wrong = u"111111";
    std::int32_t rc = -1;
    au->ChangePin(&wrong, &next, &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0xA0u) << "a wrong old PIN is the card's answer";
    au->ChangePin(nullptr, &next, &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), vsc::kWrongPinFormat);
    // This succeeds with the original PIN, so the two refused attempts before it changed nothing.
    au->ChangePin(&pin, &next, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant(), &pin), 0xA0u);
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant(), &next), 0u);
    // The PIN is restored because the card outlives this test; otherwise later tests would sign
    // with a PIN that no longer works.
    au->ChangePin(&next, &pin, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Make(Variant::Text(u"1"), Variant(), &pin), 0u);
}

TEST_F(AuthUserTest, KeyStoreKeepsKeysEncryptedInAPrivateFolder) {
    // The folder exists beforehand with wider rights, so the check below shows that adding an
    // entry narrows them to the owner. An explicit chmod is used because the umask affects the
    // mode at creation.
    std::filesystem::create_directories(store);
    ::chmod(store.c_str(), 0755);
    vsc::StoreEntry e = Stored("store-pw");
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto p12 = store / (e.Name + ".p12");
    ASSERT_EQ(::stat(p12.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is the encrypted one that was given, nothing in the clear.
    EXPECT_EQ(ReadFile(p12), ReadFile(pki->Dir / "holder.p12"));
    // A nonzero exit means openssl could not open the file with another password.
    EXPECT_NE(testpki::Run("openssl pkcs12 -in " + p12.string() + " -passin pass:other -nokeys"), 0);
    // The certificate lies beside the key under the same base name, as plain DER.
    EXPECT_EQ(ReadFile(store / (e.Name + ".cer")), ReadFile(holder.CertDer));

    vsc::Bytes p12Bytes;
    std::string raw = ReadFile(p12);
    p12Bytes.assign(raw.begin(), raw.end());
    vsc::StoreEntry ignored;
    // A wrong password and data that is no PKCS#12 file get different codes. Neither may leave an
    // entry behind, which the count of one below confirms.
    EXPECT_EQ(vsc::AddToStore(p12Bytes, "other", ignored), vsc::kWrongPassword);
    EXPECT_EQ(vsc::AddToStore(vsc::Bytes{1, 2, 3}, "x", ignored), vsc::kNotCertificate);

    std::vector<vsc::StoreEntry> entries;
    std::uint32_t err = 0;
    ASSERT_TRUE(vsc::OpenStore(entries, err));
    ASSERT_EQ(entries.size(), 1u);
    // The key hash read back from the folder must equal the one returned on adding, since callers
    // pick a key by it.
    EXPECT_EQ(entries[0].KeyHash, e.KeyHash);
    // A store that is no folder cannot be opened.
    WriteFile(pki->Dir / "notafolder", "x");
    // The variable is changed between two calls in one process, so OpenStore has to look it up
    // anew. The next SetUp sets it again.
    setenv("VKR_CERT_STORE_DIR", (pki->Dir / "notafolder").c_str(), 1);
    EXPECT_FALSE(vsc::OpenStore(entries, err));
}

TEST_F(AuthUserTest, SigningWithAKeyOfTheStore) {
    vsc::StoreEntry e = Stored("store-pw");
    const std::u16string provider = com::Utf8ToUtf16(vsc::kStoreProviderName);
    const std::u16string container = com::Utf8ToUtf16(e.Name);
    const Variant hash = Variant::Bytes(e.KeyHash);
    // The rows before the last each spoil one argument: an empty provider, an empty container, a
    // hash of the wrong type, a hash that is missing or matches no key, and names that are not in
    // the store. The valid row must stay last, because it leaves the object set to the stored key
    // for the signing below.
    struct Case {
        std::u16string Provider, Container;
        Variant Hash;
        std::uint32_t Code;
    } cases[] = {
        {u"", container, hash, 0x86200001},
        {provider, u"", hash, 0x86200002},
        {provider, container, Variant::Int(3), 0x86200003},
        {provider, container, Variant::Error(), 0x86200006},
        {provider, container, Variant::Bytes(vsc::Bytes(20, 0)), 0x86200006},
        {provider, u"elsewhere", hash, 0x86200007},
        {u"Other Provider", container, hash, 0x86200007},
        {provider, container, hash, 0},
    };
    std::int32_t rc = -1;
    for (const Case& c : cases) {
        au->InitializeCAPI(c.Provider, c.Container, 1, c.Hash, &rc);
        EXPECT_EQ(static_cast<std::uint32_t>(rc), c.Code) << com::Utf16ToUtf8(c.Container);
    }
    const std::u16string wrong = u"not-it", right = u"store-pw";
    // With a stored key the PIN argument carries the password of its PKCS#12 file, so a wrong one
    // gives kWrongPassword instead of the card's 0xA0.
    EXPECT_EQ(Make(Variant::Text(u"77"), Variant(), &wrong), vsc::kWrongPassword);
    ASSERT_EQ(Make(Variant::Text(u"77"), Variant(), &right), 0u);
    // A two-character nonce gives 43 + 2 characters and the NUL, 46 bytes.
    EXPECT_EQ(Credential("store"), std::string("<TBS><Nonce>77</Nonce><AAData></AAData></TBS>\0", 46));

    // The signed-data class signs with the same key.
    vsc::CSignedData* sd = new vsc::CSignedData();
    sd->AddRef();
    // A separate object needs its own selection; it takes the same provider, container and hash as
    // the valid row above.
    sd->InitializeCAPI(provider, container, 1, hash, &rc);
    ASSERT_EQ(rc, 0);
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(rc, 0);
    sd->put_content(Variant::Text(u"abc"));
    sd->MakeSignedData(right, &rc);
    ASSERT_EQ(rc, 0);
    Variant der;
    sd->get_SignedData(&der);
    // The content is signed as given, with no TBS record around it and no closing NUL.
    EXPECT_EQ(Signed(der.bytes, "sd"), "abc");
    // An earlier success must not let a wrong password through: the password is checked again on
    // this call.
    sd->MakeSignedData(wrong, &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), vsc::kWrongPassword);
    sd->Release();
}

} // namespace
