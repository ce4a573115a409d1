#pragma once
// Where and how the upload program reaches the filing service.

#include <string>

extern std::string gUploadIPAddr;
extern std::string gSSLUploadIPAddr;
extern std::string gBigPackageCGIMethod;
extern std::string gSmallPackageCGIMethod;
extern std::string gSmallPackageSSLMethod;
extern std::string gBigPackageSSLMethod;
extern std::string gLastPackageSSLMethod;
extern std::string gBHAgentPackageMethod;
extern std::string gProxyIPAddress;
extern std::string gProxyPort;

// What the programs say when no filing service's host is set, so that
// nothing can be sent: that nothing was sent, and the setting that names the
// host (MAIN_SERVER, or TEST_SERVER for the test system).
std::string NoServiceHostMessage();
