#pragma once
// The taxpayer's purchased invoice booklets and rolls of the period.

#include "entry/invoices/InvoiceEntry.h"
#include "entry/invoices/screens/VoucherForm.h"

class QEventLoop;

class TFrmVKRWS123 : public TVoucherForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS123(QWidget* parent = nullptr);
    void Open(const std::string& ban, const std::string& name);
    // Shows the screen and returns when it closes.
    void ShowModal();
    // Opens the taxpayer's booklets modally and returns when they close.
    static void ShowFor(const std::string& ban, const std::string& name);

    TKDBCodeComboBox* ckdbFORMAT_CD;
    TKDBCodeComboBox* ckdbINVO_TRACK;
    TKDBCodeComboBox* ckdbOVER_MONTH;
    vkr::TBookletEntry Entry;
    std::string GsBan, ActiveBan;

    void DBAppend() override;
    void DBUpdate() override;
    void DBDelete() override;

protected:
    void Requery() override { Reload(); }
    void RowShown(const std::map<std::string, std::string>& row) override;
    void closeEvent(QCloseEvent* e) override;

private:
    vkr::BookletInput Input() const;
    void Reload();
    // The track list of the format entry chosen.
    void ReloadTracks();
    QEventLoop* loop_ = nullptr;
};
