/*
 * Checks the dialogs, forms, shortcuts, exception hook and fonts of the VCL layer on a real Qt
 * application. Questions are answered in one of two ways: an Answerer records the request and
 * returns a fixed result, or a QtInteraction put in force by an InteractionScope shows the real
 * box. A real box blocks in its own event loop, so the timer that presses its button is queued
 * before the call that opens it. Tests that use widgets call App() first, which builds the one
 * application object of the process.
 */
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <QApplication>
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QMessageBox>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Qt allows one application object at a time, so the first call builds it and later calls return
// the same one. It keeps referring to argc and argv, hence the statics.
QApplication* App() {
    static int argc = 1;
    static char name[] = "test_vcl";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new vkr::VclApplication(argc, argv);
    return app;
}

// Records every question and answers with a fixed result.
struct Answerer {
    // The handler captures this, so an Answerer has to stay where it is built. The answer is
    // handed back as given, whether or not the box has such a button.
    explicit Answerer(int answer) {
        ui_.OnMessage = [this, answer](const vkr::MessageRequest& r) {
            asked.push_back(r);
            return answer;
        };
    }
    std::vector<vkr::MessageRequest> asked;
    vkrtest::ScriptedInteraction ui_;
};

TEST(VclDialogs, MessageDlgPassesButtonsAndReturnsTheAnswer) {
    App();
    Answerer a(mrNo);
    EXPECT_EQ(MessageDlg(vkr::B5("您確定要刪除資料嗎?"), mtConfirmation, mbYesNo, 0), mrNo);
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0].Text, vkr::B5("您確定要刪除資料嗎?"));
    EXPECT_EQ(a.asked[0].Type, mtConfirmation);
    EXPECT_EQ(a.asked[0].Caption, vkr::B5("確認"));
    EXPECT_TRUE(a.asked[0].Buttons.Contains(mbYes));
    EXPECT_TRUE(a.asked[0].Buttons.Contains(mbNo));
    EXPECT_FALSE(a.asked[0].Buttons.Contains(mbOK));
}

TEST(VclDialogs, MessageBoxFlagsBecomeButtonsAndIcon) {
    App();
    struct Case {
        unsigned flags;
        TMsgDlgButtons buttons;
        TMsgDlgType type;
    } cases[] = {
        {MB_OK, mbOK, mtCustom},
        {MB_OKCANCEL | MB_ICONQUESTION, mbOKCancel, mtConfirmation},
        {MB_YESNO | MB_ICONINFORMATION, mbYesNo, mtInformation},
        {MB_YESNOCANCEL | MB_ICONWARNING, mbYesNoCancel, mtWarning},
        {MB_OK | MB_ICONERROR, mbOK, mtError},
    };
    for (const Case& c : cases) {
        // A fresh Answerer each round keeps asked at one entry. IDYES comes back even for a box
        // with only OK: the result is passed on, not checked against the buttons. MB_OK without an
        // icon flag is the mtCustom case.
        Answerer a(IDYES);
        EXPECT_EQ(Application.MessageBox("text", "caption", c.flags), IDYES);
        ASSERT_EQ(a.asked.size(), 1u);
        EXPECT_EQ(a.asked[0].Buttons, c.buttons) << c.flags;
        EXPECT_EQ(a.asked[0].Type, c.type) << c.flags;
        EXPECT_EQ(a.asked[0].Caption, "caption");
    }
}

TEST(VclDialogs, RealBoxAnswersWithTheButtonPressed) {
    App();
    // The Qt interaction: a real message box, answered by pressing its No button.
    vkr::QtInteraction qt;
    vkr::InteractionScope scope(qt);
    // Matches part of the text, as the label carries its key too: 否(&N). With no such button
    // nothing would close the box and MessageDlg would not return.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text().contains(QString::fromUtf8("否"))) b->click();
    });
    EXPECT_EQ(MessageDlg("Really?", mtConfirmation, mbYesNo, 0), mrNo);
}

TEST(VclDialogs, RealBoxesReadInChineseAndALoneButtonIsOk) {
    App();
    vkr::QtInteraction qt;
    vkr::InteractionScope scope(qt);
    // A lone button reads 確定 whatever it stands for but keeps its own result: mbYes alone still
    // answers mrYes.
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        std::vector<std::string> texts; // the buttons, in order
        int answer;                     // of the first button
    } cases[] = {
        {mtConfirmation, TMsgDlgButtons{mbYes} | mbNo | mbCancel, "確認", {"是(&Y)", "否(&N)", "取消"}, mrYes},
        {mtWarning, TMsgDlgButtons{mbOK} | mbCancel, "警告", {"確定", "取消"}, mrOk},
        {mtError, TMsgDlgButtons{mbYes}, "錯誤", {"確定"}, mrYes},
        {mtInformation, TMsgDlgButtons{mbAbort} | mbRetry | mbIgnore, "資訊", {"中止(&A)", "重試(&R)", "略過(&I)"},
         mrAbort},
    };
    for (const Case& c : cases) {
        std::string caption;
        std::vector<std::string> texts;
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle().toStdString();
            for (QAbstractButton* b : box->buttons())
                texts.push_back(b->text().toStdString());
            // The labels are compared sorted, so their order on the box does not count. c.texts
            // itself stays unsorted, since its first entry names the button to press.
            std::sort(texts.begin(), texts.end());
            for (QAbstractButton* b : box->buttons())
                if (b->text().toStdString() == c.texts[0]) b->click();
        });
        EXPECT_EQ(MessageDlg("?", c.type, c.buttons, 0), c.answer) << c.caption;
        std::vector<std::string> want = c.texts;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(texts, want) << c.caption;
        EXPECT_EQ(caption, c.caption);
    }
}

TEST(VclDialogs, ADialogWithoutOwnerOpensCentredOverTheActiveWindow) {
    App();
    vkr::CentreOwnerlessDialogs();
    QWidget owner;
    owner.setGeometry(300, 200, 600, 400);
    owner.show();
    QApplication::setActiveWindow(&owner);
    // Activation comes later from the window system; before it there would be no active window to
    // centre over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QDialog dlg;
    dlg.resize(200, 100);
    dlg.show();
    QApplication::processEvents();
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 4)
        << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
}

// A form or a window too large for the screen, shown while no window is
// active, opens centred on the screen and inside its free area.
TEST(VclDialogs, FormsOpenCentredOnTheScreenAndInsideIt) {
    App();
    // Windows left by other tests could be taken as the one to centre over, so none may stay
    // visible or active.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->hide();
    QApplication::setActiveWindow(nullptr);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    TForm form;
    form.resize(300, 160);
    form.show();
    QApplication::processEvents();
    EXPECT_LE((form.frameGeometry().center() - free.center()).manhattanLength(), 4)
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
    form.hide();
    QWidget big;
    // 400 wider and 300 higher than the free area, so moving it is not enough: the window has to
    // be made smaller as well, frame included.
    big.resize(free.width() + 400, free.height() + 300);
    big.show();
    QApplication::processEvents();
    EXPECT_TRUE(free.contains(big.frameGeometry())) << big.frameGeometry().width() << "x"
                                                    << big.frameGeometry().height();
    // A window its own code placed stays where it was put.
    QWidget placed;
    placed.setGeometry(free.left() + 10, free.top() + 20, 100, 50);
    placed.show();
    QApplication::processEvents();
    EXPECT_EQ(placed.geometry().topLeft(), QPoint(free.left() + 10, free.top() + 20));
}

// The wait window of a run reads in Chinese and closes before any box of the
// run, for the box's answer to be seen; the run's next step shows it again.
TEST(VclDialogs, TheWaitWindowClosesBeforeABoxOfTheRun) {
    App();
    vkr::CloseWaitWindowsUnderBoxes();
    vkr::QtInteraction qt;
    vkr::InteractionScope scope(qt);
    vkr::ProgressRequest req;
    req.Text = vkr::B5("網路申報上傳中，請稍候...");
    req.CanCancel = true;
    std::unique_ptr<vkr::IProgress> wait = vkr::UI().Progress(req);
    QProgressDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w)) dlg = p;
    ASSERT_NE(dlg, nullptr);
    QTest::qWait(600); // past the window's delay
    wait->Step(1, 0, "");
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("請稍候..."));
    auto* cancel = dlg->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
    // Starts at the failing value, as boxSeen does, so a timer that does not run cannot let the
    // test pass.
    bool waitShownUnderBox = true;
    bool boxSeen = false;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxSeen = box != nullptr;
        waitShownUnderBox = dlg->isVisible();
        if (box) box->buttons().first()->click();
    });
    ShowMessage(vkr::B5("上傳成功"));
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(waitShownUnderBox);
    // Answering the box does not bring the window back by itself; it returns with the next Step.
    EXPECT_FALSE(dlg->isVisible());
    wait->Step(2, 0, "");
    EXPECT_TRUE(dlg->isVisible());
}

TEST(VclDialogs, QtsOwnDialogsGetTheirTraditionalChineseTexts) {
    App();
    ASSERT_TRUE(vkr::LoadQtTranslations());
    // translate() returns the source text when it finds no translation, so a difference proves
    // that one is loaded without fixing its wording.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}

TEST(VclShortcuts, TextsAndKeySequences) {
    struct Case {
        TShortCut sc;
        const char* text;
        const char* seq;
    } cases[] = {
        {ShortCut(VK_F2), "F2", "F2"},
        {ShortCut(VK_F12), "F12", "F12"},
        {ShortCut(VK_F7, ssShift), "Shift+F7", "Shift+F7"},
        {ShortCut('A', ssCtrl), "Ctrl+A", "Ctrl+A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc);
        EXPECT_EQ(vkr::ToKeySequence(c.sc).toString().toStdString(), c.seq);
    }
    // 0 stands for no shortcut and gives an empty text and an empty sequence.
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_TRUE(vkr::ToKeySequence(0).isEmpty());
}

TEST(VclForms, ShowModalReturnsTheModalResult) {
    App();
    TForm form;
    QTimer::singleShot(20, [&] { form.SetModalResult(mrYes); });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_FALSE(form.isVisible());
    // Closing a modal form without a result gives mrCancel.
    QTimer::singleShot(20, [&] { form.Close(); });
    // The same form is shown a second time, so the mrYes of the first showing must not survive
    // into this one.
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(VclForms, OwnerFreesOwnedObject) {
    App();
    auto* owner = new QObject;
    // QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching freed memory.
    QPointer<QObject> owned = new QObject;
    vkr::OwnBy(owned, owner);
    delete owner;
    EXPECT_TRUE(owned.isNull());
    // An owned object freed first is no trouble for its owner.
    auto* owner2 = new QObject;
    auto* owned2 = new QObject;
    vkr::OwnBy(owned2, owner2);
    delete owned2;
    // There is no EXPECT here: if owner2 still held the freed object, this delete would free it
    // twice.
    delete owner2;
}

// An object whose event handler fails.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("boom");
        return QObject::event(e);
    }
};

TEST(VclApplicationObject, ExceptionFromAnEventHandlerReachesTheHook) {
    App();
    std::string seen;
    QObject* sender = nullptr;
    Application.OnException = [&](QObject* s, const std::exception& e) {
        seen = e.what();
        sender = s;
    };
    Thrower t;
    QEvent ev(QEvent::User);
    // sendEvent delivers at once through the application object's notify(), so the hook has run
    // when it returns.
    QCoreApplication::sendEvent(&t, &ev);
    // Application outlives this test and the hook captures its locals, so it is taken out before
    // they go.
    Application.OnException = nullptr;
    EXPECT_EQ(seen, "boom");
    EXPECT_EQ(sender, &t);
}

TEST(VclFonts, ProgramFontNamesMapToAnInstalledCjkFace) {
    App();
    for (const char* name : {"細明體", "新細明體", "標楷體"}) {
        QFont f = vkr::MakeFont(vkr::B5(name), 9);
        EXPECT_EQ(f.pointSize(), 9);
        // The face is installed (no fall-back) and holds the CJK characters.
        EXPECT_EQ(QFontInfo(f).family(), vkr::FontFamily(vkr::B5(name)))
            << name << " -> " << QFontInfo(f).family().toStdString();
        // 0x9801 is the code point of 頁.
        EXPECT_TRUE(QFontMetrics(f).inFontUcs4(0x9801)) << name;
    }
    // A name outside the mapping comes back as it is.
    EXPECT_EQ(vkr::FontFamily("Arial"), "Arial");
}

} // namespace
