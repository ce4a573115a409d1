#pragma once
// Texts of the check program's windows: captions written in the source
// (UTF-8) and Big5 texts of the core, both as Qt strings.

#include "platform/core/Big5.h"

#include <QString>

#include <string>

namespace chk {

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QString QB(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}

} // namespace chk
