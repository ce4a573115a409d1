#pragma once
// The older filing service's exchanges: one HTTP/1.0 form post per exchange
// to the service's CGI programs, replies read by their tags.
//
// The Base64 of the sealed envelope is percent-encoded in the form body, so
// that "+", "/" and "=" reach the service as they were sent. A web address
// the service names in an upload reply is opened only when it is an https
// address of the configured service host.

#include "native/older-client/QornDak.h"

#include <string>

namespace qorn {

// The upload, download, query and to-tax paths.
inline constexpr const char* kUploadPath = "/cgi-bin/jpki_upload.exe";
inline constexpr const char* kDownloadPath = "/cgi-bin/jpki_download.exe";
inline constexpr const char* kQueryPath = "/cgi-bin/jpki_query.exe";
inline constexpr const char* kVkrQueryPath = "/vkr_cgi/vkr_query.exe";
inline constexpr const char* kToTaxPath = "/cgi-bin/totax.exe";

// The path of a filing query: type 3 has its own.
const char* QueryPath(int type);

// Reply text reader: exact, case-sensitive searches.
class CStringProc {
public:
    // The value between the first start tag and the first end tag after it,
    // and the text after that end tag.
    bool extract(const std::string& text, const std::string& startTag, const std::string& endTag,
                 std::string& value, std::string& rest) const;
    // The text after the n-th occurrence of marker (each searched after the
    // previous one).
    bool after(const std::string& text, const std::string& marker, int n, std::string& rest) const;
};

// One form post of name=value to path on host (port CgiPort()), through the
// proxy when one is named. False with the error text when the post failed or
// the reply was empty; the reply is cut at 524,288 bytes.
bool FormPost(const std::string& host, const std::string& path, const std::string& name,
              const std::string& value, const std::string& proxyHost, int proxyPort, std::string& reply,
              std::string& error);

// Prints a failed post ("Post Form Error!" and its error text): -1.
int PostFailed(const std::string& error);

// The exchanges (results as the exports return them).
int CA_Post_Upload_Data(const std::string& host, const std::string& path, const std::string& base64,
                        std::string& sealedReply, std::string& dateTime);
int CA_Post_Data(const std::string& host, const std::string& path, const std::string& base64,
                 std::string& sealedReply, int& length);
int CA_Parse_Result(const std::string& reply, std::string& sealedReply, int& length);
int BEXO_QUERY(int type, const std::string& host, const ClientCredential& credential,
               const CertUserInfo& info, const std::string& outPath);

} // namespace qorn
