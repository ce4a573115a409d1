/*
 * Lets the user pick a source folder and one of two basic-data files, then imports that file from
 * the folder. The folder controls come from the FolderChoice base and are filled each time the
 * dialog is shown. A run resolves the folder, blocks both buttons while the import works, and
 * closes the dialog, which stores the folder text on the way out.
 */
#include "entry/invoices/screens/VKRWS161.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "entry/invoices/VKRWD162.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QString Q(const char* utf8) {
    return vkr::Big5ToQString(vkr::B5(utf8));
}
} // namespace

TFrmVKRWS161::TFrmVKRWS161(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q("(VKRWS161)基本資料轉入作業"));
    auto* grid = new QGridLayout(this);
    AddFolderChoice(this, grid, 0, vkr::B5("請選擇轉入之媒體檔預定存放路徑!"));
    auto* kind = new QGroupBox(this);
    auto* kindLayout = new QVBoxLayout(kind);
    // Radio buttons exclude each other among siblings of one parent, so making these two children
    // of the group box keeps their choice apart from radio buttons placed elsewhere.
    rbApplyer = new QRadioButton(Q("轉入營業人基本資料"), kind);
    rbAgent = new QRadioButton(Q("轉入代理人基本資料"), kind);
    rbApplyer->setChecked(true);
    kindLayout->addWidget(rbApplyer);
    kindLayout->addWidget(rbAgent);
    grid->addWidget(kind, 3, 0, 1, 3);
    BtnRUN = new QPushButton(Q("執行"), this);
    btnCancel = new QPushButton(Q("離開"), this);
    grid->addWidget(BtnRUN, 4, 1);
    grid->addWidget(btnCancel, 4, 2);
    RadioGroup1Click();

    connect(EdtPath, &QLineEdit::editingFinished, this, [this] {
        // A path field left empty falls back to the default folder, so leaving the field does not
        // keep an empty custom folder.
        if (EdtPath->text().isEmpty()) EdtPath->setText(QString::fromStdString(gDbToTxtPath));
    });
    connect(BtnRUN, &QPushButton::clicked, this, [this] {
        BtnRUNClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

void TFrmVKRWS161::showEvent(QShowEvent* e) {
    FillFolderChoice(GetOwnerPath(iPIndex), gDbToTxtPath);
    QDialog::showEvent(e);
}

void TFrmVKRWS161::done(int r) {
    SetOwnerPath(EdtPath->text().toStdString(), 1);
    QDialog::done(r);
}

void TFrmVKRWS161::RadioGroup1Click() {
    ShowFolderChoice();
}

std::string TFrmVKRWS161::GetDir() const {
    return ChosenFolder(gDbToTxtPath);
}

bool TFrmVKRWS161::BtnRUNClick() {
    const std::string dir = GetDir();
    if (dir.empty()) {
        MessageDlgCaption(vkr::B5("[存放路徑] 錯誤 !"), vkr::B5("錯誤訊息"), mtWarning, mbOK);
        return false;
    }
    BtnRUN->setEnabled(false);
    btnCancel->setEnabled(false);
    // The destructor turns the buttons back on however the function is left, also by an exception.
    // The return value is computed first, so both stay disabled for the whole import. The
    // empty-folder exit above comes before the disabling and needs no restore.
    struct Restore {
        TFrmVKRWS161* f;
        ~Restore() {
            f->BtnRUN->setEnabled(true);
            f->btnCancel->setEnabled(true);
        }
    } restore{this};
    return rbApplyer->isChecked() ? vkr::TranApplyerData(dir) : vkr::TranAgentData(dir);
}
