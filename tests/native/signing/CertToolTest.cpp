// The certificate tool on certificates made by openssl with the holder
// attributes of the government PKI.
#include "native/signing/CertTool.h"
#include "platform/vexcli/TestPki.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace {

using testpki::Attr;
using testpki::Der;
using testpki::ReadFile;
using vkr::com::Variant;

// Runs vsc::CCertTool over certificates issued by one test CA that the whole suite shares, with a
// fresh tool for each test. Load hands over a certificate in some form and returns the tool's
// status, and Get then reads one property of it as UTF-8 text. The order matters, since the
// getters answer for the certificate of the last Load, and a Load that fails leaves them with
// nothing. CertEndingAt builds its certificate directly with the OpenSSL API, which lets a test
// fix the validity dates and the alternative name.
std::string Ascii(const std::u16string& s) {
    return vkr::com::Utf16ToUtf8(s);
}

class CertToolTest : public ::testing::Test {
protected:
    // The CA is made once and lives until the suite ends, so the tests issue from the same one and
    // pass a different name to each Issue call.
    static void SetUpTestSuite() { pki = new testpki::Pki("certtool"); }
    static void TearDownTestSuite() {
        delete pki;
        pki = nullptr;
    }
    void SetUp() override {
        tool = new vsc::CCertTool();
        tool->AddRef();
    }
    void TearDown() override { tool->Release(); }

    // Starting from -1 means that a call which never writes its status cannot pass for success,
    // which is 0.
    std::int32_t Load(const Variant& v) {
        std::int32_t rc = -1;
        EXPECT_EQ(tool->SetCertificate(v, &rc), vkr::com::S_OK);
        return rc;
    }
    // The "<empty>" marker keeps a property that is absent (VT_EMPTY) apart from one whose text
    // has no characters.
    std::string Get(vkr::com::HRESULT (vsc::CCertTool::*getter)(Variant*)) {
        Variant v;
        (tool->*getter)(&v);
        return v.vt == vkr::com::VT_EMPTY ? "<empty>" : Ascii(v.bstrVal);
    }

    static testpki::Pki* pki;
    vsc::CCertTool* tool = nullptr;
};
testpki::Pki* CertToolTest::pki = nullptr;

TEST_F(CertToolTest, DerBase64AndArmouredLoadAlike) {
    // The serial 80 FF has its top bit set, so DER puts a zero byte in front to keep the integer
    // positive: 00 80 FF, read back as "0080FF".
    auto h = pki->Issue("forms", "/C=TW/O=Test Co/CN=Holder", Attr(51, "12345678"), 2048, "", "0x80FF");
    const std::string der = ReadFile(h.CertDer), pem = ReadFile(h.CertPem);
    // The BEGIN line must go first, because the search for "-----" below would otherwise stop at
    // position 0. What remains is the Base64 with its line breaks.
    std::string bare = pem.substr(pem.find('\n') + 1);
    bare = bare.substr(0, bare.find("-----"));
    for (const Variant& v : {Variant::Bytes(der), Variant::Text(vkr::com::Utf8ToUtf16(pem)),
                             Variant::Text(vkr::com::Utf8ToUtf16(bare)), Variant::Bytes(pem)}) {
        ASSERT_EQ(Load(v), 0);
        EXPECT_EQ(Get(&vsc::CCertTool::get_bstrCertSN), "0080FF"); // leading zero byte kept
        EXPECT_EQ(Get(&vsc::CCertTool::get_bstrGPKICertHolderID), "12345678");
    }
    vkr::com::BSTR subject;
    tool->get_bstrSubject(&subject);
    EXPECT_EQ(Ascii(subject), "C=TW, O=Test Co, CN=Holder");
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrIssuer), "C=TW, O=Test Authority, CN=Test Root CA");
    Variant b64;
    tool->get_bstrSubjectB64(&b64);
    // This is the subject text from above, separators included: 26 bytes make eight groups of
    // three and one of two, hence 36 characters ending in a single "=".
    EXPECT_EQ(Ascii(b64.bstrVal), "Qz1UVywgTz1UZXN0IENvLCBDTj1Ib2xkZXI=");

    // Binary that does not start with 0x30 is read as Base64 and fails.
    EXPECT_EQ(Load(Variant::Bytes(std::string("\x01\x02\x03", 3))), static_cast<std::int32_t>(0x84000002));
    // The failed load also dropped the certificate that was loaded before it.
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrCertSN), "<empty>");
    EXPECT_EQ(Load(Variant::Empty()), static_cast<std::int32_t>(0x84000002));
}

TEST_F(CertToolTest, GettersGiveNothingWithoutACertificate) {
    auto h = pki->Issue("gone", "/C=TW/CN=Gone", Attr(51, "12345678"));
    // Never loaded, and loaded once and then replaced by something that is
    // no certificate: a caller's VARIANT holding an earlier value comes back
    // empty, and the plain text of the subject is left as it was.
    for (bool loadFirst : {false, true}) {
        // The pass without a load has to come first, as both passes use the same tool.
        if (loadFirst) {
            ASSERT_EQ(Load(Variant::Bytes(ReadFile(h.CertDer))), 0);
            ASSERT_NE(Load(Variant::Bytes(std::string("\x01", 1))), 0);
        }
        for (auto getter : {&vsc::CCertTool::get_bstrCertSN, &vsc::CCertTool::get_bstrIssuer,
                            &vsc::CCertTool::get_bstrNotBefore, &vsc::CCertTool::get_bstrNotAfter,
                            &vsc::CCertTool::get_bstrSubjectAltName, &vsc::CCertTool::get_bstrGPKICardType,
                            &vsc::CCertTool::get_bstrGPKICertType, &vsc::CCertTool::get_bstrGPKICertHolderID,
                            &vsc::CCertTool::get_bstrSubjectB64}) {
            // The earlier text makes a getter that leaves its argument alone visible, since the
            // type would then still be a string.
            Variant v = Variant::Text(u"earlier");
            // A missing certificate is no error to the getters, so a caller has to look at the
            // type of the VARIANT and not at the HRESULT.
            EXPECT_EQ((tool->*getter)(&v), vkr::com::S_OK);
            EXPECT_EQ(v.vt, vkr::com::VT_EMPTY) << loadFirst;
        }
        vkr::com::BSTR subject = u"earlier";
        tool->get_bstrSubject(&subject);
        EXPECT_EQ(subject, u"earlier");
    }
}

TEST_F(CertToolTest, HolderIdentifierAndOtherAttributes) {
    // Byte by byte: 0x60 is 96 = 2*40 + 16, giving 2.16; 0x86 0x76 is 6*128 + 118 = 886; the
    // remaining bytes are 1, 100, 3 and 1.
    std::string certType = Der(0x06, std::string("\x60\x86\x76\x01\x64\x03\x01", 7)); // 2.16.886.1.100.3.1
    struct Case {
        const char* Name;
        std::string Attrs;
        const char* Holder;
        const char* CardType;
        const char* CertType;
    } cases[] = {
        {"51 before 101", Attr(101, "A123456789") + Attr(51, "12345678") + Attr(2, "ICCARD"), "12345678",
         "ICCARD", "<empty>"},
        {"101 alone", Attr(101, "A123456789"), "A123456789", "<empty>", "<empty>"},
        {"102 alone as dotted OID", Attr(102, certType, true), "2.16.886.1.100.3.1", "<empty>", "<empty>"},
        {"certificate type", Attr(1, certType, true) + Attr(51, "11111111"), "11111111", "<empty>",
         "2.16.886.1.100.3.1"},
        {"later value of a type wins", Attr(51, "11111111") + Attr(51, "22222222"), "22222222", "<empty>",
         "<empty>"},
        {"no extension", "", "<empty>", "<empty>", "<empty>"},
    };
    int n = 0;
    // One tool takes the certificates in turn, so each row also shows that nothing stays from the
    // row before: the last must read "<empty>" although its predecessor gave "22222222".
    for (const Case& c : cases) {
        auto h = pki->Issue("attrs" + std::to_string(n++), "/C=TW/CN=Holder", c.Attrs, 1024);
        ASSERT_EQ(Load(Variant::Bytes(ReadFile(h.CertDer))), 0) << c.Name;
        EXPECT_EQ(Get(&vsc::CCertTool::get_bstrGPKICertHolderID), c.Holder) << c.Name;
        EXPECT_EQ(Get(&vsc::CCertTool::get_bstrGPKICardType), c.CardType) << c.Name;
        EXPECT_EQ(Get(&vsc::CCertTool::get_bstrGPKICertType), c.CertType) << c.Name;
    }
}

TEST_F(CertToolTest, AttributeByOidAndItsCodes) {
    // Beginning with 0 here proves that the failure code was written by the call.
    std::int32_t rc = 0;
    tool->GetSubjectDirectoryAttributeByOID(u"2.16.886.1.100.2.202", &rc);
    EXPECT_EQ(rc, static_cast<std::int32_t>(0x84000001)); // nothing loaded
    // The last number of the OID asked for is the number given to Attr, so 202 is found here and
    // 999 below is not.
    auto h = pki->Issue("oid", "/C=TW/CN=Holder", Attr(202, "EXTRA") + Attr(51, "12345678"), 1024);
    ASSERT_EQ(Load(Variant::Bytes(ReadFile(h.CertDer))), 0);
    tool->GetSubjectDirectoryAttributeByOID(u"2.16.886.1.100.2.202", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(&vsc::CCertTool::get_varSubDirAttr), "EXTRA");
    tool->GetSubjectDirectoryAttributeByOID(u"2.16.886.1.100.2.999", &rc);
    EXPECT_EQ(rc, static_cast<std::int32_t>(0x84000008));
    EXPECT_EQ(Get(&vsc::CCertTool::get_varSubDirAttr), "EXTRA"); // kept from the last success
}

// A certificate whose validity ends at a given moment, made with the CA key.
std::string CertEndingAt(const testpki::Pki& pki, const char* notAfter, const char* altName) {
    // The CA's key signs the new certificate, and the CA's certificate supplies the issuer name
    // and the context for the extension.
    BIO* bio = BIO_new_file(pki.CaKey.c_str(), "r");
    EVP_PKEY* caKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_file(pki.CaPem.c_str(), "r");
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* x = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_set_issuer_name(x, X509_get_subject_name(ca));
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Dated"), -1,
                               -1, 0);
    // OpenSSL copies the name here, as it does the extension further down, so both originals still
    // have to be freed.
    X509_set_subject_name(x, name);
    ASN1_TIME_set_string_X509(X509_getm_notBefore(x), "20200101000000Z");
    // For years up to 2049 this call stores the four-digit year as a UTCTime with two digits,
    // which is why 20291231235959Z is later read as 291231235959Z.
    ASN1_TIME_set_string_X509(X509_getm_notAfter(x), notAfter);
    X509_set_pubkey(x, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, ca, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, altName);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    // Signing comes last because the signature covers every field set above.
    X509_sign(x, caKey, EVP_sha256());
    // With a null pointer i2d_X509 allocates the buffer itself, and the caller frees it with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    int n = i2d_X509(x, &der);
    std::string out(reinterpret_cast<char*>(der), n);
    OPENSSL_free(der);
    X509_NAME_free(name);
    X509_free(x);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return out;
}

TEST_F(CertToolTest, ValidityTextsAndAlternativeName) {
    ASSERT_EQ(
        Load(Variant::Bytes(CertEndingAt(*pki, "20291231235959Z", "email:tax@example.com,DNS:b.example"))),
        0);
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrNotAfter), "291231235959Z");
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrNotBefore), "200101000000Z");
    // Of the two names in the extension, only the e-mail address is given; the DNS name does not
    // appear.
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrSubjectAltName), "tax@example.com");
    EXPECT_EQ(Get(&vsc::CCertTool::get_bstrGPKICertHolderID), "<empty>");
}

} // namespace
