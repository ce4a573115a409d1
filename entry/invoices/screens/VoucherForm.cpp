/*
 * Base for the voucher entry screens: it lays out a heading, help text, a field panel and a grid
 * of rows, and turns the function keys into add, change, delete, query and row movement. Derived
 * screens add their fields, then call ReloadGrid with their SQL; the rows are kept in rows_, and
 * current_ says which one change and delete apply to. ShowRow hands a row to the derived RowShown,
 * which fills the fields. Typing sets edited_, and a save or a shown row clears it, which decides
 * the wording of the question on closing. Text is held in Big5 outside the Qt controls, so it is
 * converted at each control.
 */
#include "entry/invoices/screens/VoucherForm.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "entry/invoices/InvoiceEntry.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/report/QuickRpt.h"
#include "platform/win/Paths.h"

#include <QApplication>
#include <QCloseEvent>

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cstdlib>
#include <set>

namespace vkr {
EntryHost& TheEntryHost() {
    // Built at the first call and shared by all screens. Its MenuSwitch can be unset, so callers
    // test it before calling.
    static EntryHost host;
    return host;
}
} // namespace vkr

using vkr::B5;
using vkr::Big5ToQString;
using vkr::QStringToBig5;

TVoucherForm::TVoucherForm(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    lbApplyer = new QLabel(this);
    lbApplyer->setObjectName("lbApplyer");
    outer->addWidget(lbApplyer);
    mmHelp = new QPlainTextEdit(this);
    mmHelp->setObjectName("mmHelp");
    mmHelp->setReadOnly(true);
    mmHelp->setFixedHeight(170);
    mmHelp->hide();
    outer->addWidget(mmHelp);
    // The BAN and LOSN edits stay hidden and outside the layout; they only hold values, and the
    // bulk tools read the BAN from here.
    edBAN = new QLineEdit(this);
    edBAN->setObjectName("edBAN");
    edBAN->setReadOnly(true);
    edBAN->hide();
    edLOSN = new QLineEdit(this);
    edLOSN->setObjectName("edLOSN");
    edLOSN->setReadOnly(true);
    edLOSN->hide();
    auto* panel = new QWidget(this);
    panel->setObjectName("KDBPanel1");
    fields_ = new QGridLayout(panel);
    // With the heading at position 0 and the help at 1, the panel stands at 2. AddBulkTools
    // inserts its row by that number, so a widget added above the panel shifts it.
    outer->addWidget(panel);
    mmExplanation = new QLabel(this);
    mmExplanation->setObjectName("mmExplanation");
    mmExplanation->setWordWrap(true);
    mmExplanation->setStyleSheet("color: red");
    mmExplanation->hide();
    outer->addWidget(mmExplanation);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(Big5ToQString(B5("查詢筆數")), this));
    edtRecordCount = new QLineEdit(this);
    edtRecordCount->setObjectName("edtRecordCount");
    edtRecordCount->setReadOnly(true);
    countRow->addWidget(edtRecordCount);
    // The panel keys, shown as the other screens show theirs.
    lbKeys = new QLabel(Big5ToQString(B5("F2 新增　F3 修改　F4 刪除　F5 查詢　F7 上一筆　F8 下一筆　F12 離開")),
                        this);
    lbKeys->setObjectName("lbKeys");
    countRow->addWidget(lbKeys);
    countRow->addStretch();
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setText("?");
    btnHelp->setToolTip(Big5ToQString(B5("顯示填表說明")));
    // Without focus on the button, opening the help leaves the cursor in the field being filled.
    btnHelp->setFocusPolicy(Qt::NoFocus);
    connect(btnHelp, &QToolButton::clicked, this, [this] { mmHelp->setVisible(!mmHelp->isVisible()); });
    countRow->addWidget(btnHelp);
    outer->addLayout(countRow);
    DBGrid1 = new QTableWidget(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->installEventFilter(this); // the panel keys work from the list too
    // cellClicked comes from the mouse alone, so the selectRow call inside ShowRow does not lead
    // back here.
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int r, int) { ShowRow(r); });
    outer->addWidget(DBGrid1, 1);
}

void TVoucherForm::LoadHelp(const std::string& fileName, const char* missingUtf8) {
    std::string text;
    if (vkr::LoadHelpText(fileName, text)) {
        mmHelp->setPlainText(Big5ToQString(text));
        return;
    }
    ShowMessage(B5(missingUtf8) + "\"" + fileName + "\"");
}

QLineEdit* TVoucherForm::Edit(const std::string& field) const {
    auto it = edits_.find(field);
    // An unknown name gives null, which Text turns into an empty string and SetText ignores;
    // shared code can therefore name a field that a screen does not have.
    return it == edits_.end() ? nullptr : it->second;
}

std::string TVoucherForm::Text(const std::string& field) const {
    QLineEdit* e = Edit(field);
    return e ? QStringToBig5(e->text()) : std::string();
}

void TVoucherForm::SetText(const std::string& field, const std::string& big5) {
    // setText does not send textEdited, so filling a plain edit from code does not count as
    // unsaved typing.
    if (QLineEdit* e = Edit(field)) e->setText(Big5ToQString(big5));
}

void TVoucherForm::ShowField(const std::string& field, bool shown) {
    auto it = controls_.find(field);
    if (it != controls_.end()) it->second->setVisible(shown);
    auto c = captions_.find(field);
    if (c != captions_.end()) c->second->setVisible(shown);
}

// Also empties a field that goes away, so that its old value is not saved or queried unseen.
void TVoucherForm::ShowOrEmpty(const std::string& field, bool shown) {
    ShowField(field, shown);
    if (!shown) SetText(field, "");
}

void TVoucherForm::SetCaption(const std::string& field, const std::string& big5) {
    auto c = captions_.find(field);
    if (c != captions_.end()) c->second->setText(Big5ToQString(big5));
}

void TVoucherForm::FocusField(const std::string& field) {
    auto it = controls_.find(field);
    if (it == controls_.end()) return;
    QWidget* w = it->second;
    // Before the screen is on display isVisible is false and nothing happens; showEvent then picks
    // the first field itself.
    if (w->isVisible() && w->isEnabled()) w->setFocus();
}

const std::map<std::string, std::string>& TVoucherForm::CurrentRow() const {
    // A static empty row lets the function return a reference when the list is empty or current_
    // is -1. Callers test it with empty(). A reference to a real row holds only until the next
    // ReloadGrid.
    static const std::map<std::string, std::string> none;
    return current_ >= 0 && current_ < RowCount() ? rows_[current_] : none;
}

void TVoucherForm::AddControl(QWidget* w, const char* captionUtf8, const std::string& field) {
    // An empty QGridLayout already reports one row, so the first control lands in row 1, the next
    // in row 2, and so on.
    const int row = fields_->rowCount();
    auto* cap = new QLabel(Big5ToQString(B5(captionUtf8)), w->parentWidget());
    fields_->addWidget(cap, row, 0);
    fields_->addWidget(w, row, 1);
    cap->setBuddy(w);
    // The order of the calls is the order in which Return walks through the controls.
    order_.push_back(w);
    w->installEventFilter(this);
    // What the user types or picks is unsaved until the next add or change.
    if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    // The box is no line edit itself, so its two parts are watched separately. Both signals come
    // from user action only, not from code that sets a value.
    if (auto* c = dynamic_cast<TKDBCodeComboBox*>(w)) {
        connect(c->CodeEdit(), &QLineEdit::textEdited, this, [this] { edited_ = true; });
        connect(c->NameList(), &QComboBox::activated, this, [this] { edited_ = true; });
    }
    // A control added without a name still takes part in the Return order but cannot be shown,
    // hidden or focused by field name.
    if (!field.empty()) {
        controls_[field] = w;
        captions_[field] = cap;
    }
}

QLineEdit* TVoucherForm::AddEdit(const std::string& field, const char* captionUtf8, int maxLength) {
    auto* e = new QLineEdit(fields_->parentWidget());
    e->setObjectName(QString::fromStdString("ced" + field));
    // Zero or less leaves the length unlimited.
    if (maxLength > 0) e->setMaxLength(maxLength);
    edits_[field] = e;
    AddControl(e, captionUtf8, field);
    return e;
}

TKDBCodeComboBox* TVoucherForm::AddCodeBox(const std::string& field, const char* captionUtf8, int maxLength,
                                           const char* sql, bool mustInCodes) {
    auto* box = new TKDBCodeComboBox(fields_->parentWidget());
    box->setObjectName(QString::fromStdString("ckdb" + field));
    box->SetEditWidth(48);
    box->setMinimumSize(320, box->CodeEdit()->sizeHint().height() + 1);
    if (maxLength > 0) box->CodeEdit()->SetMaxLength(maxLength);
    box->MustInCodes = mustInCodes;
    // Without SQL the list stays empty until the screen supplies it through SetCodes.
    if (sql) {
        box->SetCodeDatabaseName("VKRCODE");
        box->SetCodeIDField("ID");
        box->SetCodeNameField("DESCRIPTION");
        try {
            box->SetCodeSQL(sql);
        } catch (const std::exception&) {
            // read again once its parameters are known; without the code table it stays empty
        }
    }
    // The field's text is the code, not the description, so Text and SetText work on codes as on
    // plain edits.
    edits_[field] = box->CodeEdit();
    AddControl(box, captionUtf8, field);
    // Return and the panel keys reach the screen from both parts of the box.
    box->CodeEdit()->installEventFilter(this);
    box->NameList()->installEventFilter(this);
    return box;
}

void TVoucherForm::ReloadCodes(TKDBCodeComboBox* box,
                               const std::vector<std::pair<std::string, std::string>>& params) {
    // The parameters belong to the SQL given to AddCodeBox, so they must be set before GetCode
    // runs it.
    for (const auto& [name, value] : params)
        box->CodeParams().ParamByName(name).SetAsString(value);
    try {
        box->GetCode();
    } catch (const std::exception&) {
        // A failed read empties the list, so codes fetched for earlier parameters are not offered
        // for the new ones.
        box->SetCodeList({}, {});
    }
}

void TVoucherForm::SetCodes(TKDBCodeComboBox* box, const std::vector<vkr::CodeEntry>& codes) {
    std::vector<std::string> ids, names;
    for (const auto& c : codes) {
        ids.push_back(c.id);
        names.push_back(c.name);
    }
    box->SetCodeList(ids, names);
}

QWidget* TVoucherForm::FieldControlOf(QObject* o) const {
    for (QWidget* c : order_)
        if (c == o || (o->isWidgetType() && c->isAncestorOf(static_cast<QWidget*>(o)))) return c;
    return nullptr;
}

QCheckBox* TVoucherForm::AddCheck(QCheckBox* box) {
    const int row = fields_->rowCount();
    fields_->addWidget(box, row, 1);
    // The box joins the Return order but has no field name, so its state is left to the derived
    // screen.
    order_.push_back(box);
    box->installEventFilter(this);
    connect(box, &QCheckBox::clicked, this, [this] { edited_ = true; });
    return box;
}

void TVoucherForm::FocusNext(QWidget* w) {
    bool after = false;
    for (QWidget* c : order_) {
        // Hidden and disabled controls are passed over, and the walk stops at the last one without
        // wrapping. For example, when a name field after a code box is hidden, Return goes
        // straight to the control behind it. A null or unlisted start moves nothing.
        if (after && c->isVisible() && c->isEnabled()) {
            c->setFocus();
            return;
        }
        if (c == w) after = true;
    }
}

namespace {
bool IsPanelKey(int key) {
    // Relies on Qt numbering its function keys consecutively; F6 and F9 to F11 fall inside as
    // well.
    return key >= Qt::Key_F2 && key <= Qt::Key_F12;
}
} // namespace

// True means the key is used up, even if it had no effect. Callers pass on only keys for which
// this is false.
bool TVoucherForm::PanelKey(QKeyEvent* k) {
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    switch (k->key()) {
    case Qt::Key_F2:
        DBAppend();
        return true;
    case Qt::Key_F3:
        DBUpdate();
        return true;
    case Qt::Key_F4:
        DBDelete();
        return true;
    case Qt::Key_F5:
        // Screens that cannot query still swallow F5.
        if (queryable_) DBQuery();
        return true;
    case Qt::Key_F7:
        // Moving past either end is harmless: from row 0 this asks for row -1, which ShowRow
        // refuses. With Shift it jumps to the first row here and to the last one for F8.
        ShowRow(shift ? 0 : current_ - 1);
        return true;
    case Qt::Key_F8:
        ShowRow(shift ? RowCount() - 1 : current_ + 1);
        return true;
    case Qt::Key_F12:
        // Goes through closeEvent, so the user is asked first.
        close();
        return true;
    default:
        // The other function keys are the screen's too, and do nothing here.
        return IsPanelKey(k->key());
    }
}

bool TVoucherForm::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The panel keys stay with the screen whatever else binds them.
        if (IsPanelKey(static_cast<QKeyEvent*>(e)->key())) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // firing a shortcut bound to it.
            e->accept();
            return true;
        }
    }
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the grid Return keeps its normal handling, since the grid is not part of the field
        // order.
        if (o == DBGrid1) return QWidget::eventFilter(o, e);
        FocusNext(FieldControlOf(o));
        return true;
    default:
        return PanelKey(k) || QWidget::eventFilter(o, e);
    }
}

bool TVoucherForm::event(QEvent* e) {
    // A key the focused control leaves (a button's, say) comes up to the
    // screen: the panel keys are the screen's wherever its focus is, and no
    // shortcut of the main window takes them.
    if (e->type() == QEvent::ShortcutOverride && IsPanelKey(static_cast<QKeyEvent*>(e)->key())) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TVoucherForm::keyPressEvent(QKeyEvent* e) {
    // Reached for keys the focused child did not use, or when the screen itself has the focus;
    // fields and the grid are already served by the event filter.
    if (PanelKey(e)) return;
    QWidget::keyPressEvent(e);
}

void TVoucherForm::DBQuery() {
    query_.clear();
    // F5 is a switch: the first press queries with what the fields hold, the next one drops the
    // conditions and lists everything again.
    inQuery_ = !inQuery_;
    if (inQuery_)
        for (const auto& [field, edit] : edits_)
            if (edit->isVisibleTo(this) && !edit->text().isEmpty())
                query_.emplace_back(field, QStringToBig5(edit->text()));
    Requery();
    // A query without a hit is undone at once: the message appears, the conditions go and the full
    // list returns, so the next F5 starts a new query.
    if (inQuery_ && RowCount() == 0) {
        ShowMessage(GetError("ERR2208"));
        query_.clear();
        inQuery_ = false;
        Requery();
    }
    // A query result opens at its first row; the full list opens at the row ReloadGrid made
    // current, the last one. An empty list shows nothing.
    if (!inQuery_ || RowCount() > 0) ShowRow(inQuery_ ? 0 : CurrentIndex());
}

void TVoucherForm::ShowRow(int index) {
    if (index < 0 || index >= RowCount()) return;
    // current_ is set before RowShown, so a derived screen that asks for CurrentRow there gets the
    // row being shown.
    current_ = index;
    DBGrid1->selectRow(index);
    RowShown(rows_[index]);
    edited_ = false; // a stored row is shown as it is stored
}

void TVoucherForm::ReloadGrid(const std::string& sql,
                              const std::vector<std::pair<std::string, std::string>>& params,
                              const std::vector<std::pair<std::string, const char*>>& columns,
                              const std::function<void(std::map<std::string, std::string>&)>& calc) {
    rows_.clear();
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // The query condition goes before the order, each value bound.
    std::string text = sql, cond;
    // With one condition, "WHERE BAN = :PBAN ORDER BY X" becomes "WHERE BAN = :PBAN AND INVO_NO =
    // :KDBQ0 ORDER BY X". The caller's SQL must therefore have a WHERE clause. The names come from
    // the screen's own field list, the values are bound below.
    for (size_t i = 0; i < query_.size(); ++i)
        cond += " AND " + query_[i].first + " = :KDBQ" + std::to_string(i);
    const size_t order = text.find(" ORDER BY");
    text.insert(order == std::string::npos ? text.size() : order, cond);
    q.SQL.Add(text);
    for (const auto& [name, value] : params)
        q.ParamByName(name).SetAsString(value);
    for (size_t i = 0; i < query_.size(); ++i)
        q.ParamByName("KDBQ" + std::to_string(i)).SetAsString(query_[i].second);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        std::map<std::string, std::string> row;
        for (TField* f : q.Fields())
            row[f->FieldName()] = f->IsNull() ? std::string() : f->AsString();
        // The hook runs before the row is stored, so values it adds can be shown by naming them in
        // columns.
        if (calc) calc(row);
        rows_.push_back(std::move(row));
    }
    q.Close();
    // This removes the titles too, which is why they are set again for each column below.
    DBGrid1->clear();
    DBGrid1->setColumnCount(static_cast<int>(columns.size()));
    DBGrid1->setRowCount(RowCount());
    for (size_t c = 0; c < columns.size(); ++c) {
        DBGrid1->setHorizontalHeaderItem(static_cast<int>(c),
                                         new QTableWidgetItem(QString::fromUtf8(columns[c].second)));
        // The amounts read with their thousands separators, right-aligned.
        static const std::set<std::string> kAmountColumns = {
            "SALE_AMT_N12", "BUSI_TAX_N10",                                        // invoices
            "SALE_AMT", "S_ITEM_TAX", "BUYER_AMT", "PRS_AMT", "PRS_TAX", "PT_CRD_PURCHS"}; // used cars
        const bool amount = kAmountColumns.count(columns[c].first) > 0;
        for (int r = 0; r < RowCount(); ++r) {
            // A column the query did not return is created empty in the row, so it shows as a
            // blank cell.
            const std::string& v = rows_[r][columns[c].first];
            auto* item = new QTableWidgetItem(
                Big5ToQString(amount && !vkr::TrimSpaces(v).empty()
                                  ? vkr::FormatMask(std::strtod(v.c_str(), nullptr), "#,###,###,##0")
                                  : v));
            if (amount) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGrid1->setItem(r, static_cast<int>(c), item);
        }
    }
    // Every title and value is read whole.
    DBGrid1->resizeColumnsToContents();
    edtRecordCount->setText(QString::number(RowCount()));
    current_ = RowCount() - 1; // the list stands at its last row
    // Selecting the row does not fill the fields; only ShowRow does that, so after a save the
    // entered values stay on the screen.
    if (current_ >= 0) DBGrid1->selectRow(current_);
}

void TVoucherForm::AddBulkTools(const std::string& kind,
                                std::function<void(std::vector<std::pair<std::string, std::string>>&)> marks,
                                std::function<void()> refresh) {
    plOther = new QWidget(this);
    plOther->setObjectName("plOther");
    auto* row = new QHBoxLayout(plOther);
    BtnCount = new QPushButton(Big5ToQString(B5("計算符合查詢條件")), plOther);
    BiBnUpdAll = new QPushButton(Big5ToQString(B5("異動符合查詢條件")), plOther);
    BiBnDelAll = new QPushButton(Big5ToQString(B5("刪除符合查詢條件")), plOther);
    for (QPushButton* b : {BtnCount, BiBnUpdAll, BiBnDelAll})
        row->addWidget(b);
    // Position 2 puts the buttons between the help text and the field panel.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, plOther);
    plOther->setVisible(gDebug);
    // The tools are built at each click, so they use the BAN on the screen at that moment and not
    // the one present when the buttons were made.
    auto tools = [this, kind] { return vkr::BulkTools{QStringToBig5(edBAN->text()), kind}; };
    connect(BtnCount, &QPushButton::clicked, this, [tools] { tools().Count(); });
    connect(BiBnDelAll, &QPushButton::clicked, this, [tools, refresh] {
        if (tools().DeleteAll()) refresh();
    });
    connect(BiBnUpdAll, &QPushButton::clicked, this, [this, tools, marks, refresh] {
        // One assignment per filled field of the screen.
        std::vector<std::pair<std::string, std::string>> set;
        for (const auto& [field, edit] : edits_)
            if (!edit->text().isEmpty()) set.emplace_back(field, QStringToBig5(edit->text()));
        // The screen can add or alter assignments that have no edit of their own, such as check
        // boxes. marks is optional, while refresh is called untested and must be given.
        if (marks) marks(set);
        if (tools().UpdateAll(set)) refresh();
    });
}

bool TVoucherForm::Saved(const vkr::SaveOutcome& out, bool update) {
    if (!out.saved) {
        // On failure the cursor goes to the field named by the save, and the entered values and
        // edited_ stay as they are.
        FocusField(out.focus);
        return false;
    }
    StateMsg(0, B5(update ? "修改成功" : "新增成功"));
    edited_ = false;
    return true;
}

bool TVoucherForm::ConfirmDelete() const {
    // Without a current row the answer is no and the question is not asked.
    return !CurrentRow().empty() &&
           MessageDlg(B5("您確定要刪除資料嗎?"), mtConfirmation, mbYesNo, 0) == mrYes;
}

double TVoucherForm::CurrentSerial() const {
    auto it = CurrentRow().find("SERIAL_NO_N7");
    // -1 stands for no current row or a row without a serial number.
    return it == CurrentRow().end() ? -1 : std::strtod(it->second.c_str(), nullptr);
}

void TVoucherForm::FillFields(const std::map<std::string, std::string>& row,
                              const std::vector<const char*>& fields) {
    for (const char* c : fields) {
        auto it = row.find(c);
        // A column missing from the row empties its field, so nothing of the row shown before
        // remains.
        SetText(c, it == row.end() ? std::string() : vkr::TrimControlChars(it->second));
    }
}

void TVoucherForm::ShowTaxpayer(const vkr::EntryTaxpayer& t) {
    edBAN->setText(Big5ToQString(t.Ban));
    edLOSN->setText(Big5ToQString(t.Rec.LOSN));
    SetHeading(t.Ban, vkr::TrimControlChars(t.Rec.Name), t.Rec.LOSN);
}

void TVoucherForm::SetHeading(const std::string& ban, const std::string& name, const std::string& losn) {
    lbApplyer->setText(
        Big5ToQString(B5("統一編號:") + ban + " " + B5("營業人名稱:") + name + B5("  稅籍編號:") + losn));
    QFont f = lbApplyer->font();
    // The length counts Big5 bytes, two for each Chinese character: 25 such characters make 50 and
    // keep the font, a 26th makes 52 and brings the smaller one.
    if (name.size() > 50) {
        f.setPointSize(10);
        lbApplyer->setFont(f);
    }
}

void TVoucherForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The menu is turned off while an entry screen is open; closeEvent turns it on again.
    if (vkr::TheEntryHost().MenuSwitch) vkr::TheEntryHost().MenuSwitch(false);
    // Activation puts the focus on the first field that takes input.
    for (QWidget* c : order_)
        if (c->isVisibleTo(this) && c->isEnabled()) {
            c->setFocus();
            break;
        }
}

void TVoucherForm::closeEvent(QCloseEvent* e) {
    // The reminder to save stands only while something typed is not saved.
    const std::string ask = edited_ ? B5("是否確認離開？\r若有資料尚未存檔請先按新增或修改鍵存檔後再離開!")
                                    : B5("是否確認離開？");
    // Once the user has agreed, closing_ stays set and a repeated close event does not ask again.
    if (!closing_ && MessageDlg(ask, mtConfirmation, mbYes | mbCancel, 0) != mrYes) {
        e->ignore();
        return;
    }
    // Set before the search below, so that the other screens no longer count this one as open even
    // while it is still visible.
    closing_ = true;
    // The menu comes back with the last entry screen: another one still open
    // (the one coming to the front) keeps it off.
    if (!OtherScreenOpen() && vkr::TheEntryHost().MenuSwitch) vkr::TheEntryHost().MenuSwitch(true);
    e->accept();
}

bool TVoucherForm::OtherScreenOpen() const {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren finds screens embedded in a window but leaves out the window itself, so a
        // screen that is its own top-level window is added separately.
        QList<TVoucherForm*> forms = top->findChildren<TVoucherForm*>();
        if (auto* f = qobject_cast<TVoucherForm*>(top)) forms.push_back(f);
        for (TVoucherForm* f : forms)
            if (f != this && !f->closing_ && f->isVisible()) return true;
    }
    return false;
}
