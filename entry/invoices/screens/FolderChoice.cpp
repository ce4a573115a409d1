/*
 * Builds and runs the folder part that a transfer dialog takes in by inheritance: two radio
 * buttons, a path field with a browse button and a label for the default folder. AddFolderChoice
 * must come first, because the other methods use the widget pointers it sets. FillFolderChoice
 * then puts in the texts, and ChosenFolder turns the state of the buttons into the folder for a
 * run.
 */
#include "entry/invoices/screens/FolderChoice.h"

#include "Comm/VkrCommon.h"
#include "components/services/screens/DirDialog.h"
#include "platform/core/Big5.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vkr {

namespace {
QString Q(const char* utf8) {
    return Big5ToQString(B5(utf8));
}
} // namespace

void FolderChoice::AddFolderChoice(QWidget* owner, QGridLayout* grid, int row,
                                   const std::string& browseTitle) {
    auto* box = new QGroupBox(Q("存放路徑"), owner);
    auto* boxLayout = new QVBoxLayout(box);
    rbDefault = new QRadioButton(Q("預設目錄"), box);
    rbCustom = new QRadioButton(Q("自訂路徑"), box);
    // Checked before toggled is connected, so the handler does not run yet; the dialog calls
    // ShowFolderChoice itself for the first state.
    rbDefault->setChecked(true);
    boxLayout->addWidget(rbDefault);
    boxLayout->addWidget(rbCustom);
    grid->addWidget(box, row, 0, 1, 3);
    EdtPath = new QLineEdit(owner);
    Button1 = new QPushButton(Q("瀏覽"), owner);
    grid->addWidget(EdtPath, row + 1, 0, 1, 2);
    grid->addWidget(Button1, row + 1, 2);
    Label_DefaultPath = new QLabel(owner);
    grid->addWidget(Label_DefaultPath, row + 2, 0, 1, 3);

    // One connection is enough: radio buttons with the same parent exclude each other, so choosing
    // rbCustom toggles rbDefault too.
    QObject::connect(rbDefault, &QRadioButton::toggled, owner, [this] { ShowFolderChoice(); });
    QObject::connect(Button1, &QPushButton::clicked, owner, [this, owner, browseTitle] {
        TDirDialog dlg(owner);
        dlg.Title = browseTitle;
        dlg.Directory = EdtPath->text().toStdString();
        if (dlg.Execute()) EdtPath->setText(QString::fromStdString(dlg.Directory));
    });
}

void FolderChoice::ShowFolderChoice() const {
    const bool custom = rbCustom->isChecked();
    EdtPath->setEnabled(custom);
    Button1->setEnabled(custom);
    Label_DefaultPath->setVisible(!custom);
}

void FolderChoice::FillFolderChoice(const std::string& remembered, const std::string& defaultDir) const {
    EdtPath->setText(QString::fromStdString(remembered));
    if (EdtPath->text().isEmpty()) EdtPath->setText(QString::fromStdString(defaultDir));
    Label_DefaultPath->setText(QString::fromStdString(defaultDir));
}

std::string FolderChoice::ChosenFolder(const std::string& defaultDir) const {
    // A path typed earlier stays in EdtPath but has no effect on the result while the default is
    // chosen.
    if (rbDefault->isChecked()) return defaultDir;
    return GetPath(EdtPath->text().toStdString());
}

} // namespace vkr
