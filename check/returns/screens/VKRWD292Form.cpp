/*
 * Builds the window in code and keeps its list, its confirm button and folder_ in step. A change
 * of the radio button or the folder field leads through FolderChanged to GetFiles, which records
 * the folder and fills the list anew; a change of a tick leads to TicksChanged, which decides
 * whether the button is enabled. Confirming passes folder_ and the listed taxpayers to the check,
 * so a run concerns the folder last listed.
 */
#include "check/returns/screens/VKRWD292Form.h"

#include "Comm/VkrFolders.h"
#include "check/returns/VKRWD292.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "Comm/screens/VkrCommonListBoxes.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace chk {

namespace {

QString Q(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TVKRWD292_f::TVKRWD292_f(QWidget* parent) : TForm(parent) {
    setWindowTitle(U("固定資產退稅資料審核作業"));
    auto* v = new QVBoxLayout(this);
    auto* folders = new QHBoxLayout;
    rbDefaultPath = new QRadioButton(U("預設目錄"), this);
    rbSelectPath = new QRadioButton(U("自訂路徑"), this);
    edDir = new QLineEdit(this);
    auto* browse = new QPushButton(U("..."), this);
    folders->addWidget(rbDefaultPath);
    folders->addWidget(rbSelectPath);
    folders->addWidget(edDir, 1);
    folders->addWidget(browse);
    v->addLayout(folders);
    v->addWidget(new QLabel(U("  序號 | 統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱"), this));
    clbSelectBAN = new QListWidget(this);
    v->addWidget(clbSelectBAN, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(U("全選"), this);
    btnOk = new QPushButton(U("確定"), this);
    btnCancel = new QPushButton(U("取消"), this);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    v->addWidget(new QLabel(U("「營利事業暨扣繳單位名稱」空白者，請檢查營業人基本資料有無建立"), this));

    // The starting state is set before the signals are connected, so it triggers no listing; the
    // FolderChanged call at the end of the constructor makes the first one.
    rbDefaultPath->setChecked(true);
    edDir->setEnabled(false);
    browse->setEnabled(false);
    // The two radio buttons share a parent and exclude each other, so this one signal covers a
    // switch in either direction.
    connect(rbDefaultPath, &QRadioButton::toggled, this, [this, browse](bool def) {
        edDir->setEnabled(!def);
        browse->setEnabled(!def);
        FolderChanged();
    });
    connect(edDir, &QLineEdit::editingFinished, this, [this] { FolderChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, U("選擇目錄"), edDir->text());
        // A cancelled dialog returns an empty string, and the path already typed stays.
        if (!d.isEmpty()) edDir->setText(d);
        FolderChanged();
    });
    connect(clbSelectBAN, &QListWidget::itemChanged, this, [this] { TicksChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { InvertAll(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    FolderChanged();
}

void TVKRWD292_f::FolderChanged() {
    GetFiles(rbDefaultPath->isChecked() ? gDefault : vkr::QStringToBig5(edDir->text()));
}

void TVKRWD292_f::GetFiles(const std::string& path) {
    btnOk->setEnabled(false);
    folder_ = path;
    // "D:/data" becomes "D:/data/", while an empty path and a path that ends in either kind of
    // slash stay as they are.
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += "/";
    clbSelectBAN->clear();
    int n = 0;
    for (const std::string& ban : TFixedAssetRefundCheck::T08Taxpayers(folder_)) {
        std::string losn, name;
        if (auto rec = GetBanRec(ban)) {
            losn = rec->LOSN;
            name = rec->Name;
        }
        auto* item = new QListWidgetItem(Q(std::to_string(++n) + " | " + ban + " | " + losn + " | " + name));
        // The number is kept apart from the display text, so btnOkClick need not parse the row.
        item->setData(Qt::UserRole, QString::fromStdString(ban));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The item joins the list after its tick box is set, so adding it sends no itemChanged
        // signal.
        clbSelectBAN->addItem(item);
    }
}

void TVKRWD292_f::TicksChanged() {
    bool any = false;
    for (int i = 0; i < clbSelectBAN->count(); ++i)
        any = any || clbSelectBAN->item(i)->checkState() == Qt::Checked;
    btnOk->setEnabled(any);
}

void TVKRWD292_f::InvertAll() {
    vkr::InvertTicks(clbSelectBAN);
    TicksChanged();
}

void TVKRWD292_f::btnOkClick() {
    std::vector<TFixedAssetItem> items;
    for (int i = 0; i < clbSelectBAN->count(); ++i) {
        QListWidgetItem* it = clbSelectBAN->item(i);
        // Unticked rows are passed on too, with false as their second value.
        items.push_back({it->data(Qt::UserRole).toString().toStdString(), it->checkState() == Qt::Checked});
    }
    TFixedAssetRefundCheck check;
    check.Run(folder_, items);
    Close();
}

} // namespace chk
