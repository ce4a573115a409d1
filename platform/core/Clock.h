#pragma once
// The computer's clock in local time, for stamps in file names, logs and
// printed dates.

#include <ctime>
#include <string>

namespace vkr {

// Now, in local time.
std::tm LocalNow();
// Now in local time, written by a strftime pattern.
std::string LocalTimeText(const char* pattern);

} // namespace vkr
