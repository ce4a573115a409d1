// The structured data file: reading one way and into the cache, handing
// records to the record types, the change log with commit and rollback, and
// the change-log file after the writing process is killed half-way.

#include "components/services/StructFile.h"

#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

using vkr::B5;

class StructFileTest : public ::testing::Test {
protected:
    // Writes the body byte for byte and returns the path, so line ends and zero bytes in a test
    // reach the reader unchanged. A test needing two files at once must give the second its own
    // name.
    std::string Data(const std::string& body, const char* name = "D.001") {
        const std::string p = tmp.Path() + "/" + name;
        vkrtest::WriteAll(p, body);
        return p;
    }
    // A record type of lines that begin with kind: a 1-byte kind and a body.
    void Kind(TStructRecord& r, char kind) {
        r.SetFieldDefineText({"[" + std::string(1, kind) + "]", "KIND,STRING,1,k", "BODY,STRING,9,b"});
        r.LoadFromComponentText();
        // The handler runs long after Kind has returned, so kind is captured by value. The empty
        // check comes first because an empty line has no first byte to compare.
        r.OnRecordFetch = [kind](TStructRecord&, int, const std::string& t, bool& accept) {
            accept = !t.empty() && t[0] == kind;
        };
    }
    // Lists the records as "line:record", where the line is the one in the source file. It walks
    // with First and Next, so it moves the type's current record.
    std::vector<std::string> Records(TStructRecord& r) {
        std::vector<std::string> out;
        for (int i = 0; i < r.Count(); ++i) {
            i == 0 ? r.First() : r.Next();
            out.push_back(std::to_string(r.CurrentLineNo()) + ":" + r.GetCurrentRecord());
        }
        return out;
    }
    // The fixture is built anew for each test, so files of one test are not seen by another.
    vkrtest::TempFolder tmp;
};

TEST_F(StructFileTest, TwoWayFileScrollsOnceAtOpeningAndTwiceOnArrivingLast) {
    TStructFile f;
    f.SetBiDirection(true);
    f.SetFileRecordLength(20);
    // Mixes both line endings and leaves the last line without one; all three must come out as
    // plain records.
    f.SetDataFileName(Data("one\r\ntwo\nthree"));
    std::vector<std::pair<int, std::string>> seen;
    f.OnDataScroll = [&](TStructFile&, int line, const std::string& rec) { seen.emplace_back(line, rec); };
    f.SetActive(true);
    ASSERT_TRUE(f.Active());
    EXPECT_EQ(f.Count(), 3);
    EXPECT_EQ(f.Cursor(), 1);
    EXPECT_TRUE(f.Bof());
    ASSERT_EQ(seen, (decltype(seen){{1, "one"}}));
    f.Next();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), std::make_pair(2, std::string("two")));
    f.Next();
    // Arriving on the last record reports it twice: one event at opening, one for record 2 and two
    // for record 3 make four.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], std::make_pair(3, std::string("three")));
    EXPECT_EQ(seen[3], seen[2]);
    EXPECT_TRUE(f.Eof());
    f.Prior();
    f.Prior();
    f.Prior(); // before the first: First, then once more
    EXPECT_EQ(f.Cursor(), 1);
    // Items counts from 0 while Cursor counts from 1, so index 2 is the third record. An index
    // past the end gives an empty string instead of an error.
    EXPECT_EQ(f.Items(2), "three");
    EXPECT_EQ(f.Items(3), "");
    f.SetActive(false);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.CurrentRecord(), "");
}

TEST_F(StructFileTest, RecordsGoToTheirTypesAndRefusedOrLeakedOnesAreKeptApart) {
    TStructFile f;
    f.SetFileRecordLength(10);
    f.SetDataFileName(Data("A000000001\nB000000002\nX000000003\nA000000004\nC000000005\n"));
    TStructRecord a, b, refused, leaked;
    Kind(a, 'A');
    Kind(b, 'B');
    // These two types hold the whole line as one 10-byte field and set no fetch handler, so they
    // take whatever the file passes to them.
    for (TStructRecord* r : {&refused, &leaked}) {
        r->SetFieldDefineText({"ALL,STRING,10,all"});
        r->LoadFromComponentText();
    }
    // Attaching from the record's side registers it just as AddFeedBack does, hence two entries
    // after b was added twice.
    a.SetStructFile(&f);
    f.AddFeedBack(&b);
    f.AddFeedBack(&b); // once only
    EXPECT_EQ(f.FeedBacks().size(), 2u);
    f.SetLoadingErrorRecord(&refused);
    f.SetLeakedRecord(&leaked);
    // Refusal happens at file level: the X line goes to the refused type and is not offered as
    // leaked. The C line is accepted here but no registered type wants it, so it is leaked.
    f.OnLoadingRecord = [](TStructFile&, int, const std::string& t, bool& accept, bool&) {
        accept = t[0] != 'X';
    };
    EXPECT_TRUE(f.Execute());
    EXPECT_EQ(Records(a), (std::vector<std::string>{"1:A000000001", "4:A000000004"}));
    EXPECT_EQ(Records(b), std::vector<std::string>{"2:B000000002"});
    EXPECT_EQ(Records(refused), std::vector<std::string>{"3:X000000003"});
    EXPECT_EQ(Records(leaked), std::vector<std::string>{"5:C000000005"});
    // Five lines were read and one refused, so four count; the leaked line is among them.
    EXPECT_EQ(f.Count(), 4);

    {
        // A type that goes away is forgotten by the file.
        TStructRecord gone;
        Kind(gone, 'C');
        gone.SetStructFile(&f);
        f.SetLeakedRecord(&gone);
    }
    // Leaving the block destroys the type, which must take itself off both the list and the leaked
    // slot. Otherwise the next Execute would call a dead object.
    EXPECT_EQ(f.FeedBacks().size(), 2u);
    EXPECT_EQ(f.LeakedRecord(), nullptr);
    EXPECT_TRUE(f.Execute()); // reads again without touching it
}

TEST_F(StructFileTest, ReadingStopsWhenAskedAndMissingFilesStayClosed) {
    TStructFile f;
    f.SetBiDirection(true);
    f.SetFileRecordLength(4);
    f.SetDataFileName(Data("1\n2\n3\n4\n5\n6\n"));
    f.OnLoadingRecord = [](TStructFile&, int line, const std::string&, bool&, bool& stop) {
        stop = line == 5;
    };
    f.Open();
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(f.Count(), 0);

    // An empty file is read to its end at once, in either mode.
    f.OnLoadingRecord = nullptr;
    f.SetDataFileName(Data("", "E.001"));
    EXPECT_TRUE(f.Execute());
    EXPECT_TRUE(f.Active());
    // Moving in an empty cache must be harmless, and the cursor rests at 1 though there is no
    // record 1.
    f.Next();
    f.Prior();
    EXPECT_EQ(f.Cursor(), 1);
    f.SetBiDirection(false);
    EXPECT_TRUE(f.Execute());

    f.SetDataFileName(tmp.Path() + "/none.001");
    f.OnLoadingRecord = nullptr;
    // A missing file raises nothing here; callers have to look at Active to learn that opening
    // failed.
    f.Open();
    EXPECT_FALSE(f.Active());
}

TEST_F(StructFileTest, RecordsAreCutToTheRecordLengthInBothReadModes) {
    TStructFile lines;
    lines.SetFileRecordLength(5);
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 10 bytes for the first line, 4 for "xy", zero and "z", and 2 for the line end.
    lines.SetDataFileName(Data(std::string("ABCDEFGH\r\nxy\0z\r\n", 16)));
    lines.SetActive(true);
    // In one-way mode the first Next fetches the first record, so a reading loop starts with Next.
    lines.Next();
    EXPECT_EQ(lines.CurrentRecord(), "ABCDE");
    lines.Next();
    EXPECT_EQ(lines.CurrentRecord(), "xy"); // cut at the zero byte
    EXPECT_TRUE(lines.Eof());
    lines.Next(); // past the end: nothing happens
    EXPECT_EQ(lines.CurrentRecord(), "xy");

    TStructFile blocks;
    blocks.SetBiDirection(true);
    blocks.FileReadMode = fmFixedLength;
    blocks.SetFileRecordLength(4);
    // Twelve bytes in blocks of 4 make three records. In this mode the line end is ordinary data
    // and lands in the third block.
    blocks.SetDataFileName(Data("AAAABBBB\r\nCC", "F.dat"));
    blocks.SetActive(true);
    ASSERT_EQ(blocks.Count(), 3);
    EXPECT_EQ(blocks.Items(1), "BBBB");
    EXPECT_EQ(blocks.Items(2), "\r\nCC");

    TStructFile zero;
    zero.FileReadMode = fmFixedLength;
    zero.SetDataFileName(blocks.DataFileName());
    zero.SetActive(true); // a block length of 0 cannot be read
    EXPECT_FALSE(zero.Active());
}

TEST_F(StructFileTest, RollBackUndoesEveryChangeInReverseAndCommitKeepsThem) {
    TStructFile f;
    f.SetBiDirection(true);
    f.SetFileRecordLength(3);
    f.SetDataFileName(Data("r1\nr2\nr3\n"));
    f.SetActive(true);
    auto all = [&] {
        std::string s;
        for (int i = 0; i < f.Count(); ++i)
            s += f.Items(i) + ",";
        return s;
    };
    // Cut to the record length of 3, and the cursor moves to the new record.
    f.Append("new-long");
    EXPECT_EQ(f.Cursor(), 4);
    EXPECT_EQ(f.CurrentRecord(), "new");
    f.First();
    f.Next();
    f.Update("u2");
    // After the delete r3 is the current record, so the insert puts "i2" in front of it, where
    // record 2 used to be.
    f.Delete(); // record 2
    f.Insert("i2");
    EXPECT_EQ(f.CurrentRecord(), "i2");
    EXPECT_EQ(all(), "r1,i2,r3,new,");
    EXPECT_EQ(f.ChangeLog().size(), 4u);
    // Undoing runs from the newest entry back: i2 goes, the deleted u2 returns, it becomes r2
    // again, and "new" is removed. In any other order the stored record numbers would point at the
    // wrong records.
    f.RollBack();
    EXPECT_EQ(all(), "r1,r2,r3,");
    EXPECT_TRUE(f.ChangeLog().empty());

    f.Last();
    f.Update("z3"); // logged again after a rollback
    f.RollBack();
    EXPECT_EQ(all(), "r1,r2,r3,");
    f.Last();
    // No record is left to insert in front of once the last one is deleted, so undoing this needs
    // its own case.
    f.Delete();
    f.RollBack(); // the last record comes back as the last
    EXPECT_EQ(all(), "r1,r2,r3,");

    f.Update("c3");
    // Commit empties the log, so the rollback after it finds nothing to undo.
    f.Commit();
    f.RollBack();
    EXPECT_EQ(all(), "r1,r2,c3,");

    // Going back to one-way reading also switches off cache updates.
    f.SetBiDirection(false);
    EXPECT_FALSE(f.CacheUpdate);
}

TEST_F(StructFileTest, InsertIntoAnEmptyCacheAndLongRecordsAreUndoneWhole) {
    TStructFile f;
    f.SetBiDirection(true);
    f.SetFileRecordLength(1100);
    f.SetDataFileName(Data(""));
    f.SetActive(true);
    ASSERT_TRUE(f.Active());
    f.Insert("first");
    EXPECT_EQ(f.Cursor(), 1);
    f.RollBack();
    EXPECT_EQ(f.Count(), 0);

    const std::string big(1100, 'x');
    f.Append(big);
    // Committing first leaves only the update in the log, so the rollback restores the long record
    // rather than removing it.
    f.Commit();
    f.Update("small");
    f.RollBack();
    EXPECT_EQ(f.Items(0), big); // the whole record, not its first 1,023 bytes
}

TEST_F(StructFileTest, ChangeLogFileMirrorsTheLogAndDropsATornLastEntry) {
    const std::string logPath = tmp.Path() + "/changes.log";
    TStructFile f;
    f.SetBiDirection(true);
    f.SetFileRecordLength(10);
    // The log file is named before the file is opened and changed, so its entries match the log in
    // memory from the first change on.
    f.ChangeLogFileName = logPath;
    f.SetDataFileName(Data("a\nb\n"));
    f.SetActive(true);
    f.Append("c");
    f.First();
    f.Update("A");
    auto entries = TChangeLogFile::Read(logPath);
    ASSERT_EQ(entries, f.ChangeLog());
    // An update entry stores the old content, "a", because that is what a rollback has to put
    // back.
    EXPECT_EQ(entries[1], (TCacheRecord{1, opUpdateData, "a"}));
    f.RollBack();
    EXPECT_TRUE(TChangeLogFile::Read(logPath).empty());
    EXPECT_EQ(std::filesystem::file_size(logPath), 0u);

    f.Append("d");
    f.Append("e");
    const auto whole = std::filesystem::file_size(logPath);
    // Three bytes less leaves the frame of "e" incomplete, as a writer stopped half-way would.
    // Read returns only the whole frame before it.
    std::filesystem::resize_file(logPath, whole - 3); // the last frame cut off
    entries = TChangeLogFile::Read(logPath);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Data, "d");
    TChangeLogFile reopened;
    ASSERT_TRUE(reopened.Open(logPath));
    // Opening cuts the torn bytes off the file, so the next append follows a whole frame. Left in
    // place, they would stand between "d" and "z" and spoil what comes after.
    EXPECT_LT(std::filesystem::file_size(logPath), whole - 3); // the torn frame is gone
    reopened.Append({5, opDeleteData, "z"});
    EXPECT_EQ(TChangeLogFile::Read(logPath).size(), 2u);
    // Commit clears the file itself, including the entry that was added through the second handle.
    f.Commit();
    EXPECT_TRUE(TChangeLogFile::Read(logPath).empty());
}

TEST_F(StructFileTest, ChangeLogFileIsWholeAfterTheWriterIsKilled) {
    const std::string logPath = tmp.Path() + "/killed.log";
    const std::string data = Data("r\n");
    int ready[2];
    // The pipe lets the child report that enough entries are written before the parent kills it.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        TStructFile f;
        f.SetBiDirection(true);
        f.SetFileRecordLength(600);
        f.ChangeLogFileName = logPath;
        f.SetDataFileName(data);
        f.SetActive(true);
        // The loop has no end, so only the signal stops the child. No destructor or closing flush
        // runs, and what Read finds is what each Append had already handed over.
        for (int i = 0;; ++i) {
            // The text grows by one character per step up to 499 and stays below the record length
            // of 600, so nothing is cut and frames of many sizes are written.
            f.Append("record " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 500), '#'));
            if (i == 40) (void)!write(ready[1], "x", 1);
        }
    }
    // With the parent's write end closed, a child that dies early makes read return 0 and fail the
    // check instead of blocking forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // A short pause lets the child run on, so the kill lands at an arbitrary point of its writing.
    usleep(20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto entries = TChangeLogFile::Read(logPath);
    // The byte was sent after step 40, which is the 41st append, so at least 41 whole entries must
    // be there.
    ASSERT_GT(entries.size(), 40u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].OpMode, opAppendData);
        // The data file already holds one record, so append number 0 creates record 2.
        EXPECT_EQ(entries[i].RecNo, static_cast<int>(i) + 2);
        EXPECT_EQ(entries[i].Data, "record " + std::to_string(i) + std::string(i % 500, '#')) << i;
    }
}

TEST_F(StructFileTest, ExecuteNamesTheFileInItsError) {
    TStructFile f;
    f.SetFileRecordLength(10);
    f.SetDataFileName(Data("A000000001\nA000000001\n"));
    TStructRecord a;
    Kind(a, 'A');
    // Both fields form the key, and the two lines are identical, so the second one is the
    // duplicate.
    a.SetUnique("KIND;BODY");
    a.FetchUniqueError = true;
    a.SetStructFile(&f);
    try {
        f.Execute();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The record type's message comes first, with line number and field captions rather than
        // names; Execute then adds the file path after a carriage return.
        EXPECT_EQ(e.Message(), B5("第2行資料:[k,b]鍵值資料重覆") + "\r" + B5("批次載入資料檔:") +
                                   f.DataFileName() + B5("有誤"));
    }
}

} // namespace
