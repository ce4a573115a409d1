/*
 * Holds two dialogs that return a folder followed by the BANs of the ticked rows. In
 * TfrmSelectFiles the chosen folder button decides FolderInUse, RebuildList fills the list from
 * that folder and the filter buttons, and UpdateOk allows confirming only while a row is ticked.
 * SelectFiles must set the extensions and the default path before exec, because showEvent already
 * builds the list from them. TfrmSelectBAN fills its list once, from a query run in its
 * constructor, and cuts the BANs back out of the row texts.
 */
#include "entry/shell/main/screens/VKRSFILE.h"

#include "Comm/VkrCommon.h"
#include "Comm/screens/VkrCommonListBoxes.h"
#include "entry/shell/main/MediaPicker.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

TfrmSelectFiles* frmSelectFiles = nullptr;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Runs over the rows in the same order as Checked, so entry i of both vectors describes the same
// row; Result passes them on as a pair. The shown text is converted back to Big5.
std::vector<std::string> Rows(const QListWidget* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
        out.push_back(vkr::QStringToBig5(l->item(i)->text()));
    return out;
}

std::vector<bool> Checked(const QListWidget* l) {
    std::vector<bool> out;
    for (int i = 0; i < l->count(); ++i)
        out.push_back(l->item(i)->checkState() == Qt::Checked);
    return out;
}

} // namespace

TfrmSelectFiles::TfrmSelectFiles(QWidget* parent) : QDialog(parent) {
    resize(640, 520);
    auto* lay = new QVBoxLayout(this);
    auto* folderBox = new QGroupBox(this);
    auto* fg = new QGridLayout(folderBox);
    rbtDefault = new QRadioButton(U("系統預設目錄"), folderBox);
    rbtDefault->setToolTip(U("系統預設路徑為"));
    rbtDiskA = new QRadioButton(U("A 磁碟機"), folderBox);
    rbtDiskB = new QRadioButton(U("B 磁碟機"), folderBox);
    rbtCustom = new QRadioButton(U("自訂目錄"), folderBox);
    // The diskette drives exist only where the machine names their folders.
    rbtDiskA->setVisible(!vkr::GetEnv("VKR_DRIVE_A").empty());
    rbtDiskB->setVisible(!vkr::GetEnv("VKR_DRIVE_B").empty());
    edDir = new QLineEdit(folderBox);
    btnBrowseDir = new QPushButton("...", folderBox);
    Label_DefaultPath = new QLabel(folderBox);
    fg->addWidget(rbtDefault, 0, 0);
    fg->addWidget(rbtDiskA, 0, 1);
    fg->addWidget(rbtDiskB, 0, 2);
    fg->addWidget(rbtCustom, 1, 0);
    fg->addWidget(edDir, 1, 1);
    fg->addWidget(btnBrowseDir, 1, 2);
    fg->addWidget(Label_DefaultPath, 2, 0, 1, 3);
    lay->addWidget(folderBox);

    auto* filterBox = new QGroupBox(this);
    auto* flay = new QHBoxLayout(filterBox);
    rbShowAllFile = new QRadioButton(U("顯示目錄下所有檔案"), filterBox);
    rbShowNoB64 = new QRadioButton(U("顯示尚未申報檔案"), filterBox);
    rbShowB64 = new QRadioButton(U("顯示當期已申報檔案"), filterBox);
    flay->addWidget(rbShowAllFile);
    flay->addWidget(rbShowNoB64);
    flay->addWidget(rbShowB64);
    lay->addWidget(filterBox);

    auto* header = new QLabel(U("  序號 | 統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱"), this);
    header->setToolTip(U("雙擊此棒可選擇全部"));
    lay->addWidget(header);
    clbSelectBAN = new QListWidget(this);
    lay->addWidget(clbSelectBAN);
    auto* note = new QLabel(
        U("請將當期申報所有檔案存放在同一資料夾，以利後續審核。若使用活期(儲蓄)帳戶繳稅，申報作業需使用工商"
          "憑證做為身份認證方式進行申報及以公司帳戶扣款。"),
        this);
    note->setWordWrap(true);
    lay->addWidget(note);
    lay->addWidget(new QLabel(U("「營利事業暨扣繳單位名稱」空白者，請檢查營業人基本資料有無建立"), this));
    plPreview = new QWidget(this);
    auto* pl = new QHBoxLayout(plPreview);
    cbPreviewErrorList = new QCheckBox(U("預覽錯誤清單"), plPreview);
    cbPreviewErrorList->setChecked(true);
    pl->addWidget(cbPreviewErrorList);
    lay->addWidget(plPreview);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(U("確定"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(U("取消"), this);
    BitBtn1 = new QPushButton(U("全選"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    // Switching a radio button emits toggled twice, for the one going off and the one going on.
    // Acting only on the latter gives one refresh per choice.
    for (QRadioButton* rb : {rbtDefault, rbtDiskA, rbtDiskB, rbtCustom})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) FolderChoiceChanged();
        });
    for (QRadioButton* rb : {rbShowAllFile, rbShowNoB64, rbShowB64})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RebuildList();
        });
    // editingFinished also comes when the edit merely loses the focus, so the folder is read again
    // only if the custom choice is in force.
    connect(edDir, &QLineEdit::editingFinished, this, [this] {
        if (rbtCustom->isChecked()) RebuildList();
    });
    connect(btnBrowseDir, &QPushButton::clicked, this, [this] {
        QString start = edDir->text().isEmpty() ? "/" : edDir->text();
        QString d = QFileDialog::getExistingDirectory(this, U("選擇目錄"), start);
        if (d.isEmpty()) return;
        // setText does not emit editingFinished, so the list has to be rebuilt by hand here.
        edDir->setText(d);
        RebuildList();
        gSelfChoicePath = d.toStdString();
    });
    connect(clbSelectBAN, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    connect(clbSelectBAN, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        // A click on the row's text toggles it as the box does.
        QPoint p = clbSelectBAN->viewport()->mapFromGlobal(QCursor::pos());
        if (p.x() > clbSelectBAN->visualItemRect(it).left() + 14)
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSelectFiles::InvertAll);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOk->setEnabled(false);
}

// Caption is Big5 text and also acts as a switch: the preview check box shows only for the one
// caption compared below. Cancelling gives an empty array, without even the folder.
TArrayString TfrmSelectFiles::SelectFiles(const std::vector<std::string>& FileExts,
                                          const std::string& Caption) {
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_1");
    FFileExts = FileExts;
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_2");
    DefaultPath = gDefault;
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_3");
    setWindowTitle(vkr::Big5ToQString(Caption));
    plPreview->setVisible(Caption == vkr::B5("進銷項資料審核"));
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_4");
    if (exec() != QDialog::Accepted) return {};
    return Result();
}

TArrayString TfrmSelectFiles::Result() {
    return vkr::PickerResult(FolderInUse(), Rows(clbSelectBAN), Checked(clbSelectBAN));
}

// Asking for the folder can change the screen: with the custom choice and an empty edit,
// DefaultPath is written into edDir first. That text is then also what done() stores.
std::string TfrmSelectFiles::FolderInUse() {
    std::string f;
    if (rbtDiskA->isChecked())
        f = vkr::GetEnv("VKR_DRIVE_A");
    else if (rbtDiskB->isChecked())
        f = vkr::GetEnv("VKR_DRIVE_B");
    else if (rbtCustom->isChecked()) {
        if (edDir->text().isEmpty()) edDir->setText(QString::fromStdString(DefaultPath));
        f = edDir->text().toStdString();
    } else
        f = DefaultPath;
    return vkr::IncludeTrailingSeparator(vkr::NativePath(f));
}

void TfrmSelectFiles::showEvent(QShowEvent* e) {
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_5");
    // Each opening starts again from the default folder and the unfiltered list. setChecked emits
    // toggled only on a real change, so on a later opening with both buttons still set nothing
    // would be read; the direct call of FolderChoiceChanged below covers that.
    rbtDefault->setChecked(true);
    rbShowAllFile->setChecked(true);
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_6");
    // Index 0 means no remembered folder, and the edit starts empty. Indexes 1 and 2 fall back to
    // gDefault when nothing is stored; other indexes stay empty until FolderInUse fills the edit.
    std::string own = iPIndex ? GetOwnerPath(iPIndex) : std::string();
    if (own.empty() && (iPIndex == 1 || iPIndex == 2)) own = gDefault;
    edDir->setText(QString::fromStdString(own));
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_7");
    FolderChoiceChanged();
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_8");
    QDialog::showEvent(e);
    WriteVkrLog(gLogFile, "RunVkr210_SelectFiles_9");
}

void TfrmSelectFiles::FolderChoiceChanged() {
    bool custom = rbtCustom->isChecked();
    edDir->setEnabled(custom);
    btnBrowseDir->setEnabled(custom);
    Label_DefaultPath->setVisible(rbtDefault->isChecked());
    // The text is set for every choice, though the label is visible only for the default one.
    Label_DefaultPath->setText(QString::fromStdString(FolderInUse()));
    RebuildList();
}

// The list is emptied and the confirm button switched off before the folder is tested, so a
// missing folder leaves nothing that could be confirmed from the previous one. The error_code form
// of is_directory reports failure as false instead of throwing.
void TfrmSelectFiles::RebuildList() {
    clbSelectBAN->clear();
    btnOk->setEnabled(false);
    std::string folder = FolderInUse();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        MessageDlg(vkr::B5("目錄或磁碟片不存在, 無法讀取檔案列表, 請重新選擇."), mtError, mbOK, 0);
        return;
    }
    std::vector<std::string> bans = vkr::ListMediaFiles(folder, FFileExts);
    // Filling the rows would otherwise emit itemChanged and run UpdateOk again and again over a
    // half-built list. One call after unblocking does the job.
    clbSelectBAN->blockSignals(true);
    ShowFileName(bans, clbSelectBAN, "", "");
    // The mode passed is 1 for files not yet filed and 2 for those already filed. Showing all
    // files skips the comparison.
    if (rbShowNoB64->isChecked() || rbShowB64->isChecked())
        CompareB64(clbSelectBAN, {"*.b64"}, "", 1, rbShowNoB64->isChecked() ? 1 : 2, gRtnPrintPath + gDATAYM);
    clbSelectBAN->blockSignals(false);
    UpdateOk();
}

// From a list without ticks this ticks every row; with 2 of 5 ticked, the other 3 end up ticked.
// The direct UpdateOk keeps the button right whether or not InvertTicks lets itemChanged through.
void TfrmSelectFiles::InvertAll() {
    vkr::InvertTicks(clbSelectBAN);
    UpdateOk();
}

void TfrmSelectFiles::UpdateOk() {
    bool any = false;
    for (bool c : Checked(clbSelectBAN))
        any = any || c;
    btnOk->setEnabled(any);
}

// Both accept and reject end here, so the folder in the edit is remembered after a cancel as well.
// The index is then cleared: SetPathIndex holds for one opening and must be called again before
// the next.
void TfrmSelectFiles::done(int r) {
    if (iPIndex != 0) SetOwnerPath(edDir->text().toStdString(), iPIndex);
    iPIndex = 0;
    QDialog::done(r);
}

// The query runs before the dialog is shown, and an error it throws leaves the constructor. The
// SQL must deliver BAN and NAME, and VAT_LOSN_X9 too when KindOfBAN is not 0, so the kind has to
// be set before the dialog is created.
TfrmSelectBAN::TfrmSelectBAN(const std::string& database, const std::string& sql, const std::string& folder,
                             const std::string& caption, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(vkr::Big5ToQString(caption));
    resize(560, 460);
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("目錄："), this));
    edDir = new QLineEdit(QString::fromStdString(folder), this);
    row->addWidget(edDir);
    lay->addLayout(row);
    lay->addWidget(new QLabel(vkr::Big5ToQString(vkr::BanPickHeader()), this));
    lstBan = new QListWidget(this);
    lay->addWidget(lstBan);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(U("全選"), this);
    btnOk = new QPushButton(U("確定"), this);
    btnCancel = new QPushButton(U("取消"), this);
    buttons->addWidget(all);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] { vkr::InvertTicks(lstBan); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    TQuery q;
    q.DatabaseName = database;
    q.SQL.Add(sql);
    q.Open();
    bool taxpayers = vkr::KindOfBAN() != 0;
    for (q.First(); !q.Eof(); q.Next()) {
        std::string ban = vkr::TrimSpaces(q.FieldByName("BAN")->AsString());
        // Records with a blank BAN get no row, since Result would have nothing to return for them.
        if (ban.empty()) continue;
        std::string losn = taxpayers ? q.FieldByName("VAT_LOSN_X9")->AsString() : std::string();
        auto* it = new QListWidgetItem(vkr::Big5ToQString(
            vkr::BanPickRow(ban, losn, vkr::TrimSpaces(q.FieldByName("NAME")->AsString()))));
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        lstBan->addItem(it);
    }
}

TArrayString TfrmSelectBAN::Result() const {
    TArrayString out;
    for (int i = 0; i < lstBan->count(); ++i)
        if (lstBan->item(i)->checkState() == Qt::Checked) {
            std::string row = vkr::QStringToBig5(lstBan->item(i)->text());
            // The BAN is whatever stands before the first '|', trimmed: a row starting "12345678
            // |" gives "12345678". A change to the row layout in BanPickRow must keep the BAN in
            // front. Without a '|' the whole row is taken.
            out.push_back(vkr::TrimSpaces(row.substr(0, row.find('|'))));
        }
    // The folder is put in front only when there is a BAN, so callers never get an array holding
    // just a folder.
    if (out.empty()) return {};
    out.insert(out.begin(), vkr::IncludeTrailingSeparator(edDir->text().toStdString()));
    return out;
}
