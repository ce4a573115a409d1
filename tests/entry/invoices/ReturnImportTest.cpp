/*
 * Checks the import of return, deduction and adjustment files by sending rows through the exporter
 * first and reading its files back into the tables. A test inserts rows, exports them, often
 * changes bytes of the file or empties the table, then imports and compares table dumps. The
 * exporter and the import calls work on the same media folder, so the file names must match
 * between the two steps. Replies to questions come from answer, and asked records what was shown.
 */
#include "MediaFixture.h"

#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWS142B.h"

using mediatest::Dump;
using mediatest::Insert;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

class ReturnImport : public mediatest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        out.Dir = media;
        // Yes is the reply unless a test changes it, so an import over existing rows overwrites
        // them.
        answer = mrYes;
    }
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    // Two returns of one BAN, told apart by FLG_TMS. The export writes 1 before 5, so the second
    // record of the file, from byte 1268 on, is the FLG_TMS 5 row. The negative amounts make the
    // round trip cover the sign coding as well.
    void AddReturns() {
        Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"},
                                  {"FLG_TMS", "1"},
                                  {"DATA_TP", "1"},
                                  {"DATA_YYMM_X5", "10208"},
                                  {"TOTAL_PAID_MK", "2"},
                                  {"VAT_PFN_X8", "12345678"},
                                  {"VAT_LOSN_X9", "123456789"},
                                  {"USE_INVO_COPY_N10", "3"},
                                  {"VEV3_TXL_S_AMT", "-50"},
                                  {"CV3_TXL_S_AMT", "129"},
                                  {"HSN_CD", "A"},
                                  {"VAT_FLG_MODE", "1"},
                                  {"DECLNT", "王小明"}});
        Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"},
                                  {"FLG_TMS", "5"},
                                  {"DATA_TP", "1"},
                                  {"DATA_YYMM_X5", "10208"},
                                  {"TOTAL_PAID_MK", "1"},
                                  {"VAT_PFN_X8", "12345678"},
                                  {"VAT_LOSN_X9", "123456789"},
                                  {"HSN_CD", "A"},
                                  {"VAT_FLG_MODE", "1"},
                                  {"CV3_TXL_TAX", "-7"}});
    }
    // Empty amounts are written as 0; the never-written date stamp is left out.
    std::vector<std::string> Returns() { return Dump("VKRDB1_TAX_RTN", "FLG_TMS", {"FLG_DATE_G1"}, true); }
    TDMVKRWD160 dm160;
    vkr::TReturnExport out;
};

TEST_F(ReturnImport, ReturnsComeBackFromTheirFile) {
    AddReturns();
    // Taken before the extra row below goes in. Equality after the import therefore proves two
    // things: the fields survive the trip through the file, and the row without BAN is gone.
    const auto before = Returns();
    out.TranDataTAX_RTN("11111111");
    Insert("VKRDB1_TAX_RTN", {{"FLG_TMS", "9"}, {"DATA_TP", "3"}}); // a row without BAN goes on overwrite
    const std::string file = ReadBytes(File("11111111.TET"));
    ASSERT_TRUE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_EQ(Asked("統一編號：11111111資料重複，是否覆蓋資料？"), 1);
    EXPECT_EQ(Returns(), before);
    EXPECT_EQ(ReadBytes(File("11111111.TET")), file);
}

TEST_F(ReturnImport, RecordsWithLettersInTheKeyAreSkipped) {
    AddReturns();
    out.TranDataTAX_RTN("11111111");
    std::string file = ReadBytes(File("11111111.TET"));
    // Offset 11 is the BAN of a record, here in the second one. The letter makes that record drop
    // out while the import still succeeds with the first.
    file.replace(1268 + 11, 8, "1111111X");
    WriteBytes(File("11111111.TET"), file);
    // With the table empty there is nothing to overwrite, so no question may appear, and the
    // skipped record must not raise a message either.
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
    ASSERT_TRUE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_EQ(Returns().size(), 1u);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ReturnImport, OlderReturnRecordsGetTheirPeriodDigit) {
    AddReturns();
    out.TranDataTAX_RTN("11111111");
    // The last two bytes, the line end, are left off. The older form is then cut together from 19
    // characters, the four-digit period 9208 in place of the five-digit one, and 1057 characters
    // from offset 24: 19 + 4 + 1057 = 1080. On import the period is padded to 09208.
    const std::string current = ReadBytes(File("11111111.TET")).substr(0, 1266);
    // the older record: a four-digit period and 1,080 characters
    std::string old = current.substr(0, 19) + "9208" + current.substr(24, 1057);
    ASSERT_EQ(old.size(), 1080u);
    WriteBytes(File("11111111.TET"), old + "\r\n");
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
    ASSERT_TRUE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_EQ(Asked("申報書資料長度為舊版格式"), 1);
    EXPECT_EQ(ReadBytes(File("11111111.TET")), old + "\r\n");
    auto rows = Returns();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("DATA_YYMM_X5=09208|"), std::string::npos) << rows[0];
}

TEST_F(ReturnImport, ABadAmountRefusesTheWholeFile) {
    AddReturns();
    out.TranDataTAX_RTN("11111111");
    std::string file = ReadBytes(File("11111111.TET"));
    // Puts a letter inside VEV3_TXL_S_AMT of the second record (position 57, 12 wide). The first
    // record is still good, so the test shows that one bad amount keeps the whole file out.
    file.replace(1268 + 56, 12, "0000000X005}");
    WriteBytes(File("11111111.TET"), file);
    const auto before = Returns();
    EXPECT_FALSE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_EQ(Returns(), before); // the Yes deletion is undone too
}

TEST_F(ReturnImport, ScheduleLinesMustHaveTheirLength) {
    Insert("VKRDB1_DEDUCT", {{"BAN", "11111111"},
                             {"FLG_TMS", "1"},
                             {"DATA_YYMM_X5", "10208"},
                             {"VAT_LOSN_X9", "123456789"},
                             {"NO_CREDIT_RATE", "12"},
                             {"CV3_PE_TAX", "-31"}});
    out.TranDataDEDU("11111111");
    const std::string good = ReadBytes(File("11111111.T01"));
    const auto before = Dump("VKRDB1_DEDUCT", "FLG_TMS", {}, true);
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_DEDUCT");
    ASSERT_TRUE(dm160.InsertDBDedu(media, "11111111"));
    EXPECT_EQ(Dump("VKRDB1_DEDUCT", "FLG_TMS", {}, true), before);

    // One character short of the 1009 a line must have. The table still holds the rows of the good
    // import above, and the refusal must leave them as they are.
    WriteBytes(File("11111111.T01"), good.substr(0, 1008) + "\r\n");
    // Drops the messages of the first import, so the count below covers the refused one alone.
    asked.clear();
    EXPECT_FALSE(dm160.InsertDBDedu(media, "11111111"));
    EXPECT_EQ(Asked("直接扣抵檔資料長度錯誤，請修正後再匯入。"), 1);
    EXPECT_EQ(Dump("VKRDB1_DEDUCT", "FLG_TMS", {}, true), before);
}

TEST_F(ReturnImport, AdjustmentFileOfAnotherBanIsStoredUnderTheChosenOne) {
    Insert("VKRDB1_ADJU_TAX", {{"BAN", "33333333"},
                               {"DATA_YR", "102"},
                               {"DATA_MM", "01"},
                               {"DCRD_MK", "1"},
                               {"TXL_S_AMT", "1000"},
                               {"BUY_SRV_AMT", "-20"},
                               {"BEGIN_DATE", "1020101"}});
    out.TranDataADJU_TAX("33333333");
    // The records inside still carry 33333333. The import must go by the BAN it is called with,
    // not by the one in the file.
    std::rename(File("33333333.T07").c_str(), File("11111111.T07").c_str());
    ASSERT_TRUE(dm160.InsertDBAdjuTax(media, "11111111"));
    auto rows = Dump("VKRDB1_ADJU_TAX", "BAN");
    // The 33333333 row stays beside the new one, and sorting by BAN puts 11111111 first. The rfind
    // from position 0 is a test for a prefix.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("BAN=11111111|", 0), 0u);
    for (const char* part : {"TXL_S_AMT=1000|", "BUY_SRV_AMT=-20|", "BEGIN_DATE=1020101|", "DCRD_MK=1|"})
        EXPECT_NE(rows[0].find(part), std::string::npos) << part << " in " << rows[0];
}

TEST_F(ReturnImport, OlderForeignServiceFieldsAreConvertedAfterOneQuestion) {
    AddReturns();
    out.TranDataTAX_RTN("11111111");
    std::string file = ReadBytes(File("11111111.TET"));
    // both records as the layout before July 2013 left them: the six fields
    // blank in the first, plain digits in the second
    const char* fields[] = {"FRN_INS_RVNU_AMT", "FRN_ELEVEN_INDUS_AMT", "FRN_OTH_AMT",
                            "FRN_INS_RVNU_TAX", "FRN_ELEVEN_INDUS_TAX", "FRN_OTH_TAX"};
    for (const char* f : fields) {
        unsigned start = 0, width = 0;
        // ReturnFieldPlace gives a start counted from 1, so the replacements subtract 1, and the
        // same place in the second record lies 1268 bytes on. In the present form 12 would end in
        // a sign character, as 1B.
        ASSERT_TRUE(vkr::ReturnFieldPlace(".TET", f, start, width)) << f;
        file.replace(start - 1, width, std::string(width, ' '));
        file.replace(1268 + start - 1, width, std::string(width - 2, ' ') + "12");
    }
    WriteBytes(File("11111111.TET"), file);
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");

    answer = mrCancel; // Cancel stores nothing
    EXPECT_FALSE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_TRUE(Returns().empty());
    EXPECT_EQ(Asked("仍為舊檔格式"), 1);

    // The same file is tried again with Yes. One question must cover all twelve old fields in the
    // two records; blanks are stored as 0 and the plain digits as 12.
    answer = mrYes;
    asked.clear();
    ASSERT_TRUE(dm160.InsertDBTaxRtn(media, "11111111"));
    EXPECT_EQ(Asked("401申報書仍為舊檔格式，是否由系統自動轉換為新檔案格式？"), 1);
    EXPECT_EQ(Asked("含有非數值型態字元"), 0);
    auto rows = Returns();
    ASSERT_EQ(rows.size(), 2u);
    for (const char* f : fields) {
        EXPECT_NE(rows[0].find(std::string(f) + "=0|"), std::string::npos) << f << " in " << rows[0];
        EXPECT_NE(rows[1].find(std::string(f) + "=12|"), std::string::npos) << f << " in " << rows[1];
    }
    EXPECT_EQ(ReadBytes(File("11111111.TET")), file); // the file is only read
}

} // namespace
