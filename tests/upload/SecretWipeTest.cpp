// No copy of the account password is left in freed memory after an upload:
// every block the upload's own thread frees while the run goes (the suite's
// and libcurl's) is searched for the password's bytes, for the upload of one
// taxpayer and for an agent's batch.
#define FREEDWATCH_C_HEAP
#include "native/signing/FreedMemoryWatch.h"

#include "UploadFixture.h"
#include "upload/UploadProtocol.h"
#include "upload/UploadRun.h"

#include <optional>
#include <sys/prctl.h>

namespace {

using namespace uptest;

// Valid for the account dialog (letters and digits, 4 to 10) and unlike
// anything else the run handles.
const char kPassword[] = "Qz7Wipe9Xk";

class SecretWipeTest : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        ui.TextAnswers.push_back(std::string(kPassword));
    }
    // Runs the program while watching; answers the exit code.
    int WatchedRun(const std::vector<std::string>& args) {
        freedwatch::gSecret = kPassword;
        freedwatch::gLeftBehind = 0;
        freedwatch::gOneThread = true;
        freedwatch::tWatcher = true;
        freedwatch::gWatching = true;
        const int rc = Run(args);
        freedwatch::gWatching = false;
        freedwatch::tWatcher = false;
        return rc;
    }
};

TEST_F(SecretWipeTest, AnAccountUploadLeavesNoCopyOfThePassword) {
    const std::string ban = "12345678";
    Taxpayer(ban);
    ReceiptFolder();
    service->Reply(upl::kFirstUpload, ReplyText("0", "SN20251210"));
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(ban))));
    EXPECT_EQ(WatchedRun({ban, "1"}), 0);
    // The password really went out: the copies were made.
    ASSERT_EQ(service->To(upl::kFirstUpload).size(), 1u);
    EXPECT_EQ(Form(service->To(upl::kFirstUpload)[0].body)["passwd"], kPassword);
    EXPECT_EQ(freedwatch::gLeftBehind.load(), 0);
}

TEST_F(SecretWipeTest, AnAgentBatchLeavesNoCopyOfThePassword) {
    const std::string agent = "87654321";
    std::string list;
    const std::string data = Batch(agent, {"11111111", "22222222"}, list);
    ReceiptFolder();
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + data +
                                         "\r\ndate_time=1\r\nresult_seq=Q2\r\nresult_bhcnt=2\r\n");
    for (const char* t : {"11111111", "22222222"})
        service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(t))));
    EXPECT_EQ(WatchedRun({agent, "1", "3"}), 0);
    ASSERT_EQ(service->To(upl::kBatchCheck).size(), 1u);
    EXPECT_EQ(Form(service->To(upl::kBatchCheck)[0].body)["passwd"], kPassword);
    EXPECT_EQ(service->To(upl::kSecondUpload).size(), 2u);
    EXPECT_EQ(freedwatch::gLeftBehind.load(), 0);
}

// Only the first post carries the password: by the time the second post (or
// a batch's first archive) reaches the service, no copy of it is held.
TEST_F(SecretWipeTest, ThePasswordIsGoneOnceTheFirstPostHasEnded) {
    struct Case {
        std::vector<std::string> args;
        const char* firstPath;
    } cases[] = {{{"12345678", "1"}, upl::kFirstUpload}, {{"87654321", "1", "3"}, upl::kBatchCheck}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ReceiptFolder();
        std::string list;
        if (c.args.size() == 2) {
            Taxpayer(c.args[0]);
            service->Reply(upl::kFirstUpload, ReplyText("0", "SN20251210"));
        } else {
            const std::string data = Batch(c.args[0], {"11111111", "22222222"}, list);
            service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + data +
                                                 "\r\ndate_time=1\r\nresult_seq=Q7\r\nresult_bhcnt=2\r\n");
        }
        // read while the run waits for this reply
        std::optional<bool> heldAtSecond;
        const std::vector<std::string> filed =
            c.args.size() == 2 ? std::vector<std::string>{c.args[0]} : std::vector<std::string>{"11111111", "22222222"};
        for (const std::string& ban : filed) {
            service->Answer(upl::kSecondUpload, [&heldAtSecond, ban](const vkrtest::HttpSeen&) {
                heldAtSecond = heldAtSecond.value_or(false) || !upl::gCAPassWd.empty();
                vkrtest::HttpReply r;
                r.body = ReplyText("0", B64(DecodedReply(ban)));
                return r;
            });
        }
        if (!first) ui.TextAnswers.push_back(std::string(kPassword));
        first = false;
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        Run(c.args);
        // the run turned core dumps off: a crash during it writes no password to disk
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        ASSERT_EQ(service->To(c.firstPath).size(), 1u);
        EXPECT_EQ(Form(service->To(c.firstPath)[0].body)["passwd"], kPassword);
        ASSERT_TRUE(heldAtSecond.has_value());
        EXPECT_FALSE(*heldAtSecond);
    }
}

} // namespace
