/*
 * Builds the shared pieces of the print dialogs and drives a print run for one BAN. RadioBox and
 * RunLeaveButtons create their widgets under the given parent and hand back pointers through
 * reference parameters. TBanPrintDialog puts them together in its constructor; its run button
 * leads to BitBtn1Click, which passes the input to the subclass's Run and then clears, refocuses
 * or closes as Run answered.
 */
#include "entry/shell/screens/PrintDialogs.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vkr {

QString QtText(const char* utf8) {
    return Big5ToQString(B5(utf8));
}

// The layout comes back without an owner; the caller must add it to a layout of the dialog, as the
// constructor below does.
QHBoxLayout* RunLeaveButtons(QWidget* parent, QPushButton*& run, QPushButton*& leave) {
    auto* buttons = new QHBoxLayout;
    run = new QPushButton(QtText("執行"), parent);
    leave = new QPushButton(QtText("離開"), parent);
    run->setDefault(true);
    buttons->addWidget(run);
    buttons->addWidget(leave);
    return buttons;
}

QGroupBox* RadioBox(QWidget* parent, const char* title, QButtonGroup*& group,
                    std::initializer_list<const char*> items) {
    auto* box = new QGroupBox(QtText(title), parent);
    auto* lay = new QVBoxLayout(box);
    group = new QButtonGroup(parent);
    int id = 0;
    for (const char* it : items) {
        auto* rb = new QRadioButton(QtText(it), box);
        group->addButton(rb, id++);
        lay->addWidget(rb);
    }
    // Needs at least one item: with an empty list there is no button 0 to check.
    group->button(0)->setChecked(true);
    return box;
}

TBanPrintDialog::TBanPrintDialog(const char* captionUtf8, std::initializer_list<const char*> lists, int list,
                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QtText(captionUtf8));
    auto* grid = new QGridLayout(this);
    grid->addWidget(RadioBox(this, "表單", RadioGroup1, lists), 0, 0, 1, 2);
    grid->addWidget(RadioBox(this, "格式", rgStyle, {"正常版", "縮印版"}), 1, 0, 1, 2);
    grid->addWidget(new QLabel(QtText("營業人統一編號"), this), 2, 0);
    edtBAN = new QLineEdit(this);
    edtBAN->setMaxLength(8);
    grid->addWidget(edtBAN, 2, 1);
    grid->addLayout(RunLeaveButtons(this, BitBtn1, BitBtn2), 3, 0, 1, 2);
    // An index outside the list finds no button, and the first one stays checked.
    if (QAbstractButton* b = RadioGroup1->button(list)) b->setChecked(true);
    // idClicked reports clicks by the user, not setChecked, so the preselection above does not
    // trigger this.
    auto focusBan = [this](int) { edtBAN->setFocus(); };
    connect(RadioGroup1, &QButtonGroup::idClicked, this, focusBan);
    connect(rgStyle, &QButtonGroup::idClicked, this, focusBan);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    edtBAN->setFocus();
}

void TBanPrintDialog::BitBtn1Click() {
    bool clear = false;
    bool close = false;
    try {
        close = Run(edtBAN->text().toStdString(), RadioGroup1->checkedId(), rgStyle->checkedId(), clear);
    } catch (...) {
        // The dialog must close before the rethrow, as nothing after it runs here.
        if (CloseOnError()) done(mrAbort);
        throw;
    }
    if (clear) edtBAN->clear();
    edtBAN->setFocus();
    if (close) done(mrAbort);
}

} // namespace vkr
