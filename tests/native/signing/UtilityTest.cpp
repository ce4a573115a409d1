// The utility class: its conversions, the key-usage filter, the pick of a
// certificate of the key store that then signs, and the texts of codes.
#include "native/signing/Utility.h"
#include "native/signing/SignedData.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

namespace {

using testpki::ReadFile;
using vkr::com::HRESULT;
using vkr::com::Variant;
namespace com = vkr::com;

// The setter comes as a member pointer, so one helper serves the text, hexadecimal and Base64
// input. The result starts at -1 so that a setter that writes nothing does not look successful.
std::int32_t Rc(vsc::CUtility& u, HRESULT (vsc::CUtility::*set)(const Variant&, std::int32_t*),
                const Variant& v) {
    std::int32_t rc = -1;
    (u.*set)(v, &rc);
    return rc;
}

std::string Text(vsc::CUtility& u, HRESULT (vsc::CUtility::*get)(Variant*)) {
    Variant v;
    (u.*get)(&v);
    // Text comes back as UTF-8 and everything else as raw bytes, so both kinds of view can be
    // compared with plain strings.
    return v.vt == com::VT_BSTR ? com::Utf16ToUtf8(v.bstrVal) : v.ByteString();
}

TEST(Utility, ConversionsFillEveryView) {
    vsc::CUtility u;
    // One setter fills all the views: "abc" is the bytes 61 62 63, and three bytes make four
    // Base64 characters without padding.
    ASSERT_EQ(Rc(u, &vsc::CUtility::SetData, Variant::Text(u"abc")), 0);
    EXPECT_EQ(Text(u, &vsc::CUtility::get_varData), "abc");
    EXPECT_EQ(Text(u, &vsc::CUtility::get_bstrHexData), "616263");
    EXPECT_EQ(Text(u, &vsc::CUtility::get_bstrBase64Data), "YWJj");
    EXPECT_EQ(Text(u, &vsc::CUtility::get_bstrData), "abc");

    const std::pair<const char16_t*, std::string> hex[] = {
        {u"4a4B", "\x4A\x4B"}, {u"4G", "\x40"}, {u"123", "\x12"}, {u"", ""}};
    // Malformed hexadecimal is not reported as an error. In "4G" the G counts as 0, giving the
    // byte 40; in "123" the odd last digit is dropped, leaving 12; empty text gives no bytes.
    for (const auto& [in, bytes] : hex) {
        ASSERT_EQ(Rc(u, &vsc::CUtility::SetHexData, Variant::Text(in)), 0);
        EXPECT_EQ(Text(u, &vsc::CUtility::get_varData), bytes) << com::Utf16ToUtf8(in);
    }
    ASSERT_EQ(Rc(u, &vsc::CUtility::SetBase64Data, Variant::Text(u"5ZCN")), 0);
    // 5ZCN decodes to E5 90 8D, and the text view reads these bytes as UTF-8, which makes one
    // character.
    EXPECT_EQ(Text(u, &vsc::CUtility::get_bstrData), "名");
    EXPECT_EQ(Text(u, &vsc::CUtility::get_bstrHexData), "E5908D");
    // A failed conversion leaves every view empty.
    EXPECT_EQ(static_cast<std::uint32_t>(Rc(u, &vsc::CUtility::SetData, Variant::Int(5))),
              vsc::kConversionFailed);
    Variant v;
    u.get_varData(&v);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(Utility, KeyUsageFilterGrammar) {
    const std::pair<const char*, bool> forms[] = {
        {"ds", true},   {"ds|nr", true}, {"ds&nr&ke", true},  {"do|eo|cs|ks|ka|de", true},
        {"", false},    {"dsnr", false}, {"ds|nr&ke", false}, {"ds|", false},
        {"|ds", false}, {"xx", false},   {"DS", false},       {"ds||nr", false}};
    // A valid filter is a list of two-letter lower-case codes joined by one kind of operator.
    // Mixing | and &, doubling an operator, leaving one at either end or giving no code makes it
    // invalid.
    for (const auto& [f, ok] : forms)
        EXPECT_EQ(vsc::KeyUsageUtil::ValidFilter(f), ok) << f;
    struct Case {
        const char* Filter;
        bool HasUsage;
        std::uint16_t Usage;
        bool Passes;
    } tests[] = {
        {"ds|nr", true, 0x40, true}, {"ds&nr", true, 0x40, false}, {"ds&nr", true, 0xC0, true},
        {"ke", true, 0xA0, true},    {"ke", true, 0x80, false},    {"do", true, 0x8000, true},
        {"do", true, 0x0080, false}, {"ds&ke", false, 0, true},    {"cs|eo", true, 0x01, true},
    };
    // With | one matching bit is enough, with & all are needed: usage 40 has the bit of nr but not
    // of ds, so "ds|nr" passes and "ds&nr" fails until the usage is C0. The bit of do lies in the
    // upper byte, at 8000. A certificate without the extension passes whatever the filter asks,
    // since X.509 then sets no limit on its key.
    for (const Case& c : tests)
        EXPECT_EQ(vsc::KeyUsageUtil::Passes(c.Filter, c.HasUsage, c.Usage), c.Passes)
            << c.Filter << " " << c.Usage;
}

TEST(Utility, ErrorTextsAndServiceCheck) {
    vsc::CUtility u;
    Variant t;
    // The last digit of 63C1 goes into the text as the number of tries left. The language chosen
    // below applies to later calls on the same object.
    u.GetErrorMessage(0x63C1, &t);
    EXPECT_EQ(com::Utf16ToUtf8(t.bstrVal), "PIN碼驗證錯誤,剩1機會");
    u.SetDisplayLang(1);
    u.GetErrorMessage(0x63C1, &t);
    EXPECT_EQ(com::Utf16ToUtf8(t.bstrVal), "PIN error, 1 more chance left.");
    u.GetErrorMessage(0x12345678, &t);
    EXPECT_EQ(com::Utf16ToUtf8(t.bstrVal), "Unknown Error Message");

    setenv("VKR_PCSC_LIBRARY", VKR_BINARY_DIR "/tests/native/signing/libFakePcsc.so", 1);
    setenv("FAKE_PCSC_READERS", "Reader 0", 1);
    unsetenv("FAKE_PCSC_NO_SERVICE");
    std::int32_t rc = -1;
    u.CheckSCEnv(&rc);
    EXPECT_EQ(rc, 0);
    setenv("FAKE_PCSC_NO_SERVICE", "1", 1);
    u.CheckSCEnv(&rc);
    // This is the PC/SC code for a service that is not running, passed on unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x8010001Du);
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests look for readers.
    unsetenv("FAKE_PCSC_NO_SERVICE");

    u.GetFileVersion(u"", &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x81000003u);
}

// Certificates of the store picked through the filter; the picked one's
// facts let the signed-data class sign with its key.
TEST(Utility, PickedCertificateSignsThroughInitializeCapi) {
    testpki::Pki pki("utility");
    // The store lies in the test CA's folder, so the two certificates imported below are the ones
    // on offer.
    setenv("VKR_CERT_STORE_DIR", (pki.Dir / "store").c_str(), 1);
    testpki::Holder sign = pki.Issue("sign", "/C=TW/CN=Signer", "");
    // This certificate signs itself and carries nonRepudiation as its single usage, so the filters
    // can tell it from the one the CA issued. Its DER path stays unset because the PKCS#12 export
    // reads the two PEM files.
    testpki::Holder nr;
    nr.KeyPem = pki.Dir / "nr.key";
    nr.CertPem = pki.Dir / "nr.pem";
    testpki::Must("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + nr.KeyPem.string() + " -out " +
                  nr.CertPem.string() + " -subj /CN=NonRepudiation -days 30 -addext keyUsage=nonRepudiation");
    // Both exports use the same file name, one after the other, since the import works on the
    // bytes already read. The password given here later serves as the PIN for signing.
    for (const testpki::Holder* h : {&sign, &nr}) {
        std::string p12 = testtoken::Pkcs12(*h, pki.Dir / "x.p12", "pw");
        vsc::StoreEntry e;
        ASSERT_EQ(vsc::AddToStore(vsc::Bytes(p12.begin(), p12.end()), "pw", e), 0u);
    }
    std::vector<std::string> offered;
    int pick = 0;
    // The handler refers to offered and pick in this test, so the former one is put back at the
    // end.
    vsc::CertChooser old =
        vsc::SetCertChooser([&](const std::string& title, const std::vector<vsc::StoreEntry>& c) {
            EXPECT_EQ(title, "select one certificate");
            offered.clear();
            for (const vsc::StoreEntry& e : c) {
                // d2i_X509 moves the pointer it is given past the data, so it gets a copy. The
                // certificate it returns belongs to the caller and is freed after its name is
                // taken.
                const unsigned char* p = e.CertDer.data();
                X509* x = d2i_X509(nullptr, &p, static_cast<long>(e.CertDer.size()));
                char name[256] = {};
                X509_NAME_oneline(X509_get_subject_name(x), name, sizeof name);
                X509_free(x);
                offered.push_back(name);
            }
            return pick;
        });
    vsc::CUtility u;
    std::int32_t rc = -1;
    struct Case {
        const char* Filter;
        std::vector<std::string> Offered;
    } filters[] = {{"ds&ke", {"/C=TW/CN=Signer"}}, {"nr", {"/CN=NonRepudiation"}}, {"ds|nr", {}}};
    for (const Case& c : filters) {
        u.SelectCertFromMYSystemStoreByDlg(1, Variant::Text(com::Utf8ToUtf16(c.Filter)), &rc);
        EXPECT_EQ(rc, 0) << c.Filter;
        // An empty list here means that the names are not compared, because the order of two
        // matches is not fixed. Their number is checked after the loop, where offered still holds
        // the list of the last filter.
        if (!c.Offered.empty()) {
            EXPECT_EQ(offered, c.Offered) << c.Filter;
        }
    }
    EXPECT_EQ(offered.size(), 2u);
    u.SelectCertFromMYSystemStoreByDlg(1, Variant::Text(u"ds|nr&ke"), &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x89A0000Du);
    // The mixed filter was refused before with a code of its own. Here the filter is an empty
    // Variant and the chooser answers -1, which gives the code for a cancelled choice.
    pick = -1;
    u.SelectCertFromMYSystemStoreByDlg(0, Variant(), &rc);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), 0x89A00004u);

    pick = 0;
    // With "ds" the self-signed certificate drops out, so index 0 can only be the one issued by
    // the CA.
    u.SelectCertFromMYSystemStoreByDlg(1, Variant::Text(u"ds"), &rc);
    ASSERT_EQ(rc, 0);
    Variant provider, container, keySpec, type, hash;
    u.get_ProviderName(&provider);
    u.get_ContainerName(&container);
    u.get_KeySpec(&keySpec);
    u.get_ProviderType(&type);
    u.get_KeyHash(&hash);
    EXPECT_EQ(type.lVal, 1);
    // The key identifier is what openssl computes for the certificate's key.
    std::string ski =
        testtoken::Output("openssl x509 -in " + sign.CertPem.string() + " -noout -ext subjectKeyIdentifier");
    std::string hex;
    // openssl prints a heading first and then pairs of digits with colons. The heading is cut off
    // because its words contain letters that also count as hexadecimal digits.
    for (char c : ski.substr(ski.find('\n') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    EXPECT_EQ(vsc::Hex(hash.bytes), hex);

    vsc::CSignedData* sd = new vsc::CSignedData();
    sd->AddRef();
    // The facts of the picked certificate tie the signing object to the key in the store, so no
    // card is needed. This must succeed before MakeSignedData.
    sd->InitializeCAPI(provider.bstrVal, container.bstrVal, keySpec.lVal, hash, &rc);
    ASSERT_EQ(rc, 0);
    sd->put_content(Variant::Text(u"picked"));
    sd->MakeSignedData(u"pw", &rc);
    ASSERT_EQ(rc, 0);
    Variant der;
    sd->get_SignedData(&der);
    // Verification runs against the test CA, so it also proves that the issued certificate signed
    // and not the self-signed one.
    EXPECT_EQ(testtoken::VerifiedContent(pki, der.ByteString(), "picked"), "picked");
    sd->Release();
    vsc::SetCertChooser(old);
}

} // namespace
