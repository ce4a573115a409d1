// The certificate diskette wizard: its steps driven directly, and the form
// driven through its buttons.
#include "QtTestMain.h"
#include "ScriptedInteraction.h"
#include "components/services/GCADll.h"
#include "components/services/screens/GCAInitForm.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vexcli/TestPki.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Outcome = vkr::GCACheckKeySteps::Outcome;
using vkr::B5;

namespace {

// Two folders stand in for the drives A: and B:, found through environment variables, so a test
// changes diskettes by copying files. The holders are shared by the suite; the folders and the
// wrapper belong to one test.
class GCAInitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new testpki::Pki("wizard");
        // The tests compare the steps' expected ID with this number, and the CN appears in the
        // message about a wrong holder.
        holder = pki->Issue("user", "/C=TW/O=Test Co/CN=Holder Co", testpki::Attr(51, "12345678"));
        stranger = pki->Issue("stranger", "/C=TW/CN=Stranger", testpki::Attr(51, "87654321"));
    }
    static void TearDownTestSuite() {
        delete pki;
        pki = nullptr;
    }
    void SetUp() override {
        base = pki->Dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(base / "a");
        fs::create_directories(base / "b");
        setenv("VKR_DRIVE_A", (base / "a").c_str(), 1);
        setenv("VKR_DRIVE_B", (base / "b").c_str(), 1);
        setenv("VKR_SYSTEM_DIR", VKR_BINARY_DIR "/platform/vexcli/", 1);
        // This folder holds no library, so the wrapper takes the one in the system folder.
        setenv("VKR_PROGRAM_DIR", base.c_str(), 1);
        ctrl.SetDLLFileName("Vexcli.dll");
        // The steps are given a wrapper that is already loaded; they are not asked to load it.
        ctrl.SetActive(true);
    }
    // Puts a certificate diskette in A: and a key diskette in B:.
    void Diskettes(const testpki::Holder& cert, const testpki::Holder& key) {
        // Overwriting is needed because a test may change diskettes halfway, after an earlier call
        // has already put files there.
        fs::copy_file(cert.CertDer, base / "a" / "user.CER", fs::copy_options::overwrite_existing);
        fs::copy_file(key.Pvk, base / "b" / "user.pvk", fs::copy_options::overwrite_existing);
    }

    static testpki::Pki* pki;
    static testpki::Holder holder, stranger;
    fs::path base;
    TGCACtrl ctrl;
};
testpki::Pki* GCAInitTest::pki = nullptr;
testpki::Holder GCAInitTest::holder, GCAInitTest::stranger;

TEST_F(GCAInitTest, DiskettesAndPasswordWithinTheLimit) {
    Diskettes(holder, holder);
    vkr::GCACheckKeySteps steps(ctrl, "12345678", 3);
    // B: holds just the key file, so the certificate step refuses it and stays where it is. The
    // key step below refuses A: in the same way.
    auto r = steps.Next('B', "");
    EXPECT_EQ(r.Kind, Outcome::Stay);
    EXPECT_EQ(r.Message, B5("本磁片不是憑證磁片."));
    EXPECT_EQ(steps.Next('A', "").Kind, Outcome::Advance);
    r = steps.Next('A', "");
    EXPECT_EQ(r.Message, B5("本磁片不是私秘金鑰磁片."));
    EXPECT_EQ(steps.Next('B', "").Kind, Outcome::Advance);
    ASSERT_EQ(steps.Step(), 2);
    // Two wrong passwords out of three allowed tries keep the step open, so the right one still
    // succeeds as the third.
    for (int i = 0; i < 2; ++i) {
        r = steps.Next('A', "wrong");
        EXPECT_EQ(r.Kind, Outcome::Stay);
        EXPECT_EQ(r.Message, B5("密碼錯誤, 請重新輸入正確密碼."));
    }
    EXPECT_EQ(steps.Next('A', pki->Password).Kind, Outcome::Advance);
    EXPECT_EQ(steps.Step(), 3);
    EXPECT_EQ(steps.Next('A', "").Kind, Outcome::Finish);
    EXPECT_EQ(ctrl.ID(), "12345678");
}

TEST_F(GCAInitTest, ThirdWrongPasswordEndsAndStartOverResetsTheCount) {
    Diskettes(holder, stranger); // key of another holder: not a pair
    vkr::GCACheckKeySteps steps(ctrl, "", 3);
    steps.Next('A', "");
    steps.Next('B', "");
    EXPECT_EQ(steps.Next('A', "wrong").Kind, Outcome::Stay);
    // Attempts() is the number of the current try and starts at 1, so it shows 2 after one wrong
    // password.
    EXPECT_EQ(steps.Attempts(), 2);
    // The password is right, but the key does not belong to the certificate. That is no wrong try:
    // the steps go back to 0 and the count to 1.
    auto r = steps.Next('A', pki->Password);
    EXPECT_EQ(r.Kind, Outcome::StartOver);
    EXPECT_EQ(r.Message,
              B5("憑證資料與私秘金鑰不成對, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
    EXPECT_EQ(steps.Step(), 0);
    EXPECT_EQ(steps.Attempts(), 1);

    Diskettes(holder, holder);
    steps.Next('A', "");
    steps.Next('B', "");
    // All three tries are available again. Without the reset, the count of 2 reached earlier would
    // have cancelled at "y" already.
    EXPECT_EQ(steps.Next('A', "x").Kind, Outcome::Stay);
    EXPECT_EQ(steps.Next('A', "y").Kind, Outcome::Stay);
    EXPECT_EQ(steps.Next('A', "z").Kind, Outcome::Cancel);
}

TEST_F(GCAInitTest, OtherHolderAndBadCertificateStartOver) {
    Diskettes(holder, holder);
    // Certificate and key match each other here, but the certificate's ID is not the expected
    // 99999999. The message names its holder.
    vkr::GCACheckKeySteps steps(ctrl, "99999999", 3);
    steps.Next('A', "");
    steps.Next('B', "");
    auto r = steps.Next('A', pki->Password);
    EXPECT_EQ(r.Kind, Outcome::StartOver);
    EXPECT_EQ(r.Message,
              B5("此憑證登錄之使用者為Holder Co, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));

    // The same steps object goes on after the start over. The unreadable certificate is reported
    // at the password step, once all three inputs are there.
    testpki::WriteFile(base / "a" / "user.CER", "not a certificate");
    steps.Next('A', "");
    steps.Next('B', "");
    r = steps.Next('A', pki->Password);
    EXPECT_EQ(r.Message, B5("憑證資料錯誤, 請檢查憑證磁片是否正確, 並重新輸入憑證資料."));
}

class WizardFormTest : public GCAInitTest {
protected:
    void SetUp() override {
        GCAInitTest::SetUp();
        // Messages are collected and answered with 1 at once, so no message box waits for a user.
        ui_.OnMessage = [this](const vkr::MessageRequest& m) {
            messages.push_back(m.Text);
            return 1;
        };
    }
    void TearDown() override {}
    vkrtest::ScriptedInteraction ui_;
    std::vector<std::string> messages;
};

TEST_F(WizardFormTest, WithoutWrapperTheWizardNeverOpens) {
    // GCACtrl is left unset, so Execute returns false after one message.
    TGCAInitDlg dlg;
    EXPECT_FALSE(dlg.Execute());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], B5("請先指定GCACtrl屬性!"));
}

TEST_F(WizardFormTest, FormWalksTheStepsAndPriorShowsTheKeyPage) {
    Diskettes(holder, holder);
    TGCAInitDlg dlg;
    dlg.GCACtrl = &ctrl;
    dlg.CheckID = "12345678";
    TfrmGCACheckKey form(dlg);
    bool ok = false;
    // Execute blocks in the dialog's own event loop, so the clicks are queued beforehand and run
    // as soon as that loop starts.
    QTimer::singleShot(0, &form, [&] {
        form.btnNextClick(); // certificate from A:
        // The first page needed no choice because A: is preselected; the key is on the other
        // drive.
        form.rdoDiskB->setChecked(true);
        form.btnNextClick(); // key from B:
        EXPECT_EQ(form.pgMain->currentWidget(), form.TabSheet2);
        form.btnPriorClick();
        EXPECT_EQ(form.labMassage->text(), QStringLiteral("請選擇磁碟機, 並插入私秘金鑰磁片..."));
        EXPECT_TRUE(form.btnPrior->isEnabled());
        // Going back kept the drive choice, so the key is read from B: once more and the password
        // page returns.
        form.btnNextClick();
        form.edPassword->setText(QString::fromStdString(pki->Password));
        form.btnNextClick();
        // On the last page the Next button becomes the finish button and closing is disabled, so
        // the next click ends the dialog with success.
        EXPECT_EQ(form.btnNext->text(), QStringLiteral("完成"));
        EXPECT_FALSE(form.btnClose->isEnabled());
        form.btnNextClick();
    });
    ok = form.Execute();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(messages.empty());
}

} // namespace

// The form tests create widgets, so the program starts through the widget test runner.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
