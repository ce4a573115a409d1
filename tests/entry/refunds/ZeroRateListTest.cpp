// The zero-rate sales list on a real period: the taxpayer prompt's check,
// the copy from the sale invoices, item numbers, totals and the save checks'
// blocking errors and warnings.

#include "entry/refunds/ZeroRateList.h"

#include "DatabaseFiles.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

using vkr::B5;
using vkrtest::FileValue;

namespace {

// Registered taxpayer of most tests here. Two other numbers serve as contrasts: 10000008, which
// the prompt refuses with ERR2102, and 10000004, which it finds no record for.
constexpr const char* kBan = "10000009";

class ZeroRate : public dmtest::DataModule {
protected:
    void BeforeCreate() override { AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("出口商")); }
    // Inserts one invoice into the sales and purchases table. The customs declaration and the
    // voucher number are both filled, so the copy has to choose between them by pcts. Keep serial
    // to one digit: it is appended to 1000000, and serial 1 gives the eight-digit invoice number
    // 10000001.
    void AddSale(int serial, const std::string& fmt, const std::string& levy, const std::string& pcts,
                 const std::string& ban = kBan) {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, INVO_B_NO, "
            "BUYER_BAN, PCTS_MODE, CS_COLL_VAT_NO, OTH_VOUCH_NO, SALE_AMT_N12, LEVY_TP) VALUES "
            "(:p0, :p1, :p2, '10207', 'AB', :p3, '', :p4, 'AA/BB/12345678', 'CN12345678', 1500, :p5)",
            {ban, std::to_string(serial), fmt, "1000000" + std::to_string(serial), pcts, levy});
    }
    // Puts a row straight into the zero-rate list, past the save checks, under an item number the
    // test picks. INVO_YM and the export mode stay null.
    void AddRow(const std::string& ban, int item, const std::string& track, const std::string& no,
                const std::string& pcts = "2", const std::string& amt = "100") {
        dmtest::Exec("VKRWIN",
                     "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, FORMAT_CD, INVO_TRACK, INVO_NO, PCTS_MODE, "
                     "ZTX_S_AMT) VALUES (:p0, :p1, '31', :p2, :p3, :p4, :p5)",
                     {ban, std::to_string(item), track, no, pcts, amt});
    }
    // A row every rule accepts.
    vkr::ZeroRateEntry Valid() {
        // Tests change one field of this row at a time, so a message that appears comes from that
        // change. The export date 1020815 falls in 10208, the same month as INVO_YM.
        vkr::ZeroRateEntry e;
        e.INVO_YM = "10208";
        e.FORMAT_CD = "31";
        e.EXPORT_MODE = "1";
        e.PCTS_MODE = "2";
        e.INVO_TRACK = "AB";
        e.INVO_NO = "12345678";
        e.BUYER_BAN = "";
        e.BILL_OF_SIGHT_TP = "G5";
        e.BILL_OF_SIGHT_NO = "AABB1212345678";
        e.FGN_EXCH_DATE = "1020815";
        e.ZTX_S_AMT = "1000";
        return e;
    }
    // Reads a single value back from the period's database file. A null comes back as the text
    // <null>, which the copy test relies on.
    std::string Period(const std::string& sql) { return FileValue(periodFolder, sql); }
};

TEST_F(ZeroRate, PromptFindsTheTaxpayerOrSaysWhy) {
    vkr::ZeroRateTaxpayer t;
    // The two refusals differ: a bad number gets its own error before an unregistered one is
    // reported as not found. An empty string means success, and only then are the fields of t
    // checked.
    EXPECT_EQ(vkr::FindZeroRateTaxpayer("10000008", t), GetError("ERR2102"));
    EXPECT_EQ(vkr::FindZeroRateTaxpayer("10000004", t), B5("找不到營業人建檔資料！"));
    EXPECT_EQ(vkr::FindZeroRateTaxpayer(kBan, t), "");
    EXPECT_EQ(t.Name, B5("出口商"));
    EXPECT_EQ(t.Losn, "010000000");
}

TEST_F(ZeroRate, CopyTakesOnlyZeroRateSalesAndReplacesTheList) {
    AddSale(1, "31", "2", "2");
    AddSale(2, "35", "2", "1");
    AddSale(3, "31", "1", "2");             // taxed: not zero-rate
    AddSale(4, "21", "2", "2");             // a purchase
    AddSale(5, "31", "2", "2", "10000004"); // another taxpayer
    // The ZZ row has to disappear with the copy. The other taxpayer's item 9 is above item 7 and
    // decides the numbering: the two copied sales become 9 + 1 = 10 and 9 + 2 = 11.
    AddRow(kBan, 7, "ZZ", "99999999");
    AddRow("10000004", 9, "YY", "1");
    // Only serials 1 and 2 qualify. The count taken beforehand has to agree with the number the
    // copy returns.
    EXPECT_EQ(vkr::CountZeroRateSales(kBan), 2);
    EXPECT_EQ(vkr::CopyZeroRateFromSales(kBan), 2);
    EXPECT_EQ(vkr::CountZeroRateRows(kBan), 2);
    EXPECT_EQ(Period("SELECT COUNT(*) FROM VKRDB1_ZTX_S_AMT WHERE INVO_TRACK = 'ZZ'"), "0");
    // Numbers follow the table's largest, the other taxpayer's included.
    EXPECT_EQ(Period("SELECT group_concat(ITEM_NO) FROM VKRDB1_ZTX_S_AMT WHERE BAN = '10000009'"), "10,11");
    // The expected text is 10207, 10000001, AA/BB/12345678, 1500.0 and 10208 run together. In SQL
    // a null part would turn the whole result null, so this also proves that all five columns are
    // filled.
    EXPECT_EQ(
        Period("SELECT INVO_YM || INVO_NO || BILL_OF_SIGHT_NO || ZTX_S_AMT || BL_YM FROM VKRDB1_ZTX_S_AMT "
               "WHERE ITEM_NO = 10"),
        "1020710000001AA/BB/123456781500.010208");
    // Through customs the declaration, otherwise the voucher goes to the certificate name.
    EXPECT_EQ(Period("SELECT ifnull(BILL_OF_SIGHT_NO, '') || '/' || CERT_DOCU_NM FROM VKRDB1_ZTX_S_AMT WHERE "
                     "ITEM_NO = 11"),
              "/CN12345678");
    // The sales row has no export mode to offer, so the copy leaves it null instead of choosing
    // one.
    EXPECT_EQ(Period("SELECT EXPORT_MODE FROM VKRDB1_ZTX_S_AMT WHERE ITEM_NO = 11"), "<null>");
}

TEST_F(ZeroRate, ItemNumbersAreNotReusedWithinOneOpening) {
    // The result is one more than the larger of the argument and the highest number stored: 0 + 1
    // on an empty table, 4 + 1 with item 4 present, and 8 + 1 when the argument is ahead of the
    // table.
    EXPECT_EQ(vkr::NextZeroRateItemNo(0), 1);
    AddRow(kBan, 4, "AB", "1");
    EXPECT_EQ(vkr::NextZeroRateItemNo(0), 5);
    EXPECT_EQ(vkr::NextZeroRateItemNo(8), 9); // rows 5..8 were added and deleted again
}

TEST_F(ZeroRate, TotalsByCustomsMode) {
    // Mode 1 adds up to 100 and mode 2 to 250 - 50 = 200. The 999 with a blank mode enters neither
    // total, and the 7 belongs to another taxpayer.
    AddRow(kBan, 1, "AB", "1", "1", "100");
    AddRow(kBan, 2, "AB", "2", "2", "250");
    AddRow(kBan, 3, "AB", "3", "2", "-50");
    AddRow(kBan, 4, "AB", "4", "", "999");
    AddRow("10000004", 5, "AB", "5", "2", "7");
    vkr::ZeroRateTotals t = vkr::ZeroRateSums(kBan);
    EXPECT_EQ(t.NonCustoms, 100);
    EXPECT_EQ(t.Customs, 200);
}

TEST_F(ZeroRate, SaveChecksSortBlockingFromWarnings) {
    EXPECT_EQ(vkr::ZeroRateSaveMessages(Valid(), kBan, true).Blocking, "");
    struct Case {
        const char* what;
        std::function<void(vkr::ZeroRateEntry&)> change;
        bool blocks;
    } cases[] = {
        {"decimal amount", [](auto& e) { e.ZTX_S_AMT = "1000.5"; }, true},
        {"negative whole amount", [](auto& e) { e.ZTX_S_AMT = "-1000"; }, false},
        {"one-letter track", [](auto& e) { e.INVO_TRACK = "A"; }, true},
        {"track with format 36", [](auto& e) { e.FORMAT_CD = "36"; }, true},
    };
    // Only the blocking text is judged here, so a case marked false could still carry a warning.
    // Each case starts from a fresh valid row, which keeps the changes from adding up.
    for (const Case& c : cases) {
        vkr::ZeroRateEntry e = Valid();
        c.change(e);
        EXPECT_EQ(!vkr::ZeroRateSaveMessages(e, kBan, true).Blocking.empty(), c.blocks) << c.what;
    }
    vkr::ZeroRateEntry e = Valid();
    e.INVO_TRACK = "A";
    EXPECT_NE(vkr::ZeroRateSaveMessages(e, kBan, true).Blocking.find("ERR2321"), std::string::npos);
}

// The stored row matches Valid() in track and number but belongs to another taxpayer, so the
// duplicate check does not stop at the BAN. The last argument is true for an append; with false
// the same row passes, as an edited row would otherwise collide with itself.
TEST_F(ZeroRate, SameInvoiceIsBlockedOnAppendOnlyWhoeverHasIt) {
    AddRow("10000004", 1, "AB", "12345678");
    vkr::ZeroRateMessages m = vkr::ZeroRateSaveMessages(Valid(), kBan, true);
    EXPECT_EQ(m.Blocking, B5("輸入資料有誤:發票號碼已有輸入!"));
    EXPECT_EQ(vkr::ZeroRateSaveMessages(Valid(), kBan, false).Blocking, "");
    // The outcome: a blocking message refuses without a question.
    asked.clear();
    EXPECT_FALSE(vkr::ZeroRateSaveAllowed(m));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], m.Blocking + "\r\n\n\r" + B5("請回原欄位修改"));
    // A warning asks; No keeps the row unsaved.
    answer = mrNo;
    // The pair is the blocking text and the warning. With the first empty, the outcome rests on
    // the scripted answer alone.
    EXPECT_FALSE(vkr::ZeroRateSaveAllowed({"", "w"}));
    answer = mrYes;
    EXPECT_TRUE(vkr::ZeroRateSaveAllowed({"", "w"}));
    EXPECT_EQ(asked.back(), "w\r\n\n\r" + B5("是否強迫存檔?"));
}

TEST_F(ZeroRate, BlankExportDateDependsOnTheExportMode) {
    // A blank date under mode 1 and a date outside the period give this same text.
    const std::string outside = B5("\"輸出或結匯日\"不在所屬年月之範圍,請重新輸入!");
    asked.clear();
    EXPECT_EQ(vkr::CheckZeroRateExportDate("", "4", kBan), "");
    EXPECT_EQ(vkr::CheckZeroRateExportDate("", "9", kBan), "");
    EXPECT_TRUE(asked.empty());
    // Mode 8 lies between the others: the blank date is accepted, since the result is empty, but
    // the user is still told once that it was not filled in.
    EXPECT_EQ(vkr::CheckZeroRateExportDate("", "8", kBan), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("\"輸出或結匯日\"未填寫!"));
    EXPECT_EQ(vkr::CheckZeroRateExportDate("", "1", kBan), outside);
    EXPECT_EQ(vkr::CheckZeroRateExportDate("1020815", "1", kBan), "");
    // December of year 101 is outside the period, while 1020815 just above is inside.
    EXPECT_EQ(vkr::CheckZeroRateExportDate("1011215", "1", kBan), outside);
}

TEST(ZeroRateCodes, PresetsAndInvoiceTypes) {
    bool keep = false;
    EXPECT_EQ(vkr::ZeroRateCertificateName("8", keep), B5("銷售契約及出口報單"));
    EXPECT_EQ(vkr::ZeroRateCertificateName("9", keep), B5("銷售契約及進口證明文件"));
    EXPECT_FALSE(keep);
    // Mode 5 has no preset name: the result is empty and keep turns true, which tells this case
    // apart from the presets of 8 and 9.
    EXPECT_EQ(vkr::ZeroRateCertificateName("5", keep), "");
    EXPECT_TRUE(keep);
    // The type is found from the format code together with its description. Format 36 with this
    // description has no type and yields an empty string.
    EXPECT_EQ(vkr::ZeroRateInvoiceType("31", B5("銷項電子計算機統一發票")), "5");
    EXPECT_EQ(vkr::ZeroRateInvoiceType("35", B5("銷項一般稅額計算之電子發票")), "7");
    EXPECT_EQ(vkr::ZeroRateInvoiceType("36", B5("銷項免用統一發票可按月彙總登錄")), "");
}

} // namespace
