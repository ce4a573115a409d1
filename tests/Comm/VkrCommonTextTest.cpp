#include "Comm/VkrCommon.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using vkr::B5;

namespace {

// Collects the helpers' message boxes for the length of a test.
class MessageCapture {
public:
    MessageCapture() {
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            messages.push_back(r.Text);
            return mrOk;
        };
    }
    std::vector<std::string> messages;

private:
    vkrtest::ScriptedInteraction ui_;
};

} // namespace

// --- padding and text tests ---------------------------------------------------

TEST(Padding, LPadAndRPad) {
    struct Case {
        bool left;
        std::string src;
        int len;
        std::string fill;
        std::string want;
    } cases[] = {
        {true, "7", 3, "0", "007"},
        {true, "12345", 3, "0", "12345"}, // already long enough: unchanged
        {true, "7", 4, "ab", "abab7"},    // a long fill overshoots
        {true, "7", 10001, "0", ""},      // above 10000: empty
        {true, "7", 10000, "0", std::string(9999, '0') + "7"},
        {true, "7", 0, "0", "7"},
        {true, "7", -3, "0", "7"},
        {true, "7", 5, "", "7"}, // an empty fill cannot grow the text
        {false, "ab", 4, " ", "ab  "},
        {false, "ab", 5, "xy", "abxyxy"},
        {false, "ab", 20000, "0", "ab" + std::string(19998, '0')}, // no upper bound
        {false, "ab", 5, "", "ab"},
    };
    for (const Case& c : cases) {
        std::string got = c.left ? LPad(c.src, c.len, c.fill) : RPad(c.src, c.len, c.fill);
        EXPECT_EQ(got, c.want) << (c.left ? "LPad " : "RPad ") << c.src << " " << c.len << " '" << c.fill
                               << "'";
    }
    // byte lengths: a Chinese character counts two
    EXPECT_EQ(RPad(B5("中"), 4, " "), B5("中") + "  ");
}

TEST(SmallText, SubStrDelSpaceStrIn) {
    EXPECT_EQ(SubStr("abcdef", 2, 3), "bcd");
    EXPECT_EQ(SubStr("abcdef", 5, 10), "ef");
    EXPECT_EQ(SubStr("abcdef", 7, 1), "");
    EXPECT_EQ(SubStr("abcdef", 0, 2), "ab");
    EXPECT_EQ(SubStr("abcdef", 2, 0), "");

    EXPECT_EQ(DelSpace(" a b c d", 5), "ab");
    EXPECT_EQ(DelSpace("a b", 10), "ab");
    EXPECT_EQ(DelSpace("abc", 0), "");

    EXPECT_TRUE(StrIn("B", {"A", "B", "C"}));
    EXPECT_FALSE(StrIn("b", {"A", "B", "C"}));
    EXPECT_FALSE(StrIn("", {}));
    EXPECT_TRUE(StrIn("2", std::vector<std::string>{"1", "2"}));
}

TEST(CharClasses, Table) {
    struct Case {
        std::string text;
        bool allNumber, spaceOrZero, lower, allUpper, engNum, upperEngNum;
    } cases[] = {
        {"", false, true, true, true, true, true},        {"   ", false, true, true, false, false, false},
        {" 12", false, false, true, false, false, false}, {"0012", true, false, true, false, true, true},
        {"000", true, true, true, false, true, true},     {" 0", false, false, true, false, false, false},
        {"ABC", false, false, true, true, true, true},    {"AbC", false, false, false, false, true, false},
        {"A1-", false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(All_Number(c.text), c.allNumber);
        EXPECT_EQ(SpaceOrZero(c.text), c.spaceOrZero);
        EXPECT_EQ(Verify_Lower(c.text), c.lower);
        EXPECT_EQ(Verify_AllUpper(c.text), c.allUpper);
        EXPECT_EQ(ChkEngNum(c.text), c.engNum);
        EXPECT_EQ(ChkUpperEngNum(c.text), c.upperEngNum);
    }
    // a trail byte that happens to be a small letter is no letter
    EXPECT_TRUE(Verify_Lower("\xA4\x61"));
    EXPECT_FALSE(Verify_Lower("\xA4\x61z"));
}

TEST(CharClasses, SingleCharacters) {
    EXPECT_TRUE(ChkNumChar('0'));
    EXPECT_TRUE(ChkNumChar('9'));
    EXPECT_FALSE(ChkNumChar('a'));
    // mode 2 capitals, 3 small letters, 6 both
    EXPECT_TRUE(ChkEngChar('A', 2));
    EXPECT_FALSE(ChkEngChar('a', 2));
    EXPECT_FALSE(ChkEngChar('A', 3));
    EXPECT_TRUE(ChkEngChar('a', 3));
    EXPECT_TRUE(ChkEngChar('A', 6));
    EXPECT_TRUE(ChkEngChar('z', 6));
    EXPECT_FALSE(ChkEngChar('1', 6));
    EXPECT_FALSE(ChkEngChar('A', 5));
}

TEST(DoubleByte, AllBig5AndContains) {
    const std::string zh = B5("中文");
    EXPECT_TRUE(CheckAllBIG5(""));
    EXPECT_TRUE(CheckAllBIG5(zh));
    EXPECT_FALSE(CheckAllBIG5(zh + "a"));
    EXPECT_FALSE(CheckAllBIG5(zh.substr(0, 3))); // cut character at the end

    EXPECT_FALSE(CheckContainDoubleByteText(""));
    EXPECT_FALSE(CheckContainDoubleByteText("abc   "));
    EXPECT_TRUE(CheckContainDoubleByteText("ab" + zh + "  "));
}

TEST(Split, Pieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(FnSplitString("1|22|333", "|"), V({"1", "22", "333"}));
    EXPECT_EQ(FnSplitString("a||b", "|"), V({"a", "", "b"}));
    EXPECT_EQ(FnSplitString("", "|"), V({""}));
    EXPECT_EQ(FnSplitString("|", "|"), V({"", ""}));
    EXPECT_EQ(FnSplitString("a, b, c", ", "), V({"a", "b", "c"}));
    EXPECT_EQ(FnSplitString("abc", ""), V({"abc"}));
    // 0x7C ("|") as the trail byte of a double-byte character is no delimiter
    EXPECT_EQ(FnSplitString("1|\xA4\x7C"
                            "x|2",
                            "|"),
              V({"1",
                 "\xA4\x7C"
                 "x",
                 "2"}));
}

TEST(Wrap, CutAtByteWidths) {
    const std::string six = B5("中文字測試資"); // six double-byte characters
    ASSERT_EQ(six.size(), 12u);
    EXPECT_EQ(CutChineseWrap(six, 5),
              six.substr(0, 4) + "\r" + six.substr(4, 4) + "\r" + six.substr(8, 4) + "\r");
    EXPECT_EQ(CutChineseWrap(six, 4),
              six.substr(0, 4) + "\r" + six.substr(4, 4) + "\r" + six.substr(8, 4) + "\r");
    EXPECT_EQ(CutChineseWrap("", 5), "\r");
    EXPECT_EQ(CutChineseWrap(std::string_view(), 5), "\r");
    EXPECT_EQ(CutChineseWrap("abcdefg", 3), "abc\rdef\rg\r");
    // mixed: "a" + 中 + "b" at width 2 keeps the character whole
    const std::string zh = B5("中");
    EXPECT_EQ(CutChineseWrap("a" + zh + "b", 2), "a\r" + zh + "\rb\r");
    // width 1 cannot hold a double-byte character: it still goes out whole
    EXPECT_EQ(CutChineseWrap(zh + "a", 1), zh + "\ra\r");
    // a lone lead byte at the very end is kept, and the wrap ends
    EXPECT_EQ(CutChineseWrap("abc\xA4", 2), "ab\rc\xA4\r");
    EXPECT_EQ(CutChineseWrap("ab\xA4", 2), "ab\r\xA4\r");
}

// --- numbers ------------------------------------------------------------------

TEST(Rounding, NewRound) {
    struct Case {
        double v;
        std::int64_t want;
    } cases[] = {
        {1234.5, 1235},
        {-0.5, -1},
        {0.45, 0},
        {0.00001, 0},
        {2.45, 2},
        {2.5, 3},
        {-2.5, -3},
        {0.49999, 0},
        {0.0, 0},
        {-0.3, 0},
        {-1.4, -1},
        {-1.5, -2},
        {100.0, 100},
        {-7.0, -7},
        {1e15, 1000000000000000},
        {2.675, 3},
        {1.05, 1},
        // the 15-digit text of this double is "0.5", so it rounds up
        {0.49999999999999994, 1},
        {9.2e18, 9200000000000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewRound(c.v), c.want) << vkr::FloatText15(c.v);
}

TEST(Rounding, DecimalText) {
    EXPECT_EQ(vkr::FloatText15(1234.5), "1234.5");
    EXPECT_EQ(vkr::FloatText15(-0.3), "-0.3");
    EXPECT_EQ(vkr::FloatText15(0.0), "0");
    EXPECT_EQ(vkr::FloatText15(-0.0), "0");
    EXPECT_EQ(vkr::FloatText15(1e20), "100000000000000000000");
    EXPECT_EQ(vkr::FloatText15(1e-7), "0.0000001");
    EXPECT_EQ(vkr::FloatText15(0.1 + 0.2), "0.3");
    EXPECT_EQ(vkr::FloatText15(123456789012345678.0), "123456789012346000");
}

TEST(Rounding, OutOfRangeRaises) {
    EXPECT_THROW(NewRound(1e19), Exception);
    EXPECT_THROW(NewRound(std::nan("")), Exception);
    EXPECT_THROW(NewRound(std::numeric_limits<double>::infinity()), Exception);
    EXPECT_THROW(NewRound28(-1e19), Exception);
}

// The quick rounding against the rounding through the decimal text: counts
// the values where they differ and keeps the first few for the message.
class RoundingAgreement {
public:
    void Check(double v) {
        ++checked;
        if (NewRound(v) == vkr::NewRoundByText(v)) return;
        if (++differ <= 5) first += vkr::FloatText15(v) + " ";
    }
    long checked = 0;
    long differ = 0;
    std::string first;
};

TEST(Rounding, QuickPathMatchesTextOnTaxProducts) {
    // Amount times every rate of the code data, as the rules compute taxes,
    // and the tax inside a tax-inclusive amount.
    const double rates[] = {5 / 100.0, 25 / 100.0,  15 / 100.0, 2 / 100.0,
                            1 / 100.0, 0.1 / 100.0, 3 / 100.0,  0.05};
    RoundingAgreement a;
    for (int amt = -2000; amt <= 600000; ++amt) {
        for (double r : rates)
            a.Check(amt * r);
        a.Check(amt / 1.05 * 0.05);
    }
    // Large amounts, in steps that reach every last digit pattern.
    for (long long amt = 999999999999LL - 300000; amt <= 999999999999LL; amt += 7)
        for (double r : rates)
            a.Check(static_cast<double>(amt) * r);
    EXPECT_EQ(a.differ, 0) << a.first;
    EXPECT_GT(a.checked, 5000000);
}

TEST(Rounding, QuickPathMatchesTextNearHalves) {
    // The neighbours of k + 0.5 and of the whole numbers at many magnitudes,
    // where the 15-digit text may round across the half.
    RoundingAgreement a;
    for (int e = -1; e <= 18; ++e) {
        const double base = std::pow(10.0, e);
        for (int k = 0; k < 40; ++k) {
            const double whole = std::floor(base) + k;
            for (double centre : {whole + 0.5, whole, whole + 1}) {
                double up = centre, down = centre;
                for (int step = 0; step < 300; ++step) {
                    a.Check(up);
                    a.Check(-up);
                    a.Check(down);
                    a.Check(-down);
                    up = std::nextafter(up, INFINITY);
                    down = std::nextafter(down, -INFINITY);
                }
                // and a little farther out, where the text keeps the half
                for (int m = 1; m <= 200; ++m) {
                    const double d = centre * 1e-16 * m;
                    a.Check(centre + d);
                    a.Check(centre - d);
                }
            }
        }
    }
    EXPECT_EQ(a.differ, 0) << a.first;
    EXPECT_GT(a.checked, 1000000);
}

TEST(Rounding, QuickPathMatchesTextOnRandomValues) {
    std::mt19937_64 gen(20240101);
    std::uniform_real_distribution<double> exponent(-8.0, 18.9);
    std::uniform_int_distribution<long long> cents(-100000000LL, 100000000LL);
    RoundingAgreement a;
    for (int i = 0; i < 1000000; ++i) {
        const double v = std::pow(10.0, exponent(gen));
        a.Check(i % 2 ? v : -v);
        a.Check(static_cast<double>(cents(gen)) / 100.0);
        // raw bit patterns: every sign, magnitude and fraction
        const std::uint64_t bits = gen();
        double b;
        std::memcpy(&b, &bits, sizeof b);
        if (std::isfinite(b) && std::fabs(b) < 9e18) a.Check(b);
    }
    EXPECT_EQ(a.differ, 0) << a.first;
    EXPECT_GT(a.checked, 2500000);
}

TEST(Rounding, NewRound28Truncates) {
    EXPECT_EQ(NewRound28(2.9), 2);
    EXPECT_EQ(NewRound28(-2.9), -2);
    EXPECT_EQ(NewRound28(-0.5), 0);
    EXPECT_EQ(NewRound28(7.0), 7);
}

TEST(Rounding, NoCreditRate) {
    EXPECT_EQ(FnGetnNoCreditRateOfYear(10, 80, 0, 10), 10);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(5, 5, 0, 0), 0);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(0, 0, 0, 10), 100);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(-5, 0, 3, 0), 100);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(100, 0, 1, -2), 0);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(2, 0, 1, 0), 33); // 33.3 truncated
    EXPECT_EQ(FnGetnNoCreditRateOfYear(1, 0, 2, 0), 66); // 66.6 truncated
    // an exact 29 % must not come out as 28 (29 / 100 * 100 is 28.999... in doubles)
    EXPECT_EQ(FnGetnNoCreditRateOfYear(71, 0, 29, 0), 29);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(50, 21, 20, 9), 29);
    EXPECT_EQ(FnGetnNoCreditRateOfYear(43, 0, 57, 0), 57);
}

TEST(Money, ListMoneyF) {
    using vkr::Currency;
    struct Case {
        std::int64_t raw; // ten-thousandths
        const char* want;
    } cases[] = {
        {0, "0"},
        {-10000000, "-1,000"},
        {12345600, "1,234.56"},
        {12345670000, "1,234,567"},
        {-12345000, "-1,234.5"},
        {9990000, "999"},
        {10000000, "1,000"},
        {5000, "0.5"},
        {-2500, "-0.25"},
        {123456, "12.3456"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        // exact at every size: a double holds no four decimals up here
        {4500000000000001, "450,000,000,000.0001"},
        {9223372036854775807, "922,337,203,685,477.5807"},
        {INT64_MIN, "-922,337,203,685,477.5808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListMoneyF(Currency::FromRaw(c.raw)), c.want) << c.raw;

    EXPECT_EQ(ListMoneyF(Currency::FromWhole(-922337203685477)), "-922,337,203,685,477");
    EXPECT_THROW(Currency::FromWhole(922337203685478), EConvertError);
}

// --- signed zoned decimal -------------------------------------------------------

TEST(Zoned, UnsignedReadsFields) {
    struct Case {
        const char* text;
        std::int64_t want;
    } cases[] = {
        {"000012345{", 123450},
        {"000012345E", 123455},
        {"000012345N", -123455},
        {"000000000}", 0},
        {"0012345", 12345}, // a plain last digit reads as unsigned
        {"123D", 1234},
        {"123M", -1234},
        {"12I", 129},
        {"12R", -129},
        {"A", 1},
        {"R", -9},
        {"{", 0},
        {"}", 0},
        {"I", 9},
        {"J", -1},
        {"", 0},
        {"5", 5}, // a single digit reads as itself
        {"X", 0},
        {"922337203685477580G", 9223372036854775807},
    };
    MessageCapture box;
    for (const Case& c : cases)
        EXPECT_EQ(unSigned(c.text), c.want) << c.text;
    EXPECT_TRUE(box.messages.empty());
}

TEST(Zoned, UnsignedRefusesNonNumbers) {
    const char* bad[] = {
        "00A2345{",              // a letter inside
        "12 {",                  // an inner blank
        "000012345X",            // last place is no digit and no sign character
        "0000000001 ",           // a trailing blank in the last place
        "922337203685477580H",   // too big for 64 bits
        "99999999999999999999{", // too long for 64 bits
        "--12{",
    };
    MessageCapture box;
    for (const char* s : bad) {
        try {
            unSigned(s);
            ADD_FAILURE() << "no error for " << s;
        } catch (const ERtnIniErr& e) {
            EXPECT_EQ(e.Message(), B5("資料內含\"") + s + B5("\":非數值資料型態！"));
        }
    }
    EXPECT_TRUE(box.messages.empty());
}

TEST(Zoned, UnsignedWarnsOnLooseNumbers) {
    struct Case {
        const char* text;
        std::int64_t want;
    } cases[] = {
        {"   12345{", 123450},                    // blanks in place of leading zeros
        {"-0001234", -1234},                      // a minus sign in front
        {"+123D", 1234},       {"         {", 0}, // blanks and a sign character only
        {"         5", 5},     {"          ", 0}, // a blank field
    };
    for (const Case& c : cases) {
        MessageCapture box;
        EXPECT_EQ(unSigned(c.text), c.want) << c.text;
        ASSERT_EQ(box.messages.size(), 1u) << c.text;
        EXPECT_EQ(box.messages[0],
                  B5("檔案內數值欄位: ") + c.text + B5(" ，含有非數值型態字元，請修正後再執行審核作業 !!"));
    }
}

TEST(Zoned, SignedFormChecks) {
    struct Case {
        const char* text;
        bool want;
    } cases[] = {
        {"", false},    {"{", false},  {"12{", true},  {"12 {", false}, {"0000000000", false}, {"123D", true},
        {"123M", true}, {"12}", true}, {"12S", false}, {"A2{", false},  {"1J", true},          {"1Z", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChkSignedStr(c.text), c.want) << c.text;
        EXPECT_EQ(unSigned_Chk(c.text), c.want) << c.text;
    }
}

TEST(Zoned, DeSignedWritesAndRoundTrips) {
    EXPECT_EQ(deSigned(0), "{");
    EXPECT_EQ(deSigned(123), "12C");
    EXPECT_EQ(deSigned(-10), "1}");
    EXPECT_EQ(deSigned(-5), "N");
    EXPECT_EQ(deSigned(-1234), "123M");
    EXPECT_EQ(deSigned(unSigned("123D")), "123D");
    EXPECT_EQ(deSigned(std::numeric_limits<std::int64_t>::min()), "922337203685477580Q");
    for (std::int64_t v : {std::int64_t{1}, std::int64_t{-1}, std::int64_t{99}, std::int64_t{-100},
                           std::int64_t{1234567890}, std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(unSigned(LPad(deSigned(v), 20, "0")), v) << v;
    }
}
