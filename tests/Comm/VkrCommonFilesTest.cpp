/*
 * Exercises the checks and helpers for media files on real files in a temporary folder: line
 * lengths, sign columns, empty files, name parts, splitting, listing, deleting and registry
 * values. The fixture points the registry at the same folder and collects message texts in shown_,
 * so a test can compare a function's result with what the user was told. A typical test writes a
 * file, calls a function and then looks at result, messages or disk. The process-wide GisEmptyTxt
 * and gUpLoadLogFile are put back at the end of the tests that set them.
 */
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonExec.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "ScriptedInteraction.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// n must be at least 8, since n - 8 is unsigned and would wrap to a huge count. Line(81) is the
// eight digits plus 73 fill characters.
std::string Line(std::size_t n, char c = 'x') {
    return "12345678" + std::string(n - 8, c);
}

class MediaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkr-files-XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("VKR_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
        fs::create_directory(dir_ / "reg");
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            shown_.push_back(r.Text);
            return 1;
        };
    }
    void TearDown() override {
        unsetenv("VKR_REGISTRY_DIR");
        fs::remove_all(dir_);
    }
    std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
    std::string Msg(const char* utf8Head, const std::string& name, const char* utf8Tail) {
        return vkr::B5(utf8Head) + name + vkr::B5(utf8Tail);
    }
    fs::path dir_;
    std::vector<std::string> shown_;
    vkrtest::ScriptedInteraction ui_;
};

} // namespace

TEST_F(MediaFiles, LineLengthsOfThePurchaseAndSaleFile) {
    const std::string good = Line(81) + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool result;
        const char* head; // the message: head + file name + tail
        const char* tail;
    };
    const Case cases[] = {
        {"two good lines", good + good, true, nullptr, nullptr},
        {"LF CR ends", Line(81) + "\n\r" + good, true, nullptr, nullptr},
        {"short first line", Line(80) + "\r\n" + good, false, "進銷檔 [ ",
         " ] 資料長度不符\r檔案中流水號第 < 1 > 筆有誤"},
        {"long second line", good + Line(82) + "\r\n", false, "進銷檔 [ ",
         " ] 資料長度不符\r檔案中流水號第 < 2 > 筆有誤"},
        {"TAB in line 3", good + good + "1234\t678" + std::string(73, 'x') + "\r\n", false, "進銷檔 [ ",
         " ] 有不合法空白字元\r檔案中流水號第 < 3 > 筆有誤"},
        {"NUL in line 1", std::string("1\0", 2) + std::string(79, 'x') + "\r\n", false, "進銷檔 [ ",
         " ] 有不合法空白字元\r檔案中流水號第 < 1 > 筆有誤"},
        {"LF only", Line(81) + "\n" + Line(81) + "\n", false, "進銷檔 [ ",
         " ] 檔案結尾字元不正常\r檔案中流水號第 < 1 > 筆有誤"},
        {"no last line end", good + Line(81), false, "進銷檔 [ ",
         " ] 檔案結尾字元不正常\r檔案中流水號第 < 2 > 筆有誤"},
        {"empty", "", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        shown_.clear();
        vkrtest::WriteAll(P("12345678.TXT"), c.bytes);
        EXPECT_EQ(ChkFileLength(P("12345678.TXT"), 81), c.result) << c.what;
        if (c.head) {
            ASSERT_EQ(shown_.size(), 1u) << c.what;
            EXPECT_EQ(shown_[0], Msg(c.head, P("12345678.TXT"), c.tail)) << c.what;
        } else {
            EXPECT_TRUE(shown_.empty()) << c.what;
        }
        EXPECT_EQ(vkrtest::ReadAll(P("12345678.TXT")), c.bytes);
    }
    shown_.clear();
    EXPECT_FALSE(ChkFileLength(P("missing.TXT"), 81));
    EXPECT_TRUE(shown_.empty());
    // The name may differ from the disk in case.
    vkrtest::WriteAll(P("87654321.txt"), good);
    EXPECT_TRUE(ChkFileLength(P("87654321.TXT"), 81));
}

// The file is checked a block (1 MiB) at a time: a fault in the lines around
// a block's end is found and named as in the file read whole. Lengths 15 and
// 62 put a line's CR on the block's last byte and a line end on the block's
// end.
TEST_F(MediaFiles, LineLengthsAcrossTheReadBlocks) {
    constexpr std::size_t kBlock = 1 << 20;
    const std::string name = P("12345678.TXT");
    for (int len : {15, 62, 81, 83}) {
        const std::size_t rec = static_cast<std::size_t>(len) + 2;
        // With len 62 a record is 64 bytes, so 16384 records fill the block exactly. With len 15
        // it is 17 bytes: 61680 records take 1048560, and the 16 bytes left hold the next line's
        // text and CR, while its LF opens the second block.
        const std::size_t lines = kBlock / rec + 4, atBlock = kBlock / rec;
        const std::string good = Line(static_cast<std::size_t>(len)) + "\r\n";
        for (std::size_t at : {atBlock - 1, atBlock, atBlock + 1, lines - 1})
            for (const char* fault : {"none", "short", "long", "tab", "lf", "open end"}) {
                std::string bytes;
                for (std::size_t i = 0; i < lines; ++i) {
                    std::string l = good;
                    if (i == at) {
                        const std::string f = fault;
                        // Faults that add or remove a byte also shift the lines that follow
                        // against the block end. The TAB replaces a character and keeps the
                        // length; open end joins a middle line to the next one and leaves a
                        // missing line end only in the last.
                        if (f == "short") l.erase(3, 1);
                        if (f == "long") l.insert(3, "x");
                        if (f == "tab") l[9] = '\t';
                        if (f == "lf") l.erase(l.size() - 2, 1);
                        if (f == "open end") l.resize(l.size() - 2);
                    }
                    bytes += l;
                }
                vkrtest::WriteAll(name, bytes);
                shown_.clear();
                // ChkFileLengthOf gets all bytes at once and serves as the reference for result
                // and messages of the block-wise ChkFileLength.
                const bool whole = ChkFileLengthOf(name, bytes, len);
                const std::vector<std::string> wholeShown = shown_;
                shown_.clear();
                EXPECT_EQ(ChkFileLength(name, len), whole) << len << " " << at << " " << fault;
                EXPECT_EQ(shown_, wholeShown) << len << " " << at << " " << fault;
                // Comparing the two would miss a fault they share, so the outcome for none and tab
                // is also fixed.
                if (std::string(fault) == "none") {
                    EXPECT_TRUE(whole) << len;
                }
                if (std::string(fault) == "tab") {
                    EXPECT_FALSE(whole) << len << " " << at;
                }
            }
    }
}

TEST_F(MediaFiles, LineLengthsOfOtherKinds) {
    // The name stays the same throughout; the length passed in selects the rules and the wording
    // of the message.
    const std::string name = P("12345678.T02");
    // Zero-rate file: a good line whose BAN holds blanks.
    vkrtest::WriteAll(name, Line(83) + "\r\n" + "123456  " + std::string(75, 'x') + "\r\n");
    EXPECT_FALSE(ChkFileLength(name, 83));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_.back(), Msg("零稅率檔 [ ", name, " ] 資料長度不符\r檔案中第 < 2 > 筆有誤"));
    // Lenient kinds: a missing last line end passes, a short line fails
    // without a message.
    shown_.clear();
    vkrtest::WriteAll(name, Line(920) + "\r\n" + Line(920));
    EXPECT_TRUE(ChkFileLength(name, 920));
    vkrtest::WriteAll(name, Line(919) + "\r\n");
    EXPECT_FALSE(ChkFileLength(name, 920));
    EXPECT_TRUE(shown_.empty());
    // With its TAB the line has 81 characters, wrong in length as well, yet the forbidden
    // character is what gets reported.
    vkrtest::WriteAll(name, Line(80) + "\t\r\n");
    EXPECT_FALSE(ChkFileLength(name, 80));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_.back(), Msg("檔案 [ ", name, " ] 有不合法空白字元\r檔案中第 < 1 > 筆有誤"));
    // Any other length names only the file and the reason.
    vkrtest::WriteAll(name, Line(50) + "\r\n");
    EXPECT_FALSE(ChkFileLength(name, 60));
    EXPECT_EQ(shown_.back(), Msg("檔案 [ ", name, " ] 資料長度不符"));
    // Year-end adjustment file: a bad line end is reported as a length fault.
    vkrtest::WriteAll(name, Line(226) + "\n\n");
    EXPECT_FALSE(ChkFileLength(name, 226));
    EXPECT_EQ(shown_.back(), Msg("年度調整表資料媒體檔 [ ", name, " ] 資料長度不符\r檔案中第 < 1 > 筆有誤"));
}

TEST_F(MediaFiles, SignColumns) {
    // A return line with sign characters in every required column.
    std::string tet(1262, '0');
    // Columns count from 1 and string indexes from 0, hence c - 1. The letter changes with the
    // column, so that different sign characters are tried: 68 % 20 = 8 picks Q.
    for (int c : {68,  80,   92,   104,  116,  128,  138,  148,  158,  168,  178,  188,  200,  212, 236, 248,
                  260, 272,  284,  296,  308,  320,  332,  344,  354,  366,  376,  388,  398,  410, 420, 432,
                  442, 454,  466,  476,  488,  498,  510,  522,  534,  546,  558,  570,  582,  594, 606, 618,
                  630, 642,  654,  664,  674,  684,  694,  704,  714,  724,  734,  744,  754,  766, 778, 791,
                  803, 815,  827,  839,  849,  859,  869,  899,  909,  929,  939,  949,  959,  969, 979, 989,
                  999, 1009, 1019, 1029, 1039, 1049, 1186, 1198, 1210, 1220, 1230, 1240, 1252, 1262})
        tet[static_cast<std::size_t>(c - 1)] = "}JKLMNOPQR{ABCDEFGHI"[c % 20];
    // The dot in the folder name must not be taken for the start of the extension.
    fs::create_directory(P("a.b"));
    const std::string name = P("a.b/12345678.TET");
    vkrtest::WriteAll(name, tet + "\r\n" + "   \r\n");
    EXPECT_TRUE(ChkSignBit(name));
    EXPECT_TRUE(shown_.empty());

    std::string bad = tet;
    bad[67] = '0';
    vkrtest::WriteAll(name, tet + "\r\n" + bad + "\r\n");
    EXPECT_FALSE(ChkSignBit(name));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], Msg("檔案 [ ", name, " ] 第68欄位資料格式不符"));

    std::string signed56 = tet;
    // Index 55 is column 56, which is not in the list above; a sign character there is refused as
    // well.
    signed56[55] = 'J';
    vkrtest::WriteAll(name, signed56 + "\r\n");
    EXPECT_FALSE(ChkSignBit(name));
    EXPECT_EQ(shown_.back(), Msg("檔案 [ ", name, " ] 第56欄位資料格式不符"));

    // The year-end file and the refund file by their own columns.
    std::string t07(226, '0');
    for (int c = 58; c <= 226; c += 14)
        t07[static_cast<std::size_t>(c - 1)] = '{';
    vkrtest::WriteAll(P("12345678.T07"), t07 + "\r\n");
    EXPECT_TRUE(ChkSignBitT07(P("12345678.T07")));
    EXPECT_TRUE(FnChkT07_Cerect(P("12345678.T07")));
    // Index 43 is column 44, outside the columns filled above. The line end and the second line's
    // length, 225, are changed too, so the test does not tell which fault is found first.
    t07[43] = 'A';
    vkrtest::WriteAll(P("12345678.T07"), t07 + "\n" + t07.substr(1));
    EXPECT_FALSE(ChkSignBitT07(P("12345678.T07")));
    EXPECT_FALSE(FnChkT07_Cerect(P("12345678.T07")));

    std::string t08(524, '0');
    // Indexes 213 and 223 are columns 214 and 224. The second line written below has only 300
    // digits without a sign and still passes.
    t08[213] = 'A';
    t08[223] = '}';
    vkrtest::WriteAll(P("12345678.T08"), t08 + "\r\n" + std::string(300, '0') + "\r\n");
    EXPECT_TRUE(ChkSignBitT08(P("12345678.T08")));
    t08[223] = '0';
    vkrtest::WriteAll(P("12345678.T08"), t08 + "\r\n");
    EXPECT_FALSE(ChkSignBitT08(P("12345678.T08")));

    // Other extensions are not examined; a missing file is the caller's.
    EXPECT_TRUE(ChkSignBit(P("12345678.TXT")));
    // Unlike ChkFileLength, these two throw when the file is missing.
    EXPECT_THROW(ChkSignBit(P("missing.TET")), Exception);
    EXPECT_THROW(FnChkT07_Cerect(P("missing.T07")), Exception);
}

TEST_F(MediaFiles, EmptyFilesAndNames) {
    GisEmptyTxt = false;
    // A missing file counts as empty but here causes neither flag nor message; the flag is cleared
    // first because it is process-wide.
    EXPECT_TRUE(FileIsEmpty(P("none.TXT"), false));
    EXPECT_FALSE(GisEmptyTxt);
    EXPECT_TRUE(shown_.empty());
    vkrtest::WriteAll(P("e.TXT"), "");
    EXPECT_TRUE(FileIsEmpty(P("e.TXT"), true));
    EXPECT_TRUE(GisEmptyTxt);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0],
              Msg("", P("e.TXT"), "\r\n本期(月)申報之媒體檔為空檔，若檢核無誤，請繼續執行下一步驟。"));
    vkrtest::WriteAll(P("f.TXT"), "x");
    // A name that was not found would count as empty, so false also shows that case is ignored in
    // the lookup.
    EXPECT_FALSE(FileIsEmpty(P("F.txt"), true));
    GisEmptyTxt = false;

    // The first name ends at the first dot, the extension starts after the last one; dots in the
    // folder part do not count.
    EXPECT_EQ(GetFirstFileName("C:\\x\\12345678.TXT.B64"), "12345678");
    EXPECT_EQ(GetFileExt("C:\\x\\12345678.TXT.B64"), "B64");
    EXPECT_EQ(GetFileNameWithOutPath("C:\\x\\12345678.TXT"), "12345678.TXT");
    EXPECT_EQ(GetFileNameWithOutPath("/data/12345678.TET"), "12345678.TET");
    EXPECT_EQ(GetFileNameWithOutPath("C:\\x\\A.TXT"), "A.TXT");
    EXPECT_EQ(GetFirstFileName("C:\\x.y\\NODOT"), "");
    EXPECT_EQ(GetFileExt("NODOT"), "");
}

TEST_F(MediaFiles, SplittingAList) {
    const TArrayString five = {"a", "b", "c", "d", "e"};
    vkrtest::WriteAll(P("part3"), "stale");
    EXPECT_EQ(StringsSplit(five, P("part"), 2), 0);
    EXPECT_EQ(vkrtest::ReadAll(P("part1")), "a\r\nb\r\n");
    EXPECT_EQ(vkrtest::ReadAll(P("part2")), "c\r\nd\r\n");
    EXPECT_EQ(vkrtest::ReadAll(P("part3")), "e\r\n");
    EXPECT_FALSE(fs::exists(P("part4")));

    // When the list divides evenly, one more part is still created and stays empty: 4 entries by 2
    // give files 1 to 3.
    StringsSplit({"a", "b", "c", "d"}, P("four"), 2);
    EXPECT_EQ(vkrtest::ReadAll(P("four2")), "c\r\nd\r\n");
    EXPECT_TRUE(fs::exists(P("four3")));
    EXPECT_EQ(vkrtest::ReadAll(P("four3")), "");

    StringsSplit(five, P("whole"), 0);
    EXPECT_EQ(vkrtest::ReadAll(P("whole1")), "a\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_FALSE(fs::exists(P("whole2")));
}

TEST_F(MediaFiles, ListingAndDeletingFiles) {
    fs::create_directory(P("up"));
    fs::create_directory(P("up/sub"));
    vkrtest::WriteAll(P("up/12345678.De64"), "1");
    vkrtest::WriteAll(P("up/12345678.arc"), "2");
    vkrtest::WriteAll(P("up/.hidden"), "3");
    vkrtest::WriteAll(P("log.txt"), "");
    const std::string folder = P("up") + "/";
    // The entry already in the list must be gone afterwards; the subfolder and the dot file are
    // not listed.
    TArrayString files = {"old"};
    PdGetFileFromDirs(folder, &files);
    EXPECT_EQ(files, (TArrayString{folder + "12345678.De64", folder + "12345678.arc"}));
    PdGetFileFromDirs(folder, nullptr);

    // The deletions are logged only because log.txt was created above; a missing log would stay
    // unwritten.
    gUpLoadLogFile = P("log.txt");
    PdDelFiles(folder, ".arc");
    EXPECT_TRUE(fs::exists(P("up/12345678.De64")));
    EXPECT_FALSE(fs::exists(P("up/12345678.arc")));
    const std::string log = vkrtest::ReadAll(P("log.txt"));
    EXPECT_NE(log.find(vkr::B5("1.刪除的檔案: ") + folder + "12345678.arc"), std::string::npos);
    EXPECT_NE(log.find(vkr::B5("(共 1 個檔案)")), std::string::npos);
    // A blank instead of an extension deletes the remaining files, but leaves dot files and
    // folders.
    PdDelFiles(folder, " ");
    EXPECT_FALSE(fs::exists(P("up/12345678.De64")));
    EXPECT_TRUE(fs::exists(P("up/.hidden")));
    EXPECT_TRUE(fs::exists(P("up/sub")));
    gUpLoadLogFile.clear();
}

TEST_F(MediaFiles, RegistryValues) {
    AddDataYMToReg("11302");
    vkr::Registry reg;
    // false does not create the key, so opening it shows that AddDataYMToReg did.
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", false));
    EXPECT_EQ(reg.ReadString("DataYM"), "11302");

    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr\\CRC", true));
    reg.WriteString("12345678.TXT", "932BC606");
    reg.WriteString("12345678.TET", "  ABCDEF");
    DelCRCFromReg("12345678.TXT");
    // Deleting a value that does not exist must not throw.
    DelCRCFromReg("no such value");
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr\\CRC", false));
    EXPECT_FALSE(reg.ValueExists("12345678.TXT"));
    EXPECT_EQ(reg.ReadString("12345678.TET"), "  ABCDEF");
}
