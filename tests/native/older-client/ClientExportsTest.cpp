// The client library's exports against stand-ins of the filing service and
// the status service on loopback, with certificates and keys made by the
// test. The stand-ins open the client's envelopes with the server's key and
// seal their replies to the user, as the service does.
#include "native/older-client/ClientWindows.h"
#include "native/older-client/OlderProtocol.h"
#include "native/older-client/QornConfig.h"
#include "native/older-client/QornDak.h"
#include "native/older-client/StatusCheck.h"

#include "ClientFixture.h"
#include "RawServer.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "native/older-client/crypto/QornSecurity.h"
#include "platform/core/Big5.h"
#include "platform/net/Http.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace qorntest;
using qorn::Bytes;
using vkr::B5;

const std::string kUserPin = "135790", kServerPin = "server-pw";

void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using vkrtest::ReadAll;

// Turns "%2B" back into "+". A "+" in the input stays as it is and is not read as a space, and a
// "%" without two characters behind it is copied unchanged.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The keys and certificates of one test run: an authority, the user, the
// filing server, a second user and a forger.
struct Pki {
    Key authority, user, server, other, forger;
    Bytes userCert, serverCert, otherCert, forgerCert;
    // One set of options is changed from step to step, so each certificate keeps whatever the
    // lines before it set. Moving a line changes the later certificates too: the forger's, for
    // instance, still has the second user's holder identifier.
    Pki() {
        CertOptions o;
        o.holderName = "WANG DA MING";
        userCert = Certificate(user, authority, o);
        o.serial = {0x77, 0x77};
        o.holderName = "FILING SERVER";
        serverCert = Certificate(server, authority, o);
        o.serial = {0x55, 0x55};
        o.holderId = "B223456789";
        otherCert = Certificate(other, authority, o);
        o.serial = {0x77, 0x77}; // the server's serial, another key
        // Signed with the forger's own key instead of the authority's. With the server's serial
        // number in it, a client that compared serial numbers alone would take it for the
        // server's.
        forgerCert = Certificate(forger, forger, o);
    }
};

Pki& ThePki() {
    // Made at first use and shared by all tests, so the keys are generated only once per run.
    static Pki pki;
    return pki;
}

// Seals content to receiver as sender (the service's side of an exchange).
std::string SealAs(const Bytes& senderCert, const Key& senderKey, const Bytes& receiverCert,
                   const std::string& content) {
    // The key file is built for each call from the sender's key, always under the server's PIN, so
    // any party can be the sender.
    const Bytes keyFile = senderKey.KeyFile(kServerPin);
    QORN_clientInitLib("");
    if (QORN_clientCheckKeyPair(senderCert.data(), keyFile.data(), static_cast<int>(keyFile.size()),
                                kServerPin.c_str()) != 0)
        throw std::runtime_error("stand-in key pair");
    unsigned char* env = nullptr;
    const int n = QORN_clientSealSDE(&env, reinterpret_cast<const unsigned char*>(content.data()),
                                     static_cast<int>(content.size()), receiverCert.data(), senderCert.data(),
                                     keyFile.data(), static_cast<int>(keyFile.size()), kServerPin.c_str());
    // The return value is the length of the envelope, and zero or less means that sealing failed.
    // The buffer is allocated by the library and freed here after encoding.
    if (n <= 0) throw std::runtime_error("stand-in seal");
    std::string b64 = qorn::Base64Encode(env, static_cast<std::size_t>(n));
    std::free(env);
    return b64;
}

// Opens a request envelope with the server's key; "" when it does not open.
std::string OpenAsServer(const std::string& base64) {
    Bytes env;
    // This failure and the one below return a marker text, which then shows up in opened_ when a
    // test compares it.
    if (qorn::Base64Decode(base64.c_str(), base64.size(), env) < 0) return "<not base64>";
    const Bytes keyFile = ThePki().server.KeyFile(kServerPin);
    unsigned char *content = nullptr, *sig = nullptr, *sender = nullptr;
    int contentLen = 0, sigLen = 0, senderLen = 0;
    if (QORN_clientUnsealSDE(env.data(), static_cast<int>(env.size()), keyFile.data(),
                             static_cast<int>(keyFile.size()), kServerPin.c_str(), &content, &contentLen,
                             &sig, &sigLen, &sender, &senderLen) != 0)
        return "<not opened>";
    // Built from the length and not as a C string, since the content may hold zero bytes.
    std::string out(reinterpret_cast<char*>(content), static_cast<std::size_t>(contentLen));
    std::free(content);
    std::free(sig);
    std::free(sender);
    return out;
}

// Gives each test a folder with its own registry, diskette drive and installation, and a service
// on loopback. A test sets reply, calls Check to fill credential, then calls an export; Serve
// notes what arrived and answers with reply.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Pki& pki = ThePki();
        // Has to be set before the registry is opened below, or the values would go elsewhere.
        setenv("VKR_REGISTRY_DIR", tmp.Sub("registry").c_str(), 1);
        setenv("VKR_DRIVE_A", tmp.Sub("a").c_str(), 1);
        // Ends in a slash because the paths below are made by plain joining.
        home = tmp.Sub("home") + "/";
        tmp.Sub("home/Bin");
        WriteFile(home + "Bin/Server.cer", pki.serverCert);
        WriteFile(tmp.Path() + "/a/user.cer", pki.userCert);
        WriteFile(tmp.Path() + "/a/user.pvk", pki.user.KeyFile(kUserPin));
        {
            vkr::Registry reg(vkr::RegRoot::LocalMachine);
            reg.OpenKey("SOFTWARE\\Qorn\\Dak", true);
            reg.WriteString("Home", home);
            reg.WriteString("cgi_ip", "127.0.0.1");
            reg.WriteString("proxy_ip", "");
            reg.WriteString("proxy_port", "0");
        }
        setenv("VKR_QORN_CGI_PORT", std::to_string(cgi.Port()).c_str(), 1);
        setenv("VKR_QORN_PAUSE_SCALE", "0", 1);
        // Notes the address instead of opening a browser, and reports success, so the client goes
        // on as if the page had opened.
        vkr::SetDesktopOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The opener captures this fixture and must be gone before the fixture is destroyed.
    void TearDown() override { vkr::SetDesktopOpener({}); }

    // The credential of the user, as the outside filing program gets it.
    int Check(int flags = 0, const std::string& pin = kUserPin, const char* ca = nullptr) {
        // Fills credential and info, which the other exports need, so it comes first in a test. It
        // also reads the settings from the registry again, which is how a changed value takes
        // effect.
        return CLIENT_CHECK_CA(flags, pin.c_str(), (tmp.Path() + "/a/user.cer").c_str(),
                               (tmp.Path() + "/a/user.pvk").c_str(), (home + "Bin/Server.cer").c_str(), ca,
                               &credential, &info);
    }

    // The stand-in filing service: the reply to the next post.
    vkrtest::HttpReply Serve(const vkrtest::HttpSeen& s) {
        std::lock_guard<std::mutex> l(m);
        // The body is one form field, name=value. Splitting at the first "=" is enough, since
        // those in the value are percent-encoded.
        const std::size_t eq = s.body.find('=');
        field = s.body.substr(0, eq);
        rawValue = s.body.substr(eq + 1);
        opened_ = OpenAsServer(PercentDecode(rawValue));
        vkrtest::HttpReply r;
        r.body = reply;
        return r;
    }

    vkrtest::TempFolder tmp;
    std::string home;
    std::mutex m;
    // The test sets reply before a call. The other three hold the last request: the field's name,
    // its value as it was sent, and the content after opening.
    std::string reply, field, rawValue, opened_;
    // Declared after the mutex and the strings that Serve uses, so it is destroyed before them and
    // no request can reach members already gone.
    vkrtest::TestHttpServer cgi{[this](const vkrtest::HttpSeen& s) { return Serve(s); }};
    // Addresses the client wanted to show in a browser; not to be confused with opened_, the
    // content of the last request.
    std::vector<std::string> opened;
    ClientCredential credential{};
    CertUserInfo info{};
};

TEST_F(ClientTest, VersionAndFree) {
    EXPECT_EQ(BEXO_VER(), 100);
    void* none = nullptr;
    // Both a pointer that holds null and a null argument are accepted and do nothing.
    BEXO_FREE(&none);
    BEXO_FREE(nullptr);
    void* p = std::malloc(4);
    BEXO_FREE(&p);
    EXPECT_NE(p, nullptr) << "the caller's pointer is left as it was";
}

TEST_F(ClientTest, KeyPairCheckFillsTheHolderRecord) {
    ASSERT_EQ(Check(), 0);
    EXPECT_STREQ(info.user_id, "A123456789");
    // Ten digits, filled with zeros from the left.
    EXPECT_STREQ(info.user_serial_no, "0019088743");
    EXPECT_STREQ(info.user_name, "WANG DA MING");
    EXPECT_STREQ(credential.password, kUserPin.c_str());
    EXPECT_EQ(credential.keyLength, static_cast<int>(fs::file_size(tmp.Path() + "/a/user.pvk")));
    EXPECT_EQ(std::memcmp(credential.serverCert, ThePki().serverCert.data(), ThePki().serverCert.size()), 0);
    EXPECT_EQ(qorn::Config().cgiIp, "127.0.0.1");

    ClientCredential c2{};
    CertUserInfo i2{};
    // A wrong PIN gives -2, so a caller can tell it from files that cannot be read, which give -1.
    EXPECT_EQ(Check(0, "000000"), -2);
    EXPECT_EQ(CLIENT_CHECK_CA(0, "x", "/nonexistent.cer", "/x.pvk", "/x.cer", nullptr, &c2, &i2), -1);
    EXPECT_EQ(Check(1), -1) << "the online check needs a CA certificate";
    // 0x100 has a lowest byte of 0 and so behaves like flags 0, while 1 asks for the online check.
    EXPECT_EQ(Check(0x100), 0) << "only the lowest byte of the flags counts";
}

TEST_F(ClientTest, UploadSealsThePayloadAndOpensTheSealedReply) {
    const Pki& pki = ThePki();
    const std::string sealed = SealAs(pki.serverCert, pki.server, pki.userCert, "RECEIPT 0001");
    // The form of a full answer: a result number, the sealed receipt, the time, and the address of
    // a page, empty when there is none to open.
    reply = "<result_id=0><file_no=" + sealed + "><date_time=1130501120000><url=>";
    ASSERT_EQ(Check(), 0);
    // Bytes whose Base64 holds "+" and "/".
    const std::string payload = std::string("\xfb\xff\xfe payload", 11);
    char *content = nullptr, *when = nullptr, *sig = nullptr;
    int sigLen = -1;
    EXPECT_EQ(BEXO_UPLOAD(credential, 0, 0, 0, payload.data(), static_cast<int>(payload.size()), &content,
                          &when, &sig, &sigLen),
              0);
    EXPECT_EQ(field, "seal");
    // A bare "+" in a form value would arrive as a space and spoil the envelope.
    EXPECT_EQ(rawValue.find_first_of("+/="), std::string::npos) << "the Base64 is percent-encoded";
    EXPECT_EQ(opened_, payload) << "the service opens what was sent";
    EXPECT_STREQ(content, "RECEIPT 0001");
    EXPECT_STREQ(when, "1130501120000");
    ASSERT_GT(sigLen, 0);
    // 0x03 is the DER tag of a BIT STRING, so the caller gets the element with its header and not
    // just the signature's bytes.
    EXPECT_EQ(static_cast<unsigned char>(sig[0]), 0x03) << "the signature element whole";
    EXPECT_TRUE(opened.empty());
    for (char* p : {content, when, sig})
        BEXO_FREE(reinterpret_cast<void**>(&p));
}

TEST_F(ClientTest, UploadRepliesAndTheirResults) {
    const Pki& pki = ThePki();
    const std::string good = SealAs(pki.serverCert, pki.server, pki.userCert, "OK");
    // Sealed correctly for the user, so it opens; only the check of the signer can refuse it.
    const std::string forged = SealAs(pki.forgerCert, pki.forger, pki.userCert, "OK");
    // The other way round: the server did sign it, but the user's key cannot open it.
    const std::string othersReply = SealAs(pki.serverCert, pki.server, pki.otherCert, "OK");
    // Result 2 with a page on the service's own host opens that page and returns 1. The same
    // result with another host opens nothing and stays 2, and a file address is ignored without
    // changing the result. A negative number from the service is passed on as it is, while a
    // missing tag or an envelope that fails gives -1.
    struct Case {
        const char* what;
        std::string reply;
        int result;
        std::vector<std::string> opened;
    } cases[] = {
        {"a page of the service",
         "<result_id=2><file_no=" + good + "><date_time=x><url=https://127.0.0.1/r?a=1>",
         1,
         {"https://127.0.0.1/r?a=1"}},
        {"a page elsewhere",
         "<result_id=2><file_no=" + good + "><date_time=x><url=https://evil.example/>",
         2,
         {}},
        {"a local file", "<result_id=0><file_no=" + good + "><date_time=x><url=file:///etc/passwd>", 0, {}},
        {"no date_time", "<result_id=0><file_no=" + good + "><url=>", -1, {}},
        {"a refusal", "<result_id=-5>", -5, {}},
        {"no result_id", "nothing here", -1, {}},
        {"signed by another than the server",
         "<result_id=0><file_no=" + forged + "><date_time=x><url=>",
         -1,
         {}},
        {"a reply sealed for another user",
         "<result_id=0><file_no=" + othersReply + "><date_time=x><url=>",
         -1,
         {}},
    };
    ASSERT_EQ(Check(), 0);
    for (const auto& c : cases) {
        reply = c.reply;
        opened.clear();
        // Set to null for each row, because a refused upload may leave them alone and they are
        // freed either way.
        char *content = nullptr, *when = nullptr, *sig = nullptr;
        int sigLen = 0;
        EXPECT_EQ(BEXO_UPLOAD(credential, 0, 0, 0, "p", 1, &content, &when, &sig, &sigLen), c.result)
            << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
        std::free(content);
        std::free(when);
        std::free(sig);
    }

    reply = "<result_id=0><file_no=><date_time=t><url=>";
    char *content = nullptr, *when = nullptr, *sig = nullptr;
    // Starts at 9, so the zero expected below must have been written by the call. An empty receipt
    // is a success with an empty string, not an error.
    int sigLen = 9;
    EXPECT_EQ(BEXO_UPLOAD(credential, 0, 0, 0, "p", 1, &content, &when, &sig, &sigLen), 0);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content[0], '\0');
    EXPECT_EQ(sigLen, 0);
    std::free(content);
    std::free(when);
}

TEST_F(ClientTest, WithoutTheServiceHostNothingIsSent) {
    ASSERT_EQ(Check(), 0);
    vkr::Registry reg(vkr::RegRoot::LocalMachine);
    reg.OpenKey("SOFTWARE\\Qorn\\Dak", false);
    reg.WriteString("cgi_ip", "");
    // The first check loaded a valid host. This second one makes the client read the emptied
    // value.
    ASSERT_EQ(Check(), 0);
    vkrtest::ScriptedInteraction ui;
    char *content = nullptr, *when = nullptr, *sig = nullptr;
    int sigLen = 0, len = 0;
    EXPECT_EQ(BEXO_UPLOAD(credential, 0, 0, 0, "p", 1, &content, &when, &sig, &sigLen), -1);
    EXPECT_EQ(BEXO_DOWNLOAD(credential, "12345", "ABCDEFGHIJ", 0, &content, &len), -1);
    // One message for each of the two calls, which shows that both stopped at the missing host.
    EXPECT_EQ(ui.Texts().size(), 2u);
    EXPECT_EQ(ui.Texts()[0], "Can't find the \"cgi_ip\" in the \"HKLM\\SOFTWARE\\Qorn\\Dak\" registry key !");
    EXPECT_TRUE(cgi.Seen().empty());
    std::free(content);
}

TEST_F(ClientTest, DownloadAsksWithThirtyBytesAndOpensTheReply) {
    const Pki& pki = ThePki();
    // Holds a zero byte, so the content is right only when it is taken with the returned length of
    // 9.
    const std::string doc = std::string("DOC\0UMENT", 9);
    reply = "<result_id=0>xx seal=" + SealAs(pki.serverCert, pki.server, pki.userCert, doc);
    ASSERT_EQ(Check(), 0);
    char* content = nullptr;
    int len = 0;
    EXPECT_EQ(BEXO_DOWNLOAD(credential, "12345", "ABCDEFGHIJ", 0, &content, &len), 0);
    // The ten characters of the third argument come first, then the second one filled with spaces
    // to twenty: 10 + 5 + 15 = 30 bytes.
    EXPECT_EQ(opened_, "ABCDEFGHIJ12345" + std::string(15, ' '));
    ASSERT_EQ(len, 9);
    EXPECT_EQ(std::string(content, 9), doc);
    BEXO_FREE(reinterpret_cast<void**>(&content));

    reply = "<result_id=4>";
    EXPECT_EQ(BEXO_DOWNLOAD(credential, "12345", "ABCDEFGHIJ", 0, &content, &len), 4);
    std::free(content);
    reply = "<result_id=0>no sealed data";
    // A result of 0 without the "seal=" part is still a failure, since there is no document to
    // hand over.
    EXPECT_EQ(BEXO_DOWNLOAD(credential, "12345", "ABCDEFGHIJ", 0, &content, &len), -1);
    std::free(content);
}

TEST_F(ClientTest, FileEncodeWritesTheBase64AndItsNul) {
    ASSERT_EQ(Check(), 0);
    WriteFile(tmp.Path() + "/in.bin", Bytes{'d', 'a', 't', 'a', 0, 1});
    const std::string out = tmp.Path() + "/out.b64";
    EXPECT_EQ(BEXO_FILE_ENCODE_FILE(credential, (tmp.Path() + "/in.bin").c_str(), out.c_str()), 0);
    const std::string text = ReadAll(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    // The closing NUL is not part of the Base64 and is cut off before decoding. The six bytes come
    // back with the zero inside them.
    EXPECT_EQ(OpenAsServer(text.substr(0, text.size() - 1)), std::string("data\0\1", 6));
    EXPECT_TRUE(cgi.Seen().empty()) << "nothing is sent";
    EXPECT_EQ(BEXO_FILE_ENCODE_FILE(credential, (tmp.Path() + "/none").c_str(), out.c_str()), -1);
}

TEST_F(ClientTest, PluginQueryAsksForTheDisketteAndPinAndWritesThePage) {
    const Pki& pki = ThePki();
    const std::string page = "<html>query</html>";
    reply = SealAs(pki.serverCert, pki.server, pki.userCert, page);
    vkrtest::ScriptedInteraction ui;
    const std::string out = tmp.Path() + "/Temp_Query.html";
    struct Case {
        int type;
        const char* path;
    } cases[] = {
        {1, "/cgi-bin/jpki_query.exe"}, {3, "/vkr_cgi/vkr_query.exe"}, {7, "/cgi-bin/jpki_query.exe"}};
    for (const auto& c : cases) {
        // The answers are used up in order, first the drive and then the PIN, so they are set
        // again for each pass.
        ui.TextAnswers = {"A:\\", kUserPin};
        EXPECT_EQ(BEXO_PLUGIN_QUERY(c.type, out.c_str()), 0) << c.type;
        EXPECT_EQ(ReadAll(out), page);
        // Type 3 has a path of its own; the other types tried here share one.
        EXPECT_EQ(cgi.Seen().back().path, c.path);
        // The query carries only the holder's identifier, read from the certificate on the
        // diskette.
        EXPECT_EQ(opened_, "A123456789");
        EXPECT_TRUE(qorn::TransferDone(1));
    }
    // The second question is the PIN, which must not be shown while it is typed.
    EXPECT_TRUE(ui.TextQuestions[1].Secret);

    ui.TextAnswers = {"A:\\", std::nullopt};
    EXPECT_EQ(BEXO_PLUGIN_QUERY(1, out.c_str()), -1) << "a cancelled PIN";
    ui.TextAnswers = {"A:\\", "000000"};
    EXPECT_EQ(BEXO_PLUGIN_QUERY(1, out.c_str()), -1) << "a wrong PIN";

    // Taken before the installation is damaged and compared at the end, so a request sent in
    // either of the two broken states would be noticed.
    const std::size_t sent = cgi.Seen().size();
    fs::remove(home + "Bin/Server.cer");
    ui.TextAnswers = {"A:\\", kUserPin};
    // -101 stands for a missing server certificate, and -100 below for a missing Home value.
    EXPECT_EQ(BEXO_PLUGIN_QUERY(1, out.c_str()), -101);
    vkr::Registry reg(vkr::RegRoot::LocalMachine);
    reg.OpenKey("SOFTWARE\\Qorn\\Dak", false);
    reg.DeleteValue("Home");
    ui.TextAnswers = {"A:\\", kUserPin};
    EXPECT_EQ(BEXO_PLUGIN_QUERY(1, out.c_str()), -100);
    EXPECT_EQ(cgi.Seen().size(), sent) << "nothing is sent without the installation";
}

TEST_F(ClientTest, PluginToTaxFilesTheSerialNumber) {
    const Pki& pki = ThePki();
    vkrtest::ScriptedInteraction ui;
    reply = "<result_id=0><file_no=" + SealAs(pki.serverCert, pki.server, pki.userCert, "FILED 113") + ">";
    ui.TextAnswers = {"A:\\", kUserPin};
    char *text = nullptr, *sig = nullptr;
    int sigLen = 0;
    EXPECT_EQ(BEXO_PLUGIN_TOTAX("0123456789", &text, &sig, &sigLen), 0);
    // The filing uses another field name than the upload, which sends "seal".
    EXPECT_EQ(field, "serno");
    EXPECT_EQ(opened_, "0123456789");
    EXPECT_STREQ(text, "FILED 113");
    EXPECT_GT(sigLen, 0);
    EXPECT_TRUE(qorn::TransferDone(0));
    std::free(text);
    std::free(sig);

    // A positive result is passed on. An empty number, no tag at all, and a result of 0 without
    // the sealed receipt all give -1.
    struct Case {
        std::string reply;
        int result;
    } cases[] = {{"<result_id=3>", 3}, {"<result_id=>", -1}, {"none", -1}, {"<result_id=0>", -1}};
    for (const auto& c : cases) {
        reply = c.reply;
        ui.TextAnswers = {"A:\\", kUserPin};
        // Set back to null, because both were freed at the end of the pass before.
        text = sig = nullptr;
        EXPECT_EQ(BEXO_PLUGIN_TOTAX("1", &text, &sig, &sigLen), c.result) << c.reply;
        std::free(text);
        std::free(sig);
    }
}

TEST_F(ClientTest, SelfTestNeedsItsPasswordSetting) {
    vkrtest::ScriptedInteraction ui; // the query's dialogs are cancelled
    unsetenv("VKR_QORN_TEST_PASSWORD");
    ::testing::internal::CaptureStdout();
    Hello2();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Server cert=" + home + "Bin\\Server.cer\n"), std::string::npos) << out;
    EXPECT_NE(out.find("No test password is set !"), std::string::npos) << out;
    // Without the password the run ends before the query, so its heading must not appear.
    EXPECT_EQ(out.find("Begin BEXO_PLUGIN_QUERY"), std::string::npos);

    setenv("VKR_QORN_TEST_PASSWORD", kUserPin.c_str(), 1);
    ::testing::internal::CaptureStdout();
    Hello2();
    out = ::testing::internal::GetCapturedStdout();
    // The variable belongs to the whole process and would otherwise stay set for later tests.
    unsetenv("VKR_QORN_TEST_PASSWORD");
    EXPECT_NE(out.find("user_name=WANG DA MING \nuser_id=A123456789 \nuser_serial_no=0019088743\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("==========CLIENT_CHECK_CA success=========="), std::string::npos);
    // The credential check passes with the password, but the query asks its own questions, and
    // those get no answer here.
    EXPECT_NE(out.find("BEXO_PLUGIN_QUERY fail !"), std::string::npos);
    EXPECT_EQ(out.find(kUserPin), std::string::npos) << "the password is never printed";
}

TEST(ProtocolTest, TagsPathsAndFormEncoding) {
    qorn::CStringProc sp;
    std::string v, rest;
    // The value is what lies between the two marks, and the rest begins behind the closing one.
    // The failing call below shows that upper and lower case matter.
    ASSERT_TRUE(sp.extract("a<result_id=12><file_no=x>", "<result_id=", ">", v, rest));
    EXPECT_EQ(v, "12");
    EXPECT_EQ(rest, "<file_no=x>");
    EXPECT_FALSE(sp.extract("<Result_Id=1>", "<result_id=", ">", v, rest));
    // Finds the text behind the second mark; asking for a second one where there is only one
    // fails.
    ASSERT_TRUE(sp.after("seal=a seal=b seal=c", "seal=", 2, rest));
    EXPECT_EQ(rest, "b seal=c");
    EXPECT_FALSE(sp.after("seal=a", "seal=", 2, rest));
    for (int type : {0, 1, 2, 7})
        EXPECT_STREQ(qorn::QueryPath(type), "/cgi-bin/jpki_query.exe");
    EXPECT_STREQ(qorn::QueryPath(3), "/vkr_cgi/vkr_query.exe");
    // A space becomes "%20" and not "+", and "~" stays as it is.
    EXPECT_EQ(vkr::net::FormValue("ab+/=c d~"), "ab%2B%2F%3Dc%20d~");
}

} // namespace

namespace {

TEST(ClientLibraryTest, ExactlyTheExportsAreVisibleByName) {
    // The names are looked up through this handle, because the test program calls the same
    // functions itself and a global search could find its own copies.
    void* lib = ::dlopen(VKR_BINARY_DIR "/native/older-client/libQorn_Dak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"BEXO_UPLOAD", "BEXO_DOWNLOAD", "BEXO_FILE_ENCODE_FILE", "BEXO_PLUGIN_QUERY",
                             "BEXO_PLUGIN_TOTAX", "BEXO_FREE", "BEXO_VER", "CLIENT_CHECK_CA",
                             "CLIENT_CHECK_CA2", "CA_EncodeBase64", "CA_DecodeBase64", "Hello2"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    // Inner functions, one of them under its C++ name, must stay hidden, so a host program cannot
    // come to depend on them or clash with them.
    for (const char* name : {"QORN_clientSealSDE", "Client_Sign_Seal_Encode64", "_ZN4qorn6ConfigEv"})
        EXPECT_EQ(::dlsym(lib, name), nullptr) << name;
    auto ver = reinterpret_cast<int (*)()>(::dlsym(lib, "BEXO_VER"));
    ASSERT_NE(ver, nullptr);
    EXPECT_EQ(ver(), 100);
    ::dlclose(lib);
}

} // namespace
