/*
 * Checks how a payment method is validated, saved and listed for taxpayers in a test database. The
 * date and bank checks run as tables of inputs and expected messages, compared in Big5 because the
 * code under test returns that encoding. The other tests save modes through Save with a fixed
 * clock and read the table back, ordered by BAN so that a row number identifies a taxpayer. Some
 * also follow whether a save keeps or deletes the slip file in the print folder.
 */
#include "ReceiptFixture.h"
#include "entry/shell/DmFixture.h"

#include "entry/shell/ListPrint.h"
#include "receipts/PaymentMethod.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vkr::B5;
namespace fs = std::filesystem;

// tm_mon counts from 0, so 8 is September. The single-digit parts check the zero padding: UPD_DATE
// must read 20130910090807.
std::tm Now() {
    std::tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 8;
    t.tm_mday = 10;
    t.tm_hour = 9;
    t.tm_min = 8;
    t.tm_sec = 7;
    return t;
}

TEST(PaymentWindow, DatesInsideAndOutside) {
    EXPECT_EQ(vkr::NextMonthYm("10712"), "10801");
    EXPECT_EQ(vkr::NextMonthYm("10508"), "10509");
    const std::string window = B5("繳款日期有誤，繳款日期須在申報期限內，請檢查！！");
    struct C {
        const char *month, *date;
        std::string msg;
    } cases[] = {
        {"10801", "1080101", ""},
        {"10801", "1080117", ""},
        {"10801", "1080118", window},
        {"10801", "1071217", window},
        {"10509", "1050921", ""},
        {"10509", "1050922", window},
        {"10702", "1070223", ""},
        {"10702", "1070224", window},
        {"10801", "1080230", B5("日期輸入錯誤，請重新輸入！")},
        {"10801", "       ", B5("請輸入日期")},
        {"10801", "108 117", B5("日期格式錯誤，請重新輸入！")},
    };
    // The last accepted day moves with the month: 17 for 10801, 21 for 10509, 23 for 10702.
    // 1080230 lies outside the window too but gets the date error, so the calendar check comes
    // first. Seven blanks count as no date, a blank among digits as a wrong format.
    for (const C& c : cases)
        EXPECT_EQ(vkr::CheckPayDate(c.date, c.month), c.msg) << c.month << " " << c.date;
}

class Payment : public dmtest::DataModule {
protected:
    void SetUp() override {
        dmtest::DataModule::SetUp();
        gApplyYM = "10209";
        // The slash is needed because names are appended to this path as plain text.
        gRtnPrintPath = root.Sub("ApplyTET") + "/";
        // Needed before a slip is written: WriteFile opens a file but makes no folder.
        root.Sub("ApplyTET/10208");
        AddApplyer("12345678", "451234567", "1", "0", "", "A", B5("甲商行"));
        AddApplyer("22345678", "451234568", "1", "1", "", "B", B5("乙商行"));
        AddApplyer("32345678", "451234569", "1", "2", "", "A", B5("丙商行"));
    }
    // The folder carries the data month 10208, the file name the filing month 10209.
    std::string SlipFile(const std::string& ban) { return gRtnPrintPath + "10208/" + ban + "10209b.b64"; }
    vkr::PrintRows Rows() {
        return vkr::SelectRows(
            "VKRWIN",
            "SELECT BAN, HSN_CD, PAY_MODE, PAY_DATE, BANK_KIND, HEAD_BANK, BRANCH_BAN, BILL_MK, "
            "UPD_DATE, DATA_YYMM FROM VKRDB1_ATBANKPAY ORDER BY BAN",
            {});
    }
    // Bank fields are filled for mode 2 alone, so a value found in them after another mode would
    // be left over from an earlier save.
    vkr::PaymentSaveResult Save(std::vector<std::string> bans, int mode) {
        vkr::PaymentEntry e;
        e.Mode = mode;
        if (mode == 2) {
            e.PayDate = "1020917";
            e.BankKind = "B";
            e.BankHsnCd = "A";
            e.HeadBank = "004";
            e.Branch = "0037";
        }
        return vkr::SavePaymentMethod(bans, e, Now());
    }
};

TEST_F(Payment, BankDataChecks) {
    vkr::BankField f;
    EXPECT_EQ(vkr::CheckBankData("", "", "", "", f), B5("請先選擇金融機構類別"));
    EXPECT_EQ(vkr::CheckBankData("S", "", "", "", f), ""); // a convenience store needs no bank
    EXPECT_EQ(vkr::CheckBankData("B", "", "004", "", f), B5("請先選擇金融機構之所在縣市"));
    struct C {
        const char *head, *branch;
        const char* msg;
        vkr::BankField field;
    } cases[] = {{"004", "", "", vkr::BankField::None},
                 {"004", "0037", "", vkr::BankField::None},
                 {"04", "", "總行代號長度為三位數", vkr::BankField::Head},
                 {"0a4", "", "請輸入數字", vkr::BankField::Head},
                 {"999", "", "該總行代號未存在", vkr::BankField::Head},
                 {"004", "037", "分行代號長度為四位數", vkr::BankField::Branch},
                 {"004", "03a7", "請輸入數字", vkr::BankField::Branch}};
    // A code of the wrong length or with a letter would fail the lookup as well, but gets the more
    // exact message: 04 for its length, 0a4 for its letter. 999 is well formed and fails as
    // unknown.
    for (const C& c : cases) {
        EXPECT_EQ(vkr::CheckBankData("B", "A", c.head, c.branch, f), B5(c.msg)) << c.head << "/" << c.branch;
        EXPECT_EQ(f, c.field) << c.head << "/" << c.branch;
    }
}

TEST_F(Payment, ModesAreWrittenAsInsertsAndOneUpdate) {
    ASSERT_TRUE(Save({"12345678"}, 1).Log.size() == 1);
    // 12345678 has a row from the first save and is updated, while 22345678 gets a new one, so two
    // rows remain. The new row is logged first although its taxpayer was selected second.
    const auto res = Save({"12345678", "22345678"}, 2);
    EXPECT_FALSE(res.Failed);
    ASSERT_EQ(res.Log.size(), 2u);
    EXPECT_EQ(res.Log[0], B5("選擇的營利事業單位  乙商行 [22345678] 已經更新完成"));
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rows.Get(i, "PAY_MODE"), "C");
        EXPECT_EQ(rows.Get(i, "BILL_MK"), "Y");
        EXPECT_EQ(rows.Get(i, "PAY_DATE"), "1020917");
        EXPECT_EQ(rows.Get(i, "HEAD_BANK"), "004");
        EXPECT_EQ(rows.Get(i, "UPD_DATE"), "20130910090807");
        EXPECT_EQ(rows.Get(i, "DATA_YYMM"), "10208");
    }
    EXPECT_EQ(rows.Get(1, "HSN_CD"), "B");

    struct M {
        int mode;
        const char *letter, *bill;
    } modes[] = {{1, "N", "N"}, {3, "W", "Y"}, {4, "R", "N"}, {5, "D", "N"}};
    // The passes update the same row, which starts with the bank data of mode 2. The empty
    // HEAD_BANK therefore shows that a save clears old bank fields.
    for (const M& m : modes) {
        Save({"12345678"}, m.mode);
        rows = Rows();
        EXPECT_EQ(rows.Get(0, "PAY_MODE"), m.letter) << m.mode;
        EXPECT_EQ(rows.Get(0, "BILL_MK"), m.bill) << m.mode;
        EXPECT_EQ(rows.Get(0, "HEAD_BANK"), "") << m.mode; // bank fields only for mode 2
        EXPECT_EQ(rows.Get(1, "PAY_MODE"), "C");           // the other taxpayer keeps its method
    }
}

TEST_F(Payment, SlipFileGoesOnlyWhenTheNewModeIssuesNone) {
    Save({"12345678"}, 1);
    rctest::WriteFile(SlipFile("12345678"), "slip");
    Save({"12345678"}, 3); // 1 -> 3
    EXPECT_TRUE(fs::exists(SlipFile("12345678")));
    Save({"12345678"}, 3); // 3 -> 3
    EXPECT_TRUE(fs::exists(SlipFile("12345678")));
    Save({"12345678"}, 1); // 3 -> 1
    EXPECT_FALSE(fs::exists(SlipFile("12345678")));
}

TEST_F(Payment, FailedUpdateKeepsTheSlipFile) {
    // A table of a wrong format: the update cannot be made.
    vkr::DeleteTableFile(periodFolder + "/VKRDB1_ATBANKPAY.DB");
    // The table has the key columns and PAY_MODE but no bank columns. The row inserted next has
    // the taxpayer's key, so the save has something to update.
    dmtest::Exec("VKRWIN", "CREATE TABLE \"VKRDB1_ATBANKPAY.DB\" (DATA_YYMM Char(5), HSN_CD Char(1), BAN "
                           "Char(8), PAY_MODE Char(1), "
                           "PRIMARY KEY(DATA_YYMM, HSN_CD, BAN))");
    dmtest::Exec("VKRWIN", "INSERT INTO \"VKRDB1_ATBANKPAY.DB\" VALUES ('10208', 'A', '12345678', 'W')");
    rctest::WriteFile(SlipFile("12345678"), "slip");
    // A successful change to mode 1 would delete the slip, so its survival shows that deletion
    // depends on the update.
    const auto res = Save({"12345678"}, 1);
    EXPECT_TRUE(res.Failed);
    ASSERT_FALSE(res.Log.empty());
    EXPECT_EQ(res.Log.back(), B5("選擇的統一編號更新失敗"));
    EXPECT_TRUE(fs::exists(SlipFile("12345678")));
    // Rows would fail here, as its SELECT names columns this table lacks.
    EXPECT_EQ(vkr::SelectRows("VKRWIN", "SELECT PAY_MODE FROM VKRDB1_ATBANKPAY", {}).Get(0, "PAY_MODE"), "W");
}

TEST_F(Payment, ListedTaxpayersAndSortByMode) {
    Save({"22345678"}, 3);
    // 12345678 has no payment row yet but is listed all the same, as mode 1. Sorting by mode then
    // puts 22345678 first, against the BAN order.
    auto rows = vkr::LoadPaymentRows(false);
    ASSERT_EQ(rows.size(), 2u); // TOTAL_PAID_MK 2 is not listed
    EXPECT_EQ(rows[0].Ban, "12345678");
    EXPECT_EQ(rows[0].ModeText, B5("網際網路繳稅"));
    EXPECT_EQ(vkr::ModeOfRow(rows[0]), 1);
    rows = vkr::LoadPaymentRows(true);
    EXPECT_EQ(rows[0].Ban, "22345678");
    EXPECT_EQ(rows[0].ModeText, B5("尚未繳納"));
    EXPECT_EQ(vkr::ModeOfRow(rows[0]), 3);
    Save({"12345678"}, 2);
    rows = vkr::LoadPaymentRows(false);
    EXPECT_EQ(vkr::ModeOfRow(rows[0]), 2);
    EXPECT_EQ(rows[0].HeadBankName, B5("臺灣銀行"));
    EXPECT_EQ(rows[0].BankKindName, B5("銀行"));
}

TEST_F(Payment, BankPickerQueries) {
    dmtest::Exec(
        "VKRCODE",
        "INSERT INTO VKRDB1_HBRANCH_BANK (BANK_KIND, BANK_HSN_CD, HEAD_BANK, BRANCH_BANK, BANK_NAME) "
        "VALUES ('Y', 'B', '601', '0101', :p0), ('Y', 'A', '602', '0202', :p1), ('Y', 'A', '601', '0303', "
        ":p1)",
        {B5("臺中分行"), B5("臺北分行")});
    dmtest::Exec("VKRCODE", "INSERT INTO VKRDB1_HEAD_BANK (BANK_KIND, HEAD_BANK, HEAD_BANKNM) VALUES "
                            "('Y', '601', 'a'), ('Y', '602', 'b')");
    // An empty county or head bank lifts that filter: 3 branches of kind Y, 2 of them in county A,
    // 1 of those under 601.
    EXPECT_EQ(vkr::Branches("Y", "", "").size(), 3u);
    const auto a = vkr::Branches("Y", "A", "");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].CountyName, B5("臺北市"));
    const auto one = vkr::Branches("Y", "A", "601");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Branch, "0303");
    EXPECT_TRUE(vkr::Branches("Y", "C", "").empty());
    EXPECT_EQ(vkr::HeadBanks("Y").size(), 2u);
}

} // namespace
