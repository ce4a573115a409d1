#pragma once
// The set-up run of the plug-in and proxy program: copies the older
// client's browser plug-in into the browsers' Plugins folders and the two
// certificates into the program's Bin folder, then asks for the HTTP proxy
// the filing programs use and stores it in the suite's key. Messages go
// through vkr::UI(); a copy that fails is reported and the run goes on.

#include <functional>
#include <string>
#include <vector>

namespace vkr::prexon {

struct Proxy {
    std::string ip, port;
};

// The HTTP proxy of a browser's ProxyServer text: the "http=" entry of a
// list, else the whole text; address before the first ":", port the (at
// most ten) characters after it. A text without ":" gives no proxy.
Proxy ParseProxyServer(const std::string& proxyServer);

// The browser's proxy from the Internet Settings key: only when ProxyEnable
// is on (binary first byte 1, or a number other than 0).
Proxy BrowserProxy();

// Copies name from setupFolder into targetFolder (an absent Run_Qorn_Dak.exe
// is replaced by the older Run_Qorn.exe); false when it could not be copied.
bool CopySetupFile(const std::string& setupFolder, const std::string& targetFolder, const std::string& name);

// The failed copies are listed here by the routines below.
struct SetupResult {
    std::vector<std::string> failed; // target paths not written
    std::string installFolder;       // ends in "/"
};

void InstallPlugins(const std::string& setupFolder, std::string browserFolder, SetupResult& r);
void InstallCertificates(const std::string& setupFolder, std::string targetFolder, SetupResult& r);

// The proxy question through vkr::UI(): the address, then the port, each
// prefilled; false when either is cancelled.
bool AskProxyUI(Proxy& p);

// The whole run. askProxy shows the proxy dialog prefilled with ip and port
// and answers true for OK, with the texts the user left in it.
SetupResult RunSetup(const std::string& setupFolder, const std::function<bool(Proxy&)>& askProxy);

} // namespace vkr::prexon
