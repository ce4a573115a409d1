// The check program's windows, offscreen: the wait dialog's cancel button,
// the viewer and the notice box, the taxpayer picker, the period window and
// the menu window's buttons and guards.

#include "CheckFixture.h"
#include "Comm/VkrCommonErrors.h"
#include "QtTestMain.h"
#include "PdfWords.h"
#include "ReportTestKit.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/screens/MsgForm2.h"
#include "check/shell/screens/TextView.h"
#include "check/shell/screens/VKRMENUFM.h"
#include "check/shell/screens/VKRSDB.h"
#include "check/shell/screens/VKRWS003Form.h"
#include "check/shell/screens/VKRWSWaitForm.h"
#include "components/kdb/GradBtn.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Registry.h"

#include <QAction>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrinterInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QTimer>

using namespace chktest;
using vkr::B5;

namespace {

class Screens : public CheckPeriod {
protected:
};

// A click on the real cancel button waits in the event queue; the wait
// routine that processes it raises the cancel there.
TEST_F(Screens, WaitDialogCancelEndsTheLoopAtTheNextCall) {
    chk::TfrmWait wait;
    chk::SetWaitWindow(&wait);
    gStopProcess = false;
    int done = 0;
    try {
        for (int i = 0; i < 3000; ++i) {
            if (i % 100 == 0) {
                chk::WaitCheckProg("x", i / 30, chk::StopWith(B5("審核作業已被中斷!!")));
                EXPECT_TRUE(wait.plFunc->isVisibleTo(&wait));
                EXPECT_FALSE(wait.Animate1->isVisibleTo(&wait));
            }
            if (i == 1234) QMetaObject::invokeMethod(wait.btnCancel, "click", Qt::QueuedConnection);
            ++done;
        }
        ADD_FAILURE() << "not cancelled";
    } catch (const EVkrCancel& e) {
        EXPECT_EQ(e.Message(), B5("審核作業已被中斷!!"));
    }
    EXPECT_EQ(done, 1300);
    EXPECT_TRUE(gStopProcess);
    chk::WaitEnd();
    EXPECT_FALSE(wait.isVisible());
    EXPECT_FALSE(wait.plFunc->isVisibleTo(&wait));
    chk::WaitCheckProg("y", 5, nullptr);
    EXPECT_FALSE(wait.plFunc->isVisibleTo(&wait));
    EXPECT_TRUE(wait.ProgressBar1->isVisibleTo(&wait));
    chk::SetWaitWindow(nullptr);
}

// The wait window and the viewer read in Chinese and open centred on the
// screen; the wait window closes before a box of its run (the payment-slip
// notice of the receipt print), so that nothing stands over the box.
TEST_F(Screens, TheWaitWindowOpensCentredAndClosesBeforeABoxOfItsRun) {
    vkr::CentreOwnerlessDialogs();
    vkr::CloseWaitWindowsUnderBoxes();
    QApplication::setActiveWindow(nullptr);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    chk::TfrmWait wait;
    chk::IWaitWindow* old = chk::SetWaitWindow(&wait);
    vkr::QtInteraction qt;
    vkr::InteractionScope scope(qt);
    chk::WaitCheck(B5("列印中..."));
    QApplication::processEvents();
    ASSERT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.windowTitle(), QString::fromUtf8("請稍候..."));
    EXPECT_LE((wait.frameGeometry().center() - free.center()).manhattanLength(), 4)
        << wait.frameGeometry().x() << "," << wait.frameGeometry().y();
    bool seen = false, waitOverBox = true;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen = box != nullptr;
        waitOverBox = wait.isVisible();
        if (box) box->buttons().first()->click();
    });
    ShowMessage(B5("繳款書應有三段條碼，繳納前請檢查。"));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(waitOverBox);
    chk::WaitEnd();
    chk::SetWaitWindow(old);

    chk::TfrmTextView view;
    EXPECT_NE(view.ToolBar1->findChild<QAction*>(QString::fromUtf8("儲存報表")), nullptr);
    EXPECT_NE(view.ToolBar1->findChild<QAction*>(QString::fromUtf8("載入報表")), nullptr);
    for (QAction* a : view.ToolBar1->actions())
        EXPECT_FALSE(a->text().contains("Report")) << a->text().toStdString();
    view.show();
    QApplication::processEvents();
    EXPECT_LE((view.frameGeometry().center() - free.center()).manhattanLength(), 4)
        << view.frameGeometry().x() << "," << view.frameGeometry().y();
}

TEST_F(Screens, ViewerShowsTheAnnouncementFormattedAndSavesBytes) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 x;}}\\b Notice\\b0\\par line2}";
    vkrtest::WriteAll(tmp.Path() + "/notice.rtf", rtf);
    chk::TfrmTextView view;
    view.GetFile(tmp.Path() + "/notice.rtf", "login");
    view.show();
    EXPECT_EQ(view.redText->toPlainText(), "Notice\nline2");
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("訊息公告 - notice.rtf"));
    EXPECT_TRUE(view.redText->isReadOnly());
    view.SetViewFont(QFont("Monospace", 20));
    view.SaveReportTo(tmp.Path() + "/copy.rtf");
    EXPECT_EQ(vkrtest::ReadAll(tmp.Path() + "/copy.rtf"), rtf);
    view.hide();

    chk::TfrmTextView plain;
    plain.SetFileName(tmp.Path() + "/notice.rtf");
    plain.show();
    EXPECT_EQ(plain.windowTitle(), QString::fromUtf8("純文字編輯器"));
    EXPECT_EQ(plain.redText->toPlainText().toStdString(), rtf);
}

// Save Report and Load Report ask for the file; a cancelled pick changes nothing.
TEST_F(Screens, ViewerSaveAndLoadAskForTheFile) {
    const std::string big5 = B5("錯誤清單") + "\r\n\xF9\xFE";
    vkrtest::WriteAll(tmp.Path() + "/a.ERR", big5);
    vkrtest::WriteAll(tmp.Path() + "/b.txt", "other");
    chk::TfrmTextView view;
    view.GetFile(tmp.Path() + "/a.ERR", "");
    ui.FileAnswers = {tmp.Path() + "/saved.txt", std::nullopt, tmp.Path() + "/b.txt"};
    view.SaveReportClick();
    EXPECT_EQ(vkrtest::ReadAll(tmp.Path() + "/saved.txt"), big5);
    ASSERT_EQ(ui.FilePicks.size(), 1u);
    EXPECT_TRUE(ui.FilePicks[0].Save);
    view.LoadReportClick(); // cancelled
    EXPECT_EQ(view.Doc().Bytes(), big5);
    view.LoadReportClick();
    EXPECT_EQ(view.Doc().Bytes(), "other");
    EXPECT_EQ(view.windowTitle().toStdString(), "純文字編輯器 - " + tmp.Path() + "/b.txt");
}

// 列印 on a machine without a printer writes the list into the PDF file the
// user names; a file that cannot be written is said in a box.
TEST_F(Screens, ViewerPrintsIntoAPdfWhereThereIsNoPrinter) {
    ASSERT_TRUE(QPrinterInfo::availablePrinters().isEmpty()) << "the test machine has a printer";
    vkrtest::WriteAll(tmp.Path() + "/a.ERR", B5("統一編號錯誤 12345678") + "\r\n");
    chk::TfrmTextView view;
    view.GetFile(tmp.Path() + "/a.ERR", "");
    view.show();
    QAction* print = view.ToolBar1->findChild<QAction*>(QString::fromUtf8("列印"));
    ASSERT_NE(print, nullptr);
    const std::string pdf = tmp.Path() + "/list.pdf";
    ui.FileAnswers = {pdf, tmp.Path() + "/no/such/folder/list.pdf"};
    print->trigger();
    EXPECT_NE(vkrtest::PdfText(pdf).find("12345678"), std::string::npos);
    EXPECT_TRUE(ui.Messages.empty());
    print->trigger();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Type, mtError);
}

// The error list prints as its fixed records: landscape, each 176-byte
// record one line, a new sheet at each form feed (so page 2's head is at the
// top of printed page 2), a caption and its field's values at one x.
TEST_F(Screens, ViewerPrintsAnErrorListAsFixedColumns) {
    ASSERT_TRUE(QFontDatabase::families().contains(QString::fromUtf8("Noto Sans Mono CJK TC")))
        << "the monospaced face of the lists is not installed";
    const std::string stem = tmp.Path() + "/12345675";
    chk::TBSErrList list;
    list.Open(stem, {"12345675", "11502", "04-23456789#123",
                     B5("大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所"), B5("115年03月01日"), "7.00",
                     B5("版本日期：115年02月01日")});
    const int records = 80;
    for (int k = 1; k <= records; ++k) {
        if (list.PrintCount == 38 * list.Page_No) list.Report_Head();
        chk::TErrLine l;
        l[chk::tfFORMAT_CD] = "   21";
        l[chk::tfVAT_LOSN_X9] = "  *987654321";
        l[chk::tfSERIAL_NO_N7] = "   " + std::to_string(1000000 + k);
        l[chk::tfDATA_YYMM_X5] = "   11502";
        l[chk::tfSALE_AMT_N12] = "   11851851852";
        l[chk::elPLACE_NO_N4] = "  P" + std::to_string(k);
        list.Write(l.Record());
        ++list.PrintCount;
    }
    list.Finish();

    chk::TfrmTextView view;
    view.GetFile(stem + ".ERR", "");
    view.show();
    QAction* print = view.ToolBar1->findChild<QAction*>(QString::fromUtf8("列印"));
    ASSERT_NE(print, nullptr);
    const std::string pdf = tmp.Path() + "/list.pdf";
    ui.FileAnswers = {pdf};
    print->trigger();
    vkrtest::KeepPdf(pdf, "errlist.pdf");
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
    ASSERT_EQ(b.PageSizes.size(), 3u);
    for (auto [w, h] : b.PageSizes)
        EXPECT_GT(w, h) << "not landscape";
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});

    // "PAGE:" and its number on the third line of each printed page.
    for (int page = 1; page <= 3; ++page) {
        const auto heads = b.FindAll("PAGE:", page);
        ASSERT_EQ(heads.size(), 1u) << "page " << page;
        const vkrtest::PdfWord* title = b.Find("[VKRWR210]", page);
        ASSERT_NE(title, nullptr);
        EXPECT_LT(heads[0]->Y0 - title->Y0, 2 * (title->Y1 - title->Y0));
        EXPECT_LT(title->Y0, 10 * vkrtest::PointsPerMM + 3 * (title->Y1 - title->Y0)) << "page " << page;
        bool number = false;
        for (const vkrtest::PdfWord& w : b.OnPage(page))
            number |= w.Text == std::to_string(page) && std::abs(w.Y0 - heads[0]->Y0) < 0.5 && w.X0 > heads[0]->X1;
        EXPECT_TRUE(number) << "page " << page;
    }
    // Each record one line: its serial number, tax number, amount and
    // position on one baseline; 38 records on a page.
    const vkrtest::PdfWord* capLosn = b.Find("申報營業人", 1);
    const vkrtest::PdfWord* capAmount = b.Find("銷售金額", 1);
    ASSERT_NE(capLosn, nullptr);
    ASSERT_NE(capAmount, nullptr);
    for (int k = 1; k <= records; ++k) {
        const vkrtest::PdfWord* serial = b.Find(std::to_string(1000000 + k));
        ASSERT_NE(serial, nullptr) << k;
        EXPECT_EQ(serial->Page, (k - 1) / 38 + 1) << k;
        int onLine = 0;
        for (const vkrtest::PdfWord& w : b.OnPage(serial->Page)) {
            if (std::abs(w.Y0 - serial->Y0) > 0.5) continue;
            if (w.Text == "*987654321") {
                // the mark stands one column before the caption's first character
                EXPECT_NEAR(w.X0 + (w.X1 - w.X0) / 10, capLosn->X0, 0.3) << k;
                ++onLine;
            } else if (w.Text == "11851851852") {
                EXPECT_NEAR(w.X1, capAmount->X1, 0.3) << k;
                ++onLine;
            } else if (w.Text == "P" + std::to_string(k)) {
                ++onLine;
            }
        }
        EXPECT_EQ(onLine, 3) << "record " << k << " is not one line";
    }
}

// The announcement is shown once when the period window is displayed, not
// again when closing it activates the window once more.
TEST_F(Screens, AnnouncementOncePerDisplay) {
    vkrtest::WriteAll(tmp.Path() + "/notice.rtf", "{\\rtf1 hello}");
    chk::TWS003 w;
    w.NoticeFile = tmp.Path() + "/notice.rtf";
    int closed = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            m->close();
            ++closed;
        }
    });
    closer.start(20);
    w.show();
    // Until the announcement has come and gone (at most ten seconds), then
    // a while longer with the window activated again and again.
    QElapsedTimer clock;
    clock.start();
    while (closed == 0 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 20; ++i) {
        w.activateWindow();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_EQ(w.NoticesShown(), 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(Screens, NoticeBoxIsReusedAndKeepsItsCaption) {
    chk::PrepareDescription(B5("第一則"), B5("標題"), bkOK);
    chk::TfrmMsgForm2* first = chk::frmMsgForm2;
    EXPECT_EQ(first->BitBtn5->text(), QString::fromUtf8("確定"));
    chk::PrepareDescription(B5("第二則"), "", bkClose);
    EXPECT_EQ(chk::frmMsgForm2, first);
    EXPECT_EQ(first->windowTitle(), QString::fromUtf8("標題"));
    EXPECT_EQ(first->BitBtn5->text(), QString::fromUtf8("關閉視窗"));
    EXPECT_EQ(first->Label1->text(), QString::fromUtf8("第二則"));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Screens, AgentPickerListsChecksInvertsAndReturnsTheTypedFolder) {
    AddApplyer("12345675", B5("甲公司"), "04595257");
    AddApplyer("22099131", B5("乙公司"), "04595257");
    const std::string media = tmp.Sub("media") + "/";
    for (const char* f : {"22099131.tet", "12345675.TET", "12345678.TET"})
        vkrtest::WriteAll(media + f, "x");
    chk::TfrmSelectDB picker;
    picker.PrepareSameAgent(media, "04595257", B5("整批申報"));
    picker.rbSelectPath->setChecked(true);
    picker.FormShow();
    ASSERT_EQ(picker.clbSelectBAN->count(), 2);
    EXPECT_TRUE(picker.Panel5->isVisibleTo(&picker));
    EXPECT_EQ(picker.lbMsg->text(), QString::fromUtf8("請注意：整批申報單次可選取的家數為【50】家。"));
    EXPECT_FALSE(picker.btnOk->isEnabled());
    picker.ClickRow(1, 10); // on the check box's margin: nothing
    EXPECT_EQ(picker.SelectedCount(), 0);
    picker.ClickRow(1, 40);
    EXPECT_EQ(picker.SelectedCount(), 1);
    EXPECT_TRUE(picker.btnOk->isEnabled());
    picker.InvertAll(); // inverts, does not check all
    EXPECT_EQ(picker.ChosenRows().size(), 1u);
    EXPECT_EQ(chk::RowBan(picker.ChosenRows()[0]), "12345675");
    // A folder typed without the browse button: the list stays, the folder is returned.
    const std::string other = tmp.Sub("other") + "/";
    picker.edDir->setText(QString::fromStdString(other));
    EXPECT_EQ(picker.clbSelectBAN->count(), 2);
    EXPECT_EQ(chk::PickerResult(picker.GetDir(), picker.ChosenRows()),
              (std::vector<std::string>{other, "12345675"}));
    picker.FormClose();
    EXPECT_EQ(GetOwnerPath(2), other);

    // "..." asks for the folder and builds the list from it.
    vkrtest::WriteAll(other + "22099131.TET", "x");
    ui.FolderAnswers = {other};
    picker.PrepareSameAgent("", "04595257", "");
    picker.rbSelectPath->setChecked(true);
    picker.BrowseDir();
    ASSERT_EQ(picker.clbSelectBAN->count(), 1);
    EXPECT_EQ(picker.edDir->text().toStdString(), other);

    // A folder that does not exist says so and offers nothing.
    picker.PrepareSameAgent(tmp.Path() + "/missing/", "04595257", "");
    picker.rbSelectPath->setChecked(true);
    asked.clear();
    picker.ResetDirFiles();
    EXPECT_EQ(picker.clbSelectBAN->count(), 0);
    EXPECT_FALSE(picker.btnOk->isEnabled());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("目錄或磁碟片不存在, 無法讀取檔案列表, 請重新選擇."));
}

TEST_F(Screens, PeriodWindowRefusesEmptyAndBadMonths) {
    chk::TWS003 w;
    w.NoticeFile.clear();
    EXPECT_EQ(w.PeriodText(), chk::TWS003::DefaultPeriod());
    w.MaskEdit1->setText("");
    w.Button1Click();
    w.MaskEdit1->setText("112/13");
    w.Button1Click();
    EXPECT_EQ(w.ModalResult(), mrNone);
    EXPECT_EQ(asked, (std::vector<std::string>{B5("所屬年月不可為空白，請重新輸入！"),
                                               B5("日期輸入錯誤，請重新輸入！")}));
    w.MaskEdit1->setText("999/12");
    w.Button1Click();
    EXPECT_EQ(w.ModalResult(), mrOk);
    EXPECT_EQ(gDATAYM, "99912");
}

class MenuWindow : public Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        gVersion = "100";
    }
    void QrySen(const std::string& ban) {
        Exec("VKRWIN", "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, QRY_SEN) VALUES (:p0, 'A', '1')", {ban});
    }
};

TEST_F(MenuWindow, LayoutLabelsAndButtonsOfJobsNotBuiltAreDisabled) {
    chk::TVKRMainForm menu;
    menu.show();
    EXPECT_EQ(menu.windowTitle(), QString::fromUtf8("Teselda-審核軟體"));
    TGradBtn* b7 = menu.Button("GradBtn7");
    ASSERT_NE(b7, nullptr);
    EXPECT_EQ(b7->geometry(), QRect(353, 27, 200, 25));
    EXPECT_EQ(menu.labVersion->text(), "Version 1.00");
    EXPECT_EQ(menu.lbApplyDate->text(), QString::fromUtf8("申報年期:11204 資料所屬年月:11203"));
    for (const auto& button : chk::MenuButtons()) {
        TGradBtn* b = menu.Button(button.Name);
        EXPECT_EQ(b->isEnabled(), std::string(button.Name) == "GradBtn5") << button.Name;
        // Every caption shows whole inside its button.
        const QString text = QString::fromUtf8(button.Caption).remove('&');
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(text), b->width() - 4) << button.Name;
    }
}

// A job's button is disabled while it runs and usable again afterwards, also
// when the job raises.
TEST_F(MenuWindow, ButtonsGuardTheirJobs) {
    chk::TVKRMainForm menu;
    bool enabledWhileRunning = true;
    int runs = 0;
    chk::RegisterJob("VKR220", [&](chk::JobMarks&) {
        ++runs;
        enabledWhileRunning = menu.Button("GradBtn2")->isEnabled();
        if (runs == 2) throw Exception("bad file");
    });
    menu.show();
    ASSERT_TRUE(menu.Button("GradBtn2")->isEnabled());
    menu.Click("GradBtn2");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(enabledWhileRunning);
    EXPECT_TRUE(menu.Button("GradBtn2")->isEnabled());
    menu.Click("GradBtn2");
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(menu.Button("GradBtn2")->isEnabled());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("bad file"), std::string::npos);
}

TEST_F(MenuWindow, ReissueFollowsTheUploadWithoutRestart) {
    chk::RegisterJob("WS004", [](chk::JobMarks&) {});
    chk::RegisterJob("VKR250", [this](chk::JobMarks&) { QrySen("12345675"); });
    chk::TVKRMainForm menu;
    menu.show();
    EXPECT_FALSE(menu.Button("sb004")->isEnabled());
    menu.Click("GradBtn6");
    EXPECT_TRUE(menu.Button("sb004")->isEnabled());
}

// The buttons of windows built into the program: the payment method asks
// first, the receipt print keeps the whole window from use while it runs.
TEST_F(MenuWindow, WindowButtonsOnceTheirWindowsAreBuiltIn) {
    int payment = 0;
    bool menuEnabledDuringPrint = true;
    chk::TVKRMainForm menu;
    chk::RegisterMenuScreen(chk::maPaymentMethod, [&] { ++payment; });
    chk::RegisterMenuScreen(chk::maPrintReceipts, [&] { menuEnabledDuringPrint = menu.isEnabled(); });
    menu.show();
    EXPECT_FALSE(menu.Button("GradBtn7")->isEnabled());
    ASSERT_TRUE(menu.Button("GradBtn12")->isEnabled());
    answers = {mrCancel, mrOk};
    menu.Click("GradBtn12");
    EXPECT_EQ(payment, 0);
    menu.Click("GradBtn12");
    EXPECT_EQ(payment, 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].rfind(B5("繳稅方式登錄說明："), 0), 0u);
    menu.Click("GradBtn10");
    EXPECT_FALSE(menuEnabledDuringPrint);
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_TRUE(menu.Button("GradBtn10")->isEnabled());
}

// The menu window holds the window class the data-entry program looks for.
TEST_F(MenuWindow, ClaimsThePairsWindowClass) {
    vkr::WindowClassServer entryProgram;
    {
        chk::TVKRMainForm menu;
        ASSERT_TRUE(menu.ClaimWindowClass());
        EXPECT_FALSE(entryProgram.Claim("TVKRMainForm"));
    }
    EXPECT_TRUE(entryProgram.Claim("TVKRMainForm"));
}

TEST_F(MenuWindow, ClosingForgetsTheFingerprints) {
    {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr\\CRC", true);
        reg.WriteString("12345675", "0A0B0C0D");
    }
    chk::TVKRMainForm menu;
    menu.show();
    menu.Click("GradBtn5");
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(vkr::Registry().KeyExists("Software\\Quvo\\Vkr\\CRC"));
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
