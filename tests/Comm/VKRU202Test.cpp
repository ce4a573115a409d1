/*
 * Checks the box rules of a tax return on hand-made returns, with the look-ups and the screen
 * replaced by fakes. A test fills a vector indexed by box number, calls CheckTaxRtnDatas for one
 * box or, with field 0, for the whole return, and compares the list that comes back: a lone 0
 * means no finding, a positive entry is a box number, and -9998 and -9999 stand for failures not
 * reported by box. The fixture hooks FakeSource into the services context, collects the messages
 * shown and swaps the global rate table gTax, which has to be put back after a test. The tolerance
 * functions take their rate as an argument and so are tested without the fixture.
 */
#include "Comm/VKRU202.h"
#include "Comm/ServicesContext.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrSettings.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vkr::B5;

namespace {

// Rule look-ups served from memory.
class FakeSource : public vkr::IReturnRuleSource {
public:
    TRtn OpenStat(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, bool) override {
        // Six zeros whatever is asked, so the statistics read through this call are zero in all
        // tests here.
        return TRtn(6, 0);
    }
    void PdAddAMTByT09(TRtn&, const std::string&, bool) override {}
    // Notes the question as ban/mode/amount, with the amount cut to a whole number, then answers
    // from the flag for that mode. A mode other than "1" gets zeroRateDiffers2. True means that
    // the return and the statistics differ.
    bool check202StatZTX_AMT(const std::string& ban, const std::string& mode, double amount) override {
        zeroRateAsked.push_back(ban + "/" + mode + "/" + std::to_string(static_cast<long long>(amount)));
        return mode == "1" ? zeroRateDiffers1 : zeroRateDiffers2;
    }
    int Check109_SH_REF(const std::string&, double box109) override {
        // Kept so that a test can prove which box value was handed over, not just that the answer
        // was used.
        lastBox109 = box109;
        return refundAnswer;
    }
    double GetTaxRate(const std::string& /*levy*/, const std::string& code) override {
        // at() throws std::out_of_range for a code the test did not put in held, so a rate the
        // rules ask for unexpectedly fails loudly instead of reading as 0.
        return code.empty() ? held.at("") : held.at(code);
    }
    double SetTaxRate(const std::string&, const std::string& code) override {
        auto it = stored.find(code);
        // -1 stands for a code that is missing from the table;
        // InitaxReadsHeldRatesAndReloadsSixAndNine relies on this value ending up in gTax.
        return it == stored.end() ? -1 : it->second;
    }

    // Answers of check202StatZTX_AMT for mode 1 and for the other modes. Both start as false, so a
    // test has no zero-rate finding unless it asks for one.
    bool zeroRateDiffers1 = false, zeroRateDiffers2 = false;
    int refundAnswer = 0;
    double lastBox109 = 0;
    std::vector<std::string> zeroRateAsked;
    std::map<std::string, double> held, stored;
};

// Fixture for the rules that need the services context. ui_ is declared before ctx_ because ctx_
// is built from it, and members are initialised in the order of declaration.
class ReturnRules : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.ReturnRules = &source;
        // Messages are collected and answered with 1 at once, so a test can count them and compare
        // their text without a screen.
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            shown.push_back(r.Text);
            return 1;
        };
        // gTax is global, so the old table is saved before it is overwritten and TearDown writes
        // it back; otherwise these rates would leak into tests that run later in the same program.
        savedTax = gTax;
        // The index is the rate code: 0 is the general 5 %, 1 is 25 %, 4 is 1 % and 9 is 3 %. The
        // expected taxes in the tests below are worked out from these numbers.
        gTax = {0.05, 0.25, 0.15, 0.02, 0.01, 0.05, 0.05, 0, 0, 0.03};
    }
    void TearDown() override { gTax = savedTax; }
    static TRtn Zeros() { return TRtn(vkr::kReturnBoxes, 0); }
    // Builds a return from box and value pairs; boxes not named stay 0. The box number is used as
    // the index without a range check, so it must be below kReturnBoxes. If a box is named twice,
    // the later value stays.
    static TRtn With(std::initializer_list<std::pair<int, std::int64_t>> boxes) {
        TRtn v = Zeros();
        for (auto [n, value] : boxes)
            v[static_cast<size_t>(n)] = value;
        return v;
    }

    FakeSource source;
    vkrtest::ScriptedInteraction ui_;
    vkr::ServicesContext ctx_{ui_};
    std::vector<std::string> shown;
    std::array<double, 10> savedTax{};
};

// --- tolerance tests ------------------------------------------------------------

struct ToleranceCase {
    const char* name;
    // The arguments are amount, declared tax, rate and absolute tolerance, in the order of the
    // fields that follow.
    bool (*test)(double, double, double, int);
    double amt, tax, rate;
    int tolerance;
    bool accepted;
};

// The tolerance functions differ in the direction they forgive. With 1,000 at 5 % the computed tax
// is 50: a declared 60 passes the output test at tolerance 0 but fails the input test, while a
// declared 0 passes the input test at 100. The relative margin shows at 100,000, where 4,980
// against 5,000 is 20 off and still passes at tolerance 0. At tolerance 5, a declared 45 is the
// last value below 50 that the neutral test accepts, and 44 fails.
TEST(ToleranceTests, AcceptAndRejectAsTheRulesSay) {
    const ToleranceCase cases[] = {
        // No tax declared where 50 is due: only the neutral test refuses outright.
        {"neutral, zero tax", Check_tax, 1000, 0, 0.05, 100, false},
        {"output, zero tax within 100", Check_S_tax, 1000, 0, 0.05, 100, true},
        {"output, zero tax beyond 5", Check_S_tax, 1000, 0, 0.05, 5, false},
        {"input, less than computed", Check_B_tax, 1000, 0, 0.05, 100, true},
        {"output, more than computed", Check_S_tax, 1000, 60, 0.05, 0, true},
        {"input, more than computed", Check_B_tax, 1000, 60, 0.05, 0, false},
        {"input, within 0.5 %", Check_B_tax, 100000, 5020, 0.05, 0, true},
        {"neutral, within 0.5 %", Check_tax, 100000, 4980, 0.05, 0, true},
        {"neutral, absolute tolerance", Check_tax, 1000, 45, 0.05, 5, true},
        {"neutral, beyond both", Check_tax, 1000, 44, 0.05, 5, false},
        // The zero shortcut rounds the computed tax half away from zero.
        {"neutral, 0.95 rounds to 1", Check_tax, 19, 0, 0.05, 100, false},
        {"neutral, 0.45 rounds to 0", Check_tax, 9, 0, 0.05, 0, true},
        {"neutral, both zero", Check_tax, 0, 0, 0.05, 0, true},
        // Four-decimal test: absolute only, no zero shortcut.
        {"four decimals, within", Check_SPtax, 1000, 245, 0.25, 5, true},
        {"four decimals, beyond", Check_SPtax, 1000, 244, 0.25, 5, false},
        {"four decimals, below the fourth", Check_SPtax, 1, 0, 0.00001, 0, true},
        {"four decimals, at the fourth", Check_SPtax, 1, 0, 0.0001, 0, false},
        {"four decimals, zero tax", Check_SPtax, 1000, 0, 0.01, 5, false},
        // Against the rounded computed tax: 1010 x 1 % = 10.1 -> 10.
        {"rounded, five above", Check_SPtaxByRounding, 1010, 15, 0.01, 5, true},
        {"rounded, six above", Check_SPtaxByRounding, 1010, 16, 0.01, 5, false},
        {"rounded, five below", Check_SPtaxByRounding, 1050, 6, 0.01, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(c.amt, c.tax, c.rate, c.tolerance), c.accepted) << c.name;
}

// --- rate refresh -------------------------------------------------------------------

TEST_F(ReturnRules, InitaxReadsHeldRatesAndReloadsSixAndNine) {
    source.held = {{"", 0.05}, {"1", 0.25}, {"2", 0.15}, {"3", 0.02}, {"4", 0.01}, {"5", 0.05}};
    source.stored = {{"6", 0.04}}; // code 9 is missing from the table
    // A value that neither held nor stored contains, to show that Initax leaves code 7 as it was.
    gTax[7] = 0.07;
    VKRU202::Initax();
    EXPECT_DOUBLE_EQ(gTax[0], 0.05);
    EXPECT_DOUBLE_EQ(gTax[1], 0.25);
    EXPECT_DOUBLE_EQ(gTax[4], 0.01);
    EXPECT_DOUBLE_EQ(gTax[6], 0.04);
    EXPECT_DOUBLE_EQ(gTax[7], 0.07);
    EXPECT_DOUBLE_EQ(gTax[9], -1);
}

// --- CheckTaxRtnDatas ---------------------------------------------------------------

TEST_F(ReturnRules, ZeroVectorHasNoFindingEvenWhereNoRuleLives) {
    // Boxes 0, 116 and 117 hold values although no rule looks at them; a finding here would mean
    // that a rule reads the wrong index. The kinds 1, 3 and 4 are the 401, 403 and 404 returns.
    TRtn v = With({{0, 3}, {116, 5}, {117, 9}});
    for (int kind : {1, 3, 4})
        EXPECT_THAT(CheckTaxRtnDatas("12345675", kind, 0, v, true, true, false), ElementsAre(0)) << kind;
    EXPECT_TRUE(shown.empty());
    // The zero-rate boxes are compared with the statistics under the taxpayer's BAN.
    EXPECT_THAT(source.zeroRateAsked, ::testing::Contains("12345675/1/0"));
}

TEST_F(ReturnRules, ZeroRateDifferenceOfAHeadOfficeIsReported) {
    // Only the second comparison differs, which gives -9998 and one message in place of a box
    // number.
    source.zeroRateDiffers2 = true;
    TRtn v = Zeros();
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 1, 0, v, true, true, false), ElementsAre(-9998));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], B5("申報書零稅率經海關合計值與零稅率經海關合計值不一致，請修改後再行申報。"));
}

TEST_F(ReturnRules, FailingLookupIsCaughtPerIndex) {
    // Without a rule source, two of the checks of an otherwise empty 401 fail. Each leaves its own
    // -9999 and the run goes on, so the list has two entries and no exception reaches the caller.
    ctx_.ReturnRules = nullptr;
    TRtn v = Zeros();
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 1, 0, v, true, true, false), ElementsAre(-9999, -9999));
}

// A consistent 401: sales 100,000 with 5,000 tax, purchases 40,000 with 2,000.
TRtn Consistent401() {
    // The figures hang together: 100,000 x 5 % = 5,000 output tax, 40,000 x 5 % = 2,000 input tax,
    // and 5,000 - 2,000 = 3,000 payable in box 111. Changing one number here breaks the cases that
    // rest on the others.
    TRtn v(vkr::kReturnBoxes, 0);
    auto set = [&v](int n, std::int64_t x) { v[static_cast<size_t>(n)] = x; };
    set(1, 100000), set(2, 5000), set(21, 100000), set(22, 5000), set(25, 100000);
    set(28, 40000), set(29, 2000), set(44, 40000), set(45, 2000), set(48, 40000);
    set(101, 5000), set(107, 2000), set(110, 2000), set(111, 3000);
    return v;
}

TEST_F(ReturnRules, Consistent401PassesAndEachBrokenBoxIsListed) {
    TRtn good = Consistent401();
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 1, 0, good, true, true, false), ElementsAre(0));

    struct Case {
        // The box that is altered. It differs from the field checked where one box is judged
        // through another: a credit of 1 in box 112 is found by the check of box 111.
        int box;
        std::int64_t value;
        int field;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {25, 99999, 25, {25}},   {2, 4800, 2, {2}},    // 200 less output tax than computed
        {2, 4950, 2, {0}},                             // within 100
        {2, 5900, 2, {0}},                             // more output tax than computed is fine
        {29, 2101, 29, {29}},                          // input tax above computed by more than 0.5 % and 100
        {29, 1500, 29, {0}},                           // less input tax than computed is fine
        {10, 6, 10, {10}},                             // duplicate invoices: tax of a zero amount beyond 5
        {49, -1, 49, {49}},                            // below box 46
        {50, 3, 50, {50}},                             // a 401 has no ratio
        {111, 2999, 111, {111}}, {112, 1, 111, {111}}, // a credit beside the tax payable
        {101, 4999, 101, {101}}, {107, 1999, 107, {107}}, {110, 2001, 110, {110}}, {108, -5, 108, {108}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one broken box cannot add findings to the next. The
        // check may also write into the vector it is given, as the 404 test shows.
        TRtn v = Consistent401();
        v[static_cast<size_t>(c.box)] = c.value;
        EXPECT_EQ(CheckTaxRtnDatas("12345675", 1, c.field, v, true, true, false), c.expected)
            << "box " << c.box;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(ReturnRules, DuplicateInvoiceToleranceWidensForAHeadOffice) {
    // The declared 100 is 50 above the computed tax. That is too much with the last argument false
    // and is accepted with it true, which is the head-office switch.
    TRtn v = With({{9, 1000}, {10, 100}}); // computed 50
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 10, v, true, true, false), ElementsAre(10));
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 10, v, true, true, true), ElementsAre(0));
}

TEST_F(ReturnRules, TaxComputationRulesOnlyWithChkTaxTot) {
    TRtn v = Consistent401();
    v[101] = 1;
    v[106] = 7;
    // With the fifth argument false, the wrong boxes 101 and 106 are not looked at.
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 1, 0, v, false, true, false), ElementsAre(0));
    // Now box 101 is listed, the non-zero box 106 gives a message and -9999, and the run still
    // goes on to box 112.
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 1, 0, v, true, true, false), ElementsAre(101, -9999, 112));
    ASSERT_EQ(shown.size(), 1u);
    // The text is compared whole, line breaks included: a lone carriage return here, but a
    // carriage return with line feed in the message about box 51.
    EXPECT_EQ(shown[0], B5("申報書[12345675.TET]401申報書[106欄]金額應為零！") + "\r" +
                            B5("請釐正申報書檔，再行審核！"));
}

TEST_F(ReturnRules, Box51OfA401MustBeZero) {
    TRtn v = With({{51, 12}});
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 51, v, true, true, false), ElementsAre(51));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], B5("401申報書[51欄]金額應為0！") + "\r\n" + B5("審核出申報書媒體檔[51欄]金額為 ") +
                            "12" + B5("。") + "\r\n" + B5("請修正申報書媒體檔後再行審核。"));
}

TEST_F(ReturnRules, RefundLimitAndRefundBoxes) {
    // A credit of 300 against a limit of 250 (5 % of zero-rate 4,000 plus 50).
    TRtn v = With({{7, 4000}, {23, 4000}, {31, 50}, {47, 50}, {112, 300}, {113, 250}, {114, 250}, {115, 50}});
    // The refund is the smaller of credit and limit, min(300, 250) = 250, and the rest of 300 -
    // 250 = 50 is carried in box 115. The three variants below each break one of these equations.
    for (int box : {113, 114, 115})
        EXPECT_THAT(CheckTaxRtnDatas("", 1, box, v, true, true, false), ElementsAre(0)) << box;

    TRtn low = v;
    low[113] = 240;
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 113, low, true, true, false), ElementsAre(113));
    TRtn over = v;
    over[114] = 251;
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 114, over, true, true, false), ElementsAre(114));
    TRtn rest = v;
    rest[115] = 49;
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 115, rest, true, true, false), ElementsAre(115));
    // No credit: limit, refund and carried credit must all be empty; a
    // negative limit is listed as well.
    TRtn none = With({{113, -1}, {114, 5}});
    // The same box number may appear several times in a result; findings are not merged.
    EXPECT_THAT(CheckTaxRtnDatas("", 1, 113, none, true, true, false), ElementsAre(113, 113, 113, 113));
}

TEST_F(ReturnRules, DirectDeduction403WithoutInputTaxShowsOneMessageAndListsBox51Twice) {
    // Boxes 45 and 47 are 0, so nothing can be deducted and box 51 must be 0 too. The sixth
    // argument is false for direct deduction.
    TRtn v = With({{51, 7}});
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 51, v, true, false, false), ElementsAre(51, 51));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr(B5("403申報書[45]與[47]金額為零，[51欄]金額為零！")));
    EXPECT_THAT(shown[0], HasSubstr(B5("[51欄]金額為 ") + "7"));
}

TEST_F(ReturnRules, Ratio403Rules) {
    // Box 51 after a 42 % ratio: (1000 + 235) x 58 / 100 = 716.3.
    TRtn v = With({{45, 1000}, {47, 235}, {50, 42}, {51, 716}});
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 51, v, true, true, false), ElementsAre(0));
    // 716.3 is matched by 716, while 717 is already a finding.
    v[51] = 717;
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 51, v, true, true, false), ElementsAre(51));

    struct Case {
        std::int64_t b21, b23, b24, b25, b26, b65, b50;
        bool ok;
    };
    const Case ratio[] = {
        {-10, 0, 5, -5, 0, 0, 100, true},                                      // negative taxable: all exempt
        {-10, 0, 5, -5, 0, 0, 0, false},   {100, 0, 0, 100, 0, 0, 0, true},    // nothing exempt
        {100, 0, 0, 100, 0, 0, 10, false}, {0, 0, 300, 300, 0, 0, 100, true},  // only exempt
        {0, 0, 300, 300, 0, 0, 99, false}, {400, 0, 300, 700, 0, 0, 13, true}, // below 100 no rule applies
    };
    for (const auto& c : ratio) {
        TRtn r =
            With({{21, c.b21}, {23, c.b23}, {24, c.b24}, {25, c.b25}, {26, c.b26}, {65, c.b65}, {50, c.b50}});
        // Only the presence of a finding is compared, not which one. The braces matter: TRtn{0} is
        // a list holding one zero.
        EXPECT_EQ(CheckTaxRtnDatas("", 3, 50, r, true, true, false) == TRtn{0}, c.ok)
            << c.b21 << " " << c.b24 << " " << c.b50;
    }
}

TEST_F(ReturnRules, ForeignServices403) {
    // Tax between 1 % and 5 % of 1,000, payable tax at the ratio.
    TRtn v = With({{74, 1000}, {75, 30}, {50, 40}, {76, 12}});
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 75, v, true, true, false), ElementsAre(0));
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 76, v, true, true, false), ElementsAre(0));
    v[75] = 60;
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 75, v, true, true, false), ElementsAre(75));
    // The same 60 passes with the sixth argument false, so the range applies to the ratio method
    // alone.
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 75, v, true, false, false), ElementsAre(0));
    v[76] = 13; // 60 x 40 % = 24
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 76, v, true, true, false), ElementsAre(76));
}

TEST_F(ReturnRules, Box109Of403AsksTheRefundStatistics) {
    TRtn v = With({{109, 40}, {110, 40}, {112, 40}});
    source.refundAnswer = 1;
    // An answer of 1 from the statistics lists the box and 0 clears it, although the return itself
    // is unchanged.
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 3, 109, v, true, true, false), ElementsAre(109));
    EXPECT_DOUBLE_EQ(source.lastBox109, 40);
    source.refundAnswer = 0;
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 3, 109, v, true, true, false), ElementsAre(0));
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 3, 110, v, true, true, false), ElementsAre(0));
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 3, 112, v, true, true, false), ElementsAre(0));
}

TEST_F(ReturnRules, SpecialRateBoxesOf403) {
    TRtn v = With({{52, 1000}, {53, 250}, {58, 10}, {59, -10}});
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 53, v, true, true, false), ElementsAre(0));
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 58, v, true, true, false), ElementsAre(0));
    // Codes 5 are not for a 403: 58 + 59 = 0 holds, but both must be 0.
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 59, v, true, true, false), ElementsAre(59));
    // 1,000 x 25 % = 250, and 256 is one past the tolerance of 5.
    v[53] = 256;
    EXPECT_THAT(CheckTaxRtnDatas("", 3, 53, v, true, true, false), ElementsAre(53));
}

TEST_F(ReturnRules, Box50Of404IsZeroOrHundred) {
    TRtn v = With({{50, 100}});
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 50, v, true, true, false), ElementsAre(0));
    v[50] = 30;
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 50, v, true, true, false), ElementsAre(-9998));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], B5("404申報書[50欄]金額應=0或100！") + "\r\n" + B5("審核出申報書媒體檔[50欄]為 ") +
                            "30" + B5("。"));
}

TEST_F(ReturnRules, Checking404StoresRecomputedBoxes104And106) {
    // Special-rate code 1 sales of 1,000 with 250 tax; a payable of 250.
    TRtn v =
        With({{52, 1000}, {53, 250}, {65, 1000}, {66, 250}, {25, 1000}, {111, 250}, {104, 999}, {106, 999}});
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 0, v, true, true, false), ElementsAre(0));
    EXPECT_EQ(v[104], 250);
    EXPECT_EQ(v[106], 250);
    EXPECT_TRUE(shown.empty());

    TRtn bad = With({{52, 1000}, {53, 250}, {65, 1000}, {66, 240}, {104, 0}});
    EXPECT_THAT(CheckTaxRtnDatas("12345675", 4, 104, bad, true, true, false), ElementsAre(-9998));
    // The recomputed value is stored even though the check ends in a finding.
    EXPECT_EQ(bad[104], 250);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr(B5("申報書[12345675.TET]404申報書[104欄]金額應為零！")));
}

TEST_F(ReturnRules, ForeignServiceBoxesOf404) {
    // Reinsurance 1 %, core business 3 % (code 9), other services 5 %.
    TRtn v = With(
        {{67, 1010}, {68, 10}, {69, 2000}, {70, 60}, {71, 100}, {72, 5}, {74, 3110}, {76, 75}, {111, 75}});
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 0, v, true, true, false), ElementsAre(0));
    // 66 is 6 above the computed 60, and the taxes now add up to 81 against the 75 in box 76.
    v[70] = 66; // also breaks the tax total of box 76
    v[74] = 3111;
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 0, v, true, true, false), ElementsAre(70, 74, 76));
    // The total of 25 is 0 or box 65.
    TRtn t = With({{25, 5}, {65, 6}});
    EXPECT_THAT(CheckTaxRtnDatas("", 4, 25, t, true, true, false), ElementsAre(-9998));
}

} // namespace
