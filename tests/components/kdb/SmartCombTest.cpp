// The INI-backed code list and the label edit.

#include "KdbTestUtil.h"

#include "components/kdb/LabelEdit.h"
#include "components/kdb/SmartComb.h"
#include "platform/core/Big5.h"

#include <fstream>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

void WriteIni(const std::string& path, const std::string& utf8) {
    // Binary mode keeps the \r\n line ends as they are written, and the unnamed stream closes at
    // the end of the statement, so the file is complete before a box reads it.
    std::ofstream(path, std::ios::binary) << B5(utf8);
}

TEST(SmartComboBox, ChoosesByIdOrName) {
    kdbtest::App();
    kdbtest::TempFolder folder;
    const std::string path = folder.Path() + "/codes.ini";
    WriteIni(path, "[CITY]\r\n01=台北市\r\n02=高雄市\r\n[REV]\r\n台北市=01\r\n高雄市=02\r\n");
    TSmartComboBox box;
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    box.FileName = path;
    box.Section = "CITY";
    box.Open();
    ASSERT_TRUE(box.Active());
    ASSERT_EQ(box.count(), 2);
    box.SetCodeID("02");
    EXPECT_EQ(box.GetCodeName(), B5("高雄市"));
    EXPECT_EQ(box.GetCodeID(), "02");
    // Blanks round and inside the name do not matter: this still matches 台北市 and so picks 01.
    box.SetCodeName(B5(" 台 北市 "));
    EXPECT_EQ(box.GetCodeID(), "01");
    // An ID that is not in the list leaves an empty name, and it still counts as the third change
    // after 02 and the name.
    box.SetCodeID("99");
    EXPECT_EQ(box.GetCodeName(), "");
    EXPECT_EQ(changes, 3);
    // The reversed layout gives the same choice from name=ID lines.
    box.Section = "REV";
    // No second Open follows, so the lookup below has to work on a box that was already open when
    // its section and layout changed.
    box.SetReverse(true);
    box.SetCodeID("02");
    EXPECT_EQ(box.GetCodeName(), B5("高雄市"));
    box.Close();
    EXPECT_EQ(box.count(), 0);
    box.SetReverse(false);
    EXPECT_FALSE(box.Active());
}

TEST(SmartComboBox, OpenFailuresSayWhyOnlyWhenAsked) {
    kdbtest::App();
    kdbtest::TempFolder folder;
    const std::string path = folder.Path() + "/codes.ini";
    WriteIni(path, "[CITY]\r\n01=x\r\n");
    struct Case {
        std::string file, section;
        const char* msg;
    } cases[] = {
        {"", "CITY", "請輸入File Name"},
        {path, "", "請輸入Section"},
        {folder.Path() + "/none.ini", "CITY", "File Name 錯誤"},
        {path, "NOPE", "Section不存在"},
    };
    for (const Case& c : cases) {
        TSmartComboBox box;
        box.FileName = c.file;
        box.Section = c.section;
        {
            // The inner scope ends this answerer before the second one is made, so the second
            // starts with an empty record.
            kdbtest::Answerer quiet;
            box.Open();
            EXPECT_TRUE(quiet.asked.empty());
        }
        kdbtest::Answerer a;
        box.ShowError = true;
        box.Open();
        ASSERT_EQ(a.asked.size(), 1u);
        EXPECT_EQ(a.asked[0].Text, B5(c.msg));
        EXPECT_FALSE(box.Active());
    }
}

TEST(LabelEdit, ShowsOnlyTheCaptionLinesThatFit) {
    kdbtest::App();
    TLabelEdit le;
    EXPECT_EQ(le.size(), QSize(100, 50));
    le.show();
    EXPECT_TRUE(le.Edit()->isReadOnly());
    le.SetCaptionList({B5("第一行"), B5("第二行")});
    const int lineH = QFontMetrics(le.LabelFont()).height();
    // Two caption lines and 5 pixels would fit by themselves, but the edit needs room below them.
    le.resize(100, 2 * lineH + 5); // too low for the second line
    EXPECT_EQ(le.VisibleCaptionLines(), 1);
    le.resize(100, 200);
    QApplication::processEvents();
    EXPECT_EQ(le.VisibleCaptionLines(), 2);
    // QRect::bottom() is top + height - 1, so 199 is the last pixel row of a control 200 high.
    EXPECT_EQ(le.Edit()->geometry().bottom(), 199);
}

} // namespace
