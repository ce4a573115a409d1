/*
 * Holds the process-wide notifier slot, null until assigned through the returned reference.
 */
#include "platform/core/Exception.h"

namespace vkr {

CaughtExceptionNotifier& CaughtExceptionHook() {
    static CaughtExceptionNotifier hook = nullptr;
    return hook;
}

} // namespace vkr
