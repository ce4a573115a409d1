#pragma once
// Texts of the check program's windows: captions written in the source
// (UTF-8) and Big5 texts of the core, both as Qt strings.

#include "platform/vcl/ScreenText.h"

namespace chk {

using vkr::qt::Q;
using vkr::qt::QB;

} // namespace chk
