// The HTTP(S) client against local servers on 127.0.0.1.
#include "platform/net/Http.h"

#include "platform/net/TestHttpServer.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using vkrtest::HttpReply;
using vkrtest::HttpSeen;
using vkrtest::TestHttpServer;

// Shares one folder with two certificate authorities, "good" and "other", among its tests.
// VKR_CA_FILE names only the good one, so a server with a certificate from the other plays the
// untrusted side.
class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vkrtest::TempDir;
        // The outcome is kept instead of asserted here, so that SetUp can fail each test with a
        // message. The second authority is not attempted when the first fails.
        ok_ = vkrtest::MakeTestCa(dir_->Path(), "good") && vkrtest::MakeTestCa(dir_->Path(), "other");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test starts a server with
    // certificate files that were not made.
    void SetUp() override {
        ASSERT_TRUE(ok_) << "openssl could not make the test certificates";
        ::setenv("VKR_CA_FILE", (dir_->Path() + "good-ca.pem").c_str(), 1);
    }
    // The environment belongs to the process, so the setting is removed before other tests run.
    // Removing it twice does no harm, which lets a test unset it itself.
    void TearDown() override { ::unsetenv("VKR_CA_FILE"); }
    // The name is joined without a separator, so the folder's path has to end in one.
    static std::string File(const std::string& n) { return dir_->Path() + n; }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, so it is
    // valid only between the two.
    static vkrtest::TempDir* dir_;
    static bool ok_;
};
vkrtest::TempDir* HttpsTest::dir_ = nullptr;
bool HttpsTest::ok_ = false;

// Gives the same reply to any request; tests that look at the request itself read it from Seen()
// afterwards.
HttpReply Hello(const HttpSeen&) {
    HttpReply r;
    r.body = "hello";
    r.headers.push_back("X-Test: yes");
    return r;
}

} // namespace

TEST(Http, GetReturnsStatusHeadersAndBody) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        if (s.path == "/missing") {
            r.status = 404;
            r.reason = "Not Found";
        }
        r.body = "body of " + s.path;
        return r;
    });
    vkr::net::HttpRequest req;
    req.url = srv.Url("/a");
    req.proxyMode = vkr::net::ProxyMode::None;
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "body of /a");
    // "body of " is 8 bytes and "/a" is 2, which makes 10.
    EXPECT_EQ(res.contentLength, 10);
    EXPECT_EQ(res.Header("content-length"), "10");

    req.url = srv.Url("/missing");
    res = vkr::net::Perform(req);
    // The error number tells whether the exchange worked and the status what the server answered,
    // so a 404 leaves the error at 0.
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(res.status, 404); // the request's own status
}

TEST(Http, PostSendsBodyHeadersAndHttp10) {
    TestHttpServer srv(Hello);
    vkr::net::HttpRequest req;
    req.method = "POST";
    req.url = srv.Url("/post?x=1");
    // Already form-encoded: %E4 has to arrive as these three characters, neither decoded nor
    // escaped a second time.
    req.body = "a=1&b=%E4";
    req.http10 = true;
    req.userAgent = "HTTPGet";
    req.referer = "http://ref/";
    req.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: */*"};
    req.proxyMode = vkr::net::ProxyMode::None;
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    ASSERT_EQ(res.error, 0) << res.errorText;
    auto seen = srv.Seen();
    ASSERT_EQ(seen.size(), 1u); // one request, not two
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/post?x=1");
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    EXPECT_EQ(seen[0].body, "a=1&b=%E4");
    EXPECT_NE(seen[0].head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(seen[0].head.find("User-Agent: HTTPGet"), std::string::npos);
    EXPECT_NE(seen[0].head.find("Referer: http://ref/"), std::string::npos);
}

// A body in parts goes out whole again when the server first asks for
// credentials: the client moves back to its front.
TEST(Http, APostInPartsIsSentAgainWholeAfterAChallenge) {
    TestHttpServer srv([](const HttpSeen& s) {
        HttpReply r;
        // The leading line break makes the match start at the beginning of a header line. A
        // request without credentials gets the 401; one that carries them gets its own body echoed
        // back.
        if (s.head.find("\r\nAuthorization: Basic ") == std::string::npos) {
            r.status = 401;
            r.reason = "Unauthorized";
            r.headers.push_back("WWW-Authenticate: Basic realm=\"filing\"");
            return r;
        }
        r.body = "got " + s.body;
        return r;
    });
    // The prefix is 32 bytes and the payload 70000, so the whole body is 70032 bytes. Both the
    // echo and the recorded second request are compared with it, so a resend that began part way
    // through would show.
    const std::string prefix = "ban=12345678&passwd=secret&seal=", payload(70000, 'Q');
    vkr::net::HttpRequest req;
    req.method = "POST";
    req.url = srv.Url("/post");
    req.http10 = true;
    req.bodyParts = {prefix, payload};
    req.userName = "agent";
    req.password = "pw";
    req.proxyMode = vkr::net::ProxyMode::None;
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    ASSERT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "got " + prefix + payload);
    const auto seen = srv.Seen();
    // The first request is the one refused with 401, the second the repeat with credentials.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, prefix + payload);
}

TEST(Http, ShortBodyCountsAsFailed) {
    TestHttpServer srv([](const HttpSeen&) {
        HttpReply r;
        r.body = "only part";
        // The reply announces 1000 bytes but its body has only 9, so the client is left waiting
        // for bytes that do not come.
        r.announce = 1000;
        return r;
    });
    vkr::net::HttpRequest req;
    req.url = srv.Url("/");
    req.proxyMode = vkr::net::ProxyMode::None;
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, vkr::net::kErrConnectionAborted);
    EXPECT_LT(res.received, 1000);
}

TEST(Http, IdleServerTimesOutWithTheTimeOutNumber) {
    TestHttpServer srv([](const HttpSeen&) {
        HttpReply r;
        r.body = std::string(10, 'x');
        r.chunk = 1;
        // One second between single bytes is well over the request's limit of 300 ms, so the
        // client gives up long before the ten bytes are through.
        r.delayMs = 1000;
        return r;
    });
    vkr::net::HttpRequest req;
    req.url = srv.Url("/");
    req.timeoutMs = 300;
    req.proxyMode = vkr::net::ProxyMode::None;
    EXPECT_EQ(vkr::net::Perform(req).error, vkr::net::kErrTimeout);
}

// The idle limit counts silence, not the whole exchange: a reply held back
// for three seconds after a posted body ends the request at the limit, one
// that trickles in a byte at a time within it completes.
TEST(Http, TheIdleLimitEndsASilentReplyButNotASlowOne) {
    TestHttpServer silent([](const HttpSeen&) {
        // Sleeping before the reply is built keeps the server silent for 3000 ms, three times the
        // idle limit of 1000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        HttpReply r;
        r.body = "late";
        return r;
    });
    vkr::net::HttpRequest req;
    req.method = "POST";
    req.body = std::string(20000, 'b');
    req.url = silent.Url("/");
    req.idleTimeoutMs = 1000;
    req.proxyMode = vkr::net::ProxyMode::None;
    const vkr::net::HttpResponse late = vkr::net::Perform(req);
    EXPECT_EQ(late.error, vkr::net::kErrTimeout) << late.errorText;
    EXPECT_EQ(late.body, "");

    TestHttpServer slow([](const HttpSeen&) {
        HttpReply r;
        r.body = "abcdef";
        r.chunk = 1;
        // Six single bytes 400 ms apart take about two seconds, twice the idle limit, yet no gap
        // between them reaches it. A limit on the whole exchange would fail here.
        r.delayMs = 400;
        return r;
    });
    // Only the address changes; the posted body and the idle limit carry over, so the two servers
    // differ just in how they reply.
    req.url = slow.Url("/");
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.body, "abcdef");
}

TEST(Http, NothingListeningAndCallbackStop) {
    vkr::net::HttpRequest req;
    // The test relies on nothing listening on port 1 of the local machine.
    req.url = "http://127.0.0.1:1/";
    req.proxyMode = vkr::net::ProxyMode::None;
    EXPECT_EQ(vkr::net::Perform(req).error, vkr::net::kErrCannotConnect);

    TestHttpServer srv(Hello);
    req.url = srv.Url("/");
    // Returning false from the callback stops the transfer, which is reported as cancelled and not
    // as a broken connection.
    req.onData = [](const char*, std::size_t) { return false; };
    EXPECT_EQ(vkr::net::Perform(req).error, vkr::net::kErrCancelled);

    req.url = "file:///etc/passwd"; // only http and https
    // Cleared so that an error can come only from the refused scheme and not from the callback.
    req.onData = nullptr;
    EXPECT_NE(vkr::net::Perform(req).error, 0);
}

TEST_F(HttpsTest, TrustedCaIsAcceptedAndOtherCaRefused) {
    TestHttpServer good(Hello, File("good-server.pem"), File("good-server.key"));
    vkr::net::HttpRequest req;
    req.url = good.Url("/x");
    req.proxyMode = vkr::net::ProxyMode::None;
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.body, "hello");

    TestHttpServer other(Hello, File("other-server.pem"), File("other-server.key"));
    req.url = other.Url("/x");
    res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, vkr::net::kErrCertAuthority) << res.errorText;
    EXPECT_TRUE(other.Seen().empty()); // no request went to the untrusted server

    // Without the setting the test CA is not trusted either.
    ::unsetenv("VKR_CA_FILE");
    // Same server and address as in the accepted request above, so the missing setting alone
    // accounts for the refusal.
    req.url = good.Url("/x");
    EXPECT_EQ(vkr::net::Perform(req).error, vkr::net::kErrCertAuthority);
}

// A server certificate of the trusted CA whose validity ended yesterday,
// written as <name>-server.pem with its key <name>-server.key.
bool MakeExpiredServerCert(const std::string& folder, const std::string& ca, const std::string& name) {
    // Works for certificates and keys alike, since both PEM readers take the same arguments. Gives
    // null when the file cannot be opened or parsed; otherwise the caller owns the result and must
    // free it.
    auto readPem = [](const std::string& file, auto read) {
        FILE* f = std::fopen(file.c_str(), "r");
        auto* v = f ? read(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) std::fclose(f);
        return v;
    };
    X509* caCert = readPem(folder + ca + "-ca.pem", PEM_read_X509);
    EVP_PKEY* caKey = readPem(folder + ca + "-ca.key", PEM_read_PrivateKey);
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    X509* cert = X509_new();
    // Failures are gathered in ok instead of returning early, so that each path reaches the frees
    // at the end, which accept null.
    bool ok = caCert && caKey && key && cert;
    if (ok) {
        // The version field counts from zero: 2 means X.509 v3, which extensions need.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
        // Valid from three days ago until one day ago. The start also lies in the past, so the
        // certificate is expired and not one that is yet to become valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3 * 86400L);
        X509_gmtime_adj(X509_getm_notAfter(cert), -86400L);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer name and signature both come from the trusted CA, so the chain itself holds and
        // the dates are the only thing to object to.
        X509_set_issuer_name(cert, X509_get_subject_name(caCert));
        X509V3_CTX v3;
        X509V3_set_ctx(&v3, caCert, cert, nullptr, nullptr, 0);
        // Matches the host in the test server's address, so that a name mismatch does not hide the
        // date error.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        // Signing comes last because the signature covers the fields and extensions set before it.
        // X509_add_ext stores a copy, so the extension is still freed here.
        ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, caKey, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    if (ok) {
        FILE* c = std::fopen((folder + name + "-server.pem").c_str(), "w");
        FILE* k = std::fopen((folder + name + "-server.key").c_str(), "w");
        // The key is written without a cipher, so the server can load it without a passphrase.
        ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (c) std::fclose(c);
        if (k) std::fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    X509_free(caCert);
    return ok;
}

// An expired certificate of a trusted CA is told as expired, not as an
// unknown CA; no request reaches the server.
TEST_F(HttpsTest, AnExpiredCertificateIsReportedAsExpired) {
    ASSERT_TRUE(MakeExpiredServerCert(dir_->Path(), "good", "expired"));
    TestHttpServer expired(Hello, File("expired-server.pem"), File("expired-server.key"));
    vkr::net::HttpRequest req;
    req.url = expired.Url("/x");
    req.proxyMode = vkr::net::ProxyMode::None;
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, vkr::net::kErrCertDate) << res.errorText;
    EXPECT_TRUE(expired.Seen().empty());
}

// The idle limit is a limit on silence in the exchange: a TLS handshake
// slower than it falls under the connection limit and is no silence.
TEST_F(HttpsTest, ASlowHandshakeDoesNotCountAsSilence) {
    TestHttpServer slow(Hello, File("good-server.pem"), File("good-server.key"));
    // The delay of 2500 ms is over the idle limit of 1000 ms but within the connection limit of
    // 10000 ms, so the request succeeds only if the handshake is counted against the latter.
    slow.SetHandshakeDelayMs(2500);
    vkr::net::HttpRequest req;
    req.url = slow.Url("/x");
    req.connectTimeoutMs = 10000;
    req.idleTimeoutMs = 1000;
    req.proxyMode = vkr::net::ProxyMode::None;
    const vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.body, "hello");
}

TEST_F(HttpsTest, PortOverrideKeepsHttps) {
    TestHttpServer good(Hello, File("good-server.pem"), File("good-server.key"));
    vkr::net::HttpRequest req;
    req.url = "https://127.0.0.1/x"; // the port comes from the override
    req.port = good.Port();
    req.proxyMode = vkr::net::ProxyMode::None;
    vkr::net::HttpResponse res = vkr::net::Perform(req);
    EXPECT_EQ(res.error, 0) << res.errorText;
    EXPECT_EQ(res.body, "hello");
    // A plain server on the overridden port is not spoken to in clear.
    TestHttpServer plain(Hello);
    // The address still says https, so the client opens with a TLS handshake that a plain server
    // cannot complete. The time limit set next bounds the wait, and the empty list of requests
    // shows that nothing was sent as plain HTTP.
    req.port = plain.Port();
    req.timeoutMs = 1000;
    EXPECT_NE(vkr::net::Perform(req).error, 0);
    EXPECT_TRUE(plain.Seen().empty());
}
