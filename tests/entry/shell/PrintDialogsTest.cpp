// The print dialog of the basic-data lists, offscreen.

#include "QtTestMain.h"
#include "entry/shell/screens/VKRWS191.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

namespace {

// Button 0 of the first group is the agent list and button 1 the taxpayer list, which enables the
// prefix and county fields. Going back to the agent list has to reset scope and sorting to 0 as
// well.
TEST(PrintDialog191, TaxpayerChoicesOnlyForTheTaxpayerListAndScopeFollowsTheField) {
    vkrtest::SharedApp();
    TFrmVKRWS191 f;
    f.show();
    EXPECT_FALSE(f.EdVat->isEnabled());
    EXPECT_EQ(f.ComHsn->count(), 25);
    EXPECT_EQ(f.ComHsn->findText("Y"), -1);
    f.rgAskApply->button(1)->click();
    EXPECT_TRUE(f.EdVat->isEnabled());
    f.EdVat->setFocus();
    QCoreApplication::processEvents();
    // Sent by hand because an offscreen window may never become active and get a real focus event.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(f.EdVat, &in);
    EXPECT_EQ(f.rgAskScope->checkedId(), 1);
    QCoreApplication::sendEvent(f.ComHsn, &in);
    EXPECT_EQ(f.rgAskScope->checkedId(), 2);
    f.rgAskSorting->button(1)->setChecked(true);
    f.rgAskApply->button(0)->click();
    EXPECT_EQ(f.rgAskScope->checkedId(), 0);
    EXPECT_EQ(f.rgAskSorting->checkedId(), 0);
    EXPECT_FALSE(f.ComHsn->isEnabled());
}

} // namespace
