// The filing jobs in the check program itself, started as the data-entry
// program starts them: their first notice, cancelled, ends the run.

#include "Comm/Encrypts.h"
#include "check/shell/CheckFixture.h"
#include "platform/win/Paths.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

using namespace chktest;

// Starts the built check program as a child process with a job code and a period, cancels what it
// shows, and checks what it said and logged. SetUp lays out an installation with a version file
// and a DB/CODE folder; Run passes the child its answers and a file for the texts of its boxes
// through environment variables, then hands those texts back. The test runs two jobs in the same
// installation.
class FilingProgram : public CheckInstall {
protected:
    void SetUp() override {
        CheckInstall::SetUp();
        ASSERT_TRUE(vkr::WriteVersionFile(vkr::ProgramFolder() + "version", "100", "1150203"));
        fs::create_directories(Root() + "DB/CODE");
    }
    // Runs the program with every box answered Cancel; the boxes' texts.
    std::vector<std::string> Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VKR_TEST_INTERACTION", QString::fromStdString(tmp.Path() + "/boxes.txt"));
        env.insert("VKR_TEST_ANSWERS", "2");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp.Sub("run")));
        p.setProcessEnvironment(env);
        p.start(QString(VKR_BINARY_DIR) + "/bin/VKRCheck", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        std::vector<std::string> boxes = Lines(tmp.Path() + "/boxes.txt");
        // The box file has the same path in both runs, so it is removed here to keep the first
        // job's text out of the second result.
        std::filesystem::remove(tmp.Path() + "/boxes.txt");
        return boxes;
    }
};

TEST_F(FilingProgram, BatchAndSingleFilingAreJobsOfTheProgram) {
    const auto single = Run({"VKR250", "11203"});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].rfind("1. 申報上傳作業前，請先申請簡化認證帳號或工商憑證IC卡。", 0), 0u);
    const auto batch = Run({"VKR280", "11203"});
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].rfind("1.使用整批申報上傳作業之前", 0), 0u);
    EXPECT_TRUE(InOrder(Lines(Root() + "Log/vkr.log"), {"VkrCheck_Open_0", "<VKR280>"}));
}

} // namespace
