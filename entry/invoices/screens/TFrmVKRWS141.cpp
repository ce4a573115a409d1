/*
 * Dialog that collects a BAN, a target folder and up to three kinds of data and hands them to
 * vkr::RunMediaExport. The folder is kept per iPIndex: read when the dialog is shown, stored in
 * done. The run button closes the dialog through accept when BtnRUNClick returns true, while the
 * other button sets the file-wide GblClose and goes through closeEvent.
 */
#include "entry/invoices/screens/TFrmVKRWS141.h"
#include "entry/shell/StatusBar.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// --- the export screen --------------------------------------------------------

namespace {
// Set by a run or by "離開"; the screen does not close before.
bool GblClose = false;

QString Q(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}
} // namespace

TFrmVKRWS141::TFrmVKRWS141(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(vkr::B5("(VKRWS141)進銷項 / 零稅率/固定資產退稅資料轉檔作業")));
    auto* grid = new QGridLayout(this);
    EdtBAN = new QLineEdit(this);
    EdtBAN->setMaxLength(8);
    auto* banCaption = new QLabel(Q(vkr::B5("統一編號")), this);
    banCaption->setBuddy(EdtBAN);
    grid->addWidget(banCaption, 0, 0);
    grid->addWidget(EdtBAN, 0, 1, 1, 2);
    // Takes grid rows 1 to 3, so the check boxes start at row 4; a row added above means shifting
    // both.
    AddFolderChoice(this, grid, 1, vkr::B5("請選擇轉出之媒體檔預定存放路徑!"));
    chboxBuySale = new QCheckBox(Q(vkr::B5("進銷項資料轉檔")), this);
    chboxBuySale->setChecked(true);
    chboxZtx = new QCheckBox(Q(vkr::B5("零稅率銷售額轉檔")), this);
    chboxFixedAssets = new QCheckBox(Q(vkr::B5("固定資產退稅資料轉檔")), this);
    grid->addWidget(chboxBuySale, 4, 0);
    grid->addWidget(chboxZtx, 4, 1);
    grid->addWidget(chboxFixedAssets, 4, 2);
    lbmsg = new QLabel(this);
    lbmsg->setVisible(false);
    grid->addWidget(lbmsg, 5, 0, 1, 3);
    BtnRUN = new QPushButton(Q(vkr::B5("執行")), this);
    btnCancel = new QPushButton(Q(vkr::B5("離開")), this);
    grid->addWidget(BtnRUN, 6, 1);
    grid->addWidget(btnCancel, 6, 2);
    RadioGroup1Click();

    // A path field left empty falls back to the default folder, so a custom choice does not end up
    // without a path.
    connect(EdtPath, &QLineEdit::editingFinished, this, [this] {
        if (EdtPath->text().isEmpty()) EdtPath->setText(QString::fromStdString(gDefault));
    });
    connect(EdtBAN, &QLineEdit::editingFinished, this, [this] { EdtBANExit(); });
    connect(BtnRUN, &QPushButton::clicked, this, [this] {
        if (BtnRUNClick()) accept();
    });
    // GblClose must be set before close(), because closeEvent reads it during that call.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        GblClose = true;
        close();
    });
}

TFrmVKRWS141::~TFrmVKRWS141() = default;

// The folder is read here and not in the constructor, so that an index given by SetPathIndex after
// construction still counts.
void TFrmVKRWS141::showEvent(QShowEvent* e) {
    FillFolderChoice(GetOwnerPath(iPIndex), gDefault);
    QDialog::showEvent(e);
}

void TFrmVKRWS141::closeEvent(QCloseEvent* e) {
    if (!GblClose) {
        e->ignore();
        return;
    }
    ABanRec.reset();
    // The base class calls reject() for a visible dialog, which leads to done, so the folder is
    // stored on this way out too.
    QDialog::closeEvent(e);
}

void TFrmVKRWS141::done(int r) {
    SetOwnerPath(EdtPath->text().toStdString(), iPIndex);
    QDialog::done(r);
}

void TFrmVKRWS141::RadioGroup1Click() {
    ShowFolderChoice();
}

// Runs when the BAN field is left. An empty BAN passes silently, one that fails Verify_Ban gets
// the focus back, and one without a record brings a warning and leaves ABanRec null.
void TFrmVKRWS141::EdtBANExit() {
    const std::string ban = vkr::QStringToBig5(EdtBAN->text());
    if (ban.empty()) return;
    if (!Verify_Ban(ban)) {
        MessageDlgCaption(GetError("ERR2102"), vkr::B5("錯誤訊息"), mtWarning, mbOK);
        EdtBAN->setFocus();
        return;
    }
    ABanRec = GetBanRec(ban);
    if (!ABanRec) MessageDlgCaption(GetError("ERR2003"), vkr::B5("錯誤訊息"), mtWarning, mbOK);
}

std::string TFrmVKRWS141::GetDir() const {
    return ChosenFolder(gDefault);
}

// The result tells the click handler whether to accept the dialog: false keeps it open, so that
// the user can correct the folder or tick a kind.
bool TFrmVKRWS141::BtnRUNClick() {
    const std::string dir = GetDir();
    GblClose = true;
    if (dir.empty()) {
        MessageDlgCaption(vkr::B5("[存放路徑] 錯誤 !"), vkr::B5("錯誤訊息"), mtWarning, mbOK);
        return false;
    }
    if (!chboxBuySale->isChecked() && !chboxZtx->isChecked() && !chboxFixedAssets->isChecked()) {
        MessageDlg(vkr::B5("請選擇要轉檔的項目!"), mtInformation, mbOK, 0);
        GblClose = false;
        return false;
    }
    BtnRUN->setEnabled(false);
    btnCancel->setEnabled(false);
    lbmsg->setVisible(true);
    // The destructor enables the buttons again on every way out of the function, also when the
    // export throws.
    struct Restore {
        TFrmVKRWS141* f;
        ~Restore() {
            f->BtnRUN->setEnabled(true);
            f->btnCancel->setEnabled(true);
        }
    } restore{this};
    vkr::TMediaExport exporter;
    exporter.Dir = dir;
    // The text comes in Big5: the label needs it converted, StateMsg takes it as it is. Capturing
    // this is sound because the exporter is a local that ends before the dialog does.
    exporter.OnStatus = [this](int kind, const std::string& text) {
        lbmsg->setText(Q(text));
        StateMsg(kind, text);
    };
    vkr::RunMediaExport(exporter, vkr::QStringToBig5(EdtBAN->text()), chboxBuySale->isChecked(),
                        chboxZtx->isChecked(), chboxFixedAssets->isChecked());
    return true;
}
