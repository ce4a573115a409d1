// Signing with the key of a card: a SoftHSM2 token stands for the card, a
// PC/SC library of the tests names its reader, and openssl checks what comes
// out.
#include "native/signing/SignedData.h"
#include "native/signing/CardChooser.h"
#include "native/signing/CertTool.h"
#include "native/signing/SoftToken.h"
#include "native/signing/icclibP11.h"

#include <gtest/gtest.h>

#include <winscard.h>

namespace {

using testpki::ReadFile;
using testpki::WriteFile;
using vkr::com::Variant;

const std::string kBuild = VKR_BINARY_DIR;
const std::string kFakePcsc = kBuild + "/tests/native/signing/libFakePcsc.so";
const std::string kShim = kBuild + "/tests/native/signing/libShimPkcs11.so";

// Token and test CA are made once and shared through static members, while every test gets a new
// signing object. A test that switches to another token must therefore switch back for the tests
// after it.
class CardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testtoken::MakeCard("card", pki, holder, token, reader); }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        ASSERT_FALSE(reader.empty());
        // This sets the module list, the PC/SC library and the reader list anew, which undoes what
        // an earlier test changed in them. The SHIM variables are not reset here; they have no
        // effect while the list names SoftHSM2 itself.
        testtoken::UseCard(reader, kFakePcsc);
        unsetenv("FAKE_PCSC_NO_SERVICE");
        sd = new vsc::CSignedData();
        sd->AddRef();
    }
    void TearDown() override { sd->Release(); }

    // The codes are compared as unsigned because values such as 0x86101001 are negative in a
    // signed 32-bit integer. Starting at -1 keeps a call that never writes its result from passing
    // as success.
    std::uint32_t Sign(const std::u16string& pin) {
        std::int32_t rc = -1;
        sd->MakeSignedData(pin, &rc);
        return static_cast<std::uint32_t>(rc);
    }
    // The name decides the files written to the CA's folder: "first" leaves first.p7 there, which
    // the signing test inspects further.
    std::string OpensslContent(const std::string& der, const std::string& name) {
        return testtoken::VerifiedContent(*pki, der, name);
    }
    static std::string Output(const std::string& cmd) { return testtoken::Output(cmd); }

    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
    vsc::CSignedData* sd = nullptr;
};
testpki::Pki* CardTest::pki = nullptr;
testpki::Holder CardTest::holder;
testtoken::SoftToken* CardTest::token = nullptr;
std::string CardTest::reader;

TEST_F(CardTest, SignsAttachedSha1DataThatOpensslVerifies) {
    sd->put_content(Variant::Text(u"abc"));
    Variant content;
    sd->get_content(&content);
    EXPECT_EQ(content.ByteString(), "abc");
    ASSERT_EQ(Sign(u"123456"), 0u);

    Variant der;
    sd->get_SignedData(&der);
    ASSERT_EQ(der.vt, vkr::com::VT_ARRAY | vkr::com::VT_UI1);
    EXPECT_EQ(OpensslContent(der.ByteString(), "first"), "abc");

    auto file = pki->Dir / "first.p7";
    std::string shape = Output("openssl asn1parse -inform DER -in " + file.string());
    EXPECT_NE(shape.find(":pkcs7-signedData"), std::string::npos);
    EXPECT_NE(shape.find(":pkcs7-data"), std::string::npos);
    // SHA-1 with NULL parameters, once in the digest algorithms and once in
    // the signer's information.
    const std::string sha1("\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00", 11);
    // The pattern above is a sequence of nine bytes: a five-byte object identifier with its
    // two-byte header, then NULL as 05 00. Its length of 11 is given explicitly because a plain C
    // string would end before the final zero byte.
    const std::string bytes = der.ByteString();
    std::size_t sha1Count = 0;
    for (std::size_t p = bytes.find(sha1); p != std::string::npos; p = bytes.find(sha1, p + 1))
        ++sha1Count;
    EXPECT_EQ(sha1Count, 2u);
    EXPECT_EQ(shape.find(":messageDigest"), std::string::npos); // no signed attributes
    // One subject line is printed per certificate. Exactly one means that the signer's certificate
    // travels with the data and the CA's does not, which is why the verification gets the CA file
    // separately.
    std::string certs = Output("openssl pkcs7 -inform DER -print_certs -noout -in " + file.string());
    std::size_t subjects = 0;
    for (std::size_t p = certs.find("subject="); p != std::string::npos; p = certs.find("subject=", p + 1))
        ++subjects;
    EXPECT_EQ(subjects, 1u);

    Variant b64;
    sd->get_signedDataB64(&b64);
    ASSERT_EQ(b64.vt, vkr::com::VT_BSTR);
    // Decoding skips the line breaks: the text has a CR LF after 80 characters and still gives
    // back the same bytes.
    EXPECT_EQ(vsc::Base64::Decode(vkr::com::Utf16ToUtf8(b64.bstrVal)), der.bytes);
    EXPECT_EQ(b64.bstrVal.substr(80, 2), u"\r\n");

    // A second signing without Reset signs the content again, not the
    // first signed data.
    ASSERT_EQ(Sign(u"123456"), 0u);
    sd->get_SignedData(&der);
    EXPECT_EQ(OpensslContent(der.ByteString(), "second"), "abc");

    sd->Reset();
    // Each getter receives a Variant holding an integer, so VT_EMPTY afterwards shows that it
    // really overwrote its output.
    for (auto getter : {&vsc::CSignedData::get_SignedData, &vsc::CSignedData::get_signedDataB64,
                        &vsc::CSignedData::get_content}) {
        Variant v = Variant::Int(1);
        (sd->*getter)(&v);
        EXPECT_EQ(v.vt, vkr::com::VT_EMPTY);
    }
    // Reset dropped the content as well, so even the right PIN ends in the code for having nothing
    // to sign.
    EXPECT_EQ(Sign(u"123456"), 0x86101001u);
}

TEST_F(CardTest, CardCertificateGivesTheHolderId) {
    std::int32_t rc = -1;
    // The certificate is read without a PIN and must equal the imported DER file byte for byte.
    sd->ReadSignatureCert(&rc);
    ASSERT_EQ(rc, 0);
    Variant cert;
    sd->get_SignatureCert(&cert);
    EXPECT_EQ(cert.ByteString(), ReadFile(holder.CertDer));
    auto* tool = new vsc::CCertTool();
    tool->AddRef();
    tool->SetCertificate(cert, &rc);
    EXPECT_EQ(rc, 0);
    Variant id;
    tool->get_bstrGPKICertHolderID(&id);
    // The value is the one MakeCard put into the certificate with attribute 51.
    EXPECT_EQ(id.bstrVal, u"12345678");
    tool->Release();
}

TEST_F(CardTest, WrongPinGivesThePkcs11ResultOrTheCardStatusWord) {
    sd->put_content(Variant::Bytes(std::string("data")));
    EXPECT_EQ(Sign(u"000000"), 0xA0u); // CKR_PIN_INCORRECT from a module without device errors
    Variant none;
    sd->get_SignedData(&none);
    EXPECT_EQ(none.vt, vkr::com::VT_EMPTY);

    // The module name is written in another case than in UseCard. The shim's status word below
    // proves that the entry is still found, so the lookup ignores case.
    setenv("VKR_PKCS11_MODULES", ("melvopkcs11.DLL=" + kShim).c_str(), 1);
    setenv("SHIM_TARGET", testtoken::kSoftHsm.c_str(), 1);
    setenv("SHIM_DEVICE_ERROR", "63C2", 1);
    // The module still answers CKR_PIN_INCORRECT, but a device error other than zero takes its
    // place as the result. In 63C2 the last digit is the number of tries left, here 2.
    EXPECT_EQ(Sign(u"000000"), 0x63C2u);
    // The right PIN signs straight after the wrong one, so neither the failed login nor its device
    // error lingers.
    EXPECT_EQ(Sign(u"123456"), 0u);
}

TEST_F(CardTest, ReaderAndSlotFailures) {
    std::int32_t rc = 0;
    unsetenv("FAKE_PCSC_READERS");
    int index = -1;
    // Without readers the module layer reports a code of its own, before any slot is looked for.
    EXPECT_EQ(icclibP11::OpenModule(index), 0x8403u); // no readers at all
    setenv("FAKE_PCSC_READERS", "Some Other Reader", 1);
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x8301u); // no slot of that reader
    setenv("FAKE_PCSC_NO_SERVICE", "1", 1);
    sd->ReadSignatureCert(&rc);
    // With the service stopped, ReadSignatureCert passes on the PC/SC code as it is, while
    // OpenModule below answers 0x8402 for the same state.
    EXPECT_EQ(static_cast<std::uint32_t>(rc), static_cast<std::uint32_t>(SCARD_E_NO_SERVICE));
    EXPECT_EQ(icclibP11::OpenModule(index), 0x8402u);
    unsetenv("FAKE_PCSC_NO_SERVICE");
    // The service has to be back before this step, or its error would come first and the module
    // that cannot be loaded would never be reached.
    setenv("VKR_PKCS11_MODULES", "MelvoPKCS11.dll=/nonexistent/module.so", 1);
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x7301u);
}

TEST_F(CardTest, FailedSlotListLeavesNoSlot) {
    // The module counts one slot but then fails to list it.
    setenv("VKR_PKCS11_MODULES", ("MelvoPKCS11.dll=" + kShim).c_str(), 1);
    setenv("SHIM_TARGET", testtoken::kSoftHsm.c_str(), 1);
    setenv("SHIM_SLOT_LIST_FAIL", "1", 1);
    int index = -1;
    // OpenModule still succeeds when the listing fails and sets the index to 0. The search that
    // follows finds no slot and leaves that index alone.
    EXPECT_EQ(icclibP11::OpenModule(index), icclibP11::kOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(icclibP11::FindSlotByReaderName(reader, index), 0x8301u);
    EXPECT_EQ(index, 0);
    icclibP11::CloseModule();
    // Silent mode skips the search by reader name, so the 0 from OpenModule goes straight to
    // opening a session, and the error changes from 0x8301 to 0x8304.
    sd->put_silentMode(u"TRUE");
    std::int32_t rc = 0;
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x8304u); // no session on slot 0
    unsetenv("SHIM_SLOT_LIST_FAIL");
    EXPECT_EQ(icclibP11::OpenModule(index), icclibP11::kOk);
    // With the listing working again the index is positive, so the 0 above came from the failed
    // listing and was not the token's slot.
    EXPECT_GT(index, 0);
    icclibP11::CloseModule();
}

TEST_F(CardTest, TwoCardsAskTheChooserUnlessSilent) {
    setenv("FAKE_PCSC_READERS", ("Other Reader|" + reader).c_str(), 1);
    std::vector<std::vector<std::string>> asked;
    int answer = 1;
    // The handler holds references to asked and answer: changing answer steers the next call. It
    // has to be replaced by the old one before the test ends, or it would refer to variables that
    // are gone.
    auto old = vkr::card::SetCardChooser([&](const std::vector<std::string>& readers) {
        asked.push_back(readers);
        return answer;
    });
    std::int32_t rc = -1;
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"Other Reader", reader}));

    // The answer is an index into the two offered readers, so 2 is one past the end. It counts as
    // a cancelled choice, just like -1.
    for (int refused : {-1, 2}) { // cancelled, or no such reader
        answer = refused;
        sd->ReadSignatureCert(&rc);
        EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x8010006Eu) << refused;
    }
    answer = 0; // a reader without a slot of the module
    sd->ReadSignatureCert(&rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x8301u);

    // Silent mode takes the module's last slot with a token and asks nobody.
    asked.clear();
    sd->put_silentMode(u"TRUE");
    sd->ReadSignatureCert(&rc);
    EXPECT_TRUE(asked.empty());
    // The result itself is left open, because the last slot with a token need not be the one of
    // this card. The check rules out the cancel code.
    EXPECT_NE(static_cast<std::uint32_t>(rc), 0x8010006Eu);
    vkr::card::SetCardChooser(old);

    // Without a widget application the selection window cannot be shown:
    // the choice counts as cancelled.
    EXPECT_EQ(vkr::card::ChooseCardInDialog({"A", "B"}), -1);
}

TEST_F(CardTest, CardLayerBuffersAndIndexes) {
    int index = 0;
    ASSERT_EQ(icclibP11::FindSlotByReaderName(reader, index), icclibP11::kOk);
    icclibP11::Session* s = nullptr;
    ASSERT_EQ(icclibP11::OpenSession(index, s), icclibP11::kOk);
    unsigned char hash[20] = {};
    unsigned long len = 0;
    // A null buffer asks for the size: a 2048-bit RSA signature takes 256 bytes. One byte less is
    // refused with 0x8307, and len is then set to the 256 that are needed.
    EXPECT_EQ(icclibP11::SignHash(s, 1, hash, 20, nullptr, len, "123456", 6), icclibP11::kOk);
    EXPECT_EQ(len, 256u);
    std::vector<unsigned char> buf(255);
    len = 255;
    EXPECT_EQ(icclibP11::SignHash(s, 1, hash, 20, buf.data(), len, "123456", 6), 0x8307u);
    EXPECT_EQ(len, 256u);
    // Certificates and keys count from 1. Number 0 is refused as such, while 2 is a valid number
    // for which this token has no entry.
    EXPECT_EQ(icclibP11::SignHash(s, 0, hash, 20, buf.data(), len, "123456", 6), 0x8310u);
    EXPECT_EQ(icclibP11::SignHash(s, 2, hash, 20, buf.data(), len, "123456", 6), 0x8308u);
    len = 0;
    EXPECT_EQ(icclibP11::ReadCertificate(s, 2, nullptr, len), 0x8308u);
    // Already logged in: the layer logs out and in again.
    EXPECT_EQ(icclibP11::LoginUser(s, "123456", 6), icclibP11::kOk);
    EXPECT_EQ(icclibP11::LoginUser(s, "123456", 6), icclibP11::kOk);
    char serial[16];
    // On the way in len is the size of the buffer, on the way out the length used. A PKCS#11
    // serial number has at most 16 characters.
    len = sizeof serial;
    EXPECT_EQ(icclibP11::GetTokenSerial(s, serial, len), icclibP11::kOk);
    EXPECT_LE(len, 16u);
    EXPECT_GT(len, 0u);
    EXPECT_EQ(icclibP11::CloseSession(s), icclibP11::kOk);
    // Session and module must each be closed once; a second close gets an error code and has no
    // other effect here.
    EXPECT_EQ(icclibP11::CloseSession(s), 0x8302u);
    EXPECT_EQ(icclibP11::CloseModule(), icclibP11::kOk);
    EXPECT_EQ(icclibP11::CloseModule(), 0x7301u);
    // The module is closed by now. Index 41 still gets a code of its own, so the index is checked
    // before a session is tried.
    EXPECT_EQ(icclibP11::OpenSession(41, s), 0x7303u);
    EXPECT_EQ(icclibP11::OpenSession(0, s), 0x8304u);
}

TEST_F(CardTest, KeyOfAnUnsupportedLengthIsRefused) {
    auto odd = pki->Issue("odd", "/C=TW/CN=Odd Card", "", 1536);
    // The constructor of SoftToken points SOFTHSM2_CONF at the new token, so the shared token's
    // path is saved first. It is copied into a string because the pointer from getenv may not
    // outlive the next setenv.
    const std::string conf = getenv("SOFTHSM2_CONF");
    testtoken::SoftToken oddToken(pki->Dir / "hsm1536", odd);
    setenv("FAKE_PCSC_READERS", testtoken::SoftToken::SlotDescription().c_str(), 1);
    std::vector<std::string> shown;
    auto old = vsc::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& title) { shown.push_back(title + ":" + text); });
    sd->put_content(Variant::Text(u"abc"));
    // A 1536-bit key gives signatures of 192 bytes instead of 256. The signing fails and also
    // shows one message, which the handler records as title and text.
    EXPECT_EQ(Sign(u"123456"), 0x86104001u);
    vsc::SetMessageBoxHandler(old);
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error:Fail to get fake key");
}

TEST_F(CardTest, CertificateOfAnotherKeyIsRefused) {
    // The card's certificate 1 does not belong to its signing key.
    auto other = pki->Issue("other", "/C=TW/CN=Someone Else", testpki::Attr(51, "99999999"));
    // The shared holder is copied before its certificate is swapped, so the mixed token gets the
    // card's key with the other person's certificate and later tests keep the proper pair.
    testpki::Holder mixed = holder;
    mixed.CertDer = other.CertDer;
    const std::string conf = getenv("SOFTHSM2_CONF");
    testtoken::SoftToken mixedToken(pki->Dir / "hsm-mixed", mixed);
    setenv("FAKE_PCSC_READERS", testtoken::SoftToken::SlotDescription().c_str(), 1);
    sd->put_content(Variant::Text(u"abc"));
    // The mismatch is found during signing, and no signed data is left for a caller to pick up.
    EXPECT_EQ(Sign(u"123456"), 0x86103002u);
    Variant none;
    sd->get_SignedData(&none);
    EXPECT_EQ(none.vt, vkr::com::VT_EMPTY);
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
}

// Such fields are padded with blanks and carry no terminating zero. The eight bytes shrink to the
// six of "Reader", and the completely filled field must stop after its fourth byte instead of
// reading on.
TEST(CardLayerTest, FixedFieldsEndWithinTheirLength) {
    const unsigned char padded[8] = {'R', 'e', 'a', 'd', 'e', 'r', ' ', ' '};
    EXPECT_EQ(vkr::card::FixedField(padded, sizeof padded), "Reader");
    const unsigned char full[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(vkr::card::FixedField(full, sizeof full), "ABCD");
}

} // namespace
