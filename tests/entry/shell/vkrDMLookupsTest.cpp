/*
 * Drives the data module's lookups against a handful of taxpayers inserted before the module is
 * created: error texts, taxpayer records, branches, code descriptions, tax rates and next numbers.
 * The checks centre on what a caller gets when nothing is found, which differs by function: a null
 * record, the text "null", an empty string or -1. They also hold the lookups to leaving the shared
 * taxpayer table as a screen left it. Period, day and tax rates are global state that the calls
 * read, so tests set them before the call.
 */
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "DmFixture.h"

using dmtest::DataModule;
using dmtest::Exec;
using vkr::B5;

namespace {

std::string FixedToday() {
    return "20240101";
}

class Lookups : public DataModule {
protected:
    void BeforeCreate() override {
        // One head office with two branches that name it in the fifth argument, and a separate
        // taxpayer whose 70-character name is longer than a record keeps.
        AddApplyer("12345675", "A01234567", "1", "1", "", "A", B5("總公司"));
        AddApplyer("22222222", "A01234568", "1", "2", "12345675");
        AddApplyer("33333333", "A01234569", "1", "2", "12345675");
        AddApplyer("44444444", "A01234560", "2", "0", "", "A", std::string(70, 'N'));
    }
};

TEST_F(Lookups, GetErrorOfPresentAndMissingCode) {
    EXPECT_EQ(GetError("ERR2208"), B5("(ERR2208)查無資料！"));
    EXPECT_EQ(GetError("ERR2321"), B5("(ERR2321) \"發票號碼\"需為 8 位數字!"));
    EXPECT_EQ(GetError("ERR7777"), B5("(ERR7777)錯誤代碼尚未建立"));
    // A code with a quote is looked up as a whole value, not as a filter.
    EXPECT_EQ(GetError("ERR'1"), B5("(ERR'1)錯誤代碼尚未建立"));
    EXPECT_EQ(GetError("ERR2*"), B5("(ERR2*)錯誤代碼尚未建立"));
}

TEST_F(Lookups, BanRecordsAreCutAndMissingOnesAreNull) {
    EXPECT_EQ(GetBanRec("99999999"), nullptr);
    auto r = GetBanRec("12345675");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->LOSN, "A01234567");
    EXPECT_EQ(r->PAID_MK, "1");
    EXPECT_EQ(r->Name, B5("總公司"));
    auto n = GetTheBanRec("44444444");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Name.size(), 60u);
    // The lookup closes its helper table again, and GetApplyer answers from a table other than the
    // shared one, so its seek cannot disturb a screen.
    EXPECT_FALSE(dm->tbApplyerBan.Active());
    TTable* t = GetApplyer("00000000");
    EXPECT_TRUE(t->Eof());
    EXPECT_NE(t, &dm->tbApplyer);
}

TEST_F(Lookups, NoLookUpMovesTheCursorOfTheSharedTables) {
    // A screen stands on the last taxpayer of the shared table.
    TTable& shared = dm->tbApplyer;
    shared.Last();
    ASSERT_EQ(shared.FieldByName("BAN")->AsString(), "44444444");
    ASSERT_NE(GetBanRec("12345675"), nullptr);
    EXPECT_EQ(GetChildBan("12345675").size(), 3u);
    EXPECT_FALSE(GetApplyer("22222222")->Eof());
    GetTheBanRec("33333333");
    GetError("ERR2208");
    EXPECT_TRUE(shared.Active());
    EXPECT_FALSE(shared.Filtered());
    EXPECT_EQ(shared.FieldByName("BAN")->AsString(), "44444444");
}

TEST_F(Lookups, BranchesOfAHeadOffice) {
    // A taxpayer without branches yields a list holding just itself; a head office comes first,
    // before its branches.
    EXPECT_EQ(GetChildBan("44444444"), TArrayString{"44444444"});
    EXPECT_EQ(GetChildBan("12345675"), (TArrayString{"12345675", "22222222", "33333333"}));
    // The second list is appended to, not replaced, and receives the branches' codes without the
    // head office's own A01234567.
    TArrayString losn{"keep"};
    auto bans = GetChildBanLosn("12345675", losn);
    EXPECT_EQ(bans.size(), 3u);
    EXPECT_EQ(losn, (TArrayString{"keep", "A01234568", "A01234569"}));
    EXPECT_EQ(GetAllChildBan("12345675").size(), 3u);
    EXPECT_FALSE(dm->tbApplyerBan.Active());
}

TEST_F(Lookups, CodeDescriptionsAndTaxOffices) {
    EXPECT_EQ(GetDESCByID("CT", "E"), B5("高雄市"));
    EXPECT_EQ(GetDESCByID("CT", "Y"), "null");
    EXPECT_EQ(GetRefByID("M1", "1"), "5");
    EXPECT_EQ(GetRefByID("M1", "9"), "null");
    ctx.Today = &FixedToday;
    // The name of an office depends on the period: C01 has its former name up to 10111 and the new
    // one from 10112.
    gDATAYM = "10111";
    EXPECT_EQ(GetDESCByID("OR", "C01"), B5("基隆市稽徵所"));
    gDATAYM = "10112";
    EXPECT_EQ(GetDESCByID("OR", "C01"), B5("基隆分局"));
    EXPECT_EQ(GetDESCByID("OR", "E07"), B5("高雄國稅局所轄稽徵單位(原楠梓加工出口區)"));
    ctx.Today = nullptr;

    // The last argument sets the blanks put between the characters: 0 none, 1 one, 2 two. Letters
    // match in either case, and a code that is not known gives an empty string.
    EXPECT_EQ(FnGetOrgNewNMFrom2013(true, "H", 1), B5("北 區 國 稅 局"));
    EXPECT_EQ(FnGetOrgNewNMFrom2013(false, "A", 0), B5("臺北市國稅局"));
    EXPECT_EQ(FnGetOrgNewNMFrom2013(true, "wqn", 0), B5("WQN資訊中心"));
    EXPECT_EQ(FnGetOrgNewNMFrom2013(true, "Q", 2), B5("南  區  國  稅  局"));
    EXPECT_EQ(FnGetOrgNewNMFrom2013(false, "K", 0), B5("臺灣省中區國稅局"));
    EXPECT_EQ(FnGetOrgNewNMFrom2013(true, "AB", 0), "");
    EXPECT_EQ(FnGetOrgNewNMFrom2013(true, "", 0), "");
}

TEST_F(Lookups, TaxRatesFromTheInstalledCodes) {
    EXPECT_DOUBLE_EQ(gTax[0], 0.05);
    EXPECT_DOUBLE_EQ(gTax[1], 0.25);
    EXPECT_DOUBLE_EQ(gTax[8], 0);
    struct Case {
        const char* type;
        const char* code;
        double rate;
    } cases[] = {
        {"1", "", 0.05}, {"1", " ", 0.05}, {"1", "2", 0.15}, {"1", "8", 0},   {"1", "x", 0.05},
        {"2", "3", 0},   {"3", "", 0},     {"4", "1", -1},   {"4", "", 0.05}, {"1", "12", -1},
    };
    // With type 1, a blank or unknown one-character code falls back to 0.05, while the
    // two-character "12" gives -1.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GetTaxRate(c.type, c.code), c.rate) << c.type << "/" << c.code;
    // SetTaxRate accepts less than GetTaxRate: type 1 with code 8 is 0 there but -1 here.
    EXPECT_DOUBLE_EQ(SetTaxRate("2", "1"), -1);
    EXPECT_DOUBLE_EQ(SetTaxRate("1", "8"), -1);
    EXPECT_DOUBLE_EQ(SetTaxRate("3", ""), 0);
}

TEST_F(Lookups, NextSequenceAndItemNumbers) {
    // The number is the taxpayer's own highest plus one, or "0" without rows: 41 and 7 give 42,
    // and the 99 of another BAN does not count.
    EXPECT_EQ(dm->GetBuySaleNewSeqNo("12345675"), "0");
    Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7) VALUES ('12345675', 41)");
    Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7) VALUES ('12345675', 7)");
    Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7) VALUES ('22222222', 99)");
    EXPECT_EQ(dm->GetBuySaleNewSeqNo("12345675"), "42");
    EXPECT_EQ(dm->GetMotoPrsNewSeqNo("12345675"), "0");
    // Item numbers start at 1, not 0, and the table may be named with or without its extension.
    EXPECT_EQ(dm->GetMaxItemNo("VKRDB1_ZTX_S_AMT.DB"), 1);
    Exec("VKRWIN", "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO) VALUES ('12345675', 5)");
    EXPECT_EQ(dm->GetMaxItemNo("VKRDB1_ZTX_S_AMT"), 6);
    EXPECT_THROW(dm->GetMaxItemNo("VKRDB1_ZTX_S_AMT; DROP TABLE X"), EDatabaseError);
}

TEST_F(Lookups, ValidatorsReachTheModule) {
    ASSERT_EQ(vkr::ValidatorLookups(), dm.get());
    EXPECT_DOUBLE_EQ(vkr::ValidatorLookups()->GetTaxRate("1", ""), 0.05);
    std::string msg;
    vkr::ValidatorLookups()->FnChkPRS_Tax("1050", "", msg, "52");
    EXPECT_FALSE(msg.empty());
}

} // namespace
