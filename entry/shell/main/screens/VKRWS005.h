#pragma once
// The version and notice check dialog over the check's logic.

#include "entry/shell/main/VersionCheck.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

class TWS005 : public QDialog {
    Q_OBJECT
public:
    // Asks the service at once (the check program reads result_id without
    // showing the dialog). checkType 0: the user's dialog; 1: the check
    // program's question.
    explicit TWS005(QWidget* parent = nullptr, int checkType = 0);

    int CheckType = 0;
    std::string result_id;
    vkr::VersionReply Reply;
    vkr::VersionDecision Decision;
    vkr::ServiceAddresses Addresses;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btUpdate = nullptr;

    void btUpdateClick();
    // The time limits of the request (tests shorten them).
    static vkr::PostOptions& Options();

protected:
    void showEvent(QShowEvent* e) override;
};
