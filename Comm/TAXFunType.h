#pragma once
// Constant tables: size and time units and the full-width letters and digits
// (Big5).

#include <array>
#include <string>

extern const std::array<const char*, 5> casUnit;  // "B" … "TB"
extern const std::array<std::string, 4> casCUnit; // 秒鐘, 分鐘, 小時, 天
extern const std::array<const char*, 4> casEUnit; // "sec", "min", "h", "day"

namespace vkr {
extern const std::array<std::string, 26> FullWidthLower; // ａ … ｚ
extern const std::array<std::string, 26> FullWidthUpper; // Ａ … Ｚ
extern const std::array<std::string, 10> FullWidthDigit; // ０ … ９
} // namespace vkr
