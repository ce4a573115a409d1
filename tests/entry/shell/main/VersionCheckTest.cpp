// The version check: the reply, the decision and the request against a
// local HTTPS server with its own test CA.

#include "MainFixture.h"

#include "entry/shell/main/StartUp.h"
#include "entry/shell/main/VersionCheck.h"
#include "platform/core/Exception.h"
#include "platform/net/Http.h"
#include "platform/net/TestHttpServer.h"

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using vkr::B5;

namespace {

// The fields are parted by CR LF here, while a test below parts them with "&"; the parser has to
// accept both.
const std::string kReply = "result_id=1\r\nvkr_dueday=1080315\r\nvkr_id_dueday=15\r\nvkr_ver=1250\r\n"
                           "vkr_date=1080301\r\nanc_date=1080301\r\nanc_url=https://x.example/a\r\n"
                           "anc_title=News\r\ndate_time=1080302 10:00:00\r\n";

// Without a title the three announcement fields stay empty, which Decide reports as no
// announcement. The result_id of "1" is the ordinary case; a test that needs another value
// overwrites it.
vkr::VersionReply Reply(const std::string& ver, const std::string& date, const std::string& title = "") {
    vkr::VersionReply r;
    r.vkr_ver = ver;
    r.vkr_date = date;
    r.result_id = "1";
    if (!title.empty()) {
        r.anc_date = "1080301";
        r.anc_url = "https://x.example/a";
        r.anc_title = title;
    }
    return r;
}

} // namespace

TEST(VersionReply, NineKeysByWholeKey) {
    vkr::VersionReply r = vkr::ParseReply(kReply);
    EXPECT_EQ(r.result_id, "1");
    EXPECT_EQ(r.vkr_dueday, "1080315");
    EXPECT_EQ(r.vkr_id_dueday, "15");
    EXPECT_EQ(r.vkr_ver, "1250");
    EXPECT_EQ(r.vkr_date, "1080301");
    EXPECT_EQ(r.anc_url, "https://x.example/a");
    EXPECT_EQ(r.anc_title, "News");
    EXPECT_EQ(r.date_time, "1080302 10:00:00");
    // A title that holds another key's name does not shift the values.
    r = vkr::ParseReply("result_id=1&vkr_ver=1250&anc_title=see date_time= and vkr_ver=9&date_time=now");
    // The title contains "date_time=" and "vkr_ver=9" in mid-value. A plain text search for a key
    // could pick these up, so a key counts only where a field begins.
    EXPECT_EQ(r.anc_title, "see date_time= and vkr_ver=9");
    EXPECT_EQ(r.vkr_ver, "1250");
    EXPECT_EQ(r.date_time, "now");
    // A reply without the keys gives empty values.
    r = vkr::ParseReply("<html>Service unavailable</html>");
    // Text without fields is no error for the parser. The empty version it leaves is what Decide
    // later takes as a failed connection.
    EXPECT_EQ(r.vkr_ver, "");
    EXPECT_EQ(r.result_id, "");
}

TEST(VersionDecision, NewerSameAndMajorVersions) {
    std::string installed = B5("版本日期：108年01月01日");
    // Same major version: the update can run.
    auto d = vkr::Decide("1234", installed, Reply("1250", "1080301"), 0);
    // The number without its last two digits is the major version: 1234 and 1250 both give 12, so
    // the updater may run.
    EXPECT_TRUE(d.UpdateEnabled);
    EXPECT_TRUE(d.UpdateVisible);
    EXPECT_TRUE(d.DownloadLink);
    EXPECT_EQ(d.Label3, B5("線上版本已更新，請儘快更新版本。"));
    // The label shows the date as plain digits, so 108年01月01日 is turned back into 1080101, the
    // form the reply uses.
    EXPECT_EQ(d.Label1, B5("目前使用版本：1234，版本日期：1080101"));
    // An older major version needs the full program.
    d = vkr::Decide("1199", installed, Reply("1250", "1080301"), 0);
    // 1199 gives 11 against 12 for 1250, so the update button stays disabled although a newer
    // version exists.
    EXPECT_FALSE(d.UpdateEnabled);
    EXPECT_EQ(d.Label3, B5("線上版本已更新，請重新下載完整申報程式。"));
    // The same version with a newer date is not current.
    d = vkr::Decide("1250", installed, Reply("1250", "1080301"), 0);
    // The numbers are equal, but the installed date 1080101 lies before 1080301, and that alone
    // makes the download link appear.
    EXPECT_TRUE(d.DownloadLink);
    // Current: nothing to update; the button shows, disabled.
    d = vkr::Decide("1250", B5("版本日期：108年03月01日"), Reply("1250", "1080301"), 0);
    EXPECT_FALSE(d.DownloadLink);
    EXPECT_TRUE(d.UpdateVisible);
    EXPECT_FALSE(d.UpdateEnabled);
    EXPECT_EQ(d.Label3, B5("目前已使用最新版本無需更新。"));
    EXPECT_EQ(d.Label4, B5("目前無重大訊息公佈。"));
    // Without a version file anything the service has is newer.
    d = vkr::Decide("xxxx", B5("版本日期：xxx年xx月xx日"), Reply("100", "1000101"), 0);
    // The placeholder version and date contain no usable number, yet even an old 100 of 1000101
    // must count as newer.
    EXPECT_TRUE(d.DownloadLink);
    // No answer.
    d = vkr::Decide("1250", installed, vkr::VersionReply{}, 0);
    EXPECT_EQ(d.Label3, B5("連線失敗，請檢查網路連線或設定！"));
    // An announcement with its title.
    d = vkr::Decide("1250", installed, Reply("1250", "1080101", "News"), 0);
    EXPECT_TRUE(d.AnnouncementLink);
    // The label is the announcement's date followed directly by its title, with no separator:
    // "1080301" and "News".
    EXPECT_EQ(d.Label4, "1080301News");
}

TEST(VersionDecision, TheCheckProgramsQuestion) {
    std::string installed = B5("版本日期：108年01月01日");
    // With 1 as the last argument the window closes by itself when version and date are both
    // current, since there is nothing to tell the user.
    EXPECT_TRUE(vkr::Decide("1250", installed, Reply("1250", "1080101"), 1).Close);
    auto old = vkr::Decide("1234", installed, Reply("1250", "1080301"), 1);
    EXPECT_TRUE(old.OldVersionNotice);
    // In this mode an old version brings a notice, and the update button is hidden instead of
    // shown.
    EXPECT_FALSE(old.UpdateVisible);
    auto closed = Reply("1250", "1080301");
    // Same versions and dates as the case just above; the "0" alone turns the notice into a close.
    closed.result_id = "0";
    EXPECT_TRUE(vkr::Decide("1234", installed, closed, 1).Close);
}

TEST(VersionCheck, ErrorTextsAndOldSystems) {
    EXPECT_EQ(vkr::FnGetErrDesc(12029),
              "Error Code:12029(ERROR_INTERNET_CANNOT_CONNECT) The attempt to connect to the server failed.");
    // A code can have a name but no description; the text then ends with the space after the
    // bracket.
    EXPECT_EQ(vkr::FnGetErrDesc(12056), "Error Code:12056(ERROR_INTERNET_SEC_CERT_NO_REV) ");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the text open. Code 2 has no "Error Code:" in front, unlike
    // the 12000 range.
    EXPECT_EQ(vkr::FnGetErrDesc(2).rfind("(ERROR_FILE_NOT_FOUND:", 0), 0u);
    EXPECT_EQ(vkr::FnGetErrDesc(12045).rfind("Error Code:12045(ERROR_INTERNET_INVALID_CA) \r\n", 0), 0u);
    // An unknown code gives an empty text, not a generic message.
    EXPECT_EQ(vkr::FnGetErrDesc(99999), "");
    EXPECT_TRUE(vkr::IsOlderThenXPSP2Key("2-5.1.2600_SP2"));
    // For 5.1.2600 the limit lies between SP2, which still counts as old, and SP3. A key cut short
    // after the major number, such as "2-4", is accepted too.
    EXPECT_FALSE(vkr::IsOlderThenXPSP2Key("2-5.1.2600_SP3"));
    EXPECT_FALSE(vkr::IsOlderThenXPSP2Key("2-6.1.7601_SP1"));
    EXPECT_TRUE(vkr::IsOlderThenXPSP2Key("2-4"));
}

class VersionService : public maintest::FreshMachine {
protected:
    void SetUp() override {
        // The base class goes first because the certificate folder is made below its root.
        FreshMachine::SetUp();
        certs = root.Sub("certs") + "/";
        ASSERT_TRUE(vkrtest::MakeTestCa(certs, "good"));
        // Both authorities are created, but the variable set below names just the good one, so
        // certificates of the other have no trusted issuer.
        ASSERT_TRUE(vkrtest::MakeTestCa(certs, "other"));
        setenv("VKR_CA_FILE", (certs + "good-ca.pem").c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process; left set, the variable would point later
        // tests at a certificate file of this fixture.
        unsetenv("VKR_CA_FILE");
        FreshMachine::TearDown();
    }
    std::string certs;
    vkr::PostOptions fast{2000, 3000};
};

TEST_F(VersionService, AskedByAnEmptyPostOverHttps) {
    vkrtest::TestHttpServer server(
        [](const vkrtest::HttpSeen&) {
            return vkrtest::HttpReply{200, "OK", {}, kReply};
        },
        certs + "good-server.pem", certs + "good-server.key");
    std::string text = vkr::HttpPost(server.Url("/vkr/vkrversion"), fast);
    EXPECT_EQ(vkr::ParseReply(text).vkr_ver, "1250");
    // Exactly one request must arrive. The assertion also guards the index on the next line.
    ASSERT_EQ(server.Seen().size(), 1u);
    auto seen = server.Seen()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/vkr/vkrversion");
    EXPECT_EQ(seen.version, "HTTP/1.0");
    // The header is matched without a space after the colon, so a change in how headers are joined
    // breaks this test.
    EXPECT_NE(seen.head.find("Content-Type:application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(seen.head.find("HTTPClientLink"), std::string::npos);
    EXPECT_TRUE(seen.body.empty());
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VersionService, AServerOfAnotherCaIsRefused) {
    vkrtest::TestHttpServer server(
        [](const vkrtest::HttpSeen&) {
            return vkrtest::HttpReply{200, "OK", {}, kReply};
        },
        certs + "other-server.pem", certs + "other-server.key");
    // A refused certificate isn't thrown to the caller: the result is an empty string and the user
    // sees one message. 12045 is the invalid-authority code.
    EXPECT_EQ(vkr::HttpPost(server.Url("/vkr/vkrversion"), fast), "");
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(ui.Messages[0].Text.find("12045"), std::string::npos);
}

TEST_F(VersionService, AServiceThatDoesNotAnswerTimesOut) {
    // A listening socket that never accepts: the handshake never completes.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves port 0, so the system picks a free port. It is read back with
    // getsockname and converted from network byte order for the URL.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::string url = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/vkr/vkrversion";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(vkr::HttpPost(url, {500, 1000}), "");
    auto took = std::chrono::steady_clock::now() - t0;
    // The limit is far above the 500 and 1000 passed in, so a slow machine doesn't fail the test
    // while an endless wait still does.
    EXPECT_LT(took, std::chrono::seconds(10)); // bounded, not a hang
    ASSERT_EQ(ui.Messages.size(), 1u);
    // 12002 is the WinINet code for a timeout, which tells this case apart from a refused
    // connection, 12029.
    EXPECT_NE(ui.Messages[0].Text.find("12002"), std::string::npos);
    ::close(fd);
}

TEST_F(VersionService, AMalformedReplyLeavesTheVersionEmpty) {
    vkrtest::TestHttpServer server(
        [](const vkrtest::HttpSeen&) {
            // The status is 200 and the text looks close, but neither the key name nor the "="
            // fits, so vkr_ver stays empty and the user gets the same label as for no connection.
            return vkrtest::HttpReply{200, "OK", {}, "vkr_version:1250"};
        },
        certs + "good-server.pem", certs + "good-server.key");
    auto d = vkr::Decide("1250", B5("版本日期：108年01月01日"),
                         vkr::ParseReply(vkr::HttpPost(server.Url("/vkr/vkrversion"), fast)), 0);
    EXPECT_EQ(d.Label3, B5("連線失敗，請檢查網路連線或設定！"));
}

TEST_F(VersionService, OnlyWebAddressesAreAsked) {
    try {
        // Unlike network failures, which return an empty string and show a message, an address of
        // the wrong kind throws. Reaching the next line therefore counts as a failure.
        vkr::HttpPost("ftp://127.0.0.1/x");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), B5("錯誤的 URL 型態，您輸入的 URL 為: ") + "\" ftp://127.0.0.1/x \" !!");
    }
}

// The update list gives install folders relative to the updater's working
// folder: started from the data-entry program, the updater works in the
// program folder, whichever folder the user started the program from.
TEST(Updater, StartsInTheProgramFolderWhereverTheProgramWasStarted) {
    namespace fs = std::filesystem;
    vkrtest::TempFolder tmp("vkr-updater");
    const std::string programs = tmp.Sub("programs"), elsewhere = tmp.Sub("elsewhere");
    const std::string seen = tmp.Path() + "/seen";
    {
        // The inner block closes the file before it is started. An open write handle could make
        // the system refuse to run it, and the text might not be written out yet.
        std::ofstream script(programs + "/Update");
        // The folder is written to a temporary name and then renamed, so once the file named by
        // seen exists it is complete and the waiting loop can't read half a line.
        script << "#!/bin/sh\npwd > '" << seen << ".tmp' && mv '" << seen << ".tmp' '" << seen << "'\n";
    }
    fs::permissions(programs + "/Update", fs::perms::owner_all);
    const fs::path before = fs::current_path();
    // The start folder differs from the program folder on purpose; were they the same, an updater
    // that merely inherited it would pass too.
    fs::current_path(elsewhere);
    setenv("VKR_PROGRAM_DIR", programs.c_str(), 1);
    const bool started = vkr::StartUpdater();
    unsetenv("VKR_PROGRAM_DIR");
    // The working folder and the variable are restored before the assertion, so a failed start
    // doesn't carry them into later tests.
    fs::current_path(before);
    ASSERT_TRUE(started);
    // The updater runs on its own after StartUpdater returns, so the test waits for its file, up
    // to 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(seen);
    std::string folder;
    std::getline(in, folder);
    EXPECT_EQ(fs::path(folder), fs::path(programs));
}
