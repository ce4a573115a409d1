#pragma once
// Used-car voucher entry: the taxpayer's resale invoice, the previous owner
// and the purchase from that owner, one row per car.

#include "entry/invoices/InvoiceEntry.h"
#include "entry/invoices/screens/VoucherForm.h"

class TfrmVKRWS194 : public TVoucherForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS194(QWidget* parent = nullptr);
    void Open(const std::string& ban);
    vkr::TUsedCarEntry Entry;
    TKDBCodeComboBox* ckdbVOUCH_TP;
    TKDBCodeComboBox* ckdbCAR_TYPE;

    void DBAppend() override;
    void DBUpdate() override;
    void DBDelete() override;
    // Copies amount and tax of the sale invoice when track and number changed.
    void SaleLookUp();

protected:
    void Requery() override { Reload(); }
    void RowShown(const std::map<std::string, std::string>& row) override;

private:
    vkr::UsedCarInput Input() const;
    void Reload();
    void VoucherTypeChanged();
    void AfterSave();
    // Track and number last seen on the screen.
    std::string INVO_TRACK_NO;
};
