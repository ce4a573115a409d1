// The return forms, schedules and adjustment tables offscreen, on real
// period databases.

#include "QtTestMain.h"
#include "ReturnFixture.h"

#include "components/kdb/KDBCtrls.h"
#include "entry/returns/screens/AdjustmentForms.h"
#include "entry/returns/screens/ReturnForms.h"
#include "entry/returns/screens/ScheduleForms.h"

#include "platform/win/Process.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using namespace rtntest;

class Forms : public Period {
protected:
    void SetUp() override {
        Period::SetUp();
        // Without this rule the question about leaving would be answered No. A test can still
        // override it, since newer rules win.
        On("是否確認離開？", mrYes);
    }
    // Big5 bytes, so that the result compares directly with B5() literals and stored texts.
    static std::string Text(QLineEdit* e) { return vkr::QStringToBig5(e->text()); }
};

TEST_F(Forms, The401FormShowsEditsColoursAndSaves) {
    AddStat({kSingle, "31", "1", "", "", "", 100'000, 5'000, 0, 0, 0, 40});
    On("是否由進銷資料統計帶回", mrYes);
    On("您確定要", mrYes);
    TFrmVKRWS132_1B f;
    EXPECT_FALSE(f.btnAdd->isEnabled());
    f.BanLeft(); // empty: nothing to say
    // Seven digits, one short of a BAN, give the error and no session.
    f.edBAN->SetText("1234567");
    f.BanLeft();
    EXPECT_EQ(Asked("(ERR2003)"), 1);
    EXPECT_FALSE(f.Session.Found());
    // Setting a complete BAN loads the return by itself; BanLeft is not called here.
    f.edBAN->SetText(kSingle);
    ASSERT_TRUE(f.Session.Found());
    EXPECT_TRUE(f.btnAdd->isEnabled());
    EXPECT_EQ(Text(f.BoxEdit(1)), "100000");
    EXPECT_EQ(Text(f.BoxEdit(21)), "100000");
    EXPECT_EQ(Text(f.edDeclMark), B5("自行申報"));
    EXPECT_EQ(Text(f.edDeclPhone), "02-23456789");

    // Typing follows into the vector; a wrong total turns its group pink.
    f.BoxEdit(0)->SetText("3");
    // One less than the 100,000 that box 1 gives in the formula.
    f.BoxEdit(21)->SetText("99999");
    EXPECT_EQ(f.Session.Box[21], 99'999);
    // The rule must be in place before BoxLeft, which asks the question at once.
    On("公式:21=1+5+9+13-17", mrYes);
    f.BoxLeft(21);
    for (int n : {21, 1, 5, 9, 13, 17})
        EXPECT_TRUE(BoxIsPink(f.BoxEdit(n))) << n;
    // Box 2 is not a term of the formula, so it keeps its colour.
    EXPECT_FALSE(BoxIsPink(f.BoxEdit(2)));
    // The save is refused while the box's question is answered Yes.
    f.btnAdd->click();
    EXPECT_TRUE(ReturnRow(kSingle, "1", 1).empty());
    EXPECT_EQ(Text(f.BoxEdit(21)), "99999"); // the typed amount stays
    // With the sum right again, leaving the box clears the pink and the next save goes through.
    f.BoxEdit(21)->SetText("100000");
    f.BoxLeft(21);
    EXPECT_FALSE(BoxIsPink(f.BoxEdit(21)));
    f.btnAdd->click();
    auto row = ReturnRow(kSingle, "1", 1);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row["TXL_S_AMT_TOT"], "100000");
    EXPECT_EQ(row["USE_INVO_COPY_N10"], "3");
}

// 列印 of the 401 form opens the return's preview, as the return list print
// does, also where the machine has no printer.
TEST_F(Forms, The401FormsPrintOpensThePreview) {
    AddStat({kSingle, "31", "1", "", "", "", 100'000, 5'000, 0, 0, 0, 40});
    On("是否由進銷資料統計帶回", mrYes);
    On("您確定要", mrYes);
    TFrmVKRWS132_1B f;
    f.show();
    f.edBAN->SetText(kSingle);
    ASSERT_TRUE(f.Session.Found());
    f.BoxEdit(0)->SetText("3");
    f.btnAdd->click();
    // On failure the last question asked is printed, which helps to tell why the save was refused.
    ASSERT_FALSE(ReturnRow(kSingle, "1", 1).empty()) << (asked.empty() ? std::string() : asked.back());
    std::string shown;
    QTimer poll;
    // The click on print does not return while the preview is open, so a timer started beforehand
    // has to find the modal window, note its class and close it. The form itself is skipped.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget(); m && m != &f) {
            shown = m->metaObject()->className();
            m->close();
        }
    });
    poll.start(20);
    QTimer::singleShot(3000, [&] { poll.stop(); });
    // A click on a disabled button does nothing, so this is checked first to give a clear failure.
    ASSERT_TRUE(f.btnPrint->isEnabled());
    QTest::mouseClick(f.btnPrint, Qt::LeftButton);
    poll.stop();
    EXPECT_EQ(shown, "QPrintPreviewDialog");
}

TEST_F(Forms, The403FormRecomputesAsTheUserTypes) {
    TFrmVKRWS132_3B f;
    f.edBAN->SetText(kRatio);
    ASSERT_TRUE(f.Session.Found());
    EXPECT_FALSE(f.btnDeduct1->isEnabled()); // ratio method
    EXPECT_TRUE(f.btnAdjust->isEnabled());
    f.BoxEdit(24)->SetText("300000");
    f.BoxEdit(65)->SetText("50000");
    f.BoxEdit(25)->SetText("1000000");
    f.BoxEdit(45)->SetText("10000");
    f.BoxEdit(47)->SetText("2000");
    // 106 is 0: typing in 51 only keeps 106 current.
    f.BoxEdit(51)->SetText("900");
    EXPECT_EQ(Text(f.BoxEdit(107)), "0");
    // Box 106 is 101+103+104+105, here 5,000. Once it is not 0, box 107 follows box 51.
    f.BoxEdit(101)->SetText("5000");
    EXPECT_EQ(Text(f.BoxEdit(106)), "5000");
    // Leaving 26 runs the whole chain: (300,000 + 50,000) / 1,000,000 gives 35 % in box 50; 65 %
    // of 10,000 + 2,000 gives 7,800 in box 51 and so in 107; 7,800 less the 5,000 of box 106
    // leaves a credit of 2,800 in box 112.
    f.BoxLeft(26);
    EXPECT_EQ(Text(f.BoxEdit(50)), "35");
    EXPECT_EQ(Text(f.BoxEdit(51)), "7800");
    EXPECT_EQ(Text(f.BoxEdit(107)), "7800");
    EXPECT_EQ(Text(f.BoxEdit(112)), "2800");

    // The same form for a taxpayer with DCRD_MK Y: now the button of schedule 1 is enabled.
    TFrmVKRWS132_3B direct;
    direct.edBAN->SetText(kDirect);
    EXPECT_TRUE(direct.btnDeduct1->isEnabled());
}

TEST_F(Forms, ScheduleOneCarriesBox51BackIntoThe403) {
    On("是否將直接扣抵資料帶入附表檔", mrYes);
    On("您確定要", mrYes);
    On("是否強迫存檔？", mrYes);
    TFrmVKRWS132_3B f;
    f.show();
    f.edBAN->SetText(kDirect);
    f.BoxEdit(29)->SetText("1000");
    f.BoxEdit(45)->SetText("1000");
    f.BoxEdit(50)->SetText("30");
    bool seen = false;
    // Queued before the click, because the click returns only after the schedule is closed; the
    // lambda runs while it is open.
    QTimer::singleShot(0, [&] {
        auto* s = f.findChild<TFrmVKRWS133B*>();
        ASSERT_TRUE(s);
        // A failed ASSERT in a lambda leaves only the lambda, so this flag lets the test notice
        // that the steps below did not run.
        seen = true;
        EXPECT_EQ(Text(s->Edit("INVO_PE_TAX")), "1000"); // brought from the return
        EXPECT_EQ(Text(s->edDeduRate), "30");
        s->Edit("PT_CRD_PURCHS")->SetText("810");
        EXPECT_TRUE(s->Add());
        s->close();
    });
    f.btnDeduct1->click();
    EXPECT_TRUE(seen);
    // Both the shown text and the session's value must change, as they are held separately.
    EXPECT_EQ(Text(f.BoxEdit(51)), "810");
    EXPECT_EQ(f.Session.Box[51], 810);
}

TEST_F(Forms, BoxesCarryTheFormsCaptionsAndTheStatementLinkNeedsItsAddress) {
    // The variable may be set on the machine that runs the tests.
    unsetenv("VKR_STATEMENT_FORM_URL");
    {
        TFrmVKRWS132_1B f;
        struct Case {
            int box;
            const char* caption;
        } cases[] = {{1, "1 三聯式發票、電子計算機發票 應稅銷售額"},
                     {101, "101 本期(月)銷項稅額合計 (2)"},
                     {27, "27 內含銷售固定資產"},
                     {48, "48 進項總金額(包括不得扣抵憑證及普通收據) 進貨及費用金額"},
                     {82, "82 保稅區營業人按進口報關程序銷售貨物至我國境內課稅區之免開立統一發票銷售額"}};
        for (const Case& c : cases) {
            // The caption labels are found by object name, "cap" plus the box number.
            auto* l = f.findChild<QLabel*>(QString("cap%1").arg(c.box));
            ASSERT_TRUE(l) << c.box;
            EXPECT_EQ(l->text().toStdString(), c.caption);
        }
        EXPECT_EQ(vkr::QStringToBig5(f.lbRightsNote->text()), vkr::RightsNoteText());
        EXPECT_NE(f.lbRightsNote->text().toStdString().find("營業稅聲明事項表"), std::string::npos);
        // Without an address the link is not shown and does nothing.
        EXPECT_TRUE(f.lbDownload->isHidden());
        EXPECT_FALSE(vkr::OpenStatementForm());
    }
    std::vector<std::string> opened;
    // Records the address in place of opening a browser; returning true reports success.
    vkr::SetDesktopOpener([&opened](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    // An address that is not https counts as none.
    setenv("VKR_STATEMENT_FORM_URL", "http://portal.test/statement", 1);
    // The variable is set before the form is built, since the link's visibility is checked
    // straight after construction.
    EXPECT_TRUE(TFrmVKRWS132_4B().lbDownload->isHidden());
    setenv("VKR_STATEMENT_FORM_URL", "https://portal.test/statement", 1);
    {
        TFrmVKRWS132_3B f;
        EXPECT_FALSE(f.lbDownload->isHidden());
        // Starts the count afresh for the question below.
        asked.clear();
        On("將開啟網頁瀏覽器", mrCancel);
        // The signal is emitted directly, which stands for a click on the link. Cancel must leave
        // the opener uncalled.
        emit f.lbDownload->linkActivated("statement");
        EXPECT_EQ(Asked("將開啟網頁瀏覽器(連結至Velmora稅務入口網)，請確認網路連外線路正常。"), 1);
        EXPECT_TRUE(opened.empty());
        On("將開啟網頁瀏覽器", mrOk);
        emit f.lbDownload->linkActivated("statement");
        EXPECT_EQ(opened, std::vector<std::string>{"https://portal.test/statement"});
    }
    // The opener refers to the local list, so it has to be removed before the test returns.
    vkr::SetDesktopOpener(nullptr);
    unsetenv("VKR_STATEMENT_FORM_URL");
}

TEST_F(Forms, TheChooserOpensTheFormOfItsButton) {
    TWS131 d;
    EXPECT_EQ(vkr::QStringToBig5(d.windowTitle()), B5("[VKRWS131]申報書細稅別選單"));
    // The caller owns the form that Choose returns. The choice number is not the kind: choice 2
    // opens the form of kind 4.
    std::unique_ptr<TReturnForm> f(d.Choose(2));
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->metaObject()->className(), "TFrmVKRWS132_4B");
    EXPECT_EQ(f->Session.Kind, 4);
}

TEST_F(Forms, TheSchedulePromptChecksBanAndRatio) {
    TFrmVKRWS133_1 p;
    // This taxpayer uses the ratio method, so the prompt refuses the BAN and empties the field.
    p.edtBAN->SetText(kRatio);
    EXPECT_FALSE(p.BanLeft());
    EXPECT_EQ(Asked("(ERR2008)"), 1);
    EXPECT_TRUE(p.edtBAN->text().isEmpty());
    // A stored ratio of 0 tells the two prompts apart: one shows it, the other leaves the field
    // blank.
    Exec("VKRWIN", "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, NO_CREDIT_RATE) VALUES (:p0, 1, 0)", {kDirect});
    p.edtBAN->SetText(kDirect);
    EXPECT_TRUE(p.BanLeft());
    EXPECT_EQ(p.edtDeduRate->text(), "0"); // schedule 1 shows a stored 0
    TFrmVKRWS134_1 two;
    two.edtBAN->SetText(kDirect);
    EXPECT_TRUE(two.BanLeft());
    EXPECT_TRUE(two.edtDeduRate->text().isEmpty()); // schedule 2 does not
    // 101 and -1 lie just outside the range and x is no number; each gives the same message once,
    // hence the 3 below.
    for (const char* bad : {"101", "-1", "x"}) {
        two.edtDeduRate->setText(bad);
        EXPECT_EQ(two.Run(), nullptr) << bad;
    }
    EXPECT_EQ(Asked("[不得扣抵比例] 輸入範圍錯誤 !"), 3);
    two.edtDeduRate->setText("");
    EXPECT_EQ(two.Run(), nullptr);
    EXPECT_EQ(Asked("[不得扣抵比例] 必須輸入 !"), 1);
    // The upper end of the range is accepted. Run then returns a new form that the caller owns,
    // where a refused input gave a null pointer.
    two.edtDeduRate->setText("100");
    std::unique_ptr<TScheduleForm> f(two.Run());
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->metaObject()->className(), "TFrmVKRWS134B");
    EXPECT_EQ(f->Schedule.FlgTms, 1);
    EXPECT_NE(vkr::QStringToBig5(f->lbHead->text()).find(B5("；註記欄->單一機構")), std::string::npos);
}

TEST_F(Forms, LeavingABrokenScheduleGroupAsksAndColoursItsColumns) {
    TFrmVKRWS133B f(kDirect, "1" + kDirect, 1, "30", "");
    f.Edit("INVO_PE_TAX")->SetText("1000");
    f.Edit("MJTXL_INV_PE_TAX")->SetText("1000");
    // 1,000 = 1,000 + 0 + 0, so no question is asked.
    f.Left("INVO_PE_TAX");
    EXPECT_EQ(Asked("公式:(1)=(2)+(3)+(6)"), 0);   // the group holds
    EXPECT_EQ(Text(f.Edit("PE_TAX_TOT")), "1000"); // box 45 follows column 1
    // Column (3) becomes 300, and 1,000 no longer equals 1,000 + 300 + 0.
    f.Edit("SJXMP_INV_PE_TOT")->SetText("300");
    f.Left("SJXMP_INV_PE_TOT");
    EXPECT_EQ(Asked("公式:(1)=(2)+(3)+(6)"), 1);
    for (const char* c : {"INVO_PE_TAX", "MJTXL_INV_PE_TAX", "SJXMP_INV_PE_TOT", "MJXMP_INV_PE_N_TAX"})
        EXPECT_TRUE(f.Edit(c)->property("pink").toBool()) << c;
    // This column is not part of the broken formula, so it stays uncoloured.
    EXPECT_FALSE(f.Edit("SJXMP_INV_PE_TAX")->property("pink").toBool());
    EXPECT_EQ(Text(f.Edit("SJXMP_PE_TAX_TOT")), "300"); // the column total of group 11
}

TEST_F(Forms, TheAdjustmentTablePostsAndKeepsTypedAmounts) {
    // Set before the form is built, which splits it into the closing year 101 and month 06.
    gDATAYM = "10106";
    TfrmVKRWS143B f(kRatio);
    // Qt does not paint a hidden widget, so without this the repaint below would test nothing.
    f.show();
    EXPECT_EQ(Text(f.kdbEdt_DATA_ED_YR), "101");
    EXPECT_EQ(Text(f.kdbEdt_DATA_ED_MM), "06");
    f.kdbEdt_DATA_BG_YR->SetText("100");
    f.kdbEdt_DATA_BG_MM->SetText("07");
    f.kdbEdt_BEGIN_DATE->SetText("0990101");
    f.kdbEdt_DATA_YR->SetText("101");
    f.kdbEdt_DATA_MM->SetText("01");
    // 300 taxable and 100 exempt give a ratio for the year of 100 / 400, the 25 expected after
    // posting.
    f.Amounts["TXL_S_AMT"]->SetText("300");
    f.Amounts["XMP_S_AMT"]->SetText("100");
    f.repaint();
    EXPECT_EQ(Text(f.Amounts["TXL_S_AMT"]), "300"); // a repaint keeps what was typed
    ASSERT_TRUE(f.Append());
    EXPECT_EQ(f.Grid->rowCount(), 1);
    EXPECT_EQ(Text(f.edit_NoCreditRateYR), "25");
    // Posting clears the month but keeps the opening year, so the next month can be typed without
    // entering the range again.
    EXPECT_TRUE(f.kdbEdt_DATA_MM->text().isEmpty()); // ready for the next month
    EXPECT_EQ(Text(f.kdbEdt_DATA_BG_YR), "100");
    f.hide();
}

} // namespace

int main(int argc, char** argv) {
    // Widgets need a QApplication before they are built, so the program starts through the shared
    // Qt helper and not through gtest's stock main.
    return vkrtest::RunWidgetTests(argc, argv);
}
