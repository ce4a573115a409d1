/*
 * Shows the taxpayers who have receipt files, lets the user check some, and starts the print run
 * for them. A change of print choice, folder or sort order leads to FillList, which rebuilds
 * entries_ and the rows. The output buttons store the mode, and for PDF also folder and password,
 * then close the dialog. PrintFiles afterwards reads the selection, entries and options from the
 * closed but still living dialog and hands them to RunReceiptPrint.
 */
#include "receipts/screens/VKRPRINTForm.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonLists.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/QtReportViewer.h"
#include "platform/win/Paths.h"
#include "receipts/screens/AskPdfPasswd.h"
#include "receipts/screens/ScreenText.h"

#include <QButtonGroup>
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

#include <ctime>
#include <filesystem>

using rcpt::Q;
using rcpt::QB;

TfrmPrintFiles::TfrmPrintFiles(QWidget* parent) : QDialog(parent) {
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    cbReceipt = new QCheckBox(Q("列印回執聯"), this);
    cbNotice = new QCheckBox(Q("列印繳稅通知書"), this);
    cbSlip = new QCheckBox(Q("列印繳款書(建議使用雷射印表機列印)"), this);
    // The boxes are checked before their signal is connected, because ChoiceChanged fills a list
    // that does not exist yet.
    for (QCheckBox* c : {cbReceipt, cbNotice, cbSlip}) {
        c->setChecked(true);
        top->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { ChoiceChanged(); });
    }
    v->addLayout(top);
    auto* folders = new QGridLayout;
    rbDefault = new QRadioButton(Q("系統預設目錄"), this);
    rbA = new QRadioButton(Q("A 磁碟機"), this);
    rbB = new QRadioButton(Q("B 磁碟機"), this);
    rbCustom = new QRadioButton(Q("自訂目錄"), this);
    edDir = new QLineEdit(this);
    btDir = new QPushButton(Q("..."), this);
    lbDefault = new QLabel(this);
    // Folder and sort buttons have the same parent, where Qt would treat them as one exclusive
    // set. Separate groups let one of each stay chosen.
    auto* fg = new QButtonGroup(this);
    int col = 0;
    for (QRadioButton* r : {rbDefault, rbA, rbB, rbCustom}) {
        fg->addButton(r);
        folders->addWidget(r, 0, col++);
        // A switch sends toggled twice, for the button going off and for the one going on. Acting
        // on the second alone fills the list once.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (!on) return;
            edDir->setEnabled(rbCustom->isChecked());
            btDir->setEnabled(rbCustom->isChecked());
            lbDefault->setVisible(rbDefault->isChecked());
            FillList();
        });
    }
    folders->addWidget(edDir, 0, col++);
    folders->addWidget(btDir, 0, col);
    folders->addWidget(lbDefault, 1, 0, 1, 6);
    v->addLayout(folders);
    connect(btDir, &QPushButton::clicked, this, [this] {
        vkr::FolderRequest req;
        req.Caption = vkr::B5("選擇目錄");
        req.Folder = edDir->text().isEmpty() ? std::string("C:\\") : edDir->text().toStdString();
        if (auto f = vkr::UI().PickFolder(req)) {
            edDir->setText(QString::fromStdString(*f));
            FillList();
        }
    });
    auto* fmt = new QGroupBox(Q("格式"), this);
    auto* fl = new QHBoxLayout(fmt);
    rbNormal = new QRadioButton(Q("正式版"), fmt);
    rbReduced = new QRadioButton(Q("縮印版"), fmt);
    rbNormal->setChecked(true);
    fl->addWidget(rbNormal);
    fl->addWidget(rbReduced);
    v->addWidget(fmt);
    v->addWidget(new QLabel(Q("如營業人網路申報退稅，需檢附證明文件者，應於申報繳納期限內，將相關證明資料送交"
                              "主管稽徵機關審查，以維權益。"),
                            this));
    v->addWidget(new QLabel(
        Q("貴公司(行號)申報之應納稅額請於繳款期限內，自行填具繳款書向公庫或代收稅款處繳納。"), this));
    auto* red = new QLabel(Q("請選擇營業人統一編號後，再執行[另存PDF]或[預覽]或[列印]。"), this);
    red->setStyleSheet(QStringLiteral("color: red"));
    v->addWidget(red);
    auto* sort = new QHBoxLayout;
    sort->addWidget(new QLabel(Q("資料排序依"), this));
    rbSortBan = new QRadioButton(Q("統一編號"), this);
    rbSortLosn = new QRadioButton(Q("稅籍編號"), this);
    rbSortDate = new QRadioButton(Q("上傳時間"), this);
    // Checked before the connection below, since FillList needs the list widget that is created
    // later.
    rbSortBan->setChecked(true);
    auto* sg = new QButtonGroup(this);
    for (QRadioButton* r : {rbSortBan, rbSortLosn, rbSortDate}) {
        sg->addButton(r);
        sort->addWidget(r);
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) FillList();
        });
    }
    v->addLayout(sort);
    auto* head = new QHBoxLayout;
    cbAll = new QCheckBox(this);
    btHeader = new QPushButton(this);
    btHeader->setFlat(true);
    head->addWidget(cbAll);
    head->addWidget(btHeader, 1);
    v->addLayout(head);
    lbList = new QListWidget(this);
    v->addWidget(lbList, 1);
    // Uses clicked, not toggled, so that FillList can reset the box without touching the rows. The
    // select-all button goes through click() and so lands here too; pressing it again unchecks the
    // rows.
    connect(cbAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < lbList->count(); ++i)
            lbList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    // Turns the order round for the sort field in use; FillList draws the matching arrow and
    // passes the order on.
    connect(btHeader, &QPushButton::clicked, this, [this] {
        GsDescend = GsDescend == "MinToMax" ? "MaxToMin" : "MinToMax";
        FillList();
    });
    // A click beside a row's check box toggles it too (a click on the box
    // itself has toggled it already).
    connect(lbList, &QListWidget::itemPressed, this, [this](QListWidgetItem* it) {
        pressed_ = it;
        pressedState_ = it->checkState();
    });
    connect(lbList, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        // An unchanged state since the press means the click missed the box. Pressed at Unchecked
        // and now Checked means Qt has toggled the row already, and a second toggle would undo it.
        if (it == pressed_ && it->checkState() == pressedState_)
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        pressed_ = nullptr;
    });
    auto* buttons = new QHBoxLayout;
    btPdf = new QPushButton(Q("另存PDF"), this);
    btPreview = new QPushButton(Q("預覽"), this);
    btPrint = new QPushButton(Q("列印"), this);
    btCancel = new QPushButton(Q("取消"), this);
    btAll = new QPushButton(Q("全選"), this);
    for (QPushButton* b : {btPdf, btPreview, btPrint, btCancel, btAll})
        buttons->addWidget(b);
    v->addLayout(buttons);
    connect(btPdf, &QPushButton::clicked, this, [this] { PdfClick(); });
    connect(btPreview, &QPushButton::clicked, this, [this] { OutputClick(vkr::pmPreview); });
    connect(btPrint, &QPushButton::clicked, this, [this] { OutputClick(vkr::pmPrint); });
    // PrintFiles goes by the number of checked rows, so they are unchecked here to keep a
    // cancelled dialog from starting a run.
    connect(btCancel, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lbList->count(); ++i)
            lbList->item(i)->setCheckState(Qt::Unchecked);
        QDialog::reject();
    });
    connect(btAll, &QPushButton::clicked, this, [this] { cbAll->click(); });

    // Opening.
    setProperty("mode", vkr::pmNone);
    std::string owner = GetOwnerPath(iPIndex);
    edDir->setText(QString::fromStdString(owner.empty() ? gDefault : owner));
    edDir->setEnabled(false);
    btDir->setEnabled(false);
    lbDefault->setText(QString::fromStdString(GetPath(gRtnPrintPath + gDATAYM)));
    {
        // Blocked so that the list is not filled here: the file masks are still empty until
        // ChoiceChanged below sets them and fills it for the first time.
        const QSignalBlocker b1(rbDefault);
        rbDefault->setChecked(true);
    }
    ChoiceChanged();
}

TfrmPrintFiles::~TfrmPrintFiles() = default;

// Order matters here: the masks must be settled before FillList reads them.
void TfrmPrintFiles::ChoiceChanged() {
    vkr::PrintChoice c{cbReceipt->isChecked(), cbNotice->isChecked(), cbSlip->isChecked()};
    std::string caption;
    vkr::NormalisePrintChoice(c, caption, FFileExts);
    if (c.Receipt && !cbReceipt->isChecked()) {
        // With the last box unchecked, the receipt box comes on again. Blocking its signal keeps
        // this method from being entered a second time.
        const QSignalBlocker b(cbReceipt);
        cbReceipt->setChecked(true);
    }
    setWindowTitle(QB(caption));
    FillList();
}

// Gives the folder of the chosen button. For the custom folder it may also write gDefault into an
// empty edit field, which is why it is not const.
std::string TfrmPrintFiles::GetDir() {
    // The diskette drives are the folders of their settings.
    if (rbA->isChecked())
        return GetPath(vkr::GetEnv("VKR_DRIVE_A").empty() ? "A:\\" : vkr::GetEnv("VKR_DRIVE_A"));
    if (rbB->isChecked())
        return GetPath(vkr::GetEnv("VKR_DRIVE_B").empty() ? "B:\\" : vkr::GetEnv("VKR_DRIVE_B"));
    if (rbCustom->isChecked()) {
        if (edDir->text().isEmpty()) edDir->setText(QString::fromStdString(gDefault));
        return GetPath(edDir->text().toStdString());
    }
    return GetPath(gRtnPrintPath + gDATAYM);
}

// Rebuilds everything from disk, so earlier check marks are lost. The select-all box is cleared
// along with them, as the new rows start unchecked.
void TfrmPrintFiles::FillList() {
    {
        const QSignalBlocker b(cbAll);
        cbAll->setChecked(false);
    }
    lbList->clear();
    entries_.clear();
    const char* sortBy = rbSortLosn->isChecked()   ? "sortByLosn"
                         : rbSortDate->isChecked() ? "sortByDate"
                                                   : "sortByBan";
    const char* title = rbSortLosn->isChecked()   ? "稅籍編號"
                        : rbSortDate->isChecked() ? "上傳時間"
                                                  : "統一編號";
    btHeader->setText((GsDescend == "MinToMax" ? Q("▲") : Q("▼")) + Q(title));
    const std::string dir = GetDir();
    std::error_code ec;
    // The default choice finds a late filing's receipt too, in the later
    // month's folder where the upload stored it.
    if (rbDefault->isChecked())
        entries_ = vkr::ListPeriodReceipts(vkr::NativePath(GetPath(gRtnPrintPath)), gDATAYM, FFileExts, gApplyYM);
    // A late filing found in another month's folder is enough to go on, even when the period's own
    // folder is missing. For the other folder choices entries_ is still empty here, so the folder
    // alone decides.
    if (entries_.empty() && !std::filesystem::is_directory(vkr::NativePath(dir), ec)) {
        MessageDlg(vkr::B5("目錄或磁碟片不存在, 無法讀取檔案列表, 請重新選擇."), mtError, mbOK, 0);
        return;
    }
    if (!rbDefault->isChecked()) entries_ = vkr::ListReceiptFiles(vkr::NativePath(dir), FFileExts, gApplyYM);
    std::vector<std::string> slBan, rows;
    // Rows are made from "BAN,time" texts. The sort key joins field and order, for example
    // "sortByBanMinToMax".
    for (const auto& e : entries_)
        slBan.push_back(e.Ban + "," + e.Time);
    vkr::ShowFileNameRows(slBan, rows, std::string(sortBy) + GsDescend, GsDescend);
    for (const std::string& r : rows) {
        auto* it = new QListWidgetItem(QB(r), lbList);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

int TfrmPrintFiles::SelectedCount() const {
    int n = 0;
    for (int i = 0; i < lbList->count(); ++i)
        n += lbList->item(i)->checkState() == Qt::Checked;
    return n;
}

// The BAN is read out of the row text, because the sorted rows need not stand in the order of
// entries_.
std::vector<std::string> TfrmPrintFiles::SelectedBans() const {
    std::vector<std::string> out;
    for (int i = 0; i < lbList->count(); ++i)
        if (lbList->item(i)->checkState() == Qt::Checked)
            out.push_back(vkr::ListItemBan(vkr::QStringToBig5(lbList->item(i)->text())));
    return out;
}

// The mode is kept as a property for Options to read after the dialog has closed.
void TfrmPrintFiles::OutputClick(int mode) {
    if (SelectedCount() < 1) {
        MessageDlg(vkr::B5("請選擇營業人統一編號!!"), mtInformation, mbOK, 0);
        return;
    }
    setProperty("mode", mode);
    accept();
}

// Asks for the target first and the password second. Giving up either returns to the dialog with
// mode, folder and password as they were.
void TfrmPrintFiles::PdfClick() {
    if (SelectedCount() < 1) {
        MessageDlg(vkr::B5("請選擇營業人統一編號!!"), mtInformation, mbOK, 0);
        return;
    }
    vkr::FileRequest req;
    req.Filter = "PDF|*.pdf";
    req.FileName = vkr::B5("(預設，請勿修改)");
    req.Save = true;
    const auto name = vkr::UI().PickFile(req);
    if (!name) return;
    // Only the folder of the picked name is used; the run builds the file names itself.
    // "/data/out/x.pdf" gives "/data/out/", with the slash that the PDF names are appended to.
    std::string folder = std::filesystem::path(vkr::NativePath(*name)).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    WriteVkrLog(gLogFile, "VKR Step-PDF1");
    TfmAskPdfPasswd ask(this);
    ask.exec();
    WriteVkrLog(gLogFile, "VKR Step-PDF2");
    // The result of exec is not needed, as a cancelled password dialog leaves aPasswd empty.
    if (ask.aPasswd.empty()) return;
    pdfFolder_ = folder;
    setProperty("password", vkr::Big5ToQString(ask.aPasswd));
    setProperty("mode", vkr::pmPdf);
    accept();
}

// Qt calls this for accept and reject alike, so the folder text is remembered after a cancel too.
void TfrmPrintFiles::done(int r) {
    SetOwnerPath(edDir->text().toStdString(), iPIndex);
    QDialog::done(r);
}

vkr::PrintOptions TfrmPrintFiles::Options() const {
    vkr::PrintOptions o;
    o.Choice = {cbReceipt->isChecked(), cbNotice->isChecked(), cbSlip->isChecked()};
    o.Reduced = rbReduced->isChecked();
    o.Mode = property("mode").toInt();
    // The cast is needed because GetDir may fill the edit field. The folder is worked out anew
    // from the buttons, and serves the run for entries without a folder of their own.
    o.Folder = vkr::NativePath(const_cast<TfrmPrintFiles*>(this)->GetDir());
    o.PdfFolder = pdfFolder_;
    o.Password = vkr::QStringToBig5(property("password").toString());
    o.ApplyYM = gApplyYM;
    return o;
}

// Runs the dialog and then the print job. The report viewer is set up first, since a preview
// started by the run needs it.
void PrintFiles(const std::vector<std::string>& exts, const std::string& caption, QWidget* parent) {
    vkr::EnsureQtReportViewer();
    TfrmPrintFiles dlg(parent);
    dlg.SetPathIndex(2);
    (void)exts;
    // This caption replaces the one set in the constructor and lasts until a print box is changed.
    dlg.setWindowTitle(vkr::Big5ToQString(caption));
    dlg.exec();
    // The check marks decide whether a run follows, not the result of exec.
    if (dlg.SelectedCount() < 1) return;
    vkr::RunReceiptPrint(dlg.SelectedBans(), dlg.Entries(), dlg.Options(), vkr::LocalNow());
}
