// The plug-in and proxy set-up on a fixture tree with its own registry store.
#include "tools/prexon/Prexon.h"

#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/win/Registry.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vkr::prexon;

namespace {

// Missing parent folders are created first, and the content is written byte for byte.
void Spit(const std::string& p, const std::string& s) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << s;
}
std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PrexonTest : public ::testing::Test {
protected:
    // Each test points the registry at a store in its own folder, and TearDown clears the variable
    // so that later tests do not inherit it.
    void SetUp() override { ::setenv("VKR_REGISTRY_DIR", (dir_.Path() + "reg").c_str(), 1); }
    void TearDown() override { ::unsetenv("VKR_REGISTRY_DIR"); }
    // The key is created when absent. A failed ASSERT leaves only this helper, not the calling
    // test.
    void Set(const char* key, const char* name, const std::string& v) {
        vkr::Registry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, v);
    }
    std::string Get(const char* name) {
        vkr::Registry reg;
        reg.OpenKey("SoftWare\\Quvo\\VKR", true);
        return reg.ReadString(name);
    }
    vkrtest::TempDir dir_;
};

// The Path value under this key tells the set-up where the browser lives, and so where Plugins is
// found.
const char* kIE = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
const char* kNet = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

} // namespace

TEST(PrexonProxy, ParseProxyServer) {
    // With several protocols the http entry wins, so the second case gives proxy.lan and 3128 and
    // ignores ftp and https. A port of 13 digits is cut to its first 10, and text without a colon
    // gives two empty fields.
    const struct {
        const char *text, *ip, *port;
    } cases[] = {
        {"10.0.0.1:8080", "10.0.0.1", "8080"},
        {"ftp=f:21;http=proxy.lan:3128;https=s:443", "proxy.lan", "3128"},
        {"http=h:1234567890123", "h", "1234567890"},
        {"noport", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Proxy p = ParseProxyServer(c.text);
        EXPECT_EQ(p.ip, c.ip);
        EXPECT_EQ(p.port, c.port);
    }
}

TEST_F(PrexonTest, ProxyEnableZeroMeansOff) {
    // The server text stays the same in all cases, so only ProxyEnable decides whether an address
    // comes back.
    Set(kNet, "ProxyServer", "10.1.1.1:80");
    vkr::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kNet, true));
    // The cases share one key and run in order, each replacing the value left by the one before.
    // The binary strings pass an explicit length of 4 because they contain zero bytes.
    const struct {
        const char* why;
        std::function<void()> set;
        bool on;
    } cases[] = {
        {"absent", [&] { reg.DeleteValue("ProxyEnable"); }, false},
        {"number 0", [&] { reg.WriteInteger("ProxyEnable", 0); }, false},
        {"number 1", [&] { reg.WriteInteger("ProxyEnable", 1); }, true},
        {"binary 01", [&] { reg.WriteBinaryData("ProxyEnable", std::string("\x01\0\0\0", 4)); }, true},
        {"binary 00", [&] { reg.WriteBinaryData("ProxyEnable", std::string(4, '\0')); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.set();
        EXPECT_EQ(BrowserProxy().ip, c.on ? "10.1.1.1" : "");
    }
}

TEST_F(PrexonTest, RunCopiesReportsFailuresAndStoresTheProxyOnOk) {
    // RunSetup gets the PLUGINS folder, and the install folder it reports is the parent, setup/.
    const std::string setup = dir_.Path() + "setup/PLUGINS/";
    Spit(setup + "libNpvela1.so", "plugin");
    Spit(setup + "Run_Qorn", "old launcher"); // the new launcher is missing
    Spit(setup + "GCA.cer", "gca");           // Server.cer and libQorn_Dak.so are missing
    const std::string browser = dir_.Path() + "ie/";
    // The copy is expected to remove this file, which has a different name from the new
    // libNpvela1.so and would not be overwritten by it.
    Spit(browser + "Plugins/libNpvela.so", "older plug-in");
    fs::create_directories(dir_.Path() + "setup/Bin");
    // The trailing semicolon must be dropped before Plugins is appended, or the paths checked
    // below would not match.
    Set(kIE, "Path", browser + ";");
    Set(kNet, "ProxyServer", "http=b.lan:8888");
    {
        vkr::Registry reg;
        reg.OpenKey(kNet, true);
        reg.WriteInteger("ProxyEnable", 1);
    }
    Set("SoftWare\\Quvo\\VKR", "proxy_ip", "kept.ip"); // port empty: browser values are offered
    vkrtest::ScriptedInteraction ui;
    Proxy offered;
    // The callback stands for the dialog: it receives the offered values by reference, replaces
    // them, and returns true for OK.
    auto r = RunSetup(setup, [&](Proxy& p) {
        offered = p;
        p = {"chosen", "3128"};
        return true;
    });
    EXPECT_EQ(Slurp(browser + "Plugins/libNpvela1.so"), "plugin");
    // The old launcher is copied under the new name, so a missing Run_Qorn_Dak in the set-up
    // folder is not listed as failed.
    EXPECT_EQ(Slurp(browser + "Plugins/Run_Qorn_Dak"), "old launcher");
    EXPECT_FALSE(fs::exists(browser + "Plugins/libNpvela.so"));
    EXPECT_EQ(r.installFolder, dir_.Path() + "setup/");
    EXPECT_EQ(Slurp(dir_.Path() + "setup/Bin/GCA.cer"), "gca");
    // Failures are listed in copy order, plug-ins before certificates, and one missing file does
    // not stop the rest.
    EXPECT_EQ(r.failed, (std::vector<std::string>{browser + "Plugins/libQorn_Dak.so",
                                                  dir_.Path() + "setup/Bin/Server.cer"}));
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[2].find("Server.cer"), std::string::npos);
    EXPECT_EQ(offered.ip, "b.lan");
    EXPECT_EQ(offered.port, "8888");
    EXPECT_EQ(Get("proxy_ip"), "chosen");
    EXPECT_EQ(Get("proxy_port"), "3128");

    // cancel writes nothing
    RunSetup(setup, [](Proxy& p) {
        // The values are changed before returning false, so the check shows that the return value
        // decides what is stored.
        p = {"other", "1"};
        return false;
    });
    EXPECT_EQ(Get("proxy_ip"), "chosen");
}
