#pragma once
// The check program's filing jobs: VKR250 (the upload preparation of one or
// more taxpayers) and VKR280 (an agent's batch). The receipt re-issue WS004
// is a window and is registered by the screens.

#include <string>

namespace chk {

void RegisterFilingJobs();

// True when the program was started with the job code exactly "VKR250" as
// its first argument (the data-entry program's flow does so).
bool StartedByFlowArgument(const std::string& cmdline);

} // namespace chk
