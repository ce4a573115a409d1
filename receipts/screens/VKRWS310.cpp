/*
 * Lists the taxpayers returned by LoadPaymentRows and records one payment method for those marked.
 * The list, rows_ and the grid share one index, and the text in grid column 0 is the mark. A click
 * or a typed BAN marks a row and loads its recorded method into the entry fields, while in
 * multiple selection a click just flips the mark. SetMode is the reset point: it stores
 * iWayStatus, switches the controls and puts the bank fields back to their starting values, so
 * values to show must be filled in after it. Update checks the entry, collects the marked BANs,
 * saves them and reloads the grid.
 */
#include "receipts/screens/VKRWS310.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"
#include "receipts/screens/ScreenText.h"
#include "receipts/screens/VKRBanKID.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <iterator>

using rcpt::B;
using rcpt::CodeOf;
using rcpt::Q;
using rcpt::QB;

namespace {

// Puts a blank item at index 0, which stands for "nothing chosen", and keeps the code as item data
// beside the displayed name. Filling an empty box moves its current index from -1 to 0, so for
// cbKind this already runs KindChanged.
void FillCodes(QComboBox* box, const std::vector<vkr::CodeItem>& items) {
    box->clear();
    box->addItem(QString(), QString());
    for (const auto& i : items)
        box->addItem(QB(i.Name), QB(i.Id));
}

// Selects by code; an id not in the list falls back to the blank item at index 0.
void ChooseCode(QComboBox* box, const std::string& id) {
    const int i = box->findData(QB(id));
    box->setCurrentIndex(i < 0 ? 0 : i);
}

} // namespace

// Builds the widgets, connects them, then loads the data. The handlers use widgets from all over
// the form, so the connections come after everything has been created; a toggled handler connected
// before the initial setChecked(true) calls would run on a half-built form.
TfrmVKRWS310::TfrmVKRWS310(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q("繳稅方式登錄"));
    auto* v = new QVBoxLayout(this);
    auto* period = new QLabel(this);
    // The first three characters are the year and the next two the month: "11305" shows as 113 and
    // 05. The length test keeps substr(3, 2) from throwing on a value shorter than three
    // characters.
    const std::string ym = gDATAYM;
    period->setText(Q("資料所屬年月：") + QB(ym.substr(0, 3)) + Q("年") +
                    QB(ym.size() >= 5 ? ym.substr(3, 2) : "") + Q("月"));
    v->addWidget(period);
    auto* modes = new QHBoxLayout;
    // The modes and the single/multiple pair each need a button group, because radio buttons with
    // one parent otherwise exclude each other. The sort pair has no group and relies on that
    // default.
    auto* mg = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        rbMode[i] = new QRadioButton(Q(vkr::PayMode(i + 1).Caption), this);
        mg->addButton(rbMode[i]);
        modes->addWidget(rbMode[i]);
        // Array index 0-4 stands for mode 1-5. setChecked does not emit clicked, so SetMode can
        // check a button without calling itself again.
        connect(rbMode[i], &QRadioButton::clicked, this, [this, i] { SetMode(i + 1); });
    }
    v->addLayout(modes);
    auto* bank = new QGroupBox(Q("代收機構代號"), this);
    auto* bg = new QGridLayout(bank);
    edDate = new QLineEdit(bank);
    edDate->setMaxLength(7);
    edDate->setPlaceholderText(Q("999年99月99日"));
    btBank = new QPushButton(Q("選擇公庫代號"), bank);
    cbKind = new QComboBox(bank);
    cbCounty = new QComboBox(bank);
    edHead = new QLineEdit(bank);
    edHead->setMaxLength(3);
    edBranch = new QLineEdit(bank);
    edBranch->setMaxLength(4);
    edBranch->setToolTip(Q("若無分行代號，請自行填寫"));
    bg->addWidget(new QLabel(Q("繳款日："), bank), 0, 0);
    bg->addWidget(edDate, 0, 1);
    bg->addWidget(btBank, 0, 2);
    bg->addWidget(new QLabel(Q("代收稅款機構類別："), bank), 1, 0);
    bg->addWidget(cbKind, 1, 1);
    bg->addWidget(new QLabel(Q("所在縣市："), bank), 1, 2);
    bg->addWidget(cbCounty, 1, 3);
    bg->addWidget(new QLabel(Q("總行代號："), bank), 2, 0);
    bg->addWidget(edHead, 2, 1);
    bg->addWidget(new QLabel(Q("分行代號："), bank), 2, 2);
    bg->addWidget(edBranch, 2, 3);
    v->addWidget(bank);
    gbNote = new QGroupBox(Q("繳款書"), this);
    lbNote = new QLabel(gbNote);
    lbNote->setWordWrap(true);
    (new QVBoxLayout(gbNote))->addWidget(lbNote);
    v->addWidget(gbNote);
    auto* sel = new QHBoxLayout;
    rbSingle = new QRadioButton(Q("單選"), this);
    rbMulti = new QRadioButton(Q("多選"), this);
    auto* sg = new QButtonGroup(this);
    sg->addButton(rbSingle);
    sg->addButton(rbMulti);
    rbSingle->setChecked(true);
    edBan = new QLineEdit(this);
    edBan->setMaxLength(8);
    lbHint = new QLabel(this);
    btHelp = new QPushButton(Q("顯示填表說明"), this);
    btAll = new QPushButton(Q("全選"), this);
    btNone = new QPushButton(Q("取消全選"), this);
    sel->addWidget(rbSingle);
    sel->addWidget(rbMulti);
    sel->addWidget(new QLabel(Q("統一編號："), this));
    sel->addWidget(edBan);
    sel->addWidget(lbHint);
    sel->addWidget(btHelp);
    sel->addWidget(btAll);
    sel->addWidget(btNone);
    v->addLayout(sel);
    auto* sortRow = new QHBoxLayout;
    rbSortBan = new QRadioButton(Q("依統一編號遞增排序"), this);
    rbSortMode = new QRadioButton(Q("依繳稅方式排序"), this);
    rbSortBan->setChecked(true);
    sortRow->addWidget(rbSortBan);
    sortRow->addWidget(rbSortMode);
    v->addLayout(sortRow);
    grid = new QTableWidget(this);
    grid->setColumnCount(15);
    QStringList heads;
    // Same order as the cells array in FillGrid; a new column has to be added in both places and
    // in the column count of 15. Column 0 holds the mark.
    for (const char* h : {"勾選", "統一編號", "稅籍編號", "營利事業單位名稱", "所在縣市", "所屬年月",
                          "繳稅方式", "繳款日期", "金融機構名稱", "總行代號", "分行代號", "公庫所在縣市",
                          "代收稅款機構類別", "資料異動時間", "繳款書註記"})
        heads << Q(h);
    grid->setHorizontalHeaderLabels(heads);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(grid, 1);
    memoHelp = new QPlainTextEdit(this);
    memoHelp->setReadOnly(true);
    memoHelp->setToolTip(Q("點兩下滑鼠左鍵關閉填表說明"));
    memoHelp->setFixedHeight(152);
    memoHelp->hide();
    v->addWidget(memoHelp);
    auto* logBox = new QGroupBox(Q("更新記錄"), this);
    memoLog = new QPlainTextEdit(logBox);
    memoLog->setReadOnly(true);
    (new QVBoxLayout(logBox))->addWidget(memoLog);
    v->addWidget(logBox);
    auto* buttons = new QHBoxLayout;
    btUpdate = new QPushButton(Q("更 新"), this);
    btExit = new QPushButton(Q("離 開"), this);
    buttons->addWidget(btUpdate);
    buttons->addWidget(btExit);
    v->addLayout(buttons);

    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
    // One connection per pair is enough: toggled fires when the button goes on and when it goes
    // off. The same holds for rbSortBan below.
    connect(rbSingle, &QRadioButton::toggled, this, [this] { SelectionModeChanged(); });
    connect(rbSortBan, &QRadioButton::toggled, this, [this] { FillGrid(); });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int) { RowClicked(row); });
    // textEdited reports typing but not setText or clear, so LoadRow can write edBan without
    // starting another lookup.
    connect(edBan, &QLineEdit::textEdited, this, [this] { BanTyped(); });
    connect(btAll, &QPushButton::clicked, this, [this] {
        for (int r = 0; r < grid->rowCount(); ++r)
            MarkRow(r, true);
    });
    connect(btNone, &QPushButton::clicked, this, [this] { ClearMarks(); });
    connect(btUpdate, &QPushButton::clicked, this, [this] { Update(); });
    connect(btExit, &QPushButton::clicked, this, [this] { close(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { memoHelp->setVisible(!memoHelp->isVisible()); });
    // Mouse events of a scroll area arrive at its viewport, so a filter on memoHelp itself would
    // miss the double click.
    memoHelp->viewport()->installEventFilter(this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{edBan, edDate, btBank, cbKind, cbCounty, edHead, edBranch})
        w->installEventFilter(this);
    for (QRadioButton* r : rbMode)
        r->installEventFilter(this);
    // The picker's fields are read after exec returns, while the dialog object still exists.
    // Cancelling it leaves the bank fields as they were.
    connect(btBank, &QPushButton::clicked, this, [this] {
        btBank->setEnabled(false);
        TfrmVKRBanKID pick(this);
        if (pick.exec() == QDialog::Accepted) SetBank(pick.Kind, pick.County, pick.Head, pick.Branch);
        btBank->setEnabled(true);
    });
    // An early warning that does not block the user; Update repeats the check and refuses the
    // date. An empty field is passed over here but not in Update.
    connect(edDate, &QLineEdit::editingFinished, this, [this] {
        if (iWayStatus != 2 || edDate->text().isEmpty()) return;
        const std::string m = vkr::CheckPayDate(B(edDate->text()), sPayDate);
        if (!m.empty()) MessageDlg(m, mtWarning, mbOK, 0);
    });

    // Opening.
    FillCodes(cbKind, vkr::CodeItems("BK"));
    FillCodes(cbCounty, vkr::CodeItems("CT"));
    if (cbKind->count() > 1) cbKind->setCurrentIndex(1);
    // Has to be set before SelectionModeChanged below, which reaches SetMode, and SetMode copies
    // it into edDate.
    sPayDate = vkr::NextMonthYm(gDATAYM);
    // A help file that cannot be opened costs just the help text: the user gets a warning and the
    // form still opens.
    QFile help(QB(gHelpPath) + QStringLiteral("HELP_PayMode.txt"));
    if (help.open(QIODevice::ReadOnly))
        memoHelp->setPlainText(QB(help.readAll().toStdString()));
    else
        MessageDlg(vkr::B5("無法載入繳稅方式登錄說明檔:\"HELP_PayMode.txt\""), mtWarning, mbOK, 0);
    SelectionModeChanged();
    FillGrid();
    SetMode(1);
    edBan->setFocus();
}

// Rebuilds rows_ and the grid together, in the order LoadPaymentRows returns. Sorting must go
// through this reload, since sorting the grid alone would break the shared index and Update would
// write to other taxpayers. All marks are lost, because column 0 is created empty. With no rows
// the grid stays empty and disabled.
void TfrmVKRWS310::FillGrid() {
    rows_ = vkr::LoadPaymentRows(rbSortMode->isChecked());
    grid->setRowCount(0);
    if (rows_.empty()) {
        grid->setEnabled(false);
        MessageDlg(vkr::B5("請先建立營業人基本資料"), mtInformation, mbOK, 0);
        return;
    }
    grid->setEnabled(true);
    grid->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const vkr::PaymentRow& r = rows_[static_cast<size_t>(i)];
        const std::string cells[15] = {"",       r.Ban,        r.Losn,         r.Name,         r.County,
                                       r.DataYm, r.ModeText,   r.PayDate,      r.HeadBankName, r.HeadBank,
                                       r.Branch, r.BankCounty, r.BankKindName, r.UpdDate,      r.BillMk};
        for (int c = 0; c < 15; ++c)
            grid->setItem(i, c, new QTableWidgetItem(QB(cells[c])));
    }
}

// Any text in column 0 counts as a mark; a missing item counts as unmarked.
bool TfrmVKRWS310::Marked(int row) const {
    const auto* it = grid->item(row, 0);
    return it && !it->text().isEmpty();
}

void TfrmVKRWS310::MarkRow(int row, bool on) {
    if (auto* it = grid->item(row, 0)) it->setText(on ? QStringLiteral("   V") : QString());
}

void TfrmVKRWS310::ClearMarks() {
    for (int r = 0; r < grid->rowCount(); ++r)
        MarkRow(r, false);
}

// A mode outside 1-5 becomes 1. Mode 2 enables the date and bank controls, and modes 3-5 show the
// note box with their own text: mode 5, for example, disables the bank fields and shows its note
// in red. Date, kind, county, head and branch are reset even when the mode does not change, so
// calling this discards what was typed there.
void TfrmVKRWS310::SetMode(int mode) {
    iWayStatus = mode < 1 || mode > 5 ? 1 : mode;
    {
        const QSignalBlocker b(rbMode[iWayStatus - 1]);
        rbMode[iWayStatus - 1]->setChecked(true);
    }
    const bool bank = iWayStatus == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{edDate, btBank, cbKind, cbCounty, edHead, edBranch})
        w->setEnabled(bank);
    gbNote->setVisible(iWayStatus >= 3);
    gbNote->setTitle(iWayStatus == 3 ? Q("繳款書") : QString());
    lbNote->setStyleSheet(iWayStatus == 5 ? QStringLiteral("color: red") : QStringLiteral("color: black"));
    if (iWayStatus == 3)
        lbNote->setText(Q("您選擇以尚未繳納方式申報。申報完成後，可列印繳款書，至就近代收稅款處繳納。如需修改"
                          "繳款書之營業人基本資料，請使用步驟一「營業人資料登錄」功能修改。"));
    else if (iWayStatus == 4)
        lbNote->setText(Q("繳稅方式登錄(信用卡)：限獨資、合夥組織之營業人，使用負責人本人持有之信用卡。"));
    else if (iWayStatus == 5)
        lbNote->setText(
            Q("您選擇以活期(儲蓄)"
              "帳戶繳稅方式申報。申報作業需使用工商憑證做為身份認證方式進行申報及以公司帳戶扣款。"));
    {
        const QSignalBlocker b(cbKind);
        cbKind->setCurrentIndex(0);
    }
    cbCounty->setCurrentIndex(0);
    edHead->clear();
    edBranch->clear();
    edDate->setText(QB(sPayDate));
}

// Kind "S" takes no county, head office or branch, so those inputs are hidden. They are cleared
// for every kind, since codes entered for one kind must not carry over to the next.
void TfrmVKRWS310::KindChanged() {
    const bool s = CodeOf(cbKind) == "S";
    cbCounty->setVisible(!s);
    edHead->setVisible(!s);
    edBranch->setVisible(!s);
    cbCounty->setCurrentIndex(0);
    edHead->clear();
    edBranch->clear();
}

// Drops marks, BAN and entry when the selection mode changes; otherwise several marks made in
// multiple selection would survive into single selection, where one row at most is expected.
void TfrmVKRWS310::SelectionModeChanged() {
    const bool single = rbSingle->isChecked();
    edBan->setEnabled(single);
    btAll->setEnabled(!single);
    btNone->setEnabled(!single);
    lbHint->setText(single ? Q("可自行輸入或使用下方勾選功能") : Q("請使用下方勾選功能"));
    edBan->clear();
    ClearMarks();
    SetMode(1);
}

// In multiple selection a click flips the mark and leaves the entry fields alone, as one method is
// recorded for all marked rows. In single selection a click on an unmarked row moves the mark
// there and loads it; a click on the marked row unmarks it, clears the BAN and returns to mode 1.
void TfrmVKRWS310::RowClicked(int row) {
    if (row < 0 || row >= grid->rowCount()) return;
    if (rbMulti->isChecked()) {
        MarkRow(row, !Marked(row));
        return;
    }
    // Read before ClearMarks, which would erase the answer.
    const bool was = Marked(row);
    ClearMarks();
    if (was) {
        edBan->clear();
        SetMode(1);
        return;
    }
    MarkRow(row, true);
    LoadRow(row);
}

// Makes this row the sole marked one and shows its recorded method. The row must be a valid index
// into rows_.
void TfrmVKRWS310::LoadRow(int row) {
    const vkr::PaymentRow& r = rows_[static_cast<size_t>(row)];
    ClearMarks();
    const int mode = vkr::ModeOfRow(r);
    // Mode 0 leaves the currently chosen mode and its fields standing. For the others SetMode
    // comes first, because it would overwrite the date and bank data filled in below.
    if (mode != 0) SetMode(mode);
    if (mode == 2) {
        edDate->setText(QB(r.PayDate));
        // The row carries the county as display text rather than as a code, so SetBank gets an
        // empty county and the combo is searched by text afterwards. A name not found selects the
        // blank item.
        SetBank(r.BankKind, "", r.HeadBank, r.Branch);
        const int c = cbCounty->findText(QB(r.BankCounty));
        cbCounty->setCurrentIndex(c < 0 ? 0 : c);
    }
    edBan->setText(QB(r.Ban));
    MarkRow(row, true);
}

// The kind goes first: changing it runs KindChanged, which blanks county, head and branch, so
// values set earlier would be lost. An empty county means "leave the combo alone".
void TfrmVKRWS310::SetBank(const std::string& kind, const std::string& county, const std::string& head,
                           const std::string& branch) {
    ChooseCode(cbKind, kind);
    if (!county.empty()) ChooseCode(cbCounty, county);
    edHead->setText(QB(head));
    edBranch->setText(QB(branch));
}

// Does nothing until eight characters are present, then checks the number and looks it up in
// rows_. A match is loaded and marked just as a click would do; a valid number without a row gets
// a message and changes no marks.
void TfrmVKRWS310::BanTyped() {
    if (edBan->text().size() != 8) return;
    const std::string ban = B(edBan->text());
    if (!Verify_Ban(ban)) {
        MessageDlg(vkr::B5("統一編號邏輯檢查有誤"), mtWarning, mbOK, 0);
        return;
    }
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<size_t>(i)].Ban == ban) {
            LoadRow(i);
            return;
        }
    MessageDlg(vkr::B5("請先建立營業人基本資料"), mtInformation, mbOK, 0);
}

// Checks, then saves, with nothing written if any check fails. The marks decide who is written,
// not the text in edBan; a typed BAN takes part because LoadRow marked its row.
void TfrmVKRWS310::Update() {
    btUpdate->setEnabled(false);
    // The destructor enables the button again on each return path, including the early ones.
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{btUpdate};
    vkr::PaymentEntry e;
    e.Mode = iWayStatus;
    // Date and bank data are read and checked for mode 2 alone; for the other modes those fields
    // of the entry keep their defaults.
    if (iWayStatus == 2) {
        e.PayDate = B(edDate->text());
        std::string m = vkr::CheckPayDate(e.PayDate, sPayDate);
        if (!m.empty()) {
            MessageDlg(m, mtWarning, mbOK, 0);
            return;
        }
        e.BankKind = CodeOf(cbKind);
        e.BankHsnCd = CodeOf(cbCounty);
        e.HeadBank = B(edHead->text());
        e.Branch = B(edBranch->text());
        vkr::BankField failed;
        m = vkr::CheckBankData(e.BankKind, e.BankHsnCd, e.HeadBank, e.Branch, failed);
        if (!m.empty()) {
            // A rejected head or branch code is emptied for retyping while the other fields stay.
            // If the branch fails, for example, edBranch is cleared and edHead keeps its text.
            if (failed == vkr::BankField::Head) edHead->clear();
            if (failed == vkr::BankField::Branch) edBranch->clear();
            MessageDlg(m, mtWarning, mbOK, 0);
            return;
        }
    }
    // Cleared after the entry checks, so a rejected date or bank code leaves the log of the
    // previous save on view.
    memoLog->clear();
    std::vector<std::string> bans;
    // Grid row r is rows_[r], so the BAN comes from the data and not from the cell text.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (Marked(r)) bans.push_back(rows_[static_cast<size_t>(r)].Ban);
    if (bans.empty()) {
        MessageDlg(vkr::B5("請先選擇統一編號"), mtInformation, mbOK, 0);
        return;
    }
    const vkr::PaymentSaveResult res = vkr::SavePaymentMethod(bans, e, vkr::LocalNow());
    for (const auto& l : res.Log)
        memoLog->appendPlainText(QB(l));
    // Reloading shows the new methods and drops the marks, so a second press of the button asks
    // for a selection instead of saving again. The log stays visible.
    FillGrid();
    SetMode(1);
    edBan->clear();
}

// Returning true consumes the key. Otherwise Enter would reach QDialog, which presses its default
// button. btUpdate and btAll have no filter, so Enter works on them as on ordinary buttons.
bool TfrmVKRWS310::eventFilter(QObject* o, QEvent* e) {
    if (o == memoHelp->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        memoHelp->hide();
        return true;
    }
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(o, e);
    // Enter moves along the entry order.
    QWidget* next = nullptr;
    const bool bankMode = iWayStatus == 2;
    // From the BAN or a mode button, Enter goes to the date in mode 2 and straight to btUpdate in
    // the other modes, where the bank controls are disabled and cannot take focus.
    if (o == edBan || std::find(std::begin(rbMode), std::end(rbMode), o) != std::end(rbMode))
        next = bankMode ? static_cast<QWidget*>(edDate) : btUpdate;
    else if (o == edDate)
        next = bankMode ? static_cast<QWidget*>(btBank) : btUpdate;
    else if (o == btBank)
        next = cbKind;
    else if (o == cbKind)
        next = cbCounty->isVisible() ? static_cast<QWidget*>(cbCounty) : btUpdate;
    else if (o == cbCounty)
        next = edHead;
    else if (o == edHead)
        next = edBranch;
    else if (o == edBranch)
        next = rbSingle->isChecked() ? btUpdate : btAll;
    if (!next) return QDialog::eventFilter(o, e);
    next->setFocus();
    return true;
}

// The form lives on the stack; exec blocks until it is closed.
void ShowVKRWS310(QWidget* parent) {
    TfrmVKRWS310 f(parent);
    f.exec();
}
