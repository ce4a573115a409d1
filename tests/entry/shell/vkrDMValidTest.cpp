/*
 * Feeds single field values through a data module's validators and compares the message they
 * leave, in Big5, with the expected one; an empty message means the value passes. The fixture
 * first puts a few invoice tracks and one taxpayer in the database, and the three short helpers
 * then fill in the arguments a rule does not care about. Some rules also read globals such as
 * gDATAYM, so a test sets these before it calls. The last two tests leave the validators and check
 * tax arithmetic and the parsing of fixed-width refund records.
 */
#include "DmFixture.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDMData.h"

using dmtest::DataModule;
using dmtest::Exec;
using vkr::B5;

namespace {

// Tests lean on exactly this data: tracks AB and CD for period 10207 and taxpayer 12345675. Adding
// a track or a taxpayer here can turn an expected refusal into a pass.
class Valid : public DataModule {
protected:
    void BeforeCreate() override {
        // AB exists only under format 31 and CD only under 21. That leaves three cases to test: a
        // track that fits, a wrong one (ZZ), and a format such as 25 that has no track at all.
        Exec("VKRCODE", "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                        " VALUES ('10207', 'AB', '1', '31', '1'), ('10207', 'CD', '1', '21', '1')");
        // The helpers pass this number by default. 99999999 is left out of the data on purpose and
        // serves as the unknown taxpayer.
        AddApplyer("12345675", "A01234567", "1", "0");
    }
    // Runs one zero-rate rule; context: format 31, provision 1, customs 2.
    std::string Z(const std::string& key, const std::string& value, const std::string& fmt = "31",
                  const std::string& exp = "1", const std::string& pcts = "2") {
        // The message starts non-empty, so a rule that passes must clear it; one that merely
        // leaves it alone returns "old" and fails the test.
        std::string m = "old";
        dm->Validate(key, value, "10207", fmt, exp, pcts, "12345675", m);
        return m;
    }
    // The defaults describe a consistent entry: format 21, a track that exists for it, and 50 tax
    // on 1000. A test overrides just what its rule looks at.
    std::string FA(const std::string& key, const std::string& value, const std::string& fmt = "21",
                   const std::string& trackNo = "CD12345678", const std::string& oth = "",
                   const std::string& cs = "", const std::string& amt = "1000", const std::string& tax = "50",
                   const std::string& ban = "12345675") {
        std::string m = "old";
        // The validator takes its arguments in another order than this helper: trackNo comes
        // before fmt, and ban before oth. All are strings, so a swap would compile without a
        // warning.
        dm->FixAssetsValidate(key, value, "10207", trackNo, fmt, ban, oth, cs, amt, tax, m);
        return m;
    }
    // No period is passed here, so tests of date limits set gDATAYM first.
    std::string A(const std::string& key, const std::string& value) {
        std::string m = "old";
        dm->AUCValidate(key, value, "12345675", m);
        return m;
    }
};

// Rows are filled by position and all members have the same type, so a swapped column still
// compiles and shows up only as a wrong result.
struct Rule {
    const char* key;
    // Converted to Big5 before the call, so length limits count Big5 bytes: 12 Chinese characters
    // make 24 and pass CERT_DOCU_NM, while 13 make 26 and are refused.
    const char* value;
    const char* fmt;
    const char* exp;
    const char* pcts;
    const char* message; // UTF-8; "" = passes
};

// The same value can pass or fail by its context: EXPORT_MODE 8 passes with format 36 but not 32,
// and BILL_OF_SIGHT_TP B1 passes under provision 7 but must be blank under 5.
TEST_F(Valid, ZeroRateRules) {
    // Rows for one key probe its checks in turn. A bill number is blamed for its first bad
    // position: "AAA1121234" has ten characters, so the eleventh is reported. Amounts are measured
    // without leading zeros, so sixteen characters ending in 12 pass, while "1e12" counts as a
    // 13-digit number and is too long.
    const Rule rules[] = {
        {"INVO_TYPE", "", " ", "1", "2", ""},
        {"INVO_TYPE", "", "33", "1", "2", "[格式代號]資料錯誤,請重新輸入!"},
        {"INVO_YM_X", "", "36", "1", "2", ""},
        {"INVO_YM_X", "10207", "36", "1", "2", "\"開立年月\"應為空白！"},
        {"INVO_YM_X", "10208", "31", "1", "2", ""},
        {"INVO_YM_X", "10206", "31", "1", "2", "[開立年月份]錯誤,請回原欄位修改"},
        {"INVO_YM_X", "10206", "31", "3", "2", ""}, // provision 3: no period test
        {"INVO_YM", "10206", "31", "4", "2", "[開立年月份]錯誤,請回原欄位修改"},
        {"INVO_TRACK_X", "AB", "36", "1", "2", "\"發票字軌\"應為空白！"},
        {"INVO_TRACK", "", "31", "5", "2", "\"發票字軌\" 為空白！"},
        {"INVO_TRACK", "AB", "31", "1", "2", ""},
        {"INVO_TRACK", "ZZ", "31", "1", "2", "發票字軌有誤！"},
        // A row of blank format: a track of any format serves, and the
        // code data, which holds tracks, is not blamed for a wrong one.
        {"INVO_TRACK", "CD", " ", "1", "2", ""},
        {"INVO_TRACK", "ZZ", " ", "1", "2", "發票字軌有誤！"},
        {"INVO_NO_X", "AB1234567", "31", "1", "2", "(ERR2321) \"發票號碼\"需為 8 位數字!"},
        {"INVO_NO_X", "AB12345678", "31", "1", "2", ""},
        {"INVO_NO_X", "AB12345678", "36", "1", "2", "\"發票號碼\"應為空白！"},
        {"INVO_NO", "", "31", "6", "2", "\"發票號碼\"不可為空白！"},
        {"INVO_NO_O", "anything", "31", "1", "2", ""},
        {"BUYER_NAME_X", "  ", "31", "1", "2", "\"買受人名稱\"不可為空白！"},
        {"BUYER_BAN", "12345678", "31", "4", "2", "\"買受人統一編號\"格式有誤！"},
        {"BUYER_BAN", "", "31", "4", "2", "\"買受人統一編號\"不可空白！"},
        {"BUYER_BAN", "10000009", "31", "2", "2", "\"買受人統一編號\"應為空白!"},
        {"EXPORT_MODE", "0", "31", "1", "2", "\"適用零稅率規定\"資料錯誤,請重新輸入！"},
        {"EXPORT_MODE", "6", "36", "6", "2", "\"適用零稅率規定\"資料錯誤,請重新輸入！"},
        {"EXPORT_MODE", "8", "36", "8", "2", ""},
        {"EXPORT_MODE", "8", "32", "8", "2", "\"適用零稅率規定\"發票格式代號錯誤,請重新輸入！"},
        {"EXPORT_MODE", "9", "36", "9", "2", "\"適用零稅率規定\"發票格式代號錯誤,請重新輸入！"},
        {"PCTS_MODE", "3", "31", "1", "3", "\"通關方式\"資料錯誤,請重新輸入！"},
        {"PCTS_MODE", "2", "31", "8", "2", "\"通關方式\"資料錯誤,請重新輸入！"},
        {"PCTS_MODE", "1", "31", "8", "1", ""},
        {"BILL_OF_SIGHT_TP", "", "31", "7", "2", "\"報單類別\"不可為空白！"},
        {"BILL_OF_SIGHT_TP", "B", "31", "7", "2", "\"報單類別\" 長度必須為二碼！"},
        {"BILL_OF_SIGHT_TP", "1B", "31", "7", "2", "\"報單類別\" 第一位必須是大寫英文"},
        {"BILL_OF_SIGHT_TP", "BB", "31", "7", "2", "\"報單類別\" 第二位必須是數字"},
        {"BILL_OF_SIGHT_TP", "B1", "31", "7", "2", ""},
        {"BILL_OF_SIGHT_TP", "B1", "31", "5", "2", "\"報單類別\" 應為空白！"},
        {"BILL_OF_SIGHT_NO_X", "X", "31", "1", "1", "\"報單號碼\" 應為空白！"},
        {"BILL_OF_SIGHT_NO", "", "31", "1", "2", "\"報單號碼\"不可為空白！"},
        {"BILL_OF_SIGHT_NO", "AA  12AB34CD56", "31", "1", "2", ""},
        {"BILL_OF_SIGHT_NO", "A1", "31", "1", "2", "\"報單號碼\"第一,二位必須是大寫英文"},
        {"BILL_OF_SIGHT_NO", "AA1", "31", "1", "2", "\"報單號碼\"第三位必須是大寫英文或空白"},
        {"BILL_OF_SIGHT_NO", "AAA-", "31", "1", "2", "\"報單號碼\"第四位必須是大寫英文、空白或數字"},
        {"BILL_OF_SIGHT_NO", "AAA1 ", "31", "1", "2", "\"\"報單號碼\"第五位，報單年度\"必須是數字"},
        {"BILL_OF_SIGHT_NO", "AAA11X", "31", "1", "2", "\"\"報單號碼\"第六位，報單年度\"必須是數字"},
        {"BILL_OF_SIGHT_NO", "AA 1123 4", "31", "1", "2", "\"報單號碼\"第八位必須是大寫英文或數字"},
        {"BILL_OF_SIGHT_NO", "AAA1121234", "31", "1", "2", "\"報單號碼\"第十一位必須是大寫英文或數字"},
        {"BILL_OF_SIGHT_NO", "AAA112123456789", "31", "1", "2", ""}, // the 15th character is not tested
        {"BILL_OF_SIGHT_NO", "AAA", "31", "5", "2", "\"報單號碼\"應為空白！"},
        {"BILL_OF_SIGHT_NO", "AAA", "31", "1", "1", "\"報單號碼\"應為空白！"},
        {"CERT_DOCU_NO", "123456789012345", "31", "3", "1", "\"證明文件號碼\"長度不可大於14！"},
        {"CERT_DOCU_NO", "", "31", "3", "1", "\"證明文件號碼\" 不可為空白！"},
        {"CERT_DOCU_NO", "", "31", "3", "2", ""},
        {"CERT_DOCU_NM", "一二三四五六七八九十壹貳參", "31", "3", "1", "\"證明文件名稱\"長度不可大於24！"},
        {"CERT_DOCU_NM", "一二三四五六七八九十壹貳", "31", "3", "1", ""},
        {"FGN_EXCH_DATE_X", "", "31", "8", "1", ""},
        {"FGN_EXCH_DATE_X", "", "31", "1", "1", "\"輸出或結匯日\"不可為空白！"},
        {"FGN_EXCH_DATE_X", "102081", "31", "1", "1", "\"輸出或結匯日\"長度不可不等於7！"},
        {"FGN_EXCH_DATE_X", "1021301", "31", "1", "1", "\"輸出或結匯日\"資料錯誤,請重新輸入！"},
        {"FGN_EXCH_DATE_X", "10208AB", "31", "1", "1", "\"輸出或結匯日\"資料錯誤,請重新輸入！"},
        {"FGN_EXCH_DATE_X", "1020601", "31", "1", "1", "\"輸出或結匯日\"不在所屬年月之範圍！"},
        {"FGN_EXCH_DATE_X", "1020731", "31", "1", "1", ""},
        {"ZTX_S_AMT_X", "", "31", "1", "1", "\"金額\"不可為空白！"},
        {"ZTX_S_AMT_X", "12a", "31", "1", "1", "\"金額\"資料含有不是數字型態的資料！"},
        {"ZTX_S_AMT_X", "0000000000000012", "31", "1", "1", ""},
        {"ZTX_S_AMT_X", "-99999999999", "31", "1", "1", ""},
        {"ZTX_S_AMT_X", "1234567890123", "31", "1", "1", "\"金額\"長度不可大於12！"},
        {"ZTX_S_AMT_X", "1e12", "31", "1", "1", "\"金額\"長度不可大於12！"},
        {"ZTX_S_AMT_X", "12.0", "31", "1", "1", "\"金額\"須為整數，不可有小數點！"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed text
    // tells which row failed.
    for (const auto& r : rules)
        EXPECT_EQ(Z(r.key, B5(r.value), r.fmt, r.exp, r.pcts), B5(r.message))
            << r.key << " [" << r.value << "] " << r.fmt << "/" << r.exp << "/" << r.pcts;
}

// Code data without any track: a row of blank format is told that the code
// data lacks tracks, not tracks of a format without a name.
TEST_F(Valid, CodeDataWithoutTracksIsNamedForABlankFormat) {
    // With the table empty, ZZ is no longer a wrong track; the missing code data is reported
    // instead.
    Exec("VKRCODE", "DELETE FROM VKRDB1_INVOWORD");
    // This expected text comes from the same message function the code uses, so the first
    // comparisons check which message is chosen; the searches further down check its wording.
    const std::string lacking = CodeDataLacksMessage(B5("發票字軌"));
    EXPECT_EQ(Z("INVO_TRACK", "ZZ", " "), lacking);
    EXPECT_EQ(FA("INVO_TRACK", "ZZ", "21"), CodeDataLacksMessage(B5("格式21的發票字軌")));
    EXPECT_EQ(MissingTracksMessage("  "), lacking);
    EXPECT_EQ(lacking.find(B5("格式")), std::string::npos);
    // It names the folder the code data is read from.
    const std::string folder = vkr::CodeDataFolder();
    // The message is Big5, so the folder must be converted before searching. The closing space
    // pins down where the folder name ends.
    EXPECT_NE(lacking.find(B5("代碼資料夾 ") + vkr::Utf8ToBig5(folder) + " "), std::string::npos) << folder;
    EXPECT_NE(lacking.find(vkr::Utf8ToBig5(folder) + "VERSION"), std::string::npos);
}

// The three values have letters for the month, month 13 and year 000. They call Validate directly
// because Z always passes the known taxpayer.
TEST_F(Valid, BadYearOrMonthIsADataErrorNotACrash) {
    gDATAYM = "10208";
    // An unknown taxpayer passes the period test, so the month is read.
    std::string m;
    dm->Validate("INVO_YM_X", "102AB", "10207", "31", "1", "2", "99999999", m);
    EXPECT_EQ(m, B5("[開立年月]資料錯誤,請重新輸入"));
    dm->Validate("INVO_YM_X", "10213", "10207", "31", "1", "2", "99999999", m);
    EXPECT_EQ(m, B5("[開立年月]資料錯誤,請重新輸入"));
    dm->Validate("INVO_YM_X", "00012", "10207", "31", "1", "2", "99999999", m);
    EXPECT_EQ(m, B5("[開立年月]資料錯誤,請重新輸入"));
}

TEST_F(Valid, PaddingAndDates) {
    // "F" pads in front and "B" behind, up to the given width. Longer text comes back uncut, and
    // blanks count as characters, so " 1 " needs only one zero to reach four.
    EXPECT_EQ(dm->AddEmptyChar("12", 5, "0", "F"), "00012");
    EXPECT_EQ(dm->AddEmptyChar("12", 5, "0", "B"), "12000");
    EXPECT_EQ(dm->AddEmptyChar("123456", 5, "0", "F"), "123456");
    EXPECT_EQ(dm->AddEmptyChar(" 1 ", 4, "0", "F"), "0 1 ");
    // The second argument is the number of year digits. Three digits mean a Republic of China
    // year, which is 1911 behind: 112 is 2023, without a 29 February, and 113 is 2024, a leap
    // year.
    EXPECT_FALSE(dm->ValidateDate("1120229", 3));
    EXPECT_TRUE(dm->ValidateDate("1130229", 3));
    EXPECT_TRUE(dm->ValidateDate("20240229", 4));
    EXPECT_FALSE(dm->ValidateDate("20230229", 4));
    EXPECT_FALSE(dm->ValidateDate("   ", 3));
    EXPECT_FALSE(dm->ValidateDate("11302x9", 3));
    EXPECT_FALSE(dm->ValidateDate("11302", 3));
}

TEST_F(Valid, FixedAssetRules) {
    // The format decides which field is required: 21 needs the track and number, 22 takes either
    // an invoice number or another voucher, and 28 needs the customs number.
    EXPECT_EQ(FA("CROSS_FIELD_1_X", "", "21", " "), B5("[發票字軌號碼]不可為空白！"));
    EXPECT_EQ(FA("CROSS_FIELD_1_X", "", "22", "", ""), B5("[發票號碼],[其他憑證] 請擇一輸入！"));
    EXPECT_EQ(FA("CROSS_FIELD_1_X", "", "22", "", "XY123"), "");
    EXPECT_EQ(FA("CROSS_FIELD_1_X", "", "28", "", "", ""), B5("[海關代徵營業稅繳納證號碼]不可為空白！"));
    EXPECT_EQ(FA("INVO_YMD_X", "10207 1"),
              B5("[開立年月日]的內容不可有空白!\r\r( 日期格式為年(3位)+月(2位)+日(2位), 不足位者左補０ )"));
    EXPECT_EQ(FA("INVO_YMD_X", "1020230"), B5("[開立年月日]的內容錯誤!"));
    EXPECT_EQ(FA("INVO_YMD_X", "1020715"), "");
    // Year 91 lies eleven years before period 10207, past the ten-year limit.
    EXPECT_EQ(FA("INVO_YMD_X", "0910715"), B5("[開立年月日]錯誤! 因為超過10年期限. "));
    EXPECT_EQ(FA("INVO_TRACK", "CD"), "");
    EXPECT_EQ(FA("INVO_TRACK", ""), B5("[發票字軌]不可為空白！"));
    EXPECT_EQ(FA("INVO_TRACK", "XX"), B5("[發票字軌]有誤！"));
    // A format without any track in the code data (only 21 and 31 have
    // some here): the code data is named.
    EXPECT_EQ(FA("INVO_TRACK", "CD", "25"), CodeDataLacksMessage(B5("格式25的發票字軌")));
    EXPECT_EQ(FA("INVO_TRACK", "", "22", ""), ""); // no invoice on an other voucher
    // Two blanks before the digits mean a number was entered without its track, so the track is
    // demanded.
    EXPECT_EQ(FA("INVO_TRACK_X", "", "27", "  12345678"), B5("[發票字軌]不可為空白！"));
    EXPECT_EQ(FA("INVO_NO_X", "12345678", "21", "CD12345678", "AB1"),
              B5("若已輸入發票字軌號碼,則[其他憑證]須為空白!"));
    // A voucher of zeros counts as blank, so it does not clash with the invoice number.
    EXPECT_EQ(FA("INVO_NO_X", "12345678", "21", "CD12345678", "0000"), "");
    EXPECT_EQ(FA("INVO_NO_X", ""), B5("[發票號碼]不可為空白！"));
    EXPECT_EQ(FA("INVO_NO_X", "1234567"), B5("[發票號碼]需為 8 位數字!"));

    // The rule reads the number from its own argument, not from value. Order matters: "AB1" has
    // the forbidden 1 in third place but is reported for its length, and a blank is reported even
    // in a 15-character value.
    auto cs = [&](const std::string& no) { return FA("CS_COLL_VAT_NO_X", "", "28", "", "", no); };
    EXPECT_EQ(cs("AB1"), B5("[海關代徵營業稅繳納證號碼]長度有誤!"));
    EXPECT_EQ(cs("AB C1234567890D"), B5("[海關代徵營業稅繳納證號碼]不能有空白!"));
    EXPECT_EQ(cs("AB1CD567890123"), B5("[海關代徵營業稅繳納證號碼]第三位不可為1!"));
    EXPECT_EQ(cs("AB2CD56789012"), B5("[海關代徵營業稅繳納證號碼]長度有誤!"));
    EXPECT_EQ(cs("AB2CD5678901-3"), B5("[海關代徵營業稅繳納證號碼]只能為半形之英文或數字!"));
    EXPECT_EQ(cs("AB2CD567890123"), "");

    // Two letters and eight digits have the shape of an invoice number and are refused with the
    // same text as a hyphen; one letter and eight digits pass.
    EXPECT_EQ(FA("OTH_VOUCH_NO_X", "", "22", "", "AB12345678"), B5("[其他憑證號碼]只能為半形之英文或數字!"));
    EXPECT_EQ(FA("OTH_VOUCH_NO_X", "", "22", "", "A-1"), B5("[其他憑證號碼]只能為半形之英文或數字!"));
    EXPECT_EQ(FA("OTH_VOUCH_NO_X", "", "22", "", "A12345678"), "");
    EXPECT_EQ(FA("FIXED_ASSETS_NM_X", " "), B5("[內容摘要名稱]不可為空白！"));
    EXPECT_EQ(FA("FIXED_ASSETS_QTY_X", ""), B5("[內容摘要數量]不可為空白！"));
    EXPECT_EQ(FA("FIXED_ASSETS_AMT_X", "12.5"), B5("[內容摘要金額]資料含有非數字型態的資料！"));
    // Leading zeros are dropped before counting: 13 digits remain here and are too many, while the
    // next value keeps 12 and passes.
    EXPECT_EQ(FA("FIXED_ASSETS_TAX_X", "0001234567890123"), B5("[內容摘要稅額]長度不可大於12！"));
    EXPECT_EQ(FA("FIXED_ASSETS_TAX_X", "000123456789012"), "");
    EXPECT_EQ(FA("FIXED_ASSETS_USE_X", ""), B5("[用途]不可為空白！"));
    EXPECT_EQ(FA("INVO_YMD", "x"), "");
}

// Tax is expected near 5% of the amount, so 50 fits 1000 and 90 does not. The result canNotSave is
// a marker for the caller, not a text to show. A blank format skips the comparison.
TEST_F(Valid, FixedAssetTaxAgainstAmount) {
    EXPECT_EQ(FA("FIXED_AMT_TAX_C", "", "21", "CD12345678", "", "", "1000", "50"), "");
    EXPECT_EQ(FA("FIXED_AMT_TAX_C", "", "21", "CD12345678", "", "", "1000", "90"), "canNotSave");
    EXPECT_EQ(FA("FIXED_AMT_TAX_C", "", "", "CD12345678", "", "", "1000", "90"), "");
    // Emptied so that the count below covers only the next call, which must ask once and take mrNo
    // as a refusal to save.
    asked.clear();
    answer = mrNo;
    EXPECT_EQ(FA("FIXED_AMT_TAX_X", "", "21", "CD12345678", "", "", "1000", "90"), "canNotSave");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Valid, UnknownTaxpayerIsAValidationError) {
    std::string m = FA("INVO_YMD_X", "1020715", "21", "CD12345678", "", "", "1000", "50", "99999999");
    EXPECT_EQ(m, GetError("ERR2003"));
    // The track rule does not depend on the taxpayer, so an unknown one does not stop it.
    EXPECT_EQ(FA("INVO_TRACK", "CD", "21", "CD12345678", "", "", "1000", "50", "99999999"), "");
}

TEST_F(Valid, CourtAuctionRules) {
    // Sets the upper limit for the dates below: year 103 and 1 September 102 are too late, 1
    // August 102 is not.
    gDATAYM = "10208";
    gApplyByMonth = false;
    EXPECT_EQ(A("CB_NO_2_X", "1 2"), B5("[年度]的內容不可有空白!\r\r( 格式為民國年(3位), 不足位者左補０ )"));
    EXPECT_EQ(A("CB_NO_2_X", "000"), B5("[年度]的內容錯誤!"));
    EXPECT_EQ(A("CB_NO_2_X", "103"), B5("[年度]不得大於資料所屬年月!"));
    EXPECT_EQ(A("CB_NO_2_X", "102"), "");
    EXPECT_EQ(A("OWNER_BAN_X", ""), B5("[原物主統一編號]的內容不可有空白!"));
    EXPECT_EQ(A("OWNER_BAN_X", "12345678"), B5("[原物主統一編號]的邏輯錯誤!"));
    EXPECT_EQ(
        A("AUC_DATE_X", "102081"),
        B5("[拍定或承受日期]的內容不可有空白!\r\r( 日期格式為年(3位)+月(2位)+日(2位), 不足位者左補０ )"));
    EXPECT_EQ(A("AUC_DATE_X", "1020230"), B5("[拍定或承受日期]的內容錯誤!"));
    EXPECT_EQ(A("AUC_DATE_X", "1020901"), B5("[拍定或承受日期]不得大於資料所屬年月!"));
    EXPECT_EQ(A("AUC_DATE_X", "1020801"), "");
    EXPECT_EQ(A("CERT_DATE_X", "1020230"), B5("[證（明）書發文日期]的內容錯誤!"));
    EXPECT_EQ(A("CERT_DATE_X", "1020901"), B5("[證(明)書發文日期]期別應小於或等於申報期別!"));
    // One day before the first date allowed, 1011221.
    EXPECT_EQ(A("CERT_DATE_X", "1011220"), B5("[證(明)書發文日期]應在101年12月21日(含當日)以後!"));
    // The value holds two dates, auction first and certificate second, split by a comma. Equal
    // dates pass; a certificate older than the auction does not.
    EXPECT_EQ(A("AUC_AND_CERT_DATE_X", "1020801,1020801"), "");
    EXPECT_EQ(A("AUC_AND_CERT_DATE_X", "1020802,1020801"), B5("[證(明)書發文日期]不得小於[拍定或承受日期]!"));
    EXPECT_EQ(A("CB_NO_1_X", "x"), "");
}

TEST_F(Valid, AuctionAndRefundAmounts) {
    // The total includes 5% tax: 1050 / 1.05 = 1000, leaving 50. Text that is no number gives 0,
    // and an amount that would fall below zero, such as 10 - 50, is held at 0.
    EXPECT_EQ(FnCalPRS_TAX("1050"), "50");
    EXPECT_EQ(FnCalPRS_TAX("abc"), "0");
    EXPECT_EQ(FnCalPRS_AMT("1050", "50"), "1000");
    EXPECT_EQ(FnCalPRS_AMT("10", "50"), "0");
    for (const char* ok : {"49", "50", "51"})
        EXPECT_EQ(dm->FnChkPRS_Tax("1050", ok), "") << ok;
    for (const char* bad : {"48", "52"})
        EXPECT_EQ(dm->FnChkPRS_Tax("1050", bad),
                  B5("輸入的[得扣抵進項稅額]有誤!\r與實際按公式計算出的金額,誤差不可大於1元!"));

    double amt = 1050, tax = 0;
    // Both numbers are changed in place, but only for format 22 with no tax yet. A tax of 1 or
    // format 21 leaves them as they were.
    PdSetValue_T08_AMTandTAX(amt, tax, "22");
    EXPECT_EQ(amt, 1000);
    EXPECT_EQ(tax, 50);
    amt = 1050, tax = 1;
    PdSetValue_T08_AMTandTAX(amt, tax, "22");
    EXPECT_EQ(amt, 1050);
    amt = 1050, tax = 0;
    PdSetValue_T08_AMTandTAX(amt, tax, "21");
    EXPECT_EQ(tax, 0);
}

// A fixed-asset refund record of the 528 layout.
std::string Far528(const std::string& track, const std::string& amt, const std::string& tax) {
    std::string r = "10208A12345675A01234567"
                    "1020715" +
                    track;
    // Columns are fixed, so track must be 14 characters, amt 12 and tax 10; the text then stands
    // at 228 and 300 blanks complete it. Arguments that push it past 528 would wrap the unsigned
    // subtraction below.
    r += std::string(150, ' ') + "000000000001" + amt + tax;
    r += std::string(528 - r.size(), ' ');
    return r;
}

TEST_F(Valid, FixedAssetRecordsFromFiles) {
    int len = -1;
    // One character short of a record: the length is set to 0, yet a usable empty record comes
    // back rather than null.
    auto empty = FnGetFARRec(std::string(527, '0'), len, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(empty->BAN, "");

    // The last character holds both a digit and the sign: { is +0, A is +1, E is +5 and J is -1.
    // So 100{ reads as 1000 and 1J as -11.
    std::string a = Far528("CD12345678    ", "00000000100{", "000000000A");
    std::string b = Far528("CD12345678    ", "00000000200{", "000000001J"); // tax -11
    std::string c = Far528("CD12345679    ", "00000000900{", "000000004E");
    auto one = FnGetFARRec(a, len, nullptr);
    EXPECT_EQ(len, 528);
    EXPECT_EQ(one->BAN, "12345675");
    EXPECT_EQ(one->INVO_TRACK_NO, "CD12345678    ");
    EXPECT_EQ(one->FA_REF_AMT, "1000");
    EXPECT_EQ(one->FA_REF_TAX, "1");
    std::vector<std::string> file{a, b, c};
    // Given the whole file, amounts are summed over records with the same track number: 1000 +
    // 2000 = 3000 and 1 - 11 = -10. Record c has another number and stays out. The _Singl fields
    // keep the record's own figures.
    auto sa = FnGetFARRec(a, len, &file);
    auto sb = FnGetFARRec(b, len, &file);
    EXPECT_EQ(sa->FA_REF_AMT, "3000");
    EXPECT_EQ(sb->FA_REF_AMT, "3000");
    EXPECT_EQ(sa->FA_REF_TAX, "-10");
    EXPECT_EQ(sa->FA_REF_AMT_Singl, "1000");
    EXPECT_EQ(sb->FA_REF_AMT_Singl, "2000");
    EXPECT_EQ(sb->FA_REF_TAX_Singl, "-11");
}

} // namespace
