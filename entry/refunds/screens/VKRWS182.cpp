/*
 * Lets the user choose one of two refund lists and its options, then hands the choices to the
 * matching print function. The constructor builds the controls and runs rgPrintKindClick, which
 * sets the texts, notes and enabled groups for the chosen list and calls rgFilingClick for what
 * depends on the filing kind. btnRunClick locks the input groups, reads the options from the
 * widgets and prints; no copy of the choices is kept between runs. The dialog lives only for the
 * modal call in ShowVKRWS182.
 */
#include "entry/refunds/screens/VKRWS182.h"

#include "Comm/VkrCommonDates.h"
#include "components/kdb/KDBCtrls.h"
#include "entry/shell/screens/PrintDialogs.h"
#include "platform/core/Big5.h"
#include "platform/vcl/QtReportViewer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using vkr::QtText;
using vkr::RadioBox;

namespace {

// The typed digits of a date edit, without the mask's characters.
std::string Typed(const TKDBMaskEdit* e) {
    // Positions left open are dropped, so a partial date comes out shorter instead of padded:
    // 113年01月05日 gives 1130105, while 113年01月__日 gives 11301.
    std::string out;
    for (char c : e->Text())
        if (c >= '0' && c <= '9') out += c;
    return out;
}

} // namespace

TVKRWS182_f::TVKRWS182_f(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QtText("[VKRWS182]零稅率銷售額清單/固定資產退稅清單列印作業"));
    auto* grid = new QGridLayout(this);
    auto* banRow = new QHBoxLayout;
    banRow->addWidget(new QLabel(QtText("營業人統一編號"), this));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setInputMask("99999999; ");
    banRow->addWidget(MaskEdit1);
    grid->addLayout(banRow, 0, 0, 1, 2);
    grid->addWidget(RadioBox(this, "選擇列印", rgPrintKind, {"零稅率銷售額清單", "固定資產退稅清單"}), 1, 0);
    gbFiling =
        RadioBox(this, "申報方式", rgFiling, {"網路申報(僅印第一聯)", "媒體申報(僅印第一聯)", "人工申報"});
    const char* copies[] = {"申報聯", "申報副聯", "收執聯"};
    for (int i = 0; i < 3; ++i) {
        cbCopy[i] = new QCheckBox(QtText(copies[i]), gbFiling);
        gbFiling->layout()->addWidget(cbCopy[i]);
    }
    cbCopy[2]->setChecked(true);
    grid->addWidget(gbFiling, 1, 1);
    gbRange = RadioBox(this, "列印區間", rgRange, {"全部列印", "資料登錄期間                 ～"});
    edFrom = new TKDBMaskEdit(gbRange);
    edTo = new TKDBMaskEdit(gbRange);
    for (TKDBMaskEdit* d : {edFrom, edTo}) {
        d->SetEditMask(vkr::B5("!999年99月99日;0;_"));
        d->setText(vkr::Big5ToQString(vkr::SysDateROC()));
        gbRange->layout()->addWidget(d);
    }
    grid->addWidget(gbRange, 2, 0);
    gbOrder = new QGroupBox(QtText("列印順序"), this);
    auto* orderLay = new QVBoxLayout(gbOrder);
    rgOrder = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        rbOrder[i] = new QRadioButton(gbOrder);
        rgOrder->addButton(rbOrder[i], i);
        orderLay->addWidget(rbOrder[i]);
    }
    rbOrder[0]->setChecked(true);
    grid->addWidget(gbOrder, 2, 1);
    auto* notes = new QVBoxLayout;
    for (QLabel*& n : lbNote) {
        n = new QLabel(this);
        n->setWordWrap(true);
        notes->addWidget(n);
    }
    lbNote[0]->setText(QtText("零稅率銷售額清單之網路申報、媒體申報列印方式，預設以"));
    lbNote[2]->setText(QtText("做排序，選人工申報者，列印順序則依畫面上設定的排序順序列印"));
    grid->addLayout(notes, 3, 0, 1, 2);
    grid->addLayout(vkr::RunLeaveButtons(this, btnRun, btnExit), 4, 0, 1, 2);

    // The mask requires all eight digits, and Qt emits returnPressed only when the mask is
    // satisfied, so Enter moves on to the run button only with a full number.
    connect(MaskEdit1, &QLineEdit::returnPressed, this, [this] { btnRun->setFocus(); });
    connect(rgPrintKind, &QButtonGroup::idClicked, this, [this](int) { rgPrintKindClick(); });
    connect(rgFiling, &QButtonGroup::idClicked, this, [this](int) { rgFilingClick(); });
    connect(btnRun, &QPushButton::clicked, this, [this] { btnRunClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The order buttons and the middle note have no text until this call fills them in. It also
    // leaves no order chosen, so the first one has to be checked again afterwards.
    rgPrintKindClick();
    rbOrder[0]->setChecked(true);
}

void TVKRWS182_f::rgFilingClick() {
    // The filing kind matters to the zero-rate list alone. For the fixed-asset list the copies
    // stay as they are, and rgPrintKindClick sets the order group itself.
    if (rgPrintKind->checkedId() != 0) return;
    const bool manual = rgFiling->checkedId() == 2;
    for (QCheckBox* b : cbCopy)
        b->setVisible(manual);
    gbOrder->setEnabled(manual);
}

void TVKRWS182_f::rgPrintKindClick() {
    const bool zeroRate = rgPrintKind->checkedId() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{gbFiling, gbRange, edFrom, edTo})
        w->setEnabled(zeroRate);
    rgFilingClick();
    gbOrder->setEnabled(!zeroRate);
    lbNote[0]->setVisible(zeroRate);
    lbNote[2]->setVisible(zeroRate);
    // The order items are those of the list chosen, none of them chosen yet.
    rgOrder->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so the group is non-exclusive for
    // this loop and exclusive again after it. From here checkedId() is -1 until an order is
    // picked.
    for (QRadioButton* b : rbOrder)
        b->setChecked(false);
    rgOrder->setExclusive(true);
    if (zeroRate) {
        lbNote[1]->setText(QtText("（1）通關方式（2）適用零稅率規定（3）輸出或結匯日期（4）報關類別"));
        rbOrder[0]->setText(QtText("通關方式+適用零稅率規定+輸出或結匯日期+報關類別做排序"));
        rbOrder[1]->setText(QtText("發票字軌號碼"));
        rbOrder[2]->setText(QtText("買受人統一編號+發票字軌號碼"));
        rbOrder[2]->setVisible(true);
    } else {
        lbNote[1]->setText(
            QtText("固定資產退稅清單列印有兩聯，若需列印一份以上，可自行於列印時於印表機設定列印份數。"));
        rbOrder[0]->setText(QtText("依建檔排序"));
        rbOrder[1]->setText(QtText("日期+號碼"));
        // This list has two orders. The third button was unchecked in the loop above, so hiding it
        // cannot leave it chosen.
        rbOrder[2]->setVisible(false);
    }
}

vkr::ZeroRatePrintChoice TVKRWS182_f::ZeroRateChoice() const {
    vkr::ZeroRatePrintChoice c;
    c.Ban = vkr::QStringToBig5(MaskEdit1->text());
    c.Filing = rgFiling->checkedId();
    for (int i = 0; i < 3; ++i)
        c.Copies[i] = cbCopy[i]->isChecked();
    // Id 1 is the range of entry dates, id 0 is everything. From and To are filled in either case,
    // so a reader of the choice has to look at Range before using them.
    c.Range = rgRange->checkedId() == 1;
    c.From = Typed(edFrom);
    c.To = Typed(edTo);
    c.Order = rgOrder->checkedId();
    return c;
}

void TVKRWS182_f::Enable(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{MaskEdit1, btnRun, gbFiling, gbRange, gbOrder})
        w->setEnabled(on);
}

void TVKRWS182_f::btnRunClick() {
    const bool zeroRate = rgPrintKind->checkedId() == 0;
    // The controls are locked before again is constructed, and its destructor unlocks them whether
    // the print returns or throws. zeroRate is taken beforehand, so the restoring follows the list
    // that was printed. For the fixed-asset list gbFiling and gbRange are not restored, since
    // rgPrintKindClick had already disabled them.
    Enable(false);
    struct Again {
        TVKRWS182_f* d;
        bool zeroRate;
        // Afterwards, also after a failure, the controls come back.
        ~Again() {
            d->MaskEdit1->setEnabled(true);
            d->btnRun->setEnabled(true);
            if (zeroRate) {
                d->gbFiling->setEnabled(true);
                d->gbRange->setEnabled(true);
                // The order applies to manual filing, id 2; for the other two kinds the group
                // stays disabled, as rgFilingClick leaves it.
                d->gbOrder->setEnabled(d->rgFiling->checkedId() == 2);
            } else {
                d->gbOrder->setEnabled(true);
            }
        }
    } again{this, zeroRate};
    if (zeroRate)
        vkr::PrintZeroRateLists(ZeroRateChoice());
    else
        vkr::PrintFixedAssetList(vkr::QStringToBig5(MaskEdit1->text()), rgOrder->checkedId() == 1);
}

void ShowVKRWS182(QWidget* parent) {
    vkr::EnsureQtReportViewer();
    TVKRWS182_f dlg(parent);
    dlg.exec();
}
