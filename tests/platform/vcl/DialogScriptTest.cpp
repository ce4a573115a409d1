// The dialog script of a scripted run: the program's own modal dialogs are
// answered on their real widgets, step by step, and recorded; a dialog
// without a block, or whose step finds nothing, is closed and recorded.
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QApplication* App() {
    static int argc = 1;
    static char name[] = "test_vcl_dialog_script";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new vkr::VclApplication(argc, argv);
    return app;
}

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A picker as the programs build them: a folder edit after its label, a
// password edit, a choice, a kind list, rows to check, and 確定 enabled
// only once a row is checked.
class Picker : public QDialog {
    Q_OBJECT
public:
    Picker() {
        setWindowTitle(U("選擇檔案"));
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(new QLineEdit(this)); // an edit before the label
        lay->addWidget(new QLabel(U("目錄："), this));
        folder = new QLineEdit(this);
        lay->addWidget(folder);
        password = new QLineEdit(this);
        password->setEchoMode(QLineEdit::Password);
        lay->addWidget(password);
        hidden = new QLineEdit(this);
        hidden->hide();
        lay->addWidget(hidden);
        mine = new QRadioButton(U("系統預設目錄"), this);
        other = new QRadioButton(U("自訂目錄(&C)"), this);
        mine->setChecked(true);
        lay->addWidget(mine);
        lay->addWidget(other);
        kind = new QComboBox(this);
        kind->addItems({U("帳號密碼"), U("工商憑證")});
        lay->addWidget(kind);
        preview = new QCheckBox(U("預覽錯誤清單"), this);
        preview->setChecked(true);
        lay->addWidget(preview);
        rows = new QListWidget(this);
        for (const char* r : {"  1 | 10000004 | 測試公司", "  2 | 12345678 | 另一家"}) {
            auto* it = new QListWidgetItem(U(r), rows);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        lay->addWidget(rows);
        ok = new QPushButton(U("確定"), this);
        ok->setEnabled(false);
        lay->addWidget(ok);
        connect(rows, &QListWidget::itemChanged, this, [this] {
            ok->setEnabled(rows->item(0)->checkState() == Qt::Checked || rows->item(1)->checkState() == Qt::Checked);
        });
        connect(folder, &QLineEdit::editingFinished, this, [this] { finished = folder->text(); });
        connect(kind, &QComboBox::activated, this, [this](int i) { activated = i; });
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    QLineEdit *folder, *password, *hidden;
    QRadioButton *mine, *other;
    QComboBox* kind;
    QCheckBox* preview;
    QListWidget* rows;
    QPushButton* ok;
    QString finished;
    int activated = -1;
};

// A question whose only way out is its own button.
class NoEscape : public QDialog {
    Q_OBJECT
protected:
    void reject() override {}
};

// A work screen as the data-entry program shows them inside its main
// window: an entry field, the panel key F2 (wherever the focus is inside
// the screen) that saves what was typed, and 離開.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(std::vector<QString>& saved) : saved_(saved) {
        setWindowTitle(U("銷項資料登錄"));
        auto* lay = new QVBoxLayout(this);
        lay->addWidget(new QLabel(U("發票號碼"), this));
        number = new QLineEdit(this);
        lay->addWidget(number);
        auto* leave = new QPushButton(U("離開(&Q)"), this);
        lay->addWidget(leave);
        connect(leave, &QPushButton::clicked, this, &QWidget::close);
        number->setFocus();
    }
    QLineEdit* number;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_F2)
            saved_.push_back(number->text());
        else
            QWidget::keyPressEvent(e);
    }

private:
    std::vector<QString>& saved_;
};

// The main window: a menu whose item opens a new screen inside it, a
// disabled item and 離開.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::vector<QString>& saved) {
        setWindowTitle(U("建檔程式"));
        auto* mdi = new QMdiArea(this);
        setCentralWidget(mdi);
        QMenu* data = menuBar()->addMenu(U("申報資料作業(&B)"));
        QMenu* entry = data->addMenu(U("進、銷項資料建檔(&A)"));
        connect(entry->addAction(U("銷項資料登錄作業")), &QAction::triggered, this, [this, mdi, &saved] {
            auto* screen = new Screen(saved);
            screen->setAttribute(Qt::WA_DeleteOnClose);
            QMdiSubWindow* sub = mdi->addSubWindow(screen);
            connect(screen, &QObject::destroyed, sub, &QObject::deleteLater);
            sub->show();
            ++opened;
        });
        entry->addAction(U("進項資料登錄作業"))->setEnabled(false);
        connect(data->addAction(U("離開(&Q)")), &QAction::triggered, this, &QWidget::close);
    }
    int opened = 0;
};

// Runs the event loop until the window is closed, ten seconds at most (a
// block that never ends fails the test, not the run).
void RunUntilClosed(const QWidget& window) {
    QElapsedTimer clock;
    clock.start();
    while (window.isVisible() && clock.elapsed() < 10000) {
        QEventLoop turn;
        QTimer::singleShot(20, &turn, &QEventLoop::quit);
        turn.exec();
    }
}

class DialogScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        record = tmp.Path() + "/record.txt";
        script = tmp.Path() + "/dialogs.txt";
        setenv("VKR_TEST_INTERACTION", record.c_str(), 1);
        setenv("VKR_TEST_DIALOGS", script.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VKR_TEST_INTERACTION");
        unsetenv("VKR_TEST_DIALOGS");
    }
    std::unique_ptr<vkr::IInteraction> Start(const std::string& text) {
        vkrtest::WriteAll(script, text);
        bool scripted = false;
        auto ui = vkr::ProgramInteraction(scripted);
        EXPECT_TRUE(scripted);
        return ui;
    }
    std::string Record() { return vkrtest::ReadAll(record); }

    vkrtest::TempFolder tmp{"vkr-dlgscript"};
    std::string record, script;
};

TEST_F(DialogScriptTest, TheStepsAreAppliedToTheShownDialogAndRecorded) {
    auto ui = Start("# the picker\n"
                    "[Picker]\n"
                    "choose 自訂目錄\n"
                    "type after 目錄： /home/me/media files\n"
                    "type 3 s3cret\n"
                    "choose 工商憑證\n"
                    "uncheck 預覽錯誤清單\n"
                    "check 12345678\n"
                    "click 確定\n");
    Picker p;
    ASSERT_EQ(p.exec(), QDialog::Accepted) << Record();
    EXPECT_TRUE(p.other->isChecked());
    EXPECT_EQ(p.folder->text(), U("/home/me/media files"));
    EXPECT_EQ(p.finished, U("/home/me/media files")); // as when the user leaves the edit
    EXPECT_EQ(p.password->text(), U("s3cret"));        // the 3rd visible edit; the hidden one is not counted
    EXPECT_EQ(p.kind->currentIndex(), 1);
    EXPECT_EQ(p.activated, 1);
    EXPECT_FALSE(p.preview->isChecked());
    EXPECT_EQ(p.rows->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(p.rows->item(1)->checkState(), Qt::Checked);
    const std::string r = Record();
    EXPECT_NE(r.find("[dialog] Picker 選擇檔案: choose 自訂目錄\n"), std::string::npos) << r;
    EXPECT_NE(r.find("[dialog] Picker 選擇檔案: click 確定\n"), std::string::npos) << r;
    EXPECT_NE(r.find("type 3 ***\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("s3cret"), std::string::npos) << r;
}

// Each showing takes the next block that names the dialog, by class or by
// title; a dialog with none left is closed, even one that refuses Escape,
// and so is a modal form.
TEST_F(DialogScriptTest, BlocksAreTakenInTurnAndAnUnscriptedDialogIsClosed) {
    auto ui = Start("[選擇檔案]\ncheck 10000004\nclick 確定\n"
                    "[Picker]\ncheck 12345678\nclick 確定\n");
    {
        Picker first;
        ASSERT_EQ(first.exec(), QDialog::Accepted);
        EXPECT_EQ(first.rows->item(0)->checkState(), Qt::Checked);
        Picker second;
        ASSERT_EQ(second.exec(), QDialog::Accepted);
        EXPECT_EQ(second.rows->item(1)->checkState(), Qt::Checked);
        Picker third;
        EXPECT_EQ(third.exec(), QDialog::Rejected);
    }
    NoEscape question;
    question.setWindowTitle(U("營業稅上傳作業"));
    EXPECT_EQ(question.exec(), QDialog::Rejected);
    TForm form;
    EXPECT_EQ(form.ShowModal(), mrCancel);
    const std::string r = Record();
    EXPECT_NE(r.find("[dialog] Picker 選擇檔案: no script, closed\n"), std::string::npos) << r;
    EXPECT_NE(r.find("[dialog] NoEscape 營業稅上傳作業: no script, closed\n"), std::string::npos) << r;
    EXPECT_NE(r.find("[dialog] TForm : no script, closed\n"), std::string::npos) << r;
}

// A program that shows the same dialog again as soon as it closes (asking
// until the answer will do) meets each showing with the next block; the
// steps of the first showing do not reach the second.
TEST_F(DialogScriptTest, TheSameDialogShownAgainTakesTheNextBlock) {
    auto ui = Start("[Picker]\ncheck 10000004\nclick 確定\n"
                    "[Picker]\nuncheck 10000004\ncheck 12345678\nclick 確定\n");
    Picker p;
    std::vector<int> results;
    for (int i = 0; i < 2; ++i) results.push_back(p.exec());
    EXPECT_EQ(results, (std::vector<int>{QDialog::Accepted, QDialog::Accepted})) << Record();
    EXPECT_EQ(p.rows->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(p.rows->item(1)->checkState(), Qt::Checked);
    const std::string r = Record();
    EXPECT_EQ(r.find("closed"), std::string::npos) << r;
    EXPECT_NE(r.find("[dialog] Picker 選擇檔案: uncheck 10000004\n"), std::string::npos) << r;
}

// A script file named but not readable is said once in the record; its
// dialogs are then closed as unscripted.
TEST_F(DialogScriptTest, AnUnreadableScriptFileIsRecorded) {
    for (const std::string& named : {tmp.Path() + "/missing.txt", tmp.Path()}) {
        setenv("VKR_TEST_DIALOGS", named.c_str(), 1);
        std::remove(record.c_str());
        bool scripted = false;
        auto ui = vkr::ProgramInteraction(scripted);
        Picker p;
        EXPECT_EQ(p.exec(), QDialog::Rejected);
        EXPECT_EQ(Record(), "[dialog] the dialog script " + named + " could not be read\n"
                                "[dialog] Picker 選擇檔案: no script, closed\n");
    }
}

// A step the dialog cannot take (a disabled button, a row that is not
// there, a step it does not know) closes it, saying which; so does a block
// that leaves it open.
TEST_F(DialogScriptTest, AStepThatCannotBeTakenClosesTheDialog) {
    struct Case {
        const char* block;
        const char* recorded;
    } cases[] = {
        {"click 確定\n", "not enabled: click 確定, closed"},
        {"check 99999999\n", "not found: check 99999999, closed"},
        {"type 9 x\n", "not found: type 9 x, closed"},
        {"press 確定\n", "unknown step: press 確定, closed"},
        {"check 10000004\n", "left open by its script, closed"},
    };
    for (const Case& c : cases) {
        auto ui = Start(std::string("[Picker]\n") + c.block);
        Picker p;
        EXPECT_EQ(p.exec(), QDialog::Rejected) << c.block;
        EXPECT_NE(Record().find(std::string("[dialog] Picker 選擇檔案: ") + c.recorded + "\n"), std::string::npos)
            << c.block << Record();
    }
}
// The main window's menu is reached by its captions; the step after the one
// that opened a screen waits until that screen's block is done (here: the
// screen closed by its 離開), and the panel key reaches the screen through
// its focused field. A second screen whose step finds nothing is closed and
// the main window's block goes on; a disabled item is refused and ends the
// main window's block, which closes the main window.
TEST_F(DialogScriptTest, TheMainWindowsMenuAndItsScreensAreKeyedInTurn) {
    auto ui = Start("[MainWindow]\n"
                    "menu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n"
                    "menu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n"
                    "menu 申報資料作業/進、銷項資料建檔/進項資料登錄作業\n"
                    "menu 申報資料作業/離開\n"
                    "[銷項資料登錄]\n"
                    "type after 發票號碼 QA12345600\n"
                    "key F2\n"
                    "type 1 QA12345601\n"
                    "key F2\n"
                    "click 離開\n"
                    "[Screen]\n"
                    "type 1 QA12345602\n"
                    "click 存檔\n"
                    "key F2\n");
    std::vector<QString> saved;
    {
        MainWindow main(saved);
        main.show();
        RunUntilClosed(main);
        EXPECT_FALSE(main.isVisible()) << Record();
        EXPECT_EQ(main.opened, 2);
    }
    EXPECT_EQ(saved, (std::vector<QString>{U("QA12345600"), U("QA12345601")})) << Record();
    const std::string r = Record();
    const std::vector<std::string> order = {
        "[dialog] MainWindow 建檔程式: menu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n",
        "[dialog] Screen 銷項資料登錄: type after 發票號碼 QA12345600\n",
        "[dialog] Screen 銷項資料登錄: key F2\n",
        "[dialog] Screen 銷項資料登錄: click 離開\n",
        "[dialog] MainWindow 建檔程式: menu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n",
        "[dialog] Screen 銷項資料登錄: type 1 QA12345602\n",
        "[dialog] Screen 銷項資料登錄: not found: click 存檔, closed\n",
        "[dialog] MainWindow 建檔程式: not enabled: menu 申報資料作業/進、銷項資料建檔/進項資料登錄作業, closed\n"};
    std::size_t at = 0;
    for (const std::string& line : order) {
        const std::size_t found = r.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r;
        at = found + line.size();
    }
    EXPECT_EQ(r.find("menu 申報資料作業/離開"), std::string::npos) << r;
}

// A main window whose block is done is closed, so that the program ends; one
// that no block names is left alone.
TEST_F(DialogScriptTest, AMainWindowItsBlockLeavesOpenIsClosed) {
    auto ui = Start("[MainWindow]\nmenu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n"
                    "[Screen]\ntype 1 QA12345600\n");
    std::vector<QString> saved;
    MainWindow main(saved);
    main.show();
    RunUntilClosed(main);
    EXPECT_FALSE(main.isVisible()) << Record();
    EXPECT_NE(Record().find("[dialog] MainWindow 建檔程式: left open by its script, closed\n"), std::string::npos)
        << Record();
    MainWindow unnamed(saved);
    unnamed.setWindowTitle(U("另一個"));
    unnamed.show();
    QEventLoop turn;
    QTimer::singleShot(100, &turn, &QEventLoop::quit);
    turn.exec();
    EXPECT_TRUE(unnamed.isVisible());
}

// A box block answers every box of its words that has its button, each time
// it comes; a box without the button, or of other words, takes the next
// answer of the list.
TEST_F(DialogScriptTest, ABoxBlockAnswersEveryBoxOfItsWords) {
    setenv("VKR_TEST_ANSWERS", "2", 1);
    auto ui = Start("[box 是否由進銷資料統計帶回]\nanswer Yes\n[box 是否刪除]\nanswer Retry\n");
    unsetenv("VKR_TEST_ANSWERS");
    vkr::MessageRequest bring{vkr::B5("本期是否由進銷資料統計帶回？"), "", mtConfirmation, mbYes | mbNo};
    EXPECT_EQ(ui->Message(bring), mrYes);
    EXPECT_EQ(ui->Message(bring), mrYes);
    vkr::MessageRequest remove{vkr::B5("是否刪除此筆資料？"), "", mtConfirmation, TMsgDlgButtons{mbYes} | mbCancel};
    EXPECT_EQ(ui->Message(remove), mrCancel); // from the list: the box has no Retry
    vkr::MessageRequest saved{vkr::B5("存檔成功"), "", mtInformation, mbOK};
    EXPECT_EQ(ui->Message(saved), mrOk); // the list used up: as closing the box
    const std::string r = Record();
    EXPECT_EQ(r, "本期是否由進銷資料統計帶回？\n[dialog] box 是否由進銷資料統計帶回: answer Yes\n"
                 "本期是否由進銷資料統計帶回？\n[dialog] box 是否由進銷資料統計帶回: answer Yes\n"
                 "是否刪除此筆資料？\n存檔成功\n");
}

// Without the scripted interaction nothing watches the dialogs.
TEST_F(DialogScriptTest, OnlyAScriptedRunIsAnswered) {
    unsetenv("VKR_TEST_INTERACTION");
    vkrtest::WriteAll(script, "[Picker]\ncheck 10000004\nclick 確定\n");
    bool scripted = true;
    auto ui = vkr::ProgramInteraction(scripted);
    EXPECT_FALSE(scripted);
    Picker p;
    p.setWindowModality(Qt::ApplicationModal);
    p.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(p.rows->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(p.isVisible());
}

} // namespace

#include "DialogScriptTest.moc"
