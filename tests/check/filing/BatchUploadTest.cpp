// The agent's batch as the check program runs it: its packages, then the
// real upload program started from the program folder against the local
// filing service over HTTPS. For each way a client can fare, what the status
// file says, what the agent is shown by both programs, which receipts are
// kept, and that no client is posted twice. Replies held back by the service
// meet the receive limit of debug mode 3 (one second).

#include "FilingFixture.h"
#include "check/filing/CommonFunction.h"
#include "check/filing/VKRWD250.h"
#include "check/filing/VKRWD280.h"
#include "check/filing/VKRWS004.h"
#include "Comm/VkrCommonLists.h"
#include "check/shell/VKRSDBList.h"
#include "platform/core/Strings.h"
#include "upload/UploadFixture.h"

#include <algorithm>
#include <csignal>
#include <set>
#include <sstream>

namespace {

using namespace filingtest;
using uptest::B64;
using uptest::DecodedReply;
using uptest::ReplyText;

class BatchRun : public FilingPeriod {
protected:
    void SetUp() override {
        FilingPeriod::SetUp();
        // The service may still write to a client that stopped waiting.
        std::signal(SIGPIPE, SIG_IGN);
        // The real upload program in place of the stand-in.
        const std::string prog = tmp.Path() + "/home/Bin/VKRUpLoad";
        fs::remove(prog);
        fs::create_symlink(std::string(VKR_BINARY_DIR) + "/bin/VKRUpLoad", prog);
        service = std::make_unique<uptest::FilingService>(tmp.Sub("service") + "/");
        setenv("VKR_CA_FILE", service->caFile.c_str(), 1);
        setenv("VKR_TEST_CONNECT_TO", ("127.0.0.1:443:127.0.0.1:" + std::to_string(service->Port())).c_str(),
               1);
        setenv("VKR_UPLOAD_TIMEOUT_MS", "8000", 1);
        setenv("VKR_UPLOAD_CONNECT_TIMEOUT_MS", "3000", 1);
        setenv("VKR_TAX_PORTAL_URL", "https://portal.test/home", 1);
        boxes = tmp.Path() + "/boxes.txt";
        setenv("VKR_TEST_INTERACTION", boxes.c_str(), 1);
        setenv("VKR_TEST_TEXTS", "Pw12ab", 1);
        {
            vkr::Registry reg(vkr::RegRoot::CurrentUser);
            reg.OpenKey("Software\\Quvo\\Vkr", true);
            reg.WriteString("ssl_ip", "127.0.0.1");
            reg.WriteString("DebugMode", "3");
        }
        // The browser: a script that only notes the address.
        const std::string browser = tmp.Path() + "/browser.sh";
        vkrtest::WriteAll(browser, "#!/bin/sh\necho \"$1\" >> '" + tmp.Path() + "/opened.txt'\n");
        fs::permissions(browser, fs::perms::owner_all);
        {
            vkr::Registry cr(vkr::RegRoot::ClassesRoot);
            cr.OpenKey("\\Applications\\iexplore.exe\\shell\\open\\command", true);
            cr.WriteString("", "\"" + browser + "\" %1");
        }
        // The receipt folder of the month before today (the data-entry
        // program makes it).
        receipts = Root() + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
        fs::create_directories(receipts);

        Exec("VKRCODE",
             "INSERT INTO VKRDB1_AgentContact (Agent_Ban_Idn, Agent_Ban_NM, AGENT_HSNCD, Agent_BanAddr, "
             "Agent_BanTel_Area_No, Agent_BanTel_No, Agent_BanTel_Ext_No, Agent_ContactName) VALUES (:p0, "
             ":p1, 'C', :p2, '02', '23456789', '9', :p3)",
             {agent, B5("記帳士事務所"), B5("臺北市"), B5("陳會計")});
        chk::TFilingDialogs& d = chk::FilingDialogs();
        d.PickAgent = [this](const std::string&) { return std::vector<std::string>{media, agent}; };
        d.PickAgentClients = [this](const std::string&, const std::string&, const std::string&) {
            std::vector<std::string> r{media};
            r.insert(r.end(), clients.begin(), clients.end());
            return r;
        };
        d.AskCertType = [](bool) { return std::string("1"); };
        d.ShowTextFile = [this](const std::string& f) { shown.push_back(f); };
    }
    void TearDown() override {
        for (const char* v :
             {"VKR_CA_FILE", "VKR_TEST_CONNECT_TO", "VKR_UPLOAD_TIMEOUT_MS", "VKR_UPLOAD_CONNECT_TIMEOUT_MS",
              "VKR_TAX_PORTAL_URL", "VKR_TEST_INTERACTION", "VKR_TEST_TEXTS"})
            unsetenv(v);
        service.reset();
        FilingPeriod::TearDown();
    }

    void Clients(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string ban = Ban(i);
            Applyer(ban, "C", "0", "N", agent);
            Filing(ban);
            clients.push_back(ban);
        }
    }
    static std::string Seq(std::size_t i) { return "00000000" + std::to_string(10 + i); }
    // The batch check's answer: the clients at the places given may send their
    // archives, refusals are "<BAN><code>" entries.
    void BatchCheck(const std::vector<std::size_t>& accepted, const std::string& refusals,
                    const std::string& seq = "Q7") {
        std::string data;
        for (std::size_t i : accepted)
            data += clients[i] + Seq(i);
        service->Reply(upl::kBatchCheck, "result_id=0\r\nresult_data=" + data + "\r\nresult_errdata=" +
                                             refusals + "\r\ndate_time=11412101230\r\nresult_seq=" + seq +
                                             "\r\nresult_bhcnt=" + std::to_string(accepted.size()) + "\r\n");
    }
    void Accept(std::size_t i, const std::string& replyBan = "") {
        service->Reply(upl::kSecondUpload,
                       ReplyText("0", B64(DecodedReply(replyBan.empty() ? clients[i] : replyBan))));
    }
    void Answer(vkrtest::HttpReply r, int delayMs = 0) {
        service->Answer(upl::kSecondUpload, [r, delayMs](const vkrtest::HttpSeen&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return r;
        });
    }
    // How often client i's archive was posted.
    int Posts(std::size_t i) {
        int n = 0;
        for (const auto& s : service->To(upl::kSecondUpload))
            n += uptest::Form(s.body)["seq_no"] == Seq(i);
        return n;
    }
    // The status file the check program showed, as UTF-8 lines.
    std::vector<std::string> StatusLines() {
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? std::vector<std::string>{} : Lines8(shown.back());
    }
    static std::vector<std::string> Lines8(const std::string& file) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(file))
            out.push_back(vkr::Big5ToUtf8(l));
        return out;
    }
    static std::string LineOf(const std::vector<std::string>& lines, const std::string& ban) {
        std::string found;
        for (const std::string& l : lines)
            if (l.find("申報單位：【" + ban + "】") == 0 || l.find("統一編號：" + ban) == 0) {
                EXPECT_EQ(found, "") << "two lines name " << ban;
                found = l;
            }
        return found;
    }
    std::string UploadBoxes() const { return vkrtest::ReadAll(boxes); }
    std::string Asked8() const {
        std::string s;
        for (const std::string& a : asked)
            s += vkr::Big5ToUtf8(a) + "\n";
        return s;
    }
    // The receipt kept for client i: its return line, then the reply's text.
    void ExpectReceipt(std::size_t i) {
        const std::string file = receipts + clients[i] + "11412.b64";
        ASSERT_TRUE(fs::exists(file)) << clients[i];
        std::string text = vkrtest::ReadAll(file);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::string receipt = B64EnDecode(text, "", 1, 1, false);
        const std::string tet = TetLine(clients[i], '1', '0', "000000120{");
        EXPECT_EQ(receipt.substr(0, tet.size()), tet);
        EXPECT_EQ(receipt.substr(tet.size(), 102), DecodedReply(clients[i]).substr(8, 102));
    }
    // The client's re-issue mark as the check program reads it from the
    // period file, after the upload program wrote it.
    std::string Qry(std::size_t i) {
        const chk::TBanRow row("VKRDB1_LAST_UPLOAD", clients[i]);
        return row.Found() ? row("QRY_SEN") : "<none>";
    }

    std::string agent = "A123456789";
    std::vector<std::string> clients, shown;
    std::string boxes, receipts;
    std::unique_ptr<uptest::FilingService> service;
    chk::TDMVKRWD280 job;
};

const std::string kReissue = "產生回執聯失敗，請進行申執書回執聯補發";
const std::string kArrived = "申報資料可能已送達主機，請進行申報書收執聯補發以取得收執聯，勿重新申報上傳。";

TEST_F(BatchRun, EveryClientsOutcomeIsNamedAndNoAdviceFilesTwice) {
    Clients(7);
    // 1 is refused at the batch check; of the archives 0 and 6 are filed,
    // 2 is refused with detail codes, 3 loses its connection, 4 gets an empty
    // reply and 5 a reply the service holds back past the receive limit
    // (it has recorded the filing).
    BatchCheck({0, 2, 3, 4, 5, 6}, clients[1] + "2311");
    Accept(0);
    service->Reply(upl::kSecondUpload, ReplyText("-5", "23112314"));
    vkrtest::HttpReply dropped;
    dropped.body = "result_id=0";
    dropped.announce = 5000;
    Answer(dropped);
    Answer(vkrtest::HttpReply{});
    vkrtest::HttpReply late;
    late.body = ReplyText("0", B64(DecodedReply(clients[5])));
    Answer(late, 2500);
    Accept(6);
    job.RunVkr280();

    const std::vector<std::string> lines = StatusLines();
    const std::string filed = "申報成功。收執聯製作成功。";
    const std::string want[] = {
        filed,
        "統一編號：" + clients[1] + "      (ERR2311)縣市別代號錯誤！",
        "資料上傳失敗原因：上傳資料內容錯誤：(ERR2311)縣市別代號錯誤！、(ERR2314)申報書別代號錯誤！",
        "申報資料已送出，未取得主機回覆（代碼:12030）。" + kArrived,
        "伺服器無回傳值。" + kArrived,
        "資料上傳逾時（代碼:12002）。" + kArrived,
        filed,
    };
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_NE(LineOf(lines, clients[i]).find(want[i]), std::string::npos)
            << clients[i] << ": " << LineOf(lines, clients[i]);
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("再一次上傳"), std::string::npos) << l;
    EXPECT_TRUE(InOrder(
        lines, {"整批申報完成！", "大包上傳成功件數：2", "申報成功：" + clients[0] + "、" + clients[6],
                "未取得收執聯：" + clients[3] + "、" + clients[4] + "、" + clients[5], kArrived}));

    // The upload program's summary box lists every client, and it is the
    // one box of the batch.
    const std::string box = UploadBoxes();
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 1) << box;
    for (const std::string& part : std::vector<std::string>{
             "整批申報完成！", "  " + clients[1] + " (ERR2311)縣市別代號錯誤！",
             "  " + clients[2] + " 資料上傳失敗原因：上傳資料內容錯誤：(ERR2311)",
             "未取得收執聯：" + clients[3] + "、" + clients[4] + "、" + clients[5] + "||" + kArrived})
        EXPECT_NE(box.find(part), std::string::npos) << part;
    EXPECT_EQ(box.find("再一次上傳"), std::string::npos);
    // The check program read the exit code and points to the status file.
    EXPECT_NE(Asked8().find("整批申報上傳未全部完成。"), std::string::npos) << Asked8();
    EXPECT_NE(Asked8().find(vkr::Big5ToUtf8(shown.at(0))), std::string::npos);

    ExpectReceipt(0);
    ExpectReceipt(6);
    for (std::size_t i : {1, 2, 3, 4, 5})
        EXPECT_FALSE(fs::exists(receipts + clients[i] + "11412.b64")) << i;
    EXPECT_EQ(Posts(1), 0);
    for (std::size_t i : {0, 2, 3, 4, 5, 6})
        EXPECT_EQ(Posts(i), 1) << i;
    // The filing that timed out is offered for the re-issue.
    EXPECT_EQ(Qry(5), "1");
    EXPECT_EQ(Qry(0), "0");
}

TEST_F(BatchRun, AReplyWithAnotherClientsBanStopsTheBatchAndTheRestAreNamedNotSent) {
    Clients(4);
    BatchCheck({0, 1, 2, 3}, "");
    Accept(0);
    Accept(1, clients[2]);
    job.RunVkr280();

    const std::vector<std::string> lines = StatusLines();
    EXPECT_NE(LineOf(lines, clients[0]).find("申報成功。收執聯製作成功。"), std::string::npos);
    EXPECT_NE(LineOf(lines, clients[1]).find("回傳統編【" + clients[2] + "】異常。"), std::string::npos);
    EXPECT_NE(LineOf(lines, clients[1]).find(kArrived), std::string::npos);
    for (std::size_t i : {2, 3}) {
        EXPECT_NE(LineOf(lines, clients[i]).find("】未傳送。"), std::string::npos) << i;
        EXPECT_EQ(Posts(i), 0) << i;
    }
    EXPECT_TRUE(InOrder(lines, {"整批申報中止！", "大包上傳成功件數：1", "申報成功：" + clients[0],
                                "未取得收執聯：" + clients[1], "未傳送：" + clients[2] + "、" + clients[3]}));
    const std::string box = UploadBoxes();
    EXPECT_NE(box.find("整批申報中止！"), std::string::npos);
    EXPECT_NE(box.find("未傳送：" + clients[2] + "、" + clients[3]), std::string::npos);
    EXPECT_NE(Asked8().find("整批申報上傳未全部完成。"), std::string::npos);

    ExpectReceipt(0);
    // The reply named another client: no receipt under either name.
    for (std::size_t i : {1, 2, 3})
        EXPECT_FALSE(fs::exists(receipts + clients[i] + "11412.b64")) << i;
    EXPECT_EQ(Posts(0), 1);
    EXPECT_EQ(Posts(1), 1);
}

TEST_F(BatchRun, ABatchCheckWithoutAnswerSaysThatNoClientWasSent) {
    Clients(2); // the service has no answer for the batch check (404)
    job.RunVkr280();
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(Asked8().find("整批申報上傳未完成：代理申報檢核未完成，本次審核無誤之申報單位均未傳送。"),
              std::string::npos)
        << Asked8();
    EXPECT_TRUE(service->To(upl::kSecondUpload).empty());
    EXPECT_TRUE(fs::is_empty(receipts));
}

TEST_F(BatchRun, ATimeOutIsFollowedByTheReissueNotBySendingAgain) {
    Clients(1);
    BatchCheck({0}, "");
    vkrtest::HttpReply late;
    late.body = ReplyText("0", B64(DecodedReply(clients[0])));
    Answer(late, 2500);
    job.RunVkr280();
    EXPECT_NE(LineOf(StatusLines(), clients[0]).find("資料上傳逾時（代碼:12002）。" + kArrived),
              std::string::npos);
    EXPECT_NE(UploadBoxes().find(kArrived), std::string::npos);
    EXPECT_EQ(Qry(0), "1");

    // The re-issue the advice names: refused first (its data decoded, the
    // BAN and the detail code's text), then granted.
    chk::TWS004Core reissue;
    fs::remove(boxes);
    service->Reply(upl::kReissue, ReplyText("-5", B64(clients[0] + "2311")));
    ASSERT_TRUE(reissue.Button1Click(clients[0], media));
    const std::string refusedBox = UploadBoxes();
    EXPECT_NE(refusedBox.find("統一編號：" + clients[0] + "(錯誤碼:-5)"), std::string::npos) << refusedBox;
    EXPECT_NE(refusedBox.find("(ERR2311)縣市別代號錯誤！"), std::string::npos);
    EXPECT_EQ(refusedBox.find(B64(clients[0] + "2311")), std::string::npos);
    EXPECT_FALSE(fs::exists(receipts + clients[0] + "11412.b64"));

    service->Reply(upl::kReissue, ReplyText("0", B64(DecodedReply(clients[0]))));
    ASSERT_TRUE(reissue.Button1Click(clients[0], media));
    EXPECT_NE(UploadBoxes().find("補發收執聯成功"), std::string::npos);
    ExpectReceipt(0);
    EXPECT_EQ(Qry(0), "0");
    EXPECT_EQ(service->To(upl::kReissue).size(), 2u);
    EXPECT_EQ(Posts(0), 1); // the filing itself was sent once
}

// For each way an archive post can end, whether the filing may be on record
// (the re-issue, and a question before it is sent again) or may simply be
// sent again: the mark, the picker, both preparations and the re-issue
// window agree.
TEST_F(BatchRun, EachArchiveOutcomeDecidesBetweenTheReissueAndSendingAgain) {
    Clients(8);
    struct Outcome {
        const char* name;
        bool mayBeOnRecord;
    };
    const Outcome outcomes[] = {{"time-out", true},    {"dropped", true},  {"empty", true},
                                {"undecodable", true}, {"-5", false},      {"-745", false},
                                {"result 1", false},   {"other BAN", true}};
    BatchCheck({0, 1, 2, 3, 4, 5, 6, 7}, "");
    vkrtest::HttpReply late;
    late.body = ReplyText("0", B64(DecodedReply(clients[0])));
    Answer(late, 2500);
    vkrtest::HttpReply dropped;
    dropped.body = "result_id=0";
    dropped.announce = 5000;
    Answer(dropped);
    Answer(vkrtest::HttpReply{});
    service->Reply(upl::kSecondUpload, ReplyText("0", "@@not Base64@@"));
    service->Reply(upl::kSecondUpload, ReplyText("-5", "2311"));
    service->Reply(upl::kSecondUpload, ReplyText("-745", ""));
    service->Reply(upl::kSecondUpload, ReplyText("1", B64(DecodedReply(clients[6]))));
    Accept(7, clients[0]);
    job.RunVkr280();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(Qry(i), outcomes[i].mayBeOnRecord ? "1" : "0") << outcomes[i].name;
        EXPECT_EQ(chk::AwaitsReissue(clients[i]), outcomes[i].mayBeOnRecord) << outcomes[i].name;
        EXPECT_EQ(Posts(i), 1) << outcomes[i].name;
    }
    EXPECT_TRUE(fs::is_empty(receipts));

    // The picker: a filing that may be on record is no unfiled client.
    const std::vector<std::string> rows = chk::AgentClientRows(media, agent);
    ASSERT_EQ(rows.size(), clients.size());
    std::vector<std::string> notFiled = rows, all = rows;
    chk::FilterByReceipt(notFiled, chk::TReceiptFilter::NotFiled, receipts, "11412");
    chk::FilterByReceipt(all, chk::TReceiptFilter::All, receipts, "11412");
    std::set<std::string> offered;
    for (const std::string& r : notFiled)
        offered.insert(chk::RowBan(r));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(offered.count(clients[i]) == 0, outcomes[i].mayBeOnRecord) << outcomes[i].name;
        const auto row = std::find_if(all.begin(), all.end(),
                                      [&](const std::string& r) { return chk::RowBan(r) == clients[i]; });
        ASSERT_NE(row, all.end());
        EXPECT_EQ(row->ends_with(chk::AwaitingReissueNote()), outcomes[i].mayBeOnRecord) << outcomes[i].name;
    }

    // The single filing's picker likewise.
    std::vector<std::string> fileRows;
    vkr::ShowFileNameRows(clients, fileRows, "", "");
    ASSERT_TRUE(vkr::CompareB64Rows(fileRows, {"*.B64"}, "", 1, 1, receipts));
    std::set<std::string> fileOffered;
    for (const std::string& r : fileRows)
        fileOffered.insert(vkr::TrimWhiteSpace(vkr::ListItemBan(r)));
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(fileOffered.count(clients[i]) == 0, outcomes[i].mayBeOnRecord) << outcomes[i].name;

    // The batch again: one question names the filings that may be on record;
    // No leaves them out with their reason, the others are sent.
    std::string waiting;
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (outcomes[i].mayBeOnRecord) waiting += (waiting.empty() ? "" : "、") + clients[i];
    asked.clear();
    answers = {mrOk, mrNo};
    job.RunVkr280();
    const std::string all8 = Asked8();
    EXPECT_NE(all8.find("主機可能已收到其申報資料：\r" + waiting + "\r\r請先執行「申報書收執聯補發」"),
              std::string::npos)
        << all8;
    ASSERT_EQ(service->To(upl::kBatchCheck).size(), 2u);
    const std::string list =
        B64EnDecode(uptest::Form(service->To(upl::kBatchCheck).at(1).body)["seal"], "", 1, 1, false);
    std::set<std::string> listed;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 345) listed.insert(line.substr(6, 8));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(listed.count(clients[i]) == 0, outcomes[i].mayBeOnRecord) << outcomes[i].name;
        if (outcomes[i].mayBeOnRecord) {
            EXPECT_NE(all8.find(clients[i] + " 本期已申報上傳但未取得收執聯"), std::string::npos)
                << outcomes[i].name;
        }
    }

    // The single filing asks too; No prepares nothing.
    chk::TDMVKRWD250 single;
    chk::FilingDialogs().PickMediaFiles = [this](const std::string&, const std::string&) {
        return std::vector<std::string>{media, clients[1]};
    };
    asked.clear();
    answers = {mrOk, mrNo};
    single.RunVkr250();
    EXPECT_NE(Asked8().find("主機可能已收到其申報資料：\r" + clients[1] + "\r"), std::string::npos)
        << Asked8();
    EXPECT_TRUE(service->To(upl::kFirstUpload).empty());
    EXPECT_EQ(Qry(1), "1");

    // The re-issue window: refused where nothing may be on record, granted
    // where the filing may be.
    chk::TWS004Core reissue;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (outcomes[i].mayBeOnRecord) continue;
        asked.clear();
        EXPECT_FALSE(reissue.Button1Click(clients[i], media)) << outcomes[i].name;
        EXPECT_NE(Asked8().find("無申報失敗紀錄，無須補發。"), std::string::npos) << outcomes[i].name;
    }
    EXPECT_TRUE(service->To(upl::kReissue).empty());
    service->Reply(upl::kReissue, ReplyText("0", B64(DecodedReply(clients[1]))));
    ASSERT_TRUE(reissue.Button1Click(clients[1], media));
    ExpectReceipt(1);
    EXPECT_EQ(Qry(1), "0");
    EXPECT_FALSE(chk::AwaitsReissue(clients[1]));
}

// A client the batch's own checks leave out is named, with its reason, in the
// status file and in the box at the end, beside the clients the service saw.
TEST_F(BatchRun, AClientFailingTheLocalChecksIsNamedAtTheEnd) {
    Clients(3);
    checks.failing.insert(clients[1]);
    BatchCheck({0, 2}, "");
    Accept(0);
    Accept(2);
    job.RunVkr280();
    const std::vector<std::string> lines = StatusLines();
    EXPECT_EQ(LineOf(lines, clients[1]).find("申報單位：【" + clients[1] + "】未上傳：媒體檔審核錯誤。"), 0u)
        << LineOf(lines, clients[1]);
    for (std::size_t i : {0, 2})
        EXPECT_NE(LineOf(lines, clients[i]).find("申報成功。收執聯製作成功。"), std::string::npos) << i;
    EXPECT_TRUE(InOrder(lines, {"整批申報完成！", "大包上傳成功件數：2", "本機審核未上傳：",
                                "  " + clients[1] + " 媒體檔審核錯誤。"}));
    const std::string box = UploadBoxes();
    EXPECT_NE(box.find("本機審核未上傳：||  " + clients[1] + " 媒體檔審核錯誤。"), std::string::npos) << box;
    EXPECT_NE(box.find("申報成功：" + clients[0] + "、" + clients[2]), std::string::npos) << box;
    EXPECT_EQ(Posts(1), 0);
    EXPECT_FALSE(fs::exists(Temp(agent + ".BHX")));
}

// The check program shows the status file of its own batch only: a second
// batch right after one that filed everything, and that sends nothing, does
// not point to the first one's file.
TEST_F(BatchRun, ABatchThatSendsNothingNeverShowsTheEarlierBatchsStatusFile) {
    Clients(2);
    BatchCheck({0, 1}, "");
    Accept(0);
    Accept(1);
    job.RunVkr280();
    EXPECT_TRUE(shown.empty()); // everyone filed: nothing more to show
    ExpectReceipt(0);
    asked.clear();
    job.RunVkr280(); // the service has no answer for this batch check
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(Asked8().find("整批申報上傳未完成：代理申報檢核未完成，本次審核無誤之申報單位均未傳送。"),
              std::string::npos)
        << Asked8();
    EXPECT_EQ(service->To(upl::kSecondUpload).size(), 2u);
}

} // namespace
