#pragma once
// The outside payment component: the chip-card class ICApi, the account-debit
// class IDApi and the credit-card class CardApi, created by class identifier.
//
// The objects take the tax data as named properties, pay with one call that
// answers a result code, and then hand back the transaction values by name.
// On this system no payment is ever made: the one implementation answers
// from a script file of answers named by the setting $VKR_PAYNODE_SCRIPT
// (else the registry value "PaynodeScript" of HKCU Software\Quvo\Vkr).
//
// Script file: sections "[ICApi]", "[IDApi]", "[CardApi]", each with lines
// "name=value" (values taken as bytes, Big5 as the suite's texts):
//   Create=fail         the class cannot be created
//   Code=1,0            the result codes of the successive payment calls (the
//                       last one repeats)
//   Throw=<text>        the payment call raises Exception with the text
//   <property>=<value>  what the getter answers (else the value last set)
// A missing setting or file leaves every class uncreatable.
//
// Every call is noted in a journal held in memory (tests read it); a card
// number is noted only by its last four digits, and no value ever reaches a
// file or a log.
//
// Errors: Create raises Exception "財金繳稅元件初始失敗" (Big5) when the class
// cannot be created; the payment calls raise what the script tells them to.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vkr::paynode {

inline constexpr const char* kCardApiClsid = "{E476CD02-5D61-337D-ACE0-271535527637}";
inline constexpr const char* kICApiClsid = "{E888794C-9771-3278-8748-EA4945272A75}";
inline constexpr const char* kIDApiClsid = "{C1C1CC1D-B33B-315B-B6C6-E7D4488AF599}";

// What every class of the component has: properties set and read by name.
class IPayObject {
public:
    virtual ~IPayObject() = default;
    virtual void SetProperty(const std::string& name, const std::string& value) = 0;
    virtual std::string Property(const std::string& name) const = 0;
};

// Chip financial card.
class ICApi : public virtual IPayObject {
public:
    virtual void LockCard() = 0;
    virtual void UnLockCard() = 0;
    // 0 paid, -1 nothing to pay, 1 failed, 2 cancelled, 3 failed (see RcodeDesc).
    virtual void PayTax(int& code) = 0;
    virtual std::string RcodeDesc() const = 0;
};

// Account debit.
class IDApi : public virtual IPayObject {
public:
    virtual void PayTaxID(int& code) = 0;
    virtual std::string RcodeDesc() const = 0;
};

// Credit card.
class CardApi : public virtual IPayObject {
public:
    // 0 paid, 1 failed, 2 failed between banks, 3 version mismatch, 4 an
    // earlier payment of the same amount, 5 an earlier payment that does not
    // match.
    virtual void PayTaxCard(int& code) = 0;
    // The component's own text of a message code.
    virtual std::string GetMessage(const std::string& messageCode) const = 0;
};

std::unique_ptr<ICApi> CreateICApi();
std::unique_ptr<IDApi> CreateIDApi();
std::unique_ptr<CardApi> CreateCardApi();

// The script file in force ("" when none is set).
std::string ScriptFile();

// The calls made since the journal was last cleared, one line each:
// "<class>.<property>=<value>" for a property set, "<class>.<method>" for a
// call.
std::vector<std::string>& Journal();

} // namespace vkr::paynode
