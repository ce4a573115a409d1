// The program Update as the suite starts it: in the program folder, against a
// local HTTPS update service with its own test CA, its message boxes answered
// and recorded through the test interaction setting.
#include "Comm/Encrypts.h"
#include "DatabaseFiles.h"
#include "entry/shell/vkrDMData.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Registry.h"
#include "platform/win/StoreTempDir.h"
#include "tools/update/UpdateRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Spit(const std::string& p, const std::string& s) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(vkrtest::MakeTestCa(dir_.Path(), "upd"));
        prog_ = dir_.Path() + "prog/";
        fs::create_directories(prog_);
        ::setenv("VKR_REGISTRY_DIR", (dir_.Path() + "reg").c_str(), 1);
        ASSERT_TRUE(vkr::WriteVersionFile(prog_ + "version", "1000", "20261201"));
        server_ = std::make_unique<vkrtest::TestHttpServer>(
            [this](const vkrtest::HttpSeen& s) {
                std::lock_guard<std::mutex> l(m_);
                vkrtest::HttpReply r;
                const std::string path = s.path.substr(0, s.path.find('?'));
                if (path == "/vkr/servletvkrupdate")
                    r.body = list_;
                else if (files_.count(path))
                    r.body = files_[path];
                else
                    r.status = 404;
                return r;
            },
            dir_.Path() + "upd-server.pem", dir_.Path() + "upd-server.key");
    }
    void TearDown() override {
        server_.reset();
        ::unsetenv("VKR_REGISTRY_DIR");
    }
    // An update list of newer files, each served as it is and listed with
    // the CRC of crcOf, for its folder of the program folder.
    struct Listed {
        std::string name, data, crcOf, install = ".";
    };
    void List(const std::vector<Listed>& items) {
        std::string x = "<?xml version=\"1.0\" "
                        "encoding=\"UTF-8\"?>\n<Zurvo>\n<Version>1001</Version><VersionDate>20261220"
                        "</VersionDate><Code>-2</Code><Msg></Msg>\n";
        std::lock_guard<std::mutex> l(m_);
        for (const Listed& i : items) {
            Spit(dir_.Path() + "scratch", i.crcOf);
            files_["/f/" + i.name] = i.data;
            x += "<UpdateList><Name>" + i.name +
                 "</Name><Version>1001</Version><VersionDate>20261220</VersionDate><DownloadPath>" +
                 server_->Url("/f/" + i.name) + "</DownloadPath><InstallPath>" + i.install +
                 "</InstallPath><Action>D</Action><CRC>" + vkr::update::FileCRC(dir_.Path() + "scratch") +
                 "</CRC></UpdateList>\n";
        }
        list_ = x + "</Zurvo>\n";
    }
    void ListOne(const std::string& name, const std::string& data, const std::string& crcOf) {
        List({{name, data, crcOf}});
    }
    // Starts Update in the program folder and ends it once done() holds (the
    // window stays until its user ends it); the texts of its boxes, one per line.
    std::vector<std::string> Run(const std::function<bool()>& done) { return Run(done, prog_); }
    std::vector<std::string> Run(const std::function<bool()>& done, const std::string& workFolder) {
        QProcess p;
        Start(p, workFolder);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
        while (!done() && std::chrono::steady_clock::now() < until && p.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(done());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        p.terminate();
        p.waitForFinished(10000);
        return Boxes();
    }
    // Starts Update as the suite does, in workFolder.
    void Start(QProcess& p, const std::string& workFolder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VKR_TEST_INTERACTION", QString::fromStdString(dir_.Path() + "boxes.txt"));
        env.insert("VKR_TEST_ANSWERS", "7"); // No: the web site is not opened
        env.insert("VKR_PROGRAM_DIR", QString::fromStdString(prog_));
        env.insert("VKR_CA_FILE", QString::fromStdString(dir_.Path() + "upd-ca.pem"));
        env.insert("VKR_UPDATE_URL", QString::fromStdString(server_->Url("/vkr/servletvkrupdate")));
        env.insert("VKR_TAX_PORTAL_URL", "https://portal.example/");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.Path() + "run"));
        fs::create_directories(dir_.Path() + "run");
        for (const auto& [name, value] : env_)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(workFolder));
        p.start(QString(VKR_BINARY_DIR) + "/bin/Update", {});
        EXPECT_TRUE(p.waitForStarted(10000));
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        std::ifstream in(dir_.Path() + "boxes.txt");
        for (std::string line; std::getline(in, line);)
            boxes.push_back(line);
        fs::remove(dir_.Path() + "boxes.txt");
        return boxes;
    }
    // The log files of the program folder, as one text (UTF-8).
    std::string LogText() {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(prog_ + "Log", ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return vkr::Big5ToUtf8(all);
    }
    bool Logged(const std::string& utf8) { return LogText().find(utf8) != std::string::npos; }
    std::string Installed() {
        std::string v, d;
        FnGetVersionFromEncryptFile(prog_ + "version", v, d);
        return v + " " + d;
    }
    bool Boxed() {
        return fs::exists(dir_.Path() + "boxes.txt") && fs::file_size(dir_.Path() + "boxes.txt") > 0;
    }

    vkrtest::TempDir dir_;
    std::string prog_;
    std::unique_ptr<vkrtest::TestHttpServer> server_;
    std::mutex m_;
    std::string list_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> env_; // settings of the program's environment
};

} // namespace

TEST_F(UpdateProgram, QuestionsShowAsBoxes) {
    // a download whose CRC differs
    ListOne("VKRMain", "tampered", "new main");
    EXPECT_EQ(Run([this] { return Boxed(); }),
              std::vector<std::string>{"線上更新作業失敗，請改至電子報繳稅網站下載安裝最新版程式。||"
                                       "是否現在前往電子報繳稅網站？"});
    EXPECT_FALSE(fs::exists(prog_ + "VKRMain"));
    // no version file
    fs::remove(prog_ + "version");
    EXPECT_EQ(Run([this] { return Boxed(); }), std::vector<std::string>{"是否至最新版本下載之網頁?"});
}

TEST_F(UpdateProgram, AnUpdatedProgramStillStarts) {
    const std::string mainNew = "#!/bin/sh\necho new main\n";
    Spit(prog_ + "VKRMain", "#!/bin/sh\necho old main\n");
    fs::permissions(prog_ + "VKRMain", fs::perms(0755));
    ListOne("VKRMain", mainNew, mainNew);
    const auto boxes = Run([this] { return vkr::update::ReadSuiteString("Date") == "20261220"; });
    EXPECT_TRUE(boxes.empty());
    std::string v, d;
    ASSERT_TRUE(FnGetVersionFromEncryptFile(prog_ + "version", v, d));
    EXPECT_EQ(v + " " + d, "1001 20261220");
    QProcess main;
    main.start(QString::fromStdString(prog_ + "VKRMain"), {});
    ASSERT_TRUE(main.waitForFinished(10000)) << main.errorString().toStdString();
    EXPECT_EQ(main.readAllStandardOutput().toStdString(), "new main\n");
}

// A code-data update of a program run from the build tree, whose program
// folder has no data folder of its own: the update brings only the track
// file and a raised version into a new "data/" there, and the next start's
// load reads that folder whole, the update's tracks with the other files.
TEST_F(UpdateProgram, ACodeDataUpdateBesideABuildTreeProgramIsLoadedWhole) {
    std::ifstream in(std::string(VKR_TEST_FIXTURES) + "/codedata/tracks-11411.csv", std::ios::binary);
    const std::string tracks{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(tracks.empty());
    List({{"VKRDB1_INVOWORD.csv", tracks, tracks, "data"}, {"VERSION", "2\n", "2\n", "data"}});
    EXPECT_TRUE(Run([this] { return vkr::update::ReadSuiteString("Date") == "20261220"; }).empty());
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(prog_ + "data"))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written, (std::vector<std::string>{"VERSION", "VKRDB1_INVOWORD.csv"}));

    // The start of a program of that folder.
    ::setenv("VKR_PROGRAM_DIR", prog_.c_str(), 1);
    const std::string data = vkr::CodeDataFolder();
    ::unsetenv("VKR_PROGRAM_DIR");
    EXPECT_EQ(data, prog_ + "data/");
    const std::string code = dir_.Path() + "CODE/";
    ASSERT_NO_THROW(EXPECT_TRUE(vkr::InstallCodeData(code, data)));
    EXPECT_EQ(vkrtest::FileValue(code, "SELECT group_concat(t, ' ') FROM (SELECT INVO_TRACK || FORMAT_CD AS t"
                                       " FROM VKRDB1_INVOWORD ORDER BY t)"),
              "QA31 QB21");
    EXPECT_EQ(vkrtest::FileValue(code, "SELECT VERSION FROM VKRDB0_DATA_VERSION WHERE NAME = 'CODE'"), "2");
    EXPECT_NE(vkrtest::FileValue(code, "SELECT COUNT(*) FROM VKRDB1_CODE WHERE KIND = 'CT'"), "0");
    // The update's own files stay as it wrote them.
    std::ifstream got(prog_ + "data/VKRDB1_INVOWORD.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), tracks);
}

// Started from another folder (a terminal, a launcher), the updater brings
// its own program folder up to date: the files, the code folder of the
// database root named as the suite makes it, TMP/, Log/ and config.xml all
// land there and nothing in the folder it was started from.
TEST_F(UpdateProgram, StartedElsewhereItUpdatesItsOwnProgramFolder) {
    const std::string elsewhere = dir_.Path() + "elsewhere/";
    fs::create_directories(elsewhere);
    {
        vkr::Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
        reg.WriteString("DBPath", prog_ + "DB\\");
    }
    fs::create_directories(prog_ + "DB/CODE");
    Spit(prog_ + "VKRMain", "old main");
    List({{"VKRMain", "new main", "new main"}, {"codes.txt", "codes", "codes", "VKR_REG_DBPath\\"}});
    EXPECT_TRUE(
        Run([this] { return vkr::update::ReadSuiteString("Date") == "20261220"; }, elsewhere).empty());
    std::ifstream in(prog_ + "VKRMain", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new main");
    EXPECT_TRUE(fs::exists(prog_ + "DB/CODE/codes.txt"));
    EXPECT_FALSE(fs::exists(prog_ + "DB/code"));
    EXPECT_EQ(Installed(), "1001 20261220");
    for (const char* f : {"TMP", "Log", "config.xml"})
        EXPECT_TRUE(fs::exists(prog_ + f)) << f;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A service whose certificate the updater does not trust is named as such,
// not as a network that is down.
TEST_F(UpdateProgram, AnUntrustedServiceCertificateIsSaid) {
    ASSERT_TRUE(vkrtest::MakeTestCa(dir_.Path(), "other"));
    env_["VKR_CA_FILE"] = dir_.Path() + "other-ca.pem";
    ListOne("VKRMain", "new main", "new main");
    Run([this] { return Logged("下載 Config 資料失敗！"); });
    EXPECT_TRUE(Logged("下載 Config 資料失敗！更新服務的伺服器憑證不被信任")) << LogText();
    EXPECT_FALSE(Logged("請確認網路連線狀態"));
    EXPECT_FALSE(fs::exists(prog_ + "VKRMain"));
}

// A second updater in the same program folder says that one runs and ends,
// leaving the first one's work alone.
TEST_F(UpdateProgram, ASecondUpdaterSaysOneIsRunningAndEnds) {
    ListOne("VKRMain", "new main", "new main");
    QProcess first;
    Start(first, prog_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (vkr::update::ReadSuiteString("Date") != "20261220" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(vkr::update::ReadSuiteString("Date"), "20261220");
    Spit(prog_ + "TMP/first-at-work", "x");
    QProcess second;
    Start(second, dir_.Path());
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"線上更新程式已在執行中，請等候該更新完成後再執行。"});
    EXPECT_TRUE(fs::exists(prog_ + "TMP/first-at-work"));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
}

namespace {
// Makes a file immutable (even root cannot rename or replace it) for the
// life of the object; false when the file system has no such flag.
struct Immutable {
    explicit Immutable(const std::string& path) : file(path) { ok = Set(true); }
    ~Immutable() {
        if (ok) Set(false);
    }
    bool Set(bool on) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string file;
    bool ok = false;
};
} // namespace

// A file that cannot be replaced in the middle of the install pass: the files
// replaced before it are put back, none after it is touched, and the version
// stays the old one, so the next run installs the whole update again.
TEST_F(UpdateProgram, AFailedReplacementInTheMiddlePutsEverythingBack) {
    for (const char* f : {"a", "b", "c"})
        Spit(prog_ + f, std::string("old ") + f);
    Immutable locked(prog_ + "b");
    if (!locked.ok) GTEST_SKIP() << "no immutable flag on this file system";
    List({{"a", "new a", "new a"}, {"b", "new b", "new b"}, {"c", "new c", "new c"}});
    Run([this] { return Logged("安裝更新檔案失敗：b"); });
    for (const char* f : {"a", "b", "c"}) {
        std::ifstream in(prog_ + f, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("old ") + f);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(prog_))
        if (e.path().extension() == ".vkrnew" || e.path().extension() == ".vkrold")
            left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(Installed(), "1000 20261201");
    EXPECT_EQ(vkr::update::ReadSuiteString("Version"), "");
}

// A code-data file whose rows the programs' load would refuse is refused by
// name before anything is installed, and the version stays.
TEST_F(UpdateProgram, ACodeDataFileWithABadRowIsRefusedByName) {
    const std::string bad = "KIND,ID,DESCRIPTION,Reference,SERIAL,WORDING\nCT,A,x,,1,\nCT,B,x\n";
    List({{"VKRMain", "new main", "new main"}, {"VKRDB1_CODE.csv", bad, bad, "data"}});
    Run([this] { return Logged("線上更新失敗。"); });
    EXPECT_TRUE(Logged("安裝更新檔案失敗：VKRDB1_CODE.csv，資料檔格式錯誤:VKRDB1_CODE.csv (3)")) << LogText();
    EXPECT_FALSE(fs::exists(prog_ + "VKRMain"));
    EXPECT_FALSE(fs::exists(prog_ + "data/VKRDB1_CODE.csv"));
    EXPECT_EQ(Installed(), "1000 20261201");
}
