/*
 * Shows a TFieldDualList model in a modal window and passes the user's actions back to it. The
 * widgets hold no state of their own beyond the row selection: a button first copies that
 * selection into the model where it matters, the model does the move, and its OnChanged callback
 * makes Refresh rebuild both lists and the button states. Run ties the callback's life to the
 * window.
 */
#include "components/services/screens/FieldDualListForm.h"

#include "platform/core/Big5.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void Fill(QListWidget* w, TDualListSide& side) {
    w->clear();
    for (int i = 0; i < side.Count(); ++i) {
        // Passing the list to the constructor appends the item and makes the list its owner. Only
        // then can the item be selected, since the selection belongs to the list.
        auto* item = new QListWidgetItem(vkr::Big5ToQString(side.At(i).Text), w);
        item->setSelected(side.At(i).Selected);
    }
}

void Pull(QListWidget* w, TDualListSide& side) {
    // Stops at the shorter of the two, so a list and a model side of different lengths cause no
    // access out of range.
    for (int i = 0; i < side.Count() && i < w->count(); ++i)
        side.SetSelected(i, w->item(i)->isSelected());
}

} // namespace

TfrmFieldDualList::TfrmFieldDualList(const std::string& caption, TFieldDualList& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(vkr::Big5ToQString(caption));
    resize(439, 256);
    QFont f(QStringLiteral("細明體"));
    setFont(f);

    cboxDataSetList = new QComboBox(this);
    cboxDataSetList->setMaxVisibleItems(15);
    for (const auto& ds : model_.DataSets())
        cboxDataSetList->addItem(vkr::Big5ToQString(ds.first));
    // A combo box selects its first entry when it is filled, so this returns it to no choice. The
    // change signal is connected further down, hence neither step reaches ChooseDataSet.
    cboxDataSetList->setCurrentIndex(-1);

    SrcList = new QListWidget(this);
    DstList = new QListWidget(this);
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto button = [this](const char* text) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromLatin1(text));
        return b;
    };
    IncludeBtn = button(">");
    IncAllBtn = button(">>");
    ExcludeBtn = button("<");
    ExAllBtn = button("<<");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Source Field:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Destination Field:"), this), 0, 2);
    grid->addWidget(SrcList, 1, 0);
    auto* mid = new QVBoxLayout;
    for (QToolButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        mid->addWidget(b);
    grid->addLayout(mid, 1, 1);
    grid->addWidget(DstList, 1, 2);

    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QStringLiteral("確定"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(cboxDataSetList);
    top->addLayout(grid);
    top->addWidget(box);

    connect(cboxDataSetList, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { model_.ChooseDataSet(vkr::QStringToBig5(name)); });
    connect(IncludeBtn, &QToolButton::clicked, this, [this] {
        // The model does not see clicks on rows, so its selection flags must be brought up to date
        // before the move.
        PullSelection();
        model_.Include();
    });
    // No selection is pulled here, as the whole side is meant.
    connect(IncAllBtn, &QToolButton::clicked, this, [this] { model_.IncludeAll(); });
    connect(ExcludeBtn, &QToolButton::clicked, this, [this] {
        PullSelection();
        model_.Exclude();
    });
    connect(ExAllBtn, &QToolButton::clicked, this, [this] { model_.ExcludeAll(); });
    // The callback holds a pointer to this window and must be cleared before the window is
    // destroyed; Run does so.
    model_.OnChanged = [this] { Refresh(); };
    Refresh();
}

void TfrmFieldDualList::PullSelection() {
    Pull(SrcList, model_.Src());
    Pull(DstList, model_.Dst());
}

void TfrmFieldDualList::Refresh() {
    // Fill clears the list and sets the selection from the model, so a selection on screen that
    // was not pulled before is lost.
    Fill(SrcList, model_.Src());
    Fill(DstList, model_.Dst());
    IncludeBtn->setEnabled(model_.IncludeEnabled());
    IncAllBtn->setEnabled(model_.IncludeAllEnabled());
    ExcludeBtn->setEnabled(model_.ExcludeEnabled());
    ExAllBtn->setEnabled(model_.ExcludeAllEnabled());
}

// The model is edited directly while the window is open, and nothing is rolled back here on
// Cancel. The caller has to go by the return value.
bool TfrmFieldDualList::Run(const std::string& caption, TFieldDualList& model) {
    TfrmFieldDualList dlg(caption, model);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Any callback set before the call was replaced by the constructor and is not restored.
    model.OnChanged = nullptr;
    return ok;
}
