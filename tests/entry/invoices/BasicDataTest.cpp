/*
 * Checks the export of taxpayer records to VKRDBT_APPLYER.DXT and their import into
 * VKRDB1_APPLYER, down to single bytes and rows. A test puts a file in the media folder or exports
 * one, queues the replies to the message boxes, runs the transfer and compares the boxes shown,
 * the table and the file. Replies and shown texts are shared state of the fixture, so the loops
 * over cases clear the texts and queue new replies before each run. Chinese text is converted with
 * B5 before it is compared.
 */
#include "MediaFixture.h"

#include "Comm/VkrPeriod.h"
#include "ScriptedInteraction.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWD162.h"

#include <deque>
#include <filesystem>

using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::B5;

namespace {

class BasicData : public mediatest::Period {
protected:
    // Answers the questions in turn (then OK).
    void Answers(std::deque<int> a) {
        // Sets the queue and the handler together; the handler takes one reply per box from the
        // front. With {mrNo} the first box gets No and later ones OK, which also serves boxes that
        // only inform.
        answers = std::move(a);
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            if (answers.empty()) return static_cast<int>(mrOk);
            int v = answers.front();
            answers.pop_front();
            return v;
        };
    }
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    // A taxpayer record of the transfer file.
    static std::string Record(const std::string& ban, const std::string& name, const std::string& hsn,
                              const std::string& losn, const std::string& decl = "1") {
        // In the fixed-width text the BAN takes bytes 0 to 7 and the name bytes 8 to 67, with 386
        // bytes before the line end. The tests cut and replace by these offsets.
        vkr::MediaRecord rec(vkr::MediaKind::DXTApplyer);
        rec.Put("BAN", ban);
        rec.Put("BAN_NM_X30", name);
        rec.Put("VAT_LOSN_X9", losn);
        rec.Put("HSN_CD", hsn);
        rec.Put("UPD_DATE", "1010101");
        rec.Put("DECL_MK", decl);
        return rec.PlainText();
    }
    std::string Name(const std::string& ban) {
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("SELECT BAN_NM_X30, UPD_DATE FROM VKRDB1_APPLYER WHERE BAN = :B");
        q.ParamByName("B").SetAsString(ban);
        q.Open();
        return q.Eof()
                   ? "<none>"
                   : q.FieldByName("BAN_NM_X30")->AsString() + "@" + q.FieldByName("UPD_DATE")->AsString();
    }
    void ClearApplyers() { dmtest::Exec("VKRCODE", "DELETE FROM VKRDB1_APPLYER"); }
    std::deque<int> answers;
};

TEST_F(BasicData, ExportPadsCutsAndKeepsAnEarlierFile) {
    // 59 + 2 = 61 bytes, one more than the field holds. Half a character must not be written, so
    // byte 60 of the field is expected to be a space.
    const std::string longName = std::string(59, 'N') + B5("甲"); // a character across the 60th byte
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET BAN_NM_X30 = :p0 WHERE BAN = '33333333'", {longName});
    WriteBytes(File("VKRDBT_APPLYER.DXT"), "earlier");
    // No to the ERR2003 question keeps the earlier file under another name instead of overwriting
    // it.
    Answers({mrNo});
    TDMVKRWD162 dm162;
    dm162.RunExpApplyer({media, "11111111", "33333333", "77777777"});
    std::string bytes = ReadBytes(File("VKRDBT_APPLYER.DXT"));
    ASSERT_EQ(bytes.size(), 2u * 388); // the unknown key is left out
    EXPECT_EQ(bytes.substr(8, 60), B5("總公司") + std::string(54, ' '));
    EXPECT_EQ(bytes.substr(388 + 8, 60), std::string(59, 'N') + " ");
    EXPECT_EQ(bytes.substr(386, 2), "\r\n");
    EXPECT_EQ(Asked("ERR2003"), 1);
    EXPECT_EQ(Asked("原檔案已更名為:VKRDBT_APPLYER.DXT"), 1);
    EXPECT_EQ(Asked("營業人基本資料轉出完成."), 1);
    int kept = 0;
    // The renamed file is found by the length of its name, 18 + 14 characters, and by its content,
    // so the added characters themselves do not matter.
    for (const auto& e : std::filesystem::directory_iterator(media))
        if (e.path().filename().string().size() == 18 + 14) kept += ReadBytes(e.path().string()) == "earlier";
    EXPECT_EQ(kept, 1);
}

TEST_F(BasicData, FailedExportShowsNoCompletion) {
    Answers({});
    TDMVKRWD162 dm162;
    dm162.RunExpApplyer({File("missing"), "11111111"});
    EXPECT_EQ(Asked("營業人基本資料檔案轉出發生不明原因錯誤"), 1);
    EXPECT_EQ(Asked("營業人基本資料轉出完成."), 0);
}

TEST_F(BasicData, ImportAnswersDecideRecordByRecord) {
    const std::string file = Record("11111111", "A1", "C", "010012345") +
                             Record("22222222", "B2", "C", "010012345") +
                             Record("33333333", "C3", "C", "010012345");
    // A Yes or No decides one record, mrAll also covers the records after it, and mrNoToAll keeps
    // all three rows and makes the import return false. A single No among Yes answers still counts
    // as success.
    struct Case {
        std::deque<int> answers;
        std::string names[3];
        bool success;
    } cases[] = {
        {{mrYes, mrNo, mrYes}, {"A1", B5("分公司"), "C3"}, true},
        {{mrAll}, {"A1", "B2", "C3"}, true},
        {{mrNoToAll}, {B5("總公司"), B5("分公司"), B5("其他公司")}, false},
    };
    WriteBytes(File("VKRDBT_APPLYER.DXT"), file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        // The case before has overwritten names, so the rows are rebuilt; otherwise a kept name
        // could not be told from a replaced one.
        ClearApplyers();
        AddApplyer("11111111", "123456789", "1", "1", "", "A", B5("總公司"));
        AddApplyer("22222222", "223456789", "1", "2", "11111111", "A", B5("分公司"));
        AddApplyer("33333333", "333456789", "1", "0", "", "A", B5("其他公司"));
        asked.clear();
        Answers(c.answers);
        EXPECT_EQ(vkr::TranApplyerData(media), c.success);
        const char* bans[] = {"11111111", "22222222", "33333333"};
        for (int i = 0; i < 3; ++i) {
            std::string n = Name(bans[i]);
            EXPECT_EQ(n.substr(0, n.find('@')), c.names[i]);
            // Two bytes mean a name from the file, such as B2; the original names have six or
            // eight in Big5.
            if (c.names[i].size() == 2) {
                EXPECT_EQ(n.substr(n.find('@') + 1), "1020820"); // today, not the file's stamp
            }
        }
        EXPECT_EQ(Asked("營業人基本資料轉入成功！"), c.success ? 1 : 0);
    }
    EXPECT_EQ(ReadBytes(File("VKRDBT_APPLYER.DXT")), file);
}

TEST_F(BasicData, EmptyTableTakesEverythingUnasked) {
    ClearApplyers();
    // County A with a number beginning 05 is refused in the next test, where the table holds rows;
    // an empty table takes it.
    WriteBytes(File("VKRDBT_APPLYER.DXT"), Record("11111111", "A1", "A", "051234567"));
    Answers({});
    EXPECT_TRUE(vkr::TranApplyerData(media));
    EXPECT_EQ(Name("11111111"), "A1@1020820");
    EXPECT_EQ(Asked("是否覆蓋"), 0);
}

TEST_F(BasicData, FailedChecksLeaveTheTableAsItWas) {
    struct Case {
        const char* period;
        std::string second;
        const char* message;
    } cases[] = {
        {"10208", Record("22222222", "B2", "A", "051234567"), "縣市別及稅籍前二碼檢查有不符合之情形"},
        {"10106", Record("22222222", "B2", "E", "050112345"), "配合高雄市國稅局組織調整"},
    };
    // a tax office whose numbers begin with 05 in county E
    dmtest::Exec("VKRCODE",
                 "INSERT INTO VKRDB1_CODE (KIND, ID, DESCRIPTION, SERIAL) VALUES ('OR', 'E05', 'x', 99)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        gDATAYM = c.period;
        WriteBytes(File("VKRDBT_APPLYER.DXT"), Record("11111111", "A1", "C", "010012345") + c.second);
        asked.clear();
        // Yes to both records lets the first be replaced before the second fails its check, so
        // there is something to undo.
        Answers({mrYes, mrYes});
        EXPECT_FALSE(vkr::TranApplyerData(media));
        EXPECT_EQ(Asked(c.message), 1);
        // the first record's replacement is undone
        EXPECT_EQ(Name("11111111").substr(0, Name("11111111").find('@')), B5("總公司"));
    }
    // a month later the reorganisation rule no longer applies
    gDATAYM = "10107";
    Answers({mrYes, mrYes});
    EXPECT_TRUE(vkr::TranApplyerData(media));
    EXPECT_EQ(Name("22222222").substr(0, 2), "B2");
}

// A record the taxpayer table cannot hold as the file says refuses the
// whole file, naming the record and its field.
TEST_F(BasicData, RecordsThatCannotBeStoredAsTheyAreRefuseTheFile) {
    // The bad record comes second, so the refusal must also keep the good first one out. The third
    // name is 4 + 55 + 1 = 60 bytes and ends in a Big5 lead byte without its second byte.
    struct Case {
        std::string second;
        const char* message;
    } cases[] = {
        {Record("ABCDEFGH", "B2", "C", "010012345"), "第 < 2 > 筆資料的欄位 BAN [ ABCDEFGH ] 不是 8 位數字"},
        {Record("2222222", "B2", "C", "010012345"), "第 < 2 > 筆資料的欄位 BAN [ 2222222"},
        {Record("22222222", "B2", "C", "010012345").replace(8, 60, B5("名稱") + std::string(55, 'X') + "\xA5"),
         "第 < 2 > 筆資料的欄位 BAN_NM_X30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool empty : {false, true}) {
            if (empty) ClearApplyers();
            const std::string before = Name("11111111");
            WriteBytes(File("VKRDBT_APPLYER.DXT"), Record("11111111", "A1", "C", "010012345") + c.second);
            asked.clear();
            Answers({mrYes, mrYes});
            EXPECT_FALSE(vkr::TranApplyerData(media));
            EXPECT_EQ(Asked(c.message), 1) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
            EXPECT_EQ(Asked("轉入成功"), 0);
            EXPECT_EQ(Name("11111111"), before);
        }
    }
}

TEST_F(BasicData, OlderFileIsWidenedKeepingTheName) {
    ClearApplyers();
    // The name is 10 + 20 = 30 bytes and fills the older field exactly. Leaving out bytes 38 to 67
    // gives 386 - 30 = 356 bytes.
    std::string current = Record("11111111", B5("舊格式名稱") + std::string(20, 'X'), "C", "010012345");
    // the older record: a 30-byte name
    std::string old = current.substr(0, 38) + current.substr(68, 386 - 68);
    ASSERT_EQ(old.size(), 356u);
    WriteBytes(File("VKRDBT_APPLYER.DXT"), old + "\r\n");
    Answers({});
    EXPECT_TRUE(vkr::TranApplyerData(media));
    EXPECT_EQ(Name("11111111").substr(0, Name("11111111").find('@')),
              B5("舊格式名稱") + std::string(20, 'X'));
    EXPECT_EQ(ReadBytes(File("VKRDBT_APPLYER.DXT")), old + "\r\n");
}

TEST_F(BasicData, ShortOrUnendedFilesAreRefusedUnchanged) {
    ClearApplyers();
    std::string current = Record("11111111", "A1", "C", "010012345");
    const std::string old = current.substr(0, 38) + current.substr(68, 386 - 68);
    // In the third case the first line is a complete older record, yet the table must stay empty:
    // the length check decides for the whole file.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"60 bytes of junk without a line end", std::string(60, 'J')},
        {"under 38 bytes", "1234567"},
        {"a whole record and a short unended last line", old + "\r\n" + std::string(100, 'J')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File("VKRDBT_APPLYER.DXT"), c.bytes);
        asked.clear();
        Answers({});
        EXPECT_FALSE(vkr::TranApplyerData(media));
        EXPECT_EQ(Asked("資料長度不符"), 1);
        EXPECT_EQ(Asked("不明原因錯誤"), 0);
        EXPECT_EQ(Asked("轉入成功"), 0);
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_APPLYER");
        q.Open();
        EXPECT_EQ(q.FieldByName("N")->AsInteger(), 0);
    }
}

} // namespace
