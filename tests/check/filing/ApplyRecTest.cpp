// The apply record and the bank-debit record on a checked period: their
// bytes against records composed by hand.

#include "FilingFixture.h"
#include "check/filing/CommonFunction.h"
#include "components/kdb/Crc32calc.h"

#include <algorithm>

namespace {

using namespace filingtest;

class ApplyRec : public FilingPeriod {
protected:
    std::string Pkt(const std::string& ban) const { return vkrtest::ReadAll(Temp(ban + ".PKT")); }
    chk::TFilingRecord Rec(const std::string& ban) const {
        chk::TFilingRecord r(chk::TFilingLayout::PKT);
        r.Load(Pkt(ban));
        return r;
    }
};

TEST_F(ApplyRec, SingleTaxpayerRecordByteForByte) {
    const std::string ban = "12345675";
    Applyer(ban);
    Filing(ban);
    WriteLines(ban + ".T03", {std::string(168, '3')});
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    TCRC32Calc crc;
    const std::string expected =
        std::string("C") + period + ban + "011100001" + "40" + "1" + "1" + "00000003" + "0" + gSysDate +
        "0000001200" + "0000000000" + std::string(7, ' ') + "0000000000" + "01" + "1.23" + B5("王小明") +
        std::string(24, ' ') +                       // contact name, 30 bytes
        "02" + "  " + "12345678" + "   " + "     " + // area 4, number 11, extension 5
        std::string(7, ' ') + "N" + "00000000" + "N" + " " + std::string(8, ' ') + " " + "   " +
        "    " + // no payment-method row
        "00000001" + crc.CalcFileByName(media + ban + ".TXT") + crc.CalcFileByName(media + ban + ".TET") +
        "1" + "A123456789" + B5("李四") + std::string(8, ' ') + "02  " + "12345678   " + "123  " + "CER-01" +
        std::string(44, ' ') + "00000000" + "00000000" + "00000000" + "00" + "00000000" + "00000000" +
        std::string(8, ' ') + std::string(8, ' ');
    ASSERT_EQ(expected.size(), 345u);
    EXPECT_EQ(Pkt(ban), expected);
}

TEST_F(ApplyRec, CountsFollowTheReturnTypeAndTheirRows) {
    const std::string ban = "12345675";
    Applyer(ban);
    // A 404 return with a .T07 and a .T08 beside it, refund files without
    // their statistics row, an empty .T05.
    WriteLines(ban + ".TET", {TetLine(ban, '4', '0', "000000050}")});
    WriteLines(ban + ".T07", {"x", "y"});
    WriteLines(ban + ".T08", {"x"});
    WriteLines(ban + ".T09", {"a", "b", "c"});
    WriteLines(ban + ".T04", {"r"});
    vkrtest::WriteAll(media + ban + ".T05", "");
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    chk::TFilingRecord r = Rec(ban);
    EXPECT_EQ(r.Raw("FLG_TAX_N10"), "0000000000"); // a refund pays nothing
    EXPECT_EQ(r.Raw("SUBTAX_CD"), "4");
    EXPECT_EQ(r.Raw("ADJU_TAX_NUMS"), "00");
    EXPECT_EQ(r.Raw("FAR_APLY_NUMS"), "00000000");
    EXPECT_EQ(r.Raw("AUC_APLY_NUMS"), "00000003");
    EXPECT_EQ(r.Raw("REFUND_NUMS"), "00000000");
    EXPECT_EQ(r.Raw("TXT_CRC"), "00000000");
    EXPECT_EQ(r.Raw("T08_CRC"), chk::FileFingerprint(media + ban + ".T08"));

    // With the statistics row the refund files count; an empty one counts 0.
    Exec("VKRWIN", "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD) VALUES (:p0, :p1, '98')",
         {period, ban});
    WriteLines(ban + ".TET", {TetLine(ban, '3', '0', "000000120{")});
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    r = Rec(ban);
    EXPECT_EQ(r.Raw("REFUND_NUMS"), "00000001");
    EXPECT_EQ(r.Raw("REFUND_DEBIT_NUMS"), "00000000");
    EXPECT_EQ(r.Raw("ADJU_TAX_NUMS"), "02"); // form 403 sends its adjustment file
    EXPECT_EQ(r.Raw("FAR_APLY_NUMS"), "00000001");
}

TEST_F(ApplyRec, BranchFiledWithItsHeadOffice) {
    const std::string ban = "12345675";
    Applyer(ban, "C", "2", "y"); // the mark in lower case counts the same
    Filing(ban);
    WriteLines(ban + ".T03", {std::string(168, '3')});
    WriteLines(ban + ".T09", {"a"});
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    chk::TFilingRecord r = Rec(ban);
    EXPECT_EQ(r.Raw("P_S_SUMY_FLG_MK"), "Z");
    EXPECT_EQ(r.Raw("P_S_ITEM_NUMS"), "00000000");
    EXPECT_EQ(r.Raw("AUC_APLY_NUMS"), "00000000");
    EXPECT_EQ(r.Raw("MOTO_PS_NUMS"), "00000000");
}

// A unit paying on its own whose purchases and sales are not filed with the
// head office keeps its counts.
TEST_F(ApplyRec, UnitFilingItsOwnPurchasesKeepsItsCounts) {
    const std::string ban = "12345675";
    Applyer(ban, "C", "2", "N");
    Filing(ban);
    WriteLines(ban + ".T03", {std::string(168, '3')});
    WriteLines(ban + ".T09", {"a", "b"});
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    chk::TFilingRecord r = Rec(ban);
    EXPECT_EQ(r.Raw("P_S_SUMY_FLG_MK"), "N");
    EXPECT_EQ(r.Raw("P_S_ITEM_NUMS"), "00000003");
    EXPECT_EQ(r.Raw("MOTO_PS_NUMS"), "00000001");
    EXPECT_EQ(r.Raw("AUC_APLY_NUMS"), "00000002");
}

TEST_F(ApplyRec, PaymentMethodRowFillsBothRecords) {
    const std::string ban = "12345675";
    Applyer(ban);
    Filing(ban);
    PayRow(ban, "D");
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    EXPECT_EQ(Pkt(ban).substr(152, 18), "D1"
                                        "20240315"
                                        "A"
                                        "004"
                                        "0012");
    ASSERT_TRUE(chk::CreateATBANKPAY(ban));
    EXPECT_EQ(vkrtest::ReadAll(Temp(ban + ".PAY")), period + "C" + ban + "D" + "20240315" + "A" + "004" +
                                                        "0012" + "1" + "000000000000" + std::string(30, ' '));
}

TEST_F(ApplyRec, BankDebitRecordWithoutPaymentRow) {
    const std::string ban = "12345675";
    Applyer(ban, "F");
    // A longer leftover is replaced whole.
    vkrtest::WriteAll(Temp(ban + ".PAY"), std::string(100, 'X'));
    ASSERT_TRUE(chk::CreateATBANKPAY(ban));
    EXPECT_EQ(vkrtest::ReadAll(Temp(ban + ".PAY")),
              period + "F" + ban + "N" + std::string(17, ' ') + "000000000000" + std::string(30, ' '));
    // No master data: said, and still written with a blank county code.
    EXPECT_FALSE(chk::CreateATBANKPAY("04595257"));
    EXPECT_EQ(asked.back(), B5("請先建立營業人基本資料"));
    EXPECT_EQ(vkrtest::ReadAll(Temp("04595257.PAY")).substr(0, 14), period + " 04595257");
}

TEST_F(ApplyRec, ZeroRateListChangedOrEmptyWritesNoRecord) {
    const std::string ban = "12345675";
    Applyer(ban);
    Filing(ban);
    checks.needZtx.insert(ban);
    checks.ztxChanged.insert(ban);
    vkrtest::WriteAll(Temp(ban + ".PKT"), "old");
    WriteLines(ban + ".T02", {"   ", B5("　")});
    EXPECT_FALSE(chk::CreateApplyRecA(media, ban));
    EXPECT_EQ(asked.back(), B5("需申報零稅率資料，申報筆數不得為 0 筆"));
    EXPECT_FALSE(fs::exists(Temp(ban + ".PKT")));
    WriteLines(ban + ".T02", {std::string(83, '1')});
    EXPECT_FALSE(chk::CreateApplyRecA(media, ban));
    EXPECT_EQ(asked.back(), B5("零稅率資料檔已被修改,請重新產生."));
    // Unchanged: counted.
    checks.ztxChanged.clear();
    EXPECT_TRUE(chk::CreateApplyRecA(media, ban));
    EXPECT_EQ(Rec(ban).Raw("ZTX_S_ITEM_NUM"), "00000001");
    EXPECT_EQ(Rec(ban).Raw("T02_CRC"), chk::FileFingerprint(media + ban + ".T02"));
}

TEST_F(ApplyRec, AFileThatCannotBeCountedWritesNoRecord) {
    const std::string ban = "12345675";
    Applyer(ban);
    Filing(ban);
    // The invoice file's name is taken by a folder: no count of 0 is filed.
    fs::remove(media + ban + ".TXT");
    fs::create_directories(media + ban + ".TXT");
    vkrtest::WriteAll(Temp(ban + ".PKT"), "old");
    EXPECT_FALSE(chk::CreateApplyRecA(media, ban));
    EXPECT_FALSE(fs::exists(Temp(ban + ".PKT")));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().rfind(B5("媒體檔筆數計算失敗："), 0), 0u);
}

TEST_F(ApplyRec, ValidationFailuresAreReported) {
    const std::string ban = "12345675";
    Applyer(ban);
    // An unknown county code and a return type outside 1, 3, 4.
    WriteLines(ban + ".TET", {TetLine(ban, '2', '0', "000000120{", '?')});
    asked.clear();
    EXPECT_FALSE(chk::CreateApplyRecA(media, ban));
    // The county code and the registration number are said before writing
    // and again by the validation; the county code written is the return's.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), GetError("ERR2311")), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), B5("稅籍編號有誤")), 2);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), GetError("ERR2314")), 1);
    EXPECT_EQ(Rec(ban).Raw("HSN_CD"), "?");
    // Debug mode files an unknown county as the one the first two digits of
    // the registration number give, and still reports it.
    gDebug = true;
    struct Case {
        std::string losnHead, county;
    } cases[] = {{"48", "B"}, {"17", "A"}, {"36", "F"}, {"44", "O"}, {"AB", "A"}, {"01", "?"}};
    for (const Case& c : cases) {
        std::string tet = TetLine(ban, '2', '0', "000000120{", '?');
        tet.replace(25, 2, c.losnHead);
        WriteLines(ban + ".TET", {tet});
        asked.clear();
        EXPECT_FALSE(chk::CreateApplyRecA(media, ban));
        EXPECT_EQ(Rec(ban).Raw("HSN_CD"), c.county) << c.losnHead;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), GetError("ERR2311")), 2);
    }
}

// The contact telephone's parts are padded, joined and only then cut.
TEST_F(ApplyRec, ContactTelephoneIsCutAfterJoining) {
    const std::string ban = "12345675";
    Applyer(ban);
    Exec("VKRCODE",
         "UPDATE VKRDB1_APPLYER SET AGENT_TEL_AREA_NO = '12345', AGENT_TEL_NO = '12345678901', "
         "AGENT_TEL_EXT_NO = '99999' WHERE BAN = :p0",
         {ban});
    Filing(ban);
    ASSERT_TRUE(chk::CreateApplyRecA(media, ban));
    EXPECT_EQ(Rec(ban).Raw("AGENT_TEL_NO_X12"), "12345123456789019999");
}

} // namespace
