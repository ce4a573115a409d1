// The hand-over records' layouts and the small media readers, on plain
// values and scratch files.

#include "check/filing/FilingRecords.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "components/kdb/Crc32calc.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

namespace {

using chk::TFilingLayout;
using chk::TFilingRecord;
using vkr::B5;

// Checks the fixed-length hand-over records, the small readers of media files, the file
// fingerprint and the payment code tables without running a filing job. Records are filled by
// field name and read back either as one field or at byte offsets of the whole text, so a moved
// field shows up. The file readers work on scratch files and are also given a missing file, which
// must give a plain result and not an error.
TEST(FilingRecords, LayoutsHaveTheirLengthsAndStartEmpty) {
    struct Case {
        TFilingLayout kind;
        unsigned length;
    } cases[] = {{TFilingLayout::PKT, 345},
                 {TFilingLayout::PAY, 74},
                 {TFilingLayout::BAN, 240},
                 {TFilingLayout::TAC, 311},
                 {TFilingLayout::RGD, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(chk::FilingRecordLength(c.kind), c.length);
        EXPECT_EQ(TFilingRecord(c.kind).Text().size(), c.length);
    }
    // Number fields start as zeros, text fields as blanks.
    TFilingRecord pay(TFilingLayout::PAY);
    EXPECT_EQ(pay.Raw("BANK_PAY_AMT"), "000000000000");
    EXPECT_EQ(pay.Raw("BANK_ACCOUNT"), std::string(30, ' '));
}

TEST(FilingRecords, FieldsFillAndCutByBytes) {
    TFilingRecord pkt(TFilingLayout::PKT);
    pkt.Set("P_S_ITEM_NUMS", "42");
    // Numbers fill up with zeros on the left: 42 in an eight-byte field is 00000042.
    EXPECT_EQ(pkt.Raw("P_S_ITEM_NUMS"), "00000042");
    // A longer value keeps its first bytes, numbers too.
    pkt.Set("ADJU_TAX_NUMS", "123");
    EXPECT_EQ(pkt.Raw("ADJU_TAX_NUMS"), "12");
    // A Big5 name is cut at the field's byte width, even inside a character.
    const std::string name = B5("一二三四五六七八九十一二三四五六"); // 32 bytes
    pkt.Set("AGENT_NM_X30", name);
    // Sixteen two-byte characters make 32 bytes; the 30-byte field keeps the first fifteen of
    // them.
    EXPECT_EQ(pkt.Raw("AGENT_NM_X30"), name.substr(0, 30));
    TFilingRecord tac(TFilingLayout::TAC);
    tac.Set("AGENT_HSNCD", "A");
    EXPECT_EQ(tac.Text().substr(70, 1), "A");
    // An unknown field name must throw, or a value would be lost without notice.
    EXPECT_THROW(pkt.Set("NO_SUCH_FIELD", "x"), Exception);
    // The declarant block lies in the order the upload program reads.
    pkt.Set("DECLNT_TEL_NO", "12345678");
    pkt.Set("DECLNT_CER", "CER");
    // Offsets count from zero: the number fills bytes 221 to 228, and DECLNT_CER begins at 237,
    // eight bytes further on.
    EXPECT_EQ(pkt.Text().substr(221, 8), "12345678");
    EXPECT_EQ(pkt.Text().substr(237, 3), "CER");
}

TEST(FilingRecords, ZeroRateListWithoutData) {
    vkrtest::TempFolder tmp("filing");
    const std::string f = tmp.Path() + "/x.T02";
    struct Case {
        std::string content;
        bool noData;
    } cases[] = {
        {"", true},
        {"   \r\n" + B5("　　") + "  \r\n", true},
        {"  \r\n" + B5("　甲") + "\r\n", false},
        {std::string(83, '0') + "\r\n", false},
    };
    // Blanks, line ends and the two-byte Big5 space count as no data; one other character on a
    // line makes it data.
    for (const Case& c : cases) {
        vkrtest::WriteAll(f, c.content);
        EXPECT_EQ(chk::FnChkZtxHasNoData(f), c.noData) << c.content;
    }
    EXPECT_TRUE(chk::FnChkZtxHasNoData(tmp.Path() + "/missing.T02"));
    // Counted by lines, whatever the record length.
    vkrtest::WriteAll(tmp.Path() + "/12345675.T02",
                      std::string(83, '1') + "\r\n" + std::string(83, '2') + "\r\n");
    EXPECT_EQ(chk::GetZTXCount(tmp.Path() + "/", "12345675"), 2);
    EXPECT_EQ(chk::GetZTXCount(tmp.Path() + "/", "04595257"), 0);
}

TEST(FilingRecords, SelectedReturnRecord) {
    vkrtest::TempFolder tmp("filing");
    const std::string f = tmp.Path() + "/r.TET";
    const auto line = [](char mk, char hsn) {
        std::string l(1266, '0');
        // Index 39 is column 40 and index 1074 is column 1075 of the 1,266-byte record, the places
        // where SelectReturnRecord must find the mark and the code.
        l[39] = mk;
        l[1074] = hsn;
        return l + "\r\n";
    };
    vkrtest::WriteAll(f, line('2', 'A'));
    EXPECT_EQ(chk::SelectReturnRecord(f).HSN_CD, "A");
    vkrtest::WriteAll(f, line('2', 'A') + line('1', 'B') + line('0', 'C'));
    // The record marked 1 wins although it is neither the first nor the last; a lone record marked
    // 2 was accepted above.
    EXPECT_EQ(chk::SelectReturnRecord(f).HSN_CD, "B");
    EXPECT_FALSE(chk::SelectReturnRecord(tmp.Path() + "/none.TET").Found);
}

TEST(FilingRecords, FingerprintOfMissingAndEmptyFiles) {
    vkrtest::TempFolder tmp("filing");
    const std::string f = tmp.Path() + "/a.TXT";
    EXPECT_EQ(chk::FileFingerprint(f), "00000000");
    // The second argument is the answer for a missing file and replaces the eight zeros.
    EXPECT_EQ(chk::FileFingerprint(f, ""), "");
    vkrtest::WriteAll(f, "");
    EXPECT_EQ(chk::FileFingerprint(f), "00000000");
    vkrtest::WriteAll(f, "abc\r\n");
    TCRC32Calc crc;
    EXPECT_EQ(chk::FileFingerprint(f), crc.CalcFileByName(f));
}

TEST(FilingRecords, WholeFileWriteLeavesNoTail) {
    vkrtest::TempFolder tmp("filing");
    const std::string f = tmp.Path() + "/1.RGD";
    vkrtest::WriteAll(f, std::string(44, 'X'));
    // Writing 30 bytes over 44 without cutting the file would leave 14 X at the end.
    vkr::WriteMediaFile(f, std::string(30, 'Y'));
    EXPECT_EQ(vkrtest::ReadAll(f), std::string(30, 'Y'));
}

TEST(FilingRecords, PaymentCodeTables) {
    EXPECT_EQ(chk::OrgIDOf("a"), "05");
    EXPECT_EQ(chk::OrgIDOf("A"), "05");
    EXPECT_EQ(chk::OrgIDOf("Y"), "");
    EXPECT_EQ(chk::OrgIDOf("Z"), "01");
    EXPECT_EQ(chk::OrgIDOf("S"), "83");
    EXPECT_EQ(chk::PayTypeOf("1"), "15252");
    EXPECT_EQ(chk::PayTypeOf("2"), "");
    EXPECT_EQ(chk::PayTypeOf("3"), "15254");
    EXPECT_EQ(chk::PayTypeOf("4"), "15255");
}

} // namespace
