/*
 * Lets the user choose which basic-data list to print and, for taxpayers, its scope and order,
 * then starts the print. The chosen list drives rgAskApplyClick, which locks or unlocks the other
 * inputs. Choice collects the widgets' state into one BasicListChoice, and btnCommitClick hands
 * that to RunBasicDataList. ShowVKRWS191 prepares the report viewer before the dialog opens.
 */
#include "entry/shell/screens/VKRWS191.h"

#include "entry/shell/screens/PrintDialogs.h"
#include "platform/core/Big5.h"
#include "platform/vcl/QtReportViewer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using vkr::QtText;
using vkr::RadioBox;

TFrmVKRWS191::TFrmVKRWS191(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QtText("(VKRWS191)基本資料清單列印作業"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(RadioBox(this, "表單", rgAskApply, {"代理人基本資料", "營業人基本資料"}), 0, 0, 1, 2);
    auto* scope = RadioBox(this, "列印範圍", rgAskScope, {"全部資料", "稅籍前2碼", "縣市代碼"});
    EdVat = new QLineEdit(scope);
    EdVat->setMaxLength(2);
    ComHsn = new QComboBox(scope);
    ComHsn->setToolTip(QtText("縣市代號"));
    // Y is left out, so the box holds 25 letters.
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c != 'Y') ComHsn->addItem(QString(QChar(c)));
    ComHsn->setCurrentIndex(0);
    scope->layout()->addWidget(EdVat);
    scope->layout()->addWidget(ComHsn);
    scopeBox_ = scope;
    grid->addWidget(scope, 1, 0);
    sortBox_ = RadioBox(this, "列印順序", rgAskSorting, {"統一編號", "稅籍編號"});
    grid->addWidget(sortBox_, 1, 1);
    grid->addLayout(vkr::RunLeaveButtons(this, btnCommit, btnExit), 2, 0, 1, 2);
    // The filter reads rgAskScope, so it is installed after RadioBox has filled that pointer.
    EdVat->installEventFilter(this);
    ComHsn->installEventFilter(this);
    connect(rgAskApply, &QButtonGroup::idClicked, this, [this](int) { rgAskApplyClick(); });
    connect(btnCommit, &QPushButton::clicked, this, [this] { btnCommitClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    // The agents' list is checked at first, so this starts the dialog with scope and order locked.
    rgAskApplyClick();
}

bool TFrmVKRWS191::eventFilter(QObject* watched, QEvent* event) {
    // Entering the prefix or the county chooses its scope.
    if (event->type() == QEvent::FocusIn) {
        if (watched == EdVat) rgAskScope->button(1)->setChecked(true);
        if (watched == ComHsn) rgAskScope->button(2)->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmVKRWS191::rgAskApplyClick() {
    const bool taxpayers = rgAskApply->checkedId() == 1;
    // The agents' list takes neither scope nor order. Both go back to id 0 before they are locked,
    // or Choice would still report what was picked for the taxpayers.
    if (!taxpayers) {
        rgAskScope->button(0)->setChecked(true);
        rgAskSorting->button(0)->setChecked(true);
    }
    scopeBox_->setEnabled(taxpayers);
    sortBox_->setEnabled(taxpayers);
    EdVat->setEnabled(taxpayers);
    ComHsn->setEnabled(taxpayers);
}

// Each id is the item's position in its RadioBox list, so taxpayers are 1 and the county scope is
// 2. VatPrefix and County are filled in whatever the scope is; Scope tells which one was chosen.
vkr::BasicListChoice TFrmVKRWS191::Choice() const {
    vkr::BasicListChoice c;
    c.List = rgAskApply->checkedId();
    c.Scope = rgAskScope->checkedId();
    c.Order = rgAskSorting->checkedId();
    c.VatPrefix = EdVat->text().toStdString();
    c.County = ComHsn->currentText().toStdString();
    return c;
}

void TFrmVKRWS191::btnCommitClick() {
    if (vkr::RunBasicDataList(Choice()))
        accept();
    else
        EdVat->setFocus();
}

void ShowVKRWS191(QWidget* parent) {
    vkr::EnsureQtReportViewer();
    TFrmVKRWS191 dlg(parent);
    dlg.exec();
}
