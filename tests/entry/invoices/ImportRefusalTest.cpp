// Every import that replaces stored rows, given an empty file, a file whose
// last record is cut short and a file with a broken double-byte character:
// an empty or cut file is refused by name and the stored rows stay; a broken
// character is named and never stored as a replacement character.
#include "MediaFixture.h"

#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/RefundListImport.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWD162.h"
#include "entry/invoices/VKRWS142B.h"

#include <filesystem>
#include <functional>

using mediatest::Golden;
using mediatest::Insert;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

// The rows of a table as "COL=value|…" texts, in rowid order.
std::vector<std::string> Rows(const char* db, const std::string& table) {
    // The ORDER BY makes the result sensitive to row order as well as content, so rows deleted and
    // stored again in another order would not compare equal.
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add("SELECT * FROM " + table + " ORDER BY rowid");
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
        std::string line;
        // The two date columns are left out, so equality of two snapshots says nothing about them.
        // A NULL field and an empty one give the same text, "COL=|".
        for (TField* f : q.Fields())
            if (f->FieldName() != "UPD_DATE" && f->FieldName() != "CREATE_DATE")
                line += f->FieldName() + "=" + (f->IsNull() ? std::string() : f->AsString()) + "|";
        out.push_back(line);
    }
    return out;
}

// Looks for damage in two forms. After conversion to UTF-8 it is the replacement character U+FFFD,
// bytes EF BF BD; in the stored Big5 text it is a question mark. The raw search for '?' cannot hit
// half a character, because 0x3F lies below the range of Big5 second bytes. A genuine question
// mark in the data would count too, so the fixture rows must hold none.
bool HasUnreadable(const std::vector<std::string>& rows) {
    for (const std::string& r : rows)
        if (vkr::Big5ToUtf8(r).find("\xEF\xBF\xBD") != std::string::npos || r.find('?') != std::string::npos)
            return true;
    return false;
}

// Gives each test stored rows, a media folder with whole files to damage, and a count of the
// messages shown. GoogleTest builds a new fixture object for every test, so dm160 starts fresh
// each time.
class ImportRefusal : public mediatest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        AddPeriodRows();
        // These three inserts supply the tables that the exports below read, and the same tables
        // are later the target of the .TET, .T01 and .T07 imports. Without rows here the check
        // that stored rows exist would stop the test.
        Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"},
                                  {"FLG_TMS", "1"},
                                  {"DATA_TP", "1"},
                                  {"DATA_YYMM_X5", "10208"},
                                  {"TOTAL_PAID_MK", "2"},
                                  {"VAT_LOSN_X9", "123456789"},
                                  {"HSN_CD", "A"},
                                  {"VAT_FLG_MODE", "1"}});
        Insert("VKRDB1_DEDUCT", {{"BAN", "11111111"},
                                 {"FLG_TMS", "1"},
                                 {"DATA_YYMM_X5", "10208"},
                                 {"VAT_LOSN_X9", "123456789"},
                                 {"NO_CREDIT_RATE", "12"}});
        Insert("VKRDB1_ADJU_TAX", {{"BAN", "11111111"},
                                   {"DATA_YR", "102"},
                                   {"DATA_MM", "01"},
                                   {"DCRD_MK", "1"},
                                   {"TXL_S_AMT", "1000"},
                                   {"BEGIN_DATE", "1020101"}});
        // The exports must follow the inserts, since they write what is stored at that moment.
        vkr::TReturnExport out;
        out.Dir = media;
        out.TranDataTAX_RTN("11111111");
        out.TranDataDEDU("11111111");
        out.TranDataADJU_TAX("11111111");
        // overwrite_existing is needed because copy_file otherwise fails when the target is
        // already in the media folder.
        for (const char* n : {"11111111.TXT", "11111111.T03", "11111111.T09", "11111111.T02", "11111111.T08"})
            std::filesystem::copy_file(Golden(n), File(n), std::filesystem::copy_options::overwrite_existing);
        TDMVKRWD162 dm162;
        dm162.RunExpApplyer({media, "11111111", "22222222"});
        answer = mrYes; // a file that were taken would replace the stored rows
    }
    // Counts messages, not occurrences: a message that holds the text twice adds one. The text
    // must be passed in Big5, since the comparison is by bytes.
    int Asked(const std::string& big5) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(big5) != std::string::npos) ++n;
        return n;
    }
    TDMVKRWD160 dm160;
};

// One import under test: the file it reads, the table it replaces, and how to damage that file
// without changing its length.
struct Kind {
    const char* file;
    const char* db;
    const char* table;
    // Gives every import one signature, returning true when the file was taken. Imports that are
    // free functions ignore the data module argument.
    std::function<bool(TDMVKRWD160&, const std::string&)> run;
    std::size_t recordLength;                       // with its line end
    std::function<void(std::string&)> breakCharacter; // null: the layout holds no such text
    const char* field;                                // the field the broken character is named by
};

// A Big5 text of the given width whose last byte opens a character.
std::string Half(const std::string& utf8, std::size_t width) {
    // The result is exactly width bytes, as fixed-length records need: Half("甲乙丙丁", 9) is 8 bytes
    // of text plus 0xA4, and a width of 52 adds 43 spaces after the same 8 bytes. The width must
    // be at least 1, or width - 1 wraps round.
    std::string t = B5(utf8);
    t.resize(width - 1, ' ');
    return t + "\xA4";
}

TEST_F(ImportRefusal, EmptyCutAndBrokenCharacterFilesOverEveryImport) {
    // Adapts the imports that return a result record to the bool of Kind::run. Taken means that at
    // least one record came in and nothing was refused.
    auto refund = [](auto import) {
        return [import](TDMVKRWD160&, const std::string& folder) {
            const vkr::RefundImportResult r = import(folder, {"11111111"});
            return r.imported > 0 && !r.refused;
        };
    };
    // Offsets count from the start of the file, so 83 + 39 is offset 39 of the second 83-byte
    // record. Each replacement is as long as what it replaces: "X" plus 9 bytes fills 10.
    const Kind kinds[] = {
        {"11111111.TXT", "VKRWIN", "VKRDB1_BUYSALE",
         [](TDMVKRWD160& d, const std::string& f) { return d.InsertDBBuySale(f, "11111111"); }, 83,
         [](std::string& b) { b.replace(83 + 39, 10, "X" + Half("甲乙丙丁", 9)); }, "其他憑證號碼"},
        {"11111111.T03", "VKRWIN", "VKRDB1_MOTOPRS",
         [](TDMVKRWD160& d, const std::string& f) {
             // The flag is set on the dm160 shared by the whole loop, so it stays set for the
             // kinds that follow.
             d.YorN = true;
             return d.InsertDBMotoPS(f, "11111111");
         },
         170,
         [](std::string& b) {
             // The text takes 1 + 2 + 1 + 2 = 6 bytes and is padded to the 20 of the field. 0xFF
             // cannot open a Big5 character, so the damage sits in the middle of the name, not at
             // its end.
             std::string name = "A" + B5("甲") + "\xFF" + B5("乙"); // a byte of no character
             name.resize(20, ' ');
             b.replace(147, 20, name);
         },
         "其他憑證名稱"},
        {"11111111.T09", "VKRWIN", "VKRDB1_AUC_EVIDENCE",
         [](TDMVKRWD160& d, const std::string& f) { return d.InsertDB_AUC(f, "11111111"); }, 343,
         [](std::string& b) { b.replace(232, 52, Half("臺灣測試", 52)); }, "原物主名稱"},
        {"11111111.TET", "VKRWIN", "VKRDB1_TAX_RTN",
         [](TDMVKRWD160& d, const std::string& f) { return d.InsertDBTaxRtn(f, "11111111"); }, 1268, nullptr,
         nullptr},
        {"11111111.T01", "VKRWIN", "VKRDB1_DEDUCT",
         [](TDMVKRWD160& d, const std::string& f) { return d.InsertDBDedu(f, "11111111"); }, 1011, nullptr,
         nullptr},
        {"11111111.T07", "VKRWIN", "VKRDB1_ADJU_TAX",
         [](TDMVKRWD160& d, const std::string& f) { return d.InsertDBAdjuTax(f, "11111111"); }, 228, nullptr,
         nullptr},
        {"11111111.T02", "VKRWIN", "VKRDB1_ZTX_S_AMT", refund(vkr::ImportZtxMedia), 85, nullptr, nullptr},
        {"11111111.T08", "VKRWIN", "VKRDB1_FIXED_ASSETS_REFUND", refund(vkr::ImportFixedAssetsMedia), 530,
         [](std::string& b) { b.replace(44, 150, Half("機器設備", 150)); }, "內容摘要名稱"},
        {"VKRDBT_APPLYER.DXT", "VKRCODE", "VKRDB1_APPLYER",
         [](TDMVKRWD160&, const std::string& f) { return vkr::TranApplyerData(f); }, 388,
         [](std::string& b) { b.replace(8 + 2, 2, "\xA4 "); }, "BAN_NM_X30"},
    };
    for (const Kind& k : kinds) {
        // Read before the first damaged file is written, so both the cut and the broken version
        // derive from the whole file.
        const std::string good = ReadBytes(File(k.file));
        ASSERT_EQ(good.size() % k.recordLength, 0u) << k.file;
        const std::string name = B5(k.file);
        // a file cut in its last record, its line end lost with it
        struct Case {
            const char* what;
            std::string bytes;
        } refused[] = {{"empty", ""}, {"cut", good.substr(0, good.size() - 12)}};
        // Cutting 12 bytes from a file of 83-byte records leaves 71 bytes in the last one, while
        // the records before it stay whole.
        for (const Case& c : refused) {
            SCOPED_TRACE(std::string(k.file) + " " + c.what);
            const auto before = Rows(k.db, k.table);
            // With an empty table the comparison after the import would pass even if the import
            // had deleted everything.
            ASSERT_FALSE(before.empty());
            WriteBytes(File(k.file), c.bytes);
            // Drops the messages of the previous run, so the counts below belong to this file
            // alone.
            asked.clear();
            EXPECT_FALSE(k.run(dm160, media));
            EXPECT_GE(Asked(name), 1);
            // The refusal has to come before the overwrite question; the fixture would answer it
            // with yes.
            EXPECT_EQ(Asked(B5("是否覆蓋")), 0);
            EXPECT_EQ(Asked(B5("轉入成功")) + Asked(B5("已轉入")), 0);
            EXPECT_EQ(Rows(k.db, k.table), before);
            // A refused file must also stay on disk byte for byte.
            EXPECT_EQ(ReadBytes(File(k.file)), c.bytes);
        }
        // An empty std::function tests false, which ends the round for layouts without such text.
        if (!k.breakCharacter) continue;
        SCOPED_TRACE(std::string(k.file) + " broken character");
        std::string bytes = good;
        k.breakCharacter(bytes);
        ASSERT_EQ(bytes.size(), good.size());
        WriteBytes(File(k.file), bytes);
        asked.clear();
        const auto before = Rows(k.db, k.table);
        // Both outcomes are accepted here. A refusal must leave the rows as they were, while an
        // accepted file may replace them; either way the field is named once and nothing
        // unreadable is stored.
        const bool taken = k.run(dm160, media);
        EXPECT_EQ(Asked(B5(k.field)), 1) << vkr::Big5ToUtf8(::testing::PrintToString(asked));
        EXPECT_EQ(Asked(B5("中文字")), 1);
        if (!taken) {
            EXPECT_EQ(Rows(k.db, k.table), before);
        }
        EXPECT_FALSE(HasUnreadable(Rows(k.db, k.table)));
    }
}

TEST_F(ImportRefusal, FoldersNamedLikeMediaFilesAreNamed) {
    const auto before = Rows("VKRWIN", "VKRDB1_BUYSALE");
    for (const char* n : {"11111111.TXT", "11111111.T02"}) {
        // The file has to go first, because a directory cannot be created under a name that a file
        // still holds.
        std::filesystem::remove(File(n));
        std::filesystem::create_directory(File(n));
    }
    dm160.RunImpBuySale({media, "11111111"});
    EXPECT_EQ(Asked(B5("11111111.TXT ] 是資料夾，不是媒體檔")), 1);
    EXPECT_EQ(Rows("VKRWIN", "VKRDB1_BUYSALE"), before);
    asked.clear();
    EXPECT_TRUE(vkr::ListMediaTaxpayers(media, "T02").empty());
    EXPECT_EQ(Asked(B5("11111111.T02 ] 是資料夾")), 1);
    asked.clear();
    const auto r = vkr::ImportZtxMedia(media, {"11111111"});
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(Asked(B5("11111111.T02 ] 是資料夾")), 1);
}

// A head office's file without its branch's records: the overwrite question
// for the branch says that its stored rows go.
TEST_F(ImportRefusal, BranchWithoutRecordsIsNamedInTheQuestion) {
    std::string own;
    const std::string good = ReadBytes(File("11111111.TXT"));
    // Walks the file in steps of one 83-byte record. A record is kept when it starts with '2' or
    // carries 11111111 in the eight bytes from offset 31.
    for (std::size_t at = 0; at + 83 <= good.size(); at += 83)
        if (good.substr(at, 2)[0] == '2' || good.substr(at + 31, 8) == "11111111") own += good.substr(at, 83);
    // Proves that at least one record was dropped; otherwise the question about the branch would
    // have no cause.
    ASSERT_LT(own.size(), good.size());
    WriteBytes(File("11111111.TXT"), own);
    answer = mrNo;
    // Answering no to the questions still counts as a completed run, so the result is true.
    EXPECT_TRUE(dm160.InsertDBBuySale(media, "11111111"));
    EXPECT_EQ(Asked(B5("統一編號：11111111資料重複，是否覆蓋資料？")), 1);
    EXPECT_EQ(Asked(B5("中沒有統一編號：11111111")), 0);
    EXPECT_EQ(Asked(B5("統一編號：22222222資料重複，是否覆蓋資料？\r媒體檔 [ ") + File("11111111.TXT") +
                    B5(" ] 中沒有統一編號：22222222 的資料，選「是」將刪除此統一編號已存的進銷項資料。")),
              1);
}

} // namespace

namespace {

// A disk that fills during an import is said as such: no unknown cause, and
// the stored rows stay.
TEST_F(ImportRefusal, AFullDiskIsSaidAndKeepsTheRows) {
    // Empties the table first, so the snapshot is empty and one row left behind by the failed
    // import would show.
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_BUYSALE");
    const auto before = Rows("VKRWIN", "VKRDB1_BUYSALE");
    std::string many;
    const std::string good = ReadBytes(File("11111111.TXT"));
    // One copy could fit into pages that the DELETE has freed, so the file is repeated 200 times
    // to need more room than the database has.
    for (int i = 0; i < 200; ++i)
        many += good;
    WriteBytes(File("11111111.TXT"), many);
    // SQLite never sets this limit below the present size, so 1 means no growth. The setting
    // belongs to the connection, not to the database file.
    dmtest::Exec("VKRWIN", "PRAGMA max_page_count = 1"); // no page more than it has
    EXPECT_FALSE(dm160.InsertDBBuySale(media, "11111111"));
    // Lifts the limit before the checks. The expectation above does not end the test when it
    // fails, so this line is reached in that case too.
    dmtest::Exec("VKRWIN", "PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(Asked(B5("磁碟空間已滿")), 1);
    EXPECT_EQ(Asked(B5("不明原因")), 0);
    EXPECT_EQ(Rows("VKRWIN", "VKRDB1_BUYSALE"), before);
}

} // namespace
