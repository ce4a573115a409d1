#pragma once
// The print dialog of the return and schedule lists: the list (the return or
// the two schedules), the format (normal or condensed) and the BAN.

#include "entry/invoices/ReturnLists.h"
#include "entry/shell/screens/PrintDialogs.h"

class TFrmVKRWS152 : public vkr::TBanPrintDialog {
    Q_OBJECT
public:
    // item: 0 the return, 1 the schedules.
    explicit TFrmVKRWS152(int item = 0, QWidget* parent = nullptr);

protected:
    bool Run(const std::string& ban, int list, int style, bool& clearBan) override;
};

// Opens the dialog modally (from the menu and the filing-flow guide).
void ShowVKRWS152(QWidget* parent = nullptr, int item = 0);
