// The fixed-asset refund list screen offscreen on a real period: a keyed row
// with its stamps, a copied row that still lacks its day, the voucher fields
// switching with the format code and the use memo's limit.

#include "entry/refunds/screens/VKRWS201.h"

#include "DatabaseFiles.h"
#include "QtTestMain.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using vkr::B5;
using vkrtest::FileValue;

namespace {

// Drives the fixed-asset refund list screen against a period database and compares what the
// widgets show with what the tables hold. The screen is built with a callback that plays the
// taxpayer prompt; a test then keys fields and calls the panel's append or update directly.
// Messages raised on the way collect in asked and are answered with answer, so answer has to be
// set before the step that asks, and asked cleared once the messages of opening no longer matter.
constexpr const char* kBan = "10000009";

class FixedAssetScreen : public dmtest::DataModule {
protected:
    void BeforeCreate() override {
        AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("購置商"));
        // The column the period upgrade adds to the auction evidence.
        dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_AUC_EVIDENCE ADD COLUMN CREDIT_DED_CD Char(1)");
        // The row matches what KeyValid types: track AB, format 21 and month 10207, in which the
        // day 1020715 falls.
        dmtest::Exec("VKRCODE",
                     "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE) "
                     "VALUES ('10207', 'AB', '1', '21', '1')");
    }
    void TearDown() override {
        // The screen goes before the base takes the fixture down. Deleting a null pointer does
        // nothing, so a test that opens no screen needs no special case.
        delete screen;
        dmtest::DataModule::TearDown();
    }
    // Builds the screen with a callback that types kBan, runs the prompt's continue step and
    // returns true to go on. Messages from opening are dropped at the end, so a later check that
    // asked is empty sees only the test's own steps. The fixture owns the screen, and a second
    // call in one test would lose the first pointer.
    TfrmVKRWS201* Open() {
        screen = new TfrmVKRWS201(nullptr, [](TfrmVKRWS200& p) {
            p.MaskEdit1->setText(kBan);
            p.ContinueClick();
            return true;
        });
        screen->show();
        asked.clear();
        return screen;
    }
    // Fills a row that the append accepts without a message. The tax of 50 is 5% of the amount
    // 1000; a test that wants a refusal changes single fields afterwards.
    void KeyValid(TfrmVKRWS201* s) {
        s->ckdbFORMAT_CD->SetCodeID("21");
        s->edINVO_YMD->setText("1020715");
        s->cbINVO_TRACK->SetCodeID("AB");
        s->edINVO_NO->SetText("12345678");
        s->edFIXED_ASSETS_NM->SetText(B5("車床"));
        s->edFIXED_ASSETS_QTY->SetText("1");
        s->edFIXED_ASSETS_AMT->SetText("1000");
        s->edFIXED_ASSETS_TAX->SetText("50");
        s->DBMemoFIXED_ASSETS_USE->setPlainText(QString::fromUtf8("生產"));
    }
    std::string Period(const std::string& sql) { return FileValue(periodFolder, sql); }
    TfrmVKRWS201* screen = nullptr;
};

TEST_F(FixedAssetScreen, PromptRefusesUnknownTaxpayers) {
    TfrmVKRWS200 p;
    // The two numbers are refused for different reasons, the first with ERR2102 and the second
    // because no taxpayer record is found. The order of this loop fixes the order expected in
    // asked.
    for (const char* ban : {"10000008", "10000004"}) {
        p.MaskEdit1->setText(ban);
        p.ContinueClick();
        EXPECT_FALSE(p.Succeeded) << ban;
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], GetError("ERR2102"));
    EXPECT_EQ(asked[1], B5("找不到營業人建檔資料！"));
}

TEST_F(FixedAssetScreen, KeyedRowIsStampedAndTheFieldsCleared) {
    auto* s = Open();
    ASSERT_TRUE(s->Ready());
    KeyValid(s);
    // The count is in half-width characters, so the two double-byte characters of the memo make 4.
    EXPECT_EQ(s->lbUseCount->text(), QString::fromUtf8("已輸入4 個半形字\r(最多300個半形字)"));
    s->KDBPanel1->DBAppend();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked[0]));
    // The test typed neither BAN, item number, VAT_LOSN_X9 nor BL_YM, so these come from the
    // append. BL_YM is 10208 although the typed day lies in 10207, so it does not follow the
    // invoice day.
    EXPECT_EQ(
        Period("SELECT BAN || '/' || ITEM_NO || '/' || VAT_LOSN_X9 || '/' || BL_YM || '/' || INVO_YMD || "
               "'/' || FIXED_ASSETS_AMT || '/' || FIXED_ASSETS_USE FROM VKRDB1_FIXED_ASSETS_REFUND"),
        "10000009/1/010000000/10208/1020715/1000.0/生產");
    EXPECT_EQ(s->edCount->text(), "1");
    EXPECT_EQ(s->edINVO_NO->Text(), "");
    EXPECT_EQ(s->DBMemoFIXED_ASSETS_USE->toPlainText(), "");
    // A tax that does not fit, declined at the tax question: nothing saved.
    KeyValid(s);
    // Another number keeps this row from repeating the saved voucher, which leaves the tax as the
    // point under test: 90 on an amount of 1000, where 5% gives 50.
    s->edINVO_NO->SetText("12345679");
    s->edFIXED_ASSETS_TAX->SetText("90");
    answer = mrNo;
    s->KDBPanel1->DBAppend();
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_FIXED_ASSETS_REFUND"), "1");
}

TEST_F(FixedAssetScreen, CopiedRowIsBlockedUntilItsDayIsTyped) {
    // The purchase has to be there before the screen is built, because copying happens during
    // construction. It carries only the month 10207, so the copied row has no day.
    dmtest::Exec(
        "VKRWIN",
        "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, INVO_B_NO, "
        "SALE_AMT_N12, BUSI_TAX_N10, CREDIT_DED_CD) VALUES (:p0, 1, '21', '10207', 'AB', '12345678', "
        "1000, 50, '2')",
        {kBan});
    // Accepts the offer to copy, which is made while the constructor runs.
    answer = mrYes;
    screen = new TfrmVKRWS201(nullptr, [](TfrmVKRWS200& p) {
        p.MaskEdit1->setText(kBan);
        p.ContinueClick();
        return true;
    });
    screen->show();
    auto* s = screen;
    ASSERT_EQ(s->qry.RecordCount(), 1);
    s->edFIXED_ASSETS_NM->SetText(B5("車床"));
    s->edFIXED_ASSETS_QTY->SetText("1");
    s->DBMemoFIXED_ASSETS_USE->setPlainText(QString::fromUtf8("生產"));
    asked.clear();
    answer = mrOk;
    s->KDBPanel1->DBUpdate();
    ASSERT_FALSE(asked.empty());
    // A result of 0 from rfind with position 0 means that the message starts with this text; more
    // may follow it.
    EXPECT_EQ(asked[0].rfind(B5("[開立年月日]的內容不可有空白!"), 0), 0u);
    // The query gives 1 while the name is null or empty, so the typed name did not reach the
    // table.
    EXPECT_EQ(Period("SELECT ifnull(FIXED_ASSETS_NM, '') = '' FROM VKRDB1_FIXED_ASSETS_REFUND"), "1");
}

TEST_F(FixedAssetScreen, FormatSwitchHidesAndEmptiesTheOtherVoucher) {
    auto* s = Open();
    s->ckdbFORMAT_CD->SetCodeID("22");
    s->PdRefreshFormatCDDisplay("22");
    s->cedtOTH_VOUCH_NO->SetText("ab12");
    // isVisibleTo asks about the field relative to the screen, so the answer does not depend on
    // the screen itself being shown.
    EXPECT_TRUE(s->cedtOTH_VOUCH_NO->isVisibleTo(s));
    EXPECT_FALSE(s->cedtCS_COLL_VAT_NO->isVisibleTo(s));
    // The selected code is still 22 here, so the display follows the argument. Hiding a field also
    // empties it, which keeps a number typed for one format out of a row of another.
    s->PdRefreshFormatCDDisplay("28");
    EXPECT_FALSE(s->cedtOTH_VOUCH_NO->isVisibleTo(s));
    EXPECT_EQ(s->cedtOTH_VOUCH_NO->Text(), "");
    EXPECT_TRUE(s->cedtCS_COLL_VAT_NO->isVisibleTo(s));
    EXPECT_FALSE(s->edINVO_NO->isVisibleTo(s));
}

TEST_F(FixedAssetScreen, UseMemoStopsAt300BytesWithoutSplittingACharacter) {
    auto* s = Open();
    // 299 single bytes and then a double-byte character that would make 301.
    s->DBMemoFIXED_ASSETS_USE->setPlainText(QString(299, 'a') + QString::fromUtf8("廠"));
    // The character that does not fit is dropped whole, leaving 299 bytes instead of half a
    // character at 300.
    EXPECT_EQ(s->DBMemoFIXED_ASSETS_USE->toPlainText(), QString(299, 'a'));
}

TEST_F(FixedAssetScreen, ScreenWithoutTaxpayerIsNotReady) {
    // The callback returns false without touching the prompt, as when the user leaves it.
    screen = new TfrmVKRWS201(nullptr, [](TfrmVKRWS200&) { return false; });
    EXPECT_FALSE(screen->Ready());
    // before any row is shown the date edit carries the screen's own mask
    screen->edINVO_YMD->setText("1020715");
    EXPECT_EQ(screen->edINVO_YMD->displayText(), QString::fromUtf8("102年07月15日"));
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
