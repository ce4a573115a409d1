#pragma once
// What the credit-card payment window does, without the window: it hands
// the tax data to the payment component's credit-card class, checks the
// card holder, pays and builds the window's result (the payment code, or
// the credit-card transaction text after codes 0 and 4).
//
// The card number goes to the component and nowhere else: it is never
// shown, logged or written.
//
// Errors: none raised; a component that cannot be created leaves the
// window's result empty after its message.

#include "check/filing/FilingHooks.h"

#include <memory>
#include <string>
#include <vector>

namespace vkr::paynode {
class CardApi;
}

namespace chk {

class TCreditCardPay {
public:
    TCreditCardPay();
    ~TCreditCardPay();

    // Creates the component; false after "財金繳稅元件初始失敗".
    bool CreateCardApi();
    void DestroyCardApi();
    bool HasApi() const { return api_ != nullptr; }

    // Hands the data to the component in its order.
    void InitCreditCard(const TCreditCardInit& init);
    // "確定": pays with the typed holder ID, card number and expiry "yymm";
    // answers the text for the window's message line ("" when it was
    // opened as a link or there is none).
    std::string PayTaxCard(const std::string& holderId, const std::string& cardNo, const std::string& expiry);

    TCreditCardResult Result;
    bool PayButtonHidden = false; // "確定" hidden, "取消" becomes "關閉"
    std::string PaidAmount;       // shown after "已繳納稅額：" when not empty
    TCreditCardInit Init;

    // The text of a payment code.
    static std::string CodeText(int code);
    // The two-digit years of the list: this year and the next 20.
    static std::vector<std::string> YearList(int year);
    // The expiry handed to the component: year then month, two digits each.
    static std::string Expiry(const std::string& year2, const std::string& month2);
    // The credit-card transaction text of the component's values.
    std::string TransactionText(int code) const;

private:
    std::unique_ptr<vkr::paynode::CardApi> api_;
};

} // namespace chk
