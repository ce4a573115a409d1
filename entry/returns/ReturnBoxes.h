#pragma once
// The arithmetic of the return forms on plain values: the tax boxes of the
// 403 (106 to 115), the non-creditable ratio and the deductible input tax
// (boxes 50 and 51), the range of the foreign-service tax (box 75), the
// recomputations the forms run when a box is left or typed in, the colour
// groups of the boxes in error, and the rules of the two direct-deduction
// schedules. Amounts are whole New Taiwan dollars in 64 bits.

#include "Comm/VkrCommonErrors.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

using Box = std::int64_t;

// A box text as a whole number: 0 when blank or not a number.
Box BoxValue(const std::string& text);

// The tax boxes of the 403 from its current box vector (index = box number).
Box FnPlus101And103And104And105(const TRtn& b);
Box Calc110(const TRtn& b);
Box Calc111(const TRtn& b);
Box Calc112(const TRtn& b);
Box Calc114(const TRtn& b);
Box Calc115(const TRtn& b);

// Box 50: (24 + 65 - 26) / (25 - 26) in whole percent, truncated; 0 when a
// part is negative or the denominator is 0, at most 100.
Box NonCreditRate(Box b24, Box b65, Box b26, Box b25);
// Box 51: NewRound((45 + 47) x (1 - 50 / 100)).
Box DeductibleInputTax(Box b45, Box b47, Box b50);
// Box 75 lies between the products of box 74 with the two rates (rounded,
// both ends included).
bool ForeignServiceTaxInRange(Box b74, Box b75, double rateLow, double rateHigh);
// The refund limit: (47, 0 when negative) + NewRound((23, 0 when negative) x rate).
Box RefundLimit(Box b23, Box b47, double rate);
// Whether a refund of box 114 asks the small-refund question (0 < 114 <= 200).
bool SmallRefund(Box b114);
// The tolerance of the box-10 tax check.
int Box10Tolerance(bool consolidated);

// Leaving box 110: boxes 111 and 112 from the payable box (101 on the 401,
// 106 on the 403) and box 110.
void Leave110(TRtn& b, int payableBox);
// Leaving box 112 (leftBox 112) or 113: boxes 114 and 115, then, for 112, the
// refund limit 113 from boxes 23 and 47 at the rate.
void Leave112Or113(TRtn& b, int leftBox, double rate);
// The 403's recomputation as a box changes (box: the changed box; hidden:
// the tax-computation page is hidden; rate: the refund-limit rate).
void DataChange403(TRtn& b, int box, bool hidden, double rate);
// Leaving box 26 of the 403: boxes 50 and 51.
void Leave26(TRtn& b);

// The boxes coloured when a box is in error (empty: none), by return kind.
std::vector<int> ColourGroup(int kind, int box);

// Direct-deduction schedule 1: the first broken rule of a group's columns
// (index 1 to 6) at the ratio (percent), 0 when all hold.
int CheckDeductionGroup(const std::array<Box, 7>& col, double ratio);
// The formula text of a schedule-1 group rule (UTF-8 literal turned Big5).
std::string DeductionRuleText(int rule);
// The columns a broken schedule-1 group rule colours.
std::vector<int> DeductionRuleColumns(int rule);
// Direct-deduction schedule 2: the first broken rule of the fifteen values
// (index = tag 1 to 15) at the ratio (percent) and the three rates of the
// rows (rate[0] the 1 % row, rate[1] the 2 % row, rate[2] the 5 % row),
// 0 when all hold.
int CheckForeignServiceSchedule(const std::array<Box, 16>& tag, double ratio,
                                const std::array<double, 3>& rate);
std::string ForeignServiceRuleText(int rule);
std::vector<int> ForeignServiceRuleTags(int rule);
// The tag that takes the focus after a broken schedule-2 rule.
int ForeignServiceRuleFocus(int rule);

} // namespace vkr
