// The refund list print dialog offscreen: which controls each list and
// filing kind offers, and a run that reaches the print and gives the
// controls back afterwards.

#include "entry/refunds/screens/VKRWS182.h"

#include "QtTestMain.h"
#include "ReportTestKit.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

class ListPrintDialog : public dmtest::DataModule {
protected:
    void BeforeCreate() override { AddApplyer("10000009", "010000000", "1", "0", "", "A", B5("外銷商行")); }
    vkrtest::TempFolder out;
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(ListPrintDialog, ListAndFilingKindDecideTheControls) {
    TVKRWS182_f d;
    d.show();
    // Zero-rate list, online filing: no copies, order fixed.
    EXPECT_EQ(d.ZeroRateChoice().Order, 0);
    EXPECT_TRUE(d.gbFiling->isEnabled());
    EXPECT_FALSE(d.gbOrder->isEnabled());
    EXPECT_FALSE(d.cbCopy[2]->isVisible());
    EXPECT_TRUE(d.cbCopy[2]->isChecked());
    d.rgFiling->button(2)->click();
    EXPECT_TRUE(d.cbCopy[0]->isVisible());
    EXPECT_TRUE(d.gbOrder->isEnabled());
    EXPECT_EQ(d.ZeroRateChoice().Filing, 2);
    // The range's dates are read as their digits.
    d.rgRange->button(1)->click();
    d.edFrom->setText("1020801");
    EXPECT_TRUE(d.ZeroRateChoice().Range);
    EXPECT_EQ(d.ZeroRateChoice().From, "1020801");
    EXPECT_EQ(d.edFrom->displayText(), QString::fromUtf8("102年08月01日"));
    // The fixed-asset list: only its two orders and the note on its copies.
    d.rgPrintKind->button(1)->click();
    EXPECT_FALSE(d.gbFiling->isEnabled());
    EXPECT_FALSE(d.gbRange->isEnabled());
    EXPECT_TRUE(d.gbOrder->isEnabled());
    EXPECT_FALSE(d.rbOrder[2]->isVisible());
    EXPECT_EQ(d.rbOrder[1]->text(), QString::fromUtf8("日期+號碼"));
    EXPECT_FALSE(d.lbNote[0]->isVisible());
    EXPECT_TRUE(d.lbNote[1]->text().startsWith(QString::fromUtf8("固定資產退稅清單列印有兩聯")));
    // Back to the zero-rate list with manual filing still chosen: the order
    // waits for the filing kind to be chosen again and no item is chosen, so
    // the list has no order.
    d.rgPrintKind->button(0)->click();
    EXPECT_TRUE(d.rbOrder[2]->isVisible());
    EXPECT_FALSE(d.gbOrder->isEnabled());
    EXPECT_EQ(d.ZeroRateChoice().Order, -1);
    EXPECT_EQ(vkr::ZeroRatePassSelection(d.ZeroRateChoice(), 0).Sql.find("ORDER BY"), std::string::npos);
    d.rgFiling->button(2)->click();
    EXPECT_TRUE(d.gbOrder->isEnabled());
}

TEST_F(ListPrintDialog, RunReachesThePrintAndGivesTheControlsBack) {
    TVKRWS182_f d;
    d.show();
    d.MaskEdit1->setText("10000009");
    d.rgPrintKind->button(1)->click();
    d.btnRun->click();
    EXPECT_EQ(asked, std::vector<std::string>{B5("無符合資料！")});
    EXPECT_TRUE(d.MaskEdit1->isEnabled());
    EXPECT_TRUE(d.btnRun->isEnabled());
    EXPECT_TRUE(d.gbOrder->isEnabled());
    // The zero-rate list of a taxpayer with one row is shown.
    dmtest::Exec(
        "VKRWIN",
        "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, EXPORT_MODE, PCTS_MODE, ZTX_S_AMT, CREATE_DATE) "
        "VALUES ('10000009', 1, '1', '1', 1000, '1020801')");
    d.rgPrintKind->button(0)->click();
    d.btnRun->click();
    EXPECT_EQ(viewer.Previews.size(), 1u);
    EXPECT_FALSE(d.gbOrder->isEnabled());
    EXPECT_TRUE(d.gbRange->isEnabled());
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
