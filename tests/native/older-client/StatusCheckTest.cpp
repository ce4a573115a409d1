// The certificate status check against a stand-in status service on
// loopback that checks the signed request and answers with replies signed
// by a responder key made by the test.
#include "native/older-client/StatusCheck.h"
#include "native/older-client/QornDak.h"
#include "native/older-client/crypto/QornRsa.h"

#include "ClientFixture.h"
#include "RawServer.h"
#include "TempFolder.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

using namespace qorntest;
using qorn::Bytes;
using qorn::DerElement;

// Opens the user's key file: KeyFile builds the file with it, and Check passes the same PIN to the
// client.
const std::string kPin = "246810";

void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Wraps the characters alone, without a terminator, as the content of one DER element.
Bytes Wrap(std::uint8_t tag, const std::string& s) {
    return qorn::DerWrap(tag, Bytes(s.begin(), s.end()));
}

// A status reply: SEQUENCE { to-be-signed { INTEGER 0, id, time, status,
// responder key }, algorithm, BIT STRING signature by signer }.
Bytes Reply(const std::string& status, const Key& signer, const Bytes& responderKey) {
    const Bytes v{0x02, 0x01, 0x00}, id = Wrap(qorn::kDerPrintableString, "OCS"),
                                     when = Wrap(qorn::kDerUtcTime, "260101000000Z"),
                                     st = Wrap(qorn::kDerPrintableString, status);
    // The signature below covers exactly these encoded bytes. The responder key lies inside them,
    // so a reply can name one key and be signed by another, which the forgery test uses.
    const Bytes tbs = qorn::DerConstructed(qorn::kDerSequence, {&v, &id, &when, &st, &responderKey});
    std::uint8_t* sig = nullptr;
    // The signature comes back in a malloc buffer with its length as the result. It is copied into
    // the bit string and then freed here.
    const int n =
        qorn::RsaSignDigest(tbs.data(), tbs.size(), signer.privateDer.data(), signer.privateDer.size(), &sig);
    const Bytes bits = qorn::DerBitString(Bytes(sig, sig + n));
    std::free(sig);
    const Bytes alg{0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D, 0x05, 0x00};
    return qorn::DerConstructed(qorn::kDerSequence, {&tbs, &alg, &bits});
}

struct Keys {
    Key authority, otherAuthority, user, requester, responder, forger;
};
// Static, so the keys are made once, on first use, and shared by the tests. The server's thread
// reads them too.
Keys& TheKeys() {
    static Keys k;
    return k;
}

// Sets the client up to ask a service on loopback and plays that service. Test code chooses reply
// before a Check, Serve answers with it from the server's thread and notes what the request
// contained.
class StatusCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        Keys& k = TheKeys();
        setenv("VKR_REGISTRY_DIR", tmp.Sub("registry").c_str(), 1);
        {
            // The block closes the registry key before the client reads the settings. The empty
            // proxy address and port 0 make the client connect directly.
            vkr::Registry reg(vkr::RegRoot::LocalMachine);
            reg.OpenKey("SOFTWARE\\Qorn\\Dak", true);
            reg.WriteString("Home", tmp.Path() + "/");
            reg.WriteString("cgi_ip", "127.0.0.1");
            reg.WriteString("proxy_ip", "");
            reg.WriteString("proxy_port", "0");
        }
        // The client signs with the requester key, so that file holds the private half; for the
        // authority and the responder it only verifies and gets the public half.
        WriteFile(tmp.Path() + "/requester.der", k.requester.privateDer);
        WriteFile(tmp.Path() + "/authority.der", k.authority.publicDer);
        WriteFile(tmp.Path() + "/responder.der", k.responder.publicDer);
        setenv("VKR_QORN_REQUESTER_KEY", (tmp.Path() + "/requester.der").c_str(), 1);
        setenv("VKR_QORN_AUTHORITY_KEY", (tmp.Path() + "/authority.der").c_str(), 1);
        setenv("VKR_QORN_RESPONDER_KEY", (tmp.Path() + "/responder.der").c_str(), 1);
        setenv("VKR_QORN_OCS_ADDRESS", "127.0.0.1", 1);
        // The service member is already listening when SetUp runs, so its port is known here.
        setenv("VKR_QORN_OCS_PORT", std::to_string(service.Port()).c_str(), 1);
        reply = Reply("1", k.responder, k.responder.publicDer);
    }

    // CLIENT_CHECK_CA2 with the online check for a certificate of the user.
    int Check(const Bytes& cert) {
        // The inputs are passed as malloc copies, because the pointers left in the result structs
        // are released with free below.
        auto dup = [](const Bytes& b) {
            auto* p = static_cast<unsigned char*>(std::malloc(b.size()));
            std::copy(b.begin(), b.end(), p);
            return p;
        };
        const Bytes keyFile = TheKeys().user.KeyFile(kPin);
        const Bytes server = cert;
        unsigned char ca[] = {0x30, 0x00};
        // Both structs start zeroed, so fields that a failing call never filled are null and can
        // go to free.
        ClientCredential c{};
        CertUserInfo i{};
        const int r = CLIENT_CHECK_CA2(1, kPin.c_str(), dup(cert), static_cast<int>(cert.size()),
                                       dup(keyFile), static_cast<int>(keyFile.size()), dup(server),
                                       static_cast<int>(server.size()), ca, &c, &i);
        for (void* p :
             {static_cast<void*>(c.password), static_cast<void*>(c.userCert),
              static_cast<void*>(c.serverCert), static_cast<void*>(c.keyData), static_cast<void*>(i.user_id),
              static_cast<void*>(i.user_name), static_cast<void*>(i.user_serial_no)})
            std::free(p);
        return r;
    }

    // Runs on the server's thread. It decodes the request, checks its signature over the first
    // element, picks out id and serial, and sends the current reply whatever it found.
    void Serve(int fd, const std::string& request) {
        std::lock_guard<std::mutex> l(m);
        const std::size_t body = request.find("\r\n\r\n");
        const std::string text = body == std::string::npos ? std::string() : request.substr(body + 4);
        requests.push_back(request);
        Bytes der;
        // Cleared for each request, so an earlier good signature cannot stand in for a request
        // that does not decode.
        requestSigned = false;
        if (qorn::Base64Decode(text.c_str(), text.size(), der) > 0) {
            const DerElement top = qorn::DerRead(der);
            const DerElement tbs = qorn::DerNth(top, 0), bits = qorn::DerNth(top, 2);
            std::uint8_t digest[20];
            qorn::Sha1(tbs.start, tbs.size(), digest);
            // The first content byte of a BIT STRING counts its unused bits, so the signature
            // starts one byte later and is one byte shorter than the content.
            requestSigned = bits && qorn::RsaVerifyDigest(bits.content() + 1, bits.contentLen - 1,
                                                          TheKeys().requester.publicDer.data(),
                                                          TheKeys().requester.publicDer.size(), digest);
            const DerElement id = qorn::DerNth(tbs, 1), serial = qorn::DerNth(tbs, 3);
            requestId = std::string(reinterpret_cast<const char*>(id.content()), id.contentLen);
            requestSerial = std::string(reinterpret_cast<const char*>(serial.content()), serial.contentLen);
        }
        // Sent last, so the notes above are complete once the client has its answer. No length is
        // given; the body ends when the connection closes.
        RawServer::Write(fd, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                 std::string(reply.begin(), reply.end()));
    }

    vkrtest::TempFolder tmp;
    std::mutex m;
    Bytes reply;
    std::vector<std::string> requests;
    bool requestSigned = false;
    std::string requestId, requestSerial;
    // Declared last because its thread uses the members above. It starts after they exist, and it
    // is destroyed, and its thread joined, before they go.
    RawServer service{[this](int fd, const std::string& r) { Serve(fd, r); }};
};

TEST_F(StatusCheckTest, StatusCharactersGiveTheTableResults) {
    Keys& k = TheKeys();
    const Bytes cert = Certificate(k.user, k.authority);
    struct Case {
        std::string status;
        int result;
    } cases[] = {{"1", 0},   {"2", -7},  {"3", -4},  {"4", -10}, {"5", -10}, {"6", -9}, {"7", -9},
                 {"8", -10}, {"9", -10}, {";", -10}, {"<", -10}, {"=", -5},  {">", -6}, {"x", -10}};
    for (const auto& c : cases) {
        // The added text shows that only the first character of the status counts.
        reply = Reply(c.status + "rest", k.responder, k.responder.publicDer);
        EXPECT_EQ(Check(cert), c.result) << c.status;
    }
    // One request per case: no answer is remembered from one check to the next, although the
    // certificate is the same.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_TRUE(requestSigned) << "signed with the requester key";
    EXPECT_EQ(requestId, "7776489177");
    // The serial is sent as ten digits, filled up with zeros on the left.
    EXPECT_EQ(requestSerial, "0019088743");
    EXPECT_TRUE(requests[0].starts_with("POST /OCS_Cgi/OCS_Server_CGI.exe HTTP/1.0\r\n"));
    const std::string body = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
    // The first line break stands at index 76, so characters 0 to 75 form the first line.
    EXPECT_EQ(body.find("\r\n"), 76u) << "Base64 in lines of 76";
}

TEST_F(StatusCheckTest, ForgedReplayedAndEmptyRepliesFail) {
    Keys& k = TheKeys();
    const Bytes cert = Certificate(k.user, k.authority);
    // Signed by another key while naming the responder's.
    reply = Reply("1", k.forger, k.responder.publicDer);
    // The named key is the expected one, but the signature does not match it.
    EXPECT_EQ(Check(cert), -11);
    // Signed and named by another key.
    reply = Reply("1", k.forger, k.forger.publicDer);
    // This reply is consistent in itself, so it can only fail because its key is not the responder
    // key the client was configured with.
    EXPECT_EQ(Check(cert), -11);
    // A recorded "revoked" reply replayed with its status turned to good.
    Bytes replayed = Reply("3", k.responder, k.responder.publicDer);
    const Bytes status = Wrap(qorn::kDerPrintableString, "3");
    // Looks for the whole element, which is tag, length and the character. The third byte is
    // therefore the status itself.
    auto at = std::search(replayed.begin(), replayed.end(), status.begin(), status.end());
    ASSERT_NE(at, replayed.end());
    // One character replaces another, so all lengths stay right and the reply still parses; only
    // the signature over the old bytes reveals the change.
    at[2] = '1';
    reply = replayed;
    EXPECT_EQ(Check(cert), -11);
    reply.clear();
    EXPECT_EQ(Check(cert), -11);
    // Valid DER, but a sequence with a single integer in place of the three parts of a reply.
    reply = {0x30, 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(Check(cert), -11);
    // All five checks reached the service, so each failure comes from judging the reply and not
    // from an earlier local test.
    EXPECT_EQ(requests.size(), 5u);
}

TEST_F(StatusCheckTest, LocalChecksSendNothing) {
    Keys& k = TheKeys();
    CertOptions expired;
    // One second in the past is enough, as the end of validity is compared to the second.
    expired.notAfter = UtcTime(std::time(nullptr) - 1);
    EXPECT_EQ(Check(Certificate(k.user, k.authority, expired)), -11);
    CertOptions future;
    future.notBefore = UtcTime(std::time(nullptr) + 3600);
    EXPECT_EQ(Check(Certificate(k.user, k.authority, future)), -11);
    EXPECT_EQ(Check(Certificate(k.user, k.otherAuthority)), -11) << "another authority's certificate";
    // Expired, not yet valid and wrongly issued certificates are all rejected before a connection
    // is made.
    EXPECT_TRUE(requests.empty());

    const qorn::StatusSettings s = qorn::LoadStatusSettings();
    const Bytes cert = Certificate(k.user, k.authority, expired);
    // Called directly, the check gives the expired certificate its own result, -4, while
    // CLIENT_CHECK_CA2 above turned it into -11.
    EXPECT_EQ(qorn::CheckCertificateStatus(cert.data(), cert.size(), "127.0.0.1", service.Port(), "", 0,
                                           qorn::kStatusRequestLine, s, std::time(nullptr)),
              -4);
    // Years 50 and 49 of a validity are 1950 and 2049.
    CertOptions wide;
    wide.notBefore = "500101000000Z"; // 1950-01-01
    wide.notAfter = "491231235959Z";  // 2049-12-31 23:59:59
    const Bytes w = Certificate(k.user, k.authority, wide);
    EXPECT_TRUE(qorn::CertificateValidAt(w.data(), w.size(), std::time(nullptr)));
    // 2524608000 is 2050-01-01 00:00:00 UTC, one second after the end. The value below,
    // -631152001, is 1949-12-31 23:59:59, one second before the start.
    EXPECT_FALSE(qorn::CertificateValidAt(w.data(), w.size(), 2524608000));
    EXPECT_FALSE(qorn::CertificateValidAt(w.data(), w.size(), -631152001));
}

TEST_F(StatusCheckTest, ThroughAProxyTheRequestNamesTheService) {
    Keys& k = TheKeys();
    const Bytes cert = Certificate(k.user, k.authority);
    const qorn::StatusSettings s = qorn::LoadStatusSettings();
    // The connection goes to the proxy on loopback, so the service address appears only in the
    // request line, which then carries a full URL with host and port. A good status is 1 here,
    // where Check reports 0.
    EXPECT_EQ(qorn::CheckCertificateStatus(cert.data(), cert.size(), "10.1.2.3", 80, "127.0.0.1",
                                           service.Port(), qorn::kStatusRequestLine, s, std::time(nullptr)),
              1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST http://10.1.2.3:80/OCS_Cgi/OCS_Server_CGI.exe HTTP/1.0\r\n"))
        << requests[0];
}

TEST_F(StatusCheckTest, NoRequesterKeyNoRequest) {
    // Undoes one step of SetUp, which sets the variable again for the next test. Without a key to
    // sign with, the check fails before it connects.
    unsetenv("VKR_QORN_REQUESTER_KEY");
    Keys& k = TheKeys();
    EXPECT_EQ(Check(Certificate(k.user, k.authority)), -11);
    EXPECT_TRUE(requests.empty());
}

} // namespace
