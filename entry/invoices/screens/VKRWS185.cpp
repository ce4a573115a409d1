/*
 * Gives the shared import dialog its fixed-asset caption, the T08 extension and the matching
 * import call.
 */
#include "entry/invoices/screens/VKRWS185.h"

TVKRWS185_f::TVKRWS185_f(QWidget* parent)
    : TRefundImportForm("[VKRWS185]固定資產退稅資料匯入作業", "T08", parent) {}

vkr::RefundImportResult TVKRWS185_f::Import(const std::string& folder, const std::vector<std::string>& bans) {
    return vkr::ImportFixedAssetsMedia(folder, bans);
}
