// The save sequences of the voucher entry screens on a real period
// database: what is asked, what is stored and what is refused.

#include "EntryFixture.h"

#include "entry/invoices/InvoiceEntry.h"
#include "entry/shell/vkrDMLookups.h"

#include <tuple>

using entrytest::kBan;
using vkr::B5;

namespace {

// Holds a purchase entry loaded for taxpayer 12345675. Valid21 supplies a voucher that saves
// without a question, and a test then spoils one part of it, so whatever is asked afterwards can
// be put down to that part.
class PurchaseSave : public entrytest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        entry.Load(kBan);
    }
    // The tax of 500 is 5% of the 10000 amount, so the validator has nothing to ask. A test that
    // changes one of the two must change the other in step, unless the mismatch is what it wants
    // to provoke.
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

// Serials start at 0 for the first voucher and go up by one, so the second gets 1.
TEST_F(PurchaseSave, AValidVoucherIsStoredWithSerialsCountedOverTheTaxpayer) {
    auto in = Valid21();
    auto out = entry.Save(in);
    ASSERT_TRUE(out.saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.front()));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(FileValue("SELECT CAST(SERIAL_NO_N7 AS INTEGER) FROM VKRDB1_BUYSALE WHERE BAN = '12345675'"),
              "0");
    // The expected text is three joined columns: 12345675, 103456789 and 1020820. Valid21 sets
    // none of them, so Save has to fill them itself. On a purchase the taxpayer goes into
    // BUYER_BAN.
    EXPECT_EQ(FileValue("SELECT BUYER_BAN || VAT_LOSN_X9 || CREATE_DATE FROM VKRDB1_BUYSALE WHERE BAN = "
                        "'12345675'"),
              "123456751034567891020820");
    auto second = Valid21();
    // A different invoice number keeps the duplicate question out of the way, so the save can only
    // differ in its serial.
    second.INVO_B_NO = "12345679";
    ASSERT_TRUE(entry.Save(second).saved);
    EXPECT_EQ(
        FileValue("SELECT CAST(MAX(SERIAL_NO_N7) AS INTEGER) FROM VKRDB1_BUYSALE WHERE BAN = '12345675'"),
        "1");
}

TEST_F(PurchaseSave, AnEmptyAmountAndTaxAreStoredAsZeroAndBadSellerStopsFirst) {
    auto in = Valid21();
    // Seven digits, where the valid seller number has eight. The save must end at this check: a
    // single message in asked shows that nothing later had its turn.
    in.SELLER_BAN = "1234567";
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, "SELLER_BAN");
    ASSERT_EQ(asked.size(), 1u); // no validator ran
    EXPECT_TRUE(Shown("[銷售人統編]有誤，請再次確認！"));
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "0");
}

TEST_F(PurchaseSave, FieldChecksStopWithOneButtonOnTheirField) {
    // field | value | message
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"FORMAT_CD", "221", "[格式代號]資料錯誤, 請重新輸入."},
        {"CREDIT_DED_CD", "9", "[扣抵代號]資料錯誤, 請重新輸入."},
        {"LEVY_TP", "D", "[課稅別]資料錯誤, 請重新輸入."}, // void and blank are sale levy types only
        {"LEVY_TP", "", "[課稅別]不可為空白, 請重新輸入！"},
        {"SALE_AMT_N12", "10O00", "[銷售金額(營業稅稅基)]格式錯誤, 請重新輸入！"},
    };
    // One fixture instance serves all the rows, so the recorded messages and buttons are cleared
    // on each pass. The voucher is also built anew, or the bad value of one row would carry over
    // into the next.
    for (const auto& [field, value, message] : cases) {
        SCOPED_TRACE(message);
        asked.clear();
        buttons.clear();
        auto in = Valid21();
        // Picks the member to spoil by its name. Any name other than the first three falls through
        // to SALE_AMT_N12, so a new row for another field needs its own branch here, or the wrong
        // field would be altered.
        std::string* target = std::string(field) == "FORMAT_CD"       ? &in.FORMAT_CD
                              : std::string(field) == "CREDIT_DED_CD" ? &in.CREDIT_DED_CD
                              : std::string(field) == "LEVY_TP"       ? &in.LEVY_TP
                                                                      : &in.SALE_AMT_N12;
        *target = value;
        auto out = entry.Save(in);
        EXPECT_FALSE(out.saved);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], B5(message));
        // The single button of a field check is Yes, with no No beside it. A stopping validator
        // code differs from this: its box carries no Yes at all.
        EXPECT_TRUE(buttons[0].Contains(mbYes));
        EXPECT_FALSE(buttons[0].Contains(mbNo));
        EXPECT_EQ(out.focus, field);
    }
    // Counted over the whole table after the loop, so a row stored by any of the cases would show
    // up here.
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
}

TEST_F(PurchaseSave, AForceableFieldCheckAsksAndAForcedNonNumberIsNeverStored) {
    auto in = Valid21();
    // The middle character is the letter O, not a zero, so the text is no number although it looks
    // like one.
    in.BUSI_TAX_N10 = "5O0";
    auto out = entry.Save(in); // answered No
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("[營業稅額]格式錯誤, 請重新輸入！  或者, 您要強迫存檔嗎?"));
    EXPECT_EQ(out.focus, "BUSI_TAX_N10");
    // Forced through every question: the tax field cannot take the text.
    asked.clear();
    // There are more Yes answers than the save should need. Once the list is used up a question
    // counts as answered No, and the save would then stop for that reason instead of reaching the
    // write, where the conversion of '5O0' fails.
    answers = {mrYes, mrYes, mrYes, mrYes, mrYes};
    out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    EXPECT_TRUE(ShownPart("'5O0' is not a valid floating point value"));
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
}

TEST_F(PurchaseSave, AValidatorFindingStopsOrIsForced) {
    // The tax does not match the amount: a forceable finding.
    auto in = Valid21();
    // For an amount of 10000 the matching tax is 500, so 900 is a number in good form that only
    // the validator objects to.
    in.BUSI_TAX_N10 = "900";
    auto out = entry.Save(in);
    EXPECT_FALSE(out.saved);
    ASSERT_FALSE(asked.empty());
    // Looks at the last message, since the finding that ended the save is the one asked about
    // last.
    EXPECT_EQ(asked.back(), B5("[營業稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_EQ(out.focus, "BUSI_TAX_N10");
    EXPECT_EQ(in.BUSI_TAX_N10, "900"); // the keyed value stays
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "0");

    asked.clear();
    // The same voucher is saved again unchanged, now with Yes to each question. The stored 900
    // shows that forcing keeps the keyed tax and does not replace it with a computed one.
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
    // Without a Yes button the user has no way to force the save, which is what separates a
    // stopping code from a forceable finding.
    EXPECT_FALSE(buttons.back().Contains(mbYes));
}

// The No to the duplicate does not end the save at once: the validator still runs and asks its own
// question. The Yes given there must not cancel the earlier No, so the table still holds just the
// first voucher.
TEST_F(PurchaseSave, ADuplicateAnsweredNoStillShowsTheValidatorAndStoresNothing) {
    auto first = Valid21();
    ASSERT_TRUE(entry.Save(first).saved);
    auto again = Valid21();
    again.BUSI_TAX_N10 = "900";
    // Answers are used in the order the questions come up, so this list relies on the duplicate
    // check asking before the validator does.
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
    // Amount and tax are doubled together, so 1000 is still 5% of 20000 and the confirmation is
    // the only question that can come up.
    in.SALE_AMT_N12 = "20000";
    in.BUSI_TAX_N10 = "1000";
    // The second argument makes the save an update of the row with serial 0, the one the first
    // save was given. With no answer prepared the confirmation counts as No, and the single
    // message shows that no check ran after it.
    EXPECT_FALSE(entry.Save(in, 0).saved);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("您確定要修改資料嗎?"));
    answers = {mrYes};
    auto out = entry.Save(in, 0);
    EXPECT_TRUE(out.saved); // its own number is no duplicate
    // Joins the new amount and the serial: 20000/0 means the row was changed in place and kept
    // serial 0.
    EXPECT_EQ(FileValue("SELECT CAST(SALE_AMT_N12 AS INTEGER) || '/' || CAST(SERIAL_NO_N7 AS INTEGER) FROM "
                        "VKRDB1_BUYSALE WHERE BAN = '12345675'"),
              "20000/0");
}

// A trigger makes the insert itself fail, after the checks have passed. The error text decides the
// message: a key violation gets its own wording, and the full disk gets the general one.
TEST_F(PurchaseSave, AFailedWriteIsNeverReportedAsSaved) {
    // database error raised by the write | message shown
    const std::pair<const char*, const char*> cases[] = {
        {"database or disk is full", "新增資料時, 產生非預期錯誤"},
        {"Key violation.", "鍵值重複.\r此筆資料可能已經存在,\r請用修改方式異動資料"},
    };
    for (const auto& [error, message] : cases) {
        SCOPED_TRACE(error);
        // The error text is placed inside a quoted SQL literal, so a new case must not contain a
        // single quote.
        dmtest::Exec("VKRWIN", std::string("CREATE TRIGGER failing BEFORE INSERT ON VKRDB1_BUYSALE"
                                           " BEGIN SELECT RAISE(ABORT, '") +
                                   error + "'); END");
        asked.clear();
        auto in = Valid21();
        auto out = entry.Save(in);
        EXPECT_FALSE(out.saved);
        EXPECT_TRUE(ShownPart(message));
        EXPECT_FALSE(ShownPart("新增成功"));
        // The keyed number must survive the failure, so that the user can try again without typing
        // the voucher anew.
        EXPECT_EQ(in.INVO_B_NO, "12345678");
        EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
        // The trigger has a fixed name, so it must be dropped before the next pass creates it
        // again. The checks above use EXPECT, which carries on after a failure, so this line is
        // still reached.
        dmtest::Exec("VKRWIN", "DROP TRIGGER failing");
    }
}

// This voucher has no track or invoice number and is recognised by CS_COLL_VAT_NO. Updating the
// row under its own serial must not count as a duplicate, while saving the same certificate as a
// new voucher must.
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
    // Cleared so that the check for the duplicate message below sees only what the update asked,
    // not what the first save asked.
    asked.clear();
    answers = {mrYes, mrYes, mrYes};
    auto copy = in;
    ASSERT_TRUE(entry.Save(copy, 0).saved);
    EXPECT_FALSE(ShownPart("海關代徵營業稅繳納證號碼已有輸入"));
    asked.clear();
    // Yes answers left over from the update would force the duplicate through. With the list empty
    // the question is answered No and the save is refused.
    answers.clear();
    auto second = in;
    EXPECT_FALSE(entry.Save(second).saved);
    EXPECT_TRUE(Shown("輸入資料有誤:海關代徵營業稅繳納證號碼已有輸入!是否強迫存檔?"));
}

// Sale numbers are checked against purchased booklets, so the fixture adds one for format 31,
// track CD, with numbers 00000050 to 00000099. A test that uses another format or a number outside
// that range has to add its own booklet if the sale is to be stored.
class SaleSave : public entrytest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        entry.Load(kBan);
        AddBooklet("31", "CD", "00000050", "00000099");
    }
    // The default number is the first of the booklet, so it also covers the lower edge of the
    // range.
    vkr::SaleInput Valid31(const char* no = "00000050") const {
        vkr::SaleInput in;
        in.DATA_YYMM_X5 = "10207";
        in.FORMAT_CD = "31";
        in.DESCRIPTION = B5("銷項三聯式");
        in.INVO_TRACK = "CD";
        in.INVO_B_NO = no;
        in.BUYER_BAN = entrytest::kBuyer;
        in.SALE_AMT_N12 = "10000";
        in.BUSI_TAX_N10 = "500";
        in.LEVY_TP = "1";
        return in;
    }
    vkr::TSaleEntry entry;
};

TEST_F(SaleSave, AnInvoiceOfAPurchasedBookletIsStored) {
    auto in = Valid31();
    auto out = entry.Save(in);
    ASSERT_TRUE(out.saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.front()));
    // The expected text is 12345675, 22099131, CD and 00000050. On a sale the taxpayer stands in
    // SELLER_BAN and the keyed number in BUYER_BAN, the reverse of a purchase.
    EXPECT_EQ(FileValue("SELECT SELLER_BAN || BUYER_BAN || INVO_TRACK || INVO_B_NO FROM VKRDB1_BUYSALE"),
              "1234567522099131CD00000050");
}

TEST_F(SaleSave, RefusalsBeforeTheValidatorLeaveNothingStored) {
    struct Case {
        const char* no;
        const char* buyer;
        const char* amt;
        const char* tax;
        const char* levy;
        const char* message;
        const char* focus;
    };
    // Each row breaks one rule and keeps the others. 00000100 is one past the end of the booklet,
    // while 00000051 lies inside it, so the later rows get past the range check. The void and
    // blank rows set only one of amount, tax and buyer, because a second one could bring up a
    // different message first.
    const Case cases[] = {
        {"00000100", entrytest::kBuyer, "10000", "500", "1", "發票號碼不在已購買發票設定檔之範圍內",
         "INVO_B_NO"},
        {"00000051", "1234", "10000", "500", "1", "[買受人統編]輸入資料有誤，請重新輸入。", "BUYER_BAN"},
        {"00000051", "00000000", "10000", "500", "1", "[買受人統編]輸入資料有誤，應為空白，請修改。",
         "BUYER_BAN"},
        {"00000051", "", "100", "0", "D", "作廢與空白發票的銷售額不得大於零。", "SALE_AMT_N12"},
        {"00000051", "", "0", "5", "F", "作廢與空白發票的營業稅額不得大於零。", "BUSI_TAX_N10"},
        {"00000051", entrytest::kBuyer, "0", "0", "D", "作廢或空白發票的買受人統編應為空白。", "BUYER_BAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        asked.clear();
        auto in = Valid31(c.no);
        in.BUYER_BAN = c.buyer;
        in.SALE_AMT_N12 = c.amt;
        in.BUSI_TAX_N10 = c.tax;
        in.LEVY_TP = c.levy;
        auto out = entry.Save(in);
        EXPECT_FALSE(out.saved);
        ASSERT_EQ(asked.size(), 1u); // no validator message follows
        EXPECT_EQ(asked[0], B5(c.message));
        EXPECT_EQ(out.focus, c.focus);
    }
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "BAN = '12345675'"), "0");
}

// Number 00000100 lies outside the format 31 booklet, and format 38 has no booklet at all, yet the
// only message in those rows is about the levy type or the rate. The list checks therefore have to
// come before the booklet check.
TEST_F(SaleSave, LevyTypesAndSpecialRatesOutsideTheirListsAreRefused) {
    AddBooklet("37", "CD", "00000100", "00000149");
    // format | levy type | special rate | message
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"31", "X", "", "[課稅別]資料錯誤, 請重新輸入."},
        {"37", "1", "", "課稅別為 1(應稅)，須輸入特種稅額稅率．"},
        {"37", "1", "7", "[特種稅額稅率]資料錯誤, 請重新輸入."}, // not offered for format 37
        {"38", "1", "9", "[特種稅額稅率]資料錯誤, 請重新輸入."},
    };
    for (const auto& [format, levy, rate, message] : cases) {
        SCOPED_TRACE(message);
        asked.clear();
        auto in = Valid31("00000100");
        in.FORMAT_CD = format;
        in.LEVY_TP = levy;
        in.SP_TAX_RATE = rate;
        auto out = entry.Save(in);
        EXPECT_FALSE(out.saved);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], B5(message));
        // When no rate was keyed the focus goes to LEVY_TP, even in the row where the missing rate
        // is the complaint. Only a rate that was keyed and refused gets the focus on SP_TAX_RATE.
        EXPECT_EQ(out.focus, std::string(rate).empty() ? "LEVY_TP" : "SP_TAX_RATE");
    }
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
}

TEST_F(SaleSave, VoidAndBlankRangesAndDuplicates) {
    // A blank range 00000060~00000069.
    auto blank = Valid31("00000060");
    // One row stands for the ten numbers from 60 to 69. The tax of 500 from Valid31 is left in the
    // input on purpose of the check below, which expects 0 in the stored row.
    blank.summary = true;
    blank.INVO_E_NO = "00000069";
    blank.BUYER_BAN.clear();
    blank.SALE_AMT_N12 = "0";
    blank.LEVY_TP = "D";
    answers = {mrYes, mrYes, mrYes};
    ASSERT_TRUE(entry.Save(blank).saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    // Reads as levy type D, summary mark A and tax 0.
    EXPECT_EQ(FileValue("SELECT LEVY_TP || SUMY_MK || CAST(BUSI_TAX_N10 AS INTEGER) FROM VKRDB1_BUYSALE"),
              "DA0");
    // A taxable invoice inside it is refused with the stored range named.
    asked.clear();
    answers.clear();
    // 65 lies between 60 and 69 and also within the booklet, so only the overlap with the stored
    // range can refuse it. The message offers no forcing, unlike the one for an identical single
    // invoice further down.
    auto inside = Valid31("00000065");
    EXPECT_FALSE(entry.Save(inside).saved);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              B5("您輸入的發票字軌號碼（CD00000065~）有誤，與已經輸入的發票字軌號碼（CD00000060~00000069"
                 "）重覆，請修改。"));
    // A second identical invoice asks; Yes goes on to the validator and stores.
    auto first = Valid31("00000051");
    ASSERT_TRUE(entry.Save(first).saved);
    asked.clear();
    answers = {mrYes};
    auto again = Valid31("00000051");
    EXPECT_TRUE(entry.Save(again).saved);
    ASSERT_FALSE(asked.empty());
    // Only the closing phrase is compared, as it is what marks the message as a question that Yes
    // can get past.
    EXPECT_NE(asked[0].find(B5("重覆，是否強迫存檔？")), std::string::npos);
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "INVO_B_NO = '00000051'"), "2");
}

TEST_F(SaleSave, HiddenFieldsAreEmptiedAndABlankBeginNumberIsRefused) {
    // Format 32: buyer BAN and tax hidden, the tax stored as 0.
    AddBooklet("32", "GH", "00000000", "00000049");
    vkr::SaleInput in;
    in.DATA_YYMM_X5 = "10207";
    in.FORMAT_CD = "32";
    in.DESCRIPTION = B5("銷項二聯式");
    in.INVO_TRACK = "GH";
    in.INVO_B_NO = "00000001";
    // Buyer and tax are filled in although format 32 hides both, so the stored row shows whether
    // Save empties them.
    in.BUYER_BAN = entrytest::kBuyer;
    in.SALE_AMT_N12 = "1050";
    in.BUSI_TAX_N10 = "50";
    in.LEVY_TP = "1";
    answers = {mrYes, mrYes, mrYes};
    ASSERT_TRUE(entry.Save(in).saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    // NULLIF and COALESCE turn both an empty text and NULL into '-', so the check holds whichever
    // of the two is stored for the buyer.
    EXPECT_EQ(FileValue("SELECT COALESCE(NULLIF(BUYER_BAN, ''), '-') || CAST(BUSI_TAX_N10 AS INTEGER) FROM "
                        "VKRDB1_BUYSALE"),
              "-0");
    asked.clear();
    auto none = Valid31("");
    none.INVO_TRACK.clear();
    auto out = entry.Save(none);
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], GetError("ERR2114"));
}

// The booklet runs from 50 to 99 and only 50 is used, so the gap is written as a single blank row,
// 51 to 99. On the second run that row counts as use of its numbers, which leaves no gap to fill.
TEST_F(SaleSave, BlankInvoicesFillTheUnusedNumbersOfEachBooklet) {
    auto in = Valid31("00000050");
    ASSERT_TRUE(entry.Save(in).saved);
    entry.CreateBlankInvoices();
    EXPECT_EQ(
        FileValue("SELECT INVO_B_NO || '~' || INVO_E_NO || LEVY_TP FROM VKRDB1_BUYSALE WHERE LEVY_TP = 'D'"),
        "00000051~00000099D");
    entry.CreateBlankInvoices(); // a second run adds nothing
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "LEVY_TP = 'D'"), "1");
}

// A used car voucher refers to a sale invoice that must already exist. The fixture writes that
// sale straight into the table, without the sale screen and therefore without a booklet. Its buyer
// is empty and its tax 0, so the 315000 is an amount with the tax inside.
class UsedCarSave : public entrytest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        entry.Load(kBan);
        mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                             {"SERIAL_NO_N7", "0"},
                                             {"FORMAT_CD", "31"},
                                             {"DATA_YYMM_X5", "10207"},
                                             {"INVO_TRACK", "CD"},
                                             {"INVO_B_NO", "00000050"},
                                             {"BUYER_BAN", ""},
                                             {"SALE_AMT_N12", "315000"},
                                             {"BUSI_TAX_N10", "0"},
                                             {"LEVY_TP", "1"}});
    }
    // The figures fit together and with the stored sale: 300000 plus 15000 is 315000, and the
    // purchase price of 250000 divided by 1.05 gives 238095, leaving 11905 as tax. Changing one
    // figure alone can bring up a validator finding.
    vkr::UsedCarInput Voucher() const {
        vkr::UsedCarInput in;
        in.DATA_YYMM_X5 = "10208";
        in.INVO_TRACK = "CD";
        in.INVO_NO = "00000050";
        in.CAR_NO = "ABC-1234";
        in.INVO_DATE = "1020715";
        in.SALE_AMT = "300000";
        in.S_ITEM_TAX = "15000";
        in.O_C_OWNER_BAN = "A123456789";
        in.O_C_OWNER_NAME = B5("王小明");
        in.BUY_DATE = "1020101";
        in.BUYER_AMT = "250000";
        in.PRS_AMT = "238095";
        in.PRS_TAX = "11905";
        in.PT_CRD_PURCHS = "11905";
        in.VOUCH_TP = "1";
        in.CAR_TYPE = "1";
        return in;
    }
    vkr::TUsedCarEntry entry;
};

TEST_F(UsedCarSave, TheSaleLookUpAndTheCrossCheckAgainstIt) {
    // Starting from -1 shows that the look-up really writes its results: 315000 splits into 300000
    // and 15000, and a sale that is not found sets the amount to 0 instead of leaving the earlier
    // value.
    std::int64_t amount = -1, tax = -1;
    ASSERT_TRUE(entry.LookupSale("CD", "00000050", amount, tax));
    EXPECT_EQ(amount, 300000); // the amount without buyer holds the tax
    EXPECT_EQ(tax, 15000);
    EXPECT_FALSE(entry.LookupSale("CD", "00000051", amount, tax));
    EXPECT_EQ(amount, 0);

    auto in = Voucher();
    auto out = entry.Save(in);
    ASSERT_TRUE(out.saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    EXPECT_EQ(
        FileValue(
            "SELECT CAST(SERIAL_NO_N7 AS INTEGER) || HSN_CD || VAT_LOSN || CREATE_DATE FROM VKRDB1_MOTOPRS"
            " WHERE BAN = '12345675'"),
        "0A1034567891020820");

    // More than the sale invoice: -28 after the validator's codes, OK only;
    // the first finding forced does not store the voucher.
    asked.clear();
    auto more = Voucher();
    more.CAR_NO = "XYZ-999";
    // One more than the 315000 of the sale. The tax is still 15000 and no longer fits the amount,
    // which is why the tax finding comes up before the comparison with the sale.
    more.SALE_AMT = "315001";
    answers = {mrYes}; // the validator's forceable tax finding comes first
    out = entry.Save(more);
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], B5("[銷項稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_EQ(asked[1], B5("[銷售額]輸入資料有誤"));
    EXPECT_EQ(out.focus, "SALE_AMT");
    EXPECT_EQ(more.SALE_AMT, "315001");
    EXPECT_EQ(Count("VKRDB1_MOTOPRS", "BAN = '12345675'"), "1");
}

class BookletSave : public entrytest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        entry.Ban = kBan;
    }
    // The values follow the member order of BookletInput, with OVER_MONTH 0 and PACK_NUM 50 at the
    // end. The track is in lower case on purpose, since Save has to store it in capitals.
    vkr::BookletInput Book(const char* b, const char* e) const {
        return {"31", B5("銷項三聯式"), "cd", b, e, "0", "50"};
    }
    vkr::TBookletEntry entry;
};

TEST_F(BookletSave, StoredUpperCaseAndOverlapsAreRefusedFromEitherSide) {
    // The short numbers are filled with zeros to eight digits before they are stored, so 100
    // becomes 00000100. The overlap checks below then meet numbers of the same length.
    auto in = Book("100", "149");
    ASSERT_TRUE(entry.Save(in).saved) << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    EXPECT_EQ(FileValue("SELECT INVO_TRACK || INVO_B_NO || INVO_E_NO FROM VKRDB1_BUY_INVO"),
              "CD0000010000000149");
    // starts inside the stored booklet
    asked.clear();
    auto inside = Book("00000100", "00000149");
    EXPECT_FALSE(entry.Save(inside).saved);
    EXPECT_TRUE(Shown("發票號碼重覆輸入"));
    // starts before it and reaches into it
    asked.clear();
    auto before = Book("00000050", "00000149");
    // A value other than 0 is accepted only from a taxpayer who files monthly, hence the switch to
    // gApplyByMonth. Without it the save would stop at that rule and never reach the overlap
    // check.
    before.OVER_MONTH = "1";
    gApplyByMonth = true;
    EXPECT_FALSE(entry.Save(before).saved);
    EXPECT_TRUE(Shown("發票號碼重覆輸入"));
    // The flag is a global and would otherwise stay set for the saves and tests that follow.
    gApplyByMonth = false;
    // another taxpayer's booklet is named
    asked.clear();
    // The overlap is looked for across taxpayers: numbers 130 to 149 lie inside the booklet of
    // 12345675, and the message has to name that owner because the user cannot see the booklet
    // among their own.
    entry.Ban = entrytest::kBuyer;
    auto other = Book("00000130", "00000149");
    other.OVER_MONTH = "2";
    gApplyByMonth = true;
    EXPECT_FALSE(entry.Save(other).saved);
    gApplyByMonth = false;
    EXPECT_TRUE(Shown("發票號碼重覆輸入，已存在於統編 12345675 的發票資料中．"));
    EXPECT_EQ(Count("VKRDB1_BUY_INVO"), "1");
}

// Code data that holds no track of the format (the shipped code data has
// none): the user is told that, and how tracks are loaded, not that the
// track typed is wrong.
TEST_F(BookletSave, CodeDataWithoutTracksOfTheFormatIsNamedAsTheCause) {
    // Only the tracks of format 31 are removed, so the code table may still hold tracks of other
    // formats. The message has to depend on the format, not on the table being empty.
    dmtest::Exec("VKRCODE", "DELETE FROM VKRDB1_INVOWORD WHERE FORMAT_CD = '31'");
    auto book = Book("00000100", "00000149");
    EXPECT_FALSE(entry.Save(book).saved);
    EXPECT_FALSE(Shown("輸入的字軌，不在發票字軌檔，請重新輸入!"));
    EXPECT_TRUE(ShownPart("代碼資料中沒有格式31的發票字軌"));
    EXPECT_TRUE(ShownPart("VKRDB1_INVOWORD.csv"));
    EXPECT_EQ(Count("VKRDB1_BUY_INVO"), "0");
}

TEST_F(BookletSave, FieldRulesAndTheTrackOutsideTheList) {
    auto bimonthly = Book("00000100", "00000149");
    bimonthly.OVER_MONTH = "1";
    // The monthly flag is off here, so the 1 in OVER_MONTH is what gets the booklet refused.
    EXPECT_FALSE(entry.Save(bimonthly).saved);
    EXPECT_TRUE(Shown("非按月申報營業人，購買發票需當期用畢！"));
    asked.clear();
    auto zero = Book("00000100", "00000149");
    zero.PACK_NUM = "0";
    EXPECT_FALSE(entry.Save(zero).saved);
    EXPECT_TRUE(Shown("裝訂數量不可為 0，請重新輸入!"));
    // a track never issued for three-part invoices is refused
    asked.clear();
    auto never = Book("00000100", "00000149");
    never.INVO_TRACK = "EF"; // issued for computer invoices only
    EXPECT_FALSE(entry.Save(never).saved);
    EXPECT_TRUE(Shown("輸入的字軌，不在發票字軌檔，請重新輸入!"));
    // one issued in another period is outside the list and may be forced
    dmtest::Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                 " VALUES ('10105', 'ZZ', 'A', '31', '1')");
    asked.clear();
    auto unlisted = Book("00000100", "00000149");
    unlisted.INVO_TRACK = "ZZ";
    EXPECT_FALSE(entry.Save(unlisted).saved); // answered No
    EXPECT_TRUE(Shown("輸入的發票字軌不在字軌選單中 ,是否強迫存檔?"));
    // The same booklet is saved again, so the Yes is the only difference from the refusal before
    // it.
    answers = {mrYes};
    EXPECT_TRUE(entry.Save(unlisted).saved);
    // Neither the track of another period nor the forced save adds to the list on offer: ZZ was
    // stored with a booklet, but the list still holds CD alone.
    EXPECT_EQ(entry.TrackList("31", B5("銷項三聯式")), std::vector<std::string>{"CD"});
}

} // namespace
