/*
 * Runs the return exporter against rows put into the tax tables and compares the bytes of the
 * files it writes. A test inserts rows, calls one export or the whole run for a BAN, then reads
 * the .TET, .T01 or .T07 file named after that BAN back from the media folder. Records have a
 * fixed length, so the checks go by byte offset. Messages raised on the way collect in asked, and
 * answer sets the reply to a question.
 */
#include "MediaFixture.h"

#include "entry/invoices/VKRWS142B.h"

#include <filesystem>

using mediatest::Insert;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

class ReturnExport : public mediatest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        exporter.Dir = media;
    }
    // Counts the messages holding the text, so a test can tell a single report from a repeated
    // one. The text goes through B5 first because the messages are held in that form.
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    vkr::TReturnExport exporter;
};

TEST_F(ReturnExport, ReturnRecordsInFilingOrder) {
    // This row goes in first and has a blank after its BAN. The export must still find it under
    // 11111111 and write it second.
    Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111 "},
                              {"FLG_TMS", "5"},
                              {"DATA_TP", "1"},
                              {"TOTAL_PAID_MK", "1"},
                              {"VAT_PFN_X8", "1234567"},
                              {"VAT_LOSN_X9", "123456789"}});
    Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"},
                              {"FLG_TMS", "1"},
                              {"DATA_TP", "1"},
                              {"TOTAL_PAID_MK", "2"},
                              {"VAT_PFN_X8", "1234567"},
                              {"USE_INVO_COPY_N10", "3"},
                              {"VEV3_TXL_S_AMT", "-50"},
                              {"CV3_TXL_S_AMT", "12.9"},
                              {"CV3_TXL_TAX", "-12.9"},
                              {"DECLNT", "王"}});
    exporter.TranDataTAX_RTN("11111111");
    const std::string bytes = ReadBytes(File("11111111.TET"));
    ASSERT_EQ(bytes.size(), 2u * 1268);
    const std::string first = bytes.substr(0, 1268);
    EXPECT_EQ(first.substr(24, 1), "1"); // FLG_TMS 1 before 5
    EXPECT_EQ(bytes.substr(1268 + 24, 1), "5");
    struct Field {
        int start, width;
        std::string value;
    } fields[] = {
        {1, 1, "1"},
        {2, 2, "00"},       // filler
        {4, 8, "12345670"}, // a short text is followed by the "0" fill
        {12, 8, "11111111"},
        {20, 5, "10208"},         // the filing period
        {47, 10, "0000000003"},   // integer
        {57, 12, "00000000005}"}, // -50
        {69, 12, "00000000001B"}, // 12.9 truncated
        {139, 10, "000000001K"},  // -12.9 truncated
        {81, 12, "00000000000{"}, // empty column
        {1267, 2, "\r\n"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(first.substr(f.start - 1, f.width), f.value) << "at " << f.start;
    EXPECT_NE(first.find(B5("王") + std::string(10, ' ')),
              std::string::npos); // declarant fields are blank-filled
    EXPECT_EQ(Asked("INF0101"), 0);
    EXPECT_NE(exporter.LastMessage.find("[11111111]"), std::string::npos);
}

TEST_F(ReturnExport, NoReturnMeansNoFileButTheOtherKindsStillGo) {
    Insert("VKRDB1_DEDUCT", {{"BAN", "33333333"}, {"FLG_TMS", "1"}, {"NO_CREDIT_RATE", "12.5"}});
    vkr::RunReturnExport(exporter, "33333333");
    EXPECT_FALSE(std::filesystem::exists(File("33333333.TET")));
    EXPECT_EQ(Asked("ERR2208"), 1);
    const std::string t01 = ReadBytes(File("33333333.T01"));
    // The record is 1009 characters plus the line end, so offset 1006 reads its last three
    // characters.
    ASSERT_EQ(t01.size(), 1011u);
    EXPECT_EQ(t01.substr(1006, 3), "000");
    EXPECT_FALSE(std::filesystem::exists(File("33333333.T07"))); // no adjustment rows
    EXPECT_EQ(asked.back(), B5("轉檔作業結束"));
}

TEST_F(ReturnExport, NoTwiceKeepsOnlyTheLatestOldFile) {
    Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"}, {"FLG_TMS", "1"}, {"DATA_TP", "1"}});
    WriteBytes(File("11111111.TET"), "first");
    // No moves the existing file to the old name before the new one is written. A second No
    // replaces that old file, so "first" is lost then.
    answer = mrNo;
    exporter.TranDataTAX_RTN("11111111");
    EXPECT_EQ(ReadBytes(File("11111111old.TET")), "first");
    const std::string second = ReadBytes(File("11111111.TET"));
    exporter.TranDataTAX_RTN("11111111");
    EXPECT_EQ(ReadBytes(File("11111111old.TET")), second);
    answer = mrYes;
    exporter.TranDataTAX_RTN("11111111");
    EXPECT_EQ(ReadBytes(File("11111111old.TET")), second);
}

TEST_F(ReturnExport, AdjustmentRecordsShareTheYearFigures) {
    // 33333333 reports by the ratio method (deduction mark N)
    for (const char* mm : {"01", "02"})
        Insert("VKRDB1_ADJU_TAX", {{"BAN", "33333333"},
                                   {"DATA_YR", "102"},
                                   {"DATA_MM", mm},
                                   {"DCRD_MK", "1"},
                                   {"TXL_S_AMT", "1000"},
                                   {"XMP_S_AMT", "500"},
                                   {"RATIO_CRD_PURCHS", "300"},
                                   {"PT_CRD_PURCHS", "200"}});
    // This row, with DCRD_MK 0, gets no record: the file below holds just two.
    Insert("VKRDB1_ADJU_TAX", {{"BAN", "33333333"}, {"DATA_YR", "102"}, {"DATA_MM", "03"}, {"DCRD_MK", "0"}});
    exporter.TranDataADJU_TAX("33333333");
    const std::string bytes = ReadBytes(File("33333333.T07"));
    ASSERT_EQ(bytes.size(), 2u * 228);
    EXPECT_EQ(bytes.substr(13, 2), "01");
    EXPECT_EQ(bytes.substr(228 + 13, 2), "02");
    // The ratio comes from both months together: 2 x 500 of XMP_S_AMT out of 2 x 1500 is 33.3
    // percent, written as 033. The amount at offset 58 stays the month's own 1000.
    EXPECT_EQ(bytes.substr(41, 17), bytes.substr(228 + 41, 17)); // ratio and adjustment tax
    EXPECT_EQ(bytes.substr(41, 3), "033");                       // 1000 of 3000 not creditable
    EXPECT_EQ(bytes.substr(58, 14), "0000000000100{");
}

} // namespace
