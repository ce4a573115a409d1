// The certificate client wrapper on the real client library.
#include "components/services/GCADll.h"
#include "ExceptionText.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vexcli/TestPki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testpki::ReadFile;
using testpki::WriteFile;
using vkr::B5;
using vkrtest::MessageOf;

namespace {

const std::string kVexcliDir = VKR_BINARY_DIR "/platform/vexcli/";
// The loading test copies this library into the program folder as libVexcli.so, the file name that
// the wrapper derives from Vexcli.dll.
const std::string kPartialLib = VKR_BINARY_DIR "/tests/components/services/libPartialVexcli.so";

// Issuing key pairs is done once for the suite, so the tests share the holders, while each test
// gets its own folder and its own TGCACtrl that starts unloaded.
class GCACtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Owned by the suite and deleted in TearDownTestSuite. The holders keep paths to
        // certificate and key files, so the folder behind pki has to last as long as the tests
        // that use them.
        pki = new testpki::Pki("gca");
        // The value given to Attr comes back as ID() after GetCertInfo, and the CN part comes back
        // as CommonName().
        holder = pki->Issue("user", "/C=TW/O=Test Co/CN=Holder", testpki::Attr(51, "12345678"));
        agency = pki->Issue("agency", "/C=TW/O=Filing Agency/CN=Agency", testpki::Attr(51, "99999999"));
    }
    static void TearDownTestSuite() {
        delete pki;
        pki = nullptr;
    }
    void SetUp() override {
        work = pki->Dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(work / "prog");
        // The program folder starts out empty, so the library is found in the system folder unless
        // a test puts a copy here. Both variables are set before a test calls SetActive, which is
        // when the library is looked up.
        setenv("VKR_PROGRAM_DIR", (work / "prog").c_str(), 1);
        setenv("VKR_SYSTEM_DIR", kVexcliDir.c_str(), 1);
        ctrl.SetDLLFileName("Vexcli.dll");
    }
    std::string P(const std::string& name) const { return (work / name).string(); }

    static testpki::Pki* pki;
    static testpki::Holder holder, agency;
    fs::path work;
    TGCACtrl ctrl;
};
testpki::Pki* GCACtrlTest::pki = nullptr;
testpki::Holder GCACtrlTest::holder, GCACtrlTest::agency;

TEST_F(GCACtrlTest, LoadingFindsBindsAndChecksTheLibrary) {
    // A Windows path is cut down to its last part, so the library is searched for by name in the
    // program and system folders and not at the given location.
    ctrl.SetDLLFileName("C:\\Windows\\System32\\Vexcli.dll");
    EXPECT_EQ(ctrl.DLLFileName(), "Vexcli.dll");
    ctrl.SetActive(true);
    EXPECT_TRUE(ctrl.Active());
    // A mode change unloads; a client build is refused in server mode.
    ctrl.SetDLLMode(gdmServer);
    EXPECT_FALSE(ctrl.Active());
    EXPECT_EQ(MessageOf([&] { ctrl.SetActive(true); }), B5("TGCACtrl:無法成功載入GCA DLL."));
    // Back to client mode, so that the next refusal can come only from the partial library and not
    // from the mode.
    ctrl.SetDLLMode(gdmClient);

    // The program folder wins over the system folder: here it holds a
    // library without the later entry points, which is refused.
    fs::copy_file(kPartialLib, work / "prog" / "libVexcli.so");
    EXPECT_EQ(MessageOf([&] { ctrl.SetActive(true); }), B5("TGCACtrl:無法成功載入GCA DLL."));
    EXPECT_FALSE(ctrl.Active());

    // A name found in neither folder gives a different message from a library that was found and
    // then refused.
    ctrl.SetDLLFileName("Missing.dll");
    EXPECT_EQ(MessageOf([&] { ctrl.SetActive(true); }), B5("無法取得DLL位置."));
}

TEST_F(GCACtrlTest, Base64WithAndWithoutPrefixAndPostfix) {
    ctrl.SetActive(true);
    ctrl.SetAutoSave(true);
    ctrl.SetBase64EncodeFileName(P("out.b64"));
    // The properties are named after the form of the data: Base64DecodeData holds the plain bytes
    // that Base64Encode reads, and Base64EncodeData holds the encoded text that Base64Decode
    // reads. Here "abc" becomes "YWJj", and the single byte left over, "d", becomes "ZA==".
    ctrl.Base64DecodeData().SetText("abcd");
    ASSERT_TRUE(ctrl.Base64Encode());
    EXPECT_EQ(ctrl.ErrorNo(), 112);
    EXPECT_EQ(ctrl.GetErrorMessage(112), B5("Base64編碼成功。"));
    EXPECT_EQ(ctrl.Base64EncodeData().Bytes(), "YWJjZA==\n");
    EXPECT_EQ(ReadFile(P("out.b64")), "YWJjZA==\n");

    ASSERT_TRUE(ctrl.Base64EncodeWithPrefixPostFix("data=", "&end=1"));
    // The line end that the encoder adds stays in the text, so it stands between the encoded data
    // and the postfix.
    EXPECT_EQ(ReadFile(P("out.b64")), "data=YWJjZA==\n&end=1");

    ctrl.SetBase64DecodeFileName(P("plain.bin"));
    ctrl.Base64EncodeData().SetText("AAEC/w==");
    ASSERT_TRUE(ctrl.Base64Decode());
    EXPECT_EQ(ctrl.ErrorNo(), 128);
    // The expected string needs its explicit length of 4, because the first byte is zero and would
    // otherwise end the literal at once.
    EXPECT_EQ(ReadFile(P("plain.bin")), std::string("\x00\x01\x02\xFF", 4));

    // The dollar sign is outside the Base64 alphabet, so decoding fails with 127, one below the
    // success code 128. Empty input below gives 114 instead.
    ctrl.Base64EncodeData().SetText("A$==");
    EXPECT_FALSE(ctrl.Base64Decode());
    EXPECT_EQ(ctrl.ErrorNo(), 127);

    ctrl.Base64EncodeData().Clear();
    EXPECT_FALSE(ctrl.Base64Decode());
    EXPECT_EQ(ctrl.ErrorNo(), 114);
}

TEST_F(GCACtrlTest, EncodeWithFileWritesAFormBody) {
    ctrl.SetActive(true);
    WriteFile(P("packet.txt"), "abcd"); // encodes with two "="
    ASSERT_TRUE(ctrl.Base64EncodeWithFile("ban=12345678&data=", P("packet.txt")));
    // The result lies beside the input with the extension En64. Each "=" is escaped as %3D so that
    // it cannot be read as a separator in the form body, and the encoder's line end is gone.
    EXPECT_EQ(ReadFile(P("packet.En64")), "ban=12345678&data=YWJjZA%3D%3D");

    WriteFile(P("empty.txt"), "");
    // An empty file makes the call return false without setting an error number, so ErrorNo still
    // shows the previous operation. A file that does not exist raises an exception instead.
    int before = ctrl.ErrorNo();
    EXPECT_FALSE(ctrl.Base64EncodeWithFile("x=", P("empty.txt")));
    EXPECT_EQ(ctrl.ErrorNo(), before);
    EXPECT_EQ(MessageOf([&] { ctrl.Base64EncodeWithFile("x=", P("none.txt")); }),
              B5("TParamRecord:檔案不存在") + P("none.txt") + ".");
}

TEST_F(GCACtrlTest, DisketteKeyCheckSignAndEnvelopeRoundTrip) {
    ctrl.SetActive(true);
    ctrl.SetAutoSave(true);
    ctrl.SetCertFileName(holder.CertDer.string());
    ctrl.SetPvkFileName(holder.Pvk.string());
    // Naming the certificate file is enough to fill Cert(); no library operation has run yet.
    EXPECT_FALSE(ctrl.Cert().RdIsNull());

    ctrl.SetPassword("wrong");
    EXPECT_FALSE(ctrl.VerifyKeypair());
    EXPECT_EQ(ctrl.ErrorNo(), 30);
    ctrl.SetPassword(pki->Password);
    ASSERT_TRUE(ctrl.VerifyKeypair());
    EXPECT_EQ(ctrl.ErrorNo(), 32);
    ASSERT_TRUE(ctrl.GetCertInfo());
    EXPECT_EQ(ctrl.ID(), "12345678");
    EXPECT_EQ(ctrl.CommonName(), "Holder");

    // Missing content never reaches the library.
    EXPECT_FALSE(ctrl.SignData());
    EXPECT_EQ(ctrl.ErrorNo(), 34);

    ctrl.Content().SetText("return body");
    ctrl.SetSignedFileName(P("body.p7"));
    ASSERT_TRUE(ctrl.SignData());
    EXPECT_EQ(ReadFile(P("body.p7")), ctrl.Signed().Bytes());
    // Emptied first, so that the text found after verification can only have come out of the
    // signed message.
    ctrl.Content().Clear();
    ASSERT_TRUE(ctrl.VerifySignData());
    EXPECT_EQ(ctrl.Content().Bytes(), "return body");
    // The returned record is 1024 bytes long whatever the size of the certificate, so the
    // comparison takes just as many bytes as the certificate file has.
    EXPECT_EQ(ctrl.SenderReceiveCert().Rd.Length, 1024);
    EXPECT_EQ(ctrl.SenderReceiveCert().Bytes().substr(0, fs::file_size(holder.CertDer)),
              ReadFile(holder.CertDer));

    // Seal for the agency with the recorded key material, even after the
    // password property has changed; the agency opens it.
    ctrl.SetPassword("changed later");
    ctrl.Content().SetText("sealed packet");
    // Verification left the signer's certificate in this record. Sealing reads the receiver from
    // the same record, so it has to be replaced before SealData.
    ctrl.SenderReceiveCert().LoadFromFile(agency.CertDer.string());
    ctrl.SetSealedFileName(P("packet.env"));
    ASSERT_TRUE(ctrl.SealData()) << ctrl.ErrorNo();
    EXPECT_EQ(ctrl.ErrorNo(), 80);

    // The peer has its own certificate, key and password, and gets the envelope through the file
    // alone.
    TGCACtrl peer;
    peer.SetDLLFileName("Vexcli.dll");
    peer.SetActive(true);
    peer.SetCertFileName(agency.CertDer.string());
    peer.SetPvkFileName(agency.Pvk.string());
    peer.SetSealedFileName(P("packet.env"));
    peer.SetPassword("wrong");
    EXPECT_FALSE(peer.UnsealData());
    EXPECT_EQ(peer.ErrorNo(), 94);
    peer.SetPassword(pki->Password);
    ASSERT_TRUE(peer.UnsealData()) << peer.ErrorNo();
    EXPECT_EQ(peer.ErrorNo(), 96);
    EXPECT_EQ(peer.Content().Bytes(), "sealed packet");
    // After opening, the record names the other side again: it now holds the sender's certificate,
    // not the agency's own.
    EXPECT_EQ(peer.SenderReceiveCert().Bytes().substr(0, fs::file_size(holder.CertDer)),
              ReadFile(holder.CertDer));
    EXPECT_FALSE(peer.Signature().RdIsNull());
}

// Each operation has a base number that it reports on success, and missing input gives that base
// minus 14. Base64Encode succeeds with 112 and reports 98 here; the online check has base 0 and
// reports -14.
TEST_F(GCACtrlTest, MissingInputsGiveBaseMinus14) {
    ctrl.SetActive(true);
    struct Case {
        std::function<bool()> Op;
        int No;
    } cases[] = {
        {[&] { return ctrl.CertOnlineCheck("127.0.0.1", "80", "", "", "/ocs"); }, -14},
        {[&] { return ctrl.GetCertInfo(); }, 2},
        {[&] { return ctrl.VerifyKeypair(); }, 18},
        {[&] { return ctrl.VerifySignData(); }, 50},
        {[&] { return ctrl.SealData(); }, 66},
        {[&] { return ctrl.UnsealData(); }, 82},
        {[&] { return ctrl.Base64Encode(); }, 98},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.Op());
        EXPECT_EQ(ctrl.ErrorNo(), c.No);
    }
    EXPECT_EQ(ctrl.GetErrorMessage(-14),
              B5("缺乏GCA憑證、受檢憑證、檢驗主機IP、檢驗主機Port或CGI程式路徑, 資料不足, 無法驗證憑證。"));
    // A number without a text of its own falls back to a general message that includes the number.
    EXPECT_EQ(ctrl.GetErrorMessage(999), B5("不明原因的錯誤#999"));
}

TEST(ParamRecordTest, BufferRules) {
    TParamRecord r;
    EXPECT_TRUE(r.RdIsNull());
    EXPECT_TRUE(r.IsDLLAlloc);
    // Empty text is refused with an exception, so a record is either null or holds at least one
    // byte.
    EXPECT_EQ(MessageOf([&] { r.SetText(""); }), B5("TParamRecord:無法Alloc暫存記憶體."));
    r.SetText("ab");
    EXPECT_FALSE(r.IsDLLAlloc);
    EXPECT_EQ(r.Rd.Data[2], 0); // zero after the content
    // Six bytes are taken: x, y, z, zero, t and a. Length counts all of them, while Text() stops
    // at the zero.
    r.SetData("xyz\0tail", 6);
    EXPECT_EQ(r.Rd.Length, 6);
    EXPECT_EQ(r.Text(), "xyz");
    // Zero-filled beforehand, so the two copied bytes can be compared as a string.
    char out[8] = {};
    r.GetData(out, 2);
    EXPECT_STREQ(out, "xy");
    TParamRecord copy;
    copy.Assign(&r);
    EXPECT_EQ(copy.Bytes(), r.Bytes());
    EXPECT_EQ(MessageOf([&] { r.LoadFromFile("/nonexistent/x.cer"); }),
              B5("TParamRecord:檔案不存在") + "/nonexistent/x.cer.");
    // Freeing brings back the state of a new record, including the IsDLLAlloc flag that SetText
    // had cleared.
    r.FreeData();
    EXPECT_TRUE(r.RdIsNull());
    EXPECT_TRUE(r.IsDLLAlloc);
}

} // namespace
