#pragma once
// The message of the suite's Exception that a call raises, for tests that
// compare it; "(no exception)" when the call returns.

#include "platform/core/Exception.h"

#include <functional>
#include <string>

namespace vkrtest {

inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

} // namespace vkrtest
