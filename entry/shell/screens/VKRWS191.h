#pragma once
// The print dialog of the basic-data lists (agents or taxpayers, with the
// taxpayers' scope and order).

#include "entry/shell/BasicDataLists.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmVKRWS191 : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVKRWS191(QWidget* parent = nullptr);

    vkr::BasicListChoice Choice() const;
    void rgAskApplyClick();
    void btnCommitClick();

    QButtonGroup* rgAskApply = nullptr;
    QButtonGroup* rgAskScope = nullptr;
    QButtonGroup* rgAskSorting = nullptr;
    QLineEdit* EdVat = nullptr;
    QComboBox* ComHsn = nullptr;
    QPushButton* btnCommit = nullptr;
    QPushButton* btnExit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* scopeBox_ = nullptr;
    QWidget* sortBox_ = nullptr;
};

// Opens the dialog modally (from the filing-flow guide).
void ShowVKRWS191(QWidget* parent = nullptr);
