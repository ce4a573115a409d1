// The account-debit payment: the company certificate card (a SoftHSM2
// token) signs the holder's ID, the signed ID is checked by a local HTTPS
// service, then the scripted payment component debits the account.

#include "FilingFixture.h"
#include "check/filing/VKRWD250.h"
#include "native/signing/SoftToken.h"
#include "platform/com/Com.h"
#include "platform/net/TestHttpServer.h"

namespace {

using namespace filingtest;

// Runs the preparation for a taxpayer who pays by account debit, from the certificate card to the
// start of the upload program. The job reads the card, asks for its PIN, signs the holder ID and
// posts the seal to the service named in the registry; when the answer carries code 0, the payment
// component debits the account. The outside parties are replaced here: the card and reader by a
// test token and library, the service by a local server that keeps its requests in seen, the
// component by a script. The card is made once for the suite.
const std::string kBuild = VKR_BINARY_DIR;

class IDTax : public FilingPeriod {
protected:
    // The card lives in static members because the suite set-up runs before a fixture object
    // exists.
    static void SetUpTestSuite() { testtoken::MakeCard("idtax", pki, holder, token, reader); }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        FilingPeriod::SetUp();
        ASSERT_EQ(vkr::com::RegisterServer(kBuild + "/native/signing/libVortakSecurityClient.so"),
                  vkr::com::S_OK);
        testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");
        ASSERT_TRUE(vkrtest::MakeTestCa(tmp.Path() + "/", "svc"));
        // The job's client must accept the local server's certificate, so it is pointed at the
        // test authority that issued it.
        setenv("VKR_CA_FILE", (tmp.Path() + "/svc-ca.pem").c_str(), 1);
        server = std::make_unique<vkrtest::TestHttpServer>(
            [this](const vkrtest::HttpSeen& s) {
                seen.push_back(s);
                // answer is read when the request arrives, so a test can change it after SetUp.
                return vkrtest::HttpReply{200, "OK", {}, answer};
            },
            tmp.Path() + "/svc-server.pem", tmp.Path() + "/svc-server.key");
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.WriteString("ssl_ip", "127.0.0.1:" + std::to_string(server->Port()));
        reg.WriteString("CheckTWCACom", "Yes");
        script = tmp.Path() + "/pay.txt";
        setenv("VKR_PAYNODE_SCRIPT", script.c_str(), 1);
        vkrtest::WriteAll(script, "[IDApi]\nCode=0\nTxnNo=D1\n");
        vkr::paynode::Journal().clear();
        // A fixed deadline keeps the job from asking the service, so seen holds only the signature
        // check.
        job.Deadline = [] { return chk::TDeadlineState{"1", "1130415", "20"}; };
        Applyer(ban);
        Filing(ban);
        PayRow(ban, "D");
        chk::FilingDialogs().PickMediaFiles = [this](const std::string&, const std::string&) {
            // The picker returns the folder first and the chosen BANs after it.
            return std::vector<std::string>{media, ban};
        };
        chk::FilingDialogs().AskCertType = [this](bool) {
            ++kindAsked;
            return std::string("1");
        };
    }
    void TearDown() override {
        // The server's handler uses this fixture, so the server ends before the rest is taken
        // down.
        server.reset();
        unsetenv("VKR_CA_FILE");
        unsetenv("VKR_PAYNODE_SCRIPT");
        FilingPeriod::TearDown();
    }
    // The signed content of a seal posted by the preparation.
    std::string SealContent(std::string seal) const {
        // Undoes the escapes of the posted form. Each is three characters long, and no replacement
        // holds a percent sign, so the repeated search from the start comes to an end.
        for (auto [from, to] : {std::pair<std::string, std::string>{"%0D", "\r"},
                                {"%0A", "\n"},
                                {"%2B", "+"},
                                {"%2F", "/"},
                                {"%3D", "="}})
            for (size_t p; (p = seal.find(from)) != std::string::npos;)
                seal.replace(p, 3, to);
        // The decoder is called with -A, which wants the Base64 text on one line.
        std::erase_if(seal, [](char c) { return c == '\r' || c == '\n'; });
        const auto in = pki->Dir / "seal.b64", out = pki->Dir / "seal.out";
        testpki::WriteFile(in, seal);
        // The content is returned only when the signature verifies against the test authority, so
        // comparing the result with the expected text also checks the seal.
        if (testpki::Run("openssl base64 -d -A -in " + in.string() + " -out " + in.string() + ".der") != 0 ||
            testpki::Run("openssl cms -verify -inform DER -binary -in " + in.string() + ".der -CAfile " +
                         pki->CaPem.string() + " -out " + out.string()) != 0)
            return "<unverified>";
        return testpki::ReadFile(out);
    }

    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
    std::string ban = "12345678"; // the holder ID the test card carries
    std::string answer = "<Code>0</Code><Msg>ok</Msg>";
    std::vector<vkrtest::HttpSeen> seen;
    std::unique_ptr<vkrtest::TestHttpServer> server;
    std::string script;
    chk::TDMVKRWD250 job;
    int kindAsked = 0;
};

testpki::Pki* IDTax::pki = nullptr;
testpki::Holder IDTax::holder;
testtoken::SoftToken* IDTax::token = nullptr;
std::string IDTax::reader;

TEST_F(IDTax, SignedIdCheckedThenDebitedAndUploadedWithTheCard) {
    ui.TextAnswers.push_back(std::string("123456"));
    job.RunVkr250();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/vkr/vkrsignvaild");
    const std::string prefix = "tax=vkr&ban=" + ban + "&certKind=vortak&certTp=2&seal=";
    ASSERT_EQ(seen[0].body.substr(0, prefix.size()), prefix);
    EXPECT_EQ(seen[0].head.find("HTTPClientLink") != std::string::npos, true);
    EXPECT_EQ(SealContent(seen[0].body.substr(prefix.size())), "MTIzNDU2Nzg="); // Base64 of the holder ID
    // The PIN was asked as a secret and is nowhere in what was shown.
    ASSERT_EQ(ui.TextQuestions.size(), 1u);
    EXPECT_TRUE(ui.TextQuestions[0].Secret);
    // The BAN 12345678 begins with the PIN's digits, so this also fails if a message shows the
    // BAN.
    for (const auto& a : asked)
        EXPECT_EQ(a.find("123456"), std::string::npos);
    // Paid: the text appended, kind 2 passed without asking, with the notice.
    EXPECT_EQ(vkrtest::ReadAll(Temp(ban + ".PKT")).substr(345, 2), "D1");
    // The credential is already known to be the company card, so the upload program gets 2, while
    // the question would have given 1.
    EXPECT_EQ(kindAsked, 0);
    EXPECT_NE(std::find(asked.begin(), asked.end(), B5("上傳前需再次輸入PIN碼!")), asked.end());
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + ban + "][2]"});
    const auto& j = vkr::paynode::Journal();
    // The first five characters of 1130415 with the day 20 give 1130420.
    EXPECT_NE(std::find(j.begin(), j.end(), "IDApi.PaymentDeadline=1130420"), j.end());
}

TEST_F(IDTax, RefusedCheckOrAnotherCardStopsThePayment) {
    // An answer without a code: its (empty) message, no payment.
    answer = "no code here";
    ui.TextAnswers.push_back(std::string("123456"));
    job.RunVkr250();
    EXPECT_TRUE(UploadStarts().empty());
    EXPECT_EQ(std::find(vkr::paynode::Journal().begin(), vkr::paynode::Journal().end(), "IDApi.PayTaxID"),
              vkr::paynode::Journal().end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), B5("統編[") + ban + "]" + GetError("ERR2209")),
              asked.end());

    // No card in the reader: said, nothing signed or sent.
    seen.clear();
    asked.clear();
    unsetenv("FAKE_PCSC_READERS");
    job.RunVkr250();
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(std::find(asked.begin(), asked.end(), B5("未通過工商憑證驗證!")), asked.end());
    testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");

    // A card of another taxpayer: said before anything is signed or sent.
    seen.clear();
    asked.clear();
    // The rows move to 12345675 while the card still carries 12345678, so the two no longer agree.
    Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET BAN = '12345675' WHERE BAN = :p0", {ban});
    Exec("VKRWIN", "UPDATE VKRDB1_ATBANKPAY SET BAN = '12345675'");
    Filing("12345675");
    chk::FilingDialogs().PickMediaFiles = [this](const std::string&, const std::string&) {
        return std::vector<std::string>{media, "12345675"};
    };
    job.RunVkr250();
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(std::find(asked.begin(), asked.end(), B5("使用的工商憑證與選擇的證號不符，請重新執行上傳!")),
              asked.end());
}

} // namespace
