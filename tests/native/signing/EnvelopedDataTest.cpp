// Enveloped data both ways against openssl: made by openssl and opened with
// the key of a SoftHSM2 token or of the key store, and made here and opened
// by openssl.
#include "native/signing/EnvelopedData.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

namespace {

using testpki::ReadFile;
using testpki::WriteFile;
using vkr::com::HRESULT;
using vkr::com::Variant;
namespace com = vkr::com;

// Exchanges enveloped data between vsc::CEnvelopedData and the openssl command line, in both
// directions. The suite shares one card holder, whose key sits on a SoftHSM2 token, and a second
// holder who has no card. Each test points the environment at that card and at a store directory,
// then works on a new object. Decryption uses the card's key until InitializeCAPI has selected a
// key in the store, after which the PIN argument carries the store password. The object keeps its
// recipients, plain text and message between calls, so the order of calls within a test matters.
const std::string kFakePcsc = VKR_BINARY_DIR "/tests/native/signing/libFakePcsc.so";

class EnvelopedDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testtoken::MakeCard("env", pki, holder, token, reader);
        other = pki->Issue("other", "/C=TW/CN=Someone Else", "");
    }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        // No test can run without a reader, and a fatal failure here keeps the test body from
        // starting.
        ASSERT_FALSE(reader.empty());
        testtoken::UseCard(reader, kFakePcsc);
        setenv("VKR_CERT_STORE_DIR", (pki->Dir / "store").c_str(), 1);
        ed = new vsc::CEnvelopedData();
        ed->AddRef();
    }
    void TearDown() override { ed->Release(); }

    // openssl's enveloped data (Triple-DES) for the given certificates.
    std::string OpensslEnvelope(const std::string& plain, const std::string& certs) {
        // The certificates are file paths separated by spaces, and openssl makes each of them a
        // recipient. With -binary the line ends of the plain text stay as they are.
        WriteFile(pki->Dir / "plain.txt", plain);
        testpki::Must("openssl smime -encrypt -des3 -binary -outform DER -in " +
                      (pki->Dir / "plain.txt").string() + " -out " + (pki->Dir / "env.der").string() + " " +
                      certs);
        return ReadFile(pki->Dir / "env.der");
    }
    void PutEnvelope(const std::string& der) {
        ed->put_EnvelopDataB64(Variant::Text(vsc::Base64::Encode(vsc::Bytes(der.begin(), der.end()))));
    }
    // The status is returned unsigned because many codes have the top bit set and would be
    // negative as std::int32_t, unlike the constants they are compared with.
    std::uint32_t Decrypt(const std::u16string& pin) {
        std::int32_t rc = -1;
        ed->DecryptEnvelopedData(&pin, &rc);
        return static_cast<std::uint32_t>(rc);
    }
    std::string Plain() {
        Variant p;
        ed->get_Plain(&p);
        return p.ByteString();
    }
    std::int32_t Call(HRESULT (vsc::CEnvelopedData::*m)(std::int32_t*)) {
        std::int32_t rc = -1;
        (ed->*m)(&rc);
        return rc;
    }
    std::int32_t Add(const Variant& v) {
        std::int32_t rc = -1;
        ed->AddRecipient(v, &rc);
        return rc;
    }

    static testpki::Pki* pki;
    static testpki::Holder holder, other;
    static testtoken::SoftToken* token;
    static std::string reader;
    vsc::CEnvelopedData* ed = nullptr;
};
testpki::Pki* EnvelopedDataTest::pki = nullptr;
testpki::Holder EnvelopedDataTest::holder, EnvelopedDataTest::other;
testtoken::SoftToken* EnvelopedDataTest::token = nullptr;
std::string EnvelopedDataTest::reader;

TEST_F(EnvelopedDataTest, OpensslEnvelopeOpensWithTheCard) {
    // The text mixes multi-byte characters with a long run, so it spans many cipher blocks and
    // also tests the UTF-8 to UTF-16 step of get_PlainBSTR.
    const std::string plain = "稅額 12,345\n" + std::string(300, 'x');
    // The other holder comes first, so the card's entry has to be searched for and cannot simply
    // be the first recipient.
    PutEnvelope(OpensslEnvelope(plain, other.CertPem.string() + " " + holder.CertPem.string()));
    ASSERT_EQ(Decrypt(u"123456"), 0u);
    EXPECT_EQ(Plain(), plain);
    Variant text;
    ed->get_PlainBSTR(&text);
    EXPECT_EQ(com::Utf16ToUtf8(text.bstrVal), plain);
    EXPECT_EQ(Decrypt(u"000000"), 0xA0u);

    // The card's certificate is not among the recipients.
    PutEnvelope(OpensslEnvelope("secret", other.CertPem.string()));
    EXPECT_EQ(Decrypt(u"123456"), vsc::kNoMatchedCertificate);
    // A card with one key pair gives that pair's certificate.
    EXPECT_EQ(Call(&vsc::CEnvelopedData::ReadEncryptionCert), 0);
    Variant cert;
    ed->get_EncryptionCert(&cert);
    EXPECT_EQ(cert.ByteString(), ReadFile(holder.CertDer));
}

TEST_F(EnvelopedDataTest, EnvelopeMadeHereOpensWithOpenssl) {
    const std::string pem = ReadFile(holder.CertPem);
    // Cutting away the armour leaves bare Base64. A certificate's DER begins with 30 82, which
    // encodes to "MI".
    std::string bare = pem.substr(pem.find('\n') + 1);
    bare = bare.substr(0, bare.find("-----END"));
    EXPECT_EQ(Add(Variant::Text(com::Utf8ToUtf16(bare))), 0) << "Base64 beginning with MI";
    EXPECT_EQ(Add(Variant::Bytes(ReadFile(other.CertDer))), 0) << "DER";
    EXPECT_EQ(Add(Variant::Text(com::Utf8ToUtf16(ReadFile(other.CertPem)))), 0) << "armoured";
    // The right first letters are not enough. The refusal leaves the recipients already added in
    // place, as the decryptions below show.
    EXPECT_EQ(Add(Variant::Text(u"MIIBogus")), static_cast<std::int32_t>(vsc::kNotCertificate));
    // Recipients are present now, so the missing plain text is what gets reported.
    EXPECT_EQ(Call(&vsc::CEnvelopedData::EncryptContent),
              static_cast<std::int32_t>(vsc::kEnvelopedDataNotSet));
    // The explicit length of 16 matters: without it the string would end at the zero byte, after
    // "pay 100".
    ed->put_Plain(Variant::Bytes(std::string("pay 100\0 dollars", 16)));
    ASSERT_EQ(Call(&vsc::CEnvelopedData::EncryptContent), 0);
    Variant b64;
    ed->get_EnvelopDataB64(&b64);
    ASSERT_EQ(b64.vt, com::VT_BSTR);
    vsc::Bytes der = vsc::Base64::Decode(com::Utf16ToUtf8(b64.bstrVal));
    WriteFile(pki->Dir / "mine.der", std::string(der.begin(), der.end()));
    // Each recipient opens the same message with their own key, the second one too, although that
    // certificate was added twice.
    for (const testpki::Holder* h : {&holder, &other}) {
        auto out = pki->Dir / "mine.out";
        ASSERT_EQ(testpki::Run("openssl smime -decrypt -binary -inform DER -in " +
                               (pki->Dir / "mine.der").string() + " -recip " + h->CertPem.string() +
                               " -inkey " + h->KeyPem.string() + " -out " + out.string()),
                  0);
        EXPECT_EQ(ReadFile(out), std::string("pay 100\0 dollars", 16));
    }
    std::string shape =
        testtoken::Output("openssl asn1parse -inform DER -in " + (pki->Dir / "mine.der").string());
    EXPECT_NE(shape.find(":des-ede3-cbc"), std::string::npos);
    // The card opens what was made for it here.
    ASSERT_EQ(Decrypt(u"123456"), 0u);
    EXPECT_EQ(Plain(), std::string("pay 100\0 dollars", 16));
    // A new plain text drops the message.
    ed->put_Plain(Variant::Text(u"new"));
    ed->get_EnvelopDataB64(&b64);
    EXPECT_TRUE(b64.IsEmpty());
}

TEST_F(EnvelopedDataTest, StatusCodes) {
    // With neither recipients nor plain text set, the missing recipients are reported first.
    EXPECT_EQ(Call(&vsc::CEnvelopedData::EncryptContent), static_cast<std::int32_t>(vsc::kCertificateNotSet));
    EXPECT_EQ(Decrypt(u"123456"), vsc::kEnvelopedDataNotSet);
    std::int32_t rc = -1;
    // There is still no envelope at this point, so the answer shows that the PIN is checked before
    // the envelope.
    ed->DecryptEnvelopedData(nullptr, &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), vsc::kWrongPinLength);
    // A message that is set but is no enveloped data gets a different code from one that was never
    // set.
    ed->put_EnvelopDataB64(Variant::Text(u"bm90IGVudmVsb3BlZA=="));
    EXPECT_EQ(Decrypt(u"123456"), vsc::kFailedToDecrypt);
}

TEST_F(EnvelopedDataTest, StoreKeyOpensTheEnvelope) {
    vsc::StoreEntry e;
    std::string p12 = testtoken::Pkcs12(holder, pki->Dir / "holder.p12", "pw-1");
    // AddToStore fills the entry with the key hash that selects the key below and the certificate
    // expected back.
    ASSERT_EQ(vsc::AddToStore(vsc::Bytes(p12.begin(), p12.end()), "pw-1", e), 0u);
    std::int32_t rc = -1;
    // Initialising without a key hash succeeds, but leaves no certificate to read.
    ed->InitializeCAPI(u"", u"", -1, Variant::Error(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Call(&vsc::CEnvelopedData::ReadEncryptionCert),
              static_cast<std::int32_t>(vsc::kNoEncryptionCert));
    // A hash that matches no stored key is refused by the call itself.
    ed->InitializeCAPI(u"", u"", 1, Variant::Bytes(vsc::Bytes(20, 1)), &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x86200004u);
    ed->InitializeCAPI(u"", u"", 1, Variant::Bytes(e.KeyHash), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Call(&vsc::CEnvelopedData::ReadEncryptionCert), 0);
    std::u16string certB64;
    ed->get_EncryptionCertB64(&certB64);
    EXPECT_EQ(vsc::Base64::Decode(com::Utf16ToUtf8(certB64)), e.CertDer);

    PutEnvelope(OpensslEnvelope("from the store", holder.CertPem.string()));
    // The returned status is only the general failure; the wrong password shows up in
    // get_LastError.
    EXPECT_EQ(Decrypt(u"wrong"), vsc::kFailedToDecrypt);
    Variant last;
    ed->get_LastError(&last);
    EXPECT_EQ(static_cast<std::uint32_t>(last.lVal), vsc::kWrongPassword);
    ASSERT_EQ(Decrypt(u"pw-1"), 0u);
    EXPECT_EQ(Plain(), "from the store");
    // The selected store key is not among these recipients, which gives the same code as with the
    // card.
    PutEnvelope(OpensslEnvelope("x", other.CertPem.string()));
    EXPECT_EQ(Decrypt(u"pw-1"), vsc::kNoMatchedCertificate);
}

} // namespace
