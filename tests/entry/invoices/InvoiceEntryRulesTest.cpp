// The fixed rules of the voucher entry screens as tables of cases.

#include "entry/invoices/InvoiceEntryRules.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

using vkr::B5;

namespace {

// Runs each format through PurchaseFormatLayout and compares every visible field, then checks
// captions, marks, hints and explanations that do not fit the table.
TEST(PurchaseLayoutTable, FieldsShownPerFormat) {
    // format, year-month, summary clicked | track other summaryBox checked sharing count seller customs
    struct Case {
        // The initialisers below are positional, so the order of these members must match the
        // columns of the table; swapping two bools would still compile.
        const char* f;
        const char* ym;
        bool sum;
        bool track, other, box, checked, sharing, count, seller, customs;
    };
    // Rows that differ in one input show what that input does. For format 22 in 10502, clicking
    // the summary turns track and seller off and sharing and count on. For formats 23 and 25, the
    // other voucher is hidden in 10412 and shown in 10501, so the change of year is the boundary.
    const Case cases[] = {
        {"21", "10502", false, true, false, false, false, false, false, true, false},
        {"22", "10502", false, true, true, true, false, false, false, true, false},
        {"22", "10502", true, false, true, true, true, false, true, false, false}, // track goes away
        {"23", "10412", false, true, false, false, false, false, false, true, false},
        {"23", "10501", false, true, true, false, false, false, false, true, false},
        {"24", "10502", false, true, true, false, false, false, false, true, false},
        {"25", "10412", false, true, false, true, false, true, false, true, false},
        {"25", "10501", true, true, true, true, true, true, true, false, false},
        {"26", "10502", false, true, false, true, true, false, true, false, false}, // always a summary
        {"27", "10502", false, true, true, true, true, false, true, false, false},
        {"28", "10502", true, false, false, false, false, false, false, false, true},
        {"29", "10502", false, false, false, false, false, false, false, false, true},
        {"21", "10502", true, true, false, false, false, false, false, true, false}, // no box: click ignored
    };
    for (const auto& c : cases) {
        // All rows share the same expectations, so the trace is what tells which format and month
        // failed.
        SCOPED_TRACE(std::string(c.f) + " " + c.ym + (c.sum ? " summary" : ""));
        const auto l = vkr::PurchaseFormatLayout(c.f, c.ym, c.sum);
        EXPECT_EQ(l.track, c.track);
        EXPECT_EQ(l.otherVoucher, c.other);
        EXPECT_EQ(l.summaryBox, c.box);
        EXPECT_EQ(l.summaryChecked, c.checked);
        EXPECT_EQ(l.sharingBox, c.sharing);
        EXPECT_EQ(l.summaryCount, c.count);
        EXPECT_EQ(l.sellerBan, c.seller);
        EXPECT_EQ(l.customsNo, c.customs);
    }
    // Format 26 is a summary even when not clicked, and its box is disabled so that the user
    // cannot undo it.
    EXPECT_FALSE(vkr::PurchaseFormatLayout("26", "10502", false).summaryEnabled);
    // The same input field serves two purposes: format 25 labels it as a carrier number and sets
    // otherIsCarrier, while format 22 labels it as another voucher.
    EXPECT_EQ(vkr::PurchaseFormatLayout("25", "10501", false).otherCaption, B5("公用事業載具流水號"));
    EXPECT_TRUE(vkr::PurchaseFormatLayout("25", "10501", false).otherIsCarrier);
    EXPECT_EQ(vkr::PurchaseFormatLayout("22", "10501", false).otherCaption, B5("其他憑證"));
    EXPECT_EQ(vkr::PurchaseFormatLayout("28", "10501", false).amountCaption, B5("營業稅稅基"));
    // The first flag gives A, the second B, and neither gives an empty mark. Both set together is
    // not covered here.
    EXPECT_EQ(vkr::PurchaseMark(true, false), "A");
    EXPECT_EQ(vkr::PurchaseMark(false, true), "B");
    EXPECT_EQ(vkr::PurchaseMark(false, false), "");
    EXPECT_TRUE(vkr::PurchaseExplanation("25", false, false).empty());
    // Only the number of hints is fixed, so their wording can change without touching this test.
    EXPECT_EQ(vkr::PurchaseHints("22", "10412").size(), 2u);
    EXPECT_TRUE(vkr::PurchaseHints("23", "10412").empty()); // only from 10501 on
    EXPECT_EQ(vkr::PurchaseHints("23", "10501").size(), 1u);
    EXPECT_EQ(vkr::PurchaseHints("25", "10501").size(), 3u);
    EXPECT_TRUE(vkr::PurchaseHints("21", "10501").empty());
    // The search is by bytes and needs the text in Big5, like the explanation it looks in.
    EXPECT_NE(vkr::PurchaseExplanation("25", false, true).find(B5("分攤")), std::string::npos);
}

// PurchaseErrorRule turns a check code into a message, the field to focus and whether the user may
// save anyway. The same code can go either way, depending on what was entered.
TEST(PurchaseShowError, ForceableAndStoppingCodesWithTheirFocus) {
    struct Case {
        int code;
        const char* format;
        const char* track;
        const char* seller;
        const char* ded;
        // Dates are seven digits, a three-digit year with month and day, so 0941231 is the last
        // day of year 094.
        const char* sysDate;
        bool summary;
        bool forceable;
        const char* text; // UTF-8
        const char* focus;
    };
    // Code -7 shows the dependence best. For formats 21 and 25 a seller number of all zeros stops
    // the save, while 12345675 only raises a question; for format 22 even the zeros can be forced.
    // Code -15 can be forced only with a blank deduction code and a system date before 0950101.
    // For -21 the summary flag moves the focus from the track to the other voucher.
    const Case cases[] = {
        {-7, "21", "AB", "00000000", "1", "1100101", false, false, "[銷售人統編]輸入資料有誤", "SELLER_BAN"},
        {-7, "21", "AB", " ", "1", "1100101", false, false, "[銷售人統編]輸入資料有誤", "SELLER_BAN"},
        {-7, "22", "AB", "00000000", "1", "1100101", false, true, "[銷售人統編]輸入資料有誤,是否強迫存檔?",
         "SELLER_BAN"},
        {-7, "21", "AB", "12345675", "1", "1100101", false, true, "[銷售人統編]輸入資料有誤,是否強迫存檔?",
         "SELLER_BAN"},
        {-7, "25", "AB", "00000000", "1", "1100101", false, false, "[銷售人統編]輸入資料有誤", "SELLER_BAN"},
        {-7, "25", "AB", "12345675", "1", "1100101", false, true, "[銷售人統編]輸入資料有誤,是否強迫存檔?",
         "SELLER_BAN"},
        {-11, "22", "", "", "1", "1100101", false, true, "[其他憑證]輸入資料有誤,是否強迫存檔?", "OTH_VOUCH_NO"},
        {-9, "21", "AB", "", "1", "1100101", false, true, "[發票字軌]輸入資料有誤,是否強迫存檔?",
         "INVO_TRACK"},
        {-9, "21", " ", "", "1", "1100101", false, false, "[發票字軌]輸入資料有誤", "INVO_TRACK"},
        {-15, "21", "", "", "", "0941231", false, true, "[扣抵代號]輸入資料有誤,是否強迫存檔?",
         "CREDIT_DED_CD"},
        {-15, "21", "", "", "", "0950101", false, false, "[扣抵代號]輸入資料有誤", "CREDIT_DED_CD"},
        {-15, "21", "", "", "1", "0941231", false, false, "[扣抵代號]輸入資料有誤", "CREDIT_DED_CD"},
        {-21, "22", "", "", "", "1100101", true, false, "[發票號碼與其他憑證擇其一輸入]輸入資料有誤",
         "OTH_VOUCH_NO"},
        {-21, "22", "", "", "", "1100101", false, false, "[發票號碼與其他憑證擇其一輸入]輸入資料有誤",
         "INVO_TRACK"},
        {-39, "28", "", "", "", "1100101", false, true, "[稅額誤差在10元以內]請檢視輸入資料,是否強迫存檔?",
         "BUSI_TAX_N10"},
        {-36, "28", "", "", "", "1100101", false, true,
         "[海關代徵營業稅繳納證號碼]輸入資料有誤,是否強迫存檔?", "CS_COLL_VAT_NO"},
        {-3, "21", "", "", "", "1100101", false, false, "輸入資料有誤", ""},
        {-51, "21", "", "", "", "1100101", false, false, "輸入資料有誤", ""},
        {-9999, "21", "", "", "", "1100101", false, false, "輸入資料有誤", ""},
        {12, "21", "", "", "", "1100101", false, true, "[營業稅額]輸入資料有誤,是否強迫存檔?",
         ""}, // no focus
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The braces fill the input record by position: format, track, seller, deduction code,
        // system date, summary.
        const auto r =
            vkr::PurchaseErrorRule(c.code, {c.format, c.track, c.seller, c.ded, c.sysDate, c.summary});
        EXPECT_EQ(r.forceable, c.forceable);
        EXPECT_EQ(r.text, B5(c.text));
        EXPECT_EQ(r.focus, c.focus);
    }
    // Code -4 stands outside the table because only the beginning of its long message is checked.
    // rfind with position 0 yields 0 exactly when the text starts with the given prefix.
    const auto r4 = vkr::PurchaseErrorRule(-4, {"21", "", "", "", "1100101", false});
    EXPECT_FALSE(r4.forceable);
    EXPECT_EQ(r4.focus, "DATA_YYMM_X5");
    EXPECT_EQ(r4.text.rfind(B5("[開立年月份]輸入資料有誤．\r\r請確認"), 0), 0u);
}

// The sale layout depends on three inputs: format, summary flag and levy type.
TEST(SaleLayoutTable, FieldsShownPerFormatSummaryAndLevyType) {
    struct Case {
        const char* f;
        bool sum;
        const char* levy;
        bool box, buyer, track, endNo, other, tax, sp, customs;
    };
    // For format 31 the summary hides buyer and tax and shows the end number. Format 36 also has
    // the box but keeps buyer and tax and shows no end number. Levy type 2 switches the customs
    // mode on for 31 and 38 but not for 33. Format 39 stands for an unknown format, with every
    // field off.
    const Case cases[] = {
        {"31", false, "1", true, true, true, false, false, true, false, false},
        {"31", true, "1", true, false, true, true, false, false, false, false},
        {"35", true, "1", true, false, true, true, false, false, false, false},
        {"32", false, "1", true, false, true, false, false, false, false, false},
        {"32", true, "1", true, false, true, true, false, false, false, false},
        {"33", true, "2", false, true, true, false, false, true, false, false}, // no customs mode on 33
        {"34", false, "1", false, true, true, false, true, true, false, false},
        {"36", true, "1", true, true, false, false, true, true, false, false},
        {"37", false, "1", false, true, true, false, true, false, true, false},
        {"38", false, "2", false, true, true, false, true, false, false, true},
        {"31", false, "2", true, true, true, false, false, true, false, true},
        {"39", false, "1", false, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.f) + (c.sum ? " summary " : " ") + c.levy);
        const auto l = vkr::SaleFormatLayout(c.f, c.sum, c.levy);
        EXPECT_EQ(l.summaryBox, c.box);
        EXPECT_EQ(l.buyerBan, c.buyer);
        EXPECT_EQ(l.track, c.track);
        EXPECT_EQ(l.endNo, c.endNo);
        EXPECT_EQ(l.otherVoucher, c.other);
        EXPECT_EQ(l.tax, c.tax);
        EXPECT_EQ(l.spRate, c.sp);
        EXPECT_EQ(l.customsMode, c.customs);
    }
}

// The track list is filtered by up to four invoice types, and unused places are empty strings at
// the end.
TEST(SaleTrackFilter, InvoiceTypesByFormatVariant) {
    struct Case {
        const char* f;
        const char* desc;
        std::array<std::string, 4> types;
    };
    // Formats 31, 32 and 35 need the description to tell their variants apart: 31 gives type 1 or
    // 5. Format 33 gives its four types whatever the description says. An unknown description for
    // 31 gives no type at all, not a default one.
    const Case cases[] = {
        {"31", "銷項三聯式", {"1", "", "", ""}},
        {"31", "銷項電子計算機統一發票", {"5", "", "", ""}},
        {"32", "銷項二聯式", {"2", "", "", ""}},
        {"32", "銷項二聯式收銀機統一發票", {"3", "", "", ""}},
        {"33", "whatever", {"1", "5", "6", "7"}},
        {"34", "", {"2", "3", "", ""}},
        {"35", "銷項三聯式收銀機統一發票", {"6", "", "", ""}},
        {"35", "銷項一般稅額計算之電子發票", {"7", "", "", ""}},
        {"37", "", {"4", "8", "", ""}},
        {"38", "", {"4", "8", "", ""}},
        {"36", "銷項免用統一發票可按月彙總登錄", {"", "", "", ""}},
        {"31", "other text", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.f) + " " + c.desc);
        EXPECT_EQ(vkr::SaleTrackInvoiceTypes(c.f, B5(c.desc)), c.types);
    }
    // A stored row's track type picks its variant back.
    EXPECT_EQ(vkr::SaleVariantForInvoiceType("31", "5"), B5("銷項電子計算機統一發票"));
    EXPECT_EQ(vkr::SaleVariantForInvoiceType("32", "3"), B5("銷項二聯式收銀機統一發票"));
    EXPECT_EQ(vkr::SaleVariantForInvoiceType("35", "7"), B5("銷項一般稅額計算之電子發票"));
    // Type 1 of format 31 picks no variant, so callers must be ready for an empty description.
    EXPECT_EQ(vkr::SaleVariantForInvoiceType("31", "1"), "");
}

// The sale screen has its own rule: the levy type changes the wording of -5, and a blank track
// makes -9 impossible to force.
TEST(SaleShowError, ForceableCodesAndTheBlankInvoiceQuestion) {
    struct Case {
        int code;
        const char* levy;
        const char* track;
        bool forceable;
        const char* text;
        const char* focus;
    };
    // Codes -14 and -35 focus the same tax field, yet only -35 can be forced. Code -31 puts its
    // number without the sign into the text, and -21 and -70 fall back to a plain message with no
    // focus.
    const Case cases[] = {
        {-5, "D", "AB", true, "空白發票之買受人統編應空白，是否強迫存檔？", "BUYER_BAN"},
        {-5, "1", "AB", true, "[買受人統編]輸入資料有誤,是否強迫存檔?", "BUYER_BAN"},
        {-21, "1", "AB", true, "輸入資料有誤,是否強迫存檔?", ""},
        {-70, "1", "AB", false, "輸入資料有誤", ""},
        {-9, "1", "AB", true, "[發票字軌]輸入資料有誤,是否強迫存檔?", "INVO_TRACK"},
        {-9, "1", "", false, "[發票字軌]輸入資料有誤", "INVO_TRACK"},
        {-14, "1", "", false, "[稅率]輸入資料有誤", "BUSI_TAX_N10"},
        {-31, "1", "", false, "[31]輸入資料有誤", ""},
        {-35, "1", "", true, "[稅額誤差在壹元以內]輸入資料有誤,是否強迫存檔?", "BUSI_TAX_N10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto r = vkr::SaleErrorRule(c.code, c.levy, c.track);
        EXPECT_EQ(r.forceable, c.forceable);
        EXPECT_EQ(r.text, B5(c.text));
        EXPECT_EQ(r.focus, c.focus);
    }
}

TEST(NextNumber, PaddedAndRefusedPastTheLastNumber) {
    std::string next;
    // The result keeps eight digits across a carry: 00000099 becomes 00000100.
    ASSERT_TRUE(vkr::NextInvoiceNumber("00000099", next));
    EXPECT_EQ(next, "00000100");
    ASSERT_TRUE(vkr::NextInvoiceNumber("AB", next)); // no number counts as 0
    EXPECT_EQ(next, "00000001");
    ASSERT_TRUE(vkr::NextInvoiceNumber("99999998", next));
    EXPECT_EQ(next, "99999999");
    // A marker value shows that the output argument is left untouched when no further number
    // exists.
    next = "kept";
    EXPECT_FALSE(vkr::NextInvoiceNumber("99999999", next));
    EXPECT_EQ(next, "kept");
}

// Used cars have labels of their own, followed by the amounts that UsedCarSaleAmounts works out.
TEST(UsedCarShowError, LabelsForceableCodesAndFocus) {
    struct Case {
        int code;
        const char* track;
        bool forceable;
        const char* text;
        const char* focus;
    };
    // Codes -49 and -29 show the same label but only -49 can be forced, so the label alone does
    // not tell whether saving is possible. Code -3 shows its bare number, and the unknown -9999
    // gets the plain message.
    const Case cases[] = {
        {-56, "AB", true, "車牌號碼輸入資料有誤,是否強迫存檔?", "CAR_NO"},
        {-49, "AB", true, "[銷項稅額]輸入資料有誤,是否強迫存檔?", "S_ITEM_TAX"},
        {-28, "AB", false, "[銷售額]輸入資料有誤", "SALE_AMT"},
        {-29, "AB", false, "[銷項稅額]輸入資料有誤", "S_ITEM_TAX"},
        {-9, "AB", true, "[發票字軌]輸入資料有誤,是否強迫存檔?", "INVO_TRACK"},
        {-9, " ", false, "[發票字軌]輸入資料有誤", "INVO_TRACK"},
        {-3, "", false, "3輸入資料有誤", ""},
        {-4, "", false, "[開立年月份]輸入資料有誤", ""},
        {-58, "", false, "車種代號輸入資料有誤", ""},
        {-9999, "", false, "輸入資料有誤", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto r = vkr::UsedCarErrorRule(c.code, c.track);
        EXPECT_EQ(r.forceable, c.forceable);
        EXPECT_EQ(r.text, B5(c.text));
        EXPECT_EQ(r.focus, c.focus);
    }
    std::int64_t amount = 0, tax = 0;
    // With the third argument blank the price includes tax: 10500 / 1.05 = 10000, which leaves 500
    // as tax.
    vkr::UsedCarSaleAmounts(10500, 0, "", "", 0.05, amount, tax);
    EXPECT_EQ(amount, 10000);
    EXPECT_EQ(tax, 500);
    // With a number in the third argument, amount and tax pass through unchanged: 10500 and 525.
    vkr::UsedCarSaleAmounts(10500, 525, "12345675", "", 0.05, amount, tax);
    EXPECT_EQ(amount, 10500);
    EXPECT_EQ(tax, 525);
    // The mark "A" sets both results to 0. The outputs still hold 10500 and 525 from the call
    // before, so this also shows that they are overwritten.
    vkr::UsedCarSaleAmounts(10500, 525, "12345675", "A", 0.05, amount, tax);
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(tax, 0);
}

// Checks a booklet's number range twice, as the end number is entered and again on saving, and
// then whether two ranges share a number.
TEST(BookletRules, EndNumberPackSizeAndRangeStart) {
    struct EndCase {
        const char* b;
        const char* e;
        // "0" asks for whole packs, "1" accepts a range that stops before the end of its pack, and
        // "2" one that starts after the beginning of its pack.
        const char* over;
        const char* pack;
        const char* error; // UTF-8, "" passes
    };
    // With packs of 50, 100 to 149 is one whole pack. 101 to 150 is also 50 numbers long but is
    // refused, because it does not line up with the pack boundaries. 130 to 149 passes under "2"
    // and 100 to 123 under "1". An end equal to the start is a range error, not an end below the
    // start.
    const EndCase ends[] = {
        {"00000100", "00000149", "0", "50", ""},
        {"00000100", "00000148", "0", "50", "發票訖號範圍輸入有誤!"},
        {"00000101", "00000150", "0", "50", "發票訖號範圍輸入有誤!"},
        {"00000130", "00000149", "2", "50", ""},
        {"00000100", "00000149", "2", "50", "發票訖號範圍輸入有誤!"},
        {"00000100", "00000099", "0", "50", "發票訖號不可以小於起號!"},
        {"00000100", "00000100", "0", "50", "發票訖號範圍輸入有誤!"},
        {"00000100", "00000123", "1", "50", ""},
        {"00000100", "00000149", "0", "", ""}, // a blank pack counts as 50
        {"00000100", "00000149", "0", "0", "裝訂數量不可為 0，請重新輸入!"},
        {"00000100", "00000149", "1", "0", "裝訂數量不可為 0，請重新輸入!"},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(std::string(c.b) + "-" + c.e + " " + c.over + "/" + c.pack);
        EXPECT_EQ(vkr::BookletEndNumberError("31", c.b, c.e, c.over, c.pack), B5(c.error));
    }
    // Without a format nothing is checked, even though the end 0 lies below the start 1.
    EXPECT_EQ(vkr::BookletEndNumberError("", "1", "0", "0", "50"), "");

    struct SaveCase {
        const char* f;
        const char* desc;
        const char* b;
        const char* e;
        const char* over;
        const char* pack;
        const char* message;
        const char* focus;
    };
    // The required pack size depends on format and variant: 32 takes 50 or 250, while 35 takes 50
    // for one description and 250 for the other. That rule comes before the check for zero, so 37
    // with a pack of 0 is told 50, while 33 gets the message about zero. A blank pack is refused
    // here, although the end number check counts it as 50.
    const SaveCase saves[] = {
        {"31", "銷項三聯式", "00000100", "00000149", "0", "50", "", ""},
        {"32", "銷項二聯式", "00000000", "00000249", "0", "250", "", ""},
        {"32", "銷項二聯式", "00000100", "00000199", "0", "100", "需50或250個發票號碼為一本", "PACK_NUM"},
        {"35", "銷項一般稅額計算之電子發票", "00000100", "00000149", "0", "250", "需50個發票號碼為一本",
         "PACK_NUM"},
        {"35", "銷項三聯式收銀機統一發票", "00000000", "00000249", "0", "50", "需250個發票號碼為一捲",
         "PACK_NUM"},
        {"37", "", "00000100", "00000149", "0", "0", "需50個發票號碼為一本", "PACK_NUM"},
        {"33", "", "00000100", "00000149", "0", "0", "裝訂數量不可為 0，請重新輸入!", "PACK_NUM"},
        {"31", "", "00000110", "00000149", "0", "50", "發票起號範圍輸入有誤!", "INVO_B_NO"},
        {"31", "", "00000130", "00000149", "2", "50", "", ""},
        {"31", "", "00000149", "00000100", "0", "50", "發票起號及訖號必需輸入無誤", ""},
        {"31", "", "0000010A", "00000149", "0", "50", "發票起號及訖號必需輸入無誤", ""},
        {"31", "", "00000100", "00000149", "0", "", "格式，字軌，裝訂數為必要輸入條件", ""},
        {"31", "", "00000100", "00000149", "3", "50", "發票起號範圍輸入有誤!", "INVO_B_NO"},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(std::string(c.f) + " " + c.b + "-" + c.e + " " + c.over + "/" + c.pack);
        // The messages are compared in Big5, while the focus is a plain ASCII field name.
        const auto f = vkr::BookletCheckData(c.f, B5(c.desc), "AB", c.b, c.e, c.over, c.pack);
        EXPECT_EQ(f.message, B5(c.message));
        EXPECT_EQ(f.focus, c.focus);
    }
    // Ranges that share a number, whichever starts first.
    EXPECT_TRUE(vkr::RangesOverlap("00000100", "00000149", "00000120", "00000169"));
    EXPECT_TRUE(vkr::RangesOverlap("00000120", "00000169", "00000100", "00000149"));
    // A blank end still leaves a range that can overlap: its start 149 is the last number of the
    // other range, so ends are inclusive.
    EXPECT_TRUE(vkr::RangesOverlap("00000149", "", "00000100", "00000149"));
    // Adjacent ranges do not overlap: 150 follows directly on 149.
    EXPECT_FALSE(vkr::RangesOverlap("00000150", "00000199", "00000100", "00000149"));
}

// The six parameters feed the track list, with the invoice types from the third place on. They
// agree with SaleTrackInvoiceTypes: 5 for this variant of format 31, and 4 and 8 for format 37.
TEST(BookletRules, TrackListParameters) {
    using P = std::array<std::string, 6>;
    // The parentheses round P{...} are needed because the macro would otherwise take the commas
    // inside the braces as separators between its arguments.
    EXPECT_EQ(vkr::BookletTrackParams("31", B5("銷項電子計算機統一發票")), (P{"A", "D", "5", "", "", ""}));
    EXPECT_EQ(vkr::BookletTrackParams("32", B5("銷項二聯式")), (P{"B", "C", "2", "", "", ""}));
    EXPECT_EQ(vkr::BookletTrackParams("37", ""), (P{"B", "D", "4", "8", "", ""}));
    EXPECT_EQ(vkr::BookletTrackParams("36", ""), (P{"", "", "", "", "", ""}));
}

} // namespace

TEST(SaleRules, Format37ShortensRateSixAndDropsRateSeven) {
    // a name of 32 double-byte characters is cut to 24 of them
    const std::string longName = B5("特種稅額稅率千分之一再保費收入適用之稅率說明文字共三十個中文字元");
    const std::vector<vkr::CodeEntry> rates = {
        {"1", B5("特種稅額稅率25%"), ""}, {"6", longName, ""}, {"7", B5("特種稅額稅率3%"), ""}};
    // Rate 7 drops out and the others keep their order, so rate 6 moves up to index 1.
    const auto f37 = vkr::SaleSpecialRates("37", rates);
    ASSERT_EQ(f37.size(), 2u);
    EXPECT_EQ(f37[0].name, rates[0].name);
    // 24 characters are 48 bytes in Big5, and the two-byte full stop brings the shortened name to
    // 50.
    EXPECT_EQ(f37[1].name, longName.substr(0, 48) + B5("。"));
    EXPECT_FALSE(vkr::CodeListed(f37, "7"));
    // a name with ASCII never loses half a character
    const auto mixed = vkr::SaleSpecialRates("37", {{"6", "x" + longName, ""}});
    // The leading x shifts the characters by one byte, so a cut at 48 would split the 24th of
    // them. The cut falls back to 47 bytes: the x and 23 whole characters.
    EXPECT_EQ(mixed[0].name, "x" + longName.substr(0, 46) + B5("。"));
    // Format 38 keeps all three rates and the full name, so both changes belong to format 37.
    const auto f38 = vkr::SaleSpecialRates("38", rates);
    ASSERT_EQ(f38.size(), 3u);
    EXPECT_EQ(f38[1].name, longName);
}

TEST(PurchaseRules, OnlyTheMarkedFormat25EntryOffersNoTrackList) {
    // Format and mark must both match: 25 without the mark and 21 with it still offer the list.
    EXPECT_FALSE(vkr::PurchaseOffersTrackList({"25", "", vkr::kNoTrackListMark}));
    EXPECT_TRUE(vkr::PurchaseOffersTrackList({"25", "", ""}));
    EXPECT_TRUE(vkr::PurchaseOffersTrackList({"21", "", vkr::kNoTrackListMark}));
}
