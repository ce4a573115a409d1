#include "check/shell/screens/BuiltJobs.h"

#include "check/shell/VKRCheckStart.h"

namespace chk {

void RegisterBuiltJobs() {
    // Each job library adds its registration call here.
}

} // namespace chk
