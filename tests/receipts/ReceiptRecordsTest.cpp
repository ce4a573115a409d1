/*
 * Pins down the fixed-width receipt and slip records and the reading of Base64 files into them.
 * The tests work upwards from field widths and positions, through the conversion of older lines,
 * to whole files that are decoded, split into lines and checked for length. Well-formed receipts
 * come from the fixture's builder, which follows the layout, while lines of a wrong length are
 * plain runs of one character. Files that cannot be used must raise EReceiptFileError.
 */
#include "ReceiptFixture.h"
#include "TempFolder.h"

#include "platform/core/Big5.h"
#include "receipts/ReceiptRecords.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vkr::FixedRecord;

TEST(ReceiptLayouts, FieldsFollowEachOtherToTheRecordLength) {
    int pos = 1;
    for (const auto& f : vkr::ReceiptLayout())
        pos += f.Width;
    EXPECT_EQ(pos - 1, 1448);
    EXPECT_EQ(vkr::ReceiptLayout().size(), 143u);
    pos = 1;
    for (const auto& f : vkr::SlipLayout())
        pos += f.Width;
    EXPECT_EQ(pos - 1, 52);
    const FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt({}));
    // Fixed positions catch a width moved from one field to another, which would leave the total
    // unchanged.
    EXPECT_EQ(r.Start("FLG_TAX_S10"), 1000);
    EXPECT_EQ(r.Start("DECL_MK"), 1082);
    EXPECT_EQ(r.Start("PAID_TAX_N10"), 1274);
    EXPECT_EQ(r.Start("AUC_APLY_NUMS"), 1439);
}

TEST(ReceiptLayouts, FillIsRemovedByAlignment) {
    // BAN is filled with a blank on the right, ADJU_TAX_NUMS with a zero on the left. Raw keeps
    // the fill and Str removes it from that side.
    const FixedRecord r(
        &vkr::ReceiptLayout(),
        rctest::Receipt({{"BAN", "1234567"}, {"ADJU_TAX_NUMS", "3"}, {"SP_BK_5_AMT", "120"}}));
    EXPECT_EQ(r.Raw("BAN"), "1234567 ");
    EXPECT_EQ(r.Str("BAN"), "1234567");
    EXPECT_EQ(r.Raw("ADJU_TAX_NUMS"), "03");
    EXPECT_EQ(r.Str("ADJU_TAX_NUMS"), "3");
    EXPECT_EQ(r.Str("SP_BK_5_AMT"), "120");
}

TEST(ReceiptLines, OlderLayoutsAreBroughtToTheCurrentLength) {
    // The oldest layout: characters 20-23 hold a four-character period.
    std::string oldest(1236, 'x');
    oldest.replace(19, 4, "9912");
    std::string line = oldest;
    ASSERT_TRUE(vkr::NormaliseReceiptLine(line));
    // The period gains a leading zero, 185 blanks go in at offset 1081 and 24 zeros at the end:
    // 1236 + 1 + 185 + 24 = 1446.
    ASSERT_EQ(line.size(), 1446u);
    const FixedRecord r(&vkr::ReceiptLayout(), line);
    EXPECT_EQ(r.Raw("DATA_YYMM_X5"), "09912");
    // Offset 1081 is the start of DECL_MK, position 1082 when counted from 1.
    EXPECT_EQ(line.substr(1081, 185), std::string(185, ' '));
    EXPECT_EQ(line.substr(1422), std::string(24, '0'));
    // The old tail moves by the added zero and the blanks: 1080 + 1 + 185 = 1266.
    EXPECT_EQ(line.substr(1266, 156), oldest.substr(1080, 156));

    struct Case {
        size_t length;
        bool accepted;
        size_t after;
    } cases[] = {
        {1422, true, 1446},                                            // the middle layout: 24 zeros appended
        {1446, true, 1446},                                            // current: unchanged
        {1400, false, 1400}, {1410, false, 1410}, {1423, false, 1423}, // fit no layout
        {1424, true, 1424}, // longer lines are left for the length check
    };
    for (const Case& c : cases) {
        std::string l(c.length, '1');
        const std::string before = l;
        EXPECT_EQ(vkr::NormaliseReceiptLine(l), c.accepted) << c.length;
        EXPECT_EQ(l.size(), c.after) << c.length;
        // The original characters must survive in each case, including the lines that are refused.
        EXPECT_EQ(l.substr(0, c.length), before) << c.length;
    }
}

TEST(ReceiptFiles, DecodeIntoRecordsInFileOrder) {
    vkrtest::TempFolder dir;
    const std::string f = dir.Path() + "/1234567810803.b64";
    const std::string a = rctest::Receipt({{"BAN", "12345678"}, {"DATA_TP", "1"}});
    // Cut to 1422 characters, this is a line of the middle layout, which the reader has to extend.
    std::string mid = rctest::Receipt({{"BAN", "87654321"}, {"DATA_TP", "3"}}).substr(0, 1422);
    rctest::WriteB64(f, {a, mid, ""});
    const auto records = vkr::ReadReceiptFile(f);
    ASSERT_EQ(records.size(), 2u); // the blank line is no record
    EXPECT_EQ(records[0].Str("BAN"), "12345678");
    EXPECT_EQ(records[1].Str("DATA_TP"), "3");
    EXPECT_EQ(records[1].Text().size(), 1446u);
}

TEST(ReceiptFiles, BrokenFilesStopWithTheirName) {
    vkrtest::TempFolder dir;
    const std::string notB64 = dir.Path() + "/1234567810803.b64";
    rctest::WriteFile(notB64, "this is *not* Base64 text");
    const std::string shortLine = dir.Path() + "/2234567810803.b64";
    rctest::WriteB64(shortLine, {std::string(1410, '1')});
    const std::string badSlip = dir.Path() + "/1234567810803b.b64";
    // One character short of the shortest slip line, which has 49.
    rctest::WriteB64(badSlip, {std::string(48, '1')});
    for (const std::string& f : {notB64, shortLine}) {
        // Caught by hand and not with EXPECT_THROW, because the message has to be read as well.
        try {
            vkr::ReadReceiptFile(f);
            ADD_FAILURE() << f;
        } catch (const vkr::EReceiptFileError& e) {
            EXPECT_NE(e.Message().find(f), std::string::npos);
        }
    }
    EXPECT_THROW(vkr::ReadSlipFile(badSlip), vkr::EReceiptFileError);
    EXPECT_THROW(vkr::ReadReceiptFile(dir.Path() + "/missing.b64"), vkr::EReceiptFileError);
}

// The slip as the upload writes it: the deadline's seven digits end the
// line; the overdue mark, when the service sends it, is the eighth.
TEST(ReceiptFiles, SlipLineWithOrWithoutTheOverdueMark) {
    vkrtest::TempFolder dir;
    // These fields take 5 + 8 + 9 + 10 + 10 = 42 characters. Seven deadline digits make 49, and
    // the reader adds a blank for the mark; with the mark it is 50, and 51 is refused.
    const std::string head = std::string("11411") + "12345678" + "123456789" + "0000001500" + "CK12345678";
    struct Case {
        std::string deadline;
        const char* mark;
    } cases[] = {{"1150115", " "}, {"1150115D", "D"}};
    for (const Case& c : cases) {
        const std::string f = dir.Path() + "/1234567811412b.b64";
        rctest::WriteB64(f, {head + c.deadline});
        const FixedRecord slip = vkr::ReadSlipFile(f);
        EXPECT_EQ(slip.Str("BAN"), "12345678") << c.deadline;
        EXPECT_EQ(slip.Str("CHECK_CODE"), "CK12345678") << c.deadline;
        EXPECT_EQ(slip.Raw("DUEDATE"), "1150115" + std::string(c.mark)) << c.deadline;
    }
    const std::string longer = dir.Path() + "/2234567811412b.b64";
    rctest::WriteB64(longer, {head + "1150115DX"});
    EXPECT_THROW(vkr::ReadSlipFile(longer), vkr::EReceiptFileError);
}

TEST(ReceiptFiles, StrictBase64) {
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {{"QUJD", true, "ABC"}, {"QU\r\nJD", true, "ABC"}, {"QUI=", true, "AB"}, {"QUJ", false, ""},
                 {"QU=D", false, ""},   {"QUJD!", false, ""},      {"", true, ""}};
    // Line breaks are skipped, but the rest must come in groups of four, with = at the end and no
    // foreign character. Empty text is valid here; it is ReadReceiptFile that refuses an empty
    // file.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(vkr::DecodeBase64Strict(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

// An empty file, one of blank lines only, and one far larger than any
// receipt (2 GB, never read) are refused by name.
TEST(ReceiptFiles, EmptyAndOversizedFilesAreRefusedByName) {
    vkrtest::TempFolder dir;
    const std::string f = dir.Path() + "/1234567810803.b64";
    struct Case {
        const char* what;
        std::uintmax_t size; // 0: the text below
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", 0, "", "回執檔是空的"},
        {"blank lines", 0, "DQoNCg==", "回執檔是空的"},
        {"2 GB", std::uintmax_t(2) << 30, "", "遠大於回執聯或繳款書檔"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text of the second case decodes to two CR LF pairs, so the file has bytes but no
        // record.
        rctest::WriteFile(f, c.text);
        // Growing the file this way gives it its size without the test having to build 2 GB of
        // data in memory.
        if (c.size) std::filesystem::resize_file(f, c.size);
        try {
            vkr::ReadReceiptFile(f);
            ADD_FAILURE() << "no refusal";
        } catch (const vkr::EReceiptFileError& e) {
            EXPECT_NE(e.Message().find(f), std::string::npos);
            // The message is Big5 and is turned into UTF-8 to be readable in the failure output.
            EXPECT_NE(e.Message().find(vkr::B5(c.message)), std::string::npos) << vkr::Big5ToUtf8(e.Message());
        }
        std::filesystem::remove(f);
    }
}

} // namespace
