// The agent batch on a checked period: three clients, one of which fails,
// the limit of fifty, and a batch where every client fails.

#include "FilingFixture.h"
#include "check/filing/VKRWD280.h"

#include <algorithm>

namespace {

using namespace filingtest;

// The dialog hooks stand in for the user: they answer with the media folder, the agent and
// whatever clients holds when the job asks. The lambdas read clients through this, so a test may
// fill it after SetUp but has to do so before RunVkr280.
class Vkr280 : public FilingPeriod {
protected:
    void SetUp() override {
        FilingPeriod::SetUp();
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_AgentContact (Agent_Ban_Idn, Agent_Ban_NM, AGENT_HSNCD, Agent_BanAddr, "
             "Agent_BanTel_Area_No, Agent_BanTel_No, Agent_BanTel_Ext_No, Agent_ContactName) VALUES (:p0, "
             ":p1, "
             "'C', :p2, '02', '23456789', '9', :p3)",
             {agent, B5("記帳士事務所"), B5("臺北市"), B5("陳會計")});
        chk::TFilingDialogs& d = chk::FilingDialogs();
        d.PickAgent = [this](const std::string& caption) {
            EXPECT_EQ(caption, B5("整批申報上傳"));
            return std::vector<std::string>{media, agent};
        };
        // The answer carries the media folder first, then the chosen BANs in the order they were
        // added. The clients' lines in the .lst file follow that same order.
        d.PickAgentClients = [this](const std::string&, const std::string& a, const std::string& caption) {
            EXPECT_EQ(a, agent);
            EXPECT_EQ(caption, B5("整批申報上傳 ") + agent);
            std::vector<std::string> r{media};
            r.insert(r.end(), clients.begin(), clients.end());
            return r;
        };
        d.AskCertType = [](bool citizen) {
            EXPECT_TRUE(citizen); // the citizen card is offered here
            return std::string("3");
        };
        d.ShowTextFile = [this](const std::string&) { ++logShown; };
    }
    void Client(const std::string& ban) {
        Applyer(ban, "C", "0", "N", agent);
        Filing(ban);
        clients.push_back(ban);
    }
    bool Asked(const std::string& text) const {
        return std::find(asked.begin(), asked.end(), text) != asked.end();
    }
    std::string agent = "A123456789";
    std::vector<std::string> clients;
    int logShown = 0;
    chk::TDMVKRWD280 job;
};

TEST_F(Vkr280, ThreeClientsOneFailing) {
    for (int i = 0; i < 3; ++i)
        Client(Ban(i));
    checks.failing.insert(clients[1]);
    // A leftover bank-debit record of a client is rewritten before packing.
    vkrtest::WriteAll(Temp(clients[0] + ".PAY"), std::string(74, 'X'));
    job.RunVkr280();

    // The brackets hold the agent, the answer of AskCertType and the number of clients packed:
    // three were chosen and one failed, so 2.
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + agent + "][3][2]"});
    const std::string lst = vkrtest::ReadAll(Temp(agent + ".lst"));
    // The .TAC file is gone after the run, so the agent's record is composed again here.
    // AGENT_BANTEL is area code, number and extension run together: 02, 23456789 and 9 give
    // 02234567899.
    chk::TFilingRecord tac(chk::TFilingLayout::TAC);
    tac.Set("AGENT_BAN_IDN", agent);
    tac.Set("AGENT_BAN_NM", B5("記帳士事務所"));
    tac.Set("AGENT_HSNCD", "C");
    tac.Set("AGENT_BANADDR", B5("臺北市"));
    tac.Set("AGENT_BANTEL", "02234567899");
    tac.Set("AGENT_CONTACTNAME", B5("陳會計"));
    const std::string expected = tac.Text() + "\r\n" + vkrtest::ReadAll(Temp(clients[0] + ".PKT")) + "\r\n" +
                                 vkrtest::ReadAll(Temp(clients[2] + ".PKT")) + "\r\n";
    EXPECT_EQ(lst, expected);
    // The agent's record of 311 bytes with its line end, then two client records of 345 with
    // theirs: 313 + 694 = 1007.
    EXPECT_EQ(lst.size(), 311u + 2 + 2 * (345 + 2));
    EXPECT_FALSE(fs::exists(Temp(agent + ".TAC")));
    EXPECT_EQ(vkrtest::ReadAll(Temp(clients[0] + ".PAY")).substr(0, 5), period);
    // Each member: its archive's fingerprint, its record's, no package text.
    for (const std::string& b : {clients[0], clients[2]}) {
        EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", b + "big"), chk::FileFingerprint(Temp(b + ".arc")));
        EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", b + "sml"), chk::FileFingerprint(Temp(b + ".PKT")));
        EXPECT_FALSE(fs::exists(Temp(b + ".PZF")));
        EXPECT_FALSE(fs::exists(Temp(b + ".BAN")));
    }
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", clients[1] + "big"), "<none>");
    EXPECT_EQ(gBHCnt, "2");
    // A failed cross-check alone does not bring up the log; AllClientsFailing has the case that
    // does.
    EXPECT_EQ(logShown, 0);
}

TEST_F(Vkr280, FiftyAtMost) {
    const std::string tooMany = B5("整批申報單次可選取的家數為【50】家。您選取的家數已超過，請重新勾選。");
    // The BANs go in without the rows that Client would add, and even the run of exactly fifty
    // starts no upload.
    for (int i = 0; i < 50; ++i)
        clients.push_back(Ban(i));
    job.RunVkr280();
    EXPECT_FALSE(Asked(tooMany));
    // Ban(0) to Ban(49) make fifty, so this is the fifty-first. The check for no message has to
    // come before the second run, because Asked searches the whole list of messages.
    clients.push_back(Ban(50));
    job.RunVkr280();
    EXPECT_TRUE(Asked(tooMany));
    EXPECT_TRUE(UploadStarts().empty());
}

// A record file that ends with its own line end still makes one list line.
TEST_F(Vkr280, ListLineOfARecordWithItsOwnLineEnd) {
    const std::string pkt(345, 'P');
    vkrtest::WriteAll(Temp(Ban(0) + ".PKT"), pkt + "\r\n");
    vkrtest::WriteAll(Temp(Ban(1) + ".PKT"), pkt);
    const std::string lst = Temp(agent + ".lst");
    ASSERT_TRUE(job.PrePareBHZipFiles(Ban(0) + Ban(1), lst, agent));
    const std::string text = vkrtest::ReadAll(lst);
    // A doubled line end after the first client would make this 1009 instead of 1007. It is an
    // ASSERT because substr throws when its start lies beyond the end of the text.
    ASSERT_EQ(text.size(), 311u + 2 + 2 * (345 + 2));
    EXPECT_EQ(text.substr(313), pkt + "\r\n" + pkt + "\r\n");
}

TEST_F(Vkr280, AllClientsFailing) {
    // One fails its cross-check, one is marked two-monthly in a monthly
    // period: the batch log is shown for that one.
    Client(Ban(0));
    Client(Ban(1));
    checks.failing.insert(clients[0]);
    Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET VAT_FLG_MODE = '1' WHERE BAN = :p0", {clients[1]});
    job.RunVkr280();
    // The message names each chosen client with its reason.
    EXPECT_TRUE(Asked(B5("所有媒體檔審核失敗！\r\n\r\n") + clients[0] + " " + B5("媒體檔審核錯誤。\r\n") +
                      clients[1] + " " + B5("本期應為按月申報，申報書內為按期申報，按期按月註記錯誤。\r\n")));
    EXPECT_TRUE(UploadStarts().empty());
    EXPECT_FALSE(fs::exists(Temp(agent + ".lst")));
    EXPECT_EQ(logShown, 1);
}

TEST_F(Vkr280, AClientWhoseArchiveFailsIsLeftOut) {
    Client(Ban(0));
    Client(Ban(1));
    // A directory with something in it occupies the archive's path, so no file can be written
    // under that name. The batch still goes on with the second client, hence the count of 1.
    fs::create_directories(Temp(clients[0] + ".arc/x"));
    job.RunVkr280();
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + agent + "][3][1]"});
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", clients[0] + "big"), "<none>");
}

} // namespace
