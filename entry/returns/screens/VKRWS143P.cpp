/*
 * Offers the two adjustment tables in a print dialog and passes the chosen one to
 * RunAdjustmentPrint with the BAN, after setting up the report viewer.
 */
#include "entry/returns/screens/VKRWS143P.h"

#include "platform/vcl/QtReportViewer.h"

TFrmVKRWS143P::TFrmVKRWS143P(int table, QWidget* parent)
    : TBanPrintDialog("(VKRWS143P)稅額調整計算表列印作業",
                      {"兼營營業人營業稅額調整計算表", "兼營營業人採用直接扣抵法營業稅額調整計算表"},
                      table == 1 ? 1 : 0, parent) {}

bool TFrmVKRWS143P::Run(const std::string& ban, int list, int, bool& clearBan) {
    return vkr::RunAdjustmentPrint(ban, list == 1, clearBan);
}

void ShowVKRWS143P(QWidget* parent, int table) {
    vkr::EnsureQtReportViewer();
    TFrmVKRWS143P dlg(table, parent);
    dlg.exec();
}
