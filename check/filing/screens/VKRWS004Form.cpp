/*
 * Shows the receipt re-issue window and hands what was entered to core_, which decides whether the
 * window may close. The constructor builds and connects the widgets; the confirm button leads to
 * Button1Click, which passes on the BAN and the folder from GetDir. Paths go to the core as Big5,
 * while the widgets hold Unicode text.
 */
#include "check/filing/screens/VKRWS004Form.h"

#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace chk {

TWS004::TWS004(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("(VKRWS004)申報書收執聯補發"));
    auto* v = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    edPeriod = new QLineEdit;
    edPeriod->setReadOnly(true);
    // A five-character period is split after its third character, so 11304 shows as 113/04.
    // Another length leaves the field empty, which also keeps substr inside the text.
    const std::string ym = TWS004Core::PeriodShown(vkr::TodayYYYYMMDD());
    edPeriod->setText(ym.size() == 5 ? QString::fromStdString(ym.substr(0, 3) + "/" + ym.substr(3))
                                     : QString());
    f->addRow(QString::fromUtf8("所屬年月份："), edPeriod);
    edBan = new QLineEdit;
    // The mask takes eight digits and shows open places as underscores; text() drops those, so an
    // unfinished number arrives shorter.
    edBan->setInputMask("99999999;_");
    f->addRow(QString::fromUtf8("統一編號："), edBan);
    v->addLayout(f);
    auto* g = new QGroupBox(QString::fromUtf8("存放路徑"));
    auto* gv = new QVBoxLayout(g);
    rbDefault = new QRadioButton(QString::fromUtf8("預設目錄"));
    rbCustom = new QRadioButton(QString::fromUtf8("自訂路徑"));
    rbDefault->setChecked(true);
    auto* h = new QHBoxLayout;
    edPath = new QLineEdit("C:\\");
    btnBrowse = new QPushButton(QString::fromUtf8("瀏覽"));
    h->addWidget(edPath);
    h->addWidget(btnBrowse);
    gv->addWidget(rbDefault);
    gv->addWidget(rbCustom);
    gv->addLayout(h);
    v->addWidget(g);
    auto* b = new QHBoxLayout;
    btnOk = new QPushButton(QString::fromUtf8("確認"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("取消"));
    b->addWidget(btnOk);
    b->addWidget(btnCancel);
    v->addLayout(b);
    const auto sync = [this] {
        edPath->setEnabled(rbCustom->isChecked());
        btnBrowse->setEnabled(rbCustom->isChecked());
    };
    connect(rbCustom, &QRadioButton::toggled, this, sync);
    // The toggled signal does not fire for a state set earlier, so the path field needs this first
    // call to start disabled.
    sync();
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        vkr::FolderRequest r;
        r.Folder = vkr::QStringToBig5(edPath->text());
        // Without a chosen folder the path stays as it was.
        if (auto chosen = vkr::UI().PickFolder(r)) edPath->setText(vkr::Big5ToQString(*chosen));
    });
    connect(btnOk, &QPushButton::clicked, this, &TWS004::Button1Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TWS004::GetDir() const {
    return TWS004Core::GetDir(rbDefault->isChecked(), vkr::QStringToBig5(edPath->text()));
}

void TWS004::Button1Click() {
    std::string ban = edBan->text().toStdString();
    // When the core answers false the window stays open with its input, so the user can correct
    // it.
    if (core_.Button1Click(ban, GetDir())) accept();
}

void ShowWS004() {
    TWS004 w;
    w.exec();
}

} // namespace chk
