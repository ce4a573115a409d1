/*
 * Pairs a code edit with a list of names so that either can pick an entry. A query or SetCodeList
 * fills two parallel lists, codes_ and the combo's items, where the same index means the same
 * entry. Typing a code selects its name and choosing a name writes its code, while the edit's text
 * is what is loaded from and saved to the field. The busy_ flag keeps these updates from setting
 * each other off, so code that changes either half must set it first and release it afterwards.
 */
#include "components/kdb/KDBCtrlBig5.h"
#include "components/kdb/KDBCtrls.h"

#include "platform/core/Big5.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using vkr::B5;

using vkr::kdb::UpperBig5;

// ---------------------------------------------------------------------------
// TKDBCodeComboBox

TKDBCodeComboBox::TKDBCodeComboBox(QWidget* parent) : TKDBWidget(parent) {
    edit_ = new TBig5LineEdit(this);
    combo_ = new QComboBox(this);
    combo_->setEditable(false);
    QPalette pal = combo_->palette();
    pal.setColor(QPalette::Button, Qt::yellow);
    pal.setColor(QPalette::Base, Qt::yellow);
    combo_->setPalette(pal);
    resize(200, edit_->sizeHint().height() + 1);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this]() { ListChanged(); });
    connect(edit_, &QLineEdit::textChanged, this, [this]() { EditChanged(); });
    edit_->installEventFilter(this);
    combo_->installEventFilter(this);
    // The outer widget takes no focus itself; the proxy passes it on to one of the two halves, and
    // InitControl decides which.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    InitControl();
    // The signal covers the whole application, so both ends are tested. Moving between the edit
    // and the combo is neither leaving nor entering; only crossing the control's border runs the
    // exit check or the input method switch.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now))) ExitCheck(now, true);
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old))) ImeToChinese(now, false);
    });
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBCodeComboBox::~TKDBCodeComboBox() {
    // Set first so that ResetData does nothing during teardown. The focus signal is cut as well,
    // since destroying the children can move the focus.
    destroying_ = true;
    disconnect(qApp, nullptr, this, nullptr);
}

bool TKDBCodeComboBox::event(QEvent* e) {
    const bool r = TKDBWidget::event(e);
    // InitControl may resize the widget and so come back here; it ends because it resizes only
    // when the height differs from the one wanted.
    if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) InitControl();
    return r;
}

bool TKDBCodeComboBox::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_ && e->type() == QEvent::KeyRelease && !busy_) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) {
            combo_->setFocus();
            // From index 2, Up gives 1 and Down gives 3. With nothing selected, Down picks item 0,
            // while Up gives -2 and changes nothing. The new index reaches the edit through
            // ListChanged.
            int i = combo_->currentIndex() + (ke->key() == Qt::Key_Up ? -1 : 1);
            if (i >= 0 && i < combo_->count()) combo_->setCurrentIndex(i);
            combo_->showPopup();
        } else if (OnKeyUp) {
            OnKeyUp(edit_, ke->key());
        }
    } else if (o == combo_ && e->type() == QEvent::KeyRelease && OnKeyUp) {
        OnKeyUp(combo_, static_cast<QKeyEvent*>(e)->key());
    }
    // Events are only watched, never consumed, so both halves still handle their own keys.
    return false;
}

void TKDBCodeComboBox::SetActive(bool v) {
    active_ = v;
    // Reloads in either case: the flag decides whether the query stays open after the lists are
    // filled.
    GetCode();
}

void TKDBCodeComboBox::SetAutoEditWidth(bool v) {
    if (v == autoEditWidth_) return;
    autoEditWidth_ = v;
    // 80 pixels is the starting width until InitControl can measure the codes.
    if (v) editWidth_ = 80;
    InitControl();
}

void TKDBCodeComboBox::SetEditWidth(int w) {
    if (w == editWidth_) return;
    // A width set by hand ends automatic sizing; 0 or less hides the edit.
    autoEditWidth_ = false;
    editWidth_ = w;
    updateGeometry();
    InitControl();
}

void TKDBCodeComboBox::SetCodeIDField(const std::string& f) {
    codeIDField_ = f;
    InitControl();
}

void TKDBCodeComboBox::SetEditReadOnly(bool v) {
    edit_->setReadOnly(v);
    InitControl();
}

void TKDBCodeComboBox::SetTabStop(bool v) {
    tabStop_ = v;
    InitControl();
}

std::string TKDBCodeComboBox::Statement() const {
    // Custom SQL wins if anything is left after trimming; otherwise the whole table is selected.
    if (!vkr::TrimControlChars(codeSQL_.Text()).empty()) return codeSQL_.Text();
    // The table name is the control's own setting; it is quoted as one name.
    std::string name;
    for (char c : codeTableName_) {
        // A quote inside a quoted name is doubled, so the table name A"B becomes "A""B" in the
        // statement.
        if (c == '"') name += '"';
        name += c;
    }
    return "SELECT * FROM \"" + name + "\"";
}

void TKDBCodeComboBox::SetCodeSQL(const std::string& sqlText) {
    if (sqlText == codeSQL_.Text()) return;
    // SQL text and table name exclude each other: setting one empties the other, so Statement has
    // a single source.
    codeTableName_.clear();
    codeSQL_.SetText(sqlText);
    query_.Close();
    query_.SQL.SetText(sqlText);
    GetCode();
    SetActive(false);
}

void TKDBCodeComboBox::SetCodeTableName(const std::string& name) {
    if (name == codeTableName_) return;
    codeSQL_.Clear();
    codeTableName_ = name;
    query_.Close();
    query_.SQL.SetText(Statement());
    SetActive(false);
}

std::vector<std::string> TKDBCodeComboBox::CodeNameList() const {
    std::vector<std::string> names;
    for (int i = 0; i < combo_->count(); ++i)
        names.push_back(vkr::QStringToBig5(combo_->itemText(i)));
    return names;
}

std::string TKDBCodeComboBox::CodeName() const {
    int i = combo_->currentIndex();
    return i >= 0 ? vkr::QStringToBig5(combo_->itemText(i)) : std::string();
}

void TKDBCodeComboBox::SetCodeName(const std::string& name) {
    // An unknown name gives index -1, which clears the selection and, through ListChanged, the
    // code as well.
    combo_->setCurrentIndex(combo_->findText(vkr::Big5ToQString(name), Qt::MatchExactly));
}

void TKDBCodeComboBox::Loaded() {
    try {
        GetCode();
    } catch (const std::exception&) {
        // Without the code table the lists stay empty.
    }
}

void TKDBCodeComboBox::GetCode() {
    if (BeforeGetCode) BeforeGetCode(this);
    // The destructor runs on normal return and on an exception alike, so the selection is matched
    // again to the code in the edit and AfterGetCode is called either way.
    struct Finish {
        TKDBCodeComboBox* c;
        ~Finish() {
            c->busy_ = true;
            c->ResetCodeID();
            c->busy_ = false;
            if (c->AfterGetCode) c->AfterGetCode(c);
        }
    } finish{this};
    // Clearing and filling the combo changes its index. Without this flag ListChanged would
    // overwrite the code in the edit.
    busy_ = true;
    if (!codeNameField_.empty() && !codeIDField_.empty() &&
        (!codeSQL_.Text().empty() || !codeTableName_.empty())) {
        combo_->clear();
        codes_.clear();
        const std::string sql = Statement();
        try {
            if (query_.SQL.Text() != sql) {
                if (query_.Active()) query_.Close();
                query_.SQL.SetText(sql);
            }
            if (query_.Active())
                query_.Refresh();
            else
                query_.Open();
            busy_ = true;
            TField* name = query_.FieldByName(codeNameField_);
            TField* id = query_.FieldByName(codeIDField_);
            // One name and one code are added for each row, which keeps the two lists in step.
            for (query_.First(); !query_.Eof(); query_.Next()) {
                combo_->addItem(vkr::Big5ToQString(name->AsString()));
                codes_.push_back(id->AsString());
            }
            // sized once the codes are known (the code part is as wide as the widest)
            InitControl();
        } catch (const std::exception& e) {
            // A failure partway could leave lists of different lengths, so both are emptied before
            // the error is passed on with a heading.
            combo_->clear();
            codes_.clear();
            busy_ = false;
            throw Exception(B5("無法取得資料表代碼資料:") + "\r" + vkr::ExceptionMessage(e));
        }
        // The lists keep their contents after closing. This comes after InitControl because the
        // width is measured only while the query is active.
        if (!active_) query_.Close();
    }
    busy_ = false;
}

void TKDBCodeComboBox::SetCodeList(const std::vector<std::string>& ids,
                                   const std::vector<std::string>& names) {
    const bool wasBusy = busy_;
    busy_ = true;
    combo_->clear();
    codes_ = ids;
    // The ids decide the length: missing names become empty items and surplus names are ignored,
    // so indexes still match.
    for (std::size_t i = 0; i < ids.size(); ++i)
        combo_->addItem(vkr::Big5ToQString(i < names.size() ? names[i] : std::string()));
    ResetCodeID();
    busy_ = wasBusy;
}

void TKDBCodeComboBox::InitControl() {
    // This also runs inside GetCode, where busy_ is already on; restoring the old value instead of
    // clearing it keeps that caller protected.
    const bool wasBusy = busy_;
    busy_ = true;
    const int before = editWidth_;
    if (!codeNameField_.empty() && query_.Active() && autoEditWidth_) {
        if (TField* f = query_.FindField(codeIDField_); f && f->Size() > 0) {
            // As wide as the widest code of the list (a code column of
            // unknown width would take the whole box and leave the names
            // no room), else as the column's width in Latin letters.
            const QFontMetrics fm(edit_->font());
            int widest = 0;
            for (const std::string& c : codes_)
                widest = std::max(widest, fm.horizontalAdvance(vkr::Big5ToQString(c)));
            // A widest code of 40 pixels gives 54. Without codes, a column of size 4 and a W of 10
            // pixels gives 4*10+10=50, and a size of 30 is capped at 10 letters, giving 110.
            editWidth_ = widest > 0 ? widest + 14 : std::min(f->Size(), 10) * fm.horizontalAdvance(QLatin1Char('W')) + 10;
        }
    }
    if (editWidth_ != before) updateGeometry();
    // The edit is a tab stop only if it is visible and writable; otherwise focus goes straight to
    // the combo.
    const bool editTab = tabStop_ && editWidth_ > 0 && !edit_->isReadOnly();
    edit_->setFocusPolicy(editTab ? Qt::StrongFocus : Qt::ClickFocus);
    combo_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    if (editTab) {
        setFocusProxy(edit_);
        QWidget::setTabOrder(edit_, combo_);
    } else {
        setFocusProxy(combo_);
        QWidget::setTabOrder(combo_, edit_);
    }
    const int eh = edit_->sizeHint().height();
    edit_->setGeometry(0, 0, std::max(0, editWidth_), eh);
    edit_->setVisible(editWidth_ > 0);
    if (height() != eh + 1) resize(width(), eh + 1);
    // With a total width of 200 and an edit of 54, the combo starts at 55 and is 145 wide. The
    // floor of 0 guards against a negative width when the edit is wider than the control.
    combo_->setGeometry(editWidth_ + 1, 0, std::max(0, width() - editWidth_ - 1), height());
    busy_ = wasBusy;
}

QSize TKDBCodeComboBox::sizeHint() const {
    // Asks for room for about 24 average characters of the name, or the combo's own minimum if
    // that is larger.
    const int names = std::max(combo_->minimumSizeHint().width(), QFontMetrics(combo_->font()).averageCharWidth() * 24);
    return {std::max(0, editWidth_) + 1 + names, edit_->sizeHint().height() + 1};
}

QSize TKDBCodeComboBox::minimumSizeHint() const {
    const int names = combo_->minimumSizeHint().width() + QFontMetrics(combo_->font()).averageCharWidth() * 8;
    return {std::max(0, editWidth_) + 1 + names, edit_->sizeHint().height() + 1};
}

bool TKDBCodeComboBox::IDPass() const {
    // The match is exact, including case. Typed codes usually pass because EditChanged has already
    // replaced them with the list's spelling.
    return std::find(codes_.begin(), codes_.end(), edit_->Text()) != codes_.end();
}

void TKDBCodeComboBox::ResetCodeID() {
    auto it = std::find(codes_.begin(), codes_.end(), edit_->Text());
    // An unknown code leaves the combo without a selection but stays in the edit.
    combo_->setCurrentIndex(it == codes_.end() ? -1 : int(it - codes_.begin()));
}

void TKDBCodeComboBox::EditChanged() {
    if (busy_) return;
    busy_ = true;
    // Codes are compared in upper case. With "A01" in the list, typing "a01" selects its name and
    // the edit is rewritten as "A01".
    const std::string code = UpperBig5(edit_->Text());
    int found = -1;
    for (std::size_t i = 0; i < codes_.size(); ++i)
        if (UpperBig5(codes_[i]) == code) {
            found = int(i);
            break;
        }
    combo_->setCurrentIndex(found);
    if (found >= 0 && codes_[std::size_t(found)] != edit_->Text()) {
        // Replacing the text moves the caret to the end, so it is put back to let the user go on
        // typing in the middle of a code.
        const int caret = edit_->cursorPosition();
        edit_->SetText(codes_[std::size_t(found)]);
        edit_->setCursorPosition(caret);
        edit_->deselect();
    }
    // Called while busy_ is still on, so a handler that changes one half doesn't update the other
    // half or call itself again.
    if (OnChange) OnChange(edit_);
    busy_ = false;
}

void TKDBCodeComboBox::ListChanged() {
    if (busy_) return;
    busy_ = true;
    const int i = combo_->currentIndex();
    // An index without a code, including -1, empties the edit.
    edit_->SetText(i >= 0 && i < int(codes_.size()) ? codes_[std::size_t(i)] : std::string());
    if (OnChange) OnChange(combo_);
    busy_ = false;
}

void TKDBCodeComboBox::KDBClearData() {
    // Keeps the two halves from reacting to each other, so clearing doesn't call OnChange.
    busy_ = true;
    combo_->setCurrentIndex(-1);
    edit_->clear();
    busy_ = false;
}

void TKDBCodeComboBox::ResetData() {
    if (destroying_) return;
    busy_ = true;
    std::string value;
    // Writes the value into the edit when the method ends, even if the handler throws. It holds a
    // reference, so it uses the value as it stands at that point.
    struct Finish {
        TKDBCodeComboBox* c;
        std::string& v;
        ~Finish() {
            if (!c->destroying_) {
                c->edit_->SetText(v);
                c->ResetCodeID();
            }
            c->busy_ = false;
        }
    } finish{this, value};
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        value = field_->AsString();
        // Set before the text is written, since the text arrives only when finish is destroyed.
        edit_->SetMaxLength(field_->DisplayWidth());
    }
    if (OnResetData) OnResetData(this, field_, value);
}

void TKDBCodeComboBox::RewriteData() {
    busy_ = true;
    std::string value = edit_->Text();
    try {
        if (OnRewriteData) OnRewriteData(this, field_, value);
        if (field_ && !field_->IsBlob()) field_->SetAsString(value);
    } catch (...) {
        // The flag must be cleared on failure too; otherwise the edit and the list would stop
        // following each other after one rejected value.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

bool TKDBCodeComboBox::CheckValue(std::string& msg) {
    const std::string code = CodeID();
    // A code missing from the list is reported first, but only if it isn't empty; CheckEmpty deals
    // with that case. Returning true means rejected, and both tests need a bound field for their
    // message.
    if (!code.empty() && MustInCodes && !IDPass() && field_) {
        msg = "[" + FieldLabel() + B5("]資料錯誤, 請重新輸入.");
        return true;
    }
    if (CheckEmpty && code.empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    return CheckDataFails(code, msg);
}
