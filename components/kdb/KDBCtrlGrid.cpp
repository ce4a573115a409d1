/*
 * Shows a dataset as a read-only table by copying its rows into the cells. The grid looks for its
 * panel when it is made or given a new parent, and its data link follows that panel's data source.
 * Link notifications end in Refresh, which walks the dataset from first to last row, puts the
 * cursor back and fills the cells. The cursor is shared with the panel's controls, so Refresh has
 * to leave it as it was.
 */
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

// ---------------------------------------------------------------------------
// TKDBGrid

class TKDBGrid::Link : public TDataLink {
public:
    explicit Link(TKDBGrid* g) : grid(g) {}
    void ActiveChanged() override { grid->Refresh(); }
    void DataSetChanged() override { grid->Refresh(); }
    void LayoutChanged() override { grid->Refresh(); }
    void DataSetScrolled() override { grid->Refresh(); }
    TKDBGrid* grid;
};

TKDBGrid::TKDBGrid(QWidget* parent) : QTableWidget(parent), link_(std::make_unique<Link>(this)) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    SetKDBPanel(GetKDBPanelParent(parent));
}

TKDBGrid::~TKDBGrid() {
    link_->SetDataSource(nullptr);
}

bool TKDBGrid::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) SetKDBPanel(GetKDBPanelParent(parentWidget()));
    return QTableWidget::event(e);
}

void TKDBGrid::SetKDBPanel(TKDBPanel* panel) {
    if (panel == panel_) return;
    panel_ = panel;
    link_->SetDataSource(panel ? panel->DataSource() : nullptr);
    Refresh();
}

void TKDBGrid::Refresh() {
    TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) {
        setRowCount(0);
        setColumnCount(0);
        return;
    }
    // A row being keyed stays where it is: reading the rows would move off it.
    if (ds->State() == dsEdit || ds->State() == dsInsert) return;
    // Walking the rows moves the dataset, and its notifications would call Refresh again. The flag
    // is static, so it holds off every grid, and no return may be added before it is cleared at
    // the end.
    static bool reading = false;
    if (reading) return;
    reading = true;
    std::vector<TField*> fields;
    QStringList titles;
    if (Columns.empty()) fields = ds->Fields();
    // A column whose field is not in the dataset is left out of both lists, so titles and fields
    // keep the same index.
    for (const Column& c : Columns)
        if (TField* f = ds->FindField(c.Field)) {
            fields.push_back(f);
            titles << vkr::Big5ToQString(c.Title.empty() ? f->DisplayLabel() : c.Title);
        }
    if (Columns.empty())
        for (TField* f : fields)
            titles << vkr::Big5ToQString(f->DisplayLabel());
    setColumnCount(int(fields.size()));
    setHorizontalHeaderLabels(titles);
    int current = -1;
    try {
        // Read before the walk, which itself changes both ends.
        const bool wasBof = ds->Bof(), wasEof = ds->Eof();
        ds->DisableControls();
        TBookmark mark = ds->GetBookmark();
        std::vector<std::vector<std::string>> rows;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::vector<std::string> row;
            for (TField* f : fields)
                row.push_back(f->IsBlob() ? std::string() : f->AsString());
            TBookmark here = ds->GetBookmark();
            // The grid row is the number of rows stored so far: if the third row matches the
            // bookmark, two are stored and current is 2.
            if (mark.Valid() && here.Row == mark.Row) current = int(rows.size());
            rows.push_back(std::move(row));
        }
        // Back to the row, with the dataset's ends as they were, which the
        // screens' delete and move checks read.
        if (wasBof)
            ds->First();
        else if (wasEof)
            ds->Last();
        else if (mark.Valid())
            ds->GotoBookmark(mark);
        ds->EnableControls();
        setRowCount(int(rows.size()));
        // setItem takes ownership of the new item and deletes the one it replaces.
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c)
                setItem(r, c, new QTableWidgetItem(vkr::Big5ToQString(rows[std::size_t(r)][std::size_t(c)])));
        if (current >= 0) selectRow(current);
        // A new set of columns is sized so that every title and value is read
        // whole; later refreshes keep the widths the user gave them.
        const QString sized = titles.join(QChar('\n'));
        if (property("vkrSizedTitles").toString() != sized) {
            resizeColumnsToContents();
            // Columns sized without rows are not remembered as sized, so they are measured again
            // once the first rows arrive.
            if (!rows.empty()) setProperty("vkrSizedTitles", sized);
        }
    } catch (const std::exception&) {
        if (ds->ControlsDisabled()) ds->EnableControls();
    }
    reading = false;
}
