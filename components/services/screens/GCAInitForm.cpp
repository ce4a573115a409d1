/*
 * Runs the certificate check as a wizard of three pages. TGCAInitDlg::Execute checks its settings
 * and builds the form, whose own Execute activates the control and shows the window modally. The
 * current step lives in steps_ alone: the buttons call Next or Prior on it, and ResetForm then
 * derives page, texts, enabled buttons and focus from the step number. The outcome of Next decides
 * whether the window stays open or ends with mrOk or mrCancel.
 */
#include "components/services/screens/GCAInitForm.h"

#include "components/services/GCADll.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Secret.h"
#include "platform/vcl/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using vkr::B5;

// Dereferences owner.GCACtrl, so the pointer must be set before the form is built;
// TGCAInitDlg::Execute tests it first.
TfrmGCACheckKey::TfrmGCACheckKey(TGCAInitDlg& owner, QWidget* parent)
    : TForm(parent), owner_(owner), steps_(*owner.GCACtrl, owner.CheckID, owner.MaxErrorPasswdCount) {
    resize(372, 112);
    auto* root = new QVBoxLayout(this);
    pgMain = new QStackedWidget(this);
    TabSheet1 = new QWidget(pgMain);
    TabSheet2 = new QWidget(pgMain);
    TabSheet3 = new QWidget(pgMain);
    {
        auto* l = new QVBoxLayout(TabSheet1);
        labMassage = new QLabel(QStringLiteral("請選擇磁碟機, 並插入憑證磁片..."), TabSheet1);
        rdoDiskA = new QRadioButton(QStringLiteral("A 磁碟機"), TabSheet1);
        rdoDiskB = new QRadioButton(QStringLiteral("B 磁碟機"), TabSheet1);
        rdoDiskA->setChecked(true);
        auto* drives = new QHBoxLayout;
        drives->addWidget(rdoDiskA);
        drives->addWidget(rdoDiskB);
        l->addWidget(labMassage);
        l->addLayout(drives);
    }
    {
        auto* l = new QVBoxLayout(TabSheet2);
        l->addWidget(new QLabel(QStringLiteral("請輸入憑證密碼..."), TabSheet2));
        edPassword = new QLineEdit(TabSheet2);
        edPassword->setEchoMode(QLineEdit::Password);
        l->addWidget(edPassword);
    }
    {
        auto* l = new QVBoxLayout(TabSheet3);
        l->addWidget(new QLabel(QStringLiteral("憑證驗對成功, 請按完成鈕結束驗對程序."), TabSheet3));
    }
    pgMain->addWidget(TabSheet1);
    pgMain->addWidget(TabSheet2);
    pgMain->addWidget(TabSheet3);
    root->addWidget(pgMain);

    auto* buttons = new QHBoxLayout;
    btnPrior = new QPushButton(QStringLiteral("上一步(&B)"), this);
    btnNext = new QPushButton(QStringLiteral("下一步(&N)"), this);
    btnClose = new QPushButton(QStringLiteral("取消"), this);
    btnNext->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { btnPriorClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    ResetForm();
}

TfrmGCACheckKey::~TfrmGCACheckKey() {
    edPassword->clear();
}

bool TfrmGCACheckKey::Execute() {
    // Starts the sequence over, so that a second Execute on the same form does not continue at the
    // step where the last one ended.
    steps_.Restart();
    try {
        // Activation comes before the window is shown; when it fails, the user gets the message
        // and no wizard.
        owner_.GCACtrl->SetActive(true);
    } catch (const Exception&) {
        MessageDlg(B5("啟動GCA功能錯誤, 可能是動態連結檔不存在或是已損毀."), mtError, mbOK, 0);
        return false;
    }
    ResetForm();
    return ShowModal() == mrOk;
}

void TfrmGCACheckKey::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // Brings the page and the focus in line with the step whenever the window is shown.
    ResetForm();
}

void TfrmGCACheckKey::ResetForm() {
    const int step = steps_.Step();
    // Steps 0 and 1 share the drive page and differ only in the message, step 2 asks for the
    // password, and other steps show the closing page.
    pgMain->setCurrentWidget(step <= 1 ? TabSheet1 : step == 2 ? TabSheet2 : TabSheet3);
    if (step == 0) labMassage->setText(QStringLiteral("請選擇磁碟機, 並插入憑證磁片..."));
    if (step == 1) labMassage->setText(QStringLiteral("請選擇磁碟機, 並插入私秘金鑰磁片..."));
    btnPrior->setEnabled(step == 1 || step == 2);
    btnNext->setEnabled(true);
    btnNext->setText(step == 3 ? QStringLiteral("完成") : QStringLiteral("下一步(&N)"));
    // On the closing page only the finish button remains: both going back and cancelling are
    // disabled.
    btnClose->setEnabled(step != 3);
    if (step <= 1)
        rdoDiskA->setFocus();
    else if (step == 2)
        edPassword->setFocus();
    else
        btnNext->setFocus();
}

void TfrmGCACheckKey::btnNextClick() {
    using Outcome = vkr::GCACheckKeySteps::Outcome;
    // The password is read and passed at every step, whatever page is showing.
    std::string password = vkr::QStringToBig5(edPassword->text());
    auto r = steps_.Next(rdoDiskA->isChecked() ? 'A' : 'B', password);
    // The local copy is wiped before a message box can open and keep this method waiting for the
    // user.
    vkr::Wipe(password);
    // Staying on the password step means it has to be typed again, so the field starts empty.
    if (r.Kind == Outcome::Stay && steps_.Step() == 2) edPassword->clear();
    if (r.Kind == Outcome::Cancel) edPassword->clear();
    // The message appears while the wizard is still open, before the result below ends it or the
    // page is rebuilt.
    if (!r.Message.empty()) MessageDlg(r.Message, mtError, mbOK, 0);
    switch (r.Kind) {
    case Outcome::Finish:
        SetModalResult(mrOk);
        return;
    case Outcome::Cancel:
        SetModalResult(mrCancel);
        return;
    default:
        // The step may have moved or stayed; in both cases the controls are derived from it anew.
        ResetForm();
    }
}

void TfrmGCACheckKey::btnPriorClick() {
    steps_.Prior();
    ResetForm();
}

void TfrmGCACheckKey::btnCloseClick() {
    SetModalResult(mrCancel);
}

TGCAInitDlg::TGCAInitDlg() : Font(QStringLiteral("細明體")) {
    Font.setPixelSize(16);
}

bool TGCAInitDlg::Execute() {
    // This test guards the form's constructor, which uses the control without checking it.
    if (!GCACtrl) {
        MessageDlg(B5("請先指定GCACtrl屬性!"), mtError, mbOK, 0);
        return false;
    }
    TfrmGCACheckKey form(*this);
    // An empty Title selects the built-in caption; otherwise the text is converted from Big5.
    form.setWindowTitle(Title.empty() ? QStringLiteral("GCA 憑證檢查") : vkr::Big5ToQString(Title));
    form.setFont(Font);
    return form.Execute();
}
