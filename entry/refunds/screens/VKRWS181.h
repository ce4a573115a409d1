#pragma once
// The zero-rate sales list screen of one taxpayer, and the prompt that asks
// for the taxpayer first.

#include "entry/refunds/ZeroRateList.h"
#include "entry/refunds/screens/RefundListForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The zero-rate list's taxpayer prompt: offers the copy from the sale
// invoices to an empty list.
class TVKRWS180_f : public TRefundListPrompt {
    Q_OBJECT
public:
    explicit TVKRWS180_f(QWidget* parent = nullptr);
};

class TVKRWS181_f : public TRefundListForm {
    Q_OBJECT
public:
    // Runs the prompt (prompt replaces the dialog, for tests); Ready() tells
    // whether a taxpayer was chosen.
    explicit TVKRWS181_f(QWidget* parent = nullptr, std::function<bool(TVKRWS180_f&)> prompt = {});

    TKDBCodeComboBox *cbEXPORT_MODE, *cbFORMAT_CD, *cbINVO_TRACK, *cbPCTS_MODE;
    TKDBMaskEdit *edINVO_YM, *edBILL_OF_SIGHT_NO, *edFGN_EXCH_DATE;
    TKDBEdit *edINVO_NO, *edBUYER_NM, *edBUYER_BAN, *edGDSV_NM, *edGDSV_QTY, *edBILL_OF_SIGHT_TP,
        *edCERT_DOCU_NM, *edCERT_DOCU_NO, *edZTX_S_AMT, *edREMARK;
    QLineEdit *edCustoms, *edNonCustoms, *edCount;
    QPushButton* btnClearSight = nullptr;

private:
    void ShowGroups(const std::string& pcts, const std::string& format);
    void RefreshTracks();
    void Totals();
    void SaveCheck(bool& allow, bool append);
};
