// Statistics sums, the return vector computed from a small period, the head
// office's cross-checks and the year-end adjustment figures, on real
// database files.
#include "DmFixture.h"

#include "Comm/VKRU202.h"
#include "entry/shell/vkrDMStat.h"

#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "ScriptedInteraction.h"
#include "components/services/InfoCenter.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

using dmtest::Exec;
using ::testing::ElementsAre;
using vkr::B5;

namespace {

// The head office and its branch once HeadOfficeFilingBranches has registered them; tests that
// skip that step use them as plain BANs.
const std::string H = "12345675", BR = "23456781";

// Adds the statistics table and the return rules to the module fixture. Tax rates and vbTotPaidMK
// are globals that tests change, so both are put back after each test.
class Stat : public dmtest::DataModule {
protected:
    void SetUp() override {
        dmtest::DataModule::SetUp();
        Exec("VKRWIN", "CREATE TABLE VKRDB2_STAT (BAN Char(8), DATA_YYMM_X5 Char(5), FORMAT_CD Char(2),"
                       " LEVY_TP Char(1), CREDIT_DED_CD Char(1), SP_TAX_RATE Char(1), INCLUDE_TAX Char(1),"
                       " PCTS_MODE Char(1), P_S_ITEM_NUMS Char(8), TXL_S_AMT Numeric, TXL_TAX Numeric,"
                       " ZTX_AMT Numeric, XMP_AMT Numeric, REFUND_TOTAL Numeric)");
        // Connects the rules behind GetStat to a statistics source. TearDown clears the pointer
        // before the base class takes its own set-up down.
        vkr::InstallReturnRuleSource();
        // Saved before the two assignments below, so TearDown restores the rates that were there
        // before this fixture changed them.
        savedTax = gTax;
        gTax[0] = 0.05;
        gTax[5] = 0.05;
        vbTotPaidMK = false;
    }
    void TearDown() override {
        ctx.ReturnRules = nullptr;
        vbTotPaidMK = false;
        gTax = savedTax;
        dmtest::DataModule::TearDown();
    }

    // Tests fill this by position, so the order of the members is part of every call. The voucher
    // count stands last because nearly all rows leave it at "1".
    struct Row {
        std::string ban, format, levy = "", dedu = "", sp = "", pcts = "";
        double samt = 0, tax = 0, zamt = 0, xamt = 0, reamt = 0;
        std::string nums = "1";
    };
    // Stores the row under the period that gDATAYM holds at the time of the call, so a test that
    // changes the period must do so before adding rows.
    void Add(const Row& r) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB2_STAT (BAN, DATA_YYMM_X5, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, "
             "PCTS_MODE,"
             " P_S_ITEM_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT, REFUND_TOTAL)"
             " VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12)",
             {r.ban, gDATAYM, r.format, r.levy, r.dedu, r.sp, r.pcts, r.nums, vkr::FloatText15(r.samt),
              vkr::FloatText15(r.tax), vkr::FloatText15(r.zamt), vkr::FloatText15(r.xamt),
              vkr::FloatText15(r.reamt)});
    }
    // The cross-checks need both parts: a branch that names H as its head office, and the mark 'Y'
    // on H. Setting the mark to 'N' later turns the zero-rate check off.
    void HeadOfficeFilingBranches() {
        AddApplyer(H, "111111111", "1", "1");
        AddApplyer(BR, "222222222", "1", "2", H);
        Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET PS_TO_HEAD_MK = 'Y' WHERE BAN = :p0", {H});
    }

    // A head office's period: sales of every kind, purchases with a
    // non-deductible and an exempt voucher, customs certificates, a court
    // auction and tourist refunds.
    void HeadOfficePeriod() {
        Add({H, "31", "1", "", "", "", 100000, 5000});
        Add({H, "31", "2", "", "", "1", 0, 0, 20000});
        Add({H, "31", "2", "", "", "2", 0, 0, 5000});
        Add({H, "35", "1", "", "", "", 10000, 500});
        Add({H, "32", "1", "", "", "", 21000, 1050});
        Add({H, "36", "3", "", "", "", 0, 0, 0, 3000});
        Add({H, "33", "1", "", "", "", 2000, 100});
        Add({H, "34", "2", "", "", "", 0, 0, 1000});
        Add({H, "21", "1", "1", "", "", 40000, 2000});
        Add({H, "26", "1", "1", "", "", 1000, 50});
        Add({H, "25", "1", "2", "", "", 30000, 1500});
        Add({H, "22", "1", "1", "", "", 500, 25});
        Add({H, "23", "1", "1", "", "", 2000, 100});
        Add({H, "28", "1", "1", "", "", 8000, 400});
        Add({H, "21", "1", "3", "", "", 600, 30});
        Add({H, "22", "3", "1", "", "", 0, 0, 0, 700});
        Add({H, "28", "3", "1", "", "", 0, 0, 0, 250});
        Add({H, "AU", "1", "1", "", "", 900, 45});
        Add({H, "98", "1", "", "", "", 0, 0, 0, 0, 60});
    }
    // Uses at(), so a return vector that is too short throws and fails the test instead of reading
    // past its end.
    static std::int64_t At(const TRtn& v, int n) { return v.at(static_cast<size_t>(n)); }

    std::array<double, 10> savedTax{};
};

// The six results are voucher count, amount, tax, zero-rate amount, exempt amount and refunds. For
// format 31 that is 3 + 1 = 4 vouchers, 100.7 cut to 100, 5.2 cut to 5, and 40 at zero rate.
TEST_F(Stat, OpenStatSumsFormatsWithTheGivenFiltersOnly) {
    Add({H, "31", "1", "", "", "", 100.7, 5.2, 0, 0, 0, "3"});
    Add({H, "31", "2", "", "", "1", 0, 0, 40});
    Add({H, "35", "1", "", "", "", 10, 1});
    Add({H, "37", "1", "", "1", "", 1000, 250});
    Add({H, "37", "3", "", "", "", 0, 0, 0, 70});
    Add({BR, "31", "1", "", "", "", 9999, 9});
    const std::string one = "\"" + H + "\"";
    // Sums are cut to whole dollars.
    EXPECT_THAT(OpenStat(one, "31", "", "", "", "", "", "", "", false), ElementsAre(4, 100, 5, 40, 0, 0));
    // Several formats are added before the cut: 100.7 + 10 = 110.7 becomes 110. Levy type 1 leaves
    // out the zero-rate row, which would otherwise add 40 and one more voucher.
    EXPECT_THAT(OpenStat(one, "31", "35", "", "", "1", "", "", "", false), ElementsAre(4, 110, 6, 0, 0, 0));
    EXPECT_THAT(OpenStat(one, "31", "", "", "", "", "", "", "1", true), ElementsAre(1, 0, 0, 40, 0, 0));
    // A blank special rate selects the rows without one.
    EXPECT_THAT(OpenStat(one, "37", "", "", "", "", "", " ", "", false), ElementsAre(1, 0, 0, 0, 70, 0));
    // Unlike a lone blank, a blank followed by a code selects that code: the row of 1000 is found
    // and the exempt 70 without a code is not.
    EXPECT_THAT(OpenStat(one, "37", "", "", "", "", "", " 1", "", false), ElementsAre(1, 1000, 250, 0, 0, 0));
    // Empty codes match nothing; a quoted blank BAN matches nothing.
    EXPECT_THAT(OpenStat(one, "", "", "", "", "", "", "", "", false), ElementsAre(0, 0, 0, 0, 0, 0));
    // Both BANs fall in one query here, so the cut comes after the sum: 100.7 + 9999 = 10099.7
    // gives 10099, and tax 5.2 + 9 gives 14.
    EXPECT_THAT(OpenStat(one + ",\"" + BR + "\",\" \"", "31", "", "", "", "1", "", "", "", false),
                ElementsAre(4, 10099, 14, 0, 0, 0));
}

TEST_F(Stat, BanListsLongerThanAGroupAreSummedInPieces) {
    TArrayString bans;
    std::string list;
    // Enough BANs to need more than one query, with data only on the first and the last. Summed in
    // one go, 10.6 + 20.7 would be cut to 31, so the expected 30 shows that the list was split.
    for (int i = 0; i < 401; ++i) {
        bans.push_back(std::to_string(10000000 + i));
        list += (i ? ",\"" : "\"") + bans.back() + "\"";
    }
    Add({bans.front(), "31", "1", "", "", "", 10.6, 1});
    Add({bans.back(), "31", "1", "", "", "", 20.7, 2});
    // Each piece's sum is cut on its own: 10 + 20.
    EXPECT_THAT(OpenStat(list, "31", "", "", "", "", "", "", "", true), ElementsAre(2, 30, 3, 0, 0, 0));
    // The only row in this range belongs to the last BAN, so the answer depends on the final piece
    // being searched too. Dropping that BAN turns it to false, as does an empty list.
    EXPECT_TRUE(HaveStat(TArrayString(bans.begin() + 1, bans.end())));
    EXPECT_FALSE(HaveStat(TArrayString(bans.begin() + 1, bans.end() - 1)));
    EXPECT_FALSE(HaveStat({}));
    EXPECT_TRUE(hasStat(bans.front()));
    EXPECT_FALSE(hasStat(bans[1]));
}

TEST_F(Stat, GetStatOf401FromOneTaxpayer) {
    HeadOfficePeriod();
    Add({BR, "31", "1", "", "", "", 777, 7}); // not part of a single return
    // The last argument is false for a single return, so the second BAN in the list adds nothing:
    // box 1 stays at 100000 instead of 100777.
    TRtn v = GetStat(1, {H, BR}, false);
    ASSERT_EQ(v.size(), 118u);
    // The index is the box number. Box 21 is 100000 + 10000 + 21000 - 2000 = 129000. Box 48 is the
    // deductible 48400 plus the non-deductible 630 with its tax and the exempt 700. The ratio 3000
    // / 156000 is cut to 1 %, so box 51 is 3920 x 99 % = 3880.8, rounded to 3881. With refunds of
    // 60 that makes 3941 in box 110, and 6450 - 3941 leaves 2509 in box 111.
    const std::pair<int, std::int64_t> want[] = {
        {1, 100000}, {2, 5000},    {3, 0},       {4, 0},      {5, 10000},  {6, 500},    {7, 20000},
        {9, 21000},  {10, 1050},   {11, 0},      {15, 5000},  {16, 3000},  {17, 2000},  {18, 100},
        {19, 1000},  {20, 0},      {21, 129000}, {22, 6450},  {23, 24000}, {24, 3000},  {25, 156000},
        {28, 41000}, {29, 2050},   {34, 30000},  {35, 1500},  {36, 1400},  {37, 70},    {40, 2000},
        {41, 100},   {44, 48400},  {45, 2420},   {46, 30000}, {47, 1500},  {48, 49730}, {49, 30000},
        {50, 1},     {51, 3881},   {73, 250},    {78, 8000},  {79, 400},   {101, 6450}, {106, 0},
        {107, 3881}, {109, 60},    {110, 3941},  {111, 2509}, {112, 0},    {113, 0},    {114, 0},
        {115, 0},    {117, 79080}, {0, 0}};
    for (auto [n, value] : want)
        EXPECT_EQ(At(v, n), value) << "box " << n;
}

TEST_F(Stat, GetStatOfAConsolidated403PassesTheRules) {
    HeadOfficeFilingBranches();
    HeadOfficePeriod();
    Add({BR, "21", "1", "2", "", "", 200000, 10000});
    Add({BR, "AU", "1", "2", "", "", 100, 5});
    Add({BR, "98", "1", "", "", "", 0, 0, 0, 0, 40});
    // Marks the consolidated filing before the rules run, since checks on the return read this
    // global as well as their arguments.
    vbTotPaidMK = true;
    TRtn v = GetStat(3, {H, BR}, true);
    // The branch's rows join the head office's: input tax is 2420 + 11505 = 13925, of which 99 %
    // rounds to 13786, and refunds are 60 + 40. The credit 13886 - 6450 = 7436 lies under the
    // limit of 24000 x 5 % + 11505 = 12705, so all of it is refunded and box 115 is 0.
    const std::pair<int, std::int64_t> want[] = {{30, 200000}, {31, 10000},  {38, 100},    {39, 5},
                                                 {46, 230100}, {47, 11505},  {50, 1},      {51, 13786},
                                                 {106, 6450},  {109, 100},   {110, 13886}, {111, 0},
                                                 {112, 7436},  {113, 12705}, {114, 7436},  {115, 0}};
    for (auto [n, value] : want)
        EXPECT_EQ(At(v, n), value) << "box " << n;
    // A list holding just 0 is the answer when no rule objects. The empty asked list shows that
    // the user was not questioned either.
    EXPECT_THAT(CheckTaxRtnDatas(H, 3, 0, v, true, true, true), ElementsAre(0));
    EXPECT_TRUE(asked.empty());
}

TEST_F(Stat, GetStatOf404TakesTheRefundLimitAtItsOwnRate) {
    // Special-rate sales of codes 1 and 6, exempt special-tax income, a
    // special-tax return, zero-rate special-tax sales, and input tax above the
    // special tax.
    Add({H, "37", "1", "", "1", "", 1000, 250});
    Add({H, "37", "1", "", "6", "", 2000, 100});
    Add({H, "37", "3", "", "", "", 0, 0, 0, 300});
    Add({H, "38", "1", "", "1", "", 100, 25});
    Add({H, "37", "2", "", "", "", 0, 0, 400});
    Add({H, "25", "1", "2", "", "", 10000, 500});
    Add({H, "21", "1", "1", "", "", 200000, 10000});
    // At the general 5 % the limit would be 20 + 500 = 520. The expected 540 can only come from
    // this entry.
    gTax[5] = 0.1; // differs from the general rate on purpose
    TRtn v = GetStat(4, {H}, false);
    // Ratio 3200 / 3600 = 88 %; box 51 = 10,500 x 12 %; credit 1,260 - 325,
    // refunded up to 10 % of 400 plus 500.
    const std::pair<int, std::int64_t> want[] = {
        {52, 1000}, {53, 250},  {84, 2000}, {85, 100},  {62, 300},  {63, 100},   {64, 25},
        {65, 3200}, {66, 325},  {3, 400},   {23, 400},  {25, 3600}, {45, 10000}, {46, 10000},
        {47, 500},  {50, 88},   {51, 1260}, {104, 325}, {106, 325}, {110, 1260}, {111, 0},
        {112, 935}, {113, 540}, {114, 540}, {115, 395}};
    for (auto [n, value] : want)
        EXPECT_EQ(At(v, n), value) << "box " << n;
}

TEST_F(Stat, GetStatLetsAFailingStatisticsQueryReachTheForm) {
    Exec("VKRWIN", "DROP TABLE VKRDB2_STAT");
    // A return must not be filled with zeros because its figures could not be read, so the
    // database error has to pass through GetStat.
    EXPECT_ANY_THROW(GetStat(1, {H}, false));
}

TEST_F(Stat, PdAddAMTByT09AddsEachQuotedBan) {
    Add({H, "AU", "1", "1", "", "", 900, 45});
    Add({BR, "AU", "1", "2", "", "", 100, 5});
    // The return forms pass the BANs in single quotes, the return rules in
    // double quotes; a bare or half-quoted BAN is not a BAN of the list.
    for (const std::string q : {"'", "\""}) {
        TRtn v(118, 0);
        // Shows that amounts are added to what the box already holds: 1 + 900 = 901. Deduction
        // code 1 goes to boxes 36 and 37, code 2 to boxes 38 and 39, and the quoted blank is
        // passed over.
        v[36] = 1;
        PdAddAMTByT09(v, q + H + q + "," + q + BR + q + "," + q + " " + q, true);
        EXPECT_EQ(v[36], 901) << q;
        EXPECT_EQ(v[37], 45) << q;
        EXPECT_EQ(v[38], 100) << q;
        EXPECT_EQ(v[39], 5) << q;
    }
    TRtn mixed(118, 0);
    // One BAN opens with a single quote and closes with a double one, the other has no quotes, so
    // neither is counted.
    PdAddAMTByT09(mixed, "'" + H + "\"," + H, true);
    EXPECT_EQ(mixed[36], 0);
    // An empty vector is left empty; the boxes are neither created nor written to.
    TRtn empty;
    PdAddAMTByT09(empty, "\"" + H + "\"", false);
    EXPECT_TRUE(empty.empty());
}

TEST_F(Stat, ZeroRateCrossCheckOnlyForHeadOfficesFilingTheirBranches) {
    AddApplyer("34567898", "333333333", "1", "0");
    Add({"34567898", "31", "2", "", "", "1", 0, 0, 500});
    // True means a mismatch. This taxpayer files alone, so even 1 against a stored 500 is not
    // reported.
    EXPECT_FALSE(check202StatZTX_AMT("34567898", "1", 1));

    HeadOfficeFilingBranches();
    Add({H, "31", "2", "", "", "1", 0, 0, 500});
    Add({H, "ZT", "2", "", "", "1", 0, 0, 999}); // left out of the sums
    Add({BR, "35", "2", "", "", "1", 0, 0, 300});
    // Without the consolidated mark only the head office's 500 counts. With it the branch's 300 is
    // added, so 800 becomes the matching amount.
    EXPECT_FALSE(check202StatZTX_AMT(H, "1", 500));
    EXPECT_TRUE(check202StatZTX_AMT(H, "1", 800));
    vbTotPaidMK = true;
    EXPECT_TRUE(check202StatZTX_AMT(H, "1", 500));
    EXPECT_FALSE(check202StatZTX_AMT(H, "1", 800));
    // No row carries the mode "2", so its sum is 0 and an amount of 1 is a mismatch, not a case to
    // skip.
    EXPECT_TRUE(check202StatZTX_AMT(H, "2", 1));

    Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET PS_TO_HEAD_MK = 'N' WHERE BAN = :p0", {H});
    EXPECT_FALSE(check202StatZTX_AMT(H, "1", 1));
}

TEST_F(Stat, TouristRefundsOfAnyBranchGroupCount) {
    AddApplyer(H, "111111111", "1", "1");
    // 150 branches: the BAN list runs in two groups; the refunds lie in the first.
    for (int i = 0; i < 150; ++i)
        AddApplyer(std::to_string(20000000 + i), "", "1", "2", H);
    Add({"20000005", "98", "1", "", "", "", 0, 0, 0, 0, 500});
    // A box of 100 below the branches' refunds of 500 answers 1. Because the paying branch is in
    // the first group, a later group without refunds must not overwrite that result.
    EXPECT_EQ(Check109_SH_REF(H, 100), 1);
    EXPECT_EQ(Check109_SH_REF(H, 500), 0);

    AddApplyer("34567898", "333333333", "1", "0");
    // A taxpayer on its own has no refunds stored, so -1 differs and gives 2 instead of the head
    // office's 1. Once vbTotPaidMK is set the same call answers 0.
    EXPECT_EQ(Check109_SH_REF("34567898", -1), 2);
    EXPECT_EQ(Check109_SH_REF("34567898", 0), 0);
    vbTotPaidMK = true;
    EXPECT_EQ(Check109_SH_REF("34567898", -1), 0);
}

TEST_F(Stat, Boxes105And109AgainstAdjustmentAndRefunds) {
    TBanRec single;
    single.BAN = H;
    single.PAID_MK = "0";
    // The arguments after the record are box 105, box 109 and the adjustment tax. An empty string
    // means that the boxes agree; otherwise each message starts with its own line break, so
    // several can be joined.
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(single, 100, 0, 100), "");
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(single, 90, 0, 100),
              "\r\n" + B5("[105欄]金額(90)應與稅額調整表之調整稅額值( 100 )相同！"));

    Add({H, "98", "1", "", "", "", 0, 0, 0, 0, 60});
    // The amount keeps its sign in the comparison but loses it in the text, which is why the
    // message shows 60 twice.
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(single, 0, -60, 0),
              "\r\n" + B5("[109欄]金額(60)應與外籍旅客申報金額( 60 )相同！"));
    // A negative adjustment is refunded in box 109 beside the tourist refunds.
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(single, 0, 90, -30), "");
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(single, 5, 80, -30),
              "\r\n" + B5("[105欄]金額應為零！") + "\r\n" +
                  B5("[109欄]金額(80)應為外籍旅客申報金額( 60 )與稅額調整表之調整稅額值( 30 )之加總！"));

    // A branch with mark 2 is not checked at all: the same wrong figures as above give no message.
    TBanRec branch = single;
    branch.PAID_MK = "2";
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(branch, 5, 80, -30), "");
    // A head office's own consolidated return leaves box 109 alone.
    TBanRec head = single;
    head.PAID_MK = "1";
    vbTotPaidMK = true;
    EXPECT_EQ(Check109And105WithAdjuTaxAndRefundTotal(head, 5, 80, -30), "\r\n" + B5("[105欄]金額應為零！"));
}

// --- year-end adjustment ------------------------------------------------------------------

class Adjustment : public Stat {
protected:
    // Inserts one month's row of the adjustment table. The mark "0" or "1" chooses between the
    // direct deduction and the ratio method, which share this table. Amount columns are given by
    // name; columns not named stay unset.
    void AddAdju(const std::string& yr, const std::string& mm, const std::string& dcrd,
                 std::vector<std::pair<std::string, double>> amounts, const std::string& bgYr = "113",
                 const std::string& bgMm = "01", const std::string& begin = "1130101") {
        std::string cols = "BAN, DATA_YR, DATA_MM, DCRD_MK, DATA_BG_YR, DATA_BG_MM, BEGIN_DATE";
        std::string vals = ":p0, :p1, :p2, :p3, :p4, :p5, :p6";
        std::vector<std::string> args{H, yr, mm, dcrd, bgYr, bgMm, begin};
        for (auto& [col, v] : amounts) {
            cols += ", " + col;
            // The placeholder is numbered before its value is pushed, so the first amount becomes
            // :p7, right after the fixed :p0 to :p6.
            vals += ", :p" + std::to_string(args.size());
            args.push_back(vkr::FloatText15(v));
        }
        Exec("VKRWIN", "INSERT INTO VKRDB1_ADJU_TAX (" + cols + ") VALUES (" + vals + ")", args);
    }
    // Counts the rows of both methods and all years, so a deletion that reaches too far shows up
    // in the number.
    std::int64_t Rows() {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_ADJU_TAX");
        q.Open();
        return q.FieldByName("N")->AsInteger();
    }
};

TEST_F(Adjustment, DirectDeductionTableSums) {
    AddAdju("113", "01", "0",
            {{"TXL_S_AMT", 600},
             {"XMP_S_AMT", 100},
             {"PT_CRD_PURCHS", 200},
             {"MJTXL_PT_CRD", 100},
             {"SJXMP_FAX", 50},
             {"BUY_SRV_AMT", 1000}});
    // A second month with other columns filled: months are added column by column, such as 600 +
    // 400 = 1000, and a column missing in one month counts as nothing.
    AddAdju("113", "02", "0",
            {{"TXL_S_AMT", 400},
             {"XMP_S_AMT", 150},
             {"PT_CRD_PURCHS", 100},
             {"SJXMP_BUY_SRV_TAX", 10},
             {"BUY_SRV_PYBL_TAX", 5}});
    AddAdju("113", "03", "1", {{"TXL_S_AMT", 99999}}); // the other table
    auto a = GetAdjuTaxA(H);
    ASSERT_TRUE(a);
    const std::vector<std::string> got{a->sA, a->sB, a->sC, a->sD, a->sE, a->sF, a->sG, a->sH, a->sI, a->sJ};
    EXPECT_THAT(got, ElementsAre("1000", "0", "250", "0", "300", "100", "50", "10", "1000", "5"));
    // Ratio 250 / 1250 = 20 %; 300 - (80 % of 50 + 100) + (20 % of 1000 x 5 % + 10) - 5.
    EXPECT_EQ(a->sNoCreditRate, "20");
    EXPECT_EQ(a->sAdjTax, "175");
}

TEST_F(Adjustment, RatioMethodTableSumsAndEmptyTables) {
    // The ratio is 250 / (800 + 200 + 250) = 20 %. The adjustment is 500 less 80 % of 1000, which
    // is -300, so the result can be negative.
    AddAdju("113", "01", "1",
            {{"TXL_S_AMT", 800},
             {"ZTX_S_AMT", 200},
             {"XMP_S_AMT", 250},
             {"RATIO_CRD_PURCHS", 1000},
             {"PT_CRD_PURCHS", 500}});
    auto b = GetAdjuTaxB(H);
    EXPECT_EQ(b->sA, "800");
    EXPECT_EQ(b->sB, "200");
    EXPECT_EQ(b->sC, "250");
    EXPECT_EQ(b->sE, "1000");
    EXPECT_EQ(b->sF, "500");
    EXPECT_EQ(b->sNoCreditRate, "20");
    EXPECT_EQ(b->sAdjTax, "-300");

    // A taxpayer without rows still gets a result, with "0" in its fields, so callers need not
    // test for blanks and the ratio does not divide by zero.
    auto none = GetAdjuTaxA(BR);
    for (const std::string* f : {&none->sA, &none->sE, &none->sJ, &none->sNoCreditRate, &none->sAdjTax})
        EXPECT_EQ(*f, "0");
    auto noneB = GetAdjuTaxB(BR);
    EXPECT_EQ(noneB->sAdjTax, "0");
    EXPECT_EQ(noneB->sH, "0");
}

TEST(AdjustedTax, FormulasAndBadRatios) {
    EXPECT_DOUBLE_EQ(FnGetAdjTax_B("20", 1000, 500, 0, 0), -300);
    EXPECT_DOUBLE_EQ(FnGetAdjTax_B("50", 1000, 0, 101, 0), -450); // -500 + 50.5 rounds away from zero
    EXPECT_DOUBLE_EQ(FnGetAdjTax_A("20", 300, 100, 50, 10, 1000, 5), 175);
    // At ratio 0 the whole 50 is deducted and the share of the 1000 drops out: 300 - (50 + 100) +
    // 10 - 5 = 155.
    EXPECT_DOUBLE_EQ(FnGetAdjTax_A("0", 300, 100, 50, 10, 1000, 5), 155);
    // A ratio that is blank or not a number yields 0 for the whole formula instead of raising.
    for (const char* bad : {"", "  ", "2x"}) {
        EXPECT_DOUBLE_EQ(FnGetAdjTax_A(bad, 300, 100, 50, 10, 1000, 5), 0) << bad;
        EXPECT_DOUBLE_EQ(FnGetAdjTax_B(bad, 1000, 500, 0, 0), 0) << bad;
    }
}

TEST_F(Adjustment, PeriodBeginUpkeep) {
    AddAdju("112", "12", "0", {});
    AddAdju("113", "01", "0", {});
    AddAdju("113", "02", "0", {});
    AddAdju("113", "03", "0", {});
    AddAdju("111", "01", "0", {}); // outside the two years
    AddAdju("113", "04", "1", {}); // the other table

    // Two rows lie before 11302 in the current and the preceding year, 11212 and 11301. One
    // earlier row is not enough to ask for a deletion; it takes more than one.
    EXPECT_TRUE(FnIfNeedDelOtherData(H, "0", "11302", "113"));
    EXPECT_FALSE(FnIfNeedDelOtherData(H, "0", "11301", "113")); // exactly one earlier row
    // Removes 11212 and 11301 and leaves four of the six rows. The row of 111 and the one of the
    // ratio method stay, since year and mark both limit the deletion.
    PdDelOtherData(H, "0", "11302", "113");
    EXPECT_EQ(Rows(), 4);
    EXPECT_FALSE(FnIfNeedDelOtherData(H, "0", "11303", "113"));

    EXPECT_FALSE(FnIfNeedUpdateBEGIN_DATE(H, "0", "1130101", "113"));
    // An update is needed as soon as the stored begin date differs from the given one. After it
    // the direct deduction rows agree, while the ratio method still holds 1130101 and so still
    // asks.
    EXPECT_TRUE(FnIfNeedUpdateBEGIN_DATE(H, "0", "1130201", "113"));
    PdUpdateAllBEGIN_DATE(H, "0", "113", "1130201");
    EXPECT_FALSE(FnIfNeedUpdateBEGIN_DATE(H, "0", "1130201", "113"));
    EXPECT_TRUE(FnIfNeedUpdateBEGIN_DATE(H, "1", "1130201", "113"));

    EXPECT_TRUE(FnIfNeedUpdateDataBgYRMM(H, "0", "11302", "113"));
    PdUpdateDataBgYRMM(H, "0", "113", "02", "113");
    EXPECT_FALSE(FnIfNeedUpdateDataBgYRMM(H, "0", "11302", "113"));
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_ADJU_TAX WHERE DATA_BG_MM = '02'");
    q.Open();
    // The two are 11302 and 11303, the rows left for this method within the years covered.
    EXPECT_EQ(q.FieldByName("N")->AsInteger(), 2);
}

TEST_F(Adjustment, UpkeepFailuresReachTheCallerButTestsAnswerFalse) {
    Exec("VKRWIN", "DROP TABLE VKRDB1_ADJU_TAX");
    // The questions swallow the database error and answer false, so a true result is not given for
    // a table that cannot be read. The functions that change data let the error out, because a
    // caller must not believe that the change was made.
    EXPECT_FALSE(FnIfNeedDelOtherData(H, "0", "11302", "113"));
    EXPECT_FALSE(FnIfNeedUpdateBEGIN_DATE(H, "0", "1130101", "113"));
    EXPECT_FALSE(FnIfNeedUpdateDataBgYRMM(H, "0", "11302", "113"));
    EXPECT_ANY_THROW(PdDelOtherData(H, "0", "11302", "113"));
    EXPECT_ANY_THROW(PdUpdateAllBEGIN_DATE(H, "0", "113", "1130101"));
}

// --- return files of the old layout ------------------------------------------------------

class OldReturnFile : public dmtest::DataModule {
protected:
    // Opened in binary so that each record ends in exactly the two bytes written here, which the
    // layout counts as its last field.
    std::string Write(const std::vector<std::string>& records) {
        std::string name = root.Path() + "/" + H + ".TET";
        std::ofstream out(name, std::ios::binary);
        for (const auto& r : records)
            out << r << "\r\n";
        return name;
    }
    static std::string Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A record is 1 + 3 x 12 + 3 x 10 + 2 = 69 bytes. The widths must match the test records
    // below, or every later field would be read from the wrong place.
    static void Layout(TFileParsing& f) {
        f.FieldDefs()->Add("DATA_TP", 1);
        for (const char* n : {"FRN_INS_RVNU_AMT", "FRN_ELEVEN_INDUS_AMT", "FRN_OTH_AMT"})
            f.FieldDefs()->Add(n, 12);
        for (const char* n : {"FRN_INS_RVNU_TAX", "FRN_ELEVEN_INDUS_TAX", "FRN_OTH_TAX"})
            f.FieldDefs()->Add(n, 10);
        f.FieldDefs()->Add("ENTER", 2);
    }
    // The last character of a zoned number carries its final digit and the sign: "{" is +0, "A" is
    // +1 and "J" is -1. The first amount is therefore 11 and the last -11. Declared ahead of the
    // records, which are built from it.
    const std::string zoned = std::string("00000000001A") + "00000000000{" + "00000000000{" + "000000000{" +
                              "000000000{" + "000000001J";
    const std::vector<std::string> records{
        "4" + std::string(66, ' '),         // blank fields of the old layout
        "1" + zoned,                        // already converted
        "3000000000120" + zoned.substr(12), // a plain amount
    };
};

TEST_F(OldReturnFile, ConfirmedRecordsAreRewrittenAsZonedNumbers) {
    const std::string name = Write(records);
    TFileParsing f;
    Layout(f);
    f.SetFileName(name);
    f.Open();
    // Both questions get a yes, first about the 404 return and then about the 403 one; the file is
    // changed on that basis.
    answer = mrYes;
    EXPECT_TRUE(FnChkMoneyFormatIn404TAX_RTN(&f));
    f.Close();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_THAT(asked[0], ::testing::HasSubstr(B5("所匯入(或審核)之404申報書仍為舊檔格式")));
    EXPECT_THAT(asked[1], ::testing::HasSubstr(B5("之403申報書")));
    // Blank fields become zeros in zoned form. The record already converted must come back byte
    // for byte, and the plain 000000000120 turns into 00000000012{, the same 120 in the same
    // width.
    const std::string zero = "00000000000{00000000000{00000000000{000000000{000000000{000000000{";
    EXPECT_EQ(Read(name),
              "4" + zero + "\r\n" + "1" + zoned + "\r\n" + "3" + "00000000012{" + zoned.substr(12) + "\r\n");
}

TEST_F(OldReturnFile, CancelLeavesTheFileUntouched) {
    const std::string name = Write(records);
    const std::string before = Read(name);
    TFileParsing f;
    Layout(f);
    f.SetFileName(name);
    f.Open();
    int n = 0;
    vkrtest::ScriptedInteraction ui;
    // Agrees to the first question and cancels the second, which shows that nothing is written
    // before both have been answered.
    ui.OnMessage = [&](const vkr::MessageRequest&) { return ++n == 1 ? mrYes : mrCancel; };
    EXPECT_FALSE(FnChkMoneyFormatIn404TAX_RTN(&f));
    f.Close();
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Read(name), before);
    // A file that is not open is left to the caller.
    TFileParsing closed;
    // True means that the caller may go on, so an unopened file or a null pointer is no reason to
    // stop, in contrast to a cancel.
    EXPECT_TRUE(FnChkMoneyFormatIn404TAX_RTN(&closed));
    EXPECT_TRUE(FnChkMoneyFormatIn404TAX_RTN(nullptr));
}

} // namespace
