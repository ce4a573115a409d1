/*
 * Pins the arithmetic that fills the result boxes of the 401 and 403 forms. A test sets input
 * boxes as text, runs Calc401 or Calc403, and compares result boxes as text. The expected figures
 * follow one path: the credits add up to box 110, its difference from the tax goes to box 111 or
 * 112, and a credit in 112 is split into a refund, limited by box 113, and a remainder in 115.
 */
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonReturnFields.h"
#include "Comm/VkrSettings.h"

#include <gtest/gtest.h>

#include <map>

using vkr::TBoxValue;

namespace {

class ReturnFields : public ::testing::Test {
protected:
    void SetUp() override {
        // gTax is a program-wide table, so the whole of it is saved and put back; the refund limit
        // needs the 5% rate in entry 5.
        saved = gTax;
        gTax[5] = 0.05;
    }
    void TearDown() override { gTax = saved; }

    // The boxes of a form, keyed by box number; all blank unless given.
    std::map<int, TBoxValue> boxes;
    // A box not yet set is created blank. The references can be passed together because adding
    // entries to a std::map does not move the others.
    TBoxValue& B(int n) { return boxes[n]; }
    std::string T(int n) { return boxes[n].Text(); }
    void Calc401() {
        CalcFieldFor401(B(101), B(107), B(108), B(110), B(111), B(112), B(113), B(114), B(115), B(23), B(47));
    }
    void Calc403() {
        CalcFieldFor403(B(106), B(107), B(108), B(109), B(110), B(111), B(112), B(113), B(114), B(115), B(23),
                        B(47));
    }
    void Expect(std::initializer_list<std::pair<int, const char*>> want) {
        for (auto [n, text] : want)
            EXPECT_EQ(T(n), text) << "box " << n;
    }
    std::array<double, 10> saved{};
};

TEST_F(ReturnFields, ClearedCreditOnA401BecomesZeroAndTheTaxIsPayable) {
    B(101).SetText("800");
    B(107).SetText("500");
    B(108).SetText("  ");
    B(112).SetText("77"); // stale results are replaced
    B(113).SetText("66");
    Calc401();
    Expect({{108, "0"}, {110, "500"}, {111, "300"}, {112, "0"}, {113, "0"}, {114, "0"}, {115, "0"}});
}

// Credits 400 + 0 + 50 = 450 less tax 100 leave 350. The limit is 2000 * 0.05 + 30 = 130, so 130
// is refunded and 220 remains.
TEST_F(ReturnFields, CreditOnA403IsRefundedUpToTheLimit) {
    B(106).SetText("100");
    B(107).SetText("400");
    B(108).SetText("0");
    B(109).SetText("50");
    B(23).SetText("2000");
    B(47).SetText("30");
    Calc403();
    Expect({{110, "450"}, {111, "0"}, {112, "350"}, {113, "130"}, {114, "130"}, {115, "220"}});
}

TEST_F(ReturnFields, CreditOnA401UsesTheSameLimit) {
    B(101).SetText("100");
    B(107).SetText("1000");
    B(108).SetText("-200");
    B(23).SetText("1000");
    B(47).SetText("-5"); // negative counts 0
    Calc401();
    Expect({{110, "800"}, {111, "0"}, {112, "700"}, {113, "50"}, {114, "50"}, {115, "650"}});
}

// 10 - 500 is negative, so box 110 becomes 0 and the full tax of 100 is payable.
TEST_F(ReturnFields, NegativeCreditsLeaveBox110AtZero) {
    B(106).SetText("100");
    B(107).SetText("10");
    B(108).SetText("-500");
    B(110).SetText("999");
    Calc403();
    Expect({{110, "0"}, {111, "100"}, {112, "0"}, {113, "0"}, {114, "0"}, {115, "0"}});
}

TEST_F(ReturnFields, RefundLimitIgnoresBoxes23And47ThatAreNoNumbers) {
    for (const char* bad23 : {"-4000", "abc", ""}) {
        boxes.clear();
        B(106).SetText("0");
        B(107).SetText("300");
        B(23).SetText(bad23);
        B(47).SetText("20");
        Calc403();
        Expect({{112, "300"}, {113, "20"}, {114, "20"}, {115, "280"}});
    }
}

TEST_F(ReturnFields, NonNumericBoxRaisesAndKeepsWhatWasWritten) {
    B(101).SetText("800");
    B(107).SetText("5x0");
    B(111).SetText("12");
    EXPECT_THROW(Calc401(), ERtnIniErr);
    // Blanks were filled and the results cleared before the bad box was read.
    Expect({{108, "0"}, {111, "0"}, {110, "0"}});
    // Without this, the bad box 107 would still be there and could raise in place of the fraction
    // in box 106.
    boxes.clear();
    B(106).SetText("1.5");
    EXPECT_THROW(Calc403(), ERtnIniErr);
}

} // namespace
