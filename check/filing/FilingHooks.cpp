/*
 * Keeps one process-wide checks pointer, null until set and not owned, and one shared dialogs
 * object.
 */
#include "check/filing/FilingHooks.h"

namespace chk {

namespace {
IFilingChecks* gChecks = nullptr;
}

IFilingChecks* FilingChecks() {
    return gChecks;
}

void SetFilingChecks(IFilingChecks* checks) {
    gChecks = checks;
}

TFilingDialogs& FilingDialogs() {
    static TFilingDialogs d;
    return d;
}

} // namespace chk
