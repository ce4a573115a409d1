#pragma once
// The print dialog of the year-end adjustment tables: the table (ratio
// method or direct deduction), the format and the BAN.

#include "entry/returns/AdjustmentPrint.h"
#include "entry/shell/screens/PrintDialogs.h"

class TFrmVKRWS143P : public vkr::TBanPrintDialog {
    Q_OBJECT
public:
    // table: 0 ratio method, 1 direct deduction.
    explicit TFrmVKRWS143P(int table = 0, QWidget* parent = nullptr);

protected:
    // Both formats print the same table.
    bool Run(const std::string& ban, int list, int style, bool& clearBan) override;
    bool CloseOnError() const override { return true; }
};

// Opens the dialog modally (from the filing-flow guide).
void ShowVKRWS143P(QWidget* parent = nullptr, int table = 0);
