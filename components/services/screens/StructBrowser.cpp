/*
 * Shows structured record data in two modal Qt dialogs. AssignStructRecord and AssignStructFile
 * each build a dialog on the stack, fill it through SetProperty and block in exec until it closes.
 * Both dialogs draw field definitions with the shared AddFieldNodes, and the record dialog also
 * copies the record values into a grid. The text of the record classes is Big5, so it passes
 * through Q before it reaches a widget.
 */
#include "components/services/screens/StructBrowser.h"

#include "platform/core/Big5.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}

// One node per field: its caption, with its name, type and length below.
void AddFieldNodes(QTreeWidgetItem* root, const TStructRecord& type) {
    for (int i = 0; i < type.FieldCount(); ++i) {
        const TRecordDef d = type.GetFieldDefine(i);
        // Giving the parent to the constructor both attaches the node and hands over its
        // ownership, so clearing or deleting the tree frees these nodes.
        auto* node = new QTreeWidgetItem(root, {Q(d.Caption)});
        new QTreeWidgetItem(node, {QStringLiteral("名稱:") + Q(d.FieldName)});
        new QTreeWidgetItem(node, {QStringLiteral("型態:") + Q(d.DataType)});
        new QTreeWidgetItem(node, {QStringLiteral("長度:") + QString::number(d.DataLength)});
    }
}

QFont BrowserFont() {
    QFont f(QStringLiteral("細明體"));
    f.setPixelSize(13);
    return f;
}

} // namespace

TfrmStructRecordBrowser::TfrmStructRecordBrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("frmStructRecordBrowser"));
    resize(548, 353);
    setFont(BrowserFont());
    auto* bar = new QToolBar(this);
    ToolButton9 = new QToolButton(bar);
    ToolButton9->setText(QStringLiteral("Expand Tree"));
    ToolButton9->setToolTip(QStringLiteral("Expand/Collapse"));
    ToolButton9->setMinimumWidth(64);
    ToolButton10 = new QToolButton(bar);
    ToolButton10->setText(QStringLiteral("Close"));
    ToolButton10->setToolTip(QStringLiteral("Close"));
    ToolButton10->setMinimumWidth(64);
    lbCount = new QLabel(QStringLiteral("Record Count"), bar);
    bar->addWidget(ToolButton9);
    bar->addSeparator();
    bar->addWidget(ToolButton10);
    bar->addSeparator();
    bar->addWidget(lbCount);

    auto* split = new QSplitter(this);
    tvStructRecord = new QTreeWidget(split);
    tvStructRecord->setHeaderHidden(true);
    tvStructRecord->resize(113, tvStructRecord->height());
    sgRecord = new QTableWidget(split);
    sgRecord->verticalHeader()->setVisible(false);
    sgRecord->verticalHeader()->setDefaultSectionSize(16);
    sgRecord->setShowGrid(true);
    sgRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The two widths add up to the dialog's initial 548 pixels: 113 for the tree and 435 for the
    // grid.
    split->setSizes({113, 435});

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(bar);
    top->addWidget(split);
    connect(ToolButton9, &QToolButton::clicked, this, [this] { ToolButton9Click(); });
    connect(ToolButton10, &QToolButton::clicked, this, &QDialog::close);
}

// Rebuilds the tree and the grid from the type. Reading the values walks the type's own current
// record with First and Next, so the caller's position in the data is moved.
void TfrmStructRecordBrowser::SetProperty(TStructRecord& type) {
    tvStructRecord->clear();
    auto* root = new QTreeWidgetItem(tvStructRecord, {Q(type.RecordName() + " In " + type.FieldFileName())});
    AddFieldNodes(root, type);

    const int cols = type.FieldCount();
    sgRecord->clear();
    sgRecord->setColumnCount(cols);
    // With no records the grid still keeps one blank row below the headers.
    sgRecord->setRowCount(std::max(1, type.Count()));
    const QFontMetrics fm(sgRecord->font());
    for (int c = 0; c < cols; ++c) {
        const QString caption = Q(type.FieldByIndex(c)->Caption());
        sgRecord->setHorizontalHeaderItem(c, new QTableWidgetItem(caption));
        sgRecord->setColumnWidth(c, fm.horizontalAdvance(caption) + 16);
    }
    if (type.Count() == 0) return;
    type.First();
    for (int row = 0; row < type.Count(); ++row) {
        // First has already placed the type on row 0, so Next is called from row 1 on. Calling it
        // for row 0 as well would skip the first record.
        if (row > 0) type.Next();
        for (int c = 0; c < cols; ++c) {
            const TXField* f = type.FieldByIndex(c);
            const QString text =
                f->DataType() == dtNumber ? QString::number(f->GetAsInteger()) : Q(f->GetAsString());
            sgRecord->setItem(row, c, new QTableWidgetItem(text));
            const int w = fm.horizontalAdvance(text) + 16;
            // Columns start at their caption's width and only grow. A caption of 40 pixels gives
            // 56, and a value of 60 pixels then widens the column to 76.
            if (w > sgRecord->columnWidth(c)) sgRecord->setColumnWidth(c, w);
        }
    }
    lbCount->setText(QStringLiteral("Record Count:") + QString::number(type.Count()));
}

void TfrmStructRecordBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Opens the root so the field captions show at once. expanded_ stays as it was, so the first
    // click on ToolButton9 still expands the deeper levels.
    if (QTreeWidgetItem* root = tvStructRecord->topLevelItem(0)) root->setExpanded(true);
}

void TfrmStructRecordBrowser::ToolButton9Click() {
    expanded_ = !expanded_;
    QTreeWidgetItem* root = tvStructRecord->topLevelItem(0);
    if (!root) return;
    // Painting is held back while many nodes open or close, and must be switched on again below or
    // the tree stays frozen.
    tvStructRecord->setUpdatesEnabled(false);
    if (expanded_) {
        tvStructRecord->expandItem(root);
        tvStructRecord->expandRecursively(tvStructRecord->model()->index(0, 0));
    } else {
        tvStructRecord->collapseAll();
    }
    tvStructRecord->setUpdatesEnabled(true);
}

TfrmStructFileBrowser::TfrmStructFileBrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("frmStructFileBrowser"));
    resize(308, 476);
    setFont(BrowserFont());
    pcStructRecord = new QTabWidget(this);
    pcStructRecord->setDocumentMode(true);
    pcStructRecord->setUsesScrollButtons(false);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(pcStructRecord);
}

// Appends one tab per record type and removes none, so filling the same dialog twice would show
// the types twice.
void TfrmStructFileBrowser::SetProperty(TStructFile& file) {
    for (TStructRecord* type : file.FeedBacks()) {
        // The tree is created without a parent; addTab below hands it to the tab widget, which
        // then deletes it.
        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        auto* root = new QTreeWidgetItem(
            tree, {Q(type->RecordName() + " - Length:" + std::to_string(type->RecordLength()))});
        AddFieldNodes(root, *type);
        root->setExpanded(true);
        pcStructRecord->addTab(tree, Q(type->RecordName()));
    }
}

void AssignStructRecord(TStructRecord& type) {
    TfrmStructRecordBrowser dlg;
    dlg.SetProperty(type);
    dlg.exec();
}

void AssignStructFile(TStructFile& file) {
    TfrmStructFileBrowser dlg;
    dlg.SetProperty(file);
    dlg.exec();
}
