// Prexon as the installation runs it: laid out by `cmake --install` (with
// certificate files made here standing for the filing service's), run from
// the installed program folder, its boxes answered and recorded through the
// test interaction setting.
#include "TempFolder.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Registry.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Bytes are read unchanged for exact comparison; a file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Blank lines are kept as empty entries, and a file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::string& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(PrexonProgram, InstalledProgramCopiesTheInstalledCertificates) {
    vkrtest::TempFolder tmp;
    const std::string t = tmp.Path() + "/";
    // The certificate files must exist before the install step, which is given their paths through
    // the environment.
    ASSERT_TRUE(vkrtest::MakeTestCa(t, "svc"));
    const std::string prefix = t + "inst";
    {
        // The block ends the install process and its environment before the program gets its own.
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VKR_GCA_CERTIFICATE", QString::fromStdString(t + "svc-ca.pem"));
        env.insert("VKR_SERVER_CERTIFICATE", QString::fromStdString(t + "svc-server.pem"));
        install.setProcessEnvironment(env);
        // Naming the component limits the install to vkr_setup instead of the whole project.
        install.start(VKR_CMAKE_COMMAND, {"--install", VKR_BINARY_DIR, "--prefix",
                                          QString::fromStdString(prefix), "--component", "vkr_setup"});
        ASSERT_TRUE(install.waitForFinished(60000));
        // The error output of cmake is added to the failure message, since the exit code alone
        // does not tell what went wrong.
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    }
    const std::string bin = prefix + "/vkr/bin/";
    ASSERT_TRUE(fs::exists(bin + "Prexon"));
    // The certificates arrive under fixed names whatever the source files are called: svc-ca.pem
    // becomes GCA.cer and svc-server.pem becomes Server.cer.
    EXPECT_EQ(Slurp(bin + "GCA.cer"), Slurp(t + "svc-ca.pem"));
    EXPECT_EQ(Slurp(bin + "Server.cer"), Slurp(t + "svc-server.pem"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VKR_TEST_INTERACTION", QString::fromStdString(t + "boxes.txt"));
    // The two parts answer the two proxy fields in order, address then port, and come back below
    // as proxy_ip and proxy_port.
    env.insert("VKR_TEST_TEXTS", "10.1.2.3,3128");
    env.insert("VKR_REGISTRY_DIR", QString::fromStdString(t + "reg"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(t + "config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(t + "run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A value inherited from the test's own environment must not reach the program, which is to
    // run from its installed folder.
    env.remove("VKR_PROGRAM_DIR");
    fs::create_directories(t + "run");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(bin + "Prexon"), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // the two folders it used, and no copy that failed
    const std::string installFolder = t + "config/Quvo/Vkr/";
    // The whole list is compared, so an extra box, such as one for a failed copy, or a changed
    // order fails the test. The program folder comes first, then the folder under XDG_CONFIG_HOME.
    EXPECT_EQ(Lines(t + "boxes.txt"),
              (std::vector<std::string>{"SystemPath:= " + bin, "SystemPath:= " + installFolder}));
    EXPECT_EQ(Slurp(installFolder + "Bin/GCA.cer"), Slurp(t + "svc-ca.pem"));
    EXPECT_EQ(Slurp(installFolder + "Bin/Server.cer"), Slurp(t + "svc-server.pem"));
    // the proxy typed into the dialog is stored
    ::setenv("VKR_REGISTRY_DIR", (t + "reg").c_str(), 1);
    // The registry variable is set in this process just before, so that this object reads the
    // store the child wrote.
    vkr::Registry reg;
    // Passing false opens the key without creating it, so success shows that the program made it.
    ASSERT_TRUE(reg.OpenKey("SoftWare\\Quvo\\VKR", false));
    EXPECT_EQ(reg.ReadString("proxy_ip"), "10.1.2.3");
    EXPECT_EQ(reg.ReadString("proxy_port"), "3128");
    ::unsetenv("VKR_REGISTRY_DIR");
}
