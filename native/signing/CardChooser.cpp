/*
 * Shows a modal list and answers the chosen row; the card chooser is the same list with fixed
 * texts.
 */
#include "native/signing/CardChooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkr::card {

int ChooseFromList(const std::string& objectName, const std::string& title, const std::string& label,
                   const std::vector<std::string>& items) {
    // Qt widgets need a QApplication, and a core or GUI-only application fails this cast, so the
    // test must come before the dialog is built.
    if (items.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
    // The dialog lives on the stack and owns the widgets created below, which are destroyed with
    // it on return.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QString::fromStdString(objectName));
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* root = new QVBoxLayout(&dialog);
    auto* caption = new QLabel(QString::fromStdString(label), &dialog);
    auto* list = new QListWidget(&dialog);
    caption->setBuddy(list);
    for (const std::string& r : items)
        list->addItem(QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size())));
    // Preselecting the first row makes an immediate OK answer 0.
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("確定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    root->addWidget(caption);
    root->addWidget(list);
    root->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating an item, such as by a double click, counts as choosing it and pressing OK.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
}

int ChooseCardInDialog(const std::vector<std::string>& readers) {
    return ChooseFromList("CardChooser", "請選擇 IC 卡.", "讀卡機：", readers);
}

} // namespace vkr::card
