#pragma once

namespace chk {

// Gives every job built into the check program its body (RegisterJob). A job
// whose code has no body stays "not built in" and says so when it is started.
void RegisterBuiltJobs();

} // namespace chk
