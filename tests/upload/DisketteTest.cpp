// Filing with the certificate diskette: the apply record and the archive are
// sealed for the filing service's certificate, and the local service opens
// each envelope with its own key before it answers.
#include "UploadFixture.h"

#include "platform/vexcli/TestPki.h"

namespace {

using namespace uptest;

const std::string kBan = "12345678";

class DisketteUploadTest : public UploadTest {
protected:
    static void SetUpTestSuite() {
        pki = new testpki::Pki("upl-disk");
        user = pki->Issue("user", "/C=TW/O=Test Co/CN=Holder", testpki::Attr(51, kBan));
        filing = pki->Issue("filing", "/C=TW/O=Filing Service/CN=Filing", testpki::Attr(51, "99999999"));
    }
    static void TearDownTestSuite() {
        delete pki;
        pki = nullptr;
    }
    void SetUp() override {
        UploadTest::SetUp();
        setenv("VKR_SYSTEM_DIR", (std::string(VKR_BINARY_DIR) + "/platform/vexcli/").c_str(), 1);
        fs::copy_file(filing.CertDer, base + "home/Bin/server.cer");
        // The diskette dialog: the user's certificate and key, checked with
        // the diskette's password.
        upl::gRunDisketteDialog = [this](const std::string& title, const std::string& checkId) {
            dialogTitle = title;
            dialogId = checkId;
            TGCACtrl& g = upl::GcaControl();
            g.SetActive(true);
            g.SetCertFileName(user.CertDer.string());
            g.SetPvkFileName(user.Pvk.string());
            g.SetPassword(pki->Password);
            return g.VerifyKeypair();
        };
    }
    void TearDown() override {
        upl::gRunDisketteDialog = nullptr;
        UploadTest::TearDown();
    }

    // The service's side: opens the Base64 envelope of a form with its key.
    std::string Unsealed(const std::string& seal) {
        TGCACtrl peer;
        peer.SetDLLFileName("Vexcli.dll");
        peer.SetActive(true);
        peer.SetCertFileName(filing.CertDer.string());
        peer.SetPvkFileName(filing.Pvk.string());
        peer.SetPassword(pki->Password);
        vkrtest::WriteAll(base + "seal.env", B64EnDecode(seal, "", 1, 1, false));
        peer.SetSealedFileName(base + "seal.env");
        return peer.UnsealData() ? peer.Content().Bytes() : "<not opened>";
    }

    static testpki::Pki* pki;
    static testpki::Holder user, filing;
    std::string dialogTitle, dialogId;
};
testpki::Pki* DisketteUploadTest::pki = nullptr;
testpki::Holder DisketteUploadTest::user, DisketteUploadTest::filing;

TEST_F(DisketteUploadTest, SealedPostsAreOpenedByTheServiceAndTheReceiptIsWritten) {
    Taxpayer(kBan);
    const std::string receipts = ReceiptFolder();
    const std::string archive = "ARCHIVE of " + kBan + std::string("\x00\x01\xff", 3);
    service->Answer(upl::kFirstUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        r.body =
            Unsealed(Form(s.body)["seal"]) == Packet(kBan) ? ReplyText("0", "SN9") : ReplyText("-113", "x");
        return r;
    });
    service->Answer(upl::kSecondUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        // the seal comes first, the success number after it
        const std::string body = s.body;
        const std::size_t tail = body.find("&seq_no=");
        const bool ok = body.compare(0, 5, "seal=") == 0 && tail != std::string::npos &&
                        body.substr(tail) == "&seq_no=SN9&certtp=0" &&
                        Unsealed(body.substr(5, tail - 5)) == archive;
        r.body = ok ? ReplyText("0", B64(DecodedReply(kBan))) : ReplyText("-113", "x");
        return r;
    });
    ASSERT_EQ(Run({kBan, "0"}), 0);
    EXPECT_EQ(dialogTitle, B5("請插入->") + kBan + B5("憑證磁片"));
    EXPECT_EQ(dialogId, kBan);
    EXPECT_EQ(Form(service->To(upl::kFirstUpload).at(0).body)["certtp"], "0");
    EXPECT_TRUE(fs::exists(receipts + kBan + "11412.b64"));
    EXPECT_EQ(FilesHolding(pki->Password), std::vector<std::string>{});
}

TEST_F(DisketteUploadTest, AGivenUpDiskettePostsNothing) {
    Taxpayer(kBan);
    upl::gRunDisketteDialog = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(Run({kBan, "0", "L"}), 1); // the third argument does not change a diskette filing
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());
}

} // namespace
