#include "check/shell/screens/BuiltJobs.h"

#include "check/filing/screens/FilingScreens.h"
#include "check/invoices/screens/InvoiceForms.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRMenuCore.h"
#include "platform/core/Big5.h"
#include "receipts/screens/VKRPRINTForm.h"
#include "receipts/screens/VKRWS310.h"
#include "entry/master/screens/VKRWS101B.h"
#include "entry/master/screens/VKRWS171B.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/screens/ReturnJobWindows.h"

namespace chk {

void RegisterBuiltJobs() {
    // Each job library adds its registration call here.
    // The filing preparation: VKR250, VKR280 and the receipt re-issue WS004.
    RegisterFilingScreens();
    // Menu steps five and seven: the payment method and the receipt print.
    RegisterMenuScreen(maPaymentMethod, [] { ShowVKRWS310(nullptr); });
    RegisterMenuScreen(maPrintReceipts, [] { PrintFiles({"*.b64"}, vkr::B5("申報回執聯列印"), nullptr); });
    // The menu's taxpayer and agent master data screens.
    RegisterMenuScreen(maTaxpayerData, [] { ShowVKRWS101BModal(); });
    RegisterMenuScreen(maAgentData, [] { ShowVKRWS171BModal(); });
    // The purchase/sale check, its statistics report, the renumbering and the refund-check chooser.
    RegisterInvoiceJobs();
    // the return check VKR220 and the cross-check VKR230
    RegisterReturnJobs();
    InstallReturnJobWindows();
}

} // namespace chk
