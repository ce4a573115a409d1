// The viewer's document: Big5 files kept byte for byte, the mode switch of
// GetFile and the announcement's RTF.

#include "check/shell/TextViewDoc.h"
#include "Comm/VkrCommonExec.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

using vkr::B5;

namespace {

TEST(TextViewDoc, LoadsAndSavesABig5FileByteForByte) {
    vkrtest::TempFolder tmp;
    // Big5 text, a byte pair no code page maps, a lone CR and no final line end.
    const std::string bytes = B5("營業稅審核錯誤清單") + "\r\n12345675 \xF9\xFE\x81\x40 err\rlast";
    vkrtest::WriteAll(tmp.Path() + "/12345675.ERR", bytes);
    chk::TTextViewDoc doc;
    doc.GetFile(tmp.Path() + "/12345675.err", ""); // found without regard to case
    EXPECT_EQ(doc.Bytes(), bytes);
    EXPECT_EQ(doc.Display(), bytes);
    EXPECT_EQ(doc.Caption(), B5("純文字編輯器 - ") + tmp.Path() + "/12345675.err");
    doc.Save(tmp.Path() + "/copy.txt");
    EXPECT_EQ(vkrtest::ReadAll(tmp.Path() + "/copy.txt"), bytes);
    EXPECT_EQ(doc.Lines(),
              (std::vector<std::string>{B5("營業稅審核錯誤清單"), "12345675 \xF9\xFE\x81\x40 err", "last"}));
    EXPECT_THROW(doc.Load(tmp.Path() + "/missing.txt"), vkr::EInOutError);
    EXPECT_THROW(doc.Save(tmp.Path() + "/no/such/folder/x.txt"), vkr::EInOutError);
}

TEST(TextViewDoc, CallersSetLinesAndSaveThem) {
    vkrtest::TempFolder tmp;
    chk::TTextViewDoc doc;
    doc.SetLines({B5("統一編號"), "12345675"});
    doc.Save(tmp.Path() + "/12345675.er2");
    EXPECT_EQ(vkrtest::ReadAll(tmp.Path() + "/12345675.er2"), B5("統一編號") + "\r\n12345675\r\n");
}

// Kind "login" switches to rich mode for the next load: the announcement is
// shown formatted once the viewer shows; the same file in plain mode is raw.
TEST(TextViewDoc, AnnouncementIsShownFormattedAfterGetFileAndShow) {
    vkrtest::TempFolder tmp;
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f0 \\'b7\\'73\\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}}"
        "{\\colortbl;\\red0\\green0\\blue0;}\\f0 \\b \\'a4\\'bd\\'a7\\'69\\b0\\par "
        "a\\tab b \\i x<y\\i0 \\u20844?\\}}";
    vkrtest::WriteAll(tmp.Path() + "/notice.rtf", rtf);
    chk::TTextViewDoc doc;
    doc.GetFile(tmp.Path() + "/notice.rtf", "login");
    EXPECT_EQ(doc.Display(), rtf); // read before the switch
    EXPECT_TRUE(doc.Rich());
    EXPECT_EQ(doc.Caption(), B5("訊息公告 - notice.rtf")); // no folders of the machine
    doc.Shown();
    EXPECT_EQ(doc.Display(),
              "<b>" + B5("公告") + "</b><br>a&nbsp;&nbsp;&nbsp;&nbsp;b <i>x&lt;y</i>" + B5("公") + "}");
    EXPECT_EQ(doc.Bytes(), rtf); // saving writes the file as it was

    chk::TTextViewDoc plain;
    plain.SetFileName(tmp.Path() + "/notice.rtf");
    plain.Shown();
    EXPECT_EQ(plain.Display(), rtf);
    EXPECT_EQ(plain.Caption(), chk::TTextViewDoc::PlainCaption());
}

} // namespace

// The print's columns: a double-byte character takes two, a lead byte cut
// from its trail byte one, a tab moves on to the next multiple of eight;
// sheets end at form feeds, lines at CR LF, LF or CR.
TEST(TextViewDoc, ColumnsAndSheetsOfFixedRecords) {
    struct Case {
        std::string line;
        std::vector<int> columns;
        int width;
    } cases[] = {
        {"ab", {0, 1}, 2},
        {vkr::B5("統一") + "9", {0, 2, 4}, 5},
        {std::string("\xB2") + " x", {0, 2}, 3}, // a cut character, then a blank
        {"a\tb", {0, 8}, 9},
        {"  " + vkr::B5("　重"), {2, 4}, 6},
    };
    for (const Case& c : cases) {
        int width = 0;
        std::vector<int> got;
        for (const chk::TTextColumn& col : chk::LineColumns(c.line, &width))
            got.push_back(col.Column);
        EXPECT_EQ(got, c.columns) << c.line;
        EXPECT_EQ(width, c.width) << c.line;
    }
    chk::TTextViewDoc doc;
    doc.SetBytes("a\r\nb" + std::string(3, ' ') + "\f c\nd\re\f");
    const auto sheets = doc.Sheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], (std::vector<std::string>{"a", "b   "}));
    EXPECT_EQ(sheets[1], (std::vector<std::string>{" c", "d", "e"}));
}
