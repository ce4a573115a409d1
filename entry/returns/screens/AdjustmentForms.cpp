/*
 * Runs the year-end adjustment table window, in a variant 'A' and a variant 'B', and the small
 * dialog that asks for a BAN and opens one of them. The edits hold plain text: Entered gathers
 * them into a row, Table posts it, and Refresh then reads rows, totals, ratio and adjustment tax
 * back. A click in the grid copies a row into the edits and sets current_, the index into rows_
 * that changing and deleting work on; -1 means that no row is chosen. OpenAdjustmentTable is the
 * way in for both variants, and its window is modal.
 */
#include "entry/returns/screens/AdjustmentForms.h"

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/returns/screens/FormText.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using vkr::B5;
using vkr::forms::AddButton;
using vkr::forms::Q;
using vkr::forms::U;

namespace {

std::string T(const QLineEdit* e) {
    return vkr::QStringToBig5(e->text());
}

} // namespace

// The form letter sets the title, the number of totals and the printed formula. The amount boxes
// come from Table.AmountColumns(), so Table has to exist before the body runs.
TAdjustmentForm::TAdjustmentForm(char form, const std::string& ban, QWidget* parent)
    : TForm(parent), Table(form, ban) {
    setWindowTitle(form == 'A' ? U("(VKRWS143A) 兼營營業人採用直接扣抵法營業稅額調整計算表")
                               : U("(VKRWS143B) 兼營營業人營業稅額調整計算表"));
    auto* top = new QVBoxLayout(this);
    lbHead = new QLabel(this);
    lbHead->setObjectName("lbHead");
    top->addWidget(lbHead);
    edBAN = new QLineEdit(Q(ban), this);
    edBAN->setObjectName("edBAN");
    edBAN->hide();
    Help = new QPlainTextEdit(this);
    Help->setReadOnly(true);
    Help->setFixedHeight(170);
    Help->hide();
    top->addWidget(Help);
    // A help text that cannot be loaded is reported, but the window still opens with an empty help
    // box.
    if (std::string text; vkr::LoadHelpText("HELP_Adju.txt", text))
        Help->setPlainText(Q(text));
    else
        ShowMessage(B5("無法載入年度調整表資料填寫說明檔:\"HELP_Adju.txt\""));

    auto* g = new QGridLayout;
    top->addLayout(g);
    // A label and its edit share one logical column, which takes two grid columns: col 3 puts the
    // label in 6 and the edit in 7. The event filter is what lets eventFilter pad the years and
    // months.
    auto edit = [&](const char* name, const char* label, int len, int row, int col) {
        auto* e = new TBig5LineEdit(this);
        e->setObjectName(name);
        e->SetMaxLength(len);
        g->addWidget(new QLabel(U(label), this), row, col * 2);
        g->addWidget(e, row, col * 2 + 1);
        e->installEventFilter(this);
        return e;
    };
    kdbEdt_DATA_BG_YR = edit("kdbEdt_DATA_BG_YR", "所屬起年", 3, 0, 0);
    kdbEdt_DATA_BG_MM = edit("kdbEdt_DATA_BG_MM", "所屬起月", 2, 0, 1);
    kdbEdt_DATA_ED_YR = edit("kdbEdt_DATA_ED_YR", "所屬迄年", 3, 0, 2);
    kdbEdt_DATA_ED_MM = edit("kdbEdt_DATA_ED_MM", "所屬迄月", 2, 0, 3);
    kdbEdt_BEGIN_DATE = edit("kdbEdt_BEGIN_DATE", "開業日期", 7, 1, 0);
    kdbEdt_DATA_YR = edit("kdbEdt_DATA_YR", "資料所屬年", 3, 1, 1);
    kdbEdt_DATA_MM = edit("kdbEdt_DATA_MM", "資料所屬月", 2, 1, 2);
    // The end of the period is not typed; showEvent fills it from gDATAYM.
    kdbEdt_DATA_ED_YR->setReadOnly(true);
    kdbEdt_DATA_ED_MM->setReadOnly(true);
    int n = 0;
    // Four amounts to a line, starting under the two lines of period fields: n = 5 lands in grid
    // row 3, label in column 2 and edit in column 3. Amounts is keyed by column name, which
    // Entered and ShowRow rely on to match boxes with row values.
    for (const std::string& c : Table.AmountColumns()) {
        auto* e = new TBig5LineEdit(this);
        e->setObjectName(QString::fromStdString(c));
        e->SetMaxLength(14);
        e->setAlignment(Qt::AlignRight);
        g->addWidget(new QLabel(QString::fromStdString(c), this), 2 + n / 4, (n % 4) * 2);
        g->addWidget(e, 2 + n / 4, (n % 4) * 2 + 1);
        e->installEventFilter(this);
        Amounts[c] = e;
        ++n;
    }
    Grid = new QTableWidget(this);
    Grid->setObjectName("Grid");
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    top->addWidget(Grid, 1);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int r, int) { ShowRow(r); });

    auto* totals = new QGridLayout;
    top->addWidget(new QLabel(U("本年度合計數"), this));
    top->addLayout(totals);
    // Totals A to J for form 'A', A to H for 'B'. Refresh looks the edits up by letter, so there
    // must be one for every sum that ComputeTotals returns; a letter without an edit would give a
    // null pointer there.
    const int letters = form == 'A' ? 10 : 8;
    for (int i = 0; i < letters; ++i) {
        const std::string l(1, static_cast<char>('A' + i));
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromStdString("edit_" + l));
        e->setReadOnly(true);
        totals->addWidget(new QLabel(QString::fromStdString(l), this), i / 5, (i % 5) * 2);
        totals->addWidget(e, i / 5, (i % 5) * 2 + 1);
        Sums[l] = e;
    }
    edit_NoCreditRateYR = new QLineEdit(this);
    edit_NoCreditRateYR->setObjectName("edit_NoCreditRateYR");
    Edit_AdjuTax = new QLineEdit(this);
    Edit_AdjuTax->setObjectName("Edit_AdjuTax");
    Edit_Date = new QLineEdit(this);
    Edit_Date->setObjectName("Edit_Date");
    for (QLineEdit* e : {edit_NoCreditRateYR, Edit_AdjuTax, Edit_Date})
        e->setReadOnly(true);
    totals->addWidget(new QLabel(U("全年不得扣抵比例"), this), 2, 0);
    totals->addWidget(edit_NoCreditRateYR, 2, 1);
    // This label and the adjustment formula below are only text. The figures come from
    // Table.ComputeTotals, so a change of the calculation has to be made in both places.
    totals->addWidget(new QLabel(U("%(小數點以下不計)  計算公式：(C+D)/(A+B+C+D)"), this), 2, 2, 1, 4);
    totals->addWidget(new QLabel(U("調整稅額"), this), 3, 0);
    totals->addWidget(Edit_AdjuTax, 3, 1);
    totals->addWidget(
        new QLabel(form == 'A'
                       ? U("計算公式：E-[F+G*(1-全年不得扣抵比例%)]+[H+(I*(全年不得扣抵比例%)× 5%)]-J")
                       : U("計算公式：F-[E*(1-全年不得扣抵比例%)]+G*(全年不得扣抵比例%)-H"),
                   this),
        3, 2, 1, 6);
    totals->addWidget(new QLabel(U("申報資料所屬年月份"), this), 4, 0);
    totals->addWidget(Edit_Date, 4, 1);

    auto* bl = new QHBoxLayout;
    top->addLayout(bl);
    btnAppend = AddButton(this, bl, "btnAppend", "新增", Qt::Key_F2);
    btnUpdate = AddButton(this, bl, "btnUpdate", "修改", Qt::Key_F3);
    btnDelete = AddButton(this, bl, "btnDelete", "刪除", Qt::Key_F4);
    btnClear = AddButton(this, bl, "btnClear", "清除", Qt::Key_F11);
    auto* help = AddButton(this, bl, "btnHelp", "顯示填表說明");
    btnQuit = AddButton(this, bl, "btnQuit", "離開", Qt::Key_F12);
    connect(btnAppend, &QPushButton::clicked, this, [this] { Append(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { Update(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(help, &QPushButton::clicked, this, [this] { Help->setVisible(!Help->isVisible()); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { close(); });
}

// The taxpayer record may be missing; name and tax registration number then stay blank while the
// BAN is still shown.
void TAdjustmentForm::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    const TBanRec* r = Table.Rec.get();
    const std::string name = r ? r->Name : std::string();
    lbHead->setText(Q(B5("統一編號:") + Table.Ban + " " + B5("營業人名稱:") + name + B5("  稅籍編號:") +
                      (r ? r->LOSN : std::string())));
    // gDATAYM must hold three year digits followed by two month digits: 11304 is split into 113
    // and 04.
    Edit_Date->setText(Q(" " + gDATAYM.substr(0, 3) + B5("年") + gDATAYM.substr(3, 2) + B5("月")));
    kdbEdt_DATA_ED_YR->SetText(gDATAYM.substr(0, 3));
    kdbEdt_DATA_ED_MM->SetText(gDATAYM.substr(3, 2));
    Refresh();
    kdbEdt_DATA_BG_YR->setFocus();
}

// The texts are taken as they stand, without a check; a row is refused by Table.Post returning
// false.
vkr::AdjustmentRow TAdjustmentForm::Entered() const {
    vkr::AdjustmentRow r;
    r.BgYr = T(kdbEdt_DATA_BG_YR);
    r.BgMm = T(kdbEdt_DATA_BG_MM);
    r.EdYr = T(kdbEdt_DATA_ED_YR);
    r.EdMm = T(kdbEdt_DATA_ED_MM);
    r.BeginDate = T(kdbEdt_BEGIN_DATE);
    r.DataYr = T(kdbEdt_DATA_YR);
    r.DataMm = T(kdbEdt_DATA_MM);
    for (const auto& [c, e] : Amounts)
        r.Amounts[c] = T(e);
    return r;
}

// Replaces rows_ as a whole, so no reference to one of its rows may be used after this call.
void TAdjustmentForm::Refresh() {
    rows_ = Table.Rows();
    const auto& cols = Table.AmountColumns();
    // Clearing also removes the header texts, which is why they are set again below. Column 0
    // shows the period, so amount c stands in column c + 1.
    Grid->clear();
    Grid->setColumnCount(static_cast<int>(cols.size()) + 1);
    Grid->setRowCount(static_cast<int>(rows_.size()));
    QStringList heads{U("所屬年月")};
    for (const std::string& c : cols)
        heads << QString::fromStdString(c);
    Grid->setHorizontalHeaderLabels(heads);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        Grid->setItem(i, 0, new QTableWidgetItem(Q(rows_[i]["data_date"])));
        for (int c = 0; c < static_cast<int>(cols.size()); ++c)
            Grid->setItem(i, c + 1, new QTableWidgetItem(Q(rows_[i][cols[c]])));
    }
    // The sums are matched by position: index 0 goes to edit A, index 1 to B.
    const auto t = Table.ComputeTotals();
    for (size_t i = 0; i < t.Sums.size(); ++i)
        Sums[std::string(1, static_cast<char>('A' + i))]->setText(Q(t.Sums[i]));
    edit_NoCreditRateYR->setText(Q(t.Ratio));
    Edit_AdjuTax->setText(Q(t.AdjTax));
    // Only while the table has no rows are blank amounts preset to 0; an amount already typed is
    // kept.
    if (rows_.empty())
        for (auto& [c, e] : Amounts)
            if (e->text().isEmpty()) e->setText("0");
}

// An index outside rows_ changes nothing. The end year and month are not loaded from the row, so
// they keep the current period.
void TAdjustmentForm::ShowRow(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    current_ = index;
    auto& r = rows_[index];
    kdbEdt_DATA_BG_YR->SetText(r["DATA_BG_YR"]);
    kdbEdt_DATA_BG_MM->SetText(r["DATA_BG_MM"]);
    kdbEdt_BEGIN_DATE->SetText(r["BEGIN_DATE"]);
    kdbEdt_DATA_YR->SetText(r["DATA_YR"]);
    kdbEdt_DATA_MM->SetText(r["DATA_MM"]);
    for (auto& [c, e] : Amounts)
        e->SetText(r[c]);
}

// A refused row leaves all edits untouched for correction. After a success the start period,
// opening date and data year remain.
bool TAdjustmentForm::Append() {
    if (!Table.Post(Entered(), true)) return false;
    StateMsg(0, StateTypeStr[csttAppend]);
    Refresh();
    // The next month can be typed at once.
    kdbEdt_DATA_MM->clear();
    // Done after Refresh, which could otherwise fill blank amounts with 0 again.
    for (auto& [c, e] : Amounts)
        e->clear();
    kdbEdt_DATA_MM->setFocus();
    return true;
}

bool TAdjustmentForm::Update() {
    if (current_ < 0) return false;
    auto& r = rows_[current_];
    // The year and month of the stored row go along as the old key, because the user may have
    // retyped them: for a row loaded as 113/05 and changed to 06, Post receives 06 in the new row
    // and 113, 05 as the key.
    if (!Table.Post(Entered(), false, r["DATA_YR"], r["DATA_MM"])) return false;
    StateMsg(0, StateTypeStr[csttUpdate]);
    Refresh();
    return true;
}

bool TAdjustmentForm::DeleteRow() {
    if (current_ < 0) return false;
    auto& r = rows_[current_];
    if (!Table.Delete(r["DATA_YR"], r["DATA_MM"])) return false;
    // The rows behind the deleted one move up, so a kept index would make a second delete hit the
    // next row. The edits still show the deleted values.
    current_ = -1;
    Refresh();
    return true;
}

void TAdjustmentForm::Clear() {
    // The start period and the opening date stay for the next row.
    for (TBig5LineEdit* e : {kdbEdt_DATA_YR, kdbEdt_DATA_MM})
        e->clear();
    for (auto& [c, e] : Amounts)
        e->clear();
    // With no row chosen, Update and DeleteRow do nothing until a grid row is clicked.
    current_ = -1;
}

// Pads a year to three and a month to two digits when its box loses the focus: 99 becomes 099 and
// 5 becomes 05. A blank box stays blank. The event is always passed on to the base class.
bool TAdjustmentForm::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        auto pad = [](TBig5LineEdit* ed, int n) {
            const std::string t = ed->Text();
            if (t.find_first_not_of(' ') != std::string::npos && static_cast<int>(t.size()) < n)
                ed->SetText(LPad(t, n, "0"));
        };
        if (o == kdbEdt_DATA_BG_YR || o == kdbEdt_DATA_YR) pad(static_cast<TBig5LineEdit*>(o), 3);
        if (o == kdbEdt_DATA_BG_MM || o == kdbEdt_DATA_MM) pad(static_cast<TBig5LineEdit*>(o), 2);
        // The count test matters: indexing a column this form lacks would insert a null edit into
        // Amounts, and the loops over Amounts would then dereference it.
        auto* amount = Amounts.count("BUY_SRV_PYBL_TAX") ? Amounts["BUY_SRV_PYBL_TAX"] : nullptr;
        if (o == amount) kdbEdt_DATA_YR->setFocus();
    }
    return TForm::eventFilter(o, e);
}

// The question is asked on every close, even when nothing is pending, and any answer but Yes keeps
// the window open.
void TAdjustmentForm::closeEvent(QCloseEvent* e) {
    const std::string q = Table.Form == 'A'
                              ? B5("是否確認離開？\r若有資料尚未存檔請先按新增或修改鍵存檔後再離開!")
                              : B5("是否確認離開？\r資料尚未存檔請先按新增或修改鍵存檔後再離開!");
    if (MessageDlg(q, mtConfirmation, mbYes | mbCancel, 0) != mrYes) {
        e->ignore();
        return;
    }
    TForm::closeEvent(e);
}

// When ClearOtherAdjustmentRows returns false, no window opens and the result is false. True means
// only that the window was shown and closed, not that a row was saved.
bool OpenAdjustmentTable(char form, const std::string& ban, QWidget* parent, bool instruction) {
    if (!vkr::ClearOtherAdjustmentRows(ban, form)) return false;
    if (instruction)
        MessageDlg(B5("稅額調整表登錄說明：\r\r若需申報稅額調整表，請依據申報資料填寫所屬起迄年月之間每期/"
                      "月的調整資料。\r\r"
                      "如不需跨年調整，按期申報者應填寫6筆記錄，按月申報者應填12筆記錄。\r\r如有疑議請逕洽所"
                      "轄國稅局。"),
                   mtInformation, mbOK, 0);
    // The pointer owns the window even though it has a Qt parent; deleting it here detaches it
    // from that parent. It must therefore not also be set to delete itself on closing. Any letter
    // other than 'A' opens variant B.
    std::unique_ptr<TAdjustmentForm> f;
    if (form == 'A')
        f = std::make_unique<TfrmVKRWS143A>(ban, parent);
    else
        f = std::make_unique<TfrmVKRWS143B>(ban, parent);
    f->setWindowFlag(Qt::Window);
    f->ShowModal();
    return true;
}

// ---------------------------------------------------------------------------

TFrmVKRWS143::TFrmVKRWS143(std::string caller, QWidget* parent)
    : QDialog(parent), GsCaller(std::move(caller)) {
    setWindowTitle(U("(VKRWS143)年底調整表資料登錄"));
    auto* l = new QGridLayout(this);
    MaskEdit1 = new TBig5LineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->SetMaxLength(8);
    BitBtn1 = new QPushButton(U("繼續"), this);
    BitBtn1->setObjectName("BitBtn1");
    // Enter in the BAN box triggers this button.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(U("離開"), this);
    BitBtn2->setObjectName("BitBtn2");
    l->addWidget(new QLabel(U("統一編號"), this), 0, 0);
    l->addWidget(MaskEdit1, 0, 1);
    l->addWidget(BitBtn1, 1, 0);
    l->addWidget(BitBtn2, 1, 1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Continue(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// The button is disabled during the call so that Continue cannot be started again while a message
// or the table is open. Both ways out enable it again.
void TFrmVKRWS143::Continue() {
    BitBtn1->setEnabled(false);
    const std::string ban = MaskEdit1->Text();
    if (ban.find_first_not_of(' ') == std::string::npos) {
        MessageDlg(B5("統一編號必須登打"), mtError, mbOK, 0);
    } else if (!Verify_Ban(ban)) {
        MessageDlg(B5("統一編號登打錯誤"), mtError, mbOK, 0);
    } else {
        bool close = false;
        // The two results are independent: form is the table to open, 0 for none, and close says
        // whether this dialog ends afterwards.
        const char form = vkr::CheckAdjustmentLaunch(ban, GsCaller, close);
        // Has to come before the table opens, since that call returns only after the window is
        // closed. Without a taxpayer record the flag keeps its previous value.
        if (auto rec = GetBanRec(ban)) gApplyByMonth = rec->APPY_MK == "2";
        if (form) OpenAdjustmentTable(form, ban, parentWidget(), false);
        if (close) {
            BitBtn1->setEnabled(true);
            accept();
            return;
        }
    }
    BitBtn1->setEnabled(true);
    // After an error or a closed table the dialog stays ready for another BAN.
    MaskEdit1->setFocus();
}

// The argument chooses only the caller name handed to CheckAdjustmentLaunch, 1 giving sb143A and
// any other value sb143B; which table opens is decided by that check.
void ShowVKRWS143(QWidget* parent, int arg) {
    TFrmVKRWS143 d(arg == 1 ? "sb143A" : "sb143B", parent);
    d.exec();
}
