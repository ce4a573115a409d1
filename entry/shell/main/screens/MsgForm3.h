#pragma once
// The notice dialog of the data module (the old-encryption notice), and the
// head-office question of the return screens.

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QRadioButton;

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkClose };

class TfrmMsgForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMsgForm3(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    // Lays the dialog out for the message without showing it.
    void Prepare(const std::string& Msg, const std::string& Caption, TBitBtnKind Kind);
};

extern TfrmMsgForm3* frmMsgForm3;
// Shows the notice modally (the dialog is made on first use and kept).
void PdShowDescription(const std::string& Msg, const std::string& Caption, TBitBtnKind Kind);

class TfmAskTotHead : public QDialog {
    Q_OBJECT
public:
    explicit TfmAskTotHead(QWidget* parent = nullptr);
    QRadioButton* rgTotal[2] = {};
    QPushButton* BitBtn1 = nullptr;
    // mrYes (6) for 彙總報繳, mrNo (7) for 各單位分別報繳.
    int Answer() const;
};

extern TfmAskTotHead* fmAskTotHead;
