/*
 * Runs the exporter against seeded rows and checks the fixed-width files byte by byte, with golden
 * files as the reference for a full period. Each test fills tables, sets `answer` before the call
 * that may ask a question, calls a Tran method or RunMediaExport, then looks at the files in
 * `media`, the texts gathered in `asked` and the exporter's LastMessage. Files are named after the
 * taxpayer number with one extension for each kind. Exporter settings last for one test only, as
 * the test framework builds a new fixture object each time.
 */
#include "MediaFixture.h"

#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWS141.h"

#include <filesystem>

using mediatest::Golden;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

class Export : public mediatest::Period {
protected:
    void SetUp() override {
        // The base set-up has to come first: `media` gets its value in Period::BeforeCreate, and
        // the exporter would otherwise be given an empty directory.
        Period::SetUp();
        exporter.Dir = media;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
    // How many questions and messages mention the text.
    int Asked(const std::string& utf8) const {
        // An entry counts once however often it holds the text. The search text is converted to
        // Big5 first because the collected texts are compared as Big5 bytes.
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    vkr::TMediaExport exporter;
};

TEST_F(Export, EveryKindMatchesItsGoldenFile) {
    AddPeriodRows();
    // With merging on, the branch's single row follows the seven head office rows, so the golden
    // .TXT also covers the merge.
    exporter.MergeBranches = true; // the head office reports its branch
    exporter.TranData("11111111");
    exporter.TranMotoData("11111111");
    exporter.TranAUCData("11111111");
    exporter.TranZtxData("11111111");
    exporter.TranFixedAssetsData("11111111");
    for (const char* ext : {".TXT", ".T03", ".T09", ".T02", ".T08"}) {
        SCOPED_TRACE(ext);
        std::string name = std::string("11111111") + ext;
        // ReadBytes gives an empty string for a missing file, so existence is asserted before the
        // contents are compared.
        ASSERT_TRUE(Exists(name));
        EXPECT_EQ(ReadBytes(File(name)), ReadBytes(Golden(name)));
    }
    EXPECT_TRUE(asked.empty()); // nothing was there before: no question
    EXPECT_EQ(exporter.LastMessage.rfind("[11111111]", 0), 0u);
}

TEST_F(Export, WithoutMergingTheBranchKeepsItsOwnRows) {
    AddPeriodRows();
    exporter.TranData("11111111");
    exporter.TranData("22222222");
    std::string head = ReadBytes(File("11111111.TXT"));
    // A .TXT record is 81 bytes plus CR LF, 83 in all, so seven rows give 581 bytes. These must
    // equal the start of the merged golden file, which shows that merging only appends.
    EXPECT_EQ(head.size(), 7u * 83);
    EXPECT_EQ(head, ReadBytes(Golden("11111111.TXT")).substr(0, 7 * 83));
    std::string branch = ReadBytes(File("22222222.TXT"));
    ASSERT_EQ(branch.size(), 83u);
    // The counter follows a 2-byte format code and a 9-byte tax number, hence offset 11.
    EXPECT_EQ(branch.substr(11, 7), "0000001"); // its own counter
}

// A summary sale without a buyer carries its end number in the buyer field,
// except for format 36, which leaves the field blank.
TEST_F(Export, Format36LeavesAnEmptyBuyerBlank) {
    // The two rows differ only in serial number and format, so any difference in the buyer field
    // comes from the format.
    int serial = 0;
    for (const char* format : {"31", "36"})
        mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", "33333333"},
                                             {"SERIAL_NO_N7", std::to_string(++serial)},
                                             {"FORMAT_CD", format},
                                             {"VAT_LOSN_X9", "333456789"},
                                             {"DATA_YYMM_X5", "10208"},
                                             {"SELLER_BAN", "33333333"},
                                             {"INVO_TRACK", "AB"},
                                             {"INVO_B_NO", "00000101"},
                                             {"INVO_E_NO", "00000150"},
                                             {"SUMY_MK", "A"},
                                             {"SALE_AMT_N12", "1000"},
                                             {"BUSI_TAX_N10", "0"},
                                             {"LEVY_TP", "2"}});
    exporter.TranData("33333333");
    const std::string txt = ReadBytes(File("33333333.TXT"));
    ASSERT_EQ(txt.size(), 2u * 83);
    // The buyer field starts at 2 + 9 + 7 + 5 = 23. The second record's field is 83 bytes further
    // on.
    EXPECT_EQ(txt.substr(23, 8), "00000150");
    EXPECT_EQ(txt.substr(83 + 23, 8), std::string(8, ' '));
}

TEST_F(Export, NoRowsGivesAnEmptyFileAndMovesAShortLeftoverAside) {
    WriteBytes(File("33333333.TXT"), "short line\r\n");
    // Yes alone would let the old file go, as the overwrite test shows. Here it is still kept
    // under the old name because its line is not a full record.
    answer = mrYes;
    exporter.TranData("33333333");
    EXPECT_EQ(ReadBytes(File("33333333.TXT")), "");
    EXPECT_EQ(ReadBytes(File("33333333old.TXT")), "short line\r\n");
    EXPECT_EQ(Asked("ERR2205"), 1);
    // no used-car or auction rows and no file: neither a file nor a message
    asked.clear();
    exporter.TranMotoData("33333333");
    exporter.TranAUCData("33333333");
    EXPECT_FALSE(Exists("33333333.T03"));
    EXPECT_FALSE(Exists("33333333.T09"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(Export, AnswersToTheOverwriteQuestion) {
    // A leftover of the full 81 bytes is not moved aside for its length, so only the answer
    // decides what happens to it.
    const std::string full(81, 'X');
    struct Case {
        int answer;
        bool rows;
        const char* current; // what <BAN>.TXT holds afterwards ("" = empty, "new" = the export)
        bool keptAsOld;
    } cases[] = {
        {mrYes, true, "new", false},
        {mrNo, true, "new", true},
        {mrYes, false, "", false},
        {mrNo, false, "", true}, // No keeps the old file even when nothing is written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "answer " << c.answer << " rows " << c.rows);
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE");
        std::filesystem::remove(File("33333333old.TXT"));
        WriteBytes(File("33333333.TXT"), full + "\r\n");
        // A distinct earlier old file tells the two outcomes apart: after Yes it must still hold
        // this text, after No it must have been replaced by the former .TXT.
        WriteBytes(File("33333333old.TXT"), "earlier old\r\n");
        if (c.rows)
            mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", "33333333"},
                                                 {"SERIAL_NO_N7", "1"},
                                                 {"FORMAT_CD", "21"},
                                                 {"BUYER_BAN", "33333333"},
                                                 {"SALE_AMT_N12", "1"}});
        answer = c.answer;
        asked.clear();
        exporter.TranData("33333333");
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked[0].find(File("33333333.TXT")), std::string::npos);
        std::string now = ReadBytes(File("33333333.TXT"));
        if (std::string(c.current) == "new")
            EXPECT_EQ(now.size(), 83u);
        else
            EXPECT_EQ(now, "");
        EXPECT_EQ(ReadBytes(File("33333333old.TXT")), c.keptAsOld ? full + "\r\n" : "earlier old\r\n");
        EXPECT_EQ(exporter.LastMessage.find(B5("原檔案已更名為:33333333old.TXT")) != std::string::npos,
                  c.keptAsOld);
    }
}

TEST_F(Export, AnExistingUsedCarFileAloneAsksWithTheTxtPath) {
    mediatest::Insert("VKRDB1_MOTOPRS", {{"BAN", "33333333"}, {"SERIAL_NO_N7", "1"}, {"INVO_TRACK", "AA"}});
    // A used-car record is 168 bytes, or 170 with its line end.
    WriteBytes(File("33333333.T03"), std::string(168, 'Y') + "\r\n");
    answer = mrNo;
    exporter.TranData("33333333");
    ASSERT_GE(asked.size(), 1u);
    // The question starts with the .TXT path although only the .T03 file exists, because TranData
    // is the one asking.
    EXPECT_EQ(asked[0].rfind(File("33333333.TXT"), 0), 0u);
    exporter.TranMotoData("33333333");
    EXPECT_EQ(ReadBytes(File("33333333old.T03")), std::string(168, 'Y') + "\r\n");
    EXPECT_EQ(ReadBytes(File("33333333.T03")).size(), 170u);
    EXPECT_NE(exporter.LastMessage.find("33333333old.T03"), std::string::npos);
}

TEST_F(Export, AFailedWriteLeavesTheEarlierFileAndNoSuccessText) {
    AddPeriodRows();
    // The folder is not created beforehand, so the write fails. The exporter must throw and must
    // not create the folder itself.
    exporter.Dir = File("missing-folder");
    EXPECT_THROW(exporter.TranData("11111111"), Exception);
    EXPECT_TRUE(exporter.LastMessage.empty());
    EXPECT_FALSE(Exists("missing-folder"));

    // a run that fails still ends with its closing text, never a success text
    asked.clear();
    EXPECT_THROW(vkr::RunMediaExport(exporter, "11111111", true, false, false), Exception);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), B5("轉檔作業結束"));
    EXPECT_EQ(Asked("INF0101"), 0);
}

TEST_F(Export, MissingTaxpayerStopsOnlyTheZeroRateAndFixedAssetFiles) {
    // This taxpayer has a zero-rate row but no VKRDB1_APPLYER row, so the lack of master data
    // stops the .T02 file, not a lack of rows. The fixed-asset export has no rows here and still
    // reports the missing taxpayer, which makes two messages.
    mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "99999999"}, {"ITEM_NO", "1"}});
    exporter.TranZtxData("99999999");
    exporter.TranFixedAssetsData("99999999");
    EXPECT_FALSE(Exists("99999999.T02"));
    EXPECT_FALSE(Exists("99999999.T08"));
    EXPECT_EQ(Asked("找不到99999999營業人基本資料"), 2);
}

TEST_F(Export, AllTaxpayersRunWritesFilesOnlyForPurchaseSaleTaxpayers) {
    AddPeriodRows();
    mediatest::Insert("VKRDB1_MOTOPRS", {{"BAN", "33333333"}, {"SERIAL_NO_N7", "1"}});
    // An empty taxpayer number runs the export for all taxpayers. 33333333 has a used-car row but
    // no purchase or sale rows, and so gets no .T03 file.
    vkr::RunMediaExport(exporter, "", true, false, false);
    EXPECT_TRUE(Exists("11111111.TXT"));
    EXPECT_TRUE(Exists("22222222.TXT"));
    EXPECT_FALSE(Exists("33333333.T03"));
    EXPECT_EQ(ReadBytes(File("11111111.TXT")).size(), 7u * 83); // no branch merged in this run
}

TEST_F(Export, FixedAssetUseTextIsCutToItsFieldBeforeBlanksGo) {
    // This makes 400 bytes. If blanks were removed before the cut, all 200 letters would fit the
    // 300-byte field, so the expected 150 letters prove the order.
    std::string use;
    for (int i = 0; i < 200; ++i)
        use += "A ";
    mediatest::Insert("VKRDB1_FIXED_ASSETS_REFUND",
                      {{"BAN", "11111111"}, {"ITEM_NO", "1"}, {"BL_YM", "10208"}, {"FIXED_ASSETS_USE", use}});
    exporter.TranFixedAssetsData("11111111");
    const std::string line = ReadBytes(File("11111111.T08"));
    ASSERT_EQ(line.size(), 530u);
    // the first 300 bytes of the text hold 150 letters
    EXPECT_EQ(line.substr(228, 300), std::string(150, 'A') + std::string(150, ' '));
}

TEST(MediaRecord, FieldsKeepWidthsAndCharacters) {
    vkr::MediaRecord rec(vkr::MediaKind::T08);
    EXPECT_EQ(rec.PlainText().size(), 530u);
    // A zoned number carries its sign in the last digit: a negative 4 is written as M, so -1234 in
    // 12 bytes ends in 123M, and a positive 0 is written as an opening brace.
    rec.PutZoned("FA_REF_AMT", -1234);
    rec.PutZoned("FA_REF_TAX", 0);
    EXPECT_EQ(rec.Raw("FA_REF_AMT"), "00000000123M");
    EXPECT_EQ(rec.Raw("FA_REF_TAX"), "000000000{");
    // a double-byte character that does not fit is left out whole
    rec.Put("BL_MM", B5("甲"));
    rec.Put("HSN_CD", B5("甲"));
    // BL_MM is two bytes wide and takes the whole character, while HSN_CD has one byte and stays
    // blank instead of receiving half of it.
    EXPECT_EQ(rec.Raw("BL_MM"), B5("甲"));
    EXPECT_EQ(rec.Raw("HSN_CD"), " ");
    EXPECT_EQ(vkr::MediaRecordLength(vkr::MediaKind::T08Old), 524u);
    EXPECT_EQ(vkr::MediaRecordLength(vkr::MediaKind::D02), 224u);
}

} // namespace
