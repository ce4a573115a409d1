// The client's own TLS floor: with the system's OpenSSL policy relaxed so
// that TLS 1.0 and 1.1 would be allowed, a server that speaks nothing newer
// is still refused before any request (and so any password) goes out.
#include "platform/net/Http.h"

#include "platform/net/TestHttpServer.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// The relaxed policy must be in place before OpenSSL first loads its
// configuration, which happens on the first TLS use of the process.
const std::string kRelaxedConf = [] {
    const std::string path = "/tmp/vkr-tls-floor-" + std::to_string(::getpid()) + ".cnf";
    std::ofstream(path) << "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n"
                           "[sys]\nMinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n";
    ::setenv("OPENSSL_CONF", path.c_str(), 1);
    return path;
}();

vkrtest::HttpReply Hello(const vkrtest::HttpSeen&) {
    vkrtest::HttpReply r;
    r.body = "hello";
    return r;
}

TEST(TlsFloor, ServersOlderThanTls12AreRefusedUnderARelaxedSystemPolicy) {
    vkrtest::TempDir dir;
    ASSERT_TRUE(vkrtest::MakeTestCa(dir.Path(), "floor"));
    ::setenv("VKR_CA_FILE", (dir.Path() + "floor-ca.pem").c_str(), 1);
    struct Case {
        const char* what;
        int maxVersion;
        bool refused;
    } cases[] = {{"TLS 1.0", TLS1_VERSION, true}, {"TLS 1.1", TLS1_1_VERSION, true}, {"TLS 1.2", TLS1_2_VERSION, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vkrtest::TestHttpServer srv(Hello, dir.Path() + "floor-server.pem", dir.Path() + "floor-server.key");
        srv.LimitTls(c.maxVersion);
        vkr::net::HttpRequest req;
        req.url = srv.Url("/x");
        req.method = "POST";
        req.body = "passwd=secret";
        req.proxyMode = vkr::net::ProxyMode::None;
        const vkr::net::HttpResponse res = vkr::net::Perform(req);
        if (c.refused) {
            EXPECT_EQ(res.error, vkr::net::kErrSecurity) << res.errorText;
            EXPECT_TRUE(srv.Seen().empty());
        } else {
            EXPECT_EQ(res.error, 0) << res.errorText;
            EXPECT_EQ(res.body, "hello");
        }
    }
    ::unsetenv("VKR_CA_FILE");
    std::remove(kRelaxedConf.c_str());
}

} // namespace
