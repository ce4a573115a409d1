#include "check/shell/screens/BuiltJobs.h"

#include "check/filing/screens/FilingScreens.h"
#include "check/shell/VKRCheckStart.h"

namespace chk {

void RegisterBuiltJobs() {
    // Each job library adds its registration call here.
    // The filing preparation: VKR250, VKR280 and the receipt re-issue WS004.
    RegisterFilingScreens();
}

} // namespace chk
