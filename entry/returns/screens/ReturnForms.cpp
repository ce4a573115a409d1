/*
 * Builds the entry window for the three return kinds (1, 3 and 4) and the small dialog that opens
 * one of them. The edits are a view of the figures in Session: typing a box writes its value
 * there, and ShowBoxes writes the session's values back into the edits. A complete BAN has to be
 * accepted by the session before the pages and action buttons come alive. Leaving a box runs the
 * session's checks, whose result comes back as boxes to colour and a box to focus. The kind 3 form
 * also opens the deduction schedules and the adjustment table, then takes up their results. The
 * main menu is off while a form is up and comes back when its closing is accepted.
 */
#include "entry/returns/screens/ReturnForms.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/invoices/ReturnLists.h"
#include "entry/returns/screens/AdjustmentForms.h"
#include "entry/returns/screens/FormText.h"
#include "entry/returns/screens/ScheduleForms.h"
#include "entry/shell/ReturnFormLayout.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/QtReportViewer.h"
#include "platform/win/Paths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <set>

using vkr::B5;
using vkr::forms::AddButton;
using vkr::forms::Q;
using vkr::forms::U;

namespace {

// Kind 1 and any unlisted kind take the last title. ShowHeader replaces the title with the
// taxpayer's name once an applicant is found.
const char* Caption(int kind) {
    switch (kind) {
    case 3:
        return "(VKRWS132_3)營業人銷售額與稅額申報書";
    case 4:
        return "(VKRWS132_4)營業人銷售額與稅額申報書";
    }
    return "(VKRWS132_1)營業人銷售額與稅額申報書";
}

// Picks the input length in characters, first match wins. The same box can differ by kind: box 73
// allows 10 in kind 1 but 12 in kind 3, where it is in no list; box 53 allows 10 in both kinds 3
// and 4, the first time through the tax list, the second by not being in the sales list.
int MaxLength(int kind, int box) {
    static const std::set<int> tax = {2,  6,  10, 14, 18, 22, 29, 31, 33, 35, 37, 39, 41, 43,
                                      45, 47, 51, 53, 55, 57, 61, 64, 66, 75, 76, 79, 81, 85};
    if (box == 0) return 10;
    if (kind == 4) {
        static const std::set<int> sales = {52, 54, 56, 58, 60, 62, 63, 65, 84};
        return sales.count(box) ? 12 : 10;
    }
    if (box == 50) return 3;
    if (kind == 1 && (box == 73 || box == 74)) return 10;
    return tax.count(box) ? 10 : 12;
}

} // namespace

// Reads the dynamic property that Colour sets. A box that was never coloured has no such property,
// which converts to false, and a null edit also gives false.
bool BoxIsPink(const QLineEdit* edit) {
    return edit && edit->property("pink").toBool();
}

TReturnForm::TReturnForm(int kind, QWidget* parent) : TForm(parent), Session(kind) {
    setWindowTitle(U(Caption(kind)));
    auto* top = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    top->addLayout(head);
    edPeriod = new QLineEdit(this);
    edPeriod->setObjectName("edPeriod");
    edPeriod->setReadOnly(true);
    edBAN = new TBig5LineEdit(this);
    edBAN->setObjectName("edBAN");
    edBAN->SetMaxLength(8);
    lbName = new QLabel(this);
    lbName->setObjectName("lbName");
    cbTotal = new QCheckBox(U("總機構彙總報繳"), this);
    cbOwn = new QCheckBox(U("各單位分別申報"), this);
    cbMonthly = new QCheckBox(U("核  准  按  月  申  報"), this);
    for (QCheckBox* c : {cbTotal, cbOwn, cbMonthly}) {
        // These boxes show the session's state and take no input; ShowHeader ticks them.
        c->setEnabled(false);
    }
    head->addWidget(new QLabel(U("所屬年月"), this), 0, 0);
    head->addWidget(edPeriod, 0, 1);
    head->addWidget(new QLabel(U("統一編號"), this), 0, 2);
    head->addWidget(edBAN, 0, 3);
    head->addWidget(lbName, 0, 4, 1, 3);
    head->addWidget(cbTotal, 1, 0, 1, 2);
    head->addWidget(cbOwn, 1, 2, 1, 2);
    head->addWidget(cbMonthly, 1, 4, 1, 2);
    auto* decl = new QGroupBox(U("申辦情形"), this);
    auto* dl = new QHBoxLayout(decl);
    edDeclMark = new QLineEdit(decl);
    edDeclMark->setObjectName("edDeclMark");
    edDeclPhone = new QLineEdit(decl);
    edDeclPhone->setObjectName("edDeclPhone");
    for (QLineEdit* e : {edDeclMark, edDeclPhone}) {
        e->setReadOnly(true);
        dl->addWidget(e);
    }
    top->addWidget(decl);
    auto* rights = new QHBoxLayout;
    lbRightsNote = new QLabel(Q(vkr::RightsNoteText()), this);
    lbRightsNote->setObjectName("lbRightsNote");
    lbRightsNote->setWordWrap(true);
    rights->addWidget(lbRightsNote, 1);
    // The href has to be there for the label to emit linkActivated; its value is ignored by the
    // handler.
    lbDownload =
        new QLabel(QStringLiteral("<a href=\"statement\">") + U("（下載）") + QStringLiteral("</a>"), this);
    lbDownload->setObjectName("lbDownload");
    lbDownload->setVisible(!vkr::StatementFormAddress().empty());
    connect(lbDownload, &QLabel::linkActivated, this, [] { vkr::OpenStatementForm(); });
    rights->addWidget(lbDownload);
    top->addLayout(rights);

    Help = new QPlainTextEdit(this);
    Help->setObjectName("Help");
    Help->setReadOnly(true);
    Help->setToolTip(U("點兩下滑鼠左鍵關閉填表說明"));
    Help->setFixedHeight(kind == 4 ? 140 : 152);
    Help->hide();
    // A text edit is a scroll area, so its mouse events arrive at the viewport. A filter on Help
    // itself would miss the double click that hides it.
    Help->viewport()->installEventFilter(this);
    top->addWidget(Help);
    // Kind 3 gives HELP_403.TXT. If the text can't be loaded the user gets a message and the form
    // is still built, with an empty help panel.
    const std::string helpName = "HELP_40" + std::to_string(kind) + ".TXT";
    if (std::string text; vkr::LoadHelpText(helpName, text))
        Help->setPlainText(Q(text));
    else
        ShowMessage(B5("無法載入40") + std::to_string(kind) + B5("申報書說明檔:") + "\"" + helpName + "\"");

    Pages = new QTabWidget(this);
    Pages->setTabPosition(QTabWidget::East);
    top->addWidget(Pages, 1);
    // One grid per page name, made when the first box of that page turns up, so the tabs stand in
    // the order in which FormBoxes first names them.
    std::map<std::string, QGridLayout*> grids;
    for (const vkr::FormBox& fb : vkr::FormBoxes(kind)) {
        auto* e = new TBig5LineEdit(this);
        e->setObjectName(QString("box%1").arg(fb.Box));
        e->SetMaxLength(MaxLength(kind, fb.Box));
        e->setAlignment(Qt::AlignRight);
        e->setToolTip(Q(vkr::BoxHint(kind, fb.Box)));
        boxes_[fb.Box] = e;
        // Reverse of boxes_, so that eventFilter can tell from the bare object pointer which box
        // gained or lost focus.
        boxOf_[e] = fb.Box;
        e->installEventFilter(this);
        // The number is captured by value because fb is gone once the loop moves on.
        connect(e, &QLineEdit::textChanged, this, [this, b = fb.Box] { BoxTyped(b); });
        // Box 0, the invoice count, sits in the head and not on a page. It therefore stays enabled
        // when EnableActions disables Pages, which is why BoxLeft checks for a found taxpayer
        // itself.
        if (fb.Box == 0) {
            head->addWidget(new QLabel(U("發票份數"), this), 1, 6);
            head->addWidget(e, 1, 7);
            continue;
        }
        QGridLayout*& g = grids[fb.Page];
        if (!g) {
            auto* page = new QWidget;
            g = new QGridLayout(page);
            auto* scroll = new QScrollArea;
            scroll->setWidget(page);
            scroll->setWidgetResizable(true);
            Pages->addTab(scroll, Q(fb.Page));
        }
        // Each box adds two items, caption and edit, so half the count is the index of the next
        // box. Three boxes fit in a row: index 4 goes to row 1, caption in column 2 and edit in
        // column 3. It must be taken before the widgets are added.
        const int n = g->count() / 2;
        // The box number with the form's caption of the box.
        auto* caption = new QLabel(QString::number(fb.Box) + " " + Q(vkr::FormBoxCaption(kind, fb.Box)));
        caption->setObjectName(QString("cap%1").arg(fb.Box));
        caption->setWordWrap(true);
        g->addWidget(caption, n / 3, (n % 3) * 2);
        g->addWidget(e, n / 3, (n % 3) * 2 + 1);
    }

    // Enter in the last box of a page moves to the next page.
    static const std::set<int> last401 = {27, 49, 74, 115, 82}, last403 = {27, 49, 51, 76, 115, 82};
    // Kind 4 gets an empty set and so no page jump. Numbers that the form's layout lacks are
    // skipped by the null check.
    for (int b : kind == 3 ? last403 : kind == 1 ? last401 : std::set<int>{})
        if (TBig5LineEdit* e = BoxEdit(b))
            connect(e, &QLineEdit::returnPressed, this, [this] {
                // The modulo takes the last page back to the first: with four pages, index 3 leads
                // to 0.
                Pages->setCurrentIndex((Pages->currentIndex() + 1) % Pages->count());
                if (QWidget* first = Pages->currentWidget()->findChild<TBig5LineEdit*>()) first->setFocus();
            });
    // Relies on the kind 4 layout holding both box 0 and box 52, as neither lookup is tested.
    if (kind == 4) connect(BoxEdit(0), &QLineEdit::returnPressed, this, [this] { BoxEdit(52)->setFocus(); });

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    btnAdd = AddButton(this, buttons, "btnAdd", "新增", Qt::Key_F2);
    btnUpdate = AddButton(this, buttons, "btnUpdate", "修改", Qt::Key_F3);
    btnDelete = AddButton(this, buttons, "btnDelete", "刪除", Qt::Key_F4);
    btnClear = AddButton(this, buttons, "btnClear", "清除", Qt::Key_F11);
    btnPrint = AddButton(this, buttons, "btnPrint", "列印", Qt::Key_F6);
    btnQuit = AddButton(this, buttons, "btnQuit", "離開", Qt::Key_F12);
    SpeedButton1 = AddButton(this, buttons, "SpeedButton1", "顯示填表說明");
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { Help->setVisible(!Help->isVisible()); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { Add(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { Update(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteReturn(); });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        // Zeroes the figures in the session without asking; ShowBoxes then redraws under its
        // guard, so no box counts as typed.
        Session.Box.assign(vkr::kReturnBoxes, 0);
        ShowBoxes();
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { close(); });
    // The other kinds have none of these three buttons. EnableActions tests btnDeduct1 on behalf
    // of all of them, so they must be created together.
    if (kind == 3) {
        btnDeduct1 = AddButton(this, buttons, "btnDeduct1", "直接扣抵[&D]");
        btnDeduct2 = AddButton(this, buttons, "btnDeduct2", "直接扣抵(附表二)");
        btnAdjust = AddButton(this, buttons, "btnAdjust", "兼營稅額調整表(&E)");
        connect(btnDeduct1, &QPushButton::clicked, this, [this] { Schedule1(); });
        connect(btnDeduct2, &QPushButton::clicked, this, [this] { Schedule2(); });
        connect(btnAdjust, &QPushButton::clicked, this, [this] { Adjustment(); });
    }
    connect(edBAN, &QLineEdit::textChanged, this, [this] { BanChanged(); });
    connect(edBAN, &QLineEdit::returnPressed, this, [this] { BoxEdit(0)->setFocus(); });
    edBAN->installEventFilter(this);
    VKRU202::Initax();
    EnableActions();
}

TReturnForm::~TReturnForm() = default;

// Gives null for a box that this kind of form does not have; callers working from general lists
// depend on that.
TBig5LineEdit* TReturnForm::BoxEdit(int box) const {
    auto it = boxes_.find(box);
    return it == boxes_.end() ? nullptr : it->second;
}

// Runs on every show, so the period is read afresh from gDATAYM and the user starts again at the
// BAN on the first page.
void TReturnForm::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    vkr::forms::MainMenuSwitch(false);
    edPeriod->setText(Q(gDATAYM));
    if (Pages->count()) Pages->setCurrentIndex(0);
    edBAN->setFocus();
}

// Must be called whenever the session may have gained or lost its taxpayer, since the buttons and
// pages do not follow Session by themselves.
void TReturnForm::EnableActions() {
    const bool on = Session.Found();
    for (QPushButton* b : {btnAdd, btnUpdate, btnDelete, btnClear, btnPrint})
        b->setEnabled(on);
    if (btnDeduct1) {
        // The two schedules need direct deduction on top of a found taxpayer; the adjustment table
        // is open to both methods.
        btnDeduct1->setEnabled(on && Session.DirectDeduction());
        btnDeduct2->setEnabled(on && Session.DirectDeduction());
        btnAdjust->setEnabled(on);
    }
    Pages->setEnabled(on);
}

void TReturnForm::ShowHeader() {
    const vkr::ApplicantRow& a = Session.Applicant;
    lbName->setText(Q(a("BAN_NM_X30")));
    if (a.Found) setWindowTitle(Q(a("BAN_NM_X30")));
    cbMonthly->setChecked(a("VAT_FLG_MODE") == "2");
    cbTotal->setChecked(Session.Consolidated);
    cbOwn->setChecked(Session.OwnReturn);
    // The tax computation is not part of a head office's own return.
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->tabText(i) == U("稅額計算")) Pages->setTabVisible(i, !Session.OwnReturn);
    edDeclMark->setText(Q(Session.DeclarantMarkText()));
    edDeclPhone->setText(Q(Session.DeclarantPhoneText()));
}

// Writes the session's values into the edits. showing_ makes BoxTyped ignore the textChanged
// signals this raises; without it each write would come back as typing and, in kind 3, start
// another recalculation and redraw. The edit passed as except is left alone, so the text and
// cursor of the box being typed in are not disturbed.
void TReturnForm::ShowBoxes(TBig5LineEdit* except) {
    showing_ = true;
    for (auto& [box, e] : boxes_)
        if (e != except) e->SetText(std::to_string(Session.Box[vkr::BoxElement(box)]));
    showing_ = false;
}

// Runs at every change of the BAN text, not just at the eighth digit; the session answers Waiting
// while there is nothing to act on. Old colours are wiped first because they belong to the
// previous taxpayer's figures.
void TReturnForm::BanChanged() {
    const std::string ban = edBAN->Text();
    Colour(
        [this] {
            std::vector<int> all;
            for (auto& [b, e] : boxes_)
                all.push_back(b);
            return all;
        }(),
        false);
    auto step = Session.EnterBan(ban);
    // Has to follow EnterBan, whose outcome decides whether a taxpayer is found, and comes before
    // the switch so that all outcomes share it.
    EnableActions();
    switch (step) {
    case vkr::TReturnSession::Step::Waiting:
        break;
    case vkr::TReturnSession::Step::Refused:
        // With the text selected, the next digit typed replaces the refused number.
        edBAN->selectAll();
        ShowHeader();
        break;
    case vkr::TReturnSession::Step::Opened:
        ShowHeader();
        ShowBoxes();
        break;
    case vkr::TReturnSession::Step::Close:
        close();
        break;
    }
}

// Takes one keystroke into the session. Changes made by ShowBoxes are turned away at the top.
void TReturnForm::BoxTyped(int box) {
    if (showing_) return;
    TBig5LineEdit* e = BoxEdit(box);
    Session.Box[vkr::BoxElement(box)] = vkr::BoxValue(e->Text());
    // Keeps an empty invoice count apart from a typed zero, as both have the value 0: "  " sets
    // the flag, while "0" holds a character other than a space and clears it. SaveWith reads it
    // after a failed save.
    if (box == 0)
        Session.CopiesBlank =
            vkr::BoxValue(e->Text()) == 0 && e->Text().find_first_not_of(' ') == std::string::npos;
    // Kind 3 recalculates dependent boxes while the user types. In the other kinds the remaining
    // edits are redrawn when the box is left.
    if (Session.Kind == 3) {
        Session.DataChange(box);
        ShowBoxes(e);
    }
}

void TReturnForm::Colour(const std::vector<int>& list, bool pink) {
    for (int b : list)
        if (TBig5LineEdit* e = BoxEdit(b)) {
            // The property carries the state that BoxIsPink reads; the style sheet is just its
            // look. Both must change together.
            e->setProperty("pink", pink);
            e->setStyleSheet(pink ? "background-color: #FDCAEF" : "background-color: white");
        }
}

// The listed boxes turn pink on an error and white otherwise, so a passed check also removes an
// earlier mark. A negative Focus leaves the focus where it is.
void TReturnForm::ApplyResult(const vkr::TReturnSession::FieldResult& r) {
    if (!r.Colour.empty()) Colour(r.Colour, r.Error);
    if (r.Focus >= 0)
        if (TBig5LineEdit* e = BoxEdit(r.Focus)) e->setFocus();
}

// The check runs on the figures as typed, before LeaveBox may alter them. LeaveBox's own result is
// applied last, after the redraw, so its colours and focus win over those of the check.
void TReturnForm::BoxLeft(int box) {
    if (!Session.Found()) return;
    if (vkr::IsCheckedOnLeave(Session.Kind, box, Session.DirectDeduction()))
        ApplyResult(Session.CheckField(box));
    auto r = Session.LeaveBox(box);
    ShowBoxes();
    ApplyResult(r);
}

// Complains about one to seven characters; an empty BAN passes silently, so the user can leave the
// form without typing one. Only kind 3 pulls the focus back.
void TReturnForm::BanLeft() {
    const std::string ban = edBAN->Text();
    Pages->setEnabled(Session.Found());
    if (!ban.empty() && ban.size() < 8) {
        MessageDlgCaption(GetError("ERR2003"), B5("錯誤訊息"), mtWarning, mbOK);
        if (Session.Kind == 3) edBAN->setFocus();
    }
}

// Watches focus and double clicks and then hands each event to the base class, so the edits still
// handle them normally.
bool TReturnForm::eventFilter(QObject* o, QEvent* e) {
    if (o == edBAN && e->type() == QEvent::FocusOut) BanLeft();
    if (o == Help->viewport() && e->type() == QEvent::MouseButtonDblClick) Help->hide();
    auto it = boxOf_.find(o);
    if (it != boxOf_.end()) {
        if (e->type() == QEvent::FocusIn) {
            auto* ed = static_cast<TBig5LineEdit*>(o);
            // Setting the text goes through BoxTyped like typing does. The selection that follows
            // lets the first digit replace the 0 instead of being added to it.
            if (ed->text().trimmed().isEmpty()) ed->setText("0");
            ed->selectAll();
            if (Session.Kind != 4) StateMsg(1, vkr::BoxHint(Session.Kind, it->second));
            // Replaces the hint just shown in the same status panel, so it must come second.
            if (Session.Kind != 4 && it->second == 108)
                StateMsg(1, B5("上期（月）累積留抵稅額如有因申請專案作廢統一發票、\r留抵抵繳欠稅（罰鍰）或更"
                               "正申報等原因異動"
                               "者，\r應將異動數一併計算後再行填入，以免產出異常"));
        } else if (e->type() == QEvent::FocusOut) {
            BoxLeft(it->second);
        }
    }
    return TForm::eventFilter(o, e);
}

// Common path of Add and Update; true means the return was saved.
bool TReturnForm::SaveWith(bool add) {
    if (!Session.Save(add)) {
        // When the save fails and the invoice count is empty or zero, box 0 is checked again so
        // that the user sees it marked. For other failures the form stays as it was.
        if (Session.CopiesBlank || Session.Box[0] == 0) ApplyResult(Session.CheckField(0));
        return false;
    }
    ShowBoxes();
    // If this reports true the session's contents may differ from what was just drawn, hence the
    // second redraw.
    if (Session.OfferSecondReturn()) {
        ShowHeader();
        ShowBoxes();
    }
    edBAN->setFocus();
    ShowHeader();
    StateMsg(0, StateTypeStr[add ? csttAppend : csttUpdate]);
    return true;
}

bool TReturnForm::Add() {
    return SaveWith(true);
}

bool TReturnForm::Update() {
    return SaveWith(false);
}

// A false result leaves the display untouched. The declarant fields are emptied by hand because
// ShowHeader is not called here; the name and the tick boxes keep showing the taxpayer.
bool TReturnForm::DeleteReturn() {
    if (!Session.Delete()) return false;
    ShowBoxes();
    edDeclMark->clear();
    edDeclPhone->clear();
    return true;
}

void TReturnForm::Print() {
    if (!Session.Found() || !Session.HasPrintRows()) return;
    vkr::EnsureQtReportViewer(); // the preview, as the return list print opens it
    vkr::RunReturnList({Session.Ban, 0, 0});
}

// The quit button and the session's Close step both end here through close(). If the user stays,
// the event is ignored and the menu remains off, as the form is still in front.
void TReturnForm::closeEvent(QCloseEvent* e) {
    if (!Session.ConfirmLeave()) {
        e->ignore();
        return;
    }
    vkr::forms::MainMenuSwitch(true);
    TForm::closeEvent(e);
}

namespace {
std::string ScheduleHeadingFor(const vkr::TReturnSession& s) {
    return vkr::ScheduleHeading(s.Ban, s.Applicant("VAT_LOSN_X9"), s.Applicant("BAN_NM_X30"), s.PaidMark(),
                                s.FlgTms());
}
} // namespace

void TReturnForm::Schedule1() {
    if (!Session.Found()) return;
    // Must come before the schedule form is constructed, so that the form opens on prepared data.
    Session.PrepareSchedule1();
    TFrmVKRWS133B f(Session.Ban, Session.Applicant("VAT_LOSN_X9"), Session.FlgTms(),
                    std::to_string(Session.Box[50]), ScheduleHeadingFor(Session), this);
    f.setWindowFlag(Qt::Window);
    f.ShowModal(); // closing it hands box 51 back
}

void TReturnForm::Schedule2() {
    if (!Session.Found()) return;
    {
        // The inner block destroys the schedule form before BringBackSchedule2 runs, and the
        // redraw then shows what that call put into the session.
        TFrmVKRWS134B f(Session.Ban, Session.Applicant("VAT_LOSN_X9"), Session.FlgTms(),
                        std::to_string(Session.Box[50]), ScheduleHeadingFor(Session), this);
        f.setWindowFlag(Qt::Window);
        f.ShowModal();
    }
    Session.BringBackSchedule2();
    ShowBoxes();
}

// Both old texts are read before the table opens, since TransferAdjustment needs the values from
// before the user's work there. Boxes 105 and 109 must exist, which holds for kind 3, the one kind
// with this button. A zero kind or a table that did not open ends it with nothing transferred.
void TReturnForm::Adjustment() {
    const std::string old105 = BoxEdit(105)->Text(), old109 = BoxEdit(109)->Text();
    if (!Session.Found()) {
        MessageDlg(B5("請先輸入統一編號"), mtWarning, mbOK, 0);
        return;
    }
    const char kind = Session.AdjustmentKind();
    if (!kind || !OpenAdjustmentTable(kind, Session.Ban, this, true)) return;
    Session.TransferAdjustment(old105, old109);
    ShowBoxes();
}

TFrmVKRWS132_1B::TFrmVKRWS132_1B(QWidget* parent) : TReturnForm(1, parent) {}
TFrmVKRWS132_3B::TFrmVKRWS132_3B(QWidget* parent) : TReturnForm(3, parent) {}
TFrmVKRWS132_4B::TFrmVKRWS132_4B(QWidget* parent) : TReturnForm(4, parent) {}

// ---------------------------------------------------------------------------

TWS131::TWS131(QWidget* parent) : QDialog(parent) {
    setWindowTitle(U("[VKRWS131]申報書細稅別選單"));
    // ShowWS131 keeps this dialog on the stack, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* l = new QVBoxLayout(this);
    const char* caps[3] = {"營業人銷售額與稅額申報書-401", "營業人銷售額與稅額申報書-403",
                           "營業人銷售額與稅額申報書-404"};
    const char* below[3] = {"(專營應稅營業人使用)",
                            "(兼營免稅、特種稅額計算營業人使用、   辦理現場小額退稅特定營業人使用)",
                            "(專營特種稅額計算營業人使用)"};
    const char* hints[3] = {"(專營應稅營業人使用)", "(兼營應稅、免稅、特種稅額計算營業人使用)",
                            "(專營特種稅額計算營業人使用)"};
    for (int i = 0; i < 3; ++i) {
        rb[i] = new QRadioButton(U(caps[i]), this);
        rb[i]->setObjectName(QString("rb%1").arg(i + 1));
        rb[i]->setToolTip(U(hints[i]));
        l->addWidget(rb[i]);
        l->addWidget(new QLabel(U(below[i]), this));
        // A click opens the form at once; there is no separate confirm button. The index is
        // captured by value because the loop variable does not outlive the loop.
        connect(rb[i], &QRadioButton::clicked, this, [this, i] { Choose(i); });
    }
    auto* note = new QLabel(
        U("欄位顯示紅色時，表示此欄位登入之資料\"可能有誤\n請檢查欄位之間的相關性是否符合各項公式運算。"),
        this);
    l->addWidget(note);
}

// F1, F3 and F4 stand for the entries 0, 1 and 2. F2 has no entry here and goes to the base class
// like any other key.
void TWS131::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) return void(Choose(0));
    if (e->key() == Qt::Key_F3) return void(Choose(1));
    if (e->key() == Qt::Key_F4) return void(Choose(2));
    QDialog::keyPressEvent(e);
}

// The new form belongs to the dialog's parent, not to the dialog, and so outlives it; it deletes
// itself on close, so the returned pointer is good only until then. An index outside 0 to 2 opens
// nothing and returns null, yet still accepts the dialog.
TReturnForm* TWS131::Choose(int index) {
    TReturnForm* f = nullptr;
    QWidget* owner = parentWidget();
    if (index == 0) f = new TFrmVKRWS132_1B(owner);
    if (index == 1) f = new TFrmVKRWS132_3B(owner);
    if (index == 2) f = new TFrmVKRWS132_4B(owner);
    if (f) {
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->ShowMdiChild();
    }
    accept();
    return f;
}

// The menu goes off before the dialog runs. Cancelling switches it back on here; after a choice,
// that falls to the form's closeEvent.
void ShowWS131(QWidget* parent) {
    TWS131 d(parent);
    vkr::forms::MainMenuSwitch(false);
    const int r = d.exec();
    // A chosen form keeps the menu off while it is in front.
    if (r != QDialog::Accepted) vkr::forms::MainMenuSwitch(true);
}
