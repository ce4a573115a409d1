/*
 * Supplies seeded tables and byte-exact file helpers for testing the export and import of media
 * files. Period registers the taxpayers and sets the media folder during set-up, but the period's
 * rows go in only when a test calls AddPeriodRows. Insert turns UTF-8 values into Big5 on the way
 * into a table, and Dump turns a table back into texts that can be compared before and after an
 * import. The row lists and the golden files describe the same data, so a change to one needs the
 * matching change in the other.
 */
#pragma once
// A small filing period for the media-file tests: a head office that reports
// its branch, the branch, and one row of every kind, matching the golden files
// in tests/fixtures/media/.

#include "entry/shell/DmFixture.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "Comm/VkrPeriod.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mediatest {

using Row = std::vector<std::pair<std::string, std::string>>; // column, UTF-8 value

// Returns an empty string both for an empty file and for one that can't be opened, so a test that
// cares about the difference must check existence itself. Binary mode keeps CR LF as two bytes,
// which the record lengths depend on.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any existing content. The temporary stream is destroyed at the end of the statement,
// which flushes and closes the file before the next line of a test reads it. A failed open or
// write goes unreported.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Golden(const std::string& name) {
    return std::string(VKR_TEST_FIXTURES) + "/media/" + name;
}

// Inserts a row; values are UTF-8 and every one is bound as a parameter.
inline void Insert(const std::string& table, const Row& row) {
    // Table and column names go into the statement as they are; only the values are bound. For
    // columns BAN and ITEM_NO the lists become "BAN, ITEM_NO" and ":p0, :p1".
    std::string cols, vals;
    std::vector<std::string> values;
    for (size_t i = 0; i < row.size(); ++i) {
        cols += (i ? ", " : "") + row[i].first;
        vals += (i ? ", :p" : ":p") + std::to_string(i);
        // Values are pushed in column order, so the value at index i belongs to the placeholder
        // with the same number.
        values.push_back(vkr::B5(row[i].second));
    }
    dmtest::Exec("VKRWIN", "INSERT INTO " + table + " (" + cols + ") VALUES (" + vals + ")", values);
}

// Rows of a table as "COL=value|…" texts (Big5 as stored, trailing blanks off),
// in the given order, leaving out the named columns.
inline std::vector<std::string> Dump(const std::string& table, const std::string& order,
                                     const std::vector<std::string>& skip = {},
                                     bool emptyNumberIsZero = false) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // Columns appear in table order, and some import tests search for two neighbouring columns in
    // one piece, such as INVO_TRACK followed by INVO_B_NO. The order text should fix the row order
    // fully, as callers compare whole lists or pick rows by index.
    q.SQL.Add("SELECT * FROM " + table + " ORDER BY " + order);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
        std::string line;
        for (TField* f : q.Fields()) {
            if (std::find(skip.begin(), skip.end(), f->FieldName()) != skip.end()) continue;
            // NULL and an empty string give the same text, so a comparison of dumps doesn't tell
            // them apart.
            std::string v = f->IsNull() ? std::string() : f->AsString();
            // On request an empty numeric column reads as 0, so that a row with NULL and a row
            // with 0 compare equal.
            if (v.empty() && emptyNumberIsZero && f->IsNumeric()) v = "0";
            // The closing bar lets a search pin down the end of a value: "CAR_TYPE=1|" does not
            // match a car type of 12.
            line += f->FieldName() + "=" + v + "|";
        }
        out.push_back(line);
    }
    return out;
}

// Seven head office rows and one branch row, in the order of the golden .TXT. Tests rely on these
// counts, for example 7 * 83 bytes without the branch. The rows vary what a record must carry: the
// second has a voucher number, BB12345678, that is shaped like a track and number but belongs in
// OTH_VOUCH_NO, the third and sixth are summary rows, and the fifth has negative amounts.
inline const std::vector<Row>& BuySaleRows() {
    static const std::vector<Row> rows = {
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "1"},
         {"FORMAT_CD", "21"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10207"},
         {"INVO_TRACK", "AB"},
         {"INVO_B_NO", "12345678"},
         {"BUYER_BAN", "11111111"},
         {"SELLER_BAN", "44444444"},
         {"SALE_AMT_N12", "10000"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "500"},
         {"CREDIT_DED_CD", "1"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "2"},
         {"FORMAT_CD", "22"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10207"},
         {"OTH_VOUCH_NO", "BB12345678"},
         {"BUYER_BAN", "11111111"},
         {"SELLER_BAN", "44444444"},
         {"SALE_AMT_N12", "300"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "15"},
         {"CREDIT_DED_CD", "2"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "3"},
         {"FORMAT_CD", "25"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "CD"},
         {"INVO_B_NO", "00000001"},
         {"BUYER_BAN", "11111111"},
         {"SUMY_MK", "A"},
         {"SUMY_COPY", "12"},
         {"SALE_AMT_N12", "5000"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "250"},
         {"CREDIT_DED_CD", "1"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "4"},
         {"FORMAT_CD", "28"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"BUYER_BAN", "11111111"},
         {"CS_COLL_VAT_NO", "AB12C345678901"},
         {"SALE_AMT_N12", "2000"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "100"},
         {"CREDIT_DED_CD", "1"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "5"},
         {"FORMAT_CD", "31"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "EF"},
         {"INVO_B_NO", "00000010"},
         {"BUYER_BAN", "55555555"},
         {"SELLER_BAN", "11111111"},
         {"SALE_AMT_N12", "-1234"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "-62"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "6"},
         {"FORMAT_CD", "32"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "GH"},
         {"INVO_B_NO", "00000011"},
         {"INVO_E_NO", "00000020"},
         {"SELLER_BAN", "11111111"},
         {"SUMY_MK", "A"},
         {"SALE_AMT_N12", "9999"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "0"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "7"},
         {"FORMAT_CD", "36"},
         {"VAT_LOSN_X9", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "IJ"},
         {"INVO_B_NO", "00000030"},
         {"SELLER_BAN", "11111111"},
         {"SALE_AMT_N12", "777"},
         {"LEVY_TP", "2"},
         {"BUSI_TAX_N10", "0"},
         {"PCTS_MODE", "1"}},
        {{"BAN", "22222222"},
         {"SERIAL_NO_N7", "1"},
         {"FORMAT_CD", "31"},
         {"VAT_LOSN_X9", "223456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "KL"},
         {"INVO_B_NO", "00000040"},
         {"BUYER_BAN", "66666666"},
         {"SELLER_BAN", "22222222"},
         {"SALE_AMT_N12", "100"},
         {"LEVY_TP", "1"},
         {"BUSI_TAX_N10", "5"}},
    };
    return rows;
}

// The first row's OTH_VOUCH_NM takes 1 + 11 * 2 = 23 bytes in Big5, more than the 20 bytes of its
// field in the file. Nine double-byte characters fit after the A, giving 19 bytes, and the tenth
// would be split, so it is dropped. The second row leaves the owner, purchase date and voucher
// name unset and has a negative PRS_AMT.
inline const std::vector<Row>& MotoRows() {
    static const std::vector<Row> rows = {
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "1"},
         {"HSN_CD", "A"},
         {"VAT_LOSN", "123456789"},
         {"DATA_YYMM_X5", "10207"},
         {"INVO_TRACK", "MN"},
         {"INVO_NO", "00000050"},
         {"CAR_NO", "ABC-1234"},
         {"INVO_DATE", "1020715"},
         {"SALE_AMT", "300000"},
         {"S_ITEM_TAX", "15000"},
         {"O_C_OWNER_BAN", "A123456789"},
         {"BUY_DATE", "1020101"},
         {"BUYER_AMT", "250000"},
         {"PRS_AMT", "238095"},
         {"PRS_TAX", "11905"},
         {"PT_CRD_PURCHS", "0"},
         {"VOUCH_TP", "5"},
         {"OTH_VOUCH_NM", "A小客車交易憑證甲乙丙丁"},
         {"CAR_TYPE", "1"}},
        {{"BAN", "11111111"},
         {"SERIAL_NO_N7", "2"},
         {"HSN_CD", "A"},
         {"VAT_LOSN", "123456789"},
         {"DATA_YYMM_X5", "10208"},
         {"INVO_TRACK", "MN"},
         {"INVO_NO", "00000051"},
         {"CAR_NO", "XYZ-999"},
         {"INVO_DATE", "1020802"},
         {"SALE_AMT", "1000"},
         {"S_ITEM_TAX", "50"},
         {"BUYER_AMT", "0"},
         {"PRS_AMT", "-100"},
         {"PRS_TAX", "0"},
         {"PT_CRD_PURCHS", "0"},
         {"VOUCH_TP", "1"},
         {"CAR_TYPE", "2"}},
    };
    return rows;
}

// OWNER_NAME is 30 characters long and comes back from the file with 26, so round-trip comparisons
// leave that column out. CB_NO_1 mixes digits with double-byte characters, which makes its byte
// length differ from its character count.
inline const Row& AucRow() {
    static const Row row = {
        {"BAN", "11111111"},
        {"ITEM_NO", "1"},
        {"VAT_LOSN_X9", "123456789"},
        {"BL_YM", "10208"},
        {"HSN_CD", "A"},
        {"CB_NO_1", "102司執字第123號"},
        {"CB_NO_2", "甲"},
        {"CB_NO_3", "12345"},
        {"CB_NO_4", "01"},
        {"GOODS_NAME", "土地及建物"},
        {"OWNER_BAN", "77777777"},
        {"OWNER_NAME", "臺灣測試股份有限公司臺灣測試股份有限公司臺灣測試股份有限公司"},
        {"AUC_DATE", "1020801"},
        {"AUC_AMT", "1050000"},
        {"CERT_DATE", "1020805"},
        {"PRS_AMT", "1000000"},
        {"PRS_TAX", "50000"},
        {"CREDIT_DED_CD", "1"},
    };
    return row;
}

// Test fixtures derive from this to share the taxpayers and the folder. The tables of media rows
// start without the period's data, so a test can also begin with rows of its own.
class Period : public dmtest::DataModule {
protected:
    void BeforeCreate() override {
        // A fixed system date keeps results the same on any day. The import tests expect it back
        // as CREATE_DATE.
        gSysDate = "1020820";
        TSchemaUpgradeContext ctx;
        CheckAUC_Table(ctx);
        // The head office has an empty HEAD_BAN. The columns are written out here so that DCRD_MK
        // and PS_TO_HEAD_MK get definite values.
        dmtest::Exec(
            "VKRCODE",
            "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
            " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK) VALUES (:p0, :p1, '1', '1', '', 'A', :p2, 'N', 'Y')",
            {"11111111", "123456789", vkr::B5("總公司")});
        // The fifth argument ties the branch to head office 11111111; the taxpayer after it has
        // none and stands alone.
        AddApplyer("22222222", "223456789", "1", "2", "11111111", "A", vkr::B5("分公司"));
        AddApplyer("33333333", "333456789", "1", "0", "", "A", vkr::B5("其他公司"));
        // These are the counterparties named in the buy and sale rows. The auction owner 77777777
        // and the zero-rate buyer 88888888 are not added here.
        for (const char* b : {"44444444", "55555555", "66666666"})
            AddApplyer(b, "", "1", "0");
        media = root.Sub("media");
    }
    // Only adds rows, so a second call in one test would insert the same taxpayer and serial
    // numbers again unless the tables were emptied in between.
    void AddPeriodRows() {
        for (const Row& r : BuySaleRows())
            Insert("VKRDB1_BUYSALE", r);
        for (const Row& r : MotoRows())
            Insert("VKRDB1_MOTOPRS", r);
        Insert("VKRDB1_AUC_EVIDENCE", AucRow());
        Insert("VKRDB1_ZTX_S_AMT", {{"BAN", "11111111"},
                                    {"ITEM_NO", "1"},
                                    {"BL_YM", "10208"},
                                    {"INVO_YM", "10207"},
                                    {"INVO_TRACK", "OP"},
                                    {"INVO_NO", "00000060"},
                                    {"BUYER_BAN", "88888888"},
                                    {"EXPORT_MODE", "1"},
                                    {"PCTS_MODE", "1"},
                                    {"BILL_OF_SIGHT_TP", "G5"},
                                    {"BILL_OF_SIGHT_NO", "AA12345678901"},
                                    {"ZTX_S_AMT", "45000"},
                                    {"FGN_EXCH_DATE", "1020720"}});
        // The use text contains a blank and a CR LF. Records are lines, so a line break copied as
        // it is would split this one in two.
        Insert("VKRDB1_FIXED_ASSETS_REFUND", {{"BAN", "11111111"},
                                              {"ITEM_NO", "1"},
                                              {"BL_YM", "10208"},
                                              {"INVO_YMD", "1020710"},
                                              {"INVO_TRACK", "QR"},
                                              {"INVO_NO", "00000070"},
                                              {"FIXED_ASSETS_NM", "機器設備"},
                                              {"FIXED_ASSETS_QTY", "2"},
                                              {"FIXED_ASSETS_AMT", "-1234"},
                                              {"FIXED_ASSETS_TAX", "-62"},
                                              {"FIXED_ASSETS_USE", "A B\r\nC"}});
        // The counterpart case: a voucher number in place of track and number, a fractional
        // quantity, zero amounts and no use text.
        Insert("VKRDB1_FIXED_ASSETS_REFUND", {{"BAN", "11111111"},
                                              {"ITEM_NO", "2"},
                                              {"BL_YM", "10208"},
                                              {"INVO_YMD", "1020711"},
                                              {"OTH_VOUCH_NO", "XY123"},
                                              {"FIXED_ASSETS_NM", "辦公桌"},
                                              {"FIXED_ASSETS_QTY", "1.5"},
                                              {"FIXED_ASSETS_AMT", "0"},
                                              {"FIXED_ASSETS_TAX", "0"}});
    }
    // Only joins the path, without checking it, so it also serves for files and folders that must
    // not exist.
    std::string File(const std::string& name) const { return media + "/" + name; }

    std::string media;
};

} // namespace mediatest
