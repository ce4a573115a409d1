// The migration window and the overwrite question, offscreen.
#include "tools/datrel/screens/VKRDT001.h"
#include "tools/datrel/screens/VKRDT002.h"

#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vkr::datrel;

namespace {
// Qt allows one application object per process and widgets need it first, so the first call
// creates it and later calls return the same one.
QApplication& App() {
    static QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    return app;
}
} // namespace

TEST(DatrelWindow, ChoicesFollowTheControlsAndACompletedCopyCloses) {
    App();
    vkrtest::TempFolder tmp;
    const std::string src = tmp.Path() + "/src/", dst = tmp.Path() + "/dst/";
    // Only the source exists at first; dst is created later, after the missing destination has
    // been reported.
    std::filesystem::create_directories(src + "UpLoad");
    std::ofstream(src + "UpLoad/a.TXT") << "a";
    TMigration m({tmp.Path() + "/pf/", dst, "2-10.0", ""});
    TfmVKRDT001 w(m);
    w.show();
    w.SetDefaults(src, tmp.Path() + "/none/");
    // one of the two stays ticked
    w.cbDatabase->setChecked(false);
    // With the database box already off, clearing this one would leave nothing to copy, so it
    // comes back ticked.
    w.cbMedia->setChecked(false);
    EXPECT_TRUE(w.cbMedia->isChecked());
    EXPECT_FALSE(w.edSource->isEnabled());
    w.rbDestOwn->setChecked(true);
    EXPECT_TRUE(w.edDest->isEnabled());
    EXPECT_TRUE(w.btnDest->isEnabled());
    // a destination that is missing keeps the window open
    vkrtest::ScriptedInteraction ui;
    // click() runs its handler before returning, so the window state and the recorded text can be
    // checked straight away.
    w.btnRun->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{vkr::B5("目的端「申報媒體檔」目錄不存在！")});
    std::filesystem::create_directories(dst);
    w.edDest->setText(QString::fromStdString(dst));
    // Choice reads the controls as they stand: database is false from the earlier untick, and
    // destination is the path just typed.
    const TCopyChoice c = w.Choice();
    EXPECT_FALSE(c.database);
    EXPECT_EQ(c.source, src);
    EXPECT_EQ(c.destination, dst);
    w.btnRun->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(std::filesystem::exists(dst + "UpLoad/a.TXT"));
}

TEST(DatrelWindow, QuestionAnswersTheTagOfItsButton) {
    App();
    for (int tag = 1; tag <= 4; ++tag) {
        TfmVKRDT002 dlg;
        // The click is queued before Ask, which waits for an answer, and fires once the event loop
        // runs. Capturing tag by value gives each round its own button, so tag 3 clicks Button(3)
        // and Ask returns 3.
        QTimer::singleShot(0, &dlg, [&dlg, tag] { dlg.Button(tag)->click(); });
        EXPECT_EQ(dlg.Ask("folder/", "name", vkr::B5("檔案已存在，是否覆蓋？")), tag);
    }
}
