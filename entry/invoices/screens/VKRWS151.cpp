/*
 * Asks which purchase or sale list to print, for whom, over what range and in what order, then
 * hands the choices to the report run. Changing the list or the range refreshes the sort options,
 * which depend on the list chosen. The run's result decides whether the dialog clears or focuses
 * the taxpayer number, or closes. The report viewer is set up before the dialog opens.
 */
#include "entry/invoices/screens/VKRWS151.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/screens/PrintDialogs.h"
#include "platform/core/Big5.h"
#include "platform/vcl/QtReportViewer.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using vkr::QtText;

namespace {

// "1140105" shown as "114年01月05日".
QString RocDateText(const std::string& yyymmdd) {
    // Any text that is not seven characters long gives an empty string, which leaves the date edit
    // blank.
    if (yyymmdd.size() != 7) return QString();
    return QString::fromStdString(yyymmdd.substr(0, 3)) + QtText("年") +
           QString::fromStdString(yyymmdd.substr(3, 2)) + QtText("月") +
           QString::fromStdString(yyymmdd.substr(5, 2)) + QtText("日");
}

// The digits of a date edit; "0000000" when nothing was typed.
std::string RocDateOf(const QLineEdit* e) {
    // The edit's text includes the year, month and day signs of its mask, so only digits are
    // collected. A full date yields seven, such as "1140105"; a half-filled one, such as 11401, is
    // treated like an empty one.
    std::string d;
    for (QChar c : e->text())
        if (c.isDigit()) d += static_cast<char>(c.unicode());
    return d.size() == 7 ? d : std::string("0000000");
}

} // namespace

TFrmVKRWS151::TFrmVKRWS151(int initialList, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QtText("(VKRWS151)進銷項資料列印作業"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QtText("營業人統一編號"), this), 0, 0);
    mskBAN = new QLineEdit(this);
    mskBAN->setInputMask(QStringLiteral("99999999;_"));
    grid->addWidget(mskBAN, 0, 1);

    auto* rptBox = new QGroupBox(QtText("表單"), this);
    auto* rptLay = new QVBoxLayout(rptBox);
    rgAskRPT = new QButtonGroup(this);
    // The position in this array becomes the button id, which is later cast to vkr::BuySaleList.
    // The order must therefore agree with that enumeration.
    const char* lists[] = {"進項扣抵清單", "銷項明細清單", "舊乘人小汽車及機車進項憑證清單",
                           "空白未使用之收銀機統一發票銷燬清冊", "法院拍賣申報進項憑證明細表"};
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(QtText(lists[i]), rptBox);
        rgAskRPT->addButton(rb, i);
        rptLay->addWidget(rb);
    }
    grid->addWidget(rptBox, 1, 0, 1, 2);

    auto* rangeBox = new QGroupBox(QtText("列印範圍"), this);
    auto* rangeLay = new QGridLayout(rangeBox);
    rgAskDataYM = new QButtonGroup(this);
    auto* all = new QRadioButton(QtText("本期(月)全部資料"), rangeBox);
    auto* dates = new QRadioButton(QtText("資料登錄期間"), rangeBox);
    rgAskDataYM->addButton(all, 0);
    rgAskDataYM->addButton(dates, 1);
    all->setChecked(true);
    cdedStartDate = new QLineEdit(rangeBox);
    cdedEndDate = new QLineEdit(rangeBox);
    for (QLineEdit* e : {cdedStartDate, cdedEndDate})
        e->setInputMask(QtText("999年99月99日;_"));
    rangeLay->addWidget(all, 0, 0, 1, 4);
    rangeLay->addWidget(dates, 1, 0);
    rangeLay->addWidget(cdedStartDate, 1, 1);
    rangeLay->addWidget(new QLabel(QtText("～"), rangeBox), 1, 2);
    rangeLay->addWidget(cdedEndDate, 1, 3);
    grid->addWidget(rangeBox, 2, 0, 1, 2);

    sortBox_ = new QGroupBox(QtText("列印順序"), this);
    sortLayout_ = new QVBoxLayout(sortBox_);
    rgAskSorting = new QButtonGroup(this);
    grid->addWidget(sortBox_, 3, 0, 1, 2);

    grid->addLayout(vkr::RunLeaveButtons(this, BitBtn1, BitBtn2), 4, 0, 1, 2);

    // Defaults of the dialog's first showing.
    rgAskRPT->button(initialList != 0 ? 1 : 0)->setChecked(true);
    cdedStartDate->setText(RocDateText(gSysDate));
    cdedEndDate->setText(RocDateText(gSysDate));
    // setChecked does not emit idClicked, so the first set of sort options has to be built by an
    // explicit call.
    ShowBANText();

    connect(rgAskRPT, &QButtonGroup::idClicked, this, [this](int) { rgAskRPTClick(); });
    connect(rgAskDataYM, &QButtonGroup::idClicked, this, [this](int) { rgAskRPTClick(); });
    // With an input mask, QLineEdit emits returnPressed only once the input is complete, so Enter
    // starts the run only after eight digits. The button has no such condition.
    connect(mskBAN, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    mskBAN->setFocus();
}

void TFrmVKRWS151::rgAskRPTClick() {
    mskBAN->setFocus();
    ShowBANText();
}

void TFrmVKRWS151::ShowBANText() {
    const int list = rgAskRPT->checkedId();
    const auto kind = static_cast<vkr::BuySaleList>(list);
    // Read before the buttons are rebuilt, because deleting them loses the checked one.
    const int before = rgAskSorting->checkedId();
    const std::vector<std::string> options = vkr::SortOptions(kind, shownSorts_);
    // The buttons are rebuilt only when the options differ from those shown. buttons() returns a
    // list of its own, so removing from the group inside the loop does not disturb the iteration.
    if (options != shownSorts_) {
        for (QAbstractButton* b : rgAskSorting->buttons()) {
            rgAskSorting->removeButton(b);
            delete b;
        }
        for (size_t i = 0; i < options.size(); ++i) {
            auto* rb = new QRadioButton(vkr::Big5ToQString(options[i]), sortBox_);
            rgAskSorting->addButton(rb, static_cast<int>(i));
            sortLayout_->addWidget(rb);
        }
        shownSorts_ = options;
    }
    // The earlier choice is kept while the list stays the same, so changing only the range leaves
    // sort 2 at 2. A newly chosen list takes its default if it has one. If the result has no
    // button, for example 3 where only 0 to 2 exist, the first is used.
    int pick = before;
    if (list != lastList_) {
        const int d = vkr::DefaultSort(kind);
        if (d >= 0) pick = d;
    }
    if (pick < 0 || !rgAskSorting->button(pick)) pick = 0;
    if (QAbstractButton* b = rgAskSorting->button(pick)) b->setChecked(true);
    lastList_ = list;
}

vkr::BuySaleListChoice TFrmVKRWS151::Choice() const {
    vkr::BuySaleListChoice c;
    c.Ban = mskBAN->text().trimmed().toStdString();
    c.List = static_cast<vkr::BuySaleList>(rgAskRPT->checkedId());
    c.ByEntryDates = rgAskDataYM->checkedId() == 1;
    c.StartDate = RocDateOf(cdedStartDate);
    c.EndDate = RocDateOf(cdedEndDate);
    // This is -1 when no sort button is checked, as happens when a list offers no sort options.
    c.Sort = rgAskSorting->checkedId();
    return c;
}

void TFrmVKRWS151::BitBtn1Click() {
    BitBtn1->setEnabled(false);
    vkr::BuySaleRunResult r;
    try {
        r = vkr::RunBuySaleList(Choice());
    } catch (...) {
        BitBtn1->setEnabled(true);
        throw;
    }
    BitBtn1->setEnabled(true);
    if (r.ClearBan) mskBAN->clear();
    if (r.FocusBan) mskBAN->setFocus();
    if (r.Close) accept();
}

void ShowVKRWS151(QWidget* parent, int initialList) {
    vkr::EnsureQtReportViewer();
    TFrmVKRWS151 dlg(initialList, parent);
    dlg.exec();
}
