#pragma once
// The certificate-status service's HTTP client: an HTTP/1.0 request written
// by hand over a TCP socket of its own, to a dotted IPv4 address (no name
// look-up).
//
// The reply is read until it is complete: the Content-Length of its head has
// arrived, the last piece of a chunked body has arrived (the body is then
// handed back joined), or the server closed the connection. Every connect,
// send and receive has a time limit, so a server that keeps the connection
// open without sending ends the exchange instead of holding it for ever.
//
// Errors: none raised; a failed exchange gives an empty body.

#include "native/older-client/ByteBuffer.h"

#include <string>

class CRawHttpRequest {
public:
    CRawHttpRequest();

    // Posts (or gets) to host:port and leaves the reply body in reply.
    // Returns the body length; 0 when the connection failed or nothing came.
    // Bytes received before a receive failure or time-out stay in the reply.
    long send(int port, const std::string& host, const std::string& requestLine, const std::string& body,
              CByteBuffer& reply);

    // The request text of the last send (or BuildRequest).
    const CByteBuffer& RequestText() const { return request_; }
    // Builds the request text without sending it.
    void BuildRequest(int port, const std::string& host, const std::string& requestLine,
                      const std::string& body);

    // The time limit of each connect, send and receive, in milliseconds
    // (default: the setting VKR_QORN_HTTP_TIMEOUT_MS, else 30,000).
    int TimeoutMs() const { return timeoutMs_; }
    void SetTimeoutMs(int ms) { timeoutMs_ = ms > 0 ? ms : 1; }

private:
    std::string requestLine_, body_, host_;
    int port_ = 0;
    int timeoutMs_;
    CByteBuffer request_;
};

// The body of a chunked reply joined; False when the pieces are not complete
// or not well formed.
bool DecodeChunkedBody(std::string_view chunked, std::string& out);
