#pragma once
// The merge screen: two purchase/sale media files picked in open dialogs
// joined into a new file chosen in a save dialog.

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class TfrmMergeBuySale : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMergeBuySale(QWidget* parent = nullptr);

    QLineEdit* EdtPath1 = nullptr;
    QLineEdit* EdtPath2 = nullptr;
    QPushButton* BitBtn1 = nullptr; // browse 1
    QPushButton* BitBtn2 = nullptr; // browse 2
    QPushButton* BitBtn3 = nullptr; // 確定
    QPushButton* BitBtn4 = nullptr; // 取消

    // The file names last picked (the edits only show them).
    std::string File1, File2;
    // The pickers; by default file dialogs. Each answers "" when cancelled.
    std::function<std::string(int which)> PickSource;
    std::function<std::string()> PickTarget;

    void BitBtn3Click();
    void Browse(int which);
};
