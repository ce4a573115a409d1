// The pickers' file listing, the media-file merge, the announcement's rich
// text and the flow guide's size and layout, on real files.

#include "MainFixture.h"

#include "entry/shell/main/FlowGuide.h"
#include "entry/shell/main/MediaPicker.h"
#include "entry/shell/main/MergeBuySale.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;
using vkr::B5;

// Adds nothing to FreshMachine; the scratch folder root is what these tests use.
class Files : public maintest::FreshMachine {};

TEST_F(Files, OnlyFilesNamedByANumberWithTheMasksExtensionAreListed) {
    // Ends in a slash because file names are appended by plain string joining.
    std::string d = root.Sub("media") + "/";
    // The text before the first dot must be digits and the last extension must equal the mask's,
    // whatever its case: "33333333.x.txt" counts, while "1234567A.TXT", ".TXT" and
    // "12345678.TXT.bak" do not.
    for (const char* n : {"12345678.TXT", "12345678.TXT.bak", "1234567A.TXT", "87654321.txt", "11111111.T03",
                          ".TXT", "22222222.TXTX", "33333333.x.txt"})
        maintest::WriteFile(d + n, "x");
    // A folder with a fitting name is listed too; the listing goes by names alone.
    fs::create_directories(d + "44444444.TXT");
    EXPECT_EQ(vkr::ListMediaFiles(d, {"*.TXT"}),
              (std::vector<std::string>{"12345678", "33333333", "44444444", "87654321"}));
    // Sorted within each mask, not overall: 11111111 comes last because "*.T03" is the second
    // mask.
    EXPECT_EQ(vkr::ListMediaFiles(d, {"*.TXT", "*.T03"}),
              (std::vector<std::string>{"12345678", "33333333", "44444444", "87654321", "11111111"}));
    EXPECT_TRUE(vkr::ListMediaFiles(d + "missing/", {"*.TXT"}).empty());
}

TEST(Picker, ResultHoldsTheFolderAndTheCheckedBans) {
    // The second row has a BAN with no taxpayer data, so its other columns are blank and the BAN
    // must still be read.
    std::vector<std::string> rows = {"   1 | 12345678 | 123456789 | A", "   2 | 87654321 |           |"};
    EXPECT_EQ(vkr::RowBan(rows[1]), "87654321");
    // The folder comes first, with its closing slash added, then the BANs of the checked rows.
    EXPECT_EQ(vkr::PickerResult("/m", rows, {false, true}), (std::vector<std::string>{"/m/", "87654321"}));
    // Nothing checked gives an empty list without even the folder, so a caller can test for empty.
    EXPECT_TRUE(vkr::PickerResult("/m", rows, {false, false}).empty());
    // The kind is a shared setting that stays in force for later calls: with 0 the row leaves out
    // the second argument, with 1 it shows it.
    vkr::SetKindOfBAN(0);
    EXPECT_EQ(vkr::BanPickRow("12345678", "x", "N"), "12345678 | N");
    EXPECT_EQ(vkr::BanPickHeader(), B5("  統一編號 |    營利事業暨扣繳單位名稱"));
    vkr::SetKindOfBAN(1);
    EXPECT_EQ(vkr::BanPickRow("12345678", "123456789", "N"), "12345678 | 123456789 | N");
    EXPECT_NE(vkr::BanPickSql("VKRDB1_APPLYER", "BAN").find("VAT_LOSN_X9"), std::string::npos);
}

TEST_F(Files, MergeCopiesLinesWithCrLfUpToCtrlZ) {
    std::string d = root.Sub("merge") + "/";
    // Has CR LF, a lone LF, a lone CR and a last line with no ending; all four must come out
    // ending in CR LF.
    maintest::WriteFile(d + "a.txt", "A1\r\nA2\nA3\rA4");
    // The literal is split because a hex escape takes in every hex digit that follows, so the "af"
    // of "after" would become part of it.
    maintest::WriteFile(d + "b.txt", "B1\r\n\x1a"
                                     "after");
    ASSERT_EQ(vkr::MergeMediaFiles(d + "a.txt", d + "b.txt", d + "t.txt"), vkr::MergeResult::Done);
    EXPECT_EQ(maintest::ReadFile(d + "t.txt"), "A1\r\nA2\r\nA3\r\nA4\r\nB1\r\n");
    // The same file twice, and two empty files.
    ASSERT_EQ(vkr::MergeMediaFiles(d + "b.txt", d + "b.txt", d + "twice.txt"), vkr::MergeResult::Done);
    EXPECT_EQ(maintest::ReadFile(d + "twice.txt"), "B1\r\nB1\r\n");
    maintest::WriteFile(d + "e1.txt", "");
    maintest::WriteFile(d + "e2.txt", "");
    ASSERT_EQ(vkr::MergeMediaFiles(d + "e1.txt", d + "e2.txt", d + "empty.txt"), vkr::MergeResult::Done);
    // Two empty sources still count as done and leave a target of zero bytes.
    EXPECT_EQ(fs::file_size(d + "empty.txt"), 0u);
}

TEST_F(Files, MergeRefusalsWriteNothing) {
    std::string d = root.Sub("merge") + "/";
    maintest::WriteFile(d + "a.txt", "A\r\n");
    maintest::WriteFile(d + "t.txt", "old");
    EXPECT_EQ(vkr::MergeMediaFiles("", d + "a.txt", d + "n.txt"), vkr::MergeResult::NoPath);
    EXPECT_EQ(vkr::MergeMediaFiles(d + "a.txt", d + "none.txt", d + "n.txt"),
              vkr::MergeResult::SourceMissing);
    // An empty target means the user cancelled, whereas an empty source above is reported as a
    // missing path.
    EXPECT_EQ(vkr::MergeMediaFiles(d + "a.txt", d + "a.txt", ""), vkr::MergeResult::Cancelled);
    EXPECT_EQ(vkr::MergeMediaFiles(d + "a.txt", d + "a.txt", d + "t.txt"), vkr::MergeResult::TargetExists);
    EXPECT_EQ(maintest::ReadFile(d + "t.txt"), "old");
    EXPECT_FALSE(fs::exists(d + "n.txt"));
    EXPECT_EQ(vkr::MergeMessage(vkr::MergeResult::TargetExists), B5("該檔案已存在請另存新檔"));
}

TEST_F(Files, AWriteErrorIsReportedAsSuchAndLeavesNoHalfTarget) {
    std::string d = root.Sub("merge") + "/";
    maintest::WriteFile(d + "a.txt", std::string(4000, 'A') + "\r\n");
    // A file size limit makes the write fail part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowers just the soft limit, which can be raised again without special rights. The merged
    // text would be 2 times 4002 bytes, far above 1000.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string why;
    vkr::MergeResult r = vkr::MergeMediaFiles(d + "a.txt", d + "a.txt", d + "t.txt", &why);
    // Restored before any check runs, so the limit does not hit the test program's own output.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, vkr::MergeResult::WriteFailed);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(vkr::MergeMessage(r, why).rfind(B5("合併檔案寫入失敗"), 0), 0u);
    // Neither the target nor a piece of it is left.
    std::vector<std::string> left;
    // Lists the whole folder so that a partial file under any other name would show up too.
    for (const auto& e : fs::directory_iterator(d))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"});
}

TEST(Notice, RichTextBecomesParagraphsWithBoldAndBig5Text) {
    // Our own small announcement: a font table, a bold title, Big5 escapes.
    std::string b5 = B5("公告");
    char esc[32];
    // Without the cast, a Big5 byte above 7F could be a negative char and print as eight hex
    // digits instead of two.
    std::snprintf(esc, sizeof esc, "\\'%02x\\'%02x\\'%02x\\'%02x", static_cast<unsigned char>(b5[0]),
                  static_cast<unsigned char>(b5[1]), static_cast<unsigned char>(b5[2]),
                  static_cast<unsigned char>(b5[3]));
    std::string rtf = std::string("{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f0 PMingLiU;}}\\f0 {\\b ") + esc +
                      "}\\par plain <x> & \\{y\\}\\par\r\n\\b bold\\b0  end\\par}";
    std::string html = vkr::RtfToHtml(rtf);
    // The font table and the raw line break vanish, markup characters are escaped and the Big5
    // bytes arrive as UTF-8. The first blank after \b0 ends the control word, so one of the two
    // remains before "end".
    EXPECT_EQ(html, "<html><body><p><b>公告</b></p><p>plain &lt;x&gt; &amp; {y}</p><p><b>bold</b> end</p>"
                    "</body></html>");
}

class FlowSize : public maintest::FreshMachine {};

TEST_F(FlowSize, FlowIniIsMadeWithTheSmallSizeAndKeepsTheChoice) {
    // No Flow.ini exists yet in the new program folder, so the size falls back to 800.
    EXPECT_EQ(vkr::getFlowSizeValue(), "800");
    vkr::PdIfNotExistThenCreatFlowIni("800");
    EXPECT_EQ(maintest::ReadFile(program + "Flow.ini"), "[FlowSize]\r\nsize=800\r\n");
    vkr::SetFlowSizeValue("1024");
    vkr::PdIfNotExistThenCreatFlowIni("800"); // an existing file stays
    EXPECT_EQ(vkr::getFlowSizeValue(), "1024");
    // A blank value counts as no choice and reads as 800 again.
    vkr::SetFlowSizeValue("  ");
    EXPECT_EQ(vkr::getFlowSizeValue(), "800");
}

TEST(FlowLayout, PicturesAndAreasAtBothSizes) {
    // The date picks the picture's generation, V3 up to 1071231 and V4 from 1080101, and the size
    // picks the ending. An unknown size gives an empty name.
    EXPECT_EQ(vkr::FlowPictureName("800", "1071231"), "VKR_V3_Flow_800.jpg");
    EXPECT_EQ(vkr::FlowPictureName("1024", "1080101"), "VKR_V4_Flow_1024.jpg");
    EXPECT_EQ(vkr::FlowPictureName("900", "1080101"), "");
    EXPECT_EQ(vkr::FlowPictureForWidth(800, "1080101"), "VKR_V4_Flow_800.jpg");
    EXPECT_EQ(vkr::FlowPictureForWidth(1280, "1080101"), "VKR_V4_Flow_1024.jpg");
    // Both pointers are used after the loop, so FlowHotAreas must hand out a lasting list, not a
    // temporary copy.
    const vkr::HotArea* sb101 = nullptr;
    const vkr::HotArea* url = nullptr;
    for (const auto& a : vkr::FlowHotAreas()) {
        if (std::string(a.Name) == "sb101") sb101 = &a;
        if (std::string(a.Name) == "lbEBUrl") url = &a;
    }
    ASSERT_TRUE(sb101 && url);
    EXPECT_EQ(vkr::AreaAt(*sb101, "800"), (vkr::Rect{19, 144, 70, 36}));
    // Not the small rectangle times 1.28, which would put the top at 184 instead of 181.
    EXPECT_EQ(vkr::AreaAt(*sb101, "1024"), (vkr::Rect{23, 181, 88, 45}));
    EXPECT_EQ(vkr::AreaAt(*url, "1024"), (vkr::Rect{338, 413 + 6, 186, 23}));
    // Starts as true so that the check shows AreaAt itself reporting the unknown size.
    bool ok = true;
    vkr::AreaAt(*sb101, "900", &ok);
    EXPECT_FALSE(ok);
    // The record page is its setting's, never opened over plain HTTP, with no built-in address.
    unsetenv("VKR_FILING_RECORD_URL");
    EXPECT_EQ(vkr::FlowWebPage("BEXO", "1071231"), "");
    setenv("VKR_FILING_RECORD_URL", "http://efile.test/", 1);
    EXPECT_EQ(vkr::FlowWebPage("BEXO", "1071231"), "");
    setenv("VKR_FILING_RECORD_URL", "https://efile.test/q", 1);
    EXPECT_EQ(vkr::FlowWebPage("BEXO", "1071231"), "https://efile.test/q");
    // The environment belongs to the whole process, so the setting is removed before other tests
    // run.
    unsetenv("VKR_FILING_RECORD_URL");
    EXPECT_EQ(vkr::CheckJobArgs("VKR210", "10802"), (std::vector<std::string>{"VKR210", "10802"}));
}
