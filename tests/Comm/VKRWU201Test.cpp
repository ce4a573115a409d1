/*
 * Runs the record validators for purchases, sales, used cars, court auctions and traveller refunds
 * on records in memory and compares the codes they report. Most tests are tables: a struct whose
 * constructor builds a record that passes, a small edit for each case, and the codes expected in
 * the order in which they are appended, repeats included. A validator adds to the caller's list
 * and, when it has findings, puts a 0 in front of them. The period, the rates and the branch list
 * are globals, and the tax-number list is passed by reference, so SetUp and the table helpers set
 * them again. Look-ups come from memory and can be made to throw, which shows which failures are
 * turned into codes and which reach the caller.
 */
#include "Comm/VKRWU201.h"
#include "Comm/ServicesContext.h"
#include "Comm/ValidatorFixtures.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using vkr::B5;

namespace {

// Taxpayers of the fixture: a head office and its branch, a supplier, a BAN
// that is valid but belongs to nobody here, and one with a wrong check digit.
const std::string HEAD = "12345675", BRANCH = "23456781", SELLER = "34567898", OTHER = "45678907",
                  BAD = "12345678";
// Tax numbers of HEAD and BRANCH. They stand at the same positions in losn as the two BANs do in
// gBranchBan, and a record has to use a matching pair: BRANCH with LOSN_B passes, HEAD with LOSN_B
// does not.
const std::string LOSN_H = "111111111", LOSN_B = "222222222";

// Returns the codes a call added to a list that had `before` entries. From {0, 0, -30} with before
// = 1 it checks that entry 1 is the separating 0 and returns {-30}. A list that has not grown
// gives an empty result, which is how a passing record looks.
std::vector<int> Appended(const TRtn& list, std::size_t before) {
    if (list.size() <= before) return {};
    EXPECT_EQ(list[before], 0) << "the element between the caller's entries and the codes";
    return std::vector<int>(list.begin() + static_cast<std::ptrdiff_t>(before) + 1, list.end());
}

// A failing look-up.
class ThrowingLookups : public vkr::test::MemoryLookups {
public:
    // Runs before the look-up in memory, so a function that throws here takes the place of the
    // answer. An empty function leaves the normal look-up alone; it must be tested before the
    // call, since calling an empty std::function throws.
    std::function<void()> onWord;
    bool Verify_INVOWORD(const std::string& t, const std::string& ym, const std::string& f) override {
        if (onWord) onWord();
        return MemoryLookups::Verify_INVOWORD(t, ym, f);
    }
    // The same hook for the tax look-up of the auction validator.
    std::function<void()> onAuction;
    void FnChkPRS_Tax(const std::string& a, const std::string& i, std::string& m,
                      const std::string& t) override {
        if (onAuction) onAuction();
        MemoryLookups::FnChkPRS_Tax(a, i, m, t);
    }
};

// Common ground of the validator tests. look and ui_ must outlive the context that refers to them,
// so they are declared before ctx_; ctx_ is also built from ui_, which has to exist by then.
class Validators : public ::testing::Test {
protected:
    ThrowingLookups look;
    TBanRec ban;
    TArrayString losn;
    std::vector<std::string> helperLines;
    vkrtest::ScriptedInteraction ui_;
    vkr::ServicesContext ctx_{ui_};
    std::vector<std::string> messages;
    std::filesystem::path logFile;

    void SetUp() override {
        ctx_.ValidatorLookups = &look;
        // The current period. The tests take 11301 and 11302 as inside it, and 11212 and 11303 as
        // outside.
        gDATAYM = "11302";
        gApplyByMonth = false;
        // The tests below rest on index 0, the general 5 %: an amount of 1,000 needs a tax of 50.
        gTax = {0.05, 0.01, 0.02, 0.25, 0.15, 0.05, 0.001, 0.03, 0, 0.4};
        // Both lists must have the same length and order, because a BAN and its tax number are
        // paired by position. Unequal lengths give a message and the code -2.
        gBranchBan = {HEAD, BRANCH};
        losn = {LOSN_H, LOSN_B};
        // Filled by position, so the values have to follow the order of the fields in TBanRec.
        ban = TBanRec{HEAD, LOSN_H, "1", "1", "Y", "N", "", "A", "HEAD OFFICE"};
        // A track is known for a format and a period together. The words of 10301 are needed by
        // the purchase that is 121 months old and still passes; without them it would fail on its
        // track and the age limit would go untested.
        for (const char* f : {"21", "22", "25", "26", "27"}) {
            look.AddWord("AB", f, "11301");
            look.AddWord("AB", f, "10212");
            look.AddWord("AB", f, "10301");
        }
        // Formats 23 and 24 refer to earlier invoices. Their tracks are registered for 10801, long
        // before the records dated 11301 that use them.
        look.AddWord("AB", "23", "10801");
        look.AddWord("GH", "24", "10801");
        // Known for format 21 alone. The format 24 test uses it to show that a track of another
        // format is refused with -9.
        look.AddWord("KL", "21", "11301");
        // Lets the format 38 record dated 11212 pass: months come in pairs, and 11212 belongs to
        // the pair that begins with 11211.
        look.AddWord("CD", "38", "11211");
        for (const char* f : {"31", "32", "35", "36", "37", "38"})
            look.AddWord("CD", f, "11301");
        // Links BRANCH and its tax number to HEAD, so that the branch lists can be rebuilt from
        // the look-ups.
        look.AddBranch(HEAD, BRANCH, LOSN_B);

        // The test name is part of the file name, so tests that run side by side do not read each
        // other's log.
        logFile = std::filesystem::temp_directory_path() /
                  ("vkr_valid_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
        // Creates the file empty, or empties one left by an earlier run, before its path is handed
        // to the validators.
        std::ofstream(logFile).flush();
        gLogFile = logFile.string();
        // Lines logged through the context do not go to the file; they are collected here and
        // joined to its content in Log().
        ctx_.Log = [this](const std::string& l) { helperLines.push_back(l); };
        // Shown messages are collected and answered with 1. Tests that need a failing or cancelled
        // message put their own function here.
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            messages.push_back(r.Text);
            return 1;
        };
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // spoil the result of the test.
        std::error_code ec;
        std::filesystem::remove(logFile, ec);
    }
    // Every line the validators and helpers logged.
    std::string Log() const {
        // The file is read anew on each call, so lines written between two calls are seen. Its
        // lines come first and the collected ones after them; the order in time between the two
        // groups is not kept.
        std::ifstream in(logFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        for (const auto& l : helperLines)
            s << l << "\n";
        return s.str();
    }
};

// --- shared rules ---------------------------------------------------------------

TEST(ValidatorRules, StrToInt64DefAndPassBan) {
    // The whole text has to be a number. A blank before or after it, an empty text and a number
    // too large for 64 bits give the default, while the largest 64-bit value itself is still read.
    EXPECT_EQ(StrToInt64Def("12", 0), 12);
    EXPECT_EQ(StrToInt64Def(" 12", 0), 0);
    EXPECT_EQ(StrToInt64Def("12 ", 7), 7);
    EXPECT_EQ(StrToInt64Def("", 3), 3);
    EXPECT_EQ(StrToInt64Def("99999999999999999999", 5), 5);
    EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), INT64_MAX);

    // The second argument decides whether a BAN is required: false lets an empty one and eight
    // zeros pass, true refuses both. The check digit is tested either way, so BAD fails even with
    // false.
    EXPECT_TRUE(PassBanWithFormat("00000000", false));
    EXPECT_FALSE(PassBanWithFormat("00000000", true));
    EXPECT_TRUE(PassBanWithFormat("", false));
    EXPECT_FALSE(PassBanWithFormat("", true));
    EXPECT_TRUE(PassBanWithFormat(HEAD, true));
    EXPECT_FALSE(PassBanWithFormat(BAD, false));
}

// Valid_MainTax compares the tax with the amount times the rate and, when that is slightly off,
// with the tax contained in amount plus tax, which is the total x 5 / 105. For 1,010 and 50 the
// computed tax is 51, but 1,060 contains 50, so it passes. For 1,000 and 51 the total 1,051
// contains 50, not 51, which gives -35. For 1,000 and 48 the total contains 50, two away, and the
// result is -12.
TEST(ValidatorRules, MainTax) {
    struct Case {
        const char* fmt;
        const char* levy;
        // Check mode. It lets a format 21 record with levy D carry a tax that fits the rate, where
        // otherwise D demands a tax of 0. Format 23 gains nothing from it and still gives -29.
        bool check;
        double amt, tax;
        int want;
    } cases[] = {
        {"21", "1", false, 1000, 50, 0},
        {"21", "1", false, 1000, 51, -35}, // the tax-inclusive reading of 1051 is 50
        {"21", "1", false, 1000, 0, -12},
        {"21", "1", false, 1010, 50, 0},   // off by one but the tax inside 1060
        {"21", "1", false, 1000, 49, -35}, // off by one, tax inside 1049 is 50
        {"21", "1", false, 1010, 49, -35}, // off by two, one from the tax inside
        {"21", "1", false, 1000, 48, -12}, // off by two, two from the tax inside
        {"21", "1", false, 1000, 60, -12},
        {"23", "1", false, 10, 0, 0},
        {"31", "1", false, 10, 0, 0},
        {"36", "1", false, 10, 0, 0},
        {"35", "1", false, 10, 0, -29}, // no small-amount rule for 35
        {"21", "1", false, 10, 0, -12},
        {"23", "1", false, 1000, 0, -29},
        {"25", "1", false, 1000, 0, -12},
        {"23", "1", false, 1000, 60, -12},
        {"28", "1", false, 1999, 90, -39}, // truncation: C = 99, I = 99
        {"28", "1", false, 1999, 99, 0},
        {"28", "1", false, 2000, 89, -39}, // off by 11, 10 from the tax inside
        {"28", "1", false, 1999, 80, -12},
        {"28", "1", false, 2000, 90, -39}, // off by exactly 10: still the tax-inside test
        {"21", "D", false, 1000, 0, 0},
        {"21", "D", false, 1000, 50, -29},
        {"21", "F", false, 1000, 0, 0}, // a void invoice counts as levy 4 as a blank one does
        {"21", "F", false, 1000, 50, -29},
        {"21", "D", true, 1000, 50, 0}, // check mode: the tax fits the rate
        {"23", "D", true, 1000, 50, -29},
        {"21", "2", false, 0, 0, 0},
        {"21", "3", false, 100, 5, -29},
        {"21", "5", false, 1000, 50, -12},
        {"21", "", false, 1000, 50, -12},
        {"30", "1", false, 1000, 50, -12},
        {"39", "1", false, 1000, 50, -12},
    };
    // Format 28 cuts the computed tax instead of rounding it and allows a wider gap: 1,999 x 5 % =
    // 99.95 becomes 99, so 99 passes, 90 gives -39 and 80 gives -12.
    for (const Case& c : cases)
        EXPECT_EQ(Valid_MainTax(c.fmt, c.levy, c.check, c.amt, c.tax, 0.05), c.want)
            << c.fmt << " levy " << c.levy << " " << c.amt << "/" << c.tax;
}

TEST(ValidatorRules, TaxDeduAndRemoveSameErr) {
    // With the first argument true, the tax may lie below the computed 50 but may be neither 0 nor
    // more than 50, and levy D needs a tax of 0. With false, a tax of 40 no longer passes for levy
    // 1, while 50 passes for levy D.
    EXPECT_FALSE(Valid_TaxDedu(true, "1", 1000, 0, 0.05));
    EXPECT_TRUE(Valid_TaxDedu(true, "1", 1000, 40, 0.05));
    EXPECT_TRUE(Valid_TaxDedu(true, "1", 1000, 50, 0.05));
    EXPECT_FALSE(Valid_TaxDedu(true, "1", 1000, 51, 0.05));
    EXPECT_TRUE(Valid_TaxDedu(true, "D", 1000, 0, 0.05));
    EXPECT_FALSE(Valid_TaxDedu(true, "D", 1000, 50, 0.05));
    EXPECT_TRUE(Valid_TaxDedu(false, "D", 1000, 50, 0.05));
    EXPECT_FALSE(Valid_TaxDedu(false, "1", 1000, 40, 0.05));

    // Keeps the first of equal codes in their order and drops the zeros between and before them. A
    // list of just one 0 stays as it is, so "no finding" is not turned into an empty list.
    EXPECT_EQ(RemoveSameErr({0, 0, -4, -9, -4, -9}), (TRtn{-4, -9}));
    EXPECT_EQ(RemoveSameErr({-4, -9}), (TRtn{-4, -9}));
    EXPECT_EQ(RemoveSameErr({0}), (TRtn{0}));
}

// --- purchase records -----------------------------------------------------------

// A format 21 record that passes, and the mode of the call.
struct P : TPurchaseRecord {
    // Handed to the validator as its last argument; false is the normal mode.
    bool check = false;
    P() {
        FORMAT_CD = "21", DATAYM = "11301", INVO_TRACK = "AB", INVO_B_NO = "12345678", SALE_AMT = "1000";
        CREDIT_DED_CD = "1", BUSI_TAX_N10 = "50", SELLER_BAN = SELLER, BUYER_BAN = HEAD, LOSN = LOSN_H;
        LEVY_TP = "1";
    }
};

using PurchaseValidatorFn = TRtn& (*)(TRtn&, const TPurchaseRecord&, const std::string&, TBanRec&,
                                      TArrayString&, bool);

struct PCase {
    const char* name;
    // Changes a copy of the passing record. nullptr leaves the copy as it is, for the case that
    // must give no code.
    std::function<void(P&)> edit;
    // The codes in the order in which the validator appends them. Repeated codes count, so a table
    // fails if a test is moved, dropped or run twice.
    std::vector<int> want;
};

class Purchases : public Validators {
protected:
    // Calls the validator that belongs to the record's own format and returns what it added. The
    // default list holds one 0, so the separating 0 and the codes start at index 1.
    std::vector<int> Run(const P& p, TRtn list = TRtn{0}) {
        std::size_t before = list.size();
        static const PurchaseValidatorFn fns[] = {Format21, Format22, Format23, Format24, Format25,
                                                  Format26, Format27, Format28, Format29};
        // The format number minus 21 is the index: "21" gives 0 and "28" gives 7. The text must be
        // a number from 21 to 29, as the array is read without a range check.
        fns[std::stoi(p.FORMAT_CD) - 21](list, p, HEAD, ban, losn, p.check);
        return Appended(list, before);
    }
    void Table(const P& base, const std::vector<PCase>& cases) {
        for (const PCase& c : cases) {
            P p = base;
            if (c.edit) c.edit(p);
            // Validators can rebuild both lists, so they are reset for each case; otherwise the
            // outcome would depend on the cases before it.
            gBranchBan = {HEAD, BRANCH};
            losn = {LOSN_H, LOSN_B};
            EXPECT_THAT(Run(p), ElementsAreArray(c.want)) << p.FORMAT_CD << ": " << c.name;
        }
    }
};

// The age limit counts months back from 11302. From 10212 it is 11 x 12 - 10 = 122 months, which
// is refused, while 10301 is 121 months back and passes. One wrong field can trigger several
// tests: a buyer who is not on the branch list gives -2 and -25, and a zero-rate record that still
// has tax gives -29 as well as the two codes for levy and deduction.
TEST_F(Purchases, Format21) {
    Table(P{}, {
                   {"passes", nullptr, {}},
                   {"branch as buyer", [](P& p) { p.BUYER_BAN = BRANCH, p.LOSN = LOSN_B; }, {}},
                   {"tax off by one", [](P& p) { p.BUSI_TAX_N10 = "51"; }, {-35}},
                   {"no tax", [](P& p) { p.BUSI_TAX_N10 = "0"; }, {-12}},
                   {"122 months old", [](P& p) { p.DATAYM = "10212"; }, {-4, -9}},
                   {"121 months old", [](P& p) { p.DATAYM = "10301"; }, {}},
                   {"summary mark", [](P& p) { p.SUMY_MK = "A"; }, {-30}},
                   {"count without mark", [](P& p) { p.SUMY_CNT = "0002"; }, {-8}},
                   {"other voucher of zeros", [](P& p) { p.OTH_VOUCH_NO = "0000000000"; }, {}},
                   {"other voucher", [](P& p) { p.OTH_VOUCH_NO = "X1"; }, {-11}},
                   {"unknown track", [](P& p) { p.INVO_TRACK = "ZZ"; }, {-9}},
                   {"short number", [](P& p) { p.INVO_B_NO = "1234567"; }, {-10}},
                   {"seller is buyer", [](P& p) { p.SELLER_BAN = HEAD; }, {-7}},
                   {"seller check digit", [](P& p) { p.SELLER_BAN = BAD; }, {-7}},
                   {"seller missing", [](P& p) { p.SELLER_BAN = ""; }, {-7}},
                   {"buyer not a branch", [](P& p) { p.BUYER_BAN = OTHER; }, {-2, -25}},
                   {"short tax number", [](P& p) { p.LOSN = "11111111"; }, {-2}},
                   {"void levy", [](P& p) { p.LEVY_TP = "D"; }, {-13, -14}},
                   {"zero rate deductible", [](P& p) { p.LEVY_TP = "2", p.BUSI_TAX_N10 = "0"; }, {-13, -15}},
                   {"zero rate with tax", [](P& p) { p.LEVY_TP = "2"; }, {-29, -13, -15}},
                   {"deduction code", [](P& p) { p.CREDIT_DED_CD = "5"; }, {-15}},
                   {"special rate", [](P& p) { p.SP_TAX_RATE = "1"; }, {-16}},
                   {"customs mark", [](P& p) { p.SALE_TABACO = "1"; }, {-18}},
               });
}

// Format 22 takes either an invoice number or another voucher number; both or neither gives -21.
// An invoice must not show tax separately, so the usual 50 has to be set to 0 there, while another
// voucher keeps it.
TEST_F(Purchases, Format22) {
    P base;
    base.FORMAT_CD = "22", base.INVO_TRACK = "", base.INVO_B_NO = "", base.OTH_VOUCH_NO = "X123456789";
    Table(base,
          {
              {"other voucher passes", nullptr, {}},
              {"invoice passes",
               [](P& p) {
                   // The tax is cleared together with the change to an invoice. With 50 left in
                   // place, two tests object and -12 appears twice, as the next case shows.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678", p.BUSI_TAX_N10 = "0";
               },
               {}},
              {"invoice with tax twice",
               [](P& p) { p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678"; },
               {-12, -12}},
              {"zero-rate invoice with tax",
               [](P& p) {
                   // Deduction code 3 is set along with the zero rate so that the case shows the
                   // tax findings; the format 21 table has -15 for levy 2 with code 1.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678", p.LEVY_TP = "2",
                   p.CREDIT_DED_CD = "3";
               },
               {-13, -29, -12}},
              {"both vouchers", [](P& p) { p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678"; }, {-21, -12, -12}},
              {"neither voucher", [](P& p) { p.OTH_VOUCH_NO = ""; }, {-21}},
              {"unknown track",
               [](P& p) {
                   // Tax is 0 for the same reason as in the passing invoice, which leaves the
                   // unknown track as the single fault.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "ZZ", p.INVO_B_NO = "12345678", p.BUSI_TAX_N10 = "0";
               },
               {-9}},
              {"summary without other voucher",
               [](P& p) { p.OTH_VOUCH_NO = "", p.SUMY_MK = "A", p.SUMY_CNT = "0003", p.SELLER_BAN = ""; },
               {-22}},
              {"summary of one",
               [](P& p) { p.SUMY_MK = "A", p.SUMY_CNT = "0001", p.SELLER_BAN = ""; },
               {-8, -17}},
              {"summary with a text seller",
               [](P& p) { p.SUMY_MK = "A", p.SUMY_CNT = "0002", p.SELLER_BAN = "AB"; },
               {-7, -7, -7, -7}},
              {"mark B", [](P& p) { p.SUMY_MK = "B"; }, {-17}},
              {"seller of seven characters", [](P& p) { p.SELLER_BAN = "1234567"; }, {-7, -8, -17, -7, -7}},
              {"reserved part", [](P& p) { p.SPACE = "X"; }, {-32}},
              {"other voucher of capitals", [](P& p) { p.OTH_VOUCH_NO = "AB12"; }, {-11}},
              {"other voucher with a sign", [](P& p) { p.OTH_VOUCH_NO = "X-1"; }, {-11}},
              {"other voucher in Chinese", [](P& p) { p.OTH_VOUCH_NO = B5("中文12"); }, {-40}},
              {"old period", [](P& p) { p.DATAYM = "10212"; }, {-4}},
              {"tax off by one", [](P& p) { p.BUSI_TAX_N10 = "51"; }, {-12, -35}},
              {"void, no tax", [](P& p) { p.LEVY_TP = "D", p.BUSI_TAX_N10 = "0"; }, {-13, -14}},
              {"void with tax in check mode", [](P& p) { p.LEVY_TP = "D", p.check = true; }, {-12, -13, -14}},
          });
}

// A return of goods names either an invoice or a carrier number, which is ten characters long such
// as BB12345678. Both or neither gives -42, and nine characters give -41. For a record dated
// before 10501 the other-voucher field is refused with -11 instead. A sale of 10 without tax
// passes, since its tax of 0.5 falls under the small-amount rule, but 1,000 without tax gives -29.
TEST_F(Purchases, Format23) {
    P base;
    base.FORMAT_CD = "23";
    Table(base, {
                    {"invoice passes", nullptr, {}},
                    {"carrier number passes",
                     [](P& p) { p.INVO_TRACK = "", p.INVO_B_NO = "", p.OTH_VOUCH_NO = "BB12345678"; },
                     {}},
                    {"carrier number of nine",
                     [](P& p) { p.INVO_TRACK = "", p.INVO_B_NO = "", p.OTH_VOUCH_NO = "BB1234567"; },
                     {-41}},
                    {"carrier after the period",
                     [](P& p) {
                         // 11303 lies after the current period. The carrier number itself is well
                         // formed, so the date is the one finding.
                         p.INVO_TRACK = "", p.INVO_B_NO = "", p.OTH_VOUCH_NO = "BB12345678",
                         p.DATAYM = "11303";
                     },
                     {-4}},
                    {"both", [](P& p) { p.OTH_VOUCH_NO = "BB12345678"; }, {-42}},
                    {"neither", [](P& p) { p.INVO_TRACK = "", p.INVO_B_NO = ""; }, {-42}},
                    {"before 10501 with other voucher",
                     [](P& p) { p.DATAYM = "10412", p.OTH_VOUCH_NO = "X1"; },
                     {-4, -9, -11}},
                    {"track never issued", [](P& p) { p.INVO_TRACK = "GH"; }, {-9}},
                    {"lower-case track", [](P& p) { p.INVO_TRACK = "ab"; }, {-9}},
                    {"short number", [](P& p) { p.INVO_B_NO = "1234"; }, {-10}},
                    {"summary mark", [](P& p) { p.SUMY_MK = "A"; }, {-17}},
                    {"count", [](P& p) { p.SUMY_CNT = "0002"; }, {-8}},
                    {"no tax", [](P& p) { p.BUSI_TAX_N10 = "0"; }, {-29}},
                    {"ten dollars without tax", [](P& p) { p.SALE_AMT = "10", p.BUSI_TAX_N10 = "0"; }, {}},
                });
}

// Works like format 22 in that exactly one kind of voucher may be given, with -21 for both and for
// neither. The date has to lie in the current period, but the invoice referred to may be old: GH
// is registered for 10801 and passes. KL exists for format 21 and is refused here.
TEST_F(Purchases, Format24) {
    P base;
    base.FORMAT_CD = "24", base.INVO_TRACK = "", base.INVO_B_NO = "", base.OTH_VOUCH_NO = "X123456789";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"old invoice",
                     [](P& p) { p.OTH_VOUCH_NO = "", p.INVO_TRACK = "GH", p.INVO_B_NO = "12345678"; },
                     {}},
                    {"track of a purchase format",
                     [](P& p) { p.OTH_VOUCH_NO = "", p.INVO_TRACK = "KL", p.INVO_B_NO = "12345678"; },
                     {-9}},
                    {"both", [](P& p) { p.INVO_TRACK = "GH", p.INVO_B_NO = "12345678"; }, {-21}},
                    {"neither", [](P& p) { p.OTH_VOUCH_NO = ""; }, {-21}},
                    {"outside the period", [](P& p) { p.DATAYM = "11212"; }, {-4}},
                    {"outside the period, invoice",
                     [](P& p) {
                         // The same date as in the case above, now with an invoice: -9 joins -4,
                         // since the voucher test looks at the date as well.
                         p.DATAYM = "11212", p.OTH_VOUCH_NO = "", p.INVO_TRACK = "GH",
                         p.INVO_B_NO = "12345678";
                     },
                     {-4, -9}},
                    {"summary mark", [](P& p) { p.SUMY_MK = "A"; }, {-30}},
                    {"Chinese other voucher", [](P& p) { p.OTH_VOUCH_NO = B5("中文1234"); }, {-40}},
                });
}

// Covers three shapes of a format 25 record: a single invoice, a carrier number and a summary of
// several documents. A summary has mark A, a count of at least 2 and no seller. Its average tax
// may not exceed 500, and the cases below sit on both sides of that limit.
TEST_F(Purchases, Format25) {
    P base;
    base.FORMAT_CD = "25";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"mark B", [](P& p) { p.SUMY_MK = "B"; }, {}},
                    {"mark C", [](P& p) { p.SUMY_MK = "C"; }, {-17}},
                    {"summary average 500",
                     [](P& p) {
                         // 20,000 x 5 % = 1,000, and 1,000 over 2 documents is 500, which is still
                         // allowed.
                         p.SUMY_MK = "A", p.SUMY_CNT = "0002", p.SELLER_BAN = "", p.SALE_AMT = "20000",
                         p.BUSI_TAX_N10 = "1000";
                     },
                     {}},
                    {"summary average 501",
                     [](P& p) {
                         // The tax still fits the rate, 20,040 x 5 % = 1,002, so the average of
                         // 501 is the only fault.
                         p.SUMY_MK = "A", p.SUMY_CNT = "0002", p.SELLER_BAN = "", p.SALE_AMT = "20040",
                         p.BUSI_TAX_N10 = "1002";
                     },
                     {-23}},
                    {"summary count of zeros",
                     [](P& p) {
                         // A count of zero would make the average a division by zero. It comes
                         // back as -12 next to the two codes for the count, and no exception
                         // leaves the validator.
                         p.SUMY_MK = "A", p.SUMY_CNT = "0000", p.SELLER_BAN = "", p.SALE_AMT = "20000",
                         p.BUSI_TAX_N10 = "1000";
                     },
                     {-8, -17, -12}},
                    {"carrier before 10501",
                     [](P& p) {
                         // The carrier number is well formed, but it was given for a date before
                         // 10501, which counts against the date and gives -4.
                         p.DATAYM = "10412", p.INVO_TRACK = "", p.INVO_B_NO = "",
                         p.OTH_VOUCH_NO = "BB12345678";
                     },
                     {-4}},
                    {"carrier in lower case",
                     [](P& p) { p.INVO_TRACK = "", p.INVO_B_NO = "", p.OTH_VOUCH_NO = "BB1234567x"; },
                     {-41}},
                    {"both", [](P& p) { p.OTH_VOUCH_NO = "BB12345678"; }, {-42}},
                    {"before 10501 with other voucher",
                     [](P& p) { p.DATAYM = "10412", p.OTH_VOUCH_NO = "X1"; },
                     {-9, -11}},
                    {"reserved part", [](P& p) { p.SPACE = "1"; }, {-32}},
                    {"seller is buyer", [](P& p) { p.SELLER_BAN = HEAD; }, {-7}},
                    {"seller of five characters", [](P& p) { p.SELLER_BAN = "12345"; }, {-8, -17, -7}},
                });
}

// Format 26 exists as a summary alone, so the base record has mark A, a count of 2 and no seller,
// and removing the mark is a finding. With a count of 1 the average becomes 1,000, which adds -23
// to the codes for the count.
TEST_F(Purchases, Format26) {
    P base;
    base.FORMAT_CD = "26", base.SUMY_MK = "A", base.SUMY_CNT = "0002", base.SELLER_BAN = "",
    base.SALE_AMT = "20000", base.BUSI_TAX_N10 = "1000";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"average 501", [](P& p) { p.SALE_AMT = "20040", p.BUSI_TAX_N10 = "1002"; }, {-23}},
                    {"no mark", [](P& p) { p.SUMY_MK = ""; }, {-17}},
                    {"count of one", [](P& p) { p.SUMY_CNT = "0001"; }, {-8, -17, -23}},
                    {"count of zeros", [](P& p) { p.SUMY_CNT = "0000"; }, {-8, -17, -12}},
                    {"seller 00000000", [](P& p) { p.SELLER_BAN = "00000000"; }, {}},
                    {"other voucher", [](P& p) { p.OTH_VOUCH_NO = "X1"; }, {-11}},
                    {"unknown track", [](P& p) { p.INVO_TRACK = "ZZ"; }, {-9}},
                });
}

// A summary like format 26, but with another voucher or an invoice in the manner of format 22.
// With another voucher the tax is shown and must fit the rate: 1,002 on 20,000 gives -23 for the
// average of 501 and -12 for the tax itself.
TEST_F(Purchases, Format27) {
    P base;
    base.FORMAT_CD = "27", base.SUMY_MK = "A", base.SUMY_CNT = "0002", base.SELLER_BAN = "",
    base.SALE_AMT = "20000", base.BUSI_TAX_N10 = "1000", base.INVO_TRACK = "", base.INVO_B_NO = "",
    base.OTH_VOUCH_NO = "X123456789";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"invoice, average 500",
               [](P& p) {
                   // An invoice shows no tax, so the average is taken from the tax contained in
                   // the amount: 21,000 x 5 / 105 = 1,000, over 2 documents 500, just within the
                   // limit.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678", p.SALE_AMT = "21000",
                   p.BUSI_TAX_N10 = "0";
               },
               {}},
              {"invoice, count of one",
               [](P& p) {
                   // The same 1,000 of contained tax falls on one document, hence -23 beside the
                   // codes for the count.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678", p.SALE_AMT = "21000",
                   p.BUSI_TAX_N10 = "0", p.SUMY_CNT = "0001";
               },
               {-8, -17, -23}},
              {"invoice with tax",
               [](P& p) { p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678"; },
               {-12}},
              {"invoice, count not numeric",
               [](P& p) {
                   // A count that is not a number ends in codes, not in an exception. -8 appears
                   // twice because two tests read the count.
                   p.OTH_VOUCH_NO = "", p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678", p.BUSI_TAX_N10 = "0",
                   p.SUMY_CNT = "00x2";
               },
               {-8, -17, -8, -23}},
              {"blank levy", [](P& p) { p.LEVY_TP = ""; }, {-13, -14}},
              {"zero rate with tax", [](P& p) { p.LEVY_TP = "2", p.CREDIT_DED_CD = "3"; }, {-13, -29}},
              {"tax not the rate, average 501", [](P& p) { p.BUSI_TAX_N10 = "1002"; }, {-23, -12}},
              {"void in check mode",
               [](P& p) { p.LEVY_TP = "D", p.BUSI_TAX_N10 = "0", p.check = true; },
               {-13, -14}},
              {"void with tax in check mode", [](P& p) { p.LEVY_TP = "D", p.check = true; }, {-13, -14, -12}},
              {"other voucher in lower case with sign", [](P& p) { p.OTH_VOUCH_NO = "ab-1"; }, {-11}},
              {"both vouchers", [](P& p) { p.INVO_TRACK = "AB", p.INVO_B_NO = "12345678"; }, {-21, -12}},
              {"reserved part", [](P& p) { p.SPACE = "1"; }, {-32}},
          });
}

// Customs payments carry a 14-character certificate number in place of an invoice. 13 characters
// give -36, while a 1 in third place, a sign or a much shorter text gives -20. The tax is cut to
// whole dollars, 1,999 x 5 % = 99.95 to 99, and 90 is 9 off, which gives -39. The count has to
// stay blank: even 0001 is a finding.
TEST_F(Purchases, Format28) {
    P base;
    base.FORMAT_CD = "28", base.CS_COLL_VAT_NO = "AB23456789012C", base.SALE_AMT = "1999",
    base.BUSI_TAX_N10 = "99";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"tax off by nine", [](P& p) { p.BUSI_TAX_N10 = "90"; }, {-39}},
                    {"third character 1", [](P& p) { p.CS_COLL_VAT_NO = "AB13456789012C"; }, {-20}},
                    {"thirteen characters", [](P& p) { p.CS_COLL_VAT_NO = "AB23456789012"; }, {-36}},
                    {"inner blank", [](P& p) { p.CS_COLL_VAT_NO = "AB2 456789012C"; }, {-20, -20}},
                    {"too short", [](P& p) { p.CS_COLL_VAT_NO = "AB"; }, {-20}},
                    {"sign inside", [](P& p) { p.CS_COLL_VAT_NO = "AB2345678901-C"; }, {-20}},
                    {"count 0000", [](P& p) { p.SUMY_CNT = "0000"; }, {-8}},
                    {"count 0001", [](P& p) { p.SUMY_CNT = "0001"; }, {-43}},
                    {"summary mark", [](P& p) { p.SUMY_MK = "A"; }, {-17}},
                    {"zero rate", [](P& p) { p.LEVY_TP = "2"; }, {-26, -13, -15}},
                    {"exempt without tax",
                     [](P& p) { p.LEVY_TP = "3", p.CREDIT_DED_CD = "3", p.BUSI_TAX_N10 = "0"; },
                     {}},
                    {"old period", [](P& p) { p.DATAYM = "10212"; }, {-4}},
                });
}

// Uses the same certificate number as format 28 but differs in two rules. An exempt record is
// refused here with -26, even with deduction code 3 and no tax, and the tax is held to the closer
// limit, so one dollar off gives -35.
TEST_F(Purchases, Format29) {
    P base;
    base.FORMAT_CD = "29", base.CS_COLL_VAT_NO = "AB23456789012C";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"exempt", [](P& p) { p.LEVY_TP = "3", p.CREDIT_DED_CD = "3", p.BUSI_TAX_N10 = "0"; }, {-26}},
              {"exempt with tax", [](P& p) { p.LEVY_TP = "3", p.CREDIT_DED_CD = "3"; }, {-26, -29}},
              {"certificate", [](P& p) { p.CS_COLL_VAT_NO = "AB1"; }, {-20}},
              {"outside the period", [](P& p) { p.DATAYM = "11212"; }, {-4}},
              {"tax off by one", [](P& p) { p.BUSI_TAX_N10 = "51"; }, {-35}},
              {"count", [](P& p) { p.SUMY_CNT = "12"; }, {-43}},
          });
}

TEST_F(Purchases, CallersEntriesStayInFront) {
    P p;
    p.SUMY_MK = "A";
    TRtn list{0};
    Format21(list, p, HEAD, ban, losn, false);
    // The caller's 0 stays in front, then comes the separating 0 and then the code. The second
    // call adds a separator and the code again without touching what is there, so one list can
    // gather the results of several calls.
    EXPECT_EQ(list, (TRtn{0, 0, -30}));
    TRtn& again = Format21(list, p, HEAD, ban, losn, false);
    // The returned reference is the caller's own list, not a copy.
    EXPECT_EQ(&again, &list);
    EXPECT_EQ(list, (TRtn{0, 0, -30, 0, -30}));
}

// An error inside a guarded step is logged and replaced by the codes of that step, and the tests
// after it still run. The result therefore lists everything the failed step could have found, not
// what was really wrong with the record.
TEST_F(Purchases, GuardsLogAndGoOn) {
    look.onWord = [] { throw Exception("table locked"); };
    P p;
    EXPECT_THAT(Run(p), ElementsAreArray({-9, -10, -11}));
    P s;
    s.FORMAT_CD = "26", s.SUMY_MK = "A", s.SUMY_CNT = "0002", s.SELLER_BAN = "", s.SALE_AMT = "20000",
    s.BUSI_TAX_N10 = "1000";
    EXPECT_THAT(Run(s), ElementsAreArray({-9, -10, -11}));
    // format 22 reaches -10 only through the guard of its voucher step
    P v;
    // The record also breaks other rules of format 22, so the test asks only that both codes of
    // the guard are among the findings.
    v.FORMAT_CD = "22";
    EXPECT_THAT(Run(v), testing::IsSupersetOf({-9, -10}));
    const std::string log = Log();
    // The validators do not write the codes in one common way, with and without commas. The log
    // lines are compared as they are, so changing the style of one breaks this test.
    EXPECT_THAT(log, HasSubstr("[-9,-10]Exception:table locked"));
    EXPECT_THAT(log, HasSubstr("[-9,-10,-11]Exception:table locked"));
    EXPECT_THAT(log, HasSubstr("[-9-10-11]Exception:table locked"));

    // The look-up works again, so the run gets past the track and reaches the average, where the
    // count of zero causes the division error.
    look.onWord = nullptr;
    s.SUMY_CNT = "0000";
    Run(s);
    EXPECT_THAT(Log(), HasSubstr("[-12]EZeroDivide:"));
}

TEST_F(Purchases, FailureOutsideTheGuardsEndsWithMinus9999) {
    // One tax number against two BANs. The mismatch is shown once and gives -2, and the validator
    // then goes on to find the summary mark.
    losn = {LOSN_H};
    P p;
    p.SUMY_MK = "A";
    // unequal branch lists: shown, logged and a finding
    TRtn list{0};
    Format21(list, p, HEAD, ban, losn, false);
    EXPECT_THAT(Appended(list, 1), ElementsAreArray({-2, -30}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], B5("統編與稅籍筆數不合！"));

    // the message itself fails: the tax-number test has no guard of its own
    ui_.OnMessage = [](const vkr::MessageRequest&) -> int { throw Exception("no screen"); };
    list = {0};
    Format21(list, p, HEAD, ban, losn, false);
    // This time the error is caught at the outer level, which ends the call: -9999 stands alone,
    // and the -30 of the summary mark is missing because that test was not reached.
    EXPECT_THAT(Appended(list, 1), ElementsAreArray({-9999}));
    EXPECT_THAT(Log(), HasSubstr("[-9999]Exception:no screen"));
}

// A cancel is not an error of the record. It has to pass through the guards that turn other
// exceptions into codes, and through the outer catch that gives -9999, or the user could not stop
// a run.
TEST_F(Purchases, CancelReachesTheCaller) {
    look.onWord = [] { throw EVkrCancel("stopped"); };
    P p;
    try {
        Run(p);
        // Reached if Run returns normally, which would mean that a guard had swallowed the cancel.
        FAIL() << "no cancel";
    } catch (const EVkrCancel& e) {
        EXPECT_EQ(e.Message(), "stopped");
    }
    // a cancel inside a test whose errors are otherwise ignored
    ui_.OnMessage = [](const vkr::MessageRequest&) -> int { throw EVkrCancel("stop"); };
    losn = {LOSN_H};
    // With the look-up hook removed, the cancel can come only from the message about the unequal
    // lists.
    look.onWord = nullptr;
    EXPECT_THROW(Run(p), EVkrCancel);
}

TEST_F(Purchases, WithoutLookupsNothingIsAppended) {
    // With no look-ups at all, the error reaches the caller instead of becoming -9999, so callers
    // have to be ready for an exception as well as for codes.
    ctx_.ValidatorLookups = nullptr;
    TRtn list{0};
    P p;
    EXPECT_THROW(Format21(list, p, HEAD, ban, losn, false), Exception);
    EXPECT_EQ(list, (TRtn{0})); // the rate comes before every test: nothing appended
}

// --- sale records ----------------------------------------------------------------

// A format 31 record that passes.
struct S : TSaleRecord {
    S() {
        FORMAT_CD = "31", DATAYM = "11301", BUYER_BAN = OTHER, LOSN = LOSN_H, SELLER_BAN = HEAD;
        INVO_TRACK = "CD", INVO_B_NO = "12345678", SALE_AMT = "1000", LEVY_TP = "1", BUSI_TAX_N10 = "50";
    }
};

struct SCase {
    const char* name;
    // As in PCase, nullptr stands for the unchanged record that must pass.
    std::function<void(S&)> edit;
    std::vector<int> want;
};

class Sales : public Validators {
protected:
    std::vector<int> Run(const S& s) {
        TRtn list{0};
        // The sale validators are numbered from 1: format "31" minus 30 gives 1 and "38" gives 8.
        vkr::test::SaleValidator(std::stoi(s.FORMAT_CD) - 30)(list, s, HEAD, ban, losn);
        return Appended(list, 1);
    }
    void Table(const S& base, const std::vector<SCase>& cases) {
        for (const SCase& c : cases) {
            S s = base;
            if (c.edit) c.edit(s);
            // Reset for each case for the same reason as in the purchase table: a validator may
            // replace both lists.
            gBranchBan = {HEAD, BRANCH};
            losn = {LOSN_H, LOSN_B};
            EXPECT_THAT(Run(s), ElementsAreArray(c.want)) << s.FORMAT_CD << ": " << c.name;
        }
    }
};

// Invoices with a buyer show tax, and summaries do not. A summary needs mark A, a tax of 0 and an
// end number above the first, as with 12345678 to 12345680. A single invoice may leave the end
// blank, repeat its own number or hold zeros, but another number gives -6. Buyer 00000000 gives
// -37 even without tax. A void invoice must have no buyer, and an amount on it adds -70.
TEST_F(Sales, Format31) {
    Table(
        S{},
        {
            {"passes", nullptr, {}},
            {"branch as seller", [](S& s) { s.SELLER_BAN = BRANCH, s.LOSN = LOSN_B; }, {}},
            {"buyer 00000000 with tax", [](S& s) { s.BUYER_BAN = "00000000"; }, {-37, -12}},
            {"buyer 00000000 without tax",
             [](S& s) { s.BUYER_BAN = "00000000", s.BUSI_TAX_N10 = "0"; },
             {-37}},
            {"summary end equals begin",
             [](S& s) { s.SUMY_MK = "A", s.INVO_E_NO = "12345678", s.BUSI_TAX_N10 = "0"; },
             {-6}},
            {"summary end of seven",
             [](S& s) { s.SUMY_MK = "A", s.INVO_E_NO = "1234567", s.BUSI_TAX_N10 = "0"; },
             {-6}},
            {"summary range",
             [](S& s) { s.SUMY_MK = "A", s.INVO_E_NO = "12345680", s.BUSI_TAX_N10 = "0"; },
             {}},
            {"summary with tax", [](S& s) { s.SUMY_MK = "A", s.INVO_E_NO = "12345680"; }, {-12}},
            {"single, end equals begin", [](S& s) { s.INVO_E_NO = "12345678"; }, {}},
            {"single, end of zeros", [](S& s) { s.INVO_E_NO = "00000000"; }, {}},
            {"single with another end", [](S& s) { s.INVO_E_NO = "12345680"; }, {-6}},
            {"mark B", [](S& s) { s.SUMY_MK = "B"; }, {-17}},
            {"void with buyer", [](S& s) { s.LEVY_TP = "D", s.SALE_AMT = "0", s.BUSI_TAX_N10 = "0"; }, {-5}},
            {"void with buyer and amount",
             [](S& s) { s.LEVY_TP = "D", s.SALE_AMT = "100", s.BUSI_TAX_N10 = "0"; },
             {-5, -70}},
            {"void summary, end",
             [](S& s) {
                 // The record is otherwise a proper void invoice. Mark A without an end number is
                 // caught by two tests, so -6 appears twice.
                 s.LEVY_TP = "F", s.BUYER_BAN = "", s.SALE_AMT = "0", s.BUSI_TAX_N10 = "0", s.SUMY_MK = "A";
             },
             {-6, -6}},
            {"zero rate, customs 3",
             [](S& s) { s.LEVY_TP = "2", s.BUSI_TAX_N10 = "0", s.SALE_TABACO = "3"; },
             {-18}},
            {"zero rate, customs 1",
             [](S& s) { s.LEVY_TP = "2", s.BUSI_TAX_N10 = "0", s.SALE_TABACO = "1"; },
             {}},
            {"taxable with customs", [](S& s) { s.SALE_TABACO = "1"; }, {-18}},
            {"outside the period", [](S& s) { s.DATAYM = "11212"; }, {-4, -9}},
            {"seller not ours", [](S& s) { s.SELLER_BAN = SELLER; }, {-2, -27}},
            {"buyer check digit", [](S& s) { s.BUYER_BAN = BAD; }, {-5}},
            {"buyer is seller", [](S& s) { s.BUYER_BAN = HEAD; }, {-5}},
            {"unknown track", [](S& s) { s.INVO_TRACK = "ZZ"; }, {-9}},
            {"short number", [](S& s) { s.INVO_B_NO = "1234567"; }, {-10}},
            {"other voucher", [](S& s) { s.OTH_VOUCH_NO = "X1"; }, {-11}},
            {"other voucher of zeros", [](S& s) { s.OTH_VOUCH_NO = "0000"; }, {}},
            {"levy 5", [](S& s) { s.LEVY_TP = "5"; }, {-13, -14}},
            {"special rate", [](S& s) { s.SP_TAX_RATE = "1"; }, {-16}},
            {"tax off by one", [](S& s) { s.BUSI_TAX_N10 = "51"; }, {-35}},
            {"short tax number", [](S& s) { s.LOSN = "1111"; }, {-2}},
        });
}

// These invoices go to buyers without tax being shown, so the base record has no buyer and a tax
// of 0, and a tax of 5 gives -12. Unlike format 31, an other-voucher number made of zeros is a
// finding here, while buyer 00000000 is accepted.
TEST_F(Sales, Format32) {
    S base;
    base.FORMAT_CD = "32", base.BUYER_BAN = "", base.BUSI_TAX_N10 = "0";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"zero rate with tax",
                     [](S& s) { s.LEVY_TP = "2", s.BUSI_TAX_N10 = "5", s.SALE_TABACO = "1"; },
                     {-13, -29, -12}},
                    {"tax", [](S& s) { s.BUSI_TAX_N10 = "5"; }, {-12}},
                    {"other voucher of zeros", [](S& s) { s.OTH_VOUCH_NO = "0000"; }, {-11}},
                    {"buyer 00000000", [](S& s) { s.BUYER_BAN = "00000000"; }, {}},
                    {"void with amount", [](S& s) { s.LEVY_TP = "D", s.SALE_AMT = "100"; }, {-70}},
                    {"outside the period", [](S& s) { s.DATAYM = "11212"; }, {-4, -9}},
                });
}

// A return of goods may be dated one period back: 11212 passes and 11210 gives -4 and -9. A void
// levy does not belong to this format and is refused even with amount and tax at 0. As with the
// purchase returns, a sale of 10 may have no tax.
TEST_F(Sales, Format33) {
    S base;
    base.FORMAT_CD = "33";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"previous period", [](S& s) { s.DATAYM = "11212"; }, {}},
              {"older period", [](S& s) { s.DATAYM = "11210"; }, {-4, -9}},
              {"summary mark", [](S& s) { s.SUMY_MK = "A"; }, {-30}},
              {"void without amount",
               [](S& s) { s.LEVY_TP = "D", s.BUYER_BAN = "", s.SALE_AMT = "0", s.BUSI_TAX_N10 = "0"; },
               {-13, -14}},
              {"void with amount",
               [](S& s) { s.LEVY_TP = "D", s.BUYER_BAN = "", s.SALE_AMT = "100", s.BUSI_TAX_N10 = "0"; },
               {-13, -14, -70}},
              {"track of another family", [](S& s) { s.INVO_TRACK = "GH"; }, {-9}},
              {"lower-case track", [](S& s) { s.INVO_TRACK = "cd"; }, {-9}},
              {"short number", [](S& s) { s.INVO_B_NO = "1"; }, {-10}},
              {"other voucher", [](S& s) { s.OTH_VOUCH_NO = "X"; }, {-11}},
              {"customs mark", [](S& s) { s.SALE_TABACO = "1"; }, {-18}},
              {"ten dollars without tax", [](S& s) { s.SALE_AMT = "10", s.BUSI_TAX_N10 = "0"; }, {}},
              {"no tax", [](S& s) { s.BUSI_TAX_N10 = "0"; }, {-29}},
          });
}

// Invoice and other voucher together give -21, as for the purchase returns, but here a record with
// neither passes. An old date adds -9 only when an invoice is named, because another voucher has
// no track to look up. A buyer equal to the seller is caught by two tests.
TEST_F(Sales, Format34) {
    S base;
    base.FORMAT_CD = "34";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"both", [](S& s) { s.OTH_VOUCH_NO = "X123"; }, {-21, -11}},
              {"neither", [](S& s) { s.INVO_TRACK = "", s.INVO_B_NO = ""; }, {}},
              {"other voucher with a sign",
               [](S& s) { s.INVO_TRACK = "", s.INVO_B_NO = "", s.OTH_VOUCH_NO = "X-1"; },
               {-11}},
              {"old, with other voucher",
               [](S& s) { s.DATAYM = "11210", s.INVO_TRACK = "", s.INVO_B_NO = "", s.OTH_VOUCH_NO = "X1"; },
               {-4}},
              {"old, with invoice", [](S& s) { s.DATAYM = "11210"; }, {-4, -9}},
              {"buyer is seller", [](S& s) { s.BUYER_BAN = HEAD; }, {-5, -5}},
              {"track of a purchase", [](S& s) { s.INVO_TRACK = "AB"; }, {-9}},
          });
}

// 10 dollars without tax pass and 11 dollars give -29. That allowance belongs to this validator,
// as Valid_MainTax itself refuses 10 with no tax for format 35. Tax needs a buyer, so a blank one
// gives -5. When buyer and seller share a BAN with a wrong check digit, the seller tests and three
// buyer tests report it separately.
TEST_F(Sales, Format35) {
    S base;
    base.FORMAT_CD = "35";
    Table(
        base,
        {
            {"passes", nullptr, {}},
            {"ten dollars, no tax", [](S& s) { s.SALE_AMT = "10", s.BUSI_TAX_N10 = "0"; }, {}},
            {"eleven dollars, no tax", [](S& s) { s.SALE_AMT = "11", s.BUSI_TAX_N10 = "0"; }, {-29}},
            {"summary with tax", [](S& s) { s.SUMY_MK = "A", s.INVO_E_NO = "12345680"; }, {-12, -17}},
            {"tax without buyer", [](S& s) { s.BUYER_BAN = ""; }, {-5}},
            {"buyer is seller", [](S& s) { s.BUYER_BAN = HEAD; }, {-5}},
            {"invalid buyer is seller",
             [](S& s) { s.BUYER_BAN = BAD, s.SELLER_BAN = BAD; },
             {-2, -27, -5, -5, -5}},
            {"other voucher", [](S& s) { s.OTH_VOUCH_NO = "X1"; }, {-11}},
            {"exempt with tax", [](S& s) { s.LEVY_TP = "3", s.BUSI_TAX_N10 = "5"; }, {-29, -13, -29}},
            {"void with buyer", [](S& s) { s.LEVY_TP = "D", s.SALE_AMT = "0", s.BUSI_TAX_N10 = "0"; }, {-5}},
            {"unknown track", [](S& s) { s.INVO_TRACK = "ZZ"; }, {-9}},
        });
}

// Format 36 has no invoice number; the base record names another voucher. A summary needs no end
// number here, just a tax of 0. Outside the period the date alone gives -4, and without a voucher
// number -9 is added.
TEST_F(Sales, Format36) {
    S base;
    base.FORMAT_CD = "36", base.INVO_TRACK = "", base.INVO_B_NO = "", base.OTH_VOUCH_NO = "X123";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"buyer 00000000 with tax",
               [](S& s) { s.BUYER_BAN = "00000000", s.BUSI_TAX_N10 = "5"; },
               {-37, -12}},
              {"summary without tax", [](S& s) { s.SUMY_MK = "A", s.BUSI_TAX_N10 = "0"; }, {}},
              {"mark B", [](S& s) { s.SUMY_MK = "B"; }, {-17}},
              {"other voucher with a sign", [](S& s) { s.OTH_VOUCH_NO = "X-1"; }, {-11}},
              {"outside the period", [](S& s) { s.DATAYM = "11212"; }, {-4}},
              {"outside the period, no voucher",
               [](S& s) { s.DATAYM = "11212", s.OTH_VOUCH_NO = ""; },
               {-4, -9}},
              {"void with buyer",
               [](S& s) { s.LEVY_TP = "D", s.SALE_AMT = "100", s.BUSI_TAX_N10 = "0"; },
               {-5, -13, -14, -70}},
              {"zero rate with tax", [](S& s) { s.LEVY_TP = "2", s.SALE_TABACO = "1"; }, {-29, -13, -29}},
          });
}

// Sales at a special rate: code 1 is set and the ordinary tax is 0. A taxable record without a
// special code gives -16, and so does code 7, which format 38 accepts. An other-voucher number
// shaped like an invoice is split and its track looked up, so CD12345678 passes and ZZ12345678
// gives -9.
TEST_F(Sales, Format37) {
    S base;
    base.FORMAT_CD = "37", base.SP_TAX_RATE = "1", base.BUSI_TAX_N10 = "0";
    Table(base,
          {
              {"passes", nullptr, {}},
              {"special rate 7", [](S& s) { s.SP_TAX_RATE = "7"; }, {-16}},
              {"taxable without special rate", [](S& s) { s.SP_TAX_RATE = ""; }, {-16}},
              {"zero rate", [](S& s) { s.LEVY_TP = "2", s.SP_TAX_RATE = ""; }, {-13, -14}},
              {"exempt with special rate", [](S& s) { s.LEVY_TP = "3"; }, {-13, -29, -16}},
              {"tax", [](S& s) { s.BUSI_TAX_N10 = "5"; }, {-29}},
              {"summary mark", [](S& s) { s.SUMY_MK = "A"; }, {-30}},
              {"void with amount",
               [](S& s) { s.LEVY_TP = "D", s.BUYER_BAN = "", s.SP_TAX_RATE = "", s.SALE_AMT = "100"; },
               {-70}},
              {"other voucher as invoice",
               [](S& s) { s.INVO_TRACK = "", s.INVO_B_NO = "", s.OTH_VOUCH_NO = "CD12345678"; },
               {}},
              {"other voucher of an unknown track",
               [](S& s) { s.INVO_TRACK = "", s.INVO_B_NO = "", s.OTH_VOUCH_NO = "ZZ12345678"; },
               {-9}},
              {"both", [](S& s) { s.OTH_VOUCH_NO = "X1"; }, {-21}},
              {"outside the period with voucher",
               [](S& s) { s.DATAYM = "11212", s.INVO_TRACK = "", s.INVO_B_NO = "", s.OTH_VOUCH_NO = "X1"; },
               {-4}},
          });
}

// The return of goods for special-rate sales. It takes code 7, with 8 as the first one refused,
// and accepts the previous period, for which SetUp registers the track. Wrong levies are seen by
// two tests, so -13 appears twice in those results.
TEST_F(Sales, Format38) {
    S base;
    base.FORMAT_CD = "38", base.SP_TAX_RATE = "7", base.BUSI_TAX_N10 = "0";
    Table(base, {
                    {"passes", nullptr, {}},
                    {"special rate 8", [](S& s) { s.SP_TAX_RATE = "8"; }, {-16}},
                    {"blank with amount",
                     [](S& s) { s.LEVY_TP = "F", s.BUYER_BAN = "", s.SALE_AMT = "100"; },
                     {-13, -14, -13, -16}},
                    {"previous period", [](S& s) { s.DATAYM = "11212"; }, {}},
                    {"summary mark", [](S& s) { s.SUMY_MK = "A"; }, {-30}},
                    {"tax", [](S& s) { s.BUSI_TAX_N10 = "5"; }, {-29}},
                    {"zero rate", [](S& s) { s.LEVY_TP = "2"; }, {-13, -14, -13, -29, -16}},
                });
}

TEST_F(Sales, HeadOfficeListsAreRebuiltForAnotherTaxpayer) {
    // Both lists describe some other taxpayer. With TOHEAD_MK "Y" the validator replaces them from
    // the look-ups before testing the record, so a branch record passes and the lists stay rebuilt
    // for the records that follow.
    gBranchBan = {"99999999"};
    losn = {"999999999"};
    ban.TOHEAD_MK = "Y";
    S s;
    s.SELLER_BAN = BRANCH, s.LOSN = LOSN_B;
    TRtn list{0};
    Format31(list, s, HEAD, ban, losn);
    EXPECT_EQ(list, (TRtn{0}));
    // The BANs and tax numbers come back in the same order, which the pairing by position depends
    // on.
    EXPECT_EQ(gBranchBan, (TArrayString{HEAD, BRANCH}));
    EXPECT_EQ(losn, (TArrayString{LOSN_H, LOSN_B}));

    gBranchBan = {"99999999"};
    losn = {"999999999"};
    // Without the mark the foreign lists are left alone, and the same record fails on tax number
    // and seller. The list still holds its single 0 from the first call, so counting from 1 is
    // right.
    ban.TOHEAD_MK = "N";
    Format31(list, s, HEAD, ban, losn);
    EXPECT_THAT(Appended(list, 1), ElementsAreArray({-2, -27}));
}

// --- used cars -------------------------------------------------------------------

// A used-car voucher that passes.
struct U : TUsedCarRecord {
    U() {
        HSN_CD = "A", BAN = HEAD, VAT_LOSN = LOSN_H, DATA_YYMM_X5 = "11302", INVO_TRACK = "AB";
        INVO_NO = "12345678", CAR_NO = "ABC-1234", INVO_DATE = "1130215", SALE_AMT = "100000";
        S_ITEM_TAX = "5000", O_C_OWNER_BAN = SELLER, O_C_OWNER_NAME = "OWNER", BUY_DATE = "1130101";
        BUYER_AMT = "105000", PRS_AMT = "100000", PRS_TAX = "5000", PT_CRD_PURCHS = "5000", VOUCH_TP = "1";
        CAR_TYPE = "1";
    }
};

// Follows the arithmetic of a used-car sale. With 95,238 the computed tax is 4,762, so 4,761 gives
// -49. Input tax may be one dollar from the contained 5,000, so 4,999 passes and 4,998 does not.
// If the car is sold for 80,000, the sales tax of 4,000 is the smaller one and limits the
// deduction, and 5,000 gives -45. Texts that are not plain digits, such as "-1" or " 5000", are
// refused field by field.
TEST_F(Validators, Format39) {
    struct Case {
        const char* name;
        std::function<void(U&)> edit;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"passes", nullptr, {}},
        {"tax inside the total",
         [](U& u) { u.SALE_AMT = "95238", u.S_ITEM_TAX = "4762", u.PT_CRD_PURCHS = "4762"; },
         {}},
        {"tax off",
         [](U& u) { u.SALE_AMT = "95238", u.S_ITEM_TAX = "4761", u.PT_CRD_PURCHS = "4761"; },
         {-49}},
        {"input off by one",
         [](U& u) { u.PRS_AMT = "100001", u.PRS_TAX = "4999", u.PT_CRD_PURCHS = "4999"; },
         {}},
        {"input off by two",
         [](U& u) { u.PRS_AMT = "100002", u.PRS_TAX = "4998", u.PT_CRD_PURCHS = "4998"; },
         {-51, -52}},
        {"price not the sum", [](U& u) { u.PRS_AMT = "99000"; }, {-50, -51}},
        {"deductible is the smaller",
         [](U& u) { u.SALE_AMT = "80000", u.S_ITEM_TAX = "4000", u.PT_CRD_PURCHS = "4000"; },
         {}},
        {"deductible too large", [](U& u) { u.SALE_AMT = "80000", u.S_ITEM_TAX = "4000"; }, {-45}},
        {"sale of fourteen digits", [](U& u) { u.SALE_AMT = "10000000000000"; }, {-28}},
        {"empty tax", [](U& u) { u.S_ITEM_TAX = ""; }, {-29}},
        {"price", [](U& u) { u.BUYER_AMT = "1O5000"; }, {-42}},
        {"input amount", [](U& u) { u.PRS_AMT = "-1"; }, {-43}},
        {"input tax", [](U& u) { u.PRS_TAX = " 5000"; }, {-44}},
        {"deductible text", [](U& u) { u.PT_CRD_PURCHS = "x"; }, {-45}},
        {"plate in lower case", [](U& u) { u.CAR_NO = "abc-1234"; }, {-56}},
        {"plate with another sign", [](U& u) { u.CAR_NO = "AB_12"; }, {-37}},
        {"plate of three", [](U& u) { u.CAR_NO = "ABC"; }, {-37}},
        {"owner ID in lower case", [](U& u) { u.O_C_OWNER_BAN = "a123456789"; }, {-57}},
        {"owner BAN check digit", [](U& u) { u.O_C_OWNER_BAN = BAD; }, {-39}},
        {"owner of nine", [](U& u) { u.O_C_OWNER_BAN = "123456789"; }, {-39}},
        {"owner name blank", [](U& u) { u.O_C_OWNER_NAME = "  "; }, {-40}},
        {"owner name of 21", [](U& u) { u.O_C_OWNER_NAME = std::string(21, 'N'); }, {-40}},
        {"county L", [](U& u) { u.HSN_CD = "L"; }, {-48}},
        {"county of another office", [](U& u) { u.HSN_CD = "B"; }, {-48}},
        {"voucher 5 without name", [](U& u) { u.VOUCH_TP = "5", u.OTH_VOUCH_NM = "  "; }, {-47}},
        {"voucher 3 with a long name",
         [](U& u) { u.VOUCH_TP = "3", u.OTH_VOUCH_NM = std::string(21, 'V'); },
         {-47}},
        {"voucher 6", [](U& u) { u.VOUCH_TP = "6"; }, {-46}},
        {"motorcycle", [](U& u) { u.CAR_TYPE = "6"; }, {}},
        {"vehicle 7", [](U& u) { u.CAR_TYPE = "7"; }, {-58}},
        {"vehicle 0", [](U& u) { u.CAR_TYPE = "0"; }, {-58}},
        {"30 February", [](U& u) { u.BUY_DATE = "1130230"; }, {-41}},
        {"bought after the sale", [](U& u) { u.BUY_DATE = "1130220"; }, {-36}},
        {"bought after a sale outside the period",
         [](U& u) { u.INVO_DATE = "1130330", u.BUY_DATE = "1130331"; },
         {-38}},
        {"sale date not numeric", [](U& u) { u.INVO_DATE = "113021X"; }, {-38}},
        // a sale date the range test cannot read leaves no date to compare with
        {"short sale date", [](U& u) { u.INVO_DATE = "11302", u.BUY_DATE = "1130301"; }, {-38}},
        {"another period", [](U& u) { u.DATA_YYMM_X5 = "11301"; }, {-4, -38}},
        {"BAN check digit", [](U& u) { u.BAN = BAD; }, {-5, -2}},
        {"track", [](U& u) { u.INVO_TRACK = "A1"; }, {-9}},
        {"number", [](U& u) { u.INVO_NO = "1234567"; }, {-10}},
    };
    for (const Case& c : cases) {
        U u;
        if (c.edit) c.edit(u);
        // For county L the taxpayer's office is set to L too, so the finding shows that L itself
        // is refused. For B it stays A, and the finding comes from the difference.
        ban.HSN_CD = u.HSN_CD == "L" ? "L" : "A";
        TRtn list{0};
        Format39(list, u, ban, losn);
        EXPECT_THAT(Appended(list, 1), ElementsAreArray(c.want)) << c.name;
    }
    // An unreadable sale date raises a conversion error inside the validator; it is logged and
    // turned into -38. The log holds the lines of all the cases above.
    EXPECT_THAT(Log(), HasSubstr("[-38]EConvertError:"));
}

// --- traveller refunds ----------------------------------------------------------

vkr::TRecordValues T04Line() {
    vkr::TRecordValues r;
    // The amounts satisfy 500 - 200 = 300. The last character of APP_TOTAL holds both digit and
    // sign: "{" is +0, so the text reads as 300, and "A" is +1, which makes 301 in the case below.
    for (auto [n, v] : std::initializer_list<std::pair<const char*, std::string>>{{"DATA_YY", "113"},
                                                                                  {"DATA_MM", "02"},
                                                                                  {"HSN_CD", "A"},
                                                                                  {"SBAN", HEAD},
                                                                                  {"VAT_LOSN_X9", LOSN_H},
                                                                                  {"TOTAL_PAID_MK", "1"},
                                                                                  {"P_S_SUMY_FLG_MK", "1"},
                                                                                  {"BAN", HEAD},
                                                                                  {"DEBIT_AMT", "0000000500"},
                                                                                  {"PAY_AMT", "0000000200"},
                                                                                  {"APP_TOTAL", "000000030{"},
                                                                                  {"RecNo", "1"}})
        r.Add(n, v);
    return r;
}

TEST_F(Validators, FormatT04) {
    struct Case {
        const char* name;
        // The edit also gets the taxpayer record, since some rules depend on it: with PAID_MK "0"
        // a foreign SBAN gives -4.
        std::function<void(vkr::TRecordValues&, TBanRec&)> edit;
        std::vector<int> want;
        // Fields the validator is expected to have marked. It writes an asterisk in front of the
        // value in the record itself, so the record is an output as well as an input.
        std::vector<std::pair<std::string, std::string>> marked;
    };
    const Case cases[] = {
        {"passes", nullptr, {}, {}},
        {"another period",
         [](auto& r, auto&) { r.SetValues("DATA_YY", "112"), r.SetValues("DATA_MM", "12"); },
         {-1, -2, -1, -2},
         {{"DATA_YY", "*112"}, {"DATA_MM", "*12"}}},
        {"marks 1 and 0",
         [](auto& r, auto&) { r.SetValues("P_S_SUMY_FLG_MK", "0"); },
         {-6, -7},
         {{"TOTAL_PAID_MK", "*1"}, {"P_S_SUMY_FLG_MK", "*0"}}},
        {"marks 0 and 0",
         [](auto& r, auto&) { r.SetValues("TOTAL_PAID_MK", "0"), r.SetValues("P_S_SUMY_FLG_MK", "0"); },
         {},
         {}},
        {"single unit, other seller side",
         [](auto& r, auto& b) { b.PAID_MK = "0", r.SetValues("SBAN", SELLER); },
         {-4},
         {{"SBAN", "*" + SELLER}}},
        {"total decodes to 301",
         [](auto& r, auto&) { r.SetValues("APP_TOTAL", "000000030A"); },
         {-11},
         {{"APP_TOTAL", "*301"}}},
        {"total without sign", [](auto& r, auto&) { r.SetValues("APP_TOTAL", "0000000300"); }, {-11}, {}},
        {"debit not numeric", [](auto& r, auto&) { r.SetValues("DEBIT_AMT", "5OO"); }, {-9, -11}, {}},
        {"paid too long", [](auto& r, auto&) { r.SetValues("PAY_AMT", "00000000200"); }, {-10}, {}},
        {"county", [](auto& r, auto&) { r.SetValues("HSN_CD", "B"); }, {-3}, {}},
        {"tax number", [](auto& r, auto&) { r.SetValues("VAT_LOSN_X9", "11111111X"); }, {-5}, {}},
        {"BAN of nobody here", [](auto& r, auto&) { r.SetValues("BAN", OTHER); }, {-8}, {}},
    };
    for (const Case& c : cases) {
        // Record and taxpayer are copied anew for each case, because marks and edits would
        // otherwise carry over.
        vkr::TRecordValues r = T04Line();
        TBanRec b = ban;
        if (c.edit) c.edit(r, b);
        TRtn list;
        FormatT04(list, r, b, losn);
        // The list starts empty here, so a finding gives a leading 0 and then the codes. A record
        // that passes leaves the list empty, without even the 0, hence the clear below.
        std::vector<int> want{0};
        want.insert(want.end(), c.want.begin(), c.want.end());
        if (c.want.empty()) want.clear();
        EXPECT_THAT(list, ElementsAreArray(want)) << c.name;
        // APP_TOTAL is marked with its decoded number, "*301", not with the text that was read.
        for (auto [field, value] : c.marked)
            EXPECT_EQ(r.Values(field), value) << c.name;
    }
}

vkr::TRecordValues ListLine(bool paid) {
    vkr::TRecordValues r;
    // The advance and payment lists share one layout, but the year and month fields have different
    // prefixes, and so do the names of the serial, form and amount fields. The payment list also
    // has a payment date.
    const std::string p = paid ? "RP" : "RD";
    r.Add(p + "DATA_YY", "113");
    r.Add(p + "DATA_MM", "02");
    r.Add("HSN_CD", "A");
    r.Add("BAN", HEAD);
    r.Add("VAT_LOSN_X9", LOSN_H);
    r.Add(paid ? "PAY_SERIAL_NO" : "DEBT_SERIAL_NO", "A123456");
    r.Add(paid ? "RE_FORM_NUM" : "APPR_NUM", "AB345678901234567890");
    r.Add("REFUND_YY", "113");
    r.Add("REFUND_MMDD", "0110");
    // Price, amount and refund sit on the limits of the advance list: 21,010 passes and 21,011
    // does not, and likewise 1,000 and 1,001.
    r.Add("PROD_PR", "000021010");
    r.Add("PRDO_AMT", "0000000021010");
    r.Add(paid ? "RPAY_AMT" : "DEB_AMT", "0001000");
    if (paid) {
        r.Add("RPAY_YY", "113");
        r.Add("RPAY_MMDD", "0115");
    }
    r.Add("RecNo", "1");
    return r;
}

// Both lists run through one table, with `paid` choosing the validator. Some codes here are
// positive, such as 6 or 20, so a finding cannot be told by its sign. A wrong date gives two
// codes, one for the year field and one for the month and day.
TEST_F(Validators, FormatT05AndT06) {
    struct Case {
        const char* name;
        bool paid;
        std::function<void(vkr::TRecordValues&)> edit;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"advance passes", false, nullptr, {}},
        {"payment passes", true, nullptr, {}},
        {"serial of six", false, [](auto& r) { r.SetValues("DEBT_SERIAL_NO", "A12345"); }, {6}},
        {"approval of nineteen", false, [](auto& r) { r.SetValues("APPR_NUM", "AB34567890123456789"); }, {7}},
        {"price 21011", false, [](auto& r) { r.SetValues("PROD_PR", "000021011"); }, {-16}},
        {"amount 21011", false, [](auto& r) { r.SetValues("PRDO_AMT", "0000000021011"); }, {-17}},
        {"advance 1001", false, [](auto& r) { r.SetValues("DEB_AMT", "0001001"); }, {-18}},
        {"payment without limits",
         true,
         [](auto& r) {
             // All three values are one above the limits of the advance list. The payment list
             // accepts them, which shows that FormatT06 does not apply those limits.
             r.SetValues("PROD_PR", "000021011"), r.SetValues("PRDO_AMT", "0000000021011"),
                 r.SetValues("RPAY_AMT", "0001001");
         },
         {}},
        {"price not numeric", true, [](auto& r) { r.SetValues("PROD_PR", "12a"); }, {-16}},
        {"refund on 30 February", false, [](auto& r) { r.SetValues("REFUND_MMDD", "0230"); }, {8, 9}},
        {"payment date", true, [](auto& r) { r.SetValues("RPAY_MMDD", "1301"); }, {20, 21}},
        {"BAN of nobody here", true, [](auto& r) { r.SetValues("BAN", OTHER); }, {-4}},
        {"tax number", false, [](auto& r) { r.SetValues("VAT_LOSN_X9", LOSN_B); }, {-5}},
        {"another month", true, [](auto& r) { r.SetValues("RPDATA_MM", "12"); }, {-2, -1, -2}},
    };
    for (const Case& c : cases) {
        vkr::TRecordValues r = ListLine(c.paid);
        if (c.edit) c.edit(r);
        TRtn list;
        (c.paid ? FormatT06 : FormatT05)(list, r, ban, losn);
        // As in the T04 test, the leading 0 is expected only when there are codes.
        std::vector<int> want;
        if (!c.want.empty()) want.push_back(0);
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_THAT(list, ElementsAreArray(want)) << c.name;
    }
    vkr::TRecordValues r = ListLine(false);
    r.SetValues("DEBT_SERIAL_NO", "A1");
    r.SetValues("REFUND_MMDD", "0230");
    TRtn list;
    FormatT05(list, r, ban, losn);
    EXPECT_EQ(r.Values("DEBT_SERIAL_NO"), "*A1");
    // Only the month and day were changed, but the date is judged as a whole, so the year is
    // marked as well.
    EXPECT_EQ(r.Values("REFUND_YY"), "*113");
    EXPECT_EQ(r.Values("REFUND_MMDD"), "*0230");
}

// --- court auctions --------------------------------------------------------------

// A court-auction voucher that passes.
struct A : TAuctionRecord {
    // The amounts repeat the used-car sums: 105,000 contains 5,000 tax and leaves 100,000. The
    // dates are in order, auction before certificate, and both lie within the period. The blank at
    // the end of the case number is deliberate: trailing blanks are allowed, while one in the
    // middle gives -13.
    A() {
        HSN_CD = "A", BL_YM = "11302", BAN = HEAD, VAT_LOSN_X9 = LOSN_H, CB_NO_1 = B5("臺灣臺北地方法院");
        CB_NO_2 = "112", CB_NO_3 = B5("司執"), CB_NO_4 = "12345 ", GOODS_NAME = "GOODS", OWNER_BAN = SELLER;
        OWNER_NAME = "OWNER", AUC_DATE = "1130105", AUC_AMT = "105000", CERT_DATE = "1130120";
        PRS_AMT = "100000", PRS_TAX = "5000";
    }
};

// The tax may be one dollar from the contained 5,000 as long as amount and tax add up to the
// price: 99,999 + 5,001 passes and 99,998 + 5,002 gives -47. If the sum itself is wrong, as with
// 100,001 + 5,000, the code is -42. The auction date is tested against the period and against the
// certificate, so 1130301 with a certificate of 1130220 gives both -19 and -48. Amounts of 14
// digits are accepted, unlike in format 39.
TEST_F(Validators, FormatAUC) {
    struct Case {
        const char* name;
        std::function<void(A&)> edit;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"passes", nullptr, {}},
        {"tax off by one", [](A& a) { a.PRS_TAX = "5001", a.PRS_AMT = "99999"; }, {}},
        {"tax off by two", [](A& a) { a.PRS_TAX = "5002", a.PRS_AMT = "99998"; }, {-47}},
        {"input amount", [](A& a) { a.PRS_AMT = "100001"; }, {-42}},
        {"case year 000", [](A& a) { a.CB_NO_2 = "000"; }, {-12}},
        {"case year blank", [](A& a) { a.CB_NO_2 = "   "; }, {-12}},
        {"case court blank", [](A& a) { a.CB_NO_1 = " "; }, {-11}},
        {"case word blank", [](A& a) { a.CB_NO_3 = ""; }, {-22}},
        {"case number", [](A& a) { a.CB_NO_4 = "12 45"; }, {-13}},
        {"goods", [](A& a) { a.GOODS_NAME = ""; }, {-23}},
        {"owner by personal ID", [](A& a) { a.OWNER_BAN = "A123456789"; }, {-15}},
        {"owner name", [](A& a) { a.OWNER_NAME = " "; }, {-16}},
        {"certificate after the period", [](A& a) { a.CERT_DATE = "1130301"; }, {-21}},
        {"auction after the period",
         [](A& a) { a.AUC_DATE = "1130301", a.CERT_DATE = "1130220"; },
         {-19, -48}},
        {"auction after the certificate", [](A& a) { a.AUC_DATE = "1130125"; }, {-48}},
        {"auction on 30 February", [](A& a) { a.AUC_DATE = "1130230"; }, {-17, -48}},
        {"short auction date", [](A& a) { a.AUC_DATE = "11301"; }, {-17}},
        {"certificate date", [](A& a) { a.CERT_DATE = "11301X0"; }, {-20}},
        {"another period", [](A& a) { a.BL_YM = "11301"; }, {-4}},
        {"county R", [](A& a) { a.HSN_CD = "R"; }, {-2}},
        {"BAN check digit", [](A& a) { a.BAN = BAD; }, {-1, -3}},
        {"amounts not numeric",
         [](A& a) { a.AUC_AMT = "x", a.PRS_AMT = "y", a.PRS_TAX = "0"; },
         {-40, -42, -42}},
        {"tax not numeric", [](A& a) { a.PRS_TAX = "5,000"; }, {-46, -47}},
        {"fourteen digits",
         [](A& a) { a.AUC_AMT = "10500000000000", a.PRS_TAX = "500000000000", a.PRS_AMT = "10000000000000"; },
         {}},
    };
    for (const Case& c : cases) {
        A a;
        if (c.edit) c.edit(a);
        // The taxpayer's office always follows the record, so county R is refused for itself and
        // not for being a different one.
        ban.HSN_CD = a.HSN_CD;
        TRtn list{0};
        FormatAUC(list, a, ban, losn);
        EXPECT_THAT(Appended(list, 1), ElementsAreArray(c.want)) << c.name;
    }
    // An auction date that cannot be converted is logged and becomes a finding, and the remaining
    // tests still run.
    EXPECT_THAT(Log(), HasSubstr("[-17]EConvertError:"));
}

TEST_F(Validators, AuctionCertificateFloor) {
    // Moves the period back so that the certificate date can be tried at its lower end: 1011221 is
    // the first date accepted and 1011220 gives -21. The auction date is earlier than both, so the
    // order of the two dates plays no part.
    gDATAYM = "10202";
    ban.HSN_CD = "A";
    A a;
    a.BL_YM = "10202", a.AUC_DATE = "1011201";
    for (auto [cert, want] : {std::pair<const char*, std::vector<int>>{"1011221", {}}, {"1011220", {-21}}}) {
        TRtn list{0};
        a.CERT_DATE = cert;
        FormatAUC(list, a, ban, losn);
        EXPECT_THAT(Appended(list, 1), ElementsAreArray(want)) << cert;
    }
    // The tax look-up of the auction validator lets a cancel through to the caller, as the
    // purchase validators do.
    look.onAuction = [] { throw EVkrCancel("stop"); };
    TRtn list{0};
    a.CERT_DATE = "1011221";
    EXPECT_THROW(FormatAUC(list, a, ban, losn), EVkrCancel);
}

// --- media records ---------------------------------------------------------------

TEST_F(Validators, MalformedMediaRecordsGiveAListNeverACrash) {
    // One purchase as a line of fixed width, put together field by field: format, tax number,
    // serial number, period, buyer, seller, invoice, amount, levy, tax, deduction code, and eight
    // blanks for the remaining fields. With no separators, a field of the wrong length would shift
    // all those after it.
    const std::string good = "21" + LOSN_H + "0000001" + "11301" + HEAD + SELLER + "AB12345678" +
                             "000000001000" + "1" + "0000000050" + "1" + "     " + " " + " " + " ";
    // The widths add up to 81. If they did not, the damaged records below would be damaged in some
    // other way than intended, so the test stops here.
    ASSERT_EQ(good.size(), 81u);
    TRtn list{0};
    vkr::test::ValidateTxtRecord(good, list, HEAD, ban, losn, true);
    EXPECT_EQ(list, (TRtn{0}));

    // Lines as a broken file may deliver them: empty, cut short, too long, or filled with digits,
    // blanks or zero bytes. Two of them hold Big5 lead bytes, one with an odd number of them, so
    // that a two-byte character is left without a valid second byte.
    const std::string records[] = {
        std::string(),
        "21",
        good.substr(0, 40),
        good + "trailing bytes",
        "31" + std::string(79, '\xA4'), // lead bytes only
        "22" + LOSN_H + "0000001" + "11301" + HEAD + SELLER + "\xA4\xA4\xA4" + std::string(43, '9'),
        "3X" + good.substr(2),
        "28" + std::string(79, '9'),
        "27" + std::string(79, ' '),
        "34" + std::string(79, '\0'),
    };
    for (const std::string& r : records) {
        for (const char* f : {"21", "22", "23", "24", "25", "26", "27", "28", "29", "31", "32", "33", "34",
                              "35", "36", "37", "38"}) {
            // Puts each format code in front of each damaged body, so every validator sees all of
            // them. The empty record has no code to replace and is passed unchanged.
            std::string rec = r.size() >= 2 ? std::string(f) + r.substr(2) : r;
            list = {0};
            EXPECT_NO_THROW(vkr::test::ValidateTxtRecord(rec, list, HEAD, ban, losn, false)) << f;
            // The codes themselves are not compared. Starting after the caller's own 0, an entry
            // has to be a separating 0 or a negative code, which rules out stray values in the
            // list.
            for (std::size_t i = 1; i < list.size(); ++i)
                EXPECT_LT(list[i], 1);
        }
    }
}

} // namespace
