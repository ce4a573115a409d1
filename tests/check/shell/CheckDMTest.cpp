// The check program's two look-ups on real tables.

#include "check/shell/CheckDM.h"
#include "CheckFixture.h"

using namespace chktest;

namespace {

class CheckDM : public CheckPeriod {
protected:
    void Return(const std::string& ban, const std::string& tax) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_TAX_RTN (BAN, TOTAL_PAID_MK, DATA_TP, DATA_YYMM_X5, FLG_TAX_S10) "
             "VALUES (:p0, '0', '1', :p1, " +
                 tax + ")",
             {ban, period});
    }
    void PayMode(const std::string& ban, const std::string& mode) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_ATBANKPAY (DATA_YYMM, HSN_CD, BAN, PAY_MODE) VALUES (:p0, 'A', :p1, :p2)",
             {period, ban, mode});
    }
};

TEST_F(CheckDM, BanNameOrEmpty) {
    AddApplyer("12345675", vkr::B5("甲公司"));
    EXPECT_EQ(chk::Get_BAN_NAME("12345675"), vkr::B5("甲公司"));
    EXPECT_EQ(chk::Get_BAN_NAME("04595257"), "");
    // The BAN is a value, not part of the statement.
    EXPECT_EQ(chk::Get_BAN_NAME("' OR '1'='1"), "");
}

TEST_F(CheckDM, OnlineTaxNeedsTaxToPayAndAnOnlineMode) {
    struct Case {
        const char* ban;
        const char* tax;  // nullptr: no return row
        const char* mode; // nullptr: no payment row
        bool online;
    } cases[] = {
        {"10000001", "1200", "R", true},
        {"10000002", "1200", "N", true},
        {"10000003", "1200", "D", true},
        {"10000004", "1200", "C", false},
        {"10000005", "1200", "W", false},
        {"10000006", "0.4", "R", false},
        {"10000007", "-500", "N", false},
        {"10000008", nullptr, "R", false},
        {"10000009", "1200", nullptr, false},
        // Half a dollar rounds away from zero to 1: there is tax to pay.
        {"10000010", "0.5", "D", true},
        {"10000011", "0.49", "D", false},
    };
    for (const Case& c : cases) {
        if (c.tax) Return(c.ban, c.tax);
        if (c.mode) PayMode(c.ban, c.mode);
    }
    for (const Case& c : cases)
        EXPECT_EQ(chk::FnIfUsePaytax(c.ban, period), c.online) << c.ban;
    // Another period has no rows.
    EXPECT_FALSE(chk::FnIfUsePaytax("10000001", "11201"));
}

} // namespace
