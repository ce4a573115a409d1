#pragma once
// The operating-system version text of the common unit.

#include <string>

// "<platform id>-<major>.<minor>.<build>" from the system's version call, e.g.
// "2-6.1.7601" on Windows 7 SP1; "" when the call fails.
std::string GetOSVersion();
