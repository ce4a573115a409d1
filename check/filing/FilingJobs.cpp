/*
 * Registers two jobs whose lambdas build a new data module for each run, so no module state
 * carries over.
 */
#include "check/filing/FilingJobs.h"

#include "check/filing/FilingRecords.h"
#include "check/filing/VKRWD250.h"
#include "check/filing/VKRWD280.h"
#include "check/shell/VKRCheckStart.h"

namespace chk {

bool StartedByFlowArgument(const std::string& cmdline) {
    // The arguments are separated by NUL bytes; the first is the program.
    const auto first = cmdline.find('\0');
    if (first == std::string::npos) return false;
    const auto end = cmdline.find('\0', first + 1);
    // For "prog\0VKR250\0" first is 4 and end is 11, so six characters are compared. Without a
    // closing NUL the rest of the text is taken.
    return cmdline.substr(first + 1, end == std::string::npos ? end : end - first - 1) == "VKR250";
}

void RegisterFilingJobs() {
    RegisterJob("VKR250", [](JobMarks&) {
        TDMVKRWD250 dm;
        dm.StartedByFlow = StartedByFlowArgument(ReadWholeFile("/proc/self/cmdline"));
        dm.RunVkr250();
    });
    RegisterJob("VKR280", [](JobMarks&) {
        TDMVKRWD280 dm;
        dm.RunVkr280();
    });
}

} // namespace chk
