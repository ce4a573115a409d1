#pragma once
// The windows of the purchase/sale checks: the zero-rate check, the
// refund-check chooser, the statistics report's taxpayer window and the
// start-number dialog of the renumbering. Each holds its core and does no
// work of its own.

#include "check/invoices/VKRWD290.h"
#include "platform/vcl/Forms.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace chk {

// "零稅率資料審核作業".
class TVKRWD290_f : public TForm {
    Q_OBJECT
public:
    explicit TVKRWD290_f(QWidget* parent = nullptr);
    // Refills the list from the folder the buttons choose.
    void RefreshList();
    std::string Folder() const;
    void InvertAll();
    void Run();

    QRadioButton* rbDefaultPath = nullptr;
    QRadioButton* rbSelectPath = nullptr;
    QLabel* Label_DefaultPath = nullptr;
    QLineEdit* edDir = nullptr;
    QPushButton* btnBrowseDir = nullptr;
    QRadioButton* rbShowAllFile = nullptr;
    QRadioButton* rbShowNoB64 = nullptr;
    QRadioButton* rbShowB64 = nullptr;
    QListWidget* clbSelectBAN = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* BitBtn1 = nullptr;
    TVKRWD290 Core;

private:
    void UpdateOk();
};

// "(VKRWS143)零稅率/固定資產退稅資料審核作業". The fixed-asset check is offered
// only when a runner for it is given.
class TFrmVKRWS143 : public TForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS143(QWidget* parent = nullptr);
    void BtnRUNClick();
    QRadioButton* crdoZtx = nullptr;
    QRadioButton* crdoFixRefund = nullptr;
    QPushButton* BtnRUN = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* Label2 = nullptr;
};
// The runner of the fixed-asset refund check window (empty: not built in).
std::function<void()>& FixedAssetCheckRunner();

// "進銷項資料統計表".
class TFrmVKRWS212 : public TForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS212(QWidget* parent = nullptr);
    void BitBtn1Click();
    QLineEdit* mskBAN = nullptr;
    QListWidget* clbAllBAN = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};

// "進銷項流水號轉換作業": the first serial number.
class TBUYSALE_SERIAL : public QDialog {
    Q_OBJECT
public:
    explicit TBUYSALE_SERIAL(QWidget* parent = nullptr);
    QLineEdit* cedtSERIAL = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};

// Gives the jobs VKR210, VKR212R, VKR270 and VKR290 their bodies and the
// jobs' hooks their windows.
void RegisterInvoiceJobs();

} // namespace chk
