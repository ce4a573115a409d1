/*
 * Lets the user pick a work folder and one or more taxpayers in a modal window that is kept and
 * used again. SelectBAN and SelectSameAgentBAN first call the matching Prepare method, then
 * ShowAndCollect fills the window, waits for the answer and builds the result. Prepare has to run
 * before each showing, because it sets the list kind and the folder slot iPIndex, which FormClose
 * puts back to 0. ResetDirFiles rebuilds the rows from the folder and the filter. Single-pick
 * lists work on the current row of lbxSelectBAN, the other kinds on the ticks in clbSelectBAN.
 */
#include "check/shell/screens/VKRSDB.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrFolders.h"
#include "check/shell/screens/ScreenText.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "Comm/screens/VkrCommonListBoxes.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace chk {

TfrmSelectDB* frmSelectDB = nullptr;

TfrmSelectDB::TfrmSelectDB(QWidget* parent) : TForm(parent) {
    resize(560, 520);
    auto* lay = new QVBoxLayout(this);
    gbGroup = new QGroupBox(Q("轉檔資料存放路徑"), this);
    auto* g = new QVBoxLayout(gbGroup);
    rbDefaultPath = new QRadioButton(Q("預設目錄"), gbGroup);
    rbDefaultPath->setChecked(true);
    Label_DefaultPath = new QLabel(gbGroup);
    rbSelectPath = new QRadioButton(Q("自訂路徑"), gbGroup);
    edDir = new QLineEdit(gbGroup);
    edDir->setEnabled(false);
    btnBrowseDir = new QPushButton("...", gbGroup);
    btnBrowseDir->setEnabled(false);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(rbDefaultPath);
    row1->addWidget(Label_DefaultPath, 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(rbSelectPath);
    row2->addWidget(edDir, 1);
    row2->addWidget(btnBrowseDir);
    g->addLayout(row1);
    g->addLayout(row2);
    lay->addWidget(gbGroup);

    // The filter buttons need a parent of their own: Qt makes radio buttons of one parent exclude
    // each other, so under gbGroup they would clear the folder choice.
    Panel5 = new QWidget(this);
    auto* f = new QHBoxLayout(Panel5);
    rbAll = new QRadioButton(Q("顯示所有檔案"), Panel5);
    rbAll->setChecked(true);
    rbNotFiled = new QRadioButton(Q("顯示尚未申報檔案"), Panel5);
    rbFiled = new QRadioButton(Q("顯示已申報檔案"), Panel5);
    f->addWidget(rbAll);
    f->addWidget(rbNotFiled);
    f->addWidget(rbFiled);
    Panel5->hide();
    lay->addWidget(Panel5);

    plSelectAll = new QLabel(Q("  統一編號"), this);
    plSelectAll->setToolTip(Q("雙擊此棒可選擇全部"));
    lbMsg = new QLabel(QB(BatchLimitNote(kBatchLimit)), this);
    plLabelCaption = new QLabel(this);
    plLabelCaption->setToolTip(Q("雙擊此棒可選擇全部"));
    lay->addWidget(plSelectAll);
    lay->addWidget(lbMsg);
    lay->addWidget(plLabelCaption);
    clbSelectBAN = new QListWidget(this);
    lbxSelectBAN = new QListWidget(this);
    lay->addWidget(clbSelectBAN, 1);
    lay->addWidget(lbxSelectBAN, 1);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(Q("全選"), this);
    BitBtn1->setToolTip(Q("雙擊此棒可選擇全部"));
    btnOk = new QPushButton(Q("確定"), this);
    btnCancel = new QPushButton(Q("取消"), this);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    // One signal covers both choices, since picking either button toggles rbDefaultPath on or off.
    connect(rbDefaultPath, &QRadioButton::toggled, this, [this] { FolderChoiceChanged(); });
    connect(btnBrowseDir, &QPushButton::clicked, this, [this] { BrowseDir(); });
    // Uses clicked, not toggled: the setChecked in FormShow then does not build the list an extra
    // time, and a change of filter builds it once instead of once for each of the two buttons that
    // change.
    for (QRadioButton* rb : {rbAll, rbNotFiled, rbFiled})
        connect(rb, &QRadioButton::clicked, this, [this] { ResetDirFiles(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { InvertAll(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(lbxSelectBAN, &QListWidget::currentRowChanged, this, [this] { UpdateOk(); });
    connect(clbSelectBAN, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    for (QObject* o : std::initializer_list<QObject*>{plSelectAll, plLabelCaption, clbSelectBAN->viewport(),
                                                      rbDefaultPath, rbSelectPath, edDir, btnBrowseDir})
        o->installEventFilter(this);
}

// Sets up a table list. Index 2, used for the single pick of an agent, is also the index of
// PrepareSameAgent, so both remember the same folder; the other table lists keep theirs under 1.
void TfrmSelectDB::PrepareSelectBAN(const std::string& tbName, const std::string& fieldName,
                                    const std::string& Caption, int ListTP) {
    ftbName = tbName;
    ffieldName = fieldName;
    fListTP = ListTP;
    // A folder left from an earlier call would otherwise replace the text of edDir in
    // ResetDirFiles.
    fPath.clear();
    setWindowTitle(QB(Caption));
    lbMsg->clear();
    const bool single = ListTP == lkTableSingle;
    clbSelectBAN->setVisible(!single);
    lbxSelectBAN->setVisible(single);
    if (single) {
        gbGroup->setTitle(Q("申報檔案存放路徑"));
        plSelectAll->setText(Q("請選擇本次上傳之代理申報人"));
        plLabelCaption->setText(Q("  統一編號  |    營利事業暨扣繳單位名稱"));
        iPIndex = 2;
    } else {
        gbGroup->setTitle(Q("轉檔資料存放路徑"));
        plSelectAll->setText(Q("  請選擇統一編號 "));
        plLabelCaption->setText(fBANKind == 0 ? Q("  統一編號 |    營利事業暨扣繳單位名稱")
                                              : Q("  統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱"));
        iPIndex = 1;
    }
}

// Sets up the list of one agent's clients. Path reaches edDir only when the list is built with the
// user's own folder selected; under the default choice GetDir returns gDefault and Path is not
// used.
void TfrmSelectDB::PrepareSameAgent(const std::string& Path, const std::string& AgentBAN,
                                    const std::string& Caption) {
    fListTP = lkAgentFiles;
    fPath = Path;
    fAgentBAN = AgentBAN;
    setWindowTitle(QB(Caption));
    clbSelectBAN->show();
    lbxSelectBAN->hide();
    gbGroup->setTitle(Q("申報檔案存放路徑"));
    plSelectAll->setText(Q("請選擇本次上傳之營利事業單位"));
    lbMsg->setText(QB(BatchLimitNote(kBatchLimit)));
    plLabelCaption->setText(Q("  統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱"));
    iPIndex = 2;
}

// Fills edDir before building the list, because ResetDirFiles reads the folder through GetDir. The
// choice between default and own folder is not reset here, so it carries over from the previous
// showing.
void TfrmSelectDB::FormShow() {
    closed_ = false;
    rbAll->setChecked(true);
    std::string remembered = GetOwnerPath(iPIndex);
    edDir->setText(QString::fromStdString(remembered.empty() ? gDefault : remembered));
    Panel5->setVisible(fListTP == lkAgentFiles);
    ResetDirFiles();
    Label_DefaultPath->setText(QString::fromStdString(gDefault));
    Label_DefaultPath->setVisible(rbDefaultPath->isChecked());
}

// Can run twice for one showing, from closeEvent and from ShowAndCollect. The closed_ flag stops
// the second run, which would store the folder under index 0, as the first run has already reset
// iPIndex.
void TfrmSelectDB::FormClose() {
    if (closed_) return;
    closed_ = true;
    SetOwnerPath(edDir->text().toStdString(), iPIndex);
    iPIndex = 0;
}

void TfrmSelectDB::closeEvent(QCloseEvent* e) {
    FormClose();
    TForm::closeEvent(e);
}

// Not const, because an empty edDir is filled with gDefault on the way. The default folder is
// returned as it stands; a folder of the user's own is converted by NativePath and given its
// trailing separator.
std::string TfrmSelectDB::GetDir() {
    if (rbDefaultPath->isChecked()) return gDefault;
    if (edDir->text().isEmpty()) edDir->setText(QString::fromStdString(gDefault));
    return vkr::IncludeTrailingSeparator(vkr::NativePath(edDir->text().toStdString()));
}

// Clears both lists and disables OK first, so that each early return below leaves an empty list
// that cannot be confirmed.
void TfrmSelectDB::ResetDirFiles() {
    clbSelectBAN->clear();
    lbxSelectBAN->clear();
    btnOk->setEnabled(false);
    // For table lists fPath is empty until BrowseDir has picked a folder, so the remembered or
    // typed text stands until then. For an agent's files fPath is copied in each time.
    if ((fListTP == lkAgentFiles || !fPath.empty()) && rbSelectPath->isChecked())
        edDir->setText(QString::fromStdString(fPath));
    const std::string dir = GetDir();
    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing, so it ends
    // in the message below.
    if (!std::filesystem::is_directory(dir, ec)) {
        MessageDlg(vkr::B5("目錄或磁碟片不存在, 無法讀取檔案列表, 請重新選擇."), mtError, mbOK, 0);
        return;
    }
    std::vector<std::string> rows;
    try {
        // Only the agent list reads its rows from dir. A table list still needs the folder to
        // exist, since ShowAndCollect hands it back with the picks.
        if (fListTP == lkAgentFiles)
            rows = AgentClientRows(dir, fAgentBAN);
        else
            rows = TableRows(fListTP, ftbName, ffieldName, fBANKind);
        // Period tables go through the filter too, but their Panel5 is hidden and FormShow has
        // checked rbAll, so they arrive here with All.
        if (fListTP == lkAgentFiles || fListTP == lkPeriodTable) {
            TReceiptFilter filter = rbNotFiled->isChecked() ? TReceiptFilter::NotFiled
                                    : rbFiled->isChecked()  ? TReceiptFilter::Filed
                                                            : TReceiptFilter::All;
            FilterByReceipt(rows, filter, gRtnPrintPath + gDATAYM + "/", gApplyYM);
        }
    } catch (const std::exception& e) {
        Application.ShowException(e);
        return;
    }
    QListWidget* list = fListTP == lkTableSingle ? lbxSelectBAN : clbSelectBAN;
    for (const std::string& r : rows) {
        auto* item = new QListWidgetItem(QB(r), list);
        // Keeps the row's original bytes beside the converted display text, so ChosenRows returns
        // exactly what the core supplied without converting back.
        item->setData(Qt::UserRole, QByteArray::fromStdString(r));
        if (list == clbSelectBAN) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Qt draws a check box only once an item has a check state, so Unchecked has to be set
            // explicitly.
            item->setCheckState(Qt::Unchecked);
        }
    }
    UpdateOk();
}

int TfrmSelectDB::SelectedCount() const {
    if (fListTP == lkTableSingle) return lbxSelectBAN->currentRow() >= 0 ? 1 : 0;
    int n = 0;
    for (int i = 0; i < clbSelectBAN->count(); ++i)
        if (clbSelectBAN->item(i)->checkState() == Qt::Checked) ++n;
    return n;
}

// Must follow the same split by list kind as SelectedCount; otherwise OK could be enabled while
// nothing is returned.
std::vector<std::string> TfrmSelectDB::ChosenRows() const {
    std::vector<std::string> rows;
    if (fListTP == lkTableSingle) {
        if (QListWidgetItem* it = lbxSelectBAN->currentItem())
            rows.push_back(it->data(Qt::UserRole).toByteArray().toStdString());
        return rows;
    }
    for (int i = 0; i < clbSelectBAN->count(); ++i)
        if (clbSelectBAN->item(i)->checkState() == Qt::Checked)
            rows.push_back(clbSelectBAN->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    return rows;
}

// Flips each tick, so it selects all rows only when none is ticked: with one of three ticked, the
// other two end up ticked. In single-pick mode clbSelectBAN is empty and nothing changes.
void TfrmSelectDB::InvertAll() {
    vkr::InvertTicks(clbSelectBAN);
    UpdateOk();
}

// Clicks at x up to 14 are left to the list's own check box handling; toggling here as well would
// undo it. The change of state emits itemChanged, which updates OK.
void TfrmSelectDB::ClickRow(int row, int x) {
    if (x <= 14 || row < 0 || row >= clbSelectBAN->count()) return;
    QListWidgetItem* it = clbSelectBAN->item(row);
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TfrmSelectDB::UpdateOk() {
    btnOk->setEnabled(SelectedCount() > 0);
}

void TfrmSelectDB::FolderChoiceChanged() {
    const bool own = rbSelectPath->isChecked();
    edDir->setEnabled(own);
    btnBrowseDir->setEnabled(own);
    Label_DefaultPath->setVisible(!own);
}

// When the user cancels, fPath keeps its old value, but the list is still rebuilt. A picked folder
// reaches edDir through ResetDirFiles, not here.
void TfrmSelectDB::BrowseDir() {
    vkr::FolderRequest req;
    req.Caption = vkr::B5("選擇目錄");
    req.Folder = edDir->text().isEmpty() ? std::string("/") : edDir->text().toStdString();
    std::optional<std::string> dir = vkr::UI().PickFolder(req);
    if (dir && !dir->empty()) fPath = vkr::IncludeTrailingSeparator(*dir);
    ResetDirFiles();
}

bool TfrmSelectDB::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick && (o == plSelectAll || o == plLabelCaption)) {
        InvertAll();
        return true;
    }
    // Works on the release, so a double click on a row, which brings two releases, toggles it
    // twice and leaves it as it was.
    if (e->type() == QEvent::MouseButtonRelease && o == clbSelectBAN->viewport()) {
        auto* me = static_cast<QMouseEvent*>(e);
        QListWidgetItem* it = clbSelectBAN->itemAt(me->position().toPoint());
        if (it && me->position().x() > 14) {
            ClickRow(clbSelectBAN->row(it), static_cast<int>(me->position().x()));
            return true;
        }
    }
    // Enter moves the focus along the window: own folder, edDir, the browse button, then the
    // single-pick list if it is visible. Returning true consumes the key, so the focused control
    // does not act on it too.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (o == rbSelectPath && edDir->isEnabled()) {
                edDir->setFocus();
                return true;
            }
            if (o == rbDefaultPath) {
                if (lbxSelectBAN->isVisible())
                    lbxSelectBAN->setFocus();
                else if (btnOk->isEnabled())
                    btnOk->setFocus();
                else
                    btnCancel->setFocus();
                return true;
            }
            if (o == edDir && btnBrowseDir->isEnabled()) {
                btnBrowseDir->setFocus();
                return true;
            }
            if (o == btnBrowseDir && lbxSelectBAN->isVisible()) {
                lbxSelectBAN->setFocus();
                return true;
            }
        }
    }
    return TForm::eventFilter(o, e);
}

namespace {

// Reads the folder and the rows after the modal loop has ended, which works because the window
// object survives it. Cancel gives an empty result, yet FormClose still remembers the folder.
std::vector<std::string> ShowAndCollect(TfrmSelectDB& f) {
    f.FormShow();
    TModalResult r = f.ShowModal();
    std::vector<std::string> result;
    if (r == mrOk && f.SelectedCount() > 0) result = PickerResult(f.GetDir(), f.ChosenRows());
    f.FormClose();
    return result;
}

// Creates the window at the first call and returns the same one afterwards, so whatever Prepare
// and FormShow do not reset carries over between calls.
TfrmSelectDB& Picker() {
    if (!frmSelectDB) frmSelectDB = new TfrmSelectDB();
    return *frmSelectDB;
}

} // namespace

void SelectBAN(const std::string& tbName, const std::string& fieldName, const std::string& Caption,
               std::vector<std::string>& result, int ListTP) {
    TfrmSelectDB& f = Picker();
    f.PrepareSelectBAN(tbName, fieldName, Caption, ListTP);
    // Replaces the caller's vector as a whole, so earlier contents are gone even after a cancel.
    result = ShowAndCollect(f);
}

void SelectSameAgentBAN(const std::string& Path, const std::string& AgentBAN, const std::string& Caption,
                        std::vector<std::string>& result) {
    TfrmSelectDB& f = Picker();
    f.PrepareSameAgent(Path, AgentBAN, Caption);
    result = ShowAndCollect(f);
}

} // namespace chk
