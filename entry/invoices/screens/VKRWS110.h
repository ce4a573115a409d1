#pragma once
// Purchase entry: the BAN prompt that opens the purchase, used-car or
// court-auction screen of a taxpayer, and the purchase entry screen.

#include "entry/invoices/InvoiceEntry.h"
#include "entry/invoices/screens/VoucherForm.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class TfrmVKRWS111B : public TVoucherForm {
    Q_OBJECT
public:
    explicit TfrmVKRWS111B(QWidget* parent = nullptr);
    // Opens the screen on the taxpayer's rows.
    void Open(const std::string& ban);

    TKDBCodeComboBox* ckdbFORMAT_CD;
    TKDBCodeComboBox* ckdbCREDIT_DED_CD;
    TKDBCodeComboBox* ckdbINVO_TRACK;
    TKDBCodeComboBox* ckdbLEVY_TP;
    QCheckBox* cckbSUMY_MK;
    QCheckBox* cckbSUMY_MK_B;
    QLabel* lbHints; // the red hints of the format
    vkr::TPurchaseEntry Entry;

    void DBAppend() override;
    void DBUpdate() override;
    void DBDelete() override;
    // The format-code state: the fields shown for format, year-month and marks.
    void SetFormatCDState();

protected:
    void Requery() override { Reload(); }
    void RowShown(const std::map<std::string, std::string>& row) override;

private:
    vkr::PurchaseInput Input() const;
    void Reload();
    void FormatChanged();
    void MarkClicked(QCheckBox* box);
    void PrefillCarrier();
    // Reloads the track list for format and period (emptied for an entry
    // that offers none).
    void ReloadTracks();
    // The chosen entry of the format list.
    vkr::CodeEntry ChosenFormat() const;
    std::string OwnBan() const;
    bool busy_ = false;
};

class TFrmVKRWS110 : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVKRWS110(QWidget* parent = nullptr);
    ~TFrmVKRWS110() override;
    QLineEdit* MaskEdit1;
    QPushButton* BitBtn1; // purchases
    QPushButton* Button2; // used-car vouchers
    QPushButton* Button1; // court-auction vouchers
    QPushButton* Button3; // leave
    // The press of an entry button (1 purchases, 2 used cars, 3 court auctions).
    void BitBtn1Click(int tag);
    // The screen opened by the last press (nullptr when none).
    QWidget* Opened = nullptr;

private:
    // An entry screen took over (opened or brought forward): the menu stays
    // off until that screen closes.
    bool screenTookOver_ = false;
    bool CheckBan();
};
