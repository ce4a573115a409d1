// Filing with the company certificate card: the apply record, the archive
// and a batch are signed on a SoftHSM2 token, and the local filing service
// checks every signature with openssl against the test CA before it answers.
#include "SignedUploadTest.h"

#include "native/signing/SoftToken.h"
#include "platform/com/Com.h"

namespace {

using namespace uptest;

const std::string kBuild = VKR_BINARY_DIR;

const std::string kCardBan = "12345678"; // the holder identity on the token

class CardUploadTest : public SignedUploadTest {
protected:
    static void SetUpTestSuite() { testtoken::MakeCard("upl", pki, holder, token, reader); }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        UploadTest::SetUp();
        ASSERT_EQ(vkr::com::RegisterServer(kBuild + "/native/signing/libVortakSecurityClient.so"),
                  vkr::com::S_OK);
        testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");
    }

    const testpki::Pki& SigningPki() const override { return *pki; }

    // The card holder ready to file; the service accepts both signed posts
    // (the first with the success number sn). Answers the receipt folder.
    std::string CardFiling(const std::string& sn) {
        Taxpayer(kCardBan);
        const std::string receipts = ReceiptFolder();
        service->Answer(upl::kFirstUpload, Checked(Packet(kCardBan), ReplyText("0", sn)));
        service->Answer(upl::kSecondUpload, Checked("ARCHIVE of " + kCardBan + std::string("\x00\x01\xff", 3),
                                                    ReplyText("0", B64(DecodedReply(kCardBan)))));
        return receipts;
    }
    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
};
testpki::Pki* CardUploadTest::pki = nullptr;
testpki::Holder CardUploadTest::holder;
testtoken::SoftToken* CardUploadTest::token = nullptr;
std::string CardUploadTest::reader;

TEST_F(CardUploadTest, SignedUploadIsVerifiedAndThePinIsAskedOncePerJob) {
    const std::string receipts = CardFiling("SN7");
    ui.TextAnswers = {std::string("123456")};
    ASSERT_EQ(Run({kCardBan, "2"}), 0);
    EXPECT_EQ(ui.TextQuestions.size(), 1u); // the archive is signed with the PIN of the apply record
    EXPECT_TRUE(fs::exists(receipts + kCardBan + "11412.b64"));
    auto first = Form(service->To(upl::kFirstUpload).at(0).body);
    EXPECT_EQ(first["ban"], kCardBan);
    EXPECT_EQ(first["certtp"], "2");
    EXPECT_EQ(first["passwd"], "");
    EXPECT_EQ(Form(service->To(upl::kSecondUpload).at(0).body)["seq_no"], "SN7");
    // The body is one line: the escaped signature has no bare "+", "/" or "=".
    const std::string raw = service->To(upl::kSecondUpload).at(0).body;
    const std::string seal = raw.substr(raw.find("&seal=") + 6);
    EXPECT_EQ(seal.find_first_of("+/=\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Temp() + "VKRBS64.TXT"));
    // The PIN, wherever it is not the start of the BAN 12345678 (the service's
    // own copies of what it verified aside).
    std::vector<std::string> pinFiles;
    for (const std::string& f : FilesHolding("123456")) {
        const std::string bytes = vkrtest::ReadAll(f);
        for (std::size_t at = bytes.find("123456"); at != std::string::npos;
             at = bytes.find("123456", at + 1))
            if (bytes.compare(at + 6, 2, "78") != 0 && f.find("/seal") == std::string::npos) {
                pinFiles.push_back(f);
                break;
            }
    }
    EXPECT_EQ(pinFiles, std::vector<std::string>{});
}

TEST_F(CardUploadTest, AWrongPinIsAskedAgainAndACancelEndsTheJobWithItsText) {
    Taxpayer(kCardBan);
    ui.TextAnswers = {std::string("000000"), std::nullopt};
    EXPECT_EQ(Run({kCardBan, "2"}), 1);
    EXPECT_EQ(ui.TextQuestions.size(), 2u);
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Caption, B5("憑證錯誤"));
    EXPECT_EQ(ui.Messages[1].Text, B5("使用者取消"));
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());
}

TEST_F(CardUploadTest, AWrongPinReadsAsAWrongPinAndTheRightOneFiles) {
    const std::string receipts = CardFiling("SN9");
    ui.TextAnswers = {std::string("000000"), std::string("123456")};
    ASSERT_EQ(Run({kCardBan, "2"}), 0);
    EXPECT_EQ(ui.TextQuestions.size(), 2u);
    ASSERT_FALSE(ui.Messages.empty());
    EXPECT_EQ(ui.Messages[0].Caption, B5("憑證錯誤"));
    EXPECT_EQ(ui.Messages[0].Text, "[A0]" + B5("PIN 碼錯誤"));
    EXPECT_TRUE(fs::exists(receipts + kCardBan + "11412.b64"));
    EXPECT_EQ(service->To(upl::kFirstUpload).size(), 1u);
}

TEST_F(CardUploadTest, ACardOfAnotherHolderIsRefused) {
    Taxpayer("87654321");
    EXPECT_EQ(Run({"87654321", "2"}), 1);
    EXPECT_EQ(ui.Texts().back(), B5("憑證資料與申報資料統一編號不符，請確認插入正確的憑證！"));
    EXPECT_TRUE(ui.TextQuestions.empty());
    // a citizen card carries only the last four characters of the agent's number
    EXPECT_EQ(Run({"A12345" + std::string("5678"), "3", "2"}), 1);
    EXPECT_EQ(ui.Texts().back(), B5("憑證資料與申報資料統一編號不符，請確認插入正確的憑證！"));
}

TEST_F(CardUploadTest, AgentBatchOfThreeClientsSignedWithOnePin) {
    const std::vector<std::string> clients = {"11111111", "22222222", "33333333"};
    std::string list;
    const std::string data = Batch(kCardBan, clients, list);
    const std::string receipts = ReceiptFolder();
    service->Answer(upl::kBatchCheck,
                    Checked(list, "result_id=0\r\nresult_data=" + data +
                                      "\r\ndate_time=1\r\nresult_seq=S55\r\nresult_bhcnt=3\r\n"));
    for (const std::string& c : clients)
        service->Answer(upl::kSecondUpload, Checked("ARCHIVE of " + c + std::string("\x00\x01\xff", 3),
                                                    ReplyText("0", B64(DecodedReply(c)))));
    ui.TextAnswers = {std::string("123456")};
    ASSERT_EQ(Run({kCardBan, "2", "3"}), 0);
    EXPECT_EQ(ui.TextQuestions.size(), 1u);
    for (const std::string& c : clients)
        EXPECT_TRUE(fs::exists(receipts + c + "11412.b64")) << c;
    auto f = Form(service->To(upl::kSecondUpload).at(2).body);
    EXPECT_EQ(f["ban"], kCardBan);
    EXPECT_EQ(f["bhban"], kCardBan);
    EXPECT_EQ(f["certtp"], "2");
    EXPECT_EQ(f["seq_no"], "0000000003");
}

TEST_F(CardUploadTest, TheProgramSignsOnTheCardWhenStartedAsAProcess) {
    const std::string receipts = CardFiling("SN8");
    EXPECT_EQ(RunProcess({kCardBan, "2"}, "123456"), 0);
    EXPECT_TRUE(fs::exists(receipts + kCardBan + "11412.b64"));
    EXPECT_EQ(One(root + "DB/11411/", "SELECT QRY_SEN FROM VKRDB1_LAST_UPLOAD"), "0");
}

} // namespace
