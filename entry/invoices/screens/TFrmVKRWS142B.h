#pragma once
// The return export screen over the return export of
// entry/invoices/VKRWS142B.h.

#include "entry/invoices/VKRWS142B.h"
#include "entry/invoices/screens/FolderChoice.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The return export screen: taxpayer and target folder; a run writes all
// three kinds.
class TFrmVKRWS142B : public QDialog, public vkr::FolderChoice {
    Q_OBJECT
public:
    explicit TFrmVKRWS142B(QWidget* parent = nullptr);

    void SetPathIndex(int iIndex) { iPIndex = iIndex; }
    std::string GetDir() const;
    // The run behind "執行".
    void BtnRUNClick();

    QLineEdit* EdtBAN = nullptr;
    QPushButton* BtnRUN = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lbmsg = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // Every way of closing (a run, "離開", Escape) stores the folder.
    void done(int r) override;

private:
    void RadioGroup1Click();
    int iPIndex = 0;
};
