#pragma once
// The certificate status check: the user's certificate is checked locally
// (signed by the issuing authority, within its validity) and then a signed
// request asks the status service whether it is still good; the service's
// signed reply carries the status character.
//
// The keys are installation settings (files of DER, none built in):
// VKR_QORN_REQUESTER_KEY / RequesterKeyFile (the RSAPrivateKey requests are
// signed with), VKR_QORN_AUTHORITY_KEY / AuthorityKeyFile (RSAPublicKey of the
// issuing authority), VKR_QORN_RESPONDER_KEY / ResponderKeyFile (RSAPublicKey
// the service signs with); the service's address VKR_QORN_OCS_ADDRESS /
// OcsAddress (dotted IPv4), its port VKR_QORN_OCS_PORT / OcsPort (80), the
// requester ID VKR_QORN_REQUESTER_ID / RequesterId ("7776489177").
//
// Errors: none raised; results are status codes 1 to 14 or a negative local
// failure (-6 signature or fields, -4 validity, -3 exchange, -1 reply
// structure, -2 reply signature or responder key).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qorn {

inline constexpr const char* kStatusRequestLine = "POST /OCS_Cgi/OCS_Server_CGI.exe HTTP/1.0";

struct StatusSettings {
    std::string address;
    int port = 80;
    std::string requesterId;
    std::vector<std::uint8_t> requesterKey, authorityKey, responderKey;
};
// The settings as configured now.
StatusSettings LoadStatusSettings();

// Checks cert (certLen bytes) at the service host:port, through the proxy
// when proxyHost is not empty and proxyPort not 0; now is the current time.
int CheckCertificateStatus(const std::uint8_t* cert, std::size_t certLen, const std::string& host, int port,
                           const std::string& proxyHost, int proxyPort, const std::string& requestLine,
                           const StatusSettings& settings, std::time_t now);

// The status code of a status character: "1" to "9", ";" 11, "<" 12, "="
// 13, ">" 14; any other 10.
int StatusCodeOf(char c);
// What CLIENT_CHECK_CA2 returns for a status code or local failure.
int StatusResult(int code);

// The request as sent (DER, before Base64), for the checks of tests:
// SEQUENCE { to-be-signed, sha1WithRSA, BIT STRING signature }.
bool BuildStatusRequest(const std::uint8_t* cert, std::size_t certLen, const StatusSettings& settings,
                        std::vector<std::uint8_t>& request);

// The validity check: True when now lies in [notBefore, notAfter) of the
// certificate (years below 50 read as 20xx).
bool CertificateValidAt(const std::uint8_t* cert, std::size_t certLen, std::time_t now);

} // namespace qorn
