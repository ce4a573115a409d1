// The year-end adjustment tables on real period databases: the launcher's
// admission, the other method's rows, the field checks of a row and the
// post with its questions, all or nothing.

#include "ReturnFixture.h"

#include "entry/returns/AdjustmentEntry.h"

namespace {

using namespace rtntest;

// Adds rows of the adjustment table to the period fixture. In these tests form A, the direct
// method, goes with DCRD_MK 0, and form B, the ratio method, with DCRD_MK 1.
class Adjustment : public Period {
protected:
    void SetUp() override {
        Period::SetUp();
        // Set after the base SetUp so that this value is the one in force. The field checks
        // measure against it: with 10106 the start year may be 101 or 100, and an end month of
        // 10107 is too late.
        gDATAYM = "10106";
    }
    // Writes a row without going through Post and its questions. The default start 10007 and
    // opening date 0990101 equal those of Good(), so a later Post sees a difference only where a
    // test passes other values.
    void Row(const std::string& ban, const std::string& mk, const std::string& yr, const std::string& mm,
             const std::string& bgYr = "100", const std::string& bgMm = "07",
             const std::string& begin = "0990101") {
        Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM, DCRD_MK, DATA_BG_YR, DATA_BG_MM, BEGIN_DATE,"
            " TXL_S_AMT) VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6, 100)",
            {ban, yr, mm, mk, bgYr, bgMm, begin});
    }
    int Rows(const std::string& ban, const std::string& mk) {
        return Count("SELECT COUNT(*) FROM VKRDB1_ADJU_TAX WHERE BAN = :p0 AND DCRD_MK = :p1", {ban, mk});
    }
    // A row that passes the checks: it opened in 099, runs from 10007 to 10106 and holds the data
    // of 10101. The amount is not zero, so Post does not ask about empty amounts.
    vkr::AdjustmentRow Good() const {
        vkr::AdjustmentRow r;
        r.BgYr = "100";
        r.BgMm = "07";
        r.EdYr = "101";
        r.EdMm = "06";
        r.BeginDate = "0990101";
        r.DataYr = "101";
        r.DataMm = "01";
        r.Amounts["TXL_S_AMT"] = "1000";
        return r;
    }
};

TEST_F(Adjustment, TheLauncherOpensTheTableOfTheTaxpayersMethod) {
    // A taxpayer whose method code is neither of the two. No form opens for it, yet close becomes
    // true, unlike the refusals that show a message.
    Taxpayer("78901239", "0", "X");
    struct Case {
        std::string ban, caller;
        char form;
        bool close;
        // When this is empty the test does not look at the messages at all.
        std::string text;
    } cases[] = {
        {kDirect, "sb143A", 'A', true, ""},
        {kDirect, "sb143B", 0, false,
         "該營業人基本資料之扣抵註記為直接扣抵法，請改以直接扣抵法調整方式進入!"},
        {kRatio, "sb143B", 'B', true, ""},
        {kRatio, "sb143A", 0, false,
         "該營業人基本資料之扣抵註記非為直接扣抵法，請改以比例法稅額調整方式進入!"},
        {kBranch, "sb143B", 0, false, "無法繼續, 請確認該營業人基本資料之總繳代號是否為總機構或單一機構"},
        {"87654321", "sb143B", 0, false, "找不到營業人建檔資料"},
        {"78901239", "sb143B", 0, true, ""},
    };
    for (const Case& c : cases) {
        asked.clear();
        // Starts false, so a true result must have been set by the call.
        bool close = false;
        EXPECT_EQ(vkr::CheckAdjustmentLaunch(c.ban, c.caller, close), c.form) << c.ban << c.caller;
        EXPECT_EQ(close, c.close) << c.ban << c.caller;
        if (!c.text.empty()) {
            EXPECT_EQ(Asked(c.text), 1) << c.ban << c.caller;
        }
    }
}

TEST_F(Adjustment, TheOtherMethodsRowsGoOnlyWhenTheUserAgrees) {
    // Mark 1 rows belong to the ratio method, so they are in the way when form A is opened and are
    // the taxpayer's own when form B is.
    Row(kRatio, "1", "101", "01");
    Row(kRatio, "1", "101", "02");
    Row(kDirect, "1", "101", "01"); // another taxpayer's rows are never touched
    On("改用直接扣抵法將刪除這些資料", mrNo);
    EXPECT_FALSE(vkr::ClearOtherAdjustmentRows(kRatio, 'A'));
    EXPECT_EQ(Rows(kRatio, "1"), 2);
    EXPECT_TRUE(vkr::ClearOtherAdjustmentRows(kRatio, 'B')); // no other rows: nothing asked
    EXPECT_EQ(Asked("改用比例法將刪除這些資料"), 0);
    On("改用直接扣抵法將刪除這些資料", mrYes);
    EXPECT_TRUE(vkr::ClearOtherAdjustmentRows(kRatio, 'A'));
    EXPECT_EQ(Rows(kRatio, "1"), 0);
    EXPECT_EQ(Rows(kDirect, "1"), 1);
}

TEST_F(Adjustment, FieldChecksOfARow) {
    vkr::TAdjustmentTable t('B', kRatio);
    using F = vkr::AdjuField;
    // Each case gets its own copy of the good row with one change, apart from the case that breaks
    // several rules on purpose.
    auto with = [&](auto change) {
        vkr::AdjustmentRow r = Good();
        change(r);
        return r;
    };
    struct Case {
        // A check looks at its own field's rules, not at the whole row. Start year 101 passes
        // although the start would then be 10107, later than the period, because the field asked
        // about is the year.
        F field;
        vkr::AdjustmentRow row;
        std::string want; // UTF-8, "" passes
    } cases[] = {
        {F::StartYear, Good(), ""},
        {F::StartYear, with([](auto& r) { r.BgYr = "99"; }),
         "輸入的[所屬起年]有誤，必須為3位數字，請重新輸入!"},
        {F::StartYear, with([](auto& r) { r.BgYr = "099"; }),
         "輸入的[所屬起年]有誤，必須等於申報年或申報年-1"},
        {F::StartYear, with([](auto& r) { r.BgYr = "101"; }), ""},
        {F::StartMonth, with([](auto& r) { r.BgMm = "03"; }), "所屬起年月應大於等於4月，請重新輸入!"},
        {F::StartMonth, with([](auto& r) { r.BgMm = "04"; }), ""},
        {F::StartMonth, with([](auto& r) { r.BgMm = "13"; }), "輸入的[所屬起月]有誤，請重新輸入!"},
        {F::EndMonth, with([](auto& r) { r.EdMm = "07"; }), "輸入的[所屬迄年月]不可大於[申報資料所屬年月]"},
        // Several failing rules: the last one is reported.
        {F::EndMonth, with([](auto& r) {
             // The start 10007 is now later than the end 10005 and than the data month 10006. The
             // message about the data month is the one that comes out.
             r.EdYr = "100";
             r.EdMm = "05";
             r.DataYr = "100";
             r.DataMm = "06";
         }),
         "輸入的[所屬起年月]不可大於[資料所屬年月]"},
        {F::DataMonth, with([](auto& r) { r.DataMm = "00"; }), "輸入的[所屬月]有誤，請重新輸入!"},
        {F::OpeningDate, with([](auto& r) { r.BeginDate = "0990230"; }), "輸入的開業日期有誤，請重新輸入!"},
        {F::OpeningDate, with([](auto& r) { r.BeginDate = "1000801"; }),
         "開業日期不應大於所屬起年月，請重新輸入!"},
        {F::OpeningDate, with([](auto& r) { r.BeginDate = "1000701"; }), ""},
    };
    for (const Case& c : cases) {
        const std::string got = t.CheckField(c.field, c.row);
        // A pass must be exactly empty, while a failure only has to contain the expected text
        // after its conversion to Big5.
        if (c.want.empty()) {
            EXPECT_EQ(got, "") << static_cast<int>(c.field);
        } else {
            EXPECT_NE(got.find(B5(c.want)), std::string::npos) << c.want;
        }
    }
}

TEST_F(Adjustment, APostIsAllOrNothing) {
    vkr::TAdjustmentTable t('B', kRatio);
    // Another row with another opening date: the update is asked first.
    Row(kRatio, "1", "100", "08", "100", "07", "0980101");
    // Post first offers to bring the other row's opening date into line and then asks about the
    // zero amounts. Yes followed by No is the hard case, as the first change must be undone.
    On("開業日期已有異動，是否更新？", mrYes);
    On("輸入的金額欄位皆為 0或空白", mrNo);
    vkr::AdjustmentRow r = Good();
    r.Amounts["TXL_S_AMT"] = "0";
    EXPECT_FALSE(t.Post(r, true));
    // The No at the end leaves the other row as it was.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_ADJU_TAX WHERE BEGIN_DATE = '0980101'"), 1);
    EXPECT_EQ(Rows(kRatio, "1"), 1);
    On("輸入的金額欄位皆為 0或空白", mrYes);
    ASSERT_TRUE(t.Post(r, true));
    // Both rows now carry the new opening date: the old one through the update, the posted one
    // from its own field.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_ADJU_TAX WHERE BEGIN_DATE = '0990101'"), 2);
    // The same month again is refused with its own message.
    EXPECT_FALSE(t.Post(r, true));
    EXPECT_EQ(Asked("無法新增，因為相同[所屬年月]的資料已經存在!"), 1);
    EXPECT_EQ(Rows(kRatio, "1"), 2);
    const auto rows = t.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come in month order, 10008 before 10101, and data_date joins year and month. Post
    // filled in the method mark and the tax registration number, which AdjustmentRow was not given
    // here.
    EXPECT_EQ(rows[1].at("data_date"), "10101");
    EXPECT_EQ(rows[1].at("DCRD_MK"), "1");
    EXPECT_EQ(rows[1].at("VAT_LOSN_X9"), "1" + kRatio);
}

TEST_F(Adjustment, RowsBeforeTheStartAreDeletedOnlyFromTwoOn) {
    vkr::TAdjustmentTable t('B', kRatio);
    // The data month 10005 precedes the start 10006 posted below. A single earlier row raises no
    // question and stays.
    Row(kRatio, "1", "100", "05", "100", "05");
    vkr::AdjustmentRow r = Good();
    r.BgMm = "06";
    r.DataMm = "01";
    ASSERT_TRUE(t.Post(r, true));
    EXPECT_EQ(Asked("資料所屬起年月 與其他資料不一致，是否繼續？"), 0);
    Row(kRatio, "1", "100", "04", "100", "04");
    r.BgMm = "07";
    r.DataMm = "02";
    On("資料所屬起年月", mrNo);
    EXPECT_FALSE(t.Post(r, true));
    // The three rows are 10005, 10101 and 10004. After the Yes the two early ones go and 10102 is
    // added: 3 - 2 + 1 = 2.
    EXPECT_EQ(Rows(kRatio, "1"), 3);
    On("資料所屬起年月", mrYes);
    ASSERT_TRUE(t.Post(r, true));
    // The two rows before 10007 are gone, the others stay.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM VKRDB1_ADJU_TAX WHERE DATA_YR || DATA_MM < '10007'"), 0);
    EXPECT_EQ(Rows(kRatio, "1"), 2);
}

TEST_F(Adjustment, TotalsOfTheYear) {
    Exec("VKRWIN",
         "INSERT INTO VKRDB1_ADJU_TAX (BAN, DATA_YR, DATA_MM, DCRD_MK, TXL_S_AMT, XMP_S_AMT, PT_CRD_PURCHS,"
         " MJTXL_PT_CRD, SJXMP_FAX) VALUES (:p0, '101', '01', '0', 300, 100, 1000, 200, 300)",
         {kDirect});
    vkr::TAdjustmentTable t('A', kDirect);
    auto totals = t.ComputeTotals();
    ASSERT_EQ(totals.Sums.size(), 10u);
    EXPECT_EQ(totals.Sums[0], "300");
    // Exempt sales of 100 out of 300 + 100 give 25 percent. The 575 agrees with 1000 - 300 - 500 x
    // 25 %, where 500 is 1000 less the 200 and the 300. Columns left null add nothing.
    EXPECT_EQ(totals.Ratio, "25");
    EXPECT_EQ(totals.AdjTax, "575");
}

} // namespace
