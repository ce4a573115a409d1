// The print dialog of the year-end adjustment tables, offscreen.

#include "QtTestMain.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include "entry/returns/screens/VKRWS143P.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLineEdit>
#include <stdexcept>

namespace {

using vkr::B5;

// The dialog whose run fails half-way.
class FailingAdjustmentDialog : public TFrmVKRWS143P {
protected:
    // Throws in place of printing, so the test reaches the error path of BitBtn1Click.
    bool Run(const std::string&, int, int, bool&) override { throw std::runtime_error("disk full"); }
};

TEST(AdjustmentDialog, OwnCaptionAndAnErrorClosesTheDialog) {
    vkrtest::SharedApp();
    TFrmVKRWS143P plain(1);
    EXPECT_EQ(vkr::QStringToBig5(plain.windowTitle()), B5("(VKRWS143P)稅額調整計算表列印作業"));
    EXPECT_EQ(plain.RadioGroup1->checkedId(), 1);
    FailingAdjustmentDialog f;
    // Shown first, because on a dialog that was never shown the final isVisible() check would pass
    // by itself.
    f.show();
    // The error must still reach the caller, with the dialog already closed as mrAbort.
    EXPECT_THROW(f.BitBtn1Click(), std::runtime_error);
    EXPECT_EQ(f.result(), mrAbort);
    EXPECT_FALSE(f.isVisible());
}

} // namespace
