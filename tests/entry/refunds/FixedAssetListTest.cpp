// The fixed-asset refund list on a real period: the fill of an empty list
// from purchases and auction evidence, the voucher fields of each format
// code, the use counter and the save checks.

#include "entry/refunds/FixedAssetList.h"

#include "DatabaseFiles.h"
#include "entry/shell/DmFixture.h"
#include "platform/core/Big5.h"

#include <functional>
#include <gtest/gtest.h>

using vkr::B5;
using vkrtest::FileValue;

namespace {

constexpr const char* kBan = "10000009";

// Builds the sources of the refund list, purchases and auction evidence, in the period database.
// The taxpayer and the known invoice track sit in the code database.
class FixedAssets : public dmtest::DataModule {
protected:
    // The new column is the one by which auction rows are picked for copying. The track AB is
    // registered for 10207 and format 21, so Valid() passes the track check and ZZ does not.
    void BeforeCreate() override {
        AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("購置商"));
        dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_AUC_EVIDENCE ADD COLUMN CREDIT_DED_CD Char(1)");
        dmtest::Exec("VKRCODE",
                     "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE) "
                     "VALUES ('10207', 'AB', '1', '21', '1')");
    }
    // The invoice number is 1000000 followed by the serial, so serials have to stay below 10 for
    // it to keep eight digits. The period is 10207, without a day, as the copy later shows.
    void AddPurchase(int serial, const std::string& fmt, const std::string& ded, const std::string& amt,
                     const std::string& tax) {
        dmtest::Exec("VKRWIN",
                     "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, "
                     "INVO_B_NO, OTH_VOUCH_NO, SALE_AMT_N12, BUSI_TAX_N10, CREDIT_DED_CD) VALUES "
                     "(:p0, :p1, :p2, '10207', 'AB', :p3, '', :p4, :p5, :p6)",
                     {kBan, std::to_string(serial), fmt, "1000000" + std::to_string(serial), amt, tax, ded});
    }
    // The whole 2100 is entered as the amount and the tax as 0, so the copy has to split it. The
    // case number ab1234 ends up as the other voucher number.
    void AddAuction(int item, const std::string& ded) {
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO, CB_NO_4, GOODS_NAME, CERT_DATE, PRS_AMT, "
            "PRS_TAX, CREDIT_DED_CD) VALUES (:p0, :p1, 'ab1234', :p2, '1020720', 2100, 0, :p3)",
            {kBan, std::to_string(item), B5("拍賣廠房"), ded});
    }
    // A row that passes without a message: the tax is 5% of 1000, and the date falls in the month
    // for which track AB is registered.
    vkr::FixedAssetEntry Valid() {
        vkr::FixedAssetEntry e;
        e.INVO_YMD = "1020715";
        e.FORMAT_CD = "21";
        e.INVO_TRACK = "AB";
        e.INVO_NO = "12345678";
        e.FIXED_ASSETS_NM = B5("車床");
        e.FIXED_ASSETS_QTY = "1";
        e.FIXED_ASSETS_AMT = "1000";
        e.FIXED_ASSETS_TAX = "50";
        e.FIXED_ASSETS_USE = B5("生產");
        return e;
    }
    std::string Period(const std::string& sql) { return FileValue(periodFolder, sql); }
};

// Of four purchases two qualify: deduction code 2 and a format that is a voucher. Format 27
// includes the tax, so 1050 becomes 1000 and 50, while format 21 is copied as it is.
TEST_F(FixedAssets, PurchaseCopyTakesDeductibleFixedAssetsAndSplitsInclusiveAmounts) {
    AddPurchase(1, "21", "2", "1000", "50");
    AddPurchase(2, "27", "2", "1050", "0"); // tax-inclusive
    AddPurchase(3, "23", "2", "500", "25"); // a return: not a voucher
    AddPurchase(4, "21", "1", "500", "25"); // ordinary purchase
    // An older row numbered 40. It is absent from the result below, and the numbers start at 1, so
    // copying replaces the taxpayer's list and does not add to it.
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO) VALUES (:p0, 40)", {kBan});
    EXPECT_EQ(vkr::CountFixedAssetPurchases(kBan), 2);
    EXPECT_EQ(vkr::CopyFixedAssetsFromPurchases(kBan), 2);
    EXPECT_EQ(
        Period("SELECT group_concat(ITEM_NO || ':' || FORMAT_CD || ':' || FIXED_ASSETS_AMT || ':' || "
               "FIXED_ASSETS_TAX, ',') FROM (SELECT * FROM VKRDB1_FIXED_ASSETS_REFUND ORDER BY ITEM_NO)"),
        "1:21:1000.0:50.0,2:27:1000.0:50.0");
    // The day stays blank; the county comes from the master data.
    EXPECT_EQ(Period("SELECT '[' || INVO_YMD || ']' || HSN_CD || BL_YM || INVO_NO FROM "
                     "VKRDB1_FIXED_ASSETS_REFUND WHERE ITEM_NO = 1"),
              "[10207  ]C1020810000001");
}

// Both sources are offered one after the other, and the auction rows continue the numbering, so
// the second copy must not wipe out the first.
TEST_F(FixedAssets, OfferAsksForEachSourceAndKeepsPurchasesBeforeAuctions) {
    AddPurchase(1, "21", "2", "1000", "50");
    AddAuction(1, "2");
    AddAuction(2, "1"); // not deductible as a fixed asset
    answer = mrYes;
    vkr::OfferFixedAssetCopies(kBan);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], B5("是否由進項固定資產扣抵資料帶入？"));
    EXPECT_EQ(asked[1], B5("是否由法院拍賣進項憑證明細資料帶入？"));
    EXPECT_EQ(Period("SELECT group_concat(FORMAT_CD || '/' || ifnull(OTH_VOUCH_NO, ''), ',') FROM (SELECT * "
                     "FROM VKRDB1_FIXED_ASSETS_REFUND ORDER BY ITEM_NO)"),
              "21/,22/ab1234");
    // Reads as date 1020720, amount 2000.0 and tax 100.0: the certificate date was taken over
    // whole, and 2100 was split into amount and 5% tax.
    EXPECT_EQ(Period("SELECT INVO_YMD || FIXED_ASSETS_AMT || '/' || FIXED_ASSETS_TAX FROM "
                     "VKRDB1_FIXED_ASSETS_REFUND WHERE FORMAT_CD = '22'"),
              "10207202000.0/100.0");
    // A list with rows is left alone.
    asked.clear();
    // The answer is still Yes, so the empty list of questions shows that nothing was offered, and
    // the count that nothing was copied twice.
    vkr::OfferFixedAssetCopies(kBan);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(vkr::CountFixedAssetRows(kBan), 2);
}

// Declining the first source does not skip the second question; with both declined the list stays
// empty.
TEST_F(FixedAssets, DeclinedOfferCopiesNothing) {
    AddPurchase(1, "21", "2", "1000", "50");
    AddAuction(1, "2");
    answer = mrNo;
    vkr::OfferFixedAssetCopies(kBan);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(vkr::CountFixedAssetRows(kBan), 0);
}

// Rows of other taxpayers count as well: 6 in the table gives 7. An argument above the table's
// highest number wins, so 9 gives 10.
TEST_F(FixedAssets, ItemNumbersFollowTheWholeTable) {
    EXPECT_EQ(vkr::NextFixedAssetItemNo(0), 1);
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO) VALUES ('10000004', 6)");
    EXPECT_EQ(vkr::NextFixedAssetItemNo(0), 7);
    EXPECT_EQ(vkr::NextFixedAssetItemNo(9), 10);
}

TEST(FixedAssetDisplay, FormatCodeDecidesTheVoucherFields) {
    using G = vkr::VoucherGroup;
    // The five texts are the row's date, track, number, other voucher and customs certificate; the
    // four groups are what each part of the form should do. HiddenEmptied also drops the value,
    // Hidden leaves it alone.
    struct Case {
        const char *format, *date, *track, *no, *oth, *cs;
        G d, i, o, c;
    } cases[] = {
        {"21", "", "", "", "x", "y", G::Shown, G::Shown, G::HiddenEmptied, G::HiddenEmptied},
        {"27", "", "", "", "", "", G::Shown, G::Shown, G::Shown, G::HiddenEmptied},
        {"28", "", "", "", "x", "", G::Shown, G::Hidden, G::HiddenEmptied, G::Shown},
        {"", "", "", "", "x", "AB", G::Hidden, G::Hidden, G::Hidden, G::Shown},
        {"", "", "", "", "x", "", G::Hidden, G::Hidden, G::Shown, G::Hidden},
        {"", "", "", "", "", "", G::Unchanged, G::Unchanged, G::Unchanged, G::Unchanged},
        {"", "", "", "1", "x", "AB", G::Shown, G::Shown, G::Hidden, G::Hidden},
        {"99", "", "", "", "", "", G::Unchanged, G::Unchanged, G::Unchanged, G::Unchanged},
    };
    // A known format decides by itself. With a blank one the filled fields decide: an invoice
    // number wins over a customs certificate, and that over another voucher. If nothing is filled,
    // or the format is unknown as 99 is, the display stays as it was.
    for (const Case& k : cases) {
        vkr::VoucherDisplay d = vkr::FixedAssetVoucherDisplay(k.format, k.date, k.track, k.no, k.oth, k.cs);
        EXPECT_TRUE(d.Date == k.d && d.Invoice == k.i && d.Other == k.o && d.Customs == k.c)
            << k.format << "/" << k.no << "/" << k.oth << "/" << k.cs;
    }
}

// The limit is 300 half-width characters, which are bytes in Big5: 廠房a is 2 + 2 + 1 = 5. An empty
// text shows the limit alone.
TEST(FixedAssetDisplay, UseCounterCountsBytes) {
    EXPECT_EQ(vkr::FixedAssetUseCounter(""), B5("最多300個半形字"));
    EXPECT_EQ(vkr::FixedAssetUseCounter(B5("廠房a")), B5("已輸入5 個半形字\r(最多300個半形字)"));
}

// The result has three parts with different effects: a blocking message refuses the row, a warning
// can be overridden with Yes, and a tax error was already put to the user during the check.
TEST_F(FixedAssets, SaveChecksBlockWarnOrLeaveItToTheTaxQuestion) {
    vkr::FixedAssetMessages ok = vkr::FixedAssetSaveMessages(Valid(), kBan);
    EXPECT_EQ(ok.Blocking, "");
    EXPECT_EQ(ok.Warning, "");
    EXPECT_EQ(ok.TaxErrors, 0);
    struct Case {
        const char* what;
        std::function<void(vkr::FixedAssetEntry&)> change;
        const char* blocking; // the start of the blocking message
    } cases[] = {
        {"copied date without its day", [](auto& e) { e.INVO_YMD = "10207"; },
         "[開立年月日]的內容不可有空白!"},
        {"22 with no voucher at all",
         [](auto& e) {
             e.FORMAT_CD = "22";
             e.INVO_TRACK = e.INVO_NO = "";
         },
         "[發票號碼],[其他憑證] 請擇一輸入！"},
        {"22 with an invoice and another voucher",
         [](auto& e) {
             // Track and number from Valid() are left in place, so this voucher is one too many.
             e.FORMAT_CD = "22";
             e.OTH_VOUCH_NO = "ab12";
         },
         "若已輸入發票字軌號碼,則[其他憑證]須為空白!"},
        {"28 certificate of 13 characters",
         [](auto& e) {
             e.FORMAT_CD = "28";
             e.INVO_TRACK = e.INVO_NO = "";
             // Two letters and eleven digits make 13 characters. The third is a 2, so the length
             // is the one fault; the next case has the full 14 and a 1 in third place.
             e.CS_COLL_VAT_NO = "AB23456789012";
         },
         "[海關代徵營業稅繳納證號碼]長度有誤!"},
        {"28 certificate with 1 third",
         [](auto& e) {
             e.FORMAT_CD = "28";
             e.INVO_TRACK = e.INVO_NO = "";
             e.CS_COLL_VAT_NO = "AB12345678901X";
         },
         "[海關代徵營業稅繳納證號碼]第三位不可為1!"},
        {"blank use", [](auto& e) { e.FIXED_ASSETS_USE = ""; }, "[用途]不可為空白！"},
        {"blank name", [](auto& e) { e.FIXED_ASSETS_NM = ""; }, "[內容摘要名稱]不可為空白！"},
    };
    for (const Case& c : cases) {
        vkr::FixedAssetEntry e = Valid();
        c.change(e);
        // Only the start of the blocking text is compared, so further messages after the first do
        // not matter here.
        const std::string got = vkr::FixedAssetSaveMessages(e, kBan).Blocking;
        EXPECT_EQ(got.rfind(B5(c.blocking), 0), 0u) << c.what << ": " << vkr::Big5ToUtf8(got);
    }
    // An unknown track is only a warning; the save is forced on Yes.
    vkr::FixedAssetEntry e = Valid();
    // Track ZZ is not in the table filled by BeforeCreate. The save is still possible, because the
    // answer Yes confirms the question that AuctionSaveAllowed's counterpart here puts.
    e.INVO_TRACK = "ZZ";
    vkr::FixedAssetMessages m = vkr::FixedAssetSaveMessages(e, kBan);
    EXPECT_EQ(m.Blocking, "");
    EXPECT_EQ(m.Warning, B5("[發票字軌]有誤！"));
    asked.clear();
    answer = mrYes;
    EXPECT_TRUE(vkr::FixedAssetSaveAllowed(m));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("是否強迫存檔?")), std::string::npos);
    // A tax that does not fit, declined at the tax check's own question,
    // leaves the row unsaved without a further message.
    e = Valid();
    // 5% of 1000 is 50, so 70 does not fit. The answer has to be set before the messages are
    // collected, because that call asks the tax question itself.
    e.FIXED_ASSETS_TAX = "70";
    asked.clear();
    answer = mrNo;
    m = vkr::FixedAssetSaveMessages(e, kBan);
    EXPECT_EQ(m.TaxErrors, 1);
    // Remembers how many questions the check has asked, so that the last line can show that
    // refusing the row added none.
    const size_t askedByRule = asked.size();
    EXPECT_GE(askedByRule, 1u);
    EXPECT_FALSE(vkr::FixedAssetSaveAllowed(m));
    EXPECT_EQ(asked.size(), askedByRule);
}

} // namespace
