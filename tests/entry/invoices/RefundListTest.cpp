/*
 * Imports and exports refund lists as fixed-width files, one per taxpayer, and compares the stored
 * rows and the messages with what is expected. The Period fixture supplies the media folder, the
 * scripted reply in answer and the messages gathered in asked. T02 and T08 files are read record
 * by record and D02 transfer files in steps of fixed length. A common thread is that a file is
 * taken whole or not at all, so failing cases check both that the rows are unchanged and that no
 * closing message appeared.
 */
#include "MediaFixture.h"

#include "Comm/VkrPeriod.h"
#include "entry/invoices/RefundListImport.h"
#include "entry/invoices/VKRWD163.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/VKRWS141.h"

#include <filesystem>

using mediatest::Dump;
using mediatest::Golden;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

class RefundLists : public mediatest::Period {
protected:
    // Counts messages that contain the text, not occurrences within one message. The messages are
    // Big5, so the text is converted before the search. As asked keeps growing, tests clear it
    // before a step they want to count alone.
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    // Rows come ordered by taxpayer and item number. The at call throws when the table has fewer
    // rows, so a missing row fails the test instead of being read out of bounds.
    std::string Row(const char* table, int i) {
        return Dump(table, "BAN, ITEM_NO").at(static_cast<size_t>(i));
    }
    // A dumped row is a chain of NAME=value| pieces. Parts are given with their closing bar so
    // that ITEM_NO=1| cannot match item 10.
    static bool Has(const std::string& row, const std::string& part) {
        return row.find(part) != std::string::npos;
    }
};

TEST_F(RefundLists, FolderListingTakesDigitNamesInAnyCase) {
    for (const char* n : {"11111111.T02", "22222222.t02", "ABC.T02", "99999999.T02", "33333333.T08"})
        WriteBytes(File(n), "");
    auto list = vkr::ListMediaTaxpayers(media, "T02");
    ASSERT_EQ(list.size(), 2u); // 99999999 is not on file, 33333333 has another kind
    EXPECT_EQ(list[0].Line(), "11111111 | 123456789 | " + B5("總公司"));
    EXPECT_EQ(list[1].BAN, "22222222");
    // A folder that this test has not created gives an empty list.
    EXPECT_TRUE(vkr::ListMediaTaxpayers(File("empty"), "T02").empty());
}

TEST_F(RefundLists, ZeroRateFileGoesInUnderThePeriod) {
    std::filesystem::copy_file(Golden("11111111.T02"), File("11111111.T02"));
    // Differs from the file's invoice month on purpose. BL_YM must come out as 10210, the current
    // period, while INVO_YM stays 10207 as read from the file.
    gDATAYM = "10210";
    auto r = vkr::ImportZtxMedia(media, {"11111111"});
    EXPECT_EQ(r.imported, 1);
    std::string row = Row("VKRDB1_ZTX_S_AMT", 0);
    for (const char* part : {"ITEM_NO=1|", "BL_YM=10210|", "INVO_YM=10207|", "INVO_TRACK=OP|",
                             "INVO_NO=00000060|", "BUYER_BAN=88888888|", "BILL_OF_SIGHT_NO=AA12345678901|",
                             "ZTX_S_AMT=45000|", "FGN_EXCH_DATE=1020720|"})
        EXPECT_TRUE(Has(row, part)) << part << " in " << row;
    EXPECT_EQ(Asked("資料已轉入！"), 1);

    // No keeps the earlier rows and numbers the new ones after them
    for (int i = 2; i <= 5; ++i)
        mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "11111111"}, {"ITEM_NO", std::to_string(i)}});
    answer = mrNo;
    asked.clear();
    vkr::ImportZtxMedia(media, {"11111111"});
    auto rows = Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(Has(rows[5], "ITEM_NO=6|"));
    EXPECT_EQ(Asked("資料已轉入！"), 0);
}

TEST_F(RefundLists, ARowTheTableRefusesEndsTheImportWithoutHalfAFile) {
    // the second line names 11111111, whose item 2 exists, while 22222222 numbers from 1
    mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "11111111"}, {"ITEM_NO", "2"}});
    const std::string line = ReadBytes(Golden("11111111.T02"));
    // The first 8 bytes of a record are the taxpayer number. Replacing them in the first copy only
    // leaves a good record followed by one for 11111111, and numbering runs on through the file:
    // the second record becomes item 2 and hits the stored key.
    WriteBytes(File("22222222.T02"), "22222222" + line.substr(8) + line);
    auto r = vkr::ImportZtxMedia(media, {"22222222"});
    EXPECT_EQ(r.imported, 0);
    // The one row left is the one inserted above, so the good first record was taken back together
    // with the failed one.
    EXPECT_EQ(Dump("VKRDB1_ZTX_S_AMT", "BAN, ITEM_NO").size(), 1u);
    EXPECT_EQ(Asked("資料已轉入！"), 0);
}

TEST_F(RefundLists, ZeroRateAmountsAreReadAsNumbers) {
    // the export writes a fractional amount in its shortest form
    mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "33333333"},
                                           {"ITEM_NO", "1"},
                                           {"BL_YM", "10208"},
                                           {"INVO_TRACK", "OP"},
                                           {"INVO_NO", "00000060"},
                                           {"ZTX_S_AMT", "1234.5"}});
    mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "33333333"}, {"ITEM_NO", "2"}, {"ZTX_S_AMT", "-12.25"}});
    vkr::TMediaExport exporter;
    exporter.Dir = media;
    exporter.TranZtxData("33333333");
    const std::string file = ReadBytes(File("33333333.T02"));
    // A record takes 85 bytes with its line end. The amount lies at offset 64, is 12 wide and is
    // padded with zeros on the left, so 1234.5 becomes 0000001234.5.
    ASSERT_EQ(file.size(), 2u * 85);
    EXPECT_EQ(file.substr(64, 12), "0000001234.5");
    answer = mrYes;
    asked.clear();
    vkr::ImportZtxMedia(media, {"33333333"});
    auto rows = Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[0], "ZTX_S_AMT=1234.5|")) << rows[0];
    EXPECT_TRUE(Has(rows[1], "ZTX_S_AMT=-12.25|")) << rows[1];
    EXPECT_EQ(Asked("資料已轉入！"), 1);

    // a field that is not a number refuses the file, naming file and record
    const std::string before = rows[0] + rows[1];
    // A letter, a thousands comma, a minus without digits and a second point. Each value is
    // exactly 12 bytes, so the record keeps its length and only the number check can refuse it.
    for (const char* bad : {"00000012A4.5", "0000001,234 ", "000000-     ", "0000001.2.3 "}) {
        SCOPED_TRACE(bad);
        // The first record stays good. The file must still be refused before that record is
        // stored.
        std::string second = file.substr(85);
        second.replace(64, 12, bad);
        WriteBytes(File("33333333.T02"), file.substr(0, 85) + second);
        asked.clear();
        auto r = vkr::ImportZtxMedia(media, {"33333333"});
        EXPECT_EQ(r.imported, 0);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(Asked("33333333.T02"), 1);
        EXPECT_EQ(Asked("第 < 2 > 筆"), 1);
        EXPECT_EQ(Asked("是否覆蓋"), 0); // refused before anything is asked or changed
        EXPECT_EQ(Asked("資料已轉入！"), 0);
        rows = Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO");
        // With a wrong row count this compares an empty string, which fails the check without
        // indexing rows that are not there.
        EXPECT_EQ(rows.size() == 2 ? rows[0] + rows[1] : std::string(), before);
    }
}

TEST_F(RefundLists, ARefusedZeroRateFileIsNeverFollowedBySuccess) {
    WriteBytes(File("11111111.T02"), "too short\r\n");
    auto r = vkr::ImportZtxMedia(media, {"11111111"});
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(Asked("資料長度不符"), 1);
    EXPECT_EQ(Asked("資料已轉入！"), 0);
    EXPECT_TRUE(Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO").empty());
}

// The six records are the two of the sample file followed by four variants of its first, each
// changed in one respect. Item numbers follow the file order, so row i is checked against entry i.
TEST_F(RefundLists, FixedAssetFileStoresNonDigitValuesAsZeroAndSplitsVouchers) {
    std::string lines = ReadBytes(Golden("11111111.T08"));
    std::string third = lines.substr(0, 528);
    // The voucher field is 14 bytes at offset 30. Lower-case letters do not make an invoice track,
    // so this value is kept whole as OTH_VOUCH_NO, whereas the full 14 characters of the next
    // record go to CS_COLL_VAT_NO.
    third.replace(30, 14, "ab12345678    ");
    std::string fourth = lines.substr(0, 528);
    fourth.replace(30, 14, "AB12C345678901");
    // the older record: a 10-byte voucher, everything after it 4 bytes earlier
    std::string old524 = lines.substr(0, 30) + "ST00000080" + lines.substr(44, 484);
    ASSERT_EQ(old524.size(), 524u);
    // a record whose values are digits only
    std::string plain = lines.substr(0, 528);
    plain.replace(194, 12, "000000000003");
    // The closing { stands for a positive last digit 0, so 00000000100{ is stored as 1000 and the
    // tax 000000005{ as 50.
    plain.replace(206, 12, "00000000100{");
    plain.replace(218, 10, "000000005{");
    WriteBytes(File("11111111.T08"),
               lines + third + "\r\n" + fourth + "\r\n" + old524 + "\r\n" + plain + "\r\n");
    auto r = vkr::ImportFixedAssetsMedia(media, {"11111111"});
    EXPECT_EQ(r.imported, 1);
    auto rows = Dump("VKRDB1_FIXED_ASSETS_REFUND", "ITEM_NO");
    ASSERT_EQ(rows.size(), 6u);
    struct Expect {
        const char* parts[4];
    } expect[] = {
        {{"INVO_TRACK=QR|INVO_NO=00000070|", "FIXED_ASSETS_AMT=0|FIXED_ASSETS_TAX=0|", "FIXED_ASSETS_QTY=2|",
          "FIXED_ASSETS_USE=ABC|"}},
        {{"OTH_VOUCH_NO=XY123|", "FIXED_ASSETS_AMT=0|", "FIXED_ASSETS_QTY=0|", "BL_YM=10208|"}},
        {{"OTH_VOUCH_NO=ab12345678|", "INVO_TRACK=|", "HSN_CD=A|", "INVO_YMD=1020710|"}},
        {{"CS_COLL_VAT_NO=AB12C345678901|", "OTH_VOUCH_NO=|", "VAT_LOSN_X9=123456789|", "ITEM_NO=4|"}},
        {{"INVO_TRACK=ST|INVO_NO=00000080|", "FIXED_ASSETS_AMT=0|", "FIXED_ASSETS_USE=ABC|", "ITEM_NO=5|"}},
        {{"FIXED_ASSETS_QTY=3|", "FIXED_ASSETS_AMT=1000|", "FIXED_ASSETS_TAX=50|", "ITEM_NO=6|"}},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        for (const char* p : expect[i].parts)
            EXPECT_TRUE(Has(rows[i], p)) << p << " in row " << i + 1 << ": " << rows[i];
    // the records whose values were replaced are named, the plain one is not
    ASSERT_EQ(Asked("內容已被替換"), 1);
    // One message lists the replaced values with their original text. Quantity 0000000001.5 is
    // listed as well, because its point makes it something other than digits.
    EXPECT_EQ(Asked("第 < 1 > 筆：金額 [ -1234 ] 以 0 存入，稅額 [ -62 ] 以 0 存入"), 1);
    EXPECT_EQ(Asked("第 < 2 > 筆：數量 [ 0000000001.5 ] 以 0 存入"), 1);
    EXPECT_EQ(Asked("第 < 5 > 筆：金額 [ -1234 ]"), 1);
    EXPECT_EQ(Asked("第 < 6 > 筆"), 0);
    EXPECT_EQ(Asked("資料已轉入！"), 1);
}

// A record split by a lone line feed in its use text leaves lines of other
// lengths: the file is refused whole, naming the first, and the stored rows stay.
TEST_F(RefundLists, FixedAssetLinesOfOtherLengthsRefuseTheFile) {
    mediatest::Insert("VKRDB1_FIXED_ASSETS_REFUND", {{"BAN", "11111111"},
                                                     {"ITEM_NO", "1"},
                                                     {"BL_YM", "10208"},
                                                     {"FIXED_ASSETS_NM", "NM"},
                                                     {"FIXED_ASSETS_QTY", "1"},
                                                     {"FIXED_ASSETS_AMT", "100"},
                                                     {"FIXED_ASSETS_USE", "X\nY"}});
    vkr::TMediaExport exporter;
    exporter.Dir = media;
    exporter.TranFixedAssetsData("11111111");
    const auto before = Dump("VKRDB1_FIXED_ASSETS_REFUND", "ITEM_NO");
    answer = mrYes;
    asked.clear();
    auto r = vkr::ImportFixedAssetsMedia(media, {"11111111"});
    EXPECT_EQ(r.imported, 0);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(Dump("VKRDB1_FIXED_ASSETS_REFUND", "ITEM_NO"), before);
    EXPECT_EQ(Asked("11111111.T08 ] 檔案中第 < 1 > 筆的長度 229 不是 524 或 528 字元，整個檔案未匯入"), 1);
    EXPECT_EQ(Asked("是否覆蓋"), 0);
    EXPECT_EQ(Asked("資料已轉入！"), 0);
}

TEST_F(RefundLists, TransferFileRoundTripInFixedSteps) {
    // Includes a negative amount and a remark with a line break. The break would split the record
    // if the file were read by lines, so it shows that reading goes by length alone.
    const mediatest::Row full = {
        {"BAN", "11111111"},          {"ITEM_NO", "7"},
        {"VAT_LOSN_X9", "123456789"}, {"BL_YM", "10207"},
        {"EXPORT_MODE", "2"},         {"FORMAT_CD", "33"},
        {"INVO_YM", "10207"},         {"INVO_TRACK", "UV"},
        {"INVO_NO", "00000090"},      {"BUYER_NM", "海外買受人有限公司"},
        {"BUYER_BAN", "12345678"},    {"GDSV_NM", "電子零件"},
        {"GDSV_QTY", "100"},          {"PCTS_MODE", "2"},
        {"BILL_OF_SIGHT_TP", "D5"},   {"BILL_OF_SIGHT_NO", "CC1234567890"},
        {"CERT_DOCU_NM", "證明文件"}, {"CERT_DOCU_NO", "X1"},
        {"ZTX_S_AMT", "-500"},        {"FGN_EXCH_DATE", "1020701"},
        {"REMARK", "line\r\nbreak"},  {"CREATE_DATE", "1020801"},
    };
    mediatest::Insert("VKRDB1_ZTX_S_AMT", full);
    mediatest::Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "11111111"}, {"ITEM_NO", "9"}, {"ZTX_S_AMT", "12"}});
    // Leaves ITEM_NO out of the comparison, because the import numbers the rows anew: items 7 and
    // 9 come back as 1 and 2.
    const auto before = Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO", {"ITEM_NO"});
    TDMVKRWD163 d02;
    d02.RunExpZTX(media, {"11111111"});
    EXPECT_EQ(ReadBytes(File("11111111.D02")).size(), 2u * 226);
    EXPECT_EQ(Asked("零稅率 DB 資料轉出完成."), 1);

    answer = mrYes;
    d02.RunImpZTX({media, "11111111"});
    EXPECT_EQ(Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO", {"ITEM_NO"}), before);
    EXPECT_TRUE(Has(Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO")[1], "ITEM_NO=2|"));
    EXPECT_EQ(Asked("轉入資料庫作業完成."), 1);

    // a truncated file changes nothing and suppresses the closing message
    std::string bytes = ReadBytes(File("11111111.D02"));
    // One byte short of 2 × 226 = 452, so the last step cannot be filled.
    WriteBytes(File("11111111.D02"), bytes.substr(0, bytes.size() - 1));
    asked.clear();
    d02.RunImpZTX({media, "11111111"});
    EXPECT_EQ(Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO", {"ITEM_NO"}), before);
    EXPECT_EQ(Asked("轉檔發生不明原因錯誤"), 1);
    EXPECT_EQ(Asked("轉入資料庫作業完成."), 0);
}

TEST_F(RefundLists, TransferExportKeepsTheEarlierFileOnNo) {
    WriteBytes(File("33333333.D02"), "earlier");
    TDMVKRWD163 d02;
    answer = mrNo;
    ASSERT_TRUE(d02.SaveZTX(media, "33333333"));
    EXPECT_EQ(ReadBytes(File("33333333.D02")), ""); // no rows: an empty file
    int renamed = 0;
    for (const auto& e : std::filesystem::directory_iterator(media)) {
        std::string n = e.path().filename().string();
        // Looks for the old name followed by 14 more characters. The newly written file has the
        // bare 12-character name and is not counted.
        if (n.rfind("33333333.D02", 0) == 0 && n.size() == 12 + 14) {
            ++renamed;
            EXPECT_EQ(ReadBytes(e.path().string()), "earlier");
        }
    }
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(Asked("原檔案已更名為:33333333.D02"), 1);
}

} // namespace
