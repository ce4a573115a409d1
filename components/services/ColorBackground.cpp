/*
 * Splits an area into bands along the gradient's direction, each with a colour interpolated per
 * channel. Positions are computed from the start edge and mirrored afterwards for the two reversed
 * directions.
 */
#include "components/services/ColorBackground.h"

#include <algorithm>

namespace vkr {

std::vector<GradientBand> GradientBands(int width, int height, TDrawDirection dir, std::uint32_t beginColor,
                                        std::uint32_t endColor) {
    const bool vertical = dir == ddTopToBottom || dir == ddBottomToTop;
    const int s = vertical ? height : width;
    std::vector<GradientBand> out;
    if (s <= 0) return out;
    // At most 255 steps, and never more steps than pixels. The loop runs from 0 to n inclusive, so
    // both end colours occur exactly.
    const int n = std::min(s, 255);
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    out.reserve(static_cast<std::size_t>(n) + 1);
    int prev = 0;
    for (int k = 0; k <= n; ++k) {
        std::uint32_t color = 0;
        for (int shift : {0, 8, 16}) {
            const int c0 = channel(beginColor, shift);
            const int c1 = channel(endColor, shift);
            // Exact quotients: a floating-point step would stop one short of the end
            // colour (255 / 100 * 100 < 255 in binary).
            const int ck = c0 + (c1 - c0) * k / n;
            color |= static_cast<std::uint32_t>(ck & 0xFF) << shift;
        }
        // Multiplying before dividing spreads the remainder: extent 510 gives bands of 2 pixels,
        // extent 300 a mix of 1 and 2.
        const int p = static_cast<int>(static_cast<long long>(s) * k / n);
        int from = prev;
        int to = p;
        if (from == to) from = to - 1; // an empty band is drawn one pixel wide, before its end
        if (dir == ddBottomToTop || dir == ddRightToLeft) {
            // Mirroring swaps the two ends to keep From below To: with extent 100, 0..1 becomes
            // 99..100.
            const int a = s - to;
            to = s - from;
            from = a;
        }
        out.push_back({from, to, color});
        prev = p;
    }
    return out;
}

} // namespace vkr
