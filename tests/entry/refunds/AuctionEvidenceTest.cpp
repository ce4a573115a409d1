// The court-auction evidence on a real period: the save checks in their
// order, the derived tax and input amount, item numbers over the whole table
// and the court and case-word lists of the installed code data.

#include "entry/refunds/AuctionEvidence.h"

#include "entry/shell/DmFixture.h"
#include "entry/shell/ListPrint.h"
#include "platform/core/Big5.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

// Valid() fills the entry by position: year 102, owner 10000004, sale on 1020701, certificate on
// 1020710, amount 1050, tax 50. A new field in the middle of AuctionEntry would shift these values
// without an error where the types agree.
class Auction : public dmtest::DataModule {
protected:
    // A row that passes in period 10208.
    vkr::AuctionEntry Valid() { return {"102", "10000004", "1020701", "1020710", "1050", "50"}; }
};

// Each case alters a passing row and names the message expected first. The case with two faults, a
// blank year and a bad owner, fixes the order: the year is reported.
TEST_F(Auction, SaveChecksKeepTheFirstMessageInRuleOrder) {
    // The flag is global, so the test sets it and does not depend on a value left by other code.
    gApplyByMonth = false;
    struct Case {
        const char* what;
        std::function<void(vkr::AuctionEntry&)> change;
        const char* message; // UTF-8 start of the message, "" when the row passes
    } cases[] = {
        {"valid", [](vkr::AuctionEntry&) {}, ""},
        {"tax one below", [](vkr::AuctionEntry& e) { e.PRS_TAX = "49"; }, ""},
        {"tax one above", [](vkr::AuctionEntry& e) { e.PRS_TAX = "51"; }, ""},
        {"tax two above", [](vkr::AuctionEntry& e) { e.PRS_TAX = "52"; }, "輸入的[得扣抵進項稅額]有誤!"},
        {"year 000", [](vkr::AuctionEntry& e) { e.CB_NO_2 = "000"; }, "[年度]的內容錯誤!"},
        {"year of two digits", [](vkr::AuctionEntry& e) { e.CB_NO_2 = "02 "; }, "[年度]的內容不可有空白!"},
        {"year after the period", [](vkr::AuctionEntry& e) { e.CB_NO_2 = "103"; },
         "[年度]不得大於資料所屬年月!"},
        {"blank year and bad owner",
         [](vkr::AuctionEntry& e) {
             // Both faults have their own case elsewhere in the table; together they show that the
             // year is checked before the owner.
             e.CB_NO_2 = "";
             e.OWNER_BAN = "12345678";
         },
         "[年度]的內容不可有空白!"},
        {"bad owner", [](vkr::AuctionEntry& e) { e.OWNER_BAN = "12345678"; }, "[原物主統一編號]的邏輯錯誤!"},
        {"sale date not a day", [](vkr::AuctionEntry& e) { e.AUC_DATE = "1020230"; },
         "[拍定或承受日期]的內容錯誤!"},
        {"certificate before sale", [](vkr::AuctionEntry& e) { e.CERT_DATE = "1020630"; },
         "[證(明)書發文日期]不得小於[拍定或承受日期]!"},
        {"certificate on the first day",
         [](vkr::AuctionEntry& e) {
             // The sale is moved back to 1 December of year 101 so that the certificate still
             // follows it. Only then can the limit be tested alone: the 21st passes and the 20th
             // is refused.
             e.AUC_DATE = "1011201";
             e.CERT_DATE = "1011221";
         },
         ""},
        {"certificate the day before",
         [](vkr::AuctionEntry& e) {
             e.AUC_DATE = "1011201";
             e.CERT_DATE = "1011220";
         },
         "[證(明)書發文日期]應在101年12月21日(含當日)以後!"},
        {"certificate after the period", [](vkr::AuctionEntry& e) { e.CERT_DATE = "1020901"; },
         "[證(明)書發文日期]期別應小於或等於申報期別!"},
        {"certificate half typed", [](vkr::AuctionEntry& e) { e.CERT_DATE = "10207  "; },
         "[證（明）書發文日期]的內容不可有空白!"},
    };
    for (const Case& c : cases) {
        vkr::AuctionEntry e = Valid();
        c.change(e);
        // Returns the message in Big5, or an empty string for a row that may be saved. It shows
        // nothing itself; that is left to AuctionSaveAllowed.
        const std::string msg = vkr::AuctionSaveMessage(e, "10000009");
        // An expected "" needs its own branch, because every string starts with the empty string
        // and the prefix test would pass for any message.
        if (*c.message == 0)
            EXPECT_EQ(msg, "") << c.what << ": " << vkr::Big5ToUtf8(msg);
        else
            EXPECT_EQ(msg.rfind(B5(c.message), 0), 0u) << c.what << ": " << vkr::Big5ToUtf8(msg);
    }
}

// An empty message lets the row through without a question. Any other one is shown with the advice
// attached, and the row is refused.
TEST_F(Auction, RefusedRowShowsTheMessageWithTheAdvice) {
    EXPECT_TRUE(vkr::AuctionSaveAllowed(""));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(vkr::AuctionSaveAllowed(B5("[年度]的內容錯誤!")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("[年度]的內容錯誤!\r\n\n\r請回原欄位修改"));
}

// The sale amount includes 5% tax, so the tax is amount × 5 / 105: 1050 gives 50, and 1000 gives
// 47.6, rounded to 48. The input amount is the rest, 1000 - 48 = 952. Text that is no number
// counts as 0, and a tax above the amount gives 0 and not a negative value.
TEST(AuctionAmounts, TaxAndInputAmountFollowTheSaleAmount) {
    EXPECT_EQ(vkr::AuctionInputTax("1050"), "50");
    EXPECT_EQ(vkr::AuctionInputAmount("1050", "50"), "1000");
    EXPECT_EQ(vkr::AuctionInputTax("1000"), "48");
    EXPECT_EQ(vkr::AuctionInputAmount("1000", "48"), "952");
    EXPECT_EQ(vkr::AuctionInputTax("abc"), "0");
    EXPECT_EQ(vkr::AuctionInputAmount("40", "50"), "0");
}

// The result is one more than the larger of the argument and the highest number in the table,
// whoever owns the row: 12 and 0 give 13, 12 and 20 give 21. An empty table starts at 1.
TEST_F(Auction, ItemNumbersContinueTheWholeTable) {
    EXPECT_EQ(vkr::NextAuctionItemNo(0), 1);
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO) VALUES ('10000004', 12)");
    EXPECT_EQ(vkr::NextAuctionItemNo(0), 13);
    EXPECT_EQ(vkr::NextAuctionItemNo(20), 21);
}

TEST_F(Auction, CourtListAndCaseWordsComeFromTheCodeTable) {
    const vkr::PrintRows courts = vkr::SelectRows("VKRCODE", vkr::kAuctionCourtsSql, {});
    // 21 district courts, the asset company and 14 enforcement offices, each once.
    EXPECT_EQ(courts.size(), 36u);
    // Runs the case-word query for one court. The name is bound in Big5, as the code table stores
    // it, and the words come back as UTF-8 in the order of the query, which the comparisons below
    // rely on.
    auto words = [](const char* court) {
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.SetText(vkr::kAuctionCaseWordsSql);
        q.ParamByName("CODE_2_NM").SetAsString(B5(court));
        q.Open();
        std::vector<std::string> out;
        for (q.First(); !q.Eof(); q.Next())
            out.push_back(vkr::Big5ToUtf8(q.FieldByName("CODE_1_NM")->AsString()));
        return out;
    };
    EXPECT_EQ(words("臺灣臺北地方法院"), (std::vector<std::string>{"司執", "司執乙", "司執助"}));
    EXPECT_EQ(words("臺灣金融資產股份有公司").size(), 4u);
    // Big5 order: 營稅執特專 before 營稅執專.
    const auto office = words("法務部行政執行署士林分署");
    ASSERT_EQ(office.size(), 7u);
    // Gives a word's position in the list. The two words differ in their fourth character: Big5
    // puts 特 before 專, while sorting by Unicode value would put them the other way round.
    const auto at = [&](const char* w) {
        return std::find(office.begin(), office.end(), w) - office.begin();
    };
    EXPECT_LT(at("營稅執特專"), at("營稅執專"));
}

} // namespace
