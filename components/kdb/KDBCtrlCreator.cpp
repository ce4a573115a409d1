/*
 * Renames the bound controls of a panel after their fields, gives them captions, and builds new
 * controls from the rows of a dictionary table. The generator form opens a folder, fills the table
 * list, then the screen list for the chosen table, and creates controls on the panel from the
 * matching rows. Its check boxes are copied to public flags when it closes, and the panel editor
 * reads those flags after the modal run. Captions are created before names are given, because a
 * caption's name is built from the name of the control it follows.
 */
#include "components/kdb/KDBCtrlCreator.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>

#include <functional>
#include <map>

using vkr::B5;

namespace {

// Indexed directly by a button's Kind(), so the order here has to follow that enumeration.
// NameControls skips cbkCustom before it looks up a stem.
const char* const kKindStems[] = {"Append", "Update", "Delete", "Clear", "Query", "First",
                                  "Prior",  "Next",   "Last",   "Quit",  "Help",  ""};

bool IsBoundClass(QWidget* w) {
    return dynamic_cast<TKDBControl*>(w) != nullptr;
}

// The class prefix of a bound control ("" for other widgets).
std::string Prefix(QWidget* w) {
    if (qobject_cast<TKDBLabel*>(w)) return "clab";
    if (qobject_cast<TKDBEdit*>(w)) return "cedt";
    if (qobject_cast<TKDBMaskEdit*>(w)) return "cmed";
    if (qobject_cast<TKDBCheckBox*>(w)) return "cckb";
    if (qobject_cast<TKDBRadioButton*>(w)) return "crdo";
    if (qobject_cast<TKDBComboBox*>(w)) return "ccbo";
    if (qobject_cast<TKDBCodeComboBox*>(w)) return "ckdb";
    if (qobject_cast<TKDBDateEdit*>(w)) return "cded";
    return {};
}

std::string Name(QObject* o) {
    return vkr::QStringToBig5(o->objectName());
}

// Returns a separate list of the child widgets, leaving out windows such as dialogs. Callers can
// therefore add widgets to the container while they loop over the result.
std::vector<QWidget*> DirectChildren(QWidget* container) {
    std::vector<QWidget*> kids;
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) kids.push_back(w);
    return kids;
}

QWidget* FormOf(QWidget* w) {
    return w->window();
}

} // namespace

// Works on bytes, not characters: the lead byte of a Big5 pair becomes "_", while its second byte
// survives if it happens to be an ASCII letter. One leading digit goes, so "12ab" gives "2ab";
// this matters when Prefix returns "" and the field name starts the text.
std::string vkr::KDBNameText(const std::string& stem) {
    std::string t = stem;
    if (!t.empty() && t[0] >= '0' && t[0] <= '9') t.erase(0, 1);
    for (char& c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '_';
    return t;
}

// Looks through the whole form, not just the panel, and compares exact classes, so an edit and a
// label may share a name. With "cedtQty" and "cedtQty3" in use the result is "cedtQty4"; with
// "cedtQty" alone it is "cedtQty1".
std::string vkr::KDBUniqueName(QWidget* form, QWidget* control, const std::string& text) {
    int m = -1;
    for (QWidget* other : form->findChildren<QWidget*>()) {
        if (other == control || other->metaObject() != control->metaObject()) continue;
        const std::string name = Name(other);
        int count = -1;
        if (name == text) {
            // The bare text counts as number 0, so the next name gets 1; -1 means no rival at all.
            count = 0;
        } else if (name.size() > text.size() && name.compare(0, text.size(), text) == 0) {
            const std::string rest = name.substr(text.size(), 10);
            // A suffix counts when it is made of digits alone, so "cedtQtyOld" does not reserve a
            // number for "cedtQty".
            bool digits = !rest.empty();
            for (char c : rest)
                digits = digits && c >= '0' && c <= '9';
            count = digits ? std::stoi(rest) : -1;
        }
        m = std::max(m, count);
    }
    return m == -1 ? text : text + std::to_string(m + 1);
}

// The indexes match the cases of ExecuteVerb. An index outside 0 to 2 gives an empty text here and
// does nothing there.
std::string TKDBPanelEditor::GetVerb(int index) {
    switch (index) {
    case 0:
        return B5("物件自動命名");
    case 1:
        return B5("自動建立對應TKDBCaption");
    case 2:
        return B5("自動物件組...");
    default:
        return {};
    }
}

void TKDBPanelEditor::ExecuteVerb(int index) {
    switch (index) {
    case 0:
        NameControls();
        break;
    case 1:
        CreateCaptions();
        break;
    case 2:
        RunGenerator();
        break;
    default:
        break;
    }
}

// Walks the containers from the inside out and names each one in three passes. Names are made
// unique against the whole form, so names still held in other containers count as used.
void TKDBPanelEditor::NameControls() {
    QWidget* form = FormOf(panel_);
    std::function<void(QWidget*)> walk = [&](QWidget* container) {
        for (QWidget* w : DirectChildren(container))
            if (!w->children().isEmpty()) walk(w);
        const std::vector<QWidget*> kids = DirectChildren(container);
        // 1. The names are taken away.
        for (QWidget* w : kids) {
            auto* btn = qobject_cast<TKDBBitBtn*>(w);
            // An empty name marks a widget for the later passes. Clearing them first also keeps
            // the old names in this container from pushing the new numbers up. Custom buttons and
            // plain widgets keep the names they have.
            if (IsBoundClass(w) || qobject_cast<TKDBCaption*>(w) || qobject_cast<TKDBNavigator*>(w) ||
                (btn && btn->Kind() != cbkCustom))
                w->setObjectName(QString());
        }
        // 2. Controls are named after their fields.
        for (QWidget* w : kids) {
            if (!w->objectName().isEmpty() || qobject_cast<TKDBCaption*>(w)) continue;
            std::string text;
            if (auto* c = dynamic_cast<TKDBControl*>(w)) {
                // A control without a field is named after "Null", so two such edits become
                // "cedtNull" and "cedtNull1".
                text = Prefix(w) + (c->KDBDataField().empty() ? std::string("Null") : c->KDBDataField());
            } else if (auto* btn = qobject_cast<TKDBBitBtn*>(w)) {
                if (btn->Kind() == cbkCustom) continue;
                text = std::string("cbtn") + kKindStems[btn->Kind()];
            } else if (auto* nav = qobject_cast<TKDBNavigator*>(w)) {
                TKDBPanel* p = nav->KDBPanel();
                text = p && p->DataSet() ? "cnav" + p->DataSet()->Name : std::string("cnavMain");
                // A data set without a name would leave the bare prefix, so it falls back to the
                // same name as no data set.
                if (text == "cnav") text = "cnavMain";
            } else {
                continue;
            }
            text = vkr::KDBNameText(text);
            // The name is set before the next control is handled, so that one's search already
            // finds it. Two edits on the field Qty become "cedtQty" and "cedtQty1".
            w->setObjectName(vkr::Big5ToQString(vkr::KDBUniqueName(form, w, text)));
            w->update();
        }
        // 3. Captions are named after the control they follow.
        for (QWidget* w : kids) {
            auto* cap = qobject_cast<TKDBCaption*>(w);
            if (!cap || !cap->objectName().isEmpty()) continue;
            // This pass must follow the naming of the controls, because the caption takes over the
            // new name: following "cedtQty" gives "ccpt_cedtQty".
            std::string followed = cap->FollowControl() ? Name(cap->FollowControl()) : std::string();
            std::string text =
                vkr::KDBNameText("ccpt_" + (followed.empty() ? std::string("Null") : followed));
            cap->setObjectName(vkr::Big5ToQString(vkr::KDBUniqueName(form, cap, text)));
        }
    };
    walk(panel_);
}

// Captions go to the classes listed below; check boxes and radio buttons get none. Other
// containers are searched too, but a nested TKDBPanel is left alone.
void TKDBPanelEditor::CreateCaptions() {
    std::function<void(QWidget*)> walk = [&](QWidget* container) {
        for (QWidget* w : DirectChildren(container)) {
            const bool captioned = qobject_cast<TKDBLabel*>(w) || qobject_cast<TKDBEdit*>(w) ||
                                   qobject_cast<TKDBMaskEdit*>(w) || qobject_cast<TKDBComboBox*>(w) ||
                                   qobject_cast<TKDBCodeComboBox*>(w) || qobject_cast<TKDBDateEdit*>(w);
            if (captioned) {
                // The result is used without a null test, so a class added to the list above must
                // also derive from TKDBControl.
                auto* c = dynamic_cast<TKDBControl*>(w);
                // A control that already has a caption keeps it and has its position reset, so
                // running the command again adds no second one.
                if (TKDBCaption* cap = c->FollowCaption()) {
                    cap->ResetCaptionPos();
                } else {
                    auto* cap2 = new TKDBCaption(nullptr);
                    cap2->move(w->pos());
                    cap2->SetFollowControl(w);
                }
                continue;
            }
            if (!qobject_cast<TKDBPanel*>(w) && !IsBoundClass(w) && !w->children().isEmpty()) walk(w);
        }
    };
    walk(panel_);
}

void TKDBPanelEditor::RunGenerator() {
    // CreateControls looks up fields in the panel's data set, so the form is not opened without
    // one.
    if (!panel_->DataSet()) {
        MessageDlg(B5("請先設定DataSet屬性!"), mtError, mbOK, 0);
        return;
    }
    TfrmKDBCodeCreator form;
    form.Panel = panel_;
    form.ShowModal();
    // Both steps cover the whole panel and run even when no control was created. Captions come
    // first so that NameControls can name them as well.
    if (form.AutoCreateKDBCaption) CreateCaptions();
    if (form.AutoGiveName) NameControls();
}

// ---------------------------------------------------------------------------

TfrmKDBCodeCreator::TfrmKDBCodeCreator(QWidget* parent) : TForm(parent) {
    setObjectName("frmKDBCodeCreator");
    setWindowTitle("KDBCodeCreator");
    setFixedSize(388, 178);
    auto* top = new QFrame(this);
    top->setGeometry(0, 0, 388, 40);
    top->setAutoFillBackground(true);
    top->setPalette(QPalette(Qt::yellow));
    auto* l1 = new QLabel(vkr::Big5ToQString(B5("資料檔路徑")), top);
    l1->setGeometry(8, 10, 70, 20);
    edDataPath = new QLineEdit(top);
    edDataPath->setGeometry(80, 8, 200, 24);
    btnBrowseDir = new QPushButton("...", top);
    btnBrowseDir->setGeometry(284, 8, 28, 24);
    btnActive = new QPushButton(vkr::Big5ToQString(B5("開啟")), top);
    btnActive->setGeometry(316, 8, 64, 24);
    auto* l2 = new QLabel(vkr::Big5ToQString(B5("資料表名稱")), this);
    l2->setGeometry(8, 52, 70, 20);
    cboTableName = new QComboBox(this);
    cboTableName->setGeometry(80, 50, 200, 24);
    auto* l3 = new QLabel(vkr::Big5ToQString(B5("畫面代號")), this);
    l3->setGeometry(8, 84, 70, 20);
    cboScreenID = new QComboBox(this);
    cboScreenID->setGeometry(80, 82, 200, 24);
    cboAutoGiveName = new QCheckBox(vkr::Big5ToQString(B5("自動命名")), this);
    cboAutoGiveName->setGeometry(8, 116, 120, 20);
    cboAutoGiveName->setChecked(true);
    cboAutoCreateKDBCaption = new QCheckBox(vkr::Big5ToQString(B5("自動建立KDBCaption")), this);
    cboAutoCreateKDBCaption->setGeometry(130, 116, 160, 20);
    cboAutoCreateKDBCaption->setChecked(true);
    btnCreate = new QPushButton(vkr::Big5ToQString(B5("建立物件")), this);
    btnCreate->setGeometry(220, 144, 76, 26);
    btnCreate->setDefault(true);
    // Stays disabled until OpenDB has found the dictionary tables.
    btnCreate->setEnabled(false);
    btnClose = new QPushButton(vkr::Big5ToQString(B5("關閉")), this);
    btnClose->setGeometry(304, 144, 76, 26);

    connect(btnBrowseDir, &QPushButton::clicked, this, [this] {
        QString dir = QFileDialog::getExistingDirectory(this, vkr::Big5ToQString(B5("選擇資料檔目錄")));
        // A cancelled dialog returns an empty string, and the path already typed is kept.
        if (!dir.isEmpty()) edDataPath->setText(dir);
    });
    connect(btnActive, &QPushButton::clicked, this, [this] {
        if (open_)
            CloseDB();
        else
            OpenDB(vkr::QStringToBig5(edDataPath->text()));
    });
    connect(cboTableName, &QComboBox::currentIndexChanged, this, [this] { GetScreenIDList(); });
    connect(btnCreate, &QPushButton::clicked, this, [this] { CreateControls(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
}

TfrmKDBCodeCreator::~TfrmKDBCodeCreator() = default;

// Saves the check box states for RunGenerator, which reads the two flags once ShowModal has
// returned.
void TfrmKDBCodeCreator::closeEvent(QCloseEvent* e) {
    AutoGiveName = cboAutoGiveName->isChecked();
    AutoCreateKDBCaption = cboAutoCreateKDBCaption->isChecked();
    TForm::closeEvent(e);
}

bool TfrmKDBCodeCreator::OpenDB(const std::string& folder) {
    std::string f = folder;
    // The separator is added for the two file tests; folder_ keeps the text as given and serves as
    // DatabaseName. An empty folder stays empty.
    if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
    // Returns before any member changes, so a failed attempt leaves the previous state as it was.
    // Of the two tables, CompList is just tested for presence here, while the queries read
    // DDStructs.
    if (!vkr::TableFileExists(f + "DDStructs.DB") || !vkr::TableFileExists(f + "CompList.DB")) return false;
    folder_ = folder;
    open_ = true;
    btnActive->setText(vkr::Big5ToQString(B5("關閉")));
    GetTableNameList();
    btnCreate->setEnabled(true);
    return true;
}

// The lists stay filled, but open_ being false stops both GetScreenIDList and CreateControls from
// using them.
void TfrmKDBCodeCreator::CloseDB() {
    open_ = false;
    btnCreate->setEnabled(false);
    btnActive->setText(vkr::Big5ToQString(B5("開啟")));
}

void TfrmKDBCodeCreator::GetTableNameList() {
    // Adding the first item to an empty combo box makes it current and would start
    // GetScreenIDList. Signals stay blocked until the selection is back at -1, so the screens are
    // read when the user picks a table.
    cboTableName->blockSignals(true);
    cboTableName->clear();
    cboScreenID->clear();
    TQuery q;
    q.DatabaseName = folder_;
    q.SQL.SetText("SELECT DISTINCT TableName FROM DDStructs ORDER BY TableName");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        cboTableName->addItem(vkr::Big5ToQString(q.Fields()[0]->AsString()));
    cboTableName->setCurrentIndex(-1);
    cboTableName->blockSignals(false);
}

void TfrmKDBCodeCreator::GetScreenIDList() {
    cboScreenID->clear();
    if (!open_ || cboTableName->currentIndex() < 0) return;
    TQuery q;
    q.DatabaseName = folder_;
    q.SQL.SetText("SELECT DISTINCT ScreenID FROM DDStructs WHERE TableName = :pTable ORDER BY ScreenID");
    q.ParamByName("pTable").SetAsString(vkr::QStringToBig5(cboTableName->currentText()));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        cboScreenID->addItem(vkr::Big5ToQString(q.Fields()[0]->AsString()));
}

// Creates one control per dictionary row in TabOrder. A row whose class name is not in the map is
// skipped and takes up no room.
void TfrmKDBCodeCreator::CreateControls() {
    if (!Panel || !Panel->DataSet() || !open_) return;
    using Factory = std::function<QWidget*(QWidget*)>;
    // Maps the class names stored in the dictionary to constructors. A new kind of control needs
    // an entry here before rows can create it.
    static const std::map<std::string, Factory> classes = {
        {"TKDBLabel", [](QWidget* p) -> QWidget* { return new TKDBLabel(p); }},
        {"TKDBEdit", [](QWidget* p) -> QWidget* { return new TKDBEdit(p); }},
        {"TKDBMaskEdit", [](QWidget* p) -> QWidget* { return new TKDBMaskEdit(p); }},
        {"TKDBCheckBox", [](QWidget* p) -> QWidget* { return new TKDBCheckBox(p); }},
        {"TKDBRadioButton", [](QWidget* p) -> QWidget* { return new TKDBRadioButton(p); }},
        {"TKDBComboBox", [](QWidget* p) -> QWidget* { return new TKDBComboBox(p); }},
        {"TKDBCodeComboBox", [](QWidget* p) -> QWidget* { return new TKDBCodeComboBox(p); }},
        {"TKDBDateEdit", [](QWidget* p) -> QWidget* { return new TKDBDateEdit(p); }},
    };
    TQuery q;
    q.DatabaseName = folder_;
    q.SQL.SetText("SELECT FieldName, ChineseDisplayLabel, ComponentClassName, TabOrder FROM DDStructs "
                  "WHERE TableName = :pTable AND ScreenID = :pScreen ORDER BY TabOrder");
    q.ParamByName("pTable").SetAsString(vkr::QStringToBig5(cboTableName->currentText()));
    q.ParamByName("pScreen").SetAsString(vkr::QStringToBig5(cboScreenID->currentText()));
    q.Open();
    // Controls are stacked in one column with a gap of 4: with heights of 24 they land at 4, 32
    // and 60.
    int y = 4;
    for (q.First(); !q.Eof(); q.Next()) {
        auto it = classes.find(q.FieldByName("ComponentClassName")->AsString());
        if (it == classes.end()) continue;
        // The panel is the Qt parent and so owns the control. A child added to a visible parent
        // stays hidden until show() is called.
        QWidget* w = it->second(Panel);
        w->move(100, y);
        w->show();
        y += w->height() + 4;
        const std::string fieldName = q.FieldByName("FieldName")->AsString();
        if (auto* c = dynamic_cast<TKDBControl*>(w)) c->SetKDBDataField(fieldName);
        // The label goes to the data set's field, not to the control. A field name missing from
        // the data set still leaves the control in place.
        if (TField* f = Panel->DataSet()->FindField(fieldName))
            f->SetDisplayLabel(q.FieldByName("ChineseDisplayLabel")->AsString());
    }
}
