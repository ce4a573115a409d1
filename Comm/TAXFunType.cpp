/*
 * Fills the unit tables and computes the full-width letters and digits once, as Big5 text. The
 * Big5 tables are built during static initialization, so static initializers in other source files
 * must not rely on them.
 */
#include "Comm/TAXFunType.h"

#include "platform/core/Big5.h"

namespace {

// count full-width characters from U+FF00 + first, in Big5.
template <std::size_t N> std::array<std::string, N> FullWidth(char first) {
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        // Full-width forms keep the ASCII order from U+FF00 on: 'a' is 0x61, less 0x20 gives 0x41,
        // hence U+FF41.
        const char32_t cp = 0xFF00 + static_cast<char32_t>(first - 0x20 + static_cast<char>(i));
        // U+FF01..U+FF5E in UTF-8: EF BC/BD xx
        std::string utf8;
        // U+FF41 becomes the bytes EF BD 81.
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        out[i] = vkr::Utf8ToBig5(utf8);
    }
    return out;
}

} // namespace

const std::array<const char*, 5> casUnit = {"B", "KB", "MB", "GB", "TB"};
const std::array<std::string, 4> casCUnit = {vkr::B5("秒鐘"), vkr::B5("分鐘"), vkr::B5("小時"),
                                             vkr::B5("天")};
// Runs parallel to casCUnit: the same index means the same unit.
const std::array<const char*, 4> casEUnit = {"sec", "min", "h", "day"};

namespace vkr {
const std::array<std::string, 26> FullWidthLower = FullWidth<26>('a');
const std::array<std::string, 26> FullWidthUpper = FullWidth<26>('A');
const std::array<std::string, 10> FullWidthDigit = FullWidth<10>('0');
} // namespace vkr
