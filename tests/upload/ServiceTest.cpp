// The upload program's jobs against the local filing service over HTTPS:
// the upload of one taxpayer with account and password, every reply form and
// result code, network failures, the agent batch, the receipt re-issue, and
// the start-up's command line, hand-off and registration.
#include "UploadFixture.h"

#include "receipts/ReceiptRecords.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadProtocol.h"

namespace {

using namespace uptest;

// The taxpayer of the single-filing tests. The expected start of the first post's body spells the
// same eight digits out, so changing the number here breaks that literal too.
const std::string kBan = "12345678";

// Builds the expected receipt data by hand: 102 characters cut from the decoded reply after its
// first eight, then fixed-width fields of 8, 1, 8, 8, 10, 1, 8, 8, 8, 2, 8, 8, 8 and 8 characters,
// 196 in all. The padding belongs to the format: a count of 7 stands as "07" in its two-character
// field, and dropping a blank or a zero shifts what follows.
std::string ReceiptData(const std::string& ban) {
    return DecodedReply(ban).substr(8, 102) + "00000012" + "1" + "00000003" + "0000000 " + "CK12345678" +
           "W" + "00000004" + "00000005" + "00000006" + "07" + "00000008" + "00000009" + "  ABCDEF" +
           "  0F1E2D";
}

// Gives back the plain text of a Base64 file the program wrote, so tests can compare whole lines.
// Line ends after the Base64 text are cut off first. A "\r\n" that belongs to the encoded text
// itself survives the decoding, which is why the expected values still end with one.
std::string Decode64(const std::string& file) {
    std::string text = vkrtest::ReadAll(file);
    // The empty test has to come first, because back() on an empty string is undefined; a file
    // holding nothing but line ends is stripped down to an empty text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return B64EnDecode(text, "", 1, 1, false);
}

// Base of the tests that run a whole job with account and password. It adds the queued password,
// the two-step acceptance and a view of the stored re-issue mark to the common fixture; the agent
// batch and re-issue fixtures build on it in turn.
class UploadJobTest : public UploadTest {
protected:
    // Queues one valid password, enough for one run that asks once. A test that runs the program
    // again pushes another answer before each further run.
    void SetUp() override {
        UploadTest::SetUp();
        ui.TextAnswers.push_back(std::string("Pw12ab"));
    }
    // Queues both replies of a filing: the first post is accepted with the success number
    // SN20251210, the second carries the receipt data for the BAN. Passing another secondId has
    // the filing pass the first post and be turned down at the second.
    void AcceptFiling(const std::string& ban, const std::string& secondId = "0") {
        service->Reply(upl::kFirstUpload, ReplyText("0", "SN20251210"));
        service->Reply(upl::kSecondUpload, ReplyText(secondId, B64(DecodedReply(ban))));
    }
    // Reads the re-issue mark of one BAN from the database of period 11411. "1" means that a
    // filing may be on record without its receipt, "0" that nothing is open. Tests set the mark
    // beforehand with Exec where the starting value matters.
    std::string Qry(const std::string& ban) {
        return One(root + "DB/11411/", "SELECT QRY_SEN FROM VKRDB1_LAST_UPLOAD WHERE BAN = '" + ban + "'");
    }
    // Looks for a piece of text in the boxes shown so far. The boxes hold Big5, so the UTF-8
    // literal is converted first; a part of a message is enough for a match.
    bool HasMessage(const std::string& utf8) {
        for (const auto& t : ui.Texts())
            if (t.find(B5(utf8)) != std::string::npos) return true;
        return false;
    }
};

// Follows one filing from the packet to the files left behind: both posts, the receipt, the
// payment slip, their backups, the database row and the work folder. The later single-filing tests
// change one condition at a time and check only what differs from this course.
TEST_F(UploadJobTest, AccountUploadWritesTheReceiptAndSlipAndLeavesNoPassword) {
    Taxpayer(kBan, true);
    const std::string receipts = ReceiptFolder();
    AcceptFiling(kBan);
    ASSERT_EQ(Run({kBan, "1"}), 0);

    auto first = service->To(upl::kFirstUpload);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].version, "HTTP/1.0");
    EXPECT_NE(first[0].head.find("User-Agent: HTTPClientLink"), std::string::npos);
    EXPECT_NE(first[0].head.find("\r\nContent-Type:application/x-www-form-urlencoded\r\n"),
              std::string::npos);
    // libcurl adds an Accept header to a request by default, so it is missing here only if the
    // program takes it out.
    EXPECT_EQ(first[0].head.find("Accept:"), std::string::npos);
    EXPECT_NE(first[0].path.find("?ostp="), std::string::npos);
    auto f1 = Form(first[0].body);
    // Compares the raw body, which shows the order of the fields as well as their values. The
    // literal is exactly 56 characters long and stops after "version=", so the version value
    // itself is not tied down; a password or BAN of another length needs another count.
    EXPECT_EQ(first[0].body.substr(0, 56), "ban=12345678&certtp=1&passwd=Pw12ab&debugMode=0&version=");
    EXPECT_EQ(f1["seal"], B64(Packet(kBan)));
    auto second = service->To(upl::kSecondUpload);
    ASSERT_EQ(second.size(), 1u);
    auto f2 = Form(second[0].body);
    EXPECT_EQ(f2["seq_no"], "SN20251210");
    EXPECT_EQ(f2["bhban"], kBan);
    // The explicit length 3 is needed because the bytes start with a zero, which would otherwise
    // end the literal at once. The zero and 0xFF bytes show that the archive is encoded as binary
    // data and not cut off or converted as text.
    EXPECT_EQ(f2["seal"], B64("ARCHIVE of " + kBan + std::string("\x00\x01\xff", 3)));

    // The receipt line: the return line and the 196 characters of receipt data.
    const std::string line = ReturnLine(kBan) + ReceiptData(kBan);
    // The return line makes up 1266 characters and the receipt data 196. The test stops here if
    // the length is off, since the comparisons below depend on these positions.
    ASSERT_EQ(line.size(), 1462u);
    EXPECT_EQ(Decode64(receipts + kBan + "11412.b64"), line + "\r\n");
    // The receipt print reads what the upload wrote.
    const auto printed = vkr::ReadReceiptFile(receipts + kBan + "11412.b64");
    ASSERT_EQ(printed.size(), 1u);
    // The record the receipt print reads ends 16 characters before the line does: 1462 less 1446
    // leaves out the two last eight-character fields of the receipt data.
    EXPECT_EQ(printed[0].Text(), line.substr(0, 1446));
    EXPECT_EQ(printed[0].Str("BAN"), kBan);
    // The slip is one line of 49 characters before its line end: period 5, BAN 8, then fields of
    // 9, 10, 10 and 7. The ten-digit field is the tax due and the last one the due date. The slip
    // and the database folder carry period 11411, while the receipt and slip file names carry
    // 11412.
    EXPECT_EQ(Decode64(receipts + kBan + "11412b.b64"),
              "11411" + kBan + "123456789" + "0000001500" + "CK12345678" + "1150115\r\n");
    EXPECT_EQ(vkrtest::ReadAll(BackupFolder() + kBan + "11412.b64"),
              vkrtest::ReadAll(receipts + kBan + "11412.b64"));
    EXPECT_EQ(vkrtest::ReadAll(BackupFolder() + kBan + "11412b.b64"),
              vkrtest::ReadAll(receipts + kBan + "11412b.b64"));

    EXPECT_EQ(One(root + "DB/11411/", "SELECT UPD_SUCCESS_NO FROM VKRDB1_LAST_UPLOAD"), "SN20251210");
    EXPECT_EQ(Qry(kBan), "0");
    // These work files go only after an accepted filing with its receipt made; the tests with a
    // time-out or a foreign receipt expect some of the same files to stay. The .UTET file is left
    // even after success.
    for (const char* ext : {".PKT", ".arc", ".En64", ".De64", ".rpt", ".PAY"})
        EXPECT_FALSE(fs::exists(Temp() + kBan + ext)) << ext;
    EXPECT_TRUE(fs::exists(Temp() + kBan + ".UTET"));
    EXPECT_TRUE(HasMessage("申報成功，煩請列印並保留收執聯"));
    // Comparing with an empty list instead of testing for emptiness makes a failure print the
    // names of the files that hold the password.
    EXPECT_EQ(FilesHolding("Pw12ab"), std::vector<std::string>{});
}

// A filing whose month has no receipt folder yet (one of an older period,
// filed after the data-entry program last made the folders) keeps its
// receipt, and the receipt print reads the slip the upload wrote.
TEST_F(UploadJobTest, AcceptedFilingWithoutItsReceiptFolderKeepsReceiptAndSlip) {
    Taxpayer(kBan, true);
    // The path is put together here without calling ReceiptFolder(), and the next line makes sure
    // the folder is really missing. Otherwise the test could pass without the program having
    // created anything.
    const std::string receipts = root + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
    ASSERT_FALSE(fs::exists(receipts));
    AcceptFiling(kBan);
    ASSERT_EQ(Run({kBan, "1"}), 0);
    EXPECT_FALSE(HasMessage("回執聯列印檔案編碼失敗"));
    const auto printed = vkr::ReadReceiptFile(receipts + kBan + "11412.b64");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].Str("BAN"), kBan);
    const vkr::FixedRecord slip = vkr::ReadSlipFile(receipts + kBan + "11412b.b64");
    EXPECT_EQ(slip.Str("BAN"), kBan);
    EXPECT_EQ(slip.Str("FLG_TAX_N10"), "0000001500");
    // The slip line ends after the seven digits of the date, but the field is eight wide, so the
    // raw value comes back with a blank at its end.
    EXPECT_EQ(slip.Raw("DUEDATE"), "1150115 ");
    EXPECT_EQ(Qry(kBan), "0");
}

// The replies for a complete filing are queued all the same, so the missing host setting is what
// makes the run fail. The queued password still being there afterwards shows that the check comes
// before the password dialog.
TEST_F(UploadJobTest, NoServiceHostSetSaysSoBeforeAskingAnything) {
    Taxpayer(kBan, true);
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.DeleteValue("ssl_ip");
    }
    AcceptFiling(kBan);
    EXPECT_NE(Run({kBan, "1"}), 0);
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), NoServiceHostMessage()), texts.end());
    EXPECT_EQ(ui.TextAnswers.size(), 1u); // no password was asked for
}

// A packet with a tax of ten zeros gives a receipt but no slip. The slip left from an earlier
// filing has to go too, or the user could pay an amount that no longer applies.
TEST_F(UploadJobTest, NoSlipWhenNoTaxIsDueAndAnOldSlipGoes) {
    Taxpayer(kBan, true);
    vkrtest::WriteAll(Temp() + kBan + ".PKT", Packet(kBan, "11411", "0000000000"));
    TCRC32Calc crc;
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr\\UploadCRC", true);
        // The packet was rewritten after Taxpayer() had set everything up, so its stored
        // fingerprint must be renewed under the BAN plus "sml". Without this the run would stop at
        // the check for a changed packet and never reach the slip.
        reg.WriteString(kBan + "sml", crc.CalcFileByName(Temp() + kBan + ".PKT"));
    }
    const std::string receipts = ReceiptFolder();
    vkrtest::WriteAll(receipts + kBan + "11412b.b64", "old slip");
    AcceptFiling(kBan);
    ASSERT_EQ(Run({kBan, "1"}), 0);
    EXPECT_TRUE(fs::exists(receipts + kBan + "11412.b64"));
    EXPECT_FALSE(fs::exists(receipts + kBan + "11412b.b64"));
}

// One byte is overwritten in place, so the packet keeps its length and only the fingerprint over
// its contents can give the change away. The run has to stop before the first post, and a packet
// without a stored fingerprint does not count as the same one either.
TEST_F(UploadJobTest, AChangedPacketOrAMissingFingerprintStopsBeforeAnyPost) {
    Taxpayer(kBan);
    std::string pkt = Packet(kBan);
    pkt[100] = 'X';
    vkrtest::WriteAll(Temp() + kBan + ".PKT", pkt);
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_TRUE(HasMessage("上傳報表記錄檔被異動，無法啟動上傳程式！"));
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());

    vkr::Registry reg(vkr::RegRoot::CurrentUser);
    reg.OpenKey("Software\\Quvo\\Vkr\\UploadCRC", true);
    reg.DeleteValue(kBan + "sml");
    EXPECT_FALSE(upl::IsSamePack(kBan, Temp() + kBan + ".PKT"));
}

// Goes through the replies to the first post that end the job early, one after the other in the
// same fixture. The boxes are cleared between the steps that compare the full list of messages,
// and each further run gets its own password answer.
TEST_F(UploadJobTest, FirstReplyResults) {
    Taxpayer(kBan);
    // Accepted without a success number: nothing more is sent.
    service->Reply(upl::kFirstUpload, ReplyText("0", ""));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("無法接收回傳檔案")});
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());

    // -5: the data, the data with its code, then one message per detail code.
    ui.Clear();
    ui.TextAnswers.push_back(std::string("Pw12ab"));
    // The data is read in groups of four: "01010202X" gives 0101 and 0202, each with its own
    // message, and the single "X" left over is too short for a code and gives none.
    service->Reply(upl::kFirstUpload, ReplyText("-5", "01010202X"));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"01010202X", "01010202X" + B5("(錯誤碼:-5)"),
                                        "(ERR0101)bad sales count", "(ERR0202)bad purchase count"}));
    // The same refusal in its Base64 form (the BAN, then the codes) is shown
    // decoded, never as the Base64 text.
    ui.Clear();
    ui.TextAnswers.push_back(std::string("Pw12ab"));
    // Decoded, the data is "1234567801010202": eight characters of BAN, then the codes 0101 and
    // 0202. The codes therefore start eight characters later than in the plain form above, and the
    // BAN is shown with its label.
    service->Reply(upl::kFirstUpload, ReplyText("-5", B64(kBan + "01010202")));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{B5("統一編號：") + kBan,
                                                    B5("統一編號：") + kBan + B5("(錯誤碼:-5)"),
                                                    "(ERR0101)bad sales count", "(ERR0202)bad purchase count"}));

    // 100 with a payment page: opened when started with two arguments.
    ui.Clear();
    ui.TextAnswers.push_back(std::string("Pw12ab"));
    service->Reply(upl::kFirstUpload, ReplyText("100", "", "", "https://portal.test/pay?ban=1"));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(Opened(), "https://portal.test/pay?ban=1\n");

    // A page on any other host is never opened.
    ui.TextAnswers.push_back(std::string("Pw12ab"));
    // The record of the page opened before is removed, so that a file found after the run could
    // come only from this run. That it stays missing shows that no other page was opened in place
    // of the rejected one.
    fs::remove(opened);
    service->Reply(upl::kFirstUpload, ReplyText("100", "", "", "https://elsewhere.test/pay"));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_FALSE(fs::exists(opened));
}

// Without a payment page in the reply, 1, 100 and 7 all end alike: the portal's home page opens,
// the exit code is 1 and the archive is not sent. The boxes are never cleared in the loop, so the
// check after it covers all three runs.
TEST_F(UploadJobTest, OtherNonNegativeFirstResultsOpenThePortal) {
    Taxpayer(kBan);
    for (const char* id : {"1", "100", "7"}) {
        fs::remove(opened);
        ui.TextAnswers.push_back(std::string("Pw12ab"));
        service->Reply(upl::kFirstUpload, ReplyText(id, "note"));
        EXPECT_EQ(Run({kBan, "1"}), 1) << id;
        EXPECT_EQ(Opened(), "https://portal.test/home\n") << id;
    }
    EXPECT_TRUE(ui.Texts().empty());
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());
}

// The browser's call splits the path at its blank, so "my" and "downloads/filing.bexo" arrive as
// two arguments and have to be joined again with a blank. The file gives the BAN in its first
// eight characters and the "1" after it. With three arguments the unpaid tax is reported in a box,
// not by opening the payment page.
TEST_F(UploadJobTest, UnpaidTaxThroughAHandOffPathWithBlanks) {
    Taxpayer(kBan);
    fs::create_directories(base + "my downloads");
    vkrtest::WriteAll(base + "my downloads/filing.bexo", kBan + "1\r\nrest\r\n");
    service->Reply(upl::kFirstUpload, ReplyText("100", "", "", "https://portal.test/pay"));
    EXPECT_EQ(Run({"/browser", base + "my", "downloads/filing.bexo"}), 1);
    EXPECT_TRUE(HasMessage("經查核已繳稅額小於應納稅額，繳稅作業尚未完成"));
    // the hand-off opened the portal first, never the payment page
    EXPECT_EQ(Opened(), "https://portal.test/home\n");
}

// The service holds its answer back for four seconds, longer than the program waits. At that point
// the filing may already be on record, so the mark becomes "1" for a re-issue and the work files
// stay; in the accepted case the same .PKT and .arc files are deleted.
TEST_F(UploadJobTest, SecondPostTimeOutOffersTheReissueAndKeepsTheWorkFiles) {
    Taxpayer(kBan);
    ReceiptFolder();
    service->Reply(upl::kFirstUpload, ReplyText("0", "SN1"));
    service->Answer(upl::kSecondUpload, [](const vkrtest::HttpSeen&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        vkrtest::HttpReply r;
        r.body = ReplyText("0", "late");
        return r;
    });
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("產生回執聯失敗，請進行申執書回執聯補發")});
    EXPECT_EQ(Qry(kBan), "1");
    EXPECT_EQ(upl::gErrno, 12002);
    for (const char* ext : {".PKT", ".arc", ".UTET"})
        EXPECT_TRUE(fs::exists(Temp() + kBan + ext)) << ext;
}

// Both filings pass the first post and fail at the second, although the second reply carries
// receipt data that would decode properly. The result code alone decides: without a 0 there is no
// receipt, and the mark goes back to "0".
TEST_F(UploadJobTest, SecondReplyThatIsNoAcceptanceMakesNoReceipt) {
    Taxpayer(kBan);
    const std::string receipts = ReceiptFolder();
    struct Case {
        const char* id;
        const char* message;
    };
    const Case cases[] = {{"1", "目前並非報稅期間，您的上傳資料將不予紀錄，請於營業稅報稅期間再行申報上傳。"},
                          {"-745", ""}};
    for (const Case& c : cases) {
        ui.Clear();
        ui.TextAnswers.push_back(std::string("Pw12ab"));
        AcceptFiling(kBan, c.id);
        EXPECT_EQ(Run({kBan, "1"}), 1) << c.id;
        // An empty message means that the text is not checked for this code. Searching for an
        // empty string would match any box and prove nothing.
        if (*c.message) {
            EXPECT_TRUE(HasMessage(c.message)) << c.id;
        }
        EXPECT_FALSE(fs::exists(receipts + kBan + "11412.b64")) << c.id;
        // A refused filing is not on record: no re-issue is offered for it.
        EXPECT_EQ(Qry(kBan), "0") << c.id;
    }
}

// A second post that got no usable answer: sent (the filing may have
// arrived, the re-issue gives its receipt, the mark stays) or never
// delivered (the mark goes back to what it was).
TEST_F(UploadJobTest, ASecondPostWithoutAnAnswerSaysWhetherTheFilingMayHaveArrived) {
    Taxpayer(kBan);
    ReceiptFolder();
    const std::string arrived = "申報資料可能已送達主機，請進行申報書收執聯補發以取得收執聯，勿重新申報上傳。";
    // One way for the second post to go wrong: how to arrange it, the one box expected and the
    // mark expected afterwards. The mark is what tells the cases apart, "1" for a post that was
    // sent and "0" for one that never left.
    struct Case {
        const char* name;
        std::function<void()> second;
        std::string message; // UTF-8, "" for the network message
        const char* mark;
    };
    const Case cases[] = {
        {"dropped",
         [&] {
             vkrtest::HttpReply r;
             r.body = "result_id=0";
             // Announces 5000 bytes and sends 11, so the connection ends in the middle of the
             // reply. What does arrive reads like the start of an acceptance and still must not be
             // taken for one.
             r.announce = 5000;
             service->Answer(upl::kSecondUpload, [r](const vkrtest::HttpSeen&) { return r; });
         },
         "申報資料已送出，未取得主機回覆(代碼:12030)\r\r" + arrived, "1"},
        {"empty", [&] { service->Reply(upl::kSecondUpload, ""); }, "未取得主機可辨識之回覆。\r\r" + arrived, "1"},
        {"undecodable", [&] { service->Reply(upl::kSecondUpload, "<html>busy</html>"); },
         "未取得主機可辨識之回覆。\r\r" + arrived, "1"},
        {"never reached", [] {}, "資料傳送失敗，請檢查網路連線或設定！\r\r(代碼:12029)", "0"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        ui.TextAnswers.push_back(std::string("Pw12ab"));
        UseService("127.0.0.1");
        // Resets the mark before each run. A "1" afterwards then comes from this run and not from
        // the case before, and the "0" of the last case is the value the mark had at the start.
        Exec(root + "DB/11411/", "UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '0'");
        const bool gone = std::string(c.name) == "never reached";
        service->Answer(upl::kFirstUpload, [gone](const vkrtest::HttpSeen&) {
            // The service is gone after the first post.
            if (gone) setenv("VKR_TEST_CONNECT_TO", "127.0.0.1:443:127.0.0.1:1", 1);
            vkrtest::HttpReply r;
            r.body = ReplyText("0", "SN1");
            return r;
        });
        c.second();
        EXPECT_EQ(Run({kBan, "1"}), 1) << c.name;
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5(c.message)}) << c.name;
        EXPECT_EQ(Qry(kBan), c.mark) << c.name;
    }
}

// The reply is a valid acceptance, but its receipt data names 87654321. No receipt may be made
// from it, and the work files, the decoded reply among them, stay in place. The mark stays at "1"
// because the service may have recorded the filing.
TEST_F(UploadJobTest, AReceiptOfAnotherBanLeavesEverythingInPlace) {
    Taxpayer(kBan);
    const std::string receipts = ReceiptFolder();
    service->Reply(upl::kFirstUpload, ReplyText("0", "SN1"));
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply("87654321"))));
    EXPECT_EQ(Run({kBan, "1"}), 1);
    // The filing may be on record: the re-issue, not a second filing.
    EXPECT_TRUE(HasMessage("回傳統編【87654321】與申報統編不符，未製作收執聯。"));
    EXPECT_TRUE(HasMessage("申報資料可能已送達主機，請進行申報書收執聯補發以取得收執聯，勿重新申報上傳。"));
    EXPECT_TRUE(fs::is_empty(receipts));
    for (const char* ext : {".PKT", ".arc", ".De64"})
        EXPECT_TRUE(fs::exists(Temp() + kBan + ext)) << ext;
    EXPECT_EQ(Qry(kBan), "1");
}

// Each case spoils the first post in another way and expects the same two boxes: the network error
// with its code, then the notice that the server gave no reply. No case may go on to the second
// post or leave a file in the receipt folder.
TEST_F(UploadJobTest, NetworkFailuresAreShownAndNeverTakenForAReply) {
    Taxpayer(kBan);
    const std::string receipts = ReceiptFolder();
    const std::string sendFailed = B5("資料傳送失敗，請檢查網路連線或設定！\r\r(代碼:");
    // A second authority that did not sign the service's certificate. The folder has to outlive
    // the loop, since the case refers to it by reference and the program reads the file during the
    // run.
    vkrtest::TempFolder other("vkr-upl-ca");
    vkrtest::MakeTestCa(other.Path() + "/", "other");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int code;
    };
    const Case cases[] = {
        {"refused", [&] { setenv("VKR_TEST_CONNECT_TO", "127.0.0.1:443:127.0.0.1:1", 1); }, 12029},
        {"wrong CA", [&] { setenv("VKR_CA_FILE", (other.Path() + "/other-ca.pem").c_str(), 1); }, 12045},
        {"wrong host name", [&] { UseService("localhost"); }, 12038},
        {"server error",
         [&] {
             service->Answer(upl::kFirstUpload, [](const vkrtest::HttpSeen&) {
                 vkrtest::HttpReply r;
                 r.status = 500;
                 r.reason = "Internal Server Error";
                 // The body alone would pass as an acceptance with a success number. The HTTP
                 // status 500 must win over it and is shown as the code.
                 r.body = ReplyText("0", "SN1");
                 return r;
             });
         },
         500},
        {"dropped",
         [&] {
             service->Answer(upl::kFirstUpload, [](const vkrtest::HttpSeen&) {
                 vkrtest::HttpReply r;
                 r.body = "result_id=0";
                 r.announce = 5000;
                 return r;
             });
         },
         12030},
        {"first post time-out",
         [&] {
             service->Answer(upl::kFirstUpload, [](const vkrtest::HttpSeen&) {
                 // The reply sent after the wait is empty and plays no part; the program has given
                 // up by then. The code matches the one expected for a time-out of the second
                 // post.
                 std::this_thread::sleep_for(std::chrono::milliseconds(4000));
                 return vkrtest::HttpReply{};
             });
         },
         12002},
    };
    for (const Case& c : cases) {
        ui.Clear();
        ui.TextAnswers.push_back(std::string("Pw12ab"));
        // Undoes what the previous case changed, such as the certificate file or the host name,
        // before the next one is arranged. Otherwise the refusal of the wrong certificate
        // authority would carry over into the cases that follow.
        setenv("VKR_CA_FILE", service->caFile.c_str(), 1);
        UseService("127.0.0.1");
        c.arrange();
        EXPECT_EQ(Run({kBan, "1"}), 1) << c.name;
        ASSERT_EQ(ui.Messages.size(), 2u) << c.name;
        EXPECT_EQ(ui.Messages[0].Text, sendFailed + std::to_string(c.code) + ")") << c.name;
        EXPECT_EQ(ui.Messages[1].Text, B5("伺服器無回傳值! (請按[Help]參考說明)")) << c.name;
        EXPECT_EQ(Qry(kBan), "0") << c.name; // a first post leaves the mark alone
    }
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());
    EXPECT_TRUE(fs::is_empty(receipts));
}

TEST_F(UploadJobTest, EmptyReplyHelpShowsTheAdvice) {
    // The queued mrNone stands for the Help button: it brings up a second box with the advice. In
    // the second half no such answer is queued, and the first box stays the only one.
    ui.Answers = {mrNone};
    upl::PdShowResultNullErr(B5("伺服器無回傳值! (請按[Help]參考說明)"));
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[1].Text, upl::FnUploadErrMsg());
    ui.Clear();
    upl::PdShowResultNullErr("x");
    EXPECT_EQ(ui.Messages.size(), 1u);
}

TEST_F(UploadJobTest, AccountPasswordIsAskedAgainUntilItIsValidAndACancelEndsTheRun) {
    Taxpayer(kBan);
    // Replaces the password queued by SetUp. "abc" is one character short of the minimum, "ab&c1"
    // is long enough but holds a character that is neither letter nor digit, and the empty answer
    // is the cancel. That makes three questions and two complaints, since a cancel brings no
    // complaint.
    ui.TextAnswers = {std::string("abc"), std::string("ab&c1"), std::nullopt};
    EXPECT_EQ(Run({kBan, "1"}), 1);
    EXPECT_EQ(ui.TextQuestions.size(), 3u);
    EXPECT_EQ(ui.TextQuestions[0].MaxLength, 10);
    EXPECT_TRUE(ui.TextQuestions[0].Secret);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>(2, B5("密碼應為長度4~10位之英數字，請重新輸入！"))));
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());
    const std::string log = vkrtest::ReadAll(root + "Log/vkrUpload.log");
    // The log shows how far the run got: the mark of step 14 is there, the end of step 21 is not,
    // so the cancel left the job in between.
    EXPECT_NE(log.find("vkrUpload Step-14"), std::string::npos);
    EXPECT_EQ(log.find("vkrUpload Step-21End"), std::string::npos);
}

// ---- agent batch ---------------------------------------------------------------------------

class BatchTest : public UploadJobTest {
protected:
    // An agent's id may be ten characters long and start with a letter, unlike a BAN. Its last
    // eight characters, "23456789", look like a BAN, and two tests below make use of that.
    const std::string agent = "A123456789";
    const std::string a = "11111111", b = "22222222", c = "33333333";
    // Sets up three complete clients first, then the agent's list: one line for the agent followed
    // by the clients' packets in the order a, b, c. Tests that file fewer clients name the number
    // as the third argument.
    void SetUp() override {
        UploadJobTest::SetUp();
        for (const std::string& t : {a, b, c})
            Taxpayer(t);
        vkrtest::WriteAll(Temp() + agent + ".lst", "AGENT LINE\r\n" + Packet(a) + Packet(b) + Packet(c));
        receipts = ReceiptFolder();
    }
    // Reads the batch's status file from the log folder, named after the agent and the batch
    // sequence, and converts it from Big5 so that the checks can use plain literals.
    std::string Status(const std::string& seq) {
        return vkr::Big5ToUtf8(vkrtest::ReadAll(root + "Log/" + agent + "_" + seq + ".TXT"));
    }
    std::string receipts;
};

TEST_F(BatchTest, ARefusalInTheMiddleIsListedAndTheOthersAreFiled) {
    // Each accepted entry is a BAN of eight characters and a sequence of ten, each refused one a
    // BAN and a code of four. So "11111111" goes with 0000000001, "33333333" with 0000000003, and
    // "22222222" is refused with 0101. Only the two accepted clients get an archive post, hence
    // two replies below, queued in that order.
    service->Reply(upl::kBatchCheck,
                   "result_id=0\r\nresult_data=" + a + "0000000001" + c + "0000000003\r\nresult_errdata=" +
                       b + "0101\r\ndate_time=11412101230\r\nresult_seq=BQ../7\r\nresult_bhcnt=2\r\n");
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(a))));
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(c))));
    EXPECT_EQ(Run({agent, "1", "3"}), 1); // one of three was refused

    auto list = Form(service->To(upl::kBatchCheck).at(0).body);
    EXPECT_EQ(list["ban"], agent);
    EXPECT_EQ(list["bhcnt"], "3");
    EXPECT_EQ(list["passwd"], "Pw12ab");
    auto archives = service->To(upl::kSecondUpload);
    ASSERT_EQ(archives.size(), 2u);
    auto f = Form(archives[1].body);
    // The sequence must be the one the check gave for this client, not a running number: the
    // second archive sent carries 0000000003. The form's bhban holds the agent, whereas a single
    // filing puts the taxpayer there.
    EXPECT_EQ(f["seq_no"], "0000000003");
    EXPECT_EQ(f["bhban"], agent);
    // Goes back to the service exactly as received, dots and slash included. Only the name of the
    // status file is made from the reduced form "BQ7".
    EXPECT_EQ(f["bhseq"], "BQ../7");
    EXPECT_EQ(f["bhsnd"], "1");
    EXPECT_EQ(f["seal"], B64("ARCHIVE of " + c + std::string("\x00\x01\xff", 3)));

    EXPECT_TRUE(fs::exists(receipts + a + "11412.b64"));
    EXPECT_FALSE(fs::exists(receipts + b + "11412.b64"));
    EXPECT_TRUE(fs::exists(receipts + c + "11412.b64"));
    // The batch sequence names the status file with its letters and digits only.
    const std::string status = Status("BQ7");
    EXPECT_NE(status.find("統一編號：" + b + "      (ERR0101)bad sales count"), std::string::npos);
    EXPECT_NE(status.find("申報單位：【" + a + "】異動序號：【0000000001】申報成功。收執聯製作成功。"),
              std::string::npos);
    EXPECT_NE(status.find("申報單位：【" + c + "】異動序號：【0000000003】申報成功。收執聯製作成功。"),
              std::string::npos);
    EXPECT_NE(status.find("主機端核對代理資料與繳稅資料失敗件數：1"), std::string::npos);
    EXPECT_NE(status.find("大包上傳成功件數：2"), std::string::npos);
    EXPECT_EQ(FilesHolding("Pw12ab"), std::vector<std::string>{});
}

// Only whole entries count: an 18-character archive entry and a
// 12-character refusal, each followed by a shorter tail. The batch-list post
// is no archive post: it leaves the stored upload state alone.
TEST_F(BatchTest, OnlyWholeEntriesCountAndTheListPostIsNoArchivePost) {
    // Gives "23456789". A row is stored for this BAN so that a list post wrongly handled as an
    // archive post, with the BAN taken from the characters before the extension, would show up as
    // a changed mark. It starts at "1" here to catch the mark being cleared.
    const std::string tail = agent.substr(2); // the eight characters before the list's ".En64"
    Taxpayer(tail);
    Exec(root + "DB/11411/", "UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '1' WHERE BAN = '" + tail + "'");
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + a + "0000000001" + "2222" +
                                         "\r\nresult_errdata=" + b + "0101" + "33" +
                                         "\r\ndate_time=1\r\nresult_seq=Q4\r\nresult_bhcnt=1\r\n");
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(a))));
    Run({agent, "1", "3"});
    const auto archives = service->To(upl::kSecondUpload);
    ASSERT_EQ(archives.size(), 1u);
    // an account's payload carries its Base64 padding as "%3D"
    const std::string& body = archives[0].body;
    // Takes the rest of the body after the five characters of "seal=", which relies on the seal
    // being the last field. The raw body is used on purpose: decoding the form would hide whether
    // the padding was escaped.
    const std::string seal = body.substr(body.find("seal=") + 5);
    EXPECT_EQ(seal.find('='), std::string::npos) << seal;
    EXPECT_EQ(seal.substr(seal.size() - 6), "%3D%3D") << seal; // 22 bytes: two padding characters
    const std::string status = Status("Q4");
    EXPECT_NE(status.find("主機端核對代理資料與繳稅資料失敗件數：1"), std::string::npos) << status;
    EXPECT_NE(status.find("大包上傳成功件數：1"), std::string::npos);
    EXPECT_EQ(Qry(tail), "1");
}

// The batch-list post is no second post: a reissue mark that is not set
// stays unset.
TEST_F(BatchTest, TheListPostLeavesAnUnsetReissueMarkUnset) {
    const std::string tail = agent.substr(2);
    Taxpayer(tail);
    // The counterpart of the test above: starting from "0" it catches the list post setting the
    // mark, where the start at "1" catches it being cleared.
    Exec(root + "DB/11411/", "UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '0' WHERE BAN = '" + tail + "'");
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + a +
                                         "0000000001\r\ndate_time=1\r\nresult_seq=Q9\r\nresult_bhcnt=1\r\n");
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(a))));
    Run({agent, "1", "3"});
    ASSERT_EQ(service->To(upl::kSecondUpload).size(), 1u);
    EXPECT_EQ(Qry(tail), "0");
}

// A check reply 0 without any archive to send: the status file holds the
// agency check's lines only, with no upload header and no summary, and no
// box is shown.
TEST_F(BatchTest, ACheckWithNothingToSendWritesOnlyTheCheckLines) {
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=\r\nresult_errdata=" + b +
                                         "0101\r\ndate_time=1\r\nresult_seq=Q8\r\nresult_bhcnt=0\r\n");
    Run({agent, "1", "3"});
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());
    const std::string status = Status("Q8");
    EXPECT_NE(status.find("整批申報代理人【" + agent + "】與申報單位代理關係資料檢核"), std::string::npos);
    EXPECT_NE(status.find("統一編號：" + b + "      (ERR0101)bad sales count"), std::string::npos);
    EXPECT_EQ(status.find("整批申報大包資料上傳開始"), std::string::npos) << status;
    // Both summary lines, failures and successes, contain this word, so one search rules out the
    // two of them.
    EXPECT_EQ(status.find("件數"), std::string::npos) << status;
    EXPECT_TRUE(ui.Texts().empty()) << vkr::Big5ToUtf8(ui.Texts().empty() ? "" : ui.Texts()[0]);
}

TEST_F(BatchTest, AnArchiveTheServiceRefusesIsNotCountedAndTheBatchGoesOn) {
    // The check accepts all three clients, then the archives get the results 0, -744 and 1 in that
    // order. A refused archive does not stop the ones behind it, and one failure is enough for
    // exit code 1 even though the first client's receipt is made.
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + a + "0000000001" + b + "0000000002" + c +
                                         "0000000003\r\ndate_time=1\r\nresult_seq=Q1\r\nresult_bhcnt=3\r\n");
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(a))));
    service->Reply(upl::kSecondUpload, ReplyText("-744", "bad"));
    service->Reply(upl::kSecondUpload, ReplyText("1", B64(DecodedReply(c))));
    EXPECT_EQ(Run({agent, "1", "3"}), 1);
    EXPECT_TRUE(fs::exists(receipts + a + "11412.b64"));
    EXPECT_FALSE(fs::exists(receipts + b + "11412.b64"));
    // result 1: the service keeps no record, so there is no receipt either
    EXPECT_FALSE(fs::exists(receipts + c + "11412.b64"));
    const std::string status = Status("Q1");
    EXPECT_NE(status.find("資料上傳失敗原因：帳號或密碼有誤，請確認帳號或密碼後再上傳！"), std::string::npos);
    EXPECT_NE(status.find("大包上傳成功件數：1"), std::string::npos);
    // Refused filings are not on record: no re-issue is offered for them.
    EXPECT_EQ(Qry(b), "0");
    EXPECT_EQ(Qry(c), "0");
    EXPECT_EQ(Qry(a), "0");
}

// An archive post that never reached the service leaves no filing on
// record: the mark goes back to what it was ("1" where an earlier filing may
// still be on record). Its failure is a line of the status file, and the
// summary is the one box.
TEST_F(BatchTest, AnArchiveThatNeverReachedTheServiceKeepsTheMarkItHad) {
    // The clients start with different marks, "0" for a and "1" for b, and both must be found
    // unchanged at the end. Resetting the mark to a fixed "0" after a failed delivery would pass
    // for a and lose the earlier state of b.
    Exec(root + "DB/11411/", "UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '1' WHERE BAN = '" + b + "'");
    const std::string data = a + "0000000001" + b + "0000000002";
    service->Answer(upl::kBatchCheck, [data](const vkrtest::HttpSeen&) {
        // The service is gone after the batch check.
        setenv("VKR_TEST_CONNECT_TO", "127.0.0.1:443:127.0.0.1:1", 1);
        vkrtest::HttpReply r;
        r.body =
            "result_id=0\r\nresult_data=" + data + "\r\ndate_time=1\r\nresult_seq=Q9\r\nresult_bhcnt=2\r\n";
        return r;
    });
    EXPECT_EQ(Run({agent, "1", "2"}), 1);
    EXPECT_EQ(Qry(a), "0");
    EXPECT_EQ(Qry(b), "1");
    const std::string status = Status("Q9");
    for (const std::string& t : {a, b})
        EXPECT_NE(status.find("申報單位：【" + t + "】異動序號：【000000000"), std::string::npos) << t;
    EXPECT_NE(status.find("資料傳送失敗，申報資料未送達主機（代碼:12029）"), std::string::npos) << status;
    // Two archives failed but one box is shown: in a batch the single failures go to the status
    // file, so that a long batch need not be clicked through.
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(ui.Messages[0].Text.find(B5("整批申報完成！")), std::string::npos);
}

TEST_F(BatchTest, TheAgencyCheckRefusingEveryTaxpayerSendsNoArchive) {
    // The refusals come with result -555 and an empty archive list. The code and message of each
    // client go into the status file, here joined by an arrow, and the box shown at the end gives
    // the number of refusals, two.
    service->Reply(upl::kBatchCheck, "result_id=-555\r\nresult_data=\r\nresult_errdata=" + a + "0101" + b +
                                         "0202" + "\r\ndate_time=1\r\nresult_seq=Q3\r\nresult_bhcnt=0\r\n");
    EXPECT_EQ(Run({agent, "1", "3"}), 1);
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());
    const std::string status = Status("Q3");
    EXPECT_NE(status.find("統一編號：" + b + " --> (ERR0202)bad purchase count"), std::string::npos);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(vkr::Big5ToUtf8(ui.Texts()[0]).find("server端核對代理資料與繳稅資料失敗件數：2"),
              std::string::npos);
}

// Runs three batches that all get the sequence Q5. The first writes the plain name, the next two
// add _1 and _2, and the first file must still hold its original text at the end.
TEST_F(BatchTest, ABatchSequenceGivenAgainNeverReplacesAnEarlierStatusFile) {
    const std::string check = "result_id=0\r\nresult_data=" + a + "0000000001\r\nresult_errdata=" + b +
                              "0101\r\ndate_time=1\r\nresult_seq=Q5\r\nresult_bhcnt=1\r\n";
    service->Reply(upl::kBatchCheck, check);
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(a))));
    EXPECT_EQ(Run({agent, "1", "2"}), 1);
    const std::string first = Status("Q5");
    ASSERT_NE(first.find("統一編號：" + b + "      (ERR0101)bad sales count"), std::string::npos);
    for (int run = 1; run <= 2; ++run) {
        ui.TextAnswers.push_back(std::string("Pw12ab"));
        // the hand-over files of the next batch (a filed client's go)
        vkrtest::WriteAll(Temp() + c + ".PKT", Packet(c));
        vkrtest::WriteAll(Temp() + c + ".arc", "ARCHIVE of " + c);
        vkrtest::WriteAll(Temp() + c + ".UTET", ReturnLine(c) + "\r\n");
        // The list went with the previous batch, so it is written anew with one client. The packet
        // is the same as in SetUp, which keeps its stored fingerprint valid; other contents would
        // stop the run before the check.
        vkrtest::WriteAll(Temp() + agent + ".lst", "AGENT LINE\r\n" + Packet(c));
        service->Reply(upl::kBatchCheck,
                       "result_id=0\r\nresult_data=" + c +
                           "0000000003\r\ndate_time=1\r\nresult_seq=Q5\r\nresult_bhcnt=1\r\n");
        service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(c))));
        EXPECT_EQ(Run({agent, "1", "1"}), 0) << run;
        EXPECT_NE(Status("Q5_" + std::to_string(run)).find("申報單位：【" + c + "】"), std::string::npos)
            << run;
    }
    EXPECT_EQ(Status("Q5"), first);
}

// Exit code 0 requires that all clients pass the check, are accepted and get their receipts. Only
// then is the list file expected to be gone; compare the batches above, where one refusal already
// gives 1.
TEST_F(BatchTest, EveryTaxpayerAcceptedAndFiledIsASuccess) {
    service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + a + "0000000001" + b + "0000000002" + c +
                                         "0000000003\r\ndate_time=1\r\nresult_seq=Q2\r\nresult_bhcnt=3\r\n");
    for (const std::string& t : {a, b, c})
        service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(t))));
    EXPECT_EQ(Run({agent, "1", "3"}), 0);
    for (const std::string& t : {a, b, c})
        EXPECT_TRUE(fs::exists(receipts + t + "11412.b64")) << t;
    EXPECT_FALSE(fs::exists(Temp() + agent + ".lst"));
}

// ---- receipt re-issue ------------------------------------------------------------------------

class ReissueTest : public UploadJobTest {
protected:
    // Puts a taxpayer into the state after a filing without a receipt: the mark is "1", the return
    // line lies as a .TET file in the folder named by UploadPath, and a .RGD request is waiting in
    // the work folder.
    void SetUp() override {
        UploadJobTest::SetUp();
        Taxpayer(kBan);
        Exec(root + "DB/11411/", "UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '1'");
        // The request is a record of 56 blanks with fields placed by position, counted from 1: the
        // BAN takes 1 to 8, the period 9 to 13, and the "A" stands at 14.
        std::string rgd(56, ' ');
        Put(rgd, 1, kBan);
        Put(rgd, 9, "11411");
        Put(rgd, 14, "A");
        vkrtest::WriteAll(Temp() + kBan + ".RGD", rgd);
        fs::create_directories(base + "media");
        vkrtest::WriteAll(base + "media/" + kBan + ".TET", ReturnLine(kBan) + "\r\n");
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.WriteString("UploadPath", base + "media/");
        receipts = ReceiptFolder();
    }
    std::string receipts;
};

TEST_F(ReissueTest, TheReceiptComesBackWithTheStoredCountsAtTheirWidths) {
    service->Reply(upl::kReissue, ReplyText("0", B64(DecodedReply(kBan))));
    // The third argument "L" selects the re-issue. It sends one request and no archive, and builds
    // the receipt from the stored return line, the reply and the counts in the database, so the
    // result equals the line a normal upload would have written.
    EXPECT_EQ(Run({kBan, "1", "L"}), 0);
    auto f = Form(service->To(upl::kReissue).at(0).body);
    EXPECT_EQ(f["certtp"], "1");
    EXPECT_EQ(f["ban"], kBan);
    // stored "7", "8", "9" keep the widths 2, 8 and 8
    EXPECT_EQ(Decode64(receipts + kBan + "11412.b64"), ReturnLine(kBan) + ReceiptData(kBan) + "\r\n");
    EXPECT_EQ(Qry(kBan), "0");
    EXPECT_TRUE(HasMessage("補發收執聯成功"));
    EXPECT_FALSE(fs::exists(Temp() + kBan + ".RGD"));
}

TEST_F(ReissueTest, RefusedReissues) {
    // -5: the code, then the detail codes of the decoded text from character 9
    // (the Base64 data shown decoded: the BAN it names, not the raw text)
    service->Reply(upl::kReissue, ReplyText("-5", B64(kBan + "01010202")));
    EXPECT_EQ(Run({kBan, "1", "L"}), 1);
    // Three boxes, one fewer than for the same refusal of a first post: the re-issue does not show
    // the data once more without its code.
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{B5("統一編號：") + kBan + B5("(錯誤碼:-5)"),
                                        "(ERR0101)bad sales count", "(ERR0202)bad purchase count"}));
    // 100 with a payment page: a re-issue always has three arguments
    ui.Clear();
    ui.TextAnswers.push_back(std::string("Pw12ab"));
    service->Reply(upl::kReissue, ReplyText("100", "", "", "https://portal.test/pay"));
    EXPECT_EQ(Run({kBan, "1", "L"}), 1);
    EXPECT_TRUE(HasMessage("經查核已繳稅額小於應納稅額"));
    EXPECT_TRUE(fs::is_empty(receipts));
    // A refused re-issue leaves the mark at "1", so the receipt can still be asked for again.
    EXPECT_EQ(Qry(kBan), "1");
}

TEST_F(ReissueTest, WithoutAStoredUploadNothingIsAskedOfTheService) {
    // With the row gone there are no stored counts to complete the receipt, so the run has to end
    // before the service is asked.
    Exec(root + "DB/11411/", "DELETE FROM VKRDB1_LAST_UPLOAD");
    EXPECT_EQ(Run({kBan, "1", "L"}), 1);
    EXPECT_TRUE(service->To(upl::kReissue).empty());
    EXPECT_TRUE(fs::is_empty(receipts));
}

// ---- start-up ------------------------------------------------------------------------------------

TEST_F(UploadTest, CommandLineForms) {
    using upl::RunMode;
    // No argument at all means registration, and the switches are matched without regard to case.
    // What is not a known switch is taken as a job, starting with its BAN.
    EXPECT_EQ(upl::ModeOf({}), RunMode::Register);
    EXPECT_EQ(upl::ModeOf({"/regserver"}), RunMode::Register);
    EXPECT_EQ(upl::ModeOf({"/UnRegServer"}), RunMode::Unregister);
    EXPECT_EQ(upl::ModeOf({"/Browser", "x"}), RunMode::Browser);
    EXPECT_EQ(upl::ModeOf({kBan, "1"}), RunMode::Job);
    // Dates are in the ROC calendar, with three digits for the year. January goes back to December
    // of the year before: 1050115 gives 10412. The day plays no part: 1141231 gives 11411.
    EXPECT_EQ(upl::PreviousMonth("1050115"), "10412");
    EXPECT_EQ(upl::PreviousMonth("1141231"), "11411");

    upl::gArgs = {kBan, "1", "L"};
    EXPECT_EQ(upl::GetMimeBan(false), kBan);
    EXPECT_EQ(gCAMK, "1");
    EXPECT_EQ(gBHCnt, "L");
    // The third argument counts only if it is the last. With a fourth one present, gBHCnt must
    // become empty and not keep the "L" of the call before, as it is a global.
    upl::gArgs = {kBan, "1", "L", "x"};
    upl::GetMimeBan(false);
    EXPECT_EQ(gBHCnt, "");

    // A hand-off BAN must be eight digits before it names any file.
    vkrtest::WriteAll(base + "a.bexo", "../../x2\r\n");
    upl::gArgs = {"/BROWSER", base + "a.bexo"};
    EXPECT_EQ(upl::GetMimeBan(true), "");
    EXPECT_EQ(gCAMK, "");
    vkrtest::WriteAll(base + "a.bexo", kBan + "2");
    EXPECT_EQ(upl::GetMimeBan(true), kBan);
    EXPECT_EQ(gCAMK, "2");
    EXPECT_TRUE(upl::SafeJobId("A123456789"));
    // This id has the ten characters of an agent's id, so its length alone would let it through;
    // the dots and the slash are what rule it out. The next one has only seven characters.
    EXPECT_FALSE(upl::SafeJobId("../4567890"));
    EXPECT_FALSE(upl::SafeJobId("1234567"));
}

TEST_F(UploadTest, HandOffRegistrationOnceAndItsRemoval) {
    {
        vkr::Registry cu(vkr::RegRoot::CurrentUser);
        // Another viewer already holds TYPE0, so the program has to take the next free number,
        // TYPE1, and leave the other entry alone. Registering a second time must find its own
        // entry and not add TYPE2.
        cu.OpenKey("Software\\Netscape\\Netscape Navigator\\Viewers", true);
        cu.WriteString("TYPE0", "application/x-other");
    }
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Run({"/REGSERVER"}), 0);
    vkr::Registry cu(vkr::RegRoot::CurrentUser);
    cu.OpenKey("Software\\Netscape\\Netscape Navigator\\Viewers", false);
    EXPECT_EQ(cu.ReadString("TYPE1"), "application/x-bexovkr");
    EXPECT_FALSE(cu.ValueExists("TYPE2"));
    vkr::Registry cr(vkr::RegRoot::ClassesRoot);
    ASSERT_TRUE(cr.OpenKey("Wexlan\\shell\\open\\command", false));
    EXPECT_EQ(cr.ReadString(""), base + "home/Bin/VKRUpLoad /browser %1");
    const std::string desktop = vkrtest::ReadAll(base + "xdg/applications/vkr-bexo-upload.desktop");
    // The desktop entry quotes the program path and uses %f for the file, whereas the registry
    // command above has no quotes and uses %1. The two texts are therefore checked separately.
    EXPECT_NE(desktop.find("Exec=\"" + base + "home/Bin/VKRUpLoad\" /browser %f"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-bexovkr;"), std::string::npos);
    EXPECT_NE(vkrtest::ReadAll(base + "xdg/mime/packages/vkr-bexo.xml").find("<glob pattern=\"*.bexo\"/>"),
              std::string::npos);

    // Removal takes away both class keys and the desktop entry. The switch is given in lower case,
    // while the mode test uses mixed case.
    EXPECT_EQ(Run({"/unregserver"}), 0);
    EXPECT_FALSE(cr.KeyExists("\\Wexlan"));
    EXPECT_FALSE(cr.KeyExists("\\.bexo"));
    EXPECT_FALSE(fs::exists(base + "xdg/applications/vkr-bexo-upload.desktop"));
}

TEST_F(UploadTest, OnlyHttpsPagesOfTheServiceOrPortalAreOpened) {
    // Two hosts are allowed, the service set here and the portal. The scheme may be in capitals
    // and the port may be named if it is 443.
    gSSLUploadIPAddr = "filing.test";
    EXPECT_TRUE(upl::OpenServicePage("https://filing.test/vkr/vkr_download.html"));
    EXPECT_TRUE(upl::OpenServicePage("HTTPS://portal.test:443/home"));
    // Each address breaks one rule: no HTTPS, a foreign host, a foreign host behind an "@" where
    // the portal's name is only the user part, a local file, a blank inside, and a leading "-"
    // that a command opening the page could read as an option.
    for (const char* bad : {"http://portal.test/home", "https://evil.test/", "https://portal.test@evil.test/",
                            "file:///etc/passwd", "https://portal.test/a b", "-https://portal.test/"})
        EXPECT_FALSE(upl::OpenServicePage(bad)) << bad;
}

// An error whose text is recognised gets its own explanation, checked here by its beginning only.
// For others the general text is shown, followed by the original message after a line break, so
// that no information is lost.
TEST_F(UploadTest, ErrorsAtTheEventLoopAreShownAndTheProgramGoesOn) {
    upl::onUpLoadExcept(Exception("Access violation at address 0"));
    upl::onUpLoadExcept(std::runtime_error("boom"));
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_EQ(ui.Texts()[0].find(B5("系統錯誤：記憶體存取違規")), 0u);
    EXPECT_EQ(ui.Texts()[1], B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + "boom");
}

TEST_F(UploadTest, ACancelDeletesOnlyThisJobsWorkFilesAfterTheJob) {
    const std::string t = Temp();
    vkrtest::WriteAll(t + kBan + ".PKT", "x");
    vkrtest::WriteAll(t + kBan + ".UTET", "x");
    vkrtest::WriteAll(t + "87654321.PKT", "x");
    // The work files to delete are found through the job's BAN in gArgs and the folder in
    // gUpLoadPath, so both have to be set before the cancel. The file of 87654321 lies in the same
    // folder to show that nothing else is touched.
    upl::gArgs = {kBan, "1"};
    gUpLoadPath = t;
    ui.CancelAfterSteps = 1;
    ui.Answers = {mrYes};
    // The wait box opens, and the user interface cancels after one step with the question answered
    // by Yes. CheckStop() then reports the cancel, but the files may go only when the job has
    // ended, as it could still be reading them.
    upl::WaitTrans("w", true);
    EXPECT_TRUE(upl::CheckStop());
    EXPECT_TRUE(fs::exists(t + kBan + ".PKT")); // not while the job runs
    upl::StopStrans();
    upl::WaitEnd();
    EXPECT_FALSE(fs::exists(t + kBan + ".PKT"));
    EXPECT_TRUE(fs::exists(t + kBan + ".UTET"));
    EXPECT_TRUE(fs::exists(t + "87654321.PKT"));
    EXPECT_EQ(ui.Texts().back(), B5("作業已被中斷！"));
    // The stop flag is global and would otherwise still be set when a later test in the same
    // process starts a job.
    gStopProcess = false;
}

} // namespace
