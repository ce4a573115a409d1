// The status service's HTTP client and its byte buffer against a raw server
// on loopback.
#include "native/older-client/RawHttpRequest.h"
#include "RawServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using qorntest::RawServer;

// The request line without its line end, which the client adds. The client also takes the method
// from this text.
const std::string kLine = "POST /OCS_Cgi/OCS_Server_CGI.exe HTTP/1.0";

// Capacity goes up to the next multiple of ten that holds the content and never shrinks here: 12
// bytes need 20, 2 bytes leave it at 20, and 2 + 19 = 21 bytes need 30.
TEST(ByteBufferTest, GrowsInStepsOfTenAndKeepsStorageThatSuffices) {
    CByteBuffer b;
    EXPECT_EQ(b.Capacity(), 10u);
    EXPECT_EQ(b.Length(), 0u);
    b.SetContent("0123456789AB", 12);
    EXPECT_EQ(b.Capacity(), 20u);
    b.SetContent("xy", 2);
    EXPECT_EQ(b.Capacity(), 20u);
    EXPECT_EQ(b.Str(), "xy");
    b.Append(std::string(19, 'z'));
    EXPECT_EQ(b.Capacity(), 30u);
    EXPECT_EQ(b.Length(), 21u);
    b.Append(b.Data(), 2); // appending its own bytes across a growth
    EXPECT_EQ(b.Str(), "xy" + std::string(19, 'z') + "xy");
    b.Truncate(3);
    EXPECT_EQ(b.Str(), "xyz");
    // Truncating beyond the length changes nothing; it does not pad.
    b.Truncate(10);
    EXPECT_EQ(b.Length(), 3u);
    b.Clear();
    EXPECT_EQ(b.Length(), 0u);
    // An empty buffer still has a zero byte to read, so Data can be used as a C string.
    EXPECT_EQ(b.Data()[0], 0);
    EXPECT_EQ(CByteBuffer("ab", 2), CByteBuffer("ab", 2));
    // The length takes part in the comparison, so a trailing NUL makes a difference.
    EXPECT_FALSE(CByteBuffer("ab", 2) == CByteBuffer("ab\0", 3));
}

TEST(ByteBufferTest, NibbleTextsAndTheirReverse) {
    const unsigned char bytes[] = {0x00, 0x9F, 0xA5};
    CByteBuffer b(bytes, 3);
    // Each half byte is added to the base character, high half first: 0x9F gives '0' + 9 = '9' and
    // '0' + 15 = '?'. With base 'A' the same byte becomes "JP".
    EXPECT_EQ(b.NibbleText('0'), "009?:5");
    EXPECT_EQ(b.NibbleText('A'), "AAJPKF");
    CByteBuffer back;
    ASSERT_TRUE(back.SetFromAText("AAJPKF"));
    EXPECT_EQ(back, b);
    // An odd number of letters is refused, and so is 'Q', since 'P' already stands for 15. Neither
    // failure touches the bytes held before.
    EXPECT_FALSE(back.SetFromAText("AAJ"));
    EXPECT_FALSE(back.SetFromAText("AQ"));
    EXPECT_EQ(back, b);
}

TEST(ByteBufferTest, SplitsHeadAndBodyAtTheFirstBlankLine) {
    struct Case {
        std::string reply, head, body;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\r\n\r\nmore", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
         "body\r\n\r\nmore"},
        {"HTTP/1.0 200 OK\nA: b\n\nbody", "HTTP/1.0 200 OK\nA: b\n\n", "body"},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", "HTTP/1.0 200 OK\r\nA: b\r\n", ""},
    };
    // A later blank line belongs to the body, bare line feeds split as well, and a reply without a
    // blank line is all head with an empty body.
    for (const auto& c : cases) {
        CByteBuffer b(c.reply.data(), c.reply.size());
        EXPECT_EQ(b.Header().Str(), c.head) << c.reply;
        EXPECT_EQ(b.Body().Str(), c.body) << c.reply;
    }
}

TEST(RawHttpRequestTest, WritesTheRequestTextAndSendsTheBodyUpToItsNul) {
    RawServer srv([](int fd, const std::string&) { RawServer::Write(fd, "HTTP/1.0 200 OK\r\n\r\nDER"); });
    CRawHttpRequest http;
    CByteBuffer reply;
    // The explicit length keeps the NUL inside the string. Only the 7 bytes before it are sent,
    // and Content-length counts just those.
    const std::string body("seal=AB\0CD", 10);
    // The result is the length of the reply's body. This reply names no length, so it ends when
    // the handler returns and the server closes.
    EXPECT_EQ(http.send(srv.Port(), "127.0.0.1", kLine, body, reply), 3);
    EXPECT_EQ(reply.Str(), "DER");
    ASSERT_EQ(srv.Requests().size(), 1u);
    EXPECT_EQ(srv.Requests()[0], kLine +
                                     "\r\n"
                                     "Connection: Keep-Alive\r\n"
                                     "User-Agent:  KP_IEM_TEST/0.1 Test_Program/0.1\r\n"
                                     "Pragma: no-cache\r\n"
                                     "Host: 127.0.0.1:" +
                                     std::to_string(srv.Port()) +
                                     "\r\n"
                                     "Content-type: application/x-www-form-urlencoded\r\n"
                                     "Accept: text/plain, */*\r\n"
                                     "Accept-Language: en\r\n"
                                     "Accept-Charset: iso-8859-1,*,utf-8\r\n"
                                     "Content-length: 7\r\n\r\nseal=AB");

    // The method is recognised in lower case too. A GET carries neither content headers nor the
    // body given, and its head ends right after the last common header.
    http.BuildRequest(80, "10.0.0.1", "get /x HTTP/1.0", "ignored");
    const std::string get = http.RequestText().Str();
    EXPECT_EQ(get.find("Content-type"), std::string::npos);
    EXPECT_EQ(get.find("Content-length"), std::string::npos);
    EXPECT_TRUE(get.ends_with("Accept-Charset: iso-8859-1,*,utf-8\r\n\r\n")) << get;
}

TEST(RawHttpRequestTest, ReadsRepliesUntilComplete) {
    struct Case {
        const char* what;
        std::string reply;
        std::string body;
    } cases[] = {
        {"lf split", "HTTP/1.0 200 OK\nServer: x\n\n\x30\x03\x02\x01", "\x30\x03\x02\x01"},
        {"headers only", "HTTP/1.0 200 OK\r\nServer: x\r\n", ""},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n0\r\n\r\n",
         "Wikipedia"},
        {"length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
    };
    for (const auto& c : cases) {
        // The server keeps the connection open after the reply and notes
        // whether the client closed it first.
        std::atomic<bool> clientClosed{false};
        // These two replies say themselves where they end, so the client has to stop there. The
        // others end only when the server closes the connection.
        const bool knowsEnd = std::string(c.what) == "chunked" || std::string(c.what) == "length";
        {
            // The server's destructor joins its thread, so leaving this block guarantees that
            // clientClosed has its final value before it is checked.
            RawServer srv([&](int fd, const std::string&) {
                RawServer::Write(fd, c.reply);
                if (knowsEnd) clientClosed = RawServer::PeerClosed(fd, 10000);
            });
            CRawHttpRequest http;
            // 60 seconds is well above the 10 that the server waits for the close. A client that
            // merely ran into its timeout would therefore leave clientClosed false.
            http.SetTimeoutMs(knowsEnd ? 60000 : 20000);
            CByteBuffer reply;
            // The chunks count 4 + 5 = 9 bytes, and the extension after the second size is
            // skipped.
            EXPECT_EQ(http.send(srv.Port(), "127.0.0.1", kLine, "seal=x", reply),
                      static_cast<long>(c.body.size()))
                << c.what;
            EXPECT_EQ(reply.Str(), c.body) << c.what;
        }
        if (knowsEnd) {
            EXPECT_TRUE(clientClosed) << c.what << ": the client waited past the end of the reply";
        }
    }
}

TEST(RawHttpRequestTest, AServerThatNeverEndsTheReplyTimesOutWithWhatCame) {
    RawServer srv([](int fd, const std::string&) {
        // 100 bytes are announced and 4 sent, then the connection is held open, so only the
        // client's 200 ms limit can end the read. What came is kept as the result.
        RawServer::Write(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart");
        RawServer::PeerClosed(fd, 10000);
    });
    CRawHttpRequest http;
    http.SetTimeoutMs(200);
    CByteBuffer reply;
    EXPECT_EQ(http.send(srv.Port(), "127.0.0.1", kLine, "seal=x", reply), 4);
    EXPECT_EQ(reply.Str(), "part");
}

TEST(RawHttpRequestTest, NoConnectionGivesAnEmptyBody) {
    RawServer srv([](int fd, const std::string&) { RawServer::Write(fd, "HTTP/1.0 200 OK\r\n\r\nx"); });
    CRawHttpRequest http;
    CByteBuffer reply;
    reply.SetContent("old", 3);
    // The server does listen on this port, yet a host name in place of a numeric address leads to
    // no connection. The old content of reply must be gone as well, so that it cannot pass for an
    // answer.
    EXPECT_EQ(http.send(srv.Port(), "localhost", kLine, "seal=x", reply), 0);
    EXPECT_EQ(reply.Length(), 0u);
    EXPECT_EQ(srv.Connections(), 0);
    // A port nobody listens on.
    int closedPort;
    {
        // Made only to obtain a port number; its destructor closes the socket before the port is
        // used.
        RawServer gone([](int, const std::string&) {});
        closedPort = gone.Port();
    }
    EXPECT_EQ(http.send(closedPort, "127.0.0.1", kLine, "seal=x", reply), 0);
}

} // namespace
