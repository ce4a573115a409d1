/*
 * Exercises the taxpayer pick list: building its rows from the applicant table, narrowing them by
 * receipts, and sorting them. Each fixture test gets a fresh temporary table of three taxpayers,
 * fills a box or a plain row vector from BANs, and then passes that same container to the receipt
 * filters, which shrink it in place. Expected rows are Big5 bytes, so column widths count bytes.
 * The sort test at the end works on plain strings and needs neither the database nor the fixture.
 */
#include "Comm/VkrCommonLists.h"
#include "Comm/screens/VkrCommonListBoxes.h"

#include <gtest/gtest.h>

#include "QtTestMain.h"

#include <QApplication>
#include <QListWidget>

#include <fstream>

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "ScriptedInteraction.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/DbTestUtil.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"

using vkr::B5;

namespace {

class Lists : public ::testing::Test {
protected:
    // The application object comes first because a QListWidget cannot be created without one. The
    // alias must be registered before Add runs, since its query finds the database by that name.
    void SetUp() override {
        vkrtest::SharedApp();
        code.SetDatabaseName("VKR_CODE");
        code.SetPath(tmp.Sub("CODE"));
        code.Execute(
            "CREATE TABLE \"VKRDB1_APPLYER.DB\" (BAN Char(8), BAN_NM_X30 Char(60), VAT_LOSN_X9 Char(9), "
            "AGENT_BAN_IDN Char(10), PRIMARY KEY(BAN))");
        // The tests rely on this mix: 11111111 and 33333333 share an agent while 22222222 has
        // none, and one name is double-byte.
        Add("11111111", B5("甲公司"), "111111111", "A123456789");
        Add("22222222", "Beta Co", "222222222", "");
        Add("33333333", "Gamma Co", "333333333", "A123456789");
        // A global that the receipt tests depend on: it is the year and month a receipt's file
        // name must carry to count.
        gApplyYM = "11202";
    }
    void Add(const std::string& ban, const std::string& name, const std::string& losn,
             const std::string& agent) {
        TQuery q;
        q.DatabaseName = "VKR_CODE";
        q.SQL.Add("INSERT INTO VKRDB1_APPLYER VALUES (:b, :n, :l, :a)");
        q.ParamByName("b").SetAsString(ban);
        q.ParamByName("n").SetAsString(name);
        q.ParamByName("l").SetAsString(losn);
        q.ParamByName("a").SetAsString(agent);
        q.ExecSQL();
    }
    // A box holding the three taxpayers, as the picker shows them.
    void Fill(QListWidget& box) { ShowFileName({"33333333", "11111111", "22222222"}, &box, "", ""); }

    // Declared before the database so that it is destroyed after it, as members go in reverse
    // order.
    vkrtest::TempFolder tmp;
    TDatabase code;
};

TEST_F(Lists, ShowFileNameRows) {
    QListWidget box;
    // The BANs go in as 3, 1, 2 and are expected back in BAN order, numbered from 1.
    Fill(box);
    EXPECT_EQ(vkr::ListRows(&box), (std::vector<std::string>{"   1 | 11111111 | 111111111 | " + B5("甲公司"),
                                                             "   2 | 22222222 | 222222222 | Beta Co",
                                                             "   3 | 33333333 | 333333333 | Gamma Co"}));
    EXPECT_EQ(box.item(0)->checkState(), Qt::Unchecked);
    Fill(box); // the same rows are not added twice
    EXPECT_EQ(box.count(), 3);

    QListWidget unknown;
    // An eight-digit BAN that is not in the table still gets a row, with blank columns; text that
    // is no BAN gets none.
    ShowFileName({"99999999", "not-a-ban"}, &unknown, "", "");
    EXPECT_EQ(vkr::ListRows(&unknown), (std::vector<std::string>{"   1 | 99999999 |           |"}));

    // A BAN that carries SQL matches nothing and is dropped (not 8 digits).
    QListWidget odd;
    ShowFileName({"1' OR '1'='1"}, &odd, "", "");
    EXPECT_EQ(odd.count(), 0);
}

TEST_F(Lists, ShowFileNameSortedWithDates) {
    QListWidget box;
    ShowFileName({"11111111,1120105", "22222222,1120101", "33333333,1120103", "99999999,1120102"}, &box,
                 "sortDateMinToMax", "");
    std::vector<std::string> rows = vkr::ListRows(&box);
    ASSERT_EQ(rows.size(), 4u);
    std::string padded = B5("甲公司");
    // A full-width blank is two bytes in Big5, so the 6-byte name takes 23 of them to reach
    // exactly 52.
    while (padded.size() < 52)
        padded += B5("　");
    // the BAN missing from the table has no date and sorts first
    EXPECT_EQ(rows[0], "   1 |    1 | 99999999 |              |" + std::string(29, ' ') + "|");
    EXPECT_EQ(rows[1].substr(0, 17), "   2 | 22222222  ");
    EXPECT_EQ(rows[3], "   4 | 11111111  |111111111 |" + padded + " | 1120105");

    QListWidget byBan;
    ShowFileName({"11111111", "33333333", "22222222"}, &byBan, "sortBanMaxToMin", "");
    rows = vkr::ListRows(&byBan);
    ASSERT_EQ(rows.size(), 3u);
    // The BAN starts at offset 7, after the four-character number and " | ".
    EXPECT_EQ(rows[0].substr(7, 8), "33333333");
    EXPECT_EQ(rows[2].substr(7, 8), "11111111");
}

TEST_F(Lists, LongListsAreLookedUpInGroups) {
    std::vector<std::string> bans;
    for (int i = 0; i < 2500; ++i)
        bans.push_back(std::to_string(10000000 + i));
    bans[1500] = "22222222";
    // The counter keeps running across calls, so only the difference is meaningful.
    long before = vkr::TaxpayerQueriesRun();
    QListWidget box;
    ShowFileName(bans, &box, "", "");
    // Three queries for 2500 BANs means groups of 834 to 1249; changing the group size beyond that
    // breaks this check.
    EXPECT_EQ(vkr::TaxpayerQueriesRun() - before, 3);
    EXPECT_EQ(box.count(), 2500);
    EXPECT_EQ(vkr::ListRows(&box)[0], "   1 | 22222222 | 222222222 | Beta Co"); // found rows first
}

TEST_F(Lists, ReceiptsNarrowTheBox) {
    QListWidget box;
    Fill(box);
    ShowB64(&box, {"22222222"}, 1, "");
    EXPECT_EQ(vkr::ListRows(&box), (std::vector<std::string>{"   1 | 22222222 | 222222222 | Beta Co"}));

    box.clear();
    Fill(box);
    // The trailing blank in the receipt's BAN must not stop it matching. The rows left are
    // renumbered, so 33333333 moves from 3 to 2.
    ShowNoB64(&box, {"22222222 "}, 1, "");
    EXPECT_EQ(vkr::ListRows(&box), (std::vector<std::string>{"   1 | 11111111 | 111111111 | " + B5("甲公司"),
                                                             "   2 | 33333333 | 333333333 | Gamma Co"}));

    // Agent level: only the agent's taxpayers, without numbers.
    box.clear();
    Fill(box);
    // 33333333 drops out because it has a receipt and 22222222 because it is not this agent's,
    // which leaves 11111111.
    ShowNoB64(&box, {"33333333"}, 2, "A123456789");
    EXPECT_EQ(vkr::ListRows(&box), (std::vector<std::string>{"11111111 | 111111111 | " + B5("甲公司")}));

    box.clear();
    Fill(box);
    ShowB64(&box, {"44444444"}, 1, "");
    EXPECT_EQ(box.count(), 0);
}

TEST_F(Lists, CompareB64ReadsTheReceiptFolder) {
    std::string dir = tmp.Sub("UpLoad");
    // Adjacent literals join, so the first name is 1111111111202.B64: BAN, then year and month.
    // Only the first two files count; a letter after the month and a lower-case extension are
    // accepted. The others fail on month, BAN and extension in turn.
    for (const char* f : {"11111111"
                          "11202.B64",
                          "22222222"
                          "11202b.b64",
                          "33333333"
                          "11201.B64",
                          "ABCDEFGH11202.B64",
                          "33333333"
                          "11202.TXT"})
        std::ofstream(dir + "/" + f) << "x";
    QListWidget filed;
    Fill(filed);
    // The 2 before the folder keeps taxpayers with a receipt; the 1 used below keeps those
    // without.
    CompareB64(&filed, {"*.B64"}, "", 1, 2, dir);
    std::vector<std::string> rows = vkr::ListRows(&filed);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(vkr::ListItemBan(rows[0]), "11111111");
    EXPECT_EQ(vkr::ListItemBan(rows[1]), "22222222");

    QListWidget open;
    Fill(open);
    CompareB64(&open, {"*.B64"}, "", 1, 1, dir);
    rows = vkr::ListRows(&open);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "   1 | 33333333 | 333333333 | Gamma Co");

    std::string shown;
    vkrtest::ScriptedInteraction ui;
    ui.OnMessage = [&](const vkr::MessageRequest& r) {
        shown = r.Text;
        return 1;
    };
    // A folder that does not exist raises the message and leaves the box as it was, still holding
    // its one row.
    CompareB64(&open, {"*.B64"}, "", 1, 1, dir + "/missing");
    EXPECT_EQ(shown, B5("目錄不存在, 無法讀取回執聯檔案列表."));
    EXPECT_EQ(open.count(), 1);
}

// A taxpayer whose filing was sent without its receipt coming back may be on
// record: the receipt filter counts it as filed.
TEST_F(Lists, CompareB64CountsAFilingWaitingForItsReissueAsFiled) {
    const std::string dir = tmp.Sub("UpLoad");
    std::ofstream(dir + "/1111111111202.B64") << "x";
    TDatabase period;
    period.SetDatabaseName("VKRWIN");
    period.SetPath(tmp.Sub("PERIOD"));
    std::vector<std::string> rows;
    vkr::ShowFileNameRows({"33333333", "11111111", "22222222"}, rows, "", "");
    // The filter shrinks the vector it is given, so each later call starts again from this copy.
    const auto all = rows;
    // No filing table in the period: only the receipt counts.
    ASSERT_TRUE(vkr::CompareB64Rows(rows, {"*.B64"}, "", 1, 1, dir));
    EXPECT_EQ(rows.size(), 2u);
    period.Execute("CREATE TABLE VKRDB1_LAST_UPLOAD (BAN Char(8), HSN_CD Char(1), QRY_SEN Char(1))");
    // The two records differ only in BAN and QRY_SEN: with '1' the taxpayer counts as filed
    // without any receipt file, with '0' it does not.
    period.Execute("INSERT INTO VKRDB1_LAST_UPLOAD VALUES ('22222222', 'A', '1')");
    period.Execute("INSERT INTO VKRDB1_LAST_UPLOAD VALUES ('33333333', 'A', '0')");
    rows = all;
    ASSERT_TRUE(vkr::CompareB64Rows(rows, {"*.B64"}, "", 1, 1, dir));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(vkr::ListItemBan(rows[0]), "33333333");
    rows = all;
    ASSERT_TRUE(vkr::CompareB64Rows(rows, {"*.B64"}, "", 1, 2, dir));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(vkr::ListItemBan(rows[1]), "22222222");
}

TEST(PdResetSort, OrdersByFieldKeepingTies) {
    struct Case {
        const char* type;
        int field;
        std::vector<std::string> in, out;
    } cases[] = {
        {"MinToMax", 0, {"3|c", "1|a", "2|b"}, {"1|a", "2|b", "3|c"}},
        {"MaxToMin", 0, {"3|c", "1|a", "2|b"}, {"3|c", "2|b", "1|a"}},
        {"MinToMax", 1, {" 1 | b", "2|a ", "3| b"}, {"2|a ", " 1 | b", "3| b"}},
        {"", 0, {"2", "1"}, {"2", "1"}},
    };
    for (auto& c : cases) {
        std::vector<std::string> rows = c.in;
        PdResetSort(rows, c.type, c.field);
        EXPECT_EQ(rows, c.out) << c.type;
    }
}

} // namespace
