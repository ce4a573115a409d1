// The receipt re-issue's tests in their order, each failing once, and the
// request that follows when they pass.

#include "FilingFixture.h"
#include "check/filing/VKRWS004.h"

namespace {

using namespace filingtest;

// SetUp leaves a state in which the re-issue would go through: a taxpayer, its media files, and an
// upload row that matches them and is marked as failed. Each test then changes just what it is
// about.
class WS004 : public FilingPeriod {
protected:
    void SetUp() override {
        FilingPeriod::SetUp();
        Applyer(ban);
        Filing(ban);
        TSchemaUpgradeContext ctx;
        CheckLAST_UPLOADTable(ctx);
        // The row stores the fingerprints of the .TXT and .TET as they are now, so both files must
        // be complete before it is inserted.
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, DATA_YYMM_X5, TXT_CRC, TET_CRC, QRY_SEN) VALUES "
             "(:p0, "
             "'C', :p1, :p2, :p3, '1')",
             {ban, period, chk::FileFingerprint(media + ban + ".TXT"),
              chk::FileFingerprint(media + ban + ".TET")});
        chk::FilingDialogs().AskCertType = [](bool citizen) {
            EXPECT_FALSE(citizen);
            return std::string("2");
        };
    }
    // The column name is joined into the statement because a bound parameter can stand only for a
    // value. There is no WHERE, which suits the single row SetUp inserts; with more rows, all
    // would change.
    void Set(const std::string& col, const std::string& value) {
        Exec("VKRWIN", "UPDATE VKRDB1_LAST_UPLOAD SET " + col + " = :p0", {value});
    }
    std::string ban = "12345675";
    chk::TWS004Core core;
};

// The tests in their order: the n-th case breaks the n-th test.
class WS004Steps : public WS004, public ::testing::WithParamInterface<int> {
protected:
    // Breaks test n; answers the BAN to type and the message expected.
    std::pair<std::string, std::string> Arrange(int n) {
        switch (n) {
        case 0:
            return {"        ", B5("\"統一編號\"不可空白！")};
        case 1:
            return {"04595257", B5("輸入的\"統一編號\"查無基本資料！")};
        case 2:
            Applyer("12345678");
            return {"12345678", "12345678\r" + GetError("ERR2102")};
        case 3:
            Exec("VKRWIN", "DELETE FROM VKRDB1_LAST_UPLOAD");
            return {ban, B5("無申報紀錄，無法補發。")};
        case 4:
            Set("QRY_SEN", "0");
            return {ban, B5("無申報失敗紀錄，無須補發。")};
        case 5:
            fs::remove(media + ban + ".TXT");
            return {ban, B5("無進銷項資料檔，請重新確認位置。")};
        case 6:
            fs::remove(media + ban + ".TET");
            return {ban, B5("無申報書資料檔，請重新確認位置。")};
        case 7:
            // The file still exists, so case 5 does not apply, but its content no longer gives the
            // fingerprint stored in SetUp.
            vkrtest::WriteAll(media + ban + ".TXT", "changed\r\n");
            return {ban, B5("進銷項資料檔已被異動，請重新執行「進銷項資料審核」。")};
        case 8:
            vkrtest::WriteAll(media + ban + ".TET", "changed\r\n");
            return {ban, B5("申報書資料檔已被異動，請重新執行「申報書資料審核」。")};
        case 9:
            Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET HSN_CD = 'A' WHERE BAN = :p0", {ban});
            return {ban, B5("縣市代碼資料錯誤，請檢查後重新再申請補發。")};
        case 10:
        case 11:
        case 12: {
            // the three county codes that no longer exist
            const std::string old = n == 10 ? "L" : n == 11 ? "R" : "S";
            // Both tables get the same old code. If only one were changed, the codes would differ
            // and the message of case 9 would be due instead.
            Set("HSN_CD", old);
            Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET HSN_CD = :p1 WHERE BAN = :p0", {ban, old});
            return {ban,
                    B5("申報資料中有不存在的縣市代號，請匯入資料後，再行匯出申報資料檔，即可解決此問題。")};
        }
        default:
            Set("DATA_YYMM_X5", "11201");
            return {ban, B5("申報年期月資料錯誤，請檢查後重新再申請補發。")};
        }
    }
};

TEST_P(WS004Steps, EachTestStopsWithItsMessage) {
    const auto [typed, message] = Arrange(GetParam());
    EXPECT_FALSE(core.Button1Click(typed, media));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), message);
    EXPECT_FALSE(fs::exists(Temp(ban + ".RGD")));
    EXPECT_TRUE(UploadStarts().empty());
}

// Range leaves out its end, so the parameters are 0 to 13, and 13 falls to the default branch. A
// further case needs a larger end here as well.
INSTANTIATE_TEST_SUITE_P(Tests, WS004Steps, ::testing::Range(0, 14));

TEST_F(WS004, RequestWrittenWholeAndUploadStartedInReissueMode) {
    // An older, longer request leaves no tail; an empty .TXT matches a
    // stored "00000000".
    vkrtest::WriteAll(Temp(ban + ".RGD"), std::string(44, 'X'));
    vkrtest::WriteAll(media + ban + ".TXT", "");
    Set("TXT_CRC", "00000000");
    EXPECT_TRUE(core.Button1Click(ban, media));
    // BAN, period, county code and two eight-character fingerprints make 8 + 5 + 1 + 8 + 8 = 30
    // characters, so the old file of 44 would show 14 stray ones if its tail stayed.
    EXPECT_EQ(vkrtest::ReadAll(Temp(ban + ".RGD")),
              ban + period + "C" + "00000000" + chk::FileFingerprint(media + ban + ".TET"));
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + ban + "][2][L]"});
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr", "UploadPath"), media);
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr", "DataYM"), "<none>");
}

TEST_F(WS004, PeriodShownAndFolder) {
    // Both dates give the month before, in years counted from 1911: 2024 becomes 113, and January
    // steps back to month 12 of 112.
    EXPECT_EQ(chk::TWS004Core::PeriodShown("20240305"), "11302");
    EXPECT_EQ(chk::TWS004Core::PeriodShown("20240115"), "11212");
    // A missing closing slash is added; with true, the given path is ignored and the answer is
    // gDefault.
    EXPECT_EQ(chk::TWS004Core::GetDir(false, "/data/media"), "/data/media/");
    EXPECT_EQ(chk::TWS004Core::GetDir(true, "/ignored"), gDefault);
}

} // namespace
