/*
 * Gives the court-auction evidence entry its taxpayer data, item numbers, tax figures and save
 * decision, largely through the shared lookups and checks. AuctionSaveMessage finds the first rule
 * that fails, and AuctionSaveAllowed turns that text into a dialog and a refusal.
 */
#include "entry/refunds/AuctionEvidence.h"

#include "Comm/TBanRec.h"
#include "entry/refunds/ZeroRateList.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

namespace vkr {

// The two order columns are selected because SELECT DISTINCT can sort only by columns it returns.
const char* const kAuctionCourtsSql = "SELECT DISTINCT CODE_2_NM, ORDER_NO, ORDER_TYPE FROM VKRDB1_AUC_CODE "
                                      "ORDER BY ORDER_TYPE, ORDER_NO";
const char* const kAuctionCaseWordsSql = "SELECT DISTINCT CODE_1, CODE_1_NM FROM VKRDB1_AUC_CODE WHERE "
                                         "CODE_2_NM = :CODE_2_NM ORDER BY CODE_1_NM COLLATE BIG5";

bool FindAuctionTaxpayer(const std::string& ban, AuctionTaxpayer& out) {
    std::unique_ptr<TBanRec> rec = GetBanRec(ban);
    // When the BAN is unknown, out keeps its former content.
    if (!rec) return false;
    out = {ban, rec->Name, rec->LOSN, rec->HSN_CD};
    return true;
}

int NextAuctionItemNo(int lastGiven) {
    return NextRefundItemNo("VKRDB1_AUC_EVIDENCE", lastGiven);
}

std::string AuctionInputTax(const std::string& saleAmount) {
    return FnCalPRS_TAX(saleAmount);
}

std::string AuctionInputAmount(const std::string& saleAmount, const std::string& tax) {
    return FnCalPRS_AMT(saleAmount, tax);
}

std::string AuctionSaveMessage(const AuctionEntry& e, const std::string& ban) {
    TdmVKR& dm = CreatedDM();
    // The rules run from top to bottom. The last takes both dates joined by a comma, such as
    // "1130105,1130210".
    const std::pair<const char*, std::string> rules[] = {
        {"CB_NO_2_X", e.CB_NO_2},
        {"OWNER_BAN_X", e.OWNER_BAN},
        {"AUC_DATE_X", e.AUC_DATE},
        {"CERT_DATE_X", e.CERT_DATE},
        {"AUC_AND_CERT_DATE_X", e.AUC_DATE + "," + e.CERT_DATE},
    };
    for (const auto& [key, value] : rules) {
        std::string msg;
        dm.AUCValidate(key, value, ban, msg);
        if (!msg.empty()) return msg;
    }
    // The tax is compared with the amount only after the five field rules have passed.
    return dm.FnChkPRS_Tax(e.AUC_AMT, e.PRS_TAX);
}

bool AuctionSaveAllowed(const std::string& message) {
    if (message.empty()) return true;
    MessageDlg(message + "\r\n\n\r" + B5("請回原欄位修改"), mtError, TMsgDlgButtons{mbOK}, 0);
    return false;
}

} // namespace vkr
