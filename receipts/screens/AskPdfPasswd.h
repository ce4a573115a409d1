#pragma once
// The password dialog of the PDF output: a password of 8 to 10 characters,
// typed twice unless it is shown.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfmAskPdfPasswd : public QDialog {
    Q_OBJECT
public:
    explicit TfmAskPdfPasswd(QWidget* parent = nullptr);
    // The password confirmed; empty when the user cancelled.
    std::string aPasswd;

    QLineEdit* edPasswd;
    QLineEdit* edConfirm;
    QCheckBox* cbShow;
    QPushButton* btOK;
    QPushButton* btCancel;

    // Checks the typed password; on success stores it and closes with OK.
    void Confirm();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void ShowChanged();
    QLabel* lbConfirm;
    QLabel* lbHint;
};
