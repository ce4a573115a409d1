// The program's windows offscreen on a fresh machine: the main window with
// its menu and flow guide, the period dialog, the pickers, the logo and the
// small dialogs, with the scripted user answering every box.

#include "MainFixture.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrUploadSettings.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "QtTestMain.h"
#include "entry/invoices/screens/VKRWS110.h"
#include "entry/invoices/screens/VKRWS120.h"
#include "entry/returns/screens/ReturnForms.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/main/screens/AskCertType.h"
#include "entry/shell/main/screens/FlowPicture.h"
#include "entry/shell/main/screens/MsgForm3.h"
#include "entry/shell/main/screens/ScreenRegistry.h"
#include "entry/shell/main/screens/VKRFLOW.h"
#include "entry/shell/main/screens/VKRLogo.h"
#include "entry/shell/main/screens/VKRMENUFM.h"
#include "entry/shell/main/screens/VKRMergeBuySale.h"
#include "entry/shell/main/screens/VKRSFILE.h"
#include "entry/shell/main/screens/VKRWS003Dlg.h"
#include "entry/shell/main/screens/VKRWS005.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowClass.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QToolButton>
#include <QRadioButton>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using vkr::B5;

namespace {

// Runs act on the next modal window once it is shown.
void OnNextModal(std::function<void(QWidget*)> act) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, poll] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            act(w);
            return;
        }
        if (++*tries < 500) QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// The version service of a test CA of its own, offering version 1250 of
// 1080301, noted for the user as the first start notes the installation's
// service; null when the certificates could not be made.
std::unique_ptr<vkrtest::TestHttpServer> StartVersionService(const std::string& certs) {
    if (!vkrtest::MakeTestCa(certs, "svc")) return nullptr;
    setenv("VKR_CA_FILE", (certs + "svc-ca.pem").c_str(), 1);
    auto server = std::make_unique<vkrtest::TestHttpServer>(
        [](const vkrtest::HttpSeen&) {
            return vkrtest::HttpReply{200, "OK", {}, "result_id=1\nvkr_ver=1250\nvkr_date=1080301\n"};
        },
        certs + "svc-server.pem", certs + "svc-server.key");
    setenv("VKR_VERSION_URL", server->Url("/vkr/vkrversion").c_str(), 1);
    setenv("VKR_MAIN_SERVER", "service.test", 1);
    vkr::Registry reg;
    reg.OpenKey("Software\\Quvo\\Vkr", true);
    reg.WriteString("ssl_ip", "service.test");
    return server;
}

void MakeExecutable(const std::string& path) {
    maintest::WriteFile(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, fs::perms::owner_all);
}


// The screen in front of the main window's children (nullptr for none).
QWidget* FrontScreen(TVKRMainForm& w) {
    QMdiSubWindow* sub = w.Mdi->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

// The open children of the main window showing a screen of that class.
int OpenOf(TVKRMainForm& w, const char* className) {
    int n = 0;
    for (QMdiSubWindow* s : w.Mdi->subWindowList())
        if (!s->widget() || std::string(s->widget()->metaObject()->className()) == className) ++n;
    return n;
}

// Lets the windows closed so far go.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The user's choice that the flow guide opens with the main window.
void ShowFlowGuideAtStart() {
    vkr::Registry reg;
    reg.OpenKey(vkr::kVkrKey, true);
    reg.WriteString("ShowWizard", "1");
}

// Shows the main window as the active one, as the user meets it.
void ShowActive(TVKRMainForm& w) {
    w.resize(1000, 700);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Settle();
}

// Types a BAN into the prompt in front and presses Return and the prompt's
// first button, as the user does.
void AnswerPrompt(const char* ban) {
    OnNextModal([ban](QWidget* m) {
        auto* edit = m->findChild<QLineEdit*>("MaskEdit1");
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(ban));
        QTest::keyClick(edit, Qt::Key_Return);
        if (m->isVisible()) m->findChild<QPushButton*>()->click();
    });
}

} // namespace

class Screens : public maintest::FreshMachine {
protected:
    void SetUp() override {
        FreshMachine::SetUp();
        vkr::RegisterBuiltScreens();
        for (const char* gen : {"V3", "V4"})
            for (const char* size : {"800", "1024"})
                vkr::DrawFlowPicture(size, gen).save(
                    QString::fromStdString(program + "VKR_" + gen + "_Flow_" + size + ".jpg"), "JPG");
        ASSERT_TRUE(vkr::MenuIni("10802"));
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        vkr::RunStartUpgrades(*dm); // as the program does at its start
        // The help texts as the installation lays them out beside the program folder.
        fs::create_directories(program + "../Help");
        for (const auto& e : fs::directory_iterator(VKR_BUILT_HELP_DIR))
            fs::copy_file(e.path(), program + "../Help/" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing);
        started.clear();
        TVKRMainForm::ProgramStarter() = [this](const std::string& p, const std::vector<std::string>& a,
                                                bool wait) {
            started.push_back(p + (wait ? " (waited)" : ""));
            for (const auto& s : a)
                started.back() += " " + s;
            return true;
        };
        gVersion = "xxxx";
    }
    void TearDown() override {
        dm.reset();
        FreshMachine::TearDown();
    }
    std::unique_ptr<TdmVKR> dm;
    std::vector<std::string> started;

    void AddTaxpayer(const char* ban, const char* name) {
        TQuery ins;
        ins.DatabaseName = "VKRCODE";
        ins.SQL.Add("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HSN_CD,"
                    " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK) VALUES (:b, :l, '1', '0', 'A', :n, 'N', 'N')");
        ins.ParamByName("b").SetAsString(ban);
        ins.ParamByName("l").SetAsString(std::string("1") + std::string(ban).substr(0, 8));
        ins.ParamByName("n").SetAsString(B5(name));
        ins.ExecSQL();
    }
    // The help texts that could not be loaded, by the boxes that said so.
    std::vector<std::string> MissingHelp() const {
        std::vector<std::string> out;
        for (const std::string& t : ui.Texts())
            if (t.find(B5("無法載入")) != std::string::npos) out.push_back(t);
        return out;
    }
    // After a screen was left: no frame of it stays, the menu works and the
    // flow guide fills the window.
    void ExpectMenuAndGuideUsable(TVKRMainForm& w, const char* className, const std::string& step) {
        Settle();
        EXPECT_EQ(OpenOf(w, className), 0) << step;
        EXPECT_TRUE(w.menuBar()->isEnabled()) << step;
        for (QAction* a : w.menuBar()->actions())
            EXPECT_TRUE(a->isEnabled()) << step << " " << a->text().toStdString();
        ASSERT_NE(frmFlow, nullptr) << step;
        auto* guide = qobject_cast<QMdiSubWindow*>(frmFlow->parentWidget());
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(frmFlow->isVisible()) << step;
        EXPECT_TRUE(guide->isMaximized()) << step;
        EXPECT_GT(frmFlow->height(), 200) << step;
    }
};

TEST_F(Screens, TheMainWindowOpensWithTheFlowGuide) {
    TVKRMainForm w;
    w.show();
    QApplication::processEvents();
    ASSERT_NE(frmFlow, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(frmFlow->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    // The maximized child's caption follows the program's, as MDI windows do.
    EXPECT_EQ(w.windowTitle().toStdString().rfind("Orvanto (Version 0.00)", 0), 0u);
    EXPECT_EQ(maintest::ReadFile(program + "Flow.ini"), "[FlowSize]\r\nsize=800\r\n");
    EXPECT_EQ(w.Panels[1]->text().toStdString(), "申報年期:10803資料所屬:10802");
    // Closing forgets the check fingerprints, so files are checked again.
    {
        vkr::Registry reg;
        reg.OpenKey(std::string(vkr::kVkrKey) + "\\CRC", true);
        reg.WriteString("12345678.TXT", "abc");
    }
    w.close();
    vkr::Registry reg;
    EXPECT_FALSE(reg.KeyExists(std::string(vkr::kVkrKey) + "\\CRC"));
}

TEST_F(Screens, EveryMenuItemAndHotAreaShowsItsScreenForTheTaxpayerAndGivesTheMenuBack) {
    const char* kBan = "12345675";
    AddTaxpayer(kBan, "甲商行");
    ShowFlowGuideAtStart();
    TVKRMainForm w;
    ShowActive(w);
    if (HasFatalFailure()) return;
    // Leaving is confirmed and a step's explanation read; every other question
    // gets the answer of a box closed.
    ui.OnMessage = [](const vkr::MessageRequest& r) {
        if (r.Text.find(B5("離開")) != std::string::npos && r.Buttons.Contains(mbYes)) return int(mrYes);
        if (r.Text.find(B5("說明：")) != std::string::npos) return int(mrOk);
        return vkr::CloseAnswer(r.Buttons);
    };
    struct Case {
        std::string name, target;
        std::function<void()> run;
    };
    std::vector<Case> cases;
    using A = vkr::MenuAction;
    for (const vkr::MenuItemDef& d : vkr::MainMenuItems()) {
        if (d.Action != A::Modal && d.Action != A::MdiOnce && d.Action != A::MdiNew) continue;
        EXPECT_EQ(w.Items[d.Name]->isEnabled(), vkr::ScreenAvailable(d.Target)) << d.Name;
        if (!w.Items[d.Name]->isEnabled()) continue;
        std::string name = d.Name;
        cases.push_back({"menu " + name, d.Target, [&w, name] { w.Items[name]->trigger(); }});
    }
    for (const vkr::HotArea& a : vkr::FlowHotAreas()) {
        using F = vkr::FlowAction;
        const std::string t = a.Target;
        if (a.Action == F::Job || a.Action == F::WaitedJob || a.Action == F::Web || t == "TWS005" ||
            t == "Close")
            continue;
        std::string name = a.Name;
        cases.push_back({"area " + name, t, [name] {
                             QWidget* area = frmFlow->Areas[name];
                             ASSERT_TRUE(area->isEnabled()) << name;
                             QTest::mouseClick(area, Qt::LeftButton);
                         }});
    }
    for (const Case& c : cases) {
        // What opens modally: the taxpayer prompt of the screen gets the BAN
        // typed and Return; the screen itself is seen and left.
        auto seen = std::make_shared<std::vector<std::string>>();
        auto done = std::make_shared<bool>(false);
        auto poll = std::make_shared<std::function<void()>>();
        const std::string target = c.target;
        *poll = [=] {
            if (*done) return;
            if (QWidget* m = QApplication::activeModalWidget()) {
                const std::string cls = m->metaObject()->className();
                if (seen->empty() || seen->back() != cls) seen->push_back(cls);
                auto* ban = m->findChild<QLineEdit*>("MaskEdit1");
                if (cls != target && ban && ban->text().trimmed().isEmpty()) {
                    ban->setFocus();
                    QTest::keyClicks(ban, QString::fromLatin1(kBan));
                    QTest::keyClick(ban, Qt::Key_Return);
                    if (m->isVisible())
                        for (QPushButton* b : m->findChildren<QPushButton*>())
                            if (b->isEnabled() && b->isVisible()) {
                                b->click();
                                break;
                            }
                } else if (auto* dlg = qobject_cast<QDialog*>(m)) {
                    dlg->reject();
                } else {
                    m->close();
                }
            }
            QTimer::singleShot(10, *poll);
        };
        QTimer::singleShot(0, *poll);
        c.run();
        Settle();
        *done = true;
        bool shown = !seen->empty() && std::find(seen->begin(), seen->end(), target) != seen->end();
        if (!shown) {
            // A child window of the main window: in front, shown, of the
            // taxpayer typed where it asks for one.
            QWidget* front = FrontScreen(w);
            ASSERT_NE(front, nullptr) << c.name;
            ASSERT_EQ(std::string(front->metaObject()->className()), target) << c.name;
            EXPECT_TRUE(front->isVisible()) << c.name;
            if (!seen->empty()) {
                bool hasBan = false;
                for (QLabel* l : front->findChildren<QLabel*>())
                    hasBan = hasBan || l->text().contains(QString::fromLatin1(kBan));
                for (QLineEdit* e : front->findChildren<QLineEdit*>())
                    hasBan = hasBan || e->text().contains(QString::fromLatin1(kBan));
                EXPECT_TRUE(hasBan) << c.name;
            }
            front->close();
            Settle();
            EXPECT_EQ(OpenOf(w, target.c_str()), 0) << c.name;
        }
        EXPECT_TRUE(w.menuBar()->isEnabled()) << c.name;
        for (QAction* a : w.menuBar()->actions())
            EXPECT_TRUE(a->isEnabled()) << c.name << " " << a->text().toStdString();
        ASSERT_NE(frmFlow, nullptr) << c.name;
        EXPECT_TRUE(frmFlow->isVisible()) << c.name;
    }
    // Every screen found its help text.
    EXPECT_EQ(MissingHelp(), std::vector<std::string>{});
    // Screens of later work are disabled; the routines of the transfers are not.
    EXPECT_TRUE(w.Items["VKRWS110"]->isEnabled());
    EXPECT_TRUE(w.Items["VKRWD160A"]->isEnabled());
    EXPECT_TRUE(w.Items["VKRWD163A"]->isEnabled());
    EXPECT_TRUE(w.Items["VKRMergeBuySale"]->isEnabled());
    EXPECT_FALSE(w.Items["N8"]->isVisible());
    // The check program's job and the receipt re-issue wait for the check program.
    EXPECT_FALSE(w.Items["VKRWD270"]->isEnabled());
    EXPECT_FALSE(w.Items["NLast"]->isEnabled());
    w.close();
}

TEST_F(Screens, EntryScreensLeftAndOpenedAgainShowTheirContentAndGiveTheMenuBack) {
    AddTaxpayer("12345675", "甲商行");
    AddTaxpayer("04595257", "乙商行");
    ShowFlowGuideAtStart();
    TVKRMainForm w;
    ShowActive(w);
    if (HasFatalFailure()) return;
    ui.DefaultAnswer = mrYes; // "是否確認離開？" and the like
    // Purchases and sales: the same taxpayer twice, then another one.
    const std::pair<const char*, const char*> entries[] = {{"VKRWS110", "TfrmVKRWS111B"},
                                                           {"VKRWS120", "TfrmVKRWS121B"}};
    for (const auto& [item, cls] : entries)
        for (const char* ban : {"12345675", "12345675", "04595257"}) {
            const std::string step = std::string(item) + " " + ban;
            AnswerPrompt(ban);
            w.Run(item);
            Settle();
            auto* form = qobject_cast<TVoucherForm*>(FrontScreen(w));
            ASSERT_NE(form, nullptr) << step;
            EXPECT_STREQ(form->metaObject()->className(), cls);
            EXPECT_TRUE(form->isVisible()) << step;
            EXPECT_EQ(form->edBAN->text().toStdString(), ban);
            EXPECT_NE(form->lbApplyer->text().toStdString().find(ban), std::string::npos) << step;
            EXPECT_EQ(OpenOf(w, cls), 1) << step;
            // No toolkit logo stands in the menu bar's corner.
            const QImage icon = w.Mdi->activeSubWindow()->windowIcon().pixmap(16).toImage();
            EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 0) << step;
            // "?" shows the screen's help text and hides it again.
            EXPECT_FALSE(form->mmHelp->isVisible());
            QTest::mouseClick(form->btnHelp, Qt::LeftButton);
            EXPECT_TRUE(form->mmHelp->isVisible()) << step;
            EXPECT_FALSE(form->mmHelp->toPlainText().isEmpty()) << step;
            QTest::mouseClick(form->btnHelp, Qt::LeftButton);
            EXPECT_FALSE(form->mmHelp->isVisible());
            QWidget* field = form->focusWidget() ? form->focusWidget() : form;
            QTest::keyClick(field, Qt::Key_F12);
            ExpectMenuAndGuideUsable(w, cls, step);
        }
    // A screen still open is brought forward with its content.
    AnswerPrompt("12345675");
    w.Run("VKRWS110");
    Settle();
    w.ShowFlow({});
    AnswerPrompt("12345675");
    w.Run("VKRWS110");
    Settle();
    auto* again = qobject_cast<TVoucherForm*>(FrontScreen(w));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->edBAN->text().toStdString(), "12345675");
    EXPECT_EQ(OpenOf(w, "TfrmVKRWS111B"), 1);
    again->close();
    ExpectMenuAndGuideUsable(w, "TfrmVKRWS111B", "purchase brought forward");
    // The taxpayer and the agent screens, each left with F12 and opened again.
    const std::pair<const char*, const char*> masters[] = {{"VKRWS101", "TFrmVKRWS101B"},
                                                           {"VKRWS171", "TfrmVKRWS171B"}};
    for (const auto& [item, cls] : masters)
        for (int round = 0; round < 2; ++round) {
            const std::string step = std::string(item) + " " + std::to_string(round);
            w.Run(item);
            Settle();
            QWidget* form = FrontScreen(w);
            ASSERT_NE(form, nullptr) << step;
            EXPECT_STREQ(form->metaObject()->className(), cls);
            EXPECT_TRUE(form->isVisible()) << step;
            EXPECT_FALSE(w.menuBar()->isEnabled()) << step; // off while the screen is open
            // The code boxes show their names beside the codes, with the whole arrow.
            for (TKDBCodeComboBox* box : form->findChildren<TKDBCodeComboBox*>()) {
                if (!box->isVisible()) continue;
                EXPECT_GE(box->NameList()->width(), box->NameList()->minimumSizeHint().width() + 20)
                    << step << " " << box->KDBDataField();
                EXPECT_LE(box->NameList()->geometry().right(), box->width()) << step;
            }
            // The user clicks into a field and presses F12.
            QLineEdit* field = nullptr;
            for (QLineEdit* e : form->findChildren<QLineEdit*>())
                if (!field && e->isVisible() && e->isEnabled()) field = e;
            ASSERT_NE(field, nullptr) << step;
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_F12);
            ExpectMenuAndGuideUsable(w, cls, step);
        }
    // The 401, 403 and 404 returns, chosen in their dialog and left with 離開.
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F1, Qt::Key_F3, Qt::Key_F4}) {
        const int round = key;
        OnNextModal([key](QWidget* m) { QTest::keyClick(m, key); });
        w.Run("VKRWS131");
        Settle();
        auto* form = qobject_cast<TReturnForm*>(FrontScreen(w));
        ASSERT_NE(form, nullptr) << round;
        EXPECT_TRUE(form->isVisible());
        const std::string cls = form->metaObject()->className();
        form->btnQuit->click();
        ExpectMenuAndGuideUsable(w, cls.c_str(), "401");
    }
    EXPECT_EQ(MissingHelp(), std::vector<std::string>{});
    w.close();
}

// While a purchase or sale entry screen is open the main menu stays off, and
// the panel keys are the screen's wherever its focus is: F12 on one of its
// buttons asks the screen's own close question and never reaches the menu's
// 離開.
TEST_F(Screens, EntryScreensKeepTheMenuOffAndTheirPanelKeysOnTheirButtons) {
    AddTaxpayer("12345675", "甲商行");
    TVKRMainForm w;
    ShowActive(w);
    if (HasFatalFailure()) return;
    const std::pair<const char*, const char*> entries[] = {{"VKRWS110", "TfrmVKRWS111B"},
                                                           {"VKRWS120", "TfrmVKRWS121B"}};
    for (const auto& [item, cls] : entries) {
        AnswerPrompt("12345675");
        w.Run(item);
        Settle();
        auto* form = qobject_cast<TVoucherForm*>(FrontScreen(w));
        ASSERT_NE(form, nullptr) << item;
        EXPECT_STREQ(form->metaObject()->className(), cls);
        for (QAction* a : w.menuBar()->actions())
            EXPECT_FALSE(a->isEnabled()) << item << " " << a->text().toStdString();
        // The sale screen's blank-invoice button keeps the focus after its click.
        QPushButton* button = form->findChild<QPushButton*>("BitBtn1");
        if (!button) {
            ui.DefaultAnswer = mrYes;
            form->close();
            Settle();
            continue;
        }
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        button->setFocus();
        ASSERT_TRUE(button->hasFocus()) << item;
        ui.Clear();
        ui.DefaultAnswer = mrCancel; // 取消 of "是否確認離開？"
        QTest::keyClick(button, Qt::Key_F12);
        Settle();
        EXPECT_TRUE(w.isVisible()) << item;
        EXPECT_EQ(OpenOf(w, cls), 1) << item;
        ASSERT_FALSE(ui.Texts().empty()) << item;
        EXPECT_EQ(ui.Texts().back(), B5("是否確認離開？")) << item;
        ui.DefaultAnswer = mrYes;
        QTest::keyClick(button, Qt::Key_F12);
        Settle();
        EXPECT_TRUE(w.isVisible()) << item;
        EXPECT_EQ(OpenOf(w, cls), 0) << item;
        for (QAction* a : w.menuBar()->actions())
            EXPECT_TRUE(a->isEnabled()) << item << " " << a->text().toStdString();
    }
}

// Closing the main window asks each open work screen its own close question
// first; 取消 of one keeps the program and every screen still open.
TEST_F(Screens, ClosingTheMainWindowAsksEachOpenScreenFirst) {
    AddTaxpayer("12345675", "甲商行");
    AddTaxpayer("04595257", "乙商行");
    TVKRMainForm w;
    ShowActive(w);
    if (HasFatalFailure()) return;
    for (const char* ban : {"12345675", "04595257"}) {
        AnswerPrompt(ban);
        w.Run("VKRWS110");
        Settle();
    }
    ASSERT_EQ(OpenOf(w, "TfrmVKRWS111B"), 2);
    for (QAction* a : w.menuBar()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Something typed and not saved on the screen in front.
    auto* front = qobject_cast<TVoucherForm*>(FrontScreen(w));
    ASSERT_NE(front, nullptr);
    QLineEdit* field = front->Edit("INVO_B_NO");
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "12345678");
    ui.Clear();
    ui.Answers = {mrCancel};
    w.Items["Exit1"]->trigger();
    Settle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(OpenOf(w, "TfrmVKRWS111B"), 2);
    EXPECT_EQ(field->text(), "12345678");
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], B5("是否確認離開？\r若有資料尚未存檔請先按新增或修改鍵存檔後再離開!"));
    // Leaving one screen: the other one still keeps the menu off.
    ui.Clear();
    ui.Answers = {mrYes};
    field->clear();
    QWidget* other = nullptr;
    for (QMdiSubWindow* sub : w.Mdi->subWindowList())
        if (sub->widget() && sub->widget() != front && qobject_cast<TVoucherForm*>(sub->widget()))
            other = sub->widget();
    ASSERT_NE(other, nullptr);
    other->close();
    Settle();
    ASSERT_EQ(OpenOf(w, "TfrmVKRWS111B"), 1);
    for (QAction* a : w.menuBar()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Yes: the program ends.
    ui.Clear();
    ui.Answers = {mrYes};
    w.close();
    Settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.Texts().size(), 1u);
}

// The help text of the taxpayer and agent screens is closed again by the
// same "?" that opened it, and their panel keys work as soon as they open.
TEST_F(Screens, TheMasterScreensHelpClosesAgainAndTheirKeysWorkAtOnce) {
    AddTaxpayer("12345675", "甲商行");
    TVKRMainForm w;
    ShowActive(w);
    if (HasFatalFailure()) return;
    const std::pair<const char*, const char*> masters[] = {{"VKRWS101", "TFrmVKRWS101B"},
                                                           {"VKRWS171", "TfrmVKRWS171B"}};
    for (const auto& [item, cls] : masters) {
        w.Run(item);
        Settle();
        QWidget* form = FrontScreen(w);
        ASSERT_NE(form, nullptr) << item;
        ASSERT_STREQ(form->metaObject()->className(), cls);
        // A field of the panel has the focus as the screen opens.
        QWidget* opened = QApplication::focusWidget();
        EXPECT_TRUE(opened && form->isAncestorOf(opened) && qobject_cast<QLineEdit*>(opened)) << item;
        QToolButton* help = nullptr;
        for (QToolButton* b : form->findChildren<QToolButton*>())
            if (b->text() == "?") help = b;
        ASSERT_NE(help, nullptr) << item;
        auto* memo = form->findChild<QPlainTextEdit*>();
        ASSERT_NE(memo, nullptr);
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_TRUE(memo->isVisible()) << item;
        EXPECT_TRUE(help->isVisible()) << item;
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_FALSE(memo->isVisible()) << item;
        // The navigator's captions ("最後一筆[Shift+F8]") and the grid's titles are read whole.
        for (TKDBBitBtn* b : form->findChildren<TKDBBitBtn*>())
            if (b->isVisible()) {
                EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 4)
                    << item << " " << b->text().toStdString();
            }
        for (TKDBGrid* g : form->findChildren<TKDBGrid*>())
            for (int c = 0; c < g->columnCount(); ++c)
                EXPECT_GE(g->columnWidth(c),
                          QFontMetrics(g->horizontalHeader()->font()).horizontalAdvance(g->horizontalHeaderItem(c)->text()))
                    << item << " " << g->horizontalHeaderItem(c)->text().toStdString();
        // F12 as the screen opened, with no field clicked: its close question.
        ui.Clear();
        ui.DefaultAnswer = mrYes;
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        QTest::keyClick(focus, Qt::Key_F12);
        Settle();
        EXPECT_EQ(OpenOf(w, cls), 0) << item;
        EXPECT_TRUE(w.isVisible()) << item;
        EXPECT_FALSE(ui.Texts().empty()) << item;
    }
}

// Where a help text is missing the screen says so in its box and opens
// without it; nothing is tried on a file without a name.
TEST_F(Screens, AMissingHelpTextIsSaidOnceAndNothingElse) {
    fs::remove_all(program + "../Help");
    static std::vector<std::string> warnings;
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings.push_back(m.toStdString()); });
    TVKRMainForm w;
    w.show();
    Settle();
    OnNextModal([](QWidget* m) { QTest::keyClick(m, Qt::Key_F1); });
    w.Run("VKRWS131");
    Settle();
    auto* form = qobject_cast<TReturnForm*>(FrontScreen(w));
    qInstallMessageHandler(previous);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(MissingHelp(), std::vector<std::string>{B5("無法載入401申報書說明檔:\"HELP_401.TXT\"")});
    for (const std::string& m : warnings)
        EXPECT_EQ(m.find("No file name specified"), std::string::npos) << m;
    ui.DefaultAnswer = mrYes;
    form->btnQuit->click();
    Settle();
    w.close();
}

TEST_F(Screens, TheFlowGuideExplainsThePaymentAndAdjustmentStepsFirst) {
    ShowFlowGuideAtStart();
    TVKRMainForm w;
    w.show();
    Settle();
    ASSERT_NE(frmFlow, nullptr);
    // The screens opened modally, each closed again; whether the other
    // adjustment table was off while one was open.
    auto opened = std::make_shared<std::vector<std::string>>();
    auto otherOff = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void()>>();
    auto stop = std::make_shared<bool>(false);
    *poll = [=] {
        if (*stop) return;
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened->push_back(dlg->metaObject()->className());
            *otherOff = frmFlow && !frmFlow->Areas["sb143B"]->isEnabled();
            dlg->reject();
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
    // The payment step: 取消 skips it, 確定 opens the payment method.
    ui.Answers = {mrCancel, mrOk};
    QTest::mouseClick(frmFlow->Areas["SpeedButton1"], Qt::LeftButton);
    Settle();
    EXPECT_TRUE(opened->empty());
    QTest::mouseClick(frmFlow->Areas["SpeedButton1"], Qt::LeftButton);
    Settle();
    EXPECT_EQ(*opened, std::vector<std::string>{"TfrmVKRWS310"});
    ASSERT_GE(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Text, vkr::PaymentStepExplanation());
    EXPECT_EQ(ui.Messages[0].Buttons, TMsgDlgButtons{mbOK} | mbCancel);
    EXPECT_TRUE(frmFlow->Areas["SpeedButton1"]->isEnabled());
    // The adjustment tables: their explanation, then the table.
    ui.Clear();
    opened->clear();
    QTest::mouseClick(frmFlow->Areas["sb143A"], Qt::LeftButton);
    Settle();
    *stop = true;
    ASSERT_FALSE(ui.Messages.empty());
    EXPECT_EQ(ui.Messages[0].Text, vkr::YearEndAdjustmentExplanation());
    EXPECT_EQ(ui.Messages[0].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(opened->size(), 1u);
    EXPECT_TRUE(*otherOff);
    EXPECT_TRUE(frmFlow->Areas["sb143B"]->isEnabled());
    w.close();
}

// The flow guide keeps its step hints; a link without an address is off and
// names its setting, one with an HTTPS address opens it; the receipt print's
// area is off while the print runs.
TEST_F(Screens, TheFlowGuideKeepsItsHintsAndTheLinksFollowTheirSettings) {
    unsetenv("VKR_PAYTAX_URL");
    setenv("VKR_EINVOICE_URL", "https://einvoice.test/", 1);
    setenv("VKR_TAX_PORTAL_URL", "http://portal.test/", 1); // not HTTPS: not opened
    ShowFlowGuideAtStart();
    static bool printAreaOff;
    printAreaOff = false;
    vkr::RegisterScreenRunner("TfrmPrintFiles", [](QWidget*, int) {
        printAreaOff = frmFlow && !frmFlow->Areas["lbPrint"]->isEnabled();
    });
    {
        TVKRMainForm w;
        ShowActive(w);
        ASSERT_NE(frmFlow, nullptr);
        for (const vkr::HotArea& a : vkr::FlowHotAreas())
            if (*a.Hint && frmFlow->Areas[a.Name]->isEnabled()) {
                EXPECT_EQ(frmFlow->Areas[a.Name]->toolTip(), QString::fromUtf8(a.Hint)) << a.Name;
            }
        EXPECT_FALSE(frmFlow->Areas["lbEBUrl"]->isEnabled());
        EXPECT_TRUE(frmFlow->Areas["lbEBUrl"]->toolTip().contains("VKR_PAYTAX_URL"));
        EXPECT_FALSE(frmFlow->Areas["lbWQNUrl"]->isEnabled());
        EXPECT_TRUE(frmFlow->Areas["lbWQNUrl"]->toolTip().contains("VKR_TAX_PORTAL_URL"));
        EXPECT_FALSE(frmFlow->Areas["lbBEXOUrl"]->isEnabled());
        EXPECT_TRUE(frmFlow->Areas["lbBEXOUrl"]->toolTip().contains("VKR_FILING_RECORD_URL"));
        EXPECT_TRUE(frmFlow->Areas["lbEINUrl"]->isEnabled());
        EXPECT_EQ(vkr::FlowWebPage("EIN", gSysDate), "https://einvoice.test/");
        QTest::mouseClick(frmFlow->Areas["lbPrint"], Qt::LeftButton);
        Settle();
        EXPECT_TRUE(printAreaOff);
        EXPECT_TRUE(frmFlow->Areas["lbPrint"]->isEnabled());
        w.close();
    }
    unsetenv("VKR_EINVOICE_URL");
    unsetenv("VKR_TAX_PORTAL_URL");
    vkr::RegisterBuiltScreens();
}

TEST_F(Screens, CheckProgramJobsStartFromTheProgramFolder) {
    MakeExecutable(program + "VKRCheck");
    TVKRMainForm w;
    ASSERT_TRUE(w.Items["VKRWD270"]->isEnabled());
    w.Run("VKRWD270");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], program + "VKRCheck VKR270 10802");
    // A waited upload leaves a receipt to re-issue: the item follows.
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, QRY_SEN) VALUES ('12345678', 'A', '1')");
    q.ExecSQL();
    for (const auto& a : vkr::FlowHotAreas())
        if (std::string(a.Name) == "sb250") w.RunFlowArea(a);
    EXPECT_EQ(started.back(), program + "VKRCheck (waited) VKR250 10802");
    EXPECT_TRUE(w.Items["NLast"]->isEnabled());
}

TEST_F(Screens, MdiOnceAndMdiEachTime) {
    int made = 0;
    auto factory = [&](QWidget*, int) {
        ++made;
        return new QWidget;
    };
    vkr::RegisterScreen("TFrmVKRWS101B", factory); // a window opened once
    vkr::RegisterScreen("TVKRWS181_f", factory);   // a new window at each click
    {
        TVKRMainForm w;
        w.show();
        QApplication::processEvents();
        size_t before = w.Mdi->subWindowList().size();
        w.Run("VKRWS101");
        w.OnceWindows["TFrmVKRWS101B"]->showNormal();
        w.Run("VKRWS101");
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(w.OnceWindows["TFrmVKRWS101B"]->isMaximized());
        w.Run("VKRWS181");
        w.Run("VKRWS181");
        EXPECT_EQ(made, 3);
        EXPECT_EQ(w.Mdi->subWindowList().size(), before + 3);
        w.close();
    }
    vkr::UnregisterScreen("TFrmVKRWS101B");
    vkr::UnregisterScreen("TVKRWS181_f");
}

// A purchase entry window of a taxpayer.
QWidget* PurchaseWindow(const char* ban) {
    auto* f = new TfrmVKRWS111B;
    f->edBAN->setText(QString::fromLatin1(ban));
    return f;
}

TEST_F(Screens, OneEntryWindowPerTaxpayer) {
    TVKRMainForm w;
    w.show();
    QMdiSubWindow* a = w.OpenMDIChildren(PurchaseWindow("12345678"));
    w.OpenMDIChildren(PurchaseWindow("87654321"));
    a->showNormal();
    EXPECT_TRUE(w.BanForm111BExist("12345678"));
    EXPECT_TRUE(a->isMaximized());
    EXPECT_EQ(w.Mdi->activeSubWindow(), a);
    EXPECT_FALSE(w.BanForm111BExist("11111111"));
    EXPECT_FALSE(w.BanForm121BExist("12345678")); // another class
    w.close();
}

TEST_F(Screens, APeriodChangeKeepsOpenScreens) {
    TVKRMainForm w;
    w.show();
    QApplication::processEvents();
    ASSERT_NE(frmFlow, nullptr);
    // 取消 of the change keeps the program, its screens and the period.
    OnNextModal([](QWidget* m) { static_cast<TWS003*>(m)->Button2->click(); });
    EXPECT_FALSE(w.ChengDB());
    EXPECT_EQ(gDATAYM, "10802");
    ASSERT_NE(frmFlow, nullptr);
    // A new period: the workspace follows, the guide stays open.
    OnNextModal([](QWidget* m) {
        auto* d = static_cast<TWS003*>(m);
        d->SetPeriodText("10804");
        d->Button1->click();
    });
    EXPECT_TRUE(w.ChengDB());
    EXPECT_EQ(gDATAYM, "10804");
    EXPECT_NE(frmFlow, nullptr);
    EXPECT_TRUE(vkr::TableFileExists(DataRoot() + "DB/10804/VKRDB1_BUYSALE.DB"));
    EXPECT_EQ(vkr::NormalizeFolder(vkr::VkrWinDatabase().Path()), DataRoot() + "DB/10804");
    w.close();
}

TEST_F(Screens, ThePeriodDialogProposesLastMonthAndRefusesBadMonths) {
    TWS003 d;
    std::string proposed;
    OnNextModal([&](QWidget*) {
        proposed = d.PeriodText();
        d.SetPeriodText("10813");
        d.Button1Click();
        EXPECT_TRUE(d.isVisible()); // still open
        d.SetPeriodText("10805");
        d.Button1Click();
    });
    EXPECT_EQ(d.exec(), 1);
    EXPECT_EQ(proposed, vkr::DefaultPeriodText(QDate::currentDate().toString("yyyyMMdd").toStdString()));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("日期輸入錯誤，請重新輸入！")});
    EXPECT_EQ(gDATAYM, "10805");
}

// A period folder whose database cannot be opened or made is said once, with
// the folder, and ends the dialog: asking for another period would meet it again.
TEST_F(Screens, ThePeriodDialogEndsOnADatabaseFolderThatCannotBeWritten) {
    fs::create_directories(DataRoot() + "DB/10806/" + vkr::kDatabaseFileName); // a folder in the file's place
    TWS003 d;
    OnNextModal([&](QWidget*) {
        d.SetPeriodText("10806");
        d.Button1Click();
    });
    EXPECT_EQ(d.exec(), 2);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find(B5("資料庫目錄")), std::string::npos) << vkr::Big5ToUtf8(ui.Texts()[0]);
    EXPECT_NE(ui.Texts()[0].find("DB/10806"), std::string::npos) << vkr::Big5ToUtf8(ui.Texts()[0]);
}

TEST_F(Screens, TheFlowGuidesAreasAtBothSizes) {
    TVKRMainForm w;
    w.show();
    QApplication::processEvents();
    w.ShowFlow("1024");
    ASSERT_NE(frmFlow, nullptr);
    EXPECT_EQ(frmFlow->Areas["sb101"]->geometry(), QRect(23, 181, 88, 45));
    EXPECT_EQ(vkr::getFlowSizeValue(), "1024");
    EXPECT_EQ(vkr::ExtractFileName(frmFlow->PictureFile).substr(7), "Flow_1024.jpg");
    w.ShowFlow("800");
    EXPECT_EQ(frmFlow->Areas["sb101"]->geometry(), QRect(19, 144, 70, 36));
    // Without the check program its steps are off; the rest follows the screens.
    EXPECT_FALSE(frmFlow->Areas["lb212R"]->isEnabled());
    EXPECT_FALSE(frmFlow->Areas["sb210"]->isEnabled());
    // and say why
    EXPECT_EQ(vkr::QStringToBig5(frmFlow->Areas["sb210"]->toolTip()), vkr::CheckProgramMissingText());
    EXPECT_NE(frmFlow->Areas["sb210"]->toolTip().indexOf(QStringLiteral("VKRCheck")), -1);
    EXPECT_TRUE(frmFlow->Areas["sb141"]->toolTip().isEmpty());
    EXPECT_TRUE(frmFlow->Areas["sb141"]->isEnabled());
    EXPECT_TRUE(frmFlow->Areas["sb005"]->isEnabled());
    EXPECT_TRUE(frmFlow->Areas["sb101"]->isEnabled());
    // A size other than the two keeps the picture and the places.
    frmFlow->PdResetFlowSize("900");
    EXPECT_EQ(frmFlow->Areas["sb101"]->geometry(), QRect(19, 144, 70, 36));
    EXPECT_EQ(vkr::getFlowSizeValue(), "900");
    w.close();
}

TEST_F(Screens, ThePickerListsTheFolderCaseBlindWithTaxpayerRows) {
    TQuery ins;
    ins.DatabaseName = "VKRCODE";
    ins.SQL.Add(
        "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, BAN_NM_X30) VALUES ('12345678', '123456789', :n)");
    ins.ParamByName("n").SetAsString(B5("甲公司"));
    ins.ExecSQL();
    maintest::WriteFile(gDefault + "12345678.TXT", "x");
    maintest::WriteFile(gDefault + "87654321.txt", "x");
    maintest::WriteFile(gDefault + "ABCDEFGH.TXT", "x");
    TfrmSelectFiles picker;
    std::vector<std::string> rows;
    OnNextModal([&](QWidget*) {
        for (int i = 0; i < picker.clbSelectBAN->count(); ++i)
            rows.push_back(picker.clbSelectBAN->item(i)->text().toStdString());
        EXPECT_FALSE(picker.btnOk->isEnabled());
        picker.clbSelectBAN->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(picker.btnOk->isEnabled());
        picker.btnOk->click();
    });
    TArrayString r = picker.SelectFiles({"*.TXT"}, B5("媒體檔匯入"));
    EXPECT_EQ(rows, (std::vector<std::string>{"   1 | 12345678 | 123456789 | 甲公司",
                                              "   2 | 87654321 |           |"}));
    EXPECT_EQ(r, (TArrayString{gDefault, "12345678"}));
    EXPECT_FALSE(picker.plPreview->isVisibleTo(&picker));
    // 全選 turns every tick over and sets the OK button once after it;
    // cancel gives nothing, also with rows checked.
    OnNextModal([&](QWidget*) {
        picker.BitBtn1->click();
        EXPECT_EQ(picker.Result(), (TArrayString{gDefault, "12345678", "87654321"}));
        EXPECT_TRUE(picker.btnOk->isEnabled());
        picker.BitBtn1->click();
        EXPECT_TRUE(picker.Result().empty());
        EXPECT_FALSE(picker.btnOk->isEnabled());
        picker.clbSelectBAN->item(1)->setCheckState(Qt::Checked);
        picker.InvertAll();
        EXPECT_EQ(picker.Result(), (TArrayString{gDefault, "12345678"}));
        EXPECT_TRUE(picker.btnOk->isEnabled());
        picker.btnCancel->click();
    });
    EXPECT_TRUE(picker.SelectFiles({"*.TXT"}, B5("進銷項資料審核")).empty());
}

TEST_F(Screens, TheBasicDataExportRunsFromTheMenuThroughTheBanPicker) {
    TQuery ins;
    ins.DatabaseName = "VKRCODE";
    ins.SQL.Add("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, BAN_NM_X30, HSN_CD) VALUES ('12345678', "
                "'123456789', 'A', 'A')");
    ins.ExecSQL();
    TVKRMainForm w;
    std::vector<std::string> rows;
    OnNextModal([&](QWidget* m) {
        auto* pick = static_cast<TfrmSelectBAN*>(m);
        for (int i = 0; i < pick->lstBan->count(); ++i)
            rows.push_back(pick->lstBan->item(i)->text().toStdString());
        pick->lstBan->item(0)->setCheckState(Qt::Checked);
        pick->btnOk->click();
    });
    w.Run("VKRWD162A");
    EXPECT_EQ(rows, std::vector<std::string>{"12345678 | 123456789 | A"});
    EXPECT_TRUE(fs::exists(gDbToTxtPath + "VKRDBT_APPLYER.DXT"));
    EXPECT_EQ(w.Panels[0]->text().toStdString(), "營業人資料轉出作業結束");
}

TEST_F(Screens, TheLogoSlidesClosesAndShowsTheNoticeOncePerDisplay) {
    int notices = 0;
    auto old = TfrmVKRLogo::NoticeViewer();
    TfrmVKRLogo::NoticeViewer() = [&](QWidget*, const std::string&) { ++notices; };
    maintest::WriteFile(program + "notice.rtf", "{\\rtf1 x\\par}");
    maintest::WriteFile(program + "readme_20190101.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    {
        TfrmVKRLogo logo;
        logo.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(notices, 1);
        logo.activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(notices, 1);
        for (int i = 0; i < 4; ++i)
            logo.Timer1Timer();
        EXPECT_EQ(logo.Shape1->x(), 380);
        EXPECT_EQ(logo.Label1->x(), 405);
        EXPECT_TRUE(logo.Shape1->geometry().contains(logo.Label1->geometry())) << "the text leaves its box";
        EXPECT_EQ(logo.Label1->text().toStdString().substr(0, 4), "2   ");
        for (int i = 0; i < 47; ++i)
            logo.Timer1Timer();
        EXPECT_FALSE(logo.isVisible());
        logo.show();
        QApplication::processEvents();
        EXPECT_EQ(notices, 2);
        logo.close();
    }
    fs::remove(program + "readme_20190101.txt");
    TfrmVKRLogo bare;
    bare.show();
    QApplication::processEvents();
    EXPECT_EQ(bare.Shape1->width(), 1);
    EXPECT_TRUE(bare.Label1->isHidden());
    bare.close();
    TfrmVKRLogo::NoticeViewer() = old;
    EXPECT_THROW(TfrmVKRLogo::ReadmeText("2018"), std::exception); // there is no readme.txt
}

TEST_F(Screens, TheVersionDialogAsksTheConfiguredService) {
    auto server = StartVersionService(root.Sub("certs") + "/");
    ASSERT_TRUE(server);
    gVersion = "1234";
    DATE_TIME = B5("版本日期：108年01月01日");
    TWS005 dlg;
    unsetenv("VKR_MAIN_SERVER");
    EXPECT_EQ(dlg.Label2->text().toStdString(), "線上最新版本：1250，版本日期：1080301");
    EXPECT_FALSE(dlg.btUpdate->isHidden());
    EXPECT_TRUE(dlg.btUpdate->isEnabled());
    EXPECT_FALSE(dlg.Label7->isHidden());
    EXPECT_EQ(dlg.result_id, "1");
    unsetenv("VKR_VERSION_URL");
    unsetenv("VKR_CA_FILE");
}

// 立即更新 in the version check offered at start-up starts the updater of the
// program folder once and ends the start: no data module, no main window.
TEST_F(Screens, TheUpdateChosenAtStartUpEndsTheStartUp) {
    auto server = StartVersionService(root.Sub("certs") + "/");
    ASSERT_TRUE(server);
    const std::string seen = root.Path() + "/updater-started";
    maintest::WriteFile(program + "Update", "#!/bin/sh\necho started >> '" + seen + "'\n");
    fs::permissions(program + "Update", fs::perms::owner_all);
    // the installed version the start reads: older than the service's, same major version
    ASSERT_TRUE(vkr::WriteVersionFile(program + "version", "1234", "1080101"));
    std::vector<std::string> order;
    int presses = 0;
    vkr::StartUpSteps s;
    s.OtherInstance = [] { return false; };
    s.SelectDB = [] { return true; };
    s.VersionOffer = [&] {
        ui.Answers = {mrYes};
        vkr::OfferVersionCheck([] { return true; },
                               [&] {
                                   TWS005 dlg;
                                   OnNextModal([&](QWidget*) {
                                       ++presses;
                                       dlg.btUpdate->click();
                                       // a second press finds the dialog gone
                                       if (dlg.isVisible() && dlg.btUpdate->isEnabled())
                                           dlg.btUpdate->click();
                                       if (dlg.isVisible())
                                           dlg.reject(); // still open: the test fails, never hangs
                                   });
                                   order.push_back("dialog " + std::to_string(dlg.exec()));
                               });
    };
    s.CreateModules = [&] { order.push_back("modules"); };
    s.Upgrades = [&] { order.push_back("upgrades"); };
    s.RunLoop = [&] {
        order.push_back("loop");
        return 0;
    };
    EXPECT_EQ(vkr::RunVkrMain(s), 0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(order, std::vector<std::string>{"dialog 1"});
    for (int i = 0; i < 500 && !fs::exists(seen); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(maintest::ReadFile(seen), "started\n");
    unsetenv("VKR_MAIN_SERVER");
    unsetenv("VKR_VERSION_URL");
    unsetenv("VKR_CA_FILE");
}

// Without a filing service noted for the user, the version check asks
// nobody and names the setting instead of blaming the network.
TEST_F(Screens, TheVersionDialogNamesTheSettingWhenNoServiceIsSet) {
    {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.DeleteValue("ssl_ip");
    }
    gVersion = "1234";
    DATE_TIME = B5("版本日期：108年01月01日");
    TWS005 dlg;
    EXPECT_EQ(vkr::QStringToBig5(dlg.Label3->text()), NoServiceHostMessage());
    EXPECT_NE(dlg.Label3->text().indexOf(QStringLiteral("MAIN_SERVER")), -1);
    EXPECT_TRUE(dlg.Label7->isHidden());
    EXPECT_TRUE(dlg.result_id.empty());
}

TEST_F(Screens, SmallDialogs) {
    TfmAskCertType cert;
    cert.HideCitizenCard(true);
    OnNextModal([&](QWidget*) {
        EXPECT_TRUE(cert.Items[0]->isChecked());
        EXPECT_FALSE(cert.Items[2]->isVisible());
        cert.Items[1]->setChecked(true);
        cert.btnOk->click();
    });
    EXPECT_EQ(cert.exec(), 2);

    TfmAskTotHead head;
    OnNextModal([&](QWidget*) {
        head.rgTotal[1]->setChecked(true);
        head.BitBtn1->click();
    });
    EXPECT_EQ(head.exec(), 7);
    OnNextModal([&](QWidget*) { head.BitBtn1->click(); });
    EXPECT_EQ(head.exec(), 7); // the last choice is kept

    TfrmMsgForm3 msg;
    msg.Prepare(B5("一般說明"), B5("注意"), bkOK);
    EXPECT_FALSE(msg.Label1->isHidden());
    EXPECT_EQ(msg.Label2->y(), 88);
    EXPECT_EQ(msg.BitBtn5->text().toStdString(), "確定");
    msg.Prepare(B5("配合國際標準"), "", bkOK);
    EXPECT_TRUE(msg.Label1->isHidden());
    EXPECT_EQ(msg.Label2->y(), 13);
    EXPECT_EQ(msg.windowTitle().toStdString(), "注意");
}

TEST_F(Screens, TheMergeScreenUsesThePickedFilesOnly) {
    std::string d = root.Sub("m") + "/";
    maintest::WriteFile(d + "1.txt", "A\r\n");
    maintest::WriteFile(d + "2.txt", "B");
    TfrmMergeBuySale f;
    f.PickSource = [&](int which) { return d + std::to_string(which) + ".txt"; };
    f.PickTarget = [&] { return d + "t.txt"; };
    f.EdtPath1->setText("typed.txt"); // typing alone picks nothing
    f.BitBtn3Click();
    EXPECT_EQ(ui.Texts().back(), B5("路徑不可為空值"));
    f.Browse(1);
    f.Browse(2);
    f.BitBtn3Click();
    EXPECT_EQ(ui.Texts().back(), B5("進銷項媒體檔合併完成"));
    EXPECT_EQ(maintest::ReadFile(d + "t.txt"), "A\r\nB\r\n");
    f.BitBtn3Click(); // the target exists now
    EXPECT_EQ(ui.Texts().back(), B5("該檔案已存在請另存新檔"));
}

class FirstStart : public maintest::FreshMachine {};

TEST_F(FirstStart, OnEmptyFoldersTheProgramComesUpWithItsFlowGuide) {
    vkr::RegisterBuiltScreens();
    for (const char* size : {"800", "1024"})
        vkr::DrawFlowPicture(size, "V4")
            .save(QString::fromStdString(program + "VKR_V4_Flow_" + size + ".jpg"), "JPG");
    maintest::WriteFile(program + "notice.rtf", "{\\rtf1 notice\\par}");
    auto oldViewer = TfrmVKRLogo::NoticeViewer();
    TfrmVKRLogo::NoticeViewer() = [](QWidget*, const std::string&) {};
    std::unique_ptr<TVKRMainForm> mainForm;
    std::unique_ptr<TdmVKR> dm;
    vkr::WindowClassServer claim;
    bool flowShown = false;
    ui.Answers = {mrNo, mrOk}; // no version check now; the recommendation box
    vkr::StartUpSteps s;
    s.OtherInstance = [&] { return vkr::ClaimOrRaise(claim); };
    s.ShowLogo = [] {
        TfrmVKRLogo logo;
        logo.showmessage();
        OnNextModal([](QWidget* m) { static_cast<QDialog*>(m)->done(1); });
        logo.exec();
    };
    s.SelectDB = [&] {
        mainForm = std::make_unique<TVKRMainForm>();
        TWS003 dlg;
        OnNextModal([&](QWidget*) {
            dlg.SetPeriodText("10802");
            dlg.Button1->click();
        });
        return dlg.exec() == 1;
    };
    s.VersionOffer = [] { vkr::OfferVersionCheck([] { return false; }, [] {}); };
    s.CreateModules = [&] {
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        vkr::InstallExceptionHandler();
    };
    s.Upgrades = [&] { vkr::RunStartUpgrades(*dm); };
    s.RunLoop = [&] {
        mainForm->show();
        QTimer::singleShot(100, [&] {
            flowShown = frmFlow != nullptr && frmFlow->isVisible();
            mainForm->close();
            QApplication::quit();
        });
        return QApplication::exec();
    };
    EXPECT_EQ(vkr::RunVkrMain(s), 0);
    EXPECT_TRUE(claim.Claimed());
    EXPECT_TRUE(flowShown);
    EXPECT_TRUE(vkr::TableFileExists(DataRoot() + "DB/10802/VKRDB1_ATBANKPAY.DB"));
    EXPECT_TRUE(vkr::TableFileExists(DataRoot() + "DB/CODE/VKRDB1_INVOWORD.DB"));
    std::string startLog = maintest::ReadFile(DataRoot() + "Log/vkrMENU.log");
    size_t at = 0;
    for (const char* step : {"Application_Open_0", "Application_Open_1", "Application_Open_2",
                             "Application_Open_3", "Application_Open_4"}) {
        size_t p = startLog.find(step, at);
        ASSERT_NE(p, std::string::npos) << step;
        at = p;
    }
    EXPECT_NE(maintest::ReadFile(gHomePath + "vkr.log").find(B5("< 建檔程式 >")), std::string::npos);
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{B5("是否檢查新版本？"), B5("建議營業人在上傳前再檢查一次。")}));
    mainForm.reset();
    dm.reset();
    TfrmVKRLogo::NoticeViewer() = oldViewer;
}

// The application object lives on main's stack, so it goes before the
// program's static objects do.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}

