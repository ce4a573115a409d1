// The windows of the purchase/sale checks, offscreen.

#include "InvoiceCheckFixture.h"

#include "QtTestMain.h"
#include "check/invoices/screens/InvoiceForms.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/screens/TextView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>

using namespace invtest;

namespace {

// Drives the check's windows from code: a test sets widgets and calls handlers itself, then reads
// back widget states, results and shown text. SetUp makes sure an application object exists before
// the shared fixture and the widgets that follow. The registered jobs and the fixed-asset runner
// live outside the fixture, so a test that changes the runner has to reset it.
class InvoiceScreens : public InvoiceCheck {
protected:
    void SetUp() override {
        if (!QApplication::instance()) vkrtest::SharedApp();
        InvoiceCheck::SetUp();
    }
};

TEST_F(InvoiceScreens, JobsAreRegistered) {
    chk::RegisterInvoiceJobs();
    for (const char* code : {"VKR210", "vkr212r", "VKR270", "VKR290"})
        EXPECT_TRUE(chk::JobAvailable(code)) << code;
}

// "是否開啟紀錄檔?" → 是 on a machine without a desktop opens the log in the
// suite's own viewer.
TEST_F(InvoiceScreens, TheLogOpensInTheSuitesViewerWithoutADesktop) {
    chk::RegisterInvoiceJobs();
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // With the variable gone the run looks like a machine without a desktop. The old value goes
    // back after OpenLog, unless it was empty or unset.
    qunsetenv("XDG_CURRENT_DESKTOP");
    const std::string log = tmp.Sub("log") + "/check.log";
    vkrtest::WriteAll(log, "ERR 12345678\r\n");
    std::string shownText;
    // Armed before OpenLog, so that it fires while the viewer is open, copies the text and closes
    // the window. The text is compared only after OpenLog has returned.
    QTimer::singleShot(50, [&] {
        auto* v = qobject_cast<chk::TfrmTextView*>(QApplication::activeModalWidget());
        if (!v)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<chk::TfrmTextView*>(w); t && t->isVisible()) v = t;
        // This assertion leaves only the lambda, not the test; shownText then stays empty and the
        // last check fails too.
        ASSERT_NE(v, nullptr);
        shownText = v->redText->toPlainText().toStdString();
        v->Close();
    });
    chk::InvoiceCheckHooks().OpenLog(log);
    if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);
    EXPECT_NE(shownText.find("ERR 12345678"), std::string::npos) << shownText;
}

TEST_F(InvoiceScreens, ChooserOffersTheZeroRateCheckFirst) {
    chk::FixedAssetCheckRunner() = nullptr;
    chk::TFrmVKRWS143 f;
    EXPECT_TRUE(f.crdoZtx->isChecked());
    // without the fixed-asset check its choice stays disabled
    EXPECT_FALSE(f.crdoFixRefund->isEnabled());
    bool ran = false;
    // The runner must be set before the second window is built: f, built without one, has the
    // choice disabled, g has it enabled.
    chk::FixedAssetCheckRunner() = [&] { ran = true; };
    chk::TFrmVKRWS143 g;
    ASSERT_TRUE(g.crdoFixRefund->isEnabled());
    g.crdoFixRefund->setChecked(true);
    g.BtnRUNClick();
    EXPECT_TRUE(ran);
    EXPECT_EQ(g.ModalResult(), mrOk);
    chk::FixedAssetCheckRunner() = nullptr;
}

TEST_F(InvoiceScreens, ZeroRateWindowListsTheDigitNamedFiles) {
    WriteLines(ban + ".T02", {});
    WriteLines("ABC.T02", {});
    TdmVKR dm;
    dm.dmVKRCreate();
    chk::TVKRWD290_f f;
    f.rbSelectPath->setChecked(true);
    f.edDir->setText(QString::fromStdString(folder));
    f.RefreshList();
    ASSERT_EQ(f.clbSelectBAN->count(), 1);
    // The one listed file is not ticked yet; InvertAll ticks it, which enables OK.
    EXPECT_FALSE(f.btnOk->isEnabled());
    f.InvertAll();
    EXPECT_TRUE(f.btnOk->isEnabled());
}

TEST_F(InvoiceScreens, StartNumberTakesSevenDigits) {
    chk::TBUYSALE_SERIAL d;
    d.cedtSERIAL->setText("12345678");
    EXPECT_LE(d.cedtSERIAL->text().size(), 7);
    QString typed = "12a";
    int pos = 3;
    ASSERT_TRUE(d.cedtSERIAL->validator());
    EXPECT_EQ(d.cedtSERIAL->validator()->validate(typed, pos), QValidator::Invalid);
}

} // namespace

// The application object lives on main's stack, so it goes before the
// program's static objects do.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
