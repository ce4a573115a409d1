/*
 * Carries out one blocking HTTP(S) exchange per call on a fresh libcurl handle. Perform turns the
 * request into handle options, and libcurl then calls back into the functions here to read the
 * body, deliver headers and data, and check for cancelling or silence. These callbacks share a
 * Transfer on Perform's stack, whose flags record why a transfer was stopped. Afterwards Perform
 * reads those flags together with libcurl's result code to choose the error number. Libcurl's
 * allocator is replaced before the first handle is made.
 */
#include "platform/net/Http.h"

#include "platform/core/Secret.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vkr::net {

namespace {

// libcurl's memory: every block is wiped before it is freed, so that no send
// buffer keeps a password after the request.
void* CurlMalloc(std::size_t n) {
    return std::malloc(n);
}
// A free is not told the block's size, so the allocator is asked; the usable size also covers
// slack beyond what was requested.
void CurlFree(void* p) {
    if (p) vkr::WipeBytes(p, malloc_usable_size(p));
    std::free(p);
}
// Does not use std::realloc, which may move a block and free the old one without wiping it. A move
// here goes through CurlFree instead.
void* CurlRealloc(void* p, std::size_t n) {
    if (!p) return std::malloc(n);
    const std::size_t had = malloc_usable_size(p);
    // A block that is already large enough stays where it is: with 24 usable bytes, a request for
    // 20 returns the same pointer.
    if (n != 0 && n <= had) return p;
    void* q = std::malloc(n ? n : 1);
    // As with realloc, a failure leaves the old block valid and still owned by libcurl.
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(had, n));
    CurlFree(p);
    return q;
}
char* CurlStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(std::malloc(n));
    if (d) std::memcpy(d, s, n);
    return d;
}
void* CurlCalloc(std::size_t n, std::size_t size) {
    return std::calloc(n, size);
}

// Must run before the first curl_easy_init, which would otherwise initialise libcurl itself with
// the default allocator. The once_flag lets several threads make their first request at the same
// time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup, CurlCalloc);
    });
}

// Reads a caller-held body part by part.
struct BodyReader {
    // Borrowed from the request; the vector and the memory its views point to must last until the
    // transfer ends.
    const std::vector<std::string_view>* parts;
    // The next byte to send is byte at of parts[part]; part == parts->size() means that everything
    // was handed over.
    std::size_t part = 0, at = 0;
};

// Fills libcurl's buffer across part borders and returns 0 once the parts are used up, which
// libcurl takes as the end of the body. With parts of 5 and 3 bytes and room for 6, it copies 5 +
// 1 and stops at part 1, at 1.
std::size_t OnRead(char* buffer, std::size_t size, std::size_t n, void* user) {
    auto* r = static_cast<BodyReader*>(user);
    const std::size_t room = size * n;
    std::size_t done = 0;
    while (done < room && r->part < r->parts->size()) {
        const std::string_view p = (*r->parts)[r->part];
        const std::size_t k = std::min(room - done, p.size() - r->at);
        std::memcpy(buffer + done, p.data() + r->at, k);
        done += k;
        r->at += k;
        // Also steps over an empty part, for which k is 0; without this the loop would never
        // advance.
        if (r->at == p.size()) ++r->part, r->at = 0;
    }
    return done;
}

// Moves a caller-held body back to an offset: libcurl sends a body again
// when the server asks for credentials first, and on a new connection.
int OnSeek(void* user, curl_off_t offset, int origin) {
    auto* r = static_cast<BodyReader*>(user);
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    std::size_t left = static_cast<std::size_t>(offset);
    r->part = 0;
    r->at = 0;
    // The >= puts an offset on a border at the start of the next part. With parts of 5 and 3
    // bytes, offset 5 gives part 1, at 0, and offset 7 gives part 1, at 2.
    while (r->part < r->parts->size() && left >= (*r->parts)[r->part].size()) {
        left -= (*r->parts)[r->part].size();
        ++r->part;
    }
    // Offset 8 of 8 bytes is the valid end position; offset 9 leaves 1 over and fails.
    if (r->part == r->parts->size()) return left == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    r->at = left;
    return CURL_SEEKFUNC_OK;
}

// What the callbacks of one transfer share. It points at Perform's request and result, so it must
// not outlive that call.
struct Transfer {
    const HttpRequest* req;
    HttpResponse* res;
    // Libcurl reports a refused block as a write error, so this flag is what lets Perform report
    // cancelling instead.
    bool stoppedByCaller = false;
    bool headersDone = false;
    bool skipBody = false;
    CURL* curl = nullptr;
    // The idle limit: when the transfer started (both set as it starts),
    // whether the connection (with its TLS handshake) is made, when a byte
    // last went either way since, and whether the limit ended the transfer.
    std::chrono::steady_clock::time_point started{};
    bool connected = false;
    std::chrono::steady_clock::time_point lastActivity{};
    curl_off_t seenBytes = 0;
    bool idleTimedOut = false;
};

// The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
// can have.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Libcurl passes one complete header line per call, including the blank line that closes a block.
// Returning any count other than size * n would abort the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string line(data, size * n);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        // An interim 1xx block does not count as the response, and headersDone keeps onHeaders to
        // one call. Content-Length has already been read here, because the blank line comes last.
        if (status >= 200 && !t->headersDone) {
            t->headersDone = true;
            if (t->req->onHeaders && !t->req->onHeaders(status, t->res->contentLength)) t->skipBody = true;
        }
        return size * n;
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or 100 Continue): start over.
        t->res->headers.clear();
        t->res->contentLength = -1;
        return size * n;
    }
    // Only the first colon separates, so a value may contain further colons.
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = vkr::TrimWhiteSpace(line.substr(0, colon));
        std::string value = vkr::TrimWhiteSpace(line.substr(colon + 1));
        if (SameNoCase(name, "Content-Length")) {
            char* end = nullptr;
            long long v = std::strtoll(value.c_str(), &end, 10);
            // The number must fill the whole value: "120" is taken, while "12x" or "-5" leaves the
            // length at -1, unknown.
            if (end && *end == '\0' && !value.empty() && v >= 0) t->res->contentLength = v;
        }
        t->res->headers.emplace_back(std::move(name), std::move(value));
    }
    return size * n;
}

// Takes one block of the body. The caller's callbacks run in a fixed order: cancelled, then
// onData, or the append to the body when there is none, then onProgress, which therefore sees a
// total that includes this block.
std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    // Makes curl_easy_perform end with CURLE_WRITE_ERROR, which Perform turns back into success
    // when skipBody is set.
    if (t->skipBody) return CURL_WRITEFUNC_ERROR;
    if (t->req->cancelled && t->req->cancelled()) {
        t->stoppedByCaller = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->res->received += static_cast<std::int64_t>(len);
    if (t->req->onData) {
        if (!t->req->onData(data, len)) {
            t->stoppedByCaller = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        t->res->body.append(data, len);
    }
    if (t->req->onProgress && !t->req->onProgress(t->res->contentLength, t->res->received)) {
        t->stoppedByCaller = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return len;
}

// Libcurl's progress callback, which also runs while no data moves; a nonzero return aborts the
// transfer. It handles both cancelling and the idle limit.
int OnTick(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->req->cancelled && t->req->cancelled()) {
        t->stoppedByCaller = true;
        return 1;
    }
    if (t->req->idleTimeoutMs > 0) {
        // libcurl's own low-speed check averages over several seconds, in
        // which the request body just sent still counts, so a reply that
        // keeps the line silent for a few seconds passes it; the silence is
        // measured here instead, on every byte sent or received. The silence
        // counts from the moment the connection is made: connecting and the
        // TLS handshake are the connection limit's.
        const auto now = std::chrono::steady_clock::now();
        if (!t->connected) {
            curl_off_t ready = 0;
            curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &ready);
            // The time stays 0 until the connection is ready for the request, so the idle limit
            // cannot fire before that.
            if (ready <= 0) return 0;
            t->connected = true;
            // The value is in microseconds from the start: 250000 puts the first activity 250 ms
            // after started, even if this tick comes later.
            t->lastActivity = t->started + std::chrono::microseconds(ready);
        }
        // Any change of the sum counts as activity, a drop included. With a limit of 5000, a sum
        // unchanged for 5 seconds ends the transfer.
        if (dlnow + ulnow != t->seenBytes) {
            t->seenBytes = dlnow + ulnow;
            t->lastActivity = now;
        } else if (now - t->lastActivity >= std::chrono::milliseconds(t->req->idleTimeoutMs)) {
            t->idleTimedOut = true;
            return 1;
        }
    }
    return 0;
}

// Maps a libcurl result to the programs' error numbers. Perform consults it only after its own
// stop flags, and then narrows the certificate case further.
int ErrorNumber(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_OPERATION_TIMEDOUT:
        return kErrTimeout;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kErrBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kErrNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kErrCannotConnect;
    case CURLE_ABORTED_BY_CALLBACK:
        return kErrCancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
        return kErrCertAuthority;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return kErrSecurity;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return kErrConnectionAborted;
    case CURLE_WEIRD_SERVER_REPLY:
        return kErrInvalidResponse;
    case CURLE_WRITE_ERROR:
        return kErrIo;
    default:
        return kErrOther;
    }
}

// A key that does not open and any exception both give "", so callers see an unreadable setting as
// one that is not set.
std::string RegValue(const char* name) {
    try {
        Registry reg(RegRoot::CurrentUser);
        if (!reg.OpenKey("Software\\Quvo\\Vkr", false)) return {};
        return reg.ReadString(name);
    } catch (...) {
        return {};
    }
}

} // namespace

// With repeated headers the first one wins. The list holds only the last header block, since
// OnHeader clears it at each status line.
std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (SameNoCase(k, name)) return v;
    return {};
}

std::string CaFile() {
    std::string f = GetEnv("VKR_CA_FILE");
    if (!f.empty()) return f;
    return RegValue("CAFile");
}

// Perform does not consult this itself; a caller passes the result as HttpRequest::proxy with
// ProxyMode::Named. "proxyhost" and "8080" give "proxyhost:8080".
std::string RegistryProxy() {
    const std::string ip = vkr::TrimWhiteSpace(RegValue("proxy_ip"));
    const std::string port = vkr::TrimWhiteSpace(RegValue("proxy_port"));
    if (ip.empty() || port.empty()) return {};
    return ip + ":" + port;
}

// Blocks until the exchange ends. The locals handed to libcurl by address (t, errbuf, reader) must
// stay in place until the handle is cleaned up.
HttpResponse Perform(const HttpRequest& request) {
    GlobalInit();
    HttpResponse res;
    CURL* curl = curl_easy_init();
    if (!curl) {
        res.error = kErrOther;
        res.errorText = "curl_easy_init failed";
        return res;
    }
    Transfer t{&request, &res};
    t.curl = curl;
    // Starts empty so that errbuf[0] later tells whether libcurl wrote a message.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers)
        headers = curl_slist_append(headers, h.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Any other scheme fails as CURLE_UNSUPPORTED_PROTOCOL, which becomes kErrBadUrl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // an older protocol is never spoken, even where the system's policy allows it
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    const std::string ca = CaFile();
    if (!ca.empty()) {
        // CAINFO takes the place of libcurl's default CA bundle, so the system's certificate
        // directory is named as well to keep its CAs accepted.
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (request.http10) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (request.port > 0) curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(request.port));
    // System sets nothing, which leaves libcurl to read the proxy variables of the environment.
    switch (request.proxyMode) {
    case ProxyMode::System:
        break;
    case ProxyMode::None:
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        break;
    case ProxyMode::Named:
        curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
        break;
    }
    if (!request.userName.empty() || !request.password.empty()) {
        // Credentials go only to a server that asks for them.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    }
    if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.referer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, request.referer.c_str());
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    BodyReader reader{&request.bodyParts};
    if (request.method == "POST" && !request.bodyParts.empty()) {
        // The total is declared up front because libcurl cannot tell the length from a read
        // callback; it must equal what OnRead delivers.
        curl_off_t total = 0;
        for (std::string_view p : request.bodyParts)
            total += static_cast<curl_off_t>(p.size());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &OnSeek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &reader);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, total);
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Libcurl keeps only the pointer here, so request.body must stay unchanged during the
        // transfer. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        // Replaces only the verb, for example with PUT; the POSTFIELDS below are what attach a
        // body to it.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_slist* connectTo = nullptr;
    for (const auto& c : request.connectTo)
        connectTo = curl_slist_append(connectTo, c.c_str());
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default and are switched on only when OnTick has something to
    // check. onProgress does not need them, as OnBody calls it.
    if (request.cancelled || request.idleTimeoutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTick);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    t.started = t.lastActivity = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    res.status = status;
    // Both conditions are needed: another failure in the same transfer must still be reported as
    // an error.
    if (t.skipBody && rc == CURLE_WRITE_ERROR) {
        // The caller turned the body down after seeing the headers.
        rc = CURLE_OK;
        res.body.clear();
    } else if (rc != CURLE_OK) {
        // The flags come before the code, since libcurl sees only a write error or an abort and
        // not the reason behind it.
        res.error = t.stoppedByCaller ? kErrCancelled : t.idleTimedOut ? kErrTimeout : ErrorNumber(rc);
        if (rc == CURLE_PEER_FAILED_VERIFICATION) {
            long verify = X509_V_OK;
            curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
            // ErrorNumber has already set kErrCertAuthority. A date problem is recognised by
            // OpenSSL's verify result and a name mismatch by the word "name" in libcurl's message;
            // otherwise the first number stays.
            if (verify == X509_V_ERR_CERT_HAS_EXPIRED || verify == X509_V_ERR_CERT_NOT_YET_VALID)
                res.error = kErrCertDate;
            else if (std::string(errbuf).find("name") != std::string::npos)
                res.error = kErrCertName;
        }
        res.errorText = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        if (t.idleTimedOut)
            res.errorText = "nothing sent or received for " + std::to_string(request.idleTimeoutMs) + " ms";
    }
    // With 1000 bytes announced and 400 received, the result is an error although libcurl reported
    // success. HEAD is left out because it announces a length without sending a body.
    if (rc == CURLE_OK && !t.skipBody && res.contentLength >= 0 && res.received < res.contentLength &&
        request.method != "HEAD") {
        // A body that ended before its announced length is a failed transfer.
        res.error = kErrConnectionAborted;
        res.errorText = "transfer closed before the whole body arrived";
    }
    // The handle goes first, as it still refers to both lists; freeing a null list does nothing.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    return res;
}

std::string FormValue(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    // The exact size first: a value that holds a password never moves to a
    // larger block and leaves a part behind.
    std::size_t n = 0;
    // This test must match the one in the second loop, or the reserved size is wrong. "a b" counts
    // 1 + 3 + 1 = 5, the length of "a%20b".
    for (unsigned char c : text)
        n += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~'
                 ? 1
                 : 3;
    std::string out;
    out.reserve(n);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: '/' is 0x2F and becomes "%2F". The unsigned char
            // keeps the index within 0 to 15 for bytes above 0x7F.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace vkr::net
