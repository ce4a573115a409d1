// The certificate client library called directly: its outputs must be
// standard enough for openssl to read, and its reasons must match the
// wrapper's message table.
#include "platform/vexcli/Vexcli.h"
#include "platform/vexcli/TestPki.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testpki::ReadFile;

// The certificates are made once and shared by the tests, so a test must leave them unchanged.
// holder carries attribute 51; other has no attributes and serves as the certificate that does not
// fit holder's key.
class VexcliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new testpki::Pki("vexcli");
        holder = pki->Issue("user", "/C=TW/O=Test Co/CN=Holder", testpki::Attr(51, "12345678"));
        other = pki->Issue("other", "/C=TW/O=Other Co/CN=Other", "");
        ASSERT_EQ(QornGCAInitLib(""), 0);
    }
    static void TearDownTestSuite() {
        delete pki;
        // The destructor has also removed the files that holder and other name, so neither is
        // usable after this.
        pki = nullptr;
    }
    // The descriptor points into s without a copy: s must outlive it and must not be resized
    // meanwhile.
    static TParamRd Desc(std::string& s) {
        return TParamRd{reinterpret_cast<unsigned char*>(s.data()), (int)s.size()};
    }
    // Certificates are passed through this as a bare pointer with no length beside it, unlike the
    // signed content.
    static const unsigned char* U(const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.c_str());
    }

    static testpki::Pki* pki;
    static testpki::Holder holder, other;
};
testpki::Pki* VexcliTest::pki = nullptr;
testpki::Holder VexcliTest::holder, VexcliTest::other;

// openssl gets no separate content file, so the text it writes back can only come from inside the
// signed data.
TEST_F(VexcliTest, SignedDataIsAttachedCmsThatOpensslVerifies) {
    std::string cert = ReadFile(holder.CertDer), pvk = ReadFile(holder.Pvk);
    TParamRd key = Desc(pvk);
    // The output has to start as null and 0; the busy case in the next test shows the refusal
    // otherwise.
    TParamRd out{nullptr, 0};
    // The CR LF at the end would show any change of line ends in the comparison below.
    const std::string content = "filing body\r\n";
    ASSERT_EQ(QornGCASignData(pki->Password.c_str(), U(cert), &key, U(content), (int)content.size(), &out),
              0);
    auto p7 = pki->Dir / "signed.p7";
    testpki::WriteFile(p7, std::string(reinterpret_cast<char*>(out.Data), out.Length));
    // The library allocated the buffer, so it goes back through QornFreeMem, after its bytes were
    // copied to the file.
    QornFreeMem(out.Data);
    auto back = pki->Dir / "back.txt";
    ASSERT_EQ(testpki::Run("openssl cms -verify -inform DER -binary -in " + p7.string() + " -CAfile " +
                           pki->CaPem.string() + " -out " + back.string()),
              0);
    EXPECT_EQ(ReadFile(back), content);
}

TEST_F(VexcliTest, ReasonsOfFailedCalls) {
    std::string cert = ReadFile(holder.CertDer), pvk = ReadFile(holder.Pvk),
                otherCert = ReadFile(other.CertDer);
    TParamRd key = Desc(pvk);
    // The good combination comes first, so each failure below is due to the one argument that
    // differs.
    EXPECT_EQ(QornGCAVerifyKeypair(pki->Password.c_str(), U(cert), &key), 0);
    EXPECT_EQ(QornGCAVerifyKeypair("wrong", U(cert), &key), -2);                    // 30: wrong password
    EXPECT_EQ(QornGCAVerifyKeypair(pki->Password.c_str(), U(otherCert), &key), -3); // 29: not paired
    std::string junk = "not a certificate";
    EXPECT_EQ(QornGCAVerifyKeypair(pki->Password.c_str(), U(junk), &key), -1); // 31: bad format

    unsigned char dummy = 0;
    TParamRd busy{&dummy, 1};
    EXPECT_EQ(QornGCASignData(pki->Password.c_str(), U(cert), &key, U(junk), 3, &busy),
              -1); // output not empty
    TParamRd c{nullptr, 0}, s{nullptr, 0}, g{nullptr, 0};
    // The same bytes give -1 with length 0 and -3 with their real length, which keeps a bad
    // argument apart from unreadable data.
    EXPECT_EQ(QornGCAVerifySignData(U(junk), 0, &c, &s, &g), -1); // length 0
    EXPECT_EQ(QornGCAVerifySignData(U(junk), (int)junk.size(), &c, &s, &g), -3);
}

// The subject goes in as UTF-8 and comes back in Big5, so six bytes become four. The serial comes
// back as hex digits with its leading zero: 0x0A1B gives 0A1B.
TEST_F(VexcliTest, CertInfoGivesBig5NameHolderAndSerial) {
    auto h = pki->Issue("zh", "/C=TW/CN=\xE6\xB8\xAC\xE8\xA9\xA6", testpki::Attr(51, "87654321"), 2048, "",
                        "0x0A1B");
    std::string cert = ReadFile(h.CertDer);
    char *cn = nullptr, *id = nullptr, *sn = nullptr;
    ASSERT_EQ(QornGCAGetCertInfo(U(cert), &cn, &id, &sn), 0);
    EXPECT_EQ(std::string(cn), "\xB4\xFA\xB8\xD5"); // the two characters in Big5
    // This is the value stored under attribute 51 when the certificate was issued.
    EXPECT_EQ(std::string(id), "87654321");
    EXPECT_EQ(std::string(sn), "0A1B");
    QornFreeMem(cn);
    QornFreeMem(id);
    QornFreeMem(sn);
    char x = 0;
    char* set = &x;
    // Both are null again, so the occupied first pointer is the only ground for refusal. It points
    // at a local and must not be freed.
    id = sn = nullptr;
    EXPECT_EQ(QornGCAGetCertInfo(U(cert), &set, &id, &sn), -1); // out pointers must start empty
}

// Both calls go to port 1 of the local machine, where no service is expected. The foreign root
// gives -7 and the right one gets as far as -8, so the issuer is judged without needing an answer.
TEST_F(VexcliTest, OnlineCheckRefusesForeignAndReportsUnansweredService) {
    std::string ca = ReadFile(pki->CaDer), cert = ReadFile(holder.CertDer);
    // This root has the same subject name as the first one but another key, so comparing names
    // alone would not tell them apart.
    testpki::Pki foreign("foreign");
    std::string foreignCa = ReadFile(foreign.CaDer);
    EXPECT_EQ(QornGCACertOnlineCheck(U(foreignCa), U(cert), "127.0.0.1", 1, "", 0, "/ocs"), -7);
    EXPECT_EQ(QornGCACertOnlineCheck(U(ca), U(cert), "127.0.0.1", 1, "", 0, "/ocs"), -8);
}

TEST_F(VexcliTest, OnlineCheckAsksTheStatusServiceOverHttps) {
    // The client connects by IP address, so the certificate has to list that address as an IP
    // entry.
    auto server = pki->Issue("server", "/CN=127.0.0.1", "", 2048, "subjectAltName=IP:127.0.0.1\n");
    // The test root signed the server's certificate, so the client needs it to accept the
    // connection. The variable holds for the whole process and is unset after the loop.
    setenv("VKR_CA_FILE", pki->CaPem.c_str(), 1);
    std::string ca = ReadFile(pki->CaDer), cert = ReadFile(holder.CertDer);
    auto body = pki->Dir / "request.txt";
    for (int status : {0, -4}) {
        std::string cmd = "python3 " VEXCLI_TEST_DIR "/StatusService.py " + server.CertPem.string() + " " +
                          server.KeyPem.string() + " " + std::to_string(status) + " " + body.string();
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        int port = 0;
        // Reading the port also waits for the helper to start, so the call below does not run
        // ahead of it.
        ASSERT_EQ(fscanf(p, "%d", &port), 1);
        EXPECT_EQ(QornGCACertOnlineCheck(U(ca), U(cert), "127.0.0.1", port, "x", 2, "/cgi-bin/ocs"), status);
        // pclose waits for the helper to end, so its request file is complete before it is read.
        pclose(p);
        std::string request = ReadFile(body);
        // rfind from position 0 tests the prefix only. A DER certificate starts with 30 82 and a
        // small length byte, which base64 writes as MII, so the certificate went out in base64.
        EXPECT_EQ(request.rfind("/cgi-bin/ocs\ncert=MII", 0), 0u) << request.substr(0, 40);
    }
    unsetenv("VKR_CA_FILE");
}

} // namespace
