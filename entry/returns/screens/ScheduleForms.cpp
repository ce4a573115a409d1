/*
 * Edits the two deduction schedules in grids of column edits, behind prompts that ask for the BAN
 * and the ratio. A prompt's Run checks its input, then builds a schedule form and shows it as an
 * MDI child. In the form, Schedule holds the values: Typed puts typed text into it, Left
 * recomputes and runs the rules when an edit loses focus, and ShowValues writes the values back.
 * The flag showing_ keeps such writes from being taken as typing. Values are loaded at the first
 * show, and closing schedule 1 passes its stored box 51 to an open 403 form of the same BAN.
 */
#include "entry/returns/screens/ScheduleForms.h"

#include "Comm/TBanRec.h"
#include "Comm/VkrFolders.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/invoices/ReturnLists.h"
#include "entry/returns/screens/FormText.h"
#include "entry/returns/screens/ReturnForms.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/QtReportViewer.h"
#include "platform/win/Paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using vkr::B5;
using vkr::forms::AddButton;
using vkr::forms::Q;
using vkr::forms::U;

namespace {

// Index 0 is a filler, so a group number from 1 to 12 indexes the table directly. The order must
// follow the groups of Schedule1Column.
const char* const kGroupNames[] = {"",
                                   "統一發票扣抵聯(進貨及費用)",
                                   "統一發票扣抵聯(固定資產)",
                                   "三聯式收銀機發票扣抵聯及一般稅額計算之電子發票(進貨及費用)",
                                   "三聯式收銀機發票扣抵聯及一般稅額計算之電子發票(固定資產)",
                                   "載有稅額之其他憑證(進貨及費用)",
                                   "載有稅額之其他憑證(固定資產)",
                                   "海關代徵營業稅繳納證扣抵聯(進貨及費用)",
                                   "海關代徵營業稅繳納證扣抵聯(固定資產)",
                                   "減：退出、折讓及海關退還溢繳稅款(進貨及費用)",
                                   "減：退出、折讓及海關退還溢繳稅款(固定資產)",
                                   "合計(進貨及費用)",
                                   "合計(固定資產)"};

// Where a column of schedule 1 stands: group and column, or {0, 0}.
std::pair<int, int> GroupOf(const std::string& column) {
    // Reverses Schedule1Column by trying its 12 x 6 names. Real groups start at 1, so a caller can
    // compare the first member of {0, 0} with a group number and get no match.
    for (int g = 1; g <= 12; ++g)
        for (int c = 1; c <= 6; ++c)
            if (vkr::Schedule1Column(g, c) == column) return {g, c};
    return {0, 0};
}

} // namespace

// Lays out the edits but leaves them empty; showEvent fills them once the schedule is loaded.
TScheduleForm::TScheduleForm(int schedule, const std::string& ban, const std::string& losn, int flgTms,
                             const std::string& ratio, const std::string& heading, QWidget* parent)
    : TForm(parent), Schedule(schedule, ban, losn, flgTms, ratio) {
    setWindowTitle(schedule == 1 ? U("(VKRWS133)進項稅額分攤明細作業")
                                 : U("(VKRWS134)進口貨物及購買國外勞務應納稅額登錄作業"));
    auto* top = new QVBoxLayout(this);
    lbHead = new QLabel(Q(heading), this);
    lbHead->setObjectName("lbHead");
    top->addWidget(lbHead);
    auto* rl = new QHBoxLayout;
    top->addLayout(rl);
    rl->addWidget(new QLabel(U("不得扣抵比例"), this));
    edDeduRate = new QLineEdit(Q(ratio), this);
    edDeduRate->setObjectName("edDeduRate");
    edDeduRate->setReadOnly(true);
    rl->addWidget(edDeduRate);
    Help = new QPlainTextEdit(this);
    Help->setReadOnly(true);
    Help->hide();
    top->addWidget(Help);
    const std::string helpName = schedule == 1 ? "HELP_403D1.TXT" : "HELP_403D2.TXT";
    // A help file that cannot be loaded is reported by name, and the form still opens with an
    // empty help box.
    if (std::string text; vkr::LoadHelpText(helpName, text))
        Help->setPlainText(Q(text));
    else
        ShowMessage((schedule == 1 ? B5("無法載入403申報書附表一說明檔:") : B5("無法載入403申報書說明檔:")) +
                    "\"" + helpName + "\"");

    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    top->addWidget(scroll, 1);
    // Registers the edit both ways: edits_ finds it by column, columnOf_ finds the column when
    // only the object is known, as in eventFilter and Left. The slot copies the column name
    // because the argument is gone when the signal fires. textChanged also fires on text set by
    // code, hence the showing_ flag.
    auto add = [&](const std::string& column, int row, int col, bool readOnly) {
        auto* e = new TBig5LineEdit(inner);
        e->setObjectName(QString::fromStdString(column));
        e->setAlignment(Qt::AlignRight);
        e->SetMaxLength(14);
        e->setReadOnly(readOnly);
        grid->addWidget(e, row, col);
        edits_[column] = e;
        columnOf_[e] = column;
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this, column] { Typed(column); });
    };
    if (schedule == 1) {
        // Groups 11 and 12 are the totals and are read-only, which is what g > 10 selects.
        for (int g = 1; g <= 12; ++g) {
            grid->addWidget(new QLabel(U(kGroupNames[g])), g, 0);
            for (int c = 1; c <= 6; ++c)
                add(vkr::Schedule1Column(g, c), g, c, g > 10);
        }
        grid->addWidget(new QLabel(U("得扣抵進項稅額(51)")), 13, 0);
        add("PT_CRD_PURCHS", 13, 1, false);
    } else {
        // Puts three tags on a row, with labels in even and edits in odd grid columns. Tag 5 gets
        // row 1, its label in column 2 and its edit in column 3.
        for (int t = 1; t <= 15; ++t) {
            grid->addWidget(new QLabel(QString("[%1]").arg(t)), (t - 1) / 3, ((t - 1) % 3) * 2);
            add(vkr::Schedule2Column(t), (t - 1) / 3, ((t - 1) % 3) * 2 + 1, false);
        }
    }
    auto* bl = new QHBoxLayout;
    top->addLayout(bl);
    btnAdd = AddButton(this, bl, "btnAdd", "新增", Qt::Key_F2);
    btnUpdate = AddButton(this, bl, "btnUpdate", "修改", Qt::Key_F3);
    btnDelete = AddButton(this, bl, "btnDelete", "刪除", Qt::Key_F4);
    btnClear = AddButton(this, bl, "btnClear", "清除", Qt::Key_F11);
    SpeedButton1 = AddButton(this, bl, "SpeedButton1", "顯示填表說明");
    auto* print = AddButton(this, bl, "btnPrint", "列印", Qt::Key_F6);
    btnQuit = AddButton(this, bl, "btnQuit", "離開", Qt::Key_F12);
    connect(btnAdd, &QPushButton::clicked, this, [this] { Add(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { Update(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteRow(); });
    // Empties the values held in memory without calling Delete or Save.
    connect(btnClear, &QPushButton::clicked, this, [this] {
        Schedule.Values.clear();
        ShowValues();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { Help->setVisible(!Help->isVisible()); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { close(); });
}

// Gives null for a column the constructor did not lay out. Typed and ColourRule use the result
// without a test, so the columns they name must have an edit.
TBig5LineEdit* TScheduleForm::Edit(const std::string& column) const {
    auto it = edits_.find(column);
    return it == edits_.end() ? nullptr : it->second;
}

void TScheduleForm::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // A form can be shown again, for instance after being hidden. Loading a second time would
    // replace what was typed but not saved.
    if (activated_) return;
    activated_ = true;
    Schedule.Load();
    edDeduRate->setText(Q(Schedule.Ratio));
    ShowValues();
    if (auto* first = Edit(Schedule.Schedule == 1 ? "INVO_PE_TAX" : "IM_SERV_PRS_AMT")) first->setFocus();
}

// Without the flag each SetText would re-enter Typed, which on schedule 2 would recompute the
// totals in the middle of the loop.
void TScheduleForm::ShowValues() {
    showing_ = true;
    for (auto& [c, e] : edits_)
        e->SetText(std::to_string(Schedule.Value(c)));
    showing_ = false;
}

// Stores the value at each change of the text. Schedule 2 refreshes its two totals at once, while
// schedule 1 waits for Left to recompute.
void TScheduleForm::Typed(const std::string& column) {
    if (showing_) return;
    Schedule.Set(column, vkr::BoxValue(Edit(column)->Text()));
    if (Schedule.Schedule == 2) {
        Schedule.RecomputeForeignTotals();
        showing_ = true;
        // The edit being typed in is skipped, so its text and cursor stay as the user has them.
        for (const char* c : {"IM_SERV_PRS_AMT", "IM_SRV_PYBL_TAX"})
            if (c != column) Edit(c)->SetText(std::to_string(Schedule.Value(c)));
        showing_ = false;
    }
}

// Clears the marks first, then sets them from the rules as they stand now, so an edit whose rule
// is met again loses its pink. The styles are applied in one pass at the end.
void TScheduleForm::ColourRule() {
    for (auto& [c, e] : edits_)
        e->setProperty("pink", false);
    if (Schedule.Schedule == 2) {
        const int rule = Schedule.ForeignRule();
        for (int t : vkr::ForeignServiceRuleTags(rule))
            Edit(vkr::Schedule2Column(t))->setProperty("pink", true);
    } else {
        // Groups are tested one by one, so several can be pink at once. The totals in 11 and 12
        // have no rule of their own here.
        for (int g = 1; g <= 10; ++g)
            for (int c : vkr::DeductionRuleColumns(Schedule.GroupRule(g)))
                Edit(vkr::Schedule1Column(g, c))->setProperty("pink", true);
    }
    for (auto& [c, e] : edits_)
        e->setStyleSheet(e->property("pink").toBool() ? "background-color: #FDCAEF" : "");
}

void TScheduleForm::Left(const std::string& column) {
    // Qt has already moved the focus when FocusOut arrives, so this is the widget being entered.
    // If it is null or not one of the edits, nextColumn stays empty.
    QWidget* next = QApplication::focusWidget();
    auto nextIt = columnOf_.find(next);
    const std::string nextColumn = nextIt == columnOf_.end() ? std::string() : nextIt->second;
    int focusTag = 0;
    std::string focusColumn;
    if (Schedule.Schedule == 1) {
        auto [g, c] = GroupOf(column);
        // Leaving a total or the box 51 edit recomputes nothing and asks nothing, but the colours
        // and values below are still refreshed.
        if (g >= 1 && g <= 10) {
            Schedule.RecomputeTotals(g, c);
            // The group's rules run when the focus leaves the group.
            const int rule = GroupOf(nextColumn).first == g ? 0 : Schedule.GroupRule(g);
            // Answering yes leads back to the group, at the column after the rule's number: rule 2
            // in group 3 focuses column 3 of group 3. Moving from one edit to another inside group
            // 3 gives rule 0 and no question.
            if (rule &&
                MessageDlg(vkr::DeductionRuleText(rule) + GetError("WRM1100"), mtError, mbYesNo, 0) == mrYes)
                focusColumn = vkr::Schedule1Column(g, rule + 1);
        }
    } else if (!nextColumn.empty()) {
        // Schedule 2 is one group: its rules run when the focus leaves it.
    } else if (int rule = Schedule.ForeignRule()) {
        if (MessageDlg(vkr::ForeignServiceRuleText(rule) + GetError("WRM1100"), mtError, mbYesNo, 0) == mrYes)
            focusTag = vkr::ForeignServiceRuleFocus(rule);
    }
    // The focus moves last because setFocus sends focus events of its own, which can run Left
    // again for the edit just entered.
    ColourRule();
    ShowValues();
    if (focusTag) focusColumn = vkr::Schedule2Column(focusTag);
    if (!focusColumn.empty())
        if (TBig5LineEdit* e = Edit(focusColumn)) e->setFocus();
}

bool TScheduleForm::eventFilter(QObject* o, QEvent* e) {
    auto it = columnOf_.find(o);
    if (it != columnOf_.end()) {
        auto* ed = static_cast<TBig5LineEdit*>(o);
        // An empty edit becomes a selected 0, so the first digit typed replaces it. Setting the
        // text also stores the 0 through Typed.
        if (e->type() == QEvent::FocusIn && ed->text().trimmed().isEmpty()) {
            ed->setText("0");
            ed->selectAll();
        } else if (e->type() == QEvent::FocusOut) {
            Left(it->second);
        }
    }
    // The event is passed on, so the edit still does its own focus handling.
    return TForm::eventFilter(o, e);
}

// Save(true) adds and Update's Save(false) changes. The colours are redrawn whether or not the
// save succeeds, so the edits of a broken rule show pink either way.
bool TScheduleForm::Add() {
    Schedule.Ratio = vkr::QStringToBig5(edDeduRate->text());
    const bool ok = Schedule.Save(true);
    ColourRule();
    return ok;
}

bool TScheduleForm::Update() {
    Schedule.Ratio = vkr::QStringToBig5(edDeduRate->text());
    const bool ok = Schedule.Save(false);
    ColourRule();
    return ok;
}

// When Delete returns false the edits keep what they show.
bool TScheduleForm::DeleteRow() {
    if (!Schedule.Delete()) return false;
    ShowValues();
    return true;
}

void TScheduleForm::Print() {
    // The test looks up what is stored, not what is typed. A negative result means there is
    // nothing to print; a stored ratio of 0 does print.
    if (ChkExistDedu(Schedule.Ban, Schedule.FlgTms) < 0) {
        ShowMessage(B5("查無列印資料"));
    } else {
        vkr::EnsureQtReportViewer();
        vkr::RunReturnList({Schedule.Ban, 1, 0});
    }
    ShowValues();
}

void TScheduleForm::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the form open, and nothing is handed to the 403 form.
    if (!Schedule.ConfirmClose()) {
        e->ignore();
        return;
    }
    // Schedule 1 hands its stored deductible input tax to the taxpayer's
    // open 403 return, saved or not.
    if (Schedule.Schedule == 1)
        if (auto b51 = Schedule.StoredBox51())
            for (QWidget* w : QApplication::allWidgets())
                if (auto* f = qobject_cast<TFrmVKRWS132_3B*>(w);
                    f && f->isVisible() && f->Session.Ban == Schedule.Ban)
                    f->BoxEdit(51)->SetText(std::to_string(*b51));
    TForm::closeEvent(e);
}

TFrmVKRWS133B::TFrmVKRWS133B(const std::string& ban, const std::string& losn, int flgTms,
                             const std::string& ratio, const std::string& heading, QWidget* parent)
    : TScheduleForm(1, ban, losn, flgTms, ratio, heading, parent) {}

TFrmVKRWS134B::TFrmVKRWS134B(const std::string& ban, const std::string& losn, int flgTms,
                             const std::string& ratio, const std::string& heading, QWidget* parent)
    : TScheduleForm(2, ban, losn, flgTms, ratio, heading, parent) {}

// ---------------------------------------------------------------------------

TSchedulePrompt::TSchedulePrompt(int schedule, QWidget* parent) : QDialog(parent), ScheduleNo(schedule) {
    setWindowTitle(schedule == 1 ? U("(VKRWS133)進項稅額分攤明細作業")
                                 : U("(VKRWS134)進口貨物及購買國外勞務應納稅額登錄作業"));
    auto* l = new QGridLayout(this);
    edtBAN = new TBig5LineEdit(this);
    edtBAN->setObjectName("edtBAN");
    edtBAN->SetMaxLength(8);
    edtDeduRate = new QLineEdit(this);
    edtDeduRate->setObjectName("edtDeduRate");
    edtDeduRate->setMaxLength(3);
    btnRUN = new QPushButton(U("繼續"), this);
    btnRUN->setObjectName("btnRUN");
    btnCancel = new QPushButton(U("離開"), this);
    btnCancel->setObjectName("btnCancel");
    l->addWidget(new QLabel(U("統一編號"), this), 0, 0);
    l->addWidget(edtBAN, 0, 1);
    l->addWidget(new QLabel(U("不得扣抵比例"), this), 1, 0);
    l->addWidget(edtDeduRate, 1, 1);
    l->addWidget(btnRUN, 2, 0);
    l->addWidget(btnCancel, 2, 1);
    edtBAN->installEventFilter(this);
    // A ratio belongs to one BAN, so typing in the BAN clears it. textEdited does not fire when
    // code changes the text.
    connect(edtBAN, &QLineEdit::textEdited, this, [this] { edtDeduRate->clear(); });
    connect(edtBAN, &QLineEdit::returnPressed, this, [this] { edtDeduRate->setFocus(); });
    connect(edtDeduRate, &QLineEdit::returnPressed, btnRUN, &QPushButton::click);
    connect(btnRUN, &QPushButton::clicked, this, [this] { Run(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSchedulePrompt::eventFilter(QObject* o, QEvent* e) {
    // Going to the cancel button skips the check, so the user can leave with an empty or wrong
    // BAN.
    if (o == edtBAN && e->type() == QEvent::FocusOut && QApplication::focusWidget() != btnCancel) BanLeft();
    return QDialog::eventFilter(o, e);
}

bool TSchedulePrompt::BanLeft() {
    const std::string ban = edtBAN->Text();
    // An empty message means the BAN is accepted and rec_ is used from here on. A refusal resets
    // rec_, which makes Run check again.
    const std::string msg = vkr::CheckScheduleBan(ban, rec_);
    if (!msg.empty()) {
        MessageDlgCaption(msg, B5("錯誤訊息"), mtError, mbOK);
        rec_.reset();
        edtBAN->clear();
        edtBAN->setFocus();
        return false;
    }
    bool consolidated = false;
    if (Valid_Paid(ban)) {
        vkr::ItemRequest req;
        req.Caption = req.Prompt = B5("總機構之");
        req.Items = {B5("彙總報繳"), B5("各單位分別報繳")};
        // Item 0 is consolidated filing and item 1 separate filing. Closing the picker without a
        // choice counts as item 0.
        consolidated = vkr::UI().PickItem(req).value_or(0) == 0;
    }
    flgTms_ = vkr::ScheduleFlgTms(rec_->PAID_MK, consolidated);
    const int stored = ChkExistDedu(ban, flgTms_);
    // A negative result means no stored ratio. A stored 0 is filled in for schedule 1, while
    // schedule 2 takes over values from 1 up.
    if (ScheduleNo == 1 ? stored >= 0 : stored > 0) edtDeduRate->setText(QString::number(stored));
    if (ScheduleNo == 2) edtDeduRate->setFocus();
    return true;
}

TScheduleForm* TSchedulePrompt::Run() {
    // A held rec_ means the BAN has already passed BanLeft; otherwise it is checked now.
    if (!rec_ && !BanLeft()) return nullptr;
    const std::string msg = vkr::CheckRatioText(vkr::QStringToBig5(edtDeduRate->text()));
    if (!msg.empty()) {
        MessageDlg(msg, mtError, mbOK, 0);
        edtDeduRate->setFocus();
        return nullptr;
    }
    const std::string heading =
        vkr::ScheduleHeading(rec_->BAN, rec_->LOSN, rec_->Name, rec_->PAID_MK, flgTms_, true);
    const std::string ratio = vkr::QStringToBig5(edtDeduRate->text());
    TScheduleForm* f = nullptr;
    if (ScheduleNo == 1)
        f = new TFrmVKRWS133B(rec_->BAN, rec_->LOSN, flgTms_, ratio, heading, parentWidget());
    else
        f = new TFrmVKRWS134B(rec_->BAN, rec_->LOSN, flgTms_, ratio, heading, parentWidget());
    // The form's parent is the prompt's parent, so it outlives the prompt. It deletes itself on
    // closing, and the returned pointer is valid until then.
    f->setAttribute(Qt::WA_DeleteOnClose);
    // Ends the modal prompt before the form is shown, so the prompt does not block it.
    accept();
    f->ShowMdiChild();
    return f;
}

void ShowVKRWS133_1(QWidget* parent) {
    TFrmVKRWS133_1 d(parent);
    d.exec();
}

void ShowVKRWS134_1(QWidget* parent) {
    TFrmVKRWS134_1 d(parent);
    d.exec();
}
