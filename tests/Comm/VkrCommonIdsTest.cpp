#include "Comm/ServicesContext.h"
#include "Comm/VkrCommon.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <gtest/gtest.h>

using vkr::B5;

namespace {

struct IdCase {
    const char* text;
    bool want;
};

} // namespace

TEST(Ids, Ban) {
    const IdCase cases[] = {
        {"10000009", true},  // S = 10
        {"10000470", true},  // S = 19, seventh digit 7: the product 28 may count as 1
        {"10000079", true},  // seventh digit 7 and S = 20 already
        {"10000007", false}, // S = 8
        {"10000008", false}, // S = 9 but the seventh digit is not 7
        {"10000070", false}, // seventh digit 7, S = 11
        // numbers issued since 2023: S divisible by 5 is enough
        {"10000004", true},  // S = 5
        {"10000073", true},  // seventh digit 7, S = 14: counted as 1 it gives 5
        {"10000072", false}, // seventh digit 7, S = 13 and 4
        {"10000006", false}, // S = 7
        {"1000000", false},  // seven digits
        {"100000009", false},
        {"1000000A", false},
        {" 1000009", false},
        {"", false},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(Verify_Ban(c.text), c.want) << c.text;
}

TEST(Ids, NationalIdentity) {
    const IdCase cases[] = {
        {"A100000001", true},   {"a100000001", true}, // the letter is taken as a capital
        {"B200000004", true},   {"A123456789", true},
        {"I100000003", true},                          // I has the code 34
        {"A123456788", false},  {"A300000001", false}, // second character neither 1 nor 2
        {"A10000000", false},                          // nine characters
        {"1100000001", false},  {"A1000000 1", false},
        {"A100000001  ", true}, // blanks of a fixed-width field after it
        {"A1000000011", false}, // an eleventh digit is not ignored
        {"A100000001X", false}, {"", false},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(Verify_IDN(c.text), c.want) << c.text;
}

TEST(Ids, ResidentCertificate) {
    const IdCase cases[] = {
        {"AC00000003", true}, // letter form, S = 20
        {"ac00000003", true},
        {"AC00000004", false},
        {"A100000001", false}, // second character must be a
                               // letter
        {"AC0000000X", false},
        // the form issued since 2021: a letter, 8 or 9, eight digits, with
        // the national identity number's check digit
        {"A800000005", true},
        {"a800000005", true},
        {"A900000007", true},
        {"A800000004", false}, // check digit
        {"A700000003", false}, // check digit holds, but the first digit is neither 8 nor 9
        {"A80000000X", false},
        {"19800101AB", true}, // date form: no check digit
        {"19800101ab", true},
        {"18491231AB", false}, // before 1850
        {"18500101AB", true},
        {"19800230AB", false}, // no such date
        {"20000229AB", true},
        {"19000229AB", false},
        {"19801301AB", false},
        {"19800101A1", false},
        {"1980010AB1", false},
        {"AC000000030", false}, // exactly ten characters
        {"AC0000000", false},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(Verify_FRG(c.text), c.want) << c.text;
}

TEST(Ids, BanOrPersonalNumber) {
    const IdCase cases[] = {
        {"10000009", true},   {"  10000009 ", true}, {"10000007", false},
        {"A123456789", true}, {"AC00000003", true}, // identity check fails, certificate check passes
        {"A800000005", true}, {"10000004", true},    {"19800101AB", true},
        {"100000009", false}, // nine characters: no check at all
        {"1234567", false},   {"", false},           {"A1234567890", false},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(Verify_BANIDN(c.text), c.want) << c.text;
}

TEST(Ids, InvoiceNumbers) {
    EXPECT_TRUE(ValidInvoiceNo("12345678"));
    EXPECT_FALSE(ValidInvoiceNo("1234567"));
    EXPECT_FALSE(ValidInvoiceNo("123456789"));
    EXPECT_FALSE(ValidInvoiceNo("1234567A"));
    EXPECT_FALSE(ValidInvoiceNo("1234 678"));

    std::string kind = "kk", no = "nn";
    EXPECT_TRUE(ConvertOtherToInvoice("AB12345678", kind, no));
    EXPECT_EQ(kind, "AB");
    EXPECT_EQ(no, "12345678");
    for (const char* bad : {"ab12345678", "AB1234567X", "AB1234567", "AB123456789", "A112345678"}) {
        kind = "kk";
        no = "nn";
        EXPECT_FALSE(ConvertOtherToInvoice(bad, kind, no)) << bad;
        EXPECT_EQ(kind, "kk") << bad;
        EXPECT_EQ(no, "nn") << bad;
    }
}

TEST(Ids, BillCheckCode) {
    EXPECT_EQ(BillCheckCode({"A1"}), "B"); // 10 + 1
    EXPECT_EQ(BillCheckCode({"a1"}), "B");
    EXPECT_EQ(BillCheckCode({"99", "99"}), "0"); // 36 mod 36
    EXPECT_EQ(BillCheckCode({" $%+-./"}), "X");  // 8 + 9 + 2 + 1 + 6 + 7 + 0 = 33
    EXPECT_EQ(BillCheckCode({}), "0");
    EXPECT_EQ(BillCheckCode(std::vector<std::string>{"Z", ""}), "Z");
    EXPECT_EQ(BillCheckCode({B5("中"), "1"}), "1"); // other bytes count 0
    // the texts are summed as one run of characters
    EXPECT_EQ(BillCheckCode({"0612", "AB34"}), BillCheckCode({"0612AB34"}));
}

TEST(Ids, PlateAndTelephone) {
    struct CarCase {
        const char* text;
        int want;
    } cars[] = {
        {"ABC-1234", 0},   {"abc-1234", 2},    {"ABC 1234", 1}, {"AB1", 1}, {"AB12", 0},
        {"ABCDE12345", 0}, {"ABCDE123456", 1}, {"ab c", 1}, // the invalid blank wins over the small letters
        {"1234-ab", 2},
    };
    for (const CarCase& c : cars)
        EXPECT_EQ(Verify_CarNo(c.text), c.want) << c.text;

    const IdCase tels[] = {
        {"(02)2345-6789#123", true}, {"02 2345", false},  {"", true},
        {"0223456789", true},        {"02-2345x", false},
    };
    for (const IdCase& c : tels)
        EXPECT_EQ(VerifyTEL(c.text), c.want) << c.text;
}

TEST(Ids, BanAndTaxRegistration) {
    std::vector<std::string> messages, logs;
    vkrtest::ScriptedInteraction ui;
    ui.OnMessage = [&](const vkr::MessageRequest& r) {
        messages.push_back(r.Text);
        return mrOk;
    };
    vkr::ServicesContext ctx(ui);
    ctx.Log = [&](const std::string& m) { logs.push_back(m); };

    const TArrayString bans = {"10000009", "10000470", "10000009"};
    const TArrayString losns = {"111111111", "222222222", "333333333"};
    EXPECT_TRUE(ChkLosnByBan("10000470", "222222222", bans, losns));
    EXPECT_FALSE(ChkLosnByBan("10000470", "111111111", bans, losns));
    EXPECT_TRUE(ChkLosnByBan("10000009", "111111111", bans, losns)); // the first entry of the BAN counts
    EXPECT_FALSE(ChkLosnByBan("10000009", "333333333", bans, losns));
    EXPECT_FALSE(ChkLosnByBan("12345675", "111111111", bans, losns));
    EXPECT_FALSE(ChkLosnByBan("", "", {}, {}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(logs.empty());

    EXPECT_FALSE(ChkLosnByBan("10000009", "111111111", {"10000009", "10000470"}, {"111111111"}));
    EXPECT_EQ(messages, std::vector<std::string>{B5("統編與稅籍筆數不合！")});
    EXPECT_EQ(logs, std::vector<std::string>{B5("統編與稅籍筆數不合！Ban, Losn=10000009,111111111")});
}

TEST(Ids, CountyCodes) {
    EXPECT_EQ(ChangeHSN_CD("L"), "B");
    EXPECT_EQ(ChangeHSN_CD("R"), "D");
    EXPECT_EQ(ChangeHSN_CD("S"), "E");
    EXPECT_EQ(ChangeHSN_CD("A"), "A");
    EXPECT_EQ(ChangeHSN_CD("L12"), "B"); // the whole code becomes the one letter
    EXPECT_EQ(ChangeHSN_CD("A12"), "A12");
    EXPECT_EQ(ChangeHSN_CD(" "), " ");
    EXPECT_EQ(ChangeHSN_CD(""), "");
}
