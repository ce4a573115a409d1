#pragma once
// The online status question of the certificate client library.
#include <string>

namespace vkr::vexcli {

// Asks the status service at host:port/cgiPath about a certificate (DER) and
// answers 0 for valid or the negative reason; -8 when the service gives no
// usable answer.
int AskOnlineStatus(const std::string& certDer, const std::string& host, int port, const std::string& third,
                    int fourth, const std::string& cgiPath);

// The status of a 200 answer's body: its first line as a number from -8 to
// 0; -8 for anything else.
int ReadOnlineStatus(const std::string& body);

} // namespace vkr::vexcli
