/*
 * Computes the tax boxes and checks the schedule rules on plain 64-bit values, with no database
 * access or prompts. The Calc functions return one box and leave the vector alone, while the Leave
 * and DataChange403 functions overwrite several boxes in place, so the order of their assignments
 * matters. The schedule checks return the number of the first broken rule. That number then
 * selects the formula text, the columns or tags to colour and, for schedule 2, the focus. A new
 * rule therefore needs an entry in each of these lookups.
 */
#include "entry/returns/ReturnBoxes.h"

#include "Comm/VkrCommonText.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace vkr {

// The whole trimmed text must parse: "+12" gives 12, while "12.5", "1,200" and a number too large
// for 64 bits all give 0. A caller cannot tell bad input from a real zero.
Box BoxValue(const std::string& text) {
    std::string t(TrimChars(text, " \t\r\n"));
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    Box v = 0;
    auto r = std::from_chars(b, e, v);
    if (b == e || r.ec != std::errc() || r.ptr != e) return 0;
    return v;
}

Box FnPlus101And103And104And105(const TRtn& b) {
    return b[101] + b[103] + b[104] + b[105];
}

Box Calc110(const TRtn& b) {
    return b[107] + b[108] + b[109];
}

// Calc111 and Calc112 are the two signs of one difference, so at most one is above 0. With a
// payable sum of 100 and credits of 130, 111 is 0 and 112 is 30.
Box Calc111(const TRtn& b) {
    Box d = FnPlus101And103And104And105(b) - Calc110(b);
    return d > 0 ? d : 0;
}

Box Calc112(const TRtn& b) {
    Box d = Calc110(b) - FnPlus101And103And104And105(b);
    return d > 0 ? d : 0;
}

// Takes box 113 as it stands but works out 112 afresh, so a stale b[112] has no effect. With 112
// at 30 and a limit of 20, 114 is 20 and Calc115 leaves 10.
Box Calc114(const TRtn& b) {
    Box c112 = Calc112(b);
    return c112 < b[113] ? c112 : b[113];
}

Box Calc115(const TRtn& b) {
    return Calc112(b) - Calc114(b);
}

// With 24 = 500, 65 = 0, 26 = 200 and 25 = 1000 the result is 300 * 100 / 800 = 37. Multiplying
// before dividing keeps the percent; 300 / 800 alone would be 0 in whole numbers.
Box NonCreditRate(Box b24, Box b65, Box b26, Box b25) {
    Box num = b24 + b65 - b26;
    Box den = b25 - b26;
    if (num < 0 || den <= 0) return 0;
    // Whole percent, truncated; exact on whole amounts.
    Box r = num * 100 / den;
    return std::min<Box>(r, 100);
}

// Boxes 45 + 47 of 1000 at a ratio of 37 give 1000 * 63 / 100 = 630. The product stays in whole
// numbers until the single division, so only one step needs rounding.
Box DeductibleInputTax(Box b45, Box b47, Box b50) {
    return NewRound(static_cast<double>((b45 + b47) * (100 - b50)) / 100.0);
}

bool ForeignServiceTaxInRange(Box b74, Box b75, double rateLow, double rateHigh) {
    Box lo = NewRound(static_cast<double>(b74) * rateLow);
    Box hi = NewRound(static_cast<double>(b74) * rateHigh);
    return b75 >= lo && b75 <= hi;
}

Box RefundLimit(Box b23, Box b47, double rate) {
    return std::max<Box>(b47, 0) + NewRound(static_cast<double>(std::max<Box>(b23, 0)) * rate);
}

bool SmallRefund(Box b114) {
    return b114 > 0 && b114 <= 200;
}

int Box10Tolerance(bool consolidated) {
    return consolidated ? 100 : 5;
}

// With 106 = 100 and 110 = 130, 112 becomes 30 and 111 becomes 0. One of the two is cleared on
// each path, so an earlier result on the other side cannot linger.
void Leave110(TRtn& b, int payableBox) {
    Box pay = b[payableBox];
    if (pay <= b[110]) {
        b[112] = b[110] > pay ? b[110] - pay : 0;
        b[111] = 0;
    } else {
        b[111] = pay - b[110];
        b[112] = 0;
    }
}

void Leave112Or113(TRtn& b, int leftBox, double rate) {
    b[114] = std::min(b[112], b[113]);
    b[115] = b[112] - b[114];
    if (leftBox != 112) return;
    b[113] = b[112] > 0 ? RefundLimit(b[23], b[47], rate) : 0;
}

void DataChange403(TRtn& b, int box, bool hidden, double rate) {
    if (hidden) return;
    // Box 106 is read here with the value held on entry; it is refreshed from 101 and 103 to 105
    // only at the end. A caller that needs the comparison on a current 106 must refresh it first.
    if ((box == 26 && b[26] > 0) || (box == 51 && b[106] != 0)) {
        b[107] = b[51];
        b[110] = b[107] + b[108] + b[109];
        if (b[106] >= b[110]) {
            b[111] = b[106] - b[110];
            b[112] = b[113] = b[114] = b[115] = 0;
        } else {
            b[111] = 0;
            b[112] = b[110] - b[106];
            // Same rate as the stored computation of the refund limit.
            b[113] = b[47] + NewRound(static_cast<double>(b[23]) * rate);
            b[114] = std::min(b[112], b[113]);
            b[115] = b[112] - b[114];
        }
    }
    b[106] = FnPlus101And103And104And105(b);
}

void Leave26(TRtn& b) {
    // Box 50 must be stored before 51, which takes the new ratio from the vector.
    b[50] = NonCreditRate(b[24], b[65], b[26], b[25]);
    b[51] = DeductibleInputTax(b[45], b[47], b[50]);
}

std::vector<int> ColourGroup(int kind, int box) {
    using G = std::map<int, std::vector<int>>;
    static const G g401 = {
        {21, {21, 1, 5, 9, 13, 17}},
        {22, {22, 2, 6, 10, 14, 18}},
        {23, {23, 7, 15, 19}},
        {25, {25, 21, 23}},
        {44, {44, 28, 32, 36, 78, 40}},
        {45, {45, 29, 33, 37, 79, 41}},
        {46, {46, 30, 34, 38, 80, 42}},
        {47, {47, 31, 35, 39, 81, 43}},
        {49, {49, 46}},
        {101, {101, 22}},
        {107, {107, 45, 47}},
        {110, {110, 107, 108}},
        {111, {111, 110, 101}},
        {112, {112, 110, 101}},
        {113, {113, 23, 47}},
        {114, {112, 113, 114}},
        {115, {112, 114, 115}},
    };
    static const G g403 = {
        {21, {21, 1, 5, 9, 13, 17}},
        {22, {22, 2, 6, 10, 14, 18}},
        {23, {23, 7, 15, 19}},
        {24, {24, 4, 8, 12, 16, 20}},
        {25, {25, 21, 23, 24, 65}},
        {44, {44, 28, 32, 36, 78, 40}},
        {45, {45, 29, 33, 37, 79, 41}},
        {46, {46, 30, 34, 38, 80, 42}},
        {47, {47, 31, 35, 39, 81, 43}},
        {48, {48, 44}},
        {49, {49, 46}},
        {50, {50, 24, 65, 26, 25}},
        {51, {51, 45, 47, 50}},
        {65, {65, 52, 54, 56, 58, 60, 62, 63}},
        {66, {66, 53, 55, 57, 59, 61, 64}},
        {76, {76, 75, 50}},
        {101, {101, 22}},
        {103, {103, 76}},
        {104, {104, 66}},
        {106, {106, 101, 103, 104, 105}},
        {107, {107, 51}},
        {110, {110, 107, 108, 109}},
        {111, {111, 106}},
        {112, {112, 110}},
        {113, {113, 23, 47}},
        {114, {112, 113, 114}},
        {115, {112, 114, 115}},
    };
    static const G g404 = {
        {65, {65, 52, 54, 56, 58, 60, 62, 63}},
        {66, {66, 53, 55, 57, 59, 61, 64}},
        {74, {67, 69, 71, 74}},
        {76, {68, 70, 72, 76}},
        {111, {111, 76, 66}},
    };
    // A kind other than 3 or 4 uses the 401 groups, and a box without a group colours nothing.
    const G& g = kind == 3 ? g403 : kind == 4 ? g404 : g401;
    auto it = g.find(box);
    return it == g.end() ? std::vector<int>{} : it->second;
}

int CheckDeductionGroup(const std::array<Box, 7>& c, double ratio) {
    if (c[1] != c[2] + c[3] + c[6]) return 1;
    if (c[3] != c[4] + c[5]) return 2;
    // Half a dollar is allowed for rounding. At a ratio of 30, column 3 of 101 gives 70.7, so 71
    // in column 4 passes and 70 breaks rule 3.
    if (std::fabs((1 - ratio / 100) * static_cast<double>(c[3]) - static_cast<double>(c[4])) > 0.5) return 3;
    return 0;
}

std::string DeductionRuleText(int rule) {
    switch (rule) {
    case 1:
        return B5("公式:(1)=(2)+(3)+(6) ");
    case 2:
        return B5("公式:(3)=(4)+(5) ");
    case 3:
        return B5("公式:(4)=(3)x(1-不得扣抵比例) ");
    }
    return {};
}

std::vector<int> DeductionRuleColumns(int rule) {
    switch (rule) {
    case 1:
        return {1, 2, 3, 6};
    case 2:
        return {3, 4, 5};
    case 3:
        return {3, 4};
    }
    return {};
}

// Rules 2 to 4 test the tax of the three rows, and 5 to 7 apply the ratio as well, each within one
// dollar. For example t[3] = 10000 at ratio 30 and rate 0.01 gives 30, so t[7] = 32 breaks rule 5.
// The two sums, rules 1 and 8, must match exactly.
int CheckForeignServiceSchedule(const std::array<Box, 16>& t, double ratio,
                                const std::array<double, 3>& rate) {
    auto d = [](Box v) { return static_cast<double>(v); };
    if (t[1] != t[2] + t[3] + t[4] + t[8] + t[9] + t[12] + t[13]) return 1;
    if (std::llabs(t[6] - NewRound(d(t[2]) * rate[0])) > 1) return 2;
    if (std::llabs(t[10] - NewRound(d(t[8]) * rate[1])) > 1) return 3;
    if (std::llabs(t[14] - NewRound(d(t[12]) * rate[2])) > 1) return 4;
    if (std::fabs(d(t[3]) * ratio / 100 * rate[0] - d(t[7])) > 1) return 5;
    if (std::fabs(d(t[9]) * ratio / 100 * rate[1] - d(t[11])) > 1) return 6;
    if (std::fabs(d(t[13]) * ratio / 100 * rate[2] - d(t[15])) > 1) return 7;
    if (t[5] != t[6] + t[7] + t[10] + t[11] + t[14] + t[15]) return 8;
    return 0;
}

std::string ForeignServiceRuleText(int rule) {
    if (rule == 1) return B5("公式:(1)=(2)+(3)+(4) ");
    if (rule >= 2 && rule <= 4) return B5("公式:(6)=(2)*稅率 ");
    if (rule >= 5 && rule <= 7) return B5("公式:(7)=(3)*不得扣抵比例*稅率 ");
    if (rule == 8) return B5("公式:(5)=(6)+(7) ");
    return {};
}

std::vector<int> ForeignServiceRuleTags(int rule) {
    // Indexed by rule number, with an empty entry at 0 so that rule 1 lands on index 1. The range
    // test in the return keeps other numbers out of the table.
    static const std::vector<int> tags[] = {
        {},       {1, 2, 3, 4, 8, 9, 12, 13}, {2, 6}, {8, 10}, {12, 14}, {3, 7}, {9, 11},
        {13, 15}, {5, 6, 7, 10, 11, 14, 15},
    };
    return rule >= 1 && rule <= 8 ? tags[rule] : std::vector<int>{};
}

int ForeignServiceRuleFocus(int rule) {
    static const int focus[] = {0, 1, 2, 8, 12, 3, 9, 13, 5};
    return rule >= 1 && rule <= 8 ? focus[rule] : 0;
}

} // namespace vkr
