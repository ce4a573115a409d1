/*
 * Puts the overwrite question in a modal dialog and turns the pressed button into a number that
 * matches TAnswerMode. The button handlers store their tag in answer_ before they end the dialog,
 * and Ask() returns that member, not the result of exec().
 */
#include "tools/datrel/screens/VKRDT002.h"

#include "platform/core/Big5.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vkr::datrel {

TfmVKRDT002::TfmVKRDT002(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("疑問訊息"));
    // Gives a title bar without a close button; Escape still ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    folder_ = new QLabel;
    name_ = new QLabel;
    message_ = new QLabel;
    for (QLabel* l : {folder_, name_, message_})
        texts->addWidget(l);
    row->addLayout(texts, 1);
    top->addLayout(row);
    auto* buttons = new QHBoxLayout;
    // The order is that of TAnswerMode: the caption at index 2 belongs to tag 3, amAll.
    const QString captions[4] = {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"),
                                 QStringLiteral("全部覆蓋(&O)"), QStringLiteral("全部取消(&C)")};
    for (int tag = 1; tag <= 4; ++tag) {
        buttons_[tag - 1] = new QPushButton(captions[tag - 1]);
        buttons->addWidget(buttons_[tag - 1]);
        connect(buttons_[tag - 1], &QPushButton::clicked, this, [this, tag] {
            answer_ = tag;
            accept();
        });
    }
    top->addLayout(buttons);
}

int TfmVKRDT002::Ask(const std::string& folder, const std::string& name, const std::string& message) {
    folder_->setText(Big5ToQString(folder));
    name_->setText(Big5ToQString(name));
    message_->setText(Big5ToQString(message));
    // Set anew for each question, so that leaving by Escape counts as No and not as the previous
    // answer.
    answer_ = 2;
    exec();
    return answer_;
}

int AskOverwrite(const std::string& folder, const std::string& name, const std::string& message) {
    // With no active window the parent is null and the dialog stands alone.
    TfmVKRDT002 dlg(QApplication::activeWindow());
    return dlg.Ask(folder, name, message);
}

} // namespace vkr::datrel
