// The print dialogs of the purchase and sale lists and of the returns,
// offscreen.

#include "QtTestMain.h"
#include "entry/invoices/PurchaseSaleLists.h"
#include "entry/invoices/screens/VKRWS151.h"
#include "platform/core/Big5.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <gtest/gtest.h>

namespace {

using vkr::BuySaleList;

std::vector<std::string> ShownSorts(TFrmVKRWS151& f) {
    std::vector<std::string> out;
    for (QAbstractButton* b : f.rgAskSorting->buttons())
        out.push_back(vkr::QStringToBig5(b->text()));
    return out;
}

TEST(PrintDialog151, SortOptionsFollowTheList) {
    vkrtest::SharedApp();
    TFrmVKRWS151 f(1);
    EXPECT_EQ(f.rgAskRPT->checkedId(), 1);
    EXPECT_EQ(f.rgAskSorting->checkedId(), 0);
    EXPECT_EQ(ShownSorts(f), vkr::SortOptions(BuySaleList::Sale, {}));
    f.rgAskSorting->button(2)->setChecked(true);
    // The blank-invoice list keeps the options and the position shown.
    f.rgAskRPT->button(3)->click();
    EXPECT_EQ(ShownSorts(f), vkr::SortOptions(BuySaleList::Sale, {}));
    EXPECT_EQ(f.rgAskSorting->checkedId(), 2);
    // The used-car list preselects its second option.
    f.rgAskRPT->button(2)->click();
    EXPECT_EQ(ShownSorts(f).size(), 2u);
    EXPECT_EQ(f.rgAskSorting->checkedId(), 1);
    EXPECT_EQ(f.Choice().List, BuySaleList::UsedCar);
    EXPECT_EQ(f.Choice().StartDate.size(), 7u);
    TFrmVKRWS151 purchase(0);
    EXPECT_EQ(purchase.rgAskRPT->checkedId(), 0);
}

} // namespace
