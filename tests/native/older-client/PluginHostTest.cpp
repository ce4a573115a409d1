// The filing button plug-in loaded by a small browser host of the test: its
// entry points, the button it makes in the host's window, and what each
// button type does, with a recording stand-in for the launcher beside it.
#include "native/older-client/plugin/NpApi.h"

#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/win/WindowClass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// SetUp hands this address to the plug-in through VKR_QORN_HOME_PAGE, and the tests compare it
// with what the plug-in asks the host to load. Its scheme and host equal the default Host::origin.
const std::string kHome = "https://filing.example.tw/bexo/home.html";

// What the browser side knows and records. HostGetValue reports origin as the document's origin,
// and an empty one makes that query fail. HostGetURL appends address and target to urls in call
// order, so a test can also prove that nothing was loaded.
struct Host {
    std::string origin = "https://filing.example.tw";
    std::vector<std::pair<std::string, std::string>> urls;
};
// The browser callbacks are plain function pointers without a context argument, so they reach the
// running test's Host through this pointer. It has to be set before the table goes to initialize.
Host* gHost = nullptr;

NPError HostGetURL(NPP, const char* url, const char* target) {
    gHost->urls.emplace_back(url, target);
    return NPERR_NO_ERROR;
}
void* HostAlloc(std::uint32_t n) {
    return std::malloc(n);
}
void HostFree(void* p) {
    std::free(p);
}
// Answers the document origin and refuses every other variable. The string is allocated with
// HostAlloc because NPAPI passes ownership to the plug-in, which releases it through memfree.
NPError HostGetValue(NPP, NPNVariable v, void* value) {
    if (v != NPNVdocumentOrigin || gHost->origin.empty()) return NPERR_GENERIC_ERROR;
    // The extra byte holds the terminator: the default origin has 25 characters, so 26 bytes are
    // allocated and copied.
    char* s = static_cast<char*>(HostAlloc(static_cast<std::uint32_t>(gHost->origin.size() + 1)));
    std::memcpy(s, gHost->origin.c_str(), gHost->origin.size() + 1);
    *static_cast<char**>(value) = s;
    return NPERR_NO_ERROR;
}

using vkrtest::ReadAll;

// Loads the plug-in anew for each test from a temporary folder and plays the browser for it. The
// environment comes first, then the library, the host's table, the plug-in's table and last the
// page that will hold the button.
class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = tmp.Sub("plugins");
        fs::copy_file(VKR_BINARY_DIR "/native/older-client/libNpvela1.so", dir + "/libNpvela1.so");
        launcherLog = tmp.Path() + "/launched.txt";
        boxes = tmp.Path() + "/boxes.txt";
        const std::string launcher = dir + "/Run_Qorn_Dak";
        // The script writes each argument followed by a bar and ends each run with a newline, so
        // arguments 2 and 0123456789 give "2|0123456789|". The temporary stream closes at the end
        // of the statement, before the script can be run.
        std::ofstream(launcher) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << launcherLog << "'\necho >> '"
                                << launcherLog << "'\n";
        ::chmod(launcher.c_str(), 0755);
        runtime = tmp.Sub("run");
        ::chmod(runtime.c_str(), 0700);
        // The environment is complete before dlopen, so it makes no difference whether the plug-in
        // reads it on loading, in initialize or at a click.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Texts that the plug-in would show in a message box arrive in this file, one per line.
        setenv("VKR_TEST_INTERACTION", boxes.c_str(), 1);
        setenv("VKR_QORN_HOME_PAGE", kHome.c_str(), 1);
        setenv("VKR_WINDOWS_DIR", tmp.Sub("windows").c_str(), 1);

        // RTLD_NOW resolves the library's functions at once, so a missing one fails here with the
        // dlerror text and not in the middle of a test.
        lib = ::dlopen((dir + "/libNpvela1.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        getEntryPoints = reinterpret_cast<NPError (*)(NPPluginFuncs*)>(::dlsym(lib, "NP_GetEntryPoints"));
        initialize = reinterpret_cast<NPError (*)(NPNetscapeFuncs*)>(::dlsym(lib, "NP_Initialize"));
        shutdown = reinterpret_cast<NPError (*)()>(::dlsym(lib, "NP_Shutdown"));
        ASSERT_TRUE(getEntryPoints && initialize && shutdown);

        gHost = &host;
        browser.size = sizeof browser;
        // The high byte is the major version and the low byte the minor one, so 19 means 0.19.
        browser.version = 19;
        browser.geturl = HostGetURL;
        browser.memalloc = HostAlloc;
        browser.memfree = HostFree;
        browser.getvalue = HostGetValue;
        ASSERT_EQ(initialize(&browser), NPERR_NO_ERROR);
        // The caller states the table's size before the call, since the plug-in refuses a table
        // that claims to be too small.
        funcs.size = sizeof funcs;
        ASSERT_EQ(getEntryPoints(&funcs), NPERR_NO_ERROR);

        page.resize(300, 60);
        page.show();
    }
    void TearDown() override {
        // A failed assertion in SetUp still leads here, so both pointers may be null. Shutdown is
        // code inside the library and must run before dlclose.
        if (shutdown) shutdown();
        if (lib) ::dlclose(lib);
        unsetenv("XDG_RUNTIME_DIR");
    }

    // A new instance with the EMBED attributes, given the page's window.
    NPError Embed(NPP_t& npp, std::vector<std::pair<std::string, std::string>> attrs) {
        // NPAPI takes names and values as two parallel arrays of writable strings. They point into
        // attrs and die with it, so the plug-in must keep its own copy of what a later click
        // needs, such as the serial.
        std::vector<char*> n, v;
        for (auto& a : attrs) {
            n.push_back(a.first.data());
            v.push_back(a.second.data());
        }
        EXPECT_EQ(funcs.newp(const_cast<char*>("KP/QORN1"), &npp, NP_EMBED,
                             static_cast<std::int16_t>(n.size()), n.data(), v.data(), nullptr),
                  NPERR_NO_ERROR);
        NPWindow w{};
        // The page is passed as a native window id, as a browser would do it, and the plug-in has
        // to find the widget for it in this process.
        w.window = reinterpret_cast<void*>(page.winId());
        w.width = 300;
        w.height = 60;
        return funcs.setwindow(&npp, &w);
    }
    QPushButton* Button() { return page.findChild<QPushButton*>("Button2001"); }
    // Waits until the launcher stand-in has written n lines.
    std::string Launched(int lines) {
        QElapsedTimer t;
        t.start();
        std::string s;
        // The launcher runs as its own process and may write after click has returned. On a
        // timeout the text so far is returned, so the caller's comparison shows what did arrive.
        while (t.elapsed() < 10000) {
            s = ReadAll(launcherLog);
            if (std::count(s.begin(), s.end(), '\n') >= lines) break;
            QTest::qWait(20);
        }
        return s;
    }

    vkrtest::TempFolder tmp;
    std::string launcherLog, boxes, runtime;
    void* lib = nullptr;
    NPError (*getEntryPoints)(NPPluginFuncs*) = nullptr;
    NPError (*initialize)(NPNetscapeFuncs*) = nullptr;
    NPError (*shutdown)() = nullptr;
    NPNetscapeFuncs browser{};
    NPPluginFuncs funcs{};
    Host host;
    QWidget page;
};

TEST_F(PluginHostTest, EntryPointsCheckTheFunctionTables) {
    NPPluginFuncs small{};
    small.size = 43;
    EXPECT_EQ(getEntryPoints(&small), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(funcs.version, 6);
    EXPECT_EQ(funcs.event, nullptr);
    // The stream functions answer without an instance. Write reports the full length it was given,
    // which tells the browser that all the data was taken.
    EXPECT_EQ(funcs.writeready(nullptr, nullptr), 0x0FFFFFFF);
    EXPECT_EQ(funcs.write(nullptr, nullptr, 0, 77, nullptr), 77);
    std::uint16_t type = 0;
    NPStream stream{};
    EXPECT_EQ(funcs.newstream(nullptr, nullptr, &stream, 0, &type), NPERR_NO_ERROR);
    EXPECT_EQ(type, NP_ASFILE);

    EXPECT_EQ(initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    // The changes go into a copy, so the fixture's own table stays valid for the last initialize
    // below.
    NPNetscapeFuncs b = browser;
    // High byte 1, low byte 0x13, which is 19: the minor version is the accepted one and only the
    // major version causes the refusal.
    b.version = 0x0113;
    EXPECT_EQ(initialize(&b), NPERR_INCOMPATIBLE_VERSION_ERROR);
    b.version = 19;
    b.size = 51;
    EXPECT_EQ(initialize(&b), NPERR_INVALID_FUNCTABLE_ERROR);
    // A refused table leaves no lasting effect, and a repeated initialize with a good one
    // succeeds.
    EXPECT_EQ(initialize(&browser), NPERR_NO_ERROR);
    EXPECT_EQ(funcs.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(funcs.setwindow(nullptr, nullptr), NPERR_GENERIC_ERROR);
}

TEST_F(PluginHostTest, TheDefaultButtonQueriesAndASecondWindowMakesNoSecondButton) {
    NPP_t npp{};
    ASSERT_EQ(Embed(npp, {{"button_type", "1"}, {"Serial_No", "0123456789"}}), NPERR_NO_ERROR);
    QPushButton* b = Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf8("開始查詢 / 完成"));
    // QRect built from two points includes both corners, so this is 129 by 34 pixels, with its
    // outer edges at 130 and 35.
    EXPECT_EQ(b->geometry(), QRect(QPoint(1, 1), QPoint(129, 34))) << "from (1, 1) to (130, 35)";
    NPWindow w{};
    w.window = reinterpret_cast<void*>(page.winId());
    EXPECT_EQ(funcs.setwindow(&npp, &w), NPERR_NO_ERROR);
    EXPECT_EQ(page.findChildren<QPushButton*>().size(), 1);

    b->click(); // "button_type" is not the attribute: type 0
    // Type 0 passes just its own argument; the serial was given as an attribute but is not handed
    // on.
    EXPECT_EQ(Launched(1), "1|\n");
    EXPECT_TRUE(host.urls.empty());

    // A null window takes the button away while the instance lives on, so destroy afterwards has
    // to cope with a button already gone.
    NPWindow none{};
    EXPECT_EQ(funcs.setwindow(&npp, &none), NPERR_NO_ERROR);
    EXPECT_EQ(Button(), nullptr);
    EXPECT_EQ(funcs.destroy(&npp, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginHostTest, FilingStartsTheLauncherWithTheSerialAndLoadsTheHomePage) {
    NPP_t npp{};
    ASSERT_EQ(Embed(npp, {{"Button_Type", "1"},
                          {"Button_Text", "File"},
                          {"Button_Width", "80"},
                          {"Button_Height", "20"},
                          {"Serial_No", "0123456789 extra"}}),
              NPERR_NO_ERROR);
    ASSERT_NE(Button(), nullptr);
    EXPECT_EQ(Button()->text(), "File");
    // The attributes set the right and bottom edges, not the size: 80 and 20 with a start at (1,
    // 1) give a button of 79 by 19 pixels, whose last pixel is (79, 19).
    EXPECT_EQ(Button()->geometry(), QRect(QPoint(1, 1), QPoint(79, 19)));
    Button()->click();
    EXPECT_EQ(Launched(1), "2|0123456789|\n") << "ten characters kept, passed as one argument";
    ASSERT_EQ(host.urls.size(), 1u);
    EXPECT_EQ(host.urls[0], std::make_pair(kHome, std::string("_self")));
    funcs.destroy(&npp, nullptr);
}

TEST_F(PluginHostTest, PagesOfOtherOriginsStartNothing) {
    // Each origin differs from the right one in one respect: host, scheme, port, or a longer host
    // that merely begins with the right name. The empty one makes HostGetValue fail, so an unknown
    // origin counts as foreign.
    for (const std::string origin :
         {"https://evil.example.tw", "http://filing.example.tw", "https://filing.example.tw:8443",
          "https://filing.example.tw.evil.tw", ""}) {
        host.origin = origin;
        NPP_t npp{};
        ASSERT_EQ(Embed(npp, {{"Button_Type", "4"}}), NPERR_NO_ERROR);
        Button()->click();
        funcs.destroy(&npp, nullptr);
    }
    // Host names ignore case, so this is the service's own origin. A launch from the loop would
    // show as a further line in the log.
    host.origin = "https://FILING.example.tw";
    NPP_t npp{};
    ASSERT_EQ(Embed(npp, {{"Button_Type", "4"}}), NPERR_NO_ERROR);
    Button()->click();
    EXPECT_EQ(Launched(1), "3|\n") << "only the service's own page started the launcher";
    std::string texts = ReadAll(boxes);
    // Each of the five refused clicks left one box text, and the accepted click left none.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), '\n'), 5);
    funcs.destroy(&npp, nullptr);
}

TEST_F(PluginHostTest, ClientWindowMessagesAndTheResultFiles) {
    const std::string win = tmp.Path() + "/windows/";
    // Both files start with content, so a size of zero later proves that the click emptied them.
    std::ofstream(win + "BEXO_DAK.txt") << "old result";
    std::ofstream(win + "BexoSign.txt") << "old signature";

    NPP_t npp{};
    ASSERT_EQ(Embed(npp, {{"Button_Type", "3"}}), NPERR_NO_ERROR);
    Button()->click(); // no client window
    EXPECT_EQ(ReadAll(boxes), "找不到rude視窗程式 !\n");
    funcs.destroy(&npp, nullptr);

    vkr::WindowClassServer client;
    std::vector<std::array<std::int64_t, 3>> got;
    // The handler is set before the class name is claimed, so no message can arrive without one.
    client.OnMessage = [&](std::uint32_t m, std::int64_t w, std::int64_t l) { got.push_back({m, w, l}); };
    ASSERT_TRUE(client.Claim("TFrmDAKMain"));
    NPP_t reset{};
    ASSERT_EQ(Embed(reset, {{"Button_Type", "2"}}), NPERR_NO_ERROR);
    Button()->click();
    QElapsedTimer t;
    t.start();
    // Messages are delivered by the event loop, which runs inside qWait; a plain sleep would never
    // see one.
    while (got.empty() && t.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::array<std::int64_t, 3>{3024, 2, 1}));
    // file_size throws for a missing file, so this also shows that the files were emptied and not
    // removed.
    EXPECT_EQ(fs::file_size(win + "BEXO_DAK.txt"), 0u);
    EXPECT_EQ(fs::file_size(win + "BexoSign.txt"), 0u);
    // The list covers the whole test, so the single entry also shows that the type 3 click without
    // a client window loaded nothing.
    ASSERT_EQ(host.urls.size(), 1u);
    EXPECT_EQ(host.urls[0].first, kHome);
    funcs.destroy(&reset, nullptr);
}

TEST_F(PluginHostTest, AWindowThatIsNoWidgetAndPrinting) {
    NPP_t npp{};
    ASSERT_EQ(funcs.newp(const_cast<char*>("KP/QORN1"), &npp, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_NO_ERROR);
    NPWindow bogus{};
    // A number that belongs to no widget of this process. Unlike a null window, which setwindow
    // accepts, it is an error and is reported in a box.
    bogus.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7ffffff1));
    EXPECT_EQ(funcs.setwindow(&npp, &bogus), NPERR_GENERIC_ERROR);
    EXPECT_EQ(ReadAll(boxes), "SubclassWindow Failed for the plugin window\n");

    QImage sheet(100, 60, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    NPPrint print{};
    // Printing needs no button: this instance has none, as its setwindow call failed.
    print.mode = NP_EMBED;
    print.print.embedPrint.window.x = 10;
    print.print.embedPrint.window.y = 5;
    print.print.embedPrint.window.width = 50;
    print.print.embedPrint.window.height = 30;
    print.print.embedPrint.platformPrint = &painter;
    funcs.print(&npp, &print);
    painter.end();
    // The frame's corners are (10, 5) and (10 + 50, 5 + 30) = (60, 35). They are grey while the
    // inside stays white, so an outline is drawn and nothing is filled. The mask drops the alpha
    // byte.
    EXPECT_EQ(sheet.pixel(10, 5) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(sheet.pixel(60, 35) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(sheet.pixel(30, 20) & 0xFFFFFF, 0xFFFFFFu);
    NPPrint full{};
    full.mode = NP_FULL;
    // Starts at 1 so that the 0 afterwards must come from the plug-in, which thereby leaves
    // full-page printing to the browser.
    full.print.fullPrint.pluginPrinted = 1;
    funcs.print(&npp, &full);
    EXPECT_EQ(full.print.fullPrint.pluginPrinted, 0);
    funcs.destroy(&npp, nullptr);
}

} // namespace

// The tests need their own main because the fixture holds a QWidget, and a widget may only be made
// once a QApplication exists.
int main(int argc, char** argv) {
    // Has to come before QApplication, which reads the variable when it is constructed. A platform
    // chosen by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
