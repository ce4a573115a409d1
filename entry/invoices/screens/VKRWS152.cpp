/*
 * Passes the BAN, list and format picked in the shared print dialog to RunReturnList, and hands
 * back whether the BAN field is cleared and the dialog closes.
 */
#include "entry/invoices/screens/VKRWS152.h"

#include "platform/vcl/QtReportViewer.h"

// An item other than 1 opens on the first list.
TFrmVKRWS152::TFrmVKRWS152(int item, QWidget* parent)
    : TBanPrintDialog("(VKRWS152)申報書資料列印作業", {"申報書清單", "直接扣抵清單"}, item == 1 ? 1 : 0,
                      parent) {}

bool TFrmVKRWS152::Run(const std::string& ban, int list, int style, bool& clearBan) {
    vkr::ReturnListChoice c;
    c.Ban = ban;
    c.Item = list;
    c.Style = style;
    const vkr::ReturnRunResult r = vkr::RunReturnList(c);
    clearBan = r.ClearBan;
    return r.Close;
}

void ShowVKRWS152(QWidget* parent, int item) {
    vkr::EnsureQtReportViewer();
    TFrmVKRWS152 dlg(item, parent);
    dlg.exec();
}
