#pragma once
// The export screen over the media export of entry/invoices/VKRWS141.h.

#include "entry/invoices/VKRWS141.h"
#include "entry/invoices/screens/FolderChoice.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The export screen: taxpayer, target folder and the kinds to write.
class TFrmVKRWS141 : public QDialog, public vkr::FolderChoice {
    Q_OBJECT
public:
    explicit TFrmVKRWS141(QWidget* parent = nullptr);
    ~TFrmVKRWS141() override;

    void SetPathIndex(int iIndex) { iPIndex = iIndex; }
    // gDefault for the default folder, else the custom folder with its "\".
    std::string GetDir() const;
    // The run behind "執行"; false when nothing was chosen.
    bool BtnRUNClick();

    QLineEdit* EdtBAN = nullptr;
    QCheckBox* chboxBuySale = nullptr;
    QCheckBox* chboxZtx = nullptr;
    QCheckBox* chboxFixedAssets = nullptr;
    QPushButton* BtnRUN = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lbmsg = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Every way of closing (a run, "離開", Escape) stores the folder.
    void done(int r) override;

private:
    void RadioGroup1Click();
    void EdtBANExit();

    int iPIndex = 0;
    std::unique_ptr<TBanRec> ABanRec;
};
