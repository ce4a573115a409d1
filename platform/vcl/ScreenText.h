#pragma once
// Texts of the windows: captions written in the source (UTF-8) and Big5
// texts of the cores, both as Qt strings, and back.

#include "platform/core/Big5.h"

#include <QString>

#include <string>

namespace vkr::qt {

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QString QB(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}
inline std::string B(const QString& s) {
    return vkr::QStringToBig5(s);
}

} // namespace vkr::qt
