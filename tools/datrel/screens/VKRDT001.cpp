/*
 * Gathers a copy choice from two tick boxes and two path groups and hands it to the migration core
 * when 執行 is pressed. The widgets themselves hold the choice: Follow() enables either the default
 * label or the own-path field of a group, and Choice() reads the same radio buttons to pick
 * between them. The paths are empty until the first showing or a SetDefaults() call.
 */
#include "tools/datrel/screens/VKRDT001.h"

#include "Comm/VkrCommonDates.h"
#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vkr::datrel {

namespace {
QString Q(const std::string& path) {
    return QString::fromStdString(path);
}
} // namespace

// Keeps migration as a reference, so it must outlive the window.
TfmVKRDT001::TfmVKRDT001(TMigration& migration, QWidget* parent) : QWidget(parent), migration_(migration) {
    setWindowTitle(QStringLiteral("Teselda資料移轉作業"));
    auto* top = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout;
    cbDatabase = new QCheckBox(QStringLiteral("資料庫檔案"));
    cbMedia = new QCheckBox(QStringLiteral("申報媒體檔"));
    cbDatabase->setChecked(true);
    cbMedia->setChecked(true);
    boxes->addWidget(cbDatabase);
    boxes->addWidget(cbMedia);
    top->addLayout(boxes);
    // Builds one path group and stores its widgets through the reference parameters. The radio
    // buttons become children of their own group box, so the source pair and the destination pair
    // switch independently.
    auto group = [&](const QString& title, QRadioButton*& byDefault, QRadioButton*& own, QLabel*& label,
                     QLineEdit*& edit, QPushButton*& browse) {
        auto* g = new QGroupBox(title);
        auto* grid = new QGridLayout(g);
        byDefault = new QRadioButton(QStringLiteral("預設目錄"));
        own = new QRadioButton(QStringLiteral("自訂路徑"));
        byDefault->setChecked(true);
        label = new QLabel;
        edit = new QLineEdit;
        browse = new QPushButton(QStringLiteral("瀏覽"));
        grid->addWidget(byDefault, 0, 0);
        grid->addWidget(label, 0, 1, 1, 2);
        grid->addWidget(own, 1, 0);
        grid->addWidget(edit, 1, 1);
        grid->addWidget(browse, 1, 2);
        top->addWidget(g);
        // Connected after setChecked(true) above: Follow() reads the widgets of both groups, and
        // while the first group is built those of the second do not exist yet. One button's signal
        // is enough, as choosing the other toggles this one.
        connect(byDefault, &QRadioButton::toggled, this, &TfmVKRDT001::Follow);
    };
    group(QStringLiteral("來源端檔案存放路徑"), rbSourceDefault, rbSourceOwn, lbSource, edSource, btnSource);
    group(QStringLiteral("目的端檔案存放路徑"), rbDestDefault, rbDestOwn, lbDest, edDest, btnDest);
    auto* buttons = new QHBoxLayout;
    btnRun = new QPushButton(QStringLiteral("執行"));
    btnExit = new QPushButton(QStringLiteral("離開"));
    buttons->addStretch();
    buttons->addWidget(btnRun);
    buttons->addWidget(btnExit);
    top->addLayout(buttons);
    // at least one of the two stays ticked
    connect(cbDatabase, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking the box again fires toggled(true), which stops here because on is then true.
        if (!on && !cbMedia->isChecked()) cbDatabase->setChecked(true);
    });
    connect(cbMedia, &QCheckBox::toggled, this, [this](bool on) {
        if (!on && !cbDatabase->isChecked()) cbMedia->setChecked(true);
    });
    connect(btnSource, &QPushButton::clicked, this,
            [this] { Browse(edSource, "請選擇來源端檔案存放路徑！"); });
    connect(btnDest, &QPushButton::clicked, this, [this] { Browse(edDest, "請選擇目的端檔案存放路徑！"); });
    connect(btnRun, &QPushButton::clicked, this, &TfmVKRDT001::Execute);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    Follow();
}

void TfmVKRDT001::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A later showing keeps the paths the user has entered; the first one replaces whatever
    // SetDefaults() was given before it.
    if (shown_) return;
    shown_ = true;
    SetDefaults(IncludeTrailingSeparator(GetProgramFilesFolder()) + "quvo/vkr/", GetALLUSERSPROFILEPath());
}

// The edit fields get the default too, so a switch to the own path starts from it.
void TfmVKRDT001::SetDefaults(const std::string& source, const std::string& destination) {
    lbSource->setText(Q(source));
    edSource->setText(Q(source));
    lbDest->setText(Q(destination));
    edDest->setText(Q(destination));
}

void TfmVKRDT001::Follow() {
    const bool src = rbSourceDefault->isChecked(), dst = rbDestDefault->isChecked();
    lbSource->setEnabled(src);
    edSource->setEnabled(!src);
    btnSource->setEnabled(!src);
    lbDest->setEnabled(dst);
    edDest->setEnabled(!dst);
    btnDest->setEnabled(!dst);
}

void TfmVKRDT001::Browse(QLineEdit* edit, const char* title) {
    const QString dir = QFileDialog::getExistingDirectory(this, QString::fromUtf8(title), edit->text());
    // A cancelled dialog gives an empty string and leaves the field alone. The dialog's path has
    // no closing slash, which TCopyChoice wants.
    if (!dir.isEmpty()) edit->setText(dir + "/");
}

TCopyChoice TfmVKRDT001::Choice() const {
    TCopyChoice c;
    c.database = cbDatabase->isChecked();
    c.media = cbMedia->isChecked();
    c.source = (rbSourceDefault->isChecked() ? lbSource->text() : edSource->text()).toStdString();
    c.destination = (rbDestDefault->isChecked() ? lbDest->text() : edDest->text()).toStdString();
    // Each run starts by asking again, even if an earlier one ended with an answer for all files.
    c.answerMode = amYes;
    return c;
}

void TfmVKRDT001::Execute() {
    // On false the window stays open with its choices, ready for another try.
    if (migration_.CopyInteractive(Choice())) close();
}

} // namespace vkr::datrel
