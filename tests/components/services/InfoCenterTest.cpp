/*
 * Checks fixed-width records, first as plain layouts and then as files of records. A layout is a
 * list of field definitions over one record text: reading a field takes its slice of that text,
 * and writing one rebuilds the text as a whole. The file classes put the current record into that
 * text as they move, so fields are set after moving and before Post, while Cancel brings the
 * posted text back. Changes reach a writable text file only when it is closed, by way of a working
 * copy in the TEMP folder. With several layouts, an event looks at each record and may hand it to
 * another layout.
 */
#include "components/services/InfoCenter.h"

#include "ScriptedInteraction.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A private folder for the files of one test, and a private temporary folder
// so that the working copies can be watched.
class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be writable and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/vkr-records-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directory(dir_ / "tmp");
        // This must be set before a test opens a file, since the working copies are made in the
        // folder that TEMP names.
        setenv("TEMP", (dir_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        // TEMP must not go on naming a folder that is about to be removed, as later tests run in
        // the same process.
        unsetenv("TEMP");
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    int TempFiles() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir_ / "tmp"), {}));
    }
    // The tmp subfolder is not a regular file and is left out, so a result of 1 means that the
    // record file stands alone.
    int FolderFiles() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.is_regular_file()) ++n;
        return n;
    }
    fs::path dir_;
};

// The example layout: 3 bytes right-aligned with fill "0", 4 bytes
// left-aligned with the blank, and the line end.
void ExampleLayout(TCustomInfoParsing& p) {
    p.FieldDefs()->Add("A", 3, paRight, '0', ftInteger);
    p.FieldDefs()->Add("B", 4);
    p.FieldDefs()->Add("ENTER", 2);
}

// A text-line layout of `size` bytes: a 1-byte kind, the body, the line end.
void LineLayout(TCustomInfoParsing& p, unsigned size) {
    p.FieldDefs()->Add("KIND", 1);
    // The body gets what the kind byte and the two-byte line end leave: 7 of 10 bytes, 80 of 83.
    // The size is unsigned, so a value under 3 would wrap around.
    p.FieldDefs()->Add("BODY", size - 3);
    p.FieldDefs()->Add("ENTER", 2);
}

// Builds the record text a test expects: the body is cut or filled with blanks to size - 2 bytes,
// then the line end is added. Rec("2two", 10) is "2two", four blanks and CR LF.
std::string Rec(const std::string& body, std::size_t size) {
    std::string r = body;
    r.resize(size - 2, ' ');
    return r + "\r\n";
}

} // namespace

// --- layouts and fields --------------------------------------------------

TEST(RecordLayout, WritesRebuildTheWholeRecordText) {
    TCustomInfoParsing p;
    ExampleLayout(p);
    EXPECT_EQ(p.RecordSize(), 9u);
    // Start positions count from 1: A takes bytes 1 to 3, so B starts at 4.
    EXPECT_EQ(p.FieldByName("B")->FieldDef()->StartPos(), 4u);
    // Writing one field also fills the others: "007", then four blanks for B and two for ENTER.
    // The line end is an ordinary field and stays blank until it is set.
    p.FieldByName("A")->SetAsInteger(7);
    EXPECT_EQ(p.PlainText(), "007      ");
    p.FieldByName("ENTER")->SetAsString("\r\n");
    EXPECT_EQ(p.PlainText(), "007    \r\n");
    EXPECT_EQ(p.FieldByName("A")->AsString(), "7");
    EXPECT_TRUE(p.FieldByName("B")->IsNull());
    EXPECT_FALSE(p.IsNull());

    // A short record text: the missing fields become all fill.
    p.SetPlainText("12");
    // Writing B reads A from the short text as "12" and aligns it anew, which gives "012".
    p.FieldByName("B")->SetAsString("XY");
    EXPECT_EQ(p.PlainText(), "012XY    ");

    p.Clear();
    EXPECT_EQ(p.PlainText(), "000      ");
    EXPECT_TRUE(p.IsNull());
}

TEST(RecordLayout, EmptyLayout) {
    TCustomInfoParsing p;
    EXPECT_EQ(p.RecordSize(), 0u);
    EXPECT_TRUE(p.IsNull());
    // Preparing fits the text to the record size, which is 0 here, so nothing of it remains.
    p.SetPlainText("leftover");
    p.PreparePlainText();
    EXPECT_EQ(p.PlainText(), "");
}

// A right-aligned field loses only the leading run of fill, but a left-aligned one loses the fill
// byte everywhere, even inside the value: "AB CD" reads as "ABCD". Values with inner blanks
// therefore need the filter turned off or another fill character.
TEST(RecordLayout, ReadingFiltersFillCharacters) {
    struct Case {
        TParsingAlignment align;
        char fill;
        bool filter;
        std::string slice, asString;
    };
    const Case cases[] = {
        {paRight, '0', true, "000120", "120"},     {paRight, '0', true, "000000", ""},
        {paRight, '0', true, "001020", "1020"}, // only the leading run
        {paLeft, '0', true, "102000", "12"},    // every fill byte, wherever it stands
        {paLeft, ' ', true, "AB CD   ", "ABCD"},   {paLeft, ' ', false, "AB CD   ", "AB CD   "},
        {paRight, ' ', false, "    42", "    42"},
    };
    for (const Case& c : cases) {
        TCustomInfoParsing p;
        TParsingFieldDef* d = p.FieldDefs()->Add("F", static_cast<unsigned>(c.slice.size()), c.align, c.fill);
        d->SetAutoFilterFillChar(c.filter);
        p.SetPlainText(c.slice);
        SCOPED_TRACE(c.slice);
        EXPECT_EQ(p.FieldByName("F")->PlainText(), c.slice);
        EXPECT_EQ(p.FieldByName("F")->AsString(), c.asString);
        // A field is null when its filtered text is empty, so a zero amount stored as "000000"
        // counts as null too.
        EXPECT_EQ(p.FieldByName("F")->IsNull(), c.asString.empty());
    }
}

TEST(RecordLayout, WritesCutAtTheByteWidth) {
    for (TParsingAlignment a : {paLeft, paRight}) {
        TCustomInfoParsing p;
        p.FieldDefs()->Add("F", 5, a, '*');
        p.FieldDefs()->Add("G", 2, paLeft, '-');
        // An overlong value keeps its first five bytes under both alignments; right alignment only
        // decides on which side a short value is filled.
        p.FieldByName("F")->SetAsString("ABCDEFGH");
        EXPECT_EQ(p.PlainText(), "ABCDE--");
        p.FieldByName("F")->SetAsString("AB");
        EXPECT_EQ(p.PlainText(), a == paLeft ? "AB***--" : "***AB--");
    }
    // Big5 text is cut by bytes: a double-byte character may be split.
    TCustomInfoParsing p;
    p.FieldDefs()->Add("NAME", 5);
    p.FieldDefs()->Add("X", 1);
    const std::string name = vkr::B5("統一發票");
    ASSERT_EQ(name.size(), 8u);
    // Each character takes two bytes, so five bytes hold two characters and the first half of the
    // third.
    p.FieldByName("NAME")->SetAsString(name);
    p.FieldByName("X")->SetAsString("Z");
    EXPECT_EQ(p.PlainText(), name.substr(0, 5) + "Z");
    p.FieldByName("NAME")->SetAsString(vkr::B5("統一"));
    EXPECT_EQ(p.FieldByName("NAME")->PlainText(), vkr::B5("統一") + " ");
    EXPECT_EQ(p.FieldByName("NAME")->AsString(), vkr::B5("統一"));
}

TEST(RecordLayout, TypedReadsAndWrites) {
    TCustomInfoParsing p;
    p.FieldDefs()->Add("AMT", 12, paRight, '0', ftInteger);
    p.FieldDefs()->Add("SIGNED", 6, paRight, '0', ftInteger);
    p.FieldDefs()->Add("FLAG", 4, paLeft, ' ', ftBoolean);
    p.FieldDefs()->Add("RATE", 10, paLeft, ' ', ftFloat);
    p.FieldDefs()->Add("WHEN", 19, paLeft, '#', ftDateTime);
    p.FieldDefs()->Add("TEXT", 3);

    // Text is stored in an integer field unchecked. Only AsInteger converts, and it returns 0
    // without an error for a value beyond 32 bits or for text that is no number.
    p.FieldByName("AMT")->SetAsString("123456789012");
    EXPECT_EQ(p.FieldByName("AMT")->AsInteger(), 0); // beyond 32 bits
    EXPECT_EQ(p.FieldByName("AMT")->AsString(), "123456789012");
    p.FieldByName("AMT")->SetValue(TParsingVariant(2147483647));
    EXPECT_EQ(p.FieldByName("AMT")->Value(), TParsingVariant(2147483647));

    // The fill goes in front of the sign, giving "00-123". Reading strips the leading zeros first,
    // so "-123" is what gets converted.
    p.FieldByName("SIGNED")->SetAsInteger(-123);
    EXPECT_EQ(p.FieldByName("SIGNED")->PlainText(), "00-123");
    EXPECT_EQ(p.FieldByName("SIGNED")->AsInteger(), -123);
    p.FieldByName("SIGNED")->SetAsString("12A");
    EXPECT_EQ(p.FieldByName("SIGNED")->AsInteger(), 0); // not a number

    p.FieldByName("FLAG")->SetAsBoolean(true);
    EXPECT_EQ(p.FieldByName("FLAG")->PlainText(), "Y   ");
    p.FieldByName("FLAG")->SetAsBoolean(false);
    EXPECT_EQ(p.FieldByName("FLAG")->Value(), TParsingVariant(false));

    p.FieldByName("RATE")->SetAsFloat(0.05);
    EXPECT_EQ(p.FieldByName("RATE")->AsString(), "0.05");
    EXPECT_DOUBLE_EQ(p.FieldByName("RATE")->AsFloat(), 0.05);
    // The variant holds text, yet Value() returns a number, because the type of the field decides
    // the conversion.
    p.FieldByName("RATE")->SetValue(TParsingVariant("1.5"));
    EXPECT_DOUBLE_EQ(p.FieldByName("RATE")->Value().AsReal(), 1.5);
    // Currency is rounded to four decimals, so 12.34567 is stored as 12.3457.
    p.FieldByName("RATE")->SetAsCurrency(12.34567);
    EXPECT_EQ(p.FieldByName("RATE")->AsString(), "12.3457");

    const TDateTime t = 45000.5; // 2023-03-15 12:00:00
    // The text fills all 19 bytes. The field uses "#" as its fill because a blank fill would be
    // filtered out between date and time, and the value could no longer be read back.
    p.FieldByName("WHEN")->SetAsDateTime(t);
    EXPECT_EQ(p.FieldByName("WHEN")->PlainText(), "2023/03/15 12:00:00");
    EXPECT_NEAR(p.FieldByName("WHEN")->AsDateTime(), t, 1e-9);
    p.FieldByName("TEXT")->SetAsString("x");
    // Text that is neither a date nor a number reads as 0.0 instead of throwing.
    EXPECT_EQ(p.FieldByName("TEXT")->AsDateTime(), 0.0);
    EXPECT_EQ(p.FieldByName("TEXT")->AsFloat(), 0.0);

    EXPECT_EQ(p.FieldByName("TEXT")->Value(), TParsingVariant("x"));
}

TEST(RecordLayout, BooleanReading) {
    TCustomInfoParsing p;
    p.FieldDefs()->Add("B", 4);
    // A lone "y" counts in either case, and "T1" passes although it is no full word, whereas "Yes"
    // and "1" in the list below are false.
    for (const std::string& t : {"y"s, "Y"s, "true"s, "T1"s, vkr::B5("是"), vkr::B5("對")}) {
        p.FieldByName("B")->SetAsString(t);
        EXPECT_TRUE(p.FieldByName("B")->AsBoolean()) << t;
    }
    for (const std::string& t : {"Yes"s, "N"s, "1"s, ""s}) {
        p.FieldByName("B")->SetAsString(t);
        EXPECT_FALSE(p.FieldByName("B")->AsBoolean()) << t;
    }
}

TEST(RecordLayout, FieldLookUpsAndTheirErrors) {
    TCustomInfoParsing p;
    p.FieldDefs()->Add("BAN", 8);
    // Names are compared with case. FindField returns null for an unknown name, while FieldByName
    // throws.
    EXPECT_EQ(p.FindField("ban"), nullptr);
    try {
        p.FieldByName("ban");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), vkr::B5("錯誤的欄位名稱\"ban\"."));
    }
    try {
        // Numbers count from 0, so 1 is already past the end of this one-field layout.
        p.FieldByNumber(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), vkr::B5("錯誤的欄位編號\"1\"."));
    }
    try {
        p.Fields()->Fields(3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), vkr::B5("錯誤的欄位索引\"3\"."));
    }
    EXPECT_THROW(p.FieldByNumber(-1), Exception);
    EXPECT_EQ(p.FieldByNumber(0)->FieldName(), "BAN");
    // The display name is the field name followed by its size and type.
    EXPECT_EQ(p.FieldDefs()->Items(0)->GetDisplayName(), "BAN <8 String>");
}

// The later field types keep their numbers, so that the type names line up.
TEST(RecordLayout, LaterFieldTypesShowTheirNames) {
    const std::pair<TFieldType, const char*> cases[] = {{ftTypedBinary, "TypedBinary"},
                                                        {ftCursor, "Cursor"},
                                                        {ftFixedChar, "FixedChar"},
                                                        {ftWideString, "WideString"},
                                                        {ftLargeint, "Largeint"},
                                                        {ftADT, "ADT"},
                                                        {ftArray, "Array"},
                                                        {ftReference, "Reference"},
                                                        {ftDataSet, "DataSet"}};
    // The type's value is the index into the name table, so the enumeration and the table must
    // stay in the same order.
    for (const auto& [type, name] : cases)
        EXPECT_STREQ(FieldTypeStr[type], name) << name;
    EXPECT_EQ(static_cast<int>(ftDataSet), 29);
    TCustomInfoParsing p;
    p.FieldDefs()->Add("NAME", 10, paLeft, ' ', ftWideString);
    p.FieldDefs()->Add("AMT", 12, paRight, '0', ftLargeint);
    EXPECT_EQ(p.FieldDefs()->Items(0)->GetDisplayName(), "NAME <10 WideString>");
    EXPECT_EQ(p.FieldDefs()->Items(1)->GetDisplayName(), "AMT <12 Largeint>");
}

TEST(RecordLayout, NamesAndStartPositions) {
    TCustomInfoParsing p;
    TParsingFieldDef* a = p.FieldDefs()->Add();
    // The sizes are set before BAN is added, because its start position is worked out at that
    // moment: 3 + 2 + 1 = 6.
    a->SetSize(3);
    TParsingFieldDef* b = p.FieldDefs()->Add();
    b->SetSize(2);
    p.FieldDefs()->Add("BAN", 8);
    EXPECT_EQ(a->FieldName(), "Untitled_0");
    EXPECT_EQ(b->FieldName(), "Untitled_1");
    // The format name replaces "Untitled" in the names of fields that were given none; BAN keeps
    // its own.
    p.SetRecordFormatName("SALE");
    std::vector<std::string> names;
    p.GetFieldNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"SALE_0", "SALE_1", "BAN"}));

    // Start positions are fixed when an item is made.
    EXPECT_EQ(p.FieldByName("BAN")->FieldDef()->StartPos(), 6u);
    a->SetSize(5);
    EXPECT_EQ(p.FieldByName("BAN")->FieldDef()->StartPos(), 6u);
    // The record size, unlike the start positions, follows the current sizes: 5 + 2 + 8 = 15.
    EXPECT_EQ(p.RecordSize(), 15u);

    // A rejected type is reported and keeps the one before.
    std::vector<std::string> shown;
    vkrtest::ScriptedInteraction ui;
    // The message is answered here, and collecting the texts proves that ftInteger passed silently
    // and only ftBlob was reported.
    ui.OnMessage = [&](const vkr::MessageRequest& r) {
        shown.push_back(r.Text);
        return 1;
    };
    b->SetFieldType(ftInteger);
    b->SetFieldType(ftBlob);
    EXPECT_EQ(b->FieldType(), ftInteger);
    ASSERT_EQ(shown.size(), 1u);
    // Four double-byte characters and "TP" make exactly ten bytes, so only the start of the
    // message is compared.
    EXPECT_EQ(shown[0].substr(0, 10), vkr::B5("您僅可於TP").substr(0, 10));
}

// --- record files --------------------------------------------------------

TEST_F(RecordFiles, ReadOnlyTextLinesAreNormalised) {
    // Lines of 79, 81 and 85 bytes, a blank line, LF-only and CR-only ends,
    // NUL and 0xFF bytes, no end on the last line, and data after a Ctrl-Z.
    const std::string l79(79, 'a'), l81(81, 'b'), l85(85, 'c');
    // Five records come out of this: the blank line is dropped, and Ctrl-Z ends the data, so
    // "gone" is never read. The s suffix keeps the bytes that follow the NUL.
    const std::string src =
        l79 + "\r\n\r\n" + l81 + "\n" + l85 + "\r" + "x\0y\xFFz"s + "\r\nlast" + "\x1A" + "gone\r\n";
    const std::string name = Path("R.TXT");
    vkrtest::WriteAll(name, src);

    TFileParsing f;
    // A record of 83 bytes leaves 81 for the text: the 79-byte line is padded, the 81-byte line
    // fits exactly and the 85-byte line loses four bytes.
    LineLayout(f, 83);
    f.SetFileName(name);
    f.SetReadOnly(true);
    f.Open();
    EXPECT_EQ(f.RecordCount(), 5);
    EXPECT_TRUE(f.Bof());
    std::vector<std::string> got;
    for (int i = 0; i < f.RecordCount(); ++i) {
        got.push_back(f.PlainText());
        EXPECT_EQ(f.RecNo(), i);
        // Eof is already true on the last record and not only after it. A loop that stops at Eof
        // must therefore still handle the record it stands on.
        EXPECT_EQ(f.Eof(), i == 4);
        f.Next();
    }
    EXPECT_EQ(got[0], Rec(l79, 83));
    EXPECT_EQ(got[1], Rec(l81, 83));
    EXPECT_EQ(got[2], Rec(l85.substr(0, 81), 83));
    EXPECT_EQ(got[3], Rec("x y z", 83));
    EXPECT_EQ(got[4], Rec("last", 83));
    // The first byte of "last" belongs to KIND, so BODY starts at the second.
    EXPECT_EQ(f.FieldByName("BODY")->AsString(), "ast");

    f.Next(); // stays on the last record
    EXPECT_EQ(f.PlainText(), got[4]);
    f.First();
    f.Prior(); // stays on the first
    EXPECT_EQ(f.PlainText(), got[0]);
    f.Last();
    EXPECT_EQ(f.RecNo(), 4);
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(name), src); // reading never changes the file
}

TEST_F(RecordFiles, OlderShorterLinesArePadded) {
    // Lines of an older layout that lacks the last field.
    const std::string name = Path("OLD.TXT");
    vkrtest::WriteAll(name, "A1234\r\nB5678XY\r\n");
    TFileParsing f;
    f.FieldDefs()->Add("KIND", 1);
    f.FieldDefs()->Add("NO", 4);
    f.FieldDefs()->Add("EXTRA", 2);
    f.FieldDefs()->Add("ENTER", 2);
    f.SetFileName(name);
    f.SetReadOnly(true);
    f.Open();
    // The line "A1234" is padded to seven bytes before its line end, so EXTRA holds blanks and
    // reads as null instead of taking up CR LF.
    EXPECT_EQ(f.FieldByName("NO")->AsString(), "1234");
    EXPECT_TRUE(f.FieldByName("EXTRA")->IsNull());
    f.Next();
    EXPECT_EQ(f.FieldByName("EXTRA")->AsString(), "XY");
}

TEST_F(RecordFiles, EmptyFiles) {
    const std::string name = Path("E.TXT");
    vkrtest::WriteAll(name, "");
    {
        TFileParsing f;
        LineLayout(f, 10);
        f.SetFileName(name);
        f.SetReadOnly(true);
        f.Open();
        // With no records, Bof and Eof are both true, and the fields still see a blank record with
        // its line end.
        EXPECT_EQ(f.RecordCount(), 0);
        EXPECT_TRUE(f.Bof());
        EXPECT_TRUE(f.Eof());
        EXPECT_EQ(f.PlainText(), Rec("", 10));
    }
    EXPECT_EQ(vkrtest::ReadAll(name), "");
    {
        // The writable working copy always holds at least one record.
        TFileParsing f;
        LineLayout(f, 10);
        f.SetFileName(name);
        f.Open();
        EXPECT_EQ(f.RecordCount(), 1);
        // Closing writes the one blank record back, so merely opening an empty text file for
        // writing and closing it changes the file.
        f.Close();
    }
    EXPECT_EQ(vkrtest::ReadAll(name), Rec("", 10));
    EXPECT_EQ(TempFiles(), 0);
    EXPECT_EQ(FolderFiles(), 1);
    {
        // Binary mode: an empty file has no records.
        const std::string bin = Path("E.BIN");
        vkrtest::WriteAll(bin, "");
        TFileParsing f;
        LineLayout(f, 10);
        f.SetFileName(bin);
        f.SetTextLineMode(false);
        f.Open();
        EXPECT_EQ(f.RecordCount(), 0);
        EXPECT_TRUE(f.Eof());
        // Without text lines no blank record is made up: the record text is empty and the file
        // keeps its length of 0.
        EXPECT_EQ(f.PlainText(), "");
        f.Close();
        EXPECT_EQ(vkrtest::ReadAll(bin), "");
    }
}

TEST_F(RecordFiles, MissingFiles) {
    const std::string name = Path("NEW.TXT");
    TFileParsing f;
    LineLayout(f, 10);
    f.SetFileName(name);
    f.SetAllowCreate(false);
    try {
        f.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), vkr::B5("無法開啟指定的檔案\"") + name + "\".");
    }
    // After the failed open the object is still closed and can be used again with other settings.
    EXPECT_FALSE(f.Active());
    EXPECT_FALSE(fs::exists(name));
    f.SetAllowCreate(true);
    f.SetTextLineMode(false);
    // The file is created by Open itself and not first by Close.
    f.Open();
    EXPECT_TRUE(f.Active());
    EXPECT_TRUE(fs::exists(name));
}

TEST_F(RecordFiles, BinaryDeleteAppendPostCancel) {
    const std::string name = Path("B.DAT");
    vkrtest::WriteAll(name, Rec("1one", 10) + Rec("2two", 10) + Rec("3three", 10));
    TFileParsing f;
    LineLayout(f, 10);
    f.SetFileName(name);
    f.SetTextLineMode(false);
    f.Open();
    EXPECT_EQ(f.RecordCount(), 3);
    f.Next();
    // The record after the deleted one becomes current and takes over its number, and the count
    // drops at once. Moving then skips the deleted record, so Prior goes from "three" to "one".
    f.Delete();
    EXPECT_EQ(f.FieldByName("BODY")->AsString(), "three");
    EXPECT_EQ(f.RecNo(), 1);
    EXPECT_EQ(f.RecordCount(), 2);
    f.Prior();
    EXPECT_EQ(f.FieldByName("BODY")->AsString(), "one");
    f.Next();
    EXPECT_EQ(f.FieldByName("BODY")->AsString(), "three");

    // An append that is cancelled leaves nothing behind.
    f.Append();
    f.FieldByName("KIND")->SetAsString("9");
    // Cancel drops a record that was appended but not posted; on a posted record, as further down,
    // it only undoes the edit.
    f.Cancel();
    EXPECT_EQ(f.RecordCount(), 2);

    // Posting writes the record at the end and keeps it current.
    f.Append();
    f.FieldByName("KIND")->SetAsString("4");
    f.FieldByName("BODY")->SetAsString("four");
    f.FieldByName("ENTER")->SetAsString("\r\n");
    f.Post();
    EXPECT_EQ(f.RecordCount(), 3);
    EXPECT_EQ(f.PlainText(), Rec("4four", 10));
    EXPECT_TRUE(f.Eof());

    // Editing a record and cancelling restores the posted text.
    f.FieldByName("BODY")->SetAsString("XXXX");
    f.Cancel();
    EXPECT_EQ(f.PlainText(), Rec("4four", 10));
    // Deleted records are left out of the file once it is closed, and the new one stands at the
    // end.
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(name), Rec("1one", 10) + Rec("3three", 10) + Rec("4four", 10));
    EXPECT_EQ(FolderFiles(), 1);
}

TEST_F(RecordFiles, DeletingEveryRecordBeforeTheCurrentOne) {
    const std::string name = Path("D.DAT");
    vkrtest::WriteAll(name, "AAAABBBBCCCC");
    TFileParsing f;
    f.FieldDefs()->Add("X", 4);
    f.SetFileName(name);
    f.SetTextLineMode(false);
    f.Open();
    f.Delete(); // A gone, on B
    EXPECT_EQ(f.PlainText(), "BBBB");
    f.Prior(); // nothing live before B: stays on B
    EXPECT_EQ(f.PlainText(), "BBBB");
    f.First();
    EXPECT_EQ(f.PlainText(), "BBBB");
    f.Last();
    f.Delete(); // C gone; nothing follows, so C stays current
    // The current record is deleted here, so Last goes back to B, the last one still live.
    f.Last();
    EXPECT_EQ(f.PlainText(), "BBBB");
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(name), "BBBB");
}

TEST_F(RecordFiles, PartialLastRecord) {
    const std::string name = Path("P.DAT");
    vkrtest::WriteAll(name, "AAAABBBBCC");
    TFileParsing f;
    f.FieldDefs()->Add("X", 4);
    f.SetFileName(name);
    f.SetTextLineMode(false);
    f.SetReadOnly(true);
    f.Open();
    // Ten bytes hold two whole records of four; the two bytes left over are not counted as a
    // record.
    EXPECT_EQ(f.RecordCount(), 2);
    f.Last();
    EXPECT_EQ(f.PlainText(), "BBBB");
}

TEST_F(RecordFiles, BinaryRecordsAreCutAtNul) {
    const std::string name = Path("N.DAT");
    vkrtest::WriteAll(name, "AB\0DEFGH"s);
    TFileParsing f;
    f.FieldDefs()->Add("X", 4);
    f.SetFileName(name);
    f.SetTextLineMode(false);
    f.SetReadOnly(true);
    f.Open();
    // Only the text ends at the NUL. The record still takes up its four bytes in the file, so the
    // next one starts at "EFGH". In text line mode a NUL becomes a blank instead.
    EXPECT_EQ(f.PlainText(), "AB");
    f.Next();
    EXPECT_EQ(f.PlainText(), "EFGH");
}

TEST_F(RecordFiles, WritableTextLinesAreWrittenBackOnClose) {
    const std::string name = Path("W.TXT");
    const std::string other = Path("O.TXT");
    vkrtest::WriteAll(name, "1short\n2a line that is far too long\n\n3x");
    vkrtest::WriteAll(other, "1other\r\n");
    TFileParsing f;
    LineLayout(f, 10);
    f.SetFileName(name);
    f.Open();
    // The blank line is dropped here as well, so four lines give three records.
    EXPECT_EQ(f.RecordCount(), 3);
    EXPECT_EQ(TempFiles(), 1);                                                       // the working copy
    EXPECT_EQ(vkrtest::ReadAll(name), "1short\n2a line that is far too long\n\n3x"); // untouched until closed
    f.Next();
    f.FieldByName("BODY")->SetAsString("edited");
    f.Post();
    // The new content takes the file's place in one step: a second name of
    // the old file still shows the old content, so at no moment was the file
    // truncated or missing.
    fs::create_hard_link(name, Path("W.LNK"));
    // Giving an open file another name closes it first, which writes the edits back to the old
    // name; the new file has to be opened separately.
    f.SetFileName(other); // closes and writes back
    EXPECT_EQ(vkrtest::ReadAll(Path("W.LNK")), "1short\n2a line that is far too long\n\n3x");
    fs::remove(Path("W.LNK"));
    EXPECT_EQ(vkrtest::ReadAll(name), Rec("1short", 10) + Rec("2edited", 10) + Rec("3x", 10));
    EXPECT_EQ(TempFiles(), 0);
    f.Open();
    // Deleting the only record leaves the file empty. The blank record that an empty file gets on
    // opening is not added at this point.
    f.Delete();
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(other), "");
    EXPECT_EQ(FolderFiles(), 2); // no temporary files left beside them
}

TEST_F(RecordFiles, PrepareAndResetTextFile) {
    const std::string name = Path("T.TXT");
    vkrtest::WriteAll(name, "ab\r\n\r\ncdef\x1Azz");
    // The size includes the line end, so each line has three bytes of text: "ab" is filled to
    // "ab0" and "cdef" is cut to "cde". The original stays as it is.
    const std::string copy = GetPrepareTextFile(name, '0', 5);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::path(copy).parent_path(), dir_ / "tmp");
    EXPECT_EQ(fs::path(copy).filename().string().substr(0, 3), "~FP");
    EXPECT_EQ(vkrtest::ReadAll(copy), "ab0\r\ncde\r\n");
    EXPECT_EQ(vkrtest::ReadAll(name), "ab\r\n\r\ncdef\x1Azz");
    // Does the same to the file itself and reports success, whereas the function above returns the
    // name of the copy, or an empty string when the file is missing.
    EXPECT_TRUE(ResetTextFile(name, ' ', 5));
    EXPECT_EQ(vkrtest::ReadAll(name), "ab \r\ncde\r\n");
    EXPECT_FALSE(ResetTextFile(Path("missing"), ' ', 5));
    EXPECT_EQ(GetPrepareTextFile(Path("missing"), ' ', 5), "");
}

// --- several layouts ------------------------------------------------------

namespace {

// Two layouts for one file, told apart by the KIND byte. The events capture this object, so it
// must not be copied or moved, and it is declared before the file object in the tests so that it
// outlives it.
struct HeaderDetail {
    TRecordParsing header, detail;
    HeaderDetail() {
        header.FieldDefs()->Add("KIND", 1);
        header.FieldDefs()->Add("BAN", 8);
        header.FieldDefs()->Add("ENTER", 2);
        detail.FieldDefs()->Add("KIND", 1);
        detail.FieldDefs()->Add("AMT", 8, paRight, '0');
        detail.FieldDefs()->Add("ENTER", 2);
        // The event sets the target only when the record belongs to the other layout; leaving it
        // alone keeps the current one.
        header.ParsingEvent = [this](TRecordParsing*, TParsingFields* f, TRecordParsing*& to) {
            if (f->FieldByName("KIND")->AsString() == "2") to = &detail;
        };
        detail.ParsingEvent = [this](TRecordParsing*, TParsingFields* f, TRecordParsing*& to) {
            if (f->FieldByName("KIND")->AsString() == "1") to = &header;
        };
    }
};

} // namespace

TEST_F(RecordFiles, MultiLayoutRedirects) {
    const std::string name = Path("M.TXT");
    vkrtest::WriteAll(name, "112345678\r\n200000120\r\n200000007\r\n");
    HeaderDetail l;
    TFileMultiParsing f;
    // Opening throws as long as neither a file name nor a layout has been set.
    EXPECT_THROW(f.Open(), Exception);
    f.SetFileName(name);
    // The record size is set on the file, as its layout can change from record to record. Both
    // layouts must add up to it: 1 + 8 + 2 = 11.
    f.SetRecordSize(11);
    f.SetReadOnly(true);
    f.SetRecordParsing(&l.header);
    f.Open();
    EXPECT_EQ(f.RecordCount(), 3);
    EXPECT_EQ(f.RecordParsing(), &l.header);
    EXPECT_EQ(l.header.FieldByName("BAN")->AsString(), "12345678");
    // The header layout sees KIND "2" and hands the record to the detail layout, where "00000120"
    // reads as 120. The layout that was left no longer belongs to the file, so its File() is null.
    f.Next();
    EXPECT_EQ(f.RecordParsing(), &l.detail);
    EXPECT_EQ(l.detail.FieldByName("AMT")->AsInteger(), 120);
    EXPECT_EQ(l.header.File(), nullptr);
    f.First();
    EXPECT_EQ(f.RecordParsing(), &l.header);

    // Without AutoRedirect the layout never changes.
    f.SetAutoRedirect(false);
    f.Last();
    EXPECT_EQ(f.RecordParsing(), &l.header);
    // This is a detail line read through the header layout. BAN has a blank fill, so its zeros are
    // kept.
    EXPECT_EQ(l.header.FieldByName("BAN")->AsString(), "00000007");
    int steps = 0;
    f.First();
    // Three records take only two steps, because Eof is true on arrival at the last one.
    while (!f.Eof()) {
        f.Next();
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(f.RecNo(), 2);
}

TEST_F(RecordFiles, MultiLayoutEditsReachTheFile) {
    const std::string name = Path("M2.TXT");
    const std::string src = "112345678\r\n200000120\r\n";
    vkrtest::WriteAll(name, src);
    HeaderDetail l;
    TFileMultiParsing f;
    f.SetFileName(name);
    f.SetRecordSize(11);
    f.SetRecordParsing(&l.header);
    f.Open();
    f.Append();
    f.Cancel();
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(name), src);

    f.Open();
    f.Next();
    // Next has made the detail layout current, so this edits the second record and the file
    // receives "00000055".
    l.detail.FieldByName("AMT")->SetAsInteger(55);
    f.Post();
    f.Append();
    // A record text that is shorter than the record size reaches the file
    // padded with blanks.
    f.RecordParsing()->SetPlainText("2");
    f.Post();
    l.detail.FieldByName("AMT")->SetAsInteger(1);
    f.Cancel(); // back to the posted text, the record stays
    EXPECT_EQ(f.RecordParsing()->PlainText(), "2");
    f.Close();
    EXPECT_EQ(vkrtest::ReadAll(name), "112345678\r\n200000055\r\n2          ");
    EXPECT_EQ(TempFiles(), 0);
}
