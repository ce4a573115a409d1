/*
 * Checks how the unused numbers of an invoice booklet become blank invoice rows. The first test
 * gives keyed ranges straight to FindBlankRanges; the others go through TfrmVKRWS122, which writes
 * the blank rows, and read them back as text dumps of VKRDB1_BUYSALE. Blank rows already stored
 * count as used numbers in the next run, so two of the tests run the same booklet twice and expect
 * no second row.
 */
#include "MediaFixture.h"

#include "entry/invoices/VKRWS122.h"

using mediatest::Dump;
using vkr::BlankRange;
using vkr::FindBlankRanges;
using vkr::KeyedInvoice;

namespace {

TEST(BlankRanges, RunsOfUnusedNumbers) {
    // An entry holds its first number, its last number or -1 for a single one, and its month; a
    // blank range of one number has an empty end. Gaps before or between entries take the month
    // passed in, 10208, while the gap after the last entry takes that entry's month: with 80 keyed
    // in 10206, the range 81 to 99 belongs to 10206.
    struct Case {
        const char* what;
        std::vector<KeyedInvoice> entries;
        std::vector<BlankRange> ranges;
    } cases[] = {
        {"single 50 and 52-60",
         {{50, -1, "10207"}, {52, 60, "10208"}},
         {{"00000051", "", "10208"}, {"00000061", "00000099", "10208"}}},
        {"covered whole", {{50, 99, "10207"}}, {}},
        {"overlap counts as used",
         {{50, 60, "10207"}, {55, 70, "10207"}, {80, -1, "10206"}},
         {{"00000071", "00000079", "10208"}, {"00000081", "00000099", "10206"}}},
        {"only 50-60: trailing range takes its month",
         {{50, 60, "10207"}},
         {{"00000061", "00000099", "10207"}}},
        {"gap before the first entry", {{70, 99, "10207"}}, {{"00000050", "00000069", "10208"}}},
        {"adjacent entries leave no gap", {{50, 60, "10207"}, {61, 99, "10207"}}, {}},
        {"an entry inside another keeps the run end",
         {{50, 80, "10207"}, {60, 70, "10206"}, {90, 99, "10207"}},
         {{"00000081", "00000089", "10208"}}},
        {"a leading gap of one number", {{51, 99, "10207"}}, {{"00000050", "", "10208"}}},
        {"a trailing gap of one number", {{50, 98, "10207"}}, {{"00000099", "", "10207"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The furthest number used so far decides where a gap starts. After 50-80 and 60-70 it is
        // still 80; going by the latest entry alone would start the gap at 71 and report used
        // numbers as blank.
        EXPECT_EQ(FindBlankRanges(50, 99, c.entries, "10208"), c.ranges);
    }
}

class BlankInvoices : public mediatest::Period {
protected:
    void Sale(const std::string& format, const std::string& track, const std::string& b, const std::string& e,
              const std::string& ym, int serial) {
        mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", "33333333"},
                                             {"SERIAL_NO_N7", std::to_string(serial)},
                                             {"FORMAT_CD", format},
                                             {"INVO_TRACK", track},
                                             {"INVO_B_NO", b},
                                             {"INVO_E_NO", e},
                                             {"DATA_YYMM_X5", ym},
                                             {"LEVY_TP", "1"}});
    }
    std::vector<std::string> Blanks() {
        std::vector<std::string> out;
        for (const auto& r : Dump("VKRDB1_BUYSALE", "INVO_B_NO", {"SERIAL_NO_N7", "CREATE_DATE"}))
            if (r.find("LEVY_TP=D|") != std::string::npos) out.push_back(r);
        return out;
    }
    void Run() {
        TfrmVKRWS122 host;
        host.pBAN = "33333333";
        host.pLOSN = "333456789";
        // The end number comes before the start number in this call, and InserDB takes them in the
        // same order.
        host.CreateEmptyInvoice2("33333333", "31", "00000099", "00000050", "AB");
    }
};

TEST_F(BlankInvoices, UnusedBookletBecomesOneSummaryRowOnce) {
    Run();
    auto rows = Blanks();
    ASSERT_EQ(rows.size(), 1u);
    for (const char* part :
         {"FORMAT_CD=31|", "INVO_TRACK=AB|INVO_B_NO=00000050|INVO_E_NO=00000099|", "SELLER_BAN=33333333|",
          "SALE_AMT_N12=0|", "SUMY_MK=A|", "DATA_YYMM_X5=10208|", "VAT_LOSN_X9=333456789|"})
        EXPECT_NE(rows[0].find(part), std::string::npos) << part << " in " << rows[0];
    Run(); // the blank row now covers the booklet
    EXPECT_EQ(Blanks().size(), 1u);
}

TEST_F(BlankInvoices, OtherFormatsOfTheFamilyCountOtherTracksDoNot) {
    Sale("32", "AB", "00000050", "00000060", "10207", 1);
    Sale("31", "CD", "00000061", "00000099", "10207", 2); // another track
    Sale("21", "AB", "00000061", "00000099", "10207", 3); // a purchase
    // Had this row counted, the blank range would begin at 71. Only the first sale does, which
    // leaves 61 to 99 in that sale's month, 10207.
    Sale("31", "AB", "00000040", "00000070", "10207", 4); // begins before the booklet
    Run();
    auto rows = Blanks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("INVO_B_NO=00000061|INVO_E_NO=00000099|"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("DATA_YYMM_X5=10207|"), std::string::npos);
    Run();
    EXPECT_EQ(Blanks().size(), 1u);
}

TEST_F(BlankInvoices, WholeBookletRowIsUpdatedWhenFoundAndAlwaysHasItsEndNumber) {
    // a blank row of the whole booklet from an earlier period
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", "33333333"},
                                         {"SERIAL_NO_N7", "7"},
                                         {"FORMAT_CD", "31"},
                                         {"INVO_TRACK", "AB"},
                                         {"INVO_B_NO", "00000050"},
                                         {"INVO_E_NO", "00000099"},
                                         {"DATA_YYMM_X5", "10101"},
                                         {"CREATE_DATE", "1010101"},
                                         {"SUMY_MK", "A"},
                                         {"LEVY_TP", "D"}});
    TfrmVKRWS122 host;
    host.pBAN = "33333333";
    host.pLOSN = "333456789";
    // With an empty month the row found moves to the current period, 10208. It also goes from
    // serial 7 to 8, and no second row is added.
    host.InserDB("31", "AB", "", "00000099", "00000050");
    auto rows = Dump("VKRDB1_BUYSALE", "SERIAL_NO_N7");
    ASSERT_EQ(rows.size(), 1u);
    for (const char* part : {"SERIAL_NO_N7=8|", "DATA_YYMM_X5=10208|", "CREATE_DATE=1020820|", "SUMY_MK=A|",
                             "INVO_E_NO=00000099|", "VAT_LOSN_X9=333456789|"})
        EXPECT_NE(rows[0].find(part), std::string::npos) << part << " in " << rows[0];

    // a booklet of one number: the end number is written, the mark is not
    host.CreateEmptyInvoice2("33333333", "31", "00000120", "00000120", "AB");
    rows = Dump("VKRDB1_BUYSALE", "SERIAL_NO_N7");
    ASSERT_EQ(rows.size(), 2u);
    // FindBlankRanges leaves the end of a single number empty, but the stored row repeats 00000120
    // there.
    EXPECT_NE(rows[1].find("INVO_B_NO=00000120|INVO_E_NO=00000120|"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("SUMY_MK=|"), std::string::npos) << rows[1];
    // found again by its numbers: updated, not doubled
    host.InserDB("31", "AB", "10209", "00000120", "00000120");
    rows = Dump("VKRDB1_BUYSALE", "SERIAL_NO_N7");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("DATA_YYMM_X5=10209|"), std::string::npos) << rows[1];
}

} // namespace
