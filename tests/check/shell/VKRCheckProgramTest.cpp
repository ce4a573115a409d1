// VKRCheck started as a process on a scratch installation, its message
// boxes answered and recorded through the test-only interaction setting.

#include "CheckFixture.h"
#include "Comm/Encrypts.h"
#include "check/shell/VKRCheckStart.h"
#include "platform/win/Paths.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace chktest;

namespace {

class Program : public CheckInstall {
protected:
    void SetUp() override {
        CheckInstall::SetUp();
        ASSERT_TRUE(vkr::WriteVersionFile(vkr::ProgramFolder() + "version", "100", "1150203"));
        // The code folder, as the data-entry program makes it.
        fs::create_directories(Root() + "DB/CODE");
    }
    // Runs the program; the texts of its message boxes, one per line (UTF-8).
    std::vector<std::string> Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VKR_TEST_INTERACTION", QString::fromStdString(tmp.Path() + "/boxes.txt"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp.Sub("run")));
        p.setProcessEnvironment(env);
        p.start(QString(VKR_BINARY_DIR) + "/bin/VKRCheck", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        std::vector<std::string> boxes = Lines(tmp.Path() + "/boxes.txt");
        std::filesystem::remove(tmp.Path() + "/boxes.txt");
        return boxes;
    }
    std::string Utf8(const std::string& big5) {
        std::string s = vkr::Big5ToUtf8(big5);
        for (char& c : s)
            if (c == '\r') c = '|';
        return s;
    }
};

// Every job code has its body now; a job whose first notice, closed, ends
// the run shows the start steps (the message of a job without a body is a
// test of the dispatcher).
TEST_F(Program, JobRunWritesTheStartSteps) {
    auto boxes = Run({"VKR250", "11203"});
    EXPECT_EQ(boxes.size(), 1u);
    auto lines = Lines(chk::StartLogFile());
    std::vector<std::string> steps;
    for (int i = 0; i <= 12; ++i)
        steps.push_back("vkrCheckInit Step-" + std::to_string(i));
    EXPECT_TRUE(InOrder(lines, steps));
    EXPECT_TRUE(
        InOrder(Lines(Root() + "Log/vkr.log"), {"IniCheck step-18End", "VkrCheck_Open_0", "<VKR250>"}));
    EXPECT_TRUE(fs::is_directory(Root() + "DB/11203"));
}

TEST_F(Program, UnknownCodeBadPeriodAndVersionStop) {
    EXPECT_EQ(Run({"vkr999", "11203"}), std::vector<std::string>{"vkr999: 程式尚未建立 "});
    EXPECT_EQ(Run({"VKR220", "11299"}), std::vector<std::string>{Utf8(chk::BadPeriodMessage("11299"))});
    EXPECT_FALSE(fs::exists(Root() + "DB/11299"));
    ASSERT_TRUE(vkr::WriteVersionFile(vkr::ProgramFolder() + "version", "999", "1150203"));
    EXPECT_EQ(Run({"VKR220", "11203"}), std::vector<std::string>{Utf8(chk::VersionStopMessage())});
    EXPECT_NE(Lines(chk::StartLogFile()).back().find(vkr::B5("版本檔:999")), std::string::npos);
}

// The filing jobs, started as the data-entry program starts them: their
// first notice, closed, ends the run.
TEST_F(Program, FilingJobsAreBuiltIn) {
    const auto single = Run({"VKR250", "11203"});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].rfind("1. 申報上傳作業前，請先申請簡化認證帳號或工商憑證IC卡。", 0), 0u);
    const auto batch = Run({"VKR280", "11203"});
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].rfind("1.使用整批申報上傳作業之前", 0), 0u);
    EXPECT_TRUE(InOrder(Lines(Root() + "Log/vkr.log"), {"VkrCheck_Open_0", "<VKR280>"}));
}

} // namespace
