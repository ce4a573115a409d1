// The payment component stand-in: answers from its script file.

#include "platform/paynode/Paynode.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace vkr::paynode;

class Paynode : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VKR_REGISTRY_DIR", tmp.Sub("reg").c_str(), 1);
        script = tmp.Path() + "/pay.txt";
        setenv("VKR_PAYNODE_SCRIPT", script.c_str(), 1);
        // Entries left by an earlier test could otherwise satisfy a search in this one.
        Journal().clear();
    }
    void TearDown() override { unsetenv("VKR_PAYNODE_SCRIPT"); }
    vkrtest::TempFolder tmp{"paynode"};
    std::string script;
};

TEST_F(Paynode, CodesInTurnAndValuesByName) {
    // The first section ends its lines with CR LF and the second with LF alone, so the comparisons
    // below also show that no CR stays in a value.
    vkrtest::WriteAll(script, "[ICApi]\r\nCode=1,0\r\nTxnNo=T1\r\nRcodeDesc=reason\r\n[CardApi]\nCode=4\n");
    auto ic = CreateICApi();
    ic->SetProperty("TaxAmount", "1200");
    // A value the script does not contain, so a call that never sets code is noticed.
    int code = -9;
    ic->PayTax(code);
    EXPECT_EQ(code, 1);
    ic->PayTax(code);
    EXPECT_EQ(code, 0);
    ic->PayTax(code); // the last code repeats
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ic->Property("TxnNo"), "T1");
    EXPECT_EQ(ic->Property("TaxAmount"), "1200"); // what was set, when the script says nothing
    EXPECT_EQ(ic->RcodeDesc(), "reason");
    auto card = CreateCardApi();
    card->PayTaxCard(code);
    EXPECT_EQ(code, 4);
}

TEST_F(Paynode, MissingClassOrFailingCreation) {
    vkrtest::WriteAll(script, "[ICApi]\nCreate=fail\n[IDApi]\nThrow=boom\n");
    EXPECT_THROW(CreateICApi(), Exception);
    EXPECT_THROW(CreateCardApi(), Exception); // no section
    // Throw, unlike Create=fail, lets the object be made and shows itself only at the payment
    // call.
    auto id = CreateIDApi();
    int code = 0;
    EXPECT_THROW(id->PayTaxID(code), Exception);
    unsetenv("VKR_PAYNODE_SCRIPT");
    EXPECT_THROW(CreateIDApi(), Exception); // no script at all
}

TEST_F(Paynode, CardNumberNeverNotedWhole) {
    vkrtest::WriteAll(script, "[CardApi]\nCode=0\n");
    auto card = CreateCardApi();
    card->SetProperty("CardNo", "4111111111111111");
    card->SetProperty("ExpiredDate", "2703");
    const auto& j = Journal();
    // Only the last four digits may appear. The loop after this looks for the full number in every
    // line, so a leak under another entry fails as well.
    EXPECT_NE(std::find(j.begin(), j.end(), "CardApi.CardNo=****1111"), j.end());
    for (const auto& line : j)
        EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
    // The expiry date is noted as it was set; the masking is for the card number.
    EXPECT_NE(std::find(j.begin(), j.end(), "CardApi.ExpiredDate=2703"), j.end());
}

} // namespace
