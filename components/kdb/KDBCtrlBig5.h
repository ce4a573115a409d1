#pragma once
// Text helpers the controls share.

#include <string>

namespace vkr::kdb {

// Upper-cases the ASCII letters of a Big5 text, leaving double-byte
// characters (whose second byte may be a letter) alone.
std::string UpperBig5(const std::string& s);

} // namespace vkr::kdb
