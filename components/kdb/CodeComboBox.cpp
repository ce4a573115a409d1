/*
 * Ties one dataset field to a list of names looked up by code. The combo and ids_ are filled
 * together, so item i of one belongs to entry i of the other. A typed code goes through the edit
 * into the field and moves the combo; a chosen name is turned into its code and written to the
 * edit and the field. Text, index and data link changes made by the program are reported too, so
 * showing_ and busy_ stop one side from answering the other. Codes are compared as Big5 text,
 * while the widgets hold Unicode.
 */
#include "components/kdb/CodeComboBox.h"

#include "platform/core/Big5.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

class TDBEdit::Link : public TDataLink {
public:
    explicit Link(TDBEdit* e) : edit(e) {}
    void ActiveChanged() override { edit->ShowField(); }
    void DataSetChanged() override { edit->ShowField(); }
    void DataSetScrolled() override { edit->ShowField(); }
    void RecordChanged(TField*) override { edit->ShowField(); }
    void LayoutChanged() override { edit->ShowField(); }
    TDBEdit* edit;
};

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), link_(std::make_unique<Link>(this)) {
    connect(this, &QLineEdit::textEdited, this, [this]() {
        // Typing edits the record.
        TField* f = Field();
        // showing_ is held during the write because setting the field can notify the link, and
        // ShowField would then replace the text being typed. setText does not emit textEdited, so
        // merely showing a record never writes it back.
        if (!f || showing_) return;
        TDataSource* ds = link_->DataSource();
        if (!ds || !ds->DataSet() || !ds->DataSet()->CanModify() || f->ReadOnly) return;
        showing_ = true;
        try {
            ds->Edit();
            f->SetAsString(Text());
        } catch (const std::exception&) {
        }
        showing_ = false;
    });
}

TDBEdit::~TDBEdit() {
    // Detaches while the edit is still whole, since a notification calls ShowField on it.
    link_->SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* ds) {
    link_->SetDataSource(ds);
    ShowField();
}

TDataSource* TDBEdit::DataSource() const {
    return link_->DataSource();
}

void TDBEdit::SetDataField(const std::string& name) {
    if (name == dataField_) return;
    dataField_ = name;
    ShowField();
}

// Looks the field up by name at each call, so no field pointer is kept across a close. The result
// is null without an open dataset or a field name, and callers must test for it.
TField* TDBEdit::Field() const {
    TDataSet* ds = link_->DataSet();
    return ds && ds->Active() && !dataField_.empty() ? ds->FindField(dataField_) : nullptr;
}

std::string TDBEdit::Text() const {
    return vkr::QStringToBig5(text());
}

void TDBEdit::SetText(const std::string& big5) {
    setText(vkr::Big5ToQString(big5));
}

void TDBEdit::ShowField() {
    if (showing_) return;
    showing_ = true;
    TField* f = Field();
    // Without a field the edit is emptied. setText emits textChanged, so a record move also
    // reaches IDTyped and selects the matching name.
    SetText(f ? f->AsString() : std::string());
    showing_ = false;
}

// ---------------------------------------------------------------------------

TCodeComboBox::TCodeComboBox(QWidget* parent) : QWidget(parent) {
    edit_ = new TDBEdit(this);
    combo_ = new QComboBox(this);
    QPalette pal = combo_->palette();
    pal.setColor(QPalette::Button, Qt::yellow);
    pal.setColor(QPalette::Base, Qt::yellow);
    combo_->setPalette(pal);
    resize(200, edit_->sizeHint().height() + 1);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this]() { NameChosen(); });
    connect(edit_, &QLineEdit::textChanged, this, [this]() { IDTyped(); });
    setFocusProxy(edit_);
    InitControl();
}

TCodeComboBox::~TCodeComboBox() = default;

bool TCodeComboBox::event(QEvent* e) {
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) InitControl();
    return r;
}

void TCodeComboBox::SetAutoEditWidth(bool v) {
    if (v == autoEditWidth_) return;
    autoEditWidth_ = v;
    if (v) {
        editWidth_ = 80;
        InitControl();
    }
}

void TCodeComboBox::SetEditWidth(int w) {
    if (w == editWidth_) return;
    autoEditWidth_ = false;
    editWidth_ = w;
    InitControl();
}

void TCodeComboBox::SetReadOnly(bool v) {
    readOnly_ = v;
    edit_->setReadOnly(v);
    combo_->setEnabled(!v);
}

void TCodeComboBox::SetCodeNameField(const std::string& f) {
    if (f == codeNameField_) return;
    codeNameField_ = f;
    Loaded();
}

void TCodeComboBox::SetCodeIDField(const std::string& f) {
    if (f == codeIDField_) return;
    codeIDField_ = f;
    InitControl();
    Loaded();
}

void TCodeComboBox::SetCodeSQL(const std::string& sqlText) {
    if (sqlText == codeSQL_.Text()) return;
    codeTableName_.clear();
    codeSQL_.SetText(sqlText);
    query_.Close();
    query_.SQL.SetText(sqlText);
}

void TCodeComboBox::SetCodeTableName(const std::string& name) {
    if (name == codeTableName_) return;
    // GetCode puts a non-empty codeSQL_ back into the query, which would override the table.
    codeSQL_.Clear();
    // The table name is the control's own setting; it is quoted as one name.
    std::string quoted;
    for (char c : name) {
        // Doubling an inner quote keeps it part of the name: A"B becomes "A""B".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    query_.Close();
    query_.SQL.SetText("SELECT * FROM \"" + quoted + "\"");
    codeTableName_ = name;
    Loaded();
}

void TCodeComboBox::Loaded() {
    try {
        GetCode();
    } catch (const std::exception&) {
    }
}

void TCodeComboBox::GetCode() {
    if (codeNameField_.empty() || codeIDField_.empty() || query_.Active()) return;
    // clear and addItem can change the current index; without busy_, NameChosen would write to the
    // record during loading.
    busy_ = true;
    combo_->clear();
    ids_.clear();
    if (!codeSQL_.Text().empty() && codeSQL_.Text() != query_.SQL.Text()) query_.SQL.SetText(codeSQL_.Text());
    try {
        query_.Open();
        TField* name = query_.FieldByName(codeNameField_);
        TField* id = query_.FieldByName(codeIDField_);
        for (query_.First(); !query_.Eof(); query_.Next()) {
            combo_->addItem(vkr::Big5ToQString(name->AsString()));
            ids_.push_back(id->AsString());
        }
    } catch (const std::exception&) {
        // A failure part way empties both lists, so names and codes stay paired.
        combo_->clear();
        ids_.clear();
    }
    try {
        // An open query would make the next GetCode return without reading.
        query_.Close();
    } catch (const std::exception&) {
    }
    // With ids 01, 02, 03 and the text 02 the distance is 1, the second name. An unknown code
    // gives -1, no selection; of duplicates the first wins.
    auto it = std::find(ids_.begin(), ids_.end(), edit_->Text());
    combo_->setCurrentIndex(it == ids_.end() ? -1 : int(it - ids_.begin()));
    busy_ = false;
}

bool TCodeComboBox::IDPass() const {
    TField* f = edit_->Field();
    return f && std::find(ids_.begin(), ids_.end(), f->AsString()) != ids_.end();
}

void TCodeComboBox::InitControl() {
    if (autoEditWidth_ && !codeNameField_.empty()) {
        try {
            TQuery probe;
            probe.DatabaseName = query_.DatabaseName;
            probe.SQL.SetText(query_.SQL.Text());
            if (!probe.SQL.Text().empty()) {
                probe.Open();
                // Leaves room for the widest characters: size 6 at a width of 10 gives 6 * 10 + 5
                // = 65 pixels. A field that is missing or has no size keeps the earlier width.
                if (TField* f = probe.FindField(codeIDField_); f && f->Size() > 0)
                    editWidth_ = f->Size() * QFontMetrics(QApplication::font()).maxWidth() + 5;
                probe.Close();
            }
        } catch (const std::exception&) {
        }
    }
    const int eh = edit_->sizeHint().height();
    edit_->setGeometry(0, 0, std::max(0, editWidth_), eh);
    // resize leads back here through event; the height then matches, which ends the recursion.
    if (height() != eh + 1) resize(width(), eh + 1);
    combo_->setGeometry(editWidth_ + 1, 0, std::max(0, width() - editWidth_ - 1), height());
}

void TCodeComboBox::NameChosen() {
    if (busy_) return;
    busy_ = true;
    TField* f = edit_->Field();
    TDataSource* ds = edit_->DataSource();
    try {
        // Field is non-null only with an open dataset, so DataSet() needs no test here. A choice
        // that may not be written is cleared from the list again.
        if (f && ds && ds->DataSet()->CanModify() && !f->ReadOnly) {
            ds->Edit();
            const int i = combo_->currentIndex();
            const std::string id = i >= 0 && i < int(ids_.size()) ? ids_[std::size_t(i)] : std::string();
            // busy_ keeps IDTyped out of this change. The edit's textEdited handler does not run
            // for it either, so the field is set separately.
            edit_->SetText(id);
            f->SetAsString(id);
        } else {
            combo_->setCurrentIndex(-1);
        }
    } catch (const std::exception&) {
    }
    busy_ = false;
}

void TCodeComboBox::IDTyped() {
    if (busy_) return;
    busy_ = true;
    TDataSource* ds = edit_->DataSource();
    if (ds && ds->DataSet() && ds->DataSet()->Active()) {
        auto it = std::find(ids_.begin(), ids_.end(), edit_->Text());
        combo_->setCurrentIndex(it == ids_.end() ? -1 : int(it - ids_.begin()));
    } else {
        combo_->setCurrentIndex(-1);
    }
    busy_ = false;
}
