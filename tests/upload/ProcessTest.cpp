// The program started as a process, as the check program starts it after
// preparing a filing: account and password for one taxpayer and for an
// agent's batch of three, against the local filing service.
#include "UploadFixture.h"

namespace {

using namespace uptest;

TEST_F(UploadTest, TheProgramFilesOneTaxpayerAndTellsTheOutcomeByItsExitCode) {
    const std::string ban = "12345678";
    Taxpayer(ban, true);
    const std::string receipts = ReceiptFolder();
    service->Reply(upl::kFirstUpload, ReplyText("0", "SN42"));
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(ban))));
    EXPECT_EQ(RunProcess({ban, "1"}, "Pw12ab"), 0);
    EXPECT_TRUE(fs::exists(receipts + ban + "11412.b64"));
    EXPECT_TRUE(fs::exists(receipts + ban + "11412b.b64"));
    EXPECT_EQ(One(root + "DB/11411/", "SELECT UPD_SUCCESS_NO || '/' || QRY_SEN FROM VKRDB1_LAST_UPLOAD"),
              "SN42/0");
    EXPECT_NE(Boxes().find("申報成功，煩請列印並保留收執聯"), std::string::npos);
    EXPECT_NE(vkrtest::ReadAll(root + "Log/vkrUpload.log").find("vkrUpload Step-21End"), std::string::npos);
    EXPECT_EQ(FilesHolding("Pw12ab"), std::vector<std::string>{});

    // The same filing refused by the service: the exit code says so.
    Taxpayer("87654321");
    service->Reply(upl::kFirstUpload, ReplyText("-744", "no such account"));
    EXPECT_EQ(RunProcess({"87654321", "1"}, "Pw12ab"), 1);
    EXPECT_NE(Boxes().find("no such account\n"), std::string::npos);
}

TEST_F(UploadTest, TheProgramFilesAnAgentsBatchOfThree) {
    const std::string agent = "A123456789";
    const std::vector<std::string> clients = {"11111111", "22222222", "33333333"};
    std::string list;
    const std::string data = Batch(agent, clients, list);
    const std::string receipts = ReceiptFolder();
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + data +
                                         "\r\ndate_time=1\r\nresult_seq=77\r\nresult_bhcnt=3\r\n");
    for (const std::string& c : clients)
        service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(c))));
    EXPECT_EQ(RunProcess({agent, "1", "3"}, "Pw12ab"), 0);
    for (const std::string& c : clients)
        EXPECT_TRUE(fs::exists(receipts + c + "11412.b64")) << c;
    EXPECT_NE(Boxes().find("大包上傳成功件數：3"), std::string::npos);
    EXPECT_NE(vkr::Big5ToUtf8(vkrtest::ReadAll(root + "Log/" + agent + "_77.TXT")).find("整批申報完成！"),
              std::string::npos);
    EXPECT_EQ(FilesHolding("Pw12ab"), std::vector<std::string>{});
}

} // namespace
