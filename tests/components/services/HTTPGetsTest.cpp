// The threaded downloader against local HTTP and HTTPS servers on 127.0.0.1.
#include "components/services/HTTPGets.h"

#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/StoreTempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using vkr::B5;
using vkrtest::HttpReply;
using vkrtest::HttpSeen;
using vkrtest::TestHttpServer;

namespace {

// Byte i is (i * 7 + 3) modulo 256: 3, 10, 17 and so on, with 255 at i = 36 followed by 6 at i =
// 37. The sequence repeats after 256 bytes, and a block of 1281 bytes is one more than a multiple
// of that, so a lost, doubled or swapped block changes the content.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// What one run reported.
struct Outcome {
    int doneFile = 0, doneString = 0, errors = 0;
    std::string fileName, text, error;
    // The -1 here and in the progress fields below tells "not reported" from a reported zero.
    int fileSize = -1;
    int progress = 0;
    bool progressOffMainThread = false;
    bool progressSenderIsComponent = false;
    int lastTotal = -1, lastReaded = -1;
    // True after one of the three final events. Progress does not count as an end.
    bool Ended() const { return doneFile + doneString + errors > 0; }
};

// The handlers keep references to both arguments, so out has to live until the component can send
// no more events.
void Watch(THTTPGet& get, Outcome& out) {
    get.OnDoneFile = [&out](QObject*, const std::string& f, int size) {
        ++out.doneFile;
        out.fileName = f;
        out.fileSize = size;
    };
    get.OnDoneString = [&out](QObject*, const std::string& r) {
        ++out.doneString;
        out.text = r;
    };
    get.OnError = [&out](QObject*, const std::string& e) {
        ++out.errors;
        out.error = e;
    };
    get.OnProgress = [&out, &get](QObject* sender, int total, int readed) {
        ++out.progress;
        // Compares with the thread that owns the application object, so an application must exist
        // while a download runs.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            out.progressOffMainThread = true;
        // Shows whether the handler's sender is the component itself or some other object.
        if (sender == &get) out.progressSenderIsComponent = true;
        out.lastTotal = total;
        out.lastReaded = readed;
    };
}

// Runs the event loop until pred holds or ms pass.
template <class Pred> bool SpinUntil(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    // Each pass handles events for up to about 20 ms. Events queued by the worker are delivered
    // here when GetFile or GetString did not wait for the end.
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met in the last pass still counts. With a
    // condition that stays false, the function is a plain wait that keeps events flowing.
    return pred();
}

class HTTPGetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test has its own application object, which event delivery needs. It goes away in
        // TearDown, after the test body's component and server have been destroyed.
        app_ = std::make_unique<QCoreApplication>(vkrtest::TestArgc(), vkrtest::TestArgv());
        ::setenv("no_proxy", "127.0.0.1", 1);
    }
    void TearDown() override { app_.reset(); }
    std::unique_ptr<QCoreApplication> app_;
    vkrtest::TempDir dir_;
};

class HTTPGetTlsTest : public HTTPGetTest {
protected:
    static void SetUpTestSuite() {
        certs_ = new vkrtest::TempDir;
        // Two separate authorities are made, but SetUp names just "good" as trusted. Servers with
        // a certificate from "other" serve as the untrusted case.
        ok_ = vkrtest::MakeTestCa(certs_->Path(), "good") && vkrtest::MakeTestCa(certs_->Path(), "other");
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override {
        HTTPGetTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so missing certificates show
        // up here and not as a puzzling download error.
        ASSERT_TRUE(ok_);
        ::setenv("VKR_CA_FILE", (certs_->Path() + "good-ca.pem").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VKR_CA_FILE");
        // The variable is cleared first because the environment belongs to the whole process, and
        // tests of the base fixture may follow.
        HTTPGetTest::TearDown();
    }
    // Usable while the suite is set up, since the folder is deleted in TearDownTestSuite.
    static std::string Cert(const std::string& n) { return certs_->Path() + n; }
    static vkrtest::TempDir* certs_;
    static bool ok_;
};
vkrtest::TempDir* HTTPGetTlsTest::certs_ = nullptr;
bool HTTPGetTlsTest::ok_ = false;

} // namespace

TEST_F(HTTPGetTest, FileDownloadWithProgressOnTheMainThread) {
    const std::string body = Pattern(10000);
    TestHttpServer srv([&](const HttpSeen&) {
        HttpReply r;
        r.body = body;
        return r;
    });
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/files/update.zip");
    get.FileName = dir_.Path() + "update.zip";
    get.WaitThread = true;
    get.GetFile(); // returns when the worker has finished
    EXPECT_FALSE(get.Running());
    EXPECT_EQ(out.doneFile, 1);
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.fileName, get.FileName);
    EXPECT_EQ(out.fileSize, 10000);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 10000 binary bytes.
    EXPECT_TRUE(vkrtest::ReadAll(get.FileName) == body);
    // Seven full blocks hold 7 * 1281 = 8967 bytes, so 10000 bytes need at least an eighth.
    EXPECT_GE(out.progress, 8); // blocks of at most 1281 bytes
    // No event loop runs between GetFile and these checks, so the progress events reached the main
    // thread while GetFile was still waiting.
    EXPECT_FALSE(out.progressOffMainThread);
    EXPECT_FALSE(out.progressSenderIsComponent); // the worker is the sender
    EXPECT_EQ(out.lastTotal, 10000);
    EXPECT_EQ(out.lastReaded, 10000);
    EXPECT_TRUE(get.LastSuccess());

    auto seen = srv.Seen();
    // The size comes from the download's own reply; there is no separate request for it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/files/update.zip");
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    EXPECT_NE(seen[0].head.find("User-Agent: HTTPGet"), std::string::npos);
    EXPECT_NE(seen[0].head.find("Accept: */*"), std::string::npos);
    EXPECT_NE(seen[0].head.find("Pragma: no-cache"), std::string::npos);
}

TEST_F(HTTPGetTest, StatusOtherThan200GivesTheRevisionsText) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        // The path chooses the status: skipping the slash turns "/404" into 404.
        r.status = std::atoi(s.path.c_str() + 1);
        r.reason = "X";
        r.body = "error page";
        return r;
    });
    // The two revisions differ in where the bracket stands and in which codes have a text. For
    // 503, Package gives the bare number, while Later adds a description.
    struct Case {
        const char* path;
        vkr::HTTPGetRevision rev;
        std::string text;
    } cases[] = {
        {"/404", vkr::HTTPGetRevision::Package, B5("(404 找不到網頁!)")},
        {"/404", vkr::HTTPGetRevision::Later, B5("404( 找不到網頁！)")},
        {"/401", vkr::HTTPGetRevision::Package, B5("(401 未授權的請求訊息！)")},
        {"/500", vkr::HTTPGetRevision::Later, B5("500( 伺服器內部發生錯誤！)")},
        {"/503", vkr::HTTPGetRevision::Package, "503"},
        {"/503", vkr::HTTPGetRevision::Later, "503" + B5("( 無法取得主機回應！)")},
    };
    for (const auto& c : cases) {
        THTTPGet get;
        Outcome out;
        Watch(get, out);
        get.URL = srv.Url(c.path);
        get.FileName = dir_.Path() + "x";
        get.Revision = c.rev;
        get.WaitThread = true;
        get.GetFile();
        EXPECT_EQ(out.errors, 1) << c.path;
        EXPECT_EQ(out.error, c.text) << c.path;
        EXPECT_FALSE(std::ifstream(dir_.Path() + "x").good()); // no file for an error page
    }
    // A status of "0" is passed through by Package and becomes an empty text in Later.
    EXPECT_EQ(vkr::HTTPGetStatusText("0", vkr::HTTPGetRevision::Package), "0");
    EXPECT_EQ(vkr::HTTPGetStatusText("0", vkr::HTTPGetRevision::Later), "");
    EXPECT_EQ(vkr::HTTPGetStatusText("", vkr::HTTPGetRevision::Package), "");
}

TEST_F(HTTPGetTest, ContentLengthRules) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        if (s.path == "/nolength") {
            r.body = "data without length";
            r.contentLength = false;
        } else if (s.path == "/empty") {
            r.body = "";
        } else if (s.path == "/short") {
            r.body = std::string(300, 'a');
            // Announces 5000 bytes but sends 300, so the client sees the connection end too early.
            r.announce = 5000; // the server closes before the announced end
        }
        return r;
    });
    // Shows which runs need Content-Length: files and binary data do, plain text does not. Where a
    // length is announced it has to be reached, and an empty text counts as a failure.
    struct Case {
        const char* path;
        bool toFile;
        bool binary;
        bool ok;
        const char* text;
    } cases[] = {
        {"/nolength", true, false, false, ""},                    // a file needs Content-Length
        {"/nolength", false, false, true, "data without length"}, // a text does not
        {"/nolength", false, true, false, ""},                    // unless it is binary data
        {"/empty", false, false, false, ""},                      // an empty text fails
        {"/short", true, false, false, ""},                       // cut short: failed
        {"/short", false, false, false, ""},                      // also for a text
    };
    for (const auto& c : cases) {
        THTTPGet get;
        Outcome out;
        Watch(get, out);
        get.URL = srv.Url(c.path);
        get.FileName = dir_.Path() + "f";
        get.BinaryData = c.binary;
        get.WaitThread = true;
        if (c.toFile)
            get.GetFile();
        else
            get.GetString();
        // Together with the next check this requires exactly one final event per run: an error or
        // a done event, not both and not neither.
        EXPECT_EQ(out.errors, c.ok ? 0 : 1) << c.path << " file=" << c.toFile << " binary=" << c.binary;
        EXPECT_EQ(out.doneFile + out.doneString, c.ok ? 1 : 0) << c.path;
        if (c.ok) {
            EXPECT_EQ(out.text, c.text);
        }
    }
}

TEST_F(HTTPGetTest, DownloadCutShortKeepsTheEarlierFile) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        r.body = s.path == "/short" ? std::string(300, 'n') : std::string("complete");
        if (s.path == "/short") r.announce = 5000;
        if (s.path == "/missing") r.status = 404;
        return r;
    });
    const std::string target = dir_.Path() + "update.zip";
    // A file from an earlier run is in place, so the loop can show that neither a cut download nor
    // an error page touches it.
    vkrtest::WriteAll(target, "earlier version");
    for (const char* path : {"/short", "/missing"}) {
        THTTPGet get;
        Outcome out;
        Watch(get, out);
        get.URL = srv.Url(path);
        get.FileName = target;
        get.WaitThread = true;
        get.GetFile();
        EXPECT_EQ(out.errors, 1) << path;
        // For "/short" the client did receive 300 bytes, so the target must not be replaced before
        // the whole body has arrived.
        EXPECT_EQ(vkrtest::ReadAll(target), "earlier version") << path;
    }
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/whole");
    get.FileName = target;
    get.WaitThread = true;
    get.GetFile();
    EXPECT_EQ(out.doneFile, 1);
    EXPECT_EQ(vkrtest::ReadAll(target), "complete");
    // nothing is left beside the target
    std::vector<std::string> names;
    // Two failed runs and one successful run have used the folder by now, so a partial file left
    // by either kind would be listed.
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"update.zip"});
}

TEST_F(HTTPGetTest, PostQueryIsOneUrlencodedPost) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        // Echoes the request body, so the reply itself shows what was posted.
        r.body = "got " + s.body;
        return r;
    });
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/vkr/vkrversion");
    get.PostQuery = "ver=1&ban=12345675";
    get.Referer = "http://referer.invalid/";
    // An empty agent drops the User-Agent header altogether; without this line the default HTTPGet
    // would be sent.
    get.Agent = "";
    get.WaitThread = true;
    get.GetString();
    EXPECT_EQ(out.doneString, 1);
    EXPECT_EQ(out.text, "got ver=1&ban=12345675");
    auto seen = srv.Seen();
    ASSERT_EQ(seen.size(), 1u); // the server is not asked a second time
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_NE(seen[0].head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(seen[0].head.find("Referer: http://referer.invalid/"), std::string::npos);
    EXPECT_EQ(seen[0].head.find("User-Agent:"), std::string::npos);
}

TEST_F(HTTPGetTest, BadAddressesFail) {
    // One address without a path, one without scheme and host, and one with a port where no server
    // is expected. None of them yields an HTTP status, so the error text stays empty.
    for (const char* url : {"http://127.0.0.1", "no-host-part", "http://127.0.0.1:1/x"}) {
        THTTPGet get;
        Outcome out;
        Watch(get, out);
        get.URL = url;
        get.WaitThread = true;
        get.GetString();
        EXPECT_EQ(out.errors, 1) << url;
        EXPECT_EQ(out.error, "") << url;
    }
}

TEST_F(HTTPGetTest, SlowServerTimesOut) {
    TestHttpServer srv([](const HttpSeen&) {
        HttpReply r;
        r.body = std::string(4, 'x');
        r.chunk = 1;
        // One byte every 1500 ms is slower than the idle limit of 1000 ms set below, so the run
        // has to end in a gap between bytes although the server is still sending.
        r.delayMs = 1500;
        return r;
    });
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/slow");
    get.IdleTimeoutMs = 1000;
    get.WaitThread = true;
    QElapsedTimer t;
    t.start();
    get.GetString();
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.doneString, 0);
    // A loose upper bound that leaves room for a busy machine while still showing that the call
    // does not hang.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(HTTPGetTest, AbortEndsTheRunWithAnEmptyError) {
    TestHttpServer srv([](const HttpSeen&) {
        HttpReply r;
        r.body = std::string(50 * 100, 'x');
        r.chunk = 100;
        // 50 blocks at 100 ms each take about five seconds, so the run is certainly still going
        // when the first progress event calls Abort.
        r.delayMs = 100;
        return r;
    });
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    // A copy of the handler from Watch. The replacement calls it first, so the event that triggers
    // the abort is counted too.
    auto progress = get.OnProgress;
    get.OnProgress = [&](QObject* s, int t, int r) {
        progress(s, t, r);
        get.Abort();
    };
    get.URL = srv.Url("/big");
    get.FileName = dir_.Path() + "big";
    // WaitThread is not set, so this returns while the worker runs, and the final event arrives
    // through SpinUntil below.
    get.GetFile();
    EXPECT_TRUE(get.Running());
    get.GetFile(); // ignored while running
    get.GetString();
    ASSERT_TRUE(SpinUntil([&] { return out.Ended(); }));
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.doneFile, 0);
    // Blocks still on their way after Abort give no further progress event.
    EXPECT_EQ(out.progress, 1);
    EXPECT_FALSE(get.Running());
    // One request in all, which shows that the two calls made during the run started nothing.
    EXPECT_EQ(srv.Seen().size(), 1u);
}

TEST_F(HTTPGetTest, SettingsChangedDuringARunDoNotAffectIt) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        r.body = "from " + s.path;
        // The reply "from /first" has 11 bytes and goes out in six pieces 20 ms apart, so the run
        // is still open when the URL changes.
        r.chunk = 2;
        r.delayMs = 20;
        return r;
    });
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/first");
    get.GetString();
    // The run works with the settings it had at its start; the new URL would apply to a later
    // call.
    get.URL = srv.Url("/second");
    ASSERT_TRUE(SpinUntil([&] { return out.Ended(); }));
    EXPECT_EQ(out.text, "from /first");
}

TEST_F(HTTPGetTest, ComponentDestroyedWhileRunningGetsNoEvent) {
    TestHttpServer srv([](const HttpSeen&) {
        HttpReply r;
        r.body = std::string(2000, 'x');
        r.chunk = 100;
        r.delayMs = 100;
        return r;
    });
    // Declared outside the block, because the handlers refer to it and must not outlive it if an
    // event did come late.
    Outcome out;
    {
        THTTPGet get;
        Watch(get, out);
        get.URL = srv.Url("/x");
        get.GetString();
        // Waits for the first block, so the component is destroyed in the middle of a transfer and
        // not before the worker has begun. The 20 blocks take about two seconds in all.
        SpinUntil([&] { return out.progress > 0; });
    }
    const int seen = out.progress;
    // Long enough for about three more blocks at 100 ms each, so a worker still reporting would
    // raise the count.
    SpinUntil([] { return false; }, 300);
    EXPECT_FALSE(out.Ended());
    EXPECT_EQ(out.progress, seen);
}

TEST_F(HTTPGetTlsTest, HttpsDownloadAndPortOverrideStaysHttps) {
    TestHttpServer srv(
        [](const HttpSeen&) {
            HttpReply r;
            r.body = "secure text";
            return r;
        },
        Cert("good-server.pem"), Cert("good-server.key"));
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = "https://127.0.0.1/vkr/list.xml"; // port 443, overridden below
    // Replaces just the port. The server speaks TLS, so a fall back to plain HTTP would fail here.
    get.HTTPPort = std::to_string(srv.Port());
    get.WaitThread = true;
    get.GetString();
    EXPECT_EQ(out.doneString, 1) << out.error;
    EXPECT_EQ(out.text, "secure text");
}

TEST_F(HTTPGetTlsTest, ServerOfAnotherCaIsRefused) {
    TestHttpServer srv(
        [](const HttpSeen&) {
            HttpReply r;
            r.body = "should not be read";
            return r;
        },
        Cert("other-server.pem"), Cert("other-server.key"));
    THTTPGet get;
    Outcome out;
    Watch(get, out);
    get.URL = srv.Url("/x");
    get.FileName = dir_.Path() + "x";
    get.WaitThread = true;
    get.GetFile();
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.doneFile, 0);
    // The certificate is refused during the TLS handshake, before a request is sent, so neither
    // path nor headers reach the server.
    EXPECT_TRUE(srv.Seen().empty());
    EXPECT_FALSE(std::ifstream(dir_.Path() + "x").good());
}
