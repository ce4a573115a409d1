// The zero-rate sales list screen offscreen on a real period: the taxpayer
// prompt and its copy offer, keying a row with its stamps and totals, the
// groups each customs mode shows, a copied row that still lacks its export
// mode, and deleting.

#include "entry/refunds/screens/VKRWS181.h"

#include "DatabaseFiles.h"
#include "QtTestMain.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>
#include <gtest/gtest.h>

using vkr::B5;
using vkrtest::FileValue;

namespace {

constexpr const char* kBan = "10000009";

class ZeroRateScreen : public dmtest::DataModule {
protected:
    void BeforeCreate() override {
        AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("出口商"));
        // The track issued for the period.
        for (const char* ym : {"10207", "10208"})
            dmtest::Exec("VKRCODE",
                         "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, "
                         "INVO_TYPE) VALUES (:p0, 'AB', '1', '31', '1')",
                         {ym});
    }
    void TearDown() override {
        delete screen;
        dmtest::DataModule::TearDown();
    }
    // Opens the screen with the BAN typed into the prompt.
    TVKRWS181_f* Open(const std::string& ban) {
        screen = new TVKRWS181_f(nullptr, [ban](TVKRWS180_f& p) {
            p.MaskEdit1->setText(QString::fromStdString(ban));
            p.ContinueClick();
            return true;
        });
        screen->show();
        return screen;
    }
    void AddSale() {
        dmtest::Exec("VKRWIN",
                     "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, "
                     "INVO_B_NO, PCTS_MODE, OTH_VOUCH_NO, SALE_AMT_N12, LEVY_TP) VALUES "
                     "(:p0, 1, '31', '10208', 'AB', '12345678', '1', 'CN1', 800, '2')",
                     {kBan});
    }
    void KeyValid(TVKRWS181_f* s) {
        s->cbEXPORT_MODE->SetCodeID("1");
        s->cbFORMAT_CD->SetCodeID("31");
        s->edINVO_YM->setText("10208");
        s->cbINVO_TRACK->SetCodeID("AB");
        s->edINVO_NO->SetText("12345678");
        s->cbPCTS_MODE->SetCodeID("2");
        s->edBILL_OF_SIGHT_TP->SetText("G5");
        s->edBILL_OF_SIGHT_NO->setText("AABB1212345678");
        s->edFGN_EXCH_DATE->setText("1020815");
        s->edZTX_S_AMT->SetText("1000");
    }
    std::string Period(const std::string& sql) { return FileValue(periodFolder, sql); }
    TVKRWS181_f* screen = nullptr;
};

TEST_F(ZeroRateScreen, PromptRefusesUnknownTaxpayers) {
    TVKRWS180_f p;
    p.MaskEdit1->setText("10000008");
    p.ContinueClick();
    EXPECT_FALSE(p.Succeeded);
    p.MaskEdit1->setText("10000004");
    p.ContinueClick();
    EXPECT_FALSE(p.Succeeded);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], GetError("ERR2102"));
    EXPECT_EQ(asked[1], B5("找不到營業人建檔資料！"));
}

TEST_F(ZeroRateScreen, CopiedRowNeedsItsExportModeBeforeItSaves) {
    AddSale();
    answer = mrYes; // take the sale invoices
    auto* s = Open(kBan);
    ASSERT_TRUE(s->Ready());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], B5("是否由銷項零稅率資料帶入？"));
    EXPECT_EQ(s->qry.RecordCount(), 1);
    EXPECT_EQ(s->edNonCustoms->text(), "800");
    EXPECT_EQ(s->edCERT_DOCU_NM->Text(), "CN1");
    EXPECT_TRUE(s->edCERT_DOCU_NM->isVisibleTo(s));
    EXPECT_FALSE(s->edBILL_OF_SIGHT_NO->isVisibleTo(s));
    asked.clear();
    answer = mrOk;
    s->KDBPanel1->DBUpdate();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], B5("[適用零稅率規定]資料錯誤,請重新輸入!"));
}

// The copy takes zero-rate sales of formats 31, 32 and 35, and of format 36
// only the rows without a summary mark.
TEST_F(ZeroRateScreen, CopyTakesOnlyTheZeroRateSaleRows) {
    struct Row {
        int serial;
        const char* format;
        const char* sumy; // nullptr: no mark
        const char* levy;
    } rows[] = {{1, "31", nullptr, "2"}, {2, "36", nullptr, "2"}, {3, "36", "A", "2"},
                {4, "33", nullptr, "2"}, {5, "31", nullptr, "1"}, {6, "35", nullptr, "2"}};
    for (const Row& r : rows)
        dmtest::Exec("VKRWIN",
                     std::string("INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, DATA_YYMM_X5, "
                                 "INVO_TRACK, INVO_B_NO, SUMY_MK, SALE_AMT_N12, LEVY_TP) VALUES (:p0, :p1, :p2, "
                                 "'10208', 'AB', :p3, ") +
                         (r.sumy ? "'A'" : "NULL") + ", 100, :p4)",
                     {kBan, std::to_string(r.serial), r.format, "1234567" + std::to_string(r.serial), r.levy});
    answer = mrYes;
    auto* s = Open(kBan);
    ASSERT_TRUE(s->Ready());
    EXPECT_EQ(s->qry.RecordCount(), 3); // the 31, the unmarked 36 and the 35
}

TEST_F(ZeroRateScreen, KeyedRowIsStampedNumberedAndCounted) {
    auto* s = Open(kBan);
    ASSERT_TRUE(s->Ready());
    EXPECT_TRUE(asked.empty() || asked[0].find("HELP_Ztx") != std::string::npos);
    asked.clear();
    KeyValid(s);
    // The track list holds the tracks issued for the format in the period.
    EXPECT_EQ(s->cbINVO_TRACK->CodeIDList(), std::vector<std::string>{"AB"});
    EXPECT_TRUE(s->edBILL_OF_SIGHT_NO->isVisibleTo(s));
    EXPECT_FALSE(s->edCERT_DOCU_NM->isVisibleTo(s));
    s->KDBPanel1->DBAppend();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked[0]));
    EXPECT_EQ(Period("SELECT BAN || '/' || ITEM_NO || '/' || VAT_LOSN_X9 || '/' || BL_YM || '/' || ZTX_S_AMT "
                     "FROM VKRDB1_ZTX_S_AMT"),
              "10000009/1/010000000/10208/1000.0");
    EXPECT_EQ(s->edCustoms->text(), "1000");
    EXPECT_EQ(s->edCount->text(), "1");
    // The keyed values go, the format code stays for the next row.
    EXPECT_EQ(s->edINVO_NO->Text(), "");
    EXPECT_EQ(s->cbFORMAT_CD->CodeID(), "31");
    // The same invoice again is blocked.
    KeyValid(s);
    s->KDBPanel1->DBAppend();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind(B5("輸入資料有誤:發票號碼已有輸入!"), 0), 0u);
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_ZTX_S_AMT"), "1");
    // Deleting at the only row asks once.
    asked.clear();
    answer = mrNo;
    s->KDBPanel1->DBFirst();
    s->KDBPanel1->DBDelete();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_ZTX_S_AMT"), "1");
}

TEST_F(ZeroRateScreen, ShownTrackPicksTheFormatsDescription) {
    dmtest::Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE) "
                 "VALUES ('10207', 'CD', '1', '31', '5')");
    dmtest::Exec("VKRWIN",
                 "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, FORMAT_CD, INVO_YM, INVO_TRACK, INVO_NO, "
                 "PCTS_MODE) VALUES (:p0, 1, '31', '10207', 'CD', '1', '2')",
                 {kBan});
    auto* s = Open(kBan);
    EXPECT_EQ(s->cbFORMAT_CD->NameList()->currentIndex(), 1);
    EXPECT_EQ(s->cbFORMAT_CD->CodeID(), "31");
    // The track is typed in letters and kept in capitals.
    QString typed = "x1";
    int pos = 2;
    ASSERT_NE(s->cbINVO_TRACK->CodeEdit()->validator(), nullptr);
    EXPECT_EQ(s->cbINVO_TRACK->CodeEdit()->validator()->validate(typed, pos), QValidator::Invalid);
    s->cbINVO_TRACK->CodeEdit()->setText("xy");
    emit s->cbINVO_TRACK->CodeEdit()->editingFinished();
    EXPECT_EQ(s->cbINVO_TRACK->CodeID(), "XY");
}

TEST_F(ZeroRateScreen, ScreenWithoutTaxpayerIsNotReady) {
    screen = new TVKRWS181_f(nullptr, [](TVKRWS180_f&) { return false; });
    EXPECT_FALSE(screen->Ready());
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
