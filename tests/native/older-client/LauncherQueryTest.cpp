// The launcher's queries against the stand-in client library: the page is
// opened by the desktop, failures are said in a box.
#include "native/older-client/launcher/QornLauncher.h"

#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/win/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using vkr::B5;

using vkrtest::ReadAll;

TEST(LauncherQueryTest, QueriesOpenTheirPageOrSayWhyNot) {
    vkrtest::TempFolder tmp;
    const std::string win = tmp.Sub("windows") + "/";
    setenv("VKR_WINDOWS_DIR", win.c_str(), 1);
    setenv("QORN_FAKE_LOG", (tmp.Path() + "/calls.txt").c_str(), 1);
    std::vector<std::string> opened;
    // The replacement opener only records its target, so no desktop program starts; returning true
    // reports success.
    vkr::SetDesktopOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    vkrtest::ScriptedInteraction ui;

    setenv("QORN_FAKE_RESULT", "0", 1);
    EXPECT_EQ(RunQornLauncher("1"), 1);
    EXPECT_EQ(ReadAll(tmp.Path() + "/calls.txt"), "QUERY [1]\nPAGE [" + win + "Temp_Query.html]\n");
    EXPECT_EQ(opened, std::vector<std::string>{win + "Temp_Query.html"});
    EXPECT_EQ(ReadAll(win + "Temp_Query.html"), "<html>result</html>");
    EXPECT_TRUE(ui.Messages.empty());

    struct Case {
        const char* line;
        const char* result;
        std::string text, caption;
    } cases[] = {
        {"3", "-1", B5("網路查詢失敗 !"), "Query PlunIn"},
        {"1 x", "-100", B5("軟體安裝不完整,請重新下載軟體安裝 !"), "Can't find correct registry"},
        {"3", "-101", B5("軟體安裝不完整,請重新下載軟體安裝 !"), "Can't find \" Server.cer\" "},
    };
    for (const auto& c : cases) {
        setenv("QORN_FAKE_RESULT", c.result, 1);
        ui.Clear();
        EXPECT_EQ(RunQornLauncher(c.line), 1);
        ASSERT_EQ(ui.Messages.size(), 1u) << c.result;
        EXPECT_EQ(ui.Messages[0].Text, c.text);
        EXPECT_EQ(ui.Messages[0].Caption, c.caption);
    }
    // This is still the single page of the successful query: no failing case opened one.
    EXPECT_EQ(opened.size(), 1u);
    // The recorder holds a reference to a local of this test, so it is taken out before that goes
    // out of scope.
    vkr::SetDesktopOpener({});
}

} // namespace
