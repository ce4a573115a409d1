#include "platform/core/Big5.h"

#include <QString>
#include <gtest/gtest.h>

using namespace vkr;

TEST(Big5, RoundTripsChineseAndWidthForms) {
    struct Case {
        const char* utf8;
        const char* big5;
    } cases[] = {
        {"中文", "\xA4\xA4\xA4\xE5"},
        {"營業人", "\xC0\xE7\xB7\x7E\xA4\x48"},
        {"ABC123", "ABC123"},
        {"ＡＢＣ１２３", "\xA2\xCF\xA2\xD0\xA2\xD1\xA2\xB0\xA2\xB1\xA2\xB2"}, // full-width forms
        {"統一編號：12345675", "\xB2\xCE\xA4\x40\xBD\x73\xB8\xB9\xA1\x47" "12345675"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToBig5(c.utf8), c.big5) << c.utf8;
        EXPECT_EQ(Big5ToUtf8(c.big5), c.utf8) << c.utf8;
        EXPECT_EQ(QStringToBig5(Big5ToQString(c.big5)), c.big5) << c.utf8;
        EXPECT_EQ(Big5ToQString(c.big5), QString::fromUtf8(c.utf8));
    }
}

TEST(Big5, WindowsExtensionsAreMapped) {
    // code page 950 maps the box-drawing extension row 0xF9F9..
    EXPECT_EQ(Big5ToUtf8("\xF9\xF9"), "═");
}

TEST(Big5, UnmappableInputHasDefinedResult) {
    // a lone lead byte at the end: U+FFFD, and the rest is kept
    EXPECT_EQ(Big5ToUtf8("AB\xA4"), "AB\xEF\xBF\xBD");
    // a lead byte cut from its trail byte in the middle
    EXPECT_EQ(Big5ToUtf8("\xA4\xA4\xA4" "0Z"), "中\xEF\xBF\xBD" "0Z");
    // characters outside code page 950 become '?'
    EXPECT_EQ(Utf8ToBig5("A😀B"), "A?B");
    EXPECT_EQ(Utf8ToBig5("A\xE4\xB8"), "A??"); // broken UTF-8 sequence
}

TEST(Big5, LeadAndTrailBytes) {
    EXPECT_TRUE(IsBig5LeadByte(0x81));
    EXPECT_TRUE(IsBig5LeadByte(0xFE));
    EXPECT_FALSE(IsBig5LeadByte(0x80));
    EXPECT_FALSE(IsBig5LeadByte(0xFF));
    EXPECT_FALSE(IsBig5LeadByte('A'));

    std::string s = "A\xA4\xA4" "B\xA4\xE5";
    EXPECT_FALSE(IsBig5TrailAt(s, 0));
    EXPECT_FALSE(IsBig5TrailAt(s, 1));
    EXPECT_TRUE(IsBig5TrailAt(s, 2));
    EXPECT_FALSE(IsBig5TrailAt(s, 3));
    EXPECT_TRUE(IsBig5TrailAt(s, 5));
    // a trail byte in the range of lead bytes is still a trail byte
    std::string t = "\xA4\xA4\xA4\xA4";
    EXPECT_FALSE(IsBig5TrailAt(t, 2));
    EXPECT_TRUE(IsBig5TrailAt(t, 3));
}

TEST(Big5, PrefixNeverCutsACharacter) {
    std::string s = "A\xA4\xA4\xA4\xE5";
    EXPECT_EQ(Big5Prefix(s, 0), "");
    EXPECT_EQ(Big5Prefix(s, 1), "A");
    EXPECT_EQ(Big5Prefix(s, 2), "A");
    EXPECT_EQ(Big5Prefix(s, 3), "A\xA4\xA4");
    EXPECT_EQ(Big5Prefix(s, 4), "A\xA4\xA4");
    EXPECT_EQ(Big5Prefix(s, 5), s);
    EXPECT_EQ(Big5Prefix(s, 99), s);
}
