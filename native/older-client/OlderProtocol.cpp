/*
 * Carries out the form posts to the filing service and turns its tagged text replies into result
 * codes and output strings. FormPost does the network work for the upload, data and query
 * exchanges, and PostFailed turns its error text into -1. Upload and data replies are then read by
 * CStringProc, while the query seals its request, posts it, opens the sealed reply and writes the
 * content to a file. Proxy settings come from Config(). The query also drives the transfer
 * windows, so its steps must keep their order.
 */
#include "native/older-client/OlderProtocol.h"

#include "native/older-client/ClientWindows.h"
#include "native/older-client/QornConfig.h"
#include "native/older-client/crypto/QornSecurity.h"
#include "platform/net/Http.h"
#include "platform/win/Process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qorn {

namespace {

constexpr std::size_t kReplyLimit = 0x80000;

int TimeoutMs() {
    // Read at each call. An unset variable, zero, a negative number or text without a leading
    // number gives 30,000 ms.
    const char* v = std::getenv("VKR_QORN_HTTP_TIMEOUT_MS");
    const int ms = v ? std::atoi(v) : 0;
    return ms > 0 ? ms : 30000;
}

// The result id of a reply: the value of <result_id=...>; False when absent.
bool ResultId(const std::string& reply, std::string& value, std::string& rest) {
    // From "<result_id=0><file_no=AB>" the value is "0" and the rest is "<file_no=AB>".
    return CStringProc().extract(reply, "<result_id=", ">", value, rest);
}

} // namespace

const char* QueryPath(int type) {
    return type == 3 ? kVkrQueryPath : kQueryPath;
}

// Both outputs are written only on success. value must not be the same string as text, because it
// is assigned before rest is cut from text; rest may be.
bool CStringProc::extract(const std::string& text, const std::string& startTag, const std::string& endTag,
                          std::string& value, std::string& rest) const {
    const std::size_t s = text.find(startTag);
    if (s == std::string::npos) return false;
    const std::size_t from = s + startTag.size();
    const std::size_t e = text.find(endTag, from);
    if (e == std::string::npos) return false;
    value = text.substr(from, e - from);
    rest = text.substr(e + endTag.size());
    return true;
}

bool CStringProc::after(const std::string& text, const std::string& marker, int n, std::string& rest) const {
    // The search resumes behind the previous match, so matches don't overlap. With n = 0 the whole
    // text is returned.
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t f = text.find(marker, pos);
        if (f == std::string::npos) return false;
        pos = f + marker.size();
    }
    rest = text.substr(pos);
    return true;
}

int PostFailed(const std::string& error) {
    Diag("Post Form Error!\n");
    Diag("Error=%s\n", error.c_str());
    return -1;
}

bool FormPost(const std::string& host, const std::string& path, const std::string& name,
              const std::string& value, const std::string& proxyHost, int proxyPort, std::string& reply,
              std::string& error) {
    // Cleared first, so a failed post can't leave an earlier reply or error text with the caller.
    reply.clear();
    error.clear();
    vkr::net::HttpRequest rq;
    rq.method = "POST";
    rq.url = "http://" + host + ":" + std::to_string(CgiPort()) + path;
    rq.http10 = true;
    rq.userAgent = "Ziv";
    rq.headers = {"Content-Type: application/x-www-form-urlencoded"};
    // Only the value is encoded; name goes into the body as it stands and must need no encoding.
    rq.body = name + "=" + vkr::net::FormValue(value);
    if (!proxyHost.empty()) {
        rq.proxyMode = vkr::net::ProxyMode::Named;
        rq.proxy = proxyHost + ":" + std::to_string(proxyPort);
    }
    rq.connectTimeoutMs = TimeoutMs();
    rq.idleTimeoutMs = TimeoutMs();
    const vkr::net::HttpResponse r = vkr::net::Perform(rq);
    if (!r.Completed()) {
        // Groups the transport errors under the names of WinINet steps. The text is all that tells
        // them apart, since the callers turn each failure into -1.
        switch (r.error) {
        case vkr::net::kErrBadUrl:
            error = "HttpOpenRequest fail !";
            break;
        case vkr::net::kErrNameNotResolved:
        case vkr::net::kErrCannotConnect:
            error = "InternetConnect fail !";
            break;
        case vkr::net::kErrTimeout:
        case vkr::net::kErrConnectionAborted:
            error = "InternetReadFile fail !";
            break;
        default:
            error = "HttpSendRequest fail !";
            break;
        }
        return false;
    }
    if (r.body.empty()) {
        error = "Return result len = 0 !";
        return false;
    }
    reply = r.body.substr(0, kReplyLimit);
    return true;
}

// Expects the tags in the order result_id, file_no, date_time, url.
// "<result_id=0><file_no=AB><date_time=D><url=>" sets sealedReply to "AB" and dateTime to "D" and
// returns 0, as there is no page to open. A tag missing later on returns -1 with the earlier
// outputs already set.
int CA_Post_Upload_Data(const std::string& host, const std::string& path, const std::string& base64,
                        std::string& sealedReply, std::string& dateTime) {
    const ClientConfig& cfg = Config();
    std::string reply, error;
    if (!FormPost(host, path, "seal", base64, cfg.proxyIp, cfg.proxyPort, reply, error)) {
        return PostFailed(error);
    }
    Diag("Result=%s\n", reply.c_str());
    CStringProc sp;
    std::string id, rest, rest2;
    if (!ResultId(reply, id, rest)) {
        Diag("Can't get <result_id=> !\n");
        return -1;
    }
    const int result = std::atoi(id.c_str());
    // A negative code from the service goes back unchanged, with sealedReply and dateTime
    // untouched.
    if (result < 0) {
        Diag("Return result_id=%d fail !\n", result);
        return result;
    }
    if (!sp.extract(rest, "<file_no=", ">", sealedReply, rest2)) {
        Diag("Can't get <file_no=> !\n");
        return -1;
    }
    // rest and rest2 swap roles from tag to tag, so each search sees only the text behind the tag
    // before it.
    if (!sp.extract(rest2, "<date_time=", ">", dateTime, rest)) {
        Diag("Can't get <date_time=> !\n");
        return -1;
    }
    std::string url;
    if (!sp.extract(rest, "<url=", ">", url, rest2)) {
        Diag("Can't get <url=> !\n");
        return -1;
    }
    Diag("url=%s\n", url.c_str());
    // The url tag must be present, but an empty address is an ordinary reply and keeps the
    // service's result.
    if (url.empty()) return result;
    // The address travels outside the sealed reply: only a page of the
    // service itself is opened.
    if (!IsHttpsAddressOf(url, host)) {
        Diag("url=%s is not a page of the service, not opened !\n", url.c_str());
        return result;
    }
    vkr::OpenWithDesktop(url);
    // Once the page is handed to the desktop, 1 replaces the service's own result, so callers can
    // tell this case from a 0.
    return 1;
}

// The sealed text is all that follows the first "seal=" behind the result tag.
// "<result_id=0>seal=QUJD" gives "QUJD" and length 5, as the length counts a terminating zero.
// Without "seal=" the text is empty and the length 1. A missing or negative result leaves both
// outputs alone.
int CA_Parse_Result(const std::string& reply, std::string& sealedReply, int& length) {
    std::string id, rest;
    if (!ResultId(reply, id, rest)) return -1;
    const int result = std::atoi(id.c_str());
    if (result < 0) return result;
    std::string after;
    sealedReply = CStringProc().after(rest, "seal=", 1, after) ? after : std::string();
    length = static_cast<int>(sealedReply.size()) + 1;
    return result;
}

int CA_Post_Data(const std::string& host, const std::string& path, const std::string& base64,
                 std::string& sealedReply, int& length) {
    const ClientConfig& cfg = Config();
    std::string reply, error;
    if (!FormPost(host, path, "seal", base64, cfg.proxyIp, cfg.proxyPort, reply, error)) {
        return PostFailed(error);
    }
    const int result = CA_Parse_Result(reply, sealedReply, length);
    if (result < 0) {
        Diag("CA_Parse_Result Fail !\n");
        return result;
    }
    // A positive result is printed as a failure too, but it is returned with sealedReply and
    // length filled in.
    if (result != 0) Diag("Return result_id=%d fail !\n", result);
    return result;
}

int BEXO_QUERY(int type, const std::string& host, const ClientCredential& c, const CertUserInfo& info,
               const std::string& outPath) {
    // A fixed size, so the status window's clock runs for an estimated 853 ms whatever the query
    // really transfers.
    StartTransferStatus(1024);
    char* b64 = nullptr;
    int b64Len = 0;
    // Ten bytes are sealed whatever the ID's length: a shorter one is padded with zeros, a longer
    // one is cut, and a null user_id gives ten zeros. The eleventh byte stays zero as terminator.
    char id[11] = {};
    if (info.user_id) std::strncpy(id, info.user_id, 10);
    if (Client_Sign_Seal_Encode64(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                  reinterpret_cast<const unsigned char*>(id), 10, &b64, &b64Len) < 0) {
        Diag("Client_Sign_Seal_Encode64 fail !\n");
        return -1;
    }
    // Copied so that the C buffer, which this function must release with free, is gone before the
    // pauses and the post.
    const std::string base64 = b64;
    std::free(b64);
    Pause(1000);
    StartAnimation(1);
    const ClientConfig& cfg = Config();
    std::string reply, error;
    const bool posted =
        FormPost(host, QueryPath(type), "seal", base64, cfg.proxyIp, cfg.proxyPort, reply, error);
    // Set before the outcome is looked at, so the animation closes after a failed post as well.
    TransferDone(1) = true;
    if (!posted) {
        return PostFailed(error);
    }
    unsigned char* content = nullptr;
    int contentLen = 0;
    if (Client_Decode64_UnSign_UnSeal(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                      reply.c_str(), static_cast<int>(reply.size()) + 1, &content,
                                      &contentLen) < 0) {
        Diag("Query Raw Data=\n%s\n", reply.c_str());
        Diag("Client_Decode64_UnSign_UnSeal Fail !\n");
        return -1;
    }
    std::FILE* f = std::fopen(LocalPath(outPath).c_str(), "wb");
    if (!f) {
        // content belongs to this function from here on and is freed both here and after the
        // write.
        std::free(content);
        Diag("Open file name=%s fail !\n", outPath.c_str());
        return -1;
    }
    const bool ok = std::fwrite(content, 1, static_cast<std::size_t>(contentLen), f) ==
                    static_cast<std::size_t>(contentLen);
    std::free(content);
    // fclose is called first, so the file is closed even after a short write. Its result counts
    // because buffered data may reach the disk only then, and a full disk can show up here.
    if (std::fclose(f) != 0 || !ok) {
        Diag("Open file name=%s fail !\n", outPath.c_str());
        return -1;
    }
    return 0;
}

} // namespace qorn
