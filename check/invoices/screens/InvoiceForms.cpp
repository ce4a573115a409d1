/*
 * Builds the windows of the invoice checks and ties them to the job table. The windows gather a
 * choice and pass it on: the zero-rate window to its Core, the statistics window to
 * PrintStatReport; the checks themselves run elsewhere. RegisterInvoiceJobs has to run before one
 * of these jobs is started, since it both registers them and fills the hooks through which the
 * checks open windows and ask questions. Widgets hold QString while the checks work in Big5, so
 * text is converted where it crosses over.
 */
#include "check/invoices/screens/InvoiceForms.h"

#include "platform/win/Process.h"

#include "Comm/VkrCommon.h"
#include "check/invoices/VKRWD210.h"
#include "check/invoices/VKRWD270.h"
#include "check/invoices/VKRWR212.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/screens/MsgForm2.h"
#include "check/shell/screens/TextView.h"
#include "entry/shell/main/screens/VKRSFILE.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/QtReportViewer.h"
#include "Comm/screens/VkrCommonListBoxes.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace chk {

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// ---- the zero-rate check -----------------------------------------------------------

TVKRWD290_f::TVKRWD290_f(QWidget* parent) : TForm(parent) {
    setWindowTitle(Q("零稅率資料審核作業"));
    auto* v = new QVBoxLayout(this);
    auto* paths = new QHBoxLayout;
    rbDefaultPath = new QRadioButton(Q("預設目錄"), this);
    rbSelectPath = new QRadioButton(Q("自訂路徑"), this);
    edDir = new QLineEdit(this);
    btnBrowseDir = new QPushButton("...", this);
    paths->addWidget(rbDefaultPath);
    paths->addWidget(rbSelectPath);
    paths->addWidget(edDir);
    paths->addWidget(btnBrowseDir);
    v->addLayout(paths);
    Label_DefaultPath = new QLabel(vkr::Big5ToQString(gDefault), this);
    v->addWidget(Label_DefaultPath);
    auto* filters = new QHBoxLayout;
    rbShowAllFile = new QRadioButton(Q("顯示所有檔案"), this);
    rbShowNoB64 = new QRadioButton(Q("顯示尚未申報檔案"), this);
    rbShowB64 = new QRadioButton(Q("顯示已申報檔案"), this);
    filters->addWidget(rbShowAllFile);
    filters->addWidget(rbShowNoB64);
    filters->addWidget(rbShowB64);
    v->addLayout(filters);
    v->addWidget(new QLabel(Q("  序號 | 統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱"), this));
    clbSelectBAN = new QListWidget(this);
    v->addWidget(clbSelectBAN);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(Q("確定"), this);
    btnCancel = new QPushButton(Q("取消"), this);
    BitBtn1 = new QPushButton(Q("全選"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    // Checked before the signals are connected, so the list is not read here but once, by
    // RefreshList at the end.
    rbDefaultPath->setChecked(true);
    rbShowAllFile->setChecked(true);
    // Slot 2 is the one Run writes back; with nothing remembered, gSelfChoicePath is offered.
    const std::string remembered = GetOwnerPath(2);
    edDir->setText(vkr::Big5ToQString(remembered.empty() ? gSelfChoicePath : remembered));
    for (auto* rb : {rbDefaultPath, rbSelectPath, rbShowAllFile, rbShowNoB64, rbShowB64})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice fires toggled for the button going off as well; reacting to the
            // one going on reads the folder once.
            if (on) RefreshList();
        });
    connect(edDir, &QLineEdit::editingFinished, this, [this] { RefreshList(); });
    connect(btnBrowseDir, &QPushButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, Q("選擇目錄"), edDir->text());
        if (!d.isEmpty()) edDir->setText(d);
        // Called here because setText does not raise editingFinished.
        RefreshList();
    });
    connect(clbSelectBAN, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { InvertAll(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { Run(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    RefreshList();
}

std::string TVKRWD290_f::Folder() const {
    return rbSelectPath->isChecked() ? vkr::QStringToBig5(edDir->text()) : gDefault;
}

// Rereads the folder and rebuilds the list, so earlier ticks are lost.
void TVKRWD290_f::RefreshList() {
    const bool custom = rbSelectPath->isChecked();
    edDir->setEnabled(custom);
    btnBrowseDir->setEnabled(custom);
    Label_DefaultPath->setVisible(rbDefaultPath->isChecked());
    // The numbers are those of GetFiles: 1 without a receipt, 2 with one, 0 all.
    const int filter = rbShowNoB64->isChecked() ? 1 : rbShowB64->isChecked() ? 2 : 0;
    // Making the rows checkable raises itemChanged for them; with the signal blocked, UpdateOk
    // runs once at the end instead of for each row.
    const QSignalBlocker block(clbSelectBAN);
    clbSelectBAN->clear();
    for (const auto& row : Core.GetFiles(Folder(), filter)) {
        auto* item = new QListWidgetItem(vkr::Big5ToQString(row), clbSelectBAN);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows its check box once a state has been set, so the unticked state must be
        // set too.
        item->setCheckState(Qt::Unchecked);
    }
    UpdateOk();
}

void TVKRWD290_f::InvertAll() {
    vkr::InvertTicks(clbSelectBAN);
    UpdateOk();
}

// Keeps the button off while no row is ticked, so a click cannot start Run with an empty list.
void TVKRWD290_f::UpdateOk() {
    bool any = false;
    for (int i = 0; i < clbSelectBAN->count(); ++i)
        any = any || clbSelectBAN->item(i)->checkState() == Qt::Checked;
    btnOk->setEnabled(any);
}

// Hands the BANs of the ticked rows to Core. An exception ends the run and is shown here; in
// either case the folder text is remembered and the window closes.
void TVKRWD290_f::Run() {
    std::vector<std::string> bans;
    for (int i = 0; i < clbSelectBAN->count(); ++i)
        if (clbSelectBAN->item(i)->checkState() == Qt::Checked)
            bans.push_back(vkr::ListItemBan(vkr::QStringToBig5(clbSelectBAN->item(i)->text())));
    try {
        Core.Run(Folder(), bans);
    } catch (const std::exception& e) {
        ShowMessage(vkr::ExceptionMessage(e));
    }
    SetOwnerPath(vkr::QStringToBig5(edDir->text()), 2);
    Close();
}

// ---- the refund-check chooser ----------------------------------------------------------

std::function<void()>& FixedAssetCheckRunner() {
    // Empty until other code assigns it; while it is empty the fixed-asset choice is disabled.
    static std::function<void()> runner;
    return runner;
}

TFrmVKRWS143::TFrmVKRWS143(QWidget* parent) : TForm(parent) {
    setWindowTitle(Q("(VKRWS143)零稅率/固定資產退稅資料審核作業"));
    auto* v = new QVBoxLayout(this);
    auto* note =
        new QLabel(Q("請將零稅率資料檔與固定資產退稅資料檔與進銷項資料檔放置在一起，以利後續審核。"), this);
    note->setWordWrap(true);
    v->addWidget(note);
    v->addWidget(new QLabel(Q("營業稅申報資料預設存放路徑："), this));
    Label2 = new QLabel(vkr::Big5ToQString(gDefault), this);
    v->addWidget(Label2);
    crdoZtx = new QRadioButton(Q("零稅率資料審核"), this);
    crdoFixRefund = new QRadioButton(Q("固定資產退稅資料審核"), this);
    crdoZtx->setChecked(true);
    // Read once as the window is built: a runner assigned later shows up in the next window.
    crdoFixRefund->setEnabled(static_cast<bool>(FixedAssetCheckRunner()));
    v->addWidget(crdoZtx);
    v->addWidget(crdoFixRefund);
    auto* h = new QHBoxLayout;
    BtnRUN = new QPushButton(Q("執行"), this);
    btnCancel = new QPushButton(Q("離開"), this);
    h->addWidget(BtnRUN);
    h->addWidget(btnCancel);
    v->addLayout(h);
    connect(BtnRUN, &QPushButton::clicked, this, [this] { BtnRUNClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        Close();
    });
}

void TFrmVKRWS143::BtnRUNClick() {
    // Off while the check runs, so that it cannot be started a second time from here.
    BtnRUN->setEnabled(false);
    try {
        if (crdoFixRefund->isChecked() && FixedAssetCheckRunner()) {
            FixedAssetCheckRunner()();
        } else {
            TVKRWD290_f f;
            f.ShowModal();
        }
    } catch (const std::exception& e) {
        ShowMessage(vkr::ExceptionMessage(e));
    }
    BtnRUN->setEnabled(true);
    // Reached after a reported error too, so mrOk says that a run was started, not that it
    // succeeded.
    SetModalResult(mrOk);
    Close();
}

// ---- the statistics report's window ---------------------------------------------------

TFrmVKRWS212::TFrmVKRWS212(QWidget* parent) : TForm(parent) {
    setWindowTitle(Q("進銷項資料統計表"));
    auto* v = new QVBoxLayout(this);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(Q("營業人統一編號"), this));
    mskBAN = new QLineEdit(this);
    mskBAN->setMaxLength(8);
    // Lets shorter numbers and an empty field through; StatBanRefusal tests the rest when the
    // report is asked for.
    mskBAN->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), mskBAN));
    h->addWidget(mskBAN);
    v->addLayout(h);
    v->addWidget(new QLabel(Q("  序號 |  統一編號 |  營利事業暨扣繳單位名稱"), this));
    clbAllBAN = new QListWidget(this);
    // Queries the database while the window is being built, so a database error leaves through the
    // constructor.
    for (const auto& row : StatTaxpayerRows())
        clbAllBAN->addItem(vkr::Big5ToQString(row));
    v->addWidget(clbAllBAN);
    auto* b = new QHBoxLayout;
    BitBtn1 = new QPushButton(Q("執行"), this);
    BitBtn2 = new QPushButton(Q("離開"), this);
    BitBtn1->setDefault(true);
    b->addWidget(BitBtn1);
    b->addWidget(BitBtn2);
    v->addLayout(b);
    connect(clbAllBAN, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        const std::string row = vkr::QStringToBig5(it->text());
        // A row reads "   1 | 12345678  | name": four characters of number and three of separator,
        // then the BAN at 7 to 14, hence at least 15 bytes. A shorter row empties the field. The
        // layout is that of StatTaxpayerRows.
        mskBAN->setText(vkr::Big5ToQString(row.size() >= 15 ? row.substr(7, 8) : std::string()));
    });
    connect(mskBAN, &QLineEdit::returnPressed, this, [this] { BitBtn1->setFocus(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        Close();
    });
}

void TFrmVKRWS212::BitBtn1Click() {
    // Has to come before PrintStatReport, which opens the preview.
    vkr::EnsureQtReportViewer();
    const bool shown = PrintStatReport(vkr::QStringToBig5(mskBAN->text()));
    mskBAN->clear();
    mskBAN->setFocus();
    // A refused BAN leaves the window open with the field cleared for another try.
    if (shown) {
        SetModalResult(3);
        Close();
    }
}

// ---- the start-number dialog ------------------------------------------------------------

TBUYSALE_SERIAL::TBUYSALE_SERIAL(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q("進銷項流水號轉換作業"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(Q("流水號起始號"), this));
    cedtSERIAL = new QLineEdit(this);
    cedtSERIAL->setMaxLength(7);
    // Seven digits at most, so AskStartNumber can convert the text without overflow; empty and
    // zero pass here and are refused there.
    cedtSERIAL->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,7}"), cedtSERIAL));
    v->addWidget(cedtSERIAL);
    auto* h = new QHBoxLayout;
    BitBtn1 = new QPushButton(Q("確定"), this);
    BitBtn2 = new QPushButton(Q("取消"), this);
    h->addWidget(BitBtn1);
    h->addWidget(BitBtn2);
    v->addLayout(h);
    connect(cedtSERIAL, &QLineEdit::returnPressed, this, [this] { BitBtn1->setFocus(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    cedtSERIAL->setFocus();
}

// ---- the jobs ------------------------------------------------------------------------------

void RegisterInvoiceJobs() {
    TInvoiceCheckHooks& h = InvoiceCheckHooks();
    h.SelectFiles = [](const std::vector<std::string>& masks, const std::string& caption, bool& preview) {
        // Made at the first call and kept for later ones.
        if (!frmSelectFiles) frmSelectFiles = new TfrmSelectFiles(nullptr);
        frmSelectFiles->SetPathIndex(2);
        TArrayString r = frmSelectFiles->SelectFiles(masks, caption);
        // Read after the dialog has returned, when the user's tick is final; without the check box
        // preview is false.
        preview = frmSelectFiles->cbPreviewErrorList && frmSelectFiles->cbPreviewErrorList->isChecked();
        return r;
    };
    h.ShowTextFile = [](const std::string& file) {
        TfrmTextView v;
        v.SetFileName(file);
        v.ShowModal();
    };
    // The log of a check: the desktop's viewer where there is a desktop, the
    // suite's own viewer otherwise (also when the desktop cannot open it).
    h.OpenLog = [](const std::string& file) {
        if (!qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") && vkr::OpenWithDesktop(file)) return;
        TfrmTextView v;
        v.SetFileName(file);
        v.ShowModal();
    };
    h.ShowText = [](const std::string& text) {
        TfrmTextView v;
        v.Doc().SetBytes(text);
        v.ShowDoc();
        v.ShowModal();
    };
    h.Notice = [](const std::string& text, const std::string& caption, int) {
        PdShowDescription(text, caption, bkOK);
    };
    h.AskStartNumber = [](const std::string&) -> std::optional<std::string> {
        // Asks until the number is usable or the user cancels, which gives nullopt. Each round
        // makes a new dialog, so the refused entry is gone.
        for (;;) {
            TBUYSALE_SERIAL d;
            if (d.exec() != QDialog::Accepted) return std::nullopt;
            const std::string t = vkr::QStringToBig5(d.cedtSERIAL->text());
            // The empty test comes first because stol throws on empty text. The text is returned
            // as typed: 0000012 keeps its zeros, while 000 converts to 0 and is asked again.
            if (!t.empty() && std::stol(t) != 0) return t;
            ShowMessage(vkr::B5("流水起始號不可為空值或0!"));
        }
    };
    RegisterJob("VKR210", [](JobMarks& marks) {
        marks.Mark();
        TDMVKRWD210 dm;
        marks.Mark();
        // If this throws, the last two marks are not made.
        dm.RunVkr210();
        marks.Mark();
        marks.Mark();
    });
    RegisterJob("VKR212R", [](JobMarks&) {
        // Built anew at each start, so its list shows the taxpayers that have statistics now.
        TFrmVKRWS212 f;
        f.ShowModal();
    });
    RegisterJob("VKR270", [](JobMarks&) {
        TDMVKRWD270 dm;
        dm.RunVkr270();
    });
    RegisterJob("VKR290", [](JobMarks&) {
        // Opens the chooser, which leads on to the zero-rate window.
        TFrmVKRWS143 f;
        f.ShowModal();
    });
}

} // namespace chk
