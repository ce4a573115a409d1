/*
 * Sets up and runs the common part of the master data screens. The constructor builds an empty
 * frame and hangs the general handlers on the panel; a derived screen then fills area_ through
 * AddGroup and Place and calls Start last. Start opens qry, hands it to the panel and ties the
 * navigator and grid to that panel. A later query reopens the same qry under the criteria typed
 * into the panel. One event filter keeps captions and focus hints in step with the controls.
 */
#include "entry/master/screens/MasterForm.h"

#include "entry/master/MasterData.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Menus.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using vkr::B5;
using vkr::Big5ToQString;

TMasterDataForm::TMasterDataForm(QWidget* parent, const std::string& caption, std::string table)
    : TForm(parent), table_(std::move(table)) {
    setWindowTitle(Big5ToQString(caption));
    resize(900, 640);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    // The memo and KDBPanel1 have the same stretch and take turns in one place: the memo starts
    // hidden, and the help button shows one as it hides the other.
    mmhelp = new QPlainTextEdit(this);
    mmhelp->setReadOnly(true);
    mmhelp->hide();
    main->addWidget(mmhelp, 1);

    KDBPanel1 = new TKDBPanel(this);
    main->addWidget(KDBPanel1, 1);
    auto* inner = new QVBoxLayout(KDBPanel1);
    area_ = new QWidget(KDBPanel1);
    areaLayout_ = new QGridLayout(area_);
    inner->addWidget(area_);
    grid = new TKDBGrid(KDBPanel1);
    inner->addWidget(grid, 1);
    auto* bottom = new QHBoxLayout;
    KDBNavigator1 = new TKDBNavigator(KDBPanel1);
    KDBNavigator1->setMinimumHeight(44); // its width follows its captions
    bottom->addWidget(KDBNavigator1);
    bottom->addStretch(1);
    inner->addLayout(bottom);
    // The help button lies outside the panel: it stays at hand while the help
    // text stands in the panel's place, and closes it again.
    auto* helpRow = new QHBoxLayout;
    helpRow->setContentsMargins(6, 0, 6, 0);
    btnHelp = new QToolButton(this);
    btnHelp->setText("?");
    btnHelp->setToolTip(QString::fromUtf8("顯示填表說明"));
    btnHelp->setFocusPolicy(Qt::NoFocus);
    helpRow->addWidget(btnHelp);
    helpRow->addStretch(1);
    main->addLayout(helpRow);

    stbState = new QStatusBar(this);
    // The order fixes the indexes StateMessage writes to: 0 is 90 wide, 1 is 200 wide and takes
    // the spare room, 2 is 50 wide.
    for (int w : {90, 200, 50}) {
        auto* l = new QLabel(stbState);
        l->setMinimumWidth(w);
        stbState->addWidget(l, w == 200 ? 1 : 0);
        panels_.push_back(l);
    }
    main->addWidget(stbState);
    // In the data-entry program the texts go to the main window's status bar.
    stbState->setVisible(Application.Title != B5("建檔程式"));

    connect(btnHelp, &QToolButton::clicked, this, [this] {
        const bool show = !mmhelp->isVisible();
        mmhelp->setVisible(show);
        KDBPanel1->setVisible(!show);
        // The shortcut keys act from the panel's fields, which lose the focus while the help hides
        // them, so closing the help puts it back.
        if (!show) FocusPanel();
    });

    const std::pair<TKDBActionType, TShortCut> keys[] = {
        {cactAppend, ShortCut(VK_F2)},        {cactUpdate, ShortCut(VK_F3)},
        {cactDelete, ShortCut(VK_F4)},        {cactClearShow, ShortCut(VK_F11)},
        {cactQuery, ShortCut(VK_F5)},         {cactFirst, ShortCut(VK_F7, ssShift)},
        {cactPrior, ShortCut(VK_F7)},         {cactNext, ShortCut(VK_F8)},
        {cactLast, ShortCut(VK_F8, ssShift)}, {cactQuit, ShortCut(VK_F12)}};
    for (auto [t, sc] : keys)
        KDBPanel1->SetShortCut(t, sc);

    // Every delete is confirmed once: at either end of the rows the screen
    // asks, elsewhere the panel does.
    KDBPanel1->BeforeDelete = [this](QObject*, bool& allow) {
        if (!qry.Bof() && !qry.Eof()) return;
        allow = MessageDlg(B5("是否刪除此筆資料？"), mtConfirmation, TMsgDlgButtons{mbYes} | mbCancel, 0) ==
                mrYes;
    };
    KDBPanel1->OnCheckErrorResult = [](QObject*, QWidget*, TField*, const std::string& msg, bool& allow) {
        MessageDlg(msg, mtError, TMsgDlgButtons{mbOK}, 0);
        allow = false;
    };
    KDBPanel1->OnError = [](QObject*, const std::exception& e, bool& show) {
        // Other errors leave show untouched, so their display stays with the panel; for a
        // duplicate key the box below replaces it.
        if (!vkr::IsKeyViolation(e)) return;
        MessageDlg(vkr::KeyViolationText(), mtError, TMsgDlgButtons{mbOK}, 0);
        show = false;
    };
    KDBPanel1->OnWarning = [](QWidget*, const std::string& msg) {
        QApplication::beep();
        ShowMessage(msg);
    };
    KDBPanel1->InQueryChange = [this](TKDBPanel* p, bool inQuery, bool& hasData) {
        // Outside a query the condition is empty, which makes ReopenMasterQuery open the table's
        // rows without a filter.
        const std::string condition = inQuery ? p->GetExtendedQuerySQL() : std::string();
        hasData =
            vkr::ReopenMasterQuery(qry, table_, condition, [p](TQuery& q) { p->BindExtendedQueryParams(q); });
    };
    OnCloseQuery = [] {
        return MessageDlg(B5("是否確認離開？\r若有資料尚未存檔請先按新增或修改鍵存檔後再離開!"),
                          mtConfirmation, TMsgDlgButtons{mbYes} | mbCancel, 0) == mrYes;
    };
}

// The order matters because qry is a member: it is destroyed before the QWidget base deletes its
// children, so a panel left to Qt would outlive the query it is bound to.
TMasterDataForm::~TMasterDataForm() {
    // The panel and its controls go before the query they show.
    delete KDBPanel1;
    // FocusPanel tests this pointer, so a late call finds null instead of a freed panel.
    KDBPanel1 = nullptr;
    qry.Close();
    // Set only if showEvent disabled a menu bar. As a QPointer it is null again when the main
    // window's bar has gone first.
    if (menuBar_) menuBar_->setEnabled(true);
}

// Ends a half-filled row before the title. With one control in row 3, col_ is 1, so the title goes
// to row 4 and the next control to row 5. The title spans the four grid columns that two label and
// control pairs take up.
void TMasterDataForm::AddGroup(const std::string& title) {
    if (col_ != 0) ++row_;
    col_ = 0;
    auto* l = new QLabel(Big5ToQString(title), area_);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    areaLayout_->addWidget(l, row_++, 0, 1, 4);
}

// A row has two places of two grid columns each, label then control; span is meant to be 1 or 2. A
// control of span 2 has its label in column 0 and itself spans columns 1 to 3. If one place is
// already taken, 1 + 2 is more than 2 and it moves to the next row.
void TMasterDataForm::Place(QWidget* w, const std::string& label, int span) {
    if (col_ + span > 2) {
        ++row_;
        col_ = 0;
    }
    auto* l = new QLabel(Big5ToQString(label), area_);
    l->setBuddy(w);
    // The caption comes and goes with its control.
    captions_[w] = l;
    w->installEventFilter(this);
    areaLayout_->addWidget(l, row_, col_ * 2);
    areaLayout_->addWidget(w, row_, col_ * 2 + 1, 1, span * 2 - 1);
    col_ += span;
    if (col_ >= 2) {
        ++row_;
        col_ = 0;
    }
}

// Call once the controls, code lists and handlers are in place: only the code combos that exist by
// now are loaded, and the panel is reset on the opened query at the end.
void TMasterDataForm::Start(const std::vector<std::pair<std::string, std::string>>& labels,
                            const std::string& helpFile, const std::string& missingText) {
    qry.DatabaseName = database_;
    qry.RequestLive = true;
    qry.SQL.SetText(statement_.empty() ? "select * from " + table_ : statement_);
    if (bindQuery_) bindQuery_(qry);
    // A handler the screen assigned before Start is kept and runs after the labels are set. One
    // assigned after Start would replace this one, and the labels would no longer be set when the
    // query is reopened.
    auto previous = qry.AfterOpen;
    qry.AfterOpen = [this, labels, previous](TDataSet& ds) {
        for (const auto& [field, label] : labels)
            if (TField* f = ds.FindField(field)) f->SetDisplayLabel(label);
        if (previous) previous(ds);
    };
    qry.Open();
    KDBPanel1->SetDataSet(&qry);
    KDBNavigator1->SetKDBPanel(KDBPanel1);
    grid->SetKDBPanel(KDBPanel1);
    for (QWidget* w : KDBPanel1->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<TKDBCodeComboBox*>(w)) c->Loaded();
    KDBPanel1->Loaded();
    KDBPanel1->ResetState();
    KDBPanel1->ResetData();
    std::string text;
    // A missing help file costs only the message: the memo stays empty and the screen can be used.
    if (vkr::LoadHelpText(helpFile, text))
        mmhelp->setPlainText(Big5ToQString(text));
    else
        ShowMessage(missingText);
}

// A compound control gives the focus to a widget inside it, so its children are registered as
// well; children created after this call get no hint. Installing the filter again on a placed
// control does not double it, as Qt merely moves it to the front.
void TMasterDataForm::HintOnEnter(QWidget* w, const std::string& hint) {
    w->setToolTip(Big5ToQString(hint));
    hints_.emplace_back(w, hint);
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) {
        hints_.emplace_back(child, hint);
        child->installEventFilter(this);
    }
}

QLabel* TMasterDataForm::CaptionOf(QWidget* w) const {
    auto it = captions_.find(w);
    return it == captions_.end() ? nullptr : it->second;
}

bool TMasterDataForm::eventFilter(QObject* o, QEvent* e) {
    // These two events come when a control itself is shown or hidden, not when the help hides the
    // whole panel, so a caption follows its own control alone.
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent)
        if (auto it = captions_.find(o); it != captions_.end())
            it->second->setVisible(e->type() == QEvent::ShowToParent);
    if (e->type() == QEvent::FocusIn)
        for (const auto& [w, hint] : hints_)
            if (w == o) {
                StateMessage(1, hint);
                break;
            }
    return TForm::eventFilter(o, e);
}

void TMasterDataForm::FocusPanel() {
    // The panel keys act from the panel's fields: the first field that takes
    // input gets the focus unless one of the panel has it.
    QWidget* focus = QApplication::focusWidget();
    // An existing focus inside the panel is kept, so showing the form again does not move the user
    // to another field.
    if (!KDBPanel1 || (focus && KDBPanel1->isAncestorOf(focus))) return;
    for (QWidget* w : KDBPanel1->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled() &&
            !qobject_cast<TKDBGrid*>(w) && !qobject_cast<TKDBNavigator*>(w->parentWidget())) {
            w->setFocus();
            return;
        }
}

void TMasterDataForm::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    FocusPanel();
    // As a child window of the data-entry program the main menu waits until
    // the screen is closed.
    if (!menuBar_)
        if (auto* mw = qobject_cast<QMainWindow*>(window()); mw && mw->menuBar()) {
            // Remembering the bar makes this happen once: a later show finds menuBar_ set, and the
            // destructor enables the bar again.
            menuBar_ = mw->menuBar();
            menuBar_->setEnabled(false);
        }
}

// The test is relative to the form, so it gives the right answer even before the form is on
// screen. Kinds and panel indexes differ: kind 1 goes to panel 2 and kind 2 to panel 1.
void TMasterDataForm::StateMessage(int kind, const std::string& text) {
    if (!stbState->isVisibleTo(this)) {
        StateMsg(kind, text);
        return;
    }
    switch (kind) {
    case 0:
        panels_[0]->setText(Big5ToQString(text));
        break;
    case 1:
        QApplication::beep();
        panels_[2]->setText(Big5ToQString(text));
        break;
    case 2:
        panels_[1]->setText(Big5ToQString(text));
        break;
    default:
        break;
    }
}

// Takes the panel index, not the kind: a text sent as kind 1 is read with 2. An index outside 0 to
// 2 throws std::out_of_range.
std::string TMasterDataForm::StateText(int panel) const {
    return vkr::QStringToBig5(panels_.at(static_cast<size_t>(panel))->text());
}

QWidget* TMasterDataForm::ControlOf(const std::string& field) const {
    for (QWidget* w : KDBPanel1->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<TKDBControl*>(w); c && c->KDBDataField() == field) return w;
    return nullptr;
}

void TMasterDataForm::SaveError(const std::string& field, const std::string& message) {
    // The box is modal, so the focus is moved after it closes. A field without a control gets the
    // message alone.
    MessageDlg(message, mtError, TMsgDlgButtons{mbOK}, 0);
    if (QWidget* w = ControlOf(field)) w->setFocus();
}

// A code combo over a fixed list of codes and names.
void TMasterDataForm::SetFixedCodes(TKDBCodeComboBox* c,
                                    const std::vector<std::pair<std::string, std::string>>& codes) {
    std::string sql;
    // Two codes give "SELECT :i0 AS ID, :n0 AS DESCRIPTION, 0 AS ORD UNION ALL SELECT :i1 AS ID,
    // :n1 AS DESCRIPTION, 1 AS ORD". ORD keeps the order of the list. The list must not be empty,
    // or only the ORDER BY is left.
    for (size_t i = 0; i < codes.size(); ++i)
        sql += (i ? " UNION ALL " : "") + std::string("SELECT :i") + std::to_string(i) + " AS ID, :n" +
               std::to_string(i) + " AS DESCRIPTION, " + std::to_string(i) + " AS ORD";
    c->SetCodeDatabaseName("VKRCODE");
    c->SetCodeSQL(sql + " ORDER BY ORD");
    c->SetCodeIDField("ID");
    c->SetCodeNameField("DESCRIPTION");
    c->Loaded(); // reads the statement's parameters
    // Codes and names travel as parameters, so a quote mark in a name needs no escaping.
    for (size_t i = 0; i < codes.size(); ++i) {
        c->CodeParams().ParamByName("i" + std::to_string(i)).SetAsString(codes[i].first);
        c->CodeParams().ParamByName("n" + std::to_string(i)).SetAsString(codes[i].second);
    }
}

// The county codes of the code table.
void TMasterDataForm::SetKindCodes(TKDBCodeComboBox* c, const std::string& sql, const std::string& kind) {
    c->SetCodeDatabaseName("VKRCODE");
    c->SetCodeSQL(sql);
    c->SetCodeIDField("ID");
    c->SetCodeNameField("DESCRIPTION");
    c->Loaded(); // reads the statement's parameters
    c->CodeParams().ParamByName("kind").SetAsString(kind);
}

void TMasterDataForm::SetCountyCodes(TKDBCodeComboBox* c) {
    SetKindCodes(c, "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :kind ORDER BY SERIAL", "CT");
}

// Takes ownership: form must come from new, and it is deleted on return, also when ShowModal
// throws. The caller must not use it afterwards.
void TMasterDataForm::ShowMaximizedModal(TMasterDataForm* form) {
    std::unique_ptr<TMasterDataForm> owned(form);
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    form->ShowModal();
}

// Returns e so that the call can be wrapped around AddControl.
TKDBEdit* TMasterDataForm::SetupEdit(TKDBEdit* e, int max, TKDBValidTextType types, TKDBUseBig5Type big5,
                                     bool required, bool chinese) {
    e->SetAutoSetFormat(false);
    e->SetValidTextType(types);
    e->SetUseBig5Type(big5);
    e->SetMaxLength(max);
    e->CheckEmpty = required;
    e->ImeChinese = chinese;
    return e;
}
