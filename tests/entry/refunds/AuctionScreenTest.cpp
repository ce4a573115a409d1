// The court-auction evidence screen offscreen on a real period, opened from
// the purchase entry prompt: a keyed row with its stamps, a refused row, the
// court and case-word pickers filling the case number, and one delete
// confirmation.

#include "entry/refunds/screens/VKRWS202.h"

#include "DatabaseFiles.h"
#include "QtTestMain.h"
#include "entry/invoices/screens/VKRWS110.h"
#include "entry/invoices/screens/VoucherForm.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using vkr::B5;
using vkrtest::FileValue;

namespace {

constexpr const char* kBan = "10000009";

// Opens the screen through the purchase prompt and owns it from then on. The prompt finds the
// screen through callbacks in the global entry host, which the fixture sets and takes back.
class AuctionScreen : public dmtest::DataModule {
protected:
    void BeforeCreate() override {
        AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("承受商"));
        // The screen saves the deduction code in this column, which the test's period table does
        // not have yet.
        dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_AUC_EVIDENCE ADD COLUMN CREDIT_DED_CD Char(1)");
        // Another taxpayer's row: item numbers continue after it.
        dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO) VALUES ('10000004', 7)");
    }
    // The host outlives the test, and its callback holds a pointer to this fixture. Resetting it
    // keeps a later test from calling into a destroyed object.
    void TearDown() override {
        delete screen;
        vkr::TheEntryHost() = {};
        dmtest::DataModule::TearDown();
    }
    // Opens the screen the way the purchase entry prompt does.
    TfrmVKRWS202* Open() {
        // The callbacks must be in place before the button is clicked. The prompt asks for a
        // screen by class name and then hands the widget over, and the second callback records it.
        auto& host = vkr::TheEntryHost();
        host.CreateScreen = [](const std::string& c) -> QWidget* {
            return c == "TfrmVKRWS202" ? new TfrmVKRWS202 : nullptr;
        };
        host.OpenMdi = [this](QWidget* w) {
            screen = qobject_cast<TfrmVKRWS202*>(w);
            w->show();
        };
        // The prompt is gone when this function returns, but the screen stays, since the fixture
        // holds it. The click runs to its end before the next line, so `screen` is set by then, or
        // still null if nothing was opened.
        TFrmVKRWS110 prompt;
        EXPECT_TRUE(prompt.Button1->isEnabled());
        prompt.MaskEdit1->setText(kBan);
        prompt.Button1->click();
        asked.clear();
        return screen;
    }
    // Does not clear the screen first; it overwrites the fields it names. Tax and input amount are
    // typed in full because the screen works them out only while the user is in the amount or tax
    // field.
    void KeyValid(TfrmVKRWS202* s) {
        s->edCB_NO_1->SetText(B5("臺灣臺北地方法院"));
        s->edCB_NO_2->SetText("102");
        s->edCB_NO_3->SetText(B5("司執"));
        s->edCB_NO_4->SetText("123");
        s->edGOODS_NAME->SetText(B5("廠房"));
        s->edOWNER_BAN->SetText("10000004");
        s->edOWNER_NAME->SetText("ABC");
        s->edAUC_DATE->setText("1020701");
        s->edCERT_DATE->setText("1020710");
        s->edAUC_AMT->SetText("1050");
        s->edPRS_TAX->SetText("50");
        s->edPRS_AMT->SetText("1000");
        s->cbCREDIT_DED_CD->SetCodeID("2");
    }
    std::string Period(const std::string& sql) { return FileValue(periodFolder, sql); }
    TfrmVKRWS202* screen = nullptr;
};

// The prompt passes on just the number; county, name and tax registration number in the header
// come from the taxpayer's row.
TEST_F(AuctionScreen, PromptOpensTheScreenOnTheTaxpayerAndTheRowIsStamped) {
    auto* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Taxpayer().County, "C");
    EXPECT_EQ(s->lbHeader->text(),
              QString::fromUtf8("統一編號：10000009  營業人名稱：承受商  稅籍編號：010000000"));
    KeyValid(s);
    s->KDBPanel1->DBAppend();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked[0]));
    // The item number is 8 because the other taxpayer's row holds 7. County, registration number
    // and period 10208 are stamped by the screen, not typed. The last 7 is the length of the
    // creation date, compared that way because the date changes from day to day.
    EXPECT_EQ(
        Period("SELECT ITEM_NO || '/' || HSN_CD || '/' || VAT_LOSN_X9 || '/' || BL_YM || '/' || CB_NO_1 "
               "|| CB_NO_2 || CB_NO_3 || CB_NO_4 || '/' || PRS_AMT || '/' || PRS_TAX || '/' || "
               "CREDIT_DED_CD || '/' || length(CREATE_DATE) FROM VKRDB1_AUC_EVIDENCE WHERE BAN = '10000009'"),
        "8/C/010000000/10208/臺灣臺北地方法院102司執123/1000.0/50.0/2/7");
    EXPECT_EQ(s->edCount->text(), "1");
}

// A tax of 52 against the expected 50 is outside the tolerance of one. The typed value stays in
// the field so that the user can correct it.
TEST_F(AuctionScreen, RefusedRowKeepsItsValuesAndWritesNothing) {
    auto* s = Open();
    KeyValid(s);
    s->edPRS_TAX->SetText("52");
    answer = mrOk;
    s->KDBPanel1->DBAppend();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind(B5("輸入的[得扣抵進項稅額]有誤!"), 0), 0u);
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_AUC_EVIDENCE WHERE BAN = '10000009'"), "0");
    EXPECT_EQ(s->edPRS_TAX->Text(), "52");
}

// The pickers are a help for typing: what is saved is the text in the edits. That is why they may
// be empty on a stored row while the edits are filled.
TEST_F(AuctionScreen, PickersFillTheCaseNumberAndLoseTheirChoiceOnAnotherRow) {
    auto* s = Open();
    s->cbCourt->SetCodeID(B5("臺灣金融資產股份有公司"));
    EXPECT_EQ(s->edCB_NO_1->Text(), B5("臺灣金融資產股份有公司"));
    EXPECT_EQ(s->cbCaseWord->CodeIDList().size(), 4u);
    // The code is a position in the current court's list, so 4 exists for this court and not for
    // the next one, whose list ends at 3. This is why a new court has to empty the case word.
    s->cbCaseWord->SetCodeID("4");
    EXPECT_EQ(s->edCB_NO_3->Text(), B5("桃金職八"));
    // Choosing a court again empties the case word.
    s->cbCourt->SetCodeID(B5("臺灣臺北地方法院"));
    EXPECT_EQ(s->edCB_NO_3->Text(), "");
    EXPECT_EQ(s->cbCaseWord->CodeIDList(), (std::vector<std::string>{"1", "2", "3"}));
    // Writes the court and case word straight into the edits; the picker still shows the earlier
    // choice until the append displays the saved row.
    KeyValid(s);
    s->KDBPanel1->DBAppend();
    // Showing the row: the pickers are empty, the edits hold the row, the
    // case words are still the court's.
    EXPECT_EQ(s->cbCourt->CodeID(), "");
    EXPECT_EQ(s->cbCaseWord->CodeID(), "");
    EXPECT_EQ(s->edCB_NO_1->Text(), B5("臺灣臺北地方法院"));
    EXPECT_EQ(s->cbCaseWord->CodeIDList().size(), 3u);
}

// The calculation depends on which field has the focus, so that filling the screen from a stored
// row does not overwrite its tax and amount.
TEST_F(AuctionScreen, TypedSaleAmountFillsTaxAndInputAmount) {
    auto* s = Open();
    // A widget gets the focus only in the active window, and offscreen nobody activates it. The
    // pending events are then run, and the assertion stops the test if the focus did not arrive.
    QApplication::setActiveWindow(s);
    s->edAUC_AMT->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(s->edAUC_AMT->hasFocus());
    s->edAUC_AMT->SetText("1050");
    EXPECT_EQ(s->edPRS_TAX->Text(), "50");
    EXPECT_EQ(s->edPRS_AMT->Text(), "1000");
    // A corrected tax refills the input amount.
    s->edPRS_TAX->setFocus();
    QApplication::processEvents();
    // The sale amount is still 1050, so a tax of 49 leaves 1001. The typed tax itself is kept and
    // not worked out again.
    s->edPRS_TAX->SetText("49");
    EXPECT_EQ(s->edPRS_AMT->Text(), "1001");
    // Away from both edits a change recomputes nothing.
    s->edGOODS_NAME->setFocus();
    QApplication::processEvents();
    // From the amount field, 2100 would have given a tax of 100. With the focus elsewhere the 49
    // stays.
    s->edAUC_AMT->SetText("2100");
    EXPECT_EQ(s->edPRS_TAX->Text(), "49");
}

TEST_F(AuctionScreen, DeleteOnTheOpenedRowAsksOnce) {
    auto* s = Open();
    KeyValid(s);
    s->KDBPanel1->DBAppend();
    // Moves to the first row, the position at which a second question could appear. Comparing the
    // whole list proves that there was one question and which it was.
    s->qry.First();
    asked.clear();
    answer = mrYes;
    s->KDBPanel1->DBDelete();
    EXPECT_EQ(asked, std::vector<std::string>{B5("您確定要刪除資料嗎?")});
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_AUC_EVIDENCE WHERE BAN = '10000009'"), "0");
}

// Opens the screen directly, without the prompt. 10000004 has an evidence row but no taxpayer row,
// so it is the missing master data that stops the opening.
TEST_F(AuctionScreen, UnknownTaxpayerOpensNothing) {
    TfrmVKRWS202 s;
    EXPECT_FALSE(s.OpenTaxpayer("10000004"));
    EXPECT_EQ(asked, std::vector<std::string>{B5("找不到營業人建檔資料")});
}

} // namespace

// The application object has to exist before a test builds a screen, so the run goes through the
// widget helper.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
