// The PDF password dialog, the receipt print dialog and the payment-method
// form, offscreen.

#include "QtTestMain.h"
#include "ReceiptFixture.h"
#include "entry/shell/DmFixture.h"

#include "receipts/screens/AskPdfPasswd.h"
#include "receipts/screens/VKRBanKID.h"
#include "receipts/screens/VKRPRINTForm.h"
#include "receipts/screens/VKRWS310.h"

#include "entry/shell/ListPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vkr::B5;

// The application object lives to the very end (it is not destroyed), so
// the input devices the mouse clicks create never outlive it.
void App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QCoreApplication::instance()) return;
    static QApplication* app = new QApplication(vkrtest::TestArgc(), vkrtest::TestArgv());
    (void)app;
}

class Screens : public dmtest::DataModule {
protected:
    void SetUp() override {
        App();
        dmtest::DataModule::SetUp();
        gApplyYM = "10209";
        gRtnPrintPath = root.Sub("ApplyTET") + "/";
        gHelpPath = root.Sub("help") + "/";
        AddApplyer("12345678", "451234567", "1", "0", "", "A", B5("甲商行"));
        AddApplyer("22345678", "451234568", "1", "1", "", "A", B5("乙商行"));
    }
};

TEST(PdfPassword, LengthConfirmationAndShownPassword) {
    App();
    vkrtest::ScriptedInteraction ui;
    vkr::InteractionScope scope(ui);
    TfmAskPdfPasswd d;
    d.show();
    EXPECT_FALSE(d.btOK->isEnabled());
    EXPECT_EQ(d.edPasswd->maxLength(), 10);
    d.edPasswd->setText("a");
    EXPECT_FALSE(d.btOK->isEnabled());
    d.edPasswd->setText("ab");
    EXPECT_TRUE(d.btOK->isEnabled());
    d.edPasswd->setText("abcdefg");
    d.edConfirm->setText("abcdefg");
    d.Confirm();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, B5("密碼應為長度8位以上之英數字，請重新輸入！"));
    EXPECT_TRUE(d.edPasswd->text().isEmpty());
    EXPECT_TRUE(d.isVisible());
    d.edPasswd->setText("abcdefgh");
    d.edConfirm->setText("abcdefgX");
    d.Confirm();
    EXPECT_EQ(ui.Messages.back().Text, B5("輸入的\"密碼\"與\"確認密碼\"不一致，請重新輸入！"));
    d.edPasswd->setText("abcdefgh");
    d.edConfirm->setText("abcdefgh");
    d.Confirm();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.aPasswd, "abcdefgh");

    TfmAskPdfPasswd s;
    s.show();
    s.cbShow->setChecked(true);
    EXPECT_FALSE(s.edConfirm->isVisible());
    s.edPasswd->setText("0123456789");
    s.Confirm();
    EXPECT_EQ(s.aPasswd, "0123456789");

    TfmAskPdfPasswd c;
    c.show();
    c.edPasswd->setText("abcdefgh");
    c.btCancel->click();
    EXPECT_EQ(c.result(), QDialog::Rejected);
    EXPECT_EQ(c.aPasswd, "");
}

TEST_F(Screens, PrintDialogListsReceiptsAndClosesForAnOutput) {
    const std::string folder = root.Sub("ApplyTET/10208") + "/";
    rctest::WriteFile(folder + "1234567810209.b64", "");
    rctest::WriteFile(folder + "2234567810209b.b64", "");
    rctest::WriteFile(folder + "3234567810208.b64", "");
    TfrmPrintFiles f;
    ASSERT_EQ(f.lbList->count(), 2);
    EXPECT_NE(vkr::QStringToBig5(f.lbList->item(0)->text()).find(B5("甲商行")), std::string::npos);
    EXPECT_EQ(vkr::QStringToBig5(f.windowTitle()), B5("申報回執聯、繳稅通知與繳款書列印"));
    f.OutputClick(vkr::pmPreview);
    EXPECT_EQ(asked.back(), B5("請選擇營業人統一編號!!"));
    // A click beside the box checks the row, a click on the box once more unchecks it.
    f.show();
    const QRect row = f.lbList->visualItemRect(f.lbList->item(0));
    QTest::mouseClick(f.lbList->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
    EXPECT_EQ(f.SelectedCount(), 1);
    QTest::mouseClick(f.lbList->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    EXPECT_EQ(f.SelectedCount(), 0);
    f.cbAll->click();
    EXPECT_EQ(f.SelectedCount(), 2);
    EXPECT_EQ(f.SelectedBans(), (std::vector<std::string>{"12345678", "22345678"}));
    f.cbReceipt->setChecked(false);
    f.cbNotice->setChecked(false);
    EXPECT_EQ(vkr::QStringToBig5(f.windowTitle()), B5("申報繳款書列印"));
    EXPECT_EQ(f.lbList->count(), 1); // only the payment slip's taxpayer
    f.lbList->item(0)->setCheckState(Qt::Checked);
    f.OutputClick(vkr::pmPrint);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.Options().Mode, vkr::pmPrint);
    EXPECT_FALSE(f.Options().Choice.Receipt);
}

// A filing received late has its receipt where the upload stored it, in the
// folder of the month before the filing day: the default folder's list
// finds it there (and not another period's receipt of the same name), and
// the run prints from that folder.
TEST_F(Screens, PrintDialogFindsALateFilingsReceiptWhereTheUploadStoredIt) {
    const std::string later = root.Sub("ApplyTET/10210") + "/";
    rctest::WriteB64(later + "1234567810211.b64", {rctest::Receipt({{"BAN", "12345678"}, {"DATA_YYMM_X5", "10208"}})});
    // The on-time filing of period 10210 filed the same month.
    rctest::WriteB64(later + "2234567810211.b64", {rctest::Receipt({{"BAN", "22345678"}, {"DATA_YYMM_X5", "10210"}})});
    TfrmPrintFiles f;
    f.show();
    EXPECT_TRUE(asked.empty()) << asked.front();
    ASSERT_EQ(f.lbList->count(), 1);
    EXPECT_NE(vkr::QStringToBig5(f.lbList->item(0)->text()).find("12345678"), std::string::npos);
    const QRect row = f.lbList->visualItemRect(f.lbList->item(0));
    QTest::mouseClick(f.lbList->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
    ASSERT_EQ(f.SelectedCount(), 1);
    QTest::mouseClick(f.btPrint, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    vkr::PrintOptions o = f.Options();
    o.Mode = vkr::pmNone; // visits the files, outputs nothing
    asked.clear();
    vkr::RunReceiptPrint(f.SelectedBans(), f.Entries(), o, rctest::Day(2013, 11, 5));
    for (const std::string& t : asked)
        EXPECT_EQ(t.find(B5("回執聯不存在")), std::string::npos) << t;
}

TEST_F(Screens, PaymentFormWritesTheMarkedRows) {
    TfrmVKRWS310 f;
    EXPECT_NE(asked.front().find("HELP_PayMode.txt"), std::string::npos); // no help file here
    ASSERT_EQ(f.grid->rowCount(), 2);
    f.rbMulti->setChecked(true);
    f.RowClicked(0);
    f.RowClicked(1);
    EXPECT_TRUE(f.Marked(0));
    EXPECT_TRUE(f.Marked(1));
    f.SetMode(3);
    f.Update();
    auto rows = vkr::SelectRows("VKRWIN", "SELECT BAN, PAY_MODE FROM VKRDB1_ATBANKPAY ORDER BY BAN", {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.Get(0, "PAY_MODE"), "W");
    EXPECT_EQ(rows.Get(1, "PAY_MODE"), "W");
    EXPECT_EQ(f.Mode(), 1); // back to the default after an update

    // Single selection: a click loads that row's method.
    f.rbSingle->setChecked(true);
    f.RowClicked(1);
    EXPECT_EQ(f.Mode(), 3);
    EXPECT_EQ(f.edBan->text().toStdString(), "22345678");
    EXPECT_FALSE(f.Marked(0));
    // Mode 2 refuses a date outside the payment window.
    f.SetMode(2);
    f.edDate->setText("1020918");
    asked.clear();
    f.Update();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), B5("繳款日期有誤，繳款日期須在申報期限內，請檢查！！"));
}

TEST_F(Screens, BankPickerNarrowsAndCopiesTheChosenBranch) {
    TfrmVKRBanKID pick;
    ASSERT_EQ(vkr::QStringToBig5(pick.cbKind->currentText()), B5("銀行"));
    ASSERT_EQ(pick.grid->rowCount(), 1);
    EXPECT_EQ(pick.cbKind->findData(QStringLiteral("S")), -1); // no convenience stores here
    pick.grid->setCurrentCell(-1, -1);
    pick.Confirm();
    EXPECT_EQ(pick.Kind, "B");
    EXPECT_EQ(pick.Head, ""); // nothing chosen: empty codes
    pick.grid->setCurrentCell(0, 0);
    pick.Confirm();
    EXPECT_EQ(pick.Head, "004");
    EXPECT_EQ(pick.Branch, "0037");
    EXPECT_EQ(pick.County, "A");
    asked.clear();
    pick.cbCounty->setCurrentIndex(pick.cbCounty->findData(QStringLiteral("Z")));
    EXPECT_EQ(pick.grid->rowCount(), 0);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), B5("沒有任何分行代碼"));
}

} // namespace
