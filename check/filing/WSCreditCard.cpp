/*
 * Carries one credit-card payment from the tax data to the result the window hands back. The
 * component has to be created first and then given the tax data, because PayTaxCard compares the
 * typed holder with the CardIdn stored in it. After the payment, the transaction text is read back
 * from the same component, so it must still exist then.
 */
#include "check/filing/WSCreditCard.h"

#include "Comm/VkrCommon.h"
#include "check/filing/VKRWD250.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/paynode/Paynode.h"

namespace chk {

using vkr::B5;

// Constructor and destructor are defined here because the header only declares CardApi, and
// unique_ptr needs the full type to delete it.
TCreditCardPay::TCreditCardPay() = default;
TCreditCardPay::~TCreditCardPay() = default;

bool TCreditCardPay::CreateCardApi() {
    try {
        api_ = vkr::paynode::CreateCardApi();
        return true;
    } catch (const std::exception&) {
        ShowMessage(B5("財金繳稅元件初始失敗"));
        return false;
    }
}

void TCreditCardPay::DestroyCardApi() {
    api_.reset();
}

void TCreditCardPay::InitCreditCard(const TCreditCardInit& init) {
    // The data is kept in Init even when there is no component to receive it.
    Init = init;
    if (!api_) return;
    api_->SetProperty("PaymentType", init.PaymentType);
    api_->SetProperty("TaxMonth", init.TaxMonth);
    api_->SetProperty("PaymentDeadline", init.PaymentDeadline);
    api_->SetProperty("CityID", init.CityID);
    api_->SetProperty("OrgID", init.OrgID);
    api_->SetProperty("TownID", init.TownID);
    api_->SetProperty("IdnBan", init.IdnBan);
    api_->SetProperty("CardIdn", init.CardIdn);
    api_->SetProperty("TaxNo", init.TaxNo);
    api_->SetProperty("TaxAmount", init.TaxAmount);
    api_->SetProperty("TaxUrl", init.TaxUrl);
}

std::string TCreditCardPay::CodeText(int code) {
    switch (code) {
    case 0:
        return B5("交易成功。");
    case 1:
        return B5("交易失敗。");
    case 2:
        return B5("跨行金流交易失敗。");
    case 3:
        return B5("繳稅元件版本不符，請關閉程式，更新版本後，再行繳稅申報。");
    case 4:
        return B5("已有信用卡交易成功記錄，金額相符，請繼續進行上傳申報。");
    case 5:
        return B5("已有信用卡交易成功記錄，但卡號或金額不符，請選擇公庫繳納方式進行申報。");
    default:
        return B5("非預期錯誤訊息。");
    }
}

// Gives 21 entries and wraps at the century: 2095 starts with "95" and reaches "99", "00" and
// finally "15".
std::vector<std::string> TCreditCardPay::YearList(int year) {
    std::vector<std::string> out;
    for (int y = year; y <= year + 20; ++y) {
        const int two = y % 100;
        out.push_back((two < 10 ? "0" : "") + std::to_string(two));
    }
    return out;
}

std::string TCreditCardPay::Expiry(const std::string& year2, const std::string& month2) {
    // The year comes first: "27" and "05" give "2705".
    return year2 + month2;
}

std::string TCreditCardPay::TransactionText(int code) const {
    const auto P = [&](const char* n) { return api_ ? api_->Property(n) : std::string(); };
    const auto pad = [](const std::string& v, int n) { return LPad(v, n, " "); };
    std::string txn = P("TxnAmount");
    // A negative amount is written as "0", so no minus sign gets into the fixed-width field.
    if (!txn.empty() && txn[0] == '-') txn = "0";
    // A Stan of ten zeros is replaced by LastStan.
    const std::string stan = P("Stan") != "0000000000" ? P("Stan") : P("LastStan");
    return P("TxnNo") + P("PaymentType") + stan + P("TaxMonth") + P("TaxNo") + P("CityID") + P("OrgID") +
           pad(P("TownID"), 2) + pad(P("IdnBan"), 10) + pad(P("TaxAmount"), 14) + pad(txn, 14) +
           pad(P("LastTxnAmount"), 14) + std::to_string(code) + P("PaymentDeadline") + pad(P("Version"), 12);
}

std::string TCreditCardPay::PayTaxCard(const std::string& holderId, const std::string& cardNo,
                                       const std::string& expiry) {
    if (!api_) return {};
    std::string msg;
    // Starts as failed, so a holder mismatch, which never reaches the component's payment call,
    // ends with code 1 and an empty transaction text.
    int code = 1;
    if (holderId != api_->Property("CardIdn")) {
        msg = B5("持卡人 IDN 不符");
    } else {
        api_->SetProperty("CardIdn", holderId);
        api_->SetProperty("CardNo", cardNo);
        api_->SetProperty("ExpiredDate", expiry);
        try {
            api_->PayTaxCard(code);
        } catch (const std::exception& e) {
            // The component receives code by reference and may have changed it before throwing;
            // the reset keeps an exception from passing as a success.
            code = 1;
            ShowMessage(vkr::ExceptionMessage(e));
        }
        msg = CodeText(code);
        ShowMessage(api_->GetMessage(api_->Property("MessageCode")));
    }
    // Code 4 counts like 0: an earlier payment with a matching amount is on record, so the filing
    // can go on with its transaction text.
    if (code == 0 || code == 4) {
        Result = {code, TransactionText(code)};
        PayButtonHidden = true;
        const std::string last(vkr::TrimSpaces(api_->Property("LastTxnAmount")));
        long long paid = 0;
        try {
            // Text that is not a number leaves paid at 0, and PaidAmount is then not set; the
            // payment result itself is unaffected.
            paid = last.empty() ? 0 : std::stoll(last);
        } catch (...) {
        }
        if (paid > 0) PaidAmount = ListMoneyF(vkr::Currency::FromWhole(paid)) + B5("元");
    } else {
        Result = {code, ""};
        // With code 5 a successful card payment is already on record but does not match, so paying
        // again is blocked although no transaction text is returned. Other failures leave the
        // button for another try.
        if (code == 5) PayButtonHidden = true;
    }
    if (vkr::UpperAscii(msg).rfind("HTTP", 0) == 0 && OpenServiceLink(msg)) return {};
    return msg;
}

} // namespace chk
