/*
 * Checks the functions that turn receipt and slip fields into printed text, without drawing a
 * report. Small helpers wrap field maps in the receipt or slip layout, and the results are
 * compared with exact strings. Years are counted in the Republic of China calendar, the western
 * year less 1911, so 2018 is 107. Bad input is covered as well, since some functions throw on it
 * and others fall back to a blank or zero.
 */
#include "ReceiptFixture.h"
#include "entry/shell/DmFixture.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/vkrDMLookups.h"
#include "receipts/ReceiptTexts.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;
using vkr::FixedRecord;

// The map names just the fields a test depends on; the layout must match the builder, so receipts
// and slips have a helper each.
FixedRecord R(const std::map<std::string, std::string>& v) {
    return FixedRecord(&vkr::ReceiptLayout(), rctest::Receipt(v));
}
FixedRecord S(const std::map<std::string, std::string>& v) {
    return FixedRecord(&vkr::SlipLayout(), rctest::Slip(v));
}
using rctest::Day;

// Gives a test the data module's tables, which the county names are looked up in. Tests that use
// plain TEST run without that setup.
class Texts : public dmtest::DataModule {};

TEST(SlipBarcodes, TextsAndCheckCharacter) {
    std::string b[3];
    vkr::SlipBarcodeTexts("1070415 ", "A", "451234567", "12345678", "10703", "401", "0000012345", b);
    // Barcode 1 starts with the due date less its first digit: 1070415 gives 070415.
    EXPECT_EQ(b[0], "0704156AE");
    EXPECT_EQ(b[1], "A450012345678070300");
    // The period loses its first digit too: 10703 appears as 0703 behind the taxpayer number.
    EXPECT_EQ(b[2], "4011P0000012345");
    EXPECT_EQ(b[1].size(), 19u);
    EXPECT_EQ(b[2].size(), 15u);
    // The check character is worked out over all three texts while the third is still 14
    // characters long. It then goes in after 4011, which makes 4011P0000012345 with 15 characters.
    // A change in any of the three texts can therefore change barcode 3.
    EXPECT_EQ(BillCheckCode({"0704156AE", "A450012345678070300", "40110000012345"}), "P");
}

TEST_F(Texts, SlipFromBothRecords) {
    const FixedRecord receipt =
        R({{"HSN_CD", "S"}, {"DATA_TP", "3"}, {"VAT_FLG_MODE", "1"}, {"FLG_DATE", "1070320101010"}});
    const FixedRecord slip = S({{"DATA_YYMM_X5", "10704"},
                                {"BAN", "12345678"},
                                {"VAT_LOSN_X9", "451234567"},
                                {"FLG_TAX_N10", "0000012345"},
                                {"DUEDATE", "1070516D"}});
    const vkr::SlipTexts s = vkr::BuildSlip(receipt, slip, Day(2018, 4, 20));
    EXPECT_EQ(s.CTName, B5("高雄縣"));
    // The authority line uses the county the code stands for since the merger.
    EXPECT_EQ(s.TaxArea,
              vkr::MinistryName() + FnGetOrgNewNMFrom2013(FnStartOrgNewName(gDATAYM, "20180420"), "E", 0));
    EXPECT_EQ(s.HSN_CD, "S");
    // Leading zeros go, but no thousands separator is added at this stage; the printed page shows
    // 12,345.
    EXPECT_EQ(s.FLG_TAX, "12345");
    EXPECT_EQ(s.ReportTitle, B5("營業稅繳款書(403)"));
    EXPECT_EQ(s.Title, B5("(403一般稅額計算－兼營免稅、特種稅額計算營業人使用)"));
    // The printed deadline and barcode 1 carry the same day.
    EXPECT_EQ(s.DUE_DATE, B5("107年05月16日"));
    EXPECT_EQ(s.Barcode[0], "0705166AE");
    // The D in the eighth place of DUEDATE makes the slip overdue, not a comparison of dates: the
    // run date, 20 April, is before the deadline of 16 May in both cases.
    EXPECT_TRUE(s.Overdue);
    EXPECT_FALSE(
        vkr::BuildSlip(receipt, S({{"FLG_TAX_N10", "0000000001"}, {"DUEDATE", "1070516"}}), Day(2018, 4, 20))
            .Overdue);
    EXPECT_THROW(vkr::BuildSlip(receipt, S({{"FLG_TAX_N10", "00001A2345"}}), Day(2018, 4, 20)),
                 EConvertError);
}

TEST(ReceiptTexts, PeriodsAndDeadlines) {
    EXPECT_EQ(vkr::PeriodText("10202", "1", "      "), B5("102 年 01 － 02 月"));
    // The third argument is padding that goes in front of a single month; a two-month period
    // ignores it.
    EXPECT_EQ(vkr::PeriodText("10203", "2", "      "), B5("      102 年 03 月"));
    EXPECT_EQ(vkr::PeriodText("10704", "1", "    "), B5("107 年 03 － 04 月"));
    EXPECT_THROW(vkr::PeriodText("102 x", "1", ""), EConvertError);
    EXPECT_EQ(vkr::NoticeDeadline("10712"), B5("108 年 01 月 15 日"));
    EXPECT_EQ(vkr::NoticeDeadline("10703"), B5("107 年 04 月 15 日"));
    // In mode 1 either month of a pair gives the whole pair, so 03 and 04 both become 03－04. A
    // blank month passes through unchanged here, while PeriodText throws on a month it cannot
    // read.
    struct M {
        const char *mode, *month, *out;
    } months[] = {{"1", "04", "03－04"}, {"1", "03", "03－04"}, {"2", "04", "04"}, {"1", "  ", "  "}};
    for (const M& m : months)
        EXPECT_EQ(vkr::FnGetMonthByVAT_FLG_Mode(m.mode, m.month), B5(m.out)) << m.mode << m.month;
}

TEST(ReceiptTexts, DatesAndNumbers) {
    // The leading zero of a two-digit year becomes a space, so the text keeps its width.
    EXPECT_EQ(vkr::FilingDateText("0930323"), B5(" 93年03月23日"));
    EXPECT_EQ(vkr::ChangeDateText("1130305101112", true), B5("113年03月05日 10:11:12 "));
    EXPECT_EQ(vkr::ChangeDateText("1130305101112", false), B5("113年03月05日 10:11:12"));
    EXPECT_EQ(vkr::StampDateText("1130305101112"), "113.03.05");
    EXPECT_THROW(vkr::FilingDateText("   0323"), EConvertError);
    EXPECT_EQ(vkr::PrintDateText(Day(2024, 3, 5)), B5("113年03月05日"));
    EXPECT_EQ(vkr::NoticePrintDateText(Day(2018, 2, 15)), B5("107 年 02 月 15 日"));
    // The last character carries digit and sign: D is +4, { is +0 and } is -0, so 00000001234} is
    // -12,340. An all-blank amount stays empty, which keeps it apart from a real zero.
    struct A {
        const char *in, *out;
    } amounts[] = {
        {"00000000123D", "1,234"}, {"00000000000{", "0"}, {"            ", ""}, {"00000001234}", "-12,340"}};
    for (const A& a : amounts)
        EXPECT_EQ(vkr::ReceiptAmount(a.in), a.out) << a.in;
    EXPECT_EQ(vkr::ReceiptCount("00001234"), "1,234");
    // A count that is not a number falls back to 0, whereas ReceiptNumberField throws on blanks.
    // The two cannot be exchanged without changing how bad data shows up.
    EXPECT_EQ(vkr::ReceiptCount("12a"), "0");
    EXPECT_EQ(vkr::ReceiptNumberField("002"), "2");
    EXPECT_THROW(vkr::ReceiptNumberField("   "), EConvertError);
}

TEST(ReceiptTexts, ReceiptNumberByConsolidationMark) {
    const std::map<std::string, std::string> base = {
        {"HSN_CD", "A"}, {"BAN", "12345678"}, {"DATA_YYMM_X5", "10703"}, {"CHECK_CODE", "ABCDEVWXYZ"}};
    auto with = [&](const char* mk) {
        auto v = base;
        v["TOTAL_PAID_MK"] = mk;
        return vkr::ReceiptNo(R(v));
    };
    // The number is county code, taxpayer number, period and five check characters, 1 + 8 + 5 + 5
    // = 19. Only mark 1 takes the second half of CHECK_CODE.
    EXPECT_EQ(with("0"), "A1234567810703ABCDE");
    EXPECT_EQ(with("2"), "A1234567810703ABCDE");
    EXPECT_EQ(with("1"), "A1234567810703VWXYZ");
}

TEST(ReceiptTexts, DeclarantAndPaidTax) {
    const vkr::DeclarantRow self = vkr::Declarant(R({{"DECL_MK", "1"},
                                                     {"DECLNT", B5("王大明")},
                                                     {"DECLNT_TEL_AREA_NO", "02"},
                                                     {"DECLNT_TEL_NO", "23456789"}}),
                                                  " #");
    EXPECT_TRUE(self.SelfFiled);
    EXPECT_EQ(self.Id, "");
    // The extension separator passed by the caller appears only when there is an extension, as for
    // the agent below.
    EXPECT_EQ(self.Phone, "02-23456789");
    const vkr::DeclarantRow agent = vkr::Declarant(R({{"DECL_MK", "2"},
                                                      {"DECLNT_IDN", "A123456789"},
                                                      {"DECLNT_TEL_AREA_NO", "02"},
                                                      {"DECLNT_TEL_NO", "2345"},
                                                      {"DECLNT_TEL_EXT_NO", "12"},
                                                      {"DECLNT_CER", B5("北市稅登字第1234號")}}),
                                                   "#");
    EXPECT_FALSE(agent.SelfFiled);
    // The last four characters of the agent's identity number are masked. In the registration the
    // whole number between 第 and 號 shrinks to one full-width star, and a text without that pair is
    // returned unchanged.
    EXPECT_EQ(agent.Id, "A12345****");
    EXPECT_EQ(agent.Phone, "02-2345#12");
    EXPECT_EQ(agent.Registration, B5("北市稅登字第＊號"));
    EXPECT_EQ(vkr::MaskRegistration(B5("登錄字1234")), B5("登錄字1234"));

    // The same stored amount is used in each row, so ID_TP alone decides the result: C in either
    // case gives a sentence without a unit, W gives 0 whatever was stored, and X gives the amount.
    struct P {
        const char* id;
        const char* value;
        const char* unit;
    } paid[] = {{"C", "依實際繳款金額為準", ""},
                {"c", "依實際繳款金額為準", ""},
                {"W", "0", "元"},
                {"X", "1,234", "元"}};
    for (const P& p : paid) {
        std::string v, u;
        vkr::PaidTaxText(R({{"ID_TP", p.id}, {"PAID_TAX_N10", "00000000123D"}}), v, u);
        EXPECT_EQ(v, B5(p.value)) << p.id;
        EXPECT_EQ(u, B5(p.unit)) << p.id;
    }
}

TEST_F(Texts, CountyNames) {
    EXPECT_EQ(vkr::CountyText("L"), B5("台中縣"));
    EXPECT_EQ(vkr::CountyText("R"), B5("台南縣"));
    EXPECT_EQ(vkr::CountyText("A"), GetDESCByID("CT", "A"));
    // Without this check the comparison above would also pass if both lookups came back empty.
    EXPECT_NE(vkr::CountyText("A"), "");
    // A county the code table lacks prints nothing rather than "null".
    EXPECT_EQ(vkr::CountyText("9"), "");
}

TEST(ReceiptTexts, MinistryNameIsASetting) {
    EXPECT_EQ(vkr::MinistryName(), "Velmora");
    // The setting is read at each call, so a change takes effect at once. It has to be removed
    // again because the environment is shared by later tests in the same process. The first check
    // relies on the variable being unset at the start.
    setenv("VKR_MINISTRY_NAME", "Other", 1);
    EXPECT_EQ(vkr::MinistryName(), "Other");
    unsetenv("VKR_MINISTRY_NAME");
}

} // namespace
