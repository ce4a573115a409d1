/*
 * Dialog that takes a BAN and a target folder, runs the return export on them and shows the
 * exporter's messages in a label. The folder is read under iPIndex when the dialog is shown and
 * written back under the same index in done, which accept and close both reach.
 */
#include "entry/invoices/screens/TFrmVKRWS142B.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// --- the return export screen ------------------------------------------------

TFrmVKRWS142B::TFrmVKRWS142B(QWidget* parent) : QDialog(parent) {
    auto q = [](const char* utf8) { return vkr::Big5ToQString(vkr::B5(utf8)); };
    setWindowTitle(q("(VKRWS142)申報書資料轉檔作業"));
    auto* grid = new QGridLayout(this);
    auto* notice = new QLabel(q("請將當期申報所有檔案存放在同一資料夾，以利後續審核。若使用活期(儲蓄)"
                                "帳戶繳稅，申報作業需使用工商憑證做為身份"
                                "認證方式進行申報及以公司帳戶扣款。"),
                              this);
    notice->setWordWrap(true);
    grid->addWidget(notice, 0, 0, 1, 3);
    EdtBAN = new QLineEdit(this);
    EdtBAN->setMaxLength(8);
    grid->addWidget(EdtBAN, 1, 0, 1, 3);
    // Takes grid rows 2 to 4, which is why the message label sits in row 5.
    AddFolderChoice(this, grid, 2, vkr::B5("請選擇轉出之媒體檔預定存放路徑!"));
    lbmsg = new QLabel(this);
    grid->addWidget(lbmsg, 5, 0, 1, 3);
    BtnRUN = new QPushButton(q("執行"), this);
    btnCancel = new QPushButton(q("離開"), this);
    grid->addWidget(BtnRUN, 6, 1);
    grid->addWidget(btnCancel, 6, 2);
    RadioGroup1Click();
    // accept is reached only when BtnRUNClick returns normally; an exception from the export
    // passes over it.
    connect(BtnRUN, &QPushButton::clicked, this, [this] {
        BtnRUNClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

void TFrmVKRWS142B::showEvent(QShowEvent* e) {
    FillFolderChoice(GetOwnerPath(iPIndex), gDefault);
    QDialog::showEvent(e);
}

void TFrmVKRWS142B::done(int r) {
    SetOwnerPath(EdtPath->text().toStdString(), iPIndex);
    // Reset only after SetOwnerPath, which needs the index to find its entry. A dialog shown a
    // second time works with index 0 unless SetPathIndex is called again.
    iPIndex = 0;
    QDialog::done(r);
}

void TFrmVKRWS142B::RadioGroup1Click() {
    ShowFolderChoice();
}

std::string TFrmVKRWS142B::GetDir() const {
    return ChosenFolder(gDefault);
}

void TFrmVKRWS142B::BtnRUNClick() {
    const std::string dir = GetDir();
    if (dir.empty()) {
        MessageDlgCaption(vkr::B5("[存放路徑] 錯誤 !"), vkr::B5("錯誤訊息"), mtWarning, mbOK);
        return;
    }
    BtnRUN->setEnabled(false);
    btnCancel->setEnabled(false);
    // RunReturnExport passes errors on to its caller, so the buttons are enabled again by a
    // destructor, which also runs when the function is left by an exception.
    struct Restore {
        TFrmVKRWS142B* f;
        ~Restore() {
            f->BtnRUN->setEnabled(true);
            f->btnCancel->setEnabled(true);
        }
    } restore{this};
    vkr::TReturnExport exporter;
    exporter.Dir = dir;
    exporter.OnMessage = [this](const std::string& text) { lbmsg->setText(vkr::Big5ToQString(text)); };
    // The BAN goes over as typed; 8 characters stand for one taxpayer, otherwise the run covers
    // the BANs of the return table.
    vkr::RunReturnExport(exporter, vkr::QStringToBig5(EdtBAN->text()));
}
