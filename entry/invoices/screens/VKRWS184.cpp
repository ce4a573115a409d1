/*
 * Lets the user choose a folder, lists the taxpayers whose media files of one extension lie in it,
 * and imports the marked ones. Each change of folder goes through GetFiles, which sets CurrentPath
 * and rebuilds the list; the import later uses that same path, so it reads the folder that was
 * listed. Derived screens supply the caption, the extension and the Import call. The path index
 * must be set before the dialog is shown, because showEvent reads the remembered folder with it.
 */
#include "entry/invoices/screens/VKRWS184.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "components/services/screens/DirDialog.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace vkr {

namespace {
QString Q(const char* utf8) {
    return Big5ToQString(B5(utf8));
}
} // namespace

TRefundImportForm::TRefundImportForm(const char* captionUtf8, const char* ext, QWidget* parent)
    : QDialog(parent), ext_(ext) {
    setWindowTitle(Q(captionUtf8));
    auto* grid = new QGridLayout(this);
    rbDefault = new QRadioButton(Q("系統預設目錄"), this);
    rbCustom = new QRadioButton(Q("自訂目錄"), this);
    // Checked before the signal is connected, so nothing is listed during construction; the first
    // listing comes from showEvent.
    rbDefault->setChecked(true);
    grid->addWidget(rbDefault, 0, 0);
    grid->addWidget(rbCustom, 0, 1);
    edPath = new QLineEdit(this);
    btnBrowse = new QPushButton("...", this);
    grid->addWidget(edPath, 1, 0, 1, 2);
    grid->addWidget(btnBrowse, 1, 2);
    lbDefault = new QLabel(this);
    grid->addWidget(lbDefault, 2, 0, 1, 3);
    grid->addWidget(new QLabel(Q("  統一編號 |  稅籍編號  | 營利事業暨扣繳單位名稱"), this), 3, 0, 1, 3);
    lstBan = new QListWidget(this);
    grid->addWidget(lstBan, 4, 0, 1, 3);
    btnOk = new QPushButton(Q("確定"), this);
    btnCancel = new QPushButton(Q("取消"), this);
    btnAll = new QPushButton(Q("全選"), this);
    grid->addWidget(btnAll, 5, 0);
    grid->addWidget(btnOk, 5, 1);
    grid->addWidget(btnCancel, 5, 2);
    btnOk->setEnabled(false);

    // The two buttons exclude each other, so any switch toggles rbDefault, and one connection
    // covers both directions without listing twice.
    connect(rbDefault, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        if (edPath->text().isEmpty()) edPath->setText(QString::fromStdString(gDefault));
        TDirDialog dlg(this);
        dlg.Title = B5("選擇目錄");
        dlg.Directory = edPath->text().toStdString();
        if (dlg.Execute()) edPath->setText(QString::fromStdString(dlg.Directory));
        // The folder is listed again even when the picker was cancelled, which also clears the
        // marks.
        GetFiles(edPath->text().toStdString());
    });
    connect(lstBan, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    connect(btnAll, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TRefundImportForm::showEvent(QShowEvent* e) {
    std::string remembered = GetOwnerPath(iPIndex);
    // With index 2 an unset folder starts as the default one; with other indexes the field stays
    // empty until the custom choice fills it.
    if (remembered.empty() && iPIndex == 2) remembered = gDefault;
    edPath->setText(QString::fromStdString(remembered));
    lbDefault->setText(QString::fromStdString(gDefault));
    ChoiceChanged();
    QDialog::showEvent(e);
}

void TRefundImportForm::done(int r) {
    // The path field keeps its text while disabled, so that text is stored even when the default
    // folder is the one in use.
    SetOwnerPath(edPath->text().toStdString(), iPIndex);
    QDialog::done(r);
}

void TRefundImportForm::ChoiceChanged() {
    const bool custom = rbCustom->isChecked();
    edPath->setEnabled(custom);
    btnBrowse->setEnabled(custom);
    lbDefault->setVisible(!custom);
    if (custom) {
        // Only an empty field is filled, so a folder already typed survives switching to the
        // default folder and back.
        if (edPath->text().isEmpty()) {
            std::string p = GetOwnerPath(iPIndex);
            edPath->setText(QString::fromStdString(p.empty() ? gDefault : p));
        }
        GetFiles(edPath->text().toStdString());
    } else {
        GetFiles(gDefault);
    }
}

void TRefundImportForm::GetFiles(const std::string& Path) {
    // The path gets a closing separator unless it is empty or already ends in one: "C:\A" becomes
    // "C:\A/", while "C:\A\" stays as it is.
    CurrentPath = Path.empty() || Path.back() == '/' || Path.back() == '\\' ? Path : Path + "/";
    lstBan->clear();
    for (const MediaTaxpayer& t : ListMediaTaxpayers(CurrentPath, ext_)) {
        auto* item = new QListWidgetItem(Big5ToQString(t.Line()), lstBan);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Clearing the list sends no itemChanged, so without this call a folder with no files would
    // leave the OK button as the previous list had set it.
    UpdateOk();
}

void TRefundImportForm::SelectAll() {
    for (int i = 0; i < lstBan->count(); ++i) {
        QListWidgetItem* item = lstBan->item(i);
        // With one of three rows marked, a click marks the other two and unmarks the first; the
        // whole list becomes marked only when no row was marked before.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    UpdateOk();
}

void TRefundImportForm::UpdateOk() {
    bool any = false;
    for (int i = 0; i < lstBan->count(); ++i)
        any = any || lstBan->item(i)->checkState() == Qt::Checked;
    btnOk->setEnabled(any);
}

void TRefundImportForm::btnOkClick() {
    std::vector<std::string> bans;
    for (int i = 0; i < lstBan->count(); ++i)
        if (lstBan->item(i)->checkState() == Qt::Checked)
            bans.push_back(QStringToBig5(lstBan->item(i)->text()).substr(0, 8));
    Import(CurrentPath, bans);
}

} // namespace vkr

TVKRWS184_f::TVKRWS184_f(QWidget* parent)
    : TRefundImportForm("[VKRWS184]零稅率資料匯入作業", "T02", parent) {}

vkr::RefundImportResult TVKRWS184_f::Import(const std::string& folder, const std::vector<std::string>& bans) {
    return vkr::ImportZtxMedia(folder, bans);
}
