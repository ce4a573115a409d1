#pragma once
// The basic-data import screen: the folder of the transfer files and which
// of the two files to read.

#include "Comm/VkrFolders.h"
#include "entry/invoices/screens/FolderChoice.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmVKRWS161 : public QDialog, public vkr::FolderChoice {
    Q_OBJECT
public:
    explicit TFrmVKRWS161(QWidget* parent = nullptr);

    void SetiPathIndex(int iIndex) { iPIndex = iIndex; }
    // gDbToTxtPath for the default folder, else the custom folder with its "\".
    std::string GetDir() const;
    // The run behind "執行"; true when every record was handled.
    bool BtnRUNClick();

    QRadioButton* rbApplyer = nullptr;
    QRadioButton* rbAgent = nullptr;
    QPushButton* BtnRUN = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // Every way of closing (a run, "離開", Escape) stores the folder.
    void done(int r) override;

private:
    void RadioGroup1Click();
    int iPIndex = 1;
};
