// The filing windows offscreen, and the jobs the screens register.

#include "check/filing/screens/FilingScreens.h"
#include "FilingFixture.h"
#include "QtTestMain.h"
#include "check/filing/screens/VKRWS004Form.h"
#include "check/filing/screens/WSCreditCardForm.h"
#include "check/shell/VKRCheckStart.h"
#include "entry/shell/main/screens/AskCertType.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using namespace filingtest;

// Drives the filing windows by setting their widgets and calling their click handlers, and reads
// the outcome from their labels, the payment journal and the recorded messages.
// RegisterFilingScreens must run before a test uses FilingDialogs, because the fixture empties
// those hooks for each case. The payment script path goes into the environment in SetUp and is
// taken out again in TearDown, since the environment outlives the fixture.
class FilingScreens : public FilingPeriod {
protected:
    void SetUp() override {
        FilingPeriod::SetUp();
        script = tmp.Path() + "/pay.txt";
        setenv("VKR_PAYNODE_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VKR_PAYNODE_SCRIPT");
        FilingPeriod::TearDown();
    }
    std::string script;
};

TEST_F(FilingScreens, JobsAreRegistered) {
    chk::RegisterFilingScreens();
    for (const char* code : {"VKR250", "VKR280", "WS004"})
        EXPECT_TRUE(chk::JobAvailable(code)) << code;
    EXPECT_TRUE(chk::FilingDialogs().AskCertType);
    EXPECT_TRUE(chk::FilingDialogs().CreditCardWindow);
}

// The credential question answers the kind the user chose, card kinds too.
TEST_F(FilingScreens, TheCredentialQuestionAnswersTheChosenKind) {
    chk::RegisterFilingScreens();
    for (int kind : {1, 2, 3}) {
        // AskCertType blocks in its modal dialog, so the click is queued first and runs inside
        // that dialog's event loop.
        QTimer::singleShot(0, [kind] {
            auto* dlg = qobject_cast<TfmAskCertType*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // Items counts from zero, so kind 1 is Items[0].
            dlg->Items[kind - 1]->click();
            dlg->btnOk->click();
        });
        EXPECT_EQ(chk::FilingDialogs().AskCertType(true), std::to_string(kind));
    }
}

TEST_F(FilingScreens, CreditCardWindowPaysAndCloses) {
    vkrtest::WriteAll(script, "[CardApi]\nCode=0\nTxnNo=N1\n");
    chk::TWSCreditCard w(nullptr, 2025);
    EXPECT_EQ(w.cbYear->count(), 21);
    EXPECT_EQ(w.cbYear->itemText(0), "25");
    EXPECT_EQ(w.cbMonth->itemText(0), "01");
    chk::TCreditCardInit init;
    init.TaxAmount = "1234567";
    init.CityID = "A";
    init.OrgID = "05";
    init.CardIdn = "A123456789";
    w.InitCreditCard(init);
    EXPECT_EQ(w.lbAmount->text(), QString::fromUtf8("1,234,567元"));
    w.edHolder->setText("A123456789");
    w.edCardNo->setText("4111111111111111");
    // Index 2 is month 03 and, with the list starting at 25, year 27; the component gets them year
    // first as 2703.
    w.cbMonth->setCurrentIndex(2);
    w.cbYear->setCurrentIndex(2);
    w.PayClick();
    // After a payment only closing is left: the pay button is gone, so the same tax cannot be paid
    // twice from this window.
    EXPECT_TRUE(w.btnPay->isHidden());
    EXPECT_EQ(w.btnCancel->text(), QString::fromUtf8("關閉"));
    EXPECT_EQ(w.lbMessage->text(), QString::fromUtf8("交易成功。"));
    EXPECT_TRUE(w.edCardNo->text().isEmpty()); // the number does not stay in the window
    EXPECT_EQ(w.Result().Code, 0);
    const auto& j = vkr::paynode::Journal();
    EXPECT_NE(std::find(j.begin(), j.end(), "CardApi.ExpiredDate=2703"), j.end());
}

TEST_F(FilingScreens, ReissueWindowFolderChoice) {
    chk::TWS004 w;
    EXPECT_EQ(w.edPeriod->text().size(), 6); // "YYY/MM"
    EXPECT_FALSE(w.edPath->isEnabled());
    EXPECT_EQ(w.GetDir(), gDefault);
    w.rbCustom->setChecked(true);
    EXPECT_TRUE(w.edPath->isEnabled());
    w.edPath->setText(QString::fromStdString(tmp.Path() + "/media"));
    // The typed folder has no slash at its end; GetDir adds one so that file names can be appended
    // to it.
    EXPECT_EQ(w.GetDir(), tmp.Path() + "/media/");
    // A blank BAN keeps the window open with its message.
    w.Button1Click();
    EXPECT_EQ(asked.back(), B5("\"統一編號\"不可空白！"));
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
