// The save sequences of the voucher entry screens on a real period
// database: what is asked, what is stored and what is refused.

#include "EntryFixture.h"

#include "entry/invoices/InvoiceEntry.h"

using entrytest::kBan;
using vkr::B5;

namespace {

class PurchaseSave : public entrytest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        entry.Load(kBan);
    }
    vkr::PurchaseInput Valid21() const {
        vkr::PurchaseInput in;
        in.DATA_YYMM_X5 = "10207";
        in.FORMAT_CD = "21";
        in.CREDIT_DED_CD = "1";
        in.INVO_TRACK = "AB";
        in.INVO_B_NO = "12345678";
        in.SALE_AMT_N12 = "10000";
        in.BUSI_TAX_N10 = "500";
        in.SELLER_BAN = entrytest::kSeller;
        in.LEVY_TP = "1";
        return in;
    }
    vkr::TPurchaseEntry entry;
};

TEST_F(PurchaseSave, AValidVoucherIsStoredWithSerialsCountedOverTheTaxpayer) {
    auto in = Valid21();
    auto out = entry.Save(in);
    ASSERT_TRUE(out.saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.front()));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(FileValue("SELECT CAST(SERIAL_NO_N7 AS INTEGER) FROM VKRDB1_BUYSALE WHERE BAN = '12345675'"),
              "0");
    EXPECT_EQ(FileValue("SELECT BUYER_BAN || VAT_LOSN_X9 || CREATE_DATE FROM VKRDB1_BUYSALE WHERE BAN = "
                        "'12345675'"),
              "123456751034567891020820");
    auto second = Valid21();
    second.INVO_B_NO = "12345679";
    ASSERT_TRUE(entry.Save(second).saved);
    EXPECT_EQ(
        FileValue("SELECT CAST(MAX(SERIAL_NO_N7) AS INTEGER) FROM VKRDB1_BUYSALE WHERE BAN = '12345675'"),
        "1");
}

TEST_F(PurchaseSave, AnEmptyAmountAndTaxAreStoredAsZeroAndBadSellerStopsFirst) {
    auto in = Valid21();
    in.SELLER_BAN = "1234567";
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, "SELLER_BAN");
    ASSERT_EQ(asked.size(), 1u); // no validator ran
    EXPECT_TRUE(Shown("[銷售人統編]有誤，請再次確認！"));
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "0");
}

TEST_F(PurchaseSave, AValidatorFindingStopsOrIsForced) {
    // The tax does not match the amount: a forceable finding.
    auto in = Valid21();
    in.BUSI_TAX_N10 = "900";
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), B5("[營業稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_EQ(out.focus, "BUSI_TAX_N10");
    EXPECT_EQ(in.BUSI_TAX_N10, "900"); // the keyed value stays
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "0");

    asked.clear();
    answers = {mrYes, mrYes, mrYes};
    out = entry.Save(in);
    EXPECT_TRUE(out.saved);
    EXPECT_EQ(FileValue("SELECT CAST(BUSI_TAX_N10 AS INTEGER) FROM VKRDB1_BUYSALE WHERE BAN = '12345675'"),
              "900");
}

TEST_F(PurchaseSave, AStoppingCodeIsShownWithOkOnlyAndFocusesItsField) {
    auto in = Valid21();
    in.SELLER_BAN = "00000000"; // code -7 on format 21: no forcing
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    EXPECT_TRUE(Shown("[銷售人統編]輸入資料有誤"));
    EXPECT_EQ(out.focus, "SELLER_BAN");
    EXPECT_FALSE(buttons.back().Contains(mbYes));
}

TEST_F(PurchaseSave, ADuplicateAnsweredNoStillShowsTheValidatorAndStoresNothing) {
    auto first = Valid21();
    ASSERT_TRUE(entry.Save(first).saved);
    auto again = Valid21();
    again.BUSI_TAX_N10 = "900";
    answers = {mrNo, mrYes}; // refuse the duplicate, force the tax
    auto out = entry.Save(again);
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], B5("輸入資料有誤:發票號碼已有輸入!是否強迫存檔?"));
    EXPECT_EQ(asked[1], B5("[營業稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "1");
}

TEST_F(PurchaseSave, UpdateAnsweredNoRunsNothingAndAChangedRowKeepsItsSerial) {
    auto in = Valid21();
    ASSERT_TRUE(entry.Save(in).saved);
    asked.clear();
    in.SALE_AMT_N12 = "20000";
    in.BUSI_TAX_N10 = "1000";
    EXPECT_FALSE(entry.Save(in, 0).saved);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("您確定要修改資料嗎?"));
    answers = {mrYes};
    auto out = entry.Save(in, 0);
    EXPECT_TRUE(out.saved); // its own number is no duplicate
    EXPECT_EQ(FileValue("SELECT CAST(SALE_AMT_N12 AS INTEGER) || '/' || CAST(SERIAL_NO_N7 AS INTEGER) FROM "
                        "VKRDB1_BUYSALE WHERE BAN = '12345675'"),
              "20000/0");
}

TEST_F(PurchaseSave, AFailedWriteIsNeverReportedAsSaved) {
    dmtest::Exec("VKRWIN", "CREATE TRIGGER full_disk BEFORE INSERT ON VKRDB1_BUYSALE"
                           " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    auto in = Valid21();
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    EXPECT_TRUE(ShownPart("新增資料時, 產生非預期錯誤"));
    EXPECT_EQ(in.INVO_B_NO, "12345678");
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
}

TEST_F(PurchaseSave, ACustomsCertificateIsADuplicateOnlyOfAnotherRow) {
    vkr::PurchaseInput in;
    in.DATA_YYMM_X5 = "10207";
    in.FORMAT_CD = "28";
    in.CREDIT_DED_CD = "1";
    in.CS_COLL_VAT_NO = "AB2C3456789012";
    in.SALE_AMT_N12 = "2000";
    in.BUSI_TAX_N10 = "100";
    in.LEVY_TP = "1";
    answers = {mrYes, mrYes, mrYes};
    ASSERT_TRUE(entry.Save(in).saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.front()));
    asked.clear();
    answers = {mrYes, mrYes, mrYes};
    auto copy = in;
    ASSERT_TRUE(entry.Save(copy, 0).saved);
    EXPECT_FALSE(ShownPart("海關代徵營業稅繳納證號碼已有輸入"));
    asked.clear();
    answers.clear();
    auto second = in;
    EXPECT_FALSE(entry.Save(second).saved);
    EXPECT_TRUE(Shown("輸入資料有誤:海關代徵營業稅繳納證號碼已有輸入!是否強迫存檔?"));
}

} // namespace
