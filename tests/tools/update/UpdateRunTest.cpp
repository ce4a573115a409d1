// Update runs against a local HTTPS update service with its own test CA.
#include "tools/update/UpdateRun.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrUploadSettings.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/StoreTempDir.h"
#include "tools/update/ZLibTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using namespace vkr::update;

namespace {

// A file that cannot be opened reads as an empty string, so tests that expect a file to be absent
// ask fs::exists.
std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Spit(const std::string& p, const std::string& s) {
    // Creates the parent folders first, so a test can write bin/a into a work folder that has no
    // bin yet.
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << s;
}
// FileCRC takes a path, so the data goes through a scratch file that each call overwrites. The
// lists thus carry checksums from the same routine the tests call directly;
// KnownValuesInEightUpperCaseDigits is what ties it to outside values.
std::string CrcOf(const std::string& data, const std::string& scratch) {
    Spit(scratch, data);
    return FileCRC(scratch);
}

// The mask also covers the set-id and sticky bits, so a comparison with 0755 fails if one of those
// is set.
fs::perms Mode(const std::string& p) {
    return fs::status(p).permissions() & fs::perms::mask;
}
// Runs a program as the user would and gives what it printed ("<failed>"
// when it could not be started).
std::string RunProgram(const std::string& p) {
    std::string out;
    if (FILE* f = ::popen(("'" + p + "' 2>&1").c_str(), "r")) {
        char buf[256];
        // Reads to the end of the output before pclose, whose status then tells whether the
        // program ran. A file without execute permission makes the shell exit with a non-zero
        // status, which adds the "<failed>" mark.
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        if (::pclose(f) != 0) out += "<failed>";
    }
    return out;
}
// The three modes differ, so a test can tell which old file's mode an installed file has taken
// over.
constexpr fs::perms kProgramMode = fs::perms(0755), kPrivateMode = fs::perms(0750),
                    kDataMode = fs::perms(0640);

// The tests fill this by position, so the order of the fields matters. List copies the values into
// the XML unescaped; they must not contain markup characters.
struct Item {
    std::string name, version, date, url, install, action, crc;
};

// Gives each test its own work folder, registry folder and HTTPS server. A test fills files_
// through Serve and the update list through List, then starts a run from MakeRun, which fetches
// both from the server's handler. Logged, Installed and Opened show afterwards what the run said,
// which version it left and which pages it opened. The CA is made once and shared by all tests of
// the suite.
class UpdateRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::signal(SIGPIPE, SIG_IGN); // the server writes on after a cancelled client has gone
        ca_ = new vkrtest::TempDir;
        // The result is only stored here; SetUp asserts on it, so that each test fails at once
        // instead of starting a server without certificates.
        ok_ = vkrtest::MakeTestCa(ca_->Path(), "upd");
    }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ok_);
        ::setenv("VKR_CA_FILE", (ca_->Path() + "upd-ca.pem").c_str(), 1);
        ::setenv("VKR_REGISTRY_DIR", (dir_.Path() + "reg").c_str(), 1);
        // Ends in a slash because the tests build paths by plain concatenation, as in work_ +
        // "bin/a".
        work_ = dir_.Path() + "work/";
        fs::create_directories(work_);
        // The starting point for every test: installed version 1000 of 20261201. Lists with 1001
        // and 20261220 are newer than this.
        ASSERT_TRUE(vkr::WriteVersionFile(work_ + "version", "1000", "20261201"));
        server_ = std::make_unique<vkrtest::TestHttpServer>(
            [this](const vkrtest::HttpSeen& s) {
                // Guards list_ and files_, which List and Serve may replace while the server is
                // up.
                std::lock_guard<std::mutex> l(m_);
                vkrtest::HttpReply r;
                // Drops the query before matching. Without a '?' find gives npos and substr keeps
                // the whole path.
                const std::string path = s.path.substr(0, s.path.find('?'));
                if (path == "/vkr/servletvkrupdate") {
                    r.body = list_;
                } else if (path.rfind("/status/", 0) == 0) {
                    // "/status/" has 8 characters, so "/status/404" leaves "404" and the reply
                    // carries that status.
                    r.status = std::stoi(path.substr(8));
                    r.reason = "Failed";
                } else if (files_.count(path)) {
                    r.body = files_[path];
                    r.chunk = chunk_;
                    r.delayMs = delay_;
                } else {
                    // A path nobody served gives 404, so a run that fetches an unexpected file
                    // fails visibly.
                    r.status = 404;
                    r.reason = "Not Found";
                }
                return r;
            },
            ca_->Path() + "upd-server.pem", ca_->Path() + "upd-server.key");
    }
    void TearDown() override {
        // The opener set by Opened captures this fixture, so it has to go before the fixture does.
        vkr::SetDesktopOpener({});
        // Stops the server explicitly because server_ is declared before m_, list_ and files_.
        // Members are destroyed in reverse order, so without this the handler's data would go
        // while the server still existed.
        server_.reset();
        ::unsetenv("VKR_CA_FILE");
        ::unsetenv("VKR_REGISTRY_DIR");
    }
    void Serve(const std::string& path, const std::string& data) {
        std::lock_guard<std::mutex> l(m_);
        files_[path] = data;
    }
    std::string Url(const std::string& path) { return server_->Url(path); }
    // Replaces the whole list with a header and one entry per item. The default date is later than
    // the installed one; a test for an unchanged version has to pass the installed date itself.
    void List(const std::string& version, const std::vector<Item>& items,
              const std::string& date = "20261220") {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zurvo>\n<Version>" + version +
                        "</Version><VersionDate>" + date + "</VersionDate><Code>-2</Code><Msg></Msg>\n";
        for (const auto& i : items)
            x += "<UpdateList><Name>" + i.name + "</Name><Version>" + i.version + "</Version><VersionDate>" +
                 i.date + "</VersionDate><DownloadPath>" + i.url + "</DownloadPath><InstallPath>" +
                 i.install + "</InstallPath><Action>" + i.action + "</Action><CRC>" + i.crc +
                 "</CRC></UpdateList>\n";
        x += "</Zurvo>\n";
        std::lock_guard<std::mutex> l(m_);
        list_ = x;
    }
    // Each call makes a fresh run over the same folders, so a second run finds the files, saved
    // list and log the first one left. With self set it is the run that follows a hand-over to the
    // new updater. Settings such as site_ have to be in place before the call.
    TUpdateRun MakeRun(bool self = false) {
        return TUpdateRun(RunOptions{work_, work_, Url("/vkr/servletvkrupdate"), self, {}, site_});
    }
    // Pages handed to the browser.
    std::vector<std::string>& Opened() {
        // Installs the recorder, so a test must call this before the run even when it ignores the
        // returned reference. Returning true reports the page as opened.
        vkr::SetDesktopOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        return opened_;
    }
    // Log rows hold Big5 while the expected texts are UTF-8 literals, so the text is converted
    // before the search. A part of a row is enough for a match.
    bool Logged(const TUpdateRun& r, const char* utf8) {
        for (const auto& row : r.Log())
            if (row.text.find(vkr::B5(utf8)) != std::string::npos) return true;
        return false;
    }
    std::string Crc(const std::string& data) { return CrcOf(data, dir_.Path() + "scratch"); }
    // Joins version and date, giving "1000 20261201" as long as no run has changed the version
    // file.
    std::string Installed() {
        std::string v, d;
        FnGetVersionFromEncryptFile(work_ + "version", v, d);
        return v + " " + d;
    }

    static vkrtest::TempDir* ca_;
    static bool ok_;
    vkrtest::TempDir dir_;
    std::string work_;
    std::unique_ptr<vkrtest::TestHttpServer> server_;
    std::mutex m_;
    std::string list_;
    std::map<std::string, std::string> files_;
    // Only replies from files_ use these, so the list and the status replies are not slowed down.
    int chunk_ = 0, delay_ = 0;
    std::string site_ = "https://portal.example/";
    std::vector<std::string> opened_;
};
vkrtest::TempDir* UpdateRunTest::ca_ = nullptr;
bool UpdateRunTest::ok_ = false;

} // namespace

TEST(UpdateStamps, CompareAsNumbers) {
    // The version decides first: 999 is older than 1000 despite its later date, and the date
    // counts only between equal versions. Versions compare as numbers, so 10 is above 9. Only the
    // first dot is a decimal point: 1.02.3 equals 1.023, and 1.1 equals 1.10.
    const struct {
        const char *va, *da, *vb, *db;
        int sign;
    } cases[] = {
        {"1000", "20261201", "1000", "20261201", 0},
        {"999", "20261231", "1000", "20260101", -1},
        {"10", "20260101", "9", "20260101", 1},
        {"1.02.3", "1", "1.023", "1", 0},
        {"1.1", "1", "1.10", "1", 0},
        {"1000", "20261201", "1000", "20261202", -1},
        {"0100", "1", "99", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.va) + " " + c.vb);
        const int got = CompareStamps(c.va, c.da, c.vb, c.db);
        // Reduces the result to -1, 0 or 1, since only its sign is compared.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
    // Text that is no number throws; it is not taken as zero, which would rank it below every real
    // version.
    EXPECT_THROW(CompareStamps("abc", "1", "1", "1"), EConvertError);
}

// The list's CRC text: CRC-32 in eight upper-case hex digits, against the
// published check values rather than anything the routine made itself.
TEST(UpdateCrc, KnownValuesInEightUpperCaseDigits) {
    vkrtest::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "352441C2"}, {"123456789", "CBF43926"}, {"", "00000000"}};
    for (const auto& [data, crc] : cases)
        EXPECT_EQ(CrcOf(data, dir.Path() + "crc"), crc) << data;
    // A missing file gives an empty text, distinct from the "00000000" of an empty file.
    EXPECT_EQ(FileCRC(dir.Path() + "missing"), "");
}

TEST(UpdatePaths, InstallFoldersStayInsideTheSuite) {
    vkrtest::TempDir dir;
    ::setenv("VKR_REGISTRY_DIR", (dir.Path() + "reg").c_str(), 1);
    const std::string w = dir.Path() + "work/";
    fs::create_directories(w);
    ::setenv("ALLUSERSPROFILE", (dir.Path() + "all").c_str(), 1);
    // The suite's data folder under the redirected ALLUSERSPROFILE. Together with the work folder
    // it forms the two places where an install path may end.
    const std::string data = dir.Path() + "all/Documents/quvo/vkr/";
    {
        // folder values of the suite's key, inside and outside the suite's folders
        vkr::Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
        reg.WriteString("DBPath", data + "DB\\");
        reg.WriteString("Tools", w + "tools\\");
        reg.WriteString("Outside", dir.Path() + "DB\\");
        // Starts with the data folder but climbs two levels to all/Documents/x, so comparing the
        // beginning of the unresolved text would wrongly accept it.
        reg.WriteString("Climbing", data + "..\\..\\x\\");
        reg.WriteString("Relative", "bin\\");
        reg.WriteString("Root", "/");
    }
    // An empty result means the path is refused. Accepted paths come back with forward slashes,
    // single separators and a slash at the end: "bin//x\y" gives bin/x/y/ under the work folder.
    // DBPath gains CODE/ behind its registry value, while Tools is used as it is. "." is the work
    // folder itself, but an empty path or a lone backslash is refused.
    const struct {
        const char* path;
        std::string want;
    } cases[] = {
        {"bin", w + "bin/"},
        {".", w},
        {"bin//x\\y", w + "bin/x/y/"},
        {"VKR_REG_DBPath\\", data + "DB/CODE/"},
        {"VKR_REG_Tools\\", w + "tools/"},
        {"VKR_REG_Outside\\", ""},
        {"VKR_REG_Climbing\\", ""},
        {"VKR_REG_Relative\\", ""},
        {"VKR_REG_Root\\", ""},
        {"VKR_REG_Missing\\", ""},
        {"", ""},
        {"\\", ""},
        {"../outside", ""},
        {"bin/../../outside", ""},
        {"/etc", ""},
        {"C:\\Windows", ""},
        {"CSIDL_SYSTEM\\drivers", ""}, // no folder of the suite stands for it
        {"CSIDL_COMMON_DOCUMENTS\\quvo\\vkr\\DB", data + "DB/"},
        {"CSIDL_COMMON_APPDATA/Documents/quvo/vkr", data},
        {"CSIDL_COMMON_DOCUMENTS\\other", ""},
        {"CSIDL_COMMON_DOCUMENTS\\quvo\\vkr\\..\\..\\x", ""},
        {"CSIDL_NOT_IN_TABLE\\x", w + "CSIDL_NOT_IN_TABLE/x/"},
        {"csidl_system", w + "csidl_system/"},
        {"bin/CSIDL_SYSTEM", w + "bin/CSIDL_SYSTEM/"},
    };
    // A CSIDL_ name counts only when it is the first part, in upper case and known.
    // CSIDL_NOT_IN_TABLE, csidl_system and bin/CSIDL_SYSTEM are therefore ordinary folder names
    // below the work folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExpandInstallPath(c.path, w), c.want);
    }
    ::unsetenv("VKR_REGISTRY_DIR");
    ::unsetenv("ALLUSERSPROFILE");
}

TEST_F(UpdateRunTest, MissingVersionFileOffersTheSiteOverHttpsOnly) {
    fs::remove(work_ + "version");
    // The question is asked in all four cases, but a page opens only for a yes with a clean https
    // address. Plain http, or an address with a space and more text behind it, opens nothing even
    // after a yes.
    const struct {
        std::string site;
        int answer;
        std::size_t opened;
    } cases[] = {{"https://portal.example/", mrYes, 1},
                 {"https://portal.example/", mrNo, 0},
                 {"http://portal.example/", mrYes, 0},
                 {"https://portal.example/ --x", mrYes, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        site_ = c.site;
        opened_.clear();
        // Called for its effect: it installs the recorder, so no real browser starts.
        Opened();
        vkrtest::ScriptedInteraction ui(c.answer);
        auto run = MakeRun();
        EXPECT_FALSE(run.Run());
        ASSERT_EQ(ui.Texts(), std::vector<std::string>{vkr::B5("是否至最新版本下載之網頁?")});
        EXPECT_EQ(ui.Messages[0].Buttons, mbYesNo);
        EXPECT_EQ(opened_.size(), c.opened);
        EXPECT_TRUE(Logged(run, "版本訊息來源異常"));
        EXPECT_FALSE(fs::exists(work_ + "config.xml")); // nothing was asked of the service
    }
}

TEST_F(UpdateRunTest, EmptyListNamesTheSite) {
    // A newer version without any entries leaves the run nothing to install, so it fails and
    // points to the site. The same empty list with the installed version and date succeeds in
    // NothingNewInstallsNothing.
    List("1001", {});
    auto run = MakeRun();
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(Logged(run, "此版程式需重新下載安裝！"));
    EXPECT_TRUE(Logged(run, "請至報稅網站下載並安裝最新版程式（網址：https://portal.example/）"));
}

TEST_F(UpdateRunTest, WithoutAServiceHostTheRunSaysWhichSettingNamesIt) {
    List("1001", {{"a", "1001", "20261220", Url("/files/a"), "", "D", Crc("x")}});
    // Built by hand because MakeRun fills in the server's address. The server does hold a newer
    // list, so the unchanged version shows that the run stopped before asking for it.
    TUpdateRun run(RunOptions{work_, work_, "", false, {}, site_});
    EXPECT_FALSE(run.Run());
    bool named = false;
    // Compares whole rows with NoServiceHostMessage, not through Logged, which would take its
    // argument for UTF-8 and convert it.
    for (const auto& row : run.Log())
        named = named || row.text == NoServiceHostMessage();
    EXPECT_TRUE(named);
    EXPECT_FALSE(Logged(run, "下載線上版本資訊中"));
    EXPECT_EQ(Installed(), "1000 20261201");
}

TEST_F(UpdateRunTest, NothingNewInstallsNothing) {
    List("1000", {}, "20261201");
    auto run = MakeRun();
    EXPECT_TRUE(run.Run());
    EXPECT_TRUE(Logged(run, "目前版本與最新版本相同！"));
    EXPECT_EQ(Installed(), "1000 20261201");
    // a second run in the same hour keeps the first one's log; a row is saved once
    ASSERT_TRUE(run.SaveLog());
    // Saving twice without new rows must not write the first rows again.
    ASSERT_TRUE(run.SaveLog());
    auto again = MakeRun();
    EXPECT_TRUE(again.Run());
    ASSERT_TRUE(again.SaveLog());
    auto logs = std::vector<fs::path>(fs::directory_iterator(work_ + "Log"), {});
    ASSERT_EQ(logs.size(), 1u);
    const std::string text = Slurp(logs[0].string());
    const std::string line = vkr::B5("目前版本與最新版本相同！");
    // Different first and last positions mean the line occurs at least twice; the nested search
    // below finds no third one. That is one line per run, with the second SaveLog adding none.
    EXPECT_NE(text.find(line), text.rfind(line));
    EXPECT_EQ(text.find(line, text.find(line, text.find(line) + 1) + 1), std::string::npos);
}

TEST_F(UpdateRunTest, NewFilesAreDownloadedCheckedAndInstalled) {
    const std::string mainNew = "new main program", libNew = std::string(5000, 'L');
    std::string z = mainNew;
    // Compresses in place: z is what the server sends, while the list carries the checksum of the
    // uncompressed mainNew. The check therefore applies to the unpacked file.
    ZLibTool::CompressStream(z);
    Serve("/f/VKRMain.zcv", z);
    Serve("/f/lib.so", libNew);
    Spit(work_ + "bin/VKRMain", "old main program");
    // One item for each path through the run: a compressed D, an uncompressed R, one older than
    // the installation, and one with an unknown letter. The older item's address is not served and
    // would answer 404, so a successful run shows that it was never fetched.
    List("1001", {{"VKRMain", "1001", "20261220", Url("/f/VKRMain.zcv"), "bin", "D", Crc(mainNew)},
                  {"lib.so", "1001", "20261220", Url("/f/lib.so"), "bin\\lib", "R", Crc(libNew)},
                  {"old.txt", "999", "20260101", Url("/f/none"), "bin", "D", "00000000"},
                  {"notes", "1001", "20261220", Url("/f/lib.so"), "bin", "Q", Crc(libNew)}});
    auto run = MakeRun();
    EXPECT_TRUE(run.Run());
    EXPECT_EQ(Slurp(work_ + "bin/VKRMain"), mainNew);
    EXPECT_EQ(Slurp(work_ + "bin/lib/lib.so"), libNew);
    EXPECT_FALSE(fs::exists(work_ + "bin/notes")); // another letter: verified, never installed
    // an R item is registered from where it lies (this one is no library: the failure is logged)
    EXPECT_TRUE(Logged(run, "註冊：lib.so"));
    // The failed registration is only logged: Run has returned true and the version below still
    // moves on.
    EXPECT_TRUE(Logged(run, "註冊元件錯誤: lib.so"));
    EXPECT_EQ(Installed(), "1001 20261220");
    vkr::Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", false));
    EXPECT_EQ(reg.ReadString("Version"), "1001");
    EXPECT_EQ(reg.ReadString("Date"), "20261220");
    // the item not newer than the installation is marked done in config.xml
    EXPECT_NE(Slurp(work_ + "config.xml").find("<Action>X</Action>"), std::string::npos);
    // The downloads pass through TMP, and a finished run leaves nothing there.
    EXPECT_TRUE(fs::is_empty(work_ + "TMP"));
}

TEST_F(UpdateRunTest, TamperedFileInstallsNothing) {
    Serve("/f/a", "good a");
    Serve("/f/b", "tampered b");
    Spit(work_ + "bin/a", "old a");
    // The first item is intact and only the second fails its checksum, yet the old a has to
    // survive. That holds only if every download is checked before the first one is installed.
    List("1001", {{"a", "1001", "20261220", Url("/f/a"), "bin", "D", Crc("good a")},
                  {"b", "1001", "20261220", Url("/f/b"), "bin", "D", Crc("good b")}});
    // A reference to the list the recorder fills, so it shows the pages opened later during the
    // run.
    auto& opened = Opened();
    vkrtest::ScriptedInteraction ui(mrYes);
    auto run = MakeRun();
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(Logged(run, "因為下載檔之CRC有誤"));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(ui.Messages[0].Text.find(vkr::B5("是否現在前往電子報繳稅網站？")), std::string::npos);
    EXPECT_EQ(opened, std::vector<std::string>{"https://portal.example/"});
    // a failed run marks no item done
    EXPECT_EQ(Slurp(work_ + "config.xml").find("<Action>X</Action>"), std::string::npos);
    EXPECT_EQ(Slurp(work_ + "bin/a"), "old a");
    EXPECT_FALSE(fs::exists(work_ + "bin/b"));
    EXPECT_EQ(Installed(), "1000 20261201");
}

TEST_F(UpdateRunTest, ListsNamingPlacesOutsideTheSuiteOrPlainHttpAreRefused) {
    Serve("/f/a", "x");
    const struct {
        const char* why;
        std::string install, name, url;
    } cases[] = {
        {"parent folder", "../evil", "a", Url("/f/a")},
        {"absolute", "/tmp", "a", Url("/f/a")},
        {"root", "", "a", Url("/f/a")},
        {"system folder", "CSIDL_SYSTEM\\", "a", Url("/f/a")},
        {"registry value outside", "VKR_REG_Outside\\", "a", Url("/f/a")},
        {"name with a folder", "bin", "../a", Url("/f/a")},
        {"plain http", "bin", "a", "http://127.0.0.1:" + std::to_string(server_->Port()) + "/f/a"},
    };
    {
        // Gives the VKR_REG_Outside row a value that exists but lies beside the work folder, so it
        // is refused for its place and not for being missing.
        vkr::Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
        reg.WriteString("Outside", dir_.Path() + "evil\\");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The checksum matches the served "x", which leaves the folder, the name or the scheme as
        // the only reason for a refusal.
        List("1001", {{c.name, "1001", "20261220", c.url, c.install, "D", Crc("x")}});
        auto run = MakeRun();
        EXPECT_FALSE(run.Run());
        if (c.install.rfind("VKR_REG_", 0) == 0) { // the refused item is named
            EXPECT_TRUE(Logged(run, ("安裝路徑不在程式資料夾內，拒絕更新：" + c.install + " a").c_str()));
        }
        // Looks in both places where the file could have landed: the regular bin folder and the
        // outside folder.
        EXPECT_FALSE(fs::exists(work_ + "bin/a"));
        EXPECT_FALSE(fs::exists(dir_.Path() + "evil/a"));
        EXPECT_EQ(Installed(), "1000 20261201");
    }
}

TEST_F(UpdateRunTest, NewerUpdaterIsPutInPlaceAndHandsOver) {
    const std::string updater = "#!/bin/sh\necho new updater\n";
    Serve("/f/Update", updater);
    Serve("/f/a", "a");
    Spit(work_ + "Update", "#!/bin/sh\necho old updater\n");
    fs::permissions(work_ + "Update", kProgramMode);
    // An updater newer than the installed one takes over the whole run: it is stored as UpdateTmp
    // and the other item waits. Run still returns true, so a caller has to ask RestartPending to
    // know that the update is not finished.
    List("1001", {{"Update", "1001", "20261220", Url("/f/Update"), ".", "U", Crc(updater)},
                  {"a", "1001", "20261220", Url("/f/a"), "bin", "D", Crc("a")}});
    auto run = MakeRun();
    EXPECT_TRUE(run.Run());
    ASSERT_TRUE(run.RestartPending());
    EXPECT_EQ(run.RestartCommand(), (std::vector<std::string>{work_ + "UpdateTmp", "U"}));
    // the copy handed over to runs, with the updater's own mode
    EXPECT_EQ(Mode(work_ + "UpdateTmp"), kProgramMode);
    EXPECT_EQ(RunProgram(work_ + "UpdateTmp"), "new updater\n");
    EXPECT_FALSE(fs::exists(work_ + "bin/a")); // nothing else in this run
    // the self-update run replaces Update and installs the rest from the saved list
    auto second = MakeRun(true);
    EXPECT_TRUE(second.Run());
    EXPECT_EQ(Mode(work_ + "Update"), kProgramMode);
    EXPECT_EQ(RunProgram(work_ + "Update"), "new updater\n");
    EXPECT_EQ(Slurp(work_ + "bin/a"), "a");
    // The new updater is in place by now; asking for a restart again would make the hand-over
    // repeat.
    EXPECT_FALSE(second.RestartPending());
    EXPECT_EQ(Installed(), "1001 20261220");
}

TEST_F(UpdateRunTest, InstalledFilesKeepTheModeOfWhatTheyReplace) {
    const std::string mainNew = "#!/bin/sh\necho new main\n", toolNew = "#!/bin/sh\necho new tool\n";
    const std::string privNew = "#!/bin/sh\necho private\n";
    Serve("/f/VKRMain", mainNew);
    Serve("/f/Tool", toolNew);
    Serve("/f/Private", privNew);
    Serve("/f/notes", "new notes");
    Spit(work_ + "bin/VKRMain", "#!/bin/sh\necho old main\n");
    fs::permissions(work_ + "bin/VKRMain", kProgramMode);
    Spit(work_ + "bin/notes", "old notes");
    fs::permissions(work_ + "bin/notes", kDataMode);
    Spit(work_ + "priv/Private", "#!/bin/sh\necho old private\n");
    fs::permissions(work_ + "priv/Private", kPrivateMode);
    // Three items replace files with different modes, and Tool has no predecessor. Tool is
    // expected with 0755 like the program beside it, the private program keeps 0750, and the data
    // file stays at 0640 without becoming executable.
    List("1001", {{"VKRMain", "1001", "20261220", Url("/f/VKRMain"), "bin", "D", Crc(mainNew)},
                  {"Tool", "1001", "20261220", Url("/f/Tool"), "bin", "D", Crc(toolNew)},
                  {"Private", "1001", "20261220", Url("/f/Private"), "priv", "D", Crc(privNew)},
                  {"notes", "1001", "20261220", Url("/f/notes"), "bin", "D", Crc("new notes")}});
    auto run = MakeRun();
    ASSERT_TRUE(run.Run());
    // the replaced program and the new one beside it run
    EXPECT_EQ(RunProgram(work_ + "bin/VKRMain"), "new main\n");
    EXPECT_EQ(RunProgram(work_ + "bin/Tool"), "new tool\n");
    EXPECT_EQ(Mode(work_ + "bin/VKRMain"), kProgramMode);
    EXPECT_EQ(Mode(work_ + "bin/Tool"), kProgramMode);
    EXPECT_EQ(Mode(work_ + "priv/Private"), kPrivateMode);
    EXPECT_EQ(Mode(work_ + "bin/notes"), kDataMode);
}

TEST_F(UpdateRunTest, FailedDownloadsAreLoggedInTheDownloadersWords) {
    // The handler answers /status/N with status N, so the failure comes from the item's download
    // while the list itself arrives normally.
    const struct {
        std::string path;
        const char* logged;
    } cases[] = {
        {"/status/404", "下載檔案失敗！404( 找不到網頁！)"},
        {"/status/401", "下載檔案失敗！401( 未授權的請求訊息！)"},
        {"/status/500", "下載檔案失敗！500( 伺服器內部發生錯誤！)"},
        {"/status/503", "下載檔案失敗！503( 無法取得主機回應！)"},
    };
    Spit(work_ + "bin/a", "old a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        List("1001", {{"a", "1001", "20261220", Url(c.path), "bin", "D", Crc("new a")}});
        auto run = MakeRun();
        EXPECT_FALSE(run.Run());
        EXPECT_TRUE(Logged(run, c.logged));
        EXPECT_TRUE(Logged(run, "停止下載"));
        EXPECT_EQ(Slurp(work_ + "bin/a"), "old a");
    }
    // a refused connection: no status arrived, so the network is named
    const int port = server_->Port();
    server_.reset();
    auto run = TUpdateRun(RunOptions{work_,
                                     work_,
                                     "https://127.0.0.1:" + std::to_string(port) + "/vkr/servletvkrupdate",
                                     false,
                                     {},
                                     site_});
    EXPECT_FALSE(run.Run());
    ASSERT_FALSE(run.Log().empty());
    EXPECT_EQ(run.Log().back().text, vkr::B5("下載 Config 資料失敗，請確認網路連線狀態！"));
    EXPECT_TRUE(run.DownloadFailed());
}

TEST_F(UpdateRunTest, NewerUpdaterThatFailsItsCheckIsNeitherHandedOverNorMarkedDone) {
    Serve("/f/Update", "tampered updater");
    // The listed checksum belongs to other content than the served one, so the updater fails its
    // check before any hand-over.
    List("1001", {{"Update", "1001", "20261220", Url("/f/Update"), ".", "U", Crc("new updater")}});
    auto run = MakeRun();
    EXPECT_FALSE(run.Run());
    EXPECT_FALSE(run.RestartPending());
    EXPECT_TRUE(Logged(run, "安裝更新檔案失敗：UpdateTmp"));
    EXPECT_FALSE(fs::exists(work_ + "UpdateTmp"));
    // The item keeps its letter U in the saved list, because X would mark it as done.
    EXPECT_EQ(Slurp(work_ + "config.xml").find("<Action>X</Action>"), std::string::npos);
}

TEST_F(UpdateRunTest, CancelHalfWayLeavesTheOldFiles) {
    Serve("/f/a", "new a");
    Serve("/f/big", std::string(200000, 'B'));
    // Sends the big file in pieces, 200000 / 4096 or about 49 of them, so the run can be cancelled
    // while it is still arriving.
    chunk_ = 4096;
    delay_ = 20;
    Spit(work_ + "bin/a", "old a");
    List("1001", {{"a", "1001", "20261220", Url("/f/a"), "bin", "D", Crc("new a")},
                  {"big", "1001", "20261220", Url("/f/big"), "bin", "D", Crc(std::string(200000, 'B'))}});
    auto run = MakeRun();
    run.onProgress = [&run](std::int64_t, std::int64_t got) {
        // Passing 20000 bytes can only happen in the big file, since "new a" has 5. The first item
        // is therefore already downloaded when the cancel comes, and still must not be installed.
        if (got > 20000) run.Cancel();
    };
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(Logged(run, "使用者取消下載！"));
    EXPECT_EQ(Slurp(work_ + "bin/a"), "old a");
    EXPECT_FALSE(fs::exists(work_ + "bin/big"));
    // The finished download and the broken-off one are both cleared away.
    EXPECT_TRUE(fs::is_empty(work_ + "TMP"));
    EXPECT_EQ(Installed(), "1000 20261201");
}

TEST_F(UpdateRunTest, ANewerUpdaterForAnotherFolderIsRefusedByName) {
    const std::string updater = "#!/bin/sh\necho new updater\n";
    Serve("/f/Update", updater);
    // The updater is accepted only for the suite's own folder. Even "bin", which is fine for other
    // files, is refused, and so is a folder outside.
    for (const char* folder : {"bin", "../elsewhere"}) {
        SCOPED_TRACE(folder);
        // The checksum is correct here, so the folder alone causes the refusal.
        List("1001", {{"Update", "1001", "20261220", Url("/f/Update"), folder, "U", Crc(updater)}});
        auto run = MakeRun();
        EXPECT_FALSE(run.Run());
        EXPECT_FALSE(run.RestartPending());
        EXPECT_TRUE(
            Logged(run, (std::string("安裝路徑不在程式資料夾內，拒絕更新：") + folder + " Update").c_str()));
        EXPECT_TRUE(Logged(run, "安裝更新檔案失敗：UpdateTmp"));
        EXPECT_FALSE(fs::exists(work_ + "bin/UpdateTmp"));
        EXPECT_FALSE(fs::exists(work_ + "UpdateTmp"));
    }
}
