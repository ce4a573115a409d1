/*
 * Lets the user narrow the bank branches by kind, county and head bank and take one of them. A new
 * kind rebuilds the head-bank list and resets the county, then refills the grid; a new county or
 * head bank just refills it. The grid rows and rows_ share one order, which Confirm relies on to
 * turn the current row into the public result fields.
 */
#include "receipts/screens/VKRBanKID.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "receipts/screens/ScreenText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using rcpt::CodeOf;
using rcpt::Q;
using rcpt::QB;

TfrmVKRBanKID::TfrmVKRBanKID(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q("公庫代號"));
    auto* g = new QGridLayout(this);
    cbKind = new QComboBox(this);
    cbCounty = new QComboBox(this);
    cbHead = new QComboBox(this);
    g->addWidget(new QLabel(Q("金融機構類別 :"), this), 0, 0);
    g->addWidget(cbKind, 0, 1);
    g->addWidget(new QLabel(Q("所在縣市     :"), this), 1, 0);
    g->addWidget(cbCounty, 1, 1);
    g->addWidget(new QLabel(Q("總行代號     :"), this), 2, 0);
    g->addWidget(cbHead, 2, 1);
    grid = new QTableWidget(this);
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels(
        {Q("    總行代號"), Q("    分行代號"), Q("      名稱"), Q("金融機構-所在縣市")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->addWidget(grid, 3, 0, 1, 3);
    g->addWidget(new QLabel(Q("選擇總行代號後，在於下方清單內選擇分行代號後，按確定回前一畫面"), this), 4, 0,
                 1, 3);
    btOK = new QPushButton(Q("確 定"), this);
    btExit = new QPushButton(Q("離 開"), this);
    g->addWidget(btOK, 5, 1);
    g->addWidget(btExit, 5, 2);

    // Each box starts with a blank item whose code is empty, so a filter can be left unchosen.
    cbKind->addItem(QString(), QString());
    for (const auto& k : vkr::CodeItems("BK"))
        if (k.Id != "S") cbKind->addItem(QB(k.Name), QB(k.Id));
    cbCounty->addItem(QString(), QString());
    for (const auto& c : vkr::CodeItems("CT"))
        cbCounty->addItem(QB(c.Name), QB(c.Id));
    // Starts on the first real kind, if the table gave one. The signals are connected further
    // down, so this does not fill the grid; the explicit KindChanged does it once.
    if (cbKind->count() > 1) cbKind->setCurrentIndex(1);
    KindChanged();

    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
    connect(cbCounty, &QComboBox::currentIndexChanged, this, [this] { FillGrid(); });
    connect(cbHead, &QComboBox::currentIndexChanged, this, [this] { FillGrid(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { Confirm(); });
    connect(btOK, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(btExit, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmVKRBanKID::KindChanged() {
    const auto heads = vkr::HeadBanks(CodeOf(cbKind));
    // Clearing and refilling the boxes changes their current index several times. Unblocked, each
    // change would run FillGrid and could repeat its "no branches" message.
    const QSignalBlocker b1(cbHead), b2(cbCounty);
    // A kind without head banks empties the list, so no head bank of another
    // kind stays to be chosen.
    cbHead->clear();
    cbHead->addItem(QString(), QString());
    for (const auto& h : heads)
        cbHead->addItem(QB(h.Id + " " + h.Name), QB(h.Id));
    cbHead->setCurrentIndex(0);
    cbCounty->setCurrentIndex(0);
    FillGrid();
}

void TfrmVKRBanKID::FillGrid() {
    rows_ = vkr::Branches(CodeOf(cbKind), CodeOf(cbCounty), CodeOf(cbHead));
    // The old rows go before the message, so the grid never shows branches that rows_ no longer
    // holds.
    grid->setRowCount(0);
    if (rows_.empty()) {
        MessageDlg(vkr::B5("沒有任何分行代碼"), mtInformation, mbOK, 0);
        return;
    }
    grid->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const auto& r = rows_[static_cast<size_t>(i)];
        const std::string cells[4] = {r.HeadBank, r.Branch, r.Name, r.CountyName};
        for (int c = 0; c < 4; ++c)
            grid->setItem(i, c, new QTableWidgetItem(QB(cells[c])));
    }
}

void TfrmVKRBanKID::Confirm() {
    Kind = CodeOf(cbKind);
    // currentRow is -1 when no cell is current. The dialog then still closes with OK, with the
    // kind set and head bank, branch and county empty, so a choice from an earlier Confirm does
    // not linger.
    const int row = grid->currentRow();
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
        const auto& r = rows_[static_cast<size_t>(row)];
        Head = r.HeadBank;
        Branch = r.Branch;
        County = r.County;
    } else {
        Head.clear();
        Branch.clear();
        County.clear();
    }
    accept();
}
