// The arithmetic of the return forms and schedules on plain values: the 403
// tax boxes, boxes 50/51/75, the recomputations when a box is left or typed
// in, the schedule rules with their tolerances and the adjustment formulas.

#include "entry/returns/ReturnBoxes.h"

#include "Comm/VkrCommonText.h"
#include "entry/shell/vkrDMStat.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

using vkr::Box;

TRtn Boxes(std::initializer_list<std::pair<int, Box>> set) {
    TRtn b(118, 0);
    for (auto [n, v] : set)
        b[n] = v;
    return b;
}

TEST(ReturnBoxes, TaxBoxFunctionsOf403) {
    struct Case {
        TRtn b;
        Box c106, c110, c111, c112, c114, c115;
    } cases[] = {
        // Payable: 101+103+104+105 = 1,600 over 107+108+109 = 600.
        {Boxes(
             {{101, 1000}, {103, 200}, {104, 300}, {105, 100}, {107, 400}, {108, 150}, {109, 50}, {113, 90}}),
         1600, 600, 1000, 0, 0, 0},
        // Credit of 500 above a refund limit of 300: 300 refunded, 200 carried.
        {Boxes({{101, 100}, {107, 600}, {113, 300}}), 100, 600, 0, 500, 300, 200},
        // Credit below the limit: all refunded.
        {Boxes({{101, 100}, {107, 600}, {113, 900}}), 100, 600, 0, 500, 500, 0},
        // Equal to the limit: the limit is refunded.
        {Boxes({{101, 100}, {107, 600}, {113, 500}}), 100, 600, 0, 500, 500, 0},
        // Amounts above 32 bits.
        {Boxes({{101, 5'000'000'000}, {107, 9'000'000'000}, {113, 3'000'000'000}}), 5'000'000'000,
         9'000'000'000, 0, 4'000'000'000, 3'000'000'000, 1'000'000'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vkr::FnPlus101And103And104And105(c.b), c.c106);
        EXPECT_EQ(vkr::Calc110(c.b), c.c110);
        EXPECT_EQ(vkr::Calc111(c.b), c.c111);
        EXPECT_EQ(vkr::Calc112(c.b), c.c112);
        EXPECT_EQ(vkr::Calc114(c.b), c.c114);
        EXPECT_EQ(vkr::Calc115(c.b), c.c115);
    }
}

TEST(ReturnBoxes, NonCreditRateAndDeductibleInputTax) {
    struct Case {
        Box b24, b65, b26, b25, want;
    } rates[] = {
        {300'000, 50'000, 0, 1'000'000, 35}, // 35 %
        {359, 0, 0, 1000, 35},               // 35.9 % is cut to 35
        {1500, 0, 0, 1000, 100},             // 150 % is capped
        {100, 0, 1000, 1000, 0},             // land equal to all sales: no denominator
        {100, 0, 500, 1000, 0},              // negative numerator
        {100, 0, 0, -10, 0},                 // negative denominator
        {29, 0, 0, 100, 29},                 // exact on whole amounts
    };
    for (const Case& c : rates)
        EXPECT_EQ(vkr::NonCreditRate(c.b24, c.b65, c.b26, c.b25), c.want) << c.b24 << "/" << c.b25;
    EXPECT_EQ(vkr::DeductibleInputTax(10'000, 2'000, 35), 7'800);
    EXPECT_EQ(vkr::DeductibleInputTax(150, 0, 99), 2); // 1.5 rounds away from zero
    EXPECT_EQ(vkr::DeductibleInputTax(-150, 0, 99), -2);

    TRtn b = Boxes({{24, 300'000}, {65, 50'000}, {25, 1'000'000}, {45, 10'000}, {47, 2'000}});
    vkr::Leave26(b);
    EXPECT_EQ(b[50], 35);
    EXPECT_EQ(b[51], 7'800);
}

TEST(ReturnBoxes, ForeignServiceTaxRangeIncludesBothEnds) {
    // 100,000 at 1 % and 5 %.
    for (auto [tax, ok] :
         {std::pair<Box, bool>{1000, true}, {3000, true}, {5000, true}, {999, false}, {5001, false}})
        EXPECT_EQ(vkr::ForeignServiceTaxInRange(100'000, tax, 0.01, 0.05), ok) << tax;
}

TEST(ReturnBoxes, SmallRefundAndBox10Tolerance) {
    EXPECT_TRUE(vkr::SmallRefund(200));
    EXPECT_TRUE(vkr::SmallRefund(1));
    EXPECT_FALSE(vkr::SmallRefund(201));
    EXPECT_FALSE(vkr::SmallRefund(0));
    EXPECT_EQ(vkr::Box10Tolerance(false), 5);
    EXPECT_EQ(vkr::Box10Tolerance(true), 100);
}

TEST(ReturnBoxes, LeavingBoxes110To113) {
    TRtn b = Boxes({{101, 300}, {110, 500}});
    vkr::Leave110(b, 101);
    EXPECT_EQ(b[111], 0);
    EXPECT_EQ(b[112], 200);
    b = Boxes({{101, 800}, {110, 500}, {112, 7}});
    vkr::Leave110(b, 101);
    EXPECT_EQ(b[111], 300);
    EXPECT_EQ(b[112], 0);

    // Leaving 112: 114 and 115 from the old limit, then the new limit.
    b = Boxes({{112, 100}, {113, 80}, {23, 1'000'000}, {47, 300}});
    vkr::Leave112Or113(b, 112, 0.05);
    EXPECT_EQ(b[114], 80);
    EXPECT_EQ(b[115], 20);
    EXPECT_EQ(b[113], 50'300);
    // Negative boxes 23 and 47 count 0 in the limit.
    b = Boxes({{112, 100}, {23, -1000}, {47, -5}});
    vkr::Leave112Or113(b, 112, 0.05);
    EXPECT_EQ(b[113], 0);
    b = Boxes({{112, 0}, {113, 999}});
    vkr::Leave112Or113(b, 112, 0.05);
    EXPECT_EQ(b[113], 0);
    // Leaving 113 leaves the limit alone; full 64-bit amounts.
    b = Boxes({{112, 3'000'000'000}, {113, 2'500'000'000}});
    vkr::Leave112Or113(b, 113, 0.05);
    EXPECT_EQ(b[113], 2'500'000'000);
    EXPECT_EQ(b[114], 2'500'000'000);
    EXPECT_EQ(b[115], 500'000'000);
}

TEST(ReturnBoxes, LiveRecomputationOf403) {
    // Box 106 blank or 0: typing in 51 recomputes only 106.
    TRtn b = Boxes({{51, 900}, {101, 0}, {107, 1}});
    vkr::DataChange403(b, 51, false, 0.05);
    EXPECT_EQ(b[107], 1);
    EXPECT_EQ(b[106], 0);
    // Box 106 = 5,000: 107 follows 51 and 110-115 are recomputed, box 113 at
    // the same rate as the stored computation.
    b = Boxes({{101, 5000}, {106, 5000}, {51, 7000}, {108, 100}, {23, 10'000}, {47, 500}});
    vkr::DataChange403(b, 51, false, 0.1);
    EXPECT_EQ(b[107], 7000);
    EXPECT_EQ(b[110], 7100);
    EXPECT_EQ(b[111], 0);
    EXPECT_EQ(b[112], 2100);
    EXPECT_EQ(b[113], 1500);
    EXPECT_EQ(b[114], 1500);
    EXPECT_EQ(b[115], 600);
    EXPECT_EQ(b[106], 5000);
    // Payable: 112 to 115 become 0.
    b = Boxes({{101, 9000}, {106, 9000}, {51, 100}, {112, 5}, {113, 5}, {114, 5}, {115, 5}});
    vkr::DataChange403(b, 51, false, 0.05);
    EXPECT_EQ(b[111], 8900);
    for (int n : {112, 113, 114, 115})
        EXPECT_EQ(b[n], 0) << n;
    // The own return of a head office recomputes nothing.
    b = Boxes({{101, 9000}, {106, 1}, {51, 100}});
    vkr::DataChange403(b, 51, true, 0.05);
    EXPECT_EQ(b[106], 1);
}

TEST(ReturnBoxes, ColourGroupsByKind) {
    EXPECT_EQ(vkr::ColourGroup(1, 25), (std::vector<int>{25, 21, 23}));
    EXPECT_EQ(vkr::ColourGroup(3, 25), (std::vector<int>{25, 21, 23, 24, 65}));
    EXPECT_EQ(vkr::ColourGroup(4, 111), (std::vector<int>{111, 76, 66}));
    EXPECT_TRUE(vkr::ColourGroup(1, 2).empty());
    EXPECT_TRUE(vkr::ColourGroup(1, 48).empty());
    EXPECT_EQ(vkr::ColourGroup(3, 48), (std::vector<int>{48, 44}));
}

TEST(ReturnBoxes, DeductionGroupRules) {
    struct Case {
        std::array<Box, 7> c;
        double ratio;
        int rule;
    } cases[] = {
        {{0, 1000, 600, 300, 210, 90, 100}, 30, 0},
        {{0, 1000, 600, 300, 211, 89, 100}, 30, 3}, // |210 - 211| = 1 > 0.5
        {{0, 1000, 600, 301, 210, 91, 100}, 30, 1},
        {{0, 1000, 600, 300, 210, 91, 100}, 30, 2},
        {{0, 1000, 600, 301, 210, 91, 99}, 30, 3}, // 0.7 x 301 = 210.7: off by 0.7
        {{0, 100, 0, 1, 0, 1, 99}, 50, 0},         // 0.5 off is within the tolerance
        {{0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vkr::CheckDeductionGroup(c.c, c.ratio), c.rule);
    EXPECT_EQ(vkr::DeductionRuleColumns(1), (std::vector<int>{1, 2, 3, 6}));
    EXPECT_EQ(vkr::DeductionRuleColumns(3), (std::vector<int>{3, 4}));
}

TEST(ReturnBoxes, ForeignServiceScheduleRules) {
    const std::array<double, 3> rate = {0.01, 0.02, 0.05};
    auto valid = [] {
        std::array<Box, 16> t{};
        t[2] = 10'000;
        t[6] = 100; // 1 %
        t[1] = 10'000;
        t[5] = 100;
        return t;
    };
    auto t = valid();
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 0);
    t[6] = 101;
    t[5] = 101;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 0); // within 1
    t[6] = 102;
    t[5] = 102;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 2);
    t = valid();
    t[1] = 9'999;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 1);
    t = valid();
    t[5] = 99;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 8);
    // Common use: (3) x ratio x rate; 20,000 x 30 % x 5 % = 300 in the 5 % row.
    t = valid();
    t[13] = 20'000;
    t[1] += 20'000;
    t[15] = 302;
    t[5] += 302;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 7);
    t[15] = 301;
    t[5] -= 1;
    EXPECT_EQ(vkr::CheckForeignServiceSchedule(t, 30, rate), 0);
    EXPECT_EQ(vkr::ForeignServiceRuleFocus(4), 12);
    EXPECT_EQ(vkr::ForeignServiceRuleTags(8), (std::vector<int>{5, 6, 7, 10, 11, 14, 15}));
}

TEST(ReturnBoxes, AdjustmentFormulas) {
    struct Ratio {
        double a, b, c, d;
        int want;
    } ratios[] = {{0, 0, 100, 0, 100}, {300, 0, 100, 0, 25}, {100, 0, 0, 0, 0}, {1, 0, 1, 1, 66}};
    for (const Ratio& r : ratios)
        EXPECT_EQ(FnGetnNoCreditRateOfYear(r.a, r.b, r.c, r.d), r.want);
    EXPECT_EQ(FnGetAdjTax_A("25", 1000, 200, 300, 0, 0, 0), 575);
    EXPECT_EQ(FnGetAdjTax_B("25", 400, 1000, 100, 50), 675);
    // Half away from zero: -2.5 gives -3, 2.4 gives 2.
    EXPECT_EQ(FnGetAdjTax_B("0", 0, 0, 0, 2.5), -3);
    EXPECT_EQ(FnGetAdjTax_B("0", 0, 2.4, 0, 0), 2);
}

TEST(ReturnBoxes, BoxTextsAsWholeNumbers) {
    EXPECT_EQ(vkr::BoxValue(" 123 "), 123);
    EXPECT_EQ(vkr::BoxValue("-45"), -45);
    EXPECT_EQ(vkr::BoxValue(""), 0);
    EXPECT_EQ(vkr::BoxValue("12a"), 0);
    EXPECT_EQ(vkr::BoxValue("9000000000"), 9'000'000'000);
}

} // namespace
