// The credit-card payment window's work against the scripted payment
// component.

#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "check/filing/WSCreditCard.h"
#include "platform/core/Big5.h"
#include "platform/paynode/Paynode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using chk::TCreditCardPay;
using vkr::B5;

// Each test writes its payment script first, then runs CreateCardApi, InitCreditCard and
// PayTaxCard in that order, and checks the returned text, the stored result and the journal of
// component calls.
class CreditCard : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VKR_REGISTRY_DIR", tmp.Sub("reg").c_str(), 1);
        script = tmp.Path() + "/pay.txt";
        setenv("VKR_PAYNODE_SCRIPT", script.c_str(), 1);
        // The journal is shared by the whole process, so calls recorded by an earlier test would
        // otherwise satisfy Called in this one.
        vkr::paynode::Journal().clear();
        init.PaymentType = "15252";
        init.TaxMonth = "202403";
        init.PaymentDeadline = "1130420";
        init.CityID = "A";
        init.OrgID = "05";
        init.IdnBan = "12345675";
        init.TaxNo = "011100001";
        init.TaxAmount = "1200";
        init.CardIdn = "A123456789";
    }
    void TearDown() override { unsetenv("VKR_PAYNODE_SCRIPT"); }
    // The whole entry has to match, value included: "CardApi.ExpiredDate=2703" is found only if
    // exactly that was recorded, not a call that merely begins the same way.
    bool Called(const std::string& call) const {
        const auto& j = vkr::paynode::Journal();
        return std::find(j.begin(), j.end(), call) != j.end();
    }
    vkrtest::TempFolder tmp{"card"};
    vkrtest::ScriptedInteraction ui;
    std::string script;
    chk::TCreditCardInit init;
};

TEST_F(CreditCard, PaidTextWithEarlierAmountAndLastStan) {
    // The all-zero Stan and the TxnAmount of -1 stand beside usable LastStan and LastTxnAmount
    // values, so the result text shows which of them is taken.
    vkrtest::WriteAll(script, "[CardApi]\nCode=4\nTxnNo=N1\nStan=0000000000\nLastStan=S2\nTxnAmount=-1\n"
                              "LastTxnAmount=1200\nVersion=9\nMessageCode=M1\nMessageM1=component says\n");
    TCreditCardPay pay;
    ASSERT_TRUE(pay.CreateCardApi());
    pay.InitCreditCard(init);
    // Expiry takes the year before the month: "27" and "03" become "2703", the form the journal
    // shows reaching the component.
    const std::string msg =
        pay.PayTaxCard("A123456789", "4111111111111111", TCreditCardPay::Expiry("27", "03"));
    EXPECT_EQ(msg, B5("已有信用卡交易成功記錄，金額相符，請繼續進行上傳申報。"));
    // MessageCode M1 selects the MessageM1 text. Comparing the whole list also fails the test if a
    // second box appears.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"component says"});
    EXPECT_TRUE(Called("CardApi.ExpiredDate=2703"));
    EXPECT_EQ(pay.Result.Code, 4);
    // The fields are joined by position, without separators, so the padding counts. "S2" appears
    // where the zero Stan is not used, the BAN is right-aligned to 10 places, and the three
    // amounts fill 14 places each: 1200, 0 and 1200, with no trace of the scripted -1.
    EXPECT_EQ(pay.Result.Text, "N1"
                               "15252"
                               "S2"
                               "202403"
                               "011100001"
                               "A"
                               "05"
                               "  "
                               "  12345675" +
                                   std::string(10, ' ') + "1200" + std::string(13, ' ') + "0" +
                                   std::string(10, ' ') + "1200" + "4" + "1130420" + std::string(11, ' ') +
                                   "9");
    EXPECT_TRUE(pay.PayButtonHidden);
    EXPECT_EQ(pay.PaidAmount, "1,200" + B5("元"));
}

TEST_F(CreditCard, HolderMustBeTheOneFound) {
    // Code 0 would let the payment succeed, so the refusal below can only come from comparing the
    // holder with init.CardIdn.
    vkrtest::WriteAll(script, "[CardApi]\nCode=0\n");
    TCreditCardPay pay;
    ASSERT_TRUE(pay.CreateCardApi());
    pay.InitCreditCard(init);
    EXPECT_EQ(pay.PayTaxCard("B987654321", "4111111111111111", "2703"), B5("持卡人 IDN 不符"));
    EXPECT_FALSE(Called("CardApi.PayTaxCard"));
    // A refusal before payment still leaves code 1, with an empty text.
    EXPECT_EQ(pay.Result.Code, 1);
    EXPECT_TRUE(pay.Result.Text.empty());
    EXPECT_FALSE(pay.PayButtonHidden);
}

TEST_F(CreditCard, CodesAndTheirTexts) {
    struct Case {
        int code;
        std::string text;
        bool hidden;
    } cases[] = {
        {1, B5("交易失敗。"), false},
        {2, B5("跨行金流交易失敗。"), false},
        {3, B5("繳稅元件版本不符，請關閉程式，更新版本後，再行繳稅申報。"), false},
        {5, B5("已有信用卡交易成功記錄，但卡號或金額不符，請選擇公庫繳納方式進行申報。"), true},
        {8, B5("非預期錯誤訊息。"), false},
    };
    // A new script and a new object for each case keep one code's result and button state out of
    // the next.
    for (const Case& c : cases) {
        vkrtest::WriteAll(script, "[CardApi]\nCode=" + std::to_string(c.code) + "\n");
        TCreditCardPay pay;
        ASSERT_TRUE(pay.CreateCardApi());
        pay.InitCreditCard(init);
        EXPECT_EQ(pay.PayTaxCard("A123456789", "4111", "2703"), c.text);
        EXPECT_EQ(pay.Result.Code, c.code);
        EXPECT_TRUE(pay.Result.Text.empty());
        EXPECT_EQ(pay.PayButtonHidden, c.hidden);
    }
    // A new attempt after a failed one pays again and replaces the result.
    vkrtest::WriteAll(script, "[CardApi]\nCode=1,0\n");
    // The script's codes are used one per attempt: the first payment gets 1 and fails, the second
    // gets 0 and fills the text.
    TCreditCardPay pay;
    ASSERT_TRUE(pay.CreateCardApi());
    pay.InitCreditCard(init);
    pay.PayTaxCard("A123456789", "4111", "2703");
    pay.PayTaxCard("A123456789", "4111", "2703");
    EXPECT_EQ(pay.Result.Code, 0);
    EXPECT_FALSE(pay.Result.Text.empty());
}

TEST_F(CreditCard, ComponentMissingAndYearList) {
    vkrtest::WriteAll(script, "[CardApi]\nCreate=fail\n");
    TCreditCardPay pay;
    EXPECT_FALSE(pay.CreateCardApi());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("財金繳稅元件初始失敗")});
    // Paying without a component returns an empty message and leaves the result text empty.
    EXPECT_TRUE(pay.PayTaxCard("A123456789", "4111", "2703").empty());
    EXPECT_TRUE(pay.Result.Text.empty());
    const auto years = TCreditCardPay::YearList(2025);
    // The list runs from the given year through 20 years later, both included, hence 21 entries.
    ASSERT_EQ(years.size(), 21u);
    EXPECT_EQ(years.front(), "25");
    EXPECT_EQ(years.back(), "45");
    // Only the last two digits are kept, so the list passes the century: 2095 + 20 = 2115 gives
    // "15".
    EXPECT_EQ(TCreditCardPay::YearList(2095).back(), "15");
}

} // namespace
