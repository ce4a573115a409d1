#pragma once
// The fixed-asset refund list screen of one taxpayer, and the prompt that
// asks for the taxpayer first.

#include "entry/refunds/FixedAssetList.h"
#include "entry/refunds/screens/RefundListForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The fixed-asset list's taxpayer prompt: offers the copies from the
// purchases and the auction evidence to an empty list.
class TfrmVKRWS200 : public TRefundListPrompt {
    Q_OBJECT
public:
    explicit TfrmVKRWS200(QWidget* parent = nullptr);
};

class TfrmVKRWS201 : public TRefundListForm {
    Q_OBJECT
public:
    // Runs the prompt (prompt replaces the dialog, for tests); Ready() tells
    // whether a taxpayer was chosen.
    explicit TfrmVKRWS201(QWidget* parent = nullptr, std::function<bool(TfrmVKRWS200&)> prompt = {});

    QLabel* lbUseCount = nullptr;
    TKDBCodeComboBox *ckdbFORMAT_CD, *cbINVO_TRACK;
    TKDBMaskEdit* edINVO_YMD;
    TKDBEdit *edINVO_NO, *cedtOTH_VOUCH_NO, *cedtCS_COLL_VAT_NO, *edFIXED_ASSETS_NM, *edFIXED_ASSETS_QTY,
        *edFIXED_ASSETS_AMT, *edFIXED_ASSETS_TAX;
    QPlainTextEdit* DBMemoFIXED_ASSETS_USE = nullptr;
    QLineEdit* edCount = nullptr;

    // Applies the voucher display of a format code to the fields.
    void PdRefreshFormatCDDisplay(const std::string& format);

private:
    void RefreshTracks();
    void ShowRow();
    void SaveCheck(bool& allow);
    bool appending_ = false;
};
