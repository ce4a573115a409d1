#pragma once
// A currency amount as the desktop platform kept it: a signed 64-bit count
// of ten-thousandths, so every amount with up to four decimals is exact
// over the whole range (about ±9.2·10^14).

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <limits>
#include <string>

namespace vkr {

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    // The amount of so many ten-thousandths.
    static constexpr Currency FromRaw(std::int64_t tenThousandths) { return Currency(tenThousandths); }
    // A whole amount; one beyond the range raises EConvertError.
    static Currency FromWhole(std::int64_t units) {
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / kScale;
        if (units > kMax || units < -kMax) throw EConvertError(B5("金額超出範圍：") + std::to_string(units));
        return Currency(units * kScale);
    }
    constexpr std::int64_t Raw() const { return raw_; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }

private:
    constexpr explicit Currency(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};

} // namespace vkr
