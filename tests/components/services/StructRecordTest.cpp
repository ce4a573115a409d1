// Record types of structured data files: definitions read from fixture
// files and from definition lines, typed fields, type and key checks.

#include "components/services/StructFile.h"

#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;

class StructRecordTest : public ::testing::Test {
protected:
    std::string Dfs(const std::string& name, const std::string& body) {
        const std::string p = tmp.Path() + "/" + name;
        vkrtest::WriteAll(p, body);
        return p;
    }
    // Runs the call and returns the text of its error. A call that raises nothing gives "(no
    // error)", so a comparison with the expected message fails readably; exceptions of other types
    // pass through.
    std::string Message(const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "(no error)";
    }
    vkrtest::TempFolder tmp;
};

const std::string kDemo =
    "[Demo]\r\nID,STRING,4," + B5("編號") + "\r\nAMT,NUMBER,6," + B5("金額") + "\r\n*\r\nA001000120\r\n";

TEST_F(StructRecordTest, DefinitionFileGivesFieldsPositionsAndItsDataRecord) {
    TStructRecord r;
    r.SetFieldFileName(Dfs("demo.dfs", kDemo));
    ASSERT_TRUE(r.ActiveRecord());
    EXPECT_EQ(r.RecordName(), "Demo");
    // 4 + 6 bytes. The line-number field added as the third is not part of the record length.
    EXPECT_EQ(r.RecordLength(), 10);
    ASSERT_EQ(r.FieldCount(), 3); // ID, AMT and the line number
    EXPECT_EQ(r.FieldByIndex(2)->FieldName(), "FromLineNo");
    EXPECT_EQ(r.FieldByIndex(2)->Caption(), B5("原始行數"));
    // The kept text covers all five lines of the file, the star and the data record included.
    EXPECT_EQ(r.FieldDefineText().size(), 5u);
    ASSERT_EQ(r.Count(), 1);
    r.First();
    EXPECT_EQ(r.FieldByName("id")->GetAsString(), "A001"); // exact, then any case
    EXPECT_EQ(r.FieldByName("AMT")->GetAsInteger(), 120);
    // The number counts lines of the whole file, not data records, so the first record reports 5.
    EXPECT_EQ(r.FieldByName("FromLineNo")->GetAsInteger(), 5);
    EXPECT_EQ(r.ListAllField(), "ID:STRING:4:" + B5("編號") + "\rAMT:NUMBER:6:" + B5("金額") +
                                    "\rFromLineNo:NUMBER:5:" + B5("原始行數") + "\r");
    EXPECT_EQ(Message([&] { r.FieldByName("NOPE"); }), B5("找不到欄位名稱:NOPE"));
    EXPECT_EQ(Message([&] { r.FieldByIndex(3); }), B5("欄位索引值3不符合"));
    EXPECT_EQ(Message([&] { r.GetFieldDefine(-1); }), B5("輸入索引值: -1 不在資料長度內"));

    r.SetFieldFileName(tmp.Path() + "/missing.dfs"); // a missing file deactivates
    EXPECT_FALSE(r.ActiveRecord());
    // After a failed load, moving raises an error that names the file, rather than working on the
    // old record.
    EXPECT_EQ(Message([&] { r.First(); }), B5("尚未開啟") + tmp.Path() + "/missing.dfs" + B5("記錄資料"));
}

TEST_F(StructRecordTest, FieldLinesAreTrimmedUpperCasedAndKeepTheirCaption) {
    TStructRecord r;
    r.SetFieldDefineText(
        {"# comment", "  name , string ,3,Name, first ", " kind,Text,2,K", "", "X,STRING,1,x"});
    r.LoadFromComponentText();
    ASSERT_EQ(r.FieldCount(), 3); // the empty line ends the definition
    EXPECT_EQ(r.FieldByIndex(0)->FieldName(), "NAME");
    EXPECT_EQ(r.GetFieldDefine(0).DataType, "STRING");
    EXPECT_EQ(r.FieldByIndex(0)->Caption(), "Name, first ");
    EXPECT_EQ(r.FieldByIndex(1)->DataType(), dtString); // an unknown type is text
    // 3 + 2 bytes; the X line after the empty one adds nothing.
    EXPECT_EQ(r.RecordLength(), 5);
}

TEST_F(StructRecordTest, MalformedDefinitionsRaiseTheirMessages) {
    const struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"ID", B5("找不到欄位名稱定義Field Name第1個逗點")},
        {"ID,STRING", B5("找不到欄位型態定義Field Data Type第2個逗點")},
        {"ID,STRING,4", B5("找不到欄位長度Field Data Length第3個逗點")},
        {"ID,STRING,0,c", B5("欄位長度0必需為大於0之整數")},
        {"ID,STRING,-2,c", B5("欄位長度-2必需為大於0之整數")},
        {"ID,STRING,4x,c", B5("欄位長度0必需為大於0之整數")},
        {"ID,STRING,,c", B5("欄位長度0必需為大於0之整數")},
    };
    // Each case gets a fresh record type, so a failed load cannot affect the next. In the table, a
    // length that is not wholly numeric, such as "4x" or nothing, is reported as 0, while -2 keeps
    // its value in the message.
    for (const auto& c : cases) {
        TStructRecord r;
        r.SetFieldDefineText({"[T]", c.line});
        EXPECT_EQ(Message([&] { r.LoadFromComponentText(); }), c.message) << c.line;
        EXPECT_FALSE(r.ActiveRecord());
    }
    // A data line that the line-number field cannot hold.
    TStructRecord r;
    std::string body = "A,STRING,1,a\n*\n";
    for (int i = 0; i < 100000; ++i)
        body += "x\n";
    EXPECT_EQ(Message([&] { r.SetFieldFileName(Dfs("long.dfs", body)); }), B5("載入資料x時發生錯誤"));
}

TEST_F(StructRecordTest, NumbersCarryTheirSignInTheLastDigit) {
    TRecordDef def{"N", "NUMBER", 6, "n"};
    // The field stands alone, with no record type behind it, so the checks cover only its own
    // conversions.
    TXField f(def, nullptr);
    EXPECT_EQ(f.GetAsString(), "      "); // a new field holds blanks
    f.SetAsInteger(-123);
    // The sign costs no extra byte: the last digit, 3, is replaced by L, its negative form, after
    // the five digits 00012.
    EXPECT_EQ(f.GetAsString(), "00012L");
    EXPECT_EQ(f.GetAsInteger(), -123);
    f.SetAsInteger(-10);
    // A negative number ending in 0 needs a sign of its own, "!", or -10 would read back as 10.
    EXPECT_EQ(f.GetAsString(), "00001!");
    EXPECT_EQ(f.GetAsInteger(), -10);
    f.SetAsInteger(123);
    EXPECT_EQ(f.GetAsString(), "000123");
    // Seven digits do not fit in six. Writing a number raises an error and writing text is
    // silently ignored, but both leave the old value alone.
    EXPECT_EQ(Message([&] { f.SetAsInteger(1234567); }), B5("數字長度過大:1234567"));
    EXPECT_EQ(f.GetAsString(), "000123");
    f.SetAsString("1234567"); // too long: ignored
    EXPECT_EQ(f.GetAsString(), "000123");
    f.SetAsString("12");
    EXPECT_EQ(f.GetAsString(), "12"); // shorter: kept as it is
    // GetText pads a short number with zeros to the field length, while GetAsString returns the
    // two bytes as stored.
    EXPECT_EQ(f.GetText(), "000012");
    f.SetAsString("00A1");
    // A letter anywhere but in the last place makes the text no number, and the value is then 0
    // without an error.
    EXPECT_EQ(f.GetAsInteger(), 0);
    f.SetAsString("000000");
    // Leading zeros are dropped, but one digit has to stay.
    EXPECT_EQ(f.BeautifyString(), "0");
    f.SetAsString("000120");
    EXPECT_EQ(f.BeautifyString(), "120");
    EXPECT_EQ(TXField::ConvertMinus(-9), "R");
}

TEST_F(StructRecordTest, ValuesAreCheckedAgainstTheirTypes) {
    const struct {
        const char* type;
        int length;
        const char* text;
        bool ok;
    } cases[] = {
        {"NUMBER", 6, "00012L", true},  {"NUMBER", 6, "12 345", false}, {"NUMBER", 6, "      ", true},
        {"NUMBER", 6, "0001J2", false}, {"STRING", 3, "a b", true},     {"DATE", 7, "1090229", true},
        {"DATE", 7, "1100229", false},  {"DATE", 8, "01090229", true},  {"DATE", 6, "991231", true},
        {"DATE", 7, "1101301", false},  {"DATE", 7, "1100100", false},  {"DATE", 5, "99999", true},
        {"DATE", 7, "11001a1", false},
    };
    for (const auto& c : cases) {
        TXField f(TRecordDef{"F", c.type, c.length, "f"}, nullptr);
        f.SetAsString(c.text);
        EXPECT_EQ(f.ValueMatchDataType(), c.ok) << c.type << " " << c.text;
    }
}

TEST_F(StructRecordTest, MismatchesAndDuplicateKeysAreCollected) {
    TStructRecord r;
    // Has to be set before the load, because the values are checked as the lines come in.
    r.CheckFieldValue = true;
    r.SetFieldFileName(Dfs("k.dfs", kDemo + "A00100012X\r\nB002000005\r\nA001000120\r\n"));
    // The line with the bad amount is still kept as a record; the check only reports it.
    ASSERT_EQ(r.Count(), 4);
    ASSERT_EQ(r.ErrorDataList().size(), 1u);
    // X is no sign letter. The entry gives the file line, 6, the field's caption and the offending
    // text.
    EXPECT_EQ(r.ErrorDataList()[0], "6" + B5("行金額之欄位資料不符合所定義之型態:00012X"));
    EXPECT_TRUE(r.ExistErrorDataType());

    r.SetUnique("ID; AMT");
    EXPECT_FALSE(r.CheckUnique());
    EXPECT_EQ(r.DuplicateList(), std::vector<std::string>{"8"}); // line 8 repeats line 5
    r.SetUnique("ID;");
    EXPECT_FALSE(r.CheckUnique());
    EXPECT_EQ(r.DuplicateList(), (std::vector<std::string>{"6", "8"}));
    r.SetUnique("");
    // Without a key there is nothing to compare, so the check succeeds. An empty name in front of
    // a semicolon, however, is looked up and refused.
    EXPECT_TRUE(r.CheckUnique());
    EXPECT_EQ(Message([&] { r.SetUnique(";ID"); }), B5("找不到欄位名稱:"));
}

TEST_F(StructRecordTest, OfferedLinesAreTakenRefusedOrReportedAsDuplicates) {
    TStructRecord r;
    r.SetFieldDefineText({"[Demo]", "ID,STRING,4,ID", "AMT,NUMBER,6,AMT"});
    r.LoadFromComponentText();
    r.SetUnique("ID");
    r.FetchUniqueError = true;
    r.OnRecordFetch = [](TStructRecord&, int, const std::string& t, bool& accept) { accept = t[0] != 'Z'; };
    bool notTaken = true;
    r.FetchData(3, "Z000000001", notTaken);
    // A refused line leaves the caller's flag as it was and stores nothing; only a taken line
    // clears it.
    EXPECT_TRUE(notTaken);
    EXPECT_EQ(r.Count(), 0);
    r.FetchData(4, "A001000001", notTaken);
    EXPECT_FALSE(notTaken);
    // The flag was cleared by the line before, so it is set again to show that a duplicate does
    // not clear it.
    notTaken = true;
    // The amounts differ, but the key is ID alone, so A001 is a repeat. The error carries the line
    // number passed in, 9.
    EXPECT_EQ(Message([&] { r.FetchData(9, "A001000002", notTaken); }), B5("第9行資料:[ID]鍵值資料重覆"));
    EXPECT_TRUE(notTaken);
}

TEST_F(StructRecordTest, WithoutMaintainDataOnlyTheLastRecordIsKept) {
    TStructRecord r;
    r.SetFieldDefineText({"ID,STRING,4,ID", "AMT,NUMBER,6,AMT"});
    r.LoadFromComponentText();
    // Each added record now replaces the one before, so memory stays at one record and its number
    // stays 1, while the line-number field still follows the source line.
    r.MaintainData = false;
    r.AddRecord(2, "A001000001");
    r.AddRecord(5, "A002000002");
    r.AddRecord(7, "A003000003");
    EXPECT_EQ(r.Count(), 1);
    EXPECT_EQ(r.RecNo(), 1);
    EXPECT_EQ(r.GetCurrentRecord(), "A003000003");
    EXPECT_EQ(r.FieldByName("FromLineNo")->GetAsInteger(), 7);
}

TEST_F(StructRecordTest, MovingAndWritingFieldsBackKeepThePositions) {
    TStructRecord r;
    r.SetFieldDefineText({"ID,STRING,4,ID", "AMT,NUMBER,6,AMT"});
    r.LoadFromComponentText();
    int scrolls = 0;
    r.OnRecordScroll = [&](TStructRecord&, const std::string&) { ++scrolls; };
    r.AddRecord(1, "A001000001");
    r.AddRecord(2, "A002000002");
    r.First();
    EXPECT_TRUE(r.Bof());
    EXPECT_FALSE(r.Eof());
    r.Next();
    EXPECT_EQ(r.RecNo(), 2);
    EXPECT_FALSE(r.Bof());
    // Running past the last record sets Eof but keeps record 2 current, which is why the Prior
    // below lands on record 1.
    r.Next();
    EXPECT_TRUE(r.Eof());
    // Two scrolls in all, although three moves were made: the step past the end shows no new
    // record.
    EXPECT_EQ(scrolls, 2);
    r.Prior();
    EXPECT_EQ(r.RecNo(), 1);
    r.Prior();
    EXPECT_TRUE(r.Bof());

    r.FieldByName("ID")->SetAsString("B");
    // Fields are edited apart from the record, and Update writes them back. "B" is filled with
    // blanks to its 4 bytes, so the amount still starts at the fifth.
    r.Update();
    EXPECT_EQ(r.GetCurrentRecord(), "B   000001"); // the number stays where it was
    r.Last();
    EXPECT_EQ(r.FieldNameAndData(), "Record No:2\rID:A002\rAMT:000002\rFromLineNo:00002\r");

    TStructRecord empty;
    empty.SetFieldDefineText({"ID,STRING,4,ID"});
    empty.LoadFromComponentText();
    // With no records, First raises nothing and leaves Eof set, so a loop that tests Eof does not
    // run.
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.GetCurrentRecord(), "");
}

TEST_F(StructRecordTest, ReportLinesTakeTheirFieldsByPosition) {
    TStructRecord r;
    std::vector<std::string> lines;
    // Nine one-byte fields, so each letter in the results below names the field it came from: "a"
    // is field 0 and "i" is field 8.
    for (int i = 0; i < 9; ++i)
        lines.push_back("F" + std::to_string(i) + ",STRING,1,f");
    r.SetFieldDefineText(lines);
    r.LoadFromComponentText();
    r.AddRecord(1, "abcdefghi");
    r.AddRecord(2, "ABCDEFGHI");
    // Each record fills 40 characters, fields 4 to 6 and then 37 blanks, and the records follow
    // one another without a separator.
    EXPECT_EQ(r.FieldData050(), "efg" + std::string(37, ' ') + "EFG" + std::string(37, ' '));
    EXPECT_EQ(r.FieldData130_2(), "def0ghi" + std::string(104, ' ') + "DEF0GHI" + std::string(104, ' '));
    // Only the capital D, field 3 of the second record, shows in this line; the first record
    // leaves no visible text.
    EXPECT_EQ(r.FieldData130_1(), std::string(13, ' ') + "D" + std::string(174, ' '));
    // The nine fields and the line number take indexes 0 to 9, so a layout that asks for index 10
    // gets the usual index error.
    EXPECT_EQ(Message([&] { r.FieldData110(); }), B5("欄位索引值10不符合")); // too few fields
}

} // namespace
