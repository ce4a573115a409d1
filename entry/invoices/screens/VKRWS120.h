#pragma once
// Sale entry: the BAN prompt that opens the sale screen or the purchased
// booklets of a taxpayer, and the sale entry screen.

#include "entry/invoices/InvoiceEntry.h"
#include "entry/invoices/screens/VoucherForm.h"

#include <QDialog>

class TfrmVKRWS121B : public TVoucherForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS121B(QWidget* parent = nullptr);
    void Open(const std::string& ban);

    // The format list: one code may stand in several entries that differ by
    // their descriptions (the variants).
    TKDBCodeComboBox* ckdbFORMAT_CD;
    TKDBCodeComboBox* ckdbINVO_TRACK;
    TKDBCodeComboBox* ckdbLEVY_TP;
    TKDBCodeComboBox* ckdbSP_TAX_RATE;
    TKDBCodeComboBox* ckdbPCTS_MODE;
    QCheckBox* cckbSUMY_MK;
    QLabel* lab_SpecDesc;
    QPushButton* BitBtn1; // blank invoices
    QPushButton* BitBtn2; // the purchased booklets (debug mode, on plOther)
    vkr::TSaleEntry Entry;

    void DBAppend() override;
    void DBUpdate() override;
    void DBDelete() override;
    // The fields shown for format, variant, summary box and levy type.
    void SetControls();
    // Blank-invoice rows for the taxpayer's booklets.
    void BitBtn3Click();
    // The taxpayer's purchased booklets, shown modally.
    void BitBtn2Click();

protected:
    void Requery() override { Reload(); }
    void RowShown(const std::map<std::string, std::string>& row) override;

private:
    vkr::SaleInput Input() const;
    void Reload();
    void FormatChanged();
    void LevyChanged();
    // Reloads the track list for format, variant and period.
    void ReloadTracks();
    // Reloads the special-rate list for the format, keeping the code shown
    // while it is still listed.
    void ReloadRates();
    bool busy_ = false;
};

class TFrmVKRWS120 : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVKRWS120(QWidget* parent = nullptr);
    ~TFrmVKRWS120() override;
    QLineEdit* MaskEdit1;
    QPushButton* BitBtn3; // purchased booklets
    QPushButton* BitBtn1; // continue
    QPushButton* BitBtn2; // leave
    void BitBtn1Click();
    void BitBtn3Click();
    QWidget* Opened = nullptr;

private:
    // An entry screen took over (opened or brought forward): the menu stays
    // off until that screen closes.
    bool screenTookOver_ = false;
    bool CheckBan(std::string& ban);
};
