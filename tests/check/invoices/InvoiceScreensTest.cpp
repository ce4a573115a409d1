// The windows of the purchase/sale checks, offscreen.

#include "InvoiceCheckFixture.h"

#include "QtTestMain.h"
#include "check/invoices/screens/InvoiceForms.h"
#include "check/shell/VKRCheckStart.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

using namespace invtest;

namespace {

class InvoiceScreens : public InvoiceCheck {
protected:
    void SetUp() override {
        vkrtest::SharedApp();
        InvoiceCheck::SetUp();
    }
};

TEST_F(InvoiceScreens, JobsAreRegistered) {
    chk::RegisterInvoiceJobs();
    for (const char* code : {"VKR210", "vkr212r", "VKR270", "VKR290"})
        EXPECT_TRUE(chk::JobAvailable(code)) << code;
}

TEST_F(InvoiceScreens, ChooserOffersTheZeroRateCheckFirst) {
    chk::FixedAssetCheckRunner() = nullptr;
    chk::TFrmVKRWS143 f;
    EXPECT_TRUE(f.crdoZtx->isChecked());
    // without the fixed-asset check its choice stays disabled
    EXPECT_FALSE(f.crdoFixRefund->isEnabled());
    bool ran = false;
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
