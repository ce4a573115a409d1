// The used-car and court-auction side files of the purchase and sale check.

#include "InvoiceCheckFixture.h"

#include "components/kdb/Crc32calc.h"

#include <filesystem>

using namespace invtest;

namespace {

namespace fs = std::filesystem;

// Writes a small .TXT file with a .T03 or .T09 side file beside it, runs the whole check on the
// folder and inspects what is left behind. The two builders make one valid record by field name,
// and a test then varies a single value to provoke a finding. Outcomes are read from the job's
// pass and fail lists, the statistics rows, the stored fingerprints, the error list and the
// messages shown. Used-car fingerprints are stored under the BAN plus "m", auction ones under the
// BAN plus "AUC".
class SideFiles : public InvoiceCheck {
protected:
    // Builds one used-car voucher. The amt and tax arguments set only the sale side; the purchase
    // side is fixed at 105000 gross, split into 100000 and 5000, so the expected statistics depend
    // on the number of vouchers and not on amt. The hsn letter becomes the first character of the
    // record.
    std::string T03(int seq, const std::string& invoice, long amt, long tax, const std::string& hsn = "A") {
        vkr::MediaRecord r(vkr::MediaKind::T03);
        r.Reset();
        const std::map<std::string, std::string> f = {{"HSN_CD", hsn},
                                                      {"VAT_LOSN", "1" + ban},
                                                      {"SEQ_NO", Serial(seq)},
                                                      {"DATA_YM", period},
                                                      {"SELLER_BAN", ban},
                                                      {"INVO_TRACK_NO", invoice},
                                                      {"CAR_NO", "ABC1234"},
                                                      {"INVO_DATE", period + "15"},
                                                      {"SALE_AMT", Num(amt, 12)},
                                                      {"S_ITEM_TAX", Num(tax, 12)},
                                                      {"O_C_OWNER_BAN", "A123456789"},
                                                      {"BUY_DATE", period + "01"},
                                                      {"BUYER_AMT", Num(105000, 12)},
                                                      {"PRS_AMT", Num(100000, 12)},
                                                      {"PRS_TAX", Num(5000, 12)},
                                                      {"PT_CRD_PURCHS", Num(5000, 12)},
                                                      {"VOUCH_TP", "1"},
                                                      {"CAR_TYPE", "1"}};
        for (const auto& [k, v] : f)
            r.Put(k.c_str(), v);
        // The cut to 168 characters fixes the line length, which the county code test relies on to
        // find the second record.
        return r.PlainText().substr(0, 168);
    }
    // Builds one auction record. The argument b fills both the BAN and the registration number, so
    // the two agree even when b is not the BAN the file is named after. Amounts are again 105000 =
    // 100000 + 5000.
    std::string T09(const std::string& b, const std::string& ded) {
        vkr::MediaRecord r(vkr::MediaKind::T09);
        r.Reset();
        const std::map<std::string, std::string> f = {{"HSN_CD", "A"},
                                                      {"BL_YM", period},
                                                      {"BAN", b},
                                                      {"VAT_LOSN_X9", "1" + b},
                                                      {"CB_NO_1", vkr::B5("臺灣臺北地方法院")},
                                                      {"CB_NO_2", "112"},
                                                      {"CB_NO_3", vkr::B5("司執")},
                                                      {"CB_NO_4", "000123"},
                                                      {"GOODS_NAME", vkr::B5("機器設備")},
                                                      {"OWNER_BAN", buyer},
                                                      {"OWNER_NAME", vkr::B5("原物主")},
                                                      {"AUC_DATE", period + "01"},
                                                      {"AUC_AMT", Num(105000, 14)},
                                                      {"CERT_DATE", period + "05"},
                                                      {"PRS_AMT", Num(100000, 14)},
                                                      {"PRS_TAX", Num(5000, 14)},
                                                      {"CREDIT_DED_CD", ded}};
        for (const auto& [k, v] : f)
            r.Put(k.c_str(), v);
        return r.PlainText().substr(0, 341);
    }
    // Joins the stored error numbers in serial order, with a semicolon after each voucher: two
    // vouchers with code -55 give "-55,;-55,;".
    std::string ErrNums() {
        vkr::PrintRows rows =
            vkr::SelectRows("VKRWIN", "SELECT ERRNUM FROM VKRDB1_T03TP ORDER BY SERIAL_NO_N7", {});
        std::string s;
        for (size_t i = 0; i < rows.size(); ++i)
            s += rows.Get(i, "ERRNUM") + ";";
        return s;
    }
    chk::TDMVKRWD210 job;
};

TEST_F(SideFiles, CleanUsedCarVouchersAddToTheStatistics) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 200000, 10000), Purchase(2, "AB00000002", 1000, 50)});
    WriteLines(ban + ".T03", {T03(1, "AB00000001", 200000, 10000)});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckOK.size(), 1u) << ErrNums();
    TCRC32Calc c;
    // The fingerprint is the CRC of the side file itself, not of the .TXT file.
    EXPECT_EQ(Fingerprint(ban + "m"), c.CalcFileByName(folder + ban + ".T03"));
    const auto rows = StatRows(ban);
    // One voucher counted, with the purchase side's 100000 and 5000 rather than the sale's 200000
    // and 10000.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "99|1|1||1||1||100000|5000|0|0"), rows.end())
        << ::testing::PrintToString(rows);
}

TEST_F(SideFiles, VoucherWithoutItsSaleFailsAndDeletesTheStatistics) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 200000, 10000)});
    // The voucher names invoice AB00000009, but the only sale is AB00000001, which gives code -53.
    WriteLines(ban + ".T03", {T03(1, "AB00000009", 200000, 10000)});
    // An earlier fingerprint is planted so the test can tell "left alone" from "deleted" or
    // "replaced".
    chk::AddCRCToReg(ban + "m", "OLD");
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_NE(ErrNums().find("-53,"), std::string::npos) << ErrNums();
    EXPECT_TRUE(StatRows(ban).empty());
    EXPECT_EQ(Fingerprint(ban + "m"), "OLD");
    const std::string err = ErrFile(ban + "_T03.ERR");
    // The error list consists of fixed records of 185 bytes, so its size must divide evenly.
    EXPECT_EQ(err.size() % 185, 0u);
    EXPECT_NE(err.find("+"), std::string::npos);
    ASSERT_EQ(shown.size(), 1u);
}

// Vouchers that exceed their sale are only a warning: the file fails but keeps
// its statistics and the fingerprint the later checks compare.
TEST_F(SideFiles, WarningsOnlyKeepStatisticsAndFingerprint) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 200000, 10000)});
    // Each voucher alone matches the sale of 200000, but together they claim 400000, so both rows
    // get -55.
    WriteLines(ban + ".T03", {T03(1, "AB00000001", 200000, 10000), T03(2, "AB00000001", 200000, 10000)});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_EQ(ErrNums(), "-55,;-55,;");
    TCRC32Calc c;
    EXPECT_EQ(Fingerprint(ban + "m"), c.CalcFileByName(folder + ban + ".T03"));
    const auto rows = StatRows(ban);
    // Two vouchers are counted, giving 2 x 100000 and 2 x 5000.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "99|1|1||1||2||200000|10000|0|0"), rows.end())
        << ::testing::PrintToString(rows);
    ASSERT_EQ(shown.size(), 1u);
}

// A check that ends with an error before any finding still records the
// fingerprint on its way out.
TEST_F(SideFiles, FingerprintIsWrittenAfterAnErrorWithoutFindings) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 1000, 50)});
    std::string unknownSeller = T03(1, "AB00000001", 1000, 50);
    // Overwrites the seller's BAN in the finished record with a number the test has not added as a
    // taxpayer.
    unknownSeller.replace(22, 8, "10000009");
    WriteLines(ban + ".T03", {unknownSeller});
    job.RunChosen(folder, {ban}, false);
    ASSERT_EQ(job.slCheckFail.size(), 1u);
    // The text shows that the check ended in an exception and not in listed findings; the
    // fingerprint is expected all the same.
    EXPECT_NE(job.slCheckFail[0].find("Exception"), std::string::npos) << job.slCheckFail[0];
    TCRC32Calc c;
    EXPECT_EQ(Fingerprint(ban + "m"), c.CalcFileByName(folder + ban + ".T03"));
}

TEST_F(SideFiles, CountyCodeUpdateIsWrittenBackOnlyAfterTheQuestion) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 200000, 10000)});
    WriteLines(ban + ".T03", {T03(1, "AB00000001", 200000, 10000, "R"), T03(2, "AB00000001", 1, 0, "S")});
    answers = {mrNo};
    job.RunChosen(folder, {ban}, false);
    std::string t03 = vkrtest::ReadAll(folder + ban + ".T03");
    // Answering no must leave the file on disk unchanged, so the old letter is still there.
    EXPECT_EQ(t03[0], 'R');
    // The same job runs again on the same files, this time with yes. The messages are cleared so
    // that a failure prints only those of the second run.
    answers = {mrYes};
    ui.Clear();
    job.RunChosen(folder, {ban}, false);
    t03 = vkrtest::ReadAll(folder + ban + ".T03");
    EXPECT_EQ(t03[0], 'D') << vkr::Big5ToUtf8(::testing::PrintToString(ui.Texts()));
    // The second record starts at 170: 168 characters plus the two of the line end. Its S has
    // become E, as the first record's R became D.
    EXPECT_EQ(t03[170], 'E');
}

TEST_F(SideFiles, CourtAuctionRowsAndFingerprint) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 1000, 50)});
    // Two records carry deduction code 1 and one carries 2, so they must end up in two separate
    // statistics rows.
    WriteLines(ban + ".T09", {T09(ban, "1"), T09(ban, "1"), T09(ban, "2")});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckOK.size(), 1u) << vkrtest::ReadAll(gDefault + ban + "_T09.ERR");
    const auto rows = StatRows(ban);
    // The code 1 group sums 2 x 100000 and 2 x 5000; the gross auction amount of 105000 does not
    // enter the row.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "AU|1|1||||2||200000|10000||"), rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "AU|1|2||||1||100000|5000||"), rows.end());
    EXPECT_FALSE(Fingerprint(ban + "AUC").empty());
}

TEST_F(SideFiles, CourtAuctionOfAnotherGroupStopsWithoutFingerprint) {
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 1000, 50)});
    // The file is named after ban, but the record inside belongs to buyer.
    WriteLines(ban + ".T09", {T09(buyer, "1")});
    job.RunChosen(folder, {ban}, false);
    EXPECT_EQ(job.slCheckFail.size(), 1u);
    EXPECT_EQ(Fingerprint(ban + "AUC"), "");
    bool said = false;
    // The run may show several messages, so the text is looked for in each of them without relying
    // on their order.
    for (const auto& t : ui.Texts())
        said = said || t.find(vkr::B5("有誤，請確認該統編是否在總分支機構相關資料中!")) != std::string::npos;
    EXPECT_TRUE(said);
}

} // namespace
