#pragma once
// The taxpayer number change dialog over vkr::RunBanChange.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmVKRWS102 : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVKRWS102(QWidget* parent = nullptr);

    QLineEdit* edOldBAN = nullptr;
    QLineEdit* edNewBAN = nullptr;
    QLineEdit* meDataYM = nullptr;
    QPushButton* BitBtn1 = nullptr; // "執行"
    QPushButton* BitBtn2 = nullptr; // "離開"
    QLabel* lbMsg = nullptr;

    // The run behind "執行"; true when rows were converted.
    bool BitBtn1Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
