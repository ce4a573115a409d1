#pragma once
// The stepped two-colour gradient of TColorBackground (screens/): which bands
// of which colour fill an area of a given size. Colours are 0x00BBGGRR.

#include <cstdint>
#include <vector>

enum TDrawDirection { ddTopToBottom, ddBottomToTop, ddLeftToRight, ddRightToLeft };

namespace vkr {

struct GradientBand {
    int From = 0; // first row (or column) of the band
    int To = 0;   // one past its last row (or column)
    std::uint32_t Color = 0;
};

// The bands of a gradient over an area of width x height, in drawing order.
// Empty when the extent along the direction is 0 or less.
std::vector<GradientBand> GradientBands(int width, int height, TDrawDirection dir, std::uint32_t beginColor,
                                        std::uint32_t endColor);

} // namespace vkr
