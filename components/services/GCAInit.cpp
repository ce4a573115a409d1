#include "components/services/GCAInit.h"

#include "components/services/GCADll.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using vkr::B5;

namespace vkr {

std::string DiskDriveRoot(char drive) {
    const bool a = drive == 'A' || drive == 'a';
    std::string root = GetEnv(a ? "VKR_DRIVE_A" : "VKR_DRIVE_B");
    if (root.empty()) root = a ? "/media/floppy0/" : "/media/floppy1/";
    return IncludeTrailingSeparator(NativePath(root));
}

std::string FirstFileWithExtension(const std::string& folder, const std::string& ext) {
    std::error_code ec;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string want = lower(ext);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (lower(it->path().extension().string()) == want) return it->path().string();
    }
    return {};
}

GCACheckKeySteps::GCACheckKeySteps(TGCACtrl& ctrl, std::string checkId, int maxErrorPasswdCount)
    : ctrl_(ctrl), checkId_(std::move(checkId)), maxErrors_(maxErrorPasswdCount) {}

void GCACheckKeySteps::Restart() {
    step_ = 0;
    attempts_ = 1;
}

GCACheckKeySteps::Result GCACheckKeySteps::StartOver(const std::string& message) {
    Restart();
    return {Outcome::StartOver, message};
}

void GCACheckKeySteps::Prior() {
    if (step_ == 1 || step_ == 2) --step_;
}

GCACheckKeySteps::Result GCACheckKeySteps::Next(char drive, const std::string& password) {
    switch (step_) {
    case 0:
    case 1: {
        const bool cert = step_ == 0;
        // Files on the diskette are named by the file system; the buffers
        // take Big5 names.
        std::string file = FirstFileWithExtension(DiskDriveRoot(drive), cert ? ".cer" : ".pvk");
        if (file.empty())
            return {Outcome::Stay, B5(cert ? "本磁片不是憑證磁片." : "本磁片不是私秘金鑰磁片.")};
        try {
            (cert ? ctrl_.Cert() : ctrl_.Pvk()).LoadFromFile(Utf8ToBig5(file));
        } catch (const Exception& e) {
            return {Outcome::Stay, e.Message()};
        }
        ++step_;
        return {Outcome::Advance, {}};
    }
    case 2: {
        ctrl_.SetPassword(password);
        if (!ctrl_.VerifyKeypair()) {
            switch (ctrl_.ErrorNo()) {
            case 21:
                return StartOver(B5("憑證過期, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
            case 29:
                return StartOver(
                    B5("憑證資料與私秘金鑰不成對, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
            case 31:
                return StartOver(B5("憑證資料錯誤, 請檢查憑證磁片是否正確, 並重新輸入憑證資料."));
            default:
                break;
            }
            const std::string msg = B5("密碼錯誤, 請重新輸入正確密碼.");
            if (attempts_ < maxErrors_) {
                ++attempts_;
                return {Outcome::Stay, msg};
            }
            return {Outcome::Cancel, msg};
        }
        if (!ctrl_.GetCertInfo())
            return StartOver(
                B5("取得憑證使用者資料失敗, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
        if (!checkId_.empty() && checkId_ != ctrl_.ID())
            return StartOver(B5("此憑證登錄之使用者為") + ctrl_.CommonName() +
                             B5(", 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
        step_ = 3;
        return {Outcome::Advance, {}};
    }
    default:
        return {Outcome::Finish, {}};
    }
}

} // namespace vkr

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
    steps_.Restart();
    try {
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
    ResetForm();
}

void TfrmGCACheckKey::ResetForm() {
    const int step = steps_.Step();
    pgMain->setCurrentWidget(step <= 1 ? TabSheet1 : step == 2 ? TabSheet2 : TabSheet3);
    if (step == 0) labMassage->setText(QStringLiteral("請選擇磁碟機, 並插入憑證磁片..."));
    if (step == 1) labMassage->setText(QStringLiteral("請選擇磁碟機, 並插入私秘金鑰磁片..."));
    btnPrior->setEnabled(step == 1 || step == 2);
    btnNext->setEnabled(true);
    btnNext->setText(step == 3 ? QStringLiteral("完成") : QStringLiteral("下一步(&N)"));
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
    std::string password = vkr::QStringToBig5(edPassword->text());
    auto r = steps_.Next(rdoDiskA->isChecked() ? 'A' : 'B', password);
    vkr::WipeText(password);
    if (r.Kind == Outcome::Stay && steps_.Step() == 2) edPassword->clear();
    if (r.Kind == Outcome::Cancel) edPassword->clear();
    if (!r.Message.empty()) MessageDlg(r.Message, mtError, mbOK, 0);
    switch (r.Kind) {
    case Outcome::Finish:
        SetModalResult(mrOk);
        return;
    case Outcome::Cancel:
        SetModalResult(mrCancel);
        return;
    default:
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
    if (!GCACtrl) {
        MessageDlg(B5("請先指定GCACtrl屬性!"), mtError, mbOK, 0);
        return false;
    }
    TfrmGCACheckKey form(*this);
    form.setWindowTitle(Title.empty() ? QStringLiteral("GCA 憑證檢查") : vkr::Big5ToQString(Title));
    form.setFont(Font);
    return form.Execute();
}
