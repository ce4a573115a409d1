/*
 * Checks that media files are read into the tables completely or refused without a change, and
 * that the source files keep their bytes. Tests place a golden or hand-made file in `media`, set
 * `answer` and where needed YorN, call an InsertDB method of the data module, and compare Dump
 * texts and the messages in `asked`. RunImpBuySale covers the three kinds of file in one go. The
 * line reader beneath the import is tested on its own against a simple splitter that holds the
 * whole file in memory.
 */
#include "MediaFixture.h"

#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWS141.h"

#include <filesystem>

using mediatest::Dump;
using mediatest::Golden;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

// The rows from BuySaleRows leave CREATE_DATE, PUB_INVO_MK and INVO_TYPE unset, while an import
// stores a date and takes the mark from the file. Serial numbers are given anew: the branch row
// has 1 before and 8 after a full import. Comparing these columns would report differences in rows
// that match otherwise.
const std::vector<std::string> kNotCarried = {"SERIAL_NO_N7", "CREATE_DATE", "PUB_INVO_MK", "INVO_TYPE"};

class Import : public mediatest::Period {
protected:
    void CopyGolden(const std::string& name) {
        // Without the overwrite option copy_file reports an error when the target exists. Tests
        // alter only the copy, never the golden file.
        std::filesystem::copy_file(Golden(name), File(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Sorting by taxpayer first keeps the branch row last whatever serial number the import gives
    // it.
    std::vector<std::string> BuySale() { return Dump("VKRDB1_BUYSALE", "BAN, SERIAL_NO_N7", kNotCarried); }
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    TDMVKRWD160 dm160;
};

// The block-wise reading the import uses gives the lines of the whole-file
// split, also where a line end or a CR LF pair falls on a block's edge, and
// again after a rewind.
TEST_F(Import, TheLineReaderSplitsAsTheWholeFileDoes) {
    // The reference splitter. CR LF and LF CR each end one line, but the same character twice ends
    // two, so "a\n\rb\r\rc\n\n" gives a, b, an empty line, c and an empty line. A line end at the
    // very end of the data adds no further line.
    const auto whole = [](const std::string& data) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t nl = data.find_first_of("\r\n", pos);
            if (nl == std::string::npos) {
                lines.push_back(data.substr(pos));
                break;
            }
            lines.push_back(data.substr(pos, nl - pos));
            std::size_t next = nl + 1;
            if (next < data.size() && (data[next] == '\r' || data[next] == '\n') && data[next] != data[nl])
                ++next;
            pos = next;
        }
        return lines;
    };
    // This has to equal the reader's block size for the cases below to fall on an edge. With
    // another size the comparisons would still hold but the edges would go untested.
    const std::size_t block = 1 << 20;
    std::vector<std::string> files = {"", "a", "a\r\n", "a\r\nb", "\r\n\r\n", "a\n\rb\r\rc\n\n", "a\rb\nc\r\n"};
    for (std::size_t edge : {block - 2, block - 1, block, block + 1})
        for (const char* end : {"\r\n", "\n\r", "\r", "\n", "\r\r"}) {
            std::string f(edge, 'x');
            // Fills the block with ordinary records of 81 characters plus CR LF and stops short of
            // the edge. The tested line end then starts exactly at offset `edge`: with block - 1,
            // the CR is the last byte of one block and the LF the first of the next.
            for (std::size_t i = 83; i + 2 < edge; i += 83)
                f.replace(i - 2, 2, "\r\n");
            files.push_back(f + end + "tail" + end);
            files.push_back(f + end);
        }
    files.push_back(std::string(3 * block + 5, 'y')); // one line longer than a block
    for (const std::string& f : files) {
        WriteBytes(File("lines.TXT"), f);
        // The name differs in letter case from the file just written, so finding the file must not
        // depend on case.
        vkr::MediaLineReader reader(File("lines.txt"));
        // The second pass reads after Rewind and must not be affected by what the first left
        // behind.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> got;
            for (std::string line; reader.Next(line);)
                got.push_back(line);
            EXPECT_EQ(got, whole(f)) << f.size() << " bytes, pass " << pass;
            reader.Rewind();
        }
    }
    std::string line;
    // A missing file reads as one without lines; it must not throw.
    EXPECT_FALSE(vkr::MediaLineReader(File("missing.TXT")).Next(line));
}

TEST_F(Import, GoldenFilesGiveBackTheRows) {
    AddPeriodRows();
    // The snapshots are taken before the tables are emptied, since afterwards the files are the
    // only source of the rows.
    const auto buySale = BuySale();
    const auto moto = Dump("VKRDB1_MOTOPRS", "BAN, SERIAL_NO_N7", {"CREATE_DATE", "OTH_VOUCH_NM"});
    const auto auc = Dump("VKRDB1_AUC_EVIDENCE", "BAN, ITEM_NO", {"CREATE_DATE", "OWNER_NAME"});
    // With no rows left, the import has nothing to ask about and every row compared later must
    // come from the files.
    for (const char* t : {"VKRDB1_BUYSALE", "VKRDB1_MOTOPRS", "VKRDB1_AUC_EVIDENCE"})
        dmtest::Exec("VKRWIN", std::string("DELETE FROM ") + t);
    for (const char* n : {"11111111.TXT", "11111111.T03", "11111111.T09"})
        CopyGolden(n);

    dm160.RunImpBuySale({media, "11111111"});
    EXPECT_EQ(BuySale(), buySale);
    EXPECT_EQ(Dump("VKRDB1_MOTOPRS", "BAN, SERIAL_NO_N7", {"CREATE_DATE", "OTH_VOUCH_NM"}), moto);
    EXPECT_EQ(Dump("VKRDB1_AUC_EVIDENCE", "BAN, ITEM_NO", {"CREATE_DATE", "OWNER_NAME"}), auc);
    // names come back as the file holds them: cut at a character boundary
    EXPECT_NE(
        Dump("VKRDB1_MOTOPRS", "SERIAL_NO_N7")[0].find("OTH_VOUCH_NM=" + B5("A小客車交易憑證甲乙") + "|"),
        std::string::npos);
    EXPECT_NE(Dump("VKRDB1_AUC_EVIDENCE", "ITEM_NO")[0].find(
                  "OWNER_NAME=" + B5("臺灣測試股份有限公司臺灣測試股份有限公司臺灣測試股份") + "|"),
              std::string::npos);
    // serial numbers run over the file, the branch row included
    EXPECT_EQ(Dump("VKRDB1_BUYSALE", "SERIAL_NO_N7, BAN", {})[7].rfind("BAN=22222222|SERIAL_NO_N7=8|", 0),
              0u);
    EXPECT_EQ(Asked("進銷項資料匯入作業結束."), 1);
    EXPECT_EQ(Asked("法院拍賣進項資料已轉入！"), 1);
}

TEST_F(Import, TheSourceFilesAreNeverChanged) {
    // LF CR line ends are accepted; a normalising read would rewrite them
    std::string bytes = ReadBytes(Golden("11111111.TXT"));
    // The swap keeps the length, so moving on by two bytes steps past the pair just changed.
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
        bytes.replace(at, 2, "\n\r");
    WriteBytes(File("11111111.TXT"), bytes);
    // The directory is passed with a trailing slash here and without one elsewhere; both forms
    // must work.
    ASSERT_TRUE(dm160.InsertDBBuySale(media + "/", "11111111"));
    EXPECT_EQ(ReadBytes(File("11111111.TXT")), bytes);
    EXPECT_EQ(BuySale().size(), 8u);
}

TEST_F(Import, BadFilesAreRefusedWholeAndChangeNothing) {
    const std::string good = ReadBytes(Golden("11111111.TXT"));
    std::string zonedFormat = good;
    // Records start at multiples of 83, so the third begins at 166 with its two-byte format code.
    zonedFormat.replace(83 * 2, 2, "41"); // third record: a format code of no kind
    std::string lowerLine = good;
    // Replaces the last character of the record and its CR LF by a bare CR LF, leaving 80
    // characters.
    lowerLine.replace(83 * 3 + 80, 3, "\r\n"); // fourth record one byte short
    std::string unknownBan = good;
    // The seller field starts at 2 + 9 + 7 + 5 + 8 = 31. The fifth record is a sale, where the
    // seller is the reporting taxpayer.
    unknownBan.replace(83 * 4 + 31, 8, "98765432"); // fifth record's seller unknown
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"short record", lowerLine, "資料長度不符"},
        {"truncated last line", good.substr(0, good.size() - 10), "11111111.TXT"},
        {"tab in a field", std::string(good).replace(83 * 1 + 50, 1, "\t"), "有不合法空白字元"},
        {"unknown format code", zonedFormat, "第3筆資料的格式代號 [41]"},
        {"taxpayer missing", unknownBan, "第5筆資料"},
    };
    AddPeriodRows();
    const auto before = BuySale();
    answer = mrYes; // the rows would be replaced if the file were taken
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File("11111111.TXT"), c.bytes);
        asked.clear();
        // The faulty record is not the first in any of these files, so an import that stored rows
        // while still checking would leave some behind and fail the comparison with `before`.
        EXPECT_FALSE(dm160.InsertDBBuySale(media, "11111111"));
        EXPECT_EQ(Asked(c.message), 1) << (asked.empty() ? std::string() : asked.back());
        EXPECT_EQ(BuySale(), before);
        EXPECT_EQ(ReadBytes(File("11111111.TXT")), c.bytes);
    }
}

TEST_F(Import, VoucherFieldAndAmountsAreReadAsTheLayoutSays) {
    struct Case {
        const char* p3;
        const char* amount;
        const char* track;
        const char* number;
        const char* other;
        const char* stored;
    } cases[] = {
        {"AB12345678", "000000001234", "AB", "12345678", "", "1234"},
        {"BB12345678", "000000001234", "", "", "BB12345678", "1234"},
        {"A123456789", "000000001234", "", "", "A123456789", "1234"},
        {"ab12345678", "00000000123M", "", "", "ab12345678", "0"}, // a zoned amount is not a plain number
        {"CD00000001", "0000000-1234", "CD", "00000001", "", "-1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p3);
        // The widths are 2, 9, 7, 5, 8, 8, 10, 12, 1, 10, 1, 5 and 3, which add up to 81. The V in
        // the five-byte field is what comes back as PUB_INVO_MK.
        std::string line = "21" + std::string("333456789") + "0000001" + "10208" + "33333333" + "44444444" +
                           c.p3 + c.amount + "1" + "0000000050" + "1" + "V    " + "   ";
        ASSERT_EQ(line.size(), 81u);
        WriteBytes(File("33333333.TXT"), line + "\r\n");
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE");
        ASSERT_TRUE(dm160.InsertDBBuySale(media, "33333333"));
        auto rows = Dump("VKRDB1_BUYSALE", "SERIAL_NO_N7", {});
        ASSERT_EQ(rows.size(), 1u);
        // An empty value shows as "INVO_TRACK=|", so this also proves that the fields of an
        // unsplit voucher stay empty.
        EXPECT_NE(rows[0].find(std::string("INVO_TRACK=") + c.track + "|INVO_B_NO=" + c.number + "|"),
                  std::string::npos)
            << rows[0];
        EXPECT_NE(rows[0].find(std::string("OTH_VOUCH_NO=") + c.other + "|"), std::string::npos);
        EXPECT_NE(rows[0].find(std::string("SALE_AMT_N12=") + c.stored + "|"), std::string::npos) << rows[0];
        EXPECT_NE(rows[0].find("PUB_INVO_MK=V|"), std::string::npos);
        EXPECT_NE(rows[0].find("CREATE_DATE=1020820|"), std::string::npos);
    }
}

TEST_F(Import, NoKeepsTheRowsAndTheUsedCarFileFollowsTheAnswer) {
    AddPeriodRows();
    for (const char* n : {"11111111.TXT", "11111111.T03"})
        CopyGolden(n);
    // Now only the head office has rows in the table, so the file holds one taxpayer with
    // duplicates and one without.
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE WHERE BAN = '22222222'");
    // The marker is a car number the file doesn't contain, so a replaced row would show itself.
    dmtest::Exec("VKRWIN", "UPDATE VKRDB1_MOTOPRS SET CAR_NO = 'KEEP'");
    answer = mrNo;
    dm160.YorN = false;
    ASSERT_TRUE(dm160.InsertDBBuySale(media, "11111111"));
    EXPECT_EQ(Asked("統一編號：11111111資料重複，是否覆蓋資料？"), 1);
    // the head office's rows stay; the branch had none and gets its file row,
    // numbered among the rows this file added
    auto rows = Dump("VKRDB1_BUYSALE", "BAN, SERIAL_NO_N7", {});
    // Seven kept rows and one new one. The branch row gets serial number 1 here, not the 8 it has
    // when the whole file is taken.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[7].rfind("BAN=22222222|SERIAL_NO_N7=1|", 0), 0u);
    ASSERT_TRUE(dm160.InsertDBMotoPS(media, "11111111"));
    for (const auto& r : Dump("VKRDB1_MOTOPRS", "SERIAL_NO_N7", {}))
        EXPECT_NE(r.find("CAR_NO=KEEP|"), std::string::npos);
}

TEST_F(Import, OlderUsedCarLinesAreWidenedWithoutTouchingTheFile) {
    std::string line168 = ReadBytes(Golden("11111111.T03")).substr(0, 168);
    // the older record lacks position 167 of the current one
    std::string old = line168.substr(0, 166) + line168.substr(167, 1);
    // The shortened line keeps the first 166 bytes and the car type, which moves from offset 167
    // to 166.
    ASSERT_EQ(old.size(), 167u);
    WriteBytes(File("11111111.T03"), old + "\r\n");
    dm160.YorN = true;
    ASSERT_TRUE(dm160.InsertDBMotoPS(media, "11111111"));
    EXPECT_EQ(ReadBytes(File("11111111.T03")), old + "\r\n");
    EXPECT_EQ(Asked("舊乘人小汽車及機車進項資料長度為舊版格式"), 1);
    // The voucher name covers offsets 147 to 166 and the car type sits at 167. The inserted 1
    // lands on 166, so it becomes the last byte of the name after the 19 bytes already there.
    auto rows = Dump("VKRDB1_MOTOPRS", "SERIAL_NO_N7", {});
    ASSERT_EQ(rows.size(), 1u);
    // "1" goes in before the old 167th character, which becomes the car type
    EXPECT_NE(rows[0].find("OTH_VOUCH_NM=" + old.substr(147, 19) + "1|CAR_TYPE=1|"), std::string::npos)
        << rows[0];
}

// An empty file changes nothing; values stored other than the file holds
// them are named in one message after the import.
TEST_F(Import, EmptyFilesAreRefusedAndReplacedValuesAreNamed) {
    AddPeriodRows();
    const auto before = BuySale();
    // Yes is the dangerous answer here: an import that deleted first and read afterwards would
    // empty the table.
    answer = mrYes;
    dm160.YorN = true;
    for (const char* n : {"11111111.TXT", "11111111.T03"}) {
        SCOPED_TRACE(n);
        WriteBytes(File(n), "");
        asked.clear();
        EXPECT_FALSE(std::string(n).ends_with("TXT") ? dm160.InsertDBBuySale(media, "11111111")
                                                      : dm160.InsertDBMotoPS(media, "11111111"));
        EXPECT_EQ(Asked("沒有任何資料，未匯入"), 1);
        // The file is refused before any question about overwriting is put.
        EXPECT_EQ(Asked("是否覆蓋"), 0);
    }
    EXPECT_EQ(BuySale(), before);

    const std::string sale = "21" + std::string("333456789") + "0000001" + "10208" + "33333333" + "44444444" +
                             "AB12345678" + "00000000123M" + "1" + "0000000050" + "1" + "V    " + "   ";
    // Both records carry the same serial number and both are taken, so the message must count
    // records by their place in the file.
    WriteBytes(File("33333333.TXT"), sale + "\r\n" + sale + "\r\n");
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE");
    asked.clear();
    ASSERT_TRUE(dm160.InsertDBBuySale(media, "33333333"));
    ASSERT_EQ(Asked("已轉入，下列資料的內容已被替換"), 1);
    // Both replacements stand in one message, parted by a CR, which is why the count is 1 and not
    // 2.
    EXPECT_EQ(Asked("第 < 1 > 筆：銷售額 [ 00000000123M ] 以 0 存入\r第 < 2 > 筆：銷售額"), 1);

    std::string car = ReadBytes(Golden("11111111.T03")).substr(0, 168);
    // The new text is exactly as long as the field, 1 + 9 * 2 + 1 = 20 bytes, so the fields behind
    // it stay in place. The final byte is only the first half of a character.
    car.replace(147, 20, "A" + B5("小客車交易憑證甲乙") + "\xA5"); // the last character cut in half
    car.replace(98, 12, "0000000012X4");
    WriteBytes(File("11111111.T03"), car + "\r\n");
    asked.clear();
    ASSERT_TRUE(dm160.InsertDBMotoPS(media, "11111111"));
    ASSERT_EQ(Asked("已轉入，下列資料的內容已被替換"), 1);
    EXPECT_EQ(Asked("購入金額 [ 0000000012X4 ] 以 0 存入"), 1);
    EXPECT_EQ(Asked("其他憑證名稱 [ A小客車交易憑證甲乙 ] 最後一個中文字不完整"), 1);
    const auto rows = Dump("VKRDB1_MOTOPRS", "SERIAL_NO_N7", {});
    // The two used-car rows added at the start have been replaced by the single record of the
    // file.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("OTH_VOUCH_NM=A" + B5("小客車交易憑證甲乙") + "|"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("BUYER_AMT=0|"), std::string::npos) << rows[0];
}

TEST_F(Import, AuctionFileChecksEveryAmountFirst) {
    const std::string line = ReadBytes(Golden("11111111.T09")).substr(0, 341);
    struct Case {
        // Positions count from 1, as in a record layout, hence the minus 1 below. Each of the
        // three amounts is 14 bytes wide; they are tried as all blank, with a blank inside, and in
        // zoned form.
        int at;
        const char* value;
        const char* message;
    } cases[] = {
        {292, "              ", "第 2 筆資料的拍定或承受金額有誤"},
        {313, "0000000 100000", "第 2 筆資料的進項金額有誤"},
        {327, "0000000005000}", "第 2 筆資料的得扣抵進項稅額有誤"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string bad = line;
        bad.replace(c.at - 1, 14, c.value);
        // The good record comes first, so the expected messages name record 2 and the empty table
        // shows that checking ends before storing begins.
        WriteBytes(File("11111111.T09"), line + "\r\n" + bad + "\r\n");
        asked.clear();
        EXPECT_FALSE(dm160.InsertDB_AUC(media, "11111111"));
        EXPECT_EQ(Asked(c.message), 1);
        EXPECT_TRUE(Dump("VKRDB1_AUC_EVIDENCE", "ITEM_NO").empty()); // not even the good first line
    }
    // existing rows and No: nothing added and no closing message
    mediatest::Insert("VKRDB1_AUC_EVIDENCE", {{"BAN", "11111111"}, {"ITEM_NO", "4"}});
    WriteBytes(File("11111111.T09"), line + "\r\n");
    answer = mrNo;
    asked.clear();
    // No makes this method return false, whereas InsertDBBuySale returns true after the same
    // answer in the test above that keeps the rows.
    EXPECT_FALSE(dm160.InsertDB_AUC(media, "11111111"));
    EXPECT_EQ(Dump("VKRDB1_AUC_EVIDENCE", "ITEM_NO").size(), 1u);
    EXPECT_EQ(Asked("法院拍賣進項資料已轉入！"), 0);
}

TEST_F(Import, ExportThenImportGivesBackTheSameRows) {
    AddPeriodRows();
    const auto before = BuySale();
    vkr::TMediaExport out;
    out.Dir = media;
    out.MergeBranches = true;
    out.TranData("11111111");
    // Yes makes the import replace the rows. After No the old ones would remain and the comparison
    // would hold without the file having been used.
    answer = mrYes;
    ASSERT_TRUE(dm160.InsertDBBuySale(media, "11111111"));
    EXPECT_EQ(BuySale(), before);
}

} // namespace
