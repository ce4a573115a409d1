/*
 * Runs the data module's checks on invoices, tracks, returns and taxpayers against small code and
 * period tables. The fixture stores invoice tracks and two taxpayers, and each test adds the rows
 * it needs and compares the answers. Track checks read copies held in memory, so after a change to
 * the track table or to gDATAYM the copies must be built again with CopyINVO2mem before the
 * answers follow. The other checks see rows added with Exec or AddSale at once.
 */
#include "DmFixture.h"
#include "Comm/VkrPeriod.h"

using dmtest::DataModule;
using dmtest::Exec;

namespace {

class Checks : public DataModule {
protected:
    // These tracks are stored early enough to be in the module's first copies, so tests using only
    // them need no rebuild. The months lie just inside and just outside the edges of the two
    // copies.
    void BeforeCreate() override {
        // Tracks: AA only in 10104 (older copy), AB in 10207 (newer copy),
        // AC in 09205 and AD in 10211 (outside both copies).
        for (auto [ym, track, fmt] : {std::tuple{"10104", "AA", "21"}, std::tuple{"10207", "AB", "21"},
                                      std::tuple{"09205", "AC", "21"}, std::tuple{"10211", "AD", "21"},
                                      std::tuple{"10206", "AE", "23"}, std::tuple{"10207", "AB", "31"}})
            Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                 " VALUES (:p0, :p1, '1', :p2, '1')",
                 {ym, track, fmt});
        // The two taxpayers are opposites: the tests treat 12345675 as a two-month filer and head
        // office, and 87654321 as a monthly filer and single unit.
        AddApplyer("12345675", "A03456789", "1", "1");
        AddApplyer("87654321", "A03456789", "2", "0");
    }
    // Adds one sale or purchase row. The serial arrives as a double and is cast to int first,
    // because std::to_string would otherwise give "1.000000" instead of "1".
    void AddSale(const std::string& ban, double serial, const std::string& fmt, const std::string& track,
                 const std::string& b, const std::string& e, const std::string& levy) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, INVO_TRACK, INVO_B_NO, INVO_E_NO, "
             "LEVY_TP)"
             " VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6)",
             {ban, std::to_string(static_cast<int>(serial)), fmt, track, b, e, levy});
    }
};

// The county letter and the first two digits form the office code looked up in the code table: "C"
// with "013416789" asks for C01. The length and the fifth character must also fit.
TEST_F(Checks, TaxRegistrationNumberAgainstCounty) {
    struct Case {
        const char* hsn;
        const char* losn;
        bool ok;
    } cases[] = {
        {"C", "013416789", true},  // office C01 is installed
        {"C", "013456789", false}, // fifth character 5
        {"C", "01341678", false},  // eight characters
        {"C", "023416789", false}, // no office C02
        {"A", "053416789", false}, // refused before the code table is read
        {"E", "073406789", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Verify_LOSN(c.hsn, c.losn), c.ok) << c.hsn << c.losn;
}

// The window depends on the format as well as the month. For 10205, format 21 runs from that month
// to the end of the next two-month pair. Format 23 has the same end but starts in 09806, and 33
// starts there too but ends with the current pair, 10206. A format that does not begin with a
// digit raises a conversion error.
TEST_F(Checks, TrackWindowsByFormat) {
    std::string lo, hi;
    vkr::InvoWordWindowFor("10205", "21", lo, hi);
    EXPECT_EQ(lo + "-" + hi, "10205-10208");
    vkr::InvoWordWindowFor("10205", "23", lo, hi);
    EXPECT_EQ(lo + "-" + hi, "09806-10208");
    vkr::InvoWordWindowFor("10205", "33", lo, hi);
    EXPECT_EQ(lo + "-" + hi, "09806-10206");
    EXPECT_THROW(vkr::InvoWordWindowFor("10205", "x1", lo, hi), vkr::EConvertError);
}

TEST_F(Checks, InMemoryCopiesOfThePeriod) {
    // Stops the test if a copy is absent, since the next lines read through both pointers.
    ASSERT_TRUE(dm->imtbINVO_New && dm->imtbINVO_Old);
    EXPECT_EQ(dm->imtbINVO_New->Low + "-" + dm->imtbINVO_New->High, "10205-10210");
    EXPECT_EQ(dm->imtbINVO_Old->Low + "-" + dm->imtbINVO_Old->High, "09206-10206");
    // The window for 10207 and format 21 is 10207 to 10210, so AB's row of 10207 is just inside.
    // With an empty format the track is found as well, but for format 25 AB has no row.
    EXPECT_TRUE(Verify_INVOWORD("AB", "10207", "21"));
    EXPECT_TRUE(Verify_INVOWORD("AB", "10207", ""));
    EXPECT_FALSE(Verify_INVOWORD("AB", "10207", "25"));
    EXPECT_FALSE(Verify_INVOWORD("AB", "10203", "21")); // window 10203-10206
    EXPECT_TRUE(Verify_INVOWORD("AA", "10103", "21"));  // found in the older copy
    EXPECT_FALSE(Verify_INVOWORD("AC", "09205", "21")); // outside both copies
    EXPECT_FALSE(Verify_INVOWORD("AD", "10211", "21"));
    EXPECT_TRUE(Verify_INVOWORD("AE", "10209", "23"));  // returns reach back four years
    EXPECT_FALSE(Verify_INVOWORD("ab", "10207", "21")); // lower case compares above "ZZ"
    EXPECT_FALSE(Verify_INVOWORD("", "10207", "21"));
    // Once built again for another period the copies follow it.
    gDATAYM = "09206";
    // The copies are built for the value gDATAYM has at this moment, so the global must be set
    // first. AC in 09205 was just before the older copy's start of 09206 and now falls inside.
    dm->CopyINVO2mem();
    EXPECT_TRUE(Verify_INVOWORD("AC", "09205", "21"));
}

// The list is text with each code in double quotes and commas between them. No month is passed, so
// AC is found here although its month lies outside both copies, but the format must still match
// one of the listed codes.
TEST_F(Checks, TrackInAnyMonthForAListOfFormats) {
    EXPECT_TRUE(Check5YearINVO_TRACK("AC", "\"21\",\"23\",\"25\""));
    EXPECT_TRUE(Check5YearINVO_TRACK("AE", "\"23\""));
    EXPECT_FALSE(Check5YearINVO_TRACK("AE", "\"32\",\"34\""));
    EXPECT_FALSE(Check5YearINVO_TRACK("ZZ", "\"21\""));
}

// The answers from the table's pairs held in memory are those of a count on the
// stored table, for every stored track and format and for tracks and lists
// the table does not hold.
TEST_F(Checks, TrackInAnyMonthAnswersAsTheStoredTable) {
    // Rows that could separate a memory lookup from a SQL comparison: months far from the period,
    // and a track and a format that end in a blank.
    for (auto [ym, track, fmt] : {std::tuple{"09001", "AF", "33"}, std::tuple{"11012", "AF", "34"},
                                  std::tuple{"10207", "B ", "21"}, std::tuple{"10207", "BG", "2 "}})
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
             " VALUES (:p0, :p1, '1', :p2, '1')",
             {ym, track, fmt});
    // In SQL a NULL track equals nothing, not even "", so this row must not make the empty track
    // below count as found.
    Exec("VKRCODE", "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, FORMAT_CD) VALUES ('10207', NULL, '21')");
    // The rows above were added after the module had built its copies, so without this call the
    // memory side would not know them.
    dm->CopyINVO2mem();
    // The count the check made, on the list's codes without their blanks.
    const auto stored = [](const std::string& track, std::vector<std::string> codes) {
        for (std::string& c : codes)
            c = vkr::TrimSpaces(c);
        TQuery q;
        q.DatabaseName = "VKRCODE";
        // The list gets one placeholder for each code, and SetInListParams must be given the same
        // prefix and the same codes to fill them all.
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_INVOWORD WHERE INVO_TRACK = :T AND FORMAT_CD IN " +
                  vkr::InListPlaceholders("F", codes.size()));
        q.ParamByName("T").SetAsString(track);
        vkr::SetInListParams(q, "F", codes);
        q.Open();
        return q.FieldByName("N")->AsInteger() > 0;
    };
    const std::vector<std::string> tracks = {"AA", "AB", "AC", "AD", "AE", "AF", "B", "B ", "BG",
                                             "ab", "ZZ", "",   "A"};
    const std::vector<std::vector<std::string>> lists = {
        {"21"}, {"23"}, {"31"}, {"33"}, {"34"}, {"2"},        {"2 "},
        {"25"}, {"21", "23", "25"}, {"32", "34"}, {"31", "33", "35"}, {"99"}};
    for (const auto& t : tracks)
        for (const auto& codes : lists) {
            // Builds the list form the check expects. The first code adds an opening quote and
            // later ones a comma before it, so 21 and 23 become "21","23".
            std::string text;
            for (const auto& c : codes)
                text += (text.empty() ? "\"" : ",\"") + c + "\"";
            EXPECT_EQ(dm->Check5YearINVO_TRACK(t, text), stored(t, codes)) << "[" << t << "] " << text;
        }
    // A row stored later is seen once the copies are built again.
    EXPECT_FALSE(Check5YearINVO_TRACK("CK", "\"21\""));
    Exec("VKRCODE", "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                    " VALUES ('08001', 'CK', '1', '21', '1')");
    // CK was refused before this row was stored, and is found only after this rebuild.
    dm->CopyINVO2mem();
    EXPECT_TRUE(Check5YearINVO_TRACK("CK", "\"21\""));
}

// A two-month filer may enter either month of the pair up to the filing month: 10203 and 10204 for
// 10204. A monthly filer may enter only the filing month itself. For an unknown taxpayer the month
// is not limited.
TEST_F(Checks, DataMonthOfTheFilingPeriod) {
    gDATAYM = "10204";
    EXPECT_TRUE(dm->Check_YYY_MM("10204", "12345675"));
    EXPECT_TRUE(dm->Check_YYY_MM("10203", "12345675"));
    EXPECT_FALSE(dm->Check_YYY_MM("10202", "12345675"));
    EXPECT_FALSE(dm->Check_YYY_MM("10203", "87654321")); // monthly filer
    EXPECT_TRUE(dm->Check_YYY_MM("10101", "99999999"));  // unknown taxpayer
    // An odd month opens its pair, so the month before it belongs to the previous period and is
    // refused.
    gDATAYM = "10203";
    EXPECT_TRUE(dm->Check_YYY_MM("10203", "12345675"));
    EXPECT_FALSE(dm->Check_YYY_MM("10202", "12345675"));
}

// The answer is the stored row that clashes, as track and number range, or "" when there is none.
// An empty end number means a single invoice, and rows of other taxpayers do not count.
TEST_F(Checks, DuplicateInvoices) {
    AddSale("12345675", 1, "31", "AB", "00000100", "00000100", "1");
    AddSale("12345675", 2, "21", "AB", "00000200", "00000210", "1");
    AddSale("12345675", 3, "38", "AB", "00000300", "00000300", "1");
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000100", "", "31", "add", 0), "AB00000100~00000100");
    // With "upd" the row with the given serial is the one being edited, so it does not clash with
    // itself.
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000100", "", "31", "upd", 1), "");
    for (const char* exempt : {"23", "24", "33", "34"})
        EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000100", "", exempt, "add", 0), "") << exempt;
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000100", "", "35", "add", 0), "AB00000100~00000100");
    // A purchase passes a count: 195 and 5 reach 200.
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "195", "5", "21", "add", 0), "AB00000200~00000210");
    // 190 and 4 reach only 194, which is short of the stored range starting at 200.
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "190", "4", "21", "add", 0), "");
    // The stored row has format 38. Format 37 may share its number, but 36 may not.
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000300", "00000300", "37", "add", 0), "");
    EXPECT_EQ(ChkExistInvo("12345675", "AB", "00000300", "00000300", "36", "add", 0), "AB00000300~00000300");
    EXPECT_EQ(ChkExistInvo("87654321", "AB", "00000100", "", "31", "add", 0), "");
}

// Looks for a clash between an ordinary levy type and a void or blank one on the same number. Two
// ordinary entries are no concern of this check, so type "1" on the single sale 100 gives "".
TEST_F(Checks, VoidEntriesAgainstOrdinarySales) {
    AddSale("12345675", 1, "31", "AB", "00000100", "00000100", "1"); // a single sale
    AddSale("12345675", 2, "32", "AB", "00000200", "00000250", "1"); // a range of sales
    AddSale("12345675", 3, "32", "AB", "00000300", "00000300", "D"); // a blank invoice
    const char* t = "VKRDB1_BUYSALE.DB";
    // "F" clashes with a single sale but is allowed inside a stored range of sales: 220 lies
    // within 200 to 250 and gives "". "D" is refused there, as 240 shows further down.
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000100", "", "F", -1), "AB00000100~00000100");
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000220", "", "F", -1), "");
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000100", "", "1", -1), "");
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000300", "", "1", -1), "AB00000300~00000300");
    // An entry covering a range clashes as soon as a stored number lies in it, here 300 between
    // 290 and 310.
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000290", "00000310", "2", -1), "AB00000300~00000300");
    // The last argument is the serial of a row to leave out, and -1 leaves out none. Here the
    // blank invoice is row 3 itself.
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000300", "", "1", 3), "");
    EXPECT_EQ(ChkExistLevyTP(t, "12345675", "AB", "00000240", "", "D", -1), "AB00000200~00000250");
    // A table name cannot be bound as a parameter, so text that is no plain table name has to end
    // in an error.
    EXPECT_THROW(ChkExistLevyTP("X; DROP TABLE Y", "1", "AB", "1", "", "1", -1), EDatabaseError);
}

TEST_F(Checks, CertificatesUtilityCarriersAndBooklets) {
    Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, CS_COLL_VAT_NO, OTH_VOUCH_NO)"
                   " VALUES ('12345675', 4, '28', 'AA12345678901B', 'BB00000001')");
    // The last argument names a row to skip. Serial 0 skips none, and 4 skips the only match. The
    // format must match as well.
    EXPECT_TRUE(ChkExistCSCOLL("12345675", "AA12345678901B", "28", 0));
    EXPECT_FALSE(ChkExistCSCOLL("12345675", "AA12345678901B", "28", 4));
    EXPECT_FALSE(ChkExistCSCOLL("12345675", "AA12345678901B", "29", 0));
    // With "add" the serial is ignored, so row 4 is found. With "upd" the same serial leaves it
    // out.
    EXPECT_TRUE(ChkExistUtilVehSerNum("12345675", "BB00000001", "28", "add", 4));
    EXPECT_FALSE(ChkExistUtilVehSerNum("12345675", "BB00000001", "28", "upd", 4));

    Exec("VKRWIN", "INSERT INTO VKRDB1_BUY_INVO (INVO_TRACK, INVO_B_NO, INVO_E_NO, BAN, FORMAT_CD)"
                   " VALUES ('AB', '00000001', '00000050', '12345675', '31')");
    // The whole range must lie inside one purchased booklet, both ends included: 50 alone is
    // inside 1 to 50, but 40 to 51 is not.
    EXPECT_TRUE(INVOisBuied("12345675", "31", "AB", "00000010", "00000020"));
    EXPECT_TRUE(INVOisBuied("12345675", "31", "AB", "00000050", ""));
    EXPECT_FALSE(INVOisBuied("12345675", "31", "AB", "00000040", "00000051"));
    EXPECT_FALSE(INVOisBuied("12345675", "32", "AB", "00000010", ""));
}

TEST_F(Checks, ReturnsAndDeductionSchedules) {
    // Adds one return for the same taxpayer; only the two marks and the number differ between
    // calls.
    auto rtn = [](const char* mk, const char* tp, int tms) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_TAX_RTN (BAN, TOTAL_PAID_MK, DATA_TP, FLG_TMS) VALUES ('12345675', :p0, "
             ":p1, :p2)",
             {mk, tp, std::to_string(tms)});
    };
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "1", true, false), "1");
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "1", false, false), "");
    rtn("1", "1", 5);
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "1", true, false), "2");
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "1", true, true), "2");
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "0", true, false), "");
    rtn("2", "1", 1);
    EXPECT_EQ(FnChkVKRDB1_TAX_RTN("12345675", "1", "1", true, true), "");
    EXPECT_EQ(ChkExistRtn("12345675"), 2);
    EXPECT_EQ(SameTotalPaid("12345675", "2", "1"), 1);
    EXPECT_EQ(ChkExistOtherSubTax("12345675", "3"), "1");
    EXPECT_EQ(ChkExistOtherSubTax("12345675", "1"), "");
    // Deletes only the returns with this mark, so the count falls from 2 to 1. A mark that no row
    // has, such as "7", deletes nothing and raises no error.
    delRtnMK("12345675", "2");
    EXPECT_EQ(ChkExistRtn("12345675"), 1);
    delRtnMK("12345675", "7");
    EXPECT_EQ(ChkExistRtn("12345675"), 1);

    // The result is the stored NO_CREDIT_RATE, or -1 when the schedule does not exist.
    EXPECT_EQ(ChkExistDedu("12345675", 1), -1);
    Exec("VKRWIN", "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, NO_CREDIT_RATE) VALUES ('12345675', 1, 35)");
    EXPECT_EQ(ChkExistDedu("12345675", 1), 35);
    delDedu("12345675", 1);
    EXPECT_EQ(ChkExistDedu("12345675", 1), -1);
}

TEST_F(Checks, StatisticsOfAHeadOfficeAndItsBranches) {
    // The last argument ties this branch to its head office, which is how the branch's rows are
    // found for 12345675.
    AddApplyer("22222222", "A03456780", "1", "2", "12345675");
    // The test makes this table itself, with the two columns it fills, and starts with no rows, so
    // both first answers are false.
    Exec("VKRWIN", "CREATE TABLE VKRDB2_STAT (BAN Char(8), FORMAT_CD Char(2))");
    EXPECT_FALSE(CheckTOHEAD_MK("12345675"));
    EXPECT_FALSE(CheckTOHEAD_MK("87654321"));
    Exec("VKRWIN", "INSERT INTO VKRDB2_STAT VALUES ('22222222', '31')");
    EXPECT_TRUE(CheckTOHEAD_MK("12345675")); // a branch's rows count for the head office
    EXPECT_TRUE(CheckTOHEAD_MK("22222222"));
    EXPECT_FALSE(CheckTOHEAD_MK("87654321")); // a single unit needs its own rows
    Exec("VKRWIN", "INSERT INTO VKRDB2_STAT VALUES ('87654321', '31')");
    EXPECT_TRUE(CheckTOHEAD_MK("87654321"));
    EXPECT_FALSE(CheckTOHEAD_MK("99999999"));
}

TEST_F(Checks, ConsolidatedFiler) {
    EXPECT_TRUE(Valid_Paid("12345675"));
    EXPECT_FALSE(Valid_Paid("87654321"));
    // The table object belongs to the data module and is used by other code too, so the check must
    // leave it closed.
    EXPECT_FALSE(dm->tbApplyer.Active());
}

} // namespace
