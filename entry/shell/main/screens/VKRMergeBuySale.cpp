/*
 * Collects two source file names and a target name and hands them to vkr::MergeMediaFiles, then
 * shows the message for its result. Browse stores the picked names in File1 and File2, and
 * BitBtn3Click works from those strings. The two pickers are function members set in the
 * constructor and called only through those members, so replacing them changes where the names
 * come from without touching the flow.
 */
#include "entry/shell/main/screens/VKRMergeBuySale.h"

#include "entry/shell/main/MergeBuySale.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QString U(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TfrmMergeBuySale::TfrmMergeBuySale(QWidget* parent) : QDialog(parent) {
    setWindowTitle(U("進銷項媒体檔合併"));
    auto* g = new QGridLayout(this);
    EdtPath1 = new QLineEdit(this);
    EdtPath2 = new QLineEdit(this);
    BitBtn1 = new QPushButton(U("瀏覽"), this);
    BitBtn2 = new QPushButton(U("瀏覽"), this);
    BitBtn3 = new QPushButton(U("確定"), this);
    BitBtn4 = new QPushButton(U("取消"), this);
    g->addWidget(new QLabel(U("檔案1"), this), 0, 0);
    g->addWidget(EdtPath1, 0, 1);
    g->addWidget(BitBtn1, 0, 2);
    g->addWidget(new QLabel(U("檔案2"), this), 1, 0);
    g->addWidget(EdtPath2, 1, 1);
    g->addWidget(BitBtn2, 1, 2);
    g->addWidget(BitBtn3, 2, 1);
    g->addWidget(BitBtn4, 2, 2);
    PickSource = [this](int which) {
        return QFileDialog::getOpenFileName(this, which == 1 ? U("合併檔案1") : U("合併檔案2"), {}, "*.txt")
            .toStdString();
    };
    PickTarget = [this] {
        QFileDialog dlg(this, {}, {}, "*.txt");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix("txt");
        // With this option the save dialog hands back the name of an existing file without asking
        // the user about it.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()
                   ? dlg.selectedFiles().first().toStdString()
                   : std::string();
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Browse(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Browse(2); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    connect(EdtPath1, &QLineEdit::returnPressed, this, [this] { EdtPath2->setFocus(); });
    connect(EdtPath2, &QLineEdit::returnPressed, this, [this] { BitBtn3->setFocus(); });
}

// An empty answer means the picker was cancelled: the earlier name and its edit stay as they were.
// Otherwise the focus moves on to the next step, from file 1 to file 2 and from there to the
// confirm button.
void TfrmMergeBuySale::Browse(int which) {
    std::string f = PickSource(which);
    if (f.empty()) return;
    if (which == 1) {
        File1 = f;
        EdtPath1->setText(QString::fromStdString(f));
        EdtPath2->setFocus();
    } else {
        File2 = f;
        EdtPath2->setText(QString::fromStdString(f));
        BitBtn3->setFocus();
    }
}

void TfrmMergeBuySale::BitBtn3Click() {
    // An empty target only checks the sources.
    vkr::MergeResult r = vkr::MergeMediaFiles(File1, File2, "");
    // Only these two results stop here, so the user isn't asked for a target while a source is
    // unusable. Any other result is left to the second call below.
    if (r == vkr::MergeResult::NoPath || r == vkr::MergeResult::SourceMissing) {
        ShowMessage(vkr::MergeMessage(r));
        return;
    }
    // A cancelled save dialog gives "", which is still passed on, so the message and the closing
    // depend on what the merge answers. Results other than Done and Cancelled keep the dialog open
    // with both picked names.
    std::string target = PickTarget();
    std::string why;
    r = vkr::MergeMediaFiles(File1, File2, target, &why);
    ShowMessage(vkr::MergeMessage(r, why));
    if (r == vkr::MergeResult::Done || r == vkr::MergeResult::Cancelled) accept();
}
