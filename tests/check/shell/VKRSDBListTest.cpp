// The rows of the taxpayer picker from real tables and a fixture folder.

#include "check/shell/VKRSDBList.h"
#include "CheckFixture.h"
#include "Comm/VkrCommonLists.h"

#include <algorithm>

using namespace chktest;
using vkr::B5;

namespace {

// The tests build picker rows from a folder of return files or from a database table, then narrow
// them by receipt and turn chosen rows into a result. SetUp fills the taxpayer and agent tables
// and writes five small files, so that a row can drop out for different reasons. Rows are plain
// strings that start with the BAN, and the later steps read the BAN back from that text.
// FilterByReceipt changes the list it is given, so Filtered builds a new one for each view.
class Pickers : public CheckPeriod {
protected:
    void SetUp() override {
        // The base set-up comes first because the rows below go into tables that this method does
        // not create.
        CheckPeriod::SetUp();
        // Valid BANs: 12345675, 04595257, 22099131, 53212539; 12345678 fails the check digit.
        AddApplyer("12345675", B5("甲公司"), "04595257");
        AddApplyer("22099131", B5("乙公司"), "04595257");
        // This client has a return file and a valid BAN but another agent, so only the agent check
        // can keep it out of the list.
        AddApplyer("53212539", B5("丙公司"), "99999997");
        Exec("VKRCODE", "INSERT INTO VKRDB1_AgentContact (AGENT_BAN_IDN, AGENT_BAN_NM) VALUES (:p0, :p1)",
             {"04595257", B5("代理人甲")});
        Exec("VKRCODE", "INSERT INTO VKRDB1_AgentContact (AGENT_BAN_IDN, AGENT_BAN_NM) VALUES (:p0, :p1)",
             {"00000019", B5("代理人乙")});
        folder = tmp.Sub("media") + "/";
        // Mixed-case extensions, a bad check digit, another agent's client and
        // a file that is not a return.
        for (const char* f : {"22099131.tet", "12345675.TET", "53212539.Tet", "12345678.TET", "04595257.TXT"})
            vkrtest::WriteAll(folder + f, "x");
    }
    // The agent's clients as the picker lists them with a receipt filter.
    std::vector<std::string> Filtered(chk::TReceiptFilter filter, const std::string& receipts) const {
        auto rows = chk::AgentClientRows(folder, "04595257");
        chk::FilterByReceipt(rows, filter, receipts, gApplyYM);
        return rows;
    }
    std::string folder;
};

// Of the five files two give rows: 12345678 fails the check digit, 53212539 has another agent and
// 04595257 is a TXT file. The rows come out by BAN although 22099131 was written first, and the
// middle column is the BAN with a 1 in front.
TEST_F(Pickers, AgentClientsByReturnFilesWithValidBanAndThatAgent) {
    auto rows = chk::AgentClientRows(folder, "04595257");
    EXPECT_EQ(rows, (std::vector<std::string>{"12345675 | 112345675 | " + B5("甲公司"),
                                              "22099131 | 122099131 | " + B5("乙公司")}));
    EXPECT_TRUE(chk::AgentClientRows(tmp.Sub("empty"), "04595257").empty());
}

// The check list comes in key order, so 00000019 stands before 04595257 although it was inserted
// second. The single-choice list has the same two agents but puts four blanks before the bar
// instead of one.
TEST_F(Pickers, TableKindsListDistinctRowsInTheirOrder) {
    auto agents = chk::TableRows(chk::lkTableCheck, "VKRDB1_AgentContact", "AGENT_BAN_IDN", 0);
    EXPECT_EQ(agents,
              (std::vector<std::string>{"00000019 | " + B5("代理人乙"), "04595257 | " + B5("代理人甲")}));
    auto single = chk::TableRows(chk::lkTableSingle, "VKRDB1_AgentContact", "AGENT_BAN_IDN", 0);
    ASSERT_EQ(single.size(), 2u);
    // Searching with find leaves the order of the single-choice list open; only the form of the
    // row is tested.
    EXPECT_NE(std::find(single.begin(), single.end(), "04595257    | " + B5("代理人甲")), single.end());
    auto taxpayers = chk::TableRows(chk::lkTableCheck, "VKRDB1_APPLYER", "BAN", 1);
    ASSERT_EQ(taxpayers.size(), 3u);
    EXPECT_EQ(taxpayers[0], "12345675 | 112345675 | " + B5("甲公司"));
    // SQL cannot bind a table name as a parameter, so a name that carries a second statement has
    // to end in an exception.
    EXPECT_THROW(chk::TableRows(chk::lkTableCheck, "VKRDB1_APPLYER; DROP TABLE x", "BAN", 1), Exception);
}

// Kind 3 lists identifiers of a period table that have master data only.
TEST_F(Pickers, PeriodTableIdentifiersWithoutMasterDataAreLeftOut) {
    // 53212539 is inserted twice and must give one row; 88888888 has no row in VKRDB1_APPLYER and
    // must give none.
    for (const char* ban : {"53212539", "12345675", "53212539", "88888888"})
        Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALETEMP (BAN) VALUES (:p0)", {ban});
    auto rows = chk::TableRows(chk::lkPeriodTable, "VKRDB1_BUYSALETEMP", "BAN", 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"12345675 | 112345675 | " + B5("甲公司"),
                                              "53212539 | 153212539 | " + B5("丙公司")}));
}

// 12345675 has a receipt for gApplyYM and counts as filed. 22099131 has one file with a b after
// the month and one for 11201; neither is its receipt for this period, so it stays unfiled.
TEST_F(Pickers, ReceiptFilterKeepsOrDropsTheFiled) {
    const std::string receipts = tmp.Sub("receipts") + "/";
    vkrtest::WriteAll(receipts + "12345675" + gApplyYM + ".b64", "r"); // the upload writes lower case
    vkrtest::WriteAll(receipts + "22099131" + gApplyYM + "b.b64", "slip only");
    vkrtest::WriteAll(receipts + "22099131" + "11201.B64", "another month");
    const auto all = chk::AgentClientRows(folder, "04595257");
    const auto notFiled = Filtered(chk::TReceiptFilter::NotFiled, receipts);
    const auto filed = Filtered(chk::TReceiptFilter::Filed, receipts);
    const auto everything = Filtered(chk::TReceiptFilter::All, receipts);
    ASSERT_EQ(notFiled.size(), 1u);
    EXPECT_EQ(chk::RowBan(notFiled[0]), "22099131");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(chk::RowBan(filed[0]), "12345675");
    EXPECT_EQ(everything, all);
    EXPECT_TRUE(asked.empty());

    auto rows = all;
    // With a missing folder the filter leaves the rows as they were and shows a message. An empty
    // list would look as if nobody had filed.
    chk::FilterByReceipt(rows, chk::TReceiptFilter::Filed, receipts + "missing/", gApplyYM);
    EXPECT_EQ(rows, all);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("目錄不存在, 無法讀取回執聯檔案列表."));
}

// A client whose filing was sent without a receipt coming back may be on
// record: it is marked in every view and is no unfiled client.
TEST_F(Pickers, AClientWaitingForItsReissueIsNotOfferedAsUnfiled) {
    // No receipt file is written here, so a client can count as filed only through the upload
    // table.
    const std::string receipts = tmp.Sub("receipts") + "/";
    const auto all = chk::AgentClientRows(folder, "04595257");
    // No filing table yet: nothing waits.
    EXPECT_TRUE(vkr::AwaitingReissueBans().empty());
    Exec("VKRWIN", "CREATE TABLE IF NOT EXISTS VKRDB1_LAST_UPLOAD (BAN TEXT, HSN_CD TEXT, QRY_SEN TEXT)", {});
    // QRY_SEN 1 marks a filing that still waits for its receipt; the 0 in the next row does not,
    // so 22099131 stays unfiled.
    Exec("VKRWIN", "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, QRY_SEN) VALUES ('12345675', 'C', '1')", {});
    Exec("VKRWIN", "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, QRY_SEN) VALUES ('22099131', 'C', '0')", {});
    const auto notFiled = Filtered(chk::TReceiptFilter::NotFiled, receipts);
    const auto filed = Filtered(chk::TReceiptFilter::Filed, receipts);
    // This list is not const because it is filtered a second time below.
    auto everything = Filtered(chk::TReceiptFilter::All, receipts);
    ASSERT_EQ(notFiled.size(), 1u);
    EXPECT_EQ(chk::RowBan(notFiled[0]), "22099131");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0], all[0] + chk::AwaitingReissueNote());
    EXPECT_EQ(everything, (std::vector<std::string>{all[0] + chk::AwaitingReissueNote(), all[1]}));
    // Built again, a row is marked once.
    chk::FilterByReceipt(everything, chk::TReceiptFilter::All, receipts, gApplyYM);
    EXPECT_EQ(everything[0], all[0] + chk::AwaitingReissueNote());
    // The note stands at the end of the row, so reading the BAN from the front still gives
    // 12345675 without it.
    EXPECT_EQ(chk::PickerResult(folder, everything),
              (std::vector<std::string>{folder, "12345675", "22099131"}));
}

TEST_F(Pickers, ResultIsTheFolderThenTheChosenBans) {
    // With nothing chosen the result is empty and does not even hold the folder, so a caller can
    // tell it from a real choice.
    EXPECT_TRUE(chk::PickerResult("/x/", {}).empty());
    // Both row forms are read: one blank before the bar, and the padded form of the single-choice
    // list.
    EXPECT_EQ(chk::PickerResult("/x/", {"12345675 | 1 | a", "22099131    | b"}),
              (std::vector<std::string>{"/x/", "12345675", "22099131"}));
    std::vector<std::string> rows;
    // AddSorted puts each text in its sorted place and drops one that is already there: b, a, b, c
    // ends as a, b, c.
    for (const char* r : {"b", "a", "b", "c"})
        chk::AddSorted(rows, r);
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));
    // The expected text has 50 written out, so a note with another limit fails here.
    EXPECT_EQ(chk::BatchLimitNote(chk::kBatchLimit), B5("請注意：整批申報單次可選取的家數為【50】家。"));
}

} // namespace
