// Variant conversion, Base64 line layout, hexadecimal and the status texts.
#include "native/signing/Conversions.h"

#include <gtest/gtest.h>

namespace {

using vkr::com::Variant;
using vsc::Bytes;

// Checks the conversions the signing code relies on: variants to bytes, bytes to Base64 and back,
// bytes to hexadecimal, and status codes to text. Most tests walk a table of inputs and wanted
// results, while the line layout is checked by lengths and positions. Ascii narrows each UTF-16
// unit to one char, which is correct only for plain ASCII such as Base64 output.
std::string Ascii(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

TEST(ConversionsTest, VariantsToBytes) {
    Variant text = Variant::Text(u"abc");
    Variant ints;
    ints.vt = vkr::com::VT_ARRAY | vkr::com::VT_I4;
    // Only the low byte of each integer counts: 0x161 gives 0x61, and -157 is 0xFFFFFF63 in 32
    // bits, giving 0x63.
    ints.ints = {0x161, 0x62, -157};
    Variant mixed;
    mixed.vt = vkr::com::VT_ARRAY | vkr::com::VT_VARIANT;
    mixed.items = {Variant::Int(0x61, vkr::com::VT_I2), Variant::Int(0x162),
                   Variant::Int(0x63, vkr::com::VT_UI1)};
    Variant zh = Variant::Text(u"\u7a05");
    struct Case {
        const char* Name;
        Variant V;
        Bytes Want;
    } cases[] = {
        {"string as UTF-8", text, {0x61, 0x62, 0x63}},
        {"non-ASCII string as UTF-8", zh, {0xE7, 0xA8, 0x85}},
        {"reference to a string", Variant::Ref(text), {0x61, 0x62, 0x63}},
        {"byte array", Variant::Bytes(Bytes{1, 2, 255}), {1, 2, 255}},
        {"low bytes of integers", ints, {0x61, 0x62, 0x63}},
        {"array of numeric variants", mixed, {0x61, 0x62, 0x63}},
        {"empty", Variant::Empty(), {}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(vsc::CONVTARRAYUI1(c.V, out), 0u) << c.Name;
        EXPECT_EQ(out, c.Want) << c.Name;
    }
    Variant bad;
    bad.vt = vkr::com::VT_ARRAY | vkr::com::VT_VARIANT;
    // A string is accepted on its own but not as an element of an array, and one such element
    // fails the whole conversion.
    bad.items = {Variant::Text(u"a")};
    // The 9 is there to show that a failed conversion clears the output.
    Bytes out{9};
    EXPECT_EQ(vsc::CONVTARRAYUI1(bad, out), 0x8004F011u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(vsc::CONVTARRAYUI1(Variant::Int(5), out), 0x8004F011u);
    EXPECT_EQ(vsc::Hex(Bytes{0x61, 0x62, 0x63, 0x0F}), "6162630F");
}

TEST(ConversionsTest, Base64LineLayout) {
    EXPECT_EQ(Ascii(vsc::Base64::Encode(Bytes{'a', 'b', 'c'})), "YWJj");
    // 57 bytes make 76 characters, less than a full line of 80, so no line break appears.
    std::string e57 = Ascii(vsc::Base64::Encode(Bytes(57, 0x41)));
    EXPECT_EQ(e57.size(), 76u);
    EXPECT_EQ(e57.find('\r'), std::string::npos);
    // 60 bytes fill exactly 80 characters, and the full line gets its break even though nothing
    // follows it.
    std::string e60 = Ascii(vsc::Base64::Encode(Bytes(60, 0x41)));
    EXPECT_EQ(e60.size(), 82u);
    EXPECT_EQ(e60.substr(80), "\r\n");
    // 61 bytes make 84 characters plus one break, 86 in all, with the last group at 82 to 85.
    std::string e61 = Ascii(vsc::Base64::Encode(Bytes(61, 0x41)));
    EXPECT_EQ(e61.size(), 86u);
    EXPECT_EQ(e61.substr(80, 2), "\r\n");
    EXPECT_EQ(e61.substr(84), "==");
    // 300 bytes make 400 characters, five full lines with two characters of break each, hence 410.
    std::string e300 = Ascii(vsc::Base64::Encode(Bytes(300, 7)));
    ASSERT_EQ(e300.size(), 410u);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(e300.substr(k * 82 - 2, 2), "\r\n") << k;
    EXPECT_EQ(vsc::Base64::Decode(e300), Bytes(300, 7));
}

TEST(ConversionsTest, Base64Decoding) {
    struct Case {
        const char* Text;
        Bytes Want;
    } cases[] = {
        {"YWJj", {'a', 'b', 'c'}},
        {"YW\r\nJj", {'a', 'b', 'c'}},
        {"-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n", {'a', 'b', 'c'}},
        {"YWI=YWJj", {'a', 'b'}}, // stops at "="
        {"YW$j", {}},             // outside the alphabet
        {"YWJjZ", {}},            // one character too many
    };
    // Malformed text yields no bytes at all, not the part decoded before the fault.
    for (const Case& c : cases)
        EXPECT_EQ(vsc::Base64::Decode(c.Text), c.Want) << c.Text;
}

TEST(ConversionsTest, StatusTextsInBothLanguages) {
    struct Case {
        std::uint32_t Code;
        const char* En;
        const char* Zh;
    } cases[] = {
        {0xA0, "PIN/SOPIN error.", "PIN錯誤"},
        {0x63C2, "PIN error, 2 more chances left.", "PIN碼驗證錯誤,剩2機會"},
        {0x63C3, "PIN erorr, 3 more chances left.", "PIN碼驗證錯誤,剩3機會"},
        {0x86101001, "wrong to-be-signed data format.", "待簽資料輸入格式錯誤"},
        {0x84000002, "Input is not certificate.", "輸入並不是憑證資料"},
        {0x89A00011, "CryptGetHashParam error.", "執行CryptGetHashParam讀取HP_HASHVAL時失敗"},
    };
    // 0x409 selects English; 0x404 and also 0x401 get the Chinese text.
    for (const Case& c : cases) {
        EXPECT_EQ(vsc::ErrorText(c.Code, 0x409), c.En);
        EXPECT_EQ(vsc::ErrorText(c.Code, 0x404), c.Zh);
        EXPECT_EQ(vsc::ErrorText(c.Code, 0x401), c.Zh);
    }
    EXPECT_EQ(vsc::ErrorText(0x12345, 0x409), "");
}

} // namespace
