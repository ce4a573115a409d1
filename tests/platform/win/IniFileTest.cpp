/*
 * Pins down how TIniFile reads and rewrites ini files, down to the exact bytes. Tests put raw
 * content on disk, call the object, and compare the returned values or the whole file, so line
 * ends and blank lines are part of the result. One object is often used across several changes of
 * the file: reads must follow the disk, and writes must reach it without a separate save. The last
 * test forks two writers to show that updates from different processes do not undo each other.
 */
#include "platform/win/IniFile.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using vkr::B5;

namespace {

// gtest builds a new fixture for each test, so no content carries over. dir_ must stay declared
// before file_, whose initial value uses it. file_ is only a name at first; a test that needs
// content writes it.
class IniFileTest : public ::testing::Test {
protected:
    vkrtest::TempDir dir_;
    std::string file_ = dir_.Path() + "VKRPath.ini";
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("OwnerPath", "DbPath", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("FlowSize", "size", 3), 3);
    EXPECT_FALSE(std::filesystem::exists(file_)); // reading makes no file
    // The file appears after ini was constructed and used, and the reads below must still see it.
    vkrtest::WriteAll(file_, "[OwnerPath]\r\nDbPath=/db/\r\n");
    EXPECT_EQ(ini.ReadString("Other", "DbPath", "d1"), "d1");
    EXPECT_EQ(ini.ReadString("OwnerPath", "UpLoadPath", "d2"), "d2");
    EXPECT_EQ(ini.ReadString("OwnerPath", "DbPath", "d3"), "/db/");
}

// Names match in any case, blanks around key and value are dropped, and one pair of quotes is
// removed while the blanks inside it stay. Lines ending in LF and in CR LF are mixed on purpose.
TEST_F(IniFileTest, ReadsTheWayTheProfileFunctionsDo) {
    vkrtest::WriteAll(file_, "; remembered folders\n"
                             "[ownerpath]\n"
                             "  DbPath =  /a/b/  \n"
                             "Quoted=\"  spaced  \"\n"
                             "Empty=\n"
                             "dbpath=/second/\n"
                             "[OwnerPath]\n"
                             "DbPath=/other section/\n"
                             "[210BAN]\r\n" +
                                 B5("名稱") + "=" + B5("彙總報繳") + "\r\n12345675=Y\r\n");
    TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("OWNERPATH", "dbPATH", ""), "/a/b/"); // first section, first key
    EXPECT_EQ(ini.ReadString("OwnerPath", "Quoted", ""), "  spaced  ");
    // A key with nothing after the equals sign is present, so its empty value is returned and not
    // the default.
    EXPECT_EQ(ini.ReadString("OwnerPath", "Empty", "d"), "");
    EXPECT_TRUE(ini.ValueExists("OwnerPath", "Empty"));
    EXPECT_EQ(ini.ReadString("210ban", B5("名稱"), ""), B5("彙總報繳"));
    // Only the first of the two matching sections is listed, in file order and in the file's
    // spelling. The repeated dbpath stays in the list although ReadString never reaches it.
    EXPECT_EQ(ini.ReadSection("OwnerPath"),
              (std::vector<std::string>{"DbPath", "Quoted", "Empty", "dbpath"}));
    // Sections differing only in case are listed separately, though a look-up by name stops at the
    // first.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"ownerpath", "OwnerPath", "210BAN"}));
    EXPECT_EQ(ini.ReadSectionValues("210BAN"),
              (std::vector<std::string>{B5("名稱") + "=" + B5("彙總報繳"), "12345675=Y"}));
}

TEST_F(IniFileTest, CaseFoldingLeavesDoubleByteCharactersAlone) {
    // Both names hold a Big5 character whose trail byte is an ASCII letter
    // ("a" / "A"); they are different names.
    const std::string lowerTrail = "\xA4\x61";
    const std::string upperTrail = "\xA4\x41";
    // Folding byte by byte would turn 61 into 41 (hex), and the second look-up would then find the
    // value 1.
    vkrtest::WriteAll(file_, "[S]\r\n" + lowerTrail + "=1\r\n");
    TIniFile ini(file_);
    EXPECT_EQ(ini.ReadString("S", lowerTrail, "none"), "1");
    EXPECT_EQ(ini.ReadString("S", upperTrail, "none"), "none");
}

TEST_F(IniFileTest, WritesKeepEverythingElse) {
    vkrtest::WriteAll(file_, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    TIniFile ini(file_);
    ini.WriteString("a", "X", "10"); // replaces, keeps the key's spelling
    // The new line goes in before the blank line that closes the section, so [A] and [B] stay
    // separated.
    ini.WriteString("A", "z", "3");  // after the last entry of A
    // A blank line is put before the new header, as the expected text below shows.
    ini.WriteString("C", "w", "4");  // a new section at the end
    ini.WriteInteger("B", "n", -5);
    EXPECT_EQ(vkrtest::ReadAll(file_),
              "; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\nn=-5\r\n\r\n[C]\r\nw=4\r\n");
    EXPECT_EQ(ini.ReadInteger("B", "n", 0), -5);

    ini.DeleteKey("A", "x");
    // The blank line after the section goes with it, which leaves exactly one between [A] and [C].
    ini.EraseSection("b");
    ini.DeleteKey("Missing", "x"); // nothing happens
    EXPECT_EQ(vkrtest::ReadAll(file_), "; keep me\r\n[A]\r\nz=3\r\n\r\n[C]\r\nw=4\r\n");
}

// The first section starts the file without a blank line before it; the second gets one.
TEST_F(IniFileTest, WriteCreatesTheFileAndLeavesNoTemporary) {
    TIniFile ini(file_);
    ini.WriteString("Version", "now", "1.0.0");
    ini.WriteString("VersionDate", "date", "1150101");
    EXPECT_EQ(vkrtest::ReadAll(file_), "[Version]\r\nnow=1.0.0\r\n\r\n[VersionDate]\r\ndate=1150101\r\n");
    // The ini file must be the only entry left, so a temporary or lock file remaining beside it
    // would fail the count.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, FileNameCaseDoesNotMatter) {
    std::filesystem::create_directories(dir_.Path() + "BIN");
    vkrtest::WriteAll(dir_.Path() + "BIN/VKRPath.ini", "[OwnerPath]\r\nDbPath=/db/\r\n");
    // Folder case, file case and the separator all differ from the disk, yet this must reach
    // BIN/VKRPath.ini.
    TIniFile ini(dir_.Path() + "bin\\vkrpath.INI");
    EXPECT_EQ(ini.ReadString("OwnerPath", "DbPath", ""), "/db/");
    // The write has to change the file that was found, not create a second one in the spelling
    // asked for.
    ini.WriteString("OwnerPath", "UpLoadPath", "/up/");
    EXPECT_EQ(vkrtest::ReadAll(dir_.Path() + "BIN/VKRPath.ini"),
              "[OwnerPath]\r\nDbPath=/db/\r\nUpLoadPath=/up/\r\n");
    TIniFile fresh(dir_.Path() + "bin/TmpBAN.ini"); // a new file goes into the existing folder
    fresh.WriteString("210BAN", "12345675", "Y");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "BIN/TmpBAN.ini"));
}

// A write creates a file but not the folders above it, and the failure surfaces as an exception.
TEST_F(IniFileTest, WriteIntoMissingFolderFails) {
    TIniFile ini(dir_.Path() + "no/such/TmpBAN.ini");
    EXPECT_THROW(ini.WriteString("210BAN", "12345675", "Y"), EIniFileException);
}

TEST_F(IniFileTest, NumbersAndFlags) {
    vkrtest::WriteAll(file_, "[N]\r\na=12\r\nb=0x1F\r\nc=12abc\r\nd=-3\r\ne=0\r\nf=\r\n");
    TIniFile ini(file_);
    // 99 is the default, so it marks what does not count as a number: 12abc, an empty value and an
    // absent key. 0x1F is read as hex, giving 31.
    struct Case {
        const char* key;
        int value;
    } cases[] = {{"a", 12}, {"b", 31}, {"c", 99}, {"d", -3}, {"e", 0}, {"f", 99}, {"none", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.value) << c.key;
    // This default and the next are the opposite of the expected result, so falling back to them
    // would fail the test.
    EXPECT_TRUE(ini.ReadBool("N", "a", false));
    EXPECT_FALSE(ini.ReadBool("N", "e", true));
    EXPECT_TRUE(ini.ReadBool("N", "c", true)); // unreadable: the default
}

// Two processes adding their own keys to one file: with the folder lock and
// the rename, no key is lost.
TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
    constexpr int kWrites = 200;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            // The child leaves through _exit on both paths, so it never goes on into the rest of
            // the test or runs the fixture's destructors.
            try {
                TIniFile ini(file_);
                for (int i = 0; i < kWrites; ++i)
                    ini.WriteString("210BAN", std::string(1, char('A' + k)) + std::to_string(i), "Y");
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
    }
    // Both children must have ended before the keys are counted.
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A0 to A199 and B0 to B199 are 400 different keys. Fewer would mean that one process wrote
    // back content it had read before the other's change.
    EXPECT_EQ(TIniFile(file_).ReadSection("210BAN").size(), 2u * kWrites);
}

} // namespace
