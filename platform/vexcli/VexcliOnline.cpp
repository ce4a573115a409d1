#include "platform/vexcli/VexcliOnline.h"

#include "platform/net/Http.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <string>

namespace vkr::vexcli {

namespace {

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string FormEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '+')
            out += "%2B";
        else if (c == '/')
            out += "%2F";
        else if (c == '=')
            out += "%3D";
        else
            out += c;
    }
    return out;
}

} // namespace

// The question is a form post over HTTPS to host:port with the path given;
// the fields are the certificate in Base64 and the two further values. The
// answer's first line is the status number (0 valid, -1 to -8 the reasons).
int AskOnlineStatus(const std::string& certDer, const std::string& host, int port, const std::string& third,
                    int fourth, const std::string& cgiPath) {
    if (host.empty() || port <= 0 || cgiPath.empty()) return -8;
    net::HttpRequest req;
    req.method = "POST";
    req.url = "https://" + host + ":" + std::to_string(port) + (cgiPath.front() == '/' ? "" : "/") + cgiPath;
    req.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    req.body = "cert=" + FormEscape(Base64(certDer)) + "&third=" + FormEscape(third) +
               "&fourth=" + std::to_string(fourth);
    req.proxyMode = net::ProxyMode::None;
    req.connectTimeoutMs = 10000;
    req.timeoutMs = 30000;
    net::HttpResponse resp = net::Perform(req);
    if (!resp.Completed() || resp.status != 200) return -8;
    return ReadOnlineStatus(resp.body);
}

int ReadOnlineStatus(const std::string& body) {
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    char* end = nullptr;
    long v = std::strtol(line.c_str(), &end, 10);
    if (line.empty() || !end || *end != '\0' || v > 0 || v < -8) return -8;
    return static_cast<int>(v);
}

} // namespace vkr::vexcli
